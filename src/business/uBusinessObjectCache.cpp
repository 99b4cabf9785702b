/*
 * Serves business objects from a managed cache and turns to the object space only on a miss, which
 * needs ConnectToObjectSpace to have been called first.
 */
#include "business/uBusinessObjectCache.h"

#include "runtime/iQRLGuids.h"

TQxBusinessObjectCache::TQxBusinessObjectCache()
    : fCache(MakeIntf<IQxManagedCache<String, IPtr<IQxBusinessObject>>,
                      TQxManagedCache<String, IPtr<IQxBusinessObject>>>(0, 10000)) {}

IPtr<IQxBusinessObject> TQxBusinessObjectCache::LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest) {
    const String key = QRLGuid::Pack(ACLSID) + AOID;
    IPtr<IQxBusinessObject> found;
    if (fCache->Find(key, found) && found && found->GetOID() != AOID) {
        // The object now answers another identifier: it no longer stands for this key.
        fCache->Remove(key);
        found = nullptr;
    }
    // A hit ignores ATest, which is not part of the key.
    if (found) return found;
    QX_ASSERT(fObjectSpace);
    IPtr<IQxBusinessObject> loaded = fObjectSpace->Load(ACLSID, AOID, ATest, sbocEnable);
    // A nil result is not stored, so the next request asks the object space again.
    if (loaded) fCache->Add(key, loaded);
    return loaded;
}

void TQxBusinessObjectCache::Assign(const TQxBusinessObjectCache* ASource) {
    QX_ASSERT(ASource != nullptr);
    if (ASource == this) return;
    // The object space is not taken over from the source.
    fCache->Assign(ASource->fCache);
}
