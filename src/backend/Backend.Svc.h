// The one place where commands leave the client: Run hands a command (or operations, several of them as one
// batch) to a backend service, taken from the application context's service pool or made by its component
// factory, and answers the service's reply.
#pragma once

#include "backend/Backend.Op.h"

class IQxApplicationContext;
class IQxObjectSpace;

// The pool of idle backend services of an application context.
class IQxServicePool : public IInterface {
public:
    QX_INTERFACE_ID("{A4F1C2D7-3B6E-4E19-8C05-7D2B9E6F1A38}")
    // An idle service, or nil.
    virtual IPtr<IService> Acquire() = 0;
    // Takes back a service handed out by Acquire or made by the component factory.
    virtual void Release(const IPtr<IService>& AService) = 0;
};

class IQxServicePoolProvider : public IInterface {
public:
    QX_INTERFACE_ID("{15AC7A76-618F-4475-A298-12B7542122A1}")
    virtual IPtr<IQxServicePool> GetServicePool() = 0;
};

// The class ID of the backend service component.
constexpr TGUID CLSID_BackendService = QxGuid("{367F14E9-D501-4398-8A7A-359A269A6ED5}");

class Run {
public:
    Run() = delete;
    using TVoid = Core::Types::TVoid;
    using TConnection = Core::Types::TMaybe<TSessionConnectionItem>;

    // Through the application context: the thread's service pool of that context, or a service made by the
    // context's component factory; the backend profiler brackets the call when the context has one.
    static IPtr<IMsg> Cmd(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                          const IPtr<ICmd>& ACmd);
    // The object space's context and its session connection.
    static IPtr<IMsg> Cmd(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<ICmd>& ACmd);
    static void Op(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                   const TOp<TVoid>& AOp);
    static void Op(const IPtr<IQxObjectSpace>& AObjectSpace, const TOp<TVoid>& AOp);
    static void Ops(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                    std::initializer_list<TOp<TVoid>> AOps);
    static void Ops(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                    const Core::Types::TVec<TOp<TVoid>>& AOps);
    static void Ops(const IPtr<IQxObjectSpace>& AObjectSpace, std::initializer_list<TOp<TVoid>> AOps);
    static void Ops(const IPtr<IQxObjectSpace>& AObjectSpace, const Core::Types::TVec<TOp<TVoid>>& AOps);
    // The typed form: one result per operation, in order.
    template <class T>
    static Core::Types::TVec<T> Ops(const IPtr<IQxApplicationContext>& AppContext, const TConnection& AConnection,
                                    const Core::Types::TVec<TOp<T>>& AOps) {
        std::vector<T> results;
        Each(AOps.GetCount(), [&](Integer I) { return AOps.GetItem(I).Cmd(); },
             [&](const std::vector<IPtr<ICmd>>& ACmds) -> IPtr<IMsg> {
                 return ACmds.size() == 1 ? Cmd(AppContext, AConnection, ACmds[0])
                                          : Cmd(AppContext, AConnection, TBatchCmd::New(ACmds));
             },
             [&](Integer I, const IPtr<IMsg>& AMsg) { results.push_back(AOps.GetItem(I).Handle()(AMsg)); });
        return Core::Types::TVec<T>::FromArray(results);
    }
    template <class T>
    static Core::Types::TVec<T> Ops(const IPtr<IQxObjectSpace>& AObjectSpace, const Core::Types::TVec<TOp<T>>& AOps) {
        return Ops<T>(ContextOf(AObjectSpace), ConnectionOf(AObjectSpace), AOps);
    }

    // Straight to a service the caller holds.
    static IPtr<IMsg> Cmd(const IPtr<IService>& AService, const TConnection& AConnection, const IPtr<ICmd>& ACmd) {
        if (!ACmd) return nullptr;
        return AService->Execute(ACmd, AConnection);
    }
    template <class T> static T Op(const IPtr<IService>& AService, const TConnection& AConnection, const TOp<T>& AOp) {
        return AOp.Handle()(AService->Execute(AOp.Cmd(), AConnection));
    }
    template <class T>
    static std::vector<T> Ops(const IPtr<IService>& AService, const TConnection& AConnection,
                              const std::vector<TOp<T>>& AOps) {
        std::vector<T> results;
        Each(static_cast<Integer>(AOps.size()), [&](Integer I) { return AOps[I].Cmd(); },
             [&](const std::vector<IPtr<ICmd>>& ACmds) -> IPtr<IMsg> {
                 return AService->Execute(ACmds.size() == 1 ? ACmds[0] : IPtr<ICmd>(TBatchCmd::New(ACmds)), AConnection);
             },
             [&](Integer I, const IPtr<IMsg>& AMsg) { results.push_back(AOps[I].Handle()(AMsg)); });
        return results;
    }

    static IPtr<IQxApplicationContext> ContextOf(const IPtr<IQxObjectSpace>& AObjectSpace);
    static TConnection ConnectionOf(const IPtr<IQxObjectSpace>& AObjectSpace);

private:
    // Nothing is sent for no command; one command goes alone, several as one batch whose reply items are
    // handed out in order (a reply that is no batch fails before any handler runs).
    static void Each(Integer ACount, const std::function<IPtr<ICmd>(Integer)>& ACmdOf,
                     const std::function<IPtr<IMsg>(const std::vector<IPtr<ICmd>>&)>& ASend,
                     const std::function<void(Integer, const IPtr<IMsg>&)>& AHandle);
};

// A pool of idle services (at most AMaxIdle kept) and the context services that let Run reach AService: the
// pool provider, and a component factory that makes the backend service component (other class IDs go to
// the factory that was registered before, if any).
IPtr<IQxServicePool> NewServicePool(Integer AMaxIdle = 8);
void RegisterBackendServices(const IPtr<IQxApplicationContext>& AContext, const IPtr<IService>& AService);
// Adds a component to the context's factory: AClassID makes what AMake answers; other class IDs go to the
// factory registered before.
void RegisterBackendComponent(const IPtr<IQxApplicationContext>& AContext, const TGUID& AClassID,
                              const std::function<IPtr<IInterface>()>& AMake);

// Clears the calling thread's pools and profilers (the thread-end procedure).
void BackendSvcThreadFinalize();
void InitializeBackendSvc();
void FinalizeBackendSvc();
