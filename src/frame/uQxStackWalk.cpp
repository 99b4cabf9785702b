#include "frame/uQxStackWalk.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dlfcn.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"
#include "system/iQRLSystem.h"

const char16_t* const SStackWalkLibrary = u"libunwind.so.8";
const char16_t* const SCannotLoadLibrary = u"Cannot load library %0:s";
const char16_t* const SCannotLocateProcedure = u"Cannot locate procedure %0:s in library %1:s";
const char16_t* const SNoCallstackReturned = u"no callstack returned";
const char16_t* const SExceptionWhenGetCallstack = u"Exception when try to get callstack %0:s: %1:s";

// The C++ run-time's own lookup of a function's unwind data (nil for code without any).
struct TUnwindBases {
    void* TBase;
    void* DBase;
    void* Func;
};
extern "C" const void* _Unwind_Find_FDE(void* APc, TUnwindBases* ABases);

namespace {

#define KB_UNW_NAME2(x) #x
#define KB_UNW_NAME(x) KB_UNW_NAME2(x)

using TInitLocal2 = int (*)(unw_cursor_t*, unw_context_t*, int);
using TStep = int (*)(unw_cursor_t*);
using TGetReg = int (*)(unw_cursor_t*, unw_regnum_t, unw_word_t*);

// Bound once and kept for the life of the process (the library stays loaded).
std::mutex gBindLock;
std::atomic<TInitLocal2> gInitLocal2{nullptr};
std::atomic<TStep> gStep{nullptr};
std::atomic<TGetReg> gGetReg{nullptr};
void* gLibrary = nullptr;

template <class T> void LoadStackWalkProc(std::atomic<T>& AProc, const char* AName) {
    if (AProc.load()) return;
    const std::string library = ToUtf8(SStackWalkLibrary);
    if (!gLibrary) {
        gLibrary = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!gLibrary) gLibrary = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!gLibrary) throw EQxStackWalkException(Format(SCannotLoadLibrary, {String(SStackWalkLibrary)}));
    }
    void* proc = ::dlsym(gLibrary, AName);
    if (!proc)
        throw EQxStackWalkException(Format(SCannotLocateProcedure, {FromUtf8(AName), String(SStackWalkLibrary)}));
    AProc.store(reinterpret_cast<T>(proc));
}

// One walk at a time: the requesting thread fills the request, signals the thread, and the thread's handler
// answers. The states keep a handler that comes late (after the requester gave up) from touching a newer
// request: only the handler that moves Pending to Running works, and the requester takes back a request
// that no handler has taken yet.
enum TRequestState : int { rsIdle, rsPending, rsRunning, rsDone };
constexpr Cardinal cMaxWalkFrames = 1024;
constexpr Cardinal cPendingWaitMs = 1000;  // a thread that does not answer by then has the signal blocked
constexpr Cardinal cRunningWaitMs = 5000;  // a walk that has begun gets this long to finish

struct TWalkRequest {
    std::atomic<int> State{rsIdle};
    std::atomic<pid_t> Thread{0};
    Cardinal Rounds = 0;
    Cardinal Count = 0;
    uintptr_t StackPointer = 0;
    const void* Frames[cMaxWalkFrames] = {};
    sem_t Done;
};

std::mutex gWalkLock;
TWalkRequest* gRequest = nullptr; // made with the first walk, never freed while a handler may run
int gSignal = 0;
bool gHandlerInstalled = false;
struct sigaction gPreviousAction {};

