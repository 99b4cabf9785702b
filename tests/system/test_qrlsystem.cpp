/*
 * Checks the system helpers: number and text handling, machine and user names, environment
 * variables, the Windows version table, exception texts and threads. Much of what is tested is
 * state that outlives a test, namely the process environment, names cached per thread and the
 * installed callstack renderer, so tests put back what they change. EnvGuard does this for
 * environment variables and drops the calling thread's caches at each change. Pure functions such
 * as WindowsVersionOf are fed made-up values, so their results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"
#include "system/iQRLSystem.h"

namespace {

// Starts from the invariant settings and changes only the decimal separator, so parsing results do
// not depend on the machine's locale.
TFormatSettings Comma() {
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = u',';
    return fs;
}
TFormatSettings Dot() { return TFormatSettings::Invariant(); }

// Sets (or with nullptr removes) environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        // Only the first call for a name saves its value. A later one would save what the test
        // itself had set, and the destructor would restore that.
        if (!fSaved.count(name)) {
            const char* old = ::getenv(name);
            // Keeps "absent" apart from "set but empty", since restoring the first means removing
            // the variable.
            fSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
        QRLSystemThreadFinalize(); // the cached names must be computed again
    }
    ~EnvGuard() {
        for (auto& [name, value] : fSaved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // Must come after the loop: names computed while the test's values were still in place
        // would otherwise stay cached for later tests on this thread.
        QRLSystemThreadFinalize();
    }

private:
    std::map<std::string, std::optional<std::string>> fSaved;
};

} // namespace

TEST(QRLSystem, ThreadIDToHex) {
    // The size is in bytes and sets the minimum number of digits, two per byte: 4 gives 8 digits,
    // 8 gives 16.
    EXPECT_EQ(QRLSystem::ThreadIDToHex(255, 4), u"000000FF");
    EXPECT_EQ(QRLSystem::ThreadIDToHex(255, 8), u"00000000000000FF");
    EXPECT_EQ(QRLSystem::ThreadIDToHex(0x1234567890ull, 4), u"1234567890"); // never cut
    // 16 is refused too, although it is the digit count for 8 bytes.
    for (Integer bad : {0, 5, 16, -4}) {
        try {
            QRLSystem::ThreadIDToHex(255, bad);
            FAIL() << bad;
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), u"ASize must be 4 or 8");
        }
    }
}

TEST(QRLSystem, TextToFloat) {
    // The non-zero start value shows that a successful parse really writes the zero. It is set
    // again before the next zero case for the same reason.
    Extended v = 7;
    EXPECT_TRUE(QRLSystem::TextToFloat(u",", v, Comma()));
    EXPECT_EQ(v, 0.0);
    v = 7;
    EXPECT_TRUE(QRLSystem::TextToFloat(u"-,", v, Comma()));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(QRLSystem::TextToFloat(u"abc", v, Comma()));
    // A lone separator counts as zero only if it is the one in the settings; here that is the
    // comma.
    EXPECT_FALSE(QRLSystem::TextToFloat(u".", v, Comma()));
    EXPECT_TRUE(QRLSystem::TextToFloat(u" -12,5 ", v, Comma()));
    EXPECT_EQ(v, -12.5);
    EXPECT_FALSE(QRLSystem::TextToFloat(u"12.5", v, Comma()));
    EXPECT_TRUE(QRLSystem::TextToFloat(u"1.5E3", v, Dot()));
    EXPECT_EQ(v, 1500.0);
    EXPECT_FALSE(QRLSystem::TextToFloat(u"1e", v, Dot()));
    EXPECT_FALSE(QRLSystem::TextToFloat(u"", v, Dot()));
    EXPECT_FALSE(QRLSystem::TextToFloat(nullptr, v, Dot()));

    // Currency is compared as an integer scaled by 10000, so 12,3456 reads as 123456.
    Currency c = 1;
    EXPECT_TRUE(QRLSystem::TextToFloat(u"12,3456", c, Comma()));
    EXPECT_EQ(c, 123456);
    EXPECT_TRUE(QRLSystem::TextToFloat(u"-,", c, Comma()));
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(QRLSystem::TextToFloat(u"1e300", c, Dot())); // outside the currency range
}

TEST(QRLSystem, WorkingSetSizeHuman) {
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(0), u"0 bytes");
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(1023), u"1023 bytes");
    EXPECT_GT(QRLSystem::WorkingSetSize(), 0u);
    // The expected text is built with the same Format pattern, so the test fixes the unit and the
    // value but not how many decimals %f prints.
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(1024), Format(u"%f KB", {1.0}));
    // Steps are 1024, not 1000: 1536 KB / 1024 = 1.5 MB.
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(1536ull * 1024), Format(u"%f MB", {1.5}));
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(1073741824ull), Format(u"%f GB", {1.0}));
    EXPECT_EQ(QRLSystem::WorkingSetSizeHumanOf(1099511627776ull * 2), Format(u"%f TB", {2.0}));
}

TEST(QRLSystem, TextHelpers) {
    // Positions count from 1 and the search starts at the given one, so the "b" at 2 is passed
    // over and the one at 4 is found. 0 means not found.
    EXPECT_EQ(QRLSystem::PosEx(u"b", u"abcb", 3), 4);
    EXPECT_EQ(QRLSystem::PosEx(u"x", u"abc", 1), 0);
    EXPECT_LT(QRLSystem::StrIComp(u"abc", u"ABD"), 0);
    EXPECT_EQ(QRLSystem::StrIComp(u"Žaba", u"žABA"), 0);
    EXPECT_EQ(QRLSystem::StrLComp(u"abcX", u"abcY", 3), 0);
    EXPECT_NE(QRLSystem::StrLComp(u"abcX", u"abcY", 4), 0);
    // A limit beyond the end is harmless, as the comparison stops at the terminator.
    EXPECT_EQ(QRLSystem::StrLComp(u"ab", u"ab", 10), 0);
    // Returns the zero-based index of the first match regardless of case, so BETA at 1 wins over
    // the exact beta at 2.
    EXPECT_EQ(QRLSystem::AnsiIndexText(u"Beta", {u"alpha", u"BETA", u"beta"}), 1);
    EXPECT_EQ(QRLSystem::AnsiIndexText(u"x", {u"alpha"}), -1);

    const String s = u"ab\U0001F600";
    // The emoji takes two UTF-16 units, 2 and 3. The result points at the first of them, not into
    // the middle of the pair.
    EXPECT_EQ(QRLSystem::AnsiLastChar(s), s.data() + 2);
    EXPECT_EQ(QRLSystem::AnsiLastChar(String()), nullptr);

    // The text is a named variable because p keeps pointing into it after the call. The call moves
    // p past the closing quote and turns the doubled quote into one.
    const String quoted = u"'it''s' rest";
    const Char* p = quoted.c_str();
    EXPECT_EQ(QRLSystem::AnsiExtractQuotedStr(p, u'\''), u"it's");
    EXPECT_EQ(String(p), u" rest");
    const String open = u"'unclosed";
    p = open.c_str();
    EXPECT_EQ(QRLSystem::AnsiExtractQuotedStr(p, u'\''), u"unclosed");
    EXPECT_EQ(*p, u'\0');
    // Without an opening quote nothing is consumed: the result is empty and p stays where it was.
    const String plain = u"plain";
    p = plain.c_str();
    EXPECT_EQ(QRLSystem::AnsiExtractQuotedStr(p, u'\''), u"");
    EXPECT_EQ(p, plain.c_str());

    EXPECT_THROW(QRLSystem::NotImplemented(), ENotImplemented);
    EXPECT_TRUE(QRLSystem::ODSD(u"%s", {u"x"}));
}

TEST(QRLSystem, MachineAndSessionNames) {
    EnvGuard env;
    // Read before any variable is changed, as the expected machine names below are built from it.
    const String host = QRLSystem::GetHostComputerName();
    ASSERT_FALSE(host.empty());
    struct Case {
        const char* net;
        const char* session;
        const char* client;
        String machine;
        String sessionClient;
    } cases[] = {
        {"BRANCH7", "RDP-Tcp#3", "LAPTOP2", u"BRANCH7", u"BRANCH7"},
        {nullptr, "RDP-Tcp#3", "LAPTOP2", host + u".LAPTOP2", u"LAPTOP2"},
        {nullptr, "cOnSoLe", "LAPTOP2", host, u""},
        {nullptr, nullptr, "LAPTOP2", host, u""},
        {nullptr, "RDP-Tcp#3", nullptr, host, u""},
        {"", "RDP-Tcp#3", "", host, u""}, // empty counts as absent
    };
    // Each row sets or removes all three variables, so nothing carries over from the row before.
    // ZELVOR_NET wins for both names; without it the client name counts only if a session name is
    // set and is not "console" in any letter case.
    for (const Case& c : cases) {
        env.Set("ZELVOR_NET", c.net);
        env.Set("SESSIONNAME", c.session);
        env.Set("CLIENTNAME", c.client);
        EXPECT_EQ(QRLSystem::GetMachineName(), c.machine);
        EXPECT_EQ(QRLSystem::GetSessionClientName(), c.sessionClient);
    }
    // the machine name is cached per thread
    env.Set("ZELVOR_NET", "FIRST");
    EXPECT_EQ(QRLSystem::GetMachineName(), u"FIRST");
    ::setenv("ZELVOR_NET", "SECOND", 1);
    // The direct setenv above goes round the guard's cache reset, so this thread still answers
    // FIRST. The guard restores the variable all the same, having saved it earlier.
    EXPECT_EQ(QRLSystem::GetMachineName(), u"FIRST");
    String other;
    // A new thread starts with no cached name and reads the current value. The join makes it fair
    // to read other afterwards.
    std::thread([&] { other = QRLSystem::GetMachineName(); }).join();
    EXPECT_EQ(other, u"SECOND");
}

TEST(QRLSystem, EnvironmentVariableExpands) {
    EnvGuard env;
    env.Set("KB_QRL_INNER", "in");
    env.Set("KB_QRL_OUTER", "<%KB_QRL_INNER%>");
    env.Set("KB_QRL_EMPTY", "");
    EXPECT_EQ(QRLSystem::GetEnvironmentVariable(u"KB_QRL_OUTER"), u"<in>");
    EXPECT_EQ(QRLSystem::GetEnvironmentVariable(u"KB_QRL_EMPTY"), u"");
    // This changes the variable without the guard, which can still restore it because the Set call
    // above saved the original.
    EXPECT_TRUE(QRLSystem::SetEnvironmentVar(u"KB_QRL_EMPTY", u"set"));
    EXPECT_EQ(QRLSystem::GetEnvironmentVariable(u"KB_QRL_EMPTY"), u"set");
}

TEST(QRLSystem, IdentityAndTimes) {
    EXPECT_FALSE(QRLSystem::GetUserName().empty());
    // The id starts non-empty to show that the call clears it.
    String user, domain, id = u"x";
    EXPECT_TRUE(QRLSystem::GetDomainAndUser(user, domain, id));
    EXPECT_EQ(user, QRLSystem::GetUserName());
    EXPECT_EQ(domain, QRLSystem::GetHostComputerName());
    EXPECT_EQ(id, u"");
    EXPECT_FALSE(QRLSystem::IsLoggedInDomain());
    EXPECT_TRUE(QRLSystem::IsMainThread());
    // Starts as true, so the false expected below can only come from the thread.
    bool otherMain = true;
    std::thread([&] { otherMain = QRLSystem::IsMainThread(); }).join();
    EXPECT_FALSE(otherMain);

    EXPECT_EQ(QRLSystem::GetAppIdleTime(), 0u); // never reset
    QRLSystem::ResetAppIdleTime();
    EXPECT_LT(QRLSystem::GetAppIdleTime(), 5u);
    EXPECT_GE(QRLSystem::GetTickCount64(), 1u);
    Int64 freq = 0, a = 0, b = 0;
    EXPECT_TRUE(QRLSystem::QueryPerformanceFrequency(freq));
    EXPECT_TRUE(QRLSystem::QueryPerformanceCounter(a));
    EXPECT_TRUE(QRLSystem::QueryPerformanceCounter(b));
    // Two readings in a row may be equal, so only going backwards is an error.
    EXPECT_GE(b, a);
    EXPECT_EQ(QRLSystem::GetTempDir().back(), PathDelim);
    EXPECT_FALSE(QRLSystem::GetDLLName(0).empty());
    EXPECT_EQ(QRLSystem::PlatformName(), u"Linux");
    EXPECT_FALSE(QRLSystem::RunningOnNT());
}

TEST(QRLSystem, WindowsVersionTable) {
    using Q = QRLSystem;
    // Builds an NT-family version, PlatformId 2. The defaults for r2 and x86 are overridden only
    // in rows for 5.2, where major and minor alone do not decide.
    auto nt = [](Integer major, Integer minor, bool workstation, bool r2 = false, bool x86 = true) {
        Q::TOSVersion v;
        v.Platform = Q::pfWindows;
        v.PlatformId = 2;
        v.Major = major;
        v.Minor = minor;
        v.Workstation = workstation;
        v.ServerR2 = r2;
        v.ProcessorX86 = x86;
        return v;
    };
    // Builds a 9x version, PlatformId 1 and major 4, where the minor number and the service pack
    // letter decide. " B " with its blanks must still be read as B.
    auto w9x = [](Integer minor, const char16_t* sp) {
        Q::TOSVersion v;
        v.Platform = Q::pfWindows;
        v.PlatformId = 1;
        v.Major = 4;
        v.Minor = minor;
        v.ServicePack = sp;
        return v;
    };
    struct Case {
        Q::TOSVersion v;
        Q::TWindowsVersion expected;
        const char16_t* name;
    } cases[] = {
        {w9x(0, u" B "), Q::wvWin95OSR2, u"Windows 95 OSR2"},
        {w9x(0, u""), Q::wvWin95, u"Windows 95"},
        {w9x(10, u"A"), Q::wvWin98SE, u"Windows 98 SE"},
        {w9x(10, u"C"), Q::wvWin98, u"Windows 98"},
        {w9x(90, u""), Q::wvWinME, u"Windows ME"},
        {nt(3, 51, true), Q::wvWinNT351, u"Windows NT 3.51"},
        {nt(4, 0, true), Q::wvWinNT4, u"Windows NT 4.0"},
        {nt(5, 1, true), Q::wvWinXP, u"Windows XP"},
        {nt(5, 2, true, true), Q::wvWin2003R2, u"Windows Server 2003 R2"},
        {nt(5, 2, true, false, false), Q::wvWinXP64, u"Windows XP x64"},
        {nt(5, 2, true, false, true), Q::wvWin2003, u"Windows Server 2003"},
        {nt(6, 0, false), Q::wvWinServer2008, u"Windows Server 2008"},
        {nt(6, 1, true), Q::wvWin7, u"Windows 7"},
        {nt(6, 3, false), Q::wvUnknown, u""},
        {nt(10, 0, true), Q::wvWin10, u"Windows 10"},
        {nt(11, 0, true), Q::wvUnknown, u""},
    };
    // Version 5.2 stands for three systems: the R2 flag gives Server 2003 R2, a workstation that
    // is not x86 gives XP x64, and an x86 one without R2 gives Server 2003. Numbers without an
    // entry, such as 6.3 or 11.0, give wvUnknown and an empty name.
    for (const Case& c : cases) {
        EXPECT_EQ(Q::WindowsVersionOf(c.v), c.expected) << ToUtf8(c.name);
        EXPECT_EQ(Q::WindowsVersionStrOf(c.expected, c.v.Minor), c.name);
    }
    // this machine is no Windows
    EXPECT_EQ(Q::GetWindowsVersion(), Q::wvUnknown);
    EXPECT_EQ(Q::GetWindowsVersionStr(), u"");
    EXPECT_FALSE(Q::WindowsVersionHigherThanVista());
    EXPECT_FALSE(Q::OperationSystemVersion().empty());
}

TEST(QRLSystem, CallstackRenderer) {
    EXPECT_EQ(QRLSystem::GetCallstack(1), u"");
    QRLSystem::SetRetrieveCallstack([](NativeUInt h) { return u"stack of " + IntToStr(static_cast<Int64>(h)); });
    EXPECT_EQ(QRLSystem::GetCallstack(42), u"stack of 42");
    // Takes the renderer out again; it would otherwise stay installed for the tests that follow.
    QRLSystem::SetRetrieveCallstack(nullptr);
    EXPECT_EQ(QRLSystem::GetCallstack(42), u"");
}

TEST(QRLSystem, ExceptionErrorMessage) {
    EXPECT_EQ(QRLSystem::ExceptionErrorMessage(nullptr, nullptr), u"");
    const EConvertError e(u"bad value");
    // The address of a function in the program serves as the place of the exception, from which
    // the module is named.
    const String text = QRLSystem::ExceptionErrorMessage(&e, reinterpret_cast<const void*>(&QRLSystem::GetTickCount));
    // Finding the text at 0 with the search limited to 0 is a "starts with" check. The module name
    // is left open, and the next line checks that a full stop is added to the message.
    EXPECT_EQ(text.rfind(u"Exception EConvertError in module ", 0), 0u);
    EXPECT_NE(text.find(u".\r\nbad value."), String::npos);
}

TEST(QRLSystem, ThreadCachesAreReleasedAtThreadEnd) {
    FinalizeThreadVars();
    InitializeQRLSystem();
    EXPECT_GE(QRLSystem::SystemInfo().dwNumberOfProcessors, 1u);
    std::thread([] {
        QRLSystem::ThreadWMIHelper() = new TObject(); // freed by the clean-up (ASan sees a leak otherwise)
        (void)QRLSystem::GetUserName();
        // Has to run inside the thread, because the slots it clears belong to that thread.
        RunThreadFinalizeProcs();
        EXPECT_EQ(QRLSystem::ThreadWMIHelper(), nullptr);
    }).join();
    FinalizeQRLSystem();
    FinalizeThreadVars();
}

TEST(QRLSystem, BeginThreadRunsTheFunction) {
    // These are static because a lambda passed as a plain function pointer cannot capture, and
    // because the thread is not joined and may still be ending when the test returns.
    static std::atomic<int> seen{0};
    static TSimpleEvent done;
    static int five = 5;
    // The static event stays signalled if the test runs twice in one process; without the reset
    // the second wait could return at once.
    done.ResetEvent();
    Cardinal id = 0;
    const NativeUInt h = QRLSystem::BeginThread(
        nullptr, 0,
        [](void* p) -> Integer {
            // The value is stored before the event is set, so the test reads 5 once its wait
            // succeeds.
            seen = *static_cast<int*>(p);
            done.SetEvent();
            return 0;
        },
        &five, 0, id);
    ASSERT_NE(h, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(done.WaitFor(10000), wrSignaled);
    EXPECT_EQ(seen.load(), 5);
    Cardinal unused = 0;
    // Without a function no thread is started, and the handle is 0.
    EXPECT_EQ(QRLSystem::BeginThread(nullptr, 0, nullptr, nullptr, 0, unused), 0u);
}
