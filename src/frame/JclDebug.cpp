#include "frame/JclDebug.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/rtl/SysInfo.h"

namespace {

std::mutex gStackListLock;
std::map<Cardinal, std::unique_ptr<TJclStackInfoList>>* gStackList = nullptr; // by thread id

std::mutex gHookLock;
Integer gHookCount = 0;

std::shared_mutex gNotifierLock;
std::vector<TJclExceptNotifyMethod> gNotifiers;

// The notifications running now, one entry per call: a removal waits until none of its notifier runs in
// another thread, so that its caller may free the notifier's object.
std::mutex gRunningLock;
std::condition_variable gRunningDone;
std::vector<TJclExceptNotifyMethod> gRunning;

std::mutex gIgnoredLock;
std::vector<TClass> gIgnored;

// A raise inside a notifier (or inside the recording) is not notified again.
thread_local bool tNotifying = false;

String Demangled(const char* AName) {
    if (!AName) return String();
    int status = 0;
    char* name = abi::__cxa_demangle(AName, nullptr, nullptr, &status);
    String result = FromUtf8(status == 0 && name ? name : AName);
    std::free(name);
    return result;
}

// The function symbols of a binary's full symbol table (which also names the functions that the dynamic
// symbol table, and so dladdr, does not), read once per file.
struct TElfFunction {
    uintptr_t Start = 0;
    uintptr_t Size = 0;
    std::string Name;
};
struct TElfFunctions {
    bool Absolute = false; // an executable at a fixed address: symbols hold run-time addresses
    std::vector<TElfFunction> Functions; // by start
};

std::mutex gElfLock;
std::map<std::string, std::shared_ptr<const TElfFunctions>> gElfCache;

std::shared_ptr<const TElfFunctions> ReadElfFunctions(const std::string& APath) {
    auto result = std::make_shared<TElfFunctions>();
    const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr)))
        map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return result;
    const auto* data = static_cast<const unsigned char*>(map);
    const auto size = static_cast<uint64_t>(st.st_size);
    const auto inside = [&](uint64_t AOffset, uint64_t ALength) { return AOffset <= size && ALength <= size - AOffset; };
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(data);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
        header->e_shentsize == sizeof(Elf64_Shdr) &&
        inside(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr))) {
        result->Absolute = header->e_type == ET_EXEC;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(data + header->e_shoff);
        for (uint16_t i = 0; i < header->e_shnum; ++i) {
            const Elf64_Shdr& symtab = sections[i];
            if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= header->e_shnum ||
                !inside(symtab.sh_offset, symtab.sh_size))
                continue;
            const Elf64_Shdr& strtab = sections[symtab.sh_link];
            if (!inside(strtab.sh_offset, strtab.sh_size)) continue;
            const auto* names = reinterpret_cast<const char*>(data + strtab.sh_offset);
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(data + symtab.sh_offset);
            const uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
            for (uint64_t k = 0; k < count; ++k) {
                const Elf64_Sym& sym = symbols[k];
                if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strtab.sh_size)
                    continue;
                const char* name = names + sym.st_name;
                const size_t length = ::strnlen(name, strtab.sh_size - sym.st_name);
                result->Functions.push_back({sym.st_value, sym.st_size, std::string(name, length)});
            }
        }
        std::sort(result->Functions.begin(), result->Functions.end(),
                  [](const TElfFunction& a, const TElfFunction& b) { return a.Start < b.Start; });
    }
    ::munmap(map, static_cast<size_t>(size));
    return result;
}

// The function of the full symbol table that holds AAddress; empty when none does.
std::string ElfFunctionName(const Dl_info& AInfo, uintptr_t AAddress, uintptr_t& AStart) {
    if (!AInfo.dli_fname || !*AInfo.dli_fname) return std::string();
    std::shared_ptr<const TElfFunctions> functions;
    {
        std::lock_guard<std::mutex> guard(gElfLock);
        auto& cached = gElfCache[AInfo.dli_fname];
        if (!cached) cached = ReadElfFunctions(AInfo.dli_fname);
        functions = cached;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(AInfo.dli_fbase);
    const uintptr_t value = functions->Absolute ? AAddress : AAddress - base;
    const auto& list = functions->Functions;
    auto it = std::upper_bound(list.begin(), list.end(), value,
                               [](uintptr_t v, const TElfFunction& f) { return v < f.Start; });
    while (it != list.begin()) {
        --it;
        if (value < it->Start + std::max<uintptr_t>(it->Size, 1)) {
            AStart = functions->Absolute ? it->Start : it->Start + base;
            return it->Name;
        }
        if (it->Size != 0) break; // the nearest sized function before the address does not hold it
    }
    return std::string();
}

void RaiseHandler(const Exception& E, const void* ARaiseAddress) {
    if (tNotifying) return;
    tNotifying = true;
    struct TReset {
        ~TReset() { tNotifying = false; }
    } reset;
    if (IsIgnoredException(E.ClassType())) return;
    try {
        std::unique_ptr<TJclStackInfoList> stack(JclCreateStackList(false, 0, ARaiseAddress));
        std::lock_guard<std::mutex> guard(gStackListLock);
        if (gStackList) (*gStackList)[GetCurrentThreadId()] = std::move(stack);
    } catch (...) {
        // no memory for the stack: the notifiers still hear of the exception
    }
    // called outside the lock: a notifier may add or remove notifiers (itself among them)
    std::vector<TJclExceptNotifyMethod> notifiers;
    try {
        std::shared_lock<std::shared_mutex> guard(gNotifierLock);
        notifiers = gNotifiers;
    } catch (...) {
        return; // no memory for the list
    }
    for (const TJclExceptNotifyMethod& notifier : notifiers) {
        try {
            // one that another removed in this round (its object may be gone) is not called; one still
            // registered counts as running before the list's lock is left, so a removal waits for it
            std::shared_lock<std::shared_mutex> guard(gNotifierLock);
            if (std::find(gNotifiers.begin(), gNotifiers.end(), notifier) == gNotifiers.end()) continue;
            std::lock_guard<std::mutex> running(gRunningLock);
            gRunning.push_back(notifier);
        } catch (...) {
            continue; // no memory to note the call
        }
        try {
            notifier(&E, ARaiseAddress, false);
        } catch (...) {
            // one failing notifier keeps neither the others nor the raise from going on
        }
        {
            std::lock_guard<std::mutex> running(gRunningLock);
            gRunning.erase(std::find(gRunning.begin(), gRunning.end(), notifier));
        }
        gRunningDone.notify_all();
    }
}

} // namespace

