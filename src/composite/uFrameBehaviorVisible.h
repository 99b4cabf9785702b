// A frame whose form is shown: every request goes to the form.
#pragma once

#include "composite/uFrameBehavior.h"

// Forwards requests unchanged to the form passed as AFrame, which must therefore exist. Nothing is
// recorded in this state, so fActivateEvent is not touched. FocusControl has no override because
// the base version already goes straight to the form.
class TQxFrameBehaviorVisible : public TQxFrameBehavior {
    QX_CLASS(TQxFrameBehaviorVisible, TQxFrameBehavior)
public:
    // Activating a frame that is already shown reaches the form again; the other states ignore
    // this call.
    void Activate(const IPtr<IQxFrame>& AFrame) override { AFrame->Activate(); }
    // The result true tells the caller that a form was deactivated; the other states return false.
    bool Deactivate(const IPtr<IQxFrame>& AFrame) override;
    void Refresh(const IPtr<IQxFrame>& AFrame) override { AFrame->Refresh(); }
    void LoadProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override { AFrame->LoadProperties(ACrate); }
    void SaveProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override { AFrame->SaveProperties(ACrate); }
    void ResetToDefault(const IPtr<IQxFrame>& AFrame) override { AFrame->ResetToDefault(); }
    String GetName(const IPtr<IQxFrame>& AFrame) override { return AFrame->GetName(); }
    void SetName(const IPtr<IQxFrame>& AFrame, const String& AValue) override { AFrame->SetName(AValue); }
    bool GetReadOnly(const IPtr<IQxFrame>& AFrame) override { return AFrame->GetReadOnly(); }
    void SetReadOnly(const IPtr<IQxFrame>& AFrame, bool AReadOnly) override { AFrame->SetReadOnly(AReadOnly); }
    // The one state in which the form is asked and can keep the user from leaving.
    bool CanLeave(const IPtr<IQxFrame>& AFrame) override { return AFrame->CanLeave(); }
    void Resync(const IPtr<IQxFrame>& AFrame) override { AFrame->Resync(); }
    void SetFirstFocus(const IPtr<IQxFrame>& AFrame) override { AFrame->SetFirstFocus(); }
};
