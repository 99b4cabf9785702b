/*
 * Holds a list of business object entries, each with an OID, text keys and a moniker made on
 * demand, and addresses them by cookie, the entry's position in the list. Deleting an entry
 * empties its slot, so the other cookies stay valid. After RebuildIndexes the package also keeps
 * one index over the OIDs and one per key description; an index fills itself on first use, and
 * while it is active each change to an entry goes to it before the entry is altered. The number of
 * monikers held is trimmed between MinMonikers and MaxMonikers. The collection at the end hands
 * cookies to a dataset as data items and loads their values ahead in batches.
 */
#include "datasets/uDataPkg.h"

#include <algorithm>

#include "backend/Backend.Svc.h"
#include "backend/uData.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepos.h"
#include "business/Backend.Db.EntityQuery.h"
#include "business/iBusinessObjects.h"
#include "platform/db/DB.h"
#include "platform/rtl/Survival.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "controls/uQxWaitWin.h"
#include "frame/iInteractiveACe.h"
#include "persist/uKeyDescriptions.h"
#include "platform/rtl/StringList.h"
#include "runtime/uQRLStringList.h"
#include "system/iAppContext.h"
#include "datasets/uMonikerData.h"
#include "persist/uParams.h"
#include "runtime/uCoreFunc.h"
#include "system/uError.h"

namespace {

const char16_t* const SPrimaryKey = u"Primárny kľúč";

QxError InvalidCookie() {
    return QxError(QxDataPkgErrors::InvalidCookie, u"DataPackageInvalidCookie", esFatal);
}

// How many references besides the package's own one hold the moniker.
Integer OtherReferences(const IPtr<IQxBusinessMoniker>& AMoniker) {
    // The pair leaves the count as it was and is used just to read it. With the package and one
    // outside holder, _AddRef makes 3, _Release returns 2, and the result is 1.
    AMoniker->_AddRef();
    return AMoniker->_Release() - 1;
}

} // namespace

// ---- TQxPackageItem ----------------------------------------------------------------------------------------------

void TQxPackageItem::SetKeyCount(Integer AValue) {
    // A negative count is taken as 0. Widening keeps the stored values and adds empty ones, while
    // a count of 0 turns the entry back into one without initialized keys, for which GetKey
    // answers with an empty string.
    Keys.resize(static_cast<size_t>(std::max(0, AValue)));
    fKeysInitialized = AValue > 0;
}

String TQxPackageItem::GetKey(Integer AIndex) const {
    // Before the keys are initialized every position reads as empty, even one out of range; the
    // range error applies only afterwards.
    if (!fKeysInitialized) return String();
    if (AIndex < 0 || AIndex >= KeyCount())
        throw QxError(QxDataPkgErrors::CannotReturnKey, Format(u"Nie je možné vrátiť hodnotu kľúča %d.\r\n%s",
                                                               {AIndex, String(u"Index mimo rozsahu kľúčov.")}),
                      esFatal);
    return Keys[static_cast<size_t>(AIndex)];
}

void TQxPackageItem::SetKey(Integer AIndex, const String& AValue) {
    // a position beyond the stored keys widens them rather than writing outside
    if (AIndex < 0) return;
    // Setting key 3 on an entry with one key widens it to four: positions 1 and 2 become empty and
    // the entry counts as initialized.
    if (AIndex >= KeyCount()) SetKeyCount(AIndex + 1);
    Keys[static_cast<size_t>(AIndex)] = AValue;
}

void TQxPackageItem::GetKeys(TStrings* AList) const {
    AList->Clear();
    for (const String& k : Keys) AList->Add(k);
}

// The moniker is not carried over, so the copy gets its own when first asked for one.
std::unique_ptr<TQxPackageItem> TQxPackageItem::Clone() const {
    auto copy = std::make_unique<TQxPackageItem>(OID);
    // Assigning Keys alone would leave fKeysInitialized unset, and the copied values would then
    // read as empty.
    copy->SetKeyCount(KeyCount());
    copy->Keys = Keys;
    return copy;
}

// ---- TQxPackageIndex ---------------------------------------------------------------------------------------------

TQxPackageIndex::TQxPackageIndex(TQxMonikerPackage* APackage, bool ACaseSensitive, Integer AKeyIndex)
    : TQxIndex(ACaseSensitive), fKeyIndex(AKeyIndex), fPackage(APackage) {}

// The name is worked out once and kept. Whoever changes the display name has to reset
// fIndexNameMade, as RebuildIndexes does, or the old name stays.
String TQxPackageIndex::IndexName() {
    if (!fIndexNameMade) {
        fIndexName = !fPackage->Description.empty() && !fKeyDisplayName.empty() ? fKeyDisplayName : String(SPrimaryKey);
        fIndexNameMade = true;
    }
    return fIndexName;
}

void TQxPackageIndex::AddKey(const String& AKey, NativeInt ADataRef) {
    try {
        TQxIndex::AddKey(AKey, ADataRef);
    } catch (const Exception& E) {
        // The rethrown error names the key, which the inner one may not; the inner text is kept as
        // its second line.
        throw QxError(E, QxDataPkgErrors::CannotAddKey,
                      Format(u"Do kľúča %s nie je možné pridať hodnotu.\r\n%s", {fKeyDisplayName, E.Message()}),
                      esSerious);
    }
}

void TQxPackageIndex::Clear() {
    TQxIndex::Clear();
    // An emptied index must not pass for active, or SetActive(true) would return early and leave
    // it empty instead of building it.
    fActive = false;
}

