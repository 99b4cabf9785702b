/*
 * Keeps a list of clean-up procedures, newest first, and runs it on whichever thread asks.
 * Registering and unregistering build a new vector under gLock and swap the shared pointer. The
 * procedures themselves are called outside the lock, so one of them may register or unregister
 * without a deadlock.
 */
#include "system/Thread.Vars.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using TProcArray = std::vector<TFinalizeProc>;

// Copy-on-write: a run keeps its own snapshot, so registration never disturbs a running thread.
std::mutex gLock;
std::shared_ptr<const TProcArray> gProcs;

std::shared_ptr<const TProcArray> Snapshot() {
    std::lock_guard<std::mutex> g(gLock);
    return gProcs;
}

} // namespace

void RegisterThreadFinalizeProc(TFinalizeProc AProc) {
    std::lock_guard<std::mutex> g(gLock);
    auto next = std::make_shared<TProcArray>();
    next->reserve((gProcs ? gProcs->size() : 0) + 1);
    next->push_back(AProc);
    if (gProcs) next->insert(next->end(), gProcs->begin(), gProcs->end());
    gProcs = std::move(next);
}

void UnregisterThreadFinalizeProc(TFinalizeProc AProc) {
    {
        std::lock_guard<std::mutex> g(gLock);
        if (!gProcs) return;
        const auto it = std::find(gProcs->begin(), gProcs->end(), AProc);
        if (it == gProcs->end()) return;
        auto next = std::make_shared<TProcArray>(*gProcs);
        next->erase(next->begin() + (it - gProcs->begin()));
        gProcs = std::move(next);
    }
    if (AProc) AProc();
}

void RunThreadFinalizeProcs() {
    // This reference keeps the vector alive when a procedure replaces gProcs during the loop; such
    // a change counts from the next run.
    const std::shared_ptr<const TProcArray> procs = Snapshot();
    if (!procs) return;
    for (TFinalizeProc p : *procs) {
        try {
            if (p) p();
        } catch (...) {
            // one failing clean-up must not keep the others from running
        }
    }
}

void InitializeThreadVars() {}

void FinalizeThreadVars() {
    RunThreadFinalizeProcs();
    std::lock_guard<std::mutex> g(gLock);
    gProcs.reset();
}
