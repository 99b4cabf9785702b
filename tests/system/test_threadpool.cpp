// The thread pool: work on real worker threads, control flags, retirement of idle workers, shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "platform/rtl/SysInfo.h"
#include "system/System.Threading.qx.h"
#include "system/Thread.Vars.h"
#include "system/iThreadPoolConfigACe.h"
#include "system/iThreads.h"
#include "platform/vcl/Windows.h"
#include "system/uAppContext.h"

namespace {

// Polls ACond for up to 20 s; the bound is generous, the test passes as soon as the condition holds.
template <class F> bool WaitUntil(F&& ACond) {
    // The steady clock is not moved by changes of the system time. The condition is tested before
    // the deadline, so one that becomes true late still counts as success.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ACond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Supplies the settings that workers look up in the top application context. The maximum age is
// the one value the tests vary; both counts are fixed at 1.
class TFakePoolConfig : public TQxApplicationContextExtension, public IQxThreadPoolConfigACe {
    QX_CLASS(TFakePoolConfig, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxThreadPoolConfigACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    explicit TFakePoolConfig(Cardinal AMaxAge) : fMaxAge(AMaxAge) {}
    Cardinal GetThreadMaxAge() override { return fMaxAge; }
    Integer GetThreadExecutingCount() override { return 1; }
    Integer GetThreadMainCount() override { return 1; }

private:
    Cardinal fMaxAge;
};

// Kept at namespace scope because the thread-end procedure is registered as a plain function and
// cannot capture a local. It is atomic because ending threads increment it.
std::atomic<Integer> gThreadEnds{0};
void CountThreadEnd() {
    if (GetCurrentThreadId() != MainThreadID()) ++gThreadEnds;
}

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before a test makes its pool, so threads already running elsewhere in the process
        // do not count against it.
        fBaseline = ThreadPoolRunningThreadCount();
        CreateTopAppContext();
    }
    void TearDown() override {
        // Done here and not in the test bodies because a failed ASSERT leaves the body early, and
        // shortened waits must not carry over into the next test.
        SetThreadPoolWaitsForTests(0, 0);
        DisposeTopAppContext();
        // Threads may still be winding down at this point, so the count is polled until it is back
        // at the baseline.
        EXPECT_TRUE(WaitUntil([&] { return ThreadPoolRunningThreadCount() == fBaseline; }));
    }
    // Call this before queueing work, since a worker that finds no settings ends. The cast picks
    // the interface base of the new object before it is wrapped as IInterface, which is the
    // pointer that gets registered under that IID.
    void UseMaxAge(Cardinal ASeconds) {
        Supports<IQxApplicationContextInternals>(GetTopAppContext())
            ->RegisterExtension(IQxThreadPoolConfigACe::IID,
                                IPtr<IInterface>(static_cast<IQxThreadPoolConfigACe*>(new TFakePoolConfig(ASeconds))));
    }
    Integer fBaseline = 0;
};

TEST(ThreadPoolLimits, FromTheProcessorCount) {
    struct {
        // In these rows the maximum is twice P. The minimum is 2 up to 8 processors and 4 at 16,
        // which fits a quarter of P with a floor of 2.
        Integer P, Min, Max;
    } cases[] = {{1, 2, 2}, {4, 2, 8}, {7, 2, 14}, {8, 2, 16}, {16, 4, 32}};
    for (const auto& c : cases) {
        // Starting from -1 exposes a limit that DefaultLimits leaves unwritten.
        Integer mn = -1, mx = -1;
        TThreadPool::DefaultLimits(c.P, mn, mx);
        EXPECT_EQ(mn, c.Min) << c.P;
        EXPECT_EQ(mx, c.Max) << c.P;
    }
}

// The maximum must be at least 1, while the minimum may be 0. A refused value returns false and
// leaves the earlier setting in place.
TEST_F(ThreadPoolTest, SettersRefuseWhatTheyMust) {
    TThreadPool pool;
    const Integer max = pool.GetMaxWorkerThreads();
    EXPECT_FALSE(pool.SetMaxWorkerThreads(0));
    EXPECT_FALSE(pool.SetMaxWorkerThreads(-3));
    EXPECT_EQ(pool.GetMaxWorkerThreads(), max);
    EXPECT_TRUE(pool.SetMinWorkerThreads(0));
    EXPECT_EQ(pool.GetMinWorkerThreads(), 0);
    EXPECT_FALSE(pool.SetMinWorkerThreads(-1));
    EXPECT_TRUE(pool.SetMaxWorkerThreads(3));
    EXPECT_EQ(pool.GetMaxWorkerThreads(), 3);
}

TEST_F(ThreadPoolTest, RunsItemsOnWorkerThreads) {
    UseMaxAge(300);
    // These locals are declared outside the pool's scope because items refer to them until the
    // pool has ended. The mutex guards the set; after that scope the main thread reads it without
    // locking.
    std::mutex lock;
    std::set<Cardinal> threads;
    std::atomic<Integer> done{0};
    {
        TThreadPool pool;
        pool.SetMinWorkerThreads(2);
        pool.SetMaxWorkerThreads(4);
        for (int i = 0; i < 200; ++i)
            pool.QueueWorkItem([&] {
                {
                    // The inner block releases the lock before done is raised, so the critical
                    // section covers just the insert.
                    std::lock_guard<std::mutex> g(lock);
                    threads.insert(GetCurrentThreadId());
                }
                ++done;
            });
        // an item that fails does not stop the worker
        pool.QueueWorkItem([] { throw Exception(u"boom"); });
        // The throwing item adds nothing, so the total is exactly the 200 ordinary items. With an
        // age of 300 seconds an idle worker is still there for the lower bound below.
        ASSERT_TRUE(WaitUntil([&] { return done.load() == 200; }));
        EXPECT_LE(pool.WorkerThreadCount(), 4);
        EXPECT_GE(pool.WorkerThreadCount(), 1);
    }
    EXPECT_FALSE(threads.empty());
    // No item ran on the thread that queued it.
    EXPECT_EQ(threads.count(GetCurrentThreadId()), 0u);
}

TEST_F(ThreadPoolTest, NotifyEventGetsItsSender) {
    UseMaxAge(300);
    struct TReceiver : TObject {
        // Null means not called yet, so the first non-null value doubles as the signal the test
        // waits for.
        std::atomic<TObject*> seen{nullptr};
        void Handle(TObject* ASender) { seen = ASender; }
    } receiver;
    TObject sender;
    {
        TThreadPool pool;
        pool.QueueWorkItem(&sender, TNotifyEvent(&receiver, &TReceiver::Handle));
        ASSERT_TRUE(WaitUntil([&] { return receiver.seen.load() != nullptr; }));
    }
    EXPECT_EQ(receiver.seen.load(), &sender);
}

TEST_F(ThreadPoolTest, ItemsSharingAControlFlagRunOnce) {
    UseMaxAge(300);
    // Twenty fresh pools give the two items different chances to race for the flag.
    for (int round = 0; round < 20; ++round) {
        std::atomic<Integer> runs{0};
        {
            TThreadPool pool;
            IPtr<IControlFlag> flag = TThreadPool::NewControlFlag();
            // A new flag reads -1 before any item has touched it.
            EXPECT_EQ(flag->Value(), -1);
            pool.QueueWorkItem([&] { ++runs; }, flag);
            pool.QueueWorkItem([&] { ++runs; }, flag);
        } // the pool's end waits for both items
        EXPECT_EQ(runs.load(), 1);
    }
}

TEST_F(ThreadPoolTest, ShutdownFinishesQueuedWorkAndLeavesNoThread) {
    UseMaxAge(300);
    std::atomic<Integer> done{0};
    {
        TThreadPool pool;
        pool.SetMinWorkerThreads(1);
        pool.SetMaxWorkerThreads(2);
        for (int i = 0; i < 100; ++i)
            pool.QueueWorkItem([&] {
                // 100 items of at least 200 microseconds on at most two workers need 10
                // milliseconds or more, so work is normally still queued when the pool's scope
                // ends.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++done;
            });
        // items queued from inside a worker go to its own queue and are not lost either
        pool.QueueWorkItem([&] {
            // These items may be queued while the pool is already shutting down, and they must
            // still run.
            for (int i = 0; i < 20; ++i) pool.QueueWorkItem([&] { ++done; });
            ++done;
        });
    }
    // 100 slow items, 20 nested ones and the item that queued them make 121.
    EXPECT_EQ(done.load(), 121);
    EXPECT_TRUE(WaitUntil([&] { return ThreadPoolRunningThreadCount() == fBaseline; }));
}

// A pool freed on the main thread while a worker waits for a call on the main thread (the framework's and the
// dialogs' way) runs that call while it waits, instead of waiting for each other for ever. Should the pool
// hang, a rescuer takes the main thread's part after 20 s so that the test fails instead of hanging.
TEST_F(ThreadPoolTest, FreedOnTheMainThreadItRunsTheCallsItsWorkersWaitFor) {
    UseMaxAge(300);
    InitializeThreads();
    // The first round waits through QRLThreadHelper, the second through SynchronizeCall, so both
    // routes to the main thread are covered.
    for (const bool framework : {true, false}) {
        std::atomic<bool> started{false}, freed{false}, rescued{false};
        std::atomic<Integer> result{0};
        std::thread rescuer([&] {
            if (WaitUntil([&] { return freed.load(); })) return;
            rescued = true;
            // By taking over the main thread's identity the rescuer may run the pending calls
            // itself, which lets the stuck worker finish and the pool's end return.
            SetMainThreadID(GetCurrentThreadId());
            while (!freed) {
                CheckSynchronize(Cardinal(10));
                // The cast selects the overload without arguments. Both overloads are called
                // because either round may be the one that hangs.
                static_cast<bool (*)()>(&CheckSynchronize)();
            }
        });
        {
            TThreadPool pool;
            pool.QueueWorkItem([&] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the main thread is freeing the pool
                if (framework)
                    result = QRLThreadHelper::CallOnMainThread<Integer>([] { return 5; });
                else
                    SynchronizeCall([&] { result = 5; });
            });
            // This is an EXPECT on purpose: an ASSERT would return while rescuer is still
            // joinable, and destroying a joinable std::thread terminates the process.
            EXPECT_TRUE(WaitUntil([&] { return started.load(); }));
        }
        // Set only after the pool's scope has closed, and before the join; in the other order the
        // join would sit out the full 20 seconds.
        freed = true;
        rescuer.join();
        EXPECT_FALSE(rescued) << framework;
        EXPECT_EQ(result.load(), 5) << framework;
        // Takes the identity back in case the rescuer had claimed it, so the next round starts
        // with the right main thread.
        SetMainThreadID(GetCurrentThreadId());
    }
    FinalizeThreads();
    SetMainThreadID(0);
}

