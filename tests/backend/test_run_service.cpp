// Run: commands and operations handed to the backend service of an application context or object space.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "RunTestSupport.h"
#include "business/BusinessStubs.h"
#include "platform/rtl/Survival.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "system/Thread.Vars.h"

using namespace backend_test;
using namespace Core::Types;

namespace {

// Hands back the value it was given, so a test can tell from the answer which command produced it.
// The value is its whole state, and Serialize and Deserialize must stay a matching pair for it to
// survive the wire.
class TRunEchoCmd : public TCmdOf<ICmd> {
    QX_CLASS(TRunEchoCmd, TCmd)
public:
    static IPtr<ICmd> New(const Variant& AValue) {
        auto* c = new TRunEchoCmd();
        // The reference is taken before the value is set, so the object already has an owner if
        // copying the Variant throws. The raw pointer stays in use because fValue cannot be
        // reached through ICmd.
        IPtr<ICmd> r(static_cast<ICmd*>(c));
        c->fValue = AValue;
        return r;
    }
    IPtr<IMsg> Run(const IPtr<IContext>&) override { return TValueMsg::New(fValue); }
    void Serialize(const IPtr<IQxTCPWriter>& W) override { W->WriteOleVariant(fValue); }
    void Deserialize(const IPtr<IQxTCPReader>& R) override { fValue = R->ReadOleVariant(); }

private:
    Variant fValue;
};

// Fails on each run with TError. It carries no state, so it needs no serialization of its own.
class TRunFailCmd : public TCmdOf<ICmd> {
    QX_CLASS(TRunFailCmd, TCmd)
public:
    static IPtr<ICmd> New() { return IPtr<ICmd>(static_cast<ICmd*>(new TRunFailCmd())); }
    IPtr<IMsg> Run(const IPtr<IContext>&) override { throw TError(u"Príkaz zlyhal"); }
};

// Several tests call this in one process, so registering the same classes again has to be
// harmless.
void RegisterRunCommands() { TCmd::Register({CmdClassOf<TRunEchoCmd>(), CmdClassOf<TRunFailCmd>()}); }

// A message of another kind, or none, is recorded as a test failure and gives Unassigned. EXPECT
// is used because the fatal ASSERT form cannot stand in a function that returns a value.
Variant ValueOf(const IPtr<IMsg>& M) {
    IPtr<IValueMsg> v = Supports<IValueMsg>(M);
    EXPECT_TRUE(v);
    return v ? v->Value() : Unassigned();
}

// The handler keeps a reference to AOut, so the vector must outlive the run of the operation.
// Since handlers append, the order of values in AOut shows the order in which the handlers ran.
TOp<TVoid> Into(std::vector<Variant>& AOut, const Variant& AValue) {
    return Op::FromCmd<TVoid>(TRunEchoCmd::New(AValue), [&AOut](IPtr<IMsg> M) {
        AOut.push_back(ValueOf(M));
        return TVoid{};
    });
}

// The backend profiler's calls, in order.
class TRecordingProfiler : public TInterfacedObject, public IQxProfiler {
    QX_CLASS(TRecordingProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfiler)
public:
    // Entries read like "enter Run.TRunFailCmd", so one list shows both the names and the nesting.
    // The overloads that take an Integer record nothing and would leave no trace in Calls.
    void EnterProc(const String& C, const String& M, const IPtr<IQxMethodData>&) override { Calls.push_back(u"enter " + C + u"." + M); }
    void EnterProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    void ExitProc(const String& C, const String& M, const IPtr<IQxMethodData>&) override { Calls.push_back(u"exit " + C + u"." + M); }
    void ExitProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    bool GetEnabled() override { return true; }
    String GetArea() override { return u"Backend"; }
    IPtr<IQxMethodData> NewMethodData(const std::vector<String>&, TVarRecs) override { return nullptr; }
    IPtr<IQxProfilerOwner> GetOwner() override { return nullptr; }
    std::vector<String> Calls;
};

// A context extension that offers the given profiler for the backend and null for each other area,
// so the recorded calls can come from the backend service alone.
class TBackendProfilerACe : public TInterfacedObject, public IQxProfilerACe {
    QX_CLASS(TBackendProfilerACe, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerACe, IQxApplicationContextExtension)
public:
    explicit TBackendProfilerACe(const IPtr<IQxProfiler>& P) : fBackend(P) {}
    void Lock() override {}
    void Unlock() override {}
    IPtr<IQxProfiler> GetBOProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetPSAProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetSCRProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetTCPProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetRollProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetPCHProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetSRVProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetALAProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetSITEProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetSGProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetEProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetUFProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetStoreClosingProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetRestoreConnectionProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetUpdateConnectionProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetFrameProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetShellProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetCRPProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetSCMProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetUserInteractionProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetAutoServerTaskProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetServiceManagerProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetCPNTProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetDataSetProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetDataProtectionProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetDynamicSQLProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetCacheProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetWebAPIProfiler() override { return nullptr; }
    IPtr<IQxProfiler> GetBackendProfiler() override { return fBackend; }

private:
    IPtr<IQxProfiler> fBackend;
};

// Keeps its own copy of the item and hands out copies, so the connection stays the same however
// often it is asked for.
class TConnectionItemOf : public TInterfacedObject, public IConnectionItem {
    QX_CLASS(TConnectionItemOf, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IConnectionItem)
public:
    explicit TConnectionItemOf(const TSessionConnectionItem& AItem) : fItem(AItem) {}
    TSessionConnectionItem GetSessionConnectionItem() override { return fItem; }

private:
    TSessionConnectionItem fItem;
};

// Answers the two questions these tests need from an object space, which context it belongs to and
// which connection it uses. The rest is inherited from the stub.
class TRunObjectSpace : public StubObjectSpace {
    QX_CLASS(TRunObjectSpace, StubObjectSpace)
public:
    TRunObjectSpace(const IPtr<IQxApplicationContext>& AContext, const TSessionConnectionItem& AItem)
        : fContext(AContext), fConnection(new TConnectionItemOf(AItem)) {}
    IPtr<IConnectionItem> GetConnection() override { return fConnection; }
    IPtr<IQxApplicationContext> GetAppContext() override { return fContext; }

private:
    IPtr<IQxApplicationContext> fContext;
    IPtr<IConnectionItem> fConnection;
};

TSessionConnectionItem SessionItem() {
    TSessionConnectionItem item = TSessionConnectionItem::Create(CreateGUID(), false, u"heslo", u"klient", false);
    // A fresh session ID lets the test recognise this very item when it arrives at the service.
    item.SessionID = CreateGUID();
    return item;
}

} // namespace

