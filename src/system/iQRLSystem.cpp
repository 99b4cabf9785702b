/*
 * Answers process, thread, time, environment, identity and version queries through Linux calls,
 * small text files and the platform's own run-time library. The helpers at the top read those
 * files and environment variables, and the public methods turn the results into the shapes a
 * Windows-style caller expects. State lives in two places: process-wide variables, which
 * InitializeQRLSystem sets up and FinalizeQRLSystem partly releases, and per-thread caches, which
 * QRLSystemThreadFinalize empties. The operating-system record is read once on first use, and the
 * version texts and the Windows version tests derive from it.
 */
#include "system/iQRLSystem.h"

#include <pthread.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"

namespace {

// Class variables.
std::atomic<UInt64> gAppIdleStart{0};
// GuardStarted hands this out by reference, so callers change it directly; InitializeQRLSystem
// sets it back to false.
bool gGuardStarted = false;
QRLSystem::TRetrieveCallstack gRetrieveCallstack;
using TTickCount64Func = UInt64 (*)();
std::atomic<TTickCount64Func> gTickCount64{nullptr};
QRLSystem::TSystemInfo gSystemInfo;

// Per-thread caches.
thread_local String tUserName;
// In both name caches an empty text means "not read yet", so a lookup that gave nothing is tried
// again on the next call.
thread_local String tMachineName;
// Host threads never run the registry: their helper goes with the thread itself.
struct TWMIHelperHolder {
    // Owned by the slot. QRLSystemThreadFinalize sets it to null when it frees the helper, so the
    // destructor does not delete it a second time.
    TObject* Helper = nullptr;
    ~TWMIHelperHolder() { delete Helper; }
};
thread_local TWMIHelperHolder tWMIHelper;

// An environment variable without expansion; missing and empty count as absent.
bool EnvPresent(const char16_t* AName, String& AValue) {
    return FindEnvironmentVariable(AName, AValue) && !AValue.empty();
}

// The platform's reading, and besides a lone separator, or "-" and the separator, reads as zero.
template <class T> bool ReadNumber(const Char* Buffer, T& Value, const TFormatSettings& AFormatSettings) {
    if (!Buffer) return false;
    const StringView text(Buffer);
    if (::TextToFloat(text, Value, AFormatSettings)) return true;
    const Char sep = AFormatSettings.DecimalSeparator;
    // Reached only when the platform refused the text. With ',' as separator, "," and "-," pass
    // and give 0, while "-" alone or ",-" still fail.
    if (text != StringView(&sep, 1) && !(text.size() == 2 && text[0] == u'-' && text[1] == sep)) return false;
    Value = 0;
    return true;
}

bool ReadFileText(const char* APath, std::string& AText) {
    std::ifstream f(APath);
    if (!f) return false;
    // Replaces the previous content, which lets a caller reuse one buffer for several files. When
    // the file cannot be opened the buffer keeps its old text, so the result must be tested first.
    AText.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Field AIndex (0-based) of /proc/self/statm, in bytes.
UInt64 StatmBytes(int AIndex) {
    // The file holds page counts separated by blanks. With "5000 1200 300", AIndex 1 and
    // 4,096-byte pages the loop stops at 1200 and the answer is 4,915,200. An unreadable file or
    // one with too few fields gives 0.
    std::string text;
    if (!ReadFileText("/proc/self/statm", text)) return 0;
    unsigned long long v = 0;
    const char* p = text.c_str();
    for (int i = 0; i <= AIndex; ++i) {
        char* end = nullptr;
        v = std::strtoull(p, &end, 10);
        // strtoull leaves end at p when it finds no number, which is how a missing field is
        // noticed.
        if (end == p) return 0;
        p = end;
    }
    return static_cast<UInt64>(v) * static_cast<UInt64>(::sysconf(_SC_PAGESIZE));
}

QRLSystem::TOSVersion ReadOSVersion() {
    QRLSystem::TOSVersion v;
    v.Platform = QRLSystem::pfLinux;
    utsname u{};
    if (::uname(&u) == 0) {
        v.Name = FromUtf8(u.sysname);
        // The kernel release fills the three numbers from left to right, and parsing stops at the
        // first part that is not a number. "6.8.0-45-generic" gives 6, 8, 0; "5.15-rc1" gives 5
        // and 15 and leaves Build at 0.
        Integer* fields[3] = {&v.Major, &v.Minor, &v.Build};
        const char* p = u.release;
        for (Integer* f : fields) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p) break;
            *f = static_cast<Integer>(n);
            p = end;
            if (*p != '.' && *p != '-') break;
            ++p;
        }
    }
    std::string osRelease;
    if (ReadFileText("/etc/os-release", osRelease)) {
        const std::string key = "PRETTY_NAME=";
        size_t pos = osRelease.find(key);
        // The key must start a line, so a longer key that merely ends in the same letters is not
        // taken for it.
        if (pos != std::string::npos && (pos == 0 || osRelease[pos - 1] == '\n')) {
            // Without a final line break find answers npos; the length is then still larger than
            // what remains, and substr stops at the end of the text.
            std::string value = osRelease.substr(pos + key.size(), osRelease.find('\n', pos) - pos - key.size());
            // Quotes are removed only as a matching pair. The size test keeps a single quote
            // character from counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // The distribution's name replaces the kernel's name set above; an empty value leaves
            // the kernel's name in place.
            if (!value.empty()) v.Name = FromUtf8(value);
        }
    }
    return v;
}

