// An application context with the host's storage services over temporary databases, for the repository
// and descriptor tests.
#pragma once

#include "BackendTestSupport.h"
#include "HostTestSupport.h"
#include "backend/uHostStorage.h"
#include "backend/uRepos.h"
#include "system/uAppContext.h"

namespace backend_test {

struct ReposHost {
    TempDir Dir;
    IPtr<IQxApplicationContext> Context;
    String LocalFile;
    String ServerFile;
    explicit ReposHost(Engine AEngine = Engine::SQLite)
        : LocalFile(DatabaseOf(AEngine, Dir, "local.db")), ServerFile(DatabaseOf(AEngine, Dir, "server.db")) {
        Context = IPtr<IQxApplicationContext>(new TQxApplicationContext());
        RegisterHostStorageServices(Context, LocalFile, ServerFile);
    }
    ~ReposHost() {
        if (auto d = Supports<IQxDisposable>(Context)) d->Dispose();
    }
};

// The states a descriptor is in when an open of it is refused: a refused open must leave each as it was.
struct OpenedBefore {
    const char* Name;
    bool Opened;
    TQxTypeOpen OpenedAs;
};
inline constexpr OpenedBefore OpenedBeforeCases[] = {
    {"never opened", false, toReadOnly}, {"open for writing", true, toWriteOnly}, {"open for reading", true, toReadOnly}};

} // namespace backend_test
