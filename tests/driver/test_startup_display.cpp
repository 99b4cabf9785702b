// The module's start-up in a process on a real display (a private Xvfb of a given resolution): new fonts and
// forms start with the default font scaled to the display's dots per inch, before anything asks the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ModuleStartupFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

extern char** environ;

namespace {

// The child's display: set by the parent for the child's whole life.
constexpr const char* cChildDisplay = "KB_TEST_STARTUP_DISPLAY";

// Xvfb of this many dots per inch on a display number of its own choosing (-displayfd), stopped at the end.
class TDpiServer {
public:
    explicit TDpiServer(int ADpi) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]), dpi = std::to_string(ADpi);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-dpi", dpi.c_str(),
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawnp(&fPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char c;
        while (fPid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') fName += c;
        ::close(fds[0]);
        if (!fName.empty()) fName.insert(0, ":");
    }
    ~TDpiServer() {
        if (fPid <= 0) return;
        ::kill(fPid, SIGTERM);
        int status;
        ::waitpid(fPid, &status, 0);
    }
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = 0;
    std::string fName;
};

// In the child, after the fixture's start-up of the module's units: what a new font and a new form start with.
void ReportDefaultFont() {
    TFont font;
    auto form = std::make_unique<TForm>(nullptr);
    std::fprintf(stderr, "font %s %d form %d\n", ToUtf8(font.Name()).c_str(), int(font.Height()),
                 int(form->Font()->Height()));
    form.reset();
    // without the exit handlers: the display's libraries keep what they keep for the process
    std::_Exit(0);
}

} // namespace

TEST_F(ModuleStartupTest, NewFontsStartScaledToTheDisplayTheModuleStartsOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool child = std::getenv(cChildDisplay) != nullptr;
    for (const auto& [dpi, expected] : {std::pair{96, "font Tahoma -11 form -11"}, std::pair{144, "font Tahoma -17 form -17"}}) {
        // the parent starts the display; the child, started afresh with the parent's environment, runs on it
        std::unique_ptr<TDpiServer> server;
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        if (!child) {
            server = std::make_unique<TDpiServer>(dpi);
            ASSERT_FALSE(server->Name().empty()) << "no Xvfb";
            // Xvfb's RandR output has no physical size: the display's DPI comes from the core screen's
            for (const auto& [name, value] : {std::pair<const char*, std::string>{cChildDisplay, server->Name()},
                                              {"DISPLAY", server->Name()}, {"KB_DISPLAY", "1"},
                                              {"SDL_VIDEO_X11_XRANDR", "0"}}) {
                const char* old = std::getenv(name);
                saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
                ::setenv(name, value.c_str(), 1);
            }
        }
        EXPECT_EXIT(ReportDefaultFont(), ::testing::ExitedWithCode(0), expected) << dpi;
        for (const auto& [name, old] : saved)
            old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str());
    }
}