// The value of "key=" in a section of an INI-like desktop file.
String IniValue(const std::string& AText, const std::string& ASection, const std::string& AKey) {
    bool inSection = false;
    size_t pos = 0;
    while (pos < AText.size()) {
        size_t end = AText.find('\n', pos);
        if (end == std::string::npos) end = AText.size();
        std::string line = AText.substr(pos, end - pos);
        // Advanced before the line is examined, so the continue below cannot repeat the same line.
        // For a last line without a line break this moves past the end and finishes the loop.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Each header line switches the flag anew, so keys of a following section are not
            // picked up.
            inSection = line == "[" + ASection + "]";
            continue;
        }
        // The key has to begin the line with '=' directly after it: asking for "Exec" does not
        // match "TryExec=". The first match in the section wins.
        if (inSection && line.compare(0, AKey.size() + 1, AKey + "=") == 0) return FromUtf8(line.substr(AKey.size() + 1));
    }
    return String();
}

String ConfigHome() { return GetXdgFolder(u"XDG_CONFIG_HOME", u".config"); }
String DataHome() { return GetXdgFolder(u"XDG_DATA_HOME", u".local/share"); }

} // namespace

Integer QRLSystem::PosEx(const String& SubStr, const String& S, Cardinal Offset) {
    // A larger offset would turn negative in the cast to Integer, so it is answered as "not found"
    // here.
    if (Offset > static_cast<Cardinal>(0x7FFFFFFF)) return 0;
    return Pos(SubStr, S, static_cast<Integer>(Offset));
}

Integer QRLSystem::StrIComp(const Char* Str1, const Char* Str2) {
    // A null pointer compares like an empty text, here and in StrLComp.
    if (!Str1) Str1 = u"";
    if (!Str2) Str2 = u"";
    // Compares with full Unicode case folding, independent of the locale, so "ß" and "ss" count as
    // equal.
    return u_strcasecmp(reinterpret_cast<const UChar*>(Str1), reinterpret_cast<const UChar*>(Str2),
                        U_FOLD_CASE_DEFAULT);
}

Integer QRLSystem::StrLComp(const Char* Str1, const Char* Str2, Cardinal MaxLen) {
    if (!Str1) Str1 = u"";
    if (!Str2) Str2 = u"";
    // Compares code units, case-sensitively. "ab" against "abc" gives 0 with MaxLen 2, but with
    // MaxLen 3 the terminator meets 'c' and the result is -99. The test for 0 stops the loop when
    // both texts end together, before it reads past them.
    for (Cardinal i = 0; i < MaxLen; ++i) {
        const Integer d = static_cast<Integer>(Str1[i]) - static_cast<Integer>(Str2[i]);
        if (d != 0 || Str1[i] == 0) return d;
    }
    return 0;
}

