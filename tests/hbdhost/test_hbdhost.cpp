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

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestTempFolder.h"
#include "TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

class HbdHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TestTempTemplate("hbdhost-test-");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }

    struct TStart {
        bool WithModule = true;
        std::vector<std::string> Unset;  // environment variables removed
        std::vector<std::string> Env;    // NAME=VALUE added
        std::string Cwd;                 // empty: the test's own
        std::vector<std::string> Prefix; // a program that runs hbdhost (e.g. unshare)
    };

    // Runs hbdhost with the arguments; stdin is /dev/null, so nobody can answer a question.
    TRun Run(std::vector<std::string> AArgs, bool AWithModule = true) {
        TStart start;
        start.WithModule = AWithModule;
        return Run(AArgs, start);
    }

    TRun Run(std::vector<std::string> AArgs, const TStart& AStart) {
        std::vector<std::string> args = AStart.Prefix;
        args.push_back(KB_HBDHOST_PATH);
        if (AStart.WithModule) {
            args.push_back("--module");
            args.push_back(KB_MODULE_PATH);
        }
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            bool keep = true;
            for (const std::string& u : AStart.Unset)
                if (std::strncmp(*e, (u + "=").c_str(), u.size() + 1) == 0) keep = false;
            if (keep) env.emplace_back(*e);
        }
        env.insert(env.end(), AStart.Env.begin(), AStart.Env.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const fs::path out = fDir / "stdout", err = fDir / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!AStart.Cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, AStart.Cwd.c_str());
        pid_t pid = 0;
        TRun run;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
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

// Positions of ATexts in AIn, in this order; false when one is missing or out of order.
bool InOrder(const std::string& AIn, std::initializer_list<std::string> ATexts) {
    size_t at = 0;
    for (const std::string& t : ATexts) {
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
        int ExitCode;
        std::string Message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"launch"}, 2, "unknown command launch"},
        {{"--bogus", "info"}, 2, "unknown option --bogus"},
        {{"--set", "FileNaming", "props"}, 2, "KEY=VALUE"},
        {{"--set", "CSVType=abc", "props"}, 2, "CSVType is an integer"},
        {{"--set=TrimZeros=maybe", "props"}, 2, "TrimZeros is a Boolean"},
        {{"--visual=A", "info"}, 2, "--visual takes no value"},
        {{"--set"}, 2, "--set needs a value"},
        {{"export"}, 2, "takes 1 argument"},
        {{"demo", "a", "b"}, 2, "takes 0 or 1 argument"},
        {{"export", missing.string()}, 1, "cannot read " + missing.string() + ": No such file or directory"},
        {{"--module", (fDir / "none.hbd").string(), "info"}, 1, "cannot load the driver module"},
        {{"--set", "ImportPath=" + (fDir / "nowhere").string(), "import", (fDir / "out.xml").string()}, 1,
         "hbdhost: the driver produced no statement:\nAdresár " + (fDir / "nowhere").string() +
             "/ neexistuje, preto sa nedá v operácii pokračovať.\n"},
        {{"--set", "ImportPath=" + fDir.string(), "import", (fDir / "out.xml").string()}, 1,
         "the driver produced no statement:\nKelvaraBank: Súbor výpisu nie je zadaný"},
        {{"--visual", "info"}, 1, "--visual needs a terminal: the standard input is not one"},
        // the driver takes any other value for N or for domestic: a typo would change the run unseen
        {{"--extra", "RunVisual=yes", "info"}, 2,
         "the extra property RunVisual is A (visual mode) or N (without dialogs), not \"yes\""},
        {{"--extra", "RunVisual=a", "info"}, 2, "RunVisual is A (visual mode) or N (without dialogs), not \"a\""},
        {{"--extra=ForeignOrLocal=Q", "info"}, 2, "ForeignOrLocal is Z (foreign) or T (domestic), not \"Q\""},
        {{"--extra", "foreignorlocal=z", "info"}, 2, "ForeignOrLocal is Z (foreign) or T (domestic), not \"z\""},
        {{"--extra", "ForeignOrLocal=", "info"}, 2, "ForeignOrLocal is Z (foreign) or T (domestic), not \"\""},
    };
    for (const auto& c : cases) {
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Message;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Message << "\n" << r.Err;
        EXPECT_EQ(r.Err.rfind("hbdhost: ", 0), 0u) << r.Err;
        EXPECT_EQ(r.Err.find("Try \"hbdhost --help\"") != std::string::npos, c.ExitCode == 2) << r.Err;
    }
    EXPECT_FALSE(fs::exists(fDir / "out.xml")) << "a failed import writes nothing";
}

