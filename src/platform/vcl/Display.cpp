// The display layer: one display window per visible top-level window, the surfaces presented where they
// were painted, the display's events turned into messages of the one message chain, and the loops that
// wait for events instead of spinning. Everything runs on the main thread but Wake and Painted.
#include "platform/vcl/Display.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/DisplaySDL.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/AppExceptions.h"

namespace {

constexpr Cardinal WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
                   WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCMBUTTONDBLCLK = 0x00A9, WM_RBUTTONDBLCLK = 0x0206,
                   WM_MBUTTONDBLCLK = 0x0209;
constexpr Word VK_CLEAR_NONE = 0;

// One shown top-level window.
struct TShown {
    SDL_Window* Window = nullptr;
    Uint32 Id = 0;
    TBitmap* Surface = nullptr;
    TRect Bounds;     // on the screen, as the display has it
    String Caption;
    TRect Dirty;      // surface coordinates still to present; empty: nothing
    bool TakesKeyboard = false; // the display gives it its keyboard when it shows (a form, a menu; no hint)
};

struct TDisplay {
    ~TDisplay();
    std::once_flag Once;
    bool Active = false;
    String Choice;
    const TSDL* S = nullptr;
    Uint32 WakeEvent = 0;
    std::recursive_mutex Lock; // Shown: painting may happen on other threads
    std::map<HWND, TShown> Shown;
    bool Pumping = false;
    bool ToldLost = false;
    HWND Hover = 0;
    Integer Cursor = 1; // none set yet
    std::map<Integer, SDL_Cursor*> Cursors;
    std::vector<String> DroppedFiles; // of the drop under way
    bool Dropping = false;
    HWND ClosePressed = 0; // the window whose caption's close button the left button went down on
    // the last press of the left, right and middle button: the window it went to, and whether it was a double
    // click's second half
    struct TPress {
        HWND Window = 0;
        bool Twice = false;
    } Pressed[3];
    std::vector<HWND> Used; // the shown windows that were active, the one active last at the end
};

TDisplay& D() {
    static TDisplay d;
    return d;
}

// The display is closed at the end of the process (its connections and services given back), unless it
// went away: then nothing of it may be touched again.
TDisplay::~TDisplay() {
    if (!Active || DisplayConnectionLost()) return;
    SetDisplayLoop(nullptr);
    SetSystemClipboard(nullptr);
    for (auto& [h, s] : Shown) S->SDL_DestroyWindow(s.Window);
    Shown.clear();
    S->SDL_Quit();
    ForgetDisplayConnection();
    ShutdownSessionBus();
    Active = false;
}

LPARAM PointParam(const TPoint& p) { return LPARAM(((p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)); }

bool Lost() { return DisplayConnectionLost(); }

void Grow(TRect& dirty, const TRect& r) {
    if (r.IsEmpty()) return;
    if (dirty.IsEmpty()) dirty = r;
    else UnionRect(dirty, dirty, r);
}

TShown* ShownById(Uint32 id, HWND& wnd) {
    for (auto& [h, s] : D().Shown)
        if (s.Id == id) {
            wnd = h;
            return &s;
        }
    return nullptr;
}

// ---- Painting and presenting ---------------------------------------------------------------------------

void Painted(TBitmap* surface, const TRect& r) {
    TDisplay& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.Lock);
    for (auto& [h, s] : d.Shown)
        if (s.Surface == surface) Grow(s.Dirty, r);
}

// Copies what was painted to the display window: the surface's rows are bottom-up 32-bit BGRA.
void Present(TShown& s) {
    const TSDL& sdl = *D().S;
    if (s.Dirty.IsEmpty() || !s.Surface) return;
    SDL_Surface* target = sdl.SDL_GetWindowSurface(s.Window);
    if (!target) return;
    TRect r;
    IntersectRect(r, s.Dirty, TRect(0, 0, std::min(s.Surface->Width(), target->w), std::min(s.Surface->Height(), target->h)));
    s.Dirty = TRect();
    if (r.IsEmpty()) return;
    const int bpp = target->format->BytesPerPixel;
    for (Integer y = r.Top; y < r.Bottom; ++y) {
        const uint32_t* src = s.Surface->ScanLine(y) + r.Left;
        auto* dst = static_cast<Uint8*>(target->pixels) + y * target->pitch + r.Left * bpp;
        sdl.SDL_ConvertPixels(r.Width(), 1, SDL_PIXELFORMAT_ARGB8888, src, r.Width() * 4, target->format->format, dst,
                              target->pitch);
    }
    SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
    sdl.SDL_UpdateWindowSurfaceRects(s.Window, &sr, 1);
}

// ---- Windows --------------------------------------------------------------------------------------------

// The frame parts that the library paints move and size the window through the display.
SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* area, void* data) {
    const HWND wnd = reinterpret_cast<HWND>(data);
    TRect r;
    if (!IsWindow(wnd) || !IsWindowEnabled(wnd) || !GetWindowRect(wnd, r)) return SDL_HITTEST_NORMAL;
    switch (SendMessage(wnd, WM_NCHITTEST, 0, PointParam(TPoint(r.Left + area->x, r.Top + area->y)))) {
    case HTCAPTION: return SDL_HITTEST_DRAGGABLE;
    case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
    case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
    case HTTOP: return SDL_HITTEST_RESIZE_TOP;
    case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
    case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default: return SDL_HITTEST_NORMAL;
    }
}