Integer QRLSystem::AnsiIndexText(const String& AText, std::initializer_list<String> AValues) {
    Integer i = 0;
    // The position of the first match counts from 0, so a value listed twice answers with its
    // earlier index.
    for (const String& v : AValues) {
        if (AnsiSameText(AText, v)) return i;
        ++i;
    }
    return -1;
}

const Char* QRLSystem::AnsiLastChar(const String& S) {
    if (S.empty()) return nullptr;
    size_t last = S.size() - 1;
    // Steps back only for a complete pair; a lone trailing surrogate is returned as it is. The
    // pointer refers to the storage of S and is valid only while S lives unchanged.
    if (last > 0 && U16_IS_TRAIL(S[last]) && U16_IS_LEAD(S[last - 1])) --last;
    return S.data() + last;
}

String QRLSystem::AnsiExtractQuotedStr(const Char*& Src, Char Quote) {
    if (!Src) return String();
    Integer consumed = 0;
    String result = ::AnsiExtractQuotedStr(StringView(Src), Quote, &consumed);
    // Src belongs to the caller and moves by the number of characters the platform routine reports
    // as consumed, so parsing can go on from there.
    Src += consumed;
    return result;
}

void QRLSystem::FmtStr(String& Result, const String& AFormat, TVarRecs Args) { Result = ::Format(AFormat, Args); }

String QRLSystem::Format(const String& AFormat, TVarRecs Args) { return ::Format(AFormat, Args); }
String QRLSystem::Format(const String& AFormat, TVarRecs Args, const TFormatSettings& AFormatSettings) {
    return ::Format(AFormat, Args, AFormatSettings);
}

String QRLSystem::SysErrorMessage(Cardinal ErrorCode) { return ::SysErrorMessage(ErrorCode); }
Cardinal QRLSystem::GetLastError() { return GetLastOSError(); }
String QRLSystem::GetCurrentDir() { return ::GetCurrentDir(); }
NativeUInt QRLSystem::GetCurrentProcessId() { return ::GetCurrentProcessId(); }
Cardinal QRLSystem::GetCurrentThreadId() { return ::GetCurrentThreadId(); }
bool QRLSystem::IsMainThread() { return ::GetCurrentThreadId() == MainThreadID(); }
String QRLSystem::GetDLLName(NativeUInt AHInstance) { return GetModuleFileName(AHInstance); }
String QRLSystem::GetTempDir() { return GetTempPath(); }
Cardinal QRLSystem::GetTickCount() { return ::GetTickCount(); }

bool QRLSystem::QueryPerformanceCounter(Int64& lpPerformanceCount) {
    timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    // Counts nanoseconds, which is why QueryPerformanceFrequency answers 1,000,000,000: a
    // difference of 1,500,000,000 divided by it is 1.5 seconds. The two methods must keep the same
    // unit.
    lpPerformanceCount = static_cast<Int64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return true;
}

bool QRLSystem::QueryPerformanceFrequency(Int64& lpFrequency) {
    lpFrequency = 1000000000LL;
    return true;
}

void QRLSystem::FreeConsole() {
    // a Linux process has no console object of its own to detach from
}

// std::exit runs the atexit handlers and the destructors of static objects before the process
// ends. The parent sees only the low eight bits of the code, so 256 arrives as 0.
void QRLSystem::ExitProcess(Cardinal AExitCode) { std::exit(static_cast<int>(AExitCode)); }

void QRLSystem::ExitThread(Cardinal AExitCode) {
    ::pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(AExitCode)));
}

void QRLSystem::Sleep(Cardinal dwMilliseconds) { ::Sleep(dwMilliseconds); }

