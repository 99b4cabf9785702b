// The framework configuration file read at start-up: defaults, the two required sections, the fix-ups and
// the scrambled proxy password.
#include "FrameFixture.h"

#include "frame/uObjects.h"
#include "system/iQALCrypt.h"
#include "system/iQRLSystem.h"
#include "system/uInterfacedObjects.h"

namespace {

// Loads small configuration texts through ReadConfigurationFile and checks the one settings record
// that TalmyrSettings() hands out. Read writes the text as TALMYR.CFG, loads it and returns a
// reference to that shared record, not a copy, so a result has to be checked before the next read
// or reset. The record outlives a test; the fixture therefore replaces it with a fresh one on both
// sides of a test, and the table tests do so again before each row. The password and small-routine
// tests at the end need neither the folder nor the record.
class ObjectsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        TalmyrSettings() = TQxTalmyrSettings();
    }
    void TearDown() override {
        TalmyrSettings() = TQxTalmyrSettings();
        FrameTest::TearDown();
    }
    const TQxTalmyrSettings& Read(const std::string& AText) {
        Write("TALMYR.CFG", AText);
        ReadConfigurationFile(Dir());
        return TalmyrSettings();
    }
};

TEST_F(ObjectsTest, WithoutAFileTheDefaultsStandAndTheFixUpsApply) {
    // Taken before the read on purpose: the reference stays bound to the shared record and shows
    // what the read left there.
    const TQxTalmyrSettings& s = TalmyrSettings();
    ReadConfigurationFile(Dir());
    EXPECT_FALSE(s.Local);
    EXPECT_EQ(s.ServerName, u"");
    EXPECT_EQ(s.StorageFile, u"Storage");
    EXPECT_EQ(s.StorageDLL, u""); // made only when the file is read
    EXPECT_EQ(s.Locale, u"sk_SK.cp1250");
    EXPECT_EQ(s.ClientRecvTimeout, -2);
    EXPECT_EQ(s.ServerRecvTimeout, 60000);
    EXPECT_EQ(s.POSMaxWaitTime, 5);
    EXPECT_EQ(s.POSDebugDetails, u"1");
    EXPECT_EQ(s.MaxSlaveCount, -1);
    EXPECT_EQ(s.RestoreTransactionRecordCount, 250);
    EXPECT_EQ(s.RestoreTransactionByteCount, 100000000);
    EXPECT_EQ(s.UserDefinedColumnsCache, 150);
    EXPECT_TRUE(s.AntiFlickerRedrawWindow);
    EXPECT_TRUE(s.AllowUseIndividualProxy);
    EXPECT_FALSE(s.AllowDeveloperScripting);
}

TEST_F(ObjectsTest, AFileWithoutClientAndServerIsIgnored) {
    // [Server] is the missing section here. The refusal covers the whole file, so even the
    // [Scheduler] value is dropped and MaxSlaveCount stays -1 instead of becoming 4.
    const TQxTalmyrSettings& s = Read("[Client]\nLocal=1\nServerName=x\n[Scheduler]\nMaxSlaveCount=4\n");
    EXPECT_FALSE(s.Local);
    EXPECT_EQ(s.ServerName, u"");
    EXPECT_EQ(s.MaxSlaveCount, -1);
}

TEST_F(ObjectsTest, LocalAndServerName) {
    // Asked from the same routine at run time, so the expected name fits whichever computer runs
    // the test.
    const String host = QRLSystem::GetHostComputerName();
    // Local outranks ServerName: the second row names db.example, yet Local is true by default and
    // the host name wins. The configured name survives only in the last row, where Local=0 and a
    // name is present.
    struct {
        std::string body;
        bool local;
        String server;
    } cases[] = {
        {"[Client]\n[Server]\nPort=1\n", true, host},                   // Local defaults to true
        {"[Client]\nServerName=db.example\n[Server]\nPort=1\n", true, host},
        {"[Client]\nLocal=0\n[Server]\nPort=1\n", false, host},          // no name: this computer
        {"[Client]\nLocal=0\nServerName=db.example\n[Server]\nPort=1\n", false, u"db.example"},
    };
    for (const auto& c : cases) {
        TalmyrSettings() = TQxTalmyrSettings();
        const TQxTalmyrSettings& s = Read(c.body);
        EXPECT_EQ(s.Local, c.local) << c.body;
        EXPECT_EQ(s.ServerName, c.server) << c.body;
    }
}

