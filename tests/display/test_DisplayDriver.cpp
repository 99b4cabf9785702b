// The driver's questions in windows: hbdhost --visual with a display and no terminal, answered by a person
// with the mouse; and the display ending while a question waits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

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
        // what a vanished X server leaves behind in its libraries is no leak of ours. Ten frames of a block's
        // making, as the tests keep, and no symbolizer started on the module at the end to name the dynamic
        // loader's blocks that the leak check then lets pass (a second of each start): a leak or a fault shows
        // the module and the offset.
        env.push_back(std::string(ALeaks ? "ASAN_OPTIONS=detect_leaks=1" : "ASAN_OPTIONS=detect_leaks=0") +
                      ":malloc_context_size=10:symbolize=0");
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

namespace {
// The window's place on the screen as xdotool reads it: x, y, width, height.
std::vector<int> Geometry(const std::string& ADisplay, unsigned long AWindow) {
    std::istringstream lines(RunWithDisplay(ADisplay, "xdotool getwindowgeometry --shell " + std::to_string(AWindow)).Out);
    std::map<std::string, int> v;
    std::string line;
    while (std::getline(lines, line))
        if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return {v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
}

// A person at the keyboard: the pointer into the window (without a window manager the keys go to the
// window under it), then the keys.
void Keys(const std::string& ADisplay, unsigned long AWindow, const std::string& AKeys) {
    RunWithDisplay(ADisplay, "xdotool mousemove --window " + std::to_string(AWindow) + " 40 12 sleep 0.1 key --delay 60 " + AKeys);
}

void WaitWindowGone(const std::string& ADisplay, const std::string& ACaption) {
    for (int i = 0; i < 250 && FindShownWindow(ADisplay, ACaption); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The label offered is taken as it is (Enter); then the question whether to overwrite the file: its window, or
// 0 when it does not come.
unsigned long QuestionAfterTheLabel(const std::string& ADisplay) {
    const unsigned long label = WaitForWindow(ADisplay, "Parametre výstupu", 60);
    if (!label) return 0;
    Keys(ADisplay, label, "Return");
    WaitWindowGone(ADisplay, "Parametre výstupu");
    return WaitForWindow(ADisplay, "Potvrdenie", 30);
}

// The question answered No by AKeys: the label asked for again is left with Escape, and the question comes
// again: its window, or 0 when it does not come.
unsigned long QuestionAgainAfterNo(const std::string& ADisplay, unsigned long AQuestion, const std::string& AKeys) {
    Keys(ADisplay, AQuestion, AKeys);
    WaitWindowGone(ADisplay, "Potvrdenie");
    const unsigned long label = WaitForWindow(ADisplay, "Parametre výstupu", 30);
    if (!label) return 0;
    Keys(ADisplay, label, "Escape");
    WaitWindowGone(ADisplay, "Parametre výstupu");
    return WaitForWindow(ADisplay, "Potvrdenie", 30);
}

void WriteOrder(const fs::path& AFile, int APaymentType) {
    WriteText(AFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
                     "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount>"
                     "<CurrencyCode>EUR</CurrencyCode></BankAccount><Rows>"
                     "<Row><PaymentType>" + std::to_string(APaymentType) + "</PaymentType><Amount>12.5</Amount>"
                     "<TargetBankAccount>123/0800</TargetBankAccount><TargetCompany><Name>Šťastný</Name>"
                     "</TargetCompany><ForeignIssue>3</ForeignIssue></Row></Rows></PaymentOrder>");
}
} // namespace

TEST_F(DisplayDriverTest, TheFirstDialogLandsInsideTheScreenOfAnySize) {
    // left by Escape on the one, by Tab to OK, Tab to Storno and Enter on the other: both cancel
    for (const auto& [screen, w, h, keys] : {std::tuple{"1024x768x24", 1024, 768, "Escape"},
                                             std::tuple{"1920x1080x24", 1920, 1080, "Tab Tab Return"}}) {
        TPrivateServer server = StartPrivateServer(screen);
        ASSERT_FALSE(server.Name.empty()) << "no Xvfb";
        const fs::path dir = fDir / screen;
        fs::create_directory(dir);
        THost host(dir, server.Name, Args());
        const unsigned long window = WaitForWindow(server.Name, "Parametre výstupu", 60);
        ASSERT_NE(window, 0u) << host.Err();
        const std::vector<int> g = Geometry(server.Name, window);
        EXPECT_GE(g[0], 0) << screen;
        EXPECT_GE(g[1], 0) << screen;
        EXPECT_LE(g[0] + g[2], w) << screen;
        EXPECT_LE(g[1] + g[3], h) << screen;
        // in the middle of that screen, with its buttons on it
        EXPECT_LE(std::abs(g[0] + g[2] / 2 - w / 2), 1) << screen;
        EXPECT_TRUE(host.Shows("Parametre výstupu", "Storno"));
        std::istringstream lines(ReadAll(dir / "trace"));
        std::string line;
        int buttons = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string window, cls, caption;
            int x, y, cw, ch;
            std::getline(fields, window, '\t');
            std::getline(fields, cls, '\t');
            std::getline(fields, caption, '\t');
            fields >> x >> y >> cw >> ch;
            if (caption != "OK" && caption != "Storno") continue;
            ++buttons;
            EXPECT_TRUE(x >= 0 && y >= 0 && x + cw <= w && y + ch <= h) << screen << " " << line;
        }
        EXPECT_EQ(buttons, 2) << screen;
        Keys(server.Name, window, keys);
        EXPECT_EQ(host.Wait(), 1) << host.Err();
        EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    }
    ExpectUntouched();
}

TEST_F(DisplayDriverTest, TheLabelAndThePaymentTypeAreAnsweredWithTheKeyboard) {
    const std::string display = TestDisplay();
    WriteOrder(fOrder, 0); // the rows leave the type open: the driver asks for it
    THost host(fDir, display, Args());
    // the label as offered: Enter in its edit is the dialog's OK
    unsigned long w = WaitForWindow(display, "Parametre výstupu", 60);
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Return");
    WaitWindowGone(display, "Parametre výstupu");
    // the choice opens on its checked button: Down checks the foreign one, Enter confirms it
    w = WaitForWindow(display, "Voľba typu príkazu", 30);
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Down Return");
    WaitWindowGone(display, "Voľba typu príkazu");
    // the message of the written file: Enter is its OK
    w = WaitForWindow(display, "KelvaraBank", 30);
    ASSERT_NE(w, 0u) << host.Err();
    EXPECT_TRUE(host.Shows("KelvaraBank", "0ZKB"));
    Keys(display, w, "Return");
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    // the foreign payments' file is written; the local ones' files are as they were
    int foreign = 0;
    for (const auto& e : fs::directory_iterator(fOut)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("0Z", 0) == 0) ++foreign;
        else EXPECT_EQ(ReadAll(e.path()), "old") << name;
    }
    EXPECT_EQ(foreign, 1);
}

TEST_F(DisplayDriverTest, TheOverwriteQuestionIsAnsweredByItsAcceleratorAndEscape) {
    const std::string display = TestDisplay();
    THost host(fDir, display, Args());
    unsigned long w = WaitForWindow(display, "Parametre výstupu", 60);
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Return");
    WaitWindowGone(display, "Parametre výstupu");
    // "No" by its accelerator: another name is asked for; Escape leaves it
    w = WaitForWindow(display, "Potvrdenie", 30);
    ASSERT_NE(w, 0u) << host.Err();
    // the question again: Escape is its Cancel, and the run ends without writing
    w = QuestionAgainAfterNo(display, w, "alt+n");
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Escape");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    ExpectUntouched();
}

TEST_F(DisplayDriverTest, TheDriversMessageIsClosedBySpaceKeypadEnterAndEscape) {
    const std::string display = TestDisplay();
    for (const char* key : {"space", "KP_Enter", "Escape"}) {
        const fs::path dir = fDir / key;
        fs::create_directory(dir);
        // an export folder that is not there: the driver says so in a box with OK alone
        THost host(dir, display,
                   {"--set", "ExportPath=" + (fDir / "missing").string(), "--visual", "export", fOrder.string()});
        const unsigned long w = WaitForWindow(display, "Chyba", 60);
        ASSERT_NE(w, 0u) << host.Err();
        Keys(display, w, key);
        EXPECT_EQ(host.Wait(), 1) << key << host.Err();
        EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    }
    ExpectUntouched();
}

TEST_F(DisplayDriverTest, TheStatementFileIsChosenOrLeftWithTheKeyboard) {
    const std::string display = TestDisplay();
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    // two statements of 38 columns: own account, date, amount and kind
    for (const char* name : {"s.txt", "t.txt"}) {
        std::vector<std::string> f(38);
        f[1] = "2000145399";
        f[7] = "17.05.2026";
        f[22] = name[0] == 's' ? "25" : "30";
        f[37] = "FEE";
        std::string line;
        for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
        WriteText(in / name, line + "\r\n");
    }
    for (const char* key : {"Escape", "Return"}) {
        const fs::path dir = fDir / key, out = dir / "out.xml";
        fs::create_directory(dir);
        THost host(dir, display, {"--set", "ImportPath=" + in.string(), "--visual", "import", out.string()});
        const unsigned long w = WaitForWindow(display, "Vyberte, prosím, súbor výpisu", 60);
        ASSERT_NE(w, 0u) << host.Err();
        // the list has the focus: Escape leaves the dialog, Enter takes the file under the cursor
        Keys(display, w, key);
        const bool chosen = std::string(key) == "Return";
        EXPECT_EQ(host.Wait(), chosen ? 0 : 1) << key << host.Err();
        EXPECT_EQ(fs::exists(out), chosen) << key;
        EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
        // the framework's traces (the wait window's "WaitWinForm.FormCreate: ...") go to its logs
        EXPECT_EQ(host.Err().find("FormCreate"), std::string::npos) << host.Err();
    }
}

namespace {
// The controls of a window as the trace names them: class, caption and rectangle on the screen.
struct TTraced {
    std::string Class, Caption;
    int X = 0, Y = 0, W = 0, H = 0;
};
std::vector<TTraced> Traced(const fs::path& ATrace, const std::string& AWindow) {
    std::vector<TTraced> found;
    std::istringstream lines(ReadAll(ATrace));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string window;
        TTraced t;
        std::getline(fields, window, '\t');
        std::getline(fields, t.Class, '\t');
        std::getline(fields, t.Caption, '\t');
        fields >> t.X >> t.Y >> t.W >> t.H;
        if (window == AWindow) found.push_back(t);
    }
    return found;
}
} // namespace

