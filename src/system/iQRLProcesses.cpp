#include "system/iQRLProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Windows.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "system/iQRLDllFunc.h"

extern char** environ;

namespace {

// Processes started here that have not been reaped yet.
struct TChildState {
    bool Ended = false;
    Cardinal ExitCode = STILL_ACTIVE;
    bool Closed = false;   // the caller gave it up: reap and forget it once it ends
    bool NewGroup = false; // killed with its group at finalisation
    UInt64 Reaper = 0;     // the ticket of the thread waiting to reap it once given up, 0 without one
};
// Never destroyed: a reaper thread may still wake while the process ends.
std::mutex& gChildLock = *new std::mutex;
std::map<pid_t, TChildState>& gChildren = *new std::map<pid_t, TChildState>;
UInt64 gLastReaper = 0;

Cardinal ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<Cardinal>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<Cardinal>(WTERMSIG(status));
    return STILL_ACTIVE;
}

// Asks the kernel about one child without blocking; call with gChildLock held.
void PollChild(pid_t pid, TChildState& state) {
    if (state.Ended) return;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        state.Ended = true;
        state.ExitCode = ExitCodeOf(status);
    } else if (r < 0 && errno == ECHILD) {
        state.Ended = true; // reaped behind our back; the exit code is lost
        state.ExitCode = 0;
    }
}

// Reaps the given-up processes that have ended meanwhile; call with gChildLock held.
void SweepClosedChildren() {
    for (auto it = gChildren.begin(); it != gChildren.end();) {
        if (it->second.Closed) PollChild(it->first, it->second);
        if (it->second.Closed && it->second.Ended) it = gChildren.erase(it);
        else ++it;
    }
}

std::vector<std::string> ToArgv(const std::vector<String>& AArgs) {
    std::vector<std::string> out;
    out.reserve(AArgs.size());
    for (const String& a : AArgs) out.push_back(ToUtf8(a));
    return out;
}

// Spawn attributes and file actions released on every path.
class TSpawnSetup {
public:
    TSpawnSetup() {
        ::posix_spawnattr_init(&Attr);
        ::posix_spawn_file_actions_init(&Actions);
    }
    ~TSpawnSetup() {
        ::posix_spawnattr_destroy(&Attr);
        ::posix_spawn_file_actions_destroy(&Actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    // The child starts with the default signal handling and an empty signal mask, whatever the host set.
    void Prepare(bool ANewGroup) {
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
            sigaddset(&defaults, sig);
        ::posix_spawnattr_setsigmask(&Attr, &none);
        ::posix_spawnattr_setsigdefault(&Attr, &defaults);
        if (ANewGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            ::posix_spawnattr_setpgroup(&Attr, 0);
        }
        ::posix_spawnattr_setflags(&Attr, flags);
    }

    // 0 or the error number of the start.
    int Spawn(const std::vector<String>& AArgs, pid_t& APid) {
        if (AArgs.empty() || AArgs[0].empty()) return ENOENT;
        const std::vector<std::string> args = ToArgv(AArgs);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // no inherited descriptors beyond the standard ones (after any redirection of them)
        ::posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
        return ::posix_spawnp(&APid, argv[0], &Actions, &Attr, argv.data(), environ);
    }

    posix_spawnattr_t Attr;
    posix_spawn_file_actions_t Actions;
};

class TFd {
public:
    TFd() = default;
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Close() {
        if (fFd >= 0) ::close(fFd);
        fFd = -1;
    }
    int& Ref() { return fFd; }
    int Get() const { return fFd; }

private:
    int fFd = -1;
};

bool MakePipe(TFd& ARead, TFd& AWrite) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ARead.Ref() = fds[0];
    AWrite.Ref() = fds[1];
    return true;
}

// ==== /proc readers ===================================================================================

bool ReadFileText(const std::string& APath, std::string& AText) {
    std::ifstream f(APath, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    AText = ss.str();
    return true;
}

struct TProcSample {
    Int64 Pid = 0;
    UInt64 UserTicks = 0, SystemTicks = 0, Threads = 0, RssKiB = 0, PeakKiB = 0;
};

// False when the process does not exist (or has gone while being read).
bool ReadProcSample(Int64 APid, TProcSample& ASample) {
    std::string stat;
    if (APid <= 0 || !ReadFileText("/proc/" + std::to_string(APid) + "/stat", stat)) return false;
    // the command name may hold blanks and parentheses: the fields start after the last ")"
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // f[0] is the state (field 3): utime is field 14, stime 15, num_threads 20
    if (f.size() < 18) return false;
    ASample.Pid = APid;
    ASample.UserTicks = std::strtoull(f[11].c_str(), nullptr, 10);
    ASample.SystemTicks = std::strtoull(f[12].c_str(), nullptr, 10);
    ASample.Threads = std::strtoull(f[17].c_str(), nullptr, 10);
    std::string status;
    if (ReadFileText("/proc/" + std::to_string(APid) + "/status", status)) {
        std::istringstream lines(status);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("VmRSS:", 0) == 0) ASample.RssKiB = std::strtoull(line.c_str() + 6, nullptr, 10);
            else if (line.rfind("VmHWM:", 0) == 0) ASample.PeakKiB = std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return true;
}

// The lines "cpu" (index 0) and "cpuN" (index N + 1) of /proc/stat as busy and total ticks.
struct TCpuTicks {
    UInt64 Busy = 0, Total = 0;
};
std::vector<TCpuTicks> ReadCpuTicks() {
    std::vector<TCpuTicks> out;
    std::string text;
    if (!ReadFileText("/proc/stat", text)) return out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("cpu", 0) != 0) break;
        std::istringstream f(line);
        std::string name;
        f >> name;
        UInt64 v[10] = {};
        for (UInt64& x : v)
            if (!(f >> x)) break;
        // user nice system idle iowait irq softirq steal (guest time is already in user)
        TCpuTicks t;
        t.Total = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
        t.Busy = t.Total - v[3] - v[4];
        out.push_back(t);
    }
    return out;
}

