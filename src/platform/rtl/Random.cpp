#include "platform/rtl/Random.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint32_t> gRandSeed{0};

// One step of the sequence per draw, whatever the threads: a load and a store apart let two threads take the
// same step and then walk in step, drawing the same values (random identifiers made twice).
uint32_t NextSeed() {
    uint32_t s = gRandSeed.load(std::memory_order_relaxed);
    while (!gRandSeed.compare_exchange_weak(s, s * 0x08088405u + 1u, std::memory_order_relaxed)) {
    }
    return s * 0x08088405u + 1u;
}
} // namespace

Integer Random(Integer range) {
    if (range <= 0) return 0;
    return static_cast<Integer>((static_cast<uint64_t>(NextSeed()) * static_cast<uint64_t>(range)) >> 32);
}

Double Random() { return static_cast<Double>(NextSeed()) / 4294967296.0; }

void Randomize() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    gRandSeed.store(static_cast<uint32_t>(ticks ^ (ticks >> 32)), std::memory_order_relaxed);
}

void SetRandSeed(uint32_t seed) { gRandSeed.store(seed, std::memory_order_relaxed); }
uint32_t GetRandSeed() { return gRandSeed.load(std::memory_order_relaxed); }
