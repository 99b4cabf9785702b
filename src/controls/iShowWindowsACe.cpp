/*
 * Decides how modal windows relate to the rest of the application: which window counts as active,
 * what owner and styles a form is created with, and what surrounds a platform message box.
 * MessageBox brings most of this together: it takes the active window from ActiveFormHandle, picks
 * an owner, asks CheckCanShowWindow, rearranges the thread's windows, shows the box and restores
 * them. The active-form event and the reading direction are plain process-wide settings without
 * locking, so set them before other threads show windows.
 */
#include "controls/iShowWindowsACe.h"

#include "controls/uQxWaitWin.h"
#include "frame/iInteractiveACe.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/MessageBox.h"
#include "system/iAppContext.h"
#include "system/uLogs.h"

namespace {

CFxShowWindows::TGetActiveFormHandle gOnGetActiveFormHandle;
bool gRightToLeft = false;

TQxCustomLog* WindowsInfo() { return GetNamedLog(u"WindowsInfo"); }

// Filters out handles that are zero, already destroyed or hidden, so callers can treat 0 as "try
// the next candidate".
HWND VisibleOrZero(HWND AWnd) { return AWnd != 0 && IsWindow(AWnd) && IsWindowVisible(AWnd) ? AWnd : 0; }

class TLogScope {
public:
    explicit TLogScope(String AText) : fText(std::move(AText)) { CFxLog::Log(WindowsInfo(), llEnter, fText); }
    ~TLogScope() { CFxLog::Log(WindowsInfo(), llLeave, fText); }

private:
    String fText;
};

} // namespace

void CheckCanShowWindow(const String& AWindowInfo, IQxCannotShowFormErrorMessage* AForm) {
    IPtr<IQxInteractiveACe> interactive = AppContextSupports<IQxInteractiveACe>(GetTopAppContext());
    // The check is made only if the top context offers the service; a refusal reaches the caller
    // as an exception.
    if (interactive) interactive->CheckCanShowWindow(AWindowInfo, IPtr<IQxCannotShowFormErrorMessage>(AForm));
}

// ---- The veil ------------------------------------------------------------------------------------------------------
void TBluringForm::Cover(TWinControl* AControl, TColor AColor, Integer ABlendValue) {
    // Look, bounds and blending are set before the parent, so the veil is complete when it first
    // appears. The bounds are a copy of the client area at this moment; nothing here follows a
    // later resize.
    SetStyleElements(TStyleElements()); // no style painting
    SetName(u"_blurer");
    SetBorderStyle(bsNone);
    const TRect r = AControl->ClientRect();
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    SetColor(AColor);
    SetAlphaBlend(true);
    // The blend value must fit a byte: 300 becomes 255 and -5 becomes 0 instead of wrapping round.
    SetAlphaBlendValue(static_cast<Byte>(std::clamp(ABlendValue, 0, 255)));
    // the control realigns as the veil comes and shows, and its handlers may free it, the veil with it
    const TSurvival alive(this);
    SetParent(AControl);
    // The object may be gone by now, so no member may be touched before this test; the same holds
    // after SetVisible.
    if (!alive) return;
    // the platform shows a child window whose redraw is switched on
    SetVisible(true);
    if (alive) Perform(WM_SETREDRAW, 1, 0);
}

// ---- Window rules --------------------------------------------------------------------------------------------------
void CFxShowWindows::SetOnGetActiveFormHandle(TGetActiveFormHandle AEvent) { gOnGetActiveFormHandle = std::move(AEvent); }
void CFxShowWindows::SetApplicationRightToLeft(bool AValue) { gRightToLeft = AValue; }

// Takes the first visible candidate: the window named by the event, then the thread's active
// window, else 0. If the event names a hidden window 500 and GetActiveWindow gives a visible 700,
// the result is 700.
HWND CFxShowWindows::ActiveFormHandle() {
    TLogScope scope(u"CFxShowWindows.ActiveFormHandle");
    HWND result = 0;
    // The event changes result by reference; left alone, it stays 0 and the search goes on.
    if (gOnGetActiveFormHandle) gOnGetActiveFormHandle(result);
    result = VisibleOrZero(result);
    CFxLog::Log(WindowsInfo(), llDebug, u"%s - event - %d", {String(u"ActiveFormHandle"), Int64(result)});
    if (result == 0) {
        result = VisibleOrZero(GetActiveWindow());
        CFxLog::Log(WindowsInfo(), llDebug, u"%s - GetActiveWindow - %d",
                       {String(u"ActiveFormHandle"), Int64(result)});
    }
    if (result == 0) {
        // the application window has no popups of its own here: its last active popup is itself
        result = 0;
        CFxLog::Log(WindowsInfo(), llDebug, u"%s - GetLastActivePopup - %d",
                       {String(u"ActiveFormHandle"), Int64(result)});
    }
    return result;
}

