#include "controls/uQCLDialogs.h"

#include <atomic>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interaction.h"
#include "system/uLogs.h"

namespace {
std::atomic<QCLMessageBox::TCanShowWindowCheck> gCanShowWindowCheck{nullptr};
}

Integer QCLDialog::ShowModal(TQxForm* AForm, TQxForm* /*AParentForm*/) {
    QX_ASSERT(AForm != nullptr);
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = AForm->Name();
    q.Text = AForm->ClassName();
    const String what = u"QCLDialog.ShowModal " + q.Text + u" " + q.Caption;
    CFxLog::Log(GetSysLog(), llEnter, what);
    try {
        const Integer result = AskInteraction(q);
        CFxLog::Log(GetSysLog(), llLeave, what + u" = " + IntToStr(result));
        return result;
    } catch (...) {
        CFxLog::Log(GetSysLog(), llLeave, what + u" failed");
        throw;
    }
}

void QCLMessageBox::SetCanShowWindowCheck(TCanShowWindowCheck ACheck) { gCanShowWindowCheck.store(ACheck); }

Integer QCLMessageBox::Show(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                            QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault,
                            QRLMessageBox::TMsgDlgParams /*AParams*/, bool AWithBeep, TQxForm* /*AParentForm*/,
                            Integer /*AHelpContext*/) {
    if (TCanShowWindowCheck check = gCanShowWindowCheck.load())
        check(Format(u"%0:s: %1:s\r\n%2:s", {ACaption, AText, String()}));
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikMessageBox;
    q.Caption = ACaption;
    q.Text = AText;
    q.MsgType = AType;
    q.Buttons = AButtons;
    q.DefaultButton = ADefault;
    q.WithBeep = AWithBeep;
    return AskInteraction(q);
}

void QCLMessageBox::ShowMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                                bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext) {
    Show(ACaption, AText, AType, QRLMessageBox::mdbOk, 0, 0, AWithBeep, AParentForm, AHelpContext);
}

void QCLMessageBox::ShowSimpleMessage(const String& AText, TQxForm* AParentForm) {
    ShowMessage(ApplicationTitle(), AText, QRLMessageBox::mdInformation, false, AParentForm, 0);
}

namespace {

Integer AskDialog(TInteractionQuestion& q, const String& AClassName, String* AText = nullptr) {
    if (QCLMessageBox::TCanShowWindowCheck check = gCanShowWindowCheck.load())
        check(q.Caption + u" (" + AClassName + u")");
    q.Kind = TInteractionKind::ikModalDialog;
    return AskInteraction(q, AText);
}

} // namespace

bool QxInputDialog(TQxForm* /*AParentForm*/, const String& ACaption, const String& ADescription, String& AValue,
                   Integer AEditMaxLength, Char /*APasswordChar*/, Integer /*AWidthAddition*/,
                   Integer /*AHeightAddition*/, Integer /*AHelpContext*/) {
    TInteractionQuestion q;
    q.Caption = ACaption;
    q.Text = ADescription + u"\r\n" + AValue;
    q.Input = TInteractionInput::iiText;
    q.Value = AValue;
    String text = AValue;
    if (AskDialog(q, u"TQxInputDialog", &text) != mrOk) return false;
    AValue = text;
    // the edit refuses text beyond its limit, so the answer never holds more
    if (AEditMaxLength > 0 && static_cast<Integer>(AValue.size()) > AEditMaxLength) AValue.resize(AEditMaxLength);
    return true;
}

Integer QxChoiceDialog(TQxForm* /*AParentForm*/, const String& ACaption, const std::vector<String>& AItems,
                       Integer ADefaultIndex, Integer /*AHelpContext*/, const String& AHints) {
    String text;
    for (const String& item : AItems) text += item + u"\r\n";
    text += AHints;
    TInteractionQuestion q;
    q.Caption = ACaption;
    q.Text = text;
    q.DefaultButton = ADefaultIndex;
    q.Input = TInteractionInput::iiChoice;
    q.Items = AItems;
    const Integer answer = AskDialog(q, u"TQxChoiceDialog");
    return answer >= 0 && answer < static_cast<Integer>(AItems.size()) ? answer : -1;
}

namespace {
const TQxDialogServices gDialogServices{&QCLDialog::ShowModal, &QCLMessageBox::Show, &QCLMessageBox::ShowMessage,
                                        &QCLMessageBox::ShowSimpleMessage, &QxInputDialog, &QxChoiceDialog};
}

void InitializeQCLDialogs() { RegisterDialogServices(&gDialogServices); }

void FinalizeQCLDialogs() { RegisterDialogServices(nullptr); }
