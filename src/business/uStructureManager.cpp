/*
 * Keeps one structure per class, built on first request and then found by the packed class
 * identifier. Lookups share the manager's lock, and only a miss takes it exclusively to build the
 * entry. Each kept structure caches the filtered clones made from it and drops them when its
 * fields change. Initialization has to come before the first use of the process-wide manager;
 * finalization gives up only the global reference.
 */
#include "business/uStructureManager.h"

#include <mutex>

#include "runtime/iQRLGuids.h"

namespace {
// Nil before InitializeuStructureManager and after FinalizeuStructureManager.
IPtr<IQxStructureManager> gManager;

// The structure as IID, answered by the one that was asked; an assertion when it does not answer it.
void QueryStrict(const IPtr<IQxStructure>& AStructure, const TGUID& IID, void** Obj) {
    *Obj = nullptr;
    QX_ASSERT(AStructure->QueryInterface(IID, Obj) == S_OK && *Obj != nullptr);
}
} // namespace

Cardinal HashCloneFilter(const TQxStructureCloneRecord& AFilter) {
    const uint32_t words[4] = {AFilter.IncludedKinds, AFilter.ExcludedKinds,
                               static_cast<uint32_t>(AFilter.FldCodes.FromCode),
                               static_cast<uint32_t>(AFilter.FldCodes.ToCode)};
    uint32_t h = 0;
    // Bytes go in low byte first. With the first word 1 and the others 0, the first byte makes the
    // hash 1 and the fifteen zero bytes after it rotate it by 30 bits, to 0x40000000.
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) h = ((h << 2) | (h >> 30)) ^ ((w >> (8 * b)) & 0xFF);
    return h;
}

TQxManagerStructure::~TQxManagerStructure() { TQxManagerStructure::ReleaseClones(); }

void TQxManagerStructure::RegisterField(const TQxBusinessFieldDescRecord* ADesc) {
    TQxStructure::RegisterField(ADesc);
    ReleaseClones();
}

void TQxManagerStructure::UnregisterField(Integer ACode) {
    TQxStructure::UnregisterField(ACode);
    ReleaseClones();
}

TQxStructure* TQxManagerStructure::CreateClone(const TQxStructureCloneRecord& AFilter, String& AKey, bool& ANew) {
    // The hash is written as a signed number, so 0xFFFFFFFF gives the key "-1".
    AKey = IntToStr(static_cast<int32_t>(HashCloneFilter(AFilter)));
    // A hash hit counts only when the whole filter is equal: colliding filters get clones of their own.
    for (const auto& c : fFldsClonedStructures)
        if (c.Key == AKey && c.Filter == AFilter) {
            ANew = false;
            return c.Clone;
        }
    // The base call may change AKey, but AfterClone has to store the same key that the search
    // above compares.
    const String key = AKey;
    TQxStructure* clone = TQxStructure::CreateClone(AFilter, AKey, ANew);
    AKey = key;
    return clone;
}

void TQxManagerStructure::AfterClone(TQxStructure* AClone, const String& AKey, const TQxStructureCloneRecord& AFilter,
                                     bool ANew) {
    // A clone that came from the cache already has its entry.
    if (!ANew) return;
    fFldsClonedStructures.push_back({AKey, AFilter, AClone, IPtr<IQxFieldsStructure>(static_cast<IQxFieldsStructure*>(AClone))});
}

void TQxManagerStructure::ReleaseClones() {
    std::vector<TCachedClone> clones;
    // Swapped out first, so that the member is already empty while the clones are being released.
    clones.swap(fFldsClonedStructures);
    clones.clear(); // a clone may be the last holder of nothing but itself; this structure stays alive here
}

void TQxManagerStructure::Clear() {
    TQxStructure::Clear();
    ReleaseClones();
}

TQxCustStructureManager::~TQxCustStructureManager() {
    // Others may still hold these structures; they are emptied here even if they outlive the
    // manager.
    for (auto& [key, s] : fStructureList) Reset(s);
    if (fNullStructure) Reset(fNullStructure);
}

