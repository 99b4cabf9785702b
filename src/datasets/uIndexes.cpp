/*
 * Keeps one list of keys with their references and a remembered position from which the walking
 * methods start. A bulk load runs BeginBuild, AddKey for the entries and EndBuild; SeekKey and
 * SeekKeyEx assert that this has finished. Entries that are found go out through EntryAt, which
 * records the position that NextKey, PrevKey and SeekNextKey require. Adding and deleting entries
 * leave the position number as it is, so it may then stand for another entry.
 */
#include "datasets/uIndexes.h"

#include "system/iPerformance.h"

namespace {

// Orders entries with equal keys by their data references.
class TQxStoreComparer : public TInterfacedObject, public IQxKeyStringsDataComparer {
    QX_CLASS(TQxStoreComparer, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxKeyStringsDataComparer)
public:
    explicit TQxStoreComparer(TQxIndex::TQxStore* AStore) : fStore(AStore) {}
    Integer Compare(Integer AIndex1, Integer AIndex2) override {
        // Compared rather than subtracted, because the difference of two NativeInt values may not
        // fit the Integer result.
        const NativeInt a = fStore->GetDataValue(AIndex1), b = fStore->GetDataValue(AIndex2);
        return a == b ? 0 : a < b ? -1 : 1;
    }

private:
    TQxIndex::TQxStore* fStore;
};

// Progress of an iteration is measured every this many entries, until it has run this long.
constexpr Integer cIterateMeasureEvery = 5000;
constexpr Cardinal cIterateReportAfterMs = 500;

} // namespace

IPtr<IQxKeyStrings<NativeInt>> TQxIndex::TQxStore::New() {
    return MakeIntf<IQxKeyStrings<NativeInt>, TQxIndex::TQxStore>();
}

IPtr<IQxKeyStringsDataComparer> TQxIndex::TQxStore::GetDataComparer() {
    return MakeIntf<IQxKeyStringsDataComparer, TQxStoreComparer>(this);
}

TQxIndex::TQxIndex(bool ACaseSensitive) : fStrIndex(TQxStore::New()), fPosition(std::make_unique<TIndexPosition>()) {
    fStrIndex->SetCaseSensitive(ACaseSensitive);
    fStrIndex->SetDuplicates(dupAccept);
    fStrIndex->SetSorted(true);
}

TQxIndex::~TQxIndex() = default;

// Builds may nest: only the outermost begin prepares the store, and only the end that brings the
// counter back to zero finishes it. A finished index must be cleared before it can be built again.
void TQxIndex::BeginBuild() {
    QX_ASSERT(!fBuilded);
    if (fBuilding == 0) DoBeginBuild();
    ++fBuilding;
}

void TQxIndex::DoBeginBuild() {
    fStrIndex->SetSorted(false);
    // The caller's duplicate rule is set aside here for the length of the build, and DoEndBuild
    // puts it back after sorting.
    fAllowDuplicates = AllowDuplicates();
    if (!fAllowDuplicates) fStrIndex->SetDuplicates(dupAccept);
}

void TQxIndex::EndBuild() {
    QX_ASSERT(!fBuilded);
    // an end without a begin closes nothing
    if (fBuilding == 0) return;
    if (--fBuilding > 0) return;
    DoEndBuild();
    fBuilded = true;
}

void TQxIndex::DoEndBuild() {
    // sorted while duplicates are still accepted, so that equal keys are ordered by their references too
    fStrIndex->SetSorted(true);
    // Does nothing when duplicates were allowed from the start; otherwise the store still accepts
    // them at this point and goes back to dupError.
    if (fAllowDuplicates != AllowDuplicates()) fStrIndex->SetDuplicates(fAllowDuplicates ? dupAccept : dupError);
}

void TQxIndex::AddKey(const String& AKey, NativeInt ADataRef) { fStrIndex->AddData(AKey, ADataRef); }

bool TQxIndex::DeleteKey(const String& AKey, NativeInt ADataRef) {
    NativeInt deleted = -1;
    return DeleteKey(AKey, ADataRef, deleted);
}

