/*
 * Carries commands from a caller to a backend service and brings the reply back. Run::Cmd drops
 * the contexts this thread is done with, takes an idle service from the context's pool or has the
 * component factory make one, executes the command, and gives the service back however the call
 * ends. The Op and Ops forms here end in Each, which joins several operations into one batch.
 * Pools and profilers are remembered per thread, while the count of lists holding a context is
 * shared under one mutex. A context needs the extensions that RegisterBackendServices adds before
 * a command can run on it.
 */
#include "backend/Backend.Svc.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/iReposStorage.h"
#include "business/iBusinessObjects.h"
#include "runtime/iDisposable.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"
#include "system/uAppContext.h"

using namespace Core::Types;

namespace {

// What a thread keeps for each application context it ran commands for. The context is held, so that its
// address cannot be taken by another context whose commands would then reach this one's services.
// How many threads' lists hold each context, so that a thread can tell the other lists from the context's users.
std::mutex& ListedLock() {
    static auto* lock = new std::mutex; // outlives the threads' lists, the main thread's included
    return *lock;
}
// Maps a context's address to the number of thread lists that hold it. All threads share it, so it
// may be touched only with ListedLock held.
std::unordered_map<const void*, Integer>& Listed() {
    static auto* listed = new std::unordered_map<const void*, Integer>;
    return *listed;
}
Integer ListsHolding(const void* AContext) {
    const std::lock_guard<std::mutex> guard(ListedLock());
    const auto it = Listed().find(AContext);
    return it == Listed().end() ? 0 : it->second;
}

// Counts its context among the listed ones for as long as it is in a thread's list.
class TListing {
public:
    explicit TListing(const void* AContext) : fContext(AContext) {
        const std::lock_guard<std::mutex> guard(ListedLock());
        ++Listed()[fContext];
    }
    // A move hands the count over without touching the map: the source is left with a null
    // context, so its Release does nothing and the context stays counted once.
    TListing(TListing&& AOther) noexcept : fContext(std::exchange(AOther.fContext, nullptr)) {}
    TListing& operator=(TListing&& AOther) noexcept {
        if (this != &AOther) {
            Release();
            fContext = std::exchange(AOther.fContext, nullptr);
        }
        return *this;
    }
    ~TListing() { Release(); }

private:
    // A non-null fContext means the map has an entry for it, which is why the result of find is
    // used unchecked. The entry is erased at zero, so an address taken later by another context
    // does not start with an old count.
    void Release() {
        if (!fContext) return;
        const std::lock_guard<std::mutex> guard(ListedLock());
        const auto it = Listed().find(fContext);
        if (--it->second == 0) Listed().erase(it);
        fContext = nullptr;
    }
    const void* fContext;
};

// The member order matters: Listing is initialised from Context, so Context must be declared
// first. On destruction Listing goes before Context, so for a moment the references exceed the
// count and DoneWith on another thread errs towards keeping the context.
struct TRunState {
    IPtr<IQxApplicationContext> Context;
    IPtr<IQxServicePool> Pool;
    IPtr<IQxProfiler> Profiler;
    TListing Listing{Context.get()};
};

thread_local std::vector<TRunState> tRunStates;

// A context that is disposed, or that no one but the threads' lists holds any more, will not run commands again.
bool DoneWith(const TRunState& AState) {
    // A context of another class is not asked whether it is disposed, and one that is no
    // TInterfacedObject counts as still in use, because its references cannot be read.
    auto* context = dynamic_cast<TQxApplicationContext*>(AState.Context.get());
    if (context && context->Disposed()) return true;
    auto* object = dynamic_cast<TInterfacedObject*>(AState.Context.get());
    // With two threads listing a context and one user outside, the count is 3 against 2 lists and
    // the entry stays. Once that user lets go it is 2 against 2, and each of the two threads drops
    // its entry at its next command.
    return object && object->RefCount() <= ListsHolding(AState.Context.get());
}

// Lets go of the contexts done with, and of their pools and services: the list keeps only contexts in use,
// and a command looks through no more than those.
void LetGoOfContextsDoneWith() {
    const auto done = std::stable_partition(tRunStates.begin(), tRunStates.end(),
                                            [](const TRunState& AState) { return !DoneWith(AState); });
    if (done == tRunStates.end()) return;
    // freed once the list is whole again: a context freed here disposes its services, which may run commands
    std::vector<TRunState> gone(std::make_move_iterator(done), std::make_move_iterator(tRunStates.end()));
    tRunStates.erase(done, tRunStates.end());
}

// The entry of AContext, made when missing. Not kept across calls into the context: a command run meanwhile
// changes the list.
TRunState& StateOf(const IPtr<IQxApplicationContext>& AContext) {
    for (TRunState& s : tRunStates)
        if (s.Context.get() == AContext.get()) return s;
    // Adding an entry may move the whole vector, which ends references from earlier calls. PoolOf
    // and ProfilerOf therefore call StateOf again to store what they found.
    tRunStates.push_back(TRunState{AContext, nullptr, nullptr});
    return tRunStates.back();
}

[[noreturn]] void NotSupported() { throw EIntfCastError(u"Interface not supported"); }

// The pool is asked from the context once per thread and then taken from the thread's entry. A
// context without a pool provider raises EIntfCastError.
IPtr<IQxServicePool> PoolOf(const IPtr<IQxApplicationContext>& AContext) {
    if (IPtr<IQxServicePool> pool = StateOf(AContext).Pool) return pool;
    IPtr<IQxServicePoolProvider> provider = AppContextSupports<IQxServicePoolProvider>(AContext);
    if (!provider) NotSupported();
    IPtr<IQxServicePool> pool = provider->GetServicePool();
    StateOf(AContext).Pool = pool;
    return pool;
}

// Called when the pool has no idle service. A missing factory, or a component that does not offer
// IService, raises EIntfCastError, so the caller gets a usable service or an exception.
IPtr<IService> CreateService(const IPtr<IQxApplicationContext>& AContext) {
    IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(AContext);
    if (!factory) NotSupported();
    IPtr<IInterface> component;
    factory->CreateComponent(CLSID_BackendService, component);
    IPtr<IService> service = Supports<IService>(component);
    if (!service) NotSupported();
    return service;
}

IPtr<IQxProfiler> ProfilerOf(const IPtr<IQxApplicationContext>& AContext) {
    if (IPtr<IQxProfiler> profiler = StateOf(AContext).Profiler) return profiler;
    IPtr<IQxProfilerACe> ace = AppContextSupports<IQxProfilerACe>(AContext);
    // A profiler is optional, so its absence is no error. It is not remembered either: the context
    // is asked again at the next command.
    if (!ace) return nullptr;
    IPtr<IQxProfiler> profiler = ace->GetBackendProfiler();
    StateOf(AContext).Profiler = profiler;
    return profiler;
}

// Keeps services between commands. Several threads may share one pool, so both methods work under
// fLock.
class TServicePool : public TInterfacedObject, public IQxServicePool {
    QX_CLASS(TServicePool, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServicePool)
public:
    explicit TServicePool(Integer AMaxIdle) : fMaxIdle(AMaxIdle) {}
    IPtr<IService> Acquire() override {
        std::lock_guard<std::mutex> g(fLock);
        if (fIdle.empty()) return nullptr;
        // The service given back last is handed out first. The copy taken here keeps it alive when
        // pop_back removes the pool's own reference.
        IPtr<IService> s = fIdle.back();
        fIdle.pop_back();
        return s;
    }
    void Release(const IPtr<IService>& AService) override {
        if (!AService) return;
        std::lock_guard<std::mutex> g(fLock);
        // With a limit of 8 and 8 services idle, a ninth is not stored and lives only as long as
        // its other references. A limit of 0 keeps none.
        if (static_cast<Integer>(fIdle.size()) < fMaxIdle) fIdle.push_back(AService);
    }

private:
    std::mutex fLock;
    std::vector<IPtr<IService>> fIdle;
    Integer fMaxIdle;
};

// Holds one pool for its whole life, so every thread that asks this provider shares the same idle
// services.
class TServicePoolProvider : public TInterfacedObject, public IQxServicePoolProvider {
    QX_CLASS(TServicePoolProvider, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServicePoolProvider)
public:
    IPtr<IQxServicePool> GetServicePool() override { return fPool; }

private:
    IPtr<IQxServicePool> fPool = NewServicePool();
};

// Makes one class of component and hands every other class ID to the factory registered before it.
class TChainedFactory : public TInterfacedObject, public IQxComponentFactory {
    QX_CLASS(TChainedFactory, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxComponentFactory)
public:
    TChainedFactory(const TGUID& AClassID, const std::function<IPtr<IInterface>()>& AMake,
                    const IPtr<IQxComponentFactory>& ANext)
        : fClassID(AClassID), fMake(AMake), fNext(ANext) {}
    void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) override {
        // Cleared first, so a class ID that no factory in the chain knows answers null rather than
        // what the caller's variable held before.
        AComponent = nullptr;
        if (AClassID == fClassID) AComponent = fMake();
        else if (fNext) fNext->CreateComponent(AClassID, AComponent);
    }

private:
    TGUID fClassID;
    std::function<IPtr<IInterface>()> fMake;
    IPtr<IQxComponentFactory> fNext;
};

} // namespace

