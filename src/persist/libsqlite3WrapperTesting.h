// What the tests of the SQLite binding look at and change; nothing else uses it.
#pragma once

#include "platform/rtl/SysUtils.h"

// Cells bound so far (for tests of the lazy binding).
int SQLite3BoundProcedureCount();
// The library the loader is given: SQLite3LibraryFileName unless a test names another (empty restores it).
void SetSQLite3LibraryFileName(const String& AFileName);
