#pragma once
#include <chrono>
#include <ctime>

// Processor time this thread has used. Bounds on the cost of work (linear, not quadratic) measure this, not the
// wall clock, so that a machine loaded by other processes does not fail them.
inline std::chrono::milliseconds ThreadCpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::milliseconds(static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}
