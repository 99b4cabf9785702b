// The thread-pool service: pools per owner and type, counting and cancelling tasks, shutting down.
#include <gtest/gtest.h>

#include "system/iThreadPoolConfigACe.h"
#include "system/uThreadPoolACe.h"

namespace {

// The two counts differ on purpose, so a pool's size shows which setting it was built from.
class TPoolConfig : public TQxApplicationContextExtension, public IQxThreadPoolConfigACe {
    QX_CLASS(TPoolConfig, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxThreadPoolConfigACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    Cardinal GetThreadMaxAge() override { return 300; }
    Integer GetThreadExecutingCount() override { return 2; }
    Integer GetThreadMainCount() override { return 3; }
};

// A task that does no work and just records what the service did to it. Status is public so that a
// test can put the task into a state, such as Running or Completed, that would otherwise need a
// real run.
class TFakeTask : public TInterfacedObject, public ITask, public IQxTaskIdentification, public IQxTaskThreadPoolType {
    QX_CLASS(TFakeTask, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, ITask, IQxTaskIdentification, IQxTaskThreadPoolType)
public:
    TFakeTask(String AContext, String ATaskId, TQxThreadPoolType AType)
        : fContext(std::move(AContext)), fTaskId(std::move(ATaskId)), fType(AType) {}
    bool ShouldExecute() override { return true; }
    void ExecuteWork() override {}
    // Queues nothing; the changed status is the trace by which a test sees that the service
    // started the task.
    void Start() override { Status = TTaskStatus::WaitingToRun; }
    // Overwrites whatever status is there, so a Completed task that stays Completed shows that the
    // service did not call Cancel.
    void Cancel() override { Status = TTaskStatus::Canceled; }
    TTaskStatus GetStatus() override { return Status; }
    String GetName() override { return u"fake"; }
    String GetContextIdentification() override { return fContext; }
    String GetTaskIdentification() override { return fTaskId; }
    Byte GetThreadPoolType() override { return fType; }

    TTaskStatus Status = TTaskStatus::Created;

private:
    String fContext, fTaskId;
    TQxThreadPoolType fType;
};

class ThreadPoolACeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* internals = Supports<IQxApplicationContextInternals>(fCtx).get();
        internals->RegisterExtension(IQxThreadPoolACe::IID,
                                     IPtr<IInterface>(static_cast<IQxThreadPoolACe*>(new TQxThreadPoolACe)));
        // WithConfig is virtual and is asked here, not in a constructor, so the derived fixture's
        // answer takes effect.
        if (WithConfig())
            internals->RegisterExtension(IQxThreadPoolConfigACe::IID,
                                         IPtr<IInterface>(static_cast<IQxThreadPoolConfigACe*>(new TPoolConfig)));
        fService = AppContextGet<IQxThreadPoolACe>(fCtx);
    }
    void TearDown() override {
        // The fixture lets go of the service before disposing of the context that holds it.
        fService = nullptr;
        Supports<IQxDisposable>(fCtx)->Dispose();
    }
    virtual bool WithConfig() const { return true; }
    // Returns a raw pointer for reading Status. The reference in fKeep keeps it valid until the
    // fixture is destroyed, even after the service has removed the task.
    TFakeTask* Add(const String& AContext, const String& ATaskId, TQxThreadPoolType AType) {
        auto* t = new TFakeTask(AContext, ATaskId, AType);
        fKeep.emplace_back(static_cast<ITask*>(t));
        fService->AddAndStart(fKeep.back());
        return t;
    }

    IPtr<IQxApplicationContext> fCtx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    IPtr<IQxThreadPoolACe> fService;
    std::vector<IPtr<ITask>> fKeep; // the tests look at tasks the service may have let go
};

TEST_F(ThreadPoolACeTest, OnePoolPerContextAndTypeSizedFromTheConfiguration) {
    TThreadPool* a = fService->GetThreadPool(u"ctx1", ptMain);
    ASSERT_NE(a, nullptr);
    // Context and type together form the key: the same pair gives the same pool, and changing
    // either one gives another.
    EXPECT_EQ(fService->GetThreadPool(u"ctx1", ptMain), a);
    TThreadPool* b = fService->GetThreadPool(u"ctx2", ptMain);
    TThreadPool* c = fService->GetThreadPool(u"ctx1", ptExecuting);
    EXPECT_NE(b, a);
    EXPECT_NE(c, a);
    EXPECT_EQ(a->GetMinWorkerThreads(), 3);
    EXPECT_EQ(a->GetMaxWorkerThreads(), 3);
    EXPECT_EQ(c->GetMinWorkerThreads(), 2);
    EXPECT_EQ(c->GetMaxWorkerThreads(), 2);
    // 7 is outside the known types and is refused by an assertion instead of getting a pool of its
    // own.
    EXPECT_THROW(fService->GetThreadPool(u"ctx1", static_cast<TQxThreadPoolType>(7)), EAssertionFailed);

    // the pools work and are freed by ShutDown
    std::atomic<int> done{0};
    a->QueueWorkItem([&] { ++done; });
    fService->ShutDown();
    // Read straight after ShutDown without polling, because ShutDown returns only when the queued
    // item has run.
    EXPECT_EQ(done.load(), 1);
    // After shutdown the answer is null; no new pool is made on demand.
    EXPECT_EQ(fService->GetThreadPool(u"ctx1", ptMain), nullptr);
    fService->ShutDown(); // a second call does nothing
}