bool TQxIndex::DeleteKey(const String& AKey, NativeInt ADataRef, NativeInt& ADeletedRef) {
    Integer at = -1;
    if (!fStrIndex->Find(AKey, at)) return false;
    if (!AllowDuplicates()) {
        ADeletedRef = fStrIndex->GetDataValue(at);
        fStrIndex->Delete(at);
        return true;
    }
    // The walk only goes forward from where Find landed, through the run of equal keys. With
    // references 3, 7 and 9 under one key, deleting 7 passes over 3 and stops at the second entry;
    // a reference not in the run gives false.
    for (const Integer n = fStrIndex->GetCount(); at < n && fStrIndex->KeyCompare(fStrIndex->GetString(at), AKey) == 0;
         ++at)
        if (fStrIndex->GetDataValue(at) == ADataRef) {
            ADeletedRef = ADataRef;
            fStrIndex->Delete(at);
            return true;
        }
    return false;
}

bool TQxIndex::ChangeKey(const String& AKey, NativeInt ADataRef, const String& ANewKey) {
    NativeInt deleted = -1;
    if (!DeleteKey(AKey, ADataRef, deleted)) return false;
    try {
        // AddKey is virtual and may raise, hence the guard. The entry is restored directly in the
        // store, past any override.
        AddKey(ANewKey, ADataRef);
    } catch (...) {
        // a refused new key leaves the entry it removed as it was, not out of the index nor re-referenced
        fStrIndex->AddData(AKey, deleted);
        throw;
    }
    return true;
}

// Lets BeginBuild and SetKeyDataType be called again. The build counter is untouched, so a build
// in progress still needs its EndBuild.
void TQxIndex::Clear() {
    fStrIndex->Clear();
    fBuilded = false;
    fPosition->Reset();
}

// AIndex must lie within the list. The result is always true, so that callers can return it
// directly.
bool TQxIndex::EntryAt(Integer AIndex, String& AKey, NativeInt& ADataRef) {
    fPosition->fPosition = AIndex;
    AKey = fStrIndex->GetString(AIndex);
    ADataRef = fStrIndex->GetDataValue(AIndex);
    return true;
}

// Leaves the position alone: if NextKey fails at the last of three entries, the position stays 2
// and PrevKey then gives entry 1.
void TQxIndex::NoEntry(String& AKey, NativeInt& ADataRef) {
    AKey.clear();
    ADataRef = -1;
}

// A prefix means nothing for numbers and dates: "12" begins "123" but is not near it in value.
bool TQxIndex::PartialApplies(TQxKeyDataType AType, TQxSeekFlags AFlags) {
    return AFlags.Contains(sfPartial) && AType != ktInteger && AType != ktFloat && AType != ktCurrency &&
           AType != ktDateTime;
}

bool TQxIndex::SeekKey(const String& AKey, NativeInt& ADataRef) {
    QX_ASSERT(fBuilded);
    Integer at = -1;
    if (!fStrIndex->Find(AKey, at)) {
        ADataRef = -1;
        return false;
    }
    String key;
    return EntryAt(at, key, ADataRef);
}

bool TQxIndex::SeekKeyEx(const String& AKey, String& AFindedKey, NativeInt& ADataRef, TQxSeekFlags AFlags) {
    QX_ASSERT(fBuilded);
    Integer at = -1;
    fStrIndex->FindEx(AKey, at, AFlags);
    // An answer outside the list, such as 3 with three entries, counts as nothing found and keeps
    // the old position.
    if (at >= 0 && at < fStrIndex->GetCount()) return EntryAt(at, AFindedKey, ADataRef);
    NoEntry(AFindedKey, ADataRef);
    return false;
}

