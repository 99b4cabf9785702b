/*
 * Turns objects into variants through an installed set of hooks, and variants back into objects by
 * handle. Each conversion through the hooks loads their pointer once and uses that copy for both
 * the test and the call. Reading back needs no hooks.
 */
#include "system/iQRLScriptingVariants.h"

#include <atomic>

namespace {
std::atomic<const TQxARCVariantHooks*> gHooks{nullptr};
}

void QRLScriptingVariants::Register(const TQxARCVariantHooks* AHooks) {
    QX_ASSERT(!AHooks || (AHooks->FromObject && AHooks->FromObjectWithRelease && AHooks->Expropriate));
    // Just the pointer is kept, so AHooks must stay alive while installed.
    gHooks.store(AHooks);
}

bool QRLScriptingVariants::Registered() { return gHooks.load() != nullptr; }

Variant QRLScriptingVariants::FromObject(TObject* AObject) {
    if (const TQxARCVariantHooks* h = gHooks.load()) return h->FromObject(AObject);
    return Variant(AObject ? AObject->QxHandle() : Int64{0});
}

Variant QRLScriptingVariants::FromObjectWithRelease(TObject* AObject, const TARCFreeProc& ARelease) {
    if (const TQxARCVariantHooks* h = gHooks.load()) return h->FromObjectWithRelease(AObject, ARelease);
    // Without hooks ARelease is neither kept nor called.
    return Variant(AObject ? AObject->QxHandle() : Int64{0});
}

void QRLScriptingVariants::Expropriate(Variant& V) {
    if (const TQxARCVariantHooks* h = gHooks.load()) h->Expropriate(V);
}

TObject* QRLScriptingVariants::ToObject(const Variant& V) {
    if (V.IsEmpty()) return nullptr;
    // a number is looked up among the live objects, never taken for an address
    return TObject::QxFromHandle(V.AsInt64());
}
