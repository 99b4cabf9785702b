/*
 * Passes the right to write to one SQLite file between the connections of the process. Of gives
 * the users of a file one shared gate; Enter queues a caller until the turn is free and it stands
 * first; Leave returns the turn once the last nested entry ends. THostWriteScope ties one Enter
 * and one Leave to a block, with the database's address as owner.
 */
#include "backend/uHostWriteGate.h"

#include <chrono>
#include <filesystem>
#include <map>

#include "persist/SQLite3DB.h"

std::shared_ptr<THostWriteGate> THostWriteGate::Of(const String& AFileName) {
    // one file under two spellings (relative, through a link) is one gate
    String key = AFileName;
    if (!AFileName.empty() && AFileName[0] != u':') {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(ToUtf8(AFileName)), ec);
        if (!ec) key = FromUtf8(p.string());
    }
    static std::mutex lock;
    static std::map<String, std::weak_ptr<THostWriteGate>> gates;
    std::lock_guard<std::mutex> g(lock);
    // drop the entries of files nobody writes any more
    for (auto it = gates.begin(); it != gates.end();) it = it->second.expired() ? gates.erase(it) : std::next(it);
    // The map holds weak pointers, so users alone keep a gate alive; lookup and insertion share
    // one lock, so two callers cannot make two gates for one file.
    std::shared_ptr<THostWriteGate> gate = gates[key].lock();
    if (!gate) {
        gate = std::make_shared<THostWriteGate>();
        gates[key] = gate;
    }
    return gate;
}

bool THostWriteGate::Enter(const void* AOwner, Integer ATimeout) {
    std::unique_lock<std::mutex> g(fLock);
    if (fOwner == AOwner) {
        ++fDepth;
        return true;
    }
    // The address of this local is unique to the waiting call, so it marks one place in the queue.
    // A negative time-out waits without limit.
    int ticket = 0;
    auto me = fQueue.insert(fQueue.end(), &ticket);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout < 0 ? 0 : ATimeout);
    auto mine = [&] { return !fOwner && fQueue.front() == &ticket; };
    const bool got = ATimeout < 0 ? (fTurn.wait(g, mine), true) : fTurn.wait_until(g, deadline, mine);
    fQueue.erase(me);
    if (!got) {
        // the next in line may be free to go now
        fTurn.notify_all();
        return false;
    }
    fOwner = AOwner;
    fDepth = 1;
    return true;
}

void THostWriteGate::Leave(const void* AOwner) {
    std::lock_guard<std::mutex> g(fLock);
    if (fOwner != AOwner || fDepth == 0) return;
    if (--fDepth > 0) return;
    fOwner = nullptr;
    // Wakes all waiters, as notify_one might pick one that is not at the front.
    fTurn.notify_all();
}

bool THostWriteGate::HeldBy(const void* AOwner) {
    std::lock_guard<std::mutex> g(fLock);
    return fOwner == AOwner;
}

THostWriteScope::THostWriteScope(TSQLite3Database& ADb) : fGate(THostWriteGate::Of(ADb.FileName())), fOwner(&ADb) {
    // A throw here means the destructor never runs, so a refused Enter gets no Leave.
    if (!fGate->Enter(fOwner, ADb.BusyTimeOut())) throw ESQLite3Error(u"database is locked");
}

THostWriteScope::~THostWriteScope() { fGate->Leave(fOwner); }
