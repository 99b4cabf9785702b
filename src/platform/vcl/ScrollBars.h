// The standard scroll bars of a window: range, page and position of the horizontal and vertical bar, and
// whether each shows (the window's WS_HSCROLL and WS_VSCROLL styles).
#pragma once

#include "platform/vcl/Windows.h"

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

constexpr Integer SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr Cardinal SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                   SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    Cardinal cbSize = sizeof(SCROLLINFO);
    Cardinal fMask = 0;
    Integer nMin = 0;
    Integer nMax = 0;
    Cardinal nPage = 0;
    Integer nPos = 0;
    Integer nTrackPos = 0;
};

// Shows or hides the bar (SB_BOTH: both); false for a window that is gone or a bar it cannot have.
bool ShowScrollBar(HWND wnd, Integer bar, bool show);
// Sets what fMask names; the page is held within the range and the position within range minus page. Answers
// the position the bar has now (0 for a window that is gone).
Integer SetScrollInfo(HWND wnd, Integer bar, const SCROLLINFO& info, bool redraw);
// Fills what fMask names; false for a window that is gone.
bool GetScrollInfo(HWND wnd, Integer bar, SCROLLINFO& info);
