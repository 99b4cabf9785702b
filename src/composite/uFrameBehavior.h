// The base of a frame's state objects: every request is dropped (names empty, read-only true, leaving
// allowed); the states override what they do differently.
#pragma once

#include "composite/iFrameBehavior.h"
#include "system/uInterfacedObjects.h"

class TQxFrameBehavior : public TQxInterfacedObject, public IQxFrameBehavior {
    QX_CLASS(TQxFrameBehavior, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrameBehavior)
public:
    IPtr<IQxFrameActivateEvent> GetActivateEvent() override { return fActivateEvent; }
    void SetActivateEvent(const IPtr<IQxFrameActivateEvent>& AValue) override { fActivateEvent = AValue; }
    void Activate(const IPtr<IQxFrame>&) override {}
    bool Deactivate(const IPtr<IQxFrame>&) override { return false; }
    void Refresh(const IPtr<IQxFrame>&) override {}
    void LoadProperties(const IPtr<IQxFrame>&, TQxParameters*) override {}
    void SaveProperties(const IPtr<IQxFrame>&, TQxParameters*) override {}
    void ResetToDefault(const IPtr<IQxFrame>&) override {}
    String GetName(const IPtr<IQxFrame>&) override { return String(); }
    void SetName(const IPtr<IQxFrame>&, const String&) override {}
    bool GetReadOnly(const IPtr<IQxFrame>&) override { return true; }
    void SetReadOnly(const IPtr<IQxFrame>&, bool) override {}
    void FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>& AFrame, TDataSource* ADataSource,
                      const String& AFieldName, bool& AFocused) override;
    bool CanLeave(const IPtr<IQxFrame>&) override { return true; }
    void Resync(const IPtr<IQxFrame>&) override {}
    void SetFirstFocus(const IPtr<IQxFrame>&) override {}

protected:
    // The states without a shown form: activate the frame, focus, and hide it again when the focus did
    // not move.
    void FocusByActivation(const IPtr<IQxFrame>& Sender, TDataSource* ADataSource, const String& AFieldName,
                           bool& AFocused);
    IPtr<IQxFrameActivateEvent> fActivateEvent;
};
