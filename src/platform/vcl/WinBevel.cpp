/*
 * Works out how much room a control's bevel takes and draws it as up to two cuts, the outer one
 * first and the inner one in what that leaves. ApplyWinBevel hands the margins to the window as
 * its inset, and from then on the window's frame margins include them. WinBevelRect relies on this
 * and takes them off again, so the inset has to be applied before the rectangle is asked for.
 */
#include "platform/vcl/WinBevel.h"

#include <algorithm>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/WindowInsets.h"

namespace {
// Bevel widths beyond this are a damaged form file: the client area would be gone long before.
constexpr Integer cMaxBevelWidth = 1 << 10;

Cardinal BevelEdgeFlags(const TBevelEdges& AEdges) {
    Cardinal flags = 0;
    if (AEdges.Contains(beLeft)) flags |= BF_LEFT;
    if (AEdges.Contains(beTop)) flags |= BF_TOP;
    if (AEdges.Contains(beRight)) flags |= BF_RIGHT;
    if (AEdges.Contains(beBottom)) flags |= BF_BOTTOM;
    return flags;
}

// One cut of the bevel, Width rings deep, from the outside in.
void PaintBevelCut(HDC dc, TRect& r, TBevelCut cut, bool outer, TBevelKind kind, Integer width,
                   Cardinal flags) {
    if (cut == bvNone) return;
    for (Integer i = 0; i < width; ++i) {
        TRect ring = r;
        // A space cut draws nothing but still moves the rectangle in below, so the next cut starts
        // further inside.
        if (cut == bvSpace) {
            // room only
        } else if (kind == bkFlat) {
            const TColor c = clBtnShadow;
            if (flags & BF_LEFT) FillRectColor(dc, TRect(ring.Left, ring.Top, ring.Left + 1, ring.Bottom), c);
            if (flags & BF_TOP) FillRectColor(dc, TRect(ring.Left, ring.Top, ring.Right, ring.Top + 1), c);
            if (flags & BF_RIGHT)
                FillRectColor(dc, TRect(ring.Right - 1, ring.Top, ring.Right, ring.Bottom), c);
            if (flags & BF_BOTTOM)
                FillRectColor(dc, TRect(ring.Left, ring.Bottom - 1, ring.Right, ring.Bottom), c);
        } else {
            const Cardinal edge = outer ? (cut == bvRaised ? BDR_RAISEDOUTER : BDR_SUNKENOUTER)
                                        : (cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENINNER);
            DrawEdge(dc, ring, edge, flags);
        }
        // Only bevelled sides move in: with a width of 2 and the left edge alone, r.Left grows by
        // 2 and the other sides stay. The caller's rectangle is changed, which is how the inner
        // cut finds its place.
        if (flags & BF_LEFT) ++r.Left;
        if (flags & BF_TOP) ++r.Top;
        if (flags & BF_RIGHT) --r.Right;
        if (flags & BF_BOTTOM) --r.Bottom;
    }
}
} // namespace

Integer TWinBevel::EdgeSize() const {
    if (Kind == bkNone) return 0;
    // A negative width counts as 0. A width of 2 with both cuts set gives 4, with one of them
    // bvNone it gives 2.
    const Integer w = std::clamp(Width, 0, cMaxBevelWidth);
    return (Inner != bvNone ? w : 0) + (Outer != bvNone ? w : 0);
}

TRect TWinBevel::Margins() const {
    const Integer e = EdgeSize();
    return TRect(Edges.Contains(beLeft) ? e : 0, Edges.Contains(beTop) ? e : 0,
                 Edges.Contains(beRight) ? e : 0, Edges.Contains(beBottom) ? e : 0);
}

void TWinBevel::Paint(HDC dc, const TRect& r) const {
    if (Kind == bkNone || !dc) return;
    const Cardinal flags = BevelEdgeFlags(Edges);
    const Integer w = std::clamp(Width, 0, cMaxBevelWidth);
    TRect q = r;
    PaintBevelCut(dc, q, Outer, true, Kind, w, flags);
    PaintBevelCut(dc, q, Inner, false, Kind, w, flags);
}

TRect WinBevelRect(TWinControl* AControl, const TWinBevel& ABevel) {
    if (!AControl->HandleAllocated()) return TRect();
    // the frame in effect counts the bevel: what lies outside it is the border
    const TRect frame = GetWindowFrameMargins(AControl->Handle());
    const TRect m = ABevel.Margins();
    // With a border of 1 and bevel margins of 2 the frame is 3 on each side, so the rectangle
    // starts at 1 and ends 1 short of the control's width and height.
    return TRect(frame.Left - m.Left, frame.Top - m.Top, AControl->Width() - (frame.Right - m.Right),
                 AControl->Height() - (frame.Bottom - m.Bottom));
}

void ApplyWinBevel(TWinControl* AControl, const TWinBevel& ABevel) {
    if (!AControl->HandleAllocated()) return;
    const HWND h = AControl->Handle();
    SetWindowInset(h, ABevel.Margins());
    // Setting the inset sends no message and leaves the window's bounds alone, so the control is
    // told here that its client area changed.
    AControl->Perform(WM_SIZE, 0, 0);
    AControl->Invalidate();
    SendMessage(h, WM_NCPAINT, 1, 0);
}
