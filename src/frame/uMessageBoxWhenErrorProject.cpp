/*
 * Hands a project error or unhandled exception to the base class first, then shows its message
 * under the project's application title, provided the run is interactive.
 */
#include "frame/uMessageBoxWhenErrorProject.h"

#include "frame/iInteractiveACe.h"
#include "runtime/iQRLMessageBox.h"

void TQxMessageBoxWhenErrorProject::DoOnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) {
    TQxProjectExtension::DoOnError(AProject, E, AMessage);
    ShowErrorMessage(AProject, AMessage);
}

void TQxMessageBoxWhenErrorProject::DoOnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E,
                                                           const String& AMessage) {
    TQxProjectExtension::DoOnUnhandledException(AProject, E, AMessage);
    ShowErrorMessage(AProject, AMessage);
}

void TQxMessageBoxWhenErrorProject::ShowErrorMessage(const IPtr<IQxProject>& AProject, const String& AMessage) {
    // GetAppContext raises an EProjectException while no context is connected, so
    // ConnectToAppContext has to come before the first error that is to reach the user as a box.
    const IPtr<IQxInteractiveACe> interactive = AppContextGet<IQxInteractiveACe>(GetAppContext());
    if (!interactive->GetIsInteractive()) return;
    // the marker, not nil: with it the box is shown top-most and without an owner
    DialogServices().ShowMessage(AProject->ApplicationTitle(), AMessage, QRLMessageBox::mdStop, false,
                                 reinterpret_cast<TQxForm*>(cNoExplicitParentForm), 0);
}
