// The process-wide lock around printer selection.
#pragma once

#include "platform/rtl/SyncObjs.h"

// Valid between InitializePrintLock and FinalizePrintLock.
TCriticalSection& PrintLock();
void InitializePrintLock();
void FinalizePrintLock();