void TQxCustStructureManager::Reset(const IPtr<IQxStructure>& AStructure) {
    IPtr<IQxManagerStructure> m = Supports<IQxManagerStructure>(AStructure);
    if (!m) return;
    m->ReleaseClones();
    m->Clear();
}

void TQxCustStructureManager::GetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) {
    GetStructure(QRLGuid::Pack(AClsid), IID, Obj);
}

void TQxCustStructureManager::GetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) {
    if (TryGetStructure(APackedClsid, IID, Obj)) return;
    // Another thread may have added the class between the two locks, hence the second search.
    std::unique_lock lock(fMREW);
    auto it = fStructureList.find(APackedClsid);
    if (it != fStructureList.end()) {
        *Obj = nullptr;
        it->second->QueryInterface(IID, Obj);
        return;
    }
    TQxStructure* created = CreateStructure(APackedClsid);
    IPtr<IQxStructure> s = created->AsStructure();
    // Queried before the structure joins the list, so an entry is added only after the interface
    // was obtained.
    QueryStrict(s, IID, Obj);
    fStructureList.emplace(APackedClsid, s);
}

bool TQxCustStructureManager::TryGetStructure(const TGUID& AClsid, const TGUID& IID, void** Obj) {
    return TryGetStructure(QRLGuid::Pack(AClsid), IID, Obj);
}

bool TQxCustStructureManager::TryGetStructure(const String& APackedClsid, const TGUID& IID, void** Obj) {
    *Obj = nullptr;
    std::shared_lock lock(fMREW);
    auto it = fStructureList.find(APackedClsid);
    if (it == fStructureList.end()) return false;
    it->second->QueryInterface(IID, Obj);
    // True means the class has an entry, even if that entry does not answer IID.
    return true;
}

void TQxCustStructureManager::NewStructure(const TGUID& IID, void** Obj) {
    IPtr<IQxStructure> s = QxNew<TQxNewStructure>()->AsStructure();
    QueryStrict(s, IID, Obj);
}

void TQxCustStructureManager::GetNullStructure(const TGUID& IID, void** Obj) {
    std::unique_lock lock(fMREW);
    if (!fNullStructure) fNullStructure = CreateStructure(QRLGuid::Pack(TGUID()))->AsStructure();
    QueryStrict(fNullStructure, IID, Obj);
}

void TQxCustStructureManager::RemoveStructure(const TGUID& AClsid) {
    // Takes the lock itself, so it must run before the exclusive lock below; std::shared_mutex is
    // not recursive.
    ResetStructure(AClsid);
    // Outlives the locked block, so a final release runs the structure's destructor without the
    // lock.
    IPtr<IQxStructure> removed;
    {
        std::unique_lock lock(fMREW);
        auto it = fStructureList.find(QRLGuid::Pack(AClsid));
        if (it == fStructureList.end()) return;
        removed = it->second;
        fStructureList.erase(it);
    }
}

void TQxCustStructureManager::ResetStructure(const TGUID& AClsid) {
    IPtr<IQxStructure> s;
    {
        std::shared_lock lock(fMREW);
        auto it = fStructureList.find(QRLGuid::Pack(AClsid));
        if (it == fStructureList.end()) return;
        s = it->second;
    }
    // Emptied outside the lock; the counted copy keeps the structure alive if another thread
    // removes it meanwhile.
    Reset(s);
}

void StructureManager::Read(const TProc& AProc) {
    // The copy keeps the manager alive until AProc returns.
    IPtr<IQxStructureManager> m = gManager;
    if (m) AProc(m);
}

void StructureManager::Write(const TProc& AProc) { AProc(gManager); }

void InitializeuStructureManager() {
    // A repeated call keeps the existing manager and its structures.
    if (!gManager) gManager = MakeIntf<IQxStructureManager, TQxStructureManager>();
}

void FinalizeuStructureManager() { gManager = nullptr; }
