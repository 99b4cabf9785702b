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

// Asks for one line of text. False when the person cancels (AValue unchanged); otherwise AValue is the
// edited text. A scripted driver sees the caption and "description CR LF value" and answers mrOk to keep
// the value.
bool QxInputDialog(TQxForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   Integer AEditMaxLength, Char APasswordChar, Integer AWidthAddition, Integer AHeightAddition,
                   Integer AHelpContext);
// Offers AItems; the index of the chosen one, -1 on cancel. A scripted driver sees the caption and the
// items one per line (then the hints) and answers with the index it chooses; an answer that is not an
// index of AItems cancels.
Integer QxChoiceDialog(TQxForm* AParentForm, const String& ACaption, const std::vector<String>& AItems,
                       Integer ADefaultIndex, Integer AHelpContext, const String& AHints);

// Installs the dialog services for runtime code (RegisterDialogServices) and removes them.
void InitializeQCLDialogs();
void FinalizeQCLDialogs();
