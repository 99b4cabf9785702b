#include "system/iQRLScriptingVariants.h"

#include <atomic>

namespace {
std::atomic<const TQxARCVariantHooks*> gHooks{nullptr};
}

void QRLScriptingVariants::Register(const TQxARCVariantHooks* AHooks) {
    QX_ASSERT(!AHooks || (AHooks->FromObject && AHooks->FromObjectWithRelease && AHooks->Expropriate));
    gHooks.store(AHooks);
}

bool QRLScriptingVariants::Registered() { return gHooks.load() != nullptr; }

Variant QRLScriptingVariants::FromObject(TObject* AObject) {
    if (const TQxARCVariantHooks* h = gHooks.load()) return h->FromObject(AObject);
    return Variant(static_cast<Int64>(reinterpret_cast<intptr_t>(AObject)));
}

Variant QRLScriptingVariants::FromObjectWithRelease(TObject* AObject, const TARCFreeProc& ARelease) {
    if (const TQxARCVariantHooks* h = gHooks.load()) return h->FromObjectWithRelease(AObject, ARelease);
    return Variant(static_cast<Int64>(reinterpret_cast<intptr_t>(AObject)));
}

void QRLScriptingVariants::Expropriate(Variant& V) {
    if (const TQxARCVariantHooks* h = gHooks.load()) h->Expropriate(V);
}

TObject* QRLScriptingVariants::ToObject(const Variant& V) {
    if (V.IsEmpty()) return nullptr;
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(V.AsInt64()));
}
