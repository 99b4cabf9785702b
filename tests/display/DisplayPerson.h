// A person at a real X server (Xvfb): the display tests drive the library's windows with xdotool, as
// someone with a mouse and a keyboard would, from a second thread while the main thread runs the loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/vcl/Display.h"

// The X server of the tests: KB_TEST_DISPLAY (scripts/test.sh starts one for the run), else one started
// for this process and stopped at its end. DISPLAY is set for this process only.
std::string TestDisplay();
// Starts a private Xvfb (for tests that end it); its display name and process id.
struct TPrivateServer {
    std::string Name;
    pid_t Pid = 0;
    TPrivateServer() = default;
    TPrivateServer(TPrivateServer&& AOther) noexcept : Name(AOther.Name), Pid(AOther.Pid) { AOther.Pid = 0; }
    TPrivateServer& operator=(TPrivateServer&& AOther) noexcept {
        Stop();
        Name = AOther.Name;
        Pid = AOther.Pid;
        AOther.Pid = 0;
        return *this;
    }
    void Stop();
    ~TPrivateServer() { Stop(); }
};
TPrivateServer StartPrivateServer();
// ... with a screen of this size ("1024x768x24").
TPrivateServer StartPrivateServer(const std::string& AScreen);

// Runs a shell command with DISPLAY set; its standard output (trimmed) and exit status.
struct TCommandResult {
    int Status = -1;
    std::string Out;
};
TCommandResult RunWithDisplay(const std::string& ADisplay, const std::string& ACommand);

// The X window shown under this caption (xdotool search --sync), 0 when none shows within the time.
unsigned long WaitForWindow(const std::string& ADisplay, const std::string& ACaption, int ASeconds = 10);
// Whether the X server takes a connection within the time (a busy machine may keep a new one waiting).
bool WaitForServer(const std::string& ADisplay, int ASeconds);
// Sends the window manager's close (WM_DELETE_WINDOW) to the window.
void CloseAsWindowManager(const std::string& ADisplay, unsigned long AWindow);

// On the UI thread (the one running the modal loop) while a person acts on another.
template <class F> auto OnUiThread(F&& AFunc) {
    decltype(AFunc()) result{};
    SynchronizeCall([&] { result = AFunc(); });
    return result;
}

// The screen rectangle of a named control on the visible form with this caption (empty when none).
TRect ControlOnScreen(const String& AFormCaption, const String& AControlName);
// The person's actions: move there and click the left button; type text; press keys ("alt+n", "Return").
void ClickAt(const TRect& ARect);
void TypeText(const std::string& AText);
void PressKeys(const std::string& AKeys);

// A person acting on another thread while the test's main thread runs the loop; joined at the end.
class TPerson {
public:
    explicit TPerson(std::function<void()> AActions);
    ~TPerson();
    // Any failure of the person's actions, for the test to report.
    std::string Failure() const { return fFailure; }

private:
    std::thread fThread;
    std::string fFailure;
};
