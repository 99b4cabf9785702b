/*
 * Shows the entries of a moniker package as records, tying each record to its entry by an integer
 * cookie. The collection holds the pointer to the package, and class, keys and object space are
 * read from the package through it. On opening, the key definitions go from the package to the
 * collection before the inherited open, and the records are filled in after it. Inserting adds a
 * package entry at once, so cancelling and deleting both have to take it out again. Event handlers
 * may free the dataset, so the code checks for survival after calling them.
 */
#include "datasets/uPackageDataSet.h"

#include "datasets/uKeysSorter.h"
#include "datasets/uMonikerData.h"
#include "persist/iKeysDefinitionFunc.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"

// ---- the sorter -------------------------------------------------------------------------------------------------

class TQxPackageDataSet::TQxSorter : public TQxObjectKeysSorter {
    // The back pointer is a plain one: the dataset holds the sorter through fSorter, and a counted
    // reference back would do nothing, as the dataset does not count references.
    QX_CLASS(TQxPackageDataSet::TQxSorter, TQxObjectKeysSorter)
public:
    explicit TQxSorter(TQxPackageDataSet* ADataSet) : TQxObjectKeysSorter(ADataSet), fPackageDataSet(ADataSet) {}

protected:
    bool DoCanSortField(const String& AFieldName) override { return IsKeyField(AFieldName); }

    // Returns false when the handler refuses or the dataset is gone, and raises when the business
    // class has no key of that name. On success AKeyIndex is the position of the new key in the
    // package's definition.
    bool AddMissingKey(const String& AKeyName, bool ADescending, Integer& AKeyIndex) override {
        // Without a handler the key may be added. The handler can free the dataset, so alive is
        // tested before any member is used again.
        if (fPackageDataSet->OnCanAddIndex) {
            bool can = true;
            const TSurvival alive(fPackageDataSet);
            fPackageDataSet->OnCanAddIndex(can);
            if (!can || !alive) return false;
        }
        IPtr<IQxKeysStructure> keys = ClassKeys();
        Integer at = -1;
        if (!keys || !keys->IndexOfName(AKeyName, at) || at < 0)
            throw EQRLDataSetSorterException(
                Format(u"Definícia kľúča %s nebola nájdená, kľúč nie je možné pridať do package datasetu.", {AKeyName}));
        TQxMonikerPackage* package = fPackageDataSet->Package();
        TQxKeyDescriptions* descs = package->KeysDefinition()->GetKeyDescriptions();
        // The description is appended. With three keys at 0 to 2, added is 3, the count becomes 4
        // and the entries are padded to four values.
        const Integer added = descs->Add(*keys->GetDesc(at));
        try {
            // No object is opened for the new key: every entry holds an empty value for it until its owner
            // supplies the values (OnAddIndex), as it supplied the others when it filled the package.
            for (Integer c = package->GetFirstCookie(); c >= 0; c = package->GetNextCookie(c))
                package->PadKeys(c, descs->GetCount());
            package->RebuildIndexes();
        } catch (...) {
            // a key that cannot be added leaves the package and the sort as they were
            TQxKeyDescriptions copy;
            // The list is rebuilt without the failed key, which keeps the remaining keys in their
            // old order and positions.
            for (Integer i = 0; i < descs->GetCount(); ++i)
                if (i != added) copy.Add(descs->GetItem(i));
            descs->Assign(&copy);
            throw;
        }
        AKeyIndex = added;
        // The collection must know the new key before SetOrder refers to it.
        fPackageDataSet->UpdateKeysDefinitions();
        IQxCustomDataCollection* collection = fPackageDataSet->Collection();
        collection->SetSorted(false);
        // Orders are counted from 1 for the keys, since order 0 is the ID: key index 3 becomes
        // order 4.
        collection->SetOrder(AKeyIndex + 1);
        collection->SetDescendingOrder(ADescending);
        // the handlers may free the dataset: there is nothing left to sort then
        const TSurvival alive(fPackageDataSet);
        ResyncAfterSort();
        if (!alive) return false;
        // The owner fills the new key's values here; the sort that follows orders by them.
        fPackageDataSet->OnAddIndex(this);
        return static_cast<bool>(alive);
    }

private:
    TQxPackageDataSet* fPackageDataSet;
};

// ---- the package dataset ----------------------------------------------------------------------------------------

TQxPackageDataSet::TQxPackageDataSet(TComponent* AOwner) : TQxCustomObjectDataSet(AOwner) {}

// Closing happens here and not only in the base destructor, because by then virtual calls would no
// longer reach this class.
TQxPackageDataSet::~TQxPackageDataSet() {
    CloseOnDestroy();
    if (fRollFilters)
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(fRollFilters)) d->Dispose();
}

