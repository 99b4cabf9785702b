/*
 * A pool of worker threads that runs queued work items, with a monitor thread that samples
 * processor load and adds workers when items wait on an idle machine. An item goes to the queuing
 * worker's own queue or to the pool's global queue; a worker looks in its own queue, then the
 * global one, then steals from other workers. fQueueLock guards the global queue, the thread lists
 * and the steps where request and worker counts must agree. Idle workers wait, then park as
 * retired, and finally end; whoever queues next, or Shutdown, joins and frees them.
 * InitializeThreadPool must run before the default pool is used.
 */
#include "system/System.Threading.qx.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/HolderPlacing.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"
#include "system/iQRLSystem.h"
#include "system/iThreadPoolConfigACe.h"
#include "system/iThreads.h"
#include "platform/vcl/Windows.h"

const Char* const SAppContextWithoutThreadPoolConfig =
    u"Aplikačný kontext neimplementuje interface IQxThreadPoolConfigACe";

namespace {

// Milliseconds: how long an idle worker waits on the global queue before it checks its age.
constexpr Cardinal CDefaultIdleWait = 40000;
// Milliseconds: the first wait of a parked worker, doubled on later rounds.
constexpr Cardinal CDefaultParkWait = 5000;

std::atomic<Cardinal> gIdleWait{CDefaultIdleWait};
std::atomic<Cardinal> gParkWait{CDefaultParkWait};
std::atomic<Integer> gRunningThreads{0};
std::atomic<Integer> gThreadNumber{0};
// Null before start-up and after the end; work items then are simply allocated and deleted.
std::atomic<TObjectCaches*> gObjectCaches{nullptr};
std::atomic<TThreadPool*> gDefaultPool{nullptr};
// Makes Shutdown detach threads instead of joining them.
std::atomic<bool> gProcessEnding{false};
std::once_flag gExitHookOnce;

// Set while a worker runs its loop; DoQueueWorkItem reads it to find out whether the caller has a
// local queue.
thread_local TQueueWorkerThread* tCurrentWorkerThread = nullptr;

UInt64 Tick() { return GetTickCount64(); }

Cardinal ThreadMaxAgeSeconds() {
    IPtr<IQxThreadPoolConfigACe> cfg = AppContextSupports<IQxThreadPoolConfigACe>(GetTopAppContext());
    if (!cfg) throw Exception(SAppContextWithoutThreadPoolConfig);
    return cfg->GetThreadMaxAge();
}

// The system times of all processors: busy and total ticks since boot.
struct TSystemTimes {
    UInt64 Idle = 0;
    UInt64 Total = 0;
};

// Reads the processor line of /proc/stat; idle time is the idle and I/O wait columns together. If
// the file cannot be read or has fewer than four columns, both values stay 0, which CPUUsage can
// cope with.
TSystemTimes GetSystemTimes() {
    TSystemTimes t;
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7]) >= 4) {
            t.Idle = v[3] + v[4];
            for (unsigned long long x : v) t.Total += x;
        }
        std::fclose(f);
    }
    return t;
}

// Percentage of busy time between two samples. With the total going from 1000 to 1200 and idle
// from 700 to 750, 150 of 200 ticks were busy, giving 75. A total that did not advance gives 0,
// and an idle count that went backwards is taken as no idle time.
Integer CPUUsage(const TSystemTimes& APrev, const TSystemTimes& ANow) {
    const UInt64 total = ANow.Total - APrev.Total;
    if (ANow.Total <= APrev.Total || total == 0) return 0;
    const UInt64 idle = ANow.Idle >= APrev.Idle ? ANow.Idle - APrev.Idle : 0;
    if (idle >= total) return 0;
    return static_cast<Integer>((total - idle) * 100 / total);
}

// --- Work items ----------------------------------------------------------------------------------------------

class TAbstractWorkerData : public TInterfacedObject, public IThreadPoolWorkItem {
    QX_CLASS(TAbstractWorkerData, TInterfacedObject)
public:
    // Both bases declare the interface methods; these overrides send them all to the one reference
    // count of TInterfacedObject.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    // Asking changes the flag, so a worker asks once per item. An item without a flag always runs.
    bool ShouldExecute() override { return !fControlFlag || fControlFlag->Increment() <= 0; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IThreadPoolWorkItem>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }
    IPtr<IControlFlag> fControlFlag;
};

// The item behind the event and closure forms of QueueWorkItem. When its last reference goes it
// returns to the object cache instead of being freed, so New may hand out a used instance whose
// fields Recycle has cleared.
class TWorkerData final : public TAbstractWorkerData {
    QX_CLASS(TWorkerData, TAbstractWorkerData)
public:
    // A recycled instance when the cache has one.
    static TWorkerData* New(const IPtr<IControlFlag>& AControlFlag) {
        TWorkerData* d = nullptr;
        if (TObjectCaches* caches = gObjectCaches.load())
            d = static_cast<TWorkerData*>(caches->GetCache(typeid(TWorkerData))->Remove());
        if (!d) d = new TWorkerData;
        // The instance comes back with no reference taken; the caller wraps it in an IPtr at once.
        d->fControlFlag = AControlFlag;
        return d;
    }
    Integer _Release() override {
        const Integer r = --fRefCount;
        if (r == 0) Recycle();
        return r;
    }
    void ExecuteWork() override {
        if (fWorkerEvent) fWorkerEvent(fSender);
        else if (fProc) fProc();
    }

