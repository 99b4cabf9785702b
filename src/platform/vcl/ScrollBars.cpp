/*
 * Holds the range, page and position of each window's two standard bars in a map under a mutex,
 * while whether a bar shows lives in the window's style bits. SetScrollInfo is where values are
 * brought into range; SetScrollRange and SetScrollPos go through it, and reads go through
 * GetScrollInfo. GetScrollBarInfo turns the stored values and the window's frame into the bar's
 * rectangle and thumb. ScrollWindowEx moves no pixels: it records the call and can invalidate the
 * area.
 */
#include "platform/vcl/ScrollBars.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StandardScrollBars.h"

namespace {
struct TBar {
    Integer Min = 0, Max = 100;
    Cardinal Page = 0;
    Integer Pos = 0, TrackPos = 0;
};
struct TBars {
    TBar Bars[2];
};

// Held by the caller of BarOf for as long as it uses the returned pointer, because a later call
// may erase the entry behind it.
std::mutex gScrollBarsLock;
std::map<HWND, TBars> gBars;

// The bars of a live window; those of windows that went are dropped on the way.
TBar* BarOf(HWND wnd, Integer bar) {
    // Only these two values index Bars; SB_CTL and SB_BOTH have no entry of their own.
    if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
    for (auto it = gBars.begin(); it != gBars.end();) it = IsWindow(it->first) ? std::next(it) : gBars.erase(it);
    if (!IsWindow(wnd)) return nullptr;
    // The first access creates the entry, so a window never set up reads as range 0 to 100,
    // position 0.
    return &gBars[wnd].Bars[bar];
}
}  // namespace