// A null command gives a null message instead of an exception, and it does so before a service is
// looked for: all three counters stay at zero.
TEST(RunService, MissingCommandTouchesNeitherPoolNorFactory) {
    RunHost h;
    EXPECT_FALSE(Run::Cmd(h.Context, NoConnection, IPtr<ICmd>()));
    EXPECT_EQ(h.Pool->Acquired, 0);
    EXPECT_EQ(h.Pool->Released, 0);
    EXPECT_EQ(h.Created, 0);
}

TEST(RunService, EmptyPoolCreatesServiceThenPooledOneIsReused) {
    RunHost h;
    EXPECT_EQ(ValueOf(Run::Cmd(h.Context, NoConnection, TRunEchoCmd::New(7))).AsInteger(), 7);
    EXPECT_EQ(h.Created, 1);
    EXPECT_EQ(h.Pool->Released, 1);
    // Both sides are compared as IService pointers, because the object's address can differ
    // between its base classes.
    EXPECT_EQ(h.Pool->LastReleased.get(), static_cast<IService*>(h.Service.get()));
    // the released service is idle in the pool now: no second component
    EXPECT_EQ(ValueOf(Run::Cmd(h.Context, NoConnection, TRunEchoCmd::New(u"b"))).AsString(), u"b");
    EXPECT_EQ(h.Created, 1);
    // The first request counts as well, although it found no idle service: two commands make two
    // requests and two releases, but one created service.
    EXPECT_EQ(h.Pool->Acquired, 2);
    EXPECT_EQ(h.Pool->Released, 2);
}

// The exception must reach the caller as TError, yet the service still goes back to the pool and
// the profiler still gets its exit call. A missed release would cost one service for each failed
// command.
TEST(RunService, FailingCommandReleasesServiceAndClosesProfilerBracket) {
    RunHost h;
    // The test keeps its own reference, so the recorded calls can be read while the extension
    // shares the same object.
    IPtr<TRecordingProfiler> profiler(new TRecordingProfiler());
    Supports<IQxApplicationContextInternals>(h.Context)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TBackendProfilerACe(IPtr<IQxProfiler>(profiler.get())))));
    EXPECT_THROW(Run::Cmd(h.Context, NoConnection, TRunFailCmd::New()), TError);
    EXPECT_EQ(h.Pool->Released, 1);
    EXPECT_EQ(profiler->Calls, (std::vector<String>{u"enter Run.TRunFailCmd", u"exit Run.TRunFailCmd"}));
    Run::Cmd(h.Context, NoConnection, TRunEchoCmd::New(1));
    // The failed command left two entries and this one adds its own enter and exit, which makes
    // four. The last one names the new command, so nothing was left open by the failure.
    EXPECT_EQ(profiler->Calls.size(), 4u);
    EXPECT_EQ(profiler->Calls.back(), u"exit Run.TRunEchoCmd");
}

