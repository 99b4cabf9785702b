/*
 * Works a window's standard scroll bars in its non-client area. ScrollBarPartsOf lays a bar out
 * afresh from the window's styles, frame and scroll range, and painting, hit testing and the mouse
 * handling start from that layout. StandardScrollBarInput turns a press into WM_VSCROLL or
 * WM_HSCROLL messages; the scroll position itself is left to the window, and the next layout shows
 * what it did. A press lives in gTrack from the button going down until EndTracking, with the
 * mouse captured and, for arrows and page areas, a timer driving Step. Handlers of the sent
 * messages may end the press or the window meanwhile.
 */
#include "platform/vcl/StandardScrollBars.h"

#include <algorithm>

#include "platform/rtl/Messages.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Windows.h"

namespace {

constexpr Cardinal cWM_NCHITTEST = 0x0084, cWM_NCLBUTTONDOWN = 0x00A1, cWM_NCLBUTTONUP = 0x00A2,
                   cWM_NCLBUTTONDBLCLK = 0x00A3;
// The repeat timer of a held arrow or page area: a first pause, then the repeats.
constexpr UINT_PTR cRepeatTimer = 0x5C11;
// In milliseconds. A held arrow scrolls at the press, again after 400 and from then on every 50,
// about twenty steps a second.
constexpr Cardinal cFirstDelay = 400, cRepeatDelay = 50;

enum class TPart : uint8_t { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// The press under way: one at a time, as the mouse has one capture.
struct TTracking {
    // Zero means that no press is under way; the other fields count for something only while this
    // is set.
    HWND Wnd = 0;
    bool Vertical = false;
    TPart Part = TPart::None;
    bool Inside = false; // the mouse over the pressed part (arrows and page areas repeat only then)
    TPoint Mouse;        // the last mouse position, window coordinates
    Integer Grip = 0;    // where in the thumb it was taken
    Integer Pos = 0;     // the thumb's position while dragged
    // False during the first pause, true once the timer has been set anew at the repeat rate.
    bool Repeating = false;
};
TTracking gTrack;

Cardinal StyleOf(HWND wnd) {
    return Cardinal(GetWindowLong(wnd, GWL_STYLE));
}

// The cast to 16 signed bits matters: a point left of the primary monitor or of the captured
// window is negative, and 0xFFF6 has to come out as -10, not 65526.
Integer X(LPARAM l) {
    return static_cast<SmallInt>(l & 0xFFFF);
}
Integer Y(LPARAM l) {
    return static_cast<SmallInt>((l >> 16) & 0xFFFF);
}

// Non-client messages carry screen coordinates, while the layout counts from the window's top left
// corner.
TPoint WindowPointOfScreen(HWND wnd, LPARAM l) {
    TRect r;
    GetWindowRect(wnd, r);
    return TPoint(X(l) - r.Left, Y(l) - r.Top);
}
// Under capture the mouse messages carry client coordinates, so the left and top margins are added
// to reach the coordinates of the layout.
TPoint WindowPointOfClient(HWND wnd, LPARAM l) {
    const TRect m = GetNonClientMargins(wnd);
    return TPoint(X(l) + m.Left, Y(l) + m.Top);
}

// Right and bottom are exclusive, so neighbouring parts share an edge without both claiming it,
// and an empty rectangle holds no point.
bool Inside(const TRect& r, const TPoint& p) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The arrows are tested before the thumb, so they are found even on a bar with nothing to scroll;
// callers look at Thumb themselves. Track contains the thumb, so what is left of it after the
// thumb test is a page area, told apart by the side of the thumb the point lies on.
TPart PartAt(const TScrollBarParts& p, const TPoint& at, bool vertical) {
    if (Inside(p.Up, at)) return TPart::LineUp;
    if (Inside(p.Down, at)) return TPart::LineDown;
    if (p.Thumb.IsEmpty() || !Inside(p.Track, at)) return TPart::None;
    if (Inside(p.Thumb, at)) return TPart::Thumb;
    const bool before = vertical ? at.Y < p.Thumb.Top : at.X < p.Thumb.Left;
    return before ? TPart::PageUp : TPart::PageDown;
}

// The up and down codes serve horizontal bars as well, where the platform gives left and right the
// same values. The thumb has no code here: its messages are sent with SB_THUMBTRACK and
// SB_THUMBPOSITION directly.
Integer CodeOf(TPart part) {
    switch (part) {
    case TPart::LineUp:
        return SB_LINEUP;
    case TPart::LineDown:
        return SB_LINEDOWN;
    case TPart::PageUp:
        return SB_PAGEUP;
    case TPart::PageDown:
        return SB_PAGEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

// Code and position share one WPARAM, 16 bits each, so a position above 65535 arrives cut: 70000
// reads as 4464.
void Send(HWND wnd, bool vertical, Integer code, Integer pos = 0) {
    SendMessage(wnd, vertical ? WM_VSCROLL : WM_HSCROLL, WPARAM(code & 0xFFFF) | (WPARAM(pos & 0xFFFF) << 16),
                0);
}

// The non-client area painted again, through whatever paints it (a style hook or the platform).
void Repaint(HWND wnd) {
    // The check is needed because this often runs after a scroll message whose handler may have
    // destroyed the window. A WPARAM of 1 asks for the whole frame.
    if (IsWindow(wnd)) SendMessage(wnd, WM_NCPAINT, 1, 0);
}

// The thumb's position for a mouse along the track, the grip kept under the mouse.
Integer PosForMouse(HWND wnd, const TScrollBarParts& p, bool vertical, const TPoint& at, Integer grip) {
    // The reverse of the thumb placement in ScrollThumbOf. With a track of 200, a thumb of 20 and
    // a range of 0 to 99 with a page of 10, room is 180 and span 90; a thumb start 90 pixels along
    // gives (90 * 90 + 90) / 180 = 45. Adding half the room rounds to the nearest position.
    // Without room or span the present position is returned, which also keeps the division from a
    // zero.
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd, vertical ? SB_VERT : SB_HORZ, si);
    const Integer trackLength = vertical ? p.Track.Height() : p.Track.Width();
    const Integer thumbLength = vertical ? p.Thumb.Height() : p.Thumb.Width();
    const Integer room = trackLength - thumbLength;
    const Int64 span = Int64(si.nMax) - si.nMin + 1 - std::max<Int64>(1, Int64(si.nPage));
    if (room <= 0 || span <= 0) return si.nPos;
    const Integer offset = std::clamp((vertical ? at.Y - p.Track.Top : at.X - p.Track.Left) - grip, 0, room);
    return Integer(si.nMin + (Int64(offset) * span + room / 2) / room);
}

// A held page area stops once the thumb reached the mouse.
bool PageGoesOn(const TScrollBarParts& p, const TTracking& t) {
    // Arrows go on for as long as they are held. For a page area the thumb comes nearer with each
    // page: a mouse at 120 under a thumb ending at 100 pages on, and stops once the thumb ends at
    // 121 or beyond.
    if (t.Part != TPart::PageUp && t.Part != TPart::PageDown) return true;
    if (p.Thumb.IsEmpty()) return false;
    const Integer at = t.Vertical ? t.Mouse.Y : t.Mouse.X;
    return t.Part == TPart::PageUp ? at < (t.Vertical ? p.Thumb.Top : p.Thumb.Left)
                                   : at >= (t.Vertical ? p.Thumb.Bottom : p.Thumb.Right);
}

// One repeat of a held part. The layout is taken anew, since the previous step has usually moved
// the thumb.
void Step(HWND wnd) {
    const TScrollBarParts p = ScrollBarPartsOf(wnd, gTrack.Vertical);
    // For a page area anywhere on the track counts as inside: the thumb may have come under the
    // mouse, so that PartAt no longer names the pressed part, and PageGoesOn then decides whether
    // to stop.
    gTrack.Inside =
        PartAt(p, gTrack.Mouse, gTrack.Vertical) == gTrack.Part ||
        ((gTrack.Part == TPart::PageUp || gTrack.Part == TPart::PageDown) && Inside(p.Track, gTrack.Mouse));
    if (gTrack.Inside && PageGoesOn(p, gTrack)) Send(wnd, gTrack.Vertical, CodeOf(gTrack.Part));
}

void EndTracking(bool ATell) {
    if (!gTrack.Wnd) return;
    // The state is copied and cleared first. ReleaseCapture makes the platform send
    // WM_CAPTURECHANGED, which leads back here; with gTrack.Wnd already zero that second call
    // returns at once, and the closing messages are sent a single time.
    const TTracking t = gTrack;
    gTrack = TTracking();
    KillTimer(t.Wnd, cRepeatTimer);
    if (GetCapture() == t.Wnd) ReleaseCapture();
    if (ATell && IsWindow(t.Wnd)) {
        // A dragged thumb reports its final position before the end of the scroll, the order in
        // which a window expects the two.
        if (t.Part == TPart::Thumb) Send(t.Wnd, t.Vertical, SB_THUMBPOSITION, t.Pos);
        Send(t.Wnd, t.Vertical, SB_ENDSCROLL);
    }
    Repaint(t.Wnd);
}

// Paints from back to front: track, held page area, thumb, arrows. A bar the window does not show
// has an empty rectangle and is left out.
void PaintBar(HWND wnd, HDC dc, bool vertical) {
    const TScrollBarParts p = ScrollBarPartsOf(wnd, vertical);
    if (p.Bar.IsEmpty()) return;
    const bool tracked = gTrack.Wnd == wnd && gTrack.Vertical == vertical;
    const bool nothing = p.Thumb.IsEmpty();
    FillRectColor(dc, p.Track, clScrollBar);
    TRect thumb = p.Thumb;
    if (tracked && gTrack.Part == TPart::Thumb && !thumb.IsEmpty()) {
        // the thumb follows the mouse while dragged, before the window has moved
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(wnd, vertical ? SB_VERT : SB_HORZ, si);
        const Integer trackLength = vertical ? p.Track.Height() : p.Track.Width();
        const Integer thumbLength = vertical ? thumb.Height() : thumb.Width();
        const Int64 span = Int64(si.nMax) - si.nMin + 1 - std::max<Int64>(1, Int64(si.nPage));
        // The tracked position turned back into pixels: with 180 pixels of room, a span of 90 and
        // a minimum of 0, position 45 puts the thumb 90 pixels along the track.
        const Integer start =
            span > 0 ? Integer(Int64(trackLength - thumbLength) * (gTrack.Pos - si.nMin) / span) : 0;
        thumb = vertical ? TRect(p.Track.Left, p.Track.Top + start, p.Track.Right,
                                 p.Track.Top + start + thumbLength)
                         : TRect(p.Track.Left + start, p.Track.Top, p.Track.Left + start + thumbLength,
                                 p.Track.Bottom);
    }
    if (tracked && gTrack.Inside && !thumb.IsEmpty()) {
        // a held page area shows dark between the thumb and its end
        if (gTrack.Part == TPart::PageUp)
            FillRectColor(dc,
                          vertical ? TRect(p.Track.Left, p.Track.Top, p.Track.Right, thumb.Top)
                                   : TRect(p.Track.Left, p.Track.Top, thumb.Left, p.Track.Bottom),
                          clBtnShadow);
        if (gTrack.Part == TPart::PageDown)
            FillRectColor(dc,
                          vertical ? TRect(p.Track.Left, thumb.Bottom, p.Track.Right, p.Track.Bottom)
                                   : TRect(thumb.Right, p.Track.Top, p.Track.Right, p.Track.Bottom),
                          clBtnShadow);
    }
    if (!thumb.IsEmpty()) {
        FillRectColor(dc, thumb, clBtnFace);
        TRect edge = thumb;
        DrawEdge(dc, edge, EDGE_RAISED, BF_RECT);
    }
    // A pressed arrow looks pressed only while the mouse is over it, though the press lasts until
    // the release. DFCS_FLAT is set together with DFCS_PUSHED, so the test after the drawing
    // stands for the pressed look.
    auto arrow = [&](const TRect& r, Cardinal kind, TPart part) {
        Cardinal state = kind;
        if (nothing)
            state |= DFCS_INACTIVE;
        else if (tracked && gTrack.Part == part && gTrack.Inside)
            state |= DFCS_PUSHED | DFCS_FLAT;
        DrawFrameControl(dc, r, DFC_SCROLL, state);
        if (state & DFCS_FLAT) {
            // a pressed arrow keeps a flat frame
            FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), clBtnShadow);
            FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), clBtnShadow);
            FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), clBtnShadow);
            FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), clBtnShadow);
        }
    };
    arrow(p.Up, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, TPart::LineUp);
    arrow(p.Down, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT, TPart::LineDown);
}

} // namespace

