// The process-wide lock around printer selection.
#pragma once

#include "platform/rtl/SyncObjs.h"

// Valid between InitializePrintLock and FinalizePrintLock.
TCriticalSection& PrintLock();
// The lock, or nil outside InitializePrintLock..FinalizePrintLock (a thread ending after the unload).
TCriticalSection* PrintLockIfCreated();
void InitializePrintLock();
void FinalizePrintLock();
