// The standard scroll bars of a window: range, page and position of the horizontal and vertical bar, and
// whether each shows (the window's WS_HSCROLL and WS_VSCROLL styles).
#pragma once

#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Windows.h"

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
// Which standard bars a scrolling control shows (grids, memos).
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
QX_DECLARE_ENUM_TYPEINFO(TScrollStyle)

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

// Where a window's standard bar lies: OBJID_VSCROLL along the right of the area inside the frame (above a
// horizontal bar), OBJID_HSCROLL along its bottom; rcScrollBar in screen coordinates, the thumb's extent from the
// bar's top or left. rgstate[0] holds STATE_SYSTEM_INVISIBLE while the window's style does not show the bar.
constexpr Integer OBJID_HSCROLL = -6, OBJID_VSCROLL = -5;
constexpr Cardinal STATE_SYSTEM_UNAVAILABLE = 0x1, STATE_SYSTEM_INVISIBLE = 0x8000;
struct SCROLLBARINFO {
    Cardinal cbSize = sizeof(SCROLLBARINFO);
    TRect rcScrollBar;
    Integer dxyLineButton = 0;
    Integer xyThumbTop = 0;
    Integer xyThumbBottom = 0;
    Integer reserved = 0;
    Cardinal rgstate[6] = {};
};
// False for a window that is gone or another object.
bool GetScrollBarInfo(HWND wnd, Integer idObject, SCROLLBARINFO& info);

// A window's standard bar: a range with Min = Max hides it, a wider one shows it.
bool SetScrollRange(HWND wnd, Integer bar, Integer minPos, Integer maxPos, bool redraw);
// Answers the previous position.
Integer SetScrollPos(HWND wnd, Integer bar, Integer pos, bool redraw);
Integer GetScrollPos(HWND wnd, Integer bar);

// Moves the content of Scroll (clipped to Clip) by (DX, DY). Without a window system the surface is painted
// again where the content moved: SW_INVALIDATE invalidates the scrolled area (SW_ERASE with erasing).
constexpr Cardinal SW_SCROLLCHILDREN = 0x1, SW_INVALIDATE = 0x2, SW_ERASE = 0x4;
Integer ScrollWindowEx(HWND wnd, Integer dx, Integer dy, const TRect* scroll, const TRect* clip, HRGN updateRgn,
                       TRect* update, Cardinal flags);
// What ScrollWindowEx was asked on the calling thread (for tests of scrolling).
struct TScrollWindowCall {
    HWND Wnd;
    Integer DX, DY;
    TRect Scroll;
};
std::vector<TScrollWindowCall>& ScrollWindowCalls();

// Scroll codes of WM_HSCROLL and WM_VSCROLL (low word of WParam; the high word is the thumb's position).
constexpr Integer SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
                  SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6,
                  SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
