// Per-thread ring buffers of the most recent log messages, kept in one process-wide list.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "runtime/iGenericsCollections.h"

// Ends every monitor summary: one character 7.
inline const String MonitorSummaryEnd = String(1, u'\x07');

struct TQxMonitorLogRec {
    String Msg;
};

// Written only by its own thread; read by others, and its capacity set by the list, while it logs.
class TQxMonitor : public TObject {
    QX_CLASS(TQxMonitor, TObject)
public:
    explicit TQxMonitor(Integer AMaxLogCount);
    ~TQxMonitor() override;

    // Appends AMsg, then drops the oldest messages beyond the capacity.
    void LogIt(const String& AMsg);
    // Removes all messages, newest first.
    void Clear();
    // Every message in order, without separators, then the end marker.
    String Summary() const;

    Integer MaxLogCount() const { return fMaxLogCount.load(std::memory_order_relaxed); }
    // A negative or unchanged value is ignored; the new capacity takes effect at the next LogIt.
    void SetMaxLogCount(Integer AValue);
    Cardinal ThreadID() const { return fThreadID; }
    void SetThreadID(Cardinal AValue) { fThreadID = AValue; }

private:
    std::atomic<Integer> fMaxLogCount;
    Cardinal fThreadID = 0;
    // another thread's summary reads the records while the owner appends and drops them
    mutable std::mutex fLogsLock;
    std::deque<TQxMonitorLogRec> fLogs; // oldest first
};

class TQxMonitorList : public TObject {
    QX_CLASS(TQxMonitorList, TObject)
public:
    explicit TQxMonitorList(Integer AMaxLogCount);
    ~TQxMonitorList() override;
    TQxMonitorList(const TQxMonitorList&) = delete;
    TQxMonitorList& operator=(const TQxMonitorList&) = delete;

    // The calling thread's monitor, made on its first call.
    TQxMonitor* Get();
    // Frees the calling thread's monitor, when it has one.
    void Remove();
    // That thread's summary; three end markers when it has no monitor.
    String Summary(Cardinal AThreadID);

    Integer MaxLogCount();
    // Passed to every monitor; a negative value is ignored, as by the monitors.
    void SetMaxLogCount(Integer AValue);

private:
    TQxMonitor* FindThread(Cardinal AThreadID); // under either lock

    IPtr<IQxList<TQxMonitor*>> fList; // the monitors are owned
    // Every log line of a thread asks for its monitor: found by the thread's id, not by a walk over the
    // monitors of every thread that ever logged.
    std::unordered_map<Cardinal, TQxMonitor*> fByThread;
    Integer fMaxLogCount;
    std::shared_mutex fSynchro;
};

// The process-wide monitor list (capacity 50); nil outside InitializeMonitor..FinalizeMonitor.
TQxMonitorList* GlobalMonitorList();
void InitializeMonitor();
void FinalizeMonitor();
