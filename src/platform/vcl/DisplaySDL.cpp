// Loading SDL2 and watching its X11 connection. X11's headers come in only here: their macros (None,
// Bool, Status...) must not meet the rest of the library.
#include "platform/vcl/DisplaySDL.h"

#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gLost{false};
using TIOErrorHandler = int (*)(Display*);
using TSetIOError = TIOErrorHandler (*)(TIOErrorHandler);
TSetIOError gSetIOError = nullptr;
TIOErrorHandler gPrevious = nullptr;

// Xlib calls these when the connection breaks; by default it prints and ends the process.
int OnIOError(Display*) {
    gLost = true;
    return 0;
}

void OnIOErrorExit(Display*, void*) { gLost = true; }

using TErrorHandler = int (*)(Display*, XErrorEvent*);
using TSetError = TErrorHandler (*)(TErrorHandler);
TSetError gSetError = nullptr;
TErrorHandler gPreviousError = nullptr;

// A request about a window that went meanwhile (another program's, or one of ours being destroyed) fails with a
// protocol error, which Xlib's default handler answers by ending the process; such a failure is no reason to.
int OnProtocolError(Display*, XErrorEvent*) { return 0; }

// The X11 connection and window behind a window of SDL's; false on other drivers.
bool X11InfoOf(const TSDL& ASDL, SDL_Window* AWindow, SDL_SysWMinfo& AInfo) {
    SDL_VERSION(&AInfo.version);
    return ASDL.SDL_GetWindowWMInfo(AWindow, &AInfo) && AInfo.subsystem == SDL_SYSWM_X11;
}

// A function of libX11, which SDL has loaded (nullptr without it).
void* X11Function(const char* AName) {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return nullptr;
    void* f = ::dlsym(x11, AName);
    ::dlclose(x11); // SDL keeps it loaded
    return f;
}

} // namespace

const TSDL* LoadSDL(std::string& AError) {
    static std::once_flag once;
    static TSDL sdl;
    static const TSDL* loaded = nullptr;
    static std::string error;
    std::call_once(once, [] {
        void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = ::dlerror();
            error = std::string("SDL2 cannot be loaded: ") + (e ? e : "libSDL2-2.0.so.0");
            return;
        }
        bool complete = true;
#define KB_SDL_LOAD(name)                                                                                      \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(::dlsym(lib, #name));                                       \
    if (!sdl.name && complete) {                                                                               \
        complete = false;                                                                                      \
        error = "SDL2 lacks " #name;                                                                           \
    }
        KB_SDL_FUNCTIONS(KB_SDL_LOAD)
        KB_SDL_LOAD(SDL_GetWindowWMInfo)
#undef KB_SDL_LOAD
        // the library stays loaded for the process: its threads and handlers may outlive any one user
        if (complete) loaded = &sdl;
    });
    AError = error;
    return loaded;
}

void WatchDisplayConnection(const TSDL& ASDL, SDL_Window* AWindow) {
    static std::once_flag once;
    SDL_SysWMinfo info;
    if (!X11InfoOf(ASDL, AWindow, info)) return;
    Display* display = info.info.x11.display;
    std::call_once(once, [display] {
        // libX11 is loaded by SDL already; the exit handler came with libX11 1.7
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!x11) return;
        using TSetIOErrorExit = void (*)(Display*, void (*)(Display*, void*), void*);
        gSetIOError = reinterpret_cast<TSetIOError>(::dlsym(x11, "XSetIOErrorHandler"));
        if (gSetIOError) gPrevious = gSetIOError(&OnIOError);
        gSetError = reinterpret_cast<TSetError>(::dlsym(x11, "XSetErrorHandler"));
        if (gSetError) gPreviousError = gSetError(&OnProtocolError);
        if (auto setExit = reinterpret_cast<TSetIOErrorExit>(::dlsym(x11, "XSetIOErrorExitHandler")))
            setExit(display, &OnIOErrorExit, nullptr);
        ::dlclose(x11);
    });
}