TEST_F(HbdHostTest, VersionHelpAndTheEndOfOptions) {
    TRun r = Run({"--version"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out.rfind("hbdhost ", 0), 0u) << r.Out;
    r = Run({"--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("exit codes: 0 done, 1 failed, 2 wrong use"), std::string::npos);
    // "--" ends the options: an order file whose name begins with "-"
    const fs::path out = fDir / "out";
    fs::create_directory(out);
    WriteText(fDir / "-order.xml", "<?xml version=\"1.0\"?><PaymentOrder><SentDate>20260516</SentDate><DueDate>"
                                   "20260518</DueDate><Rows><Row><PaymentType>1</PaymentType><Amount>1</Amount>"
                                   "</Row></Rows></PaymentOrder>");
    TStart start;
    start.Cwd = fDir.string();
    r = Run({"--set=ExportPath=" + out.string(), "export", "--", "-order.xml"}, start);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// A typo in a setting would send the files elsewhere: it is refused, with the list of the settings.
TEST_F(HbdHostTest, UnknownSettingsAreRefused) {
    TRun r = Run({"--set", "ExportPth=/tmp", "export", "x.xml"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("the driver has no setting \"ExportPth\""), std::string::npos) << r.Err;
    for (const char* line : {"  ExportPath (text): ", "  CSVType (integer): ", "  TrimZeros (Boolean, A or N): ",
                             "  SEPAOrderEncoding (integer): ", "  StatementFileAfterProcess (integer): "})
        EXPECT_NE(r.Err.find(line), std::string::npos) << line << r.Err;
    r = Run({"--extra", "ImportFlie=a.txt", "import", "-"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("RunVisual, FileNaming, ForeignOrLocal, ImportFile"), std::string::npos) << r.Err;
    // a key in another case is the driver's key
    r = Run({"--set", "exportpath=/x", "props"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("ExportPath (string) = /x"), std::string::npos) << r.Out;
    r = Run({"--set", "help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("  ImportPath (text): "), std::string::npos);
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

// ASCII text as UTF-16LE bytes.
std::string Utf16(const std::string& AText) {
    std::string r;
    for (char c : AText) r += std::string{c, '\0'};
    return r;
}

// An order of one domestic and one foreign payment; ARows more domestic rows of a long description.
std::string OrderText(int ARows = 0) {
    std::string rows;
    for (int i = 0; i < ARows; ++i)
        rows += "<Row><PaymentType>1</PaymentType><Amount>1</Amount><Description>" + std::string(150, 'd') +
                "</Description></Row>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
           "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount></BankAccount><Rows>"
           "<Row><PaymentType>1</PaymentType><Amount>12.5</Amount><TargetBankAccount>123/0800</TargetBankAccount>"
           "</Row><Row><PaymentType>2</PaymentType><Amount>7</Amount><ForeignIssue>3</ForeignIssue></Row>" +
           rows + "</Rows></PaymentOrder>";
}

// The values of ForeignOrLocal that the host takes do what they say for a row without a payment type.
TEST_F(HbdHostTest, ForeignOrLocalSortsTheRowsWithoutAType) {
    const fs::path order = fDir / "order.xml";
    WriteText(order, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
                     "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount>"
                     "</BankAccount><Rows><Row><Amount>3</Amount><TargetBankAccount>123/0800</TargetBankAccount>"
                     "<ForeignIssue>3</ForeignIssue></Row></Rows></PaymentOrder>");
    for (const char* value : {"Z", "T"}) {
        const fs::path out = fDir / value;
        fs::create_directory(out);
        const TRun r = Run({"--set", "ExportPath=" + out.string(), "--extra", std::string("ForeignOrLocal=") + value,
                            "export", order.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].substr(0, 1), value);
    }
}

TEST_F(HbdHostTest, ExportTellsWhatWasWrittenOrWhyNot) {
    const fs::path out = fDir / "out";
    fs::create_directory(out);
    const fs::path order = fDir / "order.xml";
    WriteText(order, OrderText());
    TRun r = Run({"--set", "ExportPath=" + out.string(), "export", order.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().string());
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& f : written) EXPECT_NE(r.Out.find("\n" + f), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Elektronický platobný príkaz bol úspešne vytvorený."), std::string::npos) << r.Out;

    // the foreign file exists now: nothing is written, and the driver's reason is printed
    const std::string foreign = written[0].find("/Z") != std::string::npos ? written[0] : written[1];
    const std::string domestic = written[0].find("/Z") != std::string::npos ? written[1] : written[0];
    fs::remove(domestic);
    r = Run({"--set", "ExportPath=" + out.string(), "export", order.string()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "hbdhost: the driver wrote no payment file:\nSúbor " + foreign +
                         "\nuž existuje a nebol prepísaný.\n");
    EXPECT_FALSE(fs::exists(domestic));

    // no export folder
    r = Run({"export", order.string()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("(ExportPath) nie je zadaný"), std::string::npos) << r.Err;
}

// A job without a locale (cron) writes the same amounts as a person's Slovak session.
TEST_F(HbdHostTest, BankFilesDoNotDependOnTheLocale) {
    const fs::path order = fDir / "order.xml";
    WriteText(order, OrderText());
    std::string first;
    for (const char* all : {"", "C", "C.UTF-8", "POSIX", "sk_SK.UTF-8"}) {
        SCOPED_TRACE(all);
        const fs::path out = fDir / ("out" + std::to_string(std::strlen(all)) + all);
        fs::create_directory(out);
        TStart start;
        start.Unset = {"LC_ALL", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_CTYPE"};
        if (*all) start.Env = {std::string("LC_ALL=") + all};
        const TRun r = Run({"--set", "ExportPath=" + out.string(), "export", order.string()}, start);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::string files;
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(out)) paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& p : paths) files += ReadAll(p);
        EXPECT_NE(files.find(";12,50;"), std::string::npos) << files;
        if (first.empty()) first = files;
        EXPECT_EQ(files, first);
    }
}

TEST_F(HbdHostTest, ImportToAFileOrTheStandardOutput) {
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    std::string line;
    for (int i = 0; i < 38; ++i) line += i == 0 ? "" : ";";
    // a line of 38 columns: own account, date, amount and kind
    std::vector<std::string> f(38);
    f[1] = "2000145399";
    f[7] = "17.05.2026";
    f[22] = "25";
    f[37] = "FEE";
    line.clear();
    for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
    WriteText(in / "s.txt", line + "\r\n");
    const std::vector<std::string> common{"--set", "ImportPath=" + in.string(), "--extra",
                                          "ImportFile=" + (in / "s.txt").string(), "import"};
    std::vector<std::string> args = common;
    args.push_back("-");
    TRun r = Run(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_GT(r.Out.size(), 2u);
    EXPECT_EQ(r.Out.substr(0, 2), "\xFF\xFE") << "the document's own bytes, nothing else";
    EXPECT_NE(r.Out.find(Utf16("<DocDate>20260517</DocDate>")), std::string::npos);
    const std::string document = r.Out;

    args = common;
    args.push_back((fDir / "out.xml").string());
    r = Run(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(ReadAll(fDir / "out.xml"), document);
    EXPECT_NE(r.Out.find("Statement written to "), std::string::npos);

    args = common;
    args.push_back((fDir / "no" / "out.xml").string());
    r = Run(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("cannot write " + (fDir / "no" / "out.xml").string() + ": No such file or directory"),
              std::string::npos)
        << r.Err;
}

TEST_F(HbdHostTest, ModuleByNameIsAFileOfTheCurrentFolder) {
    TStart start;
    start.WithModule = false;
    start.Cwd = fs::path(KB_MODULE_PATH).parent_path().string();
    const std::string name = fs::path(KB_MODULE_PATH).filename().string();
    TRun r = Run({"--module", name, "info"}, start);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    start.Cwd = fDir.string();
    r = Run({"--module=" + name, "info"}, start);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("cannot load the driver module ./" + name + ": "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("No such file or directory"), std::string::npos) << r.Err;
}

TEST_F(HbdHostTest, DemoKeepsItsFilesInTheFolderGiven) {
    const fs::path dir = fDir / "demo";
    for (int run = 0; run < 2; ++run) {
        const TRun r = Run({"demo", dir.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("Demo folder: " + dir.string() + "\n"), std::string::npos) << r.Out;
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir / "export")) files += e.path().extension() == ".CSV";
    EXPECT_EQ(files, 2u);
    EXPECT_TRUE(fs::exists(dir / "order.xml"));
    EXPECT_TRUE(fs::exists(dir / "import" / "vypis.txt"));
    EXPECT_EQ(ReadAll(dir / "statement.xml").substr(0, 2), "\xFF\xFE");
}

// A small file system that fills up, and one that cannot be written: the export fails with the system's
// reason and leaves no payment file, cut off or whole, and no temporary file. Needs a user namespace to
// mount them without root.
TEST_F(HbdHostTest, FullOrReadOnlyDiskLeavesNoPaymentFile) {
    if (std::system("unshare -Urm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
    const struct {
        const char* Mount;
        int Rows;
        const char* Reason;
    } cases[] = {{"size=64k", 800, "No space left on device"}, {"ro,size=64k", 0, "Read-only file system"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mount);
        const fs::path disk = fDir / "disk";
        fs::create_directories(disk);
        const fs::path order = fDir / "order.xml";
        WriteText(order, OrderText(c.Rows));
        TStart start;
        start.Prefix = {"unshare", "-Urm", "sh", "-c",
                        std::string("mount -t tmpfs -o ") + c.Mount +
                            " tmpfs \"$0\" || exit 99; \"$@\"; rc=$?; ls -A \"$0\" > \"$0/../listing\"; exit $rc",
                        disk.string()};
        const TRun r = Run({"--set", "ExportPath=" + disk.string(), "export", order.string()}, start);
        ASSERT_NE(r.ExitCode, 99) << "tmpfs could not be mounted: " << r.Err;
        EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
        EXPECT_NE(r.Err.find("nie je možné vytvoriť."), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
        EXPECT_EQ(ReadAll(fDir / "listing"), "") << "nothing left on the disk";
    }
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

    // label kept, the row without a type made foreign, overwrite confirmed, and again when the file is made
    reset();
    TRun r = RunAnswering(args, "o\n2\na\na\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(InOrder(
        r.Err, {"[Parametre výstupu] dialóg Označenie súboru:\nKB",
                // the caption alone on its line, the hint under it, the items one a line
                "[Voľba typu príkazu] dialóg\nPre platby, na ktorých nie je zadané, o aký typ platby ide, zvoľte, "
                "aký typ príkazu sa má vygenerovať.\n  (1) Tuzemský\n  (2) Zahraničný\nČíslo (Enter: 1), (s) Storno? ",
                "Súbor už existuje - má byť prepísaný?", (out / "0ZKB").string(), "(a) Áno, (n) Nie, (s) Storno?",
                "[hbdhost] Súbor \"0ZKB", "Skutočne ho chcete prepísať?",
                "[KelvaraBank] Elektronický platobný príkaz bol úspešne vytvorený."}))
        << r.Err;
    EXPECT_EQ(content("0TKB"), domestic);
    EXPECT_EQ(content("0ZKB"), foreign);

    // the overwrite question cancelled: the foreign file stays, and the domestic one is not written either
    reset();
    r = RunAnswering(args, "o\n2\ns\n");
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(content("0TKB"), "(0 files)");
    for (const std::string& d : days) EXPECT_EQ(ReadAll(out / ("0ZKB" + d + ".CSV")), "old");

    // the choice of the payment type cancelled: nothing is written and the host says so
    reset();
    r = RunAnswering(args, "o\ns\n");
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find("wrote no payment file (a question was cancelled, or the driver showed its reason to the "
                         "person)"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("gave no reason"), std::string::npos) << r.Err;
    EXPECT_EQ(content("0TKB"), "(0 files)");
    for (const std::string& d : days) EXPECT_EQ(ReadAll(out / ("0ZKB" + d + ".CSV")), "old");

    // a label typed in place of the offered one, the row without a type made domestic (Enter: the first item)
    reset();
    r = RunAnswering(args, "u\nXY\n\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(InOrder(r.Err, {"(o) OK, (u) Upraviť, (s) Storno?", "Nový text: "})) << r.Err;
    const std::string both = content("0TXY");
    EXPECT_EQ(both.substr(0, domestic.size()), domestic);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2) << both;
    EXPECT_EQ(content("0ZXY"), "(0 files)");

    // Enter keeps the offered label; the end of the input at the next question is told plainly
    reset();
    r = RunAnswering(args, "\n\x04");
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(InOrder(r.Err, {"[Voľba typu príkazu]", "(koniec vstupu: otázka zostáva bez odpovede)",
                                "hbdhost: the driver wrote no payment file"}))
        << r.Err;
    EXPECT_EQ(content("0TKB"), "(0 files)");
}

// Visual import: the file selection lists the statement files with their dates and takes a number.
TEST_F(HbdHostTest, VisualImportChoosesAFileByNumber) {
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    auto statement = [](const std::string& AAmount) {
        std::vector<std::string> f(38);
        f[1] = "2000145399";
        f[7] = "2026-05-17";
        f[22] = AAmount;
        f[37] = "FEE";
        std::string line;
        for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
        return line + "\r\n";
    };
    WriteText(in / "a.TXT", statement("1"));
    WriteText(in / "b.TXT", statement("2"));
    WriteText(in / "c.csv", statement("3"));
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string today = std::to_string(t.tm_mday) + "." + std::to_string(t.tm_mon + 1) + "." +
                              std::to_string(t.tm_year + 1900);
    const TRun r = RunAnswering({"--set", "ImportPath=" + in.string(), "--visual", "import",
                                 (fDir / "out.xml").string()},
                                "2\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(InOrder(r.Err, {"[Vyberte, prosím, súbor výpisu] dialóg " + in.string() + "/*.TXT\n",
                                "  (1) a.TXT    Z dňa: " + today + "\n",
                                "  (2) b.TXT    Z dňa: " + today + "\n", "Číslo (Enter: 1), (s) Storno? "}))
        << r.Err;
    EXPECT_EQ(r.Err.find("c.csv"), std::string::npos);
    const std::string xml = ReadAll(fDir / "out.xml");
    EXPECT_NE(xml.find(Utf16("<Amount>2</Amount>")), std::string::npos);
}

} // namespace

namespace {

// The module as installed in a folder of its own: the built library (linked), the style files the build
// wrote (or none) and a configuration that logs the project's start into the folder.
fs::path InstallModule(const fs::path& ADir, bool AWithStyles) {
    fs::create_directories(ADir / "logs");
    fs::create_symlink(KB_MODULE_PATH, ADir / "KelvaraBank.hbd");
    if (AWithStyles) fs::create_directory_symlink(KB_STYLES_DIR, ADir / "Styles");
    std::ofstream(ADir / "TALMYR.CFG", std::ios::binary)
        << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (ADir / "logs").string()
        << "\nTarget=file\n[Log.ZO RUD Aridod]\nEnabled=1\nLevel=6\n";
    return ADir / "KelvaraBank.hbd";
}

std::string LogsOf(const fs::path& ADir) {
    std::string all;
    for (const auto& e : fs::directory_iterator(ADir / "logs")) all += ReadAll(e.path());
    return all;
}

} // namespace

// The build writes the framework's style next to the module: loading it starts the project whole.
TEST_F(HbdHostTest, TheModuleStartsItsProjectWithTheBuiltStyle) {
    for (const char* name : {"Zelvor_Varn.vsf", "Zelvor_Varn.zcl", "default.zcl"})
        EXPECT_TRUE(fs::exists(fs::path(KB_STYLES_DIR) / name)) << name;
    const fs::path styled = fDir / "styled", bare = fDir / "bare";
    TStart start;
    start.WithModule = false;
    TRun r = Run({"--module", InstallModule(styled, true).string(), "info"}, start);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string log = LogsOf(styled);
    EXPECT_TRUE(InOrder(log, {"PROCESS_ATTACH", "TQxGUIProject.InitializeAplicationContextExtensions()",
                              "RegisterAplicationContextExtensions_AppEvents()", "<-- (ProcessAttach)",
                              "PROCESS_DETACH"}))
        << log;
    EXPECT_EQ(log.find("Nastala chyba"), std::string::npos) << log;
    EXPECT_EQ(log.find("PROCESS_ATTACH failed"), std::string::npos) << log;
    // Without the style files the start fails, is logged, and the exports still answer.
    r = Run({"--module", InstallModule(bare, false).string(), "info"}, start);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Name: KelvaraBank"), std::string::npos);
    log = LogsOf(bare);
    EXPECT_NE(log.find("Nastala chyba (ECannotLoadVSF)"), std::string::npos) << log;
}

namespace {

// One statement line of 38 columns: own account, date, amount and kind.
std::string StatementLine(const std::string& AAmount, const std::string& ADate = "2026-05-17") {
    std::vector<std::string> f(38);
    f[1] = "2000145399";
    f[7] = ADate;
    f[22] = AAmount;
    f[37] = "FEE";
    std::string line;
    for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
    return line + "\r\n";
}

std::vector<std::string> FilesIn(const fs::path& ADir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ADir, ec); it != fs::recursive_directory_iterator(); ++it)
        names.push_back(fs::relative(it->path(), ADir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The demo writes into a folder the user named only when nothing in it is the user's: a file or a folder
// it did not write is never deleted or overwritten, and the demo says why it refuses.
TEST_F(HbdHostTest, DemoNeverTouchesWhatItDidNotWrite) {
    const struct {
        const char* Name;
        std::vector<std::string> Files; // "x/" is a folder
    } cases[] = {
        {"a file of the user's", {"notes.txt"}},
        {"an export folder of the user's", {"export/", "export/T0000101.CSV", "export/mine/"}},
        {"the user's own statement", {"import/", "import/vypis.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path dir = fDir / "demo";
        fs::remove_all(dir);
        fs::create_directory(dir);
        for (const std::string& f : c.Files) {
            if (f.back() == '/') fs::create_directories(dir / f);
            else WriteText(dir / f, "mine " + f);
        }
        const std::vector<std::string> before = FilesIn(dir);
        const TRun r = Run({"demo", dir.string()});
        EXPECT_EQ(r.ExitCode, 1) << r.Out;
        EXPECT_NE(r.Err.find("hbdhost: the folder " + dir.string() + " holds files the demo did not write"),
                  std::string::npos)
            << r.Err;
        EXPECT_EQ(FilesIn(dir), before);
        for (const std::string& f : c.Files) {
            if (f.back() != '/') {
                EXPECT_EQ(ReadAll(dir / f), "mine " + f);
            }
        }
    }

    // a folder of the demo's own: run again, it replaces its own files; a file the user adds there later
    // makes it refuse again
    const fs::path dir = fDir / "own";
    for (int run = 0; run < 2; ++run) {
        const TRun r = Run({"demo", dir.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
    }
    WriteText(dir / "export" / "Z9990101.CSV", "mine");
    const TRun r = Run({"demo", dir.string()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("export/Z9990101.CSV"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadAll(dir / "export" / "Z9990101.CSV"), "mine");
}

// A folder named relative to the current one is the demo's too; a file of an earlier demo that the user has
// changed since (an order of their own in order.xml), or a link put in place of one of its folders, is not
// the demo's any more: the demo refuses the folder and leaves them as they are.
TEST_F(HbdHostTest, DemoKeepsWhatTheUserChangedAfterIt) {
    TStart start;
    start.Cwd = fDir.string();
    for (int run = 0; run < 2; ++run) {
        const TRun r = Run({"demo", "mine"}, start);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("Demo folder: " + (fDir / "mine").string() + "\n"), std::string::npos) << r.Out;
    }
    const fs::path dir = fDir / "mine";
    EXPECT_EQ(ReadAll(dir / "statement.xml").substr(0, 2), "\xFF\xFE");
    const std::string order = ReadAll(dir / "order.xml");
    std::string csv;
    for (const auto& e : fs::directory_iterator(dir / "export"))
        if (e.path().filename().string()[0] == 'T') csv = e.path().filename().string();
    ASSERT_FALSE(csv.empty());

    const fs::path elsewhere = fDir / "elsewhere";
    fs::create_directory(elsewhere);
    WriteText(elsewhere / csv, "mine");
    const struct {
        const char* Name;
        std::string Entry;
        std::function<void()> Change;
    } cases[] = {
        {"an order of the user's", "order.xml", [&] { WriteText(dir / "order.xml", order + "<!-- mine -->"); }},
        {"a payment file edited", "export/" + csv, [&] { WriteText(dir / "export" / csv, "mine"); }},
        {"a link for the export folder", "export", [&] {
             fs::rename(dir / "export", fDir / "export.old");
             fs::create_directory_symlink(elsewhere, dir / "export");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        const std::vector<std::string> before = FilesIn(dir);
        const std::string changed = fs::is_symlink(dir / c.Entry) ? std::string() : ReadAll(dir / c.Entry);
        const TRun r = Run({"demo", dir.string()});
        EXPECT_EQ(r.ExitCode, 1) << r.Out;
        EXPECT_NE(r.Err.find("holds files the demo did not write (or that were changed since)"), std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find("\n  " + c.Entry), std::string::npos) << r.Err;
        EXPECT_EQ(FilesIn(dir), before);
        if (!changed.empty()) {
            EXPECT_EQ(ReadAll(dir / c.Entry), changed);
        }
    }
    EXPECT_EQ(ReadAll(elsewhere / csv), "mine") << "nothing is deleted through the link";

    // settings that would send the demo's files out of its folder are refused before anything is written
    const fs::path other = fDir / "other";
    fs::create_directory(other);
    const struct {
        std::vector<std::string> Args;
        std::string Told;
    } refused[] = {
        {{"--set", "ExportPath=" + other.string()}, "the demo sets ExportPath itself"},
        {{"--set", "importpath=" + other.string()}, "the demo sets ImportPath itself"},
        {{"--set", "StatementFileAfterProcess=2"}, "the demo sets StatementFileAfterProcess itself"},
        {{"--set", "StatementFileMoveToDirectory=" + other.string()}, "the demo sets StatementFileMoveToDirectory"},
        {{"--extra", "ImportFile=" + (other / "s.txt").string()}, "give it no --extra ImportFile"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Told);
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"demo", (fDir / "fresh").string()});
        const TRun r = Run(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Err.find(c.Told), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(fDir / "fresh"));
        EXPECT_EQ(FilesIn(other), std::vector<std::string>{});
    }
}

// The statement file is moved (or put in the trash) only once the output document is safely written: an
// output that cannot be written leaves the statement where it was, to be imported again.
TEST_F(HbdHostTest, ImportHandlesTheStatementFileOnlyAfterTheOutputIsWritten) {
    const fs::path in = fDir / "in", done = fDir / "done", trash = fDir / "share";
    fs::create_directory(in);
    fs::create_directory(fDir / "folder.xml");
    TStart start;
    start.Env = {"XDG_DATA_HOME=" + trash.string()};
    for (const char* action : {"1", "2"}) {
        SCOPED_TRACE(action);
        fs::remove_all(done);
        WriteText(in / "s.txt", StatementLine("25"));
        const std::vector<std::string> common{"--set", "ImportPath=" + in.string(),
                                              "--set", std::string("StatementFileAfterProcess=") + action,
                                              "--set", "StatementFileMoveToDirectory=" + done.string(),
                                              "--extra", "ImportFile=s.txt", "import"};
        for (const fs::path& out : {fDir / "no" / "out.xml", fDir / "folder.xml"}) {
            std::vector<std::string> args = common;
            args.push_back(out.string());
            const TRun r = Run(args, start);
            EXPECT_EQ(r.ExitCode, 1) << r.Out;
            EXPECT_NE(r.Err.find("hbdhost: cannot write " + out.string()), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find("the statement was not imported"), std::string::npos) << r.Err;
            EXPECT_EQ(ReadAll(in / "s.txt"), StatementLine("25")) << "the statement stays to be imported";
            EXPECT_FALSE(fs::exists(done / "s.txt"));
        }
        std::vector<std::string> args = common;
        args.push_back((fDir / "out.xml").string());
        const TRun r = Run(args, start);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(ReadAll(fDir / "out.xml").find(Utf16("<Amount>25</Amount>")), std::string::npos);
        EXPECT_FALSE(fs::exists(in / "s.txt"));
        EXPECT_EQ(fs::exists(done / "s.txt"), std::string(action) == "1");
        EXPECT_EQ(fs::exists(trash / "Trash" / "files" / "s.txt"), std::string(action) == "2");
    }
    EXPECT_EQ(FilesIn(fDir / "folder.xml"), std::vector<std::string>{}) << "no temporary file is left";
}

// An output that can be made but not written whole (a full disk, a closed standard output) is found out only
// after the driver has moved the statement or put it in the trash: the host puts it back, to be imported again.
TEST_F(HbdHostTest, AStatementWhoseOutputCannotBeWrittenIsPutBack) {
    if (std::system("unshare -Urm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
    // a folder whose name the trash's info file escapes
    const fs::path in = fDir / "výpisy 1", disk = fDir / "disk", share = fDir / "share";
    fs::create_directories(in);
    fs::create_directories(disk);
    std::string escaped;
    for (const unsigned char c : (in / "s.txt").string()) {
        if (std::isalnum(c) || std::strchr("-_.~/", c)) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    const struct {
        const char* Action;
        const char* Folder;
        std::string Told;
    } cases[] = {{"1", "done", "was put back from " + (in / "done").string()},
                 {"1", "", "was put back from " + (fDir / "abs").string()},
                 {"2", "", "was put back from the trash"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Folder);
        WriteText(in / "s.txt", StatementLine("25"));
        // an earlier statement of the same name in the trash stays there
        fs::create_directories(share / "Trash" / "files");
        fs::create_directories(share / "Trash" / "info");
        WriteText(share / "Trash" / "files" / "s.txt", "older");
        WriteText(share / "Trash" / "info" / "s.txt.trashinfo",
                  "[Trash Info]\nPath=" + escaped + "\nDeletionDate=2026-01-01T10:00:00\n");
        TStart start;
        start.Env = {"XDG_DATA_HOME=" + share.string()};
        // the small disk is full before the host starts
        start.Prefix = {"unshare", "-Urm", "sh", "-c",
                        "mount -t tmpfs -o size=4k tmpfs \"$0\" || exit 99; head -c 4096 /dev/zero > \"$0/fill\"; "
                        "\"$@\"",
                        disk.string()};
        const std::string folder = *c.Folder ? std::string(c.Folder) : (fDir / "abs").string();
        const TRun r = Run({"--set", "ImportPath=" + in.string(), "--set",
                            std::string("StatementFileAfterProcess=") + c.Action, "--set",
                            "StatementFileMoveToDirectory=" + folder, "--extra", "ImportFile=s.txt", "import",
                            (disk / "out.xml").string()},
                           start);
        ASSERT_NE(r.ExitCode, 99) << "tmpfs could not be mounted: " << r.Err;
        EXPECT_EQ(r.ExitCode, 1) << r.Out;
        EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("the statement file " + (in / "s.txt").string() + " " + c.Told), std::string::npos)
            << r.Err;
        EXPECT_EQ(ReadAll(in / "s.txt"), StatementLine("25"));
        EXPECT_FALSE(fs::exists(in / "done" / "s.txt"));
        EXPECT_FALSE(fs::exists(fDir / "abs" / "s.txt"));
        EXPECT_EQ(ReadAll(share / "Trash" / "files" / "s.txt"), "older");
        EXPECT_EQ(FilesIn(share / "Trash" / "info"), std::vector<std::string>(1, "s.txt.trashinfo"));
    }
    // the standard output that cannot take the document
    const TRun r = Run({"--set", "ImportPath=" + in.string(), "--set", "StatementFileAfterProcess=1", "--set",
                        "StatementFileMoveToDirectory=done", "--extra", "ImportFile=s.txt", "import", "-"},
                       TStart{true, {}, {}, "", {"sh", "-c", "\"$@\" > /dev/full", "sh"}});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("cannot write the standard output"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("was put back from " + (in / "done").string()), std::string::npos) << r.Err;
    EXPECT_EQ(ReadAll(in / "s.txt"), StatementLine("25"));
}

// A move folder without a full path is a folder of the import folder; a move without a folder is refused
// before the statement is read, naming the setting; a statement the folder already holds is not moved,
// and the host is told.
TEST_F(HbdHostTest, TheStatementMoveFolderIsResolvedOrRefused) {
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    WriteText(in / "s.txt", StatementLine("25"));
    const std::vector<std::string> common{"--set", "ImportPath=" + in.string(), "--set",
                                          "StatementFileAfterProcess=1", "--extra", "ImportFile=s.txt"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--set", "StatementFileMoveToDirectory= ", "import", (fDir / "a.xml").string()});
    TRun r = Run(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("(StatementFileMoveToDirectory) nie je zadaná"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(in / "s.txt"));
    EXPECT_FALSE(fs::exists(fDir / "a.xml"));

    args = common;
    args.insert(args.end(), {"--set", "StatementFileMoveToDirectory=spracované", "import", (fDir / "b.xml").string()});
    r = Run(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{"spracované", "spracované/s.txt"}));

    // the same statement once more: the folder holds it already, so it stays, and the host says so
    WriteText(in / "s.txt", StatementLine("25"));
    r = Run(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(fs::exists(in / "s.txt"));
    EXPECT_NE(r.Out.find("nebol presunutý do zložky " + (in / "spracované").string()), std::string::npos) << r.Out;
}

// The C library's data of the locales the test runs under, made into AFolder (for LOCPATH) where this
// machine can make them: the host then runs in them as a person's session does. Where it cannot, the process
// still gets the names, and the framework's own locale data still follow them.
bool MakeLocales(const fs::path& AFolder, std::initializer_list<const char*> ANames) {
    fs::create_directories(AFolder);
    for (const char* name : ANames) {
        const std::string base = std::string(name).substr(0, std::string(name).find('.'));
        const std::string command = "localedef -i " + base + " -f UTF-8 \"" + (AFolder / name).string() +
                                    "\" >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
    }
    return true;
}

// The bank's files are the same bytes under every locale of the process, and a statement reads the same.
// A Turkish locale upper-cases "i" to a dotted capital: neither an IBAN written in small letters nor the
// order's element names written in capitals may read otherwise there.
TEST_F(HbdHostTest, BankFilesAreTheSameBytesUnderEveryLocale) {
    const fs::path order = fDir / "order.xml";
    // amounts with a point and with a comma
    WriteText(order, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PaymentOrder><SentDate>20260516</SentDate>"
                     "<DueDate>20260518</DueDate><BankAccount><BankAccount>2000145399/7910</BankAccount>"
                     "</BankAccount><Rows><Row><PaymentType>1</PaymentType><Amount>1234.5</Amount>"
                     "<TargetBankAccount>123/0800</TargetBankAccount></Row><Row><PaymentType>1</PaymentType>"
                     "<Amount>0,07</Amount></Row><Row><PaymentType>2</PaymentType><Amount>7</Amount>"
                     "<ForeignIssue>3</ForeignIssue></Row>"
                     "<Row><PAYMENTTYPE>1</PAYMENTTYPE><Amount>3</Amount><DESCRIPTION>popis</DESCRIPTION>"
                     "<TargetBankAccount>GB15midl40051512345678</TargetBankAccount></Row>"
                     "<Row><PaymentType>2</PaymentType><Amount>4</Amount><FOREIGNISSUE>1</FOREIGNISSUE>"
                     "<SWIFTCODE>MIDLGB2L</SWIFTCODE><TargetCompany><CITY>Istanbul</CITY></TargetCompany></Row>"
                     "</Rows></PaymentOrder>");
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    WriteText(in / "s.txt", StatementLine("1,5") + StatementLine("-2.25") + StatementLine("1234,56"));
    const std::string domestic =
        "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0800\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"\";\"\";"
        "\"\";\"\";\"2026-05-16\";\"\";1234,50;\"Y\"\r\n"
        "\"2000145399\";\"\";\"\";\"\";\"\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
        "\"2026-05-16\";\"\";0,07;\"Y\"\r\n"
        // the IBAN's parts as it stands
        "\"2000145399\";\"12345678\";\"\";\"\";\"midl\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"\";\"\";"
        "\"popis\";\"\";\"2026-05-16\";\"\";3,00;\"Y\"\r\n";
    const std::string lastForeign =
        "\"\";\"\";\"2000145399\";\"\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"Istanbul\";\"MIDLGB2L   \";\"\";"
        "\"\";\"\";\"\";\"13\";4,00;\"\";\"\";\"\";\"\";\"Y\";\"\";\"\"\r\n";
    const fs::path locales = fDir / "locales";
    const bool made = MakeLocales(locales, {"en_US.UTF-8", "de_DE.UTF-8", "sk_SK.UTF-8", "tr_TR.UTF-8"});
    if (!made) std::printf("[   NOTE   ] localedef cannot make the locales here: the C library runs in C\n");
    std::string document, foreignFile;
    const struct {
        const char* Variable;
        const char* Value;
    } cases[] = {{"", ""},           {"LC_ALL", "C"},           {"LC_ALL", "POSIX"},
                 {"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"},
                 {"LANG", "sk_SK.UTF-8"}, {"LC_ALL", "sk_SK.UTF-8"}, {"LC_ALL", "tr_TR.UTF-8"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Variable) + "=" + c.Value);
        const fs::path out = fDir / ("out" + std::to_string(++n));
        fs::create_directory(out);
        TStart start;
        start.Unset = {"LC_ALL", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_CTYPE", "LOCPATH"};
        if (*c.Variable) start.Env = {std::string(c.Variable) + "=" + c.Value};
        if (made) start.Env.push_back("LOCPATH=" + locales.string());
        TRun r = Run({"--set", "ExportPath=" + out.string(), "export", order.string()}, start);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::string local, foreign;
        for (const auto& e : fs::directory_iterator(out))
            (e.path().filename().string()[0] == 'T' ? local : foreign) = ReadAll(e.path());
        EXPECT_EQ(local, domestic);
        EXPECT_NE(foreign.find(";7,00;"), std::string::npos) << foreign;
        EXPECT_NE(foreign.find(lastForeign), std::string::npos) << foreign;
        if (foreignFile.empty()) foreignFile = foreign;
        EXPECT_EQ(foreign, foreignFile);

        r = Run({"--set", "ImportPath=" + in.string(), "--extra", "ImportFile=s.txt", "import", "-"}, start);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        for (const char* amount : {"<Amount>1.5</Amount>", "<Amount>2.25</Amount>", "<Amount>1234.56</Amount>"})
            EXPECT_NE(r.Out.find(Utf16(amount)), std::string::npos) << amount;
        if (document.empty()) document = r.Out;
        EXPECT_EQ(r.Out, document);
    }
}

// What the host is told when something is missing or of the wrong type.
TEST_F(HbdHostTest, ClearAnswersForMissingOrWrongSettings) {
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    WriteText(in / "s.txt", StatementLine("25"));
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Message;
    } cases[] = {
        // nothing names the statement file
        {{"--set", "ImportPath=" + in.string(), "import", "-"}, 1,
         "Súbor výpisu nie je zadaný: zadajte ho v extra parametri ImportFile"},
        {{"--set", "ImportPath=" + in.string(), "--set", "SupportDefaultImportFileName=A", "--set",
          "DefaultImportFileName=dnes.txt", "import", "-"},
         1, "Predvolený súbor výpisu " + (in / "dnes.txt").string() + " neexistuje."},
        // no import folder and no full file
        {{"--extra", "ImportFile=s.txt", "import", "-"}, 1, "Adresár výpisov (ImportPath) nie je zadaný"},
        // settings of the wrong type, refused before the module is even loaded
        {{"--module", (fDir / "none.hbd").string(), "--set", "CSVType=abc", "import", "-"}, 2,
         "the setting CSVType is an integer, not \"abc\""},
        {{"--set", "CSVType=1x", "props"}, 2, "the setting CSVType is an integer, not \"1x\""},
        {{"--set", "StatementFileAfterProcess= 1", "props"}, 2, "is an integer, not \" 1\""},
        {{"--set", "StatementFileAfterProcess=3", "import", "-"}, 2,
         "the setting StatementFileAfterProcess is 0 (keep), 1 (move) or 2 (delete), not \"3\""},
        {{"--set", "TrimZeros=yes", "import", "-"}, 2, "the setting TrimZeros is a Boolean: give A or N, not \"yes\""},
        {{"--set", "SupportEncoding=1", "props"}, 2, "the setting SupportEncoding is a Boolean: give A or N, not \"1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("gave no reason"), std::string::npos) << r.Err;
    }
    // a full statement file needs no import folder, nor does one named from the current folder
    TRun r = Run({"--extra", "ImportFile=" + (in / "s.txt").string(), "import", "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find(Utf16("<Amount>25</Amount>")), std::string::npos);
    TStart start;
    start.Cwd = fDir.string();
    r = Run({"--extra", "ImportFile=in/../in/s.txt", "import", "-"}, start);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find(Utf16("<Amount>25</Amount>")), std::string::npos);
    // of a name given twice the last one counts (the driver keeps the first it is handed)
    r = Run({"--extra", "ImportFile=x.txt", "--extra", "ImportFile=" + (in / "s.txt").string(), "import", "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find(Utf16("<Amount>25</Amount>")), std::string::npos);
}

// A failing command after the export is told once for each payment file, naming the file and the code.
TEST_F(HbdHostTest, AFailingCommandAfterTheExportNamesItsFile) {
    const fs::path out = fDir / "out";
    fs::create_directory(out);
    const fs::path order = fDir / "order.xml";
    WriteText(order, OrderText());
    const TRun r = Run({"--set", "ExportPath=" + out.string(), "--set", "RunAfterExport=case %3 in T*) exit 3;; esac",
                        "export", order.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string local;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename().string()[0] == 'T') local = e.path().string();
    ASSERT_FALSE(local.empty());
    const std::string told = "Súbor " + local + ": Príkaz \"case %3 in T*) exit 3;; esac\" skončil s kódom 3.";
    const size_t at = r.Out.find(told);
    EXPECT_NE(at, std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("skončil s kódom"), at + told.find("skončil s kódom")) << "told once\n" << r.Out;
    EXPECT_EQ(r.Err, "");
}

// The output of an import never takes the place of a statement: not the statement file itself (by name, by a
// link, by a second name of the same file), nor a file in the import folder that an import would read there.
// Such an output is refused before anything is read, moved or written.
TEST_F(HbdHostTest, AnImportsOutputNeverTakesTheStatementsPlace) {
    const fs::path in = fDir / "in";
    fs::create_directory(in);
    fs::create_directory_symlink(in, fDir / "alias");
    const struct {
        std::vector<std::string> Args;
        std::string Output; // relative to the test's folder
        bool Refused;
    } cases[] = {
        {{"--extra", "ImportFile=vypis.txt"}, "in/vypis.txt", true},
        {{"--extra", "ImportFile=vypis.txt", "--set", "StatementFileAfterProcess=1", "--set",
          "StatementFileMoveToDirectory=done"},
         "in/vypis.txt",
         true},
        {{"--extra", "ImportFile=vypis.txt", "--set", "StatementFileAfterProcess=2"},
         "alias/vypis.txt",
         true},
        {{"--extra", "ImportFile=" + (in / "vypis.txt").string()}, "link.xml", true},
        {{"--extra", "ImportFile=" + (fDir / "alias" / "vypis.txt").string()}, "hard.xml", true},
        // a name the file selection of a visual import offers, in any case, or the named file to come
        {{"--extra", "ImportFile=vypis.txt"}, "in/dalsi.TXT", true},
        {{"--extra", "ImportFile=vypis.txt"}, "alias/dalsi.txt", true},
        {{"--extra", "ImportFile=vypis.txt", "--set", "ImportFileExt=csv"}, "in/dalsi.CSV", true},
        {{"--extra", "ImportFile=novy.dat", "--set", "ImportFileExt=csv"}, "in/novy.dat", true},
        {{"--extra", "ImportFile=vypis.txt", "--set", "SupportDefaultImportFileName=A", "--set",
          "DefaultImportFileName=dnes.dat", "--set", "ImportFileExt=csv"},
         "in/dnes.dat",
         true},
        // elsewhere, or under a name no import reads
        {{"--extra", "ImportFile=vypis.txt"}, "in/vypis.xml", false},
        {{"--extra", "ImportFile=vypis.txt", "--set", "ImportFileExt=csv"}, "in/dalsi.txt", false},
        {{"--extra", "ImportFile=vypis.txt"}, "vypis.txt", false},
    };
    // what the test's folder holds but the host's own output
    auto files = [&] {
        std::vector<std::string> names = FilesIn(fDir);
        std::erase_if(names, [](const std::string& n) { return n == "stdout" || n == "stderr"; });
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output);
        for (const auto& e : fs::directory_iterator(fDir))
            if (e.path().filename() != "in" && e.path().filename() != "alias") fs::remove_all(e.path());
        for (const auto& e : fs::directory_iterator(in)) fs::remove_all(e.path());
        WriteText(in / "vypis.txt", StatementLine("25"));
        fs::create_symlink(in / "vypis.txt", fDir / "link.xml");
        fs::create_hard_link(in / "vypis.txt", fDir / "hard.xml");
        const std::vector<std::string> before = files();
        std::vector<std::string> args{"--set", "ImportPath=" + in.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.insert(args.end(), {"import", (fDir / c.Output).string()});
        TStart start;
        start.Env = {"XDG_DATA_HOME=" + (fDir / "share").string()};
        const TRun r = Run(args, start);
        if (!c.Refused) {
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            EXPECT_NE(ReadAll(fDir / c.Output).find(Utf16("<Amount>25</Amount>")), std::string::npos);
            continue;
        }
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        EXPECT_NE(r.Err.find("hbdhost: the output " + (fDir / c.Output).string() + " "), std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find("nothing was imported, nothing was written"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadAll(in / "vypis.txt"), StatementLine("25"));
        EXPECT_EQ(files(), before) << "nothing moved, nothing made";
        EXPECT_TRUE(fs::is_symlink(fDir / "link.xml"));
    }
}

// The driver runs visually on RunVisual=A whichever way it is given, and the host prepares both ways alike;
// the extra properties that only a run without dialogs reads are refused in visual mode.
TEST_F(HbdHostTest, BothWaysIntoVisualModeAreTheSame) {
    const fs::path in = fDir / "in", out = fDir / "out", order = fDir / "order.xml";
    fs::create_directory(in);
    fs::create_directory(out);
    WriteText(in / "s.txt", StatementLine("25"));
    WriteText(order, OrderText());
    TStart start;
    start.Unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::string told;
    for (const std::vector<std::string>& visual :
         {std::vector<std::string>{"--visual"}, std::vector<std::string>{"--extra", "RunVisual=A"},
          std::vector<std::string>{"--extra=RunVisual=N", "--visual"}}) {
        SCOPED_TRACE(visual.back());
        std::vector<std::string> args = visual;
        args.insert(args.end(), {"--set", "ImportPath=" + in.string(), "import", (fDir / "o.xml").string()});
        const TRun r = Run(args, start);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_NE(r.Err.find("--visual needs a terminal: the standard input is not one"), std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Err.find("gave no reason"), std::string::npos) << r.Err;
        if (told.empty()) told = r.Err;
        EXPECT_EQ(r.Err, told);
        EXPECT_FALSE(fs::exists(fDir / "o.xml"));
    }
    // RunVisual of another value is a run without dialogs
    TRun r = Run({"--extra", "RunVisual=N", "--set", "ImportPath=" + in.string(), "--extra",
                  "ImportFile=s.txt", "import", "-"},
                 start);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;

    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } ignored[] = {
        {{"--visual", "--set", "ImportPath=" + in.string(), "--extra", "ImportFile=s.txt", "import",
          (fDir / "o.xml").string()},
         "--extra ImportFile serves a run without dialogs"},
        {{"--extra", "RunVisual=A", "--set", "ExportPath=" + out.string(), "--extra", "FileNaming=KB",
          "export", order.string()},
         "--extra FileNaming serves a run without dialogs: in visual mode the driver asks for the file label "
         "and "
         "offers the setting; give --set FileNaming=KB instead"},
        {{"--visual", "--set", "ExportPath=" + out.string(), "--extra", "ForeignOrLocal=Z", "export",
          order.string()},
         "--extra ForeignOrLocal serves a run without dialogs"},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.Message);
        r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(fDir / "o.xml"));
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_TRUE(fs::exists(in / "s.txt"));
    }
}

// The settings' help says what the driver takes: a move folder without a full path is one of the import
// folder.
TEST_F(HbdHostTest, TheSettingsHelpTellsHowTheMoveFolderIsTaken) {
    const TRun r = Run({"--set", "help"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find(
                  "StatementFileMoveToDirectory (text): folder for StatementFileAfterProcess=1: a full path, "
                  "or one taken from the import folder\n"),
              std::string::npos)
        << r.Out;
}
