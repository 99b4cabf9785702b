/*
 * Makes the service interactive at initialisation and, while it is not, answers window checks with
 * an exception.
 */
#include "frame/uInteractiveACe.h"

void TQxInteractiveACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    fIsInteractive = true;
}

void TQxInteractiveACe::CheckCanShowWindow(const String& AWindowInfo,
                                           const IPtr<IQxCannotShowFormErrorMessage>& AForm) {
    if (fIsInteractive) return;
    // The form's own message goes first; AWindowInfo serves only without a form.
    if (AForm) throw ECannotShowWindow(AForm->GetErrorMessage());
    throw ECannotShowWindow(Format(u"Okno %s nie je možné modálne zobraziť", {AWindowInfo}));
}
