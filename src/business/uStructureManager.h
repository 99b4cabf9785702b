// The process-wide manager that keeps one structure per business class.
#pragma once

#include <functional>
#include <map>
#include <shared_mutex>

#include "business/uBusinessStructure.h"

class IQxStructureManager : public IInterface {
public:
    QX_INTERFACE_ID("{4189C510-6BB7-49DF-8235-5F3567E7B6B6}")
    // Obj receives a counted reference of the interface IID (released by the caller), or nil.
    virtual void GetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) = 0;
    // APackedClsid is used as the map key without conversion, so it must be spelled exactly as
    // QRLGuid::Pack spells it; another spelling would count as another class.
    virtual void GetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) = 0;
    // Looks up without creating anything.
    virtual bool TryGetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) = 0;
    virtual bool TryGetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) = 0;
    // Builds a new structure at each call; the manager does not keep it.
    virtual void NewStructure(const TGUID& IID, void** Obj) = 0;
    // Gives one shared structure, created at the first call and kept apart from the per-class
    // list, so removing or resetting a class does not touch it.
    virtual void GetNullStructure(const TGUID& IID, void** Obj) = 0;

    // Typed forms of the operations above.
    template <class I, class C> IPtr<I> GetStructure(const C& AClsid) {
        void* p = nullptr;
        GetStructure(AClsid, I::IID, &p);
        // Attach takes over the reference already counted by the untyped form, so it is released
        // once.
        return IPtr<I>::Attach(static_cast<I*>(p));
    }
    template <class I, class C> bool TryGetStructure(const C& AClsid, IPtr<I>& AObj) {
        void* p = nullptr;
        // Two separate answers: true with a nil AObj means the class has a structure that does not
        // offer I.
        const bool r = TryGetStructure(AClsid, I::IID, &p);
        AObj = IPtr<I>::Attach(static_cast<I*>(p));
        return r;
    }
    template <class I> IPtr<I> NewStructure() {
        void* p = nullptr;
        NewStructure(I::IID, &p);
        return IPtr<I>::Attach(static_cast<I*>(p));
    }
    template <class I> IPtr<I> GetNullStructure() {
        void* p = nullptr;
        GetNullStructure(I::IID, &p);
        return IPtr<I>::Attach(static_cast<I*>(p));
    }
};

// ResetStructure empties a structure in place, so its holders keep the same object without its
// content. RemoveStructure also takes it off the list, and the next request builds a new one. Both
// do nothing for a class without a structure.
class IQxStructureManagerService : public IInterface {
public:
    QX_INTERFACE_ID("{79BED8DB-14E4-4DA1-8CBD-976F7C3AE909}")
    virtual void RemoveStructure(const TGUID& AClsid) = 0;
    virtual void ResetStructure(const TGUID& AClsid) = 0;
};

// Lets the manager empty a structure it holds only as IQxStructure; one that lacks this interface
// is passed over.
class IQxManagerStructure : public IInterface {
public:
    QX_INTERFACE_ID("{9C00DA11-8C39-49E5-B278-A7B4A3A02C92}")
    virtual void ReleaseClones() = 0;
    virtual void Clear() = 0;
};

// HashCloneFilter: the 16 bytes of the filter, each folded in after rotating the hash left by 2 bits.
Cardinal HashCloneFilter(const TQxStructureCloneRecord& AFilter);

// The structure the manager keeps for a class, with its cache of filtered clones.
class TQxManagerStructure : public TQxStructure, public IQxManagerStructure {
    QX_CLASS(TQxManagerStructure, TQxStructure)
public:
    explicit TQxManagerStructure(const String& APackedClsid) : fStructureClsid(APackedClsid) {}
    ~TQxManagerStructure() override;

    // Both bases bring in the IInterface methods; these three overrides send them to the single
    // reference count of TQxStructure.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxStructure::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TQxStructure::_AddRef(); }
    Integer _Release() override { return TQxStructure::_Release(); }

