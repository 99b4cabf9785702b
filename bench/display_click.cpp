// The X server's part of the click benchmark: Xlib and XTest names stay out of the library's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace {
Display* gDisplay = nullptr;
}

bool OpenClicker(const std::string& ADisplay) {
    gDisplay = XOpenDisplay(ADisplay.c_str());
    return gDisplay != nullptr;
}

// A real button press and release at a root point, as the pointing device gives them.
void ClickAtRoot(int x, int y) {
    XTestFakeMotionEvent(gDisplay, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(gDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(gDisplay, 1, False, CurrentTime);
    XFlush(gDisplay);
}