TEST_F(ObjectsTest, KeysAndFixUps) {
    // RestoreTransactionRecordCount is kept from 10 to 1000 inclusive; 5 and 1001 lie outside and
    // fall back to 250. For the byte count, -1 falls back to 100000000 but 0 is a valid value.
    // POSMaxWaitTime loses its sign and keeps its low byte: -7 gives 7, 300 gives 300 - 256 = 44,
    // and -2147483648, whose low byte is zero, gives 0.
    struct {
        std::string client, server;
        std::function<void(const TQxTalmyrSettings&)> check;
    } cases[] = {
        {"RestoreTransactionRecordCount=5\nRestoreTransactionByteCount=-1\n", "",
         [](auto& s) { EXPECT_EQ(s.RestoreTransactionRecordCount, 250); EXPECT_EQ(s.RestoreTransactionByteCount, 100000000); }},
        {"RestoreTransactionRecordCount=1001\nRestoreTransactionByteCount=0\n", "",
         [](auto& s) { EXPECT_EQ(s.RestoreTransactionRecordCount, 250); EXPECT_EQ(s.RestoreTransactionByteCount, 0); }},
        {"RestoreTransactionRecordCount=10\n", "", [](auto& s) { EXPECT_EQ(s.RestoreTransactionRecordCount, 10); }},
        {"RestoreTransactionRecordCount=1000\n", "", [](auto& s) { EXPECT_EQ(s.RestoreTransactionRecordCount, 1000); }},
        {"POSMaxWaitTime=-7\n", "", [](auto& s) { EXPECT_EQ(s.POSMaxWaitTime, 7); }},
        {"POSMaxWaitTime=300\n", "", [](auto& s) { EXPECT_EQ(s.POSMaxWaitTime, 44); }},
        {"POSMaxWaitTime=-2147483648\n", "", [](auto& s) { EXPECT_EQ(s.POSMaxWaitTime, 0); }},
        {"PessimisticEditLock=2\nRecvTimeout=7\n", "CheckSingleInstance=áno\nRecvTimeout=9\n",
         [](auto& s) {
             // A flag accepts a number other than 1 as true, and also the Slovak word for yes.
             // RecvTimeout occurs in both sections and feeds a separate field from each.
             EXPECT_TRUE(s.PessimisticEditLock);
             EXPECT_TRUE(s.CheckSingleInstance);
             EXPECT_EQ(s.ClientRecvTimeout, 7);
             EXPECT_EQ(s.ServerRecvTimeout, 9);
         }},
        {"", "StorageFile=   \nLocale=cs_CZ\nPort=$1F\n",
         [](auto& s) {
             // A value made of blanks counts as missing, so the default name returns.
             EXPECT_EQ(s.StorageFile, u"Storage");
             EXPECT_EQ(s.Locale, u"cs_CZ");
             // The dollar sign marks a hexadecimal number: 1F is 1 * 16 + 15 = 31.
             EXPECT_EQ(s.Port, 31);
         }},
        {"UserDefinedColumnsCache=9\nAntiFlickerRedrawWindow=0\nWebBrowserBlackList=a;b\n", "ProviderType=3\n",
         [](auto& s) {
             EXPECT_EQ(s.UserDefinedColumnsCache, 9);
             EXPECT_FALSE(s.AntiFlickerRedrawWindow);
             EXPECT_EQ(s.WebBrowserBlackList, u"a;b");
             EXPECT_EQ(s.ProviderType, 3);
         }},
    };
    for (const auto& c : cases) {
        TalmyrSettings() = TQxTalmyrSettings();
        // The checks sit in lambdas inside the table; the trace adds the row's text to a failure,
        // which would otherwise show only a line of the table.
        SCOPED_TRACE(c.client + c.server);
        // The last three sections are the same for each row, so the four checks below show that
        // they are read whatever [Client] and [Server] hold.
        c.check(Read("[Client]\n" + c.client + "[Server]\n" + c.server +
                     "[Scripting]\nAllowDeveloperScripting=1\n[API]\nAllowDeveloperAPIEndpoints=1\n"
                     "[Scheduler]\nAllowedClasses=A,B\nMaxSlaveCount=3\n"));
        EXPECT_TRUE(TalmyrSettings().AllowDeveloperScripting);
        EXPECT_TRUE(TalmyrSettings().AllowDeveloperAPIEndpoints);
        EXPECT_EQ(TalmyrSettings().AllowedClasses, u"A,B");
        EXPECT_EQ(TalmyrSettings().MaxSlaveCount, 3);
    }
}

TEST_F(ObjectsTest, StorageLibraryBesideTheConfiguration) {
    // A missing key gives the default library name in the configuration folder, a relative path is
    // joined to that folder, and an absolute path replaces it. The dot-dot step is folded away:
    // /opt/x/../stg.so becomes /opt/stg.so.
    EXPECT_EQ(Read("[Client]\n[Server]\n").StorageDLL, Dir() + u"QxStg.dll");
    EXPECT_EQ(Read("[Client]\n[Server]\nStorageDLL=lib/stg.so\n").StorageDLL, Dir() + u"lib/stg.so");
    EXPECT_EQ(Read("[Client]\n[Server]\nStorageDLL=/opt/x/../stg.so\n").StorageDLL, u"/opt/stg.so");
}

