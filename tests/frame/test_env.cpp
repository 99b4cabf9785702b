// The environment service: folders from the module and LOCALDIR, role switches from the environment and
// the registry (kept in the user's configuration folder, here a temporary one).
#include "FrameFixture.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "frame/uTalmyrEnvACe.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/win/Registry.h"

namespace {

// The registry and the three variables pinned for one test.
class EnvTest : public FrameTest {
protected:
    // The base runs first because fDir comes from it. The variables are cleared before the service
    // is made, so nothing set outside the test program reaches it, and the registry lands below
    // fDir.
    void SetUp() override {
        FrameTest::SetUp();
        fConfig = std::make_unique<EnvPin>("XDG_CONFIG_HOME", (fDir / "config").string());
        Unset("LOCALDIR");
        Unset("TALMYR_IS_DEVELOPER");
        Unset("TALMYR_IS_SYSTEM_USER");
        fEnv = Service<TQxTalmyrEnvACe, IQxTalmyrEnvACe>(new TQxTalmyrEnvACe);
    }
    // The service is released before the pins, so it does not outlive the environment it was made
    // for; the base comes last.
    void TearDown() override {
        fEnv = nullptr;
        fPins.clear();
        fConfig.reset();
        FrameTest::TearDown();
    }
    // The pin goes into fPins because it must outlast this call; as a local it would end on
    // return.
    void Set(const char* AName, const std::string& AValue) { fPins.push_back(std::make_unique<EnvPin>(AName, AValue)); }
    // Pinning to an empty text is not enough, since an empty variable still counts as present for
    // the role switches. The pin is taken first and the variable then removed.
    void Unset(const char* AName) {
        fPins.push_back(std::make_unique<EnvPin>(AName, ""));
        unsetenv(AName);
    }
    // The flag true creates the key if it is missing. A failed ASSERT leaves only this helper; the
    // calling test goes on, marked as failed.
    void SetRegistry(const String& AName, const String& AValue) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TQxTalmyrEnvACe::RegistryKey, true));
        reg.WriteString(AName, AValue);
    }
    // Reads the stored registry file as it stands; if there is no such file the result is empty.
    std::string RegistryText() {
        std::ifstream f(ToUtf8(RegistryFileName()));
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::unique_ptr<EnvPin> fConfig;
    std::vector<std::unique_ptr<EnvPin>> fPins;
    IPtr<IQxTalmyrEnvACe> fEnv;
};

TEST_F(EnvTest, WithoutLocalDir) {
    EXPECT_EQ(fEnv->GetLocalDir(), u"");
    EXPECT_EQ(fEnv->GetDevtoolsDir(), u"");
    EXPECT_EQ(fEnv->GetDefsDir_Export(), u"");
    EXPECT_EQ(fEnv->GetDefsDir_Report(), u"");
    EXPECT_EQ(fEnv->GetDefsDir_B2BExport(), u"");
    EXPECT_EQ(fEnv->GetDefsDir_UserForms(), u"");
    // Without LOCALDIR the database folder falls back to the module's folder, while the other
    // folders are empty.
    EXPECT_EQ(fEnv->GetDatabaseDir(), fEnv->GetExePath());
    // True although there is no local folder, so a true answer does not prove that LOCALDIR is
    // set.
    EXPECT_TRUE(fEnv->IsFromLocalDir(u"/anything/at/all"));
    // the module's folder: this test program's, with its delimiter
    EXPECT_EQ(fEnv->GetExePath(), ExtractFilePath(GetModuleFileName(0)));
}

// The caches fill on first use, from whichever thread asks first.
TEST_F(EnvTest, CachesFilledFromSeveralThreadsAtOnce) {
    // A text of this length lives on the heap, so a cache filled by two threads without protection
    // could expose a buffer that is being replaced.
    Set("LOCALDIR", "/srv/a-local-folder-whose-name-is-too-long-to-be-kept-inside-a-short-string");
    // The caches are empty only once per service, so each round makes a new one to repeat the
    // first use.
    for (int round = 0; round < 300; ++round) {
        auto* svc = new TQxTalmyrEnvACe;
        IPtr<IInterface> keep(static_cast<IQxDisposable*>(svc));
        std::vector<std::thread> threads;
        // Sized before the threads start: each thread writes its own element and the vector does
        // not reallocate under them.
        std::vector<String> answers(4);
        for (size_t i = 0; i < answers.size(); ++i)
            threads.emplace_back([svc, &answers, i] { answers[i] = svc->GetDatabaseDir() + svc->GetExePath(); });
        for (std::thread& t : threads) t.join();
        for (const String& answer : answers) ASSERT_EQ(answer, answers[0]);
    }
}

