// The bevel of a windowed control (BevelKind, BevelEdges, BevelInner, BevelOuter, BevelWidth): a frame in the
// non-client area inside the border, which the client rectangle leaves room for.
#pragma once

#include "platform/vcl/StdCtrls.h"

struct TWinBevel {
    TBevelKind Kind = bkNone;
    TBevelCut Inner = bvRaised;
    TBevelCut Outer = bvLowered;
    Integer Width = 1;
    TBevelEdges Edges{beLeft, beTop, beRight, beBottom};

    // The room on each bevelled side: BevelWidth for each cut that is not bvNone; none for bkNone.
    Integer EdgeSize() const;
    TRect Margins() const;
    // Paints the bevel into the outer rectangle R (the window less its border).
    void Paint(HDC dc, const TRect& r) const;
};

// Gives the control's window the bevel's room inside its frame (or takes it away), lays the children out
// again and repaints the frame; without a window nothing happens (CreateWnd applies it).
void ApplyWinBevel(TWinControl* AControl, const TWinBevel& ABevel);
// The bevel's outer rectangle in the window: the window less the border that the frame in effect gives.
TRect WinBevelRect(TWinControl* AControl, const TWinBevel& ABevel);
