/*
 * Replaces a form's window frame with one drawn by the current style: caption, caption buttons,
 * borders and main-menu bar. WndProc applies the frame on the first suitable message and passes
 * the messages it knows to their handlers. StyleFrame supplies the border widths to the frame
 * setting, the hit test and the painting, and PlaceCaption supplies the button places to the last
 * two, so what is drawn and what can be clicked agree. Painting works in window coordinates, with
 * (0, 0) at the window's top left corner.
 */
#include "platform/vcl/FormStyleHook.h"

#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Windows.h"

// ---- Main-menu bar ----------------------------------------------------------------------------------------------

Integer TFormStyleHook::TMainMenuBarStyleHook::Height() const { return GetSystemMetrics(SM_CYMENU); }

void TFormStyleHook::TMainMenuBarStyleHook::Paint(TCanvas* canvas, const TRect& r, bool active) {
    // Cleared before the early return below, so no entry of an earlier painting stays behind when
    // there is no form.
    fItems.clear();
    TCustomStyleServices* s = StyleServices();
    TCustomForm* form = fOwner->Form();
    HDC dc = canvas->Handle();
    s->DrawElement(dc, s->GetElementDetails(active ? tmMenuBarBackgroundActive : tmMenuBarBackgroundInactive), r,
                   nullptr, 0);
    if (!form) return;
    // placed as the form places them for its clicks
    for (const TMenuBarEntry& e : LayOutMenuBar(form->Menu(), r)) {
        TThemedMenu state = e.Item->Enabled() ? tmMenuBarItemNormal : tmMenuBarItemDisabled;
        TThemedElementDetails d = s->GetElementDetails(state);
        s->DrawElement(dc, d, e.Rect, nullptr, 0);
        TStyleTextOptions o;
        TColor c;
        // The flag bit tells DrawText that TextColor is set; without a colour from the style the
        // options stay at their defaults.
        if (s->GetElementColor(d, ecTextColor, c)) {
            o.TextColor = c;
            o.Flags = 1u << stfTextColor;
        }
        TRect tr = e.Rect;
        s->DrawText(dc, d, e.Item->Caption(), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, o, 0);
        fItems.push_back({e.Item, e.Rect});
    }
}

// The form does the key search itself; the result tells CMDialogChar whether the key was taken.
bool TFormStyleHook::TMainMenuBarStyleHook::SelectByKey(Char key) {
    TCustomForm* form = fOwner->Form();
    return form && form->MenuBarKey(key);
}

// ---- Form hook --------------------------------------------------------------------------------------------------

TFormStyleHook::TFormStyleHook(TWinControl* control) : TMouseTrackControlStyleHook(control) {
    FFormActive = Form() && Form()->Active();
}

TFormStyleHook::~TFormStyleHook() {
    delete FMainMenuBarHook;
    TFormStyleHook::GiveBackControl();
}

// The window gets the frame of its styles back, also when the hook is let go while its handling runs.
void TFormStyleHook::GiveBackControl() {
    // Only a frame that this hook set is taken back. Clearing the flag afterwards makes a second
    // call harmless, such as the destructor's after an earlier explicit one.
    if (Control() && Control()->HandleAllocated() && fFrameApplied) SetWindowFrame(Control()->Handle(), nullptr);
    fFrameApplied = false;
}

// Gives nullptr when the hooked control is no form, which is why the methods here test the result
// before using it.
TCustomForm* TFormStyleHook::Form() const { return dynamic_cast<TCustomForm*>(Control()); }

bool TFormStyleHook::ToolWindowBorder() const {
    TCustomForm* f = Form();
    return f && (f->BorderStyle() == bsToolWindow || f->BorderStyle() == bsSizeToolWin);
}

// The result is four widths, not a rectangle: Left, Right and Bottom are border thicknesses and
// Top is the caption height. The sizes are always asked of the active parts, so the frame does not
// change its size when the form loses activation. All are 0 for a borderless form or an
// unavailable style.
TRect TFormStyleHook::StyleFrame() {
    TCustomForm* f = Form();
    TCustomStyleServices* s = StyleServices();
    if (!f || f->BorderStyle() == bsNone || !s->Available()) return TRect();
    bool tool = ToolWindowBorder();
    TSize caption, left, right, bottom;
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallCaptionActive : twCaptionActive), nullptr,
                      esActual, caption, 0);
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameLeftActive : twFrameLeftActive), nullptr,
                      esActual, left, 0);
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameRightActive : twFrameRightActive), nullptr,
                      esActual, right, 0);
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameBottomActive : twFrameBottomActive), nullptr,
                      esActual, bottom, 0);
    return TRect(left.cx, caption.cy, right.cx, bottom.cy);
}

