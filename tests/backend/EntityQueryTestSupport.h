// Business classes for the entity-query and entity-load tests: an object space whose dummy objects
// name their persistent classes and answer whether they load as entities, and field structures in the
// process-wide structure manager.
#pragma once

#include <map>

#include "../business/BusinessStubs.h"
#include "business/uStructureManager.h"

namespace backend_test {

// Stands in for a business object in the load path: it answers the persistent class and load
// capability it was constructed with, and takes its load operations from a function the test
// supplies.
class TDummyObject : public StubBusinessObject, public IQxPersistClassInfo {
    QX_CLASS(TDummyObject, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxPersistClassInfo)
public:
    TDummyObject(const TGUID& APersist, bool ALoads) : fPersist(APersist), fLoads(ALoads) {}
    String GetPersistClassName() override { return u""; }
    IPtr<IInterface> GetObjectSpaceIntf() override { return {}; }
    TGUID GetPersistClsid() override { return fPersist; }
    bool SupportsEntityLoad() override { return fLoads; }
    Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>> GetLoadOps(const String& AKey) override {
        // The key is noted before LoadOps is looked at, so LoadOpKeys shows a request even when no
        // function is set and the answer is an empty list.
        LoadOpKeys.push_back(AKey);
        return LoadOps ? LoadOps(AKey) : Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>>();
    }
    std::function<Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>>(const String&)> LoadOps;
    std::vector<String> LoadOpKeys;

private:
    TGUID fPersist;
    bool fLoads;
};

class TClassSpace : public StubObjectSpace {
    QX_CLASS(TClassSpace, StubObjectSpace)
public:
    // A class whose objects are stored under APersist.
    TDummyObject* AddClass(const TGUID& AClass, const TGUID& APersist, bool ALoads = true) {
        // The map holds the reference and the caller gets a plain pointer for setting LoadOps or
        // reading LoadOpKeys. Adding the same AClass again replaces the entry and drops the map's
        // hold on the earlier object.
        auto* d = new TDummyObject(APersist, ALoads);
        fDummies[AClass] = IPtr<IQxBusinessObject>(static_cast<IQxBusinessObject*>(d));
        return d;
    }
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID& AClass) override {
        auto it = fDummies.find(AClass);
        // An unknown class throws instead of answering null, and find leaves the map unchanged
        // where operator[] would add an empty entry.
        if (it == fDummies.end()) throw Exception(u"no dummy object of " + GUIDToString(AClass));
        return it->second;
    }

private:
    std::map<TGUID, IPtr<IQxBusinessObject>> fDummies;
};

// Registers a string field on the structure of AClass. Nothing here takes it back, so it outlives
// the test that added it; tests that need different fields should use different class GUIDs.
inline void AddField(const TGUID& AClass, Integer ACode, const String& AName, TQxBusinessFieldKinds AKinds = 0,
                     const TGUID& ALinked = TGUID()) {
    TQxBusinessFieldDescRecord f;
    f.Code = ACode;
    f.Name = AName;
    f.DataType = dtString;
    f.Kind = AKinds;
    f.CLSID = ALinked;
    StructureManager::Read([&](const IPtr<IQxStructureManager>& m) {
        m->GetStructure<IQxStructureDefinition>(AClass)->RegisterField(&f);
    });
}

// Both bits together describe a stored link to another object; pass it as AKinds with the linked
// class in ALinked.
inline constexpr TQxBusinessFieldKinds CLink = QxFieldKind(fkPersistent) | QxFieldKind(fkObjectLink);

} // namespace backend_test
