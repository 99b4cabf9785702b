// A frame whose form exists but is hidden: changes are recorded for the next showing, names and settings
// are asked of the form.
#pragma once

#include "composite/uFrameBehavior.h"

class TQxFrameBehaviorNotVisible : public TQxFrameBehavior {
    QX_CLASS(TQxFrameBehaviorNotVisible, TQxFrameBehavior)
public:
    void Refresh(const IPtr<IQxFrame>& AFrame) override;
    void LoadProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override;
    void SaveProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override { AFrame->SaveProperties(ACrate); }
    void ResetToDefault(const IPtr<IQxFrame>& AFrame) override;
    String GetName(const IPtr<IQxFrame>& AFrame) override { return AFrame->GetName(); }
    void SetName(const IPtr<IQxFrame>& AFrame, const String& AValue) override { AFrame->SetName(AValue); }
    bool GetReadOnly(const IPtr<IQxFrame>& AFrame) override;
    void SetReadOnly(const IPtr<IQxFrame>& AFrame, bool AReadOnly) override;
    void FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>& AFrame, TDataSource* ADataSource,
                      const String& AFieldName, bool& AFocused) override;
    void Resync(const IPtr<IQxFrame>& AFrame) override;
    void SetFirstFocus(const IPtr<IQxFrame>& AFrame) override;
};
