/*
 * Provides the X server and the person of the display tests: finds or starts the server, runs
 * shell commands against it and turns clicks and keys into xdotool calls. TestDisplay settles the
 * server's name once and exports it to the process, and the clicks and keys ask it for that name.
 * The actions run on the TPerson's thread, so what they want to know of a form goes through
 * OnUiThread to the main thread, which has to be running its loop.
 */
#include "DisplayPerson.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/vcl/Forms.h"

extern char** environ;

// SDL2 opens the session bus for input methods; libdbus keeps one block of its connection set-up for the
// life of the process, out of our reach (see lsan.supp, which the hosts started by the tests get).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Xvfb on a display number of its own choosing (-displayfd), ready when it has written the number.
TPrivateServer Spawn(const std::string& AScreen = "1280x800x24") {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", AScreen.c_str(), "-nolisten", "tcp", nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child must not hold the read end. Once the parent has closed its own write end, an Xvfb
    // that dies early leaves no writer, and the read loop ends instead of waiting for ever.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    TPrivateServer s;
    if (rc != 0) {
        ::close(fds[0]);
        return s;
    }
    s.Pid = pid;
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // Xvfb ended without writing a number; Stop still has to collect the finished process.
    if (number.empty()) {
        s.Stop();
        return s;
    }
    s.Name = ":" + number;
    // With "99" read, the name is ":99". If no connection succeeds within 20 seconds the name is
    // cleared, so an empty Name is the callers' sign of failure.
    if (!WaitForServer(s.Name, 20)) {
        s.Stop();
        s.Name.clear();
    }
    return s;
}

} // namespace

void TPrivateServer::Stop() {
    // A moved-from or stopped server holds Pid 0, so Stop can be called again; without this test
    // kill(0) would signal the whole process group.
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    int status;
    ::waitpid(Pid, &status, 0);
    Pid = 0;
}

TPrivateServer StartPrivateServer() { return Spawn(); }
TPrivateServer StartPrivateServer(const std::string& AScreen) { return Spawn(AScreen); }

std::string TestDisplay() {
    static std::once_flag once;
    static std::string name;
    static TPrivateServer own;
    std::call_once(once, [] {
        const char* given = std::getenv("KB_TEST_DISPLAY");
        if (given && *given) name = given;
        else {
            own = Spawn();
            // Stays empty when no server started, which the fixture's SetUp turns into a failure.
            name = own.Name;
        }
        ::setenv("DISPLAY", name.c_str(), 1);
        ::setenv("KB_DISPLAY", "1", 1);
    });
    return name;
}

TCommandResult RunWithDisplay(const std::string& ADisplay, const std::string& ACommand) {
    TCommandResult r;
    // The assignment reaches only the first command of the line: in a pipe the later ones keep the
    // process's own DISPLAY.
    const std::string cmd = "DISPLAY=" + ADisplay + " " + ACommand;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    const int status = ::pclose(p);
    // A command ended by a signal gives -1, the same as one that popen could not start.
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = Trim(r.Out);
    return r;
}

unsigned long FindShownWindow(const std::string& ADisplay, const std::string& AName);

unsigned long WaitForWindow(const std::string& ADisplay, const std::string& ACaption, int ASeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
    while (std::chrono::steady_clock::now() < until) {
        if (unsigned long w = FindShownWindow(ADisplay, ACaption)) {
            // shown, and painted by now: the first picture follows the window within a loop's turn
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

TRect ControlOnScreen(const String& AFormCaption, const String& AControlName) {
    return OnUiThread([&] {
        for (Integer i = 0; i < Screen()->FormCount(); ++i) {
            TCustomForm* f = Screen()->Forms(i);
            if (!f->Visible() || f->Caption() != AFormCaption) continue;
            auto* c = dynamic_cast<TControl*>(f->FindComponent(AControlName));
            if (!c || !c->Parent()) return TRect();
            // Left and Top count from the parent's client corner, so the parent does the
            // conversion, not the control.
            const TPoint p = c->Parent()->ClientToScreen(TPoint(c->Left(), c->Top()));
            return Bounds(p.X, p.Y, c->Width(), c->Height());
        }
        return TRect();
    });
}

void ClickAt(const TRect& ARect) {
    const TPoint c = CenterPoint(ARect);
    RunWithDisplay(TestDisplay(), "xdotool mousemove " + std::to_string(c.X) + " " + std::to_string(c.Y) +
                                      " sleep 0.05 click 1");
}

bool TypeOnKeyboard(const std::string& ADisplay, const std::string& AText);

void TypeText(const std::string& AText) {
    if (!TypeOnKeyboard(TestDisplay(), AText)) throw std::runtime_error("the keyboard could not type the text");
}

void PressKeys(const std::string& AKeys) { RunWithDisplay(TestDisplay(), "xdotool key --delay 20 " + AKeys); }

TPerson::TPerson(std::function<void()> AActions)
    : fThread([this, AActions] {
          try {
              AActions();
          } catch (const std::exception& e) {
              fFailure = e.what();
          } catch (...) {
              fFailure = "the person's actions failed";
          }
      }) {}

TPerson::~TPerson() {
    if (fThread.joinable()) fThread.join();
}