// Windows without a caption that pop up above others (menus, drop-down lists, hints) are not the window
// manager's to place or decorate.
bool IsPopup(HWND wnd) {
    const auto style = static_cast<Cardinal>(GetWindowLong(wnd, GWL_STYLE));
    const auto ex = static_cast<Cardinal>(GetWindowLong(wnd, GWL_EXSTYLE));
    return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION && (ex & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
}

// A window that shows something without ever taking the keyboard (a hint).
bool NeverActive(HWND wnd) { return static_cast<Cardinal>(GetWindowLong(wnd, GWL_EXSTYLE)) & WS_EX_NOACTIVATE; }

void Destroy(TShown& s) {
    if (!Lost()) D().S->SDL_DestroyWindow(s.Window);
}

void TraceControls(std::FILE* f, const String& window, TWinControl* parent) {
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        const TPoint p = parent->ClientToScreen(TPoint(c->Left(), c->Top()));
        std::string caption = ToUtf8(c->Caption());
        for (char& ch : caption)
            if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' '; // one line a control
        std::fprintf(f, "%s\t%s\t%s\t%d %d %d %d\n", ToUtf8(window).c_str(), ToUtf8(c->ClassName()).c_str(),
                     caption.c_str(), int(p.X), int(p.Y), int(c->Width()), int(c->Height()));
        if (auto* w = dynamic_cast<TWinControl*>(c)) TraceControls(f, window, w);
    }
}

// KB_DISPLAY_TRACE names a file that learns where each shown window's controls are (window caption,
// class, caption, screen rectangle a line): what a person sees, for whoever drives the process from outside.
void Trace(HWND wnd, const String& caption) {
    const char* path = std::getenv("KB_DISPLAY_TRACE");
    auto* form = dynamic_cast<TWinControl*>(FindControl(wnd));
    if (!path || !*path || !form) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        TraceControls(f, caption, form);
        std::fclose(f);
    }
}

// Without a window manager the display gives its keyboard to a window that it maps (a form, a menu, a
// drop-down list) and to no window when that one goes: it goes back to the window of the focused control
// (else the active one), or typed keys would go nowhere until another window shows. When the active form
// went (a form shown beside another, closed), the latest form still shown takes over with its active
// control, as the platform activates the next window.
void GiveKeyboardBack() {
    TDisplay& d = D();
    const auto shown = [&](HWND h) { return h && d.Shown.find(h) != d.Shown.end(); };
    HWND to = GetFocus();
    while (HWND p = GetParent(to)) to = p;
    if (!shown(to)) to = GetActiveWindow();
    if (!shown(to)) {
        // the one the person used last, as the platform activates the next window in its order
        std::vector<HWND> tops = GetTopLevelWindows();
        tops.insert(tops.end(), d.Used.begin(), d.Used.end());
        for (auto it = tops.rbegin(); it != tops.rend() && !shown(to); ++it)
            if (shown(*it) && !IsPopup(*it) && !NeverActive(*it) && IsWindowEnabled(*it)) to = *it;
        if (!shown(to)) return;
        SetActiveWindow(to);
        // without an active control the form itself takes the focus: it stays in no hidden form
        auto* form = dynamic_cast<TCustomForm*>(FindControl(to));
        if (TWinControl* c = form ? form->ActiveControl() : nullptr; c && c->CanFocus()) c->SetFocus();
        else ::SetFocus(to);
    }
    if (auto it = d.Shown.find(to); it != d.Shown.end() && !Lost()) d.S->SDL_SetWindowInputFocus(it->second.Window);
}

