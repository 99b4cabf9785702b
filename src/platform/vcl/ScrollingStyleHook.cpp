#include "platform/vcl/ScrollingStyleHook.h"

#include <algorithm>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Themes.h"

TScrollingStyleHook::TScrollingStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
    OverridePaint = false;
}

namespace {
Cardinal StyleOf(TWinControl* c) { return c->HandleAllocated() ? Cardinal(GetWindowLong(c->Handle(), GWL_STYLE)) : 0; }
} // namespace

TRect TScrollingStyleHook::VertScrollRect() {
    TWinControl* c = Control();
    const Cardinal style = StyleOf(c);
    if (!(style & WS_VSCROLL)) return TRect();
    const TRect m = c->NonClientMargins();
    const Integer bottom = c->Height() - m.Bottom - ((style & WS_HSCROLL) ? cScrollBarSize : 0);
    return TRect(c->Width() - m.Right - cScrollBarSize, m.Top, c->Width() - m.Right, std::max(Integer(m.Top), bottom));
}

TRect TScrollingStyleHook::HorzScrollRect() {
    TWinControl* c = Control();
    const Cardinal style = StyleOf(c);
    if (!(style & WS_HSCROLL)) return TRect();
    const TRect m = c->NonClientMargins();
    const Integer right = c->Width() - m.Right - ((style & WS_VSCROLL) ? cScrollBarSize : 0);
    return TRect(m.Left, c->Height() - m.Bottom - cScrollBarSize, std::max(Integer(m.Left), right),
                 c->Height() - m.Bottom);
}

TRect TScrollingStyleHook::HorzUpButtonRect() {
    TRect r = HorzScrollRect();
    r.Right = std::min(r.Right, r.Left + r.Height());
    return r;
}
TRect TScrollingStyleHook::HorzDownButtonRect() {
    TRect r = HorzScrollRect();
    r.Left = std::max(r.Left, r.Right - r.Height());
    return r;
}
TRect TScrollingStyleHook::VertUpButtonRect() {
    TRect r = VertScrollRect();
    r.Bottom = std::min(r.Bottom, r.Top + r.Width());
    return r;
}
TRect TScrollingStyleHook::VertDownButtonRect() {
    TRect r = VertScrollRect();
    r.Top = std::max(r.Top, r.Bottom - r.Width());
    return r;
}

namespace {
// The thumb along a track of length L from S: its start and length, or length 0 when nothing scrolls.
bool ThumbOf(HWND wnd, Integer bar, Integer trackLength, Integer& start, Integer& length) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!wnd || !GetScrollInfo(wnd, bar, si)) return false;
    const Integer range = si.nMax - si.nMin + 1;
    if (range <= 0 || Integer(si.nPage) >= range || trackLength <= 0) return false;
    length = std::max(8, Integer(int64_t(trackLength) * std::max<Integer>(1, Integer(si.nPage)) / range));
    length = std::min(length, trackLength);
    const Integer span = range - std::max<Integer>(1, Integer(si.nPage));
    start = span > 0 ? Integer(int64_t(trackLength - length) * (si.nPos - si.nMin) / span) : 0;
    return true;
}
} // namespace

TRect TScrollingStyleHook::HorzSliderRect() {
    const TRect track(HorzUpButtonRect().Right, HorzScrollRect().Top, HorzDownButtonRect().Left, HorzScrollRect().Bottom);
    Integer s = 0, l = 0;
    if (!Control()->HandleAllocated() || !ThumbOf(Control()->Handle(), SB_HORZ, track.Width(), s, l)) return TRect();
    return TRect(track.Left + s, track.Top, track.Left + s + l, track.Bottom);
}

TRect TScrollingStyleHook::VertSliderRect() {
    const TRect track(VertScrollRect().Left, VertUpButtonRect().Bottom, VertScrollRect().Right, VertDownButtonRect().Top);
    Integer s = 0, l = 0;
    if (!Control()->HandleAllocated() || !ThumbOf(Control()->Handle(), SB_VERT, track.Height(), s, l)) return TRect();
    return TRect(track.Left, track.Top + s, track.Right, track.Top + s + l);
}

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
    if (bar.IsEmpty()) return;
    const TRect up = AVert ? VertUpButtonRect() : HorzUpButtonRect();
    const TRect down = AVert ? VertDownButtonRect() : HorzDownButtonRect();
    const TRect thumb = AVert ? VertSliderRect() : HorzSliderRect();
    const TRect track = AVert ? TRect(bar.Left, up.Bottom, bar.Right, down.Top) : TRect(up.Right, bar.Top, down.Left, bar.Bottom);
    s->DrawElement(dc, s->GetElementDetails(AVert ? tsUpperTrackVertNormal : tsUpperTrackHorzNormal), track, nullptr, 96);
    if (!thumb.IsEmpty()) s->DrawElement(dc, s->GetElementDetails(AVert ? VertSliderState : HorzSliderState), thumb, nullptr, 96);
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
    HDC dc = fNCDC ? fNCDC : GetWindowDC(Control()->Handle());
    DrawHorzScroll(dc);
    DrawVertScroll(dc);
    if (!fNCDC) ReleaseDC(Control()->Handle(), dc);
}

void TScrollingStyleHook::DrawBorder() {
    TWinControl* c = Control();
    if (!c->HandleAllocated()) return;
    const TRect m = c->NonClientMargins();
    if (m.Left <= 0 && m.Top <= 0) return;
    TCustomStyleServices* s = StyleServices();
    HDC dc = fNCDC ? fNCDC : GetWindowDC(c->Handle());
    const TRect r(0, 0, c->Width(), c->Height());
    const TColor frame = s ? s->GetSystemColor(clBtnShadow) : clBtnShadow;
    FillRectColor(dc, TRect(r.Left, r.Top, r.Right, m.Top), frame);
    FillRectColor(dc, TRect(r.Left, r.Bottom - m.Bottom, r.Right, r.Bottom), frame);
    FillRectColor(dc, TRect(r.Left, r.Top, m.Left, r.Bottom), frame);
    FillRectColor(dc, TRect(r.Right - m.Right, r.Top, r.Right, r.Bottom), frame);
    if (!fNCDC) ReleaseDC(c->Handle(), dc);
}

void TScrollingStyleHook::PaintNC(TCanvas*) {
    DrawBorder();
    PaintScroll();
}

void TScrollingStyleHook::Paint(TCanvas*) {}
void TScrollingStyleHook::PaintBackground(TCanvas*) {}

void TScrollingStyleHook::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_NCPAINT: {
        CallDefaultProc(message);
        const bool own = !message.LParam;
        HDC dc = own ? (Control()->HandleAllocated() ? GetWindowDC(Control()->Handle()) : HDC(0))
                     : reinterpret_cast<HDC>(message.LParam);
        TCanvas canvas;
        canvas.SetHandle(dc);
        fNCDC = dc;
        try {
            PaintNC(&canvas);
        } catch (...) {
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
        CallDefaultProc(message);
        PaintScroll();
        Handled = true;
        return;
    default: TMouseTrackControlStyleHook::WndProc(message);
    }
}
