#include "backend/Backend.Svc.h"

#include <mutex>
#include <vector>

#include "backend/iReposStorage.h"
#include "business/iBusinessObjects.h"
#include "runtime/iDisposable.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"

using namespace Core::Types;

namespace {

// What a thread keeps for each application context it ran commands for. The context is held, so that its
// address cannot be taken by another context whose commands would then reach this one's services.
struct TRunState {
    IPtr<IQxApplicationContext> Context;
    IPtr<IQxServicePool> Pool;
    IPtr<IQxProfiler> Profiler;
};

thread_local std::vector<TRunState> tRunStates;

TRunState& StateOf(const IPtr<IQxApplicationContext>& AContext) {
    for (TRunState& s : tRunStates)
        if (s.Context.get() == AContext.get()) return s;
    tRunStates.push_back(TRunState{AContext, nullptr, nullptr});
    return tRunStates.back();
}

[[noreturn]] void NotSupported() { throw EIntfCastError(u"Interface not supported"); }

IPtr<IQxServicePool> PoolOf(TRunState& AState) {
    if (!AState.Pool) {
        IPtr<IQxServicePoolProvider> provider = AppContextSupports<IQxServicePoolProvider>(AState.Context);
        if (!provider) NotSupported();
        AState.Pool = provider->GetServicePool();
    }
    return AState.Pool;
}

IPtr<IService> CreateService(const IPtr<IQxApplicationContext>& AContext) {
    IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(AContext);
    if (!factory) NotSupported();
    IPtr<IInterface> component;
    factory->CreateComponent(CLSID_BackendService, component);
    IPtr<IService> service = Supports<IService>(component);
    if (!service) NotSupported();
    return service;
}

IPtr<IQxProfiler> ProfilerOf(TRunState& AState) {
    if (!AState.Profiler)
        if (IPtr<IQxProfilerACe> ace = AppContextSupports<IQxProfilerACe>(AState.Context))
            AState.Profiler = ace->GetBackendProfiler();
    return AState.Profiler;
}

class TServicePool : public TInterfacedObject, public IQxServicePool {
    QX_CLASS(TServicePool, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServicePool)
public:
    explicit TServicePool(Integer AMaxIdle) : fMaxIdle(AMaxIdle) {}
    IPtr<IService> Acquire() override {
        std::lock_guard<std::mutex> g(fLock);
        if (fIdle.empty()) return nullptr;
        IPtr<IService> s = fIdle.back();
        fIdle.pop_back();
        return s;
    }
    void Release(const IPtr<IService>& AService) override {
        if (!AService) return;
        std::lock_guard<std::mutex> g(fLock);
        if (static_cast<Integer>(fIdle.size()) < fMaxIdle) fIdle.push_back(AService);
    }

private:
    std::mutex fLock;
    std::vector<IPtr<IService>> fIdle;
    Integer fMaxIdle;
};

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

IPtr<IMsg> Run::Cmd(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                    const IPtr<ICmd>& ACmd) {
    if (!ACmd) return nullptr;
    TRunState& state = StateOf(AppContext);
    IPtr<IQxServicePool> pool = PoolOf(state);
    IPtr<IService> service = pool->Acquire();
    struct TGiveBack {
        IPtr<IQxServicePool>& Pool;
        IPtr<IService>& Service;
        ~TGiveBack() {
            if (Service) Pool->Release(Service);
        }
    } giveBack{pool, service};
    if (!service) service = CreateService(AppContext);
    const String className = ACmd->GetClassName();
    IPtr<IQxProfiler> profiler = ProfilerOf(StateOf(AppContext));
    if (!profiler) return service->Execute(ACmd, AConnection);
    profiler->EnterProc(u"Run", className, nullptr);
    IPtr<IMsg> reply;
    try {
        reply = service->Execute(ACmd, AConnection);
    } catch (...) {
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
    Ops<TVoid>(AppContext, AConnection, AOps);
}

void Run::Ops(const IPtr<IQxObjectSpace>& AObjectSpace, std::initializer_list<TOp<TVoid>> AOps) {
    Ops(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), TVec<TOp<TVoid>>::FromArray(AOps));
}

void Run::Ops(const IPtr<IQxObjectSpace>& AObjectSpace, const TVec<TOp<TVoid>>& AOps) {
    Ops(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), AOps);
}

void Run::Each(Integer ACount, const std::function<IPtr<ICmd>(Integer)>& ACmdOf,
               const std::function<IPtr<IMsg>(const std::vector<IPtr<ICmd>>&)>& ASend,
               const std::function<void(Integer, const IPtr<IMsg>&)>& AHandle) {
    if (ACount <= 0) return;
    std::vector<IPtr<ICmd>> cmds;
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
    for (Integer j = 0; j < ACount; ++j) AHandle(j, items.GetItem(j));
}

IPtr<IQxServicePool> NewServicePool(Integer AMaxIdle) { return IPtr<IQxServicePool>(new TServicePool(AMaxIdle)); }

void RegisterBackendComponent(const IPtr<IQxApplicationContext>& AContext, const TGUID& AClassID,
                              const std::function<IPtr<IInterface>()>& AMake) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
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
    RegisterBackendComponent(AContext, CLSID_BackendService, [AService]() { return Supports<IInterface>(AService); });
}

void BackendSvcThreadFinalize() {
    std::vector<TRunState> gone;
    gone.swap(tRunStates);
}

void InitializeBackendSvc() { RegisterThreadFinalizeProc(BackendSvcThreadFinalize); }

void FinalizeBackendSvc() { UnregisterThreadFinalizeProc(BackendSvcThreadFinalize); }
