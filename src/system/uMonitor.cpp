/*
 * Collects each thread's recent log messages in a bounded queue of its own and joins them into one
 * string on request. A thread obtains its queue through the process-wide list, which creates it on
 * first use, and then appends without holding the list's lock. Two locks are involved: the list's
 * lock guards which monitors exist, each monitor's lock guards its records, and a summary takes
 * them in that order.
 */
#include "system/uMonitor.h"

#include <mutex>

#include "platform/rtl/SysInfo.h"
#include "runtime/iGenericsCollectionsFactory.h"

// ---- TQxMonitor -----------------------------------------------------------------------------------------

TQxMonitor::TQxMonitor(Integer AMaxLogCount) : fMaxLogCount(AMaxLogCount) {}

TQxMonitor::~TQxMonitor() { Clear(); }

void TQxMonitor::LogIt(const String& AMsg) {
    TQxMonitorLogRec rec{AMsg};
    const Int64 capacity = fMaxLogCount.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(fLogsLock);
    // With capacity 2 and A, B stored, adding C makes three records, so A is dropped; with
    // capacity 0 the new message itself goes at once.
    fLogs.push_back(std::move(rec));
    while (!fLogs.empty() && static_cast<Int64>(fLogs.size()) > capacity) fLogs.pop_front();
}

void TQxMonitor::Clear() {
    std::lock_guard<std::mutex> g(fLogsLock);
    while (!fLogs.empty()) fLogs.pop_back();
}

String TQxMonitor::Summary() const {
    String r;
    {
        std::lock_guard<std::mutex> g(fLogsLock);
        for (const TQxMonitorLogRec& rec : fLogs) r += rec.Msg;
    }
    return r + MonitorSummaryEnd;
}

void TQxMonitor::SetMaxLogCount(Integer AValue) {
    if (AValue < 0 || AValue == fMaxLogCount.load(std::memory_order_relaxed)) return;
    fMaxLogCount.store(AValue, std::memory_order_relaxed);
}

// ---- TQxMonitorList -------------------------------------------------------------------------------------

TQxMonitorList::TQxMonitorList(Integer AMaxLogCount)
    : fList(CFxCollectionsFactory<TQxMonitor*>::NewList()), fMaxLogCount(AMaxLogCount) {}

TQxMonitorList::~TQxMonitorList() {
    {
        std::unique_lock<std::shared_mutex> g(fSynchro);
        for (TQxMonitor* m : fList->ToArray()) delete m;
        fList->Clear();
        fByThread.clear();
    }
    fList = nullptr;
}

// Takes no lock itself, so the caller must already hold fSynchro.
TQxMonitor* TQxMonitorList::FindThread(Cardinal AThreadID) {
    const auto it = fByThread.find(AThreadID);
    return it == fByThread.end() ? nullptr : it->second;
}

TQxMonitor* TQxMonitorList::Get() {
    const Cardinal id = GetCurrentThreadId();
    {
        std::shared_lock<std::shared_mutex> g(fSynchro);
        // The pointer outlives the lock: apart from the list's destructor, only Remove on this
        // same thread deletes the monitor.
        if (TQxMonitor* m = FindThread(id)) return m;
    }
    // Only this thread makes its own monitor, so nobody else can have added it meanwhile.
    std::unique_lock<std::shared_mutex> g(fSynchro);
    // Capacity is read under the exclusive lock, so SetMaxLogCount cannot run between this read
    // and the Add and miss the new monitor.
    auto m = std::make_unique<TQxMonitor>(fMaxLogCount);
    m->SetThreadID(id);
    fByThread.emplace(id, m.get());
    try {
        fList->Add(m.get());
    } catch (...) {
        // Undoes the map entry, which would otherwise dangle once the unique_ptr frees the
        // monitor.
        fByThread.erase(id);
        throw;
    }
    return m.release();
}

void TQxMonitorList::Remove() {
    std::unique_lock<std::shared_mutex> g(fSynchro);
    TQxMonitor* m = FindThread(GetCurrentThreadId());
    if (!m) return;
    fByThread.erase(m->ThreadID());
    fList->Remove(m);
    delete m;
}

String TQxMonitorList::Summary(Cardinal AThreadID) {
    // Held until the text is built, so the owning thread's Remove cannot delete the monitor
    // meanwhile.
    std::shared_lock<std::shared_mutex> g(fSynchro);
    TQxMonitor* m = FindThread(AThreadID);
    if (!m) return MonitorSummaryEnd + MonitorSummaryEnd + MonitorSummaryEnd;
    return m->Summary();
}

Integer TQxMonitorList::MaxLogCount() {
    std::shared_lock<std::shared_mutex> g(fSynchro);
    return fMaxLogCount;
}

void TQxMonitorList::SetMaxLogCount(Integer AValue) {
    // ignored as by the monitors: new threads' monitors would otherwise keep nothing while the others keep theirs
    if (AValue < 0) return;
    std::unique_lock<std::shared_mutex> g(fSynchro);
    fMaxLogCount = AValue;
    for (TQxMonitor* m : fList->ToArray()) m->SetMaxLogCount(AValue);
}

// ---- The process-wide list ------------------------------------------------------------------------------

namespace {
TQxMonitorList* gMonitorList = nullptr;
}

TQxMonitorList* GlobalMonitorList() { return gMonitorList; }

void InitializeMonitor() {
    // A repeated call keeps the existing list and its monitors.
    if (!gMonitorList) gMonitorList = new TQxMonitorList(50);
}

void FinalizeMonitor() { FreeAndNil(gMonitorList); }
