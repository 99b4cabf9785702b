// The platform's COM object layer, in-process: COM objects with their own (or an aggregating controller's)
// reference count, class factories listed by class identifier in the process-wide class manager, the
// thread's error information and the OLE errors. There is no COM run-time on this platform: a factory
// serves its own process only (see RegisterClassObject and UpdateRegistry).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT HRESULT_ABORT = static_cast<HRESULT>(0xA0004004u); // the platform's abort exception

class EOleError : public Exception {
    QX_EXCEPTION_BODY(EOleError, Exception)
public:
    Integer HelpContext = 0;
};

class EOleSysError : public EOleError {
    QX_EXCEPTION_BODY(EOleSysError, EOleError)
public:
    // An empty message becomes the system's text of the code, else "OLE error %.8x".
    EOleSysError(const String& AMessage, HRESULT AErrorCode, Integer AHelpContext);
    HRESULT ErrorCode() const { return FErrorCode; }

private:
    HRESULT FErrorCode = 0;
};

QX_EXCEPTION(EOleRegistrationError, EOleSysError)

// The system's text of an HRESULT; empty when it has none.
String OleSysErrorMessage(HRESULT ACode);
// Raises EOleSysError (empty message) for a failing (negative) result.
void OleCheck(HRESULT AResult);

// The thread's error information (what the platform's SetErrorInfo keeps).
struct TErrorInfo {
    TGUID GUID;
    String Source;
    String Description;
    String HelpFile;
    Integer HelpContext = 0;
};
void SetErrorInfo(const TErrorInfo& AInfo);
void ClearErrorInfo();
// False when no information is set.
bool GetErrorInfo(TErrorInfo& AInfo);

class ISupportErrorInfo : public IInterface {
public:
    QX_INTERFACE_ID("{DF0B3D60-548F-101B-8E65-08002B2BD119}")
    virtual HRESULT InterfaceSupportsErrorInfo(const TGUID& AIID) = 0;
};

class IServerExceptionHandler : public IInterface {
public:
    QX_INTERFACE_ID("{6A8D432B-EB81-11D1-AAB1-00C04FB16FBC}")
    virtual void OnException(const String& AServerClass, const String& AExceptionClass, const String& AErrorMessage,
                             NativeInt AExceptAddr, const String& AErrorIID, const String& AProgID, bool& AHandled,
                             HRESULT& AResult) = 0;
};

class IClassFactory : public IInterface {
public:
    QX_INTERFACE_ID("{00000001-0000-0000-C000-000000000046}")
    virtual HRESULT CreateInstance(IInterface* AUnkOuter, const TGUID& AIID, void** AObj) = 0;
    virtual HRESULT LockServer(bool AFLock) = 0;
};

class IQxClassFactory : public IInterface {
public:
    QX_INTERFACE_ID("{76B19120-52E3-11D5-A0BB-001060902721}")
    virtual HRESULT CreateInstance(IInterface* AUnkOuter, const TGUID& AIID, void** AObj) = 0;
};

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// Process-wide settings that factories change: whether the process runs several threads, and the COM
// initialisation mode (0 multi-threaded, 2 apartment-threaded; -1 not set).
extern bool IsMultiThread;
extern Integer CoInitFlags;
constexpr Integer COINIT_MULTITHREADED = 0;
constexpr Integer COINIT_APARTMENTTHREADED = 2;

class TComObjectFactory;
class TComObject;

// A class reference of a COM object class: its class record and how to make an instance.
struct TComObjectClass {
    const TClassInfo* Info = nullptr;
    std::function<TComObject*()> NewInstance;
    bool operator==(const TComObjectClass& o) const { return Info == o.Info; }
};
template <class T> TComObjectClass ComClassOf() {
    return TComObjectClass{&T::StaticClassInfo(), [] { return static_cast<TComObject*>(new T()); }};
}

// The abstract description of the server that factories belong to.
class TComServerObject : public TObject {
    QX_CLASS(TComServerObject, TObject)
public:
    virtual Integer TrackObjectCount(bool ACreated) = 0;
    virtual Integer TrackFactoryCount(bool ACreated) = 0;
    virtual String GetHelpFileName() = 0;
    virtual String GetServerFileName() = 0;
    virtual String GetServerKey() = 0;
    virtual String GetServerName() = 0;
    virtual bool GetStartSuspended() = 0;
    virtual void* GetTypeLib() = 0;
    virtual void SetHelpFileName(const String& AValue) = 0;
};

// Its basic interface is the IInterface of its ISupportErrorInfo.
class TComObject : public TObject, public ISupportErrorInfo {
    QX_CLASS(TComObject, TObject)
public:
    TComObject() = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;
    ~TComObject() override;

    // A non-counted object of class T; its factory is the one listed for T (EOleError
    // "Object factory for class %s missing" when none is).
    template <class T> static T* Create() { return CreateAggregated<T>(nullptr); }
    template <class T> static T* CreateAggregated(IInterface* AController) {
        T* obj = new T();
        obj->FNonCountedObject = true;
        try {
            obj->CreateFromFactory(FactoryOfClass(&T::StaticClassInfo()), AController);
        } catch (...) {
            delete obj;
            throw;
        }
        return obj;
    }
    // The constructor the factories use, run on a new instance.
    void CreateFromFactory(TComObjectFactory* AFactory, IInterface* AController);

    // The basic interface: through the controller of an aggregate, else the object's own.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override;
    Integer _Release() override;
    HRESULT InterfaceSupportsErrorInfo(const TGUID& AIID) override;

