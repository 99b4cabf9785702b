/*
 * Carries out the ways a counted object ends: by its last release or by Free, both of which run
 * BeforeDestruction while the object is still whole and delete it afterwards. An exception from
 * that hook is kept until the memory is returned and is thrown again then. The flag fDestroying
 * turns releases that arrive during this time into calls without effect. Hold and Unhold manage a
 * reference that the object stores to itself, and the helpers at the end give classes with their
 * own count field the same basic operations.
 */
#include "system/uInterfacedObjects.h"

#include <atomic>
#include <exception>

#include "system/iQRLSystem.h"

Integer TQRLInterfacedObject::_Release() {
    if (fDestroying) return 0;
    // Has to be true before BeforeDestruction runs: a reference taken and dropped there moves the
    // count from 0 to 1, and its release then returns at the top instead of deleting again.
    fDestroying = fRefCount.load() == 1;
    const Integer r = --fRefCount;
    if (r != 0) return r;
    // the object is gone after delete: keep what the report needs
    const String className = ClassName();
    std::exception_ptr error;
    try {
        BeforeDestruction();
    } catch (...) {
        error = std::current_exception();
    }
    delete this;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            QRLSystem::ODS(Format(u"Error in %s.ObjRelease()\r\n%s", {className, e.Message()}));
            throw;
        }
    }
    return 0;
}

void TQRLInterfacedObject::Free() {
    // releases from fields finalised on the way are ignored
    fDestroying = true;
    std::exception_ptr error;
    try {
        BeforeDestruction();
    } catch (...) {
        error = std::current_exception();
    }
    delete this;
    if (error) std::rethrow_exception(error);
}

String TQRLInterfacedObject::GetDebugInfo() {
    return Format(u"%s (%p)", {ClassName(), static_cast<const void*>(this)});
}

void TQRLInterfacedObject2::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) {
    fAppContext = AAppContext;
    DoConnectToAppContext();
}

void TQRLInterfacedObject2::Dispose() {
    DoDispose();
    // Cleared after DoDispose, so the hook can still use the context.
    fAppContext = nullptr;
}

void TQRLInterfacedObject2::BeforeDestruction() {
    Dispose();
    TQRLInterfacedObject::BeforeDestruction();
}

TQxInterfacedObject::~TQxInterfacedObject() {
    // a holder still set (explicit free of a held object) must not release into a dying object
    MarkDestroying();
}

void TQxInterfacedObject::Hold() {
    auto holder = std::make_unique<TQxInterfaceHolder>(IPtr<IInterface>(static_cast<IQxHeldObject*>(this)));
    fHolder.swap(holder);
    // the previous holder, if any, goes here; the new one keeps the object alive
}

void TQxInterfacedObject::Unhold() {
    if (!fHolder) return;
    // Moved to a local first, so a destructor started by the reset finds fHolder already empty.
    std::unique_ptr<TQxInterfaceHolder> holder = std::move(fHolder);
    holder.reset(); // may destroy this object: nothing touches it afterwards
}

namespace {

HRESULT QueryThroughTable(TQxInterfaceTable* AObject, const TGUID& IID, void** Obj,
                          bool (*getInterface)(TQxInterfaceTable*, const TGUID&, void**)) {
    *Obj = nullptr;
    if (AObject && getInterface(AObject, IID, Obj) && *Obj) {
        // The table hands out a bare pointer; the caller's reference is added here.
        static_cast<IInterface*>(*Obj)->_AddRef();
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

} // namespace

HRESULT TQxRefCountImplementation::QueryInterface(TQxInterfaceTable* AObject, const TGUID& IID, void** Obj) {
    return QueryThroughTable(AObject, IID, Obj, [](TQxInterfaceTable* o, const TGUID& iid, void** obj) {
        return o->GetInterface(iid, obj);
    });
}

Integer TQxRefCountImplementation::AddRef(Integer& fRefCount) {
    return std::atomic_ref<Integer>(fRefCount).fetch_add(1) + 1;
}

Integer TQxRefCountImplementation::Release(TObject* AObject, Integer& fRefCount) {
    const Integer r = std::atomic_ref<Integer>(fRefCount).fetch_sub(1) - 1;
    if (r == 0) delete AObject;
    return r;
}

void TQxRefCountImplementation::MyNewInstance(Integer& fRefCount) { std::atomic_ref<Integer>(fRefCount).store(1); }

void TQxRefCountImplementation::MyAfterConstruction(Integer& fRefCount) {
    // Unlike Release, reaching 0 here deletes nothing, as the creator has yet to take its
    // reference.
    std::atomic_ref<Integer>(fRefCount).fetch_sub(1);
}

HRESULT TQxNoRefCountImplementation::QueryInterface(TQxInterfaceTable* AObject, const TGUID& IID, void** Obj) {
    return QueryThroughTable(AObject, IID, Obj, [](TQxInterfaceTable* o, const TGUID& iid, void** obj) {
        return o->GetInterface(iid, obj);
    });
}
