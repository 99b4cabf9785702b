/*
 * Guards COM objects against releases that arrive during their own destruction, lets an object
 * keep itself alive, and finds the object behind an interface. The fDestroying flag links the
 * parts: the last release and the destructor both set it, and ObjRelease tests it first.
 */
#include "system/uQxCOMObjects.h"

#include "runtime/iDisposable.h"
#include "system/iQRLSystem.h"

Integer TQRLCOMObject::ObjRelease() {
    if (fDestroying) return 0;
    if (RefCount() == 1) fDestroying = true;
    const String className = ClassName(); // the object may be gone when the release raises
    try {
        return TComObject::ObjRelease();
    } catch (const Exception& e) {
        QRLSystem::ODS(Format(u"Error in %s.ObjRelease()\r\n%s", {className, e.Message()}));
        throw;
    }
}

String TQRLCOMObject::GetDebugInfo() { return Format(u"%s (%p)", {ClassName(), static_cast<const void*>(this)}); }

TQxCOMObject::~TQxCOMObject() {
    // freed directly while held: the holder's release must not reach the object being destroyed
    fDestroying = true;
    fHolder.reset();
}

void TQxCOMObject::Hold() {
    // The new holder takes its reference before the old one gives its up, so a repeated Hold never
    // lets the count reach zero in between.
    auto holder = std::make_unique<TQxInterfaceHolder>(IPtr<IInterface>(static_cast<IQxHeldObject*>(this)));
    fHolder.swap(holder);
}

void TQxCOMObject::Unhold() {
    if (!fHolder) return;
    std::unique_ptr<TQxInterfaceHolder> holder = std::move(fHolder);
    holder.reset(); // may destroy this object: nothing touches it afterwards
}

TGUID TQxCOMObject::GetCOMCLSID() {
    QX_ASSERT(Factory() != nullptr);
    return Factory()->ClassID();
}

TQxCOMObject* CFxCOMObjects::Interface2Instance(IInterface* AInterface) {
    if (!AInterface) return nullptr;
    void* out = nullptr;
    if (AInterface->QueryInterface(IQxInstance::IID, &out) != S_OK || !out)
        throw EIntfCastError(u"Interface not supported");
    // QueryInterface has already counted this reference; Attach takes it over without adding
    // another.
    IPtr<IQxInstance> instance = IPtr<IQxInstance>::Attach(static_cast<IQxInstance*>(out));
    TObject* obj = instance->GetInstance();
    auto* result = dynamic_cast<TQxCOMObject*>(obj);
    if (!result) throw EInvalidCast(u"Invalid class typecast");
    return result;
}