TEST_F(ObjectsTest, ProxyPassword) {
    // a stored password carries five characters of its own at its end
    const std::string scrambled = ToUtf8(QALPassword::Scramble(u"tajné12345"));
    // Type 1 unscrambles and then cuts the last five characters: ten characters give back the
    // first five, and 12345 alone leaves nothing. Text that cannot be unscrambled gives an empty
    // password instead of an exception. With type 2, or with no type, the value is taken as
    // written.
    struct {
        std::string proxy;
        String password;
    } cases[] = {
        {"ProxyPasswordType=1\nProxyPassword=" + scrambled + "\n", u"tajné"},
        {"ProxyPasswordType=1\nProxyPassword=" + ToUtf8(QALPassword::Scramble(u"12345")) + "\n", u""},
        {"ProxyPasswordType=1\nProxyPassword=nie-je-hex\n", u""},
        {"ProxyPasswordType=2\nProxyPassword=" + scrambled + "\n", FromUtf8(scrambled)},
        {"ProxyPassword=plain\n", u"plain"},
    };
    for (const auto& c : cases) {
        TalmyrSettings() = TQxTalmyrSettings();
        const TQxTalmyrSettings& s =
            Read("[Client]\n[Server]\n[HttpProxy]\nProxyServer=proxy\nProxyPort=3128\n" + c.proxy);
        EXPECT_EQ(s.ProxyPassword, c.password) << c.proxy;
        EXPECT_EQ(s.ProxyServer, u"proxy");
        EXPECT_EQ(s.ProxyPort, 3128);
    }
}

TEST(QALPassword, ScramblesDifferAndReadBack) {
    const String a = QALPassword::Scramble(u"heslo"), b = QALPassword::Scramble(u"heslo");
    // Two characters of output for each one of the password, on top of the ten that an empty
    // password already takes: 2 * 5 + 10 = 20.
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(QALPassword::Unscramble(a), u"heslo");
    // Verify takes two scrambled texts, not a plain one and a scrambled one, and tells upper from
    // lower case.
    EXPECT_TRUE(QALPassword::Verify(a, b));
    EXPECT_FALSE(QALPassword::Verify(a, QALPassword::Scramble(u"Heslo")));
    EXPECT_EQ(QALPassword::Scramble(u"").size(), 10u);
    EXPECT_EQ(QALPassword::Unscramble(QALPassword::Scramble(u"")), u"");
    // Four characters are fewer than the ten of a scrambled empty password; such input reads as
    // empty and does not raise.
    EXPECT_EQ(QALPassword::Unscramble(u"0A0B"), u"");
    EXPECT_TRUE(QALCrypt::Decrypt({}).empty());
    // Encrypting nothing still yields one byte, and decrypting that byte leads back to nothing.
    EXPECT_EQ(QALCrypt::Encrypt({}).size(), 1u);
    EXPECT_TRUE(QALCrypt::Decrypt(QALCrypt::Encrypt({})).empty());
}

TEST(Objects, SmallRoutines) {
    EXPECT_EQ(DefaultLocaleName(), u"sk_SK.cp1250");
    EXPECT_EQ(DefaultIfEmpty(u"", u"b"), u"b");
    EXPECT_EQ(DefaultIfEmpty(u"a", u"b"), u"a");
    // The cast through IQxInstance settles which interface base the general pointer is taken from.
    IPtr<IInterface> obj(static_cast<IQxInstance*>(QxNew<TQxInterfacedObject>()));
    EXPECT_TRUE(IntfSupports(obj, IQxInstance::IID));
    EXPECT_FALSE(IntfSupports(obj, IQxDisposable::IID));
    // A nil object is a caller's mistake and raises; it is not answered with false.
    EXPECT_THROW(IntfSupports(nullptr, IQxInstance::IID), EAssertionFailed);
}

TEST_F(ObjectsTest, FinalisationClearsTheStrings) {
    InitializeObjects(); // the package folder has no TALMYR.CFG of ours; the defaults and fix-ups stand
    EXPECT_EQ(TalmyrSettings().StorageFile, u"Storage");
    // Finalising empties even strings whose default is not empty, so the record does not hold the
    // defaults again until it is assigned anew.
    FinalizeObjects();
    EXPECT_EQ(TalmyrSettings().StorageFile, u"");
    EXPECT_EQ(TalmyrSettings().Locale, u"");
    EXPECT_EQ(TalmyrSettings().POSDebugDetails, u"");
}

} // namespace