// False when the page covers the range, as with 0 to 9 and a page of 10; start and length are then
// left as they were. A page of zero counts as 1.
bool ScrollThumbOf(HWND wnd, Integer bar, Integer trackLength, Integer& start, Integer& length) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!wnd || !GetScrollInfo(wnd, bar, si)) return false;
    const Int64 range = Int64(si.nMax) - si.nMin + 1;
    if (range <= 0 || Int64(si.nPage) >= range || trackLength <= 0) return false;
    // The thumb takes the page's share of the track: 200 pixels, a range of 100 and a page of 10
    // give 20. It is kept at 8 pixels or more to stay easy to grab, but no longer than a very
    // short track.
    length =
        std::max<Integer>(8, Integer(Int64(trackLength) * std::max<Integer>(1, Integer(si.nPage)) / range));
    length = std::min(length, trackLength);
    const Int64 span = range - std::max<Int64>(1, Int64(si.nPage));
    // What the page leaves of the range is spread over what the thumb leaves of the track:
    // position 45 of 90 gives 180 * 45 / 90 = 90. The clamp keeps the thumb on the track for a
    // position outside the range.
    start = span > 0 ? Integer(Int64(trackLength - length) * (si.nPos - si.nMin) / span) : 0;
    start = std::clamp(start, 0, trackLength - length);
    return true;
}