TJclStackInfoList::TJclStackInfoList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller, bool ADelayedTrace,
                                     const void* ABaseOfStack, const void* ATopOfStack)
    : fRaw(ARaw), fIgnoreLevels(AIgnoreLevels), fFirstCaller(AFirstCaller), fDelayedTrace(ADelayedTrace),
      fBaseOfStack(ABaseOfStack), fTopOfStack(ATopOfStack), fThreadID(GetCurrentThreadId()) {}

void TJclStackInfoList::TraceStackFrames() {
    const void* frames[MaxFrames];
    const Cardinal skip = fIgnoreLevels > 0 ? static_cast<Cardinal>(fIgnoreLevels) : 0;
    Word count = CaptureBackTrace(skip, MaxFrames, frames, nullptr);
    count = std::min<Word>(count, MaxFrames);
    Word first = 0;
    if (fFirstCaller) {
        // the stack is cut where the first caller returns to; without it in the stack all frames stay
        for (Word i = 0; i < count; ++i)
            if (frames[i] == fFirstCaller) {
                first = i;
                break;
            }
    }
    fItems.clear();
    for (Word i = first; i < count; ++i) fItems.push_back({frames[i]});
}

Word TJclStackInfoList::CaptureBackTrace(Cardinal FramesToSkip, Cardinal FramesToCapture, const void** BackTrace,
                                         Cardinal* /*BackTraceHash*/) {
    if (FramesToCapture == 0 || FramesToSkip > FramesToCapture - 1) return 0;
    // the frames of the capture itself are cut off by the first caller (TraceStackFrames)
    void* frames[MaxFrames];
    const int got = ::backtrace(frames, static_cast<int>(std::min<Cardinal>(FramesToCapture, MaxFrames)));
    Cardinal count = 0;
    for (int i = static_cast<int>(FramesToSkip); i < got && count < FramesToCapture - FramesToSkip; ++i)
        BackTrace[count++] = frames[i];
    return static_cast<Word>(count);
}

void TJclStackInfoList::AddToStrings(std::vector<String>& ALines, bool AIncludeModuleName, bool AIncludeAddressOffset,
                                     bool AIncludeStartProcLineOffset, bool AIncludeVAddress) const {
    for (const TJclStackInfoItem& item : fItems)
        ALines.push_back(GetLocationInfoStr(item.CallerAddr, AIncludeModuleName, AIncludeAddressOffset,
                                            AIncludeStartProcLineOffset, AIncludeVAddress));
}

