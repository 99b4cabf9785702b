// A named timer that calls its handler at a fixed interval on a thread of its own: the platform-neutral
// part (thread procedure, interval, start, stop, locks). uTimer gives the form that creates the thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EThread, Exception)

class TQxTimerAllPlatforms : public TObject {
    QX_CLASS(TQxTimerAllPlatforms, TObject)
public:
    // The handler; the sender is the timer.
    using TQxTimerProc = std::function<void(TObject* ASender)>;

    explicit TQxTimerAllPlatforms(const String& AName);
    // A descendant that owns the thread stops the timer in its own destructor; here the thread is only
    // told to end.
    ~TQxTimerAllPlatforms() override;
    TQxTimerAllPlatforms(const TQxTimerAllPlatforms&) = delete;
    TQxTimerAllPlatforms& operator=(const TQxTimerAllPlatforms&) = delete;

    void StartTimer(TQxTimerProc ATimerProc);
    // AFromOnTrimer: called from the handler itself, which must not wait for its own thread.
    void StopTimer(bool AFromOnTrimer);
    // Cuts the handler off; returns after a call in progress has finished, and no call follows.
    void Dispose();

    Cardinal Interval() const;
    void SetInterval(Cardinal AValue);
    bool Started() const { return fStarted.load(); }
    bool Terminated() const { return fState->fTerminated.load(); }
    Cardinal ThreadID() const { return fThreadID; }
    const String& Name() const { return fState->fName; }

    // The wait between two calls: slices of at most 500 ms until ACountdown is used up or ATerminated
    // answers true.
    static void WaitInterval(Cardinal ACountdown, const std::function<bool()>& ATerminated,
                             const std::function<void(Cardinal)>& ASleep);

protected:
    // What the timer thread works with. The thread keeps its own reference, so a timer freed while its
    // thread is still finishing a handler call (a stop that timed out) leaves nothing dangling.
    struct TState {
        explicit TState(const String& AName) : fName(AName) {}
        String fName;
        std::atomic<bool> fTerminated{false};
        Cardinal fInterval = 1000;
        TQxTimerProc fOnTimer;
        TObject* fSender = nullptr;
        TCriticalSection fTimerLock;   // guards fInterval
        TCriticalSection fDisposeLock; // held while the handler runs and while it is removed
    };

    virtual void StartThread() = 0;
    virtual void WaitForThread() = 0;
    // The body of the timer thread, up to (not including) its clean-up.
    static void Execute(TState& AState);

    std::shared_ptr<TState> fState;
    std::atomic<bool> fStarted{false}; // also read by a handler that stops its own timer
    Cardinal fThreadID = 0;
};
