/*
 * Implements an event as a flag under a mutex with a condition variable; waiters test the flag
 * itself, so an event set before the wait returns at once and spurious wake-ups are ignored.
 */
#include "platform/rtl/SyncObjs.h"

#include <chrono>

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> g(fLock);
        fSignaled = true;
    }
    if (fManualReset) fCond.notify_all();
    else fCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> g(fLock);
    fSignaled = false;
}

TWaitResult TEvent::WaitFor(Cardinal ATimeout) {
    std::unique_lock<std::mutex> g(fLock);
    const auto ready = [this] { return fSignaled; };
    if (ATimeout == INFINITE) {
        fCond.wait(g, ready);
    } else if (!fCond.wait_for(g, std::chrono::milliseconds(ATimeout), ready)) {
        return wrTimeout;
    }
    // Still under the lock, so one waiter consumes the signal.
    if (!fManualReset) fSignaled = false;
    return wrSignaled;
}