    TObject* fSender = nullptr;
    TNotifyEvent fWorkerEvent;
    std::function<void()> fProc;

private:
    void Recycle() {
        // Cleared before caching, so that a stored instance does not keep a control flag or the
        // captures of a closure alive.
        fControlFlag = nullptr;
        fSender = nullptr;
        fWorkerEvent = TNotifyEvent();
        fProc = nullptr;
        TObjectCaches* caches = gObjectCaches.load();
        // A cache that refuses the instance, for example because it is full, leaves it with us to
        // delete.
        if (!caches || !caches->GetCache(typeid(TWorkerData))->Insert(this)) delete this;
    }
};

} // namespace

// --- TLightweightEvent ---------------------------------------------------------------------------------------

void TLightweightEvent::Set() {
    // Signals are counted: one set while nobody waits is kept for the next waiter, and each lets
    // one waiter through.
    std::lock_guard<std::mutex> g(fLock);
    ++fSignals;
    fCond.notify_one();
}

void TLightweightEvent::SetAll() {
    std::lock_guard<std::mutex> g(fLock);
    // Stays set, so later waits return at once as well; Shutdown uses it to free all parked
    // workers.
    fAll = true;
    fCond.notify_all();
}

bool TLightweightEvent::WaitFor(Cardinal ATimeout) {
    std::unique_lock<std::mutex> lk(fLock);
    // The condition is tested under the lock, so an earlier signal or a spurious wake-up is
    // handled correctly. False means the time ran out.
    const bool ok = fCond.wait_for(lk, std::chrono::milliseconds(ATimeout), [&] { return fAll || fSignals > 0; });
    if (ok && !fAll) --fSignals;
    return ok;
}

// --- TWorkStealingQueue --------------------------------------------------------------------------------------

TWorkStealingQueue::TWorkStealingQueue() : fArray(32) {}

// Called with fLock held. Doubling keeps the size a power of two, which the mask needs. With 32
// slots, fHead 30 and fTail 62, the entry at position 30 moves to slot 0 and the one at position
// 61 (old slot 29) to slot 31; fHead becomes 0 and fTail 32.
void TWorkStealingQueue::Grow() {
    const Integer count = fTail - fHead;
    std::vector<IPtr<IThreadPoolWorkItem>> next(fArray.size() * 2);
    for (Integer i = 0; i < count; ++i) next[i] = std::move(fArray[(fHead + i) & fMask]);
    fArray.swap(next);
    fMask = static_cast<Integer>(fArray.size()) - 1;
    fHead = 0;
    fTail = count;
}

void TWorkStealingQueue::LocalPush(const IPtr<IThreadPoolWorkItem>& AItem) {
    std::lock_guard<std::timed_mutex> g(fLock);
    // The positions run on past the array size and are masked on access; a difference of 32 with
    // mask 31 means full.
    if (fTail - fHead > fMask) Grow();
    fArray[fTail & fMask] = AItem;
    ++fTail;
}

// Takes the newest entry, while thieves take the oldest, so owner and thief mostly work at
// opposite ends. Slots emptied by Remove are skipped.
bool TWorkStealingQueue::LocalPop(IPtr<IThreadPoolWorkItem>& AItem) {
    std::lock_guard<std::timed_mutex> g(fLock);
    while (fTail > fHead) {
        --fTail;
        AItem = std::move(fArray[fTail & fMask]);
        if (AItem) return true;
    }
    // Nothing is left, so the positions can start from 0 again.
    fHead = fTail = 0;
    return false;
}

bool TWorkStealingQueue::TrySteal(IPtr<IThreadPoolWorkItem>& AItem, Cardinal ATimeout) {
    std::unique_lock<std::timed_mutex> g(fLock, std::defer_lock);
    // The pool passes 0, so a queue that is in use at that moment is passed over rather than
    // waited for.
    if (!g.try_lock_for(std::chrono::milliseconds(ATimeout))) return false;
    while (fHead < fTail) {
        AItem = std::move(fArray[fHead & fMask]);
        ++fHead;
        if (AItem) return true; // removed entries leave nil behind
    }
    return false;
}

bool TWorkStealingQueue::LocalFindAndRemove(const IPtr<IThreadPoolWorkItem>& AItem) { return Remove(AItem); }

// Searches from the newest end. An entry in the middle leaves an empty slot, since moving the
// others would change their positions; only the last one shortens the queue.
bool TWorkStealingQueue::Remove(const IPtr<IThreadPoolWorkItem>& AItem) {
    std::lock_guard<std::timed_mutex> g(fLock);
    for (Integer i = fTail - 1; i >= fHead; --i)
        if (fArray[i & fMask] && fArray[i & fMask] == AItem) {
            fArray[i & fMask] = nullptr;
            if (i == fTail - 1) --fTail;
            return true;
        }
    return false;
}

bool TWorkStealingQueue::IsEmpty() { return Count() == 0; }

// Counts filled slots, which can be fewer than fTail - fHead once Remove has left gaps.
Integer TWorkStealingQueue::Count() {
    std::lock_guard<std::timed_mutex> g(fLock);
    Integer n = 0;
    for (Integer i = fHead; i < fTail; ++i)
        if (fArray[i & fMask]) ++n;
    return n;
}

// Hands over the remaining items oldest first and leaves the queue empty; an ending worker uses it
// to give its items back.
std::vector<IPtr<IThreadPoolWorkItem>> TWorkStealingQueue::ExtractAll() {
    std::lock_guard<std::timed_mutex> g(fLock);
    std::vector<IPtr<IThreadPoolWorkItem>> items;
    for (Integer i = fHead; i < fTail; ++i)
        if (fArray[i & fMask]) items.push_back(std::move(fArray[i & fMask]));
    fHead = fTail = 0;
    return items;
}

// --- TSparseArray --------------------------------------------------------------------------------------------

TSparseArray::TSparseArray(Integer AInitialSize) : fArray(AInitialSize, nullptr) {}

// Reuses the first free slot, otherwise grows from n to 2n + 1 (16 becomes 33, and an empty array
// gets one slot). Entries do not move, so an index stays valid until Remove.
Integer TSparseArray::Add(TWorkStealingQueue* AItem) {
    std::lock_guard<std::recursive_mutex> g(fLock);
    for (size_t i = 0; i < fArray.size(); ++i)
        if (!fArray[i]) {
            fArray[i] = AItem;
            return static_cast<Integer>(i);
        }
    const size_t pos = fArray.size();
    fArray.resize(pos * 2 + 1, nullptr);
    fArray[pos] = AItem;
    return static_cast<Integer>(pos);
}

void TSparseArray::Remove(Integer AIndex) {
    std::lock_guard<std::recursive_mutex> g(fLock);
    // An index outside the array, such as the -1 of an unregistered worker, is ignored.
    if (AIndex >= 0 && static_cast<size_t>(AIndex) < fArray.size()) fArray[AIndex] = nullptr;
}

// --- Object caches -------------------------------------------------------------------------------------------

TObjectCache::~TObjectCache() {
    for (TObject* o : fStack) delete o;
}

// True passes ownership to the cache; on false the caller still owns the instance. The class must
// match exactly, so a descendant is refused.
bool TObjectCache::Insert(TObject* AInstance) {
    if (!AInstance || std::type_index(typeid(*AInstance)) != fClass) return false;
    // walked before the lock is taken: the walk takes the lock of each cache it passes; no other container is
    // put anywhere between the walk and the taking
    const TQxHolderPlacing placing(AInstance);
    if (QxHoldsItselfBy(this, AInstance)) return false;
    std::lock_guard<std::mutex> g(fLock);
    if (static_cast<Integer>(fStack.size()) >= CObjectCacheLimit) return false;
    fStack.push_back(AInstance);
    return true;
}

void TObjectCache::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    // The lock is held during the visits and is not recursive, so AVisit must not call back into
    // this cache.
    std::lock_guard<std::mutex> g(fLock);
    for (TObject* o : fStack)
        if (const TQxObjectHolder* h = QxHolderOf(o)) AVisit(h);
}

// Gives the most recently stored instance to the caller, who then owns it, or null when the cache
// is empty.
TObject* TObjectCache::Remove() {
    std::lock_guard<std::mutex> g(fLock);
    if (fStack.empty()) return nullptr;
    TObject* o = fStack.back();
    fStack.pop_back();
    return o;
}

Integer TObjectCache::Count() {
    std::lock_guard<std::mutex> g(fLock);
    return static_cast<Integer>(fStack.size());
}

TObjectCache* TObjectCaches::GetCache(std::type_index AClass) {
    std::lock_guard<std::mutex> g(fLock);
    // The map holds pointers, so a returned cache stays where it is when classes are added later.
    std::unique_ptr<TObjectCache>& c = fCaches[AClass];
    if (!c) c = std::make_unique<TObjectCache>(AClass);
    return c.get();
}

// --- Worker threads ------------------------------------------------------------------------------------------

class TBaseWorkerThread : public TObject {
    QX_CLASS(TBaseWorkerThread, TObject)
public:
    explicit TBaseWorkerThread(TThreadPool* AThreadPool) : fThreadPool(AThreadPool) {}

    TThreadPool* fThreadPool;
    std::thread fThread;
    // Set once the thread has its id and name; JoinEndedThreads waits for it before joining.
    TSimpleEvent fRunningEvent;
    String fName;
};

class TQueueWorkerThread : public TBaseWorkerThread {
    QX_CLASS(TQueueWorkerThread, TBaseWorkerThread)
public:
    explicit TQueueWorkerThread(TThreadPool* AThreadPool)
        : TBaseWorkerThread(AThreadPool), fThreadSuspended(AThreadPool->fThreadSuspended),
          fLastSuspendTick(AThreadPool->fLastSuspendTick) {
        QRLSystem::ODSD(ClassName() + u": Create new thread");
    }
    ~TQueueWorkerThread() override {
        QRLSystem::ODSD(ClassName() + u": Destroy thread " + IntToStr(fThreadId));
    }
    void Start() {
        // Counted before the thread exists, because the thread itself subtracts at its end; a
        // failed start takes the count back.
        ++gRunningThreads;
        try {
            fThread = std::thread([this] { Execute(); });
        } catch (...) {
            --gRunningThreads;
            throw;
        }
    }

