// The host's repository storage: the stored tree of keys and values of an SQLite database (the tables
// REPOS_KEY, REPOS_VALUE, REPOS_INFO and REPOS_LOCK), the storage components made from it for local and
// server use, the local-storage cache and the component factory of the application context.
#pragma once

#include "backend/iReposStorage.h"
#include "system/iAppContext.h"

class TSQLite3Database;

// A storage over its own connection to ADatabaseFile (made with the tables when missing).
IPtr<IQxComStorage> NewHostStorage(const String& ADatabaseFile, bool AServer = false);
// A storage over the connection ADb of a session; AOwner keeps the connection alive.
IPtr<IQxComStorage> NewHostStorage(const IPtr<IInterface>& AOwner, TSQLite3Database& ADb);

// Registers in AContext the component factory (the local storage over ALocalDatabase, the server storage
// over AServerDatabase) and the local-storage service with its cache.
void RegisterHostStorageServices(const IPtr<IQxApplicationContext>& AContext, const String& ALocalDatabase,
                                 const String& AServerDatabase);
