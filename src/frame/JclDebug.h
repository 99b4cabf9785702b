// The platform's stack-tracing and exception-hooking library as the frame uses it: captured call stacks
// with their text, the recorded exception stack of each thread, the exception hook with its nesting, the
// notifier list and the list of exception classes that are never notified.
#pragma once

#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/SysUtils.h"

// One frame: the address the frame returns to.
struct TJclStackInfoItem {
    const void* CallerAddr = nullptr;
};

// One captured call stack of one thread. The frames are captured through CaptureBackTrace, which
// descendants override; the creating code calls TraceStackFrames once the object is whole.
class TJclStackInfoList : public TObject {
    QX_CLASS(TJclStackInfoList, TObject)
public:
    // The most frames one list holds.
    static constexpr Cardinal MaxFrames = 256;

    TJclStackInfoList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller, bool ADelayedTrace,
                      const void* ABaseOfStack, const void* ATopOfStack);

    void TraceStackFrames();

    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    const TJclStackInfoItem& Items(Integer AIndex) const { return fItems.at(static_cast<size_t>(AIndex)); }
    bool Raw() const { return fRaw; }
    Integer IgnoreLevels() const { return fIgnoreLevels; }
    const void* FirstCaller() const { return fFirstCaller; }
    bool DelayedTrace() const { return fDelayedTrace; }
    const void* BaseOfStack() const { return fBaseOfStack; }
    const void* TopOfStack() const { return fTopOfStack; }
    Cardinal ThreadID() const { return fThreadID; }

    // One line a frame: "[address]" and the procedure's name, optionally with the module's offset, the
    // module's name, the virtual address and the offset from the procedure's start.
    void AddToStrings(std::vector<String>& ALines, bool AIncludeModuleName = false,
                      bool AIncludeAddressOffset = false, bool AIncludeStartProcLineOffset = false,
                      bool AIncludeVAddress = false) const;

protected:
    // Stores up to FramesToCapture - FramesToSkip return addresses into BackTrace (which holds
    // FramesToCapture); answers how many. The base captures the calling thread.
    virtual Word CaptureBackTrace(Cardinal FramesToSkip, Cardinal FramesToCapture, const void** BackTrace,
                                  Cardinal* BackTraceHash);

private:
    bool fRaw;
    Integer fIgnoreLevels;
    const void* fFirstCaller;
    bool fDelayedTrace;
    const void* fBaseOfStack;
    const void* fTopOfStack;
    Cardinal fThreadID;
    std::vector<TJclStackInfoItem> fItems;
};

// The calling thread's stack from AFirstCaller on (the return address where the stack is cut; nil: from
// the caller of this function), as a new list the caller owns.
TJclStackInfoList* JclCreateStackList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller);

// The text of one frame address, as AddToStrings writes it.
String GetLocationInfoStr(const void* AAddress, bool AIncludeModuleName = false, bool AIncludeAddressOffset = false,
                          bool AIncludeStartProcLineOffset = false, bool AIncludeVAddress = false);

// The global stack list: the stack of the last notified exception of each thread, by thread id.
// The calling thread's lines (as AddToStrings writes them); false when it has no recorded stack.
bool JclGetExceptStackLines(std::vector<String>& ALines, bool AIncludeModuleName = false,
                            bool AIncludeAddressOffset = false, bool AIncludeStartProcLineOffset = false,
                            bool AIncludeVAddress = false);
// Drops the calling thread's entry.
void JclClearThreadStackInfo();
// Drops every entry.
void JclClearGlobalStackData();

// The exception hook. The first call installs it and answers true; later calls only count the nesting and
// answer false. Unhooking counts down; the hook goes when the count reaches zero.
bool JclHookExceptions();
bool JclUnhookExceptions();
bool JclExceptionsHooked();

// Notify methods: the exception object, the address the raise returns to, whether the operating system
// raised it (never here).
using TJclExceptNotifyMethod = TMethodEvent<const TObject*, const void*, bool>;
enum TJclExceptNotifyPriority : uint8_t { npNormal, npFirstChain };
bool JclAddExceptNotifier(const TJclExceptNotifyMethod& ANotifyMethod,
                          TJclExceptNotifyPriority APriority = npNormal);
// Removes every registration of the method.
bool JclRemoveExceptNotifier(const TJclExceptNotifyMethod& ANotifyMethod);

// Exception classes (with their descendants) that are neither recorded nor notified.
void AddIgnoredException(TClass AExceptionClass);
void RemoveIgnoredException(TClass AExceptionClass);
bool IsIgnoredException(TClass AExceptionClass);
void ClearIgnoredExceptions();
