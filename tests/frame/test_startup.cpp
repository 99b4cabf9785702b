// Start-up helpers: command-line switches, the build constants, the start-up lines of the system log and
// the registry of non-native clients with the repository's instrumentation.
#include "FrameFixture.h"

#include <sstream>
#include <thread>

#include "frame/uHostRepository.h"
#include "frame/uNonNativeClient.h"
#include "frame/uObjects.h"
#include "frame/uStartupUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StringList.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTalmyrEnv.h"

namespace {

TEST(StartupUtils, SwitchesByName) {
    const std::vector<String> params{u"-", u"plain", u"--Visual", u"/ExportDataToOffice=1", u"-Export:2", u"-ExportX"};
    EXPECT_TRUE(CmdLineParamExistsIn(params, u"visual"));
    EXPECT_TRUE(CmdLineParamExistsIn(params, u"VISUAL"));
    EXPECT_FALSE(CmdLineParamExistsIn(params, u"plain")); // no prefix
    EXPECT_FALSE(CmdLineParamExistsIn(params, u""));      // a lone dash is ignored
    EXPECT_FALSE(CmdLineParamExistsIn(params, u"Export"));
    EXPECT_EQ(CmdLineParamValueIn(params, u"ExportDataToOffice"), u"1");
    EXPECT_EQ(CmdLineParamValueIn({u"-ExportDataToOffice:2"}, u"exportdatatooffice"), u"2");
    EXPECT_EQ(CmdLineParamValueIn({u"-ExportDataToOfficeX"}, u"ExportDataToOffice"), u"X");
    EXPECT_EQ(CmdLineParamValueIn(params, u"Export"), u"DataToOffice=1"); // the first match as a prefix
    EXPECT_EQ(CmdLineParamValueIn(params, u"Missing"), u"");
    EXPECT_EQ(CmdLineParamValueIn({u"--a"}, u"abc"), u"");
    // this program's own parameters: gtest's filter switch, when one was given, is found
    for (const String& p : CmdLineParams())
        if (p.rfind(u"--gtest_filter", 0) == 0) {
            EXPECT_TRUE(CmdLineParamExists(p.substr(2)));
        }
    EXPECT_FALSE(CmdLineParamExists(u"no-such-switch-here"));
}

TEST(StartupUtils, BuildConstants) {
    EXPECT_EQ(BuildVersionText(), u"24.0.11");
    EXPECT_EQ(BuildMajorVersion(), 24);
    EXPECT_EQ(BuildMinorVersion(), 0);
    EXPECT_EQ(BuildEnvironmentKind(), ekDevelopment);
}

// The log system over a TALMYR.CFG that switches SysLog and NonNativeClients on.
class StartupLogTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FinalizeLogs();
        std::filesystem::create_directory(fDir / "logs");
        Write("TALMYR.CFG", "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" + (fDir / "logs").string() +
                                "\nTarget=file\n[Log.SysLog]\nEnabled=1\nLevel=6\n[Log.NonNativeClients]\nEnabled=1\n"
                                "Level=6\n");
        InitializeLogs();
        InitializeNonNativeClient();
    }
    void TearDown() override {
        FinalizeNonNativeClient();
        FrameTest::TearDown();
    }
    // The texts of one log's lines.
    std::vector<std::string> TextsOf(const std::string& ALogName) {
        std::ifstream f(ToUtf8(GetLogFileName()), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str(), marker = "(" + ALogName + ") ";
        std::vector<std::string> texts;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            const size_t m = line.find(marker);
            if (m != std::string::npos) texts.push_back(line.substr(m + marker.size()));
            pos = end + 2;
        }
        return texts;
    }
};

TEST_F(StartupLogTest, StartupLines) {
    LogCommandLine({});
    LogCommandLine({u" -a", u"/b=1 "});
    LogStartupPaths();
    const std::vector<std::string> lines = TextsOf("SysLog");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Aplikácia bola spustená z príkazového riadka s týmito parametrami: -a /b=1");
    // the paths' text runs over several lines of the file: its first line is empty
    std::ifstream f(ToUtf8(GetLogFileName()), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("QRLPackagePath: " + ToUtf8(QRLTalmyrEnv::QRLPackagePath())), std::string::npos);
    EXPECT_NE(ss.str().find("Current directory: " + ToUtf8(QRLSystem::GetCurrentDir())), std::string::npos);
}

