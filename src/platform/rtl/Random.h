// The platform's process-wide pseudo-random generator (linear congruential, 32-bit seed).
// Each draw takes its own step of the one sequence, also when threads draw at once.
#pragma once

#include "platform/rtl/System.h"

// 0 <= result < range; 0 for range <= 0.
Integer Random(Integer range);
// 0 <= result < 1.
Double Random();
// Seeds the generator from the clock.
void Randomize();
void SetRandSeed(uint32_t seed);
uint32_t GetRandSeed();