void TQxPackageIndex::SetActive(bool Value) {
    if (Value == fActive) return;
    // The flag is set only after Build succeeds, so a failed build leaves the index inactive and
    // the next activation tries again. Changes to entries skip inactive indexes, which is why each
    // activation loads everything afresh.
    if (Value) Build();
    fActive = Value;
}

void TQxPackageIndex::DoEndBuild() {
    // The profiler callbacks and the wait window are opened in pairs with their closing calls, so
    // both the normal and the failing path have to close them.
    if (fPackage->OnProfilerEnterProc) fPackage->OnProfilerEnterProc(u"Index_DoEndBuild");
    fPackage->WaitWinStart(Format(u"Triedim kľúč - %s", {IndexName()}));
    try {
        TQxIndex::DoEndBuild();
    } catch (...) {
        fPackage->WaitWinStop();
        if (fPackage->OnProfilerExitProc) fPackage->OnProfilerExitProc(u"Index_DoEndBuild");
        throw;
    }
    fPackage->WaitWinStop();
    if (fPackage->OnProfilerExitProc) fPackage->OnProfilerExitProc(u"Index_DoEndBuild");
}

void TQxPackageIndex::Build() {
    const String name = IndexName();
    fPackage->WaitWinStart(Format(u"Načítanie dát kľúča - %s...", {name}));
    try {
        Clear();
        const Integer n = fPackage->Count();
        // A tenth is added as room for later entries: 1000 slots reserve 1100. Count includes
        // emptied slots, so the figure can exceed the number of keys really added.
        SetCapacity(n + n / 10);
        BeginBuild();
        Integer counter = 0;
        try {
            for (Integer c = fPackage->GetFirstCookie(); c >= 0; c = fPackage->GetNextCookie(c)) {
                // The window text changes once per 100000 entries, so that the display does not
                // slow down the loading.
                if (++counter % 100000 == 0)
                    fPackage->WaitWinChangeText(Format(u"Načítanie dát kľúča - %s - %d", {name, counter}));
                TQxPackageItem* item = fPackage->Item(c);
                // Index 0 is over the OID and the others are shifted by one, so fKeyIndex 2 reads
                // key 1. An entry whose keys are not initialized goes in under an empty value; an
                // initialized one with too few keys makes GetKey throw and ends the build.
                AddKey(fKeyIndex == 0 ? item->OID : item->GetKey(fKeyIndex - 1), c);
            }
            fPackage->WaitWinChangeText(Format(u"Načítanie dát kľúča - %s - %d", {name, counter}));
        } catch (...) {
            // The open build is ended before the index is emptied, so a failure leaves neither an
            // unfinished build nor half of the keys behind.
            EndBuild();
            Clear();
            throw;
        }
        EndBuild();
    } catch (...) {
        fPackage->WaitWinStop();
        throw;
    }
    fPackage->WaitWinStop();
}

// ---- TQxMonikerPackage -------------------------------------------------------------------------------------------

TQxMonikerPackage::TQxMonikerPackage()
    : fKeysDefinition(MakeIntf<IQxKeysDefinition, TQxKeysDefinition>()), fWaitWin(CFxWaitWinObjectFactory::New(nullptr)) {}

// ---- wait window ---------------------------------------------------------------------------------------------

void TQxMonikerPackage::SetWaitWin(const IPtr<IQxWaitWinObject>& AValue) {
    // a session that is not interactive keeps the silent window
    if (ObjectSpace) {
        IPtr<IQxInteractiveACe> interactive = AppContextSupports<IQxInteractiveACe>(ObjectSpace->GetAppContext());
        if (interactive && !interactive->GetIsInteractive()) return;
    }
    // Null brings in a default window, so the WaitWin methods can use fWaitWin without testing it.
    fWaitWin = AValue ? AValue : CFxWaitWinObjectFactory::New(nullptr);
}

void TQxMonikerPackage::WaitWinStart(const String& AText) {
    fWaitWin->Start(Format(u"Balíček - %s", {Description}), AText, 0, 0);
}

void TQxMonikerPackage::WaitWinStart(const String& AText, TVarRecs AParams) {
    WaitWinStart(Format(AText, AParams));
}

void TQxMonikerPackage::WaitWinChangeText(const String& AText) {
    fWaitWin->SetText(AText);
}

void TQxMonikerPackage::WaitWinChangeText(const String& AText, TVarRecs AParams) {
    WaitWinChangeText(Format(AText, AParams));
}

void TQxMonikerPackage::WaitWinStop() {
    fWaitWin->Stop(100);
}

// ---- keys of the class ----------------------------------------------------------------------------------------

