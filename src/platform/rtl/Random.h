// The platform's process-wide pseudo-random generator (linear congruential, 32-bit seed).
// Not synchronised, as the platform's is not; races only disturb the sequence.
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