    // A change of the fields drops the cached clones, so that the next clone shows the fields as they are.
    void RegisterField(const TQxBusinessFieldDescRecord* ADesc) override;
    void UnregisterField(Integer ACode) override;

    void AfterClone(TQxStructure* AClone, const String& AKey, const TQxStructureCloneRecord& AFilter, bool ANew) override;
    // ANew comes back false for a cached clone, which tells AfterClone not to store it again.
    TQxStructure* CreateClone(const TQxStructureCloneRecord& AFilter, String& AKey, bool& ANew) override;
    // This structure is the source of the clones, not one of them.
    bool DoGetCloned() override { return false; }
    String DoGetClsid() override { return fStructureClsid; }
    void Clear() override;
    void ReleaseClones() override;
    Integer CachedCloneCount() const { return static_cast<Integer>(fFldsClonedStructures.size()); }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IQxManagerStructure>(this, iid, obj) || TQxStructure::GetInterface(iid, obj);
    }

private:
    // Clone is a plain pointer, valid only as long as Ref beside it holds the object.
    struct TCachedClone {
        String Key;
        TQxStructureCloneRecord Filter;
        TQxStructure* Clone;
        IPtr<IQxFieldsStructure> Ref; // the reference the cache holds
    };
    std::vector<TCachedClone> fFldsClonedStructures;
    String fStructureClsid;
};

// Derived classes supply only the creation of a structure; lookup, locking and removal are done
// here. fMREW guards both fStructureList and fNullStructure, shared for lookups and exclusive for
// changes.
class TQxCustStructureManager : public TQxInterfacedObject, public IQxStructureManagerService, public IQxStructureManager {
    QX_CLASS(TQxCustStructureManager, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxStructureManagerService, IQxStructureManager)
public:
    ~TQxCustStructureManager() override;

    using IQxStructureManager::GetNullStructure;
    using IQxStructureManager::GetStructure;
    using IQxStructureManager::NewStructure;
    using IQxStructureManager::TryGetStructure;
    void GetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) override;
    void GetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) override;
    bool TryGetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) override;
    bool TryGetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) override;
    void NewStructure(const TGUID& IID, void** Obj) override;
    void GetNullStructure(const TGUID& IID, void** Obj) override;
    void RemoveStructure(const TGUID& AClsid) override;
    void ResetStructure(const TGUID& AClsid) override;

    // Called while the exclusive lock is held, so an override must not call the manager's locking
    // methods, which would lock the same mutex twice. It returns a new object, on which the
    // manager takes a reference at once.
    virtual TQxStructure* CreateStructure(const String& APackedClsid) = 0;

private:
    // Takes no lock, so the caller must hold a counted reference for the duration.
    static void Reset(const IPtr<IQxStructure>& AStructure);
    // Keyed by the packed identifier; each entry keeps its structure alive until it is removed.
    std::map<String, IPtr<IQxStructure>> fStructureList;
    // Nil until GetNullStructure is first called.
    IPtr<IQxStructure> fNullStructure;
    std::shared_mutex fMREW;
};

class TQxStructureManager : public TQxCustStructureManager {
    QX_CLASS(TQxStructureManager, TQxCustStructureManager)
public:
    // Used for the null structure too, so both kinds have the clone cache and can be reset.
    TQxStructure* CreateStructure(const String& APackedClsid) override { return QxNew<TQxManagerStructure>(APackedClsid); }
};

// The process-wide manager.
class StructureManager {
public:
    StructureManager() = delete;
    using TProc = std::function<void(const IPtr<IQxStructureManager>&)>;
    // Calls AProc only while a manager exists.
    static void Read(const TProc& AProc);
    // Calls AProc with the manager, nil when none exists.
    static void Write(const TProc& AProc);
};

// Until this has run, Read skips its callback and Write passes nil.
void InitializeuStructureManager();
void FinalizeuStructureManager();