void TFormStyleHook::ApplyFrame() {
    if (!Control() || !Control()->HandleAllocated()) return;
    // Set before the message is sent, so that messages arriving while it is handled do not make
    // WndProc apply the frame again.
    fFrameApplied = true;
    TMessage m{};
    m.Msg = WM_NCCALCSIZE;
    Control()->Perform(m.Msg, 0, 0);
}

void TFormStyleHook::InvalidateNC() {
    if (Control() && Control()->HandleAllocated())
        RedrawWindow(Control()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

namespace {
// WndProc consults this list before its switch, so a message needs an entry here as well as a case
// there; a case alone would never be reached.
const TStyleHookMessages kFormStyleHookMessages(&TFormStyleHook::StaticClassInfo(),
                                                {WM_NCPAINT, WM_NCACTIVATE, WM_NCCALCSIZE, WM_NCHITTEST, WM_SETTEXT,
                                                 WM_SIZE, CM_DIALOGCHAR, WM_THEMECHANGED});
}  // namespace

void TFormStyleHook::WndProc(TMessage& message) {
    // WM_NCCALCSIZE is left out because its handler sets the frame itself, and WM_DESTROY because
    // the window is going away. While there is no window handle ApplyFrame leaves the flag unset,
    // so a later message tries again.
    if (!fFrameApplied && message.Msg != WM_NCCALCSIZE && message.Msg != WM_DESTROY) ApplyFrame();
    if (!kFormStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_NCPAINT: {
        // A sender may pass the device context to paint on in LParam. Otherwise the whole window's
        // is fetched, and only that one is released below.
        HDC dc = message.LParam ? reinterpret_cast<HDC>(message.LParam) : nullptr;
        bool own = !dc && Control()->HandleAllocated();
        if (own) dc = GetWindowDC(Control()->Handle());
        if (dc) {
            TCanvas canvas;
            canvas.SetHandle(dc);
            PaintNC(&canvas);
            // The canvas lets go of the context before it is released or goes back to the sender.
            canvas.SetHandle(nullptr);
        }
        if (own) ReleaseDC(Control()->Handle(), dc);
        Handled = true;
        return;
    }
    case WM_NCACTIVATE: WMNCActivate(message); return;
    case WM_NCCALCSIZE: WMNCCalcSize(message); return;
    case WM_NCHITTEST: WMNCHitTest(message); return;
    case WM_SETTEXT: WMSetText(message); return;
    case WM_SIZE: WMSize(message); return;
    case CM_DIALOGCHAR: CMDialogChar(message); return;
    case WM_THEMECHANGED:
        // Another theme can have other border sizes, so the frame is set anew before the repaint.
        ApplyFrame();
        InvalidateNC();
        return;
    default: TMouseTrackControlStyleHook::WndProc(message);
    }
}

void TFormStyleHook::WMNCActivate(TMessage& message) {
    FFormActive = message.WParam != 0;
    InvalidateNC();
    // For WM_NCACTIVATE a result of 0 would refuse the deactivation; the hook only draws the new
    // state and agrees to it.
    message.Result = 1;
    Handled = true;
}

// The window takes the style's frame, with the menu bar under the caption while the form has a main menu.
void TFormStyleHook::WMNCCalcSize(TMessage&) {
    TCustomForm* f = Form();
    if (!f) return;
    TMainMenu* menu = f->Menu();
    // Made once and then reused; the destructor deletes it. An MDI child gets none, as its menu
    // belongs in the main form's bar.
    if (!FMainMenuBarHook && menu && menu->Items()->Count() > 0 && f->FormStyle() != fsMDIChild)
        FMainMenuBarHook = new TMainMenuBarStyleHook(this);
    if (!f->HandleAllocated()) return;
    fFrameApplied = true;
    // the form keeps the room of its menu bar itself, under whatever frame
    TRect frame = StyleFrame();
    // A borderless form passes a frame of zero widths here, which is not the same as nullptr: that
    // gives the window its own frame back.
    SetWindowFrame(f->Handle(), &frame);
}

void TFormStyleHook::WMNCHitTest(TMessage& message) {
    TCustomForm* f = Form();
    if (!f || !f->HandleAllocated()) return;
    TRect wr;
    GetWindowRect(f->Handle(), wr);
    TPoint p(wr.Left, wr.Top);
    // LParam packs two signed 16-bit screen coordinates. Without the int16_t casts a point on a
    // monitor left of the primary one would come out wrong: 0xFFF6 means -10, and in a window
    // starting at -200 that is x = 190.
    p = TPoint(Integer(int16_t(message.LParam & 0xFFFF)) - p.X, Integer(int16_t((message.LParam >> 16) & 0xFFFF)) - p.Y);
    TRect frame = StyleFrame();
    Integer w = wr.Width(), h = wr.Height();
    PlaceCaption();
    Integer hit = HTCLIENT;
    // The order matters: the buttons lie inside the caption, so they are tested before it, and the
    // border takes only what is left. In a window 300 wide with side borders of 4 and a caption of
    // 30, (100, 10) is the caption, while (2, 10) beside it is the border.
    if (FCloseButtonRect.Contains(p)) hit = HTCLOSE;
    else if (FMaxButtonRect.Contains(p)) hit = HTMAXBUTTON;
    else if (FMinButtonRect.Contains(p)) hit = HTMINBUTTON;
    else if (FHelpButtonRect.Contains(p)) hit = HTHELP;
    else if (FSysMenuButtonRect.Contains(p)) hit = HTSYSMENU;
    else if (p.Y >= 0 && p.Y < frame.Top && p.X >= frame.Left && p.X < w - frame.Right) hit = HTCAPTION;
    else if (f->MenuBarRect().Contains(p)) hit = HTMENU;
    else if (p.X < frame.Left || p.X >= w - frame.Right || p.Y < frame.Top || p.Y >= h - frame.Bottom)
        hit = HTBORDER;
    message.Result = hit;
    Handled = true;
}

void TFormStyleHook::WMSetText(TMessage& message) {
    // The default handling goes first so that the new text is in place when the caption is
    // repainted. If it returns false, nothing is repainted and the message is not marked as
    // handled.
    if (!CallDefaultProc(message)) return;
    InvalidateNC();
    Handled = true;
}

void TFormStyleHook::WMSize(TMessage&) {
    if (Control()) {
        FWidth = Control()->Width();
        FHeight = Control()->Height();
    }
    // The buttons and the right and bottom borders are placed from the window's far edges, so a
    // new size moves them.
    InvalidateNC();
}

void TFormStyleHook::CMDialogChar(TMessage& message) {
    // Result and Handled are set only when a menu item took the key; otherwise the message stays
    // open for others.
    if (FMainMenuBarHook && FMainMenuBarHook->SelectByKey(Char(message.WParam))) {
        message.Result = 1;
        Handled = true;
    }
}

// The hit test needs the places as much as the painting: they follow the size, not the last paint.
void TFormStyleHook::PlaceCaption(std::vector<std::pair<TThemedWindow, TRect>>* faces) {
    // Emptied first, so that an early return or a button the form lacks leaves no old place to be
    // hit.
    FCloseButtonRect = FMaxButtonRect = FMinButtonRect = FHelpButtonRect = FSysMenuButtonRect = TRect();
    FCaptionRect = TRect();
    TCustomForm* f = Form();
    TCustomStyleServices* s = StyleServices();
    if (!f || !s->Available() || f->BorderStyle() == bsNone) return;
    const bool tool = ToolWindowBorder();
    const TRect frame = StyleFrame();
    const TRect caption(0, 0, f->Width(), frame.Top);
    TBorderIcons icons = f->BorderIcons();
    Integer textRight = caption.Right - frame.Right;
    // A button the style does not fix in place goes left of the buttons placed so far.
    Integer nextRight = -1;
    // Places one button and moves the limits for the next, so the calls below must run from right
    // to left. If the last button starts at 270 and the style puts the next at 240 to 266, it is
    // shifted by 4 to 244 to 270, and 244 becomes the new limit. A button for which the style has
    // no rectangle is skipped and moves nothing.
    auto button = [&](TThemedWindow detail, TRect& into) {
        TThemedElementDetails d = s->GetElementDetails(detail);
        TRect r;
        if (!s->GetElementContentRect(nullptr, d, caption, r) || r.IsEmpty()) return;
        if (nextRight >= 0 && !s->HasElementFixedPosition(d)) r.Offset(nextRight - r.Right, 0);
        into = r;
        if (faces) faces->push_back({detail, r});
        nextRight = r.Left;
        textRight = std::min(textRight, r.Left);
    };
    if (icons.Contains(biSystemMenu)) {
        // The system menu belongs to the window, so without a handle the button counts as enabled.
        // A greyed button still gets its place and still answers the hit test as HTCLOSE.
        const bool closeGreyed = f->HandleAllocated() &&
                                 (GetMenuState(GetSystemMenu(f->Handle(), false), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        if (closeGreyed) button(tool ? twSmallCloseButtonDisabled : twCloseButtonDisabled, FCloseButtonRect);
        else button(tool ? twSmallCloseButtonNormal : twCloseButtonNormal, FCloseButtonRect);
        // True for bsSingle as well, despite the name: it decides whether the form may have
        // maximize and minimize buttons, not whether it can be resized.
        bool sizeable = f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSingle;
        if (!tool && sizeable && icons.Contains(biMaximize))
            button(f->WindowState() == wsMaximized ? twRestoreButtonNormal : twMaxButtonNormal, FMaxButtonRect);
        if (!tool && sizeable && icons.Contains(biMinimize)) button(twMinButtonNormal, FMinButtonRect);
        // The help button appears only when the form asks for neither minimize nor maximize, as
        // Windows has it.
        if (!tool && icons.Contains(biHelp) && !icons.Contains(biMinimize) && !icons.Contains(biMaximize))
            button(twHelpButtonNormal, FHelpButtonRect);
        if (!tool && f->BorderStyle() != bsDialog) {
            Integer size = GetSystemMetrics(SM_CXSMICON);
            // Centres the icon in the caption: a caption of 30 and an icon of 16 give a top of 7.
            // With a left border of 4 the icon covers x from 6 to 22, and the text starts at 26.
            Integer top = (frame.Top - size) / 2;
            FSysMenuButtonRect = TRect(frame.Left + 2, top, frame.Left + 2 + size, top + size);
        }
    }
    Integer textLeft = FSysMenuButtonRect.IsEmpty() ? frame.Left + 4 : FSysMenuButtonRect.Right + 4;
    // When the buttons leave no room, the right edge is held at textLeft, so the rectangle becomes
    // empty rather than reversed.
    FCaptionRect = TRect(textLeft, 0, std::max(textLeft, textRight - 2), frame.Top);
}

void TFormStyleHook::PaintNC(TCanvas* canvas) {
    TCustomForm* f = Form();
    TCustomStyleServices* s = StyleServices();
    if (!f || !s->Available() || f->BorderStyle() == bsNone) return;
    HDC dc = canvas->Handle();
    FWidth = f->Width();
    FHeight = f->Height();
    const Integer w = FWidth, h = FHeight;
    const bool tool = ToolWindowBorder(), active = FFormActive;
    TRect frame = StyleFrame();
    TRect caption(0, 0, w, frame.Top);
    // Kept for the title below, so that its text colour matches the active or inactive caption
    // painted here.
    TThemedElementDetails cd = s->GetElementDetails(
        tool ? (active ? twSmallCaptionActive : twSmallCaptionInactive) : (active ? twCaptionActive : twCaptionInactive));
    s->DrawElement(dc, cd, caption, nullptr, 0);

    // Caption buttons from the right; the system menu's icon on the left.
    std::vector<std::pair<TThemedWindow, TRect>> faces;
    // Collects each button's part together with its place, so the faces painted are the ones just
    // placed, including the greyed close and the restore variants.
    PlaceCaption(&faces);
    for (const auto& [detail, r] : faces) s->DrawElement(dc, s->GetElementDetails(detail), r, nullptr, 0);
    if (!FSysMenuButtonRect.IsEmpty() && f->Icon() && f->Icon()->HandleAllocated())
        f->Icon()->Draw(canvas, FSysMenuButtonRect);
    TStyleTextOptions o;
    TColor tc;
    if (s->GetElementColor(cd, ecTextColor, tc)) {
        o.TextColor = tc;
        o.Flags = 1u << stfTextColor;
    }
    // A copy, because DrawText takes its rectangle as changeable and FCaptionRect has to stay as
    // placed.
    TRect tr = FCaptionRect;
    s->DrawText(dc, cd, f->Caption(), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, o, 0);

    // The frame.
    auto part = [&](TThemedWindow activeDetail, TThemedWindow inactiveDetail, const TRect& r) {
        if (!r.IsEmpty()) s->DrawElement(dc, s->GetElementDetails(active ? activeDetail : inactiveDetail), r, nullptr, 0);
    };
    // The lower edge of the menu bar, equal to the caption's when there is none: a caption of 30
    // and a bar of 20 put the bar from 30 to 50.
    Integer top = frame.Top + (FMainMenuBarHook ? FMainMenuBarHook->Height() : 0);
    // The side borders stop above the bottom one, which spans the full width and so paints both
    // lower corners.
    part(tool ? twSmallFrameLeftActive : twFrameLeftActive, tool ? twSmallFrameLeftInactive : twFrameLeftInactive,
         TRect(0, frame.Top, frame.Left, h - frame.Bottom));
    part(tool ? twSmallFrameRightActive : twFrameRightActive, tool ? twSmallFrameRightInactive : twFrameRightInactive,
         TRect(w - frame.Right, frame.Top, w, h - frame.Bottom));
    part(tool ? twSmallFrameBottomActive : twFrameBottomActive,
         tool ? twSmallFrameBottomInactive : twFrameBottomInactive, TRect(0, h - frame.Bottom, w, h));
    if (FMainMenuBarHook)
        FMainMenuBarHook->Paint(canvas, TRect(frame.Left, frame.Top, w - frame.Right, top), active);
}
