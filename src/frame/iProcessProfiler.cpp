/*
 * Keeps one process-wide profiler reference behind a mutex; a reader gets its own copy of it.
 */
#include "frame/iProcessProfiler.h"

#include <mutex>

namespace {
std::mutex gLock;
IPtr<IQxProcessProfiler>& Profiler() {
    static IPtr<IQxProcessProfiler> profiler;
    return profiler;
}
} // namespace

IPtr<IQxProcessProfiler> GetProcessProfiler() {
    std::lock_guard<std::mutex> guard(gLock);
    return Profiler();
}

void SetProcessProfiler(const IPtr<IQxProcessProfiler>& AProfiler) {
    // Declared before the guard, so the replaced profiler is released after the lock is dropped.
    IPtr<IQxProcessProfiler> old;
    std::lock_guard<std::mutex> guard(gLock);
    old = std::exchange(Profiler(), AProfiler);
}