bool TQxIndex::SeekNextKey(const String& AKey, String& AFindedKey, NativeInt& ADataRef, TQxSeekFlags AFlags) {
    QX_ASSERT(fPosition->IsValid());
    // An approximate search accepts whatever entry comes next, so the key is not compared.
    if (AFlags.Contains(sfApprox)) return NextKey(AFindedKey, ADataRef);
    if (!NextKey(AFindedKey, ADataRef)) return false;
    String key = AFindedKey;
    // The found key is cut to the length of the one sought: for "AB" the next key "ABC" is
    // compared as "AB" and matches. The caller still gets the whole key.
    if (PartialApplies(KeyDataType(), AFlags) && key.size() > AKey.size()) key.resize(AKey.size());
    if (fStrIndex->KeyCompare(AKey, key) == 0) return true;
    NoEntry(AFindedKey, ADataRef);
    return false;
}

bool TQxIndex::FirstKey(String& AKey, NativeInt& ADataRef) {
    // Reset first, so that an empty index leaves no valid position behind.
    fPosition->Reset();
    if (fStrIndex->GetCount() == 0) {
        NoEntry(AKey, ADataRef);
        return false;
    }
    return EntryAt(0, AKey, ADataRef);
}

bool TQxIndex::LastKey(String& AKey, NativeInt& ADataRef) {
    fPosition->Reset();
    if (fStrIndex->GetCount() == 0) {
        NoEntry(AKey, ADataRef);
        return false;
    }
    return EntryAt(fStrIndex->GetCount() - 1, AKey, ADataRef);
}

bool TQxIndex::NextKey(String& AKey, NativeInt& ADataRef) {
    QX_ASSERT(fPosition->IsValid());
    if (fPosition->Position() + 1 >= fStrIndex->GetCount()) {
        NoEntry(AKey, ADataRef);
        return false;
    }
    return EntryAt(fPosition->Position() + 1, AKey, ADataRef);
}

bool TQxIndex::PrevKey(String& AKey, NativeInt& ADataRef) {
    QX_ASSERT(fPosition->IsValid());
    // a position left beyond the end by deletions steps back onto the last entry
    const Integer at = std::min(fPosition->Position(), fStrIndex->GetCount()) - 1;
    if (at < 0) {
        NoEntry(AKey, ADataRef);
        return false;
    }
    return EntryAt(at, AKey, ADataRef);
}

void TQxIndex::Iterate(const TQxIndexIterateProc& AProc, bool ADescending, const void* AData) {
    // The count is read once, so the callback must not remove entries while the iteration runs.
    const Integer n = fStrIndex->GetCount();
    const Cardinal start = CFxPerformance::GetTickCount();
    // Stays 0, and the callback gets -1, until a check at a multiple of 5000 finds the time limit
    // passed. If that happens at entry 15000, progress is reported at 15000, 30000, 45000 and so
    // on.
    Integer step = 0;
    for (Integer done = 1; done <= n; ++done) {
        const Integer at = ADescending ? n - done : done - 1;
        // the step is fixed once the time since the start exceeds the limit
        if (step == 0 && done % cIterateMeasureEvery == 0 &&
            !CFxPerformance::isLess(start, cIterateReportAfterMs + 1))
            step = done;
        String key = fStrIndex->GetString(at);
        NativeInt ref = fStrIndex->GetDataValue(at);
        AProc(key, ref, AData, step > 0 && done % step == 0 ? done : -1);
    }
}

void TQxIndex::SetCapacity(Integer Value) { fStrIndex->SetCapacity(Value); }

bool TQxIndex::AllowDuplicates() { return fStrIndex->GetDuplicates() == dupAccept; }

void TQxIndex::SetAllowDuplicates(bool Value) {
    // During a build the rule in force is the temporary one, and DoEndBuild would confuse a change
    // with it.
    QX_ASSERT(fBuilding == 0);
    fStrIndex->SetDuplicates(Value ? dupAccept : dupError);
}

TQxKeyDataType TQxIndex::KeyDataType() { return fStrIndex->GetKeyDataType(); }

void TQxIndex::SetKeyDataType(TQxKeyDataType Value) {
    // The type governs the key order, so it has to be settled before entries are sorted by it.
    QX_ASSERT(fBuilding == 0 && !fBuilded);
    fStrIndex->SetKeyDataType(Value);
}

Integer TQxIndex::Count() { return fStrIndex->GetCount(); }
