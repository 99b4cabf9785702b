#include "controls/iQRLPlatformMessageBox.h"

#include "controls/iShowWindowsACe.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/MessageBox.h"
#include "system/uLogs.h"

const char16_t* const SMsgDlgYes = u"Áno";
const char16_t* const SMsgDlgYesToAll = u"Áno všetko";
const char16_t* const SMsgDlgAbort = u"Prerušiť";
const char16_t* const SMsgDlgCopyTip = u"Tip: Viete, že text hlásenia je možné skopírovať do schránky pomocou Ctrl+C?";

namespace {

// Sections and events of the monitor log "ModalWindows", only while it is active.
class TModalWindowsSection {
public:
    // Enter and leave are tied to the object's lifetime, so the section is also closed when a
    // refused or failed box leaves by exception.
    explicit TModalWindowsSection(String AText) : fText(std::move(AText)) {
        if (TQxCustomLog* log = Log()) log->EnterSection(fText, logInfo);
    }
    ~TModalWindowsSection() {
        if (TQxCustomLog* log = Log()) log->LeaveSection(fText, logInfo);
    }
    // Gives null for a missing or inactive log, so callers need just one test before writing.
    static TQxCustomLog* Log() {
        TQxCustomLog* log = GetNamedLog(u"ModalWindows");
        return log && log->Active() ? log : nullptr;
    }
    static void Event(const String& AFormat, TVarRecs AParams) {
        if (TQxCustomLog* log = Log()) log->WriteEventFmt(logInfo, AFormat, AParams);
    }

private:
    String fText;
};

// A hook procedure gets no user data, so the handle is passed through this slot. It is per thread
// because the hook is too; zero means no hook is waiting.
thread_local HHOOK tYesToAllHook = 0;

// Waits for the first window activation on the thread, renames the three buttons of that window
// and removes itself, so later windows keep their labels.
LRESULT YesToAllHook(Integer code, WPARAM w, LPARAM l) {
    // Copied first because the slot is cleared below while CallNextHookEx still gets the handle.
    const HHOOK self = tYesToAllHook;
    if (code == HCBT_ACTIVATE && self != 0) {
        const HWND box = static_cast<HWND>(w);
        SetDlgItemText(box, IDYES, SMsgDlgYes);
        // Only the label changes, not the identifier: "yes to all" comes back as IDNO, which is 7.
        SetDlgItemText(box, IDNO, SMsgDlgYesToAll);
        SetDlgItemText(box, IDCANCEL, SMsgDlgAbort);
        UnhookWindowsHookEx(self);
        tYesToAllHook = 0;
    }
    return CallNextHookEx(self, code, w, l);
}

} // namespace

Cardinal QRLPlatformMessageBox::Flags(TMsgDlgType AType, TMsgDlgButtons AButtons, Integer ADefault,
                                      TMsgDlgParams AParams) {
    // Adding works like a bitwise or here, because each group contributes at most one value and
    // the groups use separate bits. With the Win32 values, mdConfirm, mdbYesNo and default 2 give
    // 0x20 + 0x4 + 0x100 = 0x124.
    Cardinal flags = 0;
    switch (AType) {
    case mdError:
    case mdStop: flags += MB_ICONHAND; break;
    case mdWarning:
    case mdExclamation: flags += MB_ICONEXCLAMATION; break;
    case mdConfirm: flags += MB_ICONQUESTION; break;
    case mdInformation: flags += MB_ICONASTERISK; break;
    }
    switch (AButtons) {
    case mdbOk: flags += MB_OK; break;
    case mdbOkCancel: flags += MB_OKCANCEL; break;
    case mdbAbortRetryIgnore: flags += MB_ABORTRETRYIGNORE; break;
    // Both use the same three platform buttons; YesToAllHook relies on that when it looks up
    // IDYES, IDNO and IDCANCEL.
    case mdbYesNoCancel:
    case mdbYesYesAllCancel: flags += MB_YESNOCANCEL; break;
    case mdbYesNo: flags += MB_YESNO; break;
    case mdbRetryCancel: flags += MB_RETRYCANCEL; break;
    }
    // Counted from 1; 0, 1 and values above 4 leave the first button as default.
    switch (ADefault) {
    case 2: flags += MB_DEFBUTTON2; break;
    case 3: flags += MB_DEFBUTTON3; break;
    case 4: flags += MB_DEFBUTTON4; break;
    default: break;
    }
    // AParams is a set: mdpHelp and mdpSystemModal are bit positions, not masks.
    if (AParams & (1u << mdpHelp)) flags += MB_HELP;
    if (AParams & (1u << mdpSystemModal)) flags += MB_SYSTEMMODAL;
    return flags;
}

String QRLPlatformMessageBox::TextWithTip(const String& AText, TMsgDlgType AType) {
    if (AType != mdError && AType != mdStop) return AText;
    String text = AText;
    // Ends the text with exactly one added line break if it has none, so the tip follows after a
    // blank line: "A" and "A\r\n" give the same result. The size test keeps size() - 2 from
    // wrapping on texts shorter than two characters.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\r\n") != 0) text += u"\r\n";
    return text + u"\r\n" + SMsgDlgCopyTip;
}

