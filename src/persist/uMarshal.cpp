/*
 * Saves reference-counted objects into data-tree nodes and recreates them from there. Saving
 * writes the class identifier as an attribute, then lets the object write its data into the same
 * node. Loading reads that identifier, asks the registered factories in turn for a cleared object
 * and lets it read the node. Objects that hold other objects pass through the same calls again, so
 * per-thread state limits the nesting in both directions. A class must be known to a registered
 * factory before its objects can be loaded or cloned.
 */
#include "persist/uMarshal.h"

#include <algorithm>

#include "runtime/iGenericsCollectionsFactory.h"

TQxMarshal* GlobalMarshal = nullptr;

IPtr<IQxSerializable> TQxSerializableObjectClass::Create() const {
    TQxSerializableObject* obj = Construct();
    // The reference is taken before Clear runs, so an object whose Clear throws is released
    // together with result.
    IPtr<IQxSerializable> result(static_cast<IQxSerializable*>(obj));
    result->Clear(); // every new object starts cleared
    return result;
}

// ---- TQxSerializableObject

String TQxSerializableObject::GetClassID() { return SerializableClass()->DoGetClassID(ClassType()); }

String TQxSerializableObject::GetClassDisplayName() {
    // The class function is static, so it is reached through the class reference: that holds the
    // version the concrete class declares, which a direct call from here would miss.
    return SerializableClass()->DoGetClassDisplayName(ClassType());
}

String TQxSerializableObject::GetDisplayName() { return GetClassDisplayName(); }

void TQxSerializableObject::Load(const IPtr<IQxDataTreeNode>& AData) {
    Clear();
    if (AData) DoLoad(AData);
}

namespace {
// The objects being saved on this thread, outermost first: an object met again inside its own save is held by
// what it holds, and a save that followed the ring would not end before the stack did.
thread_local std::vector<const TQxSerializableObject*> gSaving;
constexpr size_t kMaxSaveDepth = 256; // what loading reads back
} // namespace

void TQxSerializableObject::Save(const IPtr<IQxDataTreeNode>& AData) {
    QX_ASSERT(AData);
    // Objects are compared by address, so two equal but distinct objects may nest; A holding B
    // holding A stops at the second A.
    if (std::find(gSaving.begin(), gSaving.end(), this) != gSaving.end())
        throw EQxMarshal(Format(u"The object \"%s\" holds itself and cannot be saved", {GetClassID()}));
    // With 256 saves open the next nested one is refused, the same limit that Load applies, so a
    // tree written here does not exceed what can be read.
    if (gSaving.size() >= kMaxSaveDepth) throw EQxMarshal(u"Serialised objects nested too deeply");
    gSaving.push_back(this);
    try {
        DoSave(AData);
    } catch (...) {
        gSaving.pop_back();
        throw;
    }
    gSaving.pop_back();
}

bool TQxSerializableObject::SameAs(const IPtr<IQxSerializable>& AObject) {
    if (!AObject) return false;
    // DoSameAs can count on an object with the same identifier.
    if (GetClassID() != AObject->GetClassID()) return false;
    return DoSameAs(AObject);
}

// A class that does not override this is unequal even to itself.
bool TQxSerializableObject::DoSameAs(const IPtr<IQxSerializable>&) { return false; }

// Copy counts from 1, so TQxStringList gives StringList.
String TQxSerializableObject::DoGetClassID(TClass AClass) { return Copy(AClass->Name, 4); }

// Calls this class's own DoGetClassID: a class that declares another identifier function must
// declare this one too if the display name is to follow it.
String TQxSerializableObject::DoGetClassDisplayName(TClass AClass) { return DoGetClassID(AClass); }

// ---- TQxSerializableObjectFactory

struct TQxSerializableObjectFactory::TClassList {
    IPtr<IQxStrings<const TQxSerializableObjectClass*>> Items =
        CFxCollectionsFactory<const TQxSerializableObjectClass*>::NewStrings();
};

TQxSerializableObjectFactory::TQxSerializableObjectFactory() : fClasses(new TClassList) {
    fClasses->Items->SetSorted(true);
}

TQxSerializableObjectFactory::~TQxSerializableObjectFactory() { delete fClasses; }

void TQxSerializableObjectFactory::RegisterClass(const TQxSerializableObjectClass* AClass) {
    QX_ASSERT(AClass != nullptr);
    const String id = AClass->DoGetClassID(AClass->ClassType);
    QX_ASSERT(fClasses->Items->IndexOf(id) < 0);
    fClasses->Items->AddData(id, AClass);
}

void TQxSerializableObjectFactory::UnregisterClass(const TQxSerializableObjectClass* AClass) {
    QX_ASSERT(AClass != nullptr);
    // The entry is found by identifier, not by pointer, and an unregistered class is passed over.
    const Integer i = fClasses->Items->IndexOf(AClass->DoGetClassID(AClass->ClassType));
    if (i >= 0) fClasses->Items->Delete(i);
}

