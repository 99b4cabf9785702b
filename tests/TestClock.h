#pragma once
#include <algorithm>
#include <chrono>
#include <ctime>

// Processor time this thread has used. Bounds on the cost of work (linear, not quadratic) measure this, not the
// wall clock, so that a machine loaded by other processes does not fail them.
inline std::chrono::milliseconds ThreadCpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::milliseconds(static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// How much longer ATimed takes for four times the input than for the input: ATimed(n) prepares its input of size
// n and answers the processor time of the work alone. n is doubled from AStart until the work takes long enough
// to be measured; that size is timed twice and the shorter time counts. Linear work answers about 4, work that
// grows with the square of the input about 16.
template <class F> double GrowthForFourTimesTheInput(F ATimed, long AStart) {
    long n = AStart;
    long long small = ATimed(n).count();
    while (small < 20 && n < (1L << 24)) small = ATimed(n *= 2).count();
    small = std::min(small, static_cast<long long>(ATimed(n).count()));
    return double(ATimed(4 * n).count()) / double(small > 0 ? small : 1);
}
