/*
 * Runs COM-style objects and their class factories inside the process. A factory links itself into
 * the class manager's list when constructed and leaves it when destroyed, and lookups by class or
 * identifier walk that list. CreateInstance makes an object, initialises it under a temporary
 * reference and hands out the requested interface, while the server object, where there is one,
 * counts objects and factory references. Failures travel as HRESULTs beside an error record kept
 * per thread.
 */
#include "platform/rtl/ComObj.h"

#include <mutex>
#include <thread>

bool IsMultiThread = false;
Integer CoInitFlags = -1;

namespace {

std::mutex gManagerLock;
TComClassManager* gManager = nullptr;
// Set by FinalizeComObj and cleared when ComClassManager makes a new manager.
std::atomic<bool> gFinalizing{false};

// Kept per thread, so one thread's failure does not overwrite another's details; tErrorInfo counts
// only while this flag is set.
thread_local bool tHasErrorInfo = false;
thread_local TErrorInfo tErrorInfo;

} // namespace

// ---- errors ----

String OleSysErrorMessage(HRESULT ACode) {
    // Compared as unsigned, since a failing HRESULT is negative while the labels are not. An
    // unlisted code gives an empty string, which the EOleSysError constructor replaces with a text
    // of its own.
    switch (static_cast<uint32_t>(ACode)) {
    case 0x80004001u: return u"Not implemented";
    case 0x80004002u: return u"No such interface supported";
    case 0x80004003u: return u"Invalid pointer";
    case 0x80004005u: return u"Unspecified error";
    case 0x8000FFFFu: return u"Catastrophic failure";
    case 0x8007000Eu: return u"Not enough memory resources are available to complete this operation.";
    case 0x80040110u: return u"Class does not support aggregation (or class object is remote)";
    case 0x80040154u: return u"Class not registered";
    case 0x80020009u: return u"Exception occurred.";
    default: return String();
    }
}

EOleSysError::EOleSysError(const String& AMessage, HRESULT AErrorCode, Integer AHelpContext)
    : EOleError(AMessage), FErrorCode(AErrorCode) {
    HelpContext = AHelpContext;
    if (AMessage.empty()) {
        String text = OleSysErrorMessage(AErrorCode);
        // For example 0x80070005, absent from the table, becomes "OLE error 80070005".
        if (text.empty()) text = Format(u"OLE error %.8x", {static_cast<Cardinal>(AErrorCode)});
        SetMessage(text);
    }
}

void OleCheck(HRESULT AResult) {
    // Only negative codes are failures: S_FALSE, which is 1, passes without an exception.
    if (AResult < 0) throw EOleSysError(String(), AResult, 0);
}

void SetErrorInfo(const TErrorInfo& AInfo) {
    tErrorInfo = AInfo;
    tHasErrorInfo = true;
}

void ClearErrorInfo() {
    tErrorInfo = TErrorInfo();
    tHasErrorInfo = false;
}

bool GetErrorInfo(TErrorInfo& AInfo) {
    if (!tHasErrorInfo) return false;
    AInfo = tErrorInfo;
    return true;
}

// ---- TComObject ----

TComObject::~TComObject() {
    // Returns before FFactory is followed, as the factory may be gone by then. The conditions
    // below must mirror those in CreateFromFactory, or the server's object count drifts.
    if (gFinalizing.load()) return;
    if (FFactory && !FNonCountedObject && FFactory->ComServer()) FFactory->ComServer()->TrackObjectCount(false);
    // a count still above 0 would disconnect the object from its clients; in-process nothing is connected
}

void TComObject::CreateFromFactory(TComObjectFactory* AFactory, IInterface* AController) {
    // Without this extra reference, an AddRef and Release pair inside Initialize could take the
    // count from 0 to 1 and back, and ObjRelease would delete the object while it is still being
    // set up.
    ++FRefCount; // the object survives references taken during initialisation
    FFactory = AFactory;
    FController = AController;
    // Counted before Initialize, so that when it throws, the delete in CreateComObject takes the
    // count back.
    if (!FNonCountedObject && FFactory && FFactory->ComServer()) FFactory->ComServer()->TrackObjectCount(true);
    try {
        Initialize();
    } catch (...) {
        --FRefCount;
        throw;
    }
    // A plain decrement, not ObjRelease: at 0 the object must survive until the caller takes the
    // first reference.
    --FRefCount;
}