TEST_F(EnvTest, FoldersUnderLocalDir) {
    Set("LOCALDIR", "/srv/L");
    // The closing delimiter is added, as LOCALDIR was given without one.
    EXPECT_EQ(fEnv->GetLocalDir(), u"/srv/L/");
    EXPECT_EQ(fEnv->GetDatabaseDir(), u"/srv/L/db/");
    EXPECT_EQ(fEnv->GetDevtoolsDir(), u"/srv/L/devtools/");
    EXPECT_EQ(fEnv->GetDefsDir_Export(), u"/srv/L/defs/exports/");
    EXPECT_EQ(fEnv->GetDefsDir_Report(), u"/srv/L/defs/reports/");
    EXPECT_EQ(fEnv->GetDefsDir_B2BExport(), u"/srv/L/defs/b2bexports/");
    EXPECT_EQ(fEnv->GetDefsDir_UserForms(), u"/srv/L/defs/userforms/");
    // Letter case is ignored in the comparison.
    EXPECT_TRUE(fEnv->IsFromLocalDir(u"/SRV/l/db/x.db"));
    // The delimiter at the end of "/srv/L/" keeps the sibling "/srv/Lx" out.
    EXPECT_FALSE(fEnv->IsFromLocalDir(u"/srv/Lx"));
    EXPECT_FALSE(fEnv->IsFromLocalDir(u"/srv"));
    // found once, kept: a later change is not seen
    Set("LOCALDIR", "/other");
    EXPECT_EQ(fEnv->GetLocalDir(), u"/srv/L/");
}

TEST_F(EnvTest, RelativePathsAreExpandedAgainstTheCurrentFolder) {
    Set("LOCALDIR", ToUtf8(GetCurrentDir()));
    // Expanded, this lies below the current folder, while "../elsewhere.txt" resolves to its
    // parent and so falls outside.
    EXPECT_TRUE(fEnv->IsFromLocalDir(u"sub/file.txt"));
    EXPECT_FALSE(fEnv->IsFromLocalDir(u"../elsewhere.txt"));
}

TEST_F(EnvTest, ExistsIsForFilesOnly) {
    const String file = Write("a.txt", "x");
    EXPECT_TRUE(fEnv->Exists(file));
    EXPECT_FALSE(fEnv->Exists(Dir()));
    EXPECT_FALSE(fEnv->Exists(Dir() + u"none"));
}

TEST_F(EnvTest, RoleSwitches) {
    struct {
        const char* developerVar; // nullptr: missing
        const char* systemVar;
        const Char* development;  // registry values; nullptr: missing
        const Char* systemUser;
        bool developer, system;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false, false},
        {"0", nullptr, u"1", nullptr, false, false},        // the variable decides, not the registry
        {nullptr, "0", u"1", nullptr, true, true},          // every developer is a system user
        {"yes", nullptr, nullptr, nullptr, true, true},
        {"", nullptr, nullptr, nullptr, true, true},        // present: true unless exactly "0"
        {nullptr, nullptr, nullptr, u"true", false, false}, // only "1" counts
        {nullptr, nullptr, nullptr, u"1", false, true},
        {nullptr, "2", u"0", u"0", false, true},
        {"0", "0", u"1", u"1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.developerVar ? c.developerVar : "-") + "/" + (c.systemVar ? c.systemVar : "-"));
        // Registry values of the previous row would otherwise decide a row that leaves them
        // missing.
        std::filesystem::remove_all(fDir / "config");
        // The same service answers for all rows, so the roles must be worked out anew on each
        // call, unlike LOCALDIR, which is kept.
        if (c.developerVar) Set("TALMYR_IS_DEVELOPER", c.developerVar);
        else unsetenv("TALMYR_IS_DEVELOPER");
        if (c.systemVar) Set("TALMYR_IS_SYSTEM_USER", c.systemVar);
        else unsetenv("TALMYR_IS_SYSTEM_USER");
        if (c.development) SetRegistry(u"Development", c.development);
        if (c.systemUser) SetRegistry(u"SystemUser", c.systemUser);
        EXPECT_EQ(fEnv->GetIsDeveloper(), c.developer);
        EXPECT_EQ(fEnv->GetIsSystemUser(), c.system);
    }
}

