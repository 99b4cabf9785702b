// The framework's message box (the form of uQCLMessageBoxForm) with the message-box vocabulary of the
// runtime library: refused when the run is not interactive, a sound by type, the form made, shown and freed
// on the main thread while a caller on another thread waits. The answer is the form's modal result.
#pragma once

#include "runtime/iQRLMessageBox.h"

class TCustomForm;
class TGraphic;
class IQxParentForm;

class QCLMessageBox {
public:
    QCLMessageBox() = delete;

    // Decides whether a window may be shown at all; raises to refuse it. It runs after the interactive
    // service's check; without one every window may be shown.
    using TCanShowWindowCheck = void (*)(const String& AText);
    static void SetCanShowWindowCheck(TCanShowWindowCheck ACheck);
    static TCanShowWindowCheck CanShowWindowCheck();

    // AParentForm: a form, nil, or a parent-form sentinel of iShowWindowsACe.h.
    static Integer Show(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                        QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                        bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext);
    // Shown by the parent form object (never nil).
    static Integer Show(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                        QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                        IQxParentForm* AParentForm, bool AWithBeep, Integer AHelpContext);
    // A box with details behind its "Viac" button.
    static Integer ShowWithDetails(const String& ACaption, const String& AText, const String& ADetails,
                                   QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons,
                                   Integer ADefault, bool AWithBeep, TQxForm* AParentForm);
    static Integer ShowFmt(const String& ACaption, const String& AText, TVarRecs AArgs,
                           QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault,
                           QRLMessageBox::TMsgDlgParams AParams, bool AWithBeep, TQxForm* AParentForm,
                           Integer AHelpContext);
    static void ShowMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                            bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext);
    static void ShowMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                            IQxParentForm* AParentForm, bool AWithBeep, Integer AHelpContext);
    static void ShowSimpleMessage(const String& AText, TQxForm* AParentForm);
    // The icon of a message type; the caller owns it.
    static TGraphic* CreateIcon(QRLMessageBox::TMsgDlgType AType);
};