TComObjectFactory* TComObject::FactoryOfClass(const TClassInfo* AClass) {
    return ComClassManager()->GetFactoryFromClass(AClass);
}

HRESULT TComObject::QueryInterface(const TGUID& iid, void** obj) {
    // An aggregated object shares its controller's identity: queries and reference counts go to
    // the controller, while the Obj methods work on the object itself.
    if (FController) return FController->QueryInterface(iid, obj);
    return ObjQueryInterface(iid, obj);
}

Integer TComObject::_AddRef() { return FController ? FController->_AddRef() : ObjAddRef(); }

Integer TComObject::_Release() { return FController ? FController->_Release() : ObjRelease(); }

HRESULT TComObject::InterfaceSupportsErrorInfo(const TGUID& AIID) {
    void* obj = nullptr;
    return GetInterface(AIID, &obj) ? S_OK : S_FALSE;
}

bool TComObject::GetInterface(const TGUID& iid, void** obj) {
    // Under a controller, IInterface must lead to FInner; a cast of this would give an interface
    // whose calls go back to the controller.
    if (iid == IInterface::IID && FController) {
        *obj = static_cast<IInterface*>(&FInner);
        return true;
    }
    if (iid == IInterface::IID || iid == ISupportErrorInfo::IID) {
        *obj = static_cast<ISupportErrorInfo*>(this);
        return true;
    }
    return false;
}

Integer TComObject::ObjAddRef() { return ++FRefCount; }

HRESULT TComObject::ObjQueryInterface(const TGUID& AIID, void** AObj) {
    *AObj = nullptr;
    if (!GetInterface(AIID, AObj) || !*AObj) {
        *AObj = nullptr;
        return E_NOINTERFACE;
    }
    // Counted through the interface found, so that the reference lands where that interface's
    // Release will take it off.
    static_cast<IInterface*>(*AObj)->_AddRef();
    return S_OK;
}

Integer TComObject::ObjRelease() {
    const Integer r = --FRefCount;
    if (r == 0) delete this;
    return r;
}

HRESULT TComObject::Error(const String& AMsg) {
    return Error(AMsg, 0, FFactory ? FFactory->ComServer() ? FFactory->ComServer()->GetHelpFileName() : String() : String(),
                 FFactory ? FFactory->ErrorIID() : IInterface::IID, DISP_E_EXCEPTION);
}

HRESULT TComObject::Error(const String& AMsg, const TGUID& AIID, HRESULT AhRes) {
    return Error(AMsg, 0, String(), AIID, AhRes);
}

HRESULT TComObject::Error(const String& AMsg, Integer AHelpID, const String& AHelpFile, const TGUID& AIID,
                          HRESULT AhRes) {
    TErrorInfo info;
    info.GUID = AIID;
    if (FFactory) info.Source = FFactory->GetProgID();
    info.HelpFile = AHelpFile;
    info.Description = AMsg;
    info.HelpContext = AHelpID;
    SetErrorInfo(info);
    return AhRes;
}

HRESULT TComObject::SafeCallException(const TObject* AExceptObject, const void* AExceptAddr) {
    if (FServerExceptionHandler) {
        bool handled = false;
        HRESULT result = E_UNEXPECTED;
        const auto* e = dynamic_cast<const Exception*>(AExceptObject);
        FServerExceptionHandler->OnException(ClassName(), AExceptObject ? AExceptObject->ClassName() : String(),
                                             e ? e->Message() : String(), reinterpret_cast<NativeInt>(AExceptAddr),
                                             GUIDToString(FFactory ? FFactory->ErrorIID() : IInterface::IID),
                                             FFactory ? FFactory->GetProgID() : String(), handled, result);
        // A handled exception ends here with the handler's code, and the thread's error record
        // stays as it was.
        if (handled) return result;
    }
    TErrorInfo info;
    // E_UNEXPECTED stands unless the exception is an EOleSysError with a negative code or an
    // EAbort. A code of 0 or more is not passed on, since the client would take it for success.
    HRESULT result = E_UNEXPECTED;
    if (const auto* e = dynamic_cast<const Exception*>(AExceptObject)) {
        info.Description = e->Message();
        if (const auto* ole = dynamic_cast<const EOleError*>(e)) info.HelpContext = ole->HelpContext;
        if (const auto* sys = dynamic_cast<const EOleSysError*>(e); sys && sys->ErrorCode() < 0)
            result = sys->ErrorCode();
        else if (dynamic_cast<const EAbort*>(e))
            result = HRESULT_ABORT;
    }
    info.GUID = FFactory ? FFactory->ErrorIID() : IInterface::IID;
    if (FFactory) {
        info.Source = FFactory->GetProgID();
        if (FFactory->ComServer()) info.HelpFile = FFactory->ComServer()->GetHelpFileName();
    }
    SetErrorInfo(info);
    return result;
}