TScrollBarParts ScrollBarPartsOf(HWND wnd, bool vertical) {
    TScrollBarParts p;
    if (!IsWindow(wnd)) return p;
    const Cardinal style = StyleOf(wnd);
    if (!(style & (vertical ? WS_VSCROLL : WS_HSCROLL))) return p;
    TRect w;
    GetWindowRect(wnd, w);
    // the bars lie inside the frame, in the room the client area leaves them
    const TRect m = GetWindowFrameMargins(wnd);
    const Integer width = w.Width(), height = w.Height();
    const Integer size = GetSystemMetrics(vertical ? SM_CXVSCROLL : SM_CYHSCROLL);
    if (vertical) {
        // The horizontal bar's height is taken off here, and the vertical bar's width below, so
        // that two bars leave the corner free instead of overlapping.
        const Integer bottom =
            height - m.Bottom - ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
        p.Bar = TRect(width - m.Right - size, m.Top, width - m.Right, std::max(Integer(m.Top), bottom));
        p.Up = p.Bar;
        // An arrow is as long as the bar is thick, but takes at most half of it. A bar 17 wide and
        // 20 high gets two arrows of 10 and no track, therefore no thumb, and presses on it do
        // nothing.
        p.Up.Bottom = std::min(p.Bar.Bottom, p.Bar.Top + std::min(p.Bar.Width(), p.Bar.Height() / 2));
        p.Down = p.Bar;
        p.Down.Top = std::max(p.Up.Bottom, p.Bar.Bottom - p.Bar.Width());
        p.Track = TRect(p.Bar.Left, p.Up.Bottom, p.Bar.Right, p.Down.Top);
    } else {
        const Integer right = width - m.Right - ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        p.Bar = TRect(m.Left, height - m.Bottom - size, std::max(Integer(m.Left), right), height - m.Bottom);
        p.Up = p.Bar;
        p.Up.Right = std::min(p.Bar.Right, p.Bar.Left + std::min(p.Bar.Height(), p.Bar.Width() / 2));
        p.Down = p.Bar;
        p.Down.Left = std::max(p.Up.Right, p.Bar.Right - p.Bar.Height());
        p.Track = TRect(p.Up.Right, p.Bar.Top, p.Down.Left, p.Bar.Bottom);
    }
    Integer start = 0, length = 0;
    const Integer trackLength = vertical ? p.Track.Height() : p.Track.Width();
    if (ScrollThumbOf(wnd, vertical ? SB_VERT : SB_HORZ, trackLength, start, length))
        p.Thumb =
            vertical
                ? TRect(p.Track.Left, p.Track.Top + start, p.Track.Right, p.Track.Top + start + length)
                : TRect(p.Track.Left + start, p.Track.Top, p.Track.Left + start + length, p.Track.Bottom);
    return p;
}