// A null command answers null before the context is touched. An exception from the service reaches
// the caller after the profiler mark is closed and the service is back in the pool.
IPtr<IMsg> Run::Cmd(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                    const IPtr<ICmd>& ACmd) {
    if (!ACmd) return nullptr;
    LetGoOfContextsDoneWith();
    IPtr<IQxServicePool> pool = PoolOf(AppContext);
    IPtr<IService> service = pool->Acquire();
    // Declared after pool and service, so it is destroyed before them. It refers to the variables
    // themselves and therefore also returns a service made further down; if CreateService raises,
    // service is still null and nothing is given back.
    struct TGiveBack {
        IPtr<IQxServicePool>& Pool;
        IPtr<IService>& Service;
        ~TGiveBack() {
            if (Service) Pool->Release(Service);
        }
    } giveBack{pool, service};
    if (!service) service = CreateService(AppContext);
    // Read once, so that the enter and exit marks carry the same name.
    const String className = ACmd->GetClassName();
    IPtr<IQxProfiler> profiler = ProfilerOf(AppContext);
    if (!profiler) return service->Execute(ACmd, AConnection);
    profiler->EnterProc(u"Run", className, nullptr);
    IPtr<IMsg> reply;
    try {
        reply = service->Execute(ACmd, AConnection);
    } catch (...) {
        // The exit mark has to follow a failed command too, or the profiler would be left inside
        // this one.
        profiler->ExitProc(u"Run", className, nullptr);
        throw;
    }
    profiler->ExitProc(u"Run", className, nullptr);
    return reply;
}

