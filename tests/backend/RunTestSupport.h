// An application context whose backend services reach a host backend over a temporary database, with a
// service pool and a component factory that count what Run asks of them.
#pragma once

#include <atomic>
#include <thread>

#include "HostTestSupport.h"
#include "backend/Backend.Svc.h"
#include "system/uAppContext.h"

namespace backend_test {

// Runs commands on the host backend and keeps the class names and connections it was given.
class TRecordingService : public TInterfacedObject, public IService {
    QX_CLASS(TRecordingService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    explicit TRecordingService(const IPtr<IService>& AInner) : fInner(AInner) {}
    IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) override {
        Names.push_back(ACmd->GetClassName());
        Connections.push_back(AConnection);
        return fInner->Execute(ACmd, AConnection);
    }
    std::vector<String> Names;
    std::vector<Core::Types::TMaybe<TSessionConnectionItem>> Connections;

private:
    IPtr<IService> fInner;
};

class TCountingPool : public TInterfacedObject, public IQxServicePool, public IQxServicePoolProvider {
    QX_CLASS(TCountingPool, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServicePool, IQxServicePoolProvider)
public:
    IPtr<IService> Acquire() override {
        ++Acquired;
        return fPool->Acquire();
    }
    void Release(const IPtr<IService>& AService) override {
        ++Released;
        LastReleased = AService;
        fPool->Release(AService);
    }
    IPtr<IQxServicePool> GetServicePool() override { return IPtr<IQxServicePool>(static_cast<IQxServicePool*>(this)); }
    std::atomic<int> Acquired{0};
    std::atomic<int> Released{0};
    IPtr<IService> LastReleased;

private:
    IPtr<IQxServicePool> fPool = NewServicePool();
};

struct RunHost {
    Host Backend;
    IPtr<IQxApplicationContext> Context;
    IPtr<TRecordingService> Service;
    IPtr<TCountingPool> Pool;
    std::atomic<int> Created{0};
    explicit RunHost(const char* AFile = "run.db") : Backend(AFile) {
        Context = IPtr<IQxApplicationContext>(new TQxApplicationContext());
        Service = IPtr<TRecordingService>(new TRecordingService(IPtr<IService>(Backend.Service.get())));
        Pool = IPtr<TCountingPool>(new TCountingPool());
        auto internals = Supports<IQxApplicationContextInternals>(Context);
        internals->RegisterExtension(IQxServicePoolProvider::IID,
                                     IPtr<IInterface>(static_cast<IQxServicePoolProvider*>(Pool.get())));
        RegisterBackendComponent(Context, CLSID_BackendService, [this]() {
            ++Created;
            return Supports<IInterface>(IPtr<IService>(Service.get()));
        });
    }
    ~RunHost() {
        // the thread keeps what it learnt of this context until it is told to forget
        BackendSvcThreadFinalize();
        if (auto d = Supports<IQxDisposable>(Context)) d->Dispose();
    }
};

} // namespace backend_test
