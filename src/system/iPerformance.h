// Millisecond tick counts and tests of the time passed since a start tick.
#pragma once

#include "platform/rtl/System.h"

class CFxPerformance {
public:
    CFxPerformance() = delete;

    static Cardinal GetTickCount();
    static UInt64 GetTickCount64();
    // True while fewer than AOf milliseconds have passed since ATick (32-bit count; a wrapped counter is
    // counted modulo 2^32).
    static bool isLess(Cardinal ATick, Cardinal AOf);
    // The same on the 64-bit count.
    static bool isLess(UInt64 ATick, UInt64 AOf);
    // The same with AEndTick in place of the current count.
    static bool isLess(UInt64 ATick, UInt64 AEndTick, UInt64 AOf);
    // The 32-bit rule with ANow in place of the current count.
    static bool isLess32(Cardinal ATick, Cardinal ANow, Cardinal AOf);
    // Not provided: an assertion failure.
    static bool CheckInterval(Cardinal AStart, Cardinal AInterval);
};