// Maps the active window to its form by comparing handles. The result is null when that window
// belongs to no form in the screen's list.
TCustomForm* CFxShowWindows::ActiveForm() {
    const HWND h = ActiveFormHandle();
    if (h == 0) return nullptr;
    TScreen* screen = Screen();
    for (Integer i = 0; i < screen->FormCount(); ++i) {
        TCustomForm* f = screen->Forms(i);
        // HandleAllocated comes first because reading Handle would create a window for a form that
        // has none yet.
        if (f && f->HandleAllocated() && f->Handle() == h) return f;
    }
    return nullptr;
}

HWND CFxShowWindows::ActiveWindowHandle() {
    const HWND active = GetActiveWindow();
    if (active == 0) return 0;
    // from the active window down the z-order of the top-level windows: the first visible one
    const std::vector<HWND> windows = GetTopLevelWindows();
    bool found = false;
    for (HWND w : windows) {
        // Windows above the active one are skipped. For 10, 20, 30, 40 with 20 active but hidden
        // and 30 visible, the result is 30, even if 10 is visible. An active window missing from
        // the list gives 0.
        if (w == active) found = true;
        if (found && IsWindowVisible(w)) return w;
    }
    return 0;
}

// Deliberately empty: an ordinary modal form keeps the parameters it came with.
void CFxShowWindows::CreateModalFormParams(TCustomForm*, TCreateParams&) {}

void CFxShowWindows::CreateModalFormParamsWithoutPopupForm(TCustomForm* AForm, TCreateParams& AParams) {
    // A form without the marker interface, or with its flag off, keeps its owner.
    if (auto* f = FormInterface<IQxShowWithoutPopupForm>(AForm))
        if (f->GetShowWithoutPopupForm()) AParams.WndParent = 0;
}

void CFxShowWindows::CreateModalFormTopMostForm(TCustomForm* AForm, TCreateParams& AParams) {
    if (auto* f = FormInterface<IQxShowTopMostForm>(AForm))
        if (f->GetShowTopMostForm()) {
            // Without an owner the form is not tied to another window's z-order; the extended
            // style is what keeps it on top.
            AParams.WndParent = 0;
            AParams.ExStyle |= WS_EX_TOPMOST;
        }
}

void CFxShowWindows::CreatePopupFormParams(TCustomForm*, TCreateParams& AParams) {
    // The app-window style gives the form its own task bar button; the tool-window style would
    // take it away, so it is cleared too.
    AParams.ExStyle = (AParams.ExStyle | WS_EX_APPWINDOW) & ~WS_EX_TOOLWINDOW;
    AParams.WndParent = 0;
}

void CFxShowWindows::CreateRuntimePopupFormParams(TCustomForm* AForm, TCreateParams& AParams) {
    CreatePopupFormParams(AForm, AParams);
    // the main form keeps no list of popup children here: nothing to take the form out of
}

void CFxShowWindows::CreateTestingPopupFormParams(TCustomForm*, TCreateParams& AParams) {
    constexpr Cardinal WS_EX_NOACTIVATE = 0x08000000;
    // Keeps a form under test off the forced task bar button and from taking activation when
    // clicked. Unlike the other popup rules it leaves the owner alone.
    AParams.ExStyle = (AParams.ExStyle & ~WS_EX_APPWINDOW) | WS_EX_NOACTIVATE;
}

NativeInt CFxShowWindows::GetAppExtStyle() { return GetWindowLong(Application()->Handle(), GWL_EXSTYLE); }
void CFxShowWindows::SetAppExtStyle(NativeInt AExtStyle) {
    // Replaces the whole style value, so to change one bit start from GetAppExtStyle.
    SetWindowLong(Application()->Handle(), GWL_EXSTYLE, AExtStyle);
}

void CFxShowWindows::HideAppOnTaskBar(HWND AHandle) {
    // Clears a single bit and keeps the other extended styles as they are.
    SetWindowLong(AHandle, GWL_EXSTYLE, GetWindowLong(AHandle, GWL_EXSTYLE) & ~NativeInt(WS_EX_APPWINDOW));
    SetWindowPos(AHandle, 0, 0, 0, 0, 0, 0xB7);
}

void CFxShowWindows::ShowWindowOnTaskBar(HWND AHandle) {
    const NativeInt ex = GetWindowLong(AHandle, GWL_EXSTYLE);
    // Changes styles only. A window that was hidden meanwhile needs its own ShowWindow call, as
    // the platform message box does after this one.
    SetWindowLong(AHandle, GWL_EXSTYLE, (ex | NativeInt(WS_EX_APPWINDOW)) & ~NativeInt(WS_EX_TOOLWINDOW));
}