// Makes the display's windows follow the library's: shown, hidden, moved, sized, retitled, destroyed.
void SyncWindows() {
    TDisplay& d = D();
    const TSDL& sdl = *d.S;
    std::lock_guard<std::recursive_mutex> lock(d.Lock);
    bool keyboardGone = false;
    if (const HWND active = GetActiveWindow(); d.Shown.count(active) && (d.Used.empty() || d.Used.back() != active)) {
        std::erase(d.Used, active);
        d.Used.push_back(active);
    }
    for (auto it = d.Shown.begin(); it != d.Shown.end();) {
        if (!IsWindow(it->first) || !IsWindowVisible(it->first) || GetParent(it->first)) {
            keyboardGone = keyboardGone || it->second.TakesKeyboard;
            std::erase(d.Used, it->first);
            Destroy(it->second);
            it = d.Shown.erase(it);
        } else ++it;
    }
    if (keyboardGone) GiveKeyboardBack();
    for (HWND h : GetTopLevelWindows()) {
        TRect r;
        if (!IsWindowVisible(h) || !GetWindowRect(h, r) || r.IsEmpty()) continue;
        const String caption = GetWindowText(h);
        auto it = d.Shown.find(h);
        if (it == d.Shown.end()) {
            Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
            if (IsPopup(h))
                flags |= (NeverActive(h) ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU) | SDL_WINDOW_SKIP_TASKBAR;
            SDL_Window* w = sdl.SDL_CreateWindow(ToUtf8(caption).c_str(), r.Left, r.Top, r.Width(), r.Height(), flags);
            if (!w) continue;
            WatchDisplayConnection(sdl, w);
            SetDisplayWindowTitle(sdl, w, ToUtf8(caption));
            sdl.SDL_SetWindowHitTest(w, &HitTest, reinterpret_cast<void*>(h));
            TShown s;
            s.Window = w;
            s.Id = sdl.SDL_GetWindowID(w);
            s.Surface = GetWindowSurface(h);
            s.Bounds = r;
            s.Caption = caption;
            s.Dirty = TRect(0, 0, r.Width(), r.Height());
            s.TakesKeyboard = !NeverActive(h);
            d.Shown[h] = s;
            Trace(h, caption);
            sdl.SDL_ShowWindow(w);
            // without a window manager the display hands its keyboard to every window it maps: the one that
            // never takes it gives it back to the active window at once, or typed keys would go nowhere
            if (NeverActive(h))
                if (auto active = d.Shown.find(GetActiveWindow()); active != d.Shown.end() && active->first != h)
                    sdl.SDL_SetWindowInputFocus(active->second.Window);
            continue;
        }
        TShown& s = it->second;
        if (caption != s.Caption) {
            s.Caption = caption;
            SetDisplayWindowTitle(sdl, s.Window, ToUtf8(caption));
        }
        if (r.TopLeft() != s.Bounds.TopLeft()) sdl.SDL_SetWindowPosition(s.Window, r.Left, r.Top);
        if (r.Width() != s.Bounds.Width() || r.Height() != s.Bounds.Height()) {
            sdl.SDL_SetWindowSize(s.Window, r.Width(), r.Height());
            s.Dirty = TRect(0, 0, r.Width(), r.Height());
            s.Bounds = r;
            Trace(h, caption); // laid out anew
        }
        s.Bounds = r;
    }
}

// ---- Input ----------------------------------------------------------------------------------------------

TShiftState ShiftOf(Uint16 mod) {
    TShiftState s = 0;
    if (mod & KMOD_SHIFT) s |= 1 << ssShift;
    if (mod & KMOD_CTRL) s |= 1 << ssCtrl;
    if (mod & KMOD_ALT) s |= 1 << ssAlt;
    return s;
}

WPARAM MouseKeys(Uint32 buttons, TShiftState shift) {
    WPARAM k = 0;
    if (buttons & SDL_BUTTON_LMASK) k |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) k |= MK_RBUTTON;
    if (shift & (1 << ssShift)) k |= MK_SHIFT;
    if (shift & (1 << ssCtrl)) k |= MK_CONTROL;
    return k;
}

// The platform's virtual key of a display key; 0 for keys it has none for.
Word VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Word>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Word>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Word>(VK_F1 + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Word>(0x61 + (k - SDLK_KP_1));
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return 0x2D;
    case SDLK_HOME: return 0x24;
    case SDLK_END: return 0x23;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_KP_0: return 0x60;
    default: return VK_CLEAR_NONE;
    }
}

// The window that takes keys: the focused one, else the active one.
HWND KeyTarget() {
    // a drag has the mouse in a window of its own: the keys go there (Esc cancels it)
    if (HWND c = DragCaptureWindow(); c && GetCapture() == c) return c;
    if (HWND f = GetFocus()) return f;
    return GetActiveWindow();
}

// Whether the focused control takes typed text itself (an edit, or one that asks for the characters as a
// combo box does for its edit and its list), so that letters are not accelerators.
bool FocusTakesText() {
    const HWND focus = GetFocus();
    TWinControl* c = FindControl(focus);
    if (!c) return false;
    return c->TextRole() == TTextRole::trEdit || (SendMessage(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS);
}

Char LowerOf(Char c) {
    const String s = AnsiLowerCase(String(1, c));
    return s.empty() ? c : s[0];
}

// The letter without its accents ("Á": a, lower case): a person presses "a" for "&Áno", as the keyboard
// of most languages has no key of its own for the accented letter.
Char BaseLetterOf(Char c) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(err) && nfd->getDecomposition(c, decomposed) && decomposed.length() > 0)
        c = static_cast<Char>(decomposed.charAt(0));
    return LowerOf(c);
}

