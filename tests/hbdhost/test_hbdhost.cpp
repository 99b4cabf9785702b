// The command-line host run as a child process, as a user runs it: exit codes and what it prints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

    fs::path fDir;
};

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

} // namespace