[[noreturn]] void RaiseWMIError(const String& AText, UInt64 ACode) {
    EOleError e(AText);
    e.HelpContext = static_cast<Integer>(static_cast<Cardinal>(ACode));
    throw e;
}
constexpr UInt64 WBEM_E_NOT_FOUND = 0x80041002;
constexpr UInt64 WBEM_E_INVALID_CLASS = 0x80041010;
constexpr UInt64 WBEM_E_INVALID_QUERY = 0x80041017;

String UpperAscii(String s) {
    for (Char& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - u'a' + u'A');
    return s;
}

// "SELECT <list> FROM <class> [WHERE [(]<key> = <value>[)]]", keywords in any case.
struct TQuery {
    String ClassName;
    String Key;   // upper case, empty without WHERE
    String Value; // the literal without its quotes
};

TQuery ParseQuery(const String& AWQL) {
    const String text = Trim(AWQL);
    const String upper = UpperAscii(text);
    auto invalid = [&]() -> TQuery { RaiseWMIError(u"Invalid query: " + AWQL, WBEM_E_INVALID_QUERY); };
    if (upper.rfind(u"SELECT ", 0) != 0) return invalid();
    const size_t from = upper.find(u" FROM ");
    if (from == String::npos) return invalid();
    String rest = Trim(text.substr(from + 6));
    TQuery q;
    size_t end = 0;
    while (end < rest.size() && rest[end] != u' ' && rest[end] != u'\t' && rest[end] != u'(') ++end;
    q.ClassName = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    if (q.ClassName.empty()) return invalid();
    if (rest.empty()) return q;
    if (UpperAscii(rest).rfind(u"WHERE", 0) != 0) return invalid();
    rest = Trim(rest.substr(5));
    if (!rest.empty() && rest.front() == u'(' && rest.back() == u')') rest = Trim(rest.substr(1, rest.size() - 2));
    const size_t eq = rest.find(u'=');
    if (eq == String::npos) return invalid();
    q.Key = UpperAscii(Trim(rest.substr(0, eq)));
    q.Value = Trim(rest.substr(eq + 1));
    if (q.Value.size() >= 2 && (q.Value.front() == u'\'' || q.Value.front() == u'"') && q.Value.back() == q.Value.front())
        q.Value = q.Value.substr(1, q.Value.size() - 2);
    else {
        // a number, possibly negative (it then names no process)
        const size_t sign = !q.Value.empty() && q.Value[0] == u'-' ? 1 : 0;
        if (q.Value.size() == sign ||
            !std::all_of(q.Value.begin() + static_cast<std::ptrdiff_t>(sign), q.Value.end(),
                         [](Char c) { return c >= u'0' && c <= u'9'; }))
            return invalid();
    }
    return q;
}

Int64 RoundToInt64(double v) { return static_cast<Int64>(std::nearbyint(v)); }

} // namespace

// ==== command lines and processes =====================================================================

std::vector<String> CommandLineToArgs(const String& ACmdLine) {
    std::vector<String> args;
    size_t i = 0;
    const size_t n = ACmdLine.size();
    auto blank = [](Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (true) {
        while (i < n && blank(ACmdLine[i])) ++i;
        if (i >= n) break;
        String arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(ACmdLine[i]))) {
            const Char c = ACmdLine[i];
            if (c == u'\\') {
                size_t slashes = 0;
                while (i < n && ACmdLine[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && ACmdLine[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (c == u'"') {
                if (quoted && i + 1 < n && ACmdLine[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool StartProcess(const std::vector<String>& AArgs, TProcessInformation& AProcessInfo, bool ANewGroup) {
    AProcessInfo = TProcessInformation();
    TSpawnSetup setup;
    setup.Prepare(ANewGroup);
    pid_t pid = 0;
    std::lock_guard<std::mutex> lock(gChildLock);
    SweepClosedChildren();
    const int err = setup.Spawn(AArgs, pid);
    if (err != 0) {
        SetLastOSError(static_cast<Cardinal>(err));
        return false;
    }
    TChildState& state = gChildren[pid];
    state = TChildState();
    state.NewGroup = ANewGroup;
    AProcessInfo.hProcess = AProcessInfo.hThread = static_cast<NativeUInt>(pid);
    AProcessInfo.dwProcessId = AProcessInfo.dwThreadId = static_cast<Cardinal>(pid);
    return true;
}

Cardinal WaitForProcess(const TProcessInformation& AProcessInfo, Cardinal AMilliseconds) {
    const pid_t pid = static_cast<pid_t>(AProcessInfo.hProcess);
    const UInt64 start = GetTickCount64();
    Cardinal pause = 1;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(gChildLock);
            auto it = gChildren.find(pid);
            if (pid <= 0 || it == gChildren.end() || it->second.Closed) {
                SetLastOSError(EINVAL);
                return WAIT_FAILED;
            }
            PollChild(pid, it->second);
            if (it->second.Ended) return WAIT_OBJECT_0;
        }
        if (AMilliseconds != INFINITE && GetTickCount64() - start >= AMilliseconds) return WAIT_TIMEOUT;
        // a short pause that grows: quick answers for short programs, little load for long ones
        Sleep(pause);
        pause = std::min<Cardinal>(pause * 2, 50);
    }
}

bool GetProcessExitCode(const TProcessInformation& AProcessInfo, Cardinal& AExitCode) {
    const pid_t pid = static_cast<pid_t>(AProcessInfo.hProcess);
    std::lock_guard<std::mutex> lock(gChildLock);
    auto it = gChildren.find(pid);
    if (pid <= 0 || it == gChildren.end() || it->second.Closed) {
        SetLastOSError(EINVAL);
        return false;
    }
    PollChild(pid, it->second);
    AExitCode = it->second.ExitCode;
    return true;
}

void CloseProcessHandles(TProcessInformation& AProcessInfo) {
    const pid_t pid = static_cast<pid_t>(AProcessInfo.hProcess);
    AProcessInfo = TProcessInformation();
    std::lock_guard<std::mutex> lock(gChildLock);
    auto it = gChildren.find(pid);
    if (pid > 0 && it != gChildren.end()) it->second.Closed = true;
    SweepClosedChildren();
    it = gChildren.find(pid);
    if (pid <= 0 || it == gChildren.end() || it->second.Reaper != 0) return;
    // Still running: a thread waits for its end and reaps it then, so that it does not stay a zombie until
    // the next process call. The process descriptor names this very process (it is not reaped yet, so its
    // id is not reused); the ticket tells the thread whether the record is still the one it waits for.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return; // left to the next sweep
    const UInt64 ticket = ++gLastReaper;
    try {
        std::thread([pid, fd, ticket] {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            ::close(fd);
            std::lock_guard<std::mutex> guard(gChildLock);
            auto child = gChildren.find(pid);
            if (child == gChildren.end() || child->second.Reaper != ticket) return;
            PollChild(pid, child->second);
            if (child->second.Ended) gChildren.erase(child);
        }).detach();
        it->second.Reaper = ticket;
    } catch (const std::system_error&) {
        ::close(fd); // no thread to spare: left to the next sweep
    }
}

void FinalizeQRLProcesses() {
    std::lock_guard<std::mutex> lock(gChildLock);
    for (auto it = gChildren.begin(); it != gChildren.end();) {
        PollChild(it->first, it->second);
        // an unreaped leader keeps its group id ours; a reaped one no longer does
        if (it->second.NewGroup && !it->second.Ended) {
            ::killpg(it->first, SIGKILL);
            int status = 0;
            ::waitpid(it->first, &status, 0);
            it = gChildren.erase(it);
        } else if (it->second.Ended) {
            it = gChildren.erase(it);
        } else {
            ++it; // still running and not ours to end: reaped by whoever inherits it
        }
    }
}

// ==== QRLSystem =======================================================================================

bool QRLSystem::ExecFile(const String& ACmdLine, bool AHide, bool AWait) {
    TProcessInformation info;
    const bool started = ExecFile(ACmdLine, AHide, AWait, info, false);
    if (started) CloseProcessHandles(info);
    return started;
}

bool QRLSystem::ExecFile(const String& ACmdLine, bool /*AHide*/, bool AWait, TProcessInformation& AProcessInfo,
                         bool ACloseOnTerminate) {
    // No window to show or hide here. The process group is made at the start, so nothing the program
    // starts can escape it.
    if (!StartProcess(CommandLineToArgs(ACmdLine), AProcessInfo, ACloseOnTerminate)) return false;
    if (AWait) WaitForProcess(AProcessInfo, INFINITE);
    return true;
}

void QRLSystem::TerminateAppByZelvorGuard(Cardinal AProcessID, Integer ATimeout, Integer AExitCode) {
    bool& started = GuardStarted();
    if (started) return;
    started = true;
    const String cmd = String(u"ZelvorGuard.exe ") + u"-KillProcess  " + IntToStr(AProcessID) + u" " +
                       u"-ExitCode" + u" " + IntToStr(AExitCode) + u" " + u"-Timeout" + u" " + IntToStr(ATimeout);
    TProcessInformation info; // kept open: the watchdog ends with this process
    ExecFile(cmd, true, false, info, true);
}

void QRLSystem::TerminateAppByZelvorGuard(Integer ATimeout, Integer AExitCode) {
    TerminateAppByZelvorGuard(static_cast<Cardinal>(GetCurrentProcessId()), ATimeout, AExitCode);
}

void QRLSystem::RunConsoleApp(const String& ACommandLine, TStream* AOutput, bool /*AShowWindow*/) {
    TFd inRead, inWrite, outRead, outWrite;
    if (!MakePipe(inRead, inWrite)) RaiseLastOSError(static_cast<Cardinal>(errno));
    if (!MakePipe(outRead, outWrite)) RaiseLastOSError(static_cast<Cardinal>(errno));

    TSpawnSetup setup;
    setup.Prepare(false);
    ::posix_spawn_file_actions_adddup2(&setup.Actions, inRead.Get(), 0);
    ::posix_spawn_file_actions_adddup2(&setup.Actions, outWrite.Get(), 1);
    ::posix_spawn_file_actions_adddup2(&setup.Actions, outWrite.Get(), 2);
    pid_t pid = 0;
    if (setup.Spawn(CommandLineToArgs(ACommandLine), pid) != 0)
        throw Exception(u"Create process \"" + ACommandLine + u"\" failed.");
    // Only the child holds these now: it sees the end of its input at once, and the end of our reading
    // comes when the last writer has gone.
    inRead.Close();
    inWrite.Close();
    outWrite.Close();

    std::vector<Byte> buffer(1024);
    bool outputOpen = true;
    // Reads what the pipe holds now (waiting up to AWaitMs for something); false at its end.
    auto readAvailable = [&](int AWaitMs) {
        pollfd p{outRead.Get(), POLLIN, 0};
        const int r = ::poll(&p, 1, AWaitMs);
        if (r <= 0) return r == 0 || errno == EINTR;
        const ssize_t got = ::read(outRead.Get(), buffer.data(), buffer.size());
        if (got < 0) return errno == EINTR || errno == EAGAIN;
        if (got == 0) return false;
        // without a stream the output is drained and dropped, so that the child never blocks on it
        if (AOutput) AOutput->WriteBuffer(buffer.data(), got);
        return true;
    };
    int status = 0;
    bool reaped = false;
    try {
        while (true) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r < 0 && errno != EINTR) {
                reaped = errno == ECHILD;
                RaiseLastOSError(static_cast<Cardinal>(errno));
            }
            if (r == pid) {
                reaped = true;
                break;
            }
            if (outputOpen) outputOpen = readAvailable(50);
            else Sleep(10);
        }
        // What the child wrote before it ended; a descendant that keeps the pipe open is not waited for.
        while (outputOpen) {
            pollfd p{outRead.Get(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            outputOpen = readAvailable(0);
        }
    } catch (...) {
        if (!reaped) {
            // The output cannot be kept: the child, no longer read, meets a closed pipe and ends; it is
            // waited for, so that no dead process is left behind.
            outRead.Close();
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        throw;
    }
}

namespace {
// A program here writes text in the character set of its locale, which it takes from the environment it
// inherits (not the OEM code page of a Windows console); a locale that names none, or one unknown, is UTF-8.
Integer OutputCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string locale(v);
        const size_t dot = locale.find('.');
        if (dot == std::string::npos) return CP_UTF8;
        std::string codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
        const Integer cp = TEncoding::CodePageOfName(FromUtf8(codeset));
        return cp > 0 ? cp : CP_UTF8;
    }
    return CP_UTF8;
}
} // namespace

void QRLSystem::RunConsoleApp(const String& ACommandLine, String& AOutput, bool AShowWindow) {
    TBytesStream stream;
    RunConsoleApp(ACommandLine, &stream, AShowWindow);
    TBytes bytes = stream.Bytes();
    bytes.resize(static_cast<size_t>(stream.Size()));
    const Integer codePage = OutputCodePage();
    AOutput = QRLString::StringOf(QRLEncoding::Convert(bytes, codePage, CP_UTF16LE));
}

String QRLSystem::RegisterAxLib(const String& ALibraryPath, TRegAction ARegAction, bool ASilent) {
    const String entryName = ARegAction == raReg ? u"DllRegisterServer" : u"DllUnregisterServer";
    NativeUInt lib = 0;
    try {
        lib = QRLDllFunc::LoadLibrary(ALibraryPath);
    } catch (const Exception&) {
        lib = 0;
    }
    if (lib == 0) {
        if (ASilent) return String();
        throw Exception(Format(u"Nie je možné načítať \"%s\" - %s", {ALibraryPath, QRLDllFunc::GetLoadErrorString()}));
    }
    String result;
    String kept;
    bool callFailed = false;
    try {
        void* entry = nullptr;
        try {
            entry = QRLDllFunc::GetProcAddress(lib, entryName);
        } catch (const Exception&) {
            entry = nullptr;
        }
        if (entry) {
            try {
                using TEntry = HRESULT (*)();
                if (reinterpret_cast<TEntry>(entry)() != 0)
                    throw Exception(Format(u"Call to %s failed in \"%s\"", {entryName, ALibraryPath}));
            } catch (const Exception& e) {
                callFailed = true;
                kept = e.Message();
            }
        } else if (!ASilent) {
            throw Exception(Format(u"%s procedúra nenájdená v \"%s\"", {entryName, ALibraryPath}));
        }
        result = Format(u"Vyvolanie %s bolo úspešné!", {entryName});
    } catch (...) {
        QRLDllFunc::FreeLibrary(lib);
        throw;
    }
    QRLDllFunc::FreeLibrary(lib);
    if (callFailed)
        throw Exception(Format(u"Call to %s failed in \"%s\"\r\n\r\n%s", {entryName, ALibraryPath, kept}));
    return result;
}

bool QRLSystem::ForceForegroundWindow(NativeUInt hWnd) {
    // Every thread's windows take the foreground here: there is no input to attach first.
    return SetForegroundWindow(static_cast<HWND>(hWnd));
}

bool QRLSystem::IsNTServiceRunning(const String& /*AServiceName*/) {
    // There is no service manager to open here: as when the manager cannot be opened.
    SetLastOSError(ENOSYS);
    return false;
}

bool QRLSystem::StartNTService(const String& /*AServiceName*/) {
    SetLastOSError(ENOSYS);
    return false;
}

QRLSystem::TProcInfo QRLSystem::GetProcInfo(Int64 APID) {
    TObject*& slot = ThreadWMIHelper();
    if (!slot) slot = new TQxWMIHelper();
    TQxWMIHelper* wmi = static_cast<TQxWMIHelper*>(slot);
    const String query = Format(u"SELECT PercentProcessorTime, PercentUserTime, WorkingSet, WorkingSetPeak, "
                                u"ThreadCount FROM Win32_PerfRawData_PerfProc_Process WHERE (idprocess=%d)",
                                {APID});
    const std::vector<String> props = {u"PercentProcessorTime", u"PercentUserTime", u"WorkingSet",
                                       u"WorkingSetPeak", u"ThreadCount"};
    const std::vector<Int64> a = wmi->WMISelectProperties(query, props);
    Sleep(750);
    const std::vector<Int64> b = wmi->WMISelectProperties(query, props);
    TProcInfo info;
    info.CPU = RoundToInt64(static_cast<double>(b[0] - a[0]) / 75000.0);
    info.WorkingSet = RoundToInt64(static_cast<double>(a[2]) / 1024.0);
    info.WorkingSetPeak = RoundToInt64(static_cast<double>(a[3]) / 1024.0);
    info.ThreadCount = a[4];
    info.ProcessorTime = RoundToInt64(static_cast<double>(b[0]) / 10000.0);
    const std::vector<Int64> c = wmi->WMISelectProperties(
        u"SELECT PercentProcessorTime FROM Win32_PerfFormattedData_PerfOS_Processor WHERE name = '_Total'",
        {u"PercentProcessorTime"});
    info.CPUTotal = static_cast<Int64>(SystemInfo().dwNumberOfProcessors) * c[0];
    return info;
}

// ==== TQxWMIHelper ====================================================================================

TQxWMIHelper::TQxWMIHelper() {
    // No COM to initialise here. The first processor sample is the base of the first load figure.
    for (const TCpuTicks& t : ReadCpuTicks()) fCpuSamples.push_back({t.Busy, t.Total});
}

TQxWMIHelper::~TQxWMIHelper() = default;

std::vector<Int64> TQxWMIHelper::WMISelectProperties(const String& AWQL, const std::vector<String>& AProperties) {
    const TQuery q = ParseQuery(AWQL);
    std::vector<Int64> result(AProperties.size(), 0);
    std::vector<String> names;
    for (const String& p : AProperties) names.push_back(UpperAscii(p));
    const String cls = UpperAscii(q.ClassName);

    if (cls == u"WIN32_PERFRAWDATA_PERFPROC_PROCESS") {
        if (!q.Key.empty() && q.Key != u"IDPROCESS") RaiseWMIError(u"Invalid query: " + AWQL, WBEM_E_INVALID_QUERY);
        std::vector<Int64> pids;
        if (!q.Key.empty()) {
            pids.push_back(std::strtoll(ToUtf8(q.Value).c_str(), nullptr, 10));
        } else if (DIR* d = ::opendir("/proc")) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] >= '1' && e->d_name[0] <= '9') pids.push_back(std::strtoll(e->d_name, nullptr, 10));
            ::closedir(d);
            std::sort(pids.begin(), pids.end());
        }
        const long tck = ::sysconf(_SC_CLK_TCK);
        const UInt64 unitsPerTick = tck > 0 ? 10000000ull / static_cast<UInt64>(tck) : 100000ull;
        for (Int64 pid : pids) {
            TProcSample s;
            if (!ReadProcSample(pid, s)) continue;
            for (size_t i = 0; i < names.size(); ++i) {
                const String& n = names[i];
                UInt64 v;
                if (n == u"IDPROCESS") v = static_cast<UInt64>(s.Pid);
                else if (n == u"PERCENTPROCESSORTIME") v = (s.UserTicks + s.SystemTicks) * unitsPerTick;
                else if (n == u"PERCENTUSERTIME") v = s.UserTicks * unitsPerTick;
                else if (n == u"PERCENTPRIVILEGEDTIME") v = s.SystemTicks * unitsPerTick;
                else if (n == u"WORKINGSET") v = s.RssKiB * 1024;
                else if (n == u"WORKINGSETPEAK") v = s.PeakKiB * 1024;
                else if (n == u"THREADCOUNT") v = s.Threads;
                else RaiseWMIError(u"Not found: " + AProperties[i], WBEM_E_NOT_FOUND);
                result[i] = static_cast<Int64>(v);
            }
        }
        return result;
    }

    if (cls == u"WIN32_PERFFORMATTEDDATA_PERFOS_PROCESSOR") {
        if (!q.Key.empty() && q.Key != u"NAME") RaiseWMIError(u"Invalid query: " + AWQL, WBEM_E_INVALID_QUERY);
        for (const String& n : names)
            if (n != u"PERCENTPROCESSORTIME")
                RaiseWMIError(u"Not found: " + n, WBEM_E_NOT_FOUND);
        const std::vector<TCpuTicks> now = ReadCpuTicks();
        if (fCpuSamples.size() < now.size()) fCpuSamples.resize(now.size());
        // the processors in order, "_Total" last, as WMI lists them
        std::vector<size_t> order;
        for (size_t i = 1; i < now.size(); ++i) order.push_back(i);
        if (!now.empty()) order.push_back(0);
        for (size_t line : order) {
            const String name = line == 0 ? String(u"_Total") : IntToStr(static_cast<Int64>(line - 1));
            if (!q.Key.empty() && UpperAscii(q.Value) != UpperAscii(name)) continue;
            const UInt64 busy = now[line].Busy - std::min(now[line].Busy, fCpuSamples[line].Busy);
            const UInt64 total = now[line].Total - std::min(now[line].Total, fCpuSamples[line].Total);
            fCpuSamples[line] = {now[line].Busy, now[line].Total};
            const Int64 percent =
                total == 0 ? 0 : RoundToInt64(100.0 * static_cast<double>(busy) / static_cast<double>(total));
            std::fill(result.begin(), result.end(), percent);
        }
        return result;
    }

    RaiseWMIError(u"Invalid class: " + q.ClassName, WBEM_E_INVALID_CLASS);
}