// Goes through three incomplete contexts: no pool provider, an empty pool without a factory, and a
// factory that yields null. Each ends in EIntfCastError, so a caller meets one kind of failure
// whichever part is absent.
TEST(RunService, ContextWithoutServicesFailsBeforeRunning) {
    IPtr<IQxApplicationContext> bare(new TQxApplicationContext());
    EXPECT_THROW(Run::Cmd(bare, NoConnection, TRunEchoCmd::New(1)), EIntfCastError);
    // a pool without idle services and no factory to make one
    auto internals = Supports<IQxApplicationContextInternals>(bare);
    internals->RegisterExtension(IQxServicePoolProvider::IID, IPtr<IInterface>(static_cast<IQxServicePoolProvider*>(new TCountingPool())));
    // Clears what this thread keeps for backend calls, so the next attempt starts from the context
    // as it stands now, with its pool.
    BackendSvcThreadFinalize();
    EXPECT_THROW(Run::Cmd(bare, NoConnection, TRunEchoCmd::New(1)), EIntfCastError);
    // a factory that makes nothing for the class
    RegisterBackendComponent(bare, CLSID_BackendService, []() { return IPtr<IInterface>(); });
    EXPECT_THROW(Run::Cmd(bare, NoConnection, TRunEchoCmd::New(1)), EIntfCastError);
    // The thread's own state goes first, so that it holds nothing of the context when that is
    // disposed.
    BackendSvcThreadFinalize();
    Supports<IQxDisposable>(bare)->Dispose();
}

// The service's list of received command names shows how operations travel: none for an empty
// list, the bare command for a single operation, and one TBatchCmd for several.
TEST(RunService, OpsSendNothingOneCommandOrOneBatch) {
    RunHost h;
    std::vector<Variant> got;
    Run::Ops(h.Context, NoConnection, TVec<TOp<TVoid>>());
    EXPECT_TRUE(h.Service->Names.empty());
    Run::Op(h.Context, NoConnection, Into(got, 1));
    EXPECT_EQ(h.Service->Names, (std::vector<String>{u"TRunEchoCmd"}));
    Run::Ops(h.Context, NoConnection, {Into(got, 2), Into(got, u"tri"), Into(got, 4)});
    // Three operations added a single name, so they made one call to the service. The list would
    // hold four names had they been sent one by one.
    EXPECT_EQ(h.Service->Names, (std::vector<String>{u"TRunEchoCmd", u"TBatchCmd"}));
    // One value from the single operation and three from the batch. The check is fatal because the
    // lines below index into the vector.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].AsInteger(), 2);
    EXPECT_EQ(got[2].AsString(), u"tri");
    EXPECT_EQ(got[3].AsInteger(), 4);
    // typed results, in the operations' order
    auto typed = Run::Ops<Integer>(h.Context, NoConnection,
                                   TVec<TOp<Integer>>::FromArray({Op::FromCmd<Integer>(TRunEchoCmd::New(5), [](IPtr<IMsg> M) { return ValueOf(M).AsInteger(); }),
                                                                  Op::FromCmd<Integer>(TRunEchoCmd::New(6), [](IPtr<IMsg> M) { return ValueOf(M).AsInteger(); })}));
    // Each result comes from its own operation's handler, so the values 5 and 6 must stand at
    // positions 0 and 1.
    ASSERT_EQ(typed.GetCount(), 2);
    EXPECT_EQ(typed.GetItem(0), 5);
    EXPECT_EQ(typed.GetItem(1), 6);
}

// Both commands can succeed on the service; it is the first answer's handler that throws. The
// error reaches the caller and the second handler is not called, so its effects must not be
// counted on.
TEST(RunService, HandlerFailureStopsLaterHandlers) {
    RunHost h;
    int later = 0;
    // The return type is spelled out because a body that just throws would otherwise be deduced as
    // void.
    auto failing = Op::FromCmd<TVoid>(TRunEchoCmd::New(1), [](IPtr<IMsg>) -> TVoid { throw TError(u"zlá odpoveď"); });
    auto counted = Op::FromCmd<TVoid>(TRunEchoCmd::New(2), [&](IPtr<IMsg>) {
        ++later;
        return TVoid{};
    });
    EXPECT_THROW(Run::Ops(h.Context, NoConnection, {failing, counted}), TError);
    EXPECT_EQ(later, 0);
}