namespace {
// Hands the start data to the new thread and its id back. The record belongs to BeginThread and
// lives only until that call returns.
struct TThreadStart {
    QRLSystem::TThreadFunc Func;
    void* Parameter;
    TSimpleEvent Started;
    Cardinal ThreadId = 0;
};

void* ThreadTrampoline(void* arg) {
    auto* start = static_cast<TThreadStart*>(arg);
    // Function and parameter are copied to locals, and the id is stored, before the event is set;
    // after that the record may no longer be touched.
    const QRLSystem::TThreadFunc func = start->Func;
    void* parameter = start->Parameter;
    start->ThreadId = GetCurrentThreadId();
    start->Started.SetEvent(); // the starter frees the record after this
    const Integer code = func(parameter);
    return reinterpret_cast<void*>(static_cast<intptr_t>(code));
}
} // namespace

NativeUInt QRLSystem::BeginThread(void* SecurityAttributes, Cardinal StackSize, TThreadFunc ThreadFunc,
                                  void* Parameter, Cardinal CreationFlags, Cardinal& ThreadId) {
    (void)SecurityAttributes;
    // Cleared first, so each failing path leaves 0 in it.
    ThreadId = 0;
    if (!ThreadFunc || CreationFlags != 0) {
        SetLastOSError(EINVAL);
        return 0;
    }
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A size of 0 keeps the system's default. A smaller size than PTHREAD_STACK_MIN is raised to
    // it, because pthread_attr_setstacksize refuses such values and the request would have no
    // effect.
    if (StackSize != 0) ::pthread_attr_setstacksize(&attr, StackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : StackSize);
    auto start = std::make_unique<TThreadStart>();
    start->Func = ThreadFunc;
    start->Parameter = Parameter;
    pthread_t thread{};
    // The thread receives a borrowed pointer; ownership stays with the unique_ptr, which also
    // frees the record when the start fails.
    const int rc = ::pthread_create(&thread, &attr, ThreadTrampoline, start.get());
    ::pthread_attr_destroy(&attr);
    // pthread_create returns its error code instead of setting errno, so it is stored for
    // GetLastError here.
    if (rc != 0) {
        SetLastOSError(static_cast<Cardinal>(rc));
        return 0;
    }
    // Waits until the trampoline has copied what it needs, not until ThreadFunc ends. Without the
    // wait the record could be destroyed while the new thread still reads it, and ThreadId would
    // not be filled yet.
    start->Started.WaitFor();
    ThreadId = start->ThreadId;
    return static_cast<NativeUInt>(thread);
}

bool QRLSystem::GetUserNameEx(Integer NameFormat, Char* lpNameBuffer, Cardinal& nSize) {
    (void)NameFormat;
    (void)lpNameBuffer;
    nSize = 0;
    // no directory service names a Linux account: as on Windows for a user outside a domain
    SetLastOSError(1332); // ERROR_NONE_MAPPED
    return false;
}

bool QRLSystem::SetEnvironmentVar(const String& Name, const String& Value) { return SetEnvironmentVariable(Name, Value); }

// ReadOSVersion leaves PlatformId at 0, so on Linux this is false.
bool QRLSystem::RunningOnNT() { return OSVersion().PlatformId == 2; }

// Field 1 of statm is the resident set.
Cardinal QRLSystem::WorkingSetSize() { return static_cast<Cardinal>(StatmBytes(1)); }

// Field 5 of statm is data plus stack, used here for the page-file figure.
Cardinal QRLSystem::PageFileUsage() { return static_cast<Cardinal>(StatmBytes(5)); }

String QRLSystem::GetUserAppDataPath() { return ConfigHome(); }

String QRLSystem::GetUserZelvorAppDataPath() {
    return IncludeTrailingPathDelimiter(GetUserAppDataPath()) + u"Zelvor Software";
}

String QRLSystem::PlatformName() {
    switch (OSVersion().Platform) {
    case pfWindows: return u"Windows";
    case pfLinux: return u"Linux";
    default: return String();
    }
}

String QRLSystem::OperationSystemVersionName() { return OSVersion().Name; }

String QRLSystem::OperationSystemVersion() {
    const TOSVersion& v = OSVersion();
    // A kernel release of 6.8.0 reads "6.8 Build: 0, SP: 0.0"; the service-pack numbers stay 0
    // because ReadOSVersion does not fill them.
    return IntToStr(v.Major) + u"." + IntToStr(v.Minor) + u" Build: " + IntToStr(v.Build) + u", SP: " +
           IntToStr(v.ServicePackMajor) + u"." + IntToStr(v.ServicePackMinor);
}