bool TQxPackageDataSet::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxPackageDatasetInternals, IQRLDataSetSort, IQRLSort>(this, iid, obj) ||
           TQxCustomObjectDataSet::GetInterface(iid, obj);
}

IPtr<IQRLSorter> TQxPackageDataSet::Sorter() {
    if (!fSorter) fSorter = CreateSorter();
    return fSorter;
}

IPtr<IQRLSorter> TQxPackageDataSet::CreateSorter() {
    return IPtr<IQRLSorter>(QxNew<TQxSorter>(this));
}

// Gives null for another kind of collection. AddCookie and DeleteCookie use the result unchecked,
// so an override of CreateCollection must still return a TQxPackageDataCollection.
TQxPackageDataCollection* TQxPackageDataSet::PackageCollection() {
    return dynamic_cast<TQxPackageDataCollection*>(Collection());
}

// Raises instead of returning null, so callers need no check. Code that must work without a
// package reads the data pointer itself, as FindObjectSpace does.
TQxMonikerPackage* TQxPackageDataSet::Package() {
    auto* p = dynamic_cast<TQxMonikerPackage*>(Collection()->GetDataPointer());
    if (!p) RaiseDatabaseError(u"Package doesn't set.", this);
    return p;
}

void TQxPackageDataSet::SetPackageValue(TQxMonikerPackage* AValue) {
    CheckInactive();
    Collection()->SetDataPointer(AValue);
}

TGUID TQxPackageDataSet::GetBusinessObjectCLSID() {
    return Package()->BusinessObjectCLSID;
}

void TQxPackageDataSet::SetBusinessObjectCLSID(const String& Value) {
    CheckInactive();
    Package()->BusinessObjectCLSID = QRLGuid::Unpack(Value);
}

IPtr<IQxKeysDefinition> TQxPackageDataSet::GetKeysDefinition() {
    return Package()->KeysDefinition();
}

void TQxPackageDataSet::SetKeysDefinition(const IPtr<IQxKeysDefinition>& AValue) {
    CheckInactive();
    Package()->KeysDefinition()->Assign(AValue);
}

void TQxPackageDataSet::UpdateKeysDefinitions() {
    Collection()->SetKeysDefinition(Package()->KeysDefinition());
}

IPtr<IQxObjectSpace> TQxPackageDataSet::FindObjectSpace() {
    if (auto* p = dynamic_cast<TQxMonikerPackage*>(Collection()->GetDataPointer()); p && p->ObjectSpace)
        return p->ObjectSpace;
    return TQxCustomObjectDataSet::FindObjectSpace();
}

// The handler is asked at once, not on first need, and its answer replaces the package's object
// space even when it is nil. A package must therefore be set beforehand.
void TQxPackageDataSet::SetOnGetObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent) {
    TQxCustomObjectDataSet::SetOnGetObjectSpace(AEvent);
    TQxMonikerPackage* package = Package();
    // a nil event leaves the package's object space as it is: nobody can be asked for another
    if (!AEvent) return;
    IPtr<IQxObjectSpace> space;
    AEvent(this, space);
    package->ObjectSpace = space;
}

bool TQxPackageDataSet::SeekID(const String& AID) {
    IQxCustomDataCollection* collection = Collection();
    // Sorted by order 0 the records already stand in ID order, so the ordinary key search finds
    // the ID.
    if (collection->GetSorted() && collection->GetOrder() == 0) return Seek(AID, {});
    TQxMonikerPackage* package = Package();
    if (!package->Indexed()) return TQxCustomObjectDataSet::SeekID(AID);
    NativeInt cookie = -1;
    // The primary index turns the ID into a cookie, but the records may be in another order, so
    // the record with that cookie is then sought one by one.
    if (!package->GetIndex(0)->SeekKey(AID, cookie)) return false;
    // the collection's items are package items by construction (CreateDataItem, CreateInsertedItem)
    for (Integer i = 0; i < collection->GetCount(); ++i) {
        auto* item = static_cast<TQxMonikerPackageData*>(collection->GetItem(i));
        if (item->Cookie() == cookie) {
            SetDataBookmark(item);
            return true;
        }
    }
    // The package has the entry but no record of this dataset shows it.
    return false;
}

Integer TQxPackageDataSet::AddCookie(Integer ACookie) {
    return PackageCollection()->AddCookie(ACookie);
}

