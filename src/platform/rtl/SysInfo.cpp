/*
 * Answers questions about the process, its threads, clock, environment, modules and user through
 * Linux and POSIX calls, converting between the platform's strings and UTF-8 at that border.
 * Several routines report failure by an empty or False result and leave the errno code in a
 * per-thread variable, which RaiseLastOSError turns into an exception. Success does not reset that
 * code, so read it only right after a failure.
 */
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/FileUtils.h"
#include <atomic>

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
thread_local Cardinal tLastOSError = 0;
}

Cardinal GetLastOSError() { return tLastOSError; }
void SetLastOSError(Cardinal ACode) { tLastOSError = ACode; }

String SysErrorMessage(Cardinal AErrorCode) {
    char buf[256];
    // GNU strerror_r answers a pointer that may or may not be buf
    const char* text = strerror_r(static_cast<int>(AErrorCode), buf, sizeof buf);
    return FromUtf8(text ? text : "");
}

void RaiseLastOSError() { RaiseLastOSError(GetLastOSError()); }

void RaiseLastOSError(Cardinal AErrorCode) {
    // With no code recorded there is no system text to show, and ErrorCode stays 0.
    if (AErrorCode == 0) {
        EOSError e(u"A call to an OS function failed");
        throw e;
    }
    EOSError e(u"System Error.  Code: " + IntToStr(AErrorCode) + u".\r\n" + SysErrorMessage(AErrorCode));
    e.ErrorCode = AErrorCode;
    throw e;
}

Cardinal GetCurrentThreadId() { return static_cast<Cardinal>(::syscall(SYS_gettid)); }
NativeUInt GetCurrentProcessId() { return static_cast<NativeUInt>(::getpid()); }
namespace {
std::atomic<Cardinal> gMainThreadID{0};
} // namespace

Cardinal MainThreadID() {
    const Cardinal id = gMainThreadID.load();
    // On Linux the first thread's id equals the process id, so this matches what
    // GetCurrentThreadId returns there.
    return id ? id : static_cast<Cardinal>(::getpid());
}
void SetMainThreadID(Cardinal AThreadId) { gMainThreadID.store(AThreadId); }

UInt64 GetTickCount64() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<UInt64>(ts.tv_sec) * 1000u + static_cast<UInt64>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days; unsigned subtraction still gives
// right intervals across one wrap.
Cardinal GetTickCount() { return static_cast<Cardinal>(GetTickCount64()); }

void Sleep(Cardinal AMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds)); }

bool FindEnvironmentVariable(const String& AName, String& AValue) {
    // Cleared before the name is read, so AName and AValue must be different strings.
    // GetEnvironmentVariable relies on the empty value when nothing is found.
    AValue.clear();
    if (AName.empty()) return false;
    const char* v = std::getenv(ToUtf8(AName).c_str());
    if (!v) return false;
    AValue = FromUtf8(v);
    return true;
}

String GetEnvironmentVariable(const String& AName) {
    String v;
    FindEnvironmentVariable(AName, v);
    return v;
}

String GetXdgFolder(const String& AVariable, const String& AUnderHome) {
    const String v = GetEnvironmentVariable(AVariable);
    if (!v.empty()) return v;
    const String home = GetEnvironmentVariable(u"HOME");
    return home.empty() ? String() : IncludeTrailingPathDelimiter(home) + AUnderHome;
}

bool SetEnvironmentVariable(const String& AName, const String& AValue) {
    if (AName.empty() || AName.find(u'=') != String::npos) {
        SetLastOSError(EINVAL);
        return false;
    }
    // The final 1 replaces an existing value; an empty AValue leaves the variable defined but
    // empty.
    if (::setenv(ToUtf8(AName).c_str(), ToUtf8(AValue).c_str(), 1) != 0) {
        SetLastOSError(errno);
        return false;
    }
    return true;
}

// Scans once from left to right and never rescans inserted values. With only B defined, "%A%B%"
// gives "%A" followed by B's value: A fails, its first percent sign is copied, and the second then
// opens %B%.
String ExpandEnvironmentStrings(const String& AText) {
    String out;
    size_t i = 0;
    while (i < AText.size()) {
        if (AText[i] == u'%') {
            const size_t close = AText.find(u'%', i + 1);
            // No closing sign remains, so no further reference is possible and the rest is copied
            // whole.
            if (close == String::npos) {
                out.append(AText, i, String::npos);
                break;
            }
            String value;
            if (close > i + 1 && FindEnvironmentVariable(AText.substr(i + 1, close - i - 1), value)) {
                out += value;
                i = close + 1;
                continue;
            }
            // not a defined name: keep the first percent sign, the second may open a reference
            out += u'%';
            ++i;
            continue;
        }
        out += AText[i++];
    }
    return out;
}

String GetModuleFileNameOfAddress(const void* AAddress) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!AAddress || ::dladdr1(AAddress, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        !info.dli_fname)
        return String();
    // the executable may be reported by the name it was started with (bare or relative)
    if (std::strchr(info.dli_fname, '/') == nullptr || (map && (!map->l_name || !*map->l_name)))
        return GetModuleFileName(0);
    return FromUtf8(info.dli_fname);
}

String GetModuleFileName(NativeUInt AModule) {
    if (AModule == 0) {
        std::vector<char> buf(4096);
        // readlink writes no terminating zero, so the text is built from the returned length.
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n <= 0) {
            SetLastOSError(errno);
            return String();
        }
        return FromUtf8(std::string_view(buf.data(), static_cast<size_t>(n)));
    }
    link_map* map = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(AModule), RTLD_DI_LINKMAP, &map) != 0 || !map) return String();
    if (!map->l_name || !*map->l_name) return GetModuleFileName(0);
    return FromUtf8(map->l_name);
}

String GetComputerName() {
    char buf[256] = {};
    // One byte is held back, so the zeroed buffer stays terminated even if the name is cut.
    if (::gethostname(buf, sizeof buf - 1) != 0) {
        SetLastOSError(errno);
        return String();
    }
    return FromUtf8(buf);
}

String GetLoginUserName() {
    std::vector<char> buf(4096);
    passwd pw{};
    passwd* res = nullptr;
    // getpwuid_r can return 0 with a null result when the user has no entry, hence the test of res
    // before falling back to USER.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
        return FromUtf8(res->pw_name);
    if (const char* u = std::getenv("USER")) return FromUtf8(u);
    return String();
}