// The hint under the payment-type choice keeps a margin on its right as on its left: its text never touches
// the border of its panel.
TEST_F(DisplayDriverTest, TheChoicesHintKeepsAMarginOnItsRight) {
    const std::string display = TestDisplay();
    WriteOrder(fOrder, 0); // the rows leave the type open: the driver asks for it
    THost host(fDir, display, Args());
    unsigned long w = WaitForWindow(display, "Parametre výstupu", 60);
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Return");
    WaitWindowGone(display, "Parametre výstupu");
    const std::string caption = "Voľba typu príkazu";
    w = WaitForWindow(display, caption, 30);
    ASSERT_NE(w, 0u) << host.Err();
    ASSERT_TRUE(host.Shows(caption, "Pre platby, na ktorých"));
    std::vector<TTraced> controls = Traced(fDir / "trace", caption);
    const auto hint = std::find_if(controls.begin(), controls.end(), [](const TTraced& c) {
        return c.Caption.rfind("Pre platby, na ktorých", 0) == 0;
    });
    ASSERT_NE(hint, controls.end());
    // the smallest panel around the hint is the one it lies in
    const TTraced* panel = nullptr;
    for (const TTraced& c : controls)
        if (c.Class.find("Panel") != std::string::npos && c.X <= hint->X && c.Y <= hint->Y &&
            c.X + c.W >= hint->X + hint->W && c.Y + c.H >= hint->Y + hint->H &&
            (!panel || c.W * c.H < panel->W * panel->H))
            panel = &c;
    ASSERT_NE(panel, nullptr);
    const int left = hint->X - panel->X;
    const int right = panel->X + panel->W - (hint->X + hint->W);
    EXPECT_GE(left, 4);
    EXPECT_GE(right, left) << "left " << left << ", right " << right;
    Keys(display, w, "Escape");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    ExpectUntouched();
}