TEST_F(ThreadPoolACeTest, CountsTasksThatAreNotCancelled) {
    TFakeTask* started = Add(u"c", u"job", ptMain);
    TFakeTask* completed = Add(u"c", u"job", ptExecuting);
    TFakeTask* cancelled = Add(u"c", u"job", ptMain);
    TFakeTask* failed = Add(u"c", u"job", ptMain);
    Add(u"c", u"", ptMain);
    Add(u"other", u"job", ptMain);
    EXPECT_EQ(started->Status, TTaskStatus::WaitingToRun);
    // The states are set after Add because starting a task overwrites its status. The service has
    // to read them at the time of counting.
    completed->Status = TTaskStatus::Completed;
    cancelled->Status = TTaskStatus::Canceled;
    failed->Status = TTaskStatus::Exception;

    // An empty type set means no filter. Of the four "job" tasks in "c", the started and the
    // completed one count; the cancelled and the failed one do not.
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"c", u"job", {}), 2);
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"c", u"job", {ptMain}), 1);
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"c", u"job", {ptExecuting}), 1);
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"c", u"", {}), 1); // empty matches only empty
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"nobody", u"job", {}), 0);

    // Removal leaves only the completed task, so the count falls from 2 to 1.
    fService->Remove(IPtr<ITask>(static_cast<ITask*>(started)));
    EXPECT_EQ(started->Status, TTaskStatus::WaitingToRun); // removing does not cancel
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"c", u"job", {}), 1);
}

TEST_F(ThreadPoolACeTest, ClearTasksCancelsWaitingAndRunningTasks) {
    TFakeTask* a1 = Add(u"a", u"x", ptMain);
    TFakeTask* a2 = Add(u"a", u"y", ptExecuting);
    TFakeTask* a3 = Add(u"a", u"x", ptMain);
    TFakeTask* b1 = Add(u"b", u"z", ptMain);
    a3->Status = TTaskStatus::Completed;
    b1->Status = TTaskStatus::Running;

    // a1 matches and is waiting, so it is cancelled. a2 has another identification, a3 is already
    // completed and b1 belongs to another context.
    fService->ClearTasks(u"a", u"x", {});
    EXPECT_EQ(a1->Status, TTaskStatus::Canceled);
    EXPECT_EQ(a2->Status, TTaskStatus::WaitingToRun);
    EXPECT_EQ(a3->Status, TTaskStatus::Completed); // only waiting and running tasks are cancelled
    EXPECT_EQ(b1->Status, TTaskStatus::Running);

    // a2 was added as ptExecuting, so a filter of ptMain passes it by.
    fService->ClearTasks(u"a", u"", {ptMain});
    EXPECT_EQ(a2->Status, TTaskStatus::WaitingToRun);

    // a blank context clears every context and ignores the task identification
    fService->ClearTasks(u"  ", u"nothing matches this", {});
    // b1 was Running and a2 waiting, in two different contexts, and both end up cancelled by the
    // one call.
    EXPECT_EQ(a2->Status, TTaskStatus::Canceled);
    EXPECT_EQ(b1->Status, TTaskStatus::Canceled);
}

TEST_F(ThreadPoolACeTest, AfterShutDownNothingIsKept) {
    TFakeTask* t = Add(u"a", u"x", ptMain);
    fService->ShutDown();
    // Shutting down cancels a task that is still waiting and also forgets it, so the count below
    // is 0.
    EXPECT_EQ(t->Status, TTaskStatus::Canceled);
    EXPECT_EQ(fService->GetNotCanceledTasksCount(u"a", u"x", {}), 0);
    auto* late = new TFakeTask(u"a", u"x", ptMain);
    // The test holds its own reference, because the service is not expected to keep a task that
    // arrives after shutdown.
    IPtr<ITask> keep(static_cast<ITask*>(late));
    fService->AddAndStart(keep);
    EXPECT_EQ(late->Status, TTaskStatus::Created); // not started
    EXPECT_EQ(fService->GetThreadPool(u"a", ptMain), nullptr);
}

// Runs the same fixture with the pool service registered but its settings left out.
class ThreadPoolACeWithoutConfigTest : public ThreadPoolACeTest {
protected:
    bool WithConfig() const override { return false; }
};

// The service itself can be obtained without settings, as SetUp shows; they are needed once a pool
// has to be made. The message is compared in full, including the name of the absent interface.
TEST_F(ThreadPoolACeWithoutConfigTest, NewPoolNeedsTheConfiguration) {
    try {
        fService->GetThreadPool(u"a", ptMain);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Aplikačný kontext neimplementuje interface IQxThreadPoolConfigACe");
    }
}

} // namespace