    TWorkStealingQueue fWorkQueue;
    TSafeSharedInteger fThreadSuspended;
    TSafeSharedUInt64 fLastSuspendTick;
    // Slot in the pool's queue array, -1 while the worker is not registered there.
    Integer fQueueIndex = -1;
    Cardinal fThreadId = 0;

private:
    void Execute();
    // Step 4: true when the worker is to retire to shed load.
    bool SuspendWork();
    // Step 6: true when the worker ends, false when it must go on working.
    bool TryEnd(bool& AIdleCounted);
};

// The life of a worker: find an item, run it, and repeat until there is a reason to retire. A
// retired worker parks and may be woken back into the loop; if not, TryEnd decides whether it may
// leave. Exceptions from work items are swallowed at step 3, others end the search and lead to
// retirement.
void TQueueWorkerThread::Execute() {
    TThreadPool* pool = fThreadPool;
    tCurrentWorkerThread = this;
    fThreadId = GetCurrentThreadId();
    fName = Format(u"Worker Thread - %s #%d ThreadPool - %p",
                   {ClassName(), static_cast<Integer>(++gThreadNumber), static_cast<const void*>(pool)});
    fRunningEvent.SetEvent();
    // From here on other workers can steal from this queue.
    fQueueIndex = pool->fQueues.Add(&fWorkQueue);

    UInt64 lastWork = Tick();
    bool idleCounted = false;
    for (;;) {
        bool retire = false;
        IPtr<IThreadPoolWorkItem> item;
        // Stealing happens without fQueueLock, so afterwards the loop looks at its own and the
        // global queue once more. That second look and the wait share one hold of the lock, so an
        // item put in the global queue meanwhile is not slept through.
        bool triedSteal = false;
        try {
            // Step 1: find work.
            while (!item && !retire) {
                if (fWorkQueue.LocalPop(item)) break;
                std::unique_lock<std::mutex> lk(pool->fQueueLock);
                // A shutdown still lets queued items run: the search stops here only when no
                // request is counted any more.
                if (pool->fShutdown && pool->fQueuedRequestCount.load() == 0) {
                    retire = true;
                    break;
                }
                if (!pool->fQueue.empty()) {
                    item = std::move(pool->fQueue.front());
                    pool->fQueue.pop_front();
                    break;
                }
                if (triedSteal) {
                    if (!idleCounted) {
                        // Remembers that this worker is in the idle count, so that repeated waits
                        // add it once and it is subtracted once, at step 2 or in TryEnd.
                        idleCounted = true;
                        ++pool->fIdleWorkerThreadCount;
                    }
                    const auto r = pool->fQueueCond.wait_for(lk, std::chrono::milliseconds(gIdleWait.load()));
                    if (r == std::cv_status::no_timeout) {
                        triedSteal = false; // woken: look at the other queues again too
                        continue;
                    }
                    lk.unlock();
                    if (pool->fShutdown) {
                        retire = true;
                        break;
                    }
                    // Age is measured from the last work, not from creation. With a 40 second wait
                    // and a maximum age of 60 seconds, an undisturbed worker goes on waiting after
                    // the first timeout and retires after the second, at 80.
                    if (Tick() - lastWork >= static_cast<UInt64>(ThreadMaxAgeSeconds()) * 1000u) {
                        retire = true;
                        break;
                    }
                    continue;
                }
                lk.unlock();
                if (pool->TrySteal(this, item)) break;
                triedSteal = true;
            }

            if (item) {
                // Step 2.
                {
                    std::lock_guard<std::mutex> g(pool->fQueueLock);
                    if (idleCounted) {
                        idleCounted = false;
                        --pool->fIdleWorkerThreadCount;
                    }
                    // A request stops counting when it is picked up, not when it is finished. The
                    // last one during a shutdown wakes the waiting workers, so that they see there
                    // is nothing left.
                    if (--pool->fQueuedRequestCount == 0 && pool->fShutdown) pool->fQueueCond.notify_all();
                }
                // Step 3.
                try {
                    if (item->ShouldExecute()) item->ExecuteWork();
                } catch (...) {
                    // a work item's failure never leaves the worker
                }
                // Released before SuspendWork, which may sleep, so that the item's data is not
                // held during the pause.
                item = nullptr;
                // Step 4.
                if (SuspendWork()) retire = true;
                else lastWork = Tick();
            }
        } catch (const std::exception& E) {
            QRLSystem::ODSD(FromUtf8(E.what()));
            item = nullptr;
            retire = true;
        }
        if (!retire) continue;

        // Step 5: retirement.
        if (!idleCounted) {
            // A parked worker counts as idle as well as retired; InjectThread compares the two
            // counts.
            idleCounted = true;
            ++pool->fIdleWorkerThreadCount;
        }
        if (!pool->fShutdown) {
            ++pool->fRetiredWorkerThreadCount;
            Cardinal wait = gParkWait.load();
            bool end = false;
            for (;;) {
                // Parking waits 5000 ms by default, then 10000, and so on up to RetiredMaxWait. A
                // signal sends the worker back to work, a timeout with an empty local queue ends
                // it, and one with items left goes on waiting until the cap is reached and then
                // returns to work.
                if (pool->fRetiredThreadWakeEvent.WaitFor(wait)) break;
                if (fWorkQueue.IsEmpty()) {
                    end = true;
                    break;
                }
                if (wait >= static_cast<Cardinal>(TThreadPool::RetiredMaxWait)) break;
                wait = std::min<Cardinal>(wait * 2, TThreadPool::RetiredMaxWait);
            }
            --pool->fRetiredWorkerThreadCount;
            if (!end) {
                lastWork = Tick();
                continue;
            }
        }
        // Step 6.
        if (TryEnd(idleCounted)) break;
        lastWork = Tick();
    }
    // Cleared before the finalize procedures: if one of them queues an item, it must go to the
    // global queue, because nobody looks into this worker's queue any more.
    tCurrentWorkerThread = nullptr;
    RunThreadFinalizeProcs();
    --gRunningThreads;
}

// Considers retiring after an item when load is high. It needs more than twice the minimum of busy
// workers (at least 5 for a minimum of 2), an average load above MaxCPUUsage and a pause since the
// last attempt.
bool TQueueWorkerThread::SuspendWork() {
    TThreadPool* pool = fThreadPool;
    const Integer busy = pool->fWorkerThreadCount.load() - pool->fIdleWorkerThreadCount.load();
    if (fThreadSuspended.Get() != 0 || busy <= 2 * pool->fMinLimitWorkerThreadCount.load() ||
        pool->fAverageCPUUsage.load() <= TThreadPool::MaxCPUUsage ||
        Tick() - fLastSuspendTick.Get() <= static_cast<UInt64>(TThreadPool::SuspendInterval))
        return false;
    // The worker that turns the flag from 0 to 1 goes on, and gives it back below; others return
    // to work.
    if (!fThreadSuspended.CompareExchange(1, 0)) return false;
    bool retire = false;
    try {
        const Integer before = pool->fCurrentCPUUsage.load();
        Sleep(TThreadPool::SuspendTime);
        // A fall of more than 4 points keeps the worker: from 97 to 92 it stays, from 97 to 93 it
        // retires.
        retire = !(before - pool->fCurrentCPUUsage.load() > 4);
    } catch (...) {
    }
    fLastSuspendTick.Set(Tick());
    fThreadSuspended.CompareExchange(0, 1);
    return retire;
}

// Takes the worker out of the pool's books. The last worker is refused while requests are counted,
// since nobody would be left to run them. Counts, queue registration and remaining items change
// under one hold of fQueueLock, so that other threads see them agree.
bool TQueueWorkerThread::TryEnd(bool& AIdleCounted) {
    TThreadPool* pool = fThreadPool;
    std::vector<IPtr<IThreadPoolWorkItem>> left;
    {
        std::lock_guard<std::mutex> g(pool->fQueueLock);
        if (pool->fWorkerThreadCount.load() == 1) {
            if (pool->fQueuedRequestCount.load() > 0) return false;
            // Bit 2 marks that the last worker ended with nothing queued; the next queued item
            // clears it in EnsureMonitorThread.
            if (!pool->fShutdown) pool->fMonitorThreadStatus.fetch_or(2);
        }
        left = fWorkQueue.ExtractAll();
        // they are counted already; queueing them again counts them anew
        pool->fQueuedRequestCount -= static_cast<Integer>(left.size());
        --pool->fWorkerThreadCount;
        if (AIdleCounted) {
            AIdleCounted = false;
            --pool->fIdleWorkerThreadCount;
        }
        pool->fQueues.Remove(fQueueIndex);
        fQueueIndex = -1;
    }
    // Each item is in the global queue before queueing can fail (no thread to be had for the pool or its
    // monitor): the worker still ends its own way, and the thread-end procedures still run.
    for (const auto& i : left) {
        try {
            // Sent to the global queue, as this worker's own has just been unregistered.
            pool->DoQueueWorkItem(i, false);
        } catch (...) {
        }
    }
    // From here on the thread no longer touches the pool's lock: whoever joins it may hold that lock.
    // It leaves the thread list and joins the ended ones in one step: a shutdown that found it in neither
    // would neither join nor free it, and it would then write into a pool that is gone.
    std::lock_guard<std::mutex> g(pool->fQueueLock);
    pool->fThreads.erase(std::remove(pool->fThreads.begin(), pool->fThreads.end(), this), pool->fThreads.end());
    // Must come after the items are queued again: DoQueueWorkItem joins whatever is in fEnded, and
    // this thread would wait for itself.
    pool->fEnded.push_back(this);
    pool->fQueueCond.notify_all(); // the destroying pool waits for its workers to end
    return true;
}

// --- TThreadPool ---------------------------------------------------------------------------------------------

void TThreadPool::DefaultLimits(Integer AProcessorCount, Integer& AMin, Integer& AMax) {
    // With 4 processors the limits are 2 and 8, with 16 they are 4 and 32.
    AMin = AProcessorCount > 7 ? AProcessorCount / 4 : 2;
    AMax = 2 * AProcessorCount;
}

TThreadPool::TThreadPool() {
    Integer mn, mx;
    // hardware_concurrency may return 0 when the number is unknown.
    DefaultLimits(static_cast<Integer>(std::max(1u, std::thread::hardware_concurrency())), mn, mx);
    fMinLimitWorkerThreadCount = mn;
    fMaxLimitWorkerThreadCount = mx;
}