    virtual void Initialize() {}
    virtual Integer ObjAddRef();
    virtual HRESULT ObjQueryInterface(const TGUID& AIID, void** AObj);
    virtual Integer ObjRelease();

    // The thread's error information for a failing call; answers the HRESULT to return.
    HRESULT Error(const String& AMsg);
    HRESULT Error(const String& AMsg, const TGUID& AIID, HRESULT AhRes);
    HRESULT Error(const String& AMsg, Integer AHelpID, const String& AHelpFile, const TGUID& AIID, HRESULT AhRes);
    // What a safe-call method answers for an exception it caught (nil for a foreign one).
    HRESULT SafeCallException(const TObject* AExceptObject, const void* AExceptAddr);

    IInterface* Controller() const { return FController; }
    TComObjectFactory* Factory() const { return FFactory; }
    Integer RefCount() const { return FRefCount.load(); }
    IPtr<IServerExceptionHandler> ServerExceptionHandler() const { return FServerExceptionHandler; }
    void SetServerExceptionHandler(const IPtr<IServerExceptionHandler>& AValue) { FServerExceptionHandler = AValue; }

protected:
    // The interfaces the class implements (QX_INTERFACES extends it).
    virtual bool GetInterface(const TGUID& iid, void** obj);

private:
    static TComObjectFactory* FactoryOfClass(const TClassInfo* AClass);

    // The basic interface an aggregated object gives its controller: it does not delegate.
    struct TNonDelegating : IInterface {
        TComObject* Owner;
        explicit TNonDelegating(TComObject* AOwner) : Owner(AOwner) {}
        HRESULT QueryInterface(const TGUID& iid, void** obj) override { return Owner->ObjQueryInterface(iid, obj); }
        Integer _AddRef() override { return Owner->ObjAddRef(); }
        Integer _Release() override { return Owner->ObjRelease(); }
    };
    TNonDelegating FInner{this};

    IInterface* FController = nullptr; // not counted
    TComObjectFactory* FFactory = nullptr;
    bool FNonCountedObject = false;
    std::atomic<Integer> FRefCount{0};
    IPtr<IServerExceptionHandler> FServerExceptionHandler;
};

class TComObjectFactory : public TObject, public IClassFactory, public IQxClassFactory {
    QX_CLASS(TComObjectFactory, TObject)
public:
    // Lists the factory in the class manager.
    TComObjectFactory(TComServerObject* AComServer, const TComObjectClass& AComClass, const TGUID& AClassID,
                      const String& AClassName, const String& ADescription, TClassInstancing AInstancing,
                      TThreadingModel AThreadingModel = tmSingle);
    TComObjectFactory(const TComObjectFactory&) = delete;
    TComObjectFactory& operator=(const TComObjectFactory&) = delete;
    // Takes the factory out of the class manager.
    ~TComObjectFactory() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override;
    Integer _Release() override;
    HRESULT CreateInstance(IInterface* AUnkOuter, const TGUID& AIID, void** AObj) override;
    HRESULT LockServer(bool AFLock) override;

    virtual String GetProgID();
    virtual TComObject* CreateComObject(IInterface* AController);
    // No COM run-time keeps class objects for other processes here: an offered class (anything but
    // ciInternal) raises EOleSysError E_NOTIMPL.
    void RegisterClassObject();
    // No system registry of classes exists here: writing raises EOleRegistrationError for an offered class;
    // removing has nothing to remove.
    virtual void UpdateRegistry(bool ARegister);
    virtual void RegisterTalmyrClassObject() {}

    const TGUID& ClassID() const { return FClassID; }
    const String& GetClassName() const { return FClassName; }
    const TComObjectClass& ComClass() const { return FComClass; }
    TComServerObject* ComServer() const { return FComServer; }
    const String& Description() const { return FDescription; }
    const TGUID& ErrorIID() const { return FErrorIID; }
    void SetErrorIID(const TGUID& AValue) { FErrorIID = AValue; }
    TClassInstancing Instancing() const { return FInstancing; }
    TThreadingModel ThreadingModel() const { return FThreadingModel; }

private:
    friend class TComClassManager;
    TComObjectFactory* FNext = nullptr;
    TComServerObject* FComServer;
    TComObjectClass FComClass;
    TGUID FClassID;
    String FClassName;
    String FDescription;
    TGUID FErrorIID;
    TClassInstancing FInstancing;
    Integer FRegister = -1;
    TThreadingModel FThreadingModel;
};

class TComClassManager : public TObject {
    QX_CLASS(TComClassManager, TObject)
public:
    using TFactoryProc = std::function<void(TComObjectFactory*)>;
    // Walks the factories of the server; the procedure may free the factory it is given.
    void ForEachFactory(TComServerObject* AComServer, const TFactoryProc& AFactoryProc);
    // Raises EOleError "Object factory for class %s missing".
    TComObjectFactory* GetFactoryFromClass(const TClassInfo* AComClass);
    // Nil when no factory has the identifier.
    TComObjectFactory* GetFactoryFromClassID(const TGUID& AClassID);
    void AddObjectFactory(TComObjectFactory* AFactory);
    void RemoveObjectFactory(TComObjectFactory* AFactory);

private:
    std::unique_lock<std::shared_mutex> WriteLock();
    std::shared_lock<std::shared_mutex> ReadLock();
    TComObjectFactory* FFactoryList = nullptr;
    std::shared_mutex FLock;
    std::atomic<std::thread::id> FWriter{};
};

// The process's class manager, made at the first use.
TComClassManager* ComClassManager();
// At module end: destroyed COM objects no longer report to their server, and the manager goes.
void FinalizeComObj();