// ---- TComObjectFactory ----

TComObjectFactory::TComObjectFactory(TComServerObject* AComServer, const TComObjectClass& AComClass,
                                     const TGUID& AClassID, const String& AClassName, const String& ADescription,
                                     TClassInstancing AInstancing, TThreadingModel AThreadingModel)
    : FComServer(AComServer), FComClass(AComClass), FClassID(AClassID), FClassName(AClassName),
      FDescription(ADescription), FErrorIID(IInterface::IID), FInstancing(AInstancing),
      FThreadingModel(AThreadingModel) {
    if (AThreadingModel != tmSingle) IsMultiThread = true;
    // The order of construction does not matter: once a tmFree or tmBoth factory has set
    // COINIT_MULTITHREADED, a later tmApartment one leaves it. tmSingle changes neither variable.
    if (AThreadingModel == tmFree || AThreadingModel == tmBoth)
        CoInitFlags = COINIT_MULTITHREADED;
    else if (AThreadingModel == tmApartment && CoInitFlags != COINIT_MULTITHREADED)
        CoInitFlags = COINIT_APARTMENTTHREADED;
    ComClassManager()->AddObjectFactory(this);
}

TComObjectFactory::~TComObjectFactory() {
    FRegister = -1; // nothing registered with a COM run-time to revoke
    ComClassManager()->RemoveObjectFactory(this);
}

HRESULT TComObjectFactory::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IInterface::IID || iid == IClassFactory::IID)
        *obj = static_cast<IClassFactory*>(this);
    else if (iid == IQxClassFactory::IID)
        *obj = static_cast<IQxClassFactory*>(this);
    else
        return E_NOINTERFACE;
    static_cast<IInterface*>(*obj)->_AddRef();
    return S_OK;
}

// References are counted on the server and never free the factory; without a server the answer is
// a constant 1.
Integer TComObjectFactory::_AddRef() { return FComServer ? FComServer->TrackFactoryCount(true) : 1; }

Integer TComObjectFactory::_Release() { return FComServer ? FComServer->TrackFactoryCount(false) : 1; }

String TComObjectFactory::GetProgID() {
    if (FClassName.empty()) return String();
    return (FComServer ? FComServer->GetServerName() : String()) + u"." + FClassName;
}

