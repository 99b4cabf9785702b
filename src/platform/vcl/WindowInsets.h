// Room a window keeps between its frame and its client area for a bevel of its own. Unlike a styled frame
// (SetWindowFrame) it holds under every style: the client rectangle leaves it, the scroll bars lie inside it
// and GetWindowFrameMargins counts it.
#pragma once

#include "platform/vcl/Windows.h"

// An empty inset takes the room away again; an unknown window is ignored.
void SetWindowInset(HWND wnd, const TRect& inset);