bool ShowScrollBar(HWND wnd, Integer bar, bool show) {
    if (!IsWindow(wnd) || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return false;
    Cardinal bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    NativeInt style = GetWindowLong(wnd, GWL_STYLE);
    // Widened before it is inverted: the complement of the narrower unsigned value would clear the
    // upper bits of the style.
    NativeInt next = show ? (style | bits) : (style & ~NativeInt(bits));
    if (next != style) {
        SetWindowLong(wnd, GWL_STYLE, next);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    }
    return true;
}

Integer SetScrollInfo(HWND wnd, Integer bar, const SCROLLINFO& info, bool redraw) {
    Integer pos;
    {
        // The block ends the lock before the redraw. The mutex is not recursive, so painting that
        // reads the bars under it would lock it twice.
        std::lock_guard<std::mutex> lock(gScrollBarsLock);
        TBar* b = BarOf(wnd, bar);
        if (!b) return 0;
        if (info.fMask & SIF_RANGE) {
            b->Min = info.nMin;
            // A maximum below the minimum is raised to it, which keeps the span below at 1 or
            // more.
            b->Max = std::max(info.nMin, info.nMax);
        }
        if (info.fMask & SIF_PAGE) b->Page = info.nPage;
        // Computed in 64 bits, since the full Integer range holds more values than an Integer can
        // count.
        const Int64 span = Int64(b->Max) - b->Min + 1;
        if (Int64(b->Page) > span) b->Page = Cardinal(span);
        if (info.fMask & SIF_POS) b->Pos = info.nPos;
        // The last position still shows a full page: range 0 to 100 with page 10 ends at 91, with
        // page 0 or 1 at 100. The clamp runs whatever the mask names, so a smaller range or larger
        // page also pulls the position back.
        const Int64 last = std::max<Int64>(b->Min, Int64(b->Max) - std::max<Int64>(Int64(b->Page) - 1, 0));
        b->Pos = Integer(std::clamp<Int64>(b->Pos, b->Min, last));
        b->TrackPos = b->Pos;
        pos = b->Pos;
    }
    if (redraw) RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return pos;
}

bool GetScrollInfo(HWND wnd, Integer bar, SCROLLINFO& info) {
    std::lock_guard<std::mutex> lock(gScrollBarsLock);
    TBar* b = BarOf(wnd, bar);
    if (!b) return false;
    if (info.fMask & SIF_RANGE) {
        info.nMin = b->Min;
        info.nMax = b->Max;
    }
    if (info.fMask & SIF_PAGE) info.nPage = b->Page;
    if (info.fMask & SIF_POS) info.nPos = b->Pos;
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = b->TrackPos;
    return true;
}

bool SetScrollRange(HWND wnd, Integer bar, Integer minPos, Integer maxPos, bool redraw) {
    if (!IsWindow(wnd)) return false;
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    SetScrollInfo(wnd, bar, info, redraw);
    if (bar == SB_HORZ || bar == SB_VERT) ShowScrollBar(wnd, bar, maxPos > minPos);
    return true;
}

Integer SetScrollPos(HWND wnd, Integer bar, Integer pos, bool redraw) {
    const Integer old = GetScrollPos(wnd, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(wnd, bar, info, redraw);
    return old;
}

Integer GetScrollPos(HWND wnd, Integer bar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(wnd, bar, info) ? info.nPos : 0;
}

// One list per thread; it grows with each ScrollWindowEx call until the caller clears it.
std::vector<TScrollWindowCall>& ScrollWindowCalls() {
    thread_local std::vector<TScrollWindowCall> calls;
    return calls;
}

Integer ScrollWindowEx(HWND wnd, Integer dx, Integer dy, const TRect* scroll, const TRect* clip, HRGN, TRect* update,
                       Cardinal flags) {
    if (!IsWindow(wnd)) return ERROR;
    TRect client;
    GetClientRect(wnd, client);
    TRect area = scroll ? *scroll : client;
    if (clip) IntersectRect(area, area, *clip);
    ScrollWindowCalls().push_back({wnd, dx, dy, area});
    // The whole area is reported, not just the strip the movement uncovers, because all of it has
    // to be painted again.
    if (update) *update = area;
    if (flags & SW_INVALIDATE) InvalidateRect(wnd, &area, (flags & SW_ERASE) != 0);
    return area.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

QX_DEFINE_ENUM_TYPEINFO(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)

bool GetScrollBarInfo(HWND wnd, Integer idObject, SCROLLBARINFO& info) {
    if (!IsWindow(wnd) || (idObject != OBJID_VSCROLL && idObject != OBJID_HSCROLL)) return false;
    const bool vertical = idObject == OBJID_VSCROLL;
    const NativeInt style = GetWindowLong(wnd, GWL_STYLE);
    TRect w;
    GetWindowRect(wnd, w);
    const TRect m = GetWindowFrameMargins(wnd);
    const TRect inside(w.Left + m.Left, w.Top + m.Top, w.Right - m.Right, w.Bottom - m.Bottom);
    const Integer cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    info = SCROLLBARINFO();
    // When both bars show, each stops short of the other and leaves the corner square free. The
    // rectangle is computed for a hidden bar too; only rgstate tells them apart.
    if (vertical)
        info.rcScrollBar = TRect(inside.Right - cx, inside.Top, inside.Right, inside.Bottom - ((style & WS_HSCROLL) ? cy : 0));
    else
        info.rcScrollBar = TRect(inside.Left, inside.Bottom - cy, inside.Right - ((style & WS_VSCROLL) ? cx : 0), inside.Bottom);
    const Integer length = vertical ? info.rcScrollBar.Height() : info.rcScrollBar.Width();
    // On a short bar the two buttons share the length: 20 pixels with a 17 pixel button size gives
    // 10 each and no track.
    info.dxyLineButton = std::min(vertical ? cx : cy, length / 2);
    if (!(style & (vertical ? WS_VSCROLL : WS_HSCROLL))) info.rgstate[0] = STATE_SYSTEM_INVISIBLE;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd, vertical ? SB_VERT : SB_HORZ, si);
    const Integer track = std::max(0, length - 2 * info.dxyLineButton);
    const Int64 span = Int64(si.nMax) - si.nMin + 1;
    // The thumb takes the page's share of the track: a 200 pixel bar with 17 pixel buttons has a
    // track of 166, and page 25 of range 0 to 99 gives 166 * 25 / 100 = 41. Without a page it is
    // as long as a button.
    Integer thumb = si.nPage > 0 ? Integer(std::min<Int64>(track, Int64(track) * si.nPage / std::max<Int64>(1, span)))
                                 : info.dxyLineButton;
    // The track length wins over the minimum of 8, so track - thumb is never negative and the
    // clamp below has valid bounds.
    thumb = std::min(track, std::max(thumb, 8));
    // The number of steps between first and last position, at least 1 to avoid dividing by zero
    // when the page fills the range. In the example it is 75, so position 30 lies 125 * 30 / 75 =
    // 50 into the track and the thumb runs from 67 to 108.
    const Int64 room = std::max<Int64>(1, span - std::max<Int64>(Int64(si.nPage), 1));
    const Integer at = Integer(Int64(track - thumb) * (si.nPos - si.nMin) / room);
    info.xyThumbTop = info.dxyLineButton + std::clamp(at, 0, track - thumb);
    info.xyThumbBottom = info.xyThumbTop + thumb;
    return true;
}
