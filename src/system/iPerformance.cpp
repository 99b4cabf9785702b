/*
 * Reads tick counts from QRLSystem and compares the time passed with a limit; the overloads
 * without an end tick fetch the current count first.
 */
#include "system/iPerformance.h"

#include "system/iQRLSystem.h"

Cardinal CFxPerformance::GetTickCount() { return QRLSystem::GetTickCount(); }

UInt64 CFxPerformance::GetTickCount64() { return QRLSystem::GetTickCount64(); }

// From 0xFFFFFFF0 to 0x10 the difference is 0x20, so 32 ms have passed: true for an AOf of 33,
// false for 32.
bool CFxPerformance::isLess32(Cardinal ATick, Cardinal ANow, Cardinal AOf) {
    // Unsigned subtraction counts the time across a wrap of the counter, every 49.7 days.
    return static_cast<Cardinal>(ANow - ATick) < AOf;
}

bool CFxPerformance::isLess(Cardinal ATick, Cardinal AOf) { return isLess32(ATick, GetTickCount(), AOf); }

bool CFxPerformance::isLess(UInt64 ATick, UInt64 AOf) { return isLess(ATick, GetTickCount64(), AOf); }

bool CFxPerformance::isLess(UInt64 ATick, UInt64 AEndTick, UInt64 AOf) {
    if (AEndTick >= ATick) return AEndTick - ATick < AOf;
    return (UINT64_MAX - (ATick - AEndTick)) < AOf;
}

bool CFxPerformance::CheckInterval(Cardinal AStart, Cardinal AInterval) {
    (void)AStart;
    (void)AInterval;
    QX_ASSERT(false);
    return false;
}
