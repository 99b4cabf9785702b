/*
 * Draws and tracks a push button in place of its native painting. Mouse, focus and space key
 * messages change the pressed and hover flags, and each change invalidates the button so that the
 * next paint shows it. Messages outside a fixed list go straight to the base class; the listed
 * ones are handled here, and some then continue to the base. Handlers run by the default
 * processing can free the button together with this hook, so after a failed CallDefaultProc no
 * member may be touched.
 */
#include "styles/uVclButtonStyleHook.h"

#include "platform/rtl/Survival.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"

namespace {
// The cast to 16 bits keeps the sign: 0xFFF6 becomes -10. A captured mouse left of or above the
// button gives such negative coordinates.
Integer LowX(LPARAM l) { return int16_t(l & 0xFFFF); }
Integer HighY(LPARAM l) { return int16_t((l >> 16) & 0xFFFF); }

void RedrawNow(TWinControl* c) {
    // RDW_UPDATENOW paints before the call returns, where Invalidate would wait for the next paint
    // message.
    if (c && c->HandleAllocated()) RedrawWindow(c->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}
}  // namespace

TVclButtonStyleHook::TVclButtonStyleHook(TWinControl* control) : TMouseTrackControlStyleHook(control) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
    DoubleBuffered = true;
}

void TVclButtonStyleHook::PaintBackground(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (!s->Available()) return;
    TThemedElementDetails details = {teButton, 0, 0};
    if (s->HasTransparentParts(details)) s->DrawParentBackground(Control(), canvas->Handle(), nullptr, false, nullptr);
}

void TVclButtonStyleHook::MouseEnter() {
    Invalidate();
    Handled = true;
}

void TVclButtonStyleHook::MouseLeave() {
    Invalidate();
    Handled = true;
}

void TVclButtonStyleHook::FocusChanged(TMessage& message) {
    // Redrawing is off while the default processing runs, so the native button cannot draw its own
    // focus look over the styled one.
    SetRedraw(false);
    // the focus handlers (OnEnter, OnExit) may free the button with this hook
    if (!CallDefaultProc(message)) return;
    SetRedraw(true);
    Invalidate();
    Handled = true;
}

void TVclButtonStyleHook::WMSetFocus(TMessage& message) { FocusChanged(message); }
void TVclButtonStyleHook::WMKillFocus(TMessage& message) {
    EndPress();
    FocusChanged(message);
}

// A press that lost the mouse or the focus (a box popped up) ends without a click, as a plain button's does.
void TVclButtonStyleHook::EndPress() {
    // Kept before the flags are cleared, since the capture is given back only for a mouse press.
    const bool mouse = FMouseDown;
    if (!FPressed && !mouse) return;
    FPressed = false;
    FMouseDown = false;
    Invalidate();
    TWinControl* c = Control();
    // ReleaseCapture sends WM_CAPTURECHANGED at once, which comes back into EndPress; the flags
    // are already false by then, so that inner call returns without doing anything.
    if (mouse && c && c->HandleAllocated() && GetCapture() == c->Handle()) ReleaseCapture();
}

bool TVclButtonStyleHook::UnderCursor(const TPoint& screenPoint) const {
    TWinControl* c = Control();
    if (!c || !c->HandleAllocated()) return false;
    // The topmost window at the point must be the button itself, so a part covered by another
    // window does not count.
    return WindowFromPoint(screenPoint) == c->Handle();
}

bool TVclButtonStyleHook::ButtonDown(TMessage& message) {
    TWinControl* c = Control();
    if (c->DragMode() == dmAutomatic) {
        SetRedraw(false);
        if (!CallDefaultProc(message)) return false;
        SetRedraw(true);
        Handled = true;
        return true;
    }
    bool accept = true;
    Cardinal style = Cardinal(GetWindowLong(c->Handle(), GWL_STYLE));
    // The style spans several bits that other button types share in part, so the masked value is
    // compared with the whole constant and not just with zero.
    if ((style & BS_SPLITBUTTON) == BS_SPLITBUTTON) {
        BUTTON_SPLITINFO info;
        info.mask = BCSIF_SIZE;
        Integer splitWidth = 0;
        if (SendMessage(c->Handle(), BCM_GETSPLITINFO, 0, reinterpret_cast<LPARAM>(&info))) splitWidth = info.size.cx;
        auto* button = dynamic_cast<TButton*>(c);
        bool hasMenu = button && button->DropDownMenu();
        // With a width of 100 and a split of 20, x = 79 is a press and x = 80 belongs to the
        // arrow, but only if there is a menu. If the split size cannot be read, it stays 0 and the
        // whole width presses.
        accept = LowX(message.LParam) < c->Width() - splitWidth || !hasMenu;
    }
    if (accept) {
        // OnEnter may free the button with this hook
        const TAlive alive(this);
        c->SetFocus();
        if (!alive) return false;
        SetCapture(c->Handle());
        FPressed = true;
        FMouseDown = true;
    }
    // True means that the hook is still alive, not that a press began; the callers may then
    // invalidate.
    return true;
}