IPtr<IQxApplicationContext> Run::ContextOf(const IPtr<IQxObjectSpace>& AObjectSpace) {
    return AObjectSpace->GetAppContext();
}

Run::TConnection Run::ConnectionOf(const IPtr<IQxObjectSpace>& AObjectSpace) {
    return Maybe::Just<TSessionConnectionItem>(AObjectSpace->GetConnection()->GetSessionConnectionItem());
}

IPtr<IMsg> Run::Cmd(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<ICmd>& ACmd) {
    return Cmd(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), ACmd);
}

// A single operation goes through the same path as a list of one, and Each then sends it without a
// batch around it.
void Run::Op(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection, const TOp<TVoid>& AOp) {
    Ops(AppContext, AConnection, TVec<TOp<TVoid>>::FromArray({AOp}));
}

void Run::Op(const IPtr<IQxObjectSpace>& AObjectSpace, const TOp<TVoid>& AOp) {
    Ops(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), TVec<TOp<TVoid>>::FromArray({AOp}));
}

void Run::Ops(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
              std::initializer_list<TOp<TVoid>> AOps) {
    Ops(AppContext, AConnection, TVec<TOp<TVoid>>::FromArray(AOps));
}

void Run::Ops(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
              const TVec<TOp<TVoid>>& AOps) {
    // The explicit template argument selects the typed form in the header. Without it the call
    // would resolve to this very overload and recurse without end. The results are dropped, but
    // each operation's handler still runs.
    Ops<TVoid>(AppContext, AConnection, AOps);
}