void CFxShowWindows::SetWindowText(HWND AHandle, const String& AText) { ::SetWindowText(AHandle, AText); }

// Calls come in pairs on the same thread, true before the window and false after it. The window
// handle is not used.
void CFxShowWindows::MessageBoxHandler(HWND, bool ABefore) {
    // a thread that never started a wait window has none to suspend
    TQxWaitWinManager* manager = FindWaitWinManager();
    if (!manager) return;
    if (ABefore) manager->Break();
    else manager->UnBreak();
}

void CFxShowWindows::ModalDialogHandler(HWND APopupWnd, bool ABefore) { MessageBoxHandler(APopupWnd, ABefore); }

Integer CFxShowWindows::MessageBox(const String& AText, const String& ACaption, Integer AFlags, HWND APopupWnd) {
    TLogScope scope(u"CFxShowWindows.MessageBox");
    const HWND activeWindow = ActiveFormHandle();
    CFxLog::Log(WindowsInfo(), llDebug, u"ShowWindows.MessageBox: ActiveWindow - %d", {Int64(activeWindow)});
    const HWND app = Application()->Handle();
    HWND owner;
    // The top-most sentinel becomes owner 0 at once, while the other sentinel passes through the
    // next branch as if it were a handle. That keeps the two apart until the flags are set below.
    if (APopupWnd == TopMostParentWnd) owner = 0;
    else if (APopupWnd != 0) owner = APopupWnd;
    else if (activeWindow != 0) owner = activeWindow;
    else owner = app;
    CFxLog::Log(WindowsInfo(), llDebug, u"ShowWindows.MessageBox: TaskActiveWindow - %d", {Int64(owner)});
    // Comes before any window is moved or disabled, so a refusal needs no restoring.
    CheckCanShowWindow(ACaption + u" " + AText, nullptr);

    // a box on another monitor than the application window: the application window goes there for the
    // time of the box and comes back to where it was
    TScreen* screen = Screen();
    bool moved = false;
    TRect appRect;
    if (activeWindow != 0) {
        TRect activeRect;
        GetWindowRect(activeWindow, activeRect);
        GetWindowRect(app, appRect);
        // A window belongs to the monitor that holds its top left corner, even when most of it
        // lies on another one.
        const TMonitor& activeMonitor = screen->MonitorFromPoint(activeRect.TopLeft());
        const TMonitor& appMonitor = screen->MonitorFromPoint(appRect.TopLeft());
        if (activeMonitor.MonitorNum != appMonitor.MonitorNum) {
            const TRect& b = activeMonitor.BoundsRect;
            // The top left corner, not the middle, of the application window goes to the monitor's
            // centre: bounds starting at 1920, 0 and sized 1920 by 1080 give 2880, 540. Its size,
            // z-order and activation stay as they were.
            SetWindowPos(app, 0, b.Left + b.Width() / 2, b.Top + b.Height() / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            moved = true;
        }
    }
    // the other top-level windows of the thread are disabled while the box is up
    std::vector<HWND> disabled;
    // Only windows that are enabled now are recorded, so one disabled earlier, say by an outer
    // modal dialog, stays disabled after the box.
    for (HWND w : GetTopLevelWindows())
        if (w != activeWindow && IsWindowVisible(w) && IsWindowEnabled(w)) {
            EnableWindow(w, false);
            disabled.push_back(w);
        }
    const HWND focus = GetFocus();
    // The order matters: windows are enabled before one is activated, and focus comes after
    // activation because activation moves it. Each handle is tested again since windows may be
    // destroyed while the box runs its message loop.
    auto restore = [&] {
        for (HWND w : disabled)
            if (IsWindow(w)) EnableWindow(w, true);
        if (activeWindow != 0 && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
        if (focus != 0 && IsWindow(focus)) SetFocus(focus);
        if (moved && IsWindow(app))
            SetWindowPos(app, 0, appRect.Left, appRect.Top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    };
    Cardinal flags = static_cast<Cardinal>(AFlags);
    if (gRightToLeft) flags |= MB_RTLREADING;
    // Here the sentinels part: WithoutPopupParentWnd ends as owner 0 without MB_TOPMOST,
    // TopMostParentWnd as owner 0 with it. The sentinel value itself must not reach the platform
    // as a window handle.
    if (owner == WithoutPopupParentWnd) owner = 0;
    else if (owner == 0) flags |= MB_TOPMOST;
    Integer result;
    try {
        // The leading colons call the platform function; without them the name would find this
        // method.
        result = ::MessageBox(owner, AText, ACaption, flags);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}
