// The project extension that shows error messages in a message box (only while the run is interactive).
#pragma once

#include "frame/uProjectExtension.h"

// The parent-form marker that the message box takes as "no explicit parent form".
constexpr NativeUInt cNoExplicitParentForm = 0xDFFFFFFF;

class TQxMessageBoxWhenErrorProject : public TQxProjectExtension {
    QX_CLASS(TQxMessageBoxWhenErrorProject, TQxProjectExtension)
protected:
    void DoOnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    void DoOnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    // Raises when the context has no interactive service.
    virtual void ShowErrorMessage(const IPtr<IQxProject>& AProject, const String& AMessage);
};
