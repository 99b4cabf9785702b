// The framework's modal dialogs and message boxes. Without a window system the question goes to whoever
// drives the process (platform/rtl/Interaction.h); a non-interactive process refuses it.
#pragma once

#include "runtime/iQRLMessageBox.h"

class QCLDialog {
public:
    QCLDialog() = delete;
    // Shows AForm modally over AParentForm (may be nil) and returns its modal result.
    static Integer ShowModal(TQxForm* AForm, TQxForm* AParentForm);
};

class QCLMessageBox {
public:
    QCLMessageBox() = delete;

    // Decides whether a window may be shown at all; raises to refuse it. The application context's
    // interactive service installs it; without one every window may be shown.
    using TCanShowWindowCheck = void (*)(const String& AText);
    static void SetCanShowWindowCheck(TCanShowWindowCheck ACheck);

    static Integer Show(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                        QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                        bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext);
    static void ShowMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                            bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext);
    static void ShowSimpleMessage(const String& AText, TQxForm* AParentForm);
};

// Installs the dialog services for runtime code (RegisterDialogServices) and removes them.
void InitializeQCLDialogs();
void FinalizeQCLDialogs();
