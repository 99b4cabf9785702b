// The window manager's part that the tests play: Xlib's names stay out of the library's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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
// Asked through xcb, whose errors come back with each answer: a window may go between the listing and the
// question about it, and Xlib would hand that error to the process's handler, which this thread must not
// set (the display's library sets and restores handlers of its own on the UI thread meanwhile, and a handler
// restored out of turn there made a later error of the library call itself for ever).
unsigned long FindShownWindow(const std::string& ADisplay, const std::string& AName) {
    xcb_connection_t* c = xcb_connect(ADisplay.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    auto atom = [c](const char* AText) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(AText)), AText), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    unsigned long found = 0;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n && !found; ++i) {
            xcb_generic_error_t* error = nullptr;
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), &error);
            free(error);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (!viewable) continue;
            error = nullptr;
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], netName, utf8, 0, 1024), &error);
            free(error);
            if (p && p->type == utf8 && p->format == 8) {
                const std::string name(static_cast<const char*>(xcb_get_property_value(p)),
                                       static_cast<size_t>(xcb_get_property_value_length(p)));
                if (name == AName) found = children[i];
            }
            free(p);
        }
        free(tree);
    }
    xcb_disconnect(c);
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

// Types UTF-8 text through the XTEST extension. Characters the layout lacks get spare key codes that stay
// bound: a client reads the mapping when it handles the key, so a binding undone right after the key (as
// xdotool's type does) loses characters on a busy machine. Returns false when the server cannot type.
bool TypeOnKeyboard(const std::string& ADisplay, const std::string& AText) {
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) return false;
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(d);
        return false;
    }
    int minCode, maxCode, perCode;
    XDisplayKeycodes(d, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    auto symAt = [&](int code, int level) {
        return level < perCode ? map[(code - minCode) * perCode + level] : NoSymbol;
    };
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    struct TKey {
        KeyCode Code;
        bool Shifted;
    };
    std::vector<TKey> keys;
    bool ok = true;
    for (size_t i = 0; i < AText.size() && ok;) {
        // one UTF-8 sequence
        const unsigned char lead = static_cast<unsigned char>(AText[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < AText.size(); ++k) cp = (cp << 6) | (AText[i + k] & 0x3F);
        i += length;
        const KeySym sym = cp == '\n' ? XK_Return : cp < 0x100 ? cp : 0x01000000 | cp;
        TKey key{0, false};
        for (int code = minCode; code <= maxCode && !key.Code; ++code) {
            if (symAt(code, 0) == sym) key = {static_cast<KeyCode>(code), false};
            else if (symAt(code, 1) == sym && shift) key = {static_cast<KeyCode>(code), true};
        }
        for (int code = maxCode; code >= minCode && !key.Code; --code) {
            bool empty = true;
            for (int level = 0; level < perCode; ++level) empty = empty && symAt(code, level) == NoSymbol;
            if (!empty) continue;
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(d, code, 2, both, 1);
            map[(code - minCode) * perCode] = sym;
            if (perCode > 1) map[(code - minCode) * perCode + 1] = sym;
            key = {static_cast<KeyCode>(code), false};
        }
        ok = key.Code != 0;
        keys.push_back(key);
    }
    XFree(map);
    XSync(d, False);
    for (const TKey& key : keys) {
        if (!ok) break;
        if (key.Shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, key.Code, True, CurrentTime);
        XTestFakeKeyEvent(d, key.Code, False, CurrentTime);
        if (key.Shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        struct timespec ts{0, 30 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    XCloseDisplay(d);
    return ok;
}
