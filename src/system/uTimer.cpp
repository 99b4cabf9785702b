#include "system/uTimer.h"

#include <pthread.h>

#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"

// The thread of one start: its id, its end (a signalled event in place of a waitable handle) and the
// shared timer state it works with.
struct TQxTimer::THandle {
    pthread_t fThread{};
    bool fJoinable = false;
    Cardinal fThreadID = 0;
    TSimpleEvent fRunning; // the thread has its id
    TSimpleEvent fResume;  // the thread may start its loop
    TSimpleEvent fEnded;   // the thread has run its clean-up
    std::shared_ptr<TState> fState;
};

void* TQxTimer::ThreadProc(void* AParameter) {
    // The thread owns one reference to its handle until it ends.
    auto* owned = static_cast<std::shared_ptr<THandle>*>(AParameter);
    std::shared_ptr<THandle> h = std::move(*owned);
    delete owned;
    h->fThreadID = GetCurrentThreadId();
    h->fRunning.SetEvent();
    h->fResume.WaitFor();
    try {
        Execute(*h->fState);
    } catch (...) {
        // a failing handler ends the timer thread
    }
    RunThreadFinalizeProcs();
    h->fEnded.SetEvent();
    return nullptr; // exit code 0
}

TQxTimer::TQxTimer(const String& AName) : TQxTimerAllPlatforms(AName) {}

TQxTimer::~TQxTimer() {
    if (fStarted) {
        try {
            StopTimer(false);
        } catch (...) {
        }
    }
    // A thread that did not end in time finishes on its own; its handle is let go.
    if (fHandle && fHandle->fJoinable) ::pthread_detach(fHandle->fThread);
    fHandle.reset();
}

void TQxTimer::StartThread() {
    if (fHandle && fHandle->fJoinable) ::pthread_detach(fHandle->fThread);
    auto h = std::make_shared<THandle>();
    h->fState = fState;
    auto* param = new std::shared_ptr<THandle>(h);
    const int rc = ::pthread_create(&h->fThread, nullptr, ThreadProc, param);
    if (rc != 0) {
        delete param;
        throw EThread(Format(u"Thread creation error: %s", {SysErrorMessage(static_cast<Cardinal>(rc))}));
    }
    h->fJoinable = true;
    fHandle = h;
    h->fRunning.WaitFor();
    fThreadID = h->fThreadID;
    h->fResume.SetEvent();
}

void TQxTimer::WaitForThread() {
    if (!fHandle) return;
    const Cardinal timeout = fWaitTimeout < 0 ? INFINITE : static_cast<Cardinal>(fWaitTimeout);
    switch (fHandle->fEnded.WaitFor(timeout)) {
    case wrSignaled:
        if (fHandle->fJoinable) ::pthread_join(fHandle->fThread, nullptr);
        fHandle.reset();
        return;
    case wrAbandoned:
        ::RaiseAssertion(Format(u"Timer (%s): ABANDONED", {Name()}), __FILE__, __LINE__);
    case wrTimeout:
        ::RaiseAssertion(Format(u"Timer (%s): TIMEOUT", {Name()}), __FILE__, __LINE__);
    default:
        ::RaiseAssertion(u"Timer: " + Name(), __FILE__, __LINE__);
    }
}
