// The recorder of requests made of a frame without a shown form, replayed at its next activation.
#pragma once

#include "composite/iFrame.h"

// Requests come in pairs: a Switch or Turn method notes the request, and the method named after
// the request later carries it out on the frame passed in. Saving, resetting and the two getters
// take no frame, so they can work only on what was noted.
class IQxFrameActivateEvent : public IInterface {
public:
    QX_INTERFACE_ID("{8E057A6C-3E01-4999-8C68-5E3E778F1912}")
    virtual void SwitchRefreshOn() = 0;
    virtual void Refresh(const IPtr<IQxFrame>& AFrame) = 0;
    // The replaying LoadProperties gets no crate, so the settings it needs must be kept from this
    // call.
    virtual void SwitchLoadPropertiesOn(TQxParameters* ACrate) = 0;
    virtual void LoadProperties(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SaveProperties(TQxParameters* ACrate) = 0;
    virtual void ResetToDefault() = 0;
    virtual void SwitchSetNameOn(const String& AName) = 0;
    virtual void SetName(const IPtr<IQxFrame>& AFrame) = 0;
    virtual String GetName() = 0;
    virtual bool GetReadOnly() = 0;
    virtual void TurnSetReadOnlyOn(bool AReadOnly) = 0;
    virtual void SetReadOnly(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SwitchResyncOn() = 0;
    virtual void Resync(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void SwitchSetFirstFocusOn() = 0;
    virtual void SetFirstFocus(const IPtr<IQxFrame>& AFrame) = 0;
};