namespace {
const TStyleHookMessages kVclButtonStyleHookMessages(&TVclButtonStyleHook::StaticClassInfo(),
                                                     {WM_KEYDOWN, WM_KEYUP, CN_NOTIFY, WM_LBUTTONDOWN,
                                                      WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_CAPTURECHANGED,
                                                      WM_CANCELMODE, WM_MOUSEMOVE, CM_ENABLEDCHANGED,
                                                      CM_TEXTCHANGED});
}  // namespace

void TVclButtonStyleHook::WndProc(TMessage& message) {
    if (!kVclButtonStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    TWinControl* c = Control();
    switch (message.Msg) {
    case WM_KEYDOWN:
        // 32 is the space bar. MouseInControl is set as well, although the mouse may be elsewhere,
        // and the key's release puts it right from the real cursor position.
        if (message.WParam == 32) {
            FPressed = true;
            MouseInControl = true;
            Invalidate();
        }
        break;
    case WM_KEYUP:
        if (message.WParam == 32) {
            FPressed = false;
            TPoint p;
            GetCursorPos(p);
            MouseInControl = UnderCursor(p);
            Invalidate();
        }
        break;
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(message.LParam);
        if (!hdr || hdr->code != BCN_DROPDOWN) break;
        FDropDown = true;
        // The default processing blocks while the menu is open, so the dropped-down look has to be
        // painted before it starts.
        SetRedraw(true);
        RedrawNow(c);
        SetRedraw(false);
        // The default processing shows the menu and returns when it closes; its handler (the drop-down click,
        // an item chosen) may free the button with this hook.
        if (!CallDefaultProc(message)) return;
        SetRedraw(true);
        FDropDown = false;
        Invalidate();
        Handled = true;
        return;
    }
    case WM_LBUTTONDOWN:
        if (ButtonDown(message)) Invalidate();
        return;
    case WM_LBUTTONDBLCLK:
        // A press as WM_LBUTTONDOWN, and left to the button as well: its own tracking turns the release that
        // follows into the second click (the WM_COMMAND sent to the parent is no click here).
        if (ButtonDown(message)) Invalidate();
        return;
    case WM_LBUTTONUP: {
        // Read before the flags are cleared. A mouse dragged off the button has already reset
        // FPressed, so letting go there sends no command.
        const bool pressed = FPressed;
        FPressed = false;
        FMouseDown = false;
        if (c->DragMode() != dmAutomatic) {
            // The destructor resets the flag on every way out of the block, an exception included.
            struct TReleasing {
                bool& Flag;
                ~TReleasing() { Flag = false; }
            } releasing{fReleasing};
            fReleasing = true;
            ReleaseCapture();
        }
        if (pressed) {
            Invalidate();
            auto* parent = dynamic_cast<TWinControl*>(c->Parent());
            if (parent && parent->HandleAllocated()) {
                // WM_COMMAND carries the control's identifier in the low word and the notification
                // code in the high word, hence the mask and the shift.
                WPARAM id = WPARAM(GetWindowLong(c->Handle(), GWL_ID)) & 0xFFFF;
                SendMessage(parent->Handle(), WM_COMMAND, id | (WPARAM(BN_CLICKED) << 16),
                            LPARAM(c->Handle()));
            }
        }
        return;
    }
    case WM_CAPTURECHANGED:
        // the button's own press ends with the hook's: it hears the loss too, but not the release's own
        if (fReleasing) {
            Handled = true;
            return;
        }
        EndPress();
        break;
    case WM_CANCELMODE: EndPress(); break;
    case WM_MOUSEMOVE: {
        TrackMouseMove();
        if (!CallDefaultProc(message)) return;
        if (FMouseDown) {
            bool inside = false;
            if (c && c->HandleAllocated()) {
                // The message gives client coordinates, while UnderCursor expects screen ones.
                TPoint p(LowX(message.LParam), HighY(message.LParam));
                ClientToScreen(c->Handle(), p);
                inside = UnderCursor(p);
            }
            MouseInControl = inside;
            // Repaints only when the mouse crosses the edge during a press, not on each move.
            if (inside != FPressed) {
                FPressed = inside;
                Invalidate();
            }
        }
        Handled = true;
        return;
    }
    default: break;
    }
    TMouseTrackControlStyleHook::WndProc(message);
    // The base class handles the change first; a visible button is then painted at once with its
    // new text or enabled state.
    if ((message.Msg == CM_ENABLEDCHANGED || message.Msg == CM_TEXTCHANGED) && c && c->HandleAllocated() &&
        IsWindowVisible(c->Handle()))
        RedrawNow(c);
}