void Run::Ops(const IPtr<IQxObjectSpace>& AObjectSpace, std::initializer_list<TOp<TVoid>> AOps) {
    Ops(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), TVec<TOp<TVoid>>::FromArray(AOps));
}

void Run::Ops(const IPtr<IQxObjectSpace>& AObjectSpace, const TVec<TOp<TVoid>>& AOps) {
    Ops(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), AOps);
}

// For three operations ACmdOf is asked for commands 0 to 2, ASend is called once, and AHandle
// receives items 0 to 2 of the batch reply. For one operation AHandle gets the reply as it came.
void Run::Each(Integer ACount, const std::function<IPtr<ICmd>(Integer)>& ACmdOf,
               const std::function<IPtr<IMsg>(const std::vector<IPtr<ICmd>>&)>& ASend,
               const std::function<void(Integer, const IPtr<IMsg>&)>& AHandle) {
    if (ACount <= 0) return;
    std::vector<IPtr<ICmd>> cmds;
    // All commands are built before anything is sent, so a failure while building one leaves the
    // backend untouched.
    for (Integer i = 0; i < ACount; ++i) cmds.push_back(ACmdOf(i));
    IPtr<IMsg> reply = ASend(cmds);
    if (ACount == 1) {
        AHandle(0, reply);
        return;
    }
    IPtr<IBatchMsg> batch = Supports<IBatchMsg>(reply);
    if (!batch) NotSupported();
    const TVec<IPtr<IMsg>> items = batch->Items();
    // a batch reply of another length would hand replies to the wrong operations
    QX_ASSERT(items.GetCount() == ACount);
    // By now the backend has answered for the whole batch. A handler that raises stops the later
    // handlers but takes back none of the commands.
    for (Integer j = 0; j < ACount; ++j) AHandle(j, items.GetItem(j));
}

IPtr<IQxServicePool> NewServicePool(Integer AMaxIdle) { return IPtr<IQxServicePool>(new TServicePool(AMaxIdle)); }

void RegisterBackendComponent(const IPtr<IQxApplicationContext>& AContext, const TGUID& AClassID,
                              const std::function<IPtr<IInterface>()>& AMake) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    // Fetched before it is unregistered: this reference keeps the earlier factory alive until the
    // new one holds it as its next. As the newest factory is asked first, a later registration of
    // the same class ID wins over an earlier one.
    IPtr<IQxComponentFactory> previous = AppContextSupports<IQxComponentFactory>(AContext);
    if (previous) internals->UnregisterExtension(IQxComponentFactory::IID, false);
    internals->RegisterExtension(IQxComponentFactory::IID,
                                 IPtr<IInterface>(static_cast<IQxComponentFactory*>(new TChainedFactory(AClassID, AMake, previous))));
}

void RegisterBackendServices(const IPtr<IQxApplicationContext>& AContext, const IPtr<IService>& AService) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    internals->RegisterExtension(IQxServicePoolProvider::IID,
                                 IPtr<IInterface>(static_cast<IQxServicePoolProvider*>(new TServicePoolProvider())));
    // The lambda holds a reference, so AService lives as long as the factory does. Each request
    // answers this same object, not a new one.
    RegisterBackendComponent(AContext, CLSID_BackendService, [AService]() { return Supports<IInterface>(AService); });
}

// The list is emptied by the swap before anything is released, because a service freed here may
// run commands, and these would change the list while it was being destroyed.
void BackendSvcThreadFinalize() {
    std::vector<TRunState> gone;
    gone.swap(tRunStates);
}

void InitializeBackendSvc() { RegisterThreadFinalizeProc(BackendSvcThreadFinalize); }

void FinalizeBackendSvc() { UnregisterThreadFinalizeProc(BackendSvcThreadFinalize); }