// AFolded: the accelerator's letter without its accents is the key.
TControl* ControlWithAccelerator(TWinControl* parent, Char key, bool AFolded) {
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->EnabledAll()) continue;
        if (c->TextRole() == TTextRole::trButton || c->TextRole() == TTextRole::trCheck) {
            const Char a = AcceleratorOf(c->Caption());
            if (a && (AFolded ? BaseLetterOf(a) : LowerOf(a)) == LowerOf(key)) return c;
        }
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = ControlWithAccelerator(w, key, AFolded)) return found;
    }
    return nullptr;
}

// The dialog manager's part: a letter (with Alt, or anywhere but in an edit) clicks the button whose
// caption underlines it.
bool DialogAccelerator(Char key, bool withAlt) {
    if (!withAlt && FocusTakesText()) return false;
    auto* form = dynamic_cast<TCustomForm*>(FindControl(GetActiveWindow()));
    if (!form || !form->Visible()) return false;
    // the letter itself first, then the letter that an accented accelerator is made of
    TControl* c = ControlWithAccelerator(form, key, false);
    if (!c) c = ControlWithAccelerator(form, key, true);
    if (!c) return false;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->CanFocus()) w->SetFocus();
    c->Click();
    return true;
}

SDL_SystemCursor SystemCursor(Integer cursor) {
    switch (cursor) {
    case crIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case crHourGlass: return SDL_SYSTEM_CURSOR_WAIT;
    case crAppStart: return SDL_SYSTEM_CURSOR_WAITARROW;
    case crCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case crSizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case crSizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case crSizeWE:
    case crHSplit: return SDL_SYSTEM_CURSOR_SIZEWE;
    case crSizeNS:
    case crVSplit: return SDL_SYSTEM_CURSOR_SIZENS;
    case crSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case crNo:
    case crNoDrop: return SDL_SYSTEM_CURSOR_NO;
    case crHandPoint: return SDL_SYSTEM_CURSOR_HAND;
    case crArrow:
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The screen's cursor when one is set (a wait cursor over everything), else the control's under the mouse.
void ShowCursorOf(HWND target, LRESULT hit) {
    TDisplay& d = D();
    Integer cursor = Screen()->Cursor();
    if (cursor == crDefault) cursor = MouseCursorOf(target, hit);
    if (cursor == d.Cursor) return;
    d.Cursor = cursor;
    SDL_Cursor*& shape = d.Cursors[cursor];
    if (!shape) shape = d.S->SDL_CreateSystemCursor(SystemCursor(cursor));
    if (shape) d.S->SDL_SetCursor(shape);
}

HWND TopOf(HWND wnd) {
    while (HWND p = GetParent(wnd)) wnd = p;
    return wnd;
}

// The popup windows (menus, drop-down lists) that a click elsewhere closes.
void CloseOtherPopups(HWND clicked) {
    const HWND top = clicked ? TopOf(clicked) : 0;
    for (HWND h : GetTopLevelWindows())
        if (h != top && IsWindowVisible(h) && IsPopup(h)) PostMessage(h, WM_CANCELMODE, 0, 0);
}

// A mouse event on a display window, as the platform delivers it: to the capturing window, else to the
// window under the mouse, in client coordinates (or the frame's messages with the hit-test code).
void Mouse(HWND top, const TShown& s, Integer x, Integer y, Cardinal msg, Uint32 buttons, bool down) {
    const TPoint sp(s.Bounds.Left + x, s.Bounds.Top + y);
    SetCursorPos(sp.X, sp.Y);
    const TShiftState shift = KeyboardShiftState();
    // the close button closes on a release only after a press on it, as the window manager's does
    const HWND closePressed = D().ClosePressed;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP) D().ClosePressed = 0;
    // a click anywhere but in a popup (menu, drop-down list) closes it
    if (down) CloseOtherPopups(top);
    // SDL counts a double click from any two presses near in time and place, also in two windows (it compares
    // them in each display window's own coordinates and knows none of the library's child windows): as on the
    // platform, the second press is a double click only in the window that had the first, else a press of its
    // own (which focuses the window it reaches); a press after a double click starts anew (SDL counts on: its
    // third press is a press, its fourth a double click, and a click elsewhere then two here a press and one)
    const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
    auto* pressed = down ? &D().Pressed[msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK   ? 1
                                        : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK ? 2
                                                                                           : 0]
                         : nullptr;
    const TDisplay::TPress before = pressed ? *pressed : TDisplay::TPress{};
    if (pressed) *pressed = {}; // a press that reaches no window is no first half of a double click
    HWND target = GetCapture();
    if (!target) {
        if (!IsWindowEnabled(top)) return; // a modal window has the input
        target = WindowFromPoint(sp);
        if (!target || !IsWindowEnabled(target)) return;
    }
    if (pressed) {
        const bool twice = dbl && target == before.Window && !before.Twice;
        if (dbl && !twice) msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        *pressed = TDisplay::TPress{target, twice};
    }
    // the hit test comes first: the cursor handler of the window reads it
    const LRESULT hit = GetCapture() ? HTCLIENT : SendMessage(target, WM_NCHITTEST, 0, PointParam(sp));
    if (!IsWindow(target)) return;
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && hit == HTCLOSE) D().ClosePressed = top;
    if (msg == WM_MOUSEMOVE) {
        if (D().Hover && D().Hover != target && IsWindow(D().Hover)) PostMessage(D().Hover, WM_MOUSELEAVE, 0, 0);
        D().Hover = target;
        ShowCursorOf(target, hit);
        if (!IsWindow(target)) return;
    }
    if (hit == HTCLIENT) {
        TPoint cp = sp;
        ScreenToClient(target, cp);
        PostMessage(target, msg, MouseKeys(buttons, shift), PointParam(cp));
        return;
    }
    if (msg == WM_MOUSEMOVE) PostMessage(target, WM_NCMOUSEMOVE, WPARAM(hit), PointParam(sp));
    else if (msg == WM_LBUTTONDOWN) PostMessage(target, WM_NCLBUTTONDOWN, WPARAM(hit), PointParam(sp));
    else if (msg == WM_LBUTTONDBLCLK) PostMessage(target, WM_NCLBUTTONDBLCLK, WPARAM(hit), PointParam(sp));
    else if (msg == WM_LBUTTONUP) {
        PostMessage(target, WM_NCLBUTTONUP, WPARAM(hit), PointParam(sp));
        if (hit == HTCLOSE && closePressed == top) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

void Key(const SDL_KeyboardEvent& k, bool down) {
    const TShiftState shift = ShiftOf(k.keysym.mod);
    SetKeyboardShiftState(shift);
    const Word vk = VirtualKey(k.keysym.sym);
    const HWND target = KeyTarget();
    if (!vk || !target) return;
    const bool alt = shift & (1 << ssAlt);
    LPARAM l = 1 | (LPARAM(k.keysym.scancode & 0xFF) << 16);
    if (k.repeat) l |= LPARAM(1) << 30;
    if (!down) l |= LPARAM(0xC0000000u);
    PostMessage(target, down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), vk, l);
    if (!down) return;
    // keys that type a character without the display's text input, as the platform's translation does
    Char ch = 0;
    if (vk == VK_BACK) ch = u'\b';
    if (vk == VK_TAB) ch = u'\t';
    if (vk == VK_RETURN) ch = u'\r';
    if (vk == VK_ESCAPE) ch = 0x1B;
    if (ch) PostMessage(target, WM_CHAR, ch, l);
    if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        if (!DialogAccelerator(static_cast<Char>(vk), true)) PostMessage(target, WM_SYSCHAR, vk, l);
}

// Typed text from the display's text input (any keyboard layout): one WM_CHAR per character.
void Text(const char* utf8) {
    const String text = FromUtf8(utf8);
    const HWND target = KeyTarget();
    // with Alt the key was a command (WM_SYSKEYDOWN, an accelerator), not text
    if (!target || (KeyboardShiftState() & ((1 << ssAlt) | (1 << ssCtrl)))) return;
    if (text.size() == 1 && DialogAccelerator(text[0], false)) return;
    for (Char ch : text) PostMessage(target, WM_CHAR, ch, 1);
}

// A window moved or resized on the display takes its control along: the control's own bounds (and its limits)
// decide, and what they refuse goes back to the display with the next update.
void FollowDisplayWindow(HWND wnd, const TRect& r) {
    if (TWinControl* c = FindControl(wnd)) c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    else SetWindowPos(wnd, 0, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowEvent(const SDL_WindowEvent& e) {
    TDisplay& d = D();
    HWND wnd = 0;
    TShown* s = ShownById(e.windowID, wnd);
    if (!s) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN: s->Dirty = TRect(0, 0, s->Bounds.Width(), s->Bounds.Height()); break;
    case SDL_WINDOWEVENT_CLOSE: PostMessage(wnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case SDL_WINDOWEVENT_MOVED:
        if (TPoint(e.data1, e.data2) != s->Bounds.TopLeft()) {
            s->Bounds = Bounds(e.data1, e.data2, s->Bounds.Width(), s->Bounds.Height());
            FollowDisplayWindow(wnd, s->Bounds);
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (e.data1 != s->Bounds.Width() || e.data2 != s->Bounds.Height()) {
            s->Bounds = Bounds(s->Bounds.Left, s->Bounds.Top, e.data1, e.data2);
            s->Dirty = TRect(0, 0, e.data1, e.data2);
            FollowDisplayWindow(wnd, s->Bounds);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (NeverActive(wnd)) break;
        if (IsWindowEnabled(wnd)) {
            if (GetActiveWindow() != wnd) SetActiveWindow(wnd);
        } else {
            // the owner of a modal window: the modal one comes to the front
            for (auto& [h, other] : d.Shown)
                if (h != wnd && IsWindowEnabled(h)) d.S->SDL_RaiseWindow(other.Window);
        }
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (d.Hover && IsWindow(d.Hover)) PostMessage(d.Hover, WM_MOUSELEAVE, 0, 0);
        d.Hover = 0;
        break;
    default: break;
    }
}

void HandleEvent(const SDL_Event& e);

// An event's work (an accelerator's click, a drop) is a handler's: its errors go to the application.
void Handle(const SDL_Event& e) {
    try {
        HandleEvent(e);
    } catch (...) {
        if (!HandleMessageError(0)) throw;
    }
}

void HandleEvent(const SDL_Event& e) {
    TDisplay& d = D();
    HWND wnd = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    case SDL_MOUSEMOTION:
        if (TShown* s = ShownById(e.motion.windowID, wnd)) Mouse(wnd, *s, e.motion.x, e.motion.y, WM_MOUSEMOVE, e.motion.state, false);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        TShown* s = ShownById(e.button.windowID, wnd);
        if (!s) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const bool dbl = down && e.button.clicks >= 2; // the window's own count decides (Mouse)
        Cardinal msg;
        if (e.button.button == SDL_BUTTON_LEFT) msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT) msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        else if (e.button.button == SDL_BUTTON_MIDDLE) msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        else break;
        Uint32 buttons = SDL_BUTTON(e.button.button);
        if (!down) buttons = 0;
        Mouse(wnd, *s, e.button.x, e.button.y, msg, buttons, down);
        break;
    }
    case SDL_MOUSEWHEEL: {
        const HWND target = KeyTarget();
        if (!target || e.wheel.y == 0) break;
        TPoint p;
        GetCursorPos(p);
        const WPARAM w = (WPARAM(Word(SmallInt(e.wheel.y * 120))) << 16) | MouseKeys(0, KeyboardShiftState());
        PostMessage(target, WM_MOUSEWHEEL, w, PointParam(p));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key, e.type == SDL_KEYDOWN); break;
    case SDL_TEXTINPUT: Text(e.text.text); break;
    case SDL_DROPBEGIN:
        d.DroppedFiles.clear();
        d.Dropping = true;
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        // the names are ours to free; a dropped text is no file
        if (e.drop.file) {
            if (e.type == SDL_DROPFILE) d.DroppedFiles.push_back(FromUtf8(e.drop.file));
            d.S->SDL_free(e.drop.file);
        }
        if (d.Dropping) break;
        [[fallthrough]]; // a file without a drop around it is a drop of its own
    case SDL_DROPCOMPLETE: {
        d.Dropping = false;
        std::vector<String> files;
        files.swap(d.DroppedFiles);
        // the drop lands where the pointer is (the event has no point of its own)
        int x = 0, y = 0;
        d.S->SDL_GetGlobalMouseState(&x, &y);
        DropFilesAt(TPoint(x, y), files);
        break;
    }
    default: break;
    }
}

// ---- The loop -------------------------------------------------------------------------------------------

// Once the display is gone, the loop that waits on it is woken once, so that a modal loop learns it.
void TellLost() {
    TDisplay& d = D();
    if (!Lost() || d.ToldLost) return;
    d.ToldLost = true;
    PostThreadMessage(MainThreadID(), WM_NULL, 0, 0);
}

// A button's target (the capture, the window under it) is decided only once the button message before it
// was handled, as the window system decides it when the message is taken: a release and the next press read
// in one go (a loaded machine) would otherwise both find the first press's capture, and the press would go
// to the captured window's client area instead of where it was made. A move waits as well: after a press it
// belongs to the capture that the press is still to take (a thumb's drag).
bool ButtonHeldBack(const SDL_Event& ANext) {
    if (ANext.type != SDL_MOUSEBUTTONDOWN && ANext.type != SDL_MOUSEBUTTONUP && ANext.type != SDL_MOUSEMOTION)
        return false;
    return HasPostedMessageIn(WM_LBUTTONDOWN, WM_MBUTTONDBLCLK) ||
           HasPostedMessageIn(WM_NCLBUTTONDOWN, WM_NCMBUTTONDBLCLK);
}

void Pump() {
    TDisplay& d = D();
    TellLost();
    if (d.Pumping || Lost()) return;
    d.Pumping = true;
    try {
        SyncWindows();
        d.S->SDL_PumpEvents();
        SDL_Event e;
        while (!Lost() && d.S->SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (ButtonHeldBack(e)) break;
            if (d.S->SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
            Handle(e);
        }
        TellLost();
        if (!Lost()) {
            SyncWindows(); // what the events changed
            std::lock_guard<std::recursive_mutex> lock(d.Lock);
            for (auto& [h, s] : d.Shown) Present(s);
            // a window that went with a release still to come (the press closed it) leaves SDL a held button
            if (!d.Shown.empty()) MendLostButtonRelease(*d.S, d.Shown.begin()->second.Window);
        }
    } catch (...) {
        d.Pumping = false;
        throw;
    }
    d.Pumping = false;
}

void Wait(Cardinal ms) {
    TDisplay& d = D();
    if (Lost() || d.Pumping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<Cardinal>(ms, 50)));
        return;
    }
    // waits without taking the event: a button may have to stay behind the button message before it
    const bool got = d.S->SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
    TellLost();
    if (!got || Lost()) return;
    SDL_Event e;
    if (d.S->SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return;
    if (ButtonHeldBack(e)) {
        // a message filter keeps that message waiting: no spinning meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<Cardinal>(ms, 10)));
        return;
    }
    if (d.S->SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return;
    d.Pumping = true;
    try {
        Handle(e);
    } catch (...) {
        d.Pumping = false;
        throw;
    }
    d.Pumping = false;
}

void Wake() {
    TDisplay& d = D();
    SDL_Event e{};
    e.type = d.WakeEvent;
    d.S->SDL_PushEvent(&e);
}

const TDisplayLoop cLoop{&Pump, &Wait, &Wake, &Painted};

// The system clipboard's text, from the thread that owns the display (others keep to the process's own).
bool OnDisplayThread() { return GetCurrentThreadId() == MainThreadID() && !Lost(); }

void SetClipboardText(const String& text) {
    if (OnDisplayThread()) D().S->SDL_SetClipboardText(ToUtf8(text).c_str());
}

bool GetClipboardText(String& text) {
    const TSDL& sdl = *D().S;
    if (!OnDisplayThread() || !sdl.SDL_HasClipboardText()) return false;
    char* utf8 = sdl.SDL_GetClipboardText();
    if (!utf8) return false;
    text = FromUtf8(utf8);
    sdl.SDL_free(utf8);
    return true;
}

const TSystemClipboard cClipboard{&SetClipboardText, &GetClipboardText};

// Monitors and work areas from the display; the scale factor (from the display's DPI, in quarter steps
// from 1) as the process's DPI.
void ReadMonitors() {
    const TSDL& sdl = *D().S;
    std::vector<TMonitor> monitors;
    const int n = sdl.SDL_GetNumVideoDisplays();
    float scale = 1;
    for (int i = 0; i < n; ++i) {
        SDL_Rect b, u;
        if (sdl.SDL_GetDisplayBounds(i, &b) != 0) continue;
        if (sdl.SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
        TMonitor m;
        m.BoundsRect = Bounds(b.x, b.y, b.w, b.h);
        m.WorkareaRect = Bounds(u.x, u.y, u.w, u.h);
        m.Primary = monitors.empty();
        float dpi = 0;
        if (sdl.SDL_GetDisplayDPI(i, &dpi, nullptr, nullptr) == 0 && dpi > 0) {
            const float s = std::max(1.0f, std::round(dpi / 96.0f * 4) / 4);
            m.PixelsPerInch = static_cast<Integer>(96 * s);
            if (m.Primary) scale = s;
        }
        monitors.push_back(m);
    }
    if (!monitors.empty()) Screen()->SetMonitors(monitors);
    if (scale > 1) SetScreenPixelsPerInch(static_cast<Integer>(96 * scale));
}

// Opens SDL's video on a real display; the choice in words, and the library in AS when it is open.
String OpenDisplay(const TSDL*& AS) {
    AS = nullptr;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* off = std::getenv("KB_DISPLAY");
    const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
    if (off && std::strcmp(off, "0") == 0) return u"no display: switched off (KB_DISPLAY=0)";
    if (!hasX11 && !hasWayland) return u"no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string error;
    const TSDL* sdl = LoadSDL(error);
    if (!sdl) return u"no display: " + FromUtf8(error);
    sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // the windows show pictures painted in memory: the display's own surfaces, no 3D renderer behind them
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // a click that activates a window also reaches it, as on the desktop the framework was made for: SDL
    // would drop a press that it reads within a few milliseconds of the focus (a busy program reads both)
    sdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // only a real display: SDL would fall back to its invisible drivers, where nobody could answer
    sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 && hasWayland ? "x11,wayland" : hasX11 ? "x11" : "wayland");
    // A display that has just started, or a busy machine, may refuse the first connection: the choice is
    // made once for the whole process, so it is worth a few tries over two seconds.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        opened = sdl->SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!opened) return u"no display: the display cannot be opened (" + FromUtf8(sdl->SDL_GetError()) + u")";
    const char* driver = sdl->SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        const String choice = u"no display: SDL offers no X11 or Wayland video (" + FromUtf8(driver ? driver : "none") + u")";
        sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return choice;
    }
    AS = sdl;
    const String where = std::strcmp(driver, "x11") == 0 ? FromUtf8(x11) : FromUtf8(wayland);
    return u"windows on display " + where + u" (" + FromUtf8(driver) + u")";
}

void Decide() {
    TDisplay& d = D();
    d.Choice = OpenDisplay(d.S);
    if (!d.S) return;
    d.WakeEvent = d.S->SDL_RegisterEvents(1);
    d.S->SDL_StartTextInput();
    d.Active = true;
    ReadMonitors();
    SetDisplayLoop(&cLoop);
    SetSystemClipboard(&cClipboard);
}

} // namespace

// ---- Public ---------------------------------------------------------------------------------------------

bool DisplayActive() {
    TDisplay& d = D();
    std::call_once(d.Once, Decide);
    return d.Active;
}

void KnowDisplay() {
    static std::atomic<bool> asked{false};
    if (GetCurrentThreadId() != MainThreadID()) return;
    if (!asked.exchange(true)) DisplayActive();
}

bool ProbeDisplay(String& AChoice) {
    const TSDL* sdl = nullptr;
    AChoice = OpenDisplay(sdl);
    if (sdl) sdl->SDL_Quit();
    return sdl != nullptr;
}

String DisplayChoice() {
    DisplayActive();
    return D().Choice;
}

bool DisplayLost() { return DisplayActive() && Lost(); }

TModalResult RunModalOnDisplay(TCustomForm* form) {
    TDisplay& d = D();
    const HWND self = form->Handle();
    const String caption = form->Caption();
    // the other windows of the thread wait while the modal one runs
    std::vector<HWND> disabled;
    for (HWND h : GetTopLevelWindows())
        if (h != self && IsWindowVisible(h) && IsWindowEnabled(h)) {
            EnableWindow(h, false);
            disabled.push_back(h);
        }
    // the window that was active and the focus in it come back when the modal one ends, as the
    // platform's dialog manager gives them back
    const HWND activeBefore = GetActiveWindow(), focusBefore = GetFocus();
    auto restore = [&] {
        for (HWND h : disabled)
            if (IsWindow(h)) EnableWindow(h, true);
        if (activeBefore != self && IsWindow(activeBefore) && IsWindowVisible(activeBefore) && IsWindowEnabled(activeBefore)) {
            SetActiveWindow(activeBefore);
            if (IsWindow(focusBefore) && IsWindowVisible(focusBefore) && IsWindowEnabled(focusBefore)) SetFocus(focusBefore);
            // the display's keyboard too: without a window that has it, typed text is dropped
            std::lock_guard<std::recursive_mutex> lock(d.Lock);
            auto it = d.Shown.find(activeBefore);
            if (it != d.Shown.end() && !Lost()) {
                d.S->SDL_RaiseWindow(it->second.Window);
                d.S->SDL_SetWindowInputFocus(it->second.Window);
            }
        }
    };
    // a handler the pump or the loop runs may free the form: it ends without an answer
    const TSurvival alive(form);
    try {
        Pump();
        if (alive) {
            std::lock_guard<std::recursive_mutex> lock(d.Lock);
            auto it = d.Shown.find(self);
            if (it != d.Shown.end() && !Lost()) {
                HWND owner = form->PopupParent() ? form->PopupParent()->Handle() : 0;
                if (!owner && !disabled.empty()) owner = disabled.front();
                auto o = d.Shown.find(owner);
                if (o != d.Shown.end()) d.S->SDL_SetWindowModalFor(it->second.Window, o->second.Window);
                d.S->SDL_RaiseWindow(it->second.Window);
            }
        }
        if (alive) SetActiveWindow(self);
        while (alive && form->ModalResult() == 0) {
            if (Lost())
                throw EDisplayLost(u"Spojenie s obrazovkou sa prerušilo, kým okno \"" + caption +
                                   u"\" čakalo na odpoveď: otázka je zrušená.");
            if (!IsWindow(self) || !form->Visible()) {
                form->SetModalResult(mrCancel);
                break;
            }
            MSG m;
            if (!GetMessage(m, 0, 0, 0)) {
                // the application ends: the quit stays for its own loop
                PostQuitMessage(static_cast<Integer>(m.wParam));
                form->SetModalResult(mrCancel);
                break;
            }
            DispatchMessage(m);
            if (alive && form->ModalResult() != 0) form->CloseModal();
        }
        if (!alive) {
            restore();
            return mrCancel;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return form->ModalResult();
}