TEST_F(ThreadPoolTest, IdleWorkerRetiresAfterTheMaximumAgeAndRunsTheThreadEndProcedures) {
    // With an age of 0 a worker is due to retire as soon as it is idle, and the short waits let it
    // notice quickly.
    UseMaxAge(0);
    SetThreadPoolWaitsForTests(20, 20);
    RegisterThreadFinalizeProc(CountThreadEnd);
    gThreadEnds = 0;
    {
        TThreadPool pool;
        pool.SetMinWorkerThreads(1);
        std::atomic<bool> ran{false};
        pool.QueueWorkItem([&] { ran = true; });
        ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
        // The count drops to 0 although the minimum is 1, so the minimum does not keep an idle
        // worker alive.
        ASSERT_TRUE(WaitUntil([&] { return pool.WorkerThreadCount() == 0; }));
        EXPECT_EQ(pool.IdleWorkerThreadCount(), 0);
        EXPECT_EQ(pool.RetiredWorkerThreadCount(), 0);
        // Waited for separately, because a worker count of 0 does not prove that the thread-end
        // procedures have run.
        EXPECT_TRUE(WaitUntil([&] { return gThreadEnds.load() >= 1; }));

        // the pool starts a new worker for new work
        std::atomic<bool> again{false};
        pool.QueueWorkItem([&] { again = true; });
        EXPECT_TRUE(WaitUntil([&] { return again.load(); }));
    }
    // Unregistered after the pool's scope, so the procedure is still in place while the second
    // worker ends.
    UnregisterThreadFinalizeProc(CountThreadEnd);
}

