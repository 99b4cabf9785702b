// The writers of one SQLite database file in this process take turns: first come, first served, each
// waiting for its turn instead of SQLite's busy polling (which lets an unlucky writer starve until its
// time-out under many concurrent writers). A connection enters before it writes and may enter again
// while it holds the turn (an explicit transaction holds it until it ends).
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "platform/rtl/SysUtils.h"

class TSQLite3Database;

class THostWriteGate {
public:
    // The gate of a database file (by its canonical path); shared while anyone holds it.
    static std::shared_ptr<THostWriteGate> Of(const String& AFileName);

    // Waits at most ATimeout milliseconds for the turn; false when the time ran out.
    bool Enter(const void* AOwner, Integer ATimeout);
    void Leave(const void* AOwner);
    bool HeldBy(const void* AOwner);

private:
    std::mutex fLock;
    std::condition_variable fTurn;
    std::list<const void*> fQueue;
    const void* fOwner = nullptr;
    Integer fDepth = 0;
};

// Holds a connection's turn for one write; raises ESQLite3Error "database is locked" when the turn does
// not come within the connection's busy time-out.
class THostWriteScope {
public:
    explicit THostWriteScope(TSQLite3Database& ADb);
    ~THostWriteScope();
    THostWriteScope(const THostWriteScope&) = delete;
    THostWriteScope& operator=(const THostWriteScope&) = delete;

private:
    std::shared_ptr<THostWriteGate> fGate;
    const void* fOwner;
};
