/*
 * Collects timers under a lock and deletes them in the order they were added. The list exists only
 * between DoInitialize and FreeTimers, and its absence makes Add ignore a timer.
 */
#include "frame/uFreeTimerLaterACe.h"

#include "system/uTimer.h"

// Covers an object destroyed without disposal; after DoDispose the list is gone and this does
// nothing.
TQxFreeTimerLaterACe::~TQxFreeTimerLaterACe() { FreeTimers(); }

void TQxFreeTimerLaterACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    const std::lock_guard<std::mutex> guard(fLock);
    fTimers = std::make_unique<std::vector<TQxTimer*>>();
}

Integer TQxFreeTimerLaterACe::Count() const {
    const std::lock_guard<std::mutex> guard(fLock);
    return fTimers ? static_cast<Integer>(fTimers->size()) : 0;
}

void TQxFreeTimerLaterACe::DoDispose() {
    FreeTimers();
    TQxApplicationContextExtension::DoDispose();
}

void TQxFreeTimerLaterACe::FreeTimers() {
    std::unique_ptr<std::vector<TQxTimer*>> timers;
    {
        const std::lock_guard<std::mutex> guard(fLock);
        timers = std::move(fTimers);
        fHeld.clear();
    }
    // freed outside the lock: a timer that goes may hand over another, which then stays its caller's
    if (timers)
        for (TQxTimer* t : *timers) delete t;
}

void TQxFreeTimerLaterACe::Add(TQxTimer* ATimer) {
    if (!ATimer) throw ETimerNotAssigned(u"Timer nie je priradený!");
    const std::lock_guard<std::mutex> guard(fLock);
    // The list is tested first, so a refused timer is not noted in fHeld. Without a list the timer
    // stays its caller's; a second hand-over of the same timer is dropped.
    if (!fTimers || !fHeld.insert(ATimer).second) return;
    fTimers->push_back(ATimer);
}