TEST_F(ThreadPoolTest, WorkerWithoutConfigurationEndsCleanly) {
    // no thread-pool settings in the top context: the worker cannot learn its age and ends
    SetThreadPoolWaitsForTests(20, 20);
    TThreadPool pool;
    pool.SetMinWorkerThreads(1);
    std::atomic<bool> ran{false};
    pool.QueueWorkItem([&] { ran = true; });
    // The queued item runs even though the settings are missing; only the worker's stay is cut
    // short.
    ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(WaitUntil([&] { return pool.WorkerThreadCount() == 0; }));
}

TEST(WorkStealingQueue, LocalLifoStealFifoAndGrowth) {
    struct TItem : TInterfacedObject, IThreadPoolWorkItem {
        QX_INTERFACES(TInterfacedObject, IThreadPoolWorkItem)
    public:
        explicit TItem(int AN) : N(AN) {}
        bool ShouldExecute() override { return true; }
        void ExecuteWork() override {}
        int N;
    };
    TWorkStealingQueue q;
    std::vector<IPtr<IThreadPoolWorkItem>> items;
    for (int i = 0; i < 100; ++i) {
        // The vector keeps a reference to each item, so the pointer comparisons below stay valid
        // after the queue lets an item go.
        items.emplace_back(static_cast<IThreadPoolWorkItem*>(new TItem(i)));
        q.LocalPush(items.back());
    }
    EXPECT_EQ(q.Count(), 100);
    // Takes an item out of the middle, so both ends are still untouched for the steal and the pop
    // that follow.
    EXPECT_TRUE(q.Remove(items[50]));
    IPtr<IThreadPoolWorkItem> it;
    ASSERT_TRUE(q.TrySteal(it));
    // Stealing takes the oldest item, 0, while the local pop below takes the newest, 99.
    EXPECT_EQ(it.get(), items[0].get());
    ASSERT_TRUE(q.LocalPop(it));
    EXPECT_EQ(it.get(), items[99].get());
    // Starts at 2 for the item stolen and the one popped. The loop adds 97 more, giving 99; had
    // the removed item come out again, the total would be 100.
    int n = 2;
    while (q.LocalPop(it)) ++n;
    EXPECT_EQ(n, 99); // 100 pushed, one removed
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace
