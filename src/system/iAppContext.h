// The application context: the registry through which the system finds its shared services. A service
// is registered under the GUID of its interface and found again by that GUID; a lookup that fails in a
// context continues in its parent.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IQxApplicationContext : public IInterface {
public:
    QX_INTERFACE_ID("{E395D0C7-0C42-4C84-8FF1-515E2DA16686}")
    // The service registered under AGuid, asked for the interface AGuid; AIntf as with QueryInterface.
    // Raises EApplicationContext when no context of the chain answers.
    virtual void GetExtension(const TGUID& AGuid, void** AIntf) = 0;
    virtual bool SupportsExtension(const TGUID& AGuid, void** AIntf) = 0;
    // S_OK when found, E_NOINTERFACE otherwise.
    virtual HRESULT QueryExtension(const TGUID& AGuid, void** AIntf) = 0;
};

class IQxApplicationContextInternals : public IInterface {
public:
    QX_INTERFACE_ID("{61953AAC-207F-4A23-9FA8-0BEA9EE7AD8D}")
    virtual void RegisterExtension(const TGUID& AGuid, const IPtr<IInterface>& AExtension) = 0;
    virtual void UnregisterExtension(const TGUID& AGuid, bool ADispose) = 0;
    virtual IPtr<IQxApplicationContext> CreateChildContext() = 0;
    // Fails when AGuid is registered in this context or one of its ancestors.
    virtual void CheckNotRegistered(const TGUID& AGuid) = 0;
};

// The parent of every service interface.
class IQxApplicationContextExtension : public IInterface {
public:
    QX_INTERFACE_ID("{9C4907C3-F0E0-4544-A32D-3C75F63292E7}")
    // The service's own re-entrant lock.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class IQxApplicationContextExtensionInternals : public IInterface {
public:
    QX_INTERFACE_ID("{B9ABED0A-3BE6-4F5B-A26F-A8076FBDC3C7}")
    virtual bool GetInitialized() = 0;
    // False when already initialised; otherwise checks the dependencies and initialises.
    virtual bool Init(const IPtr<IQxApplicationContext>& AAppContext) = 0;
};

// A marker.
class IQxStyle : public IInterface {
public:
    QX_INTERFACE_ID("{7C1A79F7-6B00-4C35-A466-3B10B63C1D90}")
};

QX_EXCEPTION(EApplicationContext, Exception)
QX_EXCEPTION(EApplicationContextDependenceNotFound, EApplicationContext)

// Typed lookups: the service of interface T, or nil (SupportsExtension) / an exception (GetExtension).
template <class T> IPtr<T> AppContextSupports(const IPtr<IQxApplicationContext>& AContext) {
    void* p = nullptr;
    if (!AContext || !AContext->SupportsExtension(T::IID, &p) || !p) return {};
    return IPtr<T>::Attach(static_cast<T*>(p));
}
template <class T> IPtr<T> AppContextGet(const IPtr<IQxApplicationContext>& AContext) {
    void* p = nullptr;
    AContext->GetExtension(T::IID, &p);
    return IPtr<T>::Attach(static_cast<T*>(p));
}

// The process-wide top application context; nil before creation and after disposal.
IPtr<IQxApplicationContext> GetTopAppContext();
// Creates a context without parent and makes it the top context.
void CreateTopAppContext();
// Disposes the top context (when there is one) and clears the reference.
void DisposeTopAppContext();
