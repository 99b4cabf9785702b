/*
 * Paints a control's frame and its two standard scroll bars with the active style. For non-client
 * painting and scroll messages WndProc calls CallDefaultProc first, then paints over the outcome
 * and marks the message handled; the rest goes to the base hook. Rectangles are asked for anew at
 * each use, so no geometry is cached here. During WM_NCPAINT, fNCDC hands the message's context to
 * the drawing methods; at other times they get the window's context themselves and release it.
 */
#include "platform/vcl/ScrollingStyleHook.h"

#include <algorithm>

#include "platform/vcl/Controls.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/Themes.h"

TScrollingStyleHook::TScrollingStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
    OverridePaint = false;
}

// The bars lie where the platform's standard bars lie (StandardScrollBars).
namespace {
// A control without a window gets default parts, so the rectangle methods can be called before the
// handle exists.
TScrollBarParts PartsOf(TWinControl* c, bool AVert) {
    return c->HandleAllocated() ? ScrollBarPartsOf(c->Handle(), AVert) : TScrollBarParts();
}
} // namespace

TRect TScrollingStyleHook::VertScrollRect() { return PartsOf(Control(), true).Bar; }
TRect TScrollingStyleHook::HorzScrollRect() { return PartsOf(Control(), false).Bar; }
TRect TScrollingStyleHook::HorzUpButtonRect() { return PartsOf(Control(), false).Up; }
TRect TScrollingStyleHook::HorzDownButtonRect() { return PartsOf(Control(), false).Down; }
TRect TScrollingStyleHook::VertUpButtonRect() { return PartsOf(Control(), true).Up; }
TRect TScrollingStyleHook::VertDownButtonRect() { return PartsOf(Control(), true).Down; }
TRect TScrollingStyleHook::HorzSliderRect() { return PartsOf(Control(), false).Thumb; }
TRect TScrollingStyleHook::VertSliderRect() { return PartsOf(Control(), true).Thumb; }

Integer TScrollingStyleHook::HorzScrollPos() {
    return Control()->HandleAllocated() ? GetScrollPos(Control()->Handle(), SB_HORZ) : 0;
}
Integer TScrollingStyleHook::VertScrollPos() {
    return Control()->HandleAllocated() ? GetScrollPos(Control()->Handle(), SB_VERT) : 0;
}

void TScrollingStyleHook::DrawBar(HDC dc, bool AVert) {
    TCustomStyleServices* s = StyleServices();
    if (!s) return;
    const TRect bar = AVert ? VertScrollRect() : HorzScrollRect();
    // A bar that does not show has an empty rectangle, which lets PaintScroll ask for both bars
    // without checking the style.
    if (bar.IsEmpty()) return;
    const TScrollBarParts parts = PartsOf(Control(), AVert);
    const TRect& up = parts.Up;
    const TRect& down = parts.Down;
    const TRect& thumb = parts.Thumb;
    const TRect& track = parts.Track;
    // The track goes first because the thumb is drawn on top of it.
    s->DrawElement(dc, s->GetElementDetails(AVert ? tsUpperTrackVertNormal : tsUpperTrackHorzNormal), track, nullptr, 96);
    if (!thumb.IsEmpty()) s->DrawElement(dc, s->GetElementDetails(AVert ? VertSliderState : HorzSliderState), thumb, nullptr, 96);
    // No thumb means there is nothing to scroll: both buttons are then drawn disabled, whatever
    // the state fields hold.
    const bool nothing = thumb.IsEmpty();
    s->DrawElement(dc, s->GetElementDetails(nothing ? (AVert ? tsArrowBtnUpDisabled : tsArrowBtnLeftDisabled)
                                                    : (AVert ? VertUpState : HorzUpState)),
                   up, nullptr, 96);
    s->DrawElement(dc, s->GetElementDetails(nothing ? (AVert ? tsArrowBtnDownDisabled : tsArrowBtnRightDisabled)
                                                    : (AVert ? VertDownState : HorzDownState)),
                   down, nullptr, 96);
}