IPtr<IQxSerializable> TQxSerializableObjectFactory::CreateObject(const String& AClassID) {
    const Integer i = fClasses->Items->IndexOf(AClassID);
    if (i < 0) return {};
    return fClasses->Items->GetDataValue(i)->Create();
}

String TQxSerializableObjectFactory::GetClassDisplayName(const String& AClassID) {
    const Integer i = fClasses->Items->IndexOf(AClassID);
    if (i < 0) return String();
    const TQxSerializableObjectClass* c = fClasses->Items->GetDataValue(i);
    return c->DoGetClassDisplayName(c->ClassType);
}

// ---- TQxMarshal

void TQxMarshal::RegisterFactory(const IPtr<IQxSerializableFactory>& AFactory) {
    std::lock_guard<std::mutex> lock(fLock);
    fFactories.push_back(AFactory);
}

void TQxMarshal::UnregisterFactory(const IPtr<IQxSerializableFactory>& AFactory) {
    // Declared before the lock and so destroyed after it: a factory whose last reference goes here
    // runs its destructor with fLock free.
    IPtr<IQxSerializableFactory> released; // freed outside the lock
    std::lock_guard<std::mutex> lock(fLock);
    for (auto it = fFactories.begin(); it != fFactories.end(); ++it)
        if (*it == AFactory) {
            released = std::move(*it);
            fFactories.erase(it);
            return;
        }
}

// Returns a copy so that factories are called without fLock held; one that registers another
// factory while creating an object would otherwise deadlock.
std::vector<IPtr<IQxSerializableFactory>> TQxMarshal::Factories() {
    std::lock_guard<std::mutex> lock(fLock);
    return fFactories;
}

IPtr<IQxSerializable> TQxMarshal::CreateObject(const String& AClassID) {
    for (const auto& f : Factories())
        if (IPtr<IQxSerializable> obj = f->CreateObject(AClassID)) return obj;
    throw EQxMarshal(Format(u"Nepodarilo sa vytvoriť objekt triedy \"%s\".", {AClassID}));
}

String TQxMarshal::GetClassDisplayName(const String& AClassID) {
    for (const auto& f : Factories()) {
        const String name = f->GetClassDisplayName(AClassID);
        // An empty name counts as unknown and the next factory is asked.
        if (!name.empty()) return name;
    }
    return String();
}

void TQxMarshal::Save(const IPtr<IQxDataTreeNode>& AData, const String& AName, const IPtr<IQxSerializable>& AObject) {
    QX_ASSERT(AData);
    if (!AObject) return;
    IPtr<IQxDataTreeNode> child = AData->AddChild(AName);
    try {
        Save(child, AObject);
    } catch (...) {
        child->Delete(); // a refused object leaves no half of itself behind
        throw;
    }
}

void TQxMarshal::Save(const IPtr<IQxDataTreeNode>& AData, const IPtr<IQxSerializable>& AObject) {
    QX_ASSERT(AData);
    QX_ASSERT(AObject);
    // DoSave writes into this same node, so an object must not use the ClassID attribute for its
    // own data.
    AData->WriteStringAttribute(u"ClassID", AObject->GetClassID(), String());
    AObject->Save(AData);
}

IPtr<IQxSerializable> TQxMarshal::Load(const IPtr<IQxDataTreeNode>& AData, const String& AName) {
    QX_ASSERT(AData);
    return Load(AData->GetChildren(AName));
}

namespace {
// Objects that hold objects load them through here: a tree from outside must not nest them deeply enough
// to exhaust the stack.
thread_local int gLoadDepth = 0;
constexpr int kMaxLoadDepth = 256;
} // namespace

IPtr<IQxSerializable> TQxMarshal::Load(const IPtr<IQxDataTreeNode>& AData) {
    if (!AData) return {};
    if (gLoadDepth >= kMaxLoadDepth) throw EQxMarshal(u"Serialised objects nested too deeply");
    // Created before the counter moves, so an unknown identifier throws with gLoadDepth unchanged.
    IPtr<IQxSerializable> obj = CreateObject(AData->ReadStringAttribute(u"ClassID", String()));
    ++gLoadDepth;
    try {
        obj->Load(AData);
    } catch (...) {
        --gLoadDepth;
        throw;
    }
    --gLoadDepth;
    return obj;
}

// Copies by a round trip through a temporary node: the clone holds what DoSave writes and DoLoad
// reads back, and an unregistered class throws EQxMarshal.
IPtr<IQxSerializable> TQxMarshal::CloneObject(const IPtr<IQxSerializable>& AObject) {
    if (!AObject) return {};
    IPtr<IQxDataTreeNode> root(NewBinaryDataTreeNode());
    Save(root, AObject);
    return Load(root);
}

void InitializeMarshal() {
    // A repeated call keeps the existing marshaller and its factories.
    if (!GlobalMarshal) GlobalMarshal = new TQxMarshal;
}

void FinalizeMarshal() { FreeAndNil(GlobalMarshal); }
