#include "system/uTimerAllPlatforms.h"

#include <mutex>

#include "platform/rtl/SysInfo.h"

namespace {
constexpr Cardinal cSlice = 500;
}

TQxTimerAllPlatforms::TQxTimerAllPlatforms(const String& AName) : fState(std::make_shared<TState>(AName)) {}

TQxTimerAllPlatforms::~TQxTimerAllPlatforms() {
    // no handler call starts after this (the thread tests the flag under the dispose lock)
    fState->fTerminated = true;
}

void TQxTimerAllPlatforms::StartTimer(TQxTimerProc ATimerProc) {
    QX_ASSERT(ATimerProc);
    QX_ASSERT(!fStarted);
    {
        std::lock_guard<TCriticalSection> g(fState->fDisposeLock);
        fState->fOnTimer = std::move(ATimerProc);
        fState->fSender = this;
    }
    fState->fTerminated = false;
    // Started before the thread runs: its first handler call may already stop the timer.
    fStarted = true;
    try {
        StartThread();
    } catch (...) {
        fStarted = false;
        throw;
    }
}

void TQxTimerAllPlatforms::StopTimer(bool AFromOnTrimer) {
    if (!fStarted) return;
    fState->fTerminated = true;
    if (!AFromOnTrimer) {
        WaitForThread();
        fStarted = false;
    }
}

void TQxTimerAllPlatforms::Dispose() {
    std::lock_guard<TCriticalSection> g(fState->fDisposeLock);
    fState->fOnTimer = nullptr;
}

Cardinal TQxTimerAllPlatforms::Interval() const {
    std::lock_guard<TCriticalSection> g(fState->fTimerLock);
    return fState->fInterval;
}

void TQxTimerAllPlatforms::SetInterval(Cardinal AValue) {
    std::lock_guard<TCriticalSection> g(fState->fTimerLock);
    if (fState->fInterval != AValue) fState->fInterval = AValue;
}

void TQxTimerAllPlatforms::WaitInterval(Cardinal ACountdown, const std::function<bool()>& ATerminated,
                                        const std::function<void(Cardinal)>& ASleep) {
    while (!ATerminated()) {
        if (ACountdown < cSlice) {
            if (ACountdown != 0) ASleep(ACountdown);
            break;
        }
        ASleep(cSlice);
        ACountdown -= cSlice;
    }
}

void TQxTimerAllPlatforms::Execute(TState& AState) {
    const auto terminated = [&AState] { return AState.fTerminated.load(); };
    const auto sleep = [](Cardinal ms) { ::Sleep(ms); };
    while (!AState.fTerminated) {
        Cardinal countdown;
        {
            std::lock_guard<TCriticalSection> g(AState.fTimerLock);
            countdown = AState.fInterval;
        }
        WaitInterval(countdown, terminated, sleep);
        if (!AState.fTerminated) {
            std::lock_guard<TCriticalSection> g(AState.fDisposeLock);
            // checked again under the lock: a destroyed timer must not be handed out as the sender
            if (AState.fOnTimer && !AState.fTerminated) {
                // a handler that disposes its own timer must not free itself while it runs
                const TQxTimerProc handler = AState.fOnTimer;
                handler(AState.fSender);
            }
        }
    }
}
