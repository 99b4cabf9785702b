// A frame's behaviour in one of its states: what goes to the form, what is recorded, what is dropped.
#pragma once

#include "composite/iFrameActivateEvent.h"

// Apart from the recorder's two accessors, each call names the frame it acts on, so a behaviour
// need not hold one. The recorder can be read from one behaviour and set on another, which lets
// noted requests outlive a change of state.
class IQxFrameBehavior : public IInterface {
public:
    QX_INTERFACE_ID("{E9919EB9-BCB6-4015-85B8-84E3D4936979}")
    virtual IPtr<IQxFrameActivateEvent> GetActivateEvent() = 0;
    virtual void SetActivateEvent(const IPtr<IQxFrameActivateEvent>& AValue) = 0;
    virtual void Activate(const IPtr<IQxFrame>& AFrame) = 0;
    // Answers a result that IQxFrame::Deactivate does not pass on, as that method returns nothing.
    virtual bool Deactivate(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void Refresh(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void LoadProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) = 0;
    virtual void SaveProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) = 0;
    virtual void ResetToDefault(const IPtr<IQxFrame>& AFrame) = 0;
    virtual String GetName(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SetName(const IPtr<IQxFrame>& AFrame, const String& AValue) = 0;
    virtual bool GetReadOnly(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SetReadOnly(const IPtr<IQxFrame>& AFrame, bool AReadOnly) = 0;
    // Sender and AFrame have the same type, so swapping them still compiles; keep the order.
    virtual void FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>& AFrame, TDataSource* ADataSource,
                              const String& AFieldName, bool& AFocused) = 0;
    virtual bool CanLeave(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void Resync(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SetFirstFocus(const IPtr<IQxFrame>& AFrame) = 0;
};