namespace {
std::atomic<QRLSystem::TDebugOutputWriter> gDebugOutputWriter{nullptr};
// Kept per thread, so while one thread is inside the writer, traces of other threads still reach
// it.
thread_local bool tInDebugOutputWriter = false;
} // namespace

void QRLSystem::SetDebugOutputWriter(TDebugOutputWriter AWriter) { gDebugOutputWriter = AWriter; }

bool QRLSystem::ODS(const String& AString) {
    // Loaded once into a local, so a concurrent SetDebugOutputWriter(nullptr) cannot clear the
    // pointer between the test and the call.
    const TDebugOutputWriter writer = gDebugOutputWriter;
    if (writer && !tInDebugOutputWriter) {
        tInDebugOutputWriter = true;
        // An exception from the writer is swallowed, so a trace does not disturb its caller and
        // the flag below is reset in any case. A flag left set would send this thread's later
        // traces to standard error.
        try {
            writer(AString);
        } catch (...) {
        }
        tInDebugOutputWriter = false;
        return true;
    }
    // a log configured to write to the debugger output, or a trace before the logs run
    const std::string text = ToUtf8(AString) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return true;
}

bool QRLSystem::ODS(const String& AString, TVarRecs AParams) { return ODS(Format(AString, AParams)); }
bool QRLSystem::ODS(Integer ANumber) { return ODS(IntToStr(ANumber)); }
bool QRLSystem::ODSD(const String&) { return true; }

// The text is still formatted although nothing is written, so the cost and any error of Format
// remain.
bool QRLSystem::ODSD(const String& AString, TVarRecs AParams) {
    (void)Format(AString, AParams);
    return true;
}

bool QRLSystem::ODSD(Integer) { return true; }

void QRLSystem::NotImplemented() { throw ENotImplemented(u"not implemented"); }

String QRLSystem::ThreadIDToHex(UInt64 AThreadID, Integer ASize) {
    if (ASize != 4 && ASize != 8) throw EArgumentOutOfRangeException(u"ASize must be 4 or 8");
    char buf[32];
    // ASize counts bytes and the width is two digits for each: 255 gives "000000FF" with 4. The
    // width is a minimum, so a larger id prints all its digits and is not cut.
    std::snprintf(buf, sizeof buf, "%0*llX", ASize * 2, static_cast<unsigned long long>(AThreadID));
    return AsciiToString(buf);
}

String QRLSystem::WorkingSetSizeHuman() { return WorkingSetSizeHumanOf(WorkingSetSize()); }

String QRLSystem::WorkingSetSizeHumanOf(UInt64 W) {
    // The limits are tested on the integer and only the division uses the double. 1,023 stays in
    // bytes, 1,024 becomes 1 KB and 1,572,864 becomes 1.5 MB.
    const double w = static_cast<double>(W);
    if (W < 1024ull) return Format(u"%d bytes", {static_cast<Int64>(W)});
    if (W < 1048576ull) return Format(u"%f KB", {w / 1024.0});
    if (W < 1073741824ull) return Format(u"%f MB", {w / 1048576.0});
    if (W < 1099511627776ull) return Format(u"%f GB", {w / 1073741824.0});
    return Format(u"%f TB", {w / 1099511627776.0});
}

bool QRLSystem::TextToFloat(const Char* Buffer, Extended& Value, const TFormatSettings& AFormatSettings) {
    return ReadNumber(Buffer, Value, AFormatSettings);
}

bool QRLSystem::TextToFloat(const Char* Buffer, Currency& Value, const TFormatSettings& AFormatSettings) {
    return ReadNumber(Buffer, Value, AFormatSettings);
}