TEST(RunService, ConnectionPassesAsGivenAndObjectSpaceGivesItsOwn) {
    RunHost h;
    // This call becomes entry 0 of the service's Connections. The three calls through the object
    // space follow as entries 1 to 3, and the order matters to the checks below.
    Run::Cmd(h.Context, NoConnection, TRunEchoCmd::New(1));
    const TSessionConnectionItem item = SessionItem();
    IPtr<IQxObjectSpace> space(new TRunObjectSpace(h.Context, item));
    EXPECT_EQ(ValueOf(Run::Cmd(space, TRunEchoCmd::New(2))).AsInteger(), 2);
    std::vector<Variant> got;
    Run::Op(space, Into(got, 3));
    Run::Ops(space, {Into(got, 4), Into(got, 5)});
    // Four entries for five commands: the last two operations share a batch and so pass their
    // connection once.
    ASSERT_EQ(h.Service->Connections.size(), 4u);
    // Running without a connection reaches the service as Nothing, not as an empty item.
    EXPECT_TRUE(h.Service->Connections[0].GetIsNothing());
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(h.Service->Connections[i].GetIsJust());
        EXPECT_EQ(h.Service->Connections[i].fValue.SessionID, item.SessionID);
        EXPECT_EQ(h.Service->Connections[i].fValue.Passphrase, u"heslo");
    }
    EXPECT_EQ(got.size(), 3u);
}

// A thread that serves two application contexts reaches each one's own services.
TEST(RunService, ThreadKeepsPoolPerContext) {
    RunHost a("a.db");
    RunHost b("b.db");
    // The answer alone would not show which host replied, since both echo. The counters of each
    // host, read at the end, tell them apart.
    auto ask = [](RunHost& H, int V) { return ValueOf(Run::Cmd(H.Context, NoConnection, TRunEchoCmd::New(V))).AsInteger(); };
    std::thread worker([&] {
        EXPECT_EQ(ask(a, 1), 1);
        EXPECT_EQ(ask(b, 2), 2);
        // Going back to the first context after the second is the telling step: a thread that
        // remembered one pool for all contexts would reach the wrong host here or in the call
        // before.
        EXPECT_EQ(ask(a, 3), 3);
        // Runs the thread's finalizers while both hosts still exist, so what the thread holds of
        // them is let go before they are destroyed.
        RunThreadFinalizeProcs();
    });
    worker.join();
    // The counters are read after the join, so the worker can no longer be changing them. Context
    // a served values 1 and 3, context b served 2.
    EXPECT_EQ(a.Service->Names.size(), 2u);
    EXPECT_EQ(b.Service->Names.size(), 1u);
    EXPECT_EQ(a.Pool->Acquired, 2);
    EXPECT_EQ(b.Pool->Acquired, 1);
}

namespace {

// Answers every command with its class name, without a database.
class TNameService : public TInterfacedObject, public IService {
    QX_CLASS(TNameService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    // The command is not run. An answer equal to the class name thus proves that this service
    // replied, and not one that executes commands.
    IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>&) override {
        return TValueMsg::New(ACmd->GetClassName());
    }
};

IPtr<IQxApplicationContext> ContextWithNameService() {
    IPtr<IQxApplicationContext> context(new TQxApplicationContext());
    RegisterBackendServices(context, IPtr<IService>(new TNameService()));
    return context;
}

// The provider is used without a null check, so the context must already have its backend services
// registered. Used inside a larger expression, the returned reference ends with that statement and
// does not prolong the pool's life.
IPtr<IQxServicePool> PoolOf(const IPtr<IQxApplicationContext>& AContext) {
    return AppContextSupports<IQxServicePoolProvider>(AContext)->GetServicePool();
}

} // namespace