void WalkSignalHandler(int, siginfo_t*, void* AContext) {
    const int savedErrno = errno;
    TWalkRequest* request = gRequest;
    int expected = rsPending;
    if (request && static_cast<pid_t>(::syscall(SYS_gettid)) == request->Thread.load() &&
        request->State.compare_exchange_strong(expected, rsRunning)) {
        auto* context = static_cast<ucontext_t*>(AContext);
        request->StackPointer = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
        Cardinal count = 0;
        const TInitLocal2 initLocal2 = gInitLocal2.load();
        const TStep step = gStep.load();
        const TGetReg getReg = gGetReg.load();
        unw_cursor_t cursor;
        if (request->Rounds > 0 && initLocal2 && step && getReg &&
            initLocal2(&cursor, context, UNW_INIT_SIGNAL_FRAME) == 0) {
            // the thread's own instruction pointer is not stored: each round unwinds one frame and stores
            // the address it returns to; code without unwind data ends the walk (the unwinder would guess
            // from there on)
            unw_word_t at = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
            while (count < request->Rounds) {
                TUnwindBases bases{};
                if (!_Unwind_Find_FDE(reinterpret_cast<void*>(at), &bases) || step(&cursor) <= 0) break;
                unw_word_t ip = 0;
                if (getReg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
                request->Frames[count++] = reinterpret_cast<const void*>(ip);
                at = ip - 1; // a return address may lie just behind its function
            }
        }
        request->Count = count;
        request->State.store(rsDone);
        ::sem_post(&request->Done);
    }
    errno = savedErrno;
}

bool WaitDone(TWalkRequest& ARequest, Cardinal AMilliseconds) {
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += AMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(AMilliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sem_timedwait(&ARequest.Done, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Takes the thread's stack pointer and up to ARounds frames; false when the thread cannot be reached.
bool WalkThread(NativeUInt AThread, Cardinal ARounds, const void** AFrames, Cardinal& ACount,
                uintptr_t& AStackPointer) {
    ACount = 0;
    AStackPointer = 0;
    if (AThread == 0 || AThread > static_cast<NativeUInt>(INT_MAX)) return false;
    std::lock_guard<std::mutex> guard(gWalkLock);
    if (!gRequest) {
        auto request = std::make_unique<TWalkRequest>();
        if (::sem_init(&request->Done, 0, 0) != 0) return false;
        gRequest = request.release();
    }
    if (!gHandlerInstalled) {
        gSignal = SIGRTMAX - 2;
        struct sigaction action {};
        action.sa_sigaction = &WalkSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(gSignal, &action, &gPreviousAction) != 0) return false;
        gHandlerInstalled = true;
    }
    TWalkRequest& request = *gRequest;
    if (request.State.load() == rsDone) {
        // a walk given up earlier has finished since: its answer is dropped
        while (::sem_trywait(&request.Done) == 0) {
        }
        request.State.store(rsIdle);
    }
    if (request.State.load() != rsIdle) return false; // an earlier walk is still stuck in its thread
    request.Rounds = std::min(ARounds, cMaxWalkFrames);
    request.Count = 0;
    request.StackPointer = 0;
    request.Thread.store(static_cast<pid_t>(AThread));
    request.State.store(rsPending);
    if (::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(AThread), gSignal) != 0) {
        request.State.store(rsIdle);
        return false;
    }
    if (!WaitDone(request, cPendingWaitMs)) {
        int expected = rsPending;
        if (request.State.compare_exchange_strong(expected, rsIdle)) return false;
        // the handler has begun: give it its time
        if (!WaitDone(request, cRunningWaitMs)) return false;
    }
    ACount = std::min(request.Count, ARounds);
    for (Cardinal i = 0; i < ACount; ++i) AFrames[i] = request.Frames[i];
    AStackPointer = request.StackPointer;
    request.State.store(rsIdle);
    return true;
}

} // namespace

void LoadStackWalkProcs() {
    std::lock_guard<std::mutex> guard(gBindLock);
    LoadStackWalkProc(gInitLocal2, KB_UNW_NAME(unw_init_local2));
    LoadStackWalkProc(gStep, KB_UNW_NAME(unw_step));
    LoadStackWalkProc(gGetReg, KB_UNW_NAME(unw_get_reg));
}

Word CaptureThreadStackBackTrace(NativeUInt AThread, Cardinal FramesToSkip, Cardinal FramesToCapture,
                                 const void** BackTrace, Cardinal* /*BackTraceHash*/) {
    LoadStackWalkProcs();
    // nothing to capture (also with no room at all, which the unsigned test alone would let through)
    if (FramesToCapture == 0 || FramesToSkip > FramesToCapture - 1) return 0;
    const Cardinal rounds = std::min<Cardinal>(FramesToCapture - FramesToSkip, 0xFFFF);
    std::unique_ptr<const void*[]> frames(new const void*[std::min(rounds, cMaxWalkFrames)]);
    Cardinal count = 0;
    uintptr_t stackPointer = 0;
    if (!WalkThread(AThread, rounds, frames.get(), count, stackPointer)) return 0;
    for (Cardinal i = 0; i < count; ++i) BackTrace[i] = frames[i];
    return static_cast<Word>(count);
}

const void* GetThreadStackTop(const void* AStackPointer) {
    const auto sp = reinterpret_cast<uintptr_t>(AStackPointer);
    std::unique_ptr<FILE, int (*)(FILE*)> maps(std::fopen("/proc/self/maps", "r"), &std::fclose);
    if (!maps) RaiseLastOSError();
    char line[512];
    while (std::fgets(line, sizeof line, maps.get())) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 && sp >= start && sp < end)
            return reinterpret_cast<const void*>(static_cast<uintptr_t>(end));
    }
    RaiseLastOSError(EFAULT);
}