TJclStackInfoList* JclCreateStackList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller) {
    auto* list = new TJclStackInfoList(ARaw, AIgnoreLevels, AFirstCaller ? AFirstCaller : __builtin_return_address(0),
                                       false, nullptr, nullptr);
    try {
        list->TraceStackFrames();
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}

String GetLocationInfoStr(const void* AAddress, bool AIncludeModuleName, bool AIncludeAddressOffset,
                          bool AIncludeStartProcLineOffset, bool AIncludeVAddress) {
    const auto address = reinterpret_cast<uintptr_t>(AAddress);
    Dl_info info{};
    // a return address may lie behind the last instruction of its function: look up the call itself
    const bool known = address != 0 && ::dladdr(reinterpret_cast<const void*>(address - 1), &info) != 0;
    const auto base = known ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
    String line;
    if (AIncludeAddressOffset && known) line += Format(u"(%.8x)", {static_cast<UInt64>(address - base)});
    if (AIncludeModuleName) {
        String module = known && info.dli_fname ? FromUtf8(info.dli_fname) : String(u"?");
        const size_t slash = module.find_last_of(u'/');
        if (slash != String::npos) module.erase(0, slash + 1);
        line += Format(u"{%s}", {module});
    }
    if (!line.empty()) line += u" ";
    line += Format(u"[%.16x]", {static_cast<UInt64>(address)});
    if (AIncludeVAddress && known) line += Format(u" (VA %.8x)", {static_cast<UInt64>(address - base)});
    String name = u"??";
    uintptr_t start = 0;
    if (known && info.dli_sname) {
        name = Demangled(info.dli_sname);
        start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    } else if (known) {
        // not exported: the binary's full symbol table may still name it
        const std::string elfName = ElfFunctionName(info, address - 1, start);
        if (!elfName.empty()) name = Demangled(elfName.c_str());
    }
    line += u" " + name;
    if (AIncludeStartProcLineOffset && start != 0)
        line += Format(u" + $%x", {static_cast<UInt64>(address - start)});
    return line;
}

bool JclGetExceptStackLines(std::vector<String>& ALines, bool AIncludeModuleName, bool AIncludeAddressOffset,
                            bool AIncludeStartProcLineOffset, bool AIncludeVAddress) {
    std::lock_guard<std::mutex> guard(gStackListLock);
    if (!gStackList) return false;
    const auto found = gStackList->find(GetCurrentThreadId());
    if (found == gStackList->end() || !found->second) return false;
    found->second->AddToStrings(ALines, AIncludeModuleName, AIncludeAddressOffset, AIncludeStartProcLineOffset,
                                AIncludeVAddress);
    return true;
}

void JclClearThreadStackInfo() {
    std::unique_ptr<TJclStackInfoList> gone;
    std::lock_guard<std::mutex> guard(gStackListLock);
    if (!gStackList) return;
    const auto found = gStackList->find(GetCurrentThreadId());
    if (found == gStackList->end()) return;
    gone = std::move(found->second);
    gStackList->erase(found);
}

void JclClearGlobalStackData() {
    std::lock_guard<std::mutex> guard(gStackListLock);
    delete gStackList;
    gStackList = nullptr;
}

bool JclHookExceptions() {
    std::lock_guard<std::mutex> guard(gHookLock);
    if (gHookCount++ > 0) return false;
    {
        std::lock_guard<std::mutex> listGuard(gStackListLock);
        if (!gStackList) gStackList = new std::map<Cardinal, std::unique_ptr<TJclStackInfoList>>();
    }
    SetExceptionRaiseHook(&RaiseHandler);
    return true;
}

bool JclUnhookExceptions() {
    std::lock_guard<std::mutex> guard(gHookLock);
    if (gHookCount == 0) return false;
    if (--gHookCount == 0) SetExceptionRaiseHook(nullptr);
    return true;
}

bool JclExceptionsHooked() {
    std::lock_guard<std::mutex> guard(gHookLock);
    return gHookCount > 0;
}

bool JclAddExceptNotifier(const TJclExceptNotifyMethod& ANotifyMethod, TJclExceptNotifyPriority APriority) {
    if (!ANotifyMethod) return false;
    std::unique_lock<std::shared_mutex> guard(gNotifierLock);
    if (APriority == npFirstChain)
        gNotifiers.insert(gNotifiers.begin(), ANotifyMethod);
    else
        gNotifiers.push_back(ANotifyMethod);
    return true;
}

bool JclRemoveExceptNotifier(const TJclExceptNotifyMethod& ANotifyMethod) {
    if (!ANotifyMethod) return false;
    {
        std::unique_lock<std::shared_mutex> guard(gNotifierLock);
        std::erase(gNotifiers, ANotifyMethod);
    }
    // calls already under way in other threads finish first; a notifier that removes itself or another
    // does not wait (two notifiers removing each other would wait for each other). The wait is bounded: a
    // module unloaded while another thread runs its notifier holds the loader's lock that the notifier's
    // symbol look-ups need.
    if (!tNotifying) {
        std::unique_lock<std::mutex> running(gRunningLock);
        gRunningDone.wait_for(running, std::chrono::seconds(5), [&] {
            return std::find(gRunning.begin(), gRunning.end(), ANotifyMethod) == gRunning.end();
        });
    }
    return true;
}

void AddIgnoredException(TClass AExceptionClass) {
    if (!AExceptionClass) return;
    std::lock_guard<std::mutex> guard(gIgnoredLock);
    if (std::find(gIgnored.begin(), gIgnored.end(), AExceptionClass) == gIgnored.end())
        gIgnored.push_back(AExceptionClass);
}

void RemoveIgnoredException(TClass AExceptionClass) {
    std::lock_guard<std::mutex> guard(gIgnoredLock);
    std::erase(gIgnored, AExceptionClass);
}

bool IsIgnoredException(TClass AExceptionClass) {
    if (!AExceptionClass) return false;
    std::lock_guard<std::mutex> guard(gIgnoredLock);
    for (TClass ignored : gIgnored)
        if (AExceptionClass->InheritsFrom(*ignored)) return true;
    return false;
}

void ClearIgnoredExceptions() {
    std::lock_guard<std::mutex> guard(gIgnoredLock);
    gIgnored.clear();
}