TThreadPool::~TThreadPool() {
    // An exception must not leave a destructor, so it is only logged.
    try {
        Shutdown();
    } catch (const std::exception& E) {
        QRLSystem::ODSD(FromUtf8(E.what()));
    }
}

// Lets queued work finish, then joins the workers and last the monitor, so that no pool thread is
// running on return, except when the process is ending. A worker of this pool must not call it:
// its own entry would stay in fThreads and the loop would not finish.
void TThreadPool::Shutdown() {
    {
        std::lock_guard<std::mutex> g(fQueueLock);
        fShutdown = true;
    }
    {
        std::lock_guard<std::mutex> g(fMonitorLock);
        // Notified under the monitor's lock, so the wake-up cannot fall between the monitor's test
        // of fShutdown and its wait.
        fMonitorCond.notify_all();
    }
    if (gProcessEnding) {
        // The process goes away with its threads; nothing may wait for them now.
        std::lock_guard<std::mutex> g(fQueueLock);
        // Destroying a std::thread that is still joinable terminates the program, hence the
        // detach. The worker objects are not freed, because their threads may still be using them.
        for (TQueueWorkerThread* t : fThreads)
            if (t->fThread.joinable()) t->fThread.detach();
        fThreads.clear();
        fWorkerThreadCount = 0;
        std::lock_guard<std::mutex> m(fMonitorLock);
        if (fMonitorThread.joinable()) fMonitorThread.detach();
        return;
    }
    fRetiredThreadWakeEvent.SetAll();
    // A worker may be waiting for a call on the main thread: the main thread runs those calls while it waits
    // for the workers, as the platform's wait for a thread does there.
    const bool onMainThread = GetCurrentThreadId() == MainThreadID();
    for (;;) {
        std::vector<TQueueWorkerThread*> ended;
        {
            std::unique_lock<std::mutex> lk(fQueueLock);
            fQueueCond.notify_all();
            if (fEnded.empty() && !fThreads.empty())
                fQueueCond.wait_for(lk, std::chrono::milliseconds(onMainThread ? 5 : 250),
                                    [&] { return !fEnded.empty(); });
            ended.swap(fEnded);
            if (ended.empty() && fThreads.empty()) break;
        }
        // Joined outside fQueueLock, which the other workers need in order to end.
        JoinEndedThreads(ended);
        if (onMainThread) {
            CheckSynchronize(Cardinal(0));
            static_cast<bool (*)()>(&CheckSynchronize)();
        }
    }
    QX_ASSERT(fWorkerThreadCount.load() == 0);
    for (;;) {
        std::unique_lock<std::mutex> lk(fMonitorLock);
        // only the monitor's own flag matters here: a worker may still mark "ended idle" meanwhile
        if ((fMonitorThreadStatus.load() & 1) == 0) break;
        fMonitorCond.notify_all();
        lk.unlock();
        Sleep(5);
    }
    // With bit 1 clear the monitor is past its timed sleeps, which take this same lock, so it can
    // be joined while the lock is held.
    std::lock_guard<std::mutex> g(fMonitorLock);
    if (fMonitorThread.joinable()) fMonitorThread.join();
}

// Callers swap the list out of fEnded under fQueueLock, so a thread object reaches one caller and
// is joined and freed once. Call it without holding that lock.
void TThreadPool::JoinEndedThreads(std::vector<TQueueWorkerThread*>& AEnded) {
    for (TQueueWorkerThread* t : AEnded) {
        t->fRunningEvent.WaitFor();
        if (t->fThread.joinable()) t->fThread.join();
        delete t;
    }
    AEnded.clear();
}

IPtr<IControlFlag> TThreadPool::NewControlFlag() { return MakeIntf<IControlFlag, TControlFlag>(); }

bool TThreadPool::SetMaxWorkerThreads(Integer Value) {
    // A refused value leaves the limit as it was. A new one starts or stops no thread by itself;
    // it counts from the next queuing or monitor sample on. The minimum below may also be 0.
    if (Value <= 0) return false;
    fMaxLimitWorkerThreadCount.store(Value);
    return true;
}

bool TThreadPool::SetMinWorkerThreads(Integer Value) {
    if (Value < 0) return false;
    fMinLimitWorkerThreadCount.store(Value);
    return true;
}

void TThreadPool::QueueWorkItem(TObject* Sender, const TNotifyEvent& WorkerEvent, const IPtr<IControlFlag>& AControlFlag) {
    TWorkerData* d = TWorkerData::New(AControlFlag ? AControlFlag : NewControlFlag());
    IPtr<IThreadPoolWorkItem> item(static_cast<IThreadPoolWorkItem*>(d));
    // Filled in before queuing, since a worker may run the item at once.
    d->fSender = Sender;
    d->fWorkerEvent = WorkerEvent;
    DoQueueWorkItem(item, true);
}

void TThreadPool::QueueWorkItem(const std::function<void()>& WorkerEvent, const IPtr<IControlFlag>& AControlFlag) {
    TWorkerData* d = TWorkerData::New(AControlFlag ? AControlFlag : NewControlFlag());
    IPtr<IThreadPoolWorkItem> item(static_cast<IThreadPoolWorkItem*>(d));
    d->fProc = WorkerEvent;
    DoQueueWorkItem(item, true);
}

