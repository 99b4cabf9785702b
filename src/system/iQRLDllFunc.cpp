#include "system/iQRLDllFunc.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

#include "platform/rtl/SysInfo.h"
#include "runtime/iQRLStrings.h"

namespace {
// One text for the whole process; guarded so that concurrent loads cannot tear it.
std::mutex gQRLDllFuncLock;
String gLoadError;
// The handles LoadLibrary handed out, with how many loads each stands for: the loader takes any pointer and
// crashes on one it never gave, so a handle not among them is refused instead. Never destroyed, as libraries
// are freed from other units' finalization too.
std::unordered_map<NativeUInt, Integer>& Loaded() {
    static auto* loaded = new std::unordered_map<NativeUInt, Integer>();
    return *loaded;
}

bool IsLoaded(NativeUInt ALib) {
    std::lock_guard<std::mutex> g(gQRLDllFuncLock);
    return Loaded().count(ALib) != 0;
}

void SetLoadError(const String& AText) {
    std::lock_guard<std::mutex> g(gQRLDllFuncLock);
    gLoadError = AText;
}

// dlopen reports no error code; the usual causes are told apart by the loader's text.
Cardinal LoadErrorCode(const std::string& AText) {
    if (AText.find("No such file") != std::string::npos || AText.find("cannot open shared object") != std::string::npos)
        return 126; // ERROR_MOD_NOT_FOUND
    if (AText.find("invalid ELF header") != std::string::npos || AText.find("wrong ELF class") != std::string::npos ||
        AText.find("file too short") != std::string::npos)
        return 193; // ERROR_BAD_EXE_FORMAT
    if (AText.find("undefined symbol") != std::string::npos) return 127; // ERROR_PROC_NOT_FOUND
    return 1157; // ERROR_DLL_NOT_FOUND
}
} // namespace

NativeUInt QRLDllFunc::LoadLibrary(const String& ALibFileName) {
    SetLoadError(String());
    if (ALibFileName.empty()) {
        SetLastOSError(126);
        SetLoadError(u"The specified module could not be found.(err.code 126)");
        return 0;
    }
    void* h = ::dlopen(ToUtf8(ALibFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) {
        std::lock_guard<std::mutex> g(gQRLDllFuncLock);
        ++Loaded()[reinterpret_cast<NativeUInt>(h)];
        return reinterpret_cast<NativeUInt>(h);
    }
    const char* err = ::dlerror();
    const std::string text = err ? err : "The library could not be loaded";
    const Cardinal code = LoadErrorCode(text);
    SetLastOSError(code);
    // "<system text>(err.code <n>)"; the loader's text names the file already
    String message = FromUtf8(text) + u"(err.code " + IntToStr(code) + u")";
    // A "%1" that came in with the file name is no placeholder: filling it would write the name into itself.
    if (message.find(u"%1") != String::npos && ALibFileName.find(u"%1") == String::npos)
        message = QRLString::SearchReplace(message, u"%1", ALibFileName, {});
    SetLoadError(message);
    return 0;
}

void* QRLDllFunc::GetProcAddress(NativeUInt ALib, const String& AProcName) {
    if (ALib == 0 || AProcName.empty() || !IsLoaded(ALib)) return nullptr;
    ::dlerror();
    return ::dlsym(reinterpret_cast<void*>(ALib), ToUtf8(AProcName).c_str());
}

bool QRLDllFunc::FreeLibrary(NativeUInt ALib) {
    if (ALib == 0) return false;
    {
        std::lock_guard<std::mutex> g(gQRLDllFuncLock);
        const auto it = Loaded().find(ALib);
        if (it == Loaded().end()) {
            SetLastOSError(6); // ERROR_INVALID_HANDLE
            return false;
        }
        if (--it->second == 0) Loaded().erase(it);
    }
    // outside the lock: the library's own finalization may load or free libraries
    if (::dlclose(reinterpret_cast<void*>(ALib)) == 0) return true;
    std::lock_guard<std::mutex> g(gQRLDllFuncLock);
    ++Loaded()[ALib];
    return false;
}

String QRLDllFunc::GetLoadErrorString() {
    std::lock_guard<std::mutex> g(gQRLDllFuncLock);
    return gLoadError;
}

void QRLDllFunc::Finalize() { SetLoadError(String()); }