void TQxMonikerPackage::SetDefaultKeysDefinition(const TGUID& ABusinessObjectCLSID, TStrings* ADefaultKeys,
                                                 String& ADefaultKey,
                                                 const IPtr<IQxMonikerPackageCustomKeys>& ACustomKeys) {
    // The names are gathered from the caller's list, then from the class's default and internal
    // keys, then from ACustomKeys, and those the class does not describe are dropped. With no
    // object space or no key structure nothing counts as described, and the definition ends up
    // empty.
    IPtr<IQxBusinessKeys> classKeys =
        ObjectSpace ? Supports<IQxBusinessKeys>(ObjectSpace->GetDummyObject(ABusinessObjectCLSID)) : nullptr;
    IPtr<IQxKeysStructure> structure = classKeys ? classKeys->GetKeysStructure(nullptr) : nullptr;
    TQRLStringList names;
    if (ADefaultKeys) names.Assign(ADefaultKeys);
    auto described = [&](const String& AName) {
        Integer at = -1;
        return structure && structure->IndexOfName(AName, at) && at >= 0;
    };
    if (structure)
        for (Integer i = 0; i < structure->GetCount(); ++i) {
            PQxBusinessKeyDescRecord d = structure->GetDesc(i);
            if ((d->HasFlag(kfDefault) || d->HasFlag(kfInternal)) && names.IndexOf(d->fName) < 0) names.Add(d->fName);
        }
    if (ACustomKeys) ACustomKeys->Add(&names);
    // Going from the end keeps the positions still to be visited unchanged when a name is deleted.
    for (Integer i = names.Count() - 1; i >= 0; --i)
        if (!described(names.Strings(i))) names.Delete(i);
    // This name joins after the clean-up above, so it has to pass the same test here.
    if (!ADefaultKey.empty() && names.IndexOf(ADefaultKey) < 0 && described(ADefaultKey)) names.Add(ADefaultKey);
    fKeysDefinition->GetKeyDescriptions()->Clear();
    if (structure)
        for (Integer i = 0; i < names.Count(); ++i) {
            Integer at = -1;
            // The position needs no test: names without a description are already gone.
            structure->IndexOfName(names.Strings(i), at);
            fKeysDefinition->GetKeyDescriptions()->Add(*structure->GetDesc(at));
        }
    TQxKeyDescriptions* descs = fKeysDefinition->GetKeyDescriptions();
    // ADefaultKey is also a result. When the definition does not contain it, the first key that is
    // not internal replaces it; if there is none, the caller's value stays.
    if (descs->IndexOfName(ADefaultKey) < 0)
        for (Integer i = 0; i < descs->GetCount(); ++i)
            if (!descs->GetItem(i).HasFlag(kfInternal)) {
                ADefaultKey = descs->GetItem(i).fName;
                break;
            }
}

TQxMonikerPackage::~TQxMonikerPackage() { Clear(); }

TQxPackageItem* TQxMonikerPackage::Item(Integer ACookie) const {
    if (!IsValidCookie(ACookie)) throw InvalidCookie();
    return fDataList[static_cast<size_t>(ACookie)].get();
}

bool TQxMonikerPackage::IsValidCookie(Integer ACookie) const {
    // A deleted entry leaves an empty slot, so being in range is not enough.
    return ACookie >= 0 && ACookie < Count() && fDataList[static_cast<size_t>(ACookie)];
}

// With slots 0 and 1 deleted this gives 2; for an empty package GetNextCookie finds 0 beyond the
// entries and gives -1.
Integer TQxMonikerPackage::GetFirstCookie() { return IsValidCookie(0) ? 0 : GetNextCookie(0); }

Integer TQxMonikerPackage::GetNextCookie(Integer ACookie) {
    // no cookie follows one beyond the entries (the largest one has no successor to count to)
    if (ACookie < 0 || ACookie >= Count()) return -1;
    // The starting slot may itself be empty, so a loop can delete the entry it stands on and still
    // go on from that cookie.
    for (Integer c = ACookie + 1; c < Count(); ++c)
        if (fDataList[static_cast<size_t>(c)]) return c;
    return -1;
}

// Differs from Count, which includes the slots emptied by Delete.
Integer TQxMonikerPackage::UsedItemCount() const {
    return static_cast<Integer>(std::count_if(fDataList.begin(), fDataList.end(), [](const auto& i) { return i != nullptr; }));
}

void TQxMonikerPackage::Clear() {
    fDataList.clear();
    fOpened.clear();
    // An indexed package keeps its index objects and only empties them, so pointers to them
    // outlive this call and RebuildIndexes can use them again. Clearing a package that is not
    // indexed frees them. Either way index lookups throw until RebuildIndexes is called.
    if (fIndexed) {
        for (auto& [name, index] : fIndexes) index->Clear();
    } else {
        fIndexes.clear();
    }
    fIndexed = false;
}

std::unique_ptr<TQxMonikerPackage> TQxMonikerPackage::CloneStructure() {
    auto copy = std::make_unique<TQxMonikerPackage>();
    copy->ObjectSpace = ObjectSpace;
    copy->BusinessObjectCLSID = BusinessObjectCLSID;
    copy->MaxMonikers = MaxMonikers;
    copy->MinMonikers = MinMonikers;
    // The definition is shared, not copied: a later change made through either package shows in
    // both.
    copy->fKeysDefinition = fKeysDefinition;
    return copy;
}

std::unique_ptr<TQxMonikerPackage> TQxMonikerPackage::Clone() {
    std::unique_ptr<TQxMonikerPackage> copy = CloneStructure();
    // Emptied slots are left out, so cookies may differ in the copy: entries at 0, 2 and 3 become
    // 0, 1 and 2.
    for (Integer c = GetFirstCookie(); c >= 0; c = GetNextCookie(c)) copy->fDataList.push_back(Item(c)->Clone());
    if (fIndexed) copy->RebuildIndexes();
    return copy;
}

// New entries go to the end and never into an emptied slot, so a cookie is not given to another
// entry until Clear.
Integer TQxMonikerPackage::Add(const String& AOID) {
    fDataList.push_back(std::make_unique<TQxPackageItem>(AOID));
    const Integer cookie = Count() - 1;
    if (fIndexed) {
        try {
            GetIndex(0)->AddKey(AOID, cookie);
        } catch (...) {
            Delete(cookie);
            throw;
        }
    }
    return cookie;
}

