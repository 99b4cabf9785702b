#include "platform/vcl/Forms.h"
#include "platform/vcl/FocusChain.h"

#include "platform/vcl/Menus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "platform/rtl/Interaction.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/MessageBox.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/WindowInsets.h"

QX_DEFINE_ENUM_TYPEINFO(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
QX_DEFINE_ENUM_TYPEINFO(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
namespace {
constexpr Cardinal cWM_NCLBUTTONDOWN = 0x00A1;
} // namespace

QX_DEFINE_ENUM_TYPEINFO(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                        poDesktopCenter, poMainFormCenter, poOwnerFormCenter)
QX_DEFINE_ENUM_TYPEINFO(TWindowState, wsNormal, wsMinimized, wsMaximized)
QX_DEFINE_ENUM_TYPEINFO(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)

namespace {

std::atomic<TFormScript*> gFormScript{nullptr};

// The control of that name on the form: a component it owns, else a child control named so.
TControl* FindNamed(TControl* root, const String& name) {
    if (TComponent* c = root->FindComponent(name))
        if (auto* ctl = dynamic_cast<TControl*>(c)) return ctl;
    for (Integer i = 0; i < root->ControlCount(); ++i) {
        TControl* c = root->Controls(i);
        if (SameText(c->Name(), name)) return c;
        if (TControl* d = FindNamed(c, name)) return d;
    }
    return nullptr;
}

// A click as the mouse gives it: button down and up at the control's centre, through the window that
// receives it (a graphic control's parent).
void ClickControl(TControl* c) {
    if (!c->Showing() || !c->EnabledAll())
        throw EInvalidOperation(u"Control \"" + c->Name() + u"\" cannot be clicked: it is hidden or disabled");
    TPoint p(c->Width() / 2, c->Height() / 2);
    TControl* receiver = c;
    if (!dynamic_cast<TWinControl*>(c)) {
        receiver = c->Parent();
        p = p + c->BoundsRect().TopLeft();
    }
    LPARAM pos = LPARAM(((p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF));
    // the press moves the focus, whose handlers may free the control (or its form): nothing is released then
    const TSurvival alive(receiver);
    receiver->Perform(WM_LBUTTONDOWN, MK_LBUTTON, pos);
    if (alive) receiver->Perform(WM_LBUTTONUP, 0, pos);
}

// A key press as the keyboard gives it: down, the character it types (as the platform's message
// translation makes it), up.
void SendKey(Word vk) {
    HWND f = GetFocus();
    if (!f) return;
    SendMessage(f, WM_KEYDOWN, vk, 0);
    Char ch = 0;
    switch (vk) {
    case VK_BACK: ch = u'\b'; break;
    case VK_TAB: ch = u'\t'; break;
    case VK_RETURN: ch = u'\r'; break;
    case VK_ESCAPE: ch = 0x1B; break;
    case VK_SPACE: ch = u' '; break;
    default: break;
    }
    if (ch && GetFocus() == f && IsWindow(f)) SendMessage(f, WM_CHAR, ch, 0);
    if (IsWindow(f)) SendMessage(f, WM_KEYUP, vk, 0);
}

String Describe(TCustomForm* f) { return f->Caption() + u" (" + f->ClassName() + u")"; }

String WithoutPrefix(const String& s) {
    String out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) {
            if (s[i + 1] == u'&') out += u'&';
            else out += s[i + 1];
            ++i;
            continue;
        }
        if (s[i] != u'&') out += s[i];
    }
    return out;
}

void Collect(TControl* c, std::vector<TControl*>& out) {
    for (Integer i = 0; i < c->ControlCount(); ++i) {
        TControl* ch = c->Controls(i);
        if (!ch->Visible()) continue;
        if (ch->TextRole() != TTextRole::trNone) out.push_back(ch);
        Collect(ch, out);
    }
}

} // namespace

// ---- Form --------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomForm::QxPublishedInfo() {
    return QxPublish<TCustomForm>([](TPublisher<TCustomForm>& p) {
        p.Property(u"Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
        p.Property(u"BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
            .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
        // a form is made hidden, in the button face colour and with a font of its own: only other settings are
        // written
        p.Property(u"Visible", &TCustomForm::Visible, &TCustomForm::SetVisible).Default(false);
        p.Property(u"Color", &TCustomForm::Color, &TCustomForm::SetColor)
            .Default(clBtnFace)
            .Stored(&TCustomForm::IsColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomForm::ParentColor, &TCustomForm::SetParentColor).Default(false);
        p.Property(u"ParentFont", &TCustomForm::ParentFont, &TCustomForm::SetParentFont).Default(false);
        p.Property(u"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
        p.Property(u"FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
        p.Property(u"KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
        p.Property(u"Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDefaultPosOnly);
        p.Property(u"WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    });
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), fIcon(std::make_unique<TIcon>()) {
    TCustomForm::SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    Screen()->fForms.push_back(this);
}

TCustomForm::~TCustomForm() {
    BeginDestroy();
    std::erase(Screen()->fForms, this);
    if (Screen()->fActiveForm == this) Screen()->fActiveForm = nullptr;
    if (fMenu) std::erase(fMenu->fForms, this);
    DestroyHandle();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (v == fBorderStyle) return;
    fBorderStyle = v;
    // the new window's making realigns, whose handlers may free the form
    const TSurvival self(this);
    RecreateWnd();
    if (self) static_cast<void>(Realign()); // the last thing done
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    fBorderIcons = v;
    RecreateWnd();
}

void TCustomForm::SetWindowState(TWindowState v) {
    fWindowState = v;
    if (v == wsMaximized) {
        TRect wa = Screen()->MonitorFromWindow(this).WorkareaRect;
        // the resize's handlers may free the form
        const TSurvival alive(this);
        SetBoundsRect(wa);
        if (!alive) return;
    }
    if (HandleAllocated()) ShowWindow(Handle(), v == wsMaximized ? SW_SHOWMAXIMIZED : v == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TCustomForm::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    // a form placed in a control is a child window of it (with its frame); only a form of its own is top-level
    const bool embedded = Parent() != nullptr;
    if (!embedded) p.Style &= ~(WS_CHILD | WS_CLIPSIBLINGS);
    switch (fBorderStyle) {
    case bsNone:
        if (!embedded) p.Style |= WS_POPUP;
        break;
    case bsSingle:
    case bsToolWindow: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        p.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
        p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    if (fBorderStyle == bsToolWindow || fBorderStyle == bsSizeToolWin) p.ExStyle |= WS_EX_TOOLWINDOW;
    if (fBorderStyle != bsNone && fBorderIcons.Contains(biSystemMenu)) {
        p.Style |= WS_SYSMENU;
        if (fBorderStyle != bsDialog && fBorderStyle != bsToolWindow && fBorderStyle != bsSizeToolWin) {
            if (fBorderIcons.Contains(biMinimize)) p.Style |= WS_MINIMIZEBOX;
            if (fBorderIcons.Contains(biMaximize)) p.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (fFormStyle == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
    if (embedded) p.Style &= ~WS_POPUP;
    else p.WndParent = 0;
}

void TCustomForm::PaintNonClient(HDC dc) {
    TCreateParams p;
    CreateParams(p);
    TRect m = NonClientMarginsOf(p.Style, p.ExStyle);
    Integer w = Width(), h = Height();
    // The frame: button face with a dark outline.
    FillRectColor(dc, TRect(0, 0, w, m.Top), clBtnFace);
    FillRectColor(dc, TRect(0, h - m.Bottom, w, h), clBtnFace);
    FillRectColor(dc, TRect(0, 0, m.Left, h), clBtnFace);
    FillRectColor(dc, TRect(w - m.Right, 0, w, h), clBtnFace);
    if (m.Left > 0) {
        TRect r(0, 0, w, h);
        DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
    }
    // The main menu's bar: its items' captions on the menu's colour, as a popup menu shows its items.
    if (const TRect bar = MenuBarRect(); !bar.IsEmpty()) {
        FillRectColor(dc, bar, clMenu);
        SetBkMode(dc, TRANSPARENT);
        for (const TMenuBarEntry& e : LayOutMenuBar(fMenu, bar)) {
            SetTextColor(dc, e.Item->Enabled() ? clMenuText : clGrayText);
            TRect r = e.Rect;
            DrawText(dc, e.Item->Caption(), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    }
    if ((p.Style & WS_CAPTION) != WS_CAPTION) return;
    Integer ch = (p.ExStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    TRect cap(m.Left, m.Left, w - m.Right, m.Left + ch - 1);
    FillRectColor(dc, cap, fActive || Modal() ? clActiveCaption : clInactiveCaption);
    Integer x = cap.Left + 4;
    if ((p.Style & WS_SYSMENU) && fBorderStyle != bsDialog && !(p.ExStyle & WS_EX_TOOLWINDOW)) {
        TIcon* icon = !fIcon->Empty() ? fIcon.get() : Application()->Icon();
        std::unique_ptr<TIcon> def;
        if (icon->Empty()) {
            def.reset(LoadDefaultIcon());
            icon = def.get();
        }
        Integer s = GetSystemMetrics(SM_CXSMICON);
        DrawIconEx(dc, x, cap.Top + (cap.Height() - s) / 2, icon, s, s, 0, nullptr, DI_NORMAL);
        x += s + 4;
    }
    // Caption buttons from the right: close, then maximise and minimise.
    Integer bs = cap.Height() - 4, bx = cap.Right - 2 - bs;
    if (p.Style & WS_SYSMENU) {
        const bool closeGreyed =
            HandleAllocated() && (GetMenuState(GetSystemMenu(Handle(), false), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        DrawFrameControl(dc, Bounds(bx, cap.Top + 2, bs + 2, bs), DFC_CAPTION,
                         DFCS_CAPTIONCLOSE | (closeGreyed ? DFCS_INACTIVE : 0));
        bx -= bs + 4;
        if (p.Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
            DrawFrameControl(dc, Bounds(bx, cap.Top + 2, bs + 2, bs), DFC_CAPTION,
                             (p.Style & WS_MAXIMIZEBOX ? 0 : DFCS_INACTIVE) |
                                 (fWindowState == wsMaximized ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX));
            bx -= bs + 2;
            DrawFrameControl(dc, Bounds(bx, cap.Top + 2, bs + 2, bs), DFC_CAPTION,
                             DFCS_CAPTIONMIN | (p.Style & WS_MINIMIZEBOX ? 0 : DFCS_INACTIVE));
            bx -= 4;
        } else if (fBorderIcons.Contains(biHelp)) {
            DrawFrameControl(dc, Bounds(bx, cap.Top + 2, bs + 2, bs), DFC_CAPTION, DFCS_CAPTIONHELP);
            bx -= 4;
        }
    }
    SaveDC(dc);
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(clCaptionText);
    c.Brush()->SetStyle(bsClear);
    TRect tr(x, cap.Top, bx, cap.Bottom);
    DrawText(c.Handle(), Caption(), tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    c.SetHandle(nullptr);
    RestoreDC(dc, -1);
}

TPoint TCustomForm::ClientOrigin() const {
    if (Parent()) return TWinControl::ClientOrigin(); // a child window: placed in its parent
    TRect m = NonClientMargins();
    return TPoint(Left() + m.Left, Top() + m.Top);
}

bool TCustomForm::Showing() const { return Visible() && (!Parent() || Parent()->Showing()); }

void TCustomForm::SetMenu(TMainMenu* v) {
    if (v == fMenu) return;
    if (fMenu) {
        fMenu->RemoveFreeNotification(this);
        std::erase(fMenu->fForms, this);
    }
    fMenu = v;
    if (fMenu) {
        fMenu->FreeNotification(this);
        fMenu->fForms.push_back(this);
    }
    UpdateMenuBar(); // the bar painted again, or its room made or taken
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == fMenu) {
        fMenu = nullptr;
        UpdateMenuBar();
    }
    if (operation == opRemove && component == fPopupParent) fPopupParent = nullptr;
}

void TCustomForm::SetPopupParent(TCustomForm* v) {
    if (v == fPopupParent) return;
    if (fPopupParent) fPopupParent->RemoveFreeNotification(this);
    fPopupParent = v;
    if (v) v->FreeNotification(this);
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    // a release on its way went with the old window's messages: the new window takes it
    if (fReleasing && HandleAllocated()) PostMessage(Handle(), CM_RELEASE, 0, 0);
    fMenuBarHeight = 0;
    UpdateMenuBar();
}

// The bar's room under the frame, taken from the client area as a frame's is; the style hooks hear of it as of
// a changed frame. A bar that keeps its room is painted again: its items may have changed. False when the form
// went meanwhile: the realign's handlers may free it.
bool TCustomForm::UpdateMenuBar() {
    if (!HandleAllocated() || ComponentState().Contains(csDestroying)) return true;
    const bool bar = fMenu && fMenu->Items()->Count() > 0 && fFormStyle != fsMDIChild;
    const Integer height = bar ? GetSystemMetrics(SM_CYMENU) : 0;
    if (height == fMenuBarHeight) {
        if (height) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return true;
    }
    fMenuBarHeight = height;
    SetWindowInset(Handle(), TRect(0, height, 0, 0));
    const TSurvival self(this);
    Perform(WM_NCCALCSIZE, 0, 0);
    if (!self) return false;
    Perform(WM_SIZE, 0, 0);
    if (!self) return false;
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return true;
}

TRect TCustomForm::MenuBarRect() const {
    if (!fMenuBarHeight || !HandleAllocated() || !fMenu) return TRect();
    const TRect frame = GetWindowFrameMargins(const_cast<TCustomForm*>(this)->Handle());
    return TRect(frame.Left, frame.Top - fMenuBarHeight, std::max(frame.Left, Width() - frame.Right), frame.Top);
}

void TCustomForm::ChooseFromMenuBar(TMenuItem* item) {
    if (!item || !item->Enabled() || !item->Visible() || !fMenu || item->Parent() != fMenu->Items()) return;
    TRect place;
    for (const TMenuBarEntry& e : LayOutMenuBar(fMenu, MenuBarRect()))
        if (e.Item == item) place = e.Rect;
    // the item's OnClick first: it may free the item, its menu or the form
    const TSurvival self(this), alive(item);
    item->Click();
    // the sub-items' actions refreshed before they show, as a popup menu's are; any of them may free the item
    for (Integer i = 0; self && alive && i < item->Count(); ++i) item->Items(i)->InitiateAction();
    if (!self || !alive || item->Count() == 0 || !HandleAllocated()) return;
    TRect wr;
    GetWindowRect(Handle(), wr);
    DropDownMenu(item, TPoint(wr.Left + place.Left, wr.Top + place.Bottom));
}

bool TCustomForm::MenuBarKey(Char key) {
    if (!fMenu || MenuBarRect().IsEmpty()) return false;
    for (Integer i = 0; i < fMenu->Items()->Count(); ++i) {
        TMenuItem* item = fMenu->Items()->Items(i);
        if (item->Visible() && item->Enabled() && IsAccel(key, item->Caption())) {
            ChooseFromMenuBar(item);
            return true;
        }
    }
    return false;
}

void TCustomForm::SetVisible(bool value) {
    if (value == Visible()) return;
    // the OnShow or OnHide may free the form
    const TSurvival self(this);
    if (value) {
        // shown again before the release of its last close came: whoever shows it still uses it
        fReleasing = false;
        fFormState.Include(fsShowing);
        struct TShowing {
            TFormState& State;
            const TSurvival& Self;
            ~TShowing() {
                if (Self) State.Exclude(fsShowing);
            }
        } showing{fFormState, self};
        // the children learn that they show first: a page's OnShow may free the form
        TWinControl::SetVisible(true);
        if (!self) return;
        HandleNeeded();
        if (!self) return;
        ShowWindow(Handle(), SW_SHOW);
        if (!self) return;
        DoShow();
    } else {
        DoHide(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the constructor the form's own, whose event is not set yet; later a descendant's
        if (!self) return;
        // a control's OnExit or a page's OnHide may free the form too
        TWinControl::SetVisible(false);
        if (self && fActive) Activate(false);
    }
}

void TCustomForm::Activate(bool active) {
    if (active == fActive) return;
    // the form left's OnDeactivate may free this one too (a dialog it owns), as may this form's own handlers
    const TSurvival self(this);
    fActive = active;
    if (active) {
        if (Screen()->fActiveForm && Screen()->fActiveForm != this) Screen()->fActiveForm->Activate(false);
        if (!self) return;
        Screen()->fActiveForm = this;
    } else if (Screen()->fActiveForm == this) {
        Screen()->fActiveForm = nullptr;
    }
    if (active) OnActivate(this);
    else OnDeactivate(this);
    if (!self) return;
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void TCustomForm::SetActiveControl(TWinControl* v) {
    if (v == fActiveControl) return;
    if (v && (v->ParentForm() != this || !v->CanFocus()))
        throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
    fActiveControl = v;
    if (v && Visible() && fActive) FocusControl(v);
}

namespace {
// Counts the focus requests of the thread (the focus is the thread's), so that a move learns of a newer one.
thread_local Integer tFocusRequest = 0;
} // namespace

void TCustomForm::FocusControl(TWinControl* control) {
    if (control && control != this && !control->CanFocus()) return;
    TWinControl* target = control && control != this ? control : this;
    // The focus is on its way elsewhere: a window that hides or disables itself while it is left (a grid that
    // hides its editor) needs no other place for it.
    if (FocusBeingLeft() && target == this) return;
    const Integer request = ++tFocusRequest;
    fFocusRequest = request;
    TWinControl* old = FindControl(GetFocus());
    // A window being left that takes the focus back while it still holds it (its own editor has it) keeps it
    // where it is.
    if (FocusBeingLeft() && target != this && ContainsControl(target, old)) {
        fActiveControl = target;
        return;
    }
    // The windows that the focus leaves go first; when one of them takes the focus back meanwhile, that stands.
    // An exit's handler may free the whole form (a choice that closes it): then nothing is left to focus.
    const TSurvival self(this);
    if (old && !ContainsControl(old, target) && !LeaveFocusFor(old, target, [&] { return request == tFocusRequest; }))
        return;
    if (!self) return;
    fActiveControl = target == this ? nullptr : target;
    ::SetFocus(target->Handle());
    ForgetLeftWindows();
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
    if (Destroying() || ComponentState().Contains(csDestroying)) return false;
    if (!control || control == this) return true;
    if (control->ParentForm() != this) return false;
    for (const TControl* c = control; c && c != this; c = c->Parent())
        if (!c->Enabled()) return false;
    fActiveControl = control;
    return true;
}

void TCustomForm::FocusChanged(TWinControl* control) {
    if (control != this) fActiveControl = control;
}

void TCustomForm::Show() {
    const TSurvival self(this);
    SetVisible(true);
    if (self && !Parent()) Activate(true); // a child window is never the active window: the form it sits on is
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close() {
    if (fModal) {
        if (fModalResult == 0) fModalResult = mrCancel;
        return;
    }
    // the OnCloseQuery or OnClose may free the form
    const TSurvival self(this);
    if (!CloseQuery() || !self) return;
    TCloseAction action = caHide;
    OnClose(this, action);
    if (!self) return;
    // the OnHide of hiding it may free it too
    if (action == caHide || action == caFree) SetVisible(false);
    if (!self) return;
    if (action == caMinimize) SetWindowState(wsMinimized);
    if (action == caFree) Release();
}

bool TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    // the OnCloseQuery or OnClose may free the form: then it has closed
    const TSurvival self(this);
    try {
        if (CloseQuery() && self) {
            action = caHide;
            OnClose(this, action);
        }
    } catch (...) {
        if (self) fModalResult = 0;
        throw;
    }
    if (!self) return true;
    if (action == caNone) fModalResult = 0;
    if (fModalResult == 0) return false;
    // freed once its modal showing is over and the caller had its answer (a caller that frees it first drops
    // the release with its window)
    if (action == caFree) Release();
    return true;
}

TModalResult TCustomForm::TakeAnswer(const TInteractionQuestion&, Integer answer, const String&) { return answer; }

void TCustomForm::Release() {
    // making the window may run handlers that free the form; a form that cannot have one yet (in a parent
    // without a window) is released once it has one
    const TSurvival self(this);
    const HWND wnd = Handle();
    if (!self) return;
    fReleasing = true;
    if (wnd) PostMessage(wnd, CM_RELEASE, 0, 0);
}

void TCustomForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        Word key = static_cast<Word>(m.WParam);
        // a control's handler, as it is offered the key, may free the later ones or the form with them
        const TSurvival self(this);
        auto offer = [&] {
            std::vector<TWinControl*> all;
            GetTabOrderList(all);
            for (const TKept<TWinControl>& c : Kept<TWinControl>(all)) {
                if (!self) return true;
                if (c.Alive && c.Object->Showing() && c.Object->EnabledAll() &&
                    c.Object->Perform(CM_DIALOGKEY, m.WParam, 1) != 0)
                    return true;
            }
            return !self;
        };
        // Ctrl+Tab is offered to the controls first (page controls turn their pages with it).
        if (key == VK_TAB && (KeyboardShiftState() & (1 << ssCtrl))) {
            if (offer()) {
                m.Result = 1;
                return;
            }
        }
        if (key == VK_TAB) {
            bool back = KeyboardShiftState() & (1 << ssShift);
            SelectNext(fActiveControl, !back, true);
            m.Result = 1;
            return;
        }
        // Enter clicks the default button, Escape the cancel button (the buttons answer CM_DIALOGKEY).
        m.Result = offer() ? 1 : 0;
        return;
    }
    case WM_ERASEBKGND:
        // A translucent form in a parent paints its background with the rest of itself.
        if (ComposesOverParent()) {
            m.Result = 1;
            return;
        }
        TWinControl::Dispatch(m);
        return;
    case WM_PAINT:
        if (ComposesOverParent()) {
            PaintOverParent(m);
            return;
        }
        TWinControl::Dispatch(m);
        return;
    case WM_NCCALCSIZE:
        // the frame asked anew: the menu may have got or lost its items since
        if (!m.LParam && !UpdateMenuBar()) return;
        TWinControl::Dispatch(m);
        return;
    case WM_NCHITTEST: {
        TPoint p(SmallInt(m.LParam & 0xFFFF), SmallInt((m.LParam >> 16) & 0xFFFF));
        TRect wr;
        if (HandleAllocated() && GetWindowRect(Handle(), wr) && MenuBarRect().Contains(p - wr.TopLeft())) {
            m.Result = HTMENU;
            return;
        }
        TWinControl::Dispatch(m);
        return;
    }
    case cWM_NCLBUTTONDOWN:
        if (m.WParam == WPARAM(HTMENU)) {
            TPoint p(SmallInt(m.LParam & 0xFFFF), SmallInt((m.LParam >> 16) & 0xFFFF));
            TRect wr;
            if (!GetWindowRect(Handle(), wr)) return;
            for (const TMenuBarEntry& e : LayOutMenuBar(fMenu, MenuBarRect()))
                if (e.Rect.Contains(p - wr.TopLeft())) {
                    ChooseFromMenuBar(e.Item);
                    return;
                }
            return;
        }
        TWinControl::Dispatch(m);
        return;
    case WM_CLOSE: Close(); return;
    case WM_ACTIVATE: Activate(m.WParam != 0); return;
    case CM_RELEASE:
        // a release that a new modal showing withdrew frees nothing
        if (fReleasing) delete this;
        return;
    default: TWinControl::Dispatch(m);
    }
}

bool TCustomForm::ComposesOverParent() const { return fAlphaBlend && fAlphaBlendValue < 255 && Parent(); }

// The parent's picture under the form, and the form's own picture blended over it with AlphaBlendValue.
void TCustomForm::PaintOverParent(TMessage& m) {
    if (fComposing) return; // the parent's picture is being taken: the form is not part of it
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    PAINTSTRUCT ps;
    const bool own = !dc && HandleAllocated();
    if (own) dc = BeginPaint(Handle(), ps);
    if (!dc) return;
    TRect client = ClientRect();
    const Integer w = client.Width(), h = client.Height();
    if (w > 0 && h > 0) {
        TBitmap under(w, h), self(w, h);
        auto* parent = dynamic_cast<TWinControl*>(Parent());
        if (!parent) {
            if (own) EndPaint(Handle(), ps);
            return;
        }
        TRect pm = parent->NonClientMargins(), mm = NonClientMargins();
        fComposing = true;
        try {
            parent->PaintTo(under.Canvas()->Handle(), -(pm.Left + Left() + mm.Left), -(pm.Top + Top() + mm.Top));
        } catch (...) {
            fComposing = false;
            if (own) EndPaint(Handle(), ps);
            throw;
        }
        fComposing = false;
        HDC sdc = self.Canvas()->Handle();
        TMessage erase{};
        erase.Msg = WM_ERASEBKGND;
        erase.WParam = reinterpret_cast<WPARAM>(sdc);
        TWinControl::Dispatch(erase);
        PaintHandler(sdc);
        ::AlphaBlend(under.Canvas()->Handle(), 0, 0, w, h, sdc, 0, 0, w, h,
                   BlendFunction(Cardinal(fAlphaBlendValue) << 16));
        BitBlt(dc, 0, 0, w, h, under.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    if (own) EndPaint(Handle(), ps);
}

namespace {
// The near edge that keeps an extent inside [lo, hi): where it is as far as it fits, else at lo.
Integer Inside(Int64 pos, Int64 size, Int64 lo, Int64 hi) {
    if (pos + size > hi) pos = hi - size;
    if (pos < lo) pos = lo;
    return static_cast<Integer>(pos);
}
} // namespace

void TCustomForm::PlaceByPosition() {
    if (Parent()) return;
    switch (fPosition) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter: break;
    default: return;
    }
    // the display's monitors and work areas are known before the first form lands on them
    KnowDisplay();
    TCustomForm* around = nullptr;
    if (fPosition == poMainFormCenter) around = Application()->MainForm();
    if (fPosition == poOwnerFormCenter) around = dynamic_cast<TCustomForm*>(Owner());
    if (around == this) around = nullptr;
    // the monitor of the form it is centred on, else its own
    const TMonitor& mon = Screen()->MonitorFromWindow(around ? around : this);
    const TRect area = mon.WorkareaRect;
    Int64 x, y;
    if (around) {
        x = Int64(around->Left()) + (Int64(around->Width()) - Width()) / 2;
        y = Int64(around->Top()) + (Int64(around->Height()) - Height()) / 2;
    } else {
        x = Int64(area.Left) + (Int64(area.Width()) - Width()) / 2;
        y = Int64(area.Top) + (Int64(area.Height()) - Height()) / 2;
    }
    SetBounds(Inside(x, Width(), area.Left, area.Right), Inside(y, Height(), area.Top, area.Bottom), Width(), Height());
}

TModalResult TCustomForm::ShowModal() {
    if (Visible() || fModal) throw EInvalidOperation(u"Cannot make a visible window modal");
    // shown again before the release of its last close came: the caller still uses it (its close decides anew)
    fReleasing = false;
    fModal = true;
    fModalResult = 0;
    ++Application()->fModalLevel;
    // the window that was active and the focus in it come back when the modal form ends, whoever answered
    // it: a control left without the focus would run no exit when the user goes on
    const HWND activeBefore = ::GetActiveWindow(), focusBefore = ::GetFocus();
    // a handler of the form (its resize as it is placed, its OnShow, a button's OnClick, its OnClose) may free
    // it: the loop ends there, without an answer
    const TSurvival alive(this);
    auto restore = [&] {
        const HWND self = alive && HandleAllocated() ? Handle() : 0;
        auto usable = [&](HWND h) { return h && h != self && IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); };
        if (usable(activeBefore)) ::SetActiveWindow(activeBefore);
        if (usable(focusBefore)) ::SetFocus(focusBefore);
    };
    TModalResult result = 0;
    try {
        PlaceByPosition();
        if (alive) Show();
        if (alive && !fActiveControl) {
            if (TWinControl* first = FindNextControl(nullptr, true, true, false)) FocusControl(first);
        } else if (alive) FocusControl(fActiveControl);
        if (alive) result = RunModal();
    } catch (...) {
        --Application()->fModalLevel;
        if (alive) {
            fModal = false;
            if (Visible()) SetVisible(false);
        }
        restore();
        throw;
    }
    --Application()->fModalLevel;
    if (!alive) {
        restore();
        return mrCancel;
    }
    fModal = false;
    SetVisible(false);
    restore();
    return result;
}

TModalResult TCustomForm::RunModal() {
    // whoever runs the loop asks after each step whether the form is still there
    const TSurvival self(this);
    if (TFormScript* script = gFormScript.load()) {
        script->fShown.push_back(Describe(this));
        while (fModalResult == 0) {
            if (script->fSteps.empty())
                throw ENonInteractive(u"The process is not interactive: nobody can answer the dialog \"" + Caption() +
                                      u"\": " + ClassName());
            TFormScript::TStep step = script->fSteps.front();
            script->fSteps.pop_front();
            switch (step.Kind) {
            case TFormScript::TStep::skClick: {
                TControl* c = FindNamed(this, step.Name);
                if (!c) throw EInvalidOperation(u"Form \"" + Caption() + u"\" has no control \"" + step.Name + u"\"");
                ClickControl(c);
                break;
            }
            case TFormScript::TStep::skType: {
                TControl* c = FindNamed(this, step.Name);
                auto* w = dynamic_cast<TWinControl*>(c);
                if (!w) throw EInvalidOperation(u"Form \"" + Caption() + u"\" has no edit \"" + step.Name + u"\"");
                w->SetFocus();
                // The typed text goes after what the edit holds (entering it may have selected it all).
                w->Perform(0x00B1 /* EM_SETSEL */, WPARAM(w->Text().size()), LPARAM(w->Text().size()));
                const TSurvival typedInto(w);
                for (Char ch : step.Text)
                    if (typedInto) SendMessage(w->Handle(), WM_CHAR, ch, 0);
                break;
            }
            case TFormScript::TStep::skKey: SendKey(static_cast<Word>(step.Value)); break;
            case TFormScript::TStep::skClose: fModalResult = step.Value; break;
            }
            Application()->ProcessMessages();
            if (!self) return mrCancel;
            if (fModalResult != 0) CloseModal();
            if (!self) return mrCancel;
        }
        return fModalResult;
    }
    if (!InteractionScript() && DisplayActive()) {
        // the display's loop ends without an answer when something there freed the form
        const TModalResult answer = RunModalOnDisplay(this);
        if (!self) return mrCancel;
        fModalResult = answer;
        return fModalResult;
    }
    if (!InteractionScript() && ConsoleInteraction() && ::isatty(STDIN_FILENO)) {
        // a form that refuses to close (its validation) is shown again
        for (;;) {
            const TModalResult answer = ShowOnTerminal(stdin, stderr);
            if (!self) return mrCancel;
            fModalResult = answer;
            if (fModalResult == 0 || CloseModal()) break;
        }
        return self ? fModalResult : mrCancel;
    }
    // The driver's questions, answered with a modal result.
    // A form that refuses to close (its validation) is asked again.
    do {
        TInteractionQuestion q;
        DescribeQuestion(q);
        String text = q.Value;
        const Integer answer = AskInteraction(q, q.Input == TInteractionInput::iiText ? &text : nullptr);
        fModalResult = TakeAnswer(q, answer, text);
        if (!self) return mrCancel;
    } while (fModalResult != 0 && !CloseModal());
    return self ? fModalResult : mrCancel;
}

TModalResult TCustomForm::ShowOnTerminal(std::FILE* in, std::FILE* out) { return ShowFormOnTerminal(this, in, out); }

void TCustomForm::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Name().empty() ? Caption() : Name();
    q.Text = ClassName();
}

TIcon* TScreen::Cursors(Integer index) const {
    const auto it = fCursors.find(index);
    return it == fCursors.end() ? nullptr : it->second;
}

void TScreen::SetCursors(Integer index, TIcon* cursor) {
    if (cursor) fCursors[index] = cursor;
    else fCursors.erase(index);
}

// ---- Scroll box --------------------------------------------------------------------------------------------------
TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

void TScrollBox::SetBorderStyle(TFormBorderStyle v) {
    if (v == fBorderStyle) return;
    fBorderStyle = v;
    if (HandleAllocated()) RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    if (fBorderStyle == bsSingle) params.Style |= WS_BORDER;
}

// ---- Terminal ----------------------------------------------------------------------------------------------------
TModalResult ShowFormOnTerminal(TCustomForm* form, std::FILE* in, std::FILE* out) {
    // what the person does runs the handlers of the form's controls, which may free the form: the loop ends there
    // without an answer, as the form's own modal loop does
    const TSurvival alive(form);
    for (;;) {
        std::vector<TControl*> items;
        Collect(form, items);
        std::fprintf(out, "\n== %s ==\n", ToUtf8(form->Caption()).c_str());
        Integer n = 0;
        std::vector<TControl*> numbered;
        for (TControl* c : items) {
            switch (c->TextRole()) {
            case TTextRole::trLabel: std::fprintf(out, "  %s\n", ToUtf8(WithoutPrefix(c->Caption())).c_str()); break;
            case TTextRole::trEdit:
                numbered.push_back(c);
                std::fprintf(out, "  %d) [%s]%s\n", int(++n), ToUtf8(c->Text()).c_str(), c->EnabledAll() ? "" : " (disabled)");
                break;
            case TTextRole::trButton:
                numbered.push_back(c);
                std::fprintf(out, "  %d) <%s>%s\n", int(++n), ToUtf8(WithoutPrefix(c->Caption())).c_str(),
                             c->EnabledAll() ? "" : " (disabled)");
                break;
            case TTextRole::trCheck:
                numbered.push_back(c);
                std::fprintf(out, "  %d) [%s] %s%s\n", int(++n), c->TextRoleValue() ? "x" : " ",
                             ToUtf8(WithoutPrefix(c->Caption())).c_str(), c->EnabledAll() ? "" : " (disabled)");
                break;
            case TTextRole::trList: {
                numbered.push_back(c);
                std::fprintf(out, "  %d) list%s:\n", int(++n), c->EnabledAll() ? "" : " (disabled)");
                std::vector<String> lines = c->TextRoleItems();
                Integer selected = c->TextRoleValue();
                for (size_t k = 0; k < lines.size(); ++k)
                    std::fprintf(out, "     %s %d. %s\n", Integer(k) == selected ? "*" : " ", int(k + 1),
                                 ToUtf8(lines[k]).c_str());
                break;
            }
            default: break;
            }
        }
        std::fprintf(out, "Number of a button or check box, number=text for an edit, number=item for a list, or c to cancel: ");
        std::fflush(out);
        std::string line;
        int ch;
        while ((ch = std::fgetc(in)) != EOF && ch != '\n')
            if (ch != '\r') line += static_cast<char>(ch);
        if (ch == EOF && line.empty())
            throw ENonInteractive(u"The process is not interactive: nobody can answer the dialog \"" +
                                  form->Caption() + u"\": " + form->ClassName());
        if (line == "c" || line == "C") return mrCancel;
        size_t eq = line.find('=');
        char* end = nullptr;
        long k = std::strtol(line.substr(0, eq).c_str(), &end, 10);
        if (k < 1 || k > long(numbered.size())) continue;
        TControl* c = numbered[size_t(k - 1)];
        if (!c->EnabledAll()) continue;
        if (eq != std::string::npos && c->TextRole() == TTextRole::trEdit) c->SetText(FromUtf8(line.substr(eq + 1)));
        else if (eq != std::string::npos && c->TextRole() == TTextRole::trList) {
            long item = std::strtol(line.substr(eq + 1).c_str(), &end, 10);
            c->SetTextRoleValue(static_cast<Integer>(item - 1));
        } else if (eq == std::string::npos && c->TextRole() == TTextRole::trCheck) {
            c->Click();
        } else if (eq == std::string::npos && c->TextRole() == TTextRole::trButton) {
            c->Click();
            Application()->ProcessMessages();
            if (alive && form->ModalResult() != 0) return form->ModalResult();
        }
        if (!alive) return mrCancel;
    }
}

// ---- Form script ---------------------------------------------------------------------------------------------------
TFormScript& TFormScript::Click(const String& name) {
    fSteps.push_back({TStep::skClick, name, String(), 0});
    return *this;
}
TFormScript& TFormScript::Type(const String& name, const String& text) {
    fSteps.push_back({TStep::skType, name, text, 0});
    return *this;
}
TFormScript& TFormScript::Key(Word vk) {
    fSteps.push_back({TStep::skKey, String(), String(), vk});
    return *this;
}
TFormScript& TFormScript::CloseWith(TModalResult result) {
    fSteps.push_back({TStep::skClose, String(), String(), result});
    return *this;
}

void SetFormScript(TFormScript* script) { gFormScript = script; }
TFormScript* FormScript() { return gFormScript.load(); }

// ---- Frame -------------------------------------------------------------------------------------------------------
TCustomFrame::TCustomFrame(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 320, 240);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
}

namespace {
// The root's own components that no control holds as a child.
void OwnedWithoutParent(TComponent* self, const TGetChildProc& proc, TComponent* root) {
    if (root != self) return;
    for (Integer i = 0; i < self->ComponentCount(); ++i) {
        TComponent* c = self->Components(i);
        if (!c->HasParent()) proc(c);
    }
}
} // namespace

void TCustomFrame::GetChildren(const TGetChildProc& proc, TComponent* root) {
    TWinControl::GetChildren(proc, root);
    OwnedWithoutParent(this, proc, root);
}

void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
    TWinControl::GetChildren(proc, root);
    OwnedWithoutParent(this, proc, root);
}

// ---- Application ---------------------------------------------------------------------------------------------------
TApplication::TApplication(TComponent* owner) : TComponent(owner), fIcon(std::make_unique<TIcon>()) {}
TApplication::~TApplication() {
    BeginDestroy();
    DestroyComponents();
    if (fHandle && IsWindow(fHandle)) DestroyWindow(fHandle);
}

HWND TApplication::Handle() {
    if (!fHandle || !IsWindow(fHandle))
        fHandle = CreateWindowEx(WS_EX_APPWINDOW, u"TApplication", Title(),
                                 WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, 0,
                                 [this](TMessage& m) {
                                     if (m.Msg == WM_ACTIVATEAPP && m.WParam == 0) Deactivate();
                                     m.Result = DefWindowProc(fHandle, m.Msg, m.WParam, m.LParam);
                                 });
    return fHandle;
}

namespace {
// Tells the listeners that stand now, each while it lives (a handler may free another, or its form with
// them), until one asks to stop.
template <class F> void TellListeners(const std::vector<TComponent*>& listeners, F tell) {
    std::vector<std::pair<TComponent*, TSurvival>> kept;
    kept.reserve(listeners.size());
    for (TComponent* l : listeners) kept.emplace_back(l, TSurvival(l));
    for (const auto& [l, alive] : kept)
        if (alive)
            if (auto* e = dynamic_cast<TApplicationEvents*>(l); e && !tell(e)) return;
}
} // namespace

void TApplication::AddEventsListener(TComponent* listener) { fListeners.push_back(listener); }
void TApplication::RemoveEventsListener(TComponent* listener) { std::erase(fListeners, listener); }

bool TApplication::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    OnActionExecute(action, handled);
    if (!handled)
        TellListeners(fListeners, [&](TApplicationEvents* e) {
            e->OnActionExecute(action, handled);
            return !handled;
        });
    return handled;
}

bool TApplication::UpdateAction(TBasicAction* action) {
    bool handled = false;
    OnActionUpdate(action, handled);
    if (!handled)
        TellListeners(fListeners, [&](TApplicationEvents* e) {
            e->OnActionUpdate(action, handled);
            return !handled;
        });
    return handled;
}

bool TApplication::DispatchAction(TBasicAction* action, bool execute) {
    TCustomForm* form = Screen()->ActiveForm();
    if (!form) form = fMainForm;
    if (!form) return false;
    return execute ? form->ExecuteAction(action) : form->UpdateAction(action);
}

bool TApplication::IsShortCut(Word key, TShiftState shift) {
    bool handled = false;
    TellListeners(fListeners, [&](TApplicationEvents* e) {
        e->OnShortCut(key, shift, handled);
        return !handled;
    });
    return handled;
}

void TApplication::Deactivate() {
    OnDeactivate(this);
    TellListeners(fListeners, [this](TApplicationEvents* e) {
        e->OnDeactivate(this);
        return true;
    });
}

namespace {
// The visible controls of a parent, depth first, until one takes the action.
bool ActionOnVisibleControls(TWinControl* parent, TBasicAction* action, bool execute) {
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (execute ? c->ExecuteAction(action) : c->UpdateAction(action)) return true;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (ActionOnVisibleControls(w, action, execute)) return true;
    }
    return false;
}
} // namespace

bool TCustomForm::ExecuteAction(TBasicAction* action) {
    if (fActiveControl && fActiveControl->ExecuteAction(action)) return true;
    if (TWinControl::ExecuteAction(action)) return true;
    return ActionOnVisibleControls(this, action, true);
}

bool TCustomForm::UpdateAction(TBasicAction* action) {
    if (fActiveControl && fActiveControl->UpdateAction(action)) return true;
    if (TWinControl::UpdateAction(action)) return true;
    return ActionOnVisibleControls(this, action, false);
}

bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
    const TShortCut shortCut = ShortCut(key, shift);
    // the main menu's items first, as the menu bar takes their shortcuts before the actions; an action's
    // update may free the form: the key went to it, nothing more is asked
    const TSurvival alive(this);
    if (fMenu && fMenu->IsShortCut(shortCut)) return true;
    for (Integer i = 0; alive && i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
            if (list->IsShortCut(shortCut)) return true;
    if (!alive) return true;
    // Then the keys actions take beyond their own shortcut.
    TExtendedShortCutHandler extended = ExtendedShortCutHandler();
    if (!extended || shortCut == scNone) return false;
    std::vector<TContainedAction*> actions;
    for (Integer i = 0; i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
            for (Integer j = 0; j < list->ActionCount(); ++j) actions.push_back(list->Actions(j));
    // Asking ends with the first that takes the key, so nothing is run before a later one is asked.
    for (TContainedAction* a : actions)
        if (extended(a, shortCut, shift)) return true;
    return false;
}

String TApplication::Title() const { return ApplicationTitle(); }
void TApplication::SetTitle(const String& v) { SetApplicationTitle(v); }

void TApplication::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == fMainForm) fMainForm = nullptr;
    TComponent::Notification(component, operation);
}

void TApplication::ProcessMessages() {
    ProcessWindowMessages();
    if (!HasWaitingMessage()) OnIdle(this);
}

void TApplication::HandleMessage() {
    MSG m;
    if (!GetMessage(m, 0, 0, 0)) {
        fTerminated = true;
        return;
    }
    DispatchMessage(m);
}

void TApplication::Run() {
    if (fMainForm) {
        fMainForm->FreeNotification(this);
        fMainForm->Show();
    }
    while (!fTerminated) {
        try {
            HandleMessage();
        } catch (...) {
            ApplicationHandleException(this);
        }
        if (fMainForm && !fMainForm->Visible()) fTerminated = true;
    }
}

namespace {
std::atomic<TApplicationExceptionHook> gExceptionHook{nullptr};
TExceptionEvent gOnException; // the main thread's, as the application's events are

// The window procedure's errors go to the application; when nobody can be shown them (no display, no
// driver) they go on to the sender, as nothing would be learnt of them otherwise.
bool ApplicationMessageError(HWND wnd) {
    TObject* sender = FindControl(wnd);
    if (!sender) sender = Application();
    try {
        ApplicationHandleException(sender);
    } catch (const ENonInteractive&) {
        return false;
    }
    return true;
}
} // namespace

void SetApplicationExceptionHook(TApplicationExceptionHook hook) { gExceptionHook = hook; }
TApplicationExceptionHook ApplicationExceptionHook() { return gExceptionHook.load(); }

TExceptionEvent ApplicationOnException() { return gOnException; }
void SetApplicationOnException(const TExceptionEvent& handler) { gOnException = handler; }

void ApplicationHandleException(TObject* sender) {
    // a copy: the handler may change the event
    const TExceptionEvent onException = gOnException;
    try {
        throw;
    } catch (const EAbort&) {
        // a silent abort is nothing to show
    } catch (Exception& e) {
        if (onException) onException(sender, &e);
        else ApplicationShowException(e);
    } catch (const std::exception& e) {
        Exception error(FromUtf8(e.what()));
        if (onException) onException(sender, &error);
        else ApplicationShowException(error);
    }
}

void ApplicationShowException(const Exception& e) {
    if (TApplicationExceptionHook hook = gExceptionHook.load()) {
        hook(Application(), e);
        return;
    }
    String text = e.Message();
    if (!text.empty() && text.back() > u'.') text += u'.';
    TCustomForm* owner = Screen()->ActiveForm();
    MessageBox(owner && owner->HandleAllocated() ? owner->Handle() : 0, text, ApplicationTitle(), MB_OK | MB_ICONHAND);
}

void TApplication::Terminate() {
    fTerminated = true;
    PostQuitMessage(0);
}

// ---- Screen --------------------------------------------------------------------------------------------------------
TScreen::TScreen(TComponent* owner) : TComponent(owner) {
    TMonitor m;
    m.BoundsRect = TRect(0, 0, 1920, 1080);
    m.WorkareaRect = TRect(0, 0, 1920, 1040);
    m.Primary = true;
    fMonitors.push_back(m);
}

const TMonitor& TScreen::PrimaryMonitor() const {
    KnowDisplay();
    for (const TMonitor& m : fMonitors)
        if (m.Primary) return m;
    return fMonitors.front();
}

Integer TScreen::Width() const { return PrimaryMonitor().Width(); }
Integer TScreen::Height() const { return PrimaryMonitor().Height(); }
TRect TScreen::WorkAreaRect() const { return PrimaryMonitor().WorkareaRect; }

TRect TScreen::DesktopRect() const {
    KnowDisplay();
    TRect r;
    for (const TMonitor& m : fMonitors) UnionRect(r, r, m.BoundsRect);
    return r;
}

const TMonitor& TScreen::Monitors(Integer index) const {
    KnowDisplay();
    if (index < 0 || index >= MonitorCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fMonitors[size_t(index)];
}

const TMonitor& TScreen::MonitorFromPoint(const TPoint& p) const {
    KnowDisplay();
    const TMonitor* best = &fMonitors.front();
    double bestDist = -1;
    for (const TMonitor& m : fMonitors) {
        if (m.BoundsRect.Contains(p)) return m;
        // wide: a point may lie anywhere, its square distance past 64 bits
        const Int64 dx = p.X < m.BoundsRect.Left ? Int64(m.BoundsRect.Left) - p.X
                         : p.X >= m.BoundsRect.Right ? Int64(p.X) - m.BoundsRect.Right + 1 : 0;
        const Int64 dy = p.Y < m.BoundsRect.Top ? Int64(m.BoundsRect.Top) - p.Y
                         : p.Y >= m.BoundsRect.Bottom ? Int64(p.Y) - m.BoundsRect.Bottom + 1 : 0;
        const double d = double(dx) * double(dx) + double(dy) * double(dy);
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = &m;
        }
    }
    return *best;
}

const TMonitor& TScreen::MonitorFromRect(const TRect& r) const {
    KnowDisplay();
    const TMonitor* best = nullptr;
    Int64 bestArea = 0;
    for (const TMonitor& m : fMonitors) {
        TRect x;
        if (IntersectRect(x, m.BoundsRect, r) && Int64(x.Width()) * x.Height() > bestArea) {
            bestArea = Int64(x.Width()) * x.Height();
            best = &m;
        }
    }
    return best ? *best : MonitorFromPoint(CenterPoint(r));
}

const TMonitor& TScreen::MonitorFromWindow(TControl* control) const {
    if (!control) return PrimaryMonitor();
    TPoint o = control->ClientOrigin();
    return MonitorFromRect(Bounds(o.X, o.Y, std::max(1, control->Width()), std::max(1, control->Height())));
}

void TScreen::SetMonitors(const std::vector<TMonitor>& monitors) {
    if (monitors.empty()) throw EArgumentException(u"A screen has at least one monitor");
    fMonitors = monitors;
    for (size_t i = 0; i < fMonitors.size(); ++i) fMonitors[i].MonitorNum = Integer(i);
}

TCustomForm* TScreen::Forms(Integer index) const {
    if (index < 0 || index >= FormCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fForms[size_t(index)];
}

TWinControl* TScreen::ActiveControl() const { return fActiveForm ? fActiveForm->ActiveControl() : nullptr; }

namespace {

// The process's application and screen, made on first use.
struct TGlobals {
    std::unique_ptr<TScreen> Scr;
    std::unique_ptr<TApplication> App;
    ~TGlobals() {
        App.reset(); // its forms go before the screen that lists them
        Scr.reset();
    }
};

TGlobals& Globals() {
    static TGlobals g;
    return g;
}

} // namespace

TApplication* Application() {
    TGlobals& g = Globals();
    if (!g.App) {
        g.App = std::make_unique<TApplication>();
        SetMessageErrorHandler(&ApplicationMessageError);
    }
    return g.App.get();
}

bool IsApplicationShortCut(Word key, TShiftState shift) {
    TGlobals& g = Globals();
    return g.App && g.App->IsShortCut(key, shift);
}

TScreen* Screen() {
    TGlobals& g = Globals();
    if (!g.Scr) {
        g.Scr = std::make_unique<TScreen>();
        // forms are about: their windows' errors go to the application
        SetMessageErrorHandler(&ApplicationMessageError);
    }
    return g.Scr.get();
}
