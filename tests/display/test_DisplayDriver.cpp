// The driver's questions in windows: hbdhost --visual with a display and no terminal, answered by a person
// with the mouse; and the display ending while a question waits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DisplayPerson.h"
#include "TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;

unsigned long FindShownWindow(const std::string& ADisplay, const std::string& AName);

namespace {

// hbdhost running on a display, its standard input not a terminal (as from a desktop launcher).
class THost {
public:
    THost(const fs::path& ADir, const std::string& ADisplay, std::vector<std::string> AArgs, bool ALeaks = true)
        : fDir(ADir) {
        std::vector<std::string> args{KB_HBDHOST_PATH, "--module", KB_MODULE_PATH};
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 &&
                std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + ADisplay);
        env.push_back("KB_DISPLAY=1");
        env.push_back("KB_DISPLAY_TRACE=" + (ADir / "trace").string());
        // what a vanished X server leaves behind in its libraries is no leak of ours
        env.push_back(ALeaks ? "ASAN_OPTIONS=detect_leaks=1" : "ASAN_OPTIONS=detect_leaks=0");
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KB_DISPLAY_LSAN);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (ADir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (ADir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~THost() { Wait(); }

    // The exit code (128 + signal when it was killed); a host that never ends is ended after a while.
    int Wait() {
        if (fPid <= 0) return fExit;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (::waitpid(fPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(fPid, SIGKILL);
                ::waitpid(fPid, &status, 0);
                ADD_FAILURE() << "hbdhost waited for an answer that never came";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fPid = 0;
        fExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return fExit;
    }
    std::string Err() const { return ReadAll(fDir / "stderr"); }

    // Waits until a control of a window with this caption shows a text with this part (true), or not.
    bool Shows(const std::string& AWindow, const std::string& APart) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::istringstream lines(ReadAll(fDir / "trace"));
            std::string line;
            while (std::getline(lines, line))
                if (line.rfind(AWindow + "\t", 0) == 0 && line.find(APart) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the next window with this caption that has a control with this caption, and clicks it;
    // AStays: the window stays (the click changes it), else the next one of the caption is waited for.
    void Click(const std::string& ADisplay, const std::string& AWindow, const std::string& AControl,
               bool AStays = false) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            std::istringstream lines(ReadAll(fDir / "trace"));
            std::string line;
            size_t n = 0;
            while (std::getline(lines, line)) {
                if (n++ < fTraced) continue;
                std::istringstream fields(line);
                std::string window, cls, caption;
                int x, y, w, h;
                std::getline(fields, window, '\t');
                std::getline(fields, cls, '\t');
                std::getline(fields, caption, '\t');
                fields >> x >> y >> w >> h;
                if (window != AWindow || caption != AControl) continue;
                fTraced = n;
                if (!WaitForWindow(ADisplay, AWindow)) throw std::runtime_error(AWindow + " never showed");
                RunWithDisplay(ADisplay, "xdotool mousemove " + std::to_string(x + w / 2) + " " +
                                             std::to_string(y + h / 2) + " sleep 0.05 click 1");
                if (AStays) return;
                // the next question may have the same caption: wait until this one is gone
                const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (FindShownWindow(ADisplay, AWindow) && std::chrono::steady_clock::now() < gone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("no window \"" + AWindow + "\" with \"" + AControl + "\"");
    }

private:
    fs::path fDir;
    pid_t fPid = 0;
    int fExit = -1;
    size_t fTraced = 0;
};

class DisplayDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/display-driver-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fDir = pattern;
        fOut = fDir / "out";
        fs::create_directory(fOut);
        fOrder = fDir / "order.xml";
        WriteText(fOrder, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
                          "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount>"
                          "<CurrencyCode>EUR</CurrencyCode></BankAccount><Rows>"
                          "<Row><PaymentType>1</PaymentType><Amount>12.5</Amount><TargetBankAccount>123/0800"
                          "</TargetBankAccount><TargetCompany><Name>Šťastný</Name></TargetCompany></Row>"
                          "</Rows></PaymentOrder>");
        // the file the run would write exists already (today's name, and tomorrow's for a run at midnight)
        for (int d = 0; d < 2; ++d) WriteText(fOut / ("0TKB" + MonthDay(d) + ".CSV"), "old");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }
    std::vector<std::string> Args() const {
        return {"--set", "ExportPath=" + fOut.string(), "--set", "FileNaming=KB", "--visual", "export", fOrder.string()};
    }
    // Every file of the output folder holds what it held before the run.
    void ExpectUntouched() {
        int files = 0;
        for (const auto& e : fs::directory_iterator(fOut)) {
            ++files;
            EXPECT_EQ(ReadAll(e.path()), "old") << e.path();
        }
        EXPECT_EQ(files, 2);
    }
    fs::path fDir, fOut, fOrder;
};

} // namespace

TEST_F(DisplayDriverTest, TheOverwriteQuestionAnsweredNoByAClickLeavesTheFileUntouched) {
    const std::string display = TestDisplay();
    THost host(fDir, display, Args());
    // the label as offered; "No" to the overwrite; no other name; then the question again, cancelled
    host.Click(display, "Parametre výstupu", "OK");
    // which file: in the question's own text, before any details are opened (an export may ask twice)
    EXPECT_TRUE(host.Shows("Potvrdenie", "prepísaný?") &&
                (host.Shows("Potvrdenie", (fOut / ("0TKB" + MonthDay(0) + ".CSV")).string()) ||
                 host.Shows("Potvrdenie", (fOut / ("0TKB" + MonthDay(1) + ".CSV")).string())));
    // and in the box's details
    host.Click(display, "Potvrdenie", "Viac", true);
    EXPECT_TRUE(host.Shows("Potvrdenie", (fOut / ("0TKB" + MonthDay(0) + ".CSV")).string()) ||
                host.Shows("Potvrdenie", (fOut / ("0TKB" + MonthDay(1) + ".CSV")).string()));
    host.Click(display, "Potvrdenie", "&Nie");
    host.Click(display, "Parametre výstupu", "Storno");
    host.Click(display, "Potvrdenie", "&Storno");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_NE(host.Err().find("the driver's questions go to windows on display"), std::string::npos) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    ExpectUntouched();
}

TEST_F(DisplayDriverTest, TheDisplayEndingDuringAQuestionCancelsIt) {
    TPrivateServer server = StartPrivateServer();
    ASSERT_FALSE(server.Name.empty()) << "no Xvfb";
    THost host(fDir, server.Name, Args(), false);
    // the module starts slowly under the sanitizers on a busy machine: a generous bound
    ASSERT_NE(WaitForWindow(server.Name, "Parametre výstupu", 60), 0u) << host.Err();
    server.Stop();
    const int exit = host.Wait();
    EXPECT_EQ(exit, 1) << host.Err();
    // told in the driver's language, as its other messages
    EXPECT_NE(host.Err().find("Spojenie s obrazovkou sa prerušilo, kým okno \"Parametre výstupu\" čakalo na odpoveď"),
              std::string::npos)
        << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    ExpectUntouched();
}
