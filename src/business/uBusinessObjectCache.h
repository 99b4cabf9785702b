// Loaded business objects kept by class and identifier, so that repeated loads reach the object space once.
#pragma once

#include "business/iBusinessObjects.h"
#include "business/uManagedCache.h"

// Pairs a cache with the object space that fills it. The cache exists from construction, while the
// space has to be connected before the first load that misses.
class TQxBusinessObjectCache : public TObject {
    QX_CLASS(TQxBusinessObjectCache, TObject)
public:
    TQxBusinessObjectCache();
    // Replaces only the source of later loads. Entries already cached stay and are still returned
    // until ClearLoadedBusinessObjects is called.
    void ConnectToObjectSpace(const IPtr<IQxObjectSpace>& AObjectSpace) { fObjectSpace = AObjectSpace; }
    const IPtr<IQxObjectSpace>& GetObjectSpace() const { return fObjectSpace; }
    IPtr<IQxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest);
    void ClearLoadedBusinessObjects() { fCache->Clear(); }
    void Assign(const TQxBusinessObjectCache* ASource);
    const IPtr<IQxManagedCache<String, IPtr<IQxBusinessObject>>>& GetCache() const { return fCache; }

private:
    IPtr<IQxManagedCache<String, IPtr<IQxBusinessObject>>> fCache;
    // Held by a counted reference, so the space lives at least as long as this cache or until
    // another one is connected.
    IPtr<IQxObjectSpace> fObjectSpace;
};

// Gives access to the plain cache behind a load cache, so that its contents can be assigned from
// another one.
class IQxBusinessObjectLoadCacheInternalServices : public IInterface {
public:
    QX_INTERFACE_ID("{6F0E2B47-93A1-4C5D-8E7B-2D4A1C9F3B60}")
    virtual void AssignBusinessObjectLoadCache(const TQxBusinessObjectCache* ASource) = 0;
    // Still owned by the load cache.
    virtual TQxBusinessObjectCache* GetBusinessObjectCache() = 0;
};

// A moniker that loads its object through a load cache given from outside (the dataset showing it);
// implemented by the host's monikers.
class IQxExternalLoadCache : public IInterface {
public:
    QX_INTERFACE_ID("{D8BD457B-5C0B-4D7F-9978-80300750BCC1}")
    // Nil when none was given.
    virtual IPtr<IQxBusinessObjectLoadCache> GetExternalLoadCache() = 0;
    virtual void SetExternalLoadCache(const IPtr<IQxBusinessObjectLoadCache>& AValue) = 0;
};

// Interface wrapper around one TQxBusinessObjectCache: each method forwards to the member, and no
// state is kept beside it. SetObjectSpace has to come before the first load.
class TQxBusinessObjectLoadCache : public TInterfacedObject,
                                   public IQxObtainObjectSpace,
                                   public IQxObjectSpaceInjection,
                                   public IQxBusinessObjectLoadCacheInternalServices,
                                   public IQxBusinessObjectLoadCache {
    QX_CLASS(TQxBusinessObjectLoadCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxObtainObjectSpace, IQxObjectSpaceInjection,
                  IQxBusinessObjectLoadCacheInternalServices, IQxBusinessObjectLoadCache)
public:
    IPtr<IQxObjectSpace> GetObjectSpace() override { return fBusinessObjectCache.GetObjectSpace(); }
    void SetObjectSpace(const IPtr<IQxObjectSpace>& AValue) override { fBusinessObjectCache.ConnectToObjectSpace(AValue); }
    void AssignBusinessObjectLoadCache(const TQxBusinessObjectCache* ASource) override {
        // Nil is ignored here and leaves the contents as they are, whereas the inner Assign
        // asserts on it.
        if (ASource) fBusinessObjectCache.Assign(ASource);
    }
    // Points into this object, so the caller must keep the load cache referenced while using the
    // pointer and must not delete it.
    TQxBusinessObjectCache* GetBusinessObjectCache() override { return &fBusinessObjectCache; }
    IPtr<IQxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest) override {
        return fBusinessObjectCache.LoadBusinessObject(ACLSID, AOID, ATest);
    }
    void ClearLoadedBusinessObjects() override { fBusinessObjectCache.ClearLoadedBusinessObjects(); }

private:
    TQxBusinessObjectCache fBusinessObjectCache;
};
