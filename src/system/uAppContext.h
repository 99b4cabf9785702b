// The application context and the base of its services.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/rtl/SyncObjs.h"
#include "system/iAppContext.h"
#include "system/uInterfacedObjects.h"

// Keeps services in a registry keyed by GUID and supplies the base class they derive from. A
// context stores its services in a vector, finds them through a map from GUID to position, and
// refers to a parent context, so that contexts form a chain. A service is handed its context
// through Init and offers descendants the hooks DoInitialize, DoDispose and GetDependencies. The
// context and each service have separate locks, so holding a service's lock does not hold the
// context's.
class TStrings;

class TQxApplicationContext : public TInterfacedObject,
                              public IQxStyle,
                              public IQxDisposable,
                              public IQxApplicationContextInternals,
                              public IQxApplicationContext {
    QX_CLASS(TQxApplicationContext, TInterfacedObject)
public:
    explicit TQxApplicationContext(const IPtr<IQxApplicationContext>& AParent = nullptr);
    ~TQxApplicationContext() override;

    // Own interfaces first, then the services of the chain.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    // The class base and the interface bases each bring reference counting methods; both calls go
    // to TInterfacedObject, so one count governs the object whichever interface a caller holds.
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }

    void RegisterExtension(const TGUID& AGuid, const IPtr<IInterface>& AExtension) override;
    void UnregisterExtension(const TGUID& AGuid, bool ADispose) override;
    IPtr<IQxApplicationContext> CreateChildContext() override;
    void CheckNotRegistered(const TGUID& AGuid) override;

    void GetExtension(const TGUID& AGuid, void** AIntf) override;
    bool SupportsExtension(const TGUID& AGuid, void** AIntf) override;
    HRESULT QueryExtension(const TGUID& AGuid, void** AIntf) override;

    void Dispose() override;
    bool Disposed() const { return fDisposed; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IQxStyle, IQxDisposable, IQxApplicationContextInternals, IQxApplicationContext>(
                   this, iid, obj) ||
               TInterfacedObject::GetInterface(iid, obj);
    }

private:
    void CheckNotDisposed();
    HRESULT Lookup(const TGUID& AGuid, void** AIntf);

    // A position must stay valid as long as the map holds it: with services at 0, 1 and 2, erasing
    // entry 1 would move the last one to 1 while its GUID still led to 2.
    std::vector<IPtr<IInterface>> fExtensions;  // by registration; unregistered entries are nil
    std::map<TGUID, Integer> fIdentifiers;        // GUID -> position in fExtensions
    IPtr<IQxApplicationContext> fParent;
    IPtr<IQxApplicationContextInternals> fParentInternals;
    TCriticalSection fLock;
    std::vector<IPtr<IInterface>> fInitOrder;
    std::set<TGUID> fInitializing;                 // services whose Init runs now (cycle detection)
    // Atomic because Disposed() reads it without taking fLock.
    std::atomic<bool> fDisposed{false};
};

// The base of every service. A descendant that implements a service interface (derived from
// IQxApplicationContextExtension) adds QX_ACE_FORWARD(ItsBase) to answer Lock/Unlock of that interface.
class TQxApplicationContextExtension : public TInterfacedObject,
                                       public IQxDisposable,
                                       public IQxApplicationContextExtensionInternals,
                                       public IQxApplicationContextExtension {
    QX_CLASS(TQxApplicationContextExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxApplicationContextExtensionInternals,
                  IQxApplicationContextExtension)
public:
    TQxApplicationContextExtension() = default;

    bool GetInitialized() override { return fInitialized; }
    bool Init(const IPtr<IQxApplicationContext>& AAppContext) override;
    void Dispose() override;
    IPtr<IQxApplicationContext> GetAppContext() const { return fAppContext; }
    void Lock() override { fLock.Enter(); }
    void Unlock() override { fLock.Leave(); }

protected:
    virtual void DoInitialize() {}
    virtual void DoDispose() {}
    // Adds the GUID texts ("{...}") of the services this one needs.
    virtual void GetDependencies(TStrings* /*AList*/) {}

private:
    void CheckDependencies();

    bool fInitialized = false;
    // Context and service refer to each other, here and through fExtensions, so counted references
    // alone cannot free the pair; one side has to let go first.
    IPtr<IQxApplicationContext> fAppContext;
    TCriticalSection fLock;
};

// Holds a service's own lock for a scope.
class TQxACeLockGuard {
public:
    explicit TQxACeLockGuard(IQxApplicationContextExtension& AService) : fService(AService) { fService.Lock(); }
    ~TQxACeLockGuard() { fService.Unlock(); }
    // A copy would unlock the service a second time.
    TQxACeLockGuard(const TQxACeLockGuard&) = delete;
    TQxACeLockGuard& operator=(const TQxACeLockGuard&) = delete;

private:
    // A plain reference that keeps nothing alive: the service must outlive the guard.
    IQxApplicationContextExtension& fService;
};

// A service interface brings its own Lock and Unlock, which the versions inherited from BaseClass
// do not override; an override in the descendant covers both. The macro ends with private:, so
// members that follow it need their own access label to be public.
#define QX_ACE_FORWARD(BaseClass)                                                                           \
public:                                                                                                     \
    void Lock() override { BaseClass::Lock(); }                                                             \
    void Unlock() override { BaseClass::Unlock(); }                                                         \
                                                                                                            \
private:

// Unit start-up: the top application context.
void InitializeAppContext();
void FinalizeAppContext();
