#include "frame/uFreeTimerLaterACe.h"

#include "system/uTimer.h"

TQxFreeTimerLaterACe::~TQxFreeTimerLaterACe() { FreeTimers(); }

void TQxFreeTimerLaterACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    fTimers = std::make_unique<std::vector<TQxTimer*>>();
}

void TQxFreeTimerLaterACe::DoDispose() {
    FreeTimers();
    TQxApplicationContextExtension::DoDispose();
}

void TQxFreeTimerLaterACe::FreeTimers() {
    if (!fTimers) return;
    std::unique_ptr<std::vector<TQxTimer*>> timers = std::move(fTimers);
    for (TQxTimer* t : *timers) delete t;
}

void TQxFreeTimerLaterACe::Add(TQxTimer* ATimer) {
    if (!ATimer) throw ETimerNotAssigned(u"Timer nie je priradený!");
    if (fTimers) fTimers->push_back(ATimer);
}