Integer QRLPlatformMessageBox::Show(const String& ACaption, const String& AText, TMsgDlgType AType,
                                    TMsgDlgButtons AButtons, Integer ADefault, TMsgDlgParams AParams,
                                    bool AWithBeep, TCustomForm* AParentForm) {
    TModalWindowsSection section(u"QRLMessageBox.Show");
    TCustomForm* parent = AParentForm;
    // A sentinel is no object, so it must be kept away from the interface cast.
    if (parent && !IsParentFormSentinel(parent))
        if (auto* redirect = FormInterface<IQxParentFormRedirect>(parent)) parent = redirect->GetRealParentForm(true);
    // Tested again because the redirect may have replaced the parent, possibly by null.
    if (parent && !IsParentFormSentinel(parent))
        TModalWindowsSection::Event(u"ParentFormClass: %s", {parent->ClassName()});
    return DoShow(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, parent);
}

Integer QRLPlatformMessageBox::DoShow(const String& ACaption, const String& AText, TMsgDlgType AType,
                                      TMsgDlgButtons AButtons, Integer ADefault, TMsgDlgParams AParams,
                                      bool AWithBeep, TCustomForm* AParentForm) {
    TModalWindowsSection section(u"QRLMessageBox.DoShow");
    // Asked before the hook, the beep and the suspended wait window, so a refusal has nothing to
    // restore.
    CheckCanShowWindow(ACaption + u" " + AText, nullptr);
    const String text = TextWithTip(AText, AType);
    const Cardinal flags = Flags(AType, AButtons, ADefault, AParams);
    if (AWithBeep) Beep(100, 5);
    TModalWindowsSection::Event(u"Caption: %s", {ACaption});
    TModalWindowsSection::Event(u"Text: %s", {text});

    // Removes the hook if the box failed before any window was activated. After a normal run
    // YesToAllHook has already zeroed the slot and the guard does nothing.
    struct THookGuard {
        bool Installed = false;
        ~THookGuard() {
            if (Installed && tYesToAllHook != 0) {
                UnhookWindowsHookEx(tYesToAllHook);
                tYesToAllHook = 0;
            }
        }
    } hookGuard;
    // The hook is limited to this thread, the one on which the box will run.
    if (AButtons == mdbYesYesAllCancel) {
        tYesToAllHook = SetWindowsHookEx(WH_CBT, &YesToAllHook, 0, GetCurrentThreadId());
        hookGuard.Installed = true;
    }
    TApplication* app = Application();
    const HWND appWnd = app->Handle();
    const bool hideApp = IsWindowVisible(appWnd) && AParentForm == WithoutPopupParentForm;
    HWND popupWnd = 0;
    // Sentinels are translated by comparison before Handle() may be called on a real form. No
    // parent leaves 0, and CFxShowWindows::MessageBox then picks the active window or the
    // application window.
    if (AParentForm == TopMostParentForm) popupWnd = TopMostParentWnd;
    else if (AParentForm == WithoutPopupParentForm) popupWnd = WithoutPopupParentWnd;
    else if (AParentForm) popupWnd = AParentForm->Handle();

    // From here each way out must call the handler once more with false; otherwise the wait window
    // stays suspended.
    CFxShowWindows::MessageBoxHandler(popupWnd, true);
    Integer result = 0;
    try {
        if (hideApp) CFxShowWindows::HideAppOnTaskBar(appWnd);
        result = CFxShowWindows::MessageBox(text, ACaption, static_cast<Integer>(flags), popupWnd);
    } catch (...) {
        // Same restoring steps as on the normal path below, then the exception goes on to the
        // caller.
        if (hideApp) {
            CFxShowWindows::ShowAppOnTaskBar(appWnd);
            ShowWindow(appWnd, SW_SHOWNA);
        }
        CFxShowWindows::MessageBoxHandler(popupWnd, false);
        throw;
    }
    if (hideApp) {
        CFxShowWindows::ShowAppOnTaskBar(appWnd);
        // the application window was visible before the box hid it
        ShowWindow(appWnd, SW_SHOWNA);
    }
    CFxShowWindows::MessageBoxHandler(popupWnd, false);
    TModalWindowsSection::Event(u"Result: %d", {result});
    return result;
}

Integer QRLPlatformMessageBox::ShowFmt(const String& ACaption, const String& AText, TVarRecs AArgs,
                                       TMsgDlgType AType, TMsgDlgButtons AButtons, Integer ADefault,
                                       TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm) {
    return Show(ACaption, Format(AText, AArgs), AType, AButtons, ADefault, AParams, AWithBeep, AParentForm);
}

void QRLPlatformMessageBox::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                        bool AWithBeep, TCustomForm* AParentForm) {
    Show(ACaption, AText, AType, mdbOk, 0, 0, AWithBeep, AParentForm);
}

void QRLPlatformMessageBox::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
    ShowMessage(ApplicationTitle(), AText, mdInformation, false, AParentForm);
}
