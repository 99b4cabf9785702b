/*
 * Picks the engine by the location's Engine field for opening and dropping a database, and builds
 * Exec on Prepare and Step, which each engine supplies.
 */
#include "backend/uHostEngine.h"

#include <unistd.h>

#include "platform/rtl/StrUtils.h"
#include "backend/Backend.Types.h"
#include "backend/uHostLockTable.h"
#include "platform/rtl/NumText.h"

void THostEngineConnection::Exec(const String& ASQL) {
    auto st = Prepare(ASQL);
    // A statement without rows finishes in the first Step; rows of any other are read and thrown
    // away.
    while (st->Step()) {
    }
    st->Reset();
}

std::unique_ptr<THostEngineConnection> OpenHostEngine(const THostDatabase& ADatabase, Integer ABusyTimeOut) {
    if (ADatabase.Engine == THostEngineKind::Firebird) return OpenFirebirdEngine(ADatabase, ABusyTimeOut);
    return OpenSQLiteEngine(ADatabase.Path, ABusyTimeOut);
}

void DropHostDatabase(const THostDatabase& ADatabase) {
    if (ADatabase.Engine == THostEngineKind::Firebird) return DropFirebirdDatabase(ADatabase);
    // An empty path skips the delete; a file that is not there counts as a failure and raises.
    if (!ADatabase.Path.empty() && ::unlink(ToUtf8(ADatabase.Path).c_str()) != 0)
        throw TError(u"Nepodarilo sa zmazať databázu: " + ADatabase.Path);
    // the lock table's companion file goes with it
    if (const std::string locks = ToUtf8(HostLockFileOf(ADatabase.Path)); locks != ToUtf8(ADatabase.Path))
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((locks + suffix).c_str());
}
