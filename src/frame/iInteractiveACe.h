// The interactive service: whether the process may show windows to a user, and whether messages are
// suppressed.
#pragma once

#include "system/iAppContext.h"

// A form that says itself why it cannot be shown.
class IQxCannotShowFormErrorMessage : public IInterface {
public:
    QX_INTERFACE_ID("{28ADDD9D-3280-4337-A18B-14E67C308570}")
    virtual String GetErrorMessage() = 0;
};

class IQxInteractiveACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{3B3C9C24-0E23-44ED-8466-3024DF24011F}")
    virtual bool GetIsInteractive() = 0;
    // For good: there is no way back.
    virtual void SetToNonInteractive() = 0;
    virtual bool GetSuppressMessages() = 0;
    virtual void SetSuppressMessages(bool AValue) = 0;
    // Raises ECannotShowWindow unless the process is interactive.
    virtual void CheckCanShowWindow(const String& AWindowInfo, const IPtr<IQxCannotShowFormErrorMessage>& AForm) = 0;
};
