/*
 * Owns one critical section from initialisation to finalisation; a repeated initialisation keeps
 * the existing lock, so references already handed out stay valid.
 */
#include "system/Thread.PrintLock.h"

#include <memory>

#include "platform/rtl/SysUtils.h"

namespace {
std::unique_ptr<TCriticalSection> gPrintLock;
}

TCriticalSection& PrintLock() {
    QX_ASSERT(gPrintLock != nullptr);
    return *gPrintLock;
}

TCriticalSection* PrintLockIfCreated() { return gPrintLock.get(); }

void InitializePrintLock() {
    if (!gPrintLock) gPrintLock = std::make_unique<TCriticalSection>();
}

void FinalizePrintLock() { gPrintLock.reset(); }
