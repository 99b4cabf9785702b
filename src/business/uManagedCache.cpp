/*
 * Supplies the managed caches' time; the clock pointer is loaded once per reading, so test and
 * call see the same clock.
 */
#include "business/uManagedCache.h"

#include <atomic>

#include "system/iPerformance.h"

namespace {
std::atomic<TQxManagedCacheClock> gClock{nullptr};
}

void SetManagedCacheClock(TQxManagedCacheClock AClock) { gClock.store(AClock); }

UInt64 ManagedCacheNow() {
    const TQxManagedCacheClock clock = gClock.load();
    return clock ? clock() : CFxPerformance::GetTickCount64();
}
