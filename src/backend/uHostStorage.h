// The host's repository storage: the stored tree of keys and values of a database (the tables REPOS_KEY,
// REPOS_VALUE, REPOS_INFO and REPOS_LOCK; an SQLite file or a Firebird database), the storage components
// made from it for local and server use, the local-storage cache and the component factory of the
// application context.
#pragma once

#include "backend/iReposStorage.h"
#include "system/iAppContext.h"

class THostEngineConnection;

// A storage over its own connection to ADatabaseFile (a location as THostDatabase reads it; made with the
// tables when missing).
IPtr<IQxComStorage> NewHostStorage(const String& ADatabaseFile, bool AServer = false);
// A storage over the connection of a session; AOwner keeps the connection alive.
IPtr<IQxComStorage> NewHostStorage(const IPtr<IInterface>& AOwner, THostEngineConnection& AConnection, const String& AFileName);

// Registers in AContext the component factory (the local storage over ALocalDatabase, the server storage
// over AServerDatabase) and the local-storage service with its cache.
void RegisterHostStorageServices(const IPtr<IQxApplicationContext>& AContext, const String& ALocalDatabase,
                                 const String& AServerDatabase);
