// The standard scroll bars of a window with WS_VSCROLL or WS_HSCROLL, as the platform paints and works them
// when no style hook takes over: where their parts lie, painting them in the non-client painting, and the
// mouse on them (arrows and page areas that repeat while held, the thumb dragged), which the window hears as
// WM_VSCROLL and WM_HSCROLL. The bars lie along the right and bottom edges inside the frame, outside the
// client area.
#pragma once

#include "platform/vcl/ScrollBars.h"

struct TMessage;

// The room the scroll bars of these window styles take at the right and bottom (Right, Bottom): they are
// part of the non-client area (GetNonClientMargins), which leaves the client what remains.
TRect ScrollBarRoomOf(Cardinal style);
// The frame alone, without the scroll bars that lie inside it.
TRect GetWindowFrameMargins(HWND wnd);

// Hit-test codes of the bars (WM_NCHITTEST).
constexpr Integer HTHSCROLL = 6, HTVSCROLL = 7;

// The parts of one bar in window coordinates; all empty when the window does not show the bar. Thumb is
// empty when there is nothing to scroll.
struct TScrollBarParts {
    TRect Bar, Up, Down, Track, Thumb;
};
TScrollBarParts ScrollBarPartsOf(HWND wnd, bool vertical);

// The thumb along a track: its start and length for the window's bar, false when nothing scrolls.
bool ScrollThumbOf(HWND wnd, Integer bar, Integer trackLength, Integer& start, Integer& length);

// Paints the window's standard bars (and the corner between them) into a context of window coordinates.
void PaintStandardScrollBars(HWND wnd, HDC dc);

// Whether the message is one StandardScrollBarInput may take.
inline bool IsScrollBarInputMessage(Cardinal msg) {
    return msg == 0x0084 /*WM_NCHITTEST*/ || msg == 0x00A1 /*WM_NCLBUTTONDOWN*/ ||
           msg == 0x00A2 /*WM_NCLBUTTONUP*/ || msg == 0x00A3 /*WM_NCLBUTTONDBLCLK*/ ||
           msg == 0x0200 /*WM_MOUSEMOVE*/ || msg == 0x0202 /*WM_LBUTTONUP*/ || msg == 0x0113 /*WM_TIMER*/ ||
           msg == 0x0215 /*WM_CAPTURECHANGED*/ || msg == 0x001F /*WM_CANCELMODE*/;
}
// The bars' share of a window's messages: the hit test over a bar, a press on it, and the mouse and the
// repeat timer while a press lasts. True when the message was the bars' (the window hears nothing of it).
bool StandardScrollBarInput(HWND wnd, TMessage& m);
