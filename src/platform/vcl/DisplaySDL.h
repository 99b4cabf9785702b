// The binding to SDL2, loaded at run time (libSDL2-2.0.so.0): the module links no display library, so it
// loads and runs on machines without one. Only the display layer includes this header.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#define KB_SDL_FUNCTIONS(X)                                                                                    \
    X(SDL_Init) X(SDL_Quit) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_SetHint) X(SDL_GetCurrentVideoDriver)               \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowTitle) X(SDL_SetWindowPosition)                    \
    X(SDL_SetWindowSize) X(SDL_GetWindowID) X(SDL_ShowWindow) X(SDL_RaiseWindow) X(SDL_GetWindowSurface)      \
    X(SDL_UpdateWindowSurfaceRects) X(SDL_SetWindowHitTest) X(SDL_SetWindowModalFor)                          \
    X(SDL_SetWindowInputFocus) X(SDL_WaitEventTimeout) X(SDL_PollEvent) X(SDL_PushEvent) X(SDL_RegisterEvents) \
    X(SDL_StartTextInput) X(SDL_GetNumVideoDisplays) X(SDL_GetDisplayBounds) X(SDL_GetDisplayUsableBounds)   \
    X(SDL_GetDisplayDPI) X(SDL_CreateSystemCursor) X(SDL_SetCursor) X(SDL_SetClipboardText)                   \
    X(SDL_GetClipboardText) X(SDL_HasClipboardText) X(SDL_free) X(SDL_ConvertPixels) X(SDL_CaptureMouse)     \
    X(SDL_GetVersion) X(SDL_GetGlobalMouseState) X(SDL_PumpEvents) X(SDL_PeepEvents) X(SDL_GetMouseState)

struct TSDL {
#define KB_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    KB_SDL_FUNCTIONS(KB_SDL_MEMBER)
#undef KB_SDL_MEMBER
    // declared by SDL_syswm.h, which brings X11's headers with it
    SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window*, struct SDL_SysWMinfo*) = nullptr;
};

// The library's functions, or nullptr with the reason in AError (no library, a function missing).
const TSDL* LoadSDL(std::string& AError);

// Watches the X11 connection behind a window: when the server goes away, Xlib tells us instead of ending
// the process, and DisplayConnectionLost answers true from then on. Nothing to do on other drivers.
void WatchDisplayConnection(const TSDL& ASDL, SDL_Window* AWindow);
bool DisplayConnectionLost();
// Sets a window's title, UTF-8 in every name the window system keeps for it.
void SetDisplayWindowTitle(const TSDL& ASDL, SDL_Window* AWindow, const std::string& AUtf8);
// SDL counts a button as held until it reads its release, and drops a press of a button it counts as held.
// A release the X server sent to a window destroyed before SDL read it (a popup closed by the press) never
// comes: the next press would be lost. When the server says that a button SDL holds is up, AWindow (one of
// ours, shown) is sent that release. Nothing to do on other drivers.
void MendLostButtonRelease(const TSDL& ASDL, SDL_Window* AWindow);
// Gives Xlib its handler back (before the display is closed).
void ForgetDisplayConnection();
// After SDL_Quit: gives back what the session bus library keeps for the process (SDL opened it).
void ShutdownSessionBus();
