// The command-line host run as a child process, as a user runs it: exit codes and what it prints.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

std::string ReadAll(const fs::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HbdHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/hbdhost-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fDir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }

    // Runs hbdhost with the arguments; stdin is /dev/null, so nobody can answer a question.
    TRun Run(std::vector<std::string> AArgs, bool AWithModule = true) {
        std::vector<std::string> args{KB_HBDHOST_PATH};
        if (AWithModule) {
            args.push_back("--module");
            args.push_back(KB_MODULE_PATH);
        }
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = fDir / "stdout", err = fDir / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        TRun run;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return run;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }

    // Runs hbdhost with a terminal as its stdin, on which AAnswers are already typed, and a Slovak locale.
    TRun RunAnswering(std::vector<std::string> AArgs, const std::string& AAnswers) {
        TRun run;
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo terminal";
            if (master >= 0) ::close(master);
            return run;
        }
        const std::string slave = ::ptsname(master);
        const int slaveFd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        ::tcgetattr(slaveFd, &mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slaveFd, TCSANOW, &mode);
        // the answers wait in the terminal's input, one line each
        EXPECT_EQ(::write(master, AAnswers.data(), AAnswers.size()), static_cast<ssize_t>(AAnswers.size()));

        std::vector<std::string> args{KB_HBDHOST_PATH, "--module", KB_MODULE_PATH};
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
        env.emplace_back("LC_ALL=sk_SK.UTF-8");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const fs::path out = fDir / "stdout", err = fDir / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc == 0) {
            // a question nobody answers would wait for ever: end the host after a generous while
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    ADD_FAILURE() << "hbdhost waited for an answer that never came";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            ADD_FAILURE() << "cannot start " << argv[0];
        }
        ::close(slaveFd);
        ::close(master);
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }

    fs::path fDir;
};

// Month and day of today (+ ADays), as the module names its payment files.
std::string MonthDay(int ADays) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_mday += ADays;
    t.tm_hour = 12;
    std::mktime(&t);
    char buffer[8];
    std::strftime(buffer, sizeof buffer, "%m%d", &t);
    return buffer;
}

void WriteText(const fs::path& APath, const std::string& AText) { std::ofstream(APath, std::ios::binary) << AText; }

// Positions of ATexts in AIn, in this order; false when one is missing or out of order.
bool InOrder(const std::string& AIn, std::initializer_list<const char*> ATexts) {
    size_t at = 0;
    for (const char* t : ATexts) {
        const size_t p = AIn.find(t, at);
        if (p == std::string::npos) return false;
        at = p + 1;
    }
    return true;
}

TEST_F(HbdHostTest, InfoShowsTheDriversIdentity) {
    const TRun r = Run({"info"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (const char* line : {"Name: KelvaraBank\n", "ID: {AA4E306B-BA32-49C9-A5F0-AD53626A2511}\n", "Bank: 10\n",
                             "Structure ID: 1\n", "Who is who: 37004\n"})
        EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
    EXPECT_EQ(r.Err, "");
}

TEST_F(HbdHostTest, InfoFindsTheModuleNextToTheHost) {
    const TRun r = Run({"info"}, false);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Name: KelvaraBank"), std::string::npos);
}

TEST_F(HbdHostTest, PropsTypesTheSettingsAndShowsTheMarker) {
    const TRun r = Run({"--set", "FileNaming=KB01", "--set", "CSVType=1", "--set", "TrimZeros=N", "--set",
                        "ImportPath=/výpisy", "props"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (const char* line : {"FileNaming (string) = KB01\n", "CSVType (integer) = 1\n", "TrimZeros (Boolean) = N\n",
                             "ImportPath (string) = /výpisy\n", "SupportNonVisualExecution (integer) = 11\n"})
        EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
    EXPECT_NE(r.Out.find("Properties block, "), std::string::npos);
    EXPECT_NE(r.Out.find("00000000 "), std::string::npos) << "hex dump";
}

TEST_F(HbdHostTest, BadInputFailsWithAMessage) {
    const fs::path missing = fDir / "missing.xml";
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{}, "no command"},
        {{"launch"}, "unknown command launch"},
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"--set", "FileNaming", "props"}, "KEY=VALUE"},
        {{"--set", "CSVType=abc", "props"}, "CSVType is an integer"},
        {{"--set", "TrimZeros=maybe", "props"}, "TrimZeros is a Boolean"},
        {{"export"}, "takes 1 argument"},
        {{"export", missing.string()}, "cannot read"},
        {{"--module", (fDir / "none.hbd").string(), "info"}, "cannot load the driver module"},
        {{"--set", "ImportPath=" + (fDir / "nowhere").string(), "import", (fDir / "out.xml").string()},
         "produced no statement"},
    };
    for (const auto& c : cases) {
        const TRun r = Run(c.Args);
        EXPECT_NE(r.ExitCode, 0) << c.Message;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Message << "\n" << r.Err;
        EXPECT_EQ(r.Err.rfind("hbdhost: ", 0), 0u) << r.Err;
    }
    EXPECT_FALSE(fs::exists(fDir / "out.xml")) << "a failed import writes nothing";
}