// What a thread learnt of a context it ran commands for is let go once the context is disposed or no one
// else holds it: the context, its pool and its services do not stay for the life of the thread.
TEST(RunService, AThreadLetsGoOfContextsThatAreDisposedOrHeldByNoOneElse) {
    RegisterRunCommands();
    enum TEnd { Disposed, DisposedAndDropped, Dropped };
    // Disposed keeps the test's reference, Dropped skips the disposal, and the middle case does
    // both. Each round builds new contexts, so one way of ending cannot hide a leak in another.
    for (TEnd end : {Disposed, DisposedAndDropped, Dropped}) {
        SCOPED_TRACE(int(end));
        IPtr<IQxApplicationContext> context = ContextWithNameService();
        const TSurvival contextAlive(dynamic_cast<TObject*>(context.get()));
        const TSurvival poolAlive(dynamic_cast<TObject*>(PoolOf(context).get()));
        // This run makes the thread remember the context and its pool; without it there would be
        // nothing to let go of.
        EXPECT_EQ(ValueOf(Run::Cmd(context, NoConnection, TRunEchoCmd::New(1))).AsString(), u"TRunEchoCmd");
        if (end != Dropped) Supports<IQxDisposable>(context)->Dispose();
        if (end != Disposed) context = nullptr;
        // the next command of the thread, for another context
        IPtr<IQxApplicationContext> other = ContextWithNameService();
        // Letting go is tied to running a command, so this call for another context is what has to
        // free the old pool.
        EXPECT_EQ(ValueOf(Run::Cmd(other, NoConnection, TRunEchoCmd::New(2))).AsString(), u"TRunEchoCmd");
        EXPECT_FALSE(poolAlive);
        // Just in the Disposed round does the test's own variable still hold the context. In the
        // other two it is null, so a living context would mean that the thread kept it.
        EXPECT_EQ(static_cast<bool>(contextAlive), end == Disposed);
        // a context still in use keeps its pool
        const TSurvival otherPoolAlive(dynamic_cast<TObject*>(PoolOf(other).get()));
        EXPECT_EQ(ValueOf(Run::Cmd(other, NoConnection, TRunEchoCmd::New(3))).AsString(), u"TRunEchoCmd");
        EXPECT_TRUE(otherPoolAlive);
        BackendSvcThreadFinalize();
        Supports<IQxDisposable>(other)->Dispose();
    }
}

// A context two living threads ran commands for is let go by both once no one else holds it: each thread's list
// is not "someone else" to the other.
TEST(RunService, TwoThreadsLetGoOfAContextThatOnlyTheirListsHold) {
    RegisterRunCommands();
    IPtr<IQxApplicationContext> context = ContextWithNameService();
    IPtr<IQxApplicationContext> other = ContextWithNameService();
    const TSurvival contextAlive(dynamic_cast<TObject*>(context.get()));
    // These fix the order: both threads run for the context, the main thread drops it, the second
    // runs for the other context, then the main one does. The last promise keeps the second thread
    // alive until the check is done.
    std::promise<void> ran, dropped, ranAgain, end;
    std::thread second([&] {
        Run::Cmd(context, NoConnection, TRunEchoCmd::New(1));
        ran.set_value();
        dropped.get_future().wait();
        Run::Cmd(other, NoConnection, TRunEchoCmd::New(2));
        ranAgain.set_value();
        end.get_future().wait();
        BackendSvcThreadFinalize();
    });
    Run::Cmd(context, NoConnection, TRunEchoCmd::New(3));
    ran.get_future().wait();
    // The second thread reads this variable by reference, which is why it is cleared after ran is
    // set: by then that thread no longer uses it.
    context = nullptr;
    dropped.set_value();
    ranAgain.get_future().wait();
    // Had each thread taken the other's list for an outside holder, both would have kept the
    // context after this second round of commands.
    Run::Cmd(other, NoConnection, TRunEchoCmd::New(4));
    // both threads still run, and have run a command since
    EXPECT_FALSE(contextAlive);
    end.set_value();
    second.join();
    BackendSvcThreadFinalize();
    Supports<IQxDisposable>(other)->Dispose();
}

TEST(RunService, CommandsCrossTheLoopbackWire) {
    RegisterRunCommands();
    Host host("wire.db");
    // The server takes a further reference to the host's service, so commands that arrive over the
    // wire run against the same object.
    TQxBackendServer server(IPtr<IService>(host.Service.get()));
    IPtr<IService> remote(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    IPtr<IQxApplicationContext> ctx(new TQxApplicationContext());
    RegisterBackendServices(ctx, remote);
    std::vector<Variant> got;
    // Two operations travel as a batch, with a number and a text outside ASCII, so the types, the
    // encoding and the order of the answers all have to survive the trip.
    Run::Ops(ctx, NoConnection, {Into(got, 10), Into(got, u"jedenásť")});
    // Here it is enough that some Exception arrives; the exact class is not required as it is for
    // a direct call. The operation after it shows that the link still works after a failure.
    EXPECT_THROW(Run::Cmd(ctx, NoConnection, TRunFailCmd::New()), Exception);
    Run::Op(ctx, NoConnection, Into(got, 12));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].AsString(), u"jedenásť");
    EXPECT_EQ(got[2].AsInteger(), 12);
    // Taken down from the user's end: the thread's state, the context, the client, and then the
    // server, so no client reference of the test is left when it stops.
    BackendSvcThreadFinalize();
    Supports<IQxDisposable>(ctx)->Dispose();
    remote = nullptr;
    server.Stop();
}