String QRLSystem::ExceptionErrorMessage(const TObject* AExceptObject, const void* AExceptAddr) {
    if (!AExceptObject) return String();
    String message;
    // Only descendants of Exception carry a message; for other objects the text ends after the
    // address line.
    if (const auto* e = dynamic_cast<const Exception*>(AExceptObject)) message = e->Message();
    char addr[32];
    std::snprintf(addr, sizeof addr, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(AExceptAddr)));
    String text = u"Exception " + AExceptObject->ClassName() + u" in module " +
                  ExtractFileName(GetModuleFileNameOfAddress(AExceptAddr)) + u" at " + AsciiToString(addr) +
                  u".\r\n" + message;
    // The comparison is by character code. "Not found" gets a full stop, while a message ending in
    // '.', ')' or '!' gets none, since those codes are not above that of '.'.
    if (!message.empty() && message.back() > u'.') text += u'.';
    // Done last, so the limit of 4,096 code units covers the whole text including the added full
    // stop.
    if (text.size() > 4096) text.resize(4096);
    return text;
}

UInt64 QRLSystem::GetTickCount64() {
    TTickCount64Func f = gTickCount64.load(std::memory_order_acquire);
    // Several threads may find null here at once; they all store the same address, so the race
    // does no harm.
    if (!f) {
        f = &::GetTickCount64;
        gTickCount64.store(f, std::memory_order_release);
    }
    return f();
}

Cardinal QRLSystem::GetIdleTime() {
    // no session input is visible to a library here: the user counts as active
    return 0;
}

Cardinal QRLSystem::GetAppIdleTime() {
    const UInt64 start = gAppIdleStart.load();
    // 0 means ResetAppIdleTime has not run since initialisation, and no idle time is reported
    // until it does. Otherwise whole seconds are answered: 2,500 ms gives 2.
    if (start == 0) return 0;
    return static_cast<Cardinal>((GetTickCount64() - start) / 1000u);
}

void QRLSystem::ResetAppIdleTime() { gAppIdleStart.store(GetTickCount64()); }

String QRLSystem::GetEnvironmentVariable(const String& AName) {
    String value;
    if (!EnvPresent(AName.c_str(), value)) return String();
    String expanded = ExpandEnvironmentStrings(value);
    // Cuts the expanded text at the first NUL, as a reader of a C string would see it.
    const size_t nul = expanded.find(u'\0');
    if (nul != String::npos) expanded.resize(nul);
    return expanded;
}

String QRLSystem::GetUserName() {
    if (tUserName.empty()) tUserName = GetLoginUserName();
    return tUserName;
}

String QRLSystem::GetHostComputerName() { return GetComputerName(); }

String QRLSystem::GetMachineName() {
    if (tMachineName.empty()) {
        String result = GetHostComputerName();
        String net, session, client;
        // The first variable replaces the host name altogether. Otherwise a session not named
        // "Console" appends its client: host "PC1" with client "LAP" gives "PC1.LAP". The result
        // is cached, so later changes to the variables are not seen by this thread.
        if (EnvPresent(u"ZELVOR_NET", net)) {
            result = net;
        } else if (EnvPresent(u"SESSIONNAME", session) && !AnsiSameText(session, u"Console") &&
                   EnvPresent(u"CLIENTNAME", client)) {
            result = result + u"." + client;
        }
        tMachineName = result;
    }
    return tMachineName;
}

String QRLSystem::GetSessionClientName() {
    String net, session, client;
    if (EnvPresent(u"ZELVOR_NET", net)) return net;
    // The same tests as in GetMachineName, but without the host name and without a cache: the
    // variables are read on each call, and a local session gives an empty text.
    if (EnvPresent(u"SESSIONNAME", session) && !AnsiSameText(session, u"Console") && EnvPresent(u"CLIENTNAME", client))
        return client;
    return String();
}

NativeUInt QRLSystem::GetAccessToken() {
    // Linux has no access tokens; identity is read from the account database instead
    return 0;
}

bool QRLSystem::GetDomainAndUser(String& AUser, String& ADomain, String& ADomainID) {
    // Cleared before the lookups, so a false result leaves no earlier text in the caller's
    // variables.
    AUser.clear();
    ADomain.clear();
    ADomainID.clear();
    const String user = GetLoginUserName();
    const String host = GetComputerName();
    if (user.empty() || host.empty()) return false;
    // a local account: the machine is its domain, and there is no security identifier
    AUser = user;
    ADomain = host;
    return true;
}