TComObject* TComObjectFactory::CreateComObject(IInterface* AController) {
    TComObject* obj = FComClass.NewInstance();
    try {
        obj->CreateFromFactory(this, AController);
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

HRESULT TComObjectFactory::CreateInstance(IInterface* AUnkOuter, const TGUID& AIID, void** AObj) {
    if (!AObj) return E_POINTER;
    *AObj = nullptr;
    // An outer object must ask for IInterface first, because only that request leads to FInner,
    // past the controller.
    if (AUnkOuter && AIID != IInterface::IID) return CLASS_E_NOAGGREGATION;
    TComObject* obj = nullptr;
    try {
        obj = CreateComObject(AUnkOuter);
    } catch (...) {
        // No exception from creating the object crosses the interface: the caller gets
        // E_UNEXPECTED, with the result already null.
        return E_UNEXPECTED;
    }
    const HRESULT r = obj->ObjQueryInterface(AIID, AObj);
    if (obj->RefCount() == 0) delete obj; // the query failed: nobody holds the object
    return r;
}

HRESULT TComObjectFactory::LockServer(bool AFLock) {
    // A lock counts as one more live object, so each locking call needs an unlocking one.
    if (FComServer) FComServer->TrackObjectCount(AFLock);
    return S_OK;
}

void TComObjectFactory::RegisterClassObject() {
    if (FInstancing == ciInternal) return;
    OleCheck(E_NOTIMPL);
}

void TComObjectFactory::UpdateRegistry(bool ARegister) {
    if (FInstancing == ciInternal || !ARegister) return;
    throw EOleRegistrationError(u"Error creating system registry entry", E_NOTIMPL, 0);
}

// ---- TComClassManager ----

// The write lock, taken again by the thread that holds it (a factory freed inside ForEachFactory).
std::unique_lock<std::shared_mutex> TComClassManager::WriteLock() {
    // FWriter names the thread inside ForEachFactory. That thread gets an empty lock, as a
    // shared_mutex must not be locked again by its holder; other threads wait as usual.
    if (FWriter.load() == std::this_thread::get_id()) return {};
    std::unique_lock<std::shared_mutex> g(FLock);
    return g;
}

std::shared_lock<std::shared_mutex> TComClassManager::ReadLock() {
    if (FWriter.load() == std::this_thread::get_id()) return {};
    return std::shared_lock<std::shared_mutex>(FLock);
}

void TComClassManager::AddObjectFactory(TComObjectFactory* AFactory) {
    auto g = WriteLock();
    // New factories go to the head, so lookups find the latest of two for the same class, and one
    // added during ForEachFactory is not visited.
    AFactory->FNext = FFactoryList;
    FFactoryList = AFactory;
}

void TComClassManager::RemoveObjectFactory(TComObjectFactory* AFactory) {
    auto g = WriteLock();
    // Walking the links rather than the factories lets the head be removed like any other entry. A
    // factory not in the list is ignored.
    for (TComObjectFactory** p = &FFactoryList; *p; p = &(*p)->FNext)
        if (*p == AFactory) {
            *p = AFactory->FNext;
            AFactory->FNext = nullptr;
            return;
        }
}

void TComClassManager::ForEachFactory(TComServerObject* AComServer, const TFactoryProc& AFactoryProc) {
    auto g = WriteLock();
    // Only the outermost call owns the lock and may set or clear FWriter. If a nested call cleared
    // it, later calls from the outer walk would try to lock again and could hang.
    const bool outer = g.owns_lock();
    if (outer) FWriter = std::this_thread::get_id();
    // the procedure may free the factory it is given, which unlinks it: the successor is read first
    try {
        for (TComObjectFactory* f = FFactoryList; f;) {
            // The procedure may free f but not the factory after it, whose address is already held
            // here.
            TComObjectFactory* next = f->FNext;
            if (f->FComServer == AComServer) AFactoryProc(f);
            f = next;
        }
    } catch (...) {
        if (outer) FWriter = std::thread::id();
        throw;
    }
    if (outer) FWriter = std::thread::id();
}

TComObjectFactory* TComClassManager::GetFactoryFromClass(const TClassInfo* AComClass) {
    {
        // The inner block releases the lock before the exception is built. Classes match by the
        // address of their class information, not by name.
        auto g = ReadLock();
        for (TComObjectFactory* f = FFactoryList; f; f = f->FNext)
            if (f->FComClass.Info == AComClass) return f;
    }
    throw EOleError(Format(u"Object factory for class %s missing", {String(AComClass ? AComClass->Name : u"")}));
}

TComObjectFactory* TComClassManager::GetFactoryFromClassID(const TGUID& AClassID) {
    auto g = ReadLock();
    for (TComObjectFactory* f = FFactoryList; f; f = f->FNext)
        if (f->FClassID == AClassID) return f;
    return nullptr;
}

TComClassManager* ComClassManager() {
    std::lock_guard<std::mutex> g(gManagerLock);
    if (!gManager) {
        gManager = new TComClassManager();
        gFinalizing = false;
    }
    return gManager;
}

void FinalizeComObj() {
    // This lock is held through the delete and is not recursive, so the manager's destructor must
    // not call ComClassManager. A later call to that function makes a new manager, and object
    // counting resumes.
    std::lock_guard<std::mutex> g(gManagerLock);
    gFinalizing = true;
    delete gManager;
    gManager = nullptr;
}
