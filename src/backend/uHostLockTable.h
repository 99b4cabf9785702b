// The lock table that application servers sharing one database share: its entries are rows of the table
// SERVER_LOCK, so a lock taken through one server is seen by every other. An entry whose holder is gone
// (a server that stopped or was killed) is dropped by the next one who looks.
#pragma once

#include "backend/Backend.Types.h"

struct THostDatabase;

// The lock table over ADatabase: on Firebird the table lives in the database itself; for an SQLite file
// in a companion file beside it (PATH + ".locks"), so that a session's open write transaction on the
// database never keeps a lock-guarded command from testing the table. The table opens its own connection
// on first use; ABusyTimeOut bounds how long it waits for another holder of the table (milliseconds).
IPtr<IQxServerLockTable> NewHostDatabaseLockTable(const THostDatabase& ADatabase, Integer ABusyTimeOut);

// The companion file of an SQLite database's lock table.
String HostLockFileOf(const String& ADatabaseFile);
