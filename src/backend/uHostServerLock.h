// The host's lock service component over the process-wide lock table: every component is one holder, and
// a lock request waits at most its time-out (in milliseconds; zero or less asks once).
#pragma once

#include "backend/iComServerLock.h"

class IQxApplicationContext;

IPtr<IQxComServerLock> NewHostServerLock();
// Lets AContext's component factory make the lock service.
void RegisterHostServerLock(const IPtr<IQxApplicationContext>& AContext);