void TScrollingStyleHook::DrawHorzScroll(HDC dc) {
    if (dc) DrawBar(dc, false);
}
void TScrollingStyleHook::DrawVertScroll(HDC dc) {
    if (dc) DrawBar(dc, true);
}

void TScrollingStyleHook::PaintScroll() {
    if (!Control()->HandleAllocated()) return;
    // A context taken from fNCDC belongs to WndProc, so only one obtained here is released below.
    HDC dc = fNCDC ? fNCDC : GetWindowDC(Control()->Handle());
    DrawHorzScroll(dc);
    DrawVertScroll(dc);
    if (!fNCDC) ReleaseDC(Control()->Handle(), dc);
}

void TScrollingStyleHook::DrawBorder() {
    TWinControl* c = Control();
    if (!c->HandleAllocated()) return;
    const TRect m = GetWindowFrameMargins(c->Handle());
    if (m.Left <= 0 && m.Top <= 0) return;
    TCustomStyleServices* s = StyleServices();
    HDC dc = fNCDC ? fNCDC : GetWindowDC(c->Handle());
    // The window context has its origin at the window's top left corner, so the control's width
    // and height are enough and its position plays no part.
    const TRect r(0, 0, c->Width(), c->Height());
    const TColor frame = s ? s->GetSystemColor(clBtnShadow) : clBtnShadow;
    // Four strips instead of one filled rectangle, so the bars and the client area inside the
    // frame are not painted over.
    FillRectColor(dc, TRect(r.Left, r.Top, r.Right, m.Top), frame);
    FillRectColor(dc, TRect(r.Left, r.Bottom - m.Bottom, r.Right, r.Bottom), frame);
    FillRectColor(dc, TRect(r.Left, r.Top, m.Left, r.Bottom), frame);
    FillRectColor(dc, TRect(r.Right - m.Right, r.Top, r.Right, r.Bottom), frame);
    if (!fNCDC) ReleaseDC(c->Handle(), dc);
}

// The canvas is not needed: both steps draw through fNCDC, which WndProc sets before the call.
void TScrollingStyleHook::PaintNC(TCanvas*) {
    DrawBorder();
    PaintScroll();
}

// Empty, as this hook draws only the frame and the bars; the client area stays with the control.
void TScrollingStyleHook::Paint(TCanvas*) {}
void TScrollingStyleHook::PaintBackground(TCanvas*) {}

namespace {
// Must list each message the switch in WndProc handles: one that is missing here goes to the base
// hook and never reaches its case.
const TStyleHookMessages kScrollingStyleHookMessages(&TScrollingStyleHook::StaticClassInfo(),
                                                     {WM_NCPAINT, WM_VSCROLL, WM_HSCROLL});
}  // namespace

void TScrollingStyleHook::WndProc(TMessage& message) {
    if (!kScrollingStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_NCPAINT: {
        if (!CallDefaultProc(message)) return;
        // A nonzero LParam is a context supplied by the sender, which is painted into but not
        // released here.
        const bool own = !message.LParam;
        HDC dc = own ? (Control()->HandleAllocated() ? GetWindowDC(Control()->Handle()) : HDC(0))
                     : reinterpret_cast<HDC>(message.LParam);
        TCanvas canvas;
        canvas.SetHandle(dc);
        fNCDC = dc;
        try {
            PaintNC(&canvas);
        } catch (...) {
            // Cleared on failure as well: a context left in fNCDC would be used by the next
            // PaintScroll after its release. The canvas is detached first, so it does not hold on
            // to a released context.
            fNCDC = 0;
            canvas.SetHandle(nullptr);
            if (own && dc) ReleaseDC(Control()->Handle(), dc);
            throw;
        }
        fNCDC = 0;
        canvas.SetHandle(nullptr);
        if (own && dc) ReleaseDC(Control()->Handle(), dc);
        Handled = true;
        return;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The default handling comes before the painting, so that the thumb is drawn at the
        // position the message led to.
        if (!CallDefaultProc(message)) return;
        PaintScroll();
        Handled = true;
        return;
    default: TMouseTrackControlStyleHook::WndProc(message);
    }
}