void PaintStandardScrollBars(HWND wnd, HDC dc) {
    if (!dc || !IsWindow(wnd)) return;
    const Cardinal style = StyleOf(wnd);
    if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
    PaintBar(wnd, dc, true);
    PaintBar(wnd, dc, false);
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
        // With both bars shown neither covers the corner, so it is filled here; otherwise old
        // pixels would stay there.
        const TScrollBarParts v = ScrollBarPartsOf(wnd, true), h = ScrollBarPartsOf(wnd, false);
        FillRectColor(dc, TRect(v.Bar.Left, h.Bar.Top, v.Bar.Right, h.Bar.Bottom), clBtnFace);
    }
}

// A true result keeps the message from the window. Mouse and timer messages are taken only while
// gTrack belongs to this window; otherwise they are its own business.
bool StandardScrollBarInput(HWND wnd, TMessage& m) {
    if (!IsWindow(wnd)) return false;
    switch (m.Msg) {
    case cWM_NCHITTEST: {
        if (!(StyleOf(wnd) & (WS_VSCROLL | WS_HSCROLL))) return false;
        const TPoint at = WindowPointOfScreen(wnd, m.LParam);
        if (Inside(ScrollBarPartsOf(wnd, true).Bar, at))
            m.Result = HTVSCROLL;
        else if (Inside(ScrollBarPartsOf(wnd, false).Bar, at))
            m.Result = HTHSCROLL;
        else
            return false;
        return true;
    }
    case cWM_NCLBUTTONDOWN:
    // The second press of a quick pair comes as a double click and is handled as a press, or every
    // other fast click on an arrow would be lost.
    case cWM_NCLBUTTONDBLCLK: {
        if (m.WParam != WPARAM(HTVSCROLL) && m.WParam != WPARAM(HTHSCROLL)) return false;
        const bool vertical = m.WParam == WPARAM(HTVSCROLL);
        const TPoint at = WindowPointOfScreen(wnd, m.LParam);
        const TScrollBarParts p = ScrollBarPartsOf(wnd, vertical);
        const TPart part = PartAt(p, at, vertical);
        // a bar with nothing to scroll is disabled
        if (part == TPart::None || p.Thumb.IsEmpty()) return true;
        // A press still open, perhaps on another window, is closed and reported before the new one
        // overwrites gTrack.
        EndTracking(true);
        gTrack.Wnd = wnd;
        gTrack.Vertical = vertical;
        gTrack.Part = part;
        gTrack.Mouse = at;
        gTrack.Inside = true;
        SetCapture(wnd);
        if (part == TPart::Thumb) {
            // The distance from the thumb's start to the mouse. Taking it off again in PosForMouse
            // keeps the thumb from jumping to the mouse at the first move.
            gTrack.Grip = vertical ? at.Y - p.Thumb.Top : at.X - p.Thumb.Left;
            gTrack.Pos = GetScrollPos(wnd, vertical ? SB_VERT : SB_HORZ);
            Repaint(wnd);
            return true;
        }
        Repaint(wnd);
        Send(wnd, vertical, CodeOf(part));
        // The handler of the first scroll message may have ended the press, for instance by
        // opening a box that takes the capture; a timer started then would have nobody to stop it.
        if (gTrack.Wnd == wnd) SetTimer(wnd, cRepeatTimer, cFirstDelay, nullptr);
        return true;
    }
    case WM_MOUSEMOVE: {
        if (gTrack.Wnd != wnd) return false;
        gTrack.Mouse = WindowPointOfClient(wnd, m.LParam);
        const TScrollBarParts p = ScrollBarPartsOf(wnd, gTrack.Vertical);
        if (gTrack.Part == TPart::Thumb) {
            const Integer pos = PosForMouse(wnd, p, gTrack.Vertical, gTrack.Mouse, gTrack.Grip);
            // A move within the same position sends nothing, so the window hears one SB_THUMBTRACK
            // for each change of position.
            if (pos != gTrack.Pos) {
                gTrack.Pos = pos;
                Send(wnd, gTrack.Vertical, SB_THUMBTRACK, pos);
                Repaint(wnd);
            }
            return true;
        }
        const bool inside = PartAt(p, gTrack.Mouse, gTrack.Vertical) == gTrack.Part ||
                            ((gTrack.Part == TPart::PageUp || gTrack.Part == TPart::PageDown) &&
                             Inside(p.Track, gTrack.Mouse));
        if (inside != gTrack.Inside) {
            gTrack.Inside = inside;
            Repaint(wnd);
        }
        return true;
    }
    case WM_LBUTTONUP:
    // a release that came before the press took the capture arrives as the frame's
    case cWM_NCLBUTTONUP:
        if (gTrack.Wnd != wnd) return false;
        EndTracking(true);
        return true;
    case WM_TIMER:
        if (gTrack.Wnd != wnd || m.WParam != cRepeatTimer) return false;
        // The first tick ends the long pause; the same timer is then set again at the shorter
        // interval.
        if (!gTrack.Repeating) {
            gTrack.Repeating = true;
            KillTimer(wnd, cRepeatTimer);
            SetTimer(wnd, cRepeatTimer, cRepeatDelay, nullptr);
        }
        Step(wnd);
        return true;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // Another window took the mouse, so the press ends, but the result stays false: the window
        // has to hear of the lost capture too.
        if (gTrack.Wnd == wnd) EndTracking(true);
        return false;
    default:
        return false;
    }
}
