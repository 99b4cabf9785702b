// Critical sections and events of the platform's synchronisation unit.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/rtl/System.h"

// Re-entrant lock: the same thread may enter it again, and must leave as often.
class TCriticalSection : public TObject {
    QX_CLASS(TCriticalSection, TObject)
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter() { fMutex.lock(); }
    void Leave() { fMutex.unlock(); }
    bool TryEnter() { return fMutex.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    // Lets std::lock_guard / std::unique_lock hold it.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex fMutex;
};

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };
using enum TWaitResult;

constexpr Cardinal INFINITE = 0xFFFFFFFFu;

// Manual- or auto-reset event. An auto-reset event releases one waiter per SetEvent.
class TEvent : public TObject {
    QX_CLASS(TEvent, TObject)
public:
    explicit TEvent(bool AManualReset = true, bool AInitialState = false)
        : fManualReset(AManualReset), fSignaled(AInitialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to ATimeout milliseconds (INFINITE: without limit).
    TWaitResult WaitFor(Cardinal ATimeout = INFINITE);

private:
    std::mutex fLock;
    std::condition_variable fCond;
    bool fManualReset;
    bool fSignaled;
};

// A manual-reset event, not signalled at start.
class TSimpleEvent : public TEvent {
    QX_CLASS(TSimpleEvent, TEvent)
public:
    TSimpleEvent() : TEvent(true, false) {}
};