void SetDisplayWindowTitle(const TSDL& ASDL, SDL_Window* AWindow, const std::string& AUtf8) {
    ASDL.SDL_SetWindowTitle(AWindow, AUtf8.c_str());
    SDL_SysWMinfo info;
    if (gLost || !X11InfoOf(ASDL, AWindow, info)) return;
    // SDL writes WM_NAME in the process's locale (Latin-1 at best in the C locale): both names are given as
    // UTF-8, so that window lists and tools that read either show the title as it is
    using TInternAtom = Atom (*)(Display*, const char*, Bool);
    using TChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    static TInternAtom internAtom = nullptr;
    static TChangeProperty changeProperty = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        internAtom = reinterpret_cast<TInternAtom>(X11Function("XInternAtom"));
        changeProperty = reinterpret_cast<TChangeProperty>(X11Function("XChangeProperty"));
    });
    if (!internAtom || !changeProperty) return;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    const Atom utf8 = internAtom(d, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(AUtf8.data());
    const int n = static_cast<int>(AUtf8.size());
    for (const char* name : {"WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"})
        changeProperty(d, w, internAtom(d, name, False), utf8, 8, PropModeReplace, bytes, n);
}

void MendLostButtonRelease(const TSDL& ASDL, SDL_Window* AWindow) {
    const Uint32 held = ASDL.SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK);
    if (!held || gLost || !AWindow) return;
    SDL_SysWMinfo info;
    if (!X11InfoOf(ASDL, AWindow, info)) return;
    using TQueryPointer = Bool (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
    using TSendEvent = Status (*)(Display*, Window, Bool, long, XEvent*);
    using TFlush = int (*)(Display*);
    static TQueryPointer queryPointer = nullptr;
    static TSendEvent sendEvent = nullptr;
    static TFlush flush = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        queryPointer = reinterpret_cast<TQueryPointer>(X11Function("XQueryPointer"));
        sendEvent = reinterpret_cast<TSendEvent>(X11Function("XSendEvent"));
        flush = reinterpret_cast<TFlush>(X11Function("XFlush"));
    });
    if (!queryPointer || !sendEvent || !flush) return;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    if (!queryPointer(d, w, &root, &child, &rootX, &rootY, &x, &y, &state)) return;
    // the server answers after it sent every event before the question: a release it made is on its way
    // ahead of the one sent here, which SDL then takes for no change
    static constexpr struct {
        Uint32 Held;
        unsigned int Button, Down;
    } cButtons[] = {{SDL_BUTTON_LMASK, Button1, Button1Mask},
                    {SDL_BUTTON_MMASK, Button2, Button2Mask},
                    {SDL_BUTTON_RMASK, Button3, Button3Mask}};
    // a button's and a move's event say the same of where the mouse is
    auto placed = [&](auto& AEvent, int AType, unsigned int AState) {
        AEvent.type = AType;
        AEvent.display = d;
        AEvent.window = w;
        AEvent.root = root;
        AEvent.time = CurrentTime;
        AEvent.x = x;
        AEvent.y = y;
        AEvent.x_root = rootX;
        AEvent.y_root = rootY;
        AEvent.state = AState;
        AEvent.same_screen = True;
    };
    bool sent = false;
    for (const auto& b : cButtons) {
        if (!(held & b.Held) || (state & b.Down)) continue;
        XEvent e{};
        placed(e.xbutton, ButtonRelease, state | b.Down);
        e.xbutton.button = b.Button;
        sent = sendEvent(d, w, False, ButtonReleaseMask, &e) != 0 || sent;
    }
    if (sent) {
        // SDL places a button where the mouse last moved: it learns where the mouse is now
        XEvent e{};
        placed(e.xmotion, MotionNotify, state);
        sendEvent(d, w, False, PointerMotionMask, &e);
        flush(d);
    }
}

bool DisplayConnectionLost() { return gLost.load(); }

void ShutdownSessionBus() {
    // SDL 2.26 leaves libdbus's own memory to the process; SDL_Quit has closed its connections already
    // (the handle stays: closing a library while the process ends may finalize others out of turn)
    void* bus = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!bus) return;
    if (auto shutdown = reinterpret_cast<void (*)()>(::dlsym(bus, "dbus_shutdown"))) shutdown();
}

void ForgetDisplayConnection() {
    // Xlib's handler is the process's: it must not point into a module that may be unloaded
    if (gSetIOError) gSetIOError(gPrevious);
    gSetIOError = nullptr;
    if (gSetError) gSetError(gPreviousError);
    gSetError = nullptr;
}
