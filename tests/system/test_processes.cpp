/*
 * Runs the process, console, registration and query functions of QRLSystem against real programs
 * and checks what they leave behind. The fixture tests write shell scripts into a temporary
 * directory, start them through ExecFile or RunConsoleApp, and judge the result by output files,
 * exit codes, streams and /proc. Some scripts learn where to write from the environment variable
 * OUT, so it has to be set before the program starts and inherits it. Work done by programs that
 * are not waited for is polled with a bounded loop. The command line, query and window tests need
 * no directory and use plain TEST.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Windows.h"
#include "system/iQRLProcesses.h"
#include "TestTempFolder.h"
#include "runtime/EnvPins.h"

namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture object for each test, so each one works in its own directory and no
// script or output file carries over to the next.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TestTempTemplate("qrlproc");
        // mkdtemp replaces the end of the template in place, which is why it gets the string's own
        // writable buffer. fDir takes the name only after the directory exists.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
    }
    void TearDown() override {
        // Finalising comes first because it kills programs started as a group, which could
        // otherwise still be using the directory while it is removed.
        FinalizeQRLProcesses();
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(fDir, ec);
    }
    std::string Path(const std::string& name) const { return fDir + "/" + name; }
    String UPath(const std::string& name) const { return FromUtf8(Path(name)); }
    // A file that does not exist yet reads as an empty string. The polling loops rely on this:
    // they repeat until the text is no longer empty.
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // A small executable script made for the test.
    void MakeScript(const std::string& name, const std::string& body) {
        // The temporary stream is closed at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(Path(name)) << "#!/bin/sh\n" << body << "\n";
        ::chmod(Path(name).c_str(), 0755);
    }
    std::string fDir;
};

} // namespace

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<String> args;
    };
    const Case cases[] = {
        {u"", {}},
        {u"   ", {}},
        {u"prog a  b\tc", {u"prog", u"a", u"b", u"c"}},
        {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
        {u"prog \"\"", {u"prog", u""}},
        {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
        {u"prog \"say \"\"hi\"\"\"", {u"prog", u"say \"hi\""}},
        {u"prog \\\"x\\\"", {u"prog", u"\"x\""}},
        {u"prog a\\\\\"b c\"", {u"prog", u"a\\b c"}},
        {u"prog C:\\dir\\ x\\y", {u"prog", u"C:\\dir\\", u"x\\y"}},
        {u"prog \"unterminated arg", {u"prog", u"unterminated arg"}},
        {u"prog 'single quotes' stay", {u"prog", u"'single", u"quotes'", u"stay"}},
        {u"prog %1 $HOME `x` ; |", {u"prog", u"%1", u"$HOME", u"`x`", u";", u"|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineToArgs(c.line), c.args) << ToUtf8(c.line);
}

TEST_F(ProcessTest, ExecFileWaitsAndPassesArgumentsWhole) {
    // The initial sleep exposes a call that does not wait, as the output would not be there yet
    // when the test reads it. The brackets printed around each argument show where it begins and
    // ends.
    MakeScript("args.sh", "sleep 0.3; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT\"");
    ::setenv("OUT", Path("out.txt").c_str(), 1);
    // No shell stands between ExecFile and the script, so 'q', $HOME and * must arrive unexpanded,
    // with the single quotes kept.
    const String cmd = u"\"" + UPath("args.sh") + u"\" \"a b\" \"say \"\"hi\"\"\" 'q' $HOME *";
    ASSERT_TRUE(QRLSystem::ExecFile(cmd, false, true));
    // the program has ended when ExecFile returns: its output is complete
    EXPECT_EQ(ReadAll(Path("out.txt")), "[a b]\n[say \"hi\"]\n['q']\n[$HOME]\n[*]\n");
}

TEST_F(ProcessTest, ExitCodesAndWaiting) {
    struct Case {
        const char16_t* script;
        Cardinal code;
    };
    // A program ended by a signal reports 128 plus the signal number: the shell that kills itself
    // with signal 9 gives 137.
    const Case cases[] = {{u"exit 0", 0}, {u"exit 7", 7}, {u"kill -9 $$", 128 + 9}};
    for (const Case& c : cases) {
        TProcessInformation info;
        ASSERT_TRUE(QRLSystem::ExecFile(u"/bin/sh -c \"" + String(c.script) + u"\"", true, true, info, false));
        EXPECT_GT(info.dwProcessId, 0u);
        // A start value that none of the cases expects, so a call that succeeds without storing a
        // code is noticed.
        Cardinal code = 12345;
        ASSERT_TRUE(GetProcessExitCode(info, code));
        EXPECT_EQ(code, c.code) << ToUtf8(c.script);
        CloseProcessHandles(info);
        EXPECT_EQ(info.hProcess, 0u);
        EXPECT_FALSE(GetProcessExitCode(info, code)); // a closed record is no process any more
    }

    TProcessInformation info;
    // Started without waiting: the five seconds of sleep far outlast the 20 ms wait below, so the
    // program is still active there and the wait must time out.
    ASSERT_TRUE(QRLSystem::ExecFile(u"/bin/sh -c \"sleep 5\"", true, false, info, false));
    Cardinal code = 0;
    ASSERT_TRUE(GetProcessExitCode(info, code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForProcess(info, 20), WAIT_TIMEOUT);
    ::kill(static_cast<pid_t>(info.dwProcessId), SIGTERM);
    EXPECT_EQ(WaitForProcess(info, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetProcessExitCode(info, code));
    // The code can still be read after the wait has seen the end, and stays available until the
    // record is closed. SIGTERM is 15, so it is 143.
    EXPECT_EQ(code, 128u + SIGTERM);
    CloseProcessHandles(info);
}

// A program started without waiting is reaped as soon as it ends, not at the next process call: no zombie
// stays behind, whether it ends at once or later.
TEST_F(ProcessTest, AProgramStartedWithoutWaitingLeavesNoZombie) {
    // the children of this process running the given program, zombies included
    auto children = [](const std::string& AComm) {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string text;
            // Entries with no readable stat file, and processes that vanish during the scan, are
            // passed over here.
            if (!std::getline(stat, text)) continue;
            // The program name stands in parentheses and may itself contain spaces or parentheses,
            // so it runs from the first opening to the last closing one. In "812 (quick.sh) Z 800"
            // the text from close + 2 is "Z 800", which gives state Z and parent 800.
            const size_t open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 2 > text.size()) continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            long ppid = 0;
            rest >> state >> ppid;
            // For a script the kernel records the script's own name, cut to 15 characters; both
            // names used below are shorter. A zombie keeps its name and parent until it is reaped,
            // so it is counted too.
            if (text.substr(open + 1, close - open - 1) == AComm && ppid == ::getpid()) ++n;
        }
        return n;
    };
    MakeScript("quick.sh", "exit 3");
    MakeScript("later.sh", "sleep 0.3");
    for (const char* name : {"quick.sh", "later.sh"}) {
        SCOPED_TRACE(name);
        // No further process call is made before the count is checked, so the reaping has to
        // happen by itself. The loop allows about 10 seconds for it.
        ASSERT_TRUE(QRLSystem::ExecFile(UPath(name), true, false));
        // gone once ended and reaped; a zombie would stay listed
        for (int i = 0; i < 500 && children(name) > 0; ++i) ::usleep(20000);
        EXPECT_EQ(children(name), 0);
    }
}

TEST_F(ProcessTest, ExecFileOfAMissingProgramFails) {
    EXPECT_FALSE(QRLSystem::ExecFile(UPath("no such program"), false, true));
    // Empty and blank lines split into no arguments at all, so there is no program to start.
    EXPECT_FALSE(QRLSystem::ExecFile(u"", false, true));
    EXPECT_FALSE(QRLSystem::ExecFile(u"   ", false, false));
    // A program that cannot be found is reported by the return value even when the caller does not
    // wait.
    EXPECT_FALSE(QRLSystem::ExecFile(u"qrl-surely-not-on-the-path-1234", false, false));
    TProcessInformation info;
    EXPECT_FALSE(QRLSystem::ExecFile(u"qrl-surely-not-on-the-path-1234", false, false, info, true));
    EXPECT_EQ(info.hProcess, 0u);
}

TEST_F(ProcessTest, GroupProcessesEndWithTheJob) {
    // the started program and what it starts are killed at finalisation
    MakeScript("job.sh", "sleep 30 & echo $! > \"$OUT\"; wait");
    ::setenv("OUT", Path("child.txt").c_str(), 1);
    TProcessInformation info;
    ASSERT_TRUE(QRLSystem::ExecFile(UPath("job.sh"), true, false, info, true));
    // Waits up to 5 seconds for the script to write the process id of its background sleep;
    // std::stol would throw on an empty text.
    for (int i = 0; i < 500 && ReadAll(Path("child.txt")).empty(); ++i) ::usleep(10000);
    const pid_t grandchild = static_cast<pid_t>(std::stol(ReadAll(Path("child.txt"))));
    // The group id equals the started program's process id, so one signal to that group reaches
    // the program and its child alike.
    EXPECT_EQ(::getpgid(grandchild), static_cast<pid_t>(info.dwProcessId));
    FinalizeQRLProcesses();
    // The temporary lives until the end of the full expression, which is long enough to serve as
    // an output argument nobody reads.
    EXPECT_FALSE(GetProcessExitCode(info, *std::make_unique<Cardinal>())); // reaped and forgotten
    // the grandchild was re-parented; it is gone once its group was killed (allow it to be a zombie)
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string text;
        std::getline(stat, text);
        // A missing stat file leaves the stream in a failed state, which means the process is
        // gone. Otherwise the state letter after the closing parenthesis is looked at.
        gone = !stat.good() || text.find(") Z") != std::string::npos;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST_F(ProcessTest, RunConsoleAppCollectsOutputAndErrors) {
    TBytesStream out;
    // Error output goes into the same stream as normal output, in the order written. The octal
    // escapes reach the shell's printf intact and become the bytes C3 A1.
    QRLSystem::RunConsoleApp(u"/bin/sh -c \"printf 'one '; printf 'two' >&2; printf '\\303\\241'\"", &out, false);
    const TBytes bytes = out.Bytes();
    // Only the first Size() bytes are compared, so spare room behind the content would not matter.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + out.Size()), "one two\xc3\xa1");

    // more than any pipe holds, and a child that reads its input to the end
    TBytesStream big;
    // cat finishes only when its input ends, so this would hang if the child's input were left
    // open. It adds nothing to the output, which leaves exactly the 300000 bytes from head.
    QRLSystem::RunConsoleApp(u"/bin/sh -c \"cat; head -c 300000 /dev/zero\"", &big, false);
    EXPECT_EQ(big.Size(), 300000);

    // no stream: the output is drained, so the child can finish
    QRLSystem::RunConsoleApp(u"/bin/sh -c \"head -c 300000 /dev/zero\"", nullptr, true);

    String text;
    // Exit code 3 does not raise an error here, and the text keeps its line feed.
    QRLSystem::RunConsoleApp(u"/bin/sh -c \"echo hello; exit 3\"", text, false);
    EXPECT_EQ(text, u"hello\n");
}

// The text overload reads the program's output in the character set of the locale the program inherits.
TEST_F(ProcessTest, RunConsoleAppReadsTextInTheLocalesCharacterSet) {
    // The bytes are octal escapes for the shell's printf. \304\215 is U+010D in UTF-8 and \350 is
    // the same letter in ISO-8859-2, so all rows must give the same text. The plain C locale is
    // expected to read as UTF-8.
    const struct {
        const char* locale;
        const char16_t* bytes;
    } cases[] = {
        {"C.UTF-8", u"\\304\\215aj"},
        {"sk_SK.utf8@euro", u"\\304\\215aj"},
        {"sk_SK.ISO-8859-2", u"\\350aj"},
        {"C", u"\\304\\215aj"},
    };
    for (const auto& c : cases) {
        EnvPin pin("LC_ALL", c.locale);
        String text;
        QRLSystem::RunConsoleApp(u"/bin/sh -c \"printf '" + String(c.bytes) + u"'\"", text, false);
        EXPECT_EQ(text, u"\u010Daj") << c.locale;
    }
}

TEST_F(ProcessTest, RunConsoleAppOfAMissingProgramRaises) {
    try {
        TBytesStream out;
        QRLSystem::RunConsoleApp(u"qrl-surely-not-on-the-path-1234 x", &out, false);
        FAIL();
    } catch (const Exception& e) {
        // The message quotes the whole command line, arguments included. ExecFile, by contrast,
        // answers false for a program it cannot find.
        EXPECT_EQ(e.Message(), u"Create process \"qrl-surely-not-on-the-path-1234 x\" failed.");
    }
}

namespace {
// Its writes fail: the disk under it is full.
class TFullStream : public TMemoryStream {
public:
    // Throws on any write, whatever its size. The using declaration below keeps the base class's
    // other Write overloads visible, which this override would otherwise hide.
    Int64 Write(const void*, Int64) override { throw EWriteError(u"Stream write error"); }
    using TStream::Write;
};
} // namespace

TEST_F(ProcessTest, RunConsoleAppWaitsForTheChildWhenItsOutputCannotBeKept) {
    // the child writes its process id for the test, then more than a pipe holds, and ends
    const std::string pidFile = Path("child.pid");
    TFullStream out;
    // The single x makes the first write fail while the child is still sleeping. The child then
    // has 300000 bytes left to send, so the error arrives with the program still running.
    EXPECT_THROW(QRLSystem::RunConsoleApp(u"/bin/sh -c \"echo $$ > '" + UPath("child.pid") +
                                              u"'; printf x; sleep 0.2; head -c 300000 /dev/zero\"",
                                          &out, false),
                 EWriteError);
    const pid_t child = static_cast<pid_t>(std::stol(ReadAll(pidFile)));
    // Zero or a negative number would make waitpid look at other children instead of this one.
    ASSERT_GT(child, 0);
    // nothing of it is left to reap: it was waited for before the error came back
    int status = 0;
    pid_t r = 0;
    // waitpid answers 0 while the child is still running, its id if it is reaped only here, and -1
    // with ECHILD if it is no longer a child to wait for. Only the last passes.
    for (int i = 0; i < 300 && (r = ::waitpid(child, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessTest, TheWatchdogStartsOnce) {
    // Stands in for the watchdog by being first on PATH. It appends its arguments, so a second
    // start would show up as a second line.
    MakeScript("ZelvorGuard.exe", "echo \"$*\" >> \"$OUT\"");
    ::setenv("OUT", Path("guard.txt").c_str(), 1);
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (fDir + ":" + oldPath).c_str(), 1);
    // GuardStarted returns a reference to the flag itself. It is cleared first so that an earlier
    // start cannot suppress this one.
    QRLSystem::GuardStarted() = false;
    QRLSystem::TerminateAppByZelvorGuard(4321u, 60, 9);
    QRLSystem::TerminateAppByZelvorGuard(4321u, 60, 9);
    QRLSystem::TerminateAppByZelvorGuard(5, 1);
    EXPECT_TRUE(QRLSystem::GuardStarted());
    // Once the first line has appeared, the extra 100 ms gives an unwanted second start time to
    // add its own.
    for (int i = 0; i < 500 && ReadAll(Path("guard.txt")).empty(); ++i) ::usleep(10000);
    ::usleep(100000);
    // The call takes process id, timeout and exit code, while the command line puts the exit code
    // before the timeout.
    EXPECT_EQ(ReadAll(Path("guard.txt")), "-KillProcess 4321 -ExitCode 9 -Timeout 60\n");

    // a missing watchdog still counts as started
    ::setenv("PATH", "/nonexistent", 1);
    QRLSystem::GuardStarted() = false;
    QRLSystem::TerminateAppByZelvorGuard(10, 1);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(QRLSystem::GuardStarted());
    // Leaves the flag clear, so later code in this test program can start the watchdog again.
    QRLSystem::GuardStarted() = false;
}

TEST_F(ProcessTest, RegisterAxLib) {
    // a missing library
    EXPECT_EQ(QRLSystem::RegisterAxLib(UPath("missing.so"), QRLSystem::raReg, true), u"");
    try {
        QRLSystem::RegisterAxLib(UPath("missing.so"), QRLSystem::raReg, false);
        FAIL();
    } catch (const Exception& e) {
        // The reason after the dash varies with the system, so only the start of the message is
        // compared. The next check makes sure that some reason follows.
        EXPECT_EQ(e.Message().rfind(u"Nie je možné načítať \"" + UPath("missing.so") + u"\" - ", 0), 0u);
        EXPECT_GT(e.Message().size(), (u"Nie je možné načítať \"" + UPath("missing.so") + u"\" - ").size());
    }
    // a library without the entry points
    EXPECT_EQ(QRLSystem::RegisterAxLib(u"libz.so.1", QRLSystem::raReg, true), u"Vyvolanie DllRegisterServer bolo úspešné!");
    try {
        QRLSystem::RegisterAxLib(u"libz.so.1", QRLSystem::raUnreg, false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"DllUnregisterServer procedúra nenájdená v \"libz.so.1\"");
    }

    // a library with both: registration succeeds, unregistration answers a failure code
    std::ofstream(Path("ax.c")) << "int DllRegisterServer(void) { return 0; }\n"
                                   "int DllUnregisterServer(void) { return 5; }\n";
    const std::string build = "cc -shared -fPIC -o " + Path("ax.so") + " " + Path("ax.c") + " 2>/dev/null";
    // Skipping leaves the test at this point, but the checks above have already run and still
    // count.
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no C compiler to build the test library";
    EXPECT_EQ(QRLSystem::RegisterAxLib(UPath("ax.so"), QRLSystem::raReg, false), u"Vyvolanie DllRegisterServer bolo úspešné!");
    try {
        // A failure code from the entry point raises even with true as the last argument. The
        // message holds the same sentence twice, separated by an empty line.
        QRLSystem::RegisterAxLib(UPath("ax.so"), QRLSystem::raUnreg, true);
        FAIL();
    } catch (const Exception& e) {
        const String inner = u"Call to DllUnregisterServer failed in \"" + UPath("ax.so") + u"\"";
        EXPECT_EQ(e.Message(), inner + u"\r\n\r\n" + inner);
    }
}

TEST(ProcessQueries, ProcInfoOfThisProcess) {
    // Paired with the two finalising calls at the end of the test, where the thread's part is
    // ended before the system's.
    InitializeQRLSystem();
    const QRLSystem::TProcInfo info = QRLSystem::GetProcInfo(static_cast<Int64>(::getpid()));
    EXPECT_GE(info.ThreadCount, 1);
    EXPECT_GT(info.WorkingSet, 0);
    EXPECT_GE(info.WorkingSetPeak, info.WorkingSet);
    EXPECT_GE(info.CPU, 0);
    EXPECT_GE(info.ProcessorTime, 0);
    EXPECT_GE(info.CPUTotal, 0);
    // The upper bound is 100 times the square of the processor count, for example 1600 with four
    // processors.
    EXPECT_LE(info.CPUTotal, 100 * static_cast<Int64>(QRLSystem::SystemInfo().dwNumberOfProcessors) *
                                 static_cast<Int64>(QRLSystem::SystemInfo().dwNumberOfProcessors));
    EXPECT_NE(QRLSystem::ThreadWMIHelper(), nullptr);
    EXPECT_TRUE(QRLSystem::ThreadWMIHelper()->Is<TQxWMIHelper>());

    QRLSystem::TProcInfo copy = info;
    copy.Clear();
    EXPECT_EQ(copy.CPU + copy.CPUTotal + copy.WorkingSet + copy.WorkingSetPeak + copy.ThreadCount +
                  copy.ProcessorTime, 0);
    QRLSystemThreadFinalize();
    FinalizeQRLSystem();
}

TEST(ProcessQueries, WMIQueries) {
    TQxWMIHelper wmi;
    const String pid = IntToStr(static_cast<Int64>(::getpid()));
    // Keywords and property names are accepted in varying case, and the condition may stand in
    // parentheses as in the next query. The values come back in the order of the property list
    // passed beside the query.
    std::vector<Int64> v = wmi.WMISelectProperties(
        u"select IDProcess, threadcount from Win32_PerfRawData_PerfProc_Process where IDProcess = " + pid,
        {u"IDProcess", u"threadcount"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], ::getpid());
    EXPECT_GE(v[1], 1);
    // no such process: no object, the values stay zero
    for (const char16_t* id : {u"0", u"-5"}) {
        v = wmi.WMISelectProperties(
            u"SELECT WorkingSet FROM Win32_PerfRawData_PerfProc_Process WHERE (idprocess=" + String(id) + u")",
            {u"WorkingSet"});
        EXPECT_EQ(v, std::vector<Int64>{0}) << ToUtf8(id);
    }
    v = wmi.WMISelectProperties(
        u"SELECT PercentProcessorTime FROM Win32_PerfFormattedData_PerfOS_Processor WHERE name = '0'",
        {u"PercentProcessorTime"});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_GE(v[0], 0);
    EXPECT_LE(v[0], 100);

    // The queries without a remark are a statement other than SELECT, a condition on Name, extra
    // text after the condition, and a minus sign with no digits.
    const char16_t* bad[] = {
        u"SELECT x FROM Win32_Service",                                            // class not here
        u"SELECT Nonsense FROM Win32_PerfRawData_PerfProc_Process WHERE idprocess=1", // unknown property
        u"DELETE FROM Win32_PerfRawData_PerfProc_Process",
        u"SELECT WorkingSet FROM Win32_PerfRawData_PerfProc_Process WHERE Name = 'x'",
        u"SELECT WorkingSet FROM Win32_PerfRawData_PerfProc_Process WHERE idprocess = 1 OR 1",
        u"SELECT WorkingSet FROM Win32_PerfRawData_PerfProc_Process WHERE idprocess = -",
    };
    for (const char16_t* q : bad) {
        try {
            wmi.WMISelectProperties(q, {u"Nonsense"});
            // Unlike FAIL, this does not leave the function, so the remaining queries are still
            // tried.
            ADD_FAILURE() << ToUtf8(q);
        } catch (const EOleError& e) {
            EXPECT_NE(e.HelpContext, 0);
        }
    }
}

TEST(ProcessQueries, NoServicesHere) {
    // Both calls answer false for the service instead of raising.
    EXPECT_FALSE(QRLSystem::IsNTServiceRunning(u"Spooler"));
    EXPECT_FALSE(QRLSystem::StartNTService(u"Spooler"));
}

// A window is brought forward; a handle of no window is not.
TEST(ProcessQueries, ForceForegroundWindow) {
    HWND first = CreateWindowEx(0, u"TForm", u"First", WS_OVERLAPPED, 0, 0, 100, 100, 0, [](TMessage&) {});
    HWND other = CreateWindowEx(0, u"TForm", u"Other", WS_OVERLAPPED, 0, 0, 100, 100, 0, [](TMessage&) {});
    ASSERT_NE(first, 0u);
    ASSERT_NE(other, 0u);
    // The window created first is brought forward before the other, so the result cannot come
    // merely from the order of creation.
    EXPECT_TRUE(QRLSystem::ForceForegroundWindow(first));
    EXPECT_EQ(GetForegroundWindow(), first);
    EXPECT_TRUE(QRLSystem::ForceForegroundWindow(other));
    EXPECT_EQ(GetForegroundWindow(), other);
    // A handle that belongs to no window must also leave the current foreground window in place.
    EXPECT_FALSE(QRLSystem::ForceForegroundWindow(0x7FFFFFF0));
    EXPECT_EQ(GetForegroundWindow(), other);
    DestroyWindow(other);
    DestroyWindow(first);
}