void TThreadPool::QueueWorkItem(const IPtr<IThreadPoolWorkItem>& AItem, bool AUseLocalQueue) {
    // Here the caller supplies the item, which must not be null; it brings its own ShouldExecute
    // rule.
    QX_ASSERT(static_cast<bool>(AItem));
    DoQueueWorkItem(AItem, AUseLocalQueue);
}

// Queues the item, then grows the pool or wakes an idle worker. If a thread cannot be started the
// exception reaches the caller, but the item is already queued and counted.
void TThreadPool::DoQueueWorkItem(const IPtr<IThreadPoolWorkItem>& AItem, bool AUseLocalQueue) {
    std::vector<TQueueWorkerThread*> ended;
    {
        std::lock_guard<std::mutex> g(fQueueLock);
        // workers that ended on their own are joined here, so that a long-lived pool keeps no finished threads
        ended.swap(fEnded);
        TQueueWorkerThread* current = tCurrentWorkerThread;
        if (AUseLocalQueue && current && current->fThreadPool == this) current->fWorkQueue.LocalPush(AItem);
        else fQueue.push_back(AItem);
        // Raised under the lock that step 2 of the worker needs to lower it, so even an item
        // stolen at once is counted before it is subtracted.
        ++fQueuedRequestCount;
        // The new item is included: with one idle worker and two requests the pool tries to grow,
        // with two idle workers one is notified.
        if (fIdleWorkerThreadCount.load() < fQueuedRequestCount.load()) GrowPoolLocked();
        else fQueueCond.notify_one();
    }
    JoinEndedThreads(ended);
    EnsureMonitorThread();
}

// The caller holds fQueueLock. Grows when below the minimum, or when requests outnumber idle
// workers and the maximum allows it.
void TThreadPool::GrowPoolLocked() {
    const Integer workers = fWorkerThreadCount.load();
    if (workers < fMinLimitWorkerThreadCount.load() ||
        (fIdleWorkerThreadCount.load() < fQueuedRequestCount.load() && workers < fMaxLimitWorkerThreadCount.load())) {
        // Waking a parked worker is preferred to creating a thread.
        if (fRetiredWorkerThreadCount.load() > 0) {
            fRetiredThreadWakeEvent.Set();
            return;
        }
        while (fWorkerThreadCount.load() < fMinLimitWorkerThreadCount.load() - 1) CreateWorkerThreadLocked();
        // The loop above stops one short of the minimum and this adds the last: with a minimum of
        // 4 and no workers, 3 and then 1. At or above the minimum it is a single new worker.
        CreateWorkerThreadLocked();
    }
}

void TThreadPool::CreateWorkerThreadLocked() {
    // Raised before the thread runs, so that the limit checks and the loop in GrowPoolLocked see
    // the new worker immediately.
    ++fWorkerThreadCount;
    fLastThreadCreationTick = Tick();
    auto* t = new TQueueWorkerThread(this);
    try {
        fThreads.push_back(t);
        t->Start();
    } catch (...) {
        fThreads.pop_back();
        --fWorkerThreadCount;
        delete t;
        throw;
    }
}

bool TThreadPool::TrySteal(TQueueWorkerThread* AThief, IPtr<IThreadPoolWorkItem>& AItem) {
    // The array stays locked for the whole walk, so a worker cannot unregister its queue and be
    // freed while a thief is looking into it. The thief's own queue is passed over.
    fQueues.Lock();
    bool ok = false;
    try {
        for (TWorkStealingQueue* q : fQueues.Current())
            if (q && q != &AThief->fWorkQueue && q->TrySteal(AItem, 0)) {
                ok = true;
                break;
            }
    } catch (...) {
        fQueues.Unlock();
        throw;
    }
    fQueues.Unlock();
    return ok;
}

// Bit 1 of the status means a monitor is running. Called after each queuing, so a monitor that has
// ended is replaced when work arrives.
void TThreadPool::EnsureMonitorThread() {
    Integer status = fMonitorThreadStatus.load();
    // without a monitor (a lone "ended idle" mark left by the last worker counts as none)
    if ((status & 1) == 0) {
        // Of several threads queuing at once, the one that changes the status starts the monitor;
        // the others return.
        if (!fMonitorThreadStatus.compare_exchange_strong(status, 1)) return;
        try {
            std::lock_guard<std::mutex> g(fMonitorLock);
            if (fMonitorThread.joinable()) fMonitorThread.join(); // the previous one has cleared the status
            ++gRunningThreads;
            try {
                fMonitorThread = std::thread([this] { MonitorExecute(); });
            } catch (...) {
                --gRunningThreads;
                throw;
            }
        } catch (...) {
            // Cleared so that the next queuing tries again and Shutdown does not wait for a
            // monitor that never started.
            fMonitorThreadStatus.store(0);
            throw;
        }
    } else if (status & 2) {
        fMonitorThreadStatus.fetch_and(~2);
    }
}