// The list's navigator shows where each button moves, and resting the pointer on a button tells its name
// in a hint, as a person finds them out.
TEST_F(DisplayDriverTest, TheStatementListsNavigatorButtonsTellTheirNamesInHints) {
    const std::string display = TestDisplay();
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    for (const char* name : {"s.txt", "t.txt"}) {
        std::vector<std::string> f(38);
        f[1] = "2000145399";
        f[7] = "17.05.2026";
        f[22] = "25";
        f[37] = "FEE";
        std::string line;
        for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
        WriteText(in / name, line + "\r\n");
    }
    const std::string caption = "Vyberte, prosím, súbor výpisu";
    THost host(fDir, display, {"--set", "ImportPath=" + in.string(), "--visual", "import", (fDir / "out.xml").string()});
    const unsigned long w = WaitForWindow(display, caption, 60);
    ASSERT_NE(w, 0u) << host.Err();
    std::vector<TTraced> buttons;
    for (int t = 0; t < 250 && buttons.empty(); ++t) {
        for (const TTraced& c : Traced(fDir / "trace", caption))
            if (c.Class == "TQxNavButton") buttons.push_back(c);
        if (buttons.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(buttons.begin(), buttons.end(), [](const TTraced& a, const TTraced& b) { return a.X < b.X; });
    // from the left: prior, next, first, last, then find
    const std::vector<std::string> hints{"Predchádzajúci", "Ďalší", "Prvý", "Posledný", "Hľadať (Ctrl+F)"};
    ASSERT_EQ(buttons.size(), hints.size());
    for (size_t i = 0; i < hints.size(); ++i) {
        SCOPED_TRACE(hints[i]);
        RunWithDisplay(display, "xdotool mousemove " + std::to_string(buttons[i].X + buttons[i].W / 2) + " " +
                                    std::to_string(buttons[i].Y + buttons[i].H / 2));
        unsigned long hint = 0;
        for (int t = 0; t < 150 && !hint; ++t) {
            hint = FindShownWindow(display, hints[i]);
            if (!hint) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(hint, 0u) << "no hint within 3 s";
        // under the pointer, and gone when the pointer leaves for the list
        const std::vector<int> g = Geometry(display, hint);
        EXPECT_LE(std::abs(g[0] - (buttons[i].X + buttons[i].W / 2)), buttons[i].W) << g[0];
        EXPECT_GT(g[1], buttons[i].Y);
        if (const char* shot = std::getenv("KB_TEST_SCREENSHOT"); shot && i == 2)
            RunWithDisplay(display, "xwd -root -silent -out " + std::string(shot));
        RunWithDisplay(display, "xdotool mousemove --window " + std::to_string(w) + " 60 60");
        for (int t = 0; t < 100 && FindShownWindow(display, hints[i]); ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(FindShownWindow(display, hints[i]), 0u);
    }
    Keys(display, w, "Escape");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
}

// The overwrite question from the keyboard: "a" and Alt+A press "Áno" (whose letter has an accent on the
// button), the arrows move between the buttons and Enter presses the one reached.
TEST_F(DisplayDriverTest, TheOverwriteQuestionTakesTheAccentlessLetterAndTheArrows) {
    const std::string display = TestDisplay();
    for (const char* key : {"a", "alt+a"}) {
        SCOPED_TRACE(key);
        const fs::path dir = fDir / key, out = dir / "out";
        fs::create_directories(out);
        for (int d = 0; d < 2; ++d) WriteText(out / ("0TKB" + MonthDay(d) + ".CSV"), "old");
        THost host(dir, display, {"--set", "ExportPath=" + out.string(), "--set", "FileNaming=KB", "--visual", "export",
                                  fOrder.string()});
        unsigned long w = QuestionAfterTheLabel(display);
        ASSERT_NE(w, 0u) << host.Err();
        Keys(display, w, key);
        // asked once more when the file is made, under the program's name
        w = WaitForWindow(display, "hbdhost", 30);
        ASSERT_NE(w, 0u) << host.Err();
        Keys(display, w, key);
        // replaced: the driver tells which file it wrote
        w = WaitForWindow(display, "KelvaraBank", 30);
        ASSERT_NE(w, 0u) << host.Err();
        Keys(display, w, "Return");
        EXPECT_EQ(host.Wait(), 0) << host.Err();
        int replaced = 0;
        for (const auto& e : fs::directory_iterator(out)) replaced += ReadAll(e.path()) != "old";
        EXPECT_EQ(replaced, 1);
    }
    // "Nie" has the focus: Left reaches "Áno", Right "Nie" again, whose Enter asks for another name (left
    // with Escape); on the question again Left, Left goes round from "Áno" to "Viac", one more to "Storno",
    // and Enter cancels the run
    THost host(fDir, display, Args());
    unsigned long w = QuestionAfterTheLabel(display);
    ASSERT_NE(w, 0u) << host.Err();
    w = QuestionAgainAfterNo(display, w, "Left Right Return");
    ASSERT_NE(w, 0u) << host.Err();
    Keys(display, w, "Left Left Left Return");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    ExpectUntouched();
}

// "Viac" unfolds the details: the box grows, and stays in the middle of the screen where it was shown.
TEST_F(DisplayDriverTest, TheQuestionStaysInTheMiddleAfterItsDetailsUnfold) {
    const std::string display = TestDisplay();
    std::istringstream screen(RunWithDisplay(display, "xdotool getdisplaygeometry").Out);
    int sw = 0, sh = 0;
    screen >> sw >> sh;
    ASSERT_GT(sw, 0);
    THost host(fDir, display, Args());
    unsigned long w = QuestionAfterTheLabel(display);
    ASSERT_NE(w, 0u) << host.Err();
    const std::vector<int> before = Geometry(display, w);
    host.Click(display, "Potvrdenie", "Viac", true);
    std::vector<int> after = before;
    for (int t = 0; t < 250 && after == before; ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = Geometry(display, w);
    }
    EXPECT_GT(after[3], before[3]) << "the details did not unfold";
    for (const std::vector<int>& g : {before, after}) {
        EXPECT_LE(std::abs(g[0] + g[2] / 2 - sw / 2), 1) << g[0] << " " << g[2];
        EXPECT_LE(std::abs(g[1] + g[3] / 2 - sh / 2), 1) << g[1] << " " << g[3];
    }
    Keys(display, w, "Escape");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
    ExpectUntouched();
}

// A visual import (RunVisual=A given as an extra property, as --visual) from a folder without statement
// files: the file selection says that there is nothing to choose, and its OK tells the person so before the
// run ends without a statement.
TEST_F(DisplayDriverTest, AnImportFolderWithoutStatementsIsToldInTheFileSelection) {
    const std::string display = TestDisplay();
    const fs::path in = fDir / "in", out = fDir / "o.xml";
    fs::create_directory(in);
    WriteText(in / "other.dat", "x");
    const std::string caption = "Vyberte, prosím, súbor výpisu";
    THost host(fDir, display,
               {"--set", "ImportPath=" + in.string(), "--extra", "RunVisual=A", "import", out.string()});
    EXPECT_TRUE(host.Shows(caption, "V zložke " + in.string() + "/ nie je žiadny súbor *.TXT."))
        << host.Err();
    host.Click(display, caption, "&OK", true);
    EXPECT_TRUE(host.Shows(caption, "Nebol vybraný žiadny súbor.")) << host.Err();
    host.Click(display, caption, "OK");
    EXPECT_EQ(host.Wait(), 1) << host.Err();
    EXPECT_NE(host.Err().find("the driver's questions go to windows on display"), std::string::npos)
        << host.Err();
    EXPECT_NE(host.Err().find("the driver produced no statement"), std::string::npos) << host.Err();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(host.Err().find("Sanitizer"), std::string::npos) << host.Err();
}