// Takes the record out of the dataset only; the entry stays in the package. An unknown cookie is
// ignored.
void TQxPackageDataSet::DeleteCookie(Integer ACookie) {
    TQxDataItem* item = PackageCollection()->FindDataItem(ACookie);
    if (!item) return;
    // a pending cached update of the entry goes with it: the update list must not keep the freed item
    DropPendingUpdate(item);
    Collection()->Remove(item);
}

// Filters can be set only once. They receive the event as it is now and a later
// SetOnGetObjectSpace does not pass its event on, so that one should be assigned first.
void TQxPackageDataSet::SetRollFilters(const IPtr<IQxRollFilters>& AValue) {
    QX_ASSERT(!fRollFilters);
    fRollFilters = AValue;
    if (fRollFilters) fRollFilters->SetOnGetObjectSpace(OnGetObjectSpace());
}

bool TQxPackageDataSet::CanSortField(const String& AFieldName) {
    if (QRLGuid::IsNull(GetBusinessObjectCLSID())) return false;
    return Sorter()->CanSortField(AFieldName);
}

IPtr<IQxCustomDataCollection> TQxPackageDataSet::CreateCollection() {
    return MakeIntf<IQxCustomDataCollection, TQxPackageDataCollection>(this);
}

// The entry exists in the package from the start of the insertion, before the record is posted.
// DiscardInsertedItem is its counterpart.
TQxDataItem* TQxPackageDataSet::CreateInsertedItem() {
    return new TQxMonikerPackageData(Package()->Add(ObjectToInsert()->CreateMoniker()));
}

// The inherited deletion comes first, so if it raises, the entry stays in the package. The cookie
// is checked because the entry may already be gone by then.
void TQxPackageDataSet::DeleteItem(TQxDataItem* AItem) {
    TQxCustomObjectDataSet::DeleteItem(AItem);
    if (auto* item = dynamic_cast<TQxMonikerPackageData*>(AItem))
        if (Package()->IsValidCookie(item->Cookie())) Package()->Delete(item->Cookie());
}

void TQxPackageDataSet::DiscardInsertedItem(TQxDataItem* AItem) {
    if (auto* item = dynamic_cast<TQxMonikerPackageData*>(AItem))
        if (Package()->IsValidCookie(item->Cookie())) Package()->Delete(item->Cookie());
}

void TQxPackageDataSet::DoOpen() {
    IQxCustomDataCollection* collection = Collection();
    const bool sorted = collection->GetSorted();
    // Sorting is switched off while the key definitions are replaced, since the order refers to
    // them by position, and then restored.
    collection->SetSorted(false);
    UpdateKeysDefinitions();
    collection->SetSorted(sorted);
    TQxCustomObjectDataSet::DoOpen();
    if (AutoFill) Package()->FillCollection(PackageCollection());
}

void TQxPackageDataSet::DoAfterOpen() {
    // the user's AfterOpen may free the dataset
    const TSurvival alive(this);
    TQxCustomObjectDataSet::DoAfterOpen();
    if (alive) Sorter()->ActualizeSortingInfo();
}

// ---- the compact dataset ----------------------------------------------------------------------------------------

TQxCompactDataSet::TQxCompactDataSet(TComponent* AOwner)
    : TQxPackageDataSet(AOwner), fOwnPackage(new TQxMonikerPackage()), fKeyNames(new TQRLStringList()) {
    SetPackageValue(fOwnPackage.get());
}

// The body runs before the members are destroyed, so the dataset still closes with its package
// alive.
TQxCompactDataSet::~TQxCompactDataSet() {
    CloseOnDestroy();
    // the package goes with this dataset: the collection must not point to it afterwards
    Collection()->SetDataPointer(nullptr);
}

TStrings* TQxCompactDataSet::KeyNames() const {
    return fKeyNames.get();
}

void TQxCompactDataSet::SetKeyNames(TStrings* AValue) {
    CheckInactive();
    fKeyNames->Assign(AValue);
}

// A space found elsewhere is stored in the package, so the next call finds it there. One the
// package already has is not replaced.
IPtr<IQxObjectSpace> TQxCompactDataSet::FindObjectSpace() {
    IPtr<IQxObjectSpace> result = TQxPackageDataSet::FindObjectSpace();
    if (result && !Package()->ObjectSpace) Package()->ObjectSpace = result;
    return result;
}

void TQxCompactDataSet::DoOpen() {
    IPtr<IQxObjectSpace> space = RequireObjectSpace();
    // The keys must be in the package before the inherited open, which hands its definition to the
    // collection.
    CfxKeysDefinitionFunc::SetKeys(Package()->KeysDefinition(), GetBusinessObjectCLSID(), fKeyNames.get(),
                                   DummyObjectSourceOf(space));
    TQxPackageDataSet::DoOpen();
}