bool QRLSystem::IsLoggedInDomain() { return false; }

String QRLSystem::GetDefaultBrowser() {
    std::string text;
    String desktop;
    const String configHome = ConfigHome();
    // Ordered by precedence, the user's own list first; an empty entry stands for an unknown
    // configuration folder and is skipped.
    const String lists[] = {configHome.empty() ? String() : configHome + u"/mimeapps.list", u"/etc/xdg/mimeapps.list",
                            u"/usr/share/applications/mimeapps.list"};
    for (const String& list : lists) {
        if (list.empty() || !ReadFileText(ToUtf8(list).c_str(), text)) continue;
        // https is preferred to http only within one list. An http entry in the user's list
        // therefore wins over an https entry in a system list.
        desktop = IniValue(text, "Default Applications", "x-scheme-handler/https");
        if (desktop.empty()) desktop = IniValue(text, "Default Applications", "x-scheme-handler/http");
        // The value may name several applications in order of preference: "a.desktop;b.desktop;"
        // is cut to "a.desktop".
        const size_t semi = desktop.find(u';');
        if (semi != String::npos) desktop.resize(semi);
        if (!desktop.empty()) break;
    }
    if (desktop.empty()) return String();
    const String dataHome = DataHome();
    const String dirs[] = {dataHome.empty() ? String() : dataHome + u"/applications", u"/usr/local/share/applications",
                           u"/usr/share/applications"};
    for (const String& dir : dirs) {
        if (dir.empty() || !ReadFileText(ToUtf8(dir + u"/" + desktop).c_str(), text)) continue;
        const String exec = IniValue(text, "Desktop Entry", "Exec");
        // The command line is returned as written in the desktop file, so it can still contain
        // field codes such as %u that the caller has to deal with.
        if (!exec.empty()) return exec;
    }
    return String();
}

QRLSystem::TWindowsVersion QRLSystem::WindowsVersionOf(const TOSVersion& v) {
    if (v.Platform != pfWindows) return wvUnknown;
    if (v.PlatformId == 1) {
        // Trimmed so that a service-pack text such as " B" matches the letters below.
        const String sp = Trim(v.ServicePack);
        if (v.Minor < 10) return sp == u"B" || sp == u"C" ? wvWin95OSR2 : wvWin95;
        if (v.Minor < 90) return sp == u"A" || sp == u"B" ? wvWin98SE : wvWin98;
        if (v.Minor == 90) return wvWinME;
        return wvUnknown;
    }
    if (v.PlatformId != 2) return wvUnknown;
    // Joins both numbers into one key: 5.2 gives 502, 6.1 gives 601 and 10.0 gives 1000.
    const Integer mm = v.Major * 100 + v.Minor;
    switch (mm) {
    case 301: return wvWinNT31;
    case 350: return wvWinNT35;
    case 351: return wvWinNT351;
    case 500: return wvWin2000;
    case 501: return wvWinXP;
    case 502:
        // Version 5.2 is shared by three systems, so the R2 flag is tested first, then a
        // workstation that is not x86; the rest is wvWin2003.
        if (v.ServerR2) return wvWin2003R2;
        return !v.ProcessorX86 && v.Workstation ? wvWinXP64 : wvWin2003;
    case 600: return v.Workstation ? wvWinVista : wvWinServer2008;
    case 601: return v.Workstation ? wvWin7 : wvWinServer2008R2;
    case 602: return v.Workstation ? wvWin8 : wvUnknown;
    case 603: return v.Workstation ? wvWin81 : wvUnknown;
    case 1000: return v.Workstation ? wvWin10 : wvUnknown;
    default: break;
    }
    // Major version 4 counts as NT 4 whatever its minor number, which is why it is not a case of
    // the switch.
    if (v.Major == 4) return wvWinNT4;
    return wvUnknown;
}

// On Linux the record's platform is pfLinux, so this is wvUnknown and GetWindowsVersionStr is
// empty.
QRLSystem::TWindowsVersion QRLSystem::GetWindowsVersion() { return WindowsVersionOf(OSVersion()); }

