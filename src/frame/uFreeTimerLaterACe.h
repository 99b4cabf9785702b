// The deferred-timer service: the timers handed over are freed together, in order, at disposal.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "frame/iFreeTimerLaterACe.h"
#include "system/uAppContext.h"

class TQxFreeTimerLaterACe : public TQxApplicationContextExtension, public IQxFreeTimerLaterACe {
    QX_CLASS(TQxFreeTimerLaterACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxFreeTimerLaterACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    ~TQxFreeTimerLaterACe() override;
    void Add(TQxTimer* ATimer) override;
    // The number of timers held (none before initialisation and after disposal).
    Integer Count() const;

protected:
    void DoInitialize() override;
    void DoDispose() override;

private:
    void FreeTimers();
    // timers may be handed over from any thread
    mutable std::mutex fLock;
    std::unique_ptr<std::vector<TQxTimer*>> fTimers;
    // the timers held, so that one handed over twice is freed once
    std::unordered_set<TQxTimer*> fHeld;
};