void TThreadPool::MonitorExecute() {
    try {
        const String name = Format(u"Thread Pool Monitor Thread - %s ThreadPool - %p",
                                   {ClassName(), static_cast<const void*>(this)});
        (void)name;
        auto sleep = [this](Integer AMs) {
            std::unique_lock<std::mutex> lk(fMonitorLock);
            // Ends early when a shutdown begins.
            fMonitorCond.wait_for(lk, std::chrono::milliseconds(AMs), [&] { return fShutdown.load(); });
        };
        sleep(MonitorThreadDelay);
        TSystemTimes prev = GetSystemTimes();
        Integer samples[10] = {0};
        Integer sampleCount = 0, sampleIndex = 0;
        Integer countdown = 60;
        for (;;) {
            Integer statusSeen = fMonitorThreadStatus.load();
            if (fShutdown) countdown = -1;
            else {
                sleep(MonitorThreadDelay);
                const TSystemTimes now = GetSystemTimes();
                const Integer usage = CPUUsage(prev, now);
                // Each reading therefore covers just the time since the previous one.
                prev = now;
                fCurrentCPUUsage = usage;
                samples[sampleIndex] = usage;
                sampleIndex = (sampleIndex + 1) % 10;
                if (sampleCount < 10) ++sampleCount;
                Integer sum = 0;
                for (Integer i = 0; i < sampleCount; ++i) sum += samples[i];
                // Average of up to the ten latest samples: 50, 70 and 90 give 70. From the
                // eleventh on, the oldest is overwritten.
                fAverageCPUUsage = sum / sampleCount;
                if (usage < CPUUsageLow) InjectThread();
                statusSeen = fMonitorThreadStatus.load();
                if (fShutdown) countdown = -1;
                else if (statusSeen & 2) countdown = 60;
                else --countdown;
            }
            if (countdown > 0) continue;
            if (countdown < 0) {
                fMonitorThreadStatus.store(0);
                break;
            }
            // Leaves only if the status is still what was read above; if another thread changed it
            // meanwhile, the monitor carries on with a fresh countdown.
            if (fMonitorThreadStatus.compare_exchange_strong(statusSeen, 0)) break;
            countdown = 60;
        }
    } catch (...) {
        // Shutdown waits for bit 1 to clear, so it is cleared after a failure too.
        fMonitorThreadStatus.store(0);
    }
    RunThreadFinalizeProcs();
    --gRunningThreads;
}

// Called by the monitor at low load, when waiting requests suggest that the workers are blocked
// rather than busy. The first test avoids the lock; it is repeated under the lock because the
// counts may have changed.
void TThreadPool::InjectThread() {
    if (fShutdown || fQueuedRequestCount.load() <= 0 || fWorkerThreadCount.load() >= fMaxLimitWorkerThreadCount.load())
        return;
    const Integer previous = fLastQueuedRequestCount;
    const Integer current = fQueuedRequestCount.load();
    fLastQueuedRequestCount = current;
    // A queue shorter than at the last look is being worked off, and a thread created within the
    // last millisecond gets its chance first.
    if (current < previous || Tick() - fLastThreadCreationTick.load() <= 1) return;
    std::lock_guard<std::mutex> g(fQueueLock);
    if (fShutdown || fQueuedRequestCount.load() <= 0 || fWorkerThreadCount.load() >= fMaxLimitWorkerThreadCount.load())
        return;
    // Equal counts mean that all idle workers are parked and none waits on the queue. With 3 idle
    // and 3 retired one is woken; with 3 idle and 2 retired one is already waiting, so nothing is
    // done.
    if (fIdleWorkerThreadCount.load() == fRetiredWorkerThreadCount.load()) {
        if (fRetiredWorkerThreadCount.load() > 0) fRetiredThreadWakeEvent.Set();
        else CreateWorkerThreadLocked();
    }
}

// Null before InitializeThreadPool and after FinalizeThreadPool.
TThreadPool* TThreadPool::Default() { return gDefaultPool.load(); }

// --- Unit ------------------------------------------------------------------------------------------------

void SetThreadPoolWaitsForTests(Cardinal AIdleWait, Cardinal AParkWait) {
    // Zero restores the default. Waits already under way keep their old length.
    gIdleWait = AIdleWait ? AIdleWait : CDefaultIdleWait;
    gParkWait = AParkWait ? AParkWait : CDefaultParkWait;
}

// Covers workers and monitors of all pools, not only the default one.
Integer ThreadPoolRunningThreadCount() { return gRunningThreads.load(); }

namespace {
void FreeThreadPoolUnit() {
    // Taken out of the variable first, so Default no longer returns a pool that is being
    // destroyed. The pool goes before the caches, because its items are recycled into them.
    delete gDefaultPool.exchange(nullptr);
    delete gObjectCaches.exchange(nullptr);
}
void ProcessExitHook() {
    // Set first, so that the pool's destructor detaches its threads instead of waiting for them.
    gProcessEnding = true;
    FreeThreadPoolUnit();
}
} // namespace

// May be called again: existing objects are kept, those released by FinalizeThreadPool are made
// anew, and the exit hook is registered once.
void InitializeThreadPool() {
    gProcessEnding = false;
    if (!gObjectCaches.load()) gObjectCaches = new TObjectCaches;
    if (!gDefaultPool.load()) gDefaultPool = new TThreadPool;
    std::call_once(gExitHookOnce, [] { std::atexit(ProcessExitHook); });
}

void FinalizeThreadPool() { FreeThreadPoolUnit(); }