Integer TQxMonikerPackage::Filtered(Integer ACookie) {
    if (!OnFilterItem || !IsValidCookie(ACookie)) return ACookie;
    bool accept = true;
    OnFilterItem(Item(ACookie), accept);
    // The cookie is returned even when the handler refused the entry, and is then no longer valid;
    // callers have to check it with IsValidCookie before using it.
    if (!accept) Delete(ACookie);
    return ACookie;
}

Integer TQxMonikerPackage::Add(const std::vector<String>& AValues, Integer AIdIndex) {
    // A single value is taken as the OID whatever AIdIndex says, and the entry stays without keys.
    if (AValues.size() == 1) return Filtered(Add(AValues[0]));
    // An ID position outside the values throws here, before anything is added.
    const Integer cookie = Add(AValues.at(static_cast<size_t>(AIdIndex)));
    // The keys are the values without the ID, in order: a value after the ID is one key position lower.
    std::vector<String> keys;
    // For the values A, X, B with AIdIndex 1 the OID is X, A becomes key 0 and B key 1.
    for (size_t i = 0; i < AValues.size(); ++i)
        if (static_cast<Integer>(i) != AIdIndex) keys.push_back(AValues[i]);
    // The entry gets its keys once every active index took them; a refused key takes back the others, so
    // removing the entry never meets an index value it does not own.
    std::vector<std::pair<TQxPackageIndex*, String>> added;
    try {
        if (fIndexed)
            for (size_t k = 0; k < keys.size(); ++k)
                if (TQxPackageIndex* index = ActiveKeyIndex(static_cast<Integer>(k))) {
                    index->AddKey(keys[k], cookie);
                    added.emplace_back(index, keys[k]);
                }
    } catch (...) {
        for (auto it = added.rbegin(); it != added.rend(); ++it) it->first->DeleteKey(it->second, cookie);
        // The entry has no keys of its own yet, so Delete touches only the primary index; the key
        // indexes were already put right by the loop above.
        Delete(cookie);
        throw;
    }
    TQxPackageItem* item = Item(cookie);
    item->SetKeyCount(static_cast<Integer>(keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) item->Keys[k] = keys[k];
    return Filtered(cookie);
}

Integer TQxMonikerPackage::Add(TQxCustomRowBuffer* ABuffer, Integer AIdIndex) {
    std::vector<String> values;
    // Field order decides key order, so the buffer's fields without the ID must follow the order
    // of the key descriptions.
    for (Integer i = 0; i < ABuffer->Structure()->FieldCount(); ++i) values.push_back(ABuffer->GetDataAsString(i));
    return Add(values, AIdIndex);
}

Integer TQxMonikerPackage::Add(const IPtr<IEntityValues>& AValues) {
    return Add(AValues->GetBuffer()->Get(), AValues->GetObjIdIndex());
}

Integer TQxMonikerPackage::Add(TQxParameters* AParams, Integer AIdIndex) {
    std::vector<String> values;
    for (Integer i = 0; i < AParams->Count(); ++i) values.push_back(AParams->GetParam(i)->GetAsString());
    return Add(values, AIdIndex);
}

Integer TQxMonikerPackage::Add(const IPtr<IQxBusinessMoniker>& AMoniker) {
    const Integer cookie = Add(AMoniker->GetOID());
    try {
        // The moniker has to be in place before PopulateKeys, which asks GetMoniker for the
        // object; otherwise a second moniker would be made for the same OID.
        Item(cookie)->Moniker = AMoniker;
        fOpened.push_back(cookie);
        PopulateKeys(cookie, true);
    } catch (...) {
        Delete(cookie);
        throw;
    }
    return Filtered(cookie);
}

void TQxMonikerPackage::Forget(Integer ACookie) { std::erase(fOpened, ACookie); }

void TQxMonikerPackage::Delete(Integer ACookie) {
    TQxPackageItem* item = Item(ACookie);
    // The index values are read from the entry, so this has to come before the slot is emptied.
    // Key indexes are skipped when they are inactive or when the entry has no key at their
    // position, as GetKey would throw there.
    if (fIndexed && GetIndex(0)->DeleteKey(item->OID, ACookie) && item->KeysInitialized())
        for (size_t i = 1; i < fIndexes.size(); ++i) {
            TQxPackageIndex* index = fIndexes[i].second.get();
            if (index->Active() && index->KeyIndex() - 1 < item->KeyCount())
                index->DeleteKey(item->GetKey(index->KeyIndex() - 1), ACookie);
        }
    // The slot is emptied and not erased, because erasing it would shift every later cookie.
    fDataList[static_cast<size_t>(ACookie)].reset();
    Forget(ACookie);
}

bool TQxMonikerPackage::HasMoniker(Integer ACookie) { return static_cast<bool>(Item(ACookie)->Moniker); }

IPtr<IQxBusinessMoniker> TQxMonikerPackage::GetMoniker(Integer ACookie) {
    TQxPackageItem* item = Item(ACookie);
    if (!item->Moniker) {
        IPtr<IQxBusinessObject> object;
        // The handler may supply the object; when there is none, or it leaves the object null, the
        // moniker comes from the object space by class and OID.
        if (OnGetBusinessObject) {
            // the owner's handler may free the dataset, and this package with it: the read ends there
            const TSurvival alive(this);
            OnGetBusinessObject(item->OID, object);
            if (!alive) throw EAbort(DBConsts::SOperationAborted);
        }
        if (object) {
            item->Moniker = object->CreateMoniker();
        } else {
            if (!ObjectSpace) throw Exception(u"Balíček nemá priestor objektov.");
            item->Moniker = ObjectSpace->GetBusinessMoniker(BusinessObjectCLSID, item->OID, false);
            item->Moniker->ConnectToObjectSpace(IPtr<IInterface>(ObjectSpace.get()));
        }
        // Cookies are recorded in the order their monikers were obtained, and
        // ReleaseUnusedMonikers starts from the oldest.
        fOpened.push_back(ACookie);
    }
    // This local reference must be taken before the release below: it counts as another holder, so
    // the moniker about to be returned is not the one let go.
    IPtr<IQxBusinessMoniker> moniker = item->Moniker;
    if (static_cast<Integer>(fOpened.size()) > MaxMonikers) ReleaseUnusedMonikers();
    return moniker;
}

IPtr<IQxBusinessMoniker> TQxMonikerPackage::GetMonikerWithKeys(Integer ACookie) {
    IPtr<IQxBusinessMoniker> moniker = GetMoniker(ACookie);
    if (IPtr<IQxBusinessMonikerKeys> keys = Supports<IQxBusinessMonikerKeys>(moniker)) {
        TQRLStringList values;
        TQxPackageItem* item = Item(ACookie);
        // One value goes out per key description, in the same order. Uninitialized keys read as
        // empty, but an initialized entry with fewer keys than descriptions throws; PadKeys
        // prevents that.
        for (Integer i = 0; i < fKeysDefinition->GetKeyDescriptions()->GetCount(); ++i) values.Add(item->GetKey(i));
        keys->SetKeysDefinition(fKeysDefinition, &values);
    }
    return moniker;
}

void TQxMonikerPackage::ReleaseUnusedMonikers() {
    size_t at = 0;
    // Releasing begins above MaxMonikers but goes on down to MinMonikers, so it does not run again
    // at the very next read. With limits of 50 and 100, the 101st moniker brings the list down to
    // 50, or less far when many are still in use.
    while (at < fOpened.size() && static_cast<Integer>(fOpened.size()) > MinMonikers) {
        // The slot is not tested for being empty: fOpened may hold only cookies of existing
        // entries, which Delete and Clear ensure by removing them from it too.
        TQxPackageItem* item = fDataList[static_cast<size_t>(fOpened[at])].get();
        const IPtr<IQxBusinessMoniker>& moniker = item->Moniker;
        bool keep = moniker && OtherReferences(moniker) > 0;
        if (!keep && moniker && moniker->GetBinded()) {
            // an object with unsaved changes keeps its moniker
            const TQxBusinessObjectStates state = moniker->GetBusinessObject()->GetState();
            keep = state & (QxState(osNew) | QxState(osUpdated));
        }
        if (keep) {
            ++at;
            continue;
        }
        // The name moniker refers to this very field and must not be used after it. The position
        // is not advanced either, since erasing moves the next cookie into it.
        item->Moniker = nullptr;
        fOpened.erase(fOpened.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

String TQxMonikerPackage::GetOID(Integer ACookie) { return Item(ACookie)->OID; }

void TQxMonikerPackage::SetOID(Integer ACookie, const String& AValue) {
    TQxPackageItem* item = Item(ACookie);
    if (item->OID == AValue) return;
    // The index changes first: if it refuses the new OID, the exception leaves the entry with its
    // old OID and moniker.
    if (fIndexed) ChangeIndexKey(GetIndex(0), item->OID, ACookie, AValue);
    item->OID = AValue;
    // The moniker belongs to the old OID, so it is dropped and the next read makes one for the new
    // OID. The keys stay as they are.
    item->Moniker = nullptr;
    Forget(ACookie);
}

void TQxMonikerPackage::PadKeys(Integer ACookie, Integer AKeyCount) {
    TQxPackageItem* item = Item(ACookie);
    // An entry with 2 keys padded to 4 gets empty values at 2 and 3, where GetKey would otherwise
    // throw. An uninitialized entry is left alone because it already reads as empty.
    if (item->KeysInitialized() && item->KeyCount() < AKeyCount) item->SetKeyCount(AKeyCount);
}

String TQxMonikerPackage::GetKey(Integer ACookie, Integer AKeyIndex) { return Item(ACookie)->GetKey(AKeyIndex); }

void TQxMonikerPackage::SetKey(Integer ACookie, Integer AKeyIndex, const String& AValue) {
    TQxPackageItem* item = Item(ACookie);
    // A position not stored yet counts as an empty old value, the same value under which Build
    // files an entry without keys.
    const String old = AKeyIndex < item->KeyCount() ? item->GetKey(AKeyIndex) : String();
    // Only a stored, equal key ends the call. An empty value for a missing key still goes on, so
    // that the entry gets widened and initialized.
    if (item->KeysInitialized() && AKeyIndex < item->KeyCount() && old == AValue) return;
    if (fIndexed)
        if (TQxPackageIndex* index = ActiveKeyIndex(AKeyIndex)) ChangeIndexKey(index, old, ACookie, AValue);
    item->SetKey(AKeyIndex, AValue);
}

namespace {

// The description of the class in the repository's class descriptor; empty when there is none to read.
String RepositoryClassDescription(const TGUID& AClassID) {
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    if (!top) return String();
    try {
        TQxClassDescriptor desc(top);
        return desc.Open(AClassID, toReadOnly) ? desc.Description() : String();
    } catch (const Exception&) {
        // the error about the key is what the caller is to hear
        return String();
    }
}

} // namespace

// Always throws, so callers need no return after it. The class is named by its repository
// description, else by the package's Description, else by its class ID.
void TQxMonikerPackage::UnknownKey(const String& AKeyName) {
    String classText = RepositoryClassDescription(BusinessObjectCLSID);
    if (classText.empty()) classText = Description.empty() ? GUIDToString(BusinessObjectCLSID) : Description;
    throw QxError(QxDataPkgErrors::UnknownKey, Format(u"V package není klíč %s (%s)", {AKeyName, classText}), esFatal);
}

String TQxMonikerPackage::GetKeyByName(const String& AKeyName, Integer ACookie) {
    // Called only for its check: a bad cookie is reported before an unknown key name.
    Item(ACookie);
    const Integer at = fKeysDefinition->GetKeyDescriptions()->IndexOfName(AKeyName);
    if (at < 0) UnknownKey(AKeyName);
    return GetKey(ACookie, at);
}

String TQxMonikerPackage::GetKeyByName(const String& AFilter, const String& AKeyName, Integer ACookie) {
    const auto message = [&](const String& AError) {
        return Format(u"Nie je možné filtrovať za \"%s\". Pokiaľ ide o filtrovanie za def. položku, je možné, že "
                      u"nemáte pre tento kľúč aktivované načítanie dát. To je možné zapnúť v agende Definovateľné "
                      u"položky tlačidlom \"Načítať dáta\". %s",
                      {AFilter, AError});
    };
    try {
        // A QxError keeps its code and severity and gets only a longer text naming the filter;
        // other exceptions turn into EPackageGetKeyByName.
        return GetKeyByName(AKeyName, ACookie);
    } catch (const QxError& E) {
        throw QxError(E.ErrorCode(), message(E.Message()), E.Severity());
    } catch (const Exception& E) {
        throw EPackageGetKeyByName(message(E.Message()));
    }
}

Integer TQxMonikerPackage::GetKeyIndexByExpression(const String& AIndexExpression) {
    TQxKeyDescriptions* descs = fKeysDefinition->GetKeyDescriptions();
    // A description's position is also the position of its key in each entry, so the result can go
    // straight to GetKey. When several share an expression, the first one wins.
    for (Integer i = 0; i < descs->GetCount(); ++i)
        if (CFxString::AnsiSame(descs->GetItem(i).fExpression, AIndexExpression)) return i;
    return -1;
}

String TQxMonikerPackage::GetKeyByExpression(const String& AKeyExpression, Integer ACookie) {
    Item(ACookie);
    const Integer at = GetKeyIndexByExpression(AKeyExpression);
    if (at < 0) UnknownKey(u"Expression=" + AKeyExpression);
    return GetKey(ACookie, at);
}

void TQxMonikerPackage::PopulateKeys(Integer ACookie, bool ANew) {
    TQxPackageItem* item = Item(ACookie);
    if (fKeysDefinition->GetKeyDescriptions()->GetCount() == 0) {
        // A definition without keys also clears keys left from an earlier definition and makes the
        // entry uninitialized.
        item->SetKeyCount(0);
        return;
    }
    // The old values are kept aside because the indexes can be searched only under what they were
    // given before.
    const std::vector<String> old = item->Keys;
    TStringList values;
    item->GetKeys(&values);
    GetMoniker(ACookie)->GetBusinessObject()->PopulateKeys(&values, fKeysDefinition);
    if (fIndexed) {
        // The indexes and the entry change together: a key an index refuses takes back what the others got,
        // so no index finds the entry under a value it does not hold (nor loses it under the old one).
        struct TDone {
            TQxPackageIndex* Index;
            String Before, After;
            NativeInt Removed = 0; // the entry taken from under Before (without duplicates, maybe another's)
        };
        std::vector<TDone> done;
        try {
            for (Integer k = 0; k < values.Count(); ++k) {
                TQxPackageIndex* index = ActiveKeyIndex(k);
                if (!index) continue;
                if (ANew) {
                    // A new entry is in no key index yet, so there is no old value to take out.
                    index->AddKey(values.Get(k), ACookie);
                    done.push_back({index, String(), values.Get(k), ACookie});
                    continue;
                }
                const String before = k < static_cast<Integer>(old.size()) ? old[static_cast<size_t>(k)] : String();
                NativeInt removed = ACookie;
                // An entry the index does not hold under its old value is left alone. On success
                // removed carries the data taken out, which is what has to go back if the new
                // value is refused.
                if (before == values.Get(k) || !index->DeleteKey(before, ACookie, removed)) continue;
                try {
                    index->AddKey(values.Get(k), ACookie);
                } catch (...) {
                    // This index is not in done yet, so it is restored here and the outer handler
                    // restores the rest. If A becomes B in the first index and the second refuses
                    // Y in place of X, X goes back here, then the first index loses B and regains
                    // A.
                    index->AddKey(before, removed);
                    throw;
                }
                done.push_back({index, before, values.Get(k), removed});
            }
        } catch (...) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                it->Index->DeleteKey(it->After, ACookie);
                if (!ANew) it->Index->AddKey(it->Before, it->Removed);
            }
            throw;
        }
    }
    // The entry is written last, when no index can refuse any more.
    item->SetKeyCount(values.Count());
    for (Integer k = 0; k < values.Count(); ++k) item->Keys[static_cast<size_t>(k)] = values.Get(k);
}

void TQxMonikerPackage::ChangeIndexKey(TQxPackageIndex* AIndex, const String& AOld, Integer ACookie,
                                       const String& ANew) {
    NativeInt removed = ACookie;
    // An entry not found under the old value is not added under the new one either.
    if (!AIndex->DeleteKey(AOld, ACookie, removed)) return;
    try {
        AIndex->AddKey(ANew, ACookie);
    } catch (...) {
        // the entry removed goes back as it was
        AIndex->AddKey(AOld, removed);
        throw;
    }
}

void TQxMonikerPackage::CheckIndexed() const {
    if (!fIndexed) throw QxError(QxDataPkgErrors::NotIndexed, u"DataPackageNotIndexed", esFatal);
}

void TQxMonikerPackage::CheckIndex(Integer AIndex) const {
    CheckIndexed();
    if (AIndex < 0 || AIndex >= IndexCount())
        throw QxError(QxDataPkgErrors::InvalidIndex, Format(u"DataPackageInvalidIndex %d", {AIndex}), esFatal);
}

TQxPackageIndex* TQxMonikerPackage::GetIndex(Integer AIndex) {
    CheckIndex(AIndex);
    TQxPackageIndex* index = fIndexes[static_cast<size_t>(AIndex)].second.get();
    // Asking for an index fills it if it is not active, so the first call can take long and can
    // throw on a refused key.
    index->SetActive(true);
    return index;
}

TQxPackageIndex* TQxMonikerPackage::IndexByName(const String& AIndexName) {
    CheckIndexed();
    for (auto& [name, index] : fIndexes)
        if (name == AIndexName) {
            // Activates the index just as GetIndex does; an unknown name is a caller's mistake and
            // ends in the assertion.
            index->SetActive(true);
            return index.get();
        }
    QX_ASSERT(false);
    return nullptr;
}

Integer TQxMonikerPackage::GetIndexByKeyIndex(Integer AKeyIndex) {
    CheckIndexed();
    // Slot 0 is the OID index and is skipped. Key indexes store their key position plus one, so
    // key 0 is looked for as 1.
    for (size_t i = 1; i < fIndexes.size(); ++i)
        if (fIndexes[i].second->KeyIndex() == AKeyIndex + 1) return static_cast<Integer>(i);
    return -1;
}

Integer TQxMonikerPackage::GetIndexByExpression(const String& AIndexExpression) {
    const Integer key = GetKeyIndexByExpression(AIndexExpression);
    return key < 0 ? -1 : GetIndexByKeyIndex(key);
}

TQxPackageIndex* TQxMonikerPackage::ActiveKeyIndex(Integer AKeyIndex) {
    // Throws when the package is not indexed, so callers test fIndexed first. Unlike GetIndex this
    // does not activate anything: an inactive index needs no update, as its build will read the
    // current entries.
    const Integer at = GetIndexByKeyIndex(AKeyIndex);
    if (at <= 0) return nullptr;
    TQxPackageIndex* index = fIndexes[static_cast<size_t>(at)].second.get();
    return index->Active() ? index : nullptr;
}

void TQxMonikerPackage::RebuildIndexes() {
    // Emptying also makes every index inactive, so none goes on serving keys of the earlier
    // definition.
    for (auto& [name, index] : fIndexes) index->Clear();
    if (fIndexes.empty()) {
        auto primary = std::make_unique<TQxPackageIndex>(this, true, 0);
        // One OID may stand for only one entry, so the primary index refuses duplicates.
        primary->SetAllowDuplicates(false);
        primary->SetKeyDataType(ktASCIIString);
        fIndexes.emplace_back(String(), std::move(primary));
    }
    TQxKeyDescriptions* descs = fKeysDefinition->GetKeyDescriptions();
    for (Integer i = 0; i < descs->GetCount(); ++i) {
        const TQxBusinessKeyDescRecord key = descs->GetItem(i);
        const size_t at = static_cast<size_t>(i) + 1;
        // Existing index objects are set up anew rather than replaced, so pointers already given
        // out for these positions stay valid.
        if (at < fIndexes.size()) {
            fIndexes[at].first = key.fName;
        } else {
            fIndexes.emplace_back(key.fName, std::make_unique<TQxPackageIndex>(this, false, i + 1));
        }
        TQxPackageIndex* index = fIndexes[at].second.get();
        index->fKeyIndex = i + 1;
        index->SetKeyDisplayName(key.fDisplayName);
        // The display name may have changed, so the kept name has to be made again.
        index->fIndexNameMade = false;
        // Only keys flagged kfUnique refuse a value that another entry already has.
        index->SetAllowDuplicates(!(key.Flags & QxKeyFlag(kfUnique)));
        // keys of no known type compare as text; amounts as numbers
        index->SetKeyDataType(key.DataType == ktUnknown ? ktString : key.DataType);
    }
    // Drops indexes left over from a longer definition: 3 descriptions leave 4 indexes, the OID
    // one included. Pointers to the dropped ones become invalid.
    fIndexes.resize(static_cast<size_t>(descs->GetCount()) + 1);
    // Has to precede GetIndex, which throws while the package is not indexed. Only the OID index
    // is built here; the key indexes wait until they are asked for.
    fIndexed = true;
    GetIndex(0);
}

void TQxMonikerPackage::FillCollection(TQxCustPackageDataCollection* ACollection) {
    // Notifications are held back while the items are replaced, and both the normal and the
    // failing path have to let them through again.
    ACollection->BeginStopNotifyLinks();
    try {
        ACollection->Clear();
        for (Integer c = GetFirstCookie(); c >= 0; c = GetNextCookie(c)) ACollection->AddCookie(c);
    } catch (...) {
        ACollection->EndStopNotifyLinks();
        throw;
    }
    ACollection->EndStopNotifyLinks();
}

// ---- TQxCustPackageDataCollection -----------------------------------------------------------------------------

TQxDataItem* TQxCustPackageDataCollection::CreateDataItem() { return new TQxMonikerPackageData(); }

Integer TQxCustPackageDataCollection::AddCookie(Integer ACookie) {
    // An override of CreateDataItem has to give a TQxMonikerPackageData or a descendant, since the
    // cookie is stored there.
    auto* item = dynamic_cast<TQxMonikerPackageData*>(CreateDataItem());
    QX_ASSERT(item);
    item->SetCookie(ACookie);
    return AddItem(item);
}

TQxDataItem* TQxCustPackageDataCollection::FindDataItem(Integer ACookie) {
    // Searches item by item, so the cost grows with the collection; null means no item shows that
    // cookie.
    for (Integer i = 0; i < GetCount(); ++i)
        if (auto* item = dynamic_cast<TQxMonikerPackageData*>(GetItem(i)); item && item->Cookie() == ACookie) return item;
    return nullptr;
}

TQxMonikerPackageData* TQxCustPackageDataCollection::GetPackageItem(Integer AIndex) {
    return dynamic_cast<TQxMonikerPackageData*>(GetItem(AIndex));
}

IPtr<IQxObjectSpace> TQxCustPackageDataCollection::GetObjectSpace() {
    QX_ASSERT(GetDataset());
    // The object space comes from the dataset, so the collection must be attached to one that
    // implements IQxObjectSpaceKeeper.
    auto* keeper = dynamic_cast<IQxObjectSpaceKeeper*>(GetDataset());
    QX_ASSERT(keeper);
    return keeper->GetObjectSpace();
}

bool TQxCustPackageDataCollection::NeedPrefetch(Integer AItem, TQxPrefetchDirection) {
    // A dataset being destroyed must not start new loads.
    if (!GetDataset() || GetDataset()->ComponentState().Contains(csDestroying)) return false;
    if (AItem < 0 || AItem >= GetCount()) return false;
    IPtr<IQxBusinessMoniker> moniker = GetPackageItem(AItem)->GetMoniker();
    // Only an item with neither a bound object nor entity values is worth loading; the others
    // already have data to show.
    return moniker && !moniker->GetBinded() && !moniker->GetEntityValues();
}

void TQxCustPackageDataCollection::PrefetchItems(const std::vector<TQxDataItem*>& AItems) {
    QX_ASSERT(!AItems.empty());
    IPtr<IQxObjectSpace> space = GetObjectSpace();
    std::vector<TQxMonikerPackageData*> items;
    for (TQxDataItem* item : AItems) items.push_back(static_cast<TQxMonikerPackageData*>(item));
    // The class of the first item serves the whole batch, so all items must be of the same class.
    const TGUID clsid = items[0]->GetMoniker()->GetCLSID();
    std::vector<String> fields;
    // The query asks only for the fields the dataset has.
    for (TField* f : *GetDataset()->Fields()) fields.push_back(f->FieldName());
    IPtr<IQxDictionary<String, IPtr<IEntityValues>>> cache = CFxDictionaryFactory<String, IPtr<IEntityValues>>::New();
    std::vector<IPtr<IEntityValues>> values;
    try {
        IPtr<IEntityQuery> query = EntityQuery::Prepare(space, clsid, fields);
        std::vector<TOp<IPtr<IEntityValues>>> ops;
        // One load per item is prepared and all are run together, sharing the cache. The results
        // are matched to the items by position, so the order of ops must stay that of items.
        for (TQxMonikerPackageData* item : items) ops.push_back(Op::LoadEntity(space, query, item->GetID(), cache));
        for (const IPtr<IEntityValues>& v :
             Run::Ops<IPtr<IEntityValues>>(space, Core::Types::TVec<TOp<IPtr<IEntityValues>>>::FromArray(ops)))
            values.push_back(v);
    } catch (const EAssertionFailed&) {
        // A failed assertion points to a programming error, so it is not swallowed with the
        // loading errors below.
        throw;
    } catch (const Exception&) {
        // Fetching ahead only saves round trips: when the page cannot be loaded at once (an object deleted
        // meanwhile fails the whole batch), each object loads itself when it is shown and reports its own error.
        return;
    }
    // Values are handed over only after the whole batch has loaded, so a failure above leaves
    // every moniker as it was.
    for (size_t i = 0; i < items.size() && i < values.size(); ++i) items[i]->GetMoniker()->SetEntityValues(values[i]);
}

void TQxCustPackageDataCollection::WaitStart(const String& AText) {
    // Without a package there is no window to show, and the three wait methods do nothing.
    if (TQxMonikerPackage* p = Package()) p->WaitWinStart(AText);
}

void TQxCustPackageDataCollection::WaitChangeText(const String& AText) {
    if (TQxMonikerPackage* p = Package()) p->WaitWinChangeText(AText);
}

void TQxCustPackageDataCollection::WaitStop() {
    if (TQxMonikerPackage* p = Package()) p->WaitWinStop();
}
