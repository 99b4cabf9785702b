// The framework's thread pool: one global FIFO queue, one work-stealing queue per worker thread, a monitor
// thread that samples the processor load and injects threads, retired threads that park before they end.
// Idle workers end after the maximum thread age of the thread-pool settings service of the top
// application context; every worker runs the thread-end clean-up registry as its last step.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// Items sharing one flag run at most once between them: the first to run raises it from -1 to 0.
class IControlFlag : public IInterface {
public:
    QX_INTERFACE_ID("{5A8B9C41-7D0E-4F21-A3B6-2C9E8F017D55}")
    // Atomic increment; the new value.
    virtual Integer Increment() = 0;
    virtual Integer Value() = 0;
};

class TControlFlag : public TInterfacedObject, public IControlFlag {
    QX_CLASS(TControlFlag, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IControlFlag)
public:
    Integer Increment() override { return ++fFlag; }
    Integer Value() override { return fFlag.load(); }

private:
    std::atomic<Integer> fFlag{-1};
};

class IThreadPoolWorkItem : public IInterface {
public:
    QX_INTERFACE_ID("{8F3E4A12-6B7C-4D9E-A0F1-3B2C5D6E7F80}")
    // False when the item is to be skipped.
    virtual bool ShouldExecute() = 0;
    virtual void ExecuteWork() = 0;
};

// The platform's task states; the thread-pool service reads them as numbers.
enum class TTaskStatus : uint8_t { Created, WaitingToRun, Running, Completed, WaitingForChildren, Canceled, Exception };

// A task, as the thread-pool service uses it; the tasks themselves come from other parts of the host.
class ITask : public IThreadPoolWorkItem {
public:
    QX_INTERFACE_ID("{1C7D2E93-4A5B-4C6D-8E9F-0A1B2C3D4E5F}")
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual TTaskStatus GetStatus() = 0;
};

// Atomic views on counters owned by the pool.
struct TSafeSharedInteger {
    std::atomic<Integer>* Value = nullptr;
    explicit TSafeSharedInteger(std::atomic<Integer>& AValue) : Value(&AValue) {}
    bool CompareExchange(Integer ANew, Integer AComparand) { return Value->compare_exchange_strong(AComparand, ANew); }
    Integer Increment() { return ++*Value; }
    Integer Decrement() { return --*Value; }
    Integer Get() const { return Value->load(); }
};
struct TSafeSharedUInt64 {
    std::atomic<UInt64>* Value = nullptr;
    explicit TSafeSharedUInt64(std::atomic<UInt64>& AValue) : Value(&AValue) {}
    UInt64 Increment() { return ++*Value; }
    UInt64 Decrement() { return --*Value; }
    UInt64 Get() const { return Value->load(); }
    void Set(UInt64 AValue) { Value->store(AValue); }
};

// Ring buffer of work items; the owner pushes and pops at the tail, others steal at the head.
class TWorkStealingQueue : public TObject {
    QX_CLASS(TWorkStealingQueue, TObject)
public:
    TWorkStealingQueue();
    void LocalPush(const IPtr<IThreadPoolWorkItem>& AItem);
    bool LocalPop(IPtr<IThreadPoolWorkItem>& AItem);
    // Gives up at once (ATimeout 0) or after ATimeout ms when another thread holds the queue.
    bool TrySteal(IPtr<IThreadPoolWorkItem>& AItem, Cardinal ATimeout = 0);
    bool LocalFindAndRemove(const IPtr<IThreadPoolWorkItem>& AItem);
    bool Remove(const IPtr<IThreadPoolWorkItem>& AItem);
    bool IsEmpty();
    Integer Count();
    // Takes every item out, head first.
    std::vector<IPtr<IThreadPoolWorkItem>> ExtractAll();

private:
    void Grow();
    std::timed_mutex fLock;
    std::vector<IPtr<IThreadPoolWorkItem>> fArray;
    Integer fMask = 31;
    Integer fHead = 0; // absolute indexes; the slot is index & mask
    Integer fTail = 0;
};

// Slots of work-stealing queues; a freed slot is reused.
class TSparseArray : public TObject {
    QX_CLASS(TSparseArray, TObject)
public:
    explicit TSparseArray(Integer AInitialSize);
    Integer Add(TWorkStealingQueue* AItem);
    void Remove(Integer AIndex);
    void Lock() { fLock.lock(); }
    void Unlock() { fLock.unlock(); }
    // Valid between Lock and Unlock.
    const std::vector<TWorkStealingQueue*>& Current() const { return fArray; }

private:
    std::recursive_mutex fLock;
    std::vector<TWorkStealingQueue*> fArray;
};

// Freed instances of one class, kept for reuse (at most 50); it frees them when it goes.
class TObjectCache : public TObject, public TQxObjectHolder {
    QX_CLASS(TObjectCache, TObject)
public:
    static constexpr Integer CObjectCacheLimit = 50;
    explicit TObjectCache(std::type_index AClass) : fClass(AClass) {}
    ~TObjectCache() override;
    // False when the cache is full, AInstance is not exactly of the cache's class, or it is the cache itself or
    // holds it (a cache of caches).
    bool Insert(TObject* AInstance);
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;
    // A cached instance or nil.
    TObject* Remove();
    Integer Count();

private:
    std::type_index fClass;
    mutable std::mutex fLock;
    std::vector<TObject*> fStack;
};

