// Interfaced object bases: the reference-counted objects of the framework and the helpers with which
// classes of other bases take part in the same scheme.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/Interfaces.h"
#include "system/iAppContext.h"

class IQxDisposable : public IInterface {
public:
    QX_INTERFACE_ID("{00DF0C74-5CEF-47C5-900F-D1905C1A6FC9}")
    // Releases resources now, independent of the reference count.
    virtual void Dispose() = 0;
};

class IQxAppContext : public IInterface {
public:
    QX_INTERFACE_ID("{BA350903-83CA-4CF9-96CB-A30AA5C5E366}")
    virtual IPtr<IQxApplicationContext> GetAppContext() = 0;
};

class IQxAppContext2 : public IInterface {
public:
    QX_INTERFACE_ID("{B833DFC4-E513-4B06-B376-61115FD84BB7}")
    virtual void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) = 0;
};

class IQxInstance : public IInterface {
public:
    QX_INTERFACE_ID("{4ADA26F6-ACF9-11D1-950D-0000E8D78F59}")
    virtual TObject* GetInstance() = 0;
};

class IQxHeldObject : public IInterface {
public:
    QX_INTERFACE_ID("{A700E7EB-B21A-45BD-8F98-7EE18ECFFE8D}")
    virtual void Hold() = 0;
    virtual void Unhold() = 0;
};

// The reference-counted base of the runtime library. A release that arrives while the object is being
// destroyed returns 0 and does nothing. Free it explicitly with Free(), which runs BeforeDestruction
// while the whole object still exists (a plain delete skips the descendants' hooks).
// The count is 1 while the constructors run, so a reference taken and dropped there does not free the
// object; it is made only through QxNew or MakeIntf, which drop that count once the constructor returned
// (a plain new does not compile).
class TQRLInterfacedObject : public TInterfacedObject {
    QX_CLASS(TQRLInterfacedObject, TInterfacedObject)
public:
    TQRLInterfacedObject() { fRefCount.store(1); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    Integer _Release() override;
    void Free();

    virtual String GetDebugInfo();
    virtual bool IsValidObject() { return true; }

protected:
    // Runs before the destructor, on the last release and in Free.
    virtual void BeforeDestruction() {}
    void MarkDestroying() { fDestroying = true; }
    bool fDestroying = false;

private:
    static void* operator new(std::size_t size) { return ::operator new(size); }
    // Drops the construction count without freeing at 0: the caller takes its reference next.
    void AfterConstruction() { --fRefCount; }
    template <class T, class... Args> friend T* QxNew(Args&&... args);
};

// Makes a TQRLInterfacedObject descendant: count 1 while its constructor runs, 0 when it is returned.
template <class T, class... Args> T* QxNew(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    obj->TQRLInterfacedObject::AfterConstruction();
    return obj;
}

// The interface form of QxNew; preferred to the platform's helper for these classes.
template <class I, class T, class... Args>
    requires std::is_base_of_v<TQRLInterfacedObject, T>
IPtr<I> MakeIntf(Args&&... args) {
    return IPtr<I>(static_cast<I*>(QxNew<T>(std::forward<Args>(args)...)));
}

// A TQRLInterfacedObject that can be connected to an application context and disposed.
class TQRLInterfacedObject2 : public TQRLInterfacedObject, public IQxAppContext2, public IQxAppContext,
                              public IQxDisposable {
    QX_CLASS(TQRLInterfacedObject2, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxAppContext2, IQxAppContext, IQxDisposable)
public:
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override;
    IPtr<IQxApplicationContext> GetAppContext() override { return fAppContext; }
    // No "already disposed" flag: DoDispose must tolerate repeated calls.
    void Dispose() override;

protected:
    virtual void DoDispose() {}
    virtual void DoConnectToAppContext() {}
    void BeforeDestruction() override;

    IPtr<IQxApplicationContext> fAppContext;
};

// A plain object that keeps one interface reference.
class TQxInterfaceHolder : public TObject {
    QX_CLASS(TQxInterfaceHolder, TObject)
public:
    explicit TQxInterfaceHolder(const IPtr<IInterface>& AInterface) : fInterface(AInterface) {}
    IPtr<IInterface> GetInterface() const { return fInterface; }

private:
    IPtr<IInterface> fInterface;
};

// The base of the framework's business, document, expression and frame objects.
class TQxInterfacedObject : public TQRLInterfacedObject, public IQxHeldObject, public IQxInstance {
    QX_CLASS(TQxInterfacedObject, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxHeldObject, IQxInstance)
public:
    ~TQxInterfacedObject() override;
    // However often Hold runs, the object keeps exactly one reference to itself.
    void Hold() override;
    // Drops the self-reference; may destroy the object as its last step.
    void Unhold() override;
    TObject* GetInstance() override { return this; }

private:
    std::unique_ptr<TQxInterfaceHolder> fHolder;
};

// Lets a class answer interface queries through the helpers below: it lists its interfaces here
// (QX_INTERFACES overrides this).
class TQxInterfaceTable {
public:
    virtual ~TQxInterfaceTable() = default;

protected:
    virtual bool GetInterface(const TGUID& iid, void** obj) = 0;
    friend class TQxRefCountImplementation;
    friend class TQxNoRefCountImplementation;
};

// The three basic interface operations for a class that derives from another platform class and
// keeps its own count field (fRefCount).
class TQxRefCountImplementation {
public:
    static HRESULT QueryInterface(TQxInterfaceTable* AObject, const TGUID& IID, void** Obj);
    static Integer AddRef(Integer& fRefCount);
    // The count after the decrement; at 0 AObject has been destroyed.
    static Integer Release(TObject* AObject, Integer& fRefCount);
    // Count 1 while the constructor runs, 0 afterwards.
    static void MyNewInstance(Integer& fRefCount);
    static void MyAfterConstruction(Integer& fRefCount);
};

// The same for a class that is never freed by reference counting.
class TQxNoRefCountImplementation {
public:
    static HRESULT QueryInterface(TQxInterfaceTable* AObject, const TGUID& IID, void** Obj);
    static Integer AddRef() { return -1; }
    static Integer Release() { return -1; }
};

// Answers interface queries but is never freed by reference counting; it lives until freed explicitly.
class TQxNoRefCountObject : public TObject, public TQxInterfaceTable, public IInterface {
    QX_CLASS(TQxNoRefCountObject, TObject)
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        return TQxNoRefCountImplementation::QueryInterface(this, iid, obj);
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        if (iid == IInterface::IID) {
            *obj = static_cast<IInterface*>(this);
            return true;
        }
        return false;
    }
};
