/*
 * The showing methods turn a message request into one modal TQCLMessageBoxForm and hand back its
 * modal result. They resolve the parent, fill in the arguments their callers do not give, and end
 * in InternalShow, which gets from each of them a callable that shows the form on the right
 * parent. InternalShow asks for permission first, then sounds, then builds and shows the form on
 * the main thread. The only shared state is the pointer to the permission check, atomic so that
 * threads may set and read it at once.
 */
#include "controls/iQCLMessageBox.h"

#include <atomic>
#include <memory>

#include "controls/iShowWindowsACe.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLMessageBoxForm.h"
#include "frame/iGUIServicesACe.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"

namespace {

using MB = QRLMessageBox;

std::atomic<QCLMessageBox::TCanShowWindowCheck> gCanShowWindowCheck{nullptr};

// A parent of the runtime's kind: a sentinel stays one, a form is a form, anything else is none.
TCustomForm* ParentFormOf(TQxForm* AParentForm) {
    // The cast only relabels the address for the comparison. A sentinel points to no object, and
    // dynamic_cast would read through it, so the sentinel test has to come first. Null comes out
    // as null.
    auto* sentinel = reinterpret_cast<TCustomForm*>(AParentForm);
    if (IsParentFormSentinel(sentinel)) return sentinel;
    return dynamic_cast<TCustomForm*>(AParentForm);
}

// AShowForm receives the finished form and returns its modal result. The form stays owned here and
// dies right after the call, so the callable must neither free nor keep the pointer.
template <class FShow>
Integer InternalShow(const String& ACaption, const String& AText, const String& AAdvancedText, MB::TMsgDlgType AType,
                     MB::TMsgDlgButtons AButtons, Integer ADefault, MB::TMsgDlgParams AParams, bool AWithBeep,
                     Integer AHelpContext, FShow&& AShowForm) {
    // Runs on the caller's thread before any sound or form, so a refusal by exception leaves
    // nothing to undo. Caption A with text B and no details is reported as "A: B" and a line
    // break.
    QCLCheckCanShowWindow(Format(u"%0:s: %1:s\r\n%2:s", {ACaption, AText, AAdvancedText}));
    // AWithBeep decides only for mdConfirm; the other types sound even when it is false.
    if (AWithBeep || AType != MB::mdConfirm) {
        switch (AType) {
        case MB::mdError:
        case MB::mdStop: MessageBeep(MB_ICONHAND); break;
        case MB::mdWarning:
        case MB::mdExclamation: MessageBeep(MB_ICONEXCLAMATION); break;
        default: MessageBeep(MB_ICONASTERISK); break;
        }
    }
    Integer result = 0;
    // Everything is captured by reference, result included, so run must have finished before
    // InternalShow returns. The form is created, shown and freed inside run, which keeps its whole
    // life on one thread.
    auto run = [&] {
        std::unique_ptr<TQCLMessageBoxForm> form(
            new TQCLMessageBoxForm(ACaption, AText, AAdvancedText, AType, AButtons, ADefault, AParams, AHelpContext));
        form->SetWithBeep(AWithBeep);
        result = AShowForm(form.get());
    };
    if (GetCurrentThreadId() == MainThreadID()) run();
    else SynchronizeCall(run);
    return result;
}

} // namespace

void QCLMessageBox::SetCanShowWindowCheck(TCanShowWindowCheck ACheck) { gCanShowWindowCheck.store(ACheck); }
QCLMessageBox::TCanShowWindowCheck QCLMessageBox::CanShowWindowCheck() { return gCanShowWindowCheck.load(); }

Integer QCLMessageBox::ShowWithDetails(const String& ACaption, const String& AText, const String& ADetails,
                                       MB::TMsgDlgType AType, MB::TMsgDlgButtons AButtons, Integer ADefault,
                                       bool AWithBeep, TQxForm* AParentForm) {
    TCustomForm* parent = ParentFormOf(AParentForm);
    return InternalShow(ACaption, AText, ADetails, AType, AButtons, ADefault, 0, AWithBeep, 0,
                        [&](TQCLMessageBoxForm* AForm) { return QCLDialog::ShowModal(AForm, parent); });
}

Integer QCLMessageBox::Show(const String& ACaption, const String& AText, MB::TMsgDlgType AType,
                            MB::TMsgDlgButtons AButtons, Integer ADefault, MB::TMsgDlgParams AParams, bool AWithBeep,
                            TQxForm* AParentForm, Integer AHelpContext) {
    TCustomForm* parent = ParentFormOf(AParentForm);
    return InternalShow(ACaption, AText, String(), AType, AButtons, ADefault, AParams, AWithBeep, AHelpContext,
                        [&](TQCLMessageBoxForm* AForm) { return QCLDialog::ShowModal(AForm, parent); });
}

Integer QCLMessageBox::Show(const String& ACaption, const String& AText, MB::TMsgDlgType AType,
                            MB::TMsgDlgButtons AButtons, Integer ADefault, MB::TMsgDlgParams AParams,
                            IQxParentForm* AParentForm, bool AWithBeep, Integer AHelpContext) {
    // There is no fallback here: the parent object itself shows the box through ShowModalOnMe.
    QX_ASSERT(AParentForm != nullptr);
    return InternalShow(ACaption, AText, String(), AType, AButtons, ADefault, AParams, AWithBeep, AHelpContext,
                        [&](TQCLMessageBoxForm* AForm) { return AParentForm->ShowModalOnMe(AForm); });
}

Integer QCLMessageBox::ShowFmt(const String& ACaption, const String& AText, TVarRecs AArgs, MB::TMsgDlgType AType,
                               MB::TMsgDlgButtons AButtons, Integer ADefault, MB::TMsgDlgParams AParams,
                               bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext) {
    // Percent signs in AText are read as format specifiers here, while Show takes its text as it
    // is.
    return Show(ACaption, Format(AText, AArgs), AType, AButtons, ADefault, AParams, AWithBeep, AParentForm,
                AHelpContext);
}

void QCLMessageBox::ShowMessage(const String& ACaption, const String& AText, MB::TMsgDlgType AType, bool AWithBeep,
                                TQxForm* AParentForm, Integer AHelpContext) {
    Show(ACaption, AText, AType, MB::mdbOk, 0, 0, AWithBeep, AParentForm, AHelpContext);
}

void QCLMessageBox::ShowMessage(const String& ACaption, const String& AText, MB::TMsgDlgType AType,
                                IQxParentForm* AParentForm, bool AWithBeep, Integer AHelpContext) {
    // The parent standing before the beep flag is what selects the Show overload for
    // IQxParentForm.
    Show(ACaption, AText, AType, MB::mdbOk, 0, 0, AParentForm, AWithBeep, AHelpContext);
}

void QCLMessageBox::ShowSimpleMessage(const String& AText, TQxForm* AParentForm) {
    // The false does not silence the box: mdInformation is not mdConfirm, so InternalShow still
    // plays the asterisk sound.
    ShowMessage(ApplicationTitle(), AText, MB::mdInformation, false, AParentForm, 0);
}

TGraphic* QCLMessageBox::CreateIcon(MB::TMsgDlgType AType) { return TQCLMessageBoxForm::CreateIcon(AType); }
