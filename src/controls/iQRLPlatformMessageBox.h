// The platform's own message box with the framework's message-box vocabulary (the framework's form box
// is QCLMessageBox): types, buttons, default button, beep, the copy tip of errors and the relabelled
// yes-to-all buttons. Refuses to show in a non-interactive run; the wait window is suspended meanwhile.
#pragma once

#include "runtime/iQRLMessageBox.h"

class TCustomForm;

class QRLPlatformMessageBox : public QRLMessageBox {
public:
    QRLPlatformMessageBox() = delete;
    // The platform's button identifier: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No (with
    // mdbYesYesAllCancel: 6 yes, 7 yes to all, 2 cancel). AParentForm may be a sentinel of
    // iShowWindowsACe.h.
    static Integer Show(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                        Integer ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm);
    static Integer ShowFmt(const String& ACaption, const String& AText, TVarRecs AArgs, TMsgDlgType AType,
                           TMsgDlgButtons AButtons, Integer ADefault, TMsgDlgParams AParams, bool AWithBeep,
                           TCustomForm* AParentForm);
    static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                            TCustomForm* AParentForm);
    static void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm);
    // The flags of the platform box for these arguments.
    static Cardinal Flags(TMsgDlgType AType, TMsgDlgButtons AButtons, Integer ADefault, TMsgDlgParams AParams);
    // AText with the copy tip of errors (mdError, mdStop).
    static String TextWithTip(const String& AText, TMsgDlgType AType);

private:
    static Integer DoShow(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                          Integer ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm);
};

// The texts of the yes-to-all buttons.
extern const char16_t* const SMsgDlgYes;        // "Áno"
extern const char16_t* const SMsgDlgYesToAll;   // "Áno všetko"
extern const char16_t* const SMsgDlgAbort;      // "Prerušiť"
extern const char16_t* const SMsgDlgCopyTip;