TEST_F(EnvTest, SettersWriteTheRegistryOnly) {
    fEnv->SetIsDeveloper(false); // no key: nothing happens
    EXPECT_FALSE(std::filesystem::exists(fDir / "config"));
    fEnv->SetIsDeveloper(true);
    fEnv->SetIsSecretOle(true);
    EXPECT_TRUE(fEnv->GetIsDeveloper());
    EXPECT_TRUE(fEnv->GetIsSecretOle());
    // The value must follow directly after the header of its key, so this also checks that it was
    // stored under the right key and as a string.
    EXPECT_NE(RegistryText().find("[HKEY_CURRENT_USER\\Software\\Zelvor Software\\Talmyr]\n\"Development\"=\"1\""),
              std::string::npos);
    fEnv->SetIsDeveloper(false);
    EXPECT_FALSE(fEnv->GetIsDeveloper());
    // Switching one role off leaves the other values of the key alone.
    EXPECT_TRUE(fEnv->GetIsSecretOle());
    fEnv->SetIsSystemUser(true);
    EXPECT_TRUE(fEnv->GetIsSystemUser());
    // a present variable keeps deciding after a setter
    Set("TALMYR_IS_SYSTEM_USER", "0");
    EXPECT_FALSE(fEnv->GetIsSystemUser());
    EXPECT_FALSE(fEnv->GetIsWageDeveloper());
    // Written past the service, yet seen by the very next call.
    SetRegistry(u"WageDevelopment", u"1");
    EXPECT_TRUE(fEnv->GetIsWageDeveloper());
}

TEST_F(EnvTest, AKeyThatCannotBeCreated) {
    // the configuration folder is a file: nothing can be stored under it
    Write("config", "x");
    try {
        fEnv->SetIsDeveloper(true);
        FAIL() << "no exception";
    } catch (const EQxTalmyrEnvACe& e) {
        EXPECT_EQ(e.Message(), u"Nepodarilo sa uložiť hodnotu do registrov windows "
                               u"(HKEY_CURRENT_USER/\\Software\\Zelvor Software\\Talmyr/Development)");
    }
    // The failed write leaves nothing behind in the service either.
    EXPECT_FALSE(fEnv->GetIsDeveloper());
}

TEST_F(EnvTest, RegistryStandIn) {
    TRegistry reg;
    // Without the create flag a missing key is answered with false, not with an exception.
    EXPECT_FALSE(reg.OpenKey(u"\\Software\\A\\B", false));
    ASSERT_TRUE(reg.OpenKey(u"\\Software\\A\\B", true));
    // Line break, quotes and backslash all have a meaning in the stored text, so they must survive
    // writing and reading back.
    reg.WriteString(u"Text", u"riadok 1\r\n\"úvodzovky\" a \\ lomka");
    reg.WriteInteger(u"Number", -5);
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(u"\\software\\a")); // the keys above exist too, in any letter case
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\a\\b"));
    EXPECT_EQ(reg.ReadString(u"text"), u"riadok 1\r\n\"úvodzovky\" a \\ lomka");
    EXPECT_EQ(reg.ReadInteger(u"Number"), -5);
    EXPECT_THROW(reg.ReadString(u"Number"), ERegistryException); // a value of another kind
    EXPECT_EQ(reg.ReadString(u"Missing"), u"");
    EXPECT_THROW(reg.WriteString(u"X", u"y"), ERegistryException); // read only
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(u"\\Software", false));
    // Without a leading backslash the path starts at the open key: "Software" and "A\B" give
    // "Software\A\B".
    ASSERT_TRUE(reg.OpenKey(u"A\\B", false)); // below the open key
    EXPECT_EQ(reg.CurrentPath(), u"Software\\A\\B");
    EXPECT_TRUE(reg.DeleteValue(u"TEXT"));
    EXPECT_FALSE(reg.ValueExists(u"Text"));
    EXPECT_EQ(reg.GetValueNames(), std::vector<String>{u"Number"});
    // another root is another tree
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists(u"\\Software\\A"));
    // Deleting a key takes the keys below it along, but leaves its parent.
    EXPECT_TRUE(reg.DeleteKey(u"\\Software\\A"));
    EXPECT_FALSE(reg.KeyExists(u"\\Software\\A\\B"));
    EXPECT_TRUE(reg.KeyExists(u"\\Software"));
}

} // namespace