class TObjectCaches : public TObject {
    QX_CLASS(TObjectCaches, TObject)
public:
    TObjectCache* GetCache(std::type_index AClass);

private:
    std::mutex fLock;
    std::map<std::type_index, std::unique_ptr<TObjectCache>> fCaches;
};

class TThreadPool;
class TQueueWorkerThread;

// An event that releases one waiter per Set, or every waiter for good after SetAll.
class TLightweightEvent {
public:
    void Set();
    void SetAll();
    // True when released, false on time-out.
    bool WaitFor(Cardinal ATimeout);

private:
    std::mutex fLock;
    std::condition_variable fCond;
    Integer fSignals = 0;
    bool fAll = false;
};

class TThreadPool : public TObject {
    QX_CLASS(TThreadPool, TObject)
public:
    TThreadPool();
    // Lets the workers finish every queued item, then joins them.
    ~TThreadPool() override;
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    void QueueWorkItem(TObject* Sender, const TNotifyEvent& WorkerEvent, const IPtr<IControlFlag>& AControlFlag = nullptr);
    void QueueWorkItem(const std::function<void()>& WorkerEvent, const IPtr<IControlFlag>& AControlFlag = nullptr);
    // Queues an item of one's own (a task); from a worker of this pool with AUseLocalQueue it goes to the
    // worker's own queue.
    void QueueWorkItem(const IPtr<IThreadPoolWorkItem>& AItem, bool AUseLocalQueue = true);
    static IPtr<IControlFlag> NewControlFlag();

    bool SetMaxWorkerThreads(Integer Value);
    bool SetMinWorkerThreads(Integer Value);
    Integer GetMaxWorkerThreads() const { return fMaxLimitWorkerThreadCount.load(); }
    Integer GetMinWorkerThreads() const { return fMinLimitWorkerThreadCount.load(); }

    // Observation.
    Integer WorkerThreadCount() const { return fWorkerThreadCount.load(); }
    Integer IdleWorkerThreadCount() const { return fIdleWorkerThreadCount.load(); }
    Integer RetiredWorkerThreadCount() const { return fRetiredWorkerThreadCount.load(); }
    Integer QueuedRequestCount() const { return fQueuedRequestCount.load(); }
    Integer MonitorThreadStatus() const { return fMonitorThreadStatus.load(); }

    // The limits of a new pool on a machine with AProcessorCount processors.
    static void DefaultLimits(Integer AProcessorCount, Integer& AMin, Integer& AMax);
    // The process-wide default pool; nil outside InitializeThreadPool..FinalizeThreadPool.
    static TThreadPool* Default();

    static constexpr Integer MonitorThreadDelay = 500;
    static constexpr Integer SuspendInterval = 5500;
    static constexpr Integer SuspendTime = 600;
    static constexpr Integer MaxCPUUsage = 94;
    static constexpr Integer CPUUsageLow = 80;
    static constexpr Integer RetiredMaxWait = 300000;

private:
    friend class TQueueWorkerThread;
    friend class TThreadPoolMonitor;

    void DoQueueWorkItem(const IPtr<IThreadPoolWorkItem>& AItem, bool AUseLocalQueue);
    void GrowPoolLocked();
    void CreateWorkerThreadLocked();
    void EnsureMonitorThread();
    void JoinEndedThreads(std::vector<TQueueWorkerThread*>& AEnded);
    bool TrySteal(TQueueWorkerThread* AThief, IPtr<IThreadPoolWorkItem>& AItem);
    void MonitorExecute();
    void InjectThread();
    void Shutdown();

    std::mutex fQueueLock; // the pool's main lock; fQueueCond is its wait object
    std::condition_variable fQueueCond;
    std::deque<IPtr<IThreadPoolWorkItem>> fQueue;
    TSparseArray fQueues{16};
    std::vector<TQueueWorkerThread*> fThreads; // live workers; under fQueueLock
    std::vector<TQueueWorkerThread*> fEnded;   // ended workers waiting to be joined; under fQueueLock
    std::atomic<Integer> fWorkerThreadCount{0};
    std::atomic<Integer> fMinLimitWorkerThreadCount{0};
    std::atomic<Integer> fMaxLimitWorkerThreadCount{0};
    std::atomic<Integer> fIdleWorkerThreadCount{0};
    std::atomic<Integer> fQueuedRequestCount{0};
    std::atomic<Integer> fRetiredWorkerThreadCount{0};
    std::atomic<Integer> fMonitorThreadStatus{0}; // 1: a monitor runs; 2: the last worker ended idle
    std::atomic<Integer> fAverageCPUUsage{0};
    std::atomic<Integer> fCurrentCPUUsage{0};
    std::atomic<Integer> fThreadSuspended{0};
    std::atomic<UInt64> fLastSuspendTick{0};
    TLightweightEvent fRetiredThreadWakeEvent;
    std::atomic<UInt64> fLastThreadCreationTick{0};
    Integer fLastQueuedRequestCount = 0;
    std::atomic<bool> fShutdown{false};
    std::thread fMonitorThread; // under fMonitorLock
    std::mutex fMonitorLock;
    std::condition_variable fMonitorCond; // wakes the monitor's sleeps at shutdown
};

// TEST HOOK: the worker's wait on the pool (40,000 ms) and the first parking wait (5,000 ms); 0 restores.
void SetThreadPoolWaitsForTests(Cardinal AIdleWait, Cardinal AParkWait);
// The number of threads of all pools that have started and not yet finished.
Integer ThreadPoolRunningThreadCount();

// Unit start-up: the default pool and the object caches.
void InitializeThreadPool();
void FinalizeThreadPool();
