// The window manager's part that the tests play: Xlib's names stay out of the library's headers.
#include <X11/Xlib.h>

#include <ctime>
#include <string>

bool WaitForServer(const std::string& ADisplay, int ASeconds) {
    for (int i = 0; i < ASeconds * 20; ++i) {
        if (Display* d = XOpenDisplay(ADisplay.c_str())) {
            XCloseDisplay(d);
            return true;
        }
        struct timespec ts{0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

void CloseAsWindowManager(const std::string& ADisplay, unsigned long AWindow) {
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = AWindow;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, AWindow, False, NoEventMask, &e);
    XCloseDisplay(d);
}

// The shown top-level window whose _NET_WM_NAME is this UTF-8 text (SDL's WM_NAME is Latin-1 in the C
// locale, which xdotool's search cannot match), 0 when none.
unsigned long FindShownWindow(const std::string& ADisplay, const std::string& AName) {
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) return 0;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(d, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                                   &value) == Success &&
                value) {
                if (std::string(reinterpret_cast<char*>(value), items) == AName) found = children[i];
                XFree(value);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

// What another program pastes: the CLIPBOARD selection as UTF-8, asked of its owner (the owner's loop
// must run meanwhile); empty when nobody answers within a few seconds.
std::string PasteAsAnotherProgram(const std::string& ADisplay) {
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) return {};
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
               target = XInternAtom(d, "KB_PASTE", False);
    XConvertSelection(d, clipboard, utf8, target, w, CurrentTime);
    XFlush(d);
    std::string text;
    for (int i = 0; i < 300; ++i) {
        XEvent e;
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
            if (e.xselection.property != None) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* value = nullptr;
                if (XGetWindowProperty(d, w, target, 0, 65536, False, AnyPropertyType, &type, &format, &items, &after,
                                       &value) == Success && value) {
                    text.assign(reinterpret_cast<char*>(value), items);
                    XFree(value);
                }
            }
            break;
        }
        struct timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return text;
}