TEST_F(HbdHostTest, DemoExportsAndImports) {
    const TRun r = Run({"demo"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err << r.Out;
    // the domestic and the foreign file, named from the label 0000
    EXPECT_NE(r.Out.find("== T000"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("== Z000"), std::string::npos) << r.Out;
    // diacritics are removed in the payment files
    EXPECT_NE(r.Out.find("Lubomir Stastny"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("<ZELVOR-JW-BankStatement"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("<VarSymbol>12345</VarSymbol>"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Úhrada faktúry"), std::string::npos) << "the statement text in UTF-8\n" << r.Out;
    EXPECT_EQ(r.Out.find("OPENING BALANCE"), std::string::npos);
    EXPECT_NE(r.Out.find("Demo finished."), std::string::npos);
}

// Visual mode on the terminal: a row without a payment type and a foreign file that already exists.
TEST_F(HbdHostTest, VisualExportAsksOnTheTerminal) {
    const fs::path out = fDir / "out";
    fs::create_directory(out);
    const fs::path order = fDir / "order.xml";
    WriteText(order, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
                     "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount>"
                     "<CurrencyCode>EUR</CurrencyCode></BankAccount><Rows>"
                     "<Row><PaymentType>1</PaymentType><Amount>12.5</Amount><TargetBankAccount>123/0800"
                     "</TargetBankAccount><TargetCompany><Name>Šťastný</Name></TargetCompany></Row>"
                     "<Row><Amount>7</Amount><TargetBankAccount>AT611904300234573201</TargetBankAccount>"
                     "<SwiftCode>BKAUAT</SwiftCode><ForeignIssue>2</ForeignIssue></Row></Rows></PaymentOrder>");
    const std::string domestic = "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0800\";\"Stastny\";\"\";"
                                 "\"2026-05-18\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"2026-05-16\";\"\";12,50;\"Y\"\r\n";
    const std::string foreign = "\"EUR\";\"\";\"2000145399\";\"\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"\";"
                                "\"BKAUAT     \";\"\";\"AT611904300234573201\";\"\";\"\";\"14\";7,00;\"\";\"\";\"\";\"\";"
                                "\"Y\";\"\";\"\"\r\n";
    // the module names its files by today's date; a run across midnight takes the next day's
    const std::string days[] = {MonthDay(0), MonthDay(1)};
    auto reset = [&] {
        for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
        for (const std::string& d : days) WriteText(out / ("0ZKB" + d + ".CSV"), "old");
    };
    // the one file of AHead written by the run (the prepared ones hold "old")
    auto content = [&](const std::string& AHead) {
        std::string found;
        int count = 0;
        for (const std::string& d : days) {
            const fs::path p = out / (AHead + d + ".CSV");
            if (fs::exists(p) && ReadAll(p) != "old") {
                found = ReadAll(p);
                ++count;
            }
        }
        return count == 1 ? found : "(" + std::to_string(count) + " files)";
    };
    const std::vector<std::string> args{"--set", "ExportPath=" + out.string(), "--set", "FileNaming=KB", "--visual",
                                        "export", order.string()};

    // label kept, the row without a type made foreign, overwrite confirmed once
    reset();
    TRun r = RunAnswering(args, "o\n2\ny\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(InOrder(r.Err, {"[Parametre výstupu] dialog Označenie súboru:\nKB", "[Voľba typu príkazu] dialog Tuzemský", "(1) Tuzemský, (2) Zahraničný, (c) Cancel?",
                                "Súbor už existuje - má byť prepísaný?", "(y) Yes, (n) No, (c) Cancel?",
                                "[KelvaraBank] Elektronický platobný príkaz bol úspešne vytvorený."}))
        << r.Err;
    EXPECT_EQ(r.Err.find("Skutočne ho chcete prepísať?"), std::string::npos) << "one question for one file";
    EXPECT_EQ(content("0TKB"), domestic);
    EXPECT_EQ(content("0ZKB"), foreign);

    // the overwrite question cancelled: the foreign file stays, and the domestic one is not written either
    reset();
    r = RunAnswering(args, "o\n2\nc\n");
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(content("0TKB"), "(0 files)");
    for (const std::string& d : days) EXPECT_EQ(ReadAll(out / ("0ZKB" + d + ".CSV")), "old");

    // the choice of the payment type cancelled: nothing is written and the host says so
    reset();
    r = RunAnswering(args, "o\nc\n");
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find("wrote no payment file"), std::string::npos) << r.Err;
    EXPECT_EQ(content("0TKB"), "(0 files)");
    for (const std::string& d : days) EXPECT_EQ(ReadAll(out / ("0ZKB" + d + ".CSV")), "old");

    // a label typed in place of the offered one, the row without a type made domestic (Enter: the first item)
    reset();
    r = RunAnswering(args, "e\nXY\n\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(InOrder(r.Err, {"(o) OK, (e) Edit, (c) Cancel?", "New text: "})) << r.Err;
    const std::string both = content("0TXY");
    EXPECT_EQ(both.substr(0, domestic.size()), domestic);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2) << both;
    EXPECT_EQ(content("0ZXY"), "(0 files)");
}

} // namespace