TEST_F(StartupLogTest, NonNativeClients) {
    EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
    CFxNonNativeClient::SetClientLanguage(u"cs"); // the user language registers nothing
    EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
    CFxNonNativeClient::SetClientLanguage(u"en");
    CFxNonNativeClient::SetClientLanguage(u"de"); // the first language stays
    EXPECT_TRUE(CFxNonNativeClient::IsNonNativeClient());
    TStringList* list = CFxNonNativeClient::List();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(static_cast<TQxNonNativeClientInfo*>(list->Objects(0))->ClientLanguage(), u"en");
    // the framework does not ask for client languages: the user language answers
    EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"cs");
    TalmyrSettings().UseClientLanguage = true;
    EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"en");
    // another thread is another client
    std::thread([] {
        EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
        EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"cs");
        CFxNonNativeClient::SetClientLanguage(u"pl");
        EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"pl");
        CFxNonNativeClient::DeleteClient();
    }).join();
    TalmyrSettings().UseClientLanguage = false;
    CFxNonNativeClient::DeleteClient();
    EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
    EXPECT_EQ(list->Count(), 0);

    const std::string id = std::to_string(QRLSystem::GetCurrentThreadId());
    const std::vector<std::string> lines = TextsOf("NonNativeClients");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "New client id = " + id);
    EXPECT_EQ(lines[1], "Client id = " + id + "; Language = en; IsNonNative = -1");
    EXPECT_EQ(lines.back(), "Ukončený klient " + id);
}

TEST_F(StartupLogTest, InstrumentedStorage) {
    TQxHostRepository::ClearAll();
    const String storage = IncludeTrailingPathDelimiter(QRLTalmyrEnv::QRLPackagePath()) + u"Storage.stf";
    // not a non-native client: nothing happens
    CFxNonNativeClient::TestInstrumentedStorage(fCtx);
    TQxHostRepository repo(fCtx, true);
    EXPECT_FALSE(repo.KeyExists(u"\\LANG\\cs"));

    CFxNonNativeClient::SetClientLanguage(u"en");
    ASSERT_FALSE(FileExists(storage)) << "a Storage.stf lies in the test program's folder";
    EXPECT_THROW(CFxNonNativeClient::TestInstrumentedStorage(fCtx), EQxRepository);
    EXPECT_FALSE(repo.KeyExists(u"\\LANG\\cs")); // a failed load leaves no empty branch behind
    {
        std::ofstream(ToUtf8(storage)) << "[\\]\nRoot=r\n[Texts\\Menu]\nFile=Súbor\n";
    }
    struct TRemove {
        String f;
        ~TRemove() { DeleteFile(f); }
    } remove{storage};
    CFxNonNativeClient::TestInstrumentedStorage(fCtx); // the lock of the failed attempt was released
    ASSERT_TRUE(repo.OpenKey(u"\\LANG\\cs", false));
    EXPECT_EQ(repo.ReadString(u"Root"), u"r");
    EXPECT_EQ(repo.ReadString(u"MachineName"), QRLSystem::GetMachineName());
    EXPECT_EQ(repo.ReadString(u"InstrumentedBy"), QRLSystem::GetUserName());
    EXPECT_FALSE(repo.ReadString(u"InstrumentedAt").empty());
    ASSERT_TRUE(repo.OpenKey(u"Texts\\Menu", false));
    EXPECT_EQ(repo.ReadString(u"file"), u"Súbor");
    // once per language: a second run leaves the branch as it is
    repo.CloseKey();
    repo.OpenKey(u"\\LANG\\cs", false);
    repo.WriteString(u"MachineName", u"x");
    CFxNonNativeClient::TestInstrumentedStorage(fCtx);
    EXPECT_EQ(repo.ReadString(u"MachineName"), u"x");
    CFxNonNativeClient::DeleteClient();
    TQxHostRepository::ClearAll();
    // the shared storage is another one
    TQxHostRepository shared(fCtx, false);
    EXPECT_FALSE(shared.KeyExists(u"\\LANG"));
}

TEST(HostRepository, ServerLockWaitsForItsHolder) {
    const TGUID id = QxGuid("{11111111-2222-3333-4444-555555555555}");
    TQxHostServerLock a(id, TGUID{}, -1), b(id, TGUID{}, 50), other(QxGuid("{21111111-2222-3333-4444-555555555555}"), TGUID{}, 0);
    EXPECT_TRUE(a.Acquire(u"PC"));
    EXPECT_FALSE(b.Acquire(u"pc"));    // held by another: the time-out runs out
    EXPECT_TRUE(b.Acquire(u"other"));  // another key
    EXPECT_TRUE(other.Acquire(u"PC")); // another lock id
    std::thread waiter([&] {
        TQxHostServerLock c(id, TGUID{}, -1);
        EXPECT_TRUE(c.Acquire(u"PC")); // waits until a releases
        c.Release(u"PC");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a.Release(u"PC");
    waiter.join();
    EXPECT_TRUE(a.Acquire(u"PC"));
    // a lock object that goes releases what it holds
    {
        TQxHostServerLock d(id, TGUID{}, -1);
        EXPECT_TRUE(d.Acquire(u"tmp"));
    }
    EXPECT_TRUE(a.Acquire(u"tmp"));
}

} // namespace