String QRLSystem::WindowsVersionStrOf(TWindowsVersion AVersion, Integer AMinor) {
    switch (AVersion) {
    case wvWin95: return u"Windows 95";
    case wvWin95OSR2: return u"Windows 95 OSR2";
    case wvWin98: return u"Windows 98";
    case wvWin98SE: return u"Windows 98 SE";
    case wvWinME: return u"Windows ME";
    case wvWinNT31:
    case wvWinNT35:
    // The minor number is printed as it stands: 51 gives "Windows NT 3.51".
    case wvWinNT351: return u"Windows NT 3." + IntToStr(static_cast<Cardinal>(AMinor));
    case wvWinNT4: return u"Windows NT 4." + IntToStr(static_cast<Cardinal>(AMinor));
    case wvWin2000: return u"Windows 2000";
    case wvWinXP: return u"Windows XP";
    case wvWin2003: return u"Windows Server 2003";
    case wvWinXP64: return u"Windows XP x64";
    case wvWin2003R2: return u"Windows Server 2003 R2";
    case wvWinVista: return u"Windows Vista";
    case wvWinServer2008: return u"Windows Server 2008";
    case wvWin7: return u"Windows 7";
    case wvWinServer2008R2: return u"Windows Server 2008 R2";
    case wvWin8: return u"Windows 8";
    case wvWin81: return u"Windows 8.1";
    case wvWin10: return u"Windows 10";
    case wvUnknown: break;
    }
    return String();
}

String QRLSystem::GetWindowsVersionStr() { return WindowsVersionStrOf(GetWindowsVersion(), OSVersion().Minor); }

bool QRLSystem::WindowsVersionHigherThanVista() {
    switch (GetWindowsVersion()) {
    case wvWinVista:
    case wvWinServer2008:
    case wvWin7:
    case wvWinServer2008R2: return true;
    default: return false;
    }
}

// No lock protects the function object, so install it while no other thread can be in
// GetCallstack.
void QRLSystem::SetRetrieveCallstack(TRetrieveCallstack AGetCallstack) { gRetrieveCallstack = std::move(AGetCallstack); }

String QRLSystem::GetCallstack(NativeUInt AThreadHandle) {
    // threads cannot be suspended from outside here: the renderer takes the stack by its own means
    if (!gRetrieveCallstack) return String();
    return gRetrieveCallstack(AThreadHandle);
}

const QRLSystem::TOSVersion& QRLSystem::OSVersion() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the reference stays valid until the program's static objects are destroyed.
    static const TOSVersion version = ReadOSVersion();
    return version;
}

// Both fields are 0 until InitializeQRLSystem has run.
const QRLSystem::TSystemInfo& QRLSystem::SystemInfo() { return gSystemInfo; }
bool& QRLSystem::GuardStarted() { return gGuardStarted; }
// The reference is to the calling thread's slot and must not be passed to another thread. Storing
// a new pointer does not delete the helper that was there.
TObject*& QRLSystem::ThreadWMIHelper() { return tWMIHelper.Helper; }

void QRLSystemThreadFinalize() {
    // The slot is emptied before the helper is deleted, so neither a second call nor the holder's
    // destructor meets a dangling pointer.
    delete std::exchange(tWMIHelper.Helper, nullptr);
    tUserName.clear();
    tMachineName.clear();
}

void InitializeQRLSystem() {
    gAppIdleStart.store(0);
    gGuardStarted = false;
    gSystemInfo.dwPageSize = static_cast<Cardinal>(::sysconf(_SC_PAGESIZE));
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell; at least one processor is reported, so callers can
    // divide by the number.
    gSystemInfo.dwNumberOfProcessors = n > 0 ? static_cast<Cardinal>(n) : 1;
    RegisterThreadFinalizeProc(QRLSystemThreadFinalize);
}

void FinalizeQRLSystem() {
    UnregisterThreadFinalizeProc(QRLSystemThreadFinalize);
    // Dropping the function also releases whatever it captured; GetCallstack answers an empty text
    // from then on.
    gRetrieveCallstack = nullptr;
}
