// Call stacks of other threads. A thread is named by its kernel thread id (GetCurrentThreadId of that
// thread). Its registers are taken by a signal that the thread handles itself, and its stack is unwound
// from there with the unwinder library ("libunwind.so.8", bound on first use).
#pragma once

#include "frame/JclDebug.h"

QX_EXCEPTION(EQxStackWalkException, Exception)

// The unwinder library and its procedures.
extern const char16_t* const SStackWalkLibrary;          // "libunwind.so.8"
extern const char16_t* const SCannotLoadLibrary;         // "Cannot load library %0:s"
extern const char16_t* const SCannotLocateProcedure;     // "Cannot locate procedure %0:s in library %1:s"
extern const char16_t* const SNoCallstackReturned;       // "no callstack returned"
extern const char16_t* const SExceptionWhenGetCallstack; // "Exception when try to get callstack %0:s: %1:s"

// Binds the unwinder's procedures once; raises EQxStackWalkException when that cannot be done.
void LoadStackWalkProcs();

// Stores the return addresses of AThread's frames from BackTrace[0] on: the first is the return address of
// the function the thread is in. At most FramesToCapture - FramesToSkip are stored (BackTrace holds
// FramesToCapture); 0 when the thread cannot be reached or FramesToSkip leaves nothing to capture.
// BackTraceHash is not written.
Word CaptureThreadStackBackTrace(NativeUInt AThread, Cardinal FramesToSkip, Cardinal FramesToCapture,
                                 const void** BackTrace, Cardinal* BackTraceHash);

// The end of the stack that holds AStackPointer; raises EOSError when it cannot be found.
const void* GetThreadStackTop(const void* AStackPointer);

class TQxJclStackInfoList : public TJclStackInfoList {
    QX_CLASS(TQxJclStackInfoList, TJclStackInfoList)
public:
    // Captures the frames of AThreadHandle.
    TQxJclStackInfoList(bool ARaw, Integer AIgnoreLevels, const void* AFirstCaller, bool ADelayedTrace,
                        const void* ABaseOfStack, const void* ATopOfStack, NativeUInt AThreadHandle);
    // The stack of the thread, or nil when its registers cannot be read; the caller owns the result.
    static TQxJclStackInfoList* NewStack(NativeUInt AThreadHandle);
    NativeUInt ThreadHandle() const { return fThreadHandle; }

protected:
    Word CaptureBackTrace(Cardinal FramesToSkip, Cardinal FramesToCapture, const void** BackTrace,
                          Cardinal* BackTraceHash) override;

private:
    NativeUInt fThreadHandle;
};

// The thread's call stack, one frame a line (each line ended by a line break); what cannot be had is said
// in one line instead.
String GetThreadCallstackText(NativeUInt AThreadHandle);

// The thread-end procedure: drops the calling thread's recorded exception stack.
void ClearThreadStackInfo();

// The debug unit's start-up: EAbort is never notified, the system services render thread stacks through
// GetThreadCallstackText, and ending threads drop their recorded stacks.
void InitializeQxStackWalk();
void FinalizeQxStackWalk();