TQxJclStackInfoList::TQxJclStackInfoList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller,
                                         bool ADelayedTrace, const void* ABaseOfStack, const void* ATopOfStack,
                                         NativeUInt AThreadHandle)
    : TJclStackInfoList(ARaw, AIgnoreLevels, AFirstCaller, ADelayedTrace, ABaseOfStack, ATopOfStack),
      fThreadHandle(AThreadHandle) {
    TraceStackFrames();
}

TQxJclStackInfoList* TQxJclStackInfoList::NewStack(NativeUInt AThreadHandle) {
    LoadStackWalkProcs();
    Cardinal count = 0;
    uintptr_t stackPointer = 0;
    // the thread's registers first: a thread that cannot be reached has no stack to give
    if (!WalkThread(AThreadHandle, 0, nullptr, count, stackPointer)) return nullptr;
    const void* top = GetThreadStackTop(reinterpret_cast<const void*>(stackPointer));
    return new TQxJclStackInfoList(false, -1, nullptr, false, nullptr, top, AThreadHandle);
}

Word TQxJclStackInfoList::CaptureBackTrace(Cardinal FramesToSkip, Cardinal FramesToCapture, const void** BackTrace,
                                           Cardinal* BackTraceHash) {
    return CaptureThreadStackBackTrace(fThreadHandle, FramesToSkip, FramesToCapture, BackTrace, BackTraceHash);
}

String GetThreadCallstackText(NativeUInt AThreadHandle) {
    std::vector<String> lines;
    try {
        std::unique_ptr<TQxJclStackInfoList> list(TQxJclStackInfoList::NewStack(AThreadHandle));
        if (list)
            list->AddToStrings(lines, true, true, false, false);
        else
            lines.push_back(SNoCallstackReturned);
    } catch (const Exception& e) {
        lines.push_back(Format(SExceptionWhenGetCallstack, {e.ClassName(), e.Message()}));
    }
    String text;
    for (const String& line : lines) text += line + u"\r\n";
    return text;
}

void ClearThreadStackInfo() { JclClearThreadStackInfo(); }

void InitializeQxStackWalk() {
    AddIgnoredException(&EAbort::StaticClassInfo());
    QRLSystem::SetRetrieveCallstack([](NativeUInt AThreadHandle) { return GetThreadCallstackText(AThreadHandle); });
    RegisterThreadFinalizeProc(&ClearThreadStackInfo);
}

void FinalizeQxStackWalk() {
    UnregisterThreadFinalizeProc(&ClearThreadStackInfo);
    QRLSystem::SetRetrieveCallstack(nullptr);
    // the module's code goes with it: nothing of it may stay installed
    SetGetStackInfoStringProc(nullptr);
    while (JclUnhookExceptions()) {
    }
    JclClearGlobalStackData();
    ClearIgnoredExceptions();
    std::lock_guard<std::mutex> guard(gWalkLock);
    if (gHandlerInstalled) {
        ::sigaction(gSignal, &gPreviousAction, nullptr);
        gHandlerInstalled = false;
    }
}
