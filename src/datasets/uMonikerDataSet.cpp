/*
 * Implements an object dataset whose records are standalone moniker items, added singly, inserted
 * by the user or filled from a moniker collection. Items get the dataset's keys definition before
 * they enter the collection, because ordering and grouping read their keys through it. The
 * definition is built on first demand and dropped when the business class changes. Sorting calls
 * are passed to one sorter, which is made through the IOC container at its first use and then
 * kept.
 */
#include "datasets/uMonikerDataSet.h"

#include "datasets/uKeysSorter.h"
#include "frame/uSimpleIOC.h"
#include "platform/rtl/Survival.h"
#include "persist/iKeysDefinitionFactory.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"

// ---- the collection ---------------------------------------------------------------------------------------------

TQxMonikerStandaloneData* TQxMonikerDataCollection::GetMonikerItem(Integer AIndex) {
    // The cast is unchecked and relies on the collection holding standalone items, the kind that
    // CreateDataItem and the dataset's CreateInsertedItem make.
    return static_cast<TQxMonikerStandaloneData*>(GetItem(AIndex));
}

Integer TQxMonikerDataCollection::AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) {
    auto* item = static_cast<TQxMonikerStandaloneData*>(CreateDataItem());
    try {
        item->SetMoniker(AMoniker);
    } catch (...) {
        // Nothing else holds the item before AddItem, so it has to be deleted here when SetMoniker
        // fails.
        delete item;
        throw;
    }
    return AddItem(item);
}

// ---- the sorter -------------------------------------------------------------------------------------------------

// the dataset's listeners hear of a sort as those of the package and rows datasets do
class TQxObjectDataSet::TQxSorter : public TQxObjectKeysSorter {
    QX_CLASS(TQxObjectDataSet::TQxSorter, TQxObjectKeysSorter)
public:
    using TQxObjectKeysSorter::TQxObjectKeysSorter;
};

// ---- the dataset ------------------------------------------------------------------------------------------------

TQxObjectDataSet::TQxObjectDataSet(TComponent* AOwner) : TQxCustomObjectDataSet(AOwner), IOC(NewSimpleIOC()) {
    // the factory holds the dataset only as long as the container lives, which is the dataset's life
    IOC->RegisterType(SorterName, [this]() -> IPtr<IInterface> {
        return IPtr<IInterface>(static_cast<IQRLSorter*>(QxNew<TQxSorter>(this)));
    });
}

TQxObjectDataSet::~TQxObjectDataSet() {
    // Closing has to happen in this destructor: once a base destructor runs, virtual calls no
    // longer reach the overrides of this class.
    CloseOnDestroy();
}

bool TQxObjectDataSet::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQRLDataSetSort, IQRLSort>(this, iid, obj) || TQxCustomObjectDataSet::GetInterface(iid, obj);
}

void TQxObjectDataSet::SetBusinessObjectCLSID(const String& Value) {
    CheckInactive();
    fBusinessObjectCLSID = QRLGuid::Unpack(Value);
    // The old definition describes the keys of the former class. Clearing it makes
    // GetKeysDefinition build one for the new class.
    SetKeysDefinition(nullptr);
}

IPtr<IQxKeysDefinition> TQxObjectDataSet::GetKeysDefinition() {
    IPtr<IQxKeysDefinition> result = Collection()->GetKeysDefinition();
    // Without an object space the result is null and nothing is stored, so a later call tries
    // again.
    if (!result && ObjectSpace()) {
        result = CreateKeysDefinition();
        SetKeysDefinition(result);
    }
    return result;
}

IPtr<IQxCustomDataCollection> TQxObjectDataSet::CreateCollection() {
    return MakeIntf<IQxCustomDataCollection, TQxMonikerDataCollection>(this);
}

IQxMonikerDataCollection* TQxObjectDataSet::MonikerCollection() {
    // A cross cast between two bases of the same collection object, which therefore needs
    // dynamic_cast.
    return dynamic_cast<IQxMonikerDataCollection*>(Collection());
}

IPtr<IQxBusinessMoniker> TQxObjectDataSet::NewStandaloneMoniker(const IPtr<IQxBusinessObject>& AObject,
                                                                const IPtr<IQxKeysDefinition>& AKeys) {
    IPtr<IQxBusinessMoniker> moniker = AObject->CreateMoniker();
    if (AKeys)
        if (IPtr<IQxBusinessMonikerKeys> keys = Supports<IQxBusinessMonikerKeys>(moniker))
            keys->SetKeysDefinition(AKeys, nullptr);
    return moniker;
}

TQxDataItem* TQxObjectDataSet::CreateInsertedItem() {
    return new TQxMonikerStandaloneData(NewStandaloneMoniker(ObjectToInsert(), KeysDefinition()));
}

Integer TQxObjectDataSet::AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) {
    QX_ASSERT(AMoniker);
    if (IPtr<IQxBusinessMonikerKeys> keys = Supports<IQxBusinessMonikerKeys>(AMoniker))
        keys->SetKeysDefinition(KeysDefinition(), nullptr);
    // Added after its keys are set, so that a key asked for while the item is being placed already
    // follows this dataset's definition.
    return MonikerCollection()->AddMoniker(AMoniker);
}

void TQxObjectDataSet::FillFromCollectionMoniker(const IPtr<IQxBusinessMonikerCollection>& ACollMoniker) {
    QX_ASSERT(ACollMoniker);
    // the row filter may free the dataset: the fill ends there with a silent abort, its collection untouched
    const TSurvival alive(this);
    // pending cached updates are applied, never dropped (as when the dataset closes): their items go now
    if (Updates()->Count() > 0) ApplyUpdates();
    if (!alive) throw EAbort(DBConsts::SOperationAborted);
    IQxCustomDataCollection* collection = Collection();
    const bool sorted = collection->GetSorted();
    // Sorting is off during the fill and gets its former setting back at the end, so rows are not
    // placed in order one at a time.
    collection->SetSorted(false);
    try {
        collection->Clear();
        // One definition for the class of the source collection, built once and shared by the rows
        // added below.
        IPtr<IQxKeysDefinition> keys = CfxKeysDefinitionFactory::New(
            ACollMoniker->GetCLSID(), static_cast<TStrings*>(nullptr),
            DummyObjectSourceOf(ACollMoniker->GetObjectSpace()));
        SetKeysDefinition(keys);
        IPtr<IQxBusinessMonikerEnumerator> rows = ACollMoniker->GetEnumerator(nullptr);
        while (rows->MoveNext()) {
            IPtr<IQxBusinessMoniker> row = rows->GetCurrent();
            // Deleted rows and rows marked for deletion are dropped before the filter event could
            // see them.
            if (row->GetState() & (QxState(osDeleted) | QxState(osMarkForDelete))) continue;
            bool accept = true;
            OnFilterRowEvent(row, accept);
            if (!alive) throw EAbort(DBConsts::SOperationAborted);
            if (!accept) continue;
            // The row's object gets a new moniker bound to these keys; the enumerator's own
            // moniker is not put into the collection.
            MonikerCollection()->AddMoniker(NewStandaloneMoniker(row->GetBusinessObject(), keys));
        }
    } catch (...) {
        // Rows added before the failure stay in the collection. If the dataset is gone, the
        // collection must not be touched.
        if (alive) collection->SetSorted(sorted);
        throw;
    }
    collection->SetSorted(sorted);
}

void TQxObjectDataSet::DoAfterOpen() {
    // the user's AfterOpen may free the dataset
    const TSurvival alive(this);
    TQxCustomObjectDataSet::DoAfterOpen();
    // A sorter that nobody has asked for yet is not created just to be updated.
    if (alive && fSorter) fSorter->ActualizeSortingInfo();
}

IPtr<IQRLSorter> TQxObjectDataSet::Sorter() {
    // The sorter is kept after the first request, so another factory has to be registered under
    // SorterName before that; a later registration has no effect on this dataset.
    if (!fSorter) fSorter = Supports<IQRLSorter>(IOC->New(SorterName));
    QX_ASSERT(fSorter);
    return fSorter;
}

bool TQxObjectDataSet::SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"SortData");
    return Sorter()->SortData(ADataCrate);
}

bool TQxObjectDataSet::SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) {
    return Sorter()->SortByField(AFieldName, ASortingType);
}

bool TQxObjectDataSet::CanSortField(const String& AFieldName) {
    return Sorter()->CanSortField(AFieldName);
}

Integer TQxObjectDataSet::GetSortingItemsCount() {
    return Sorter()->GetSortingItemsCount();
}

IPtr<IQRLFldSortProps> TQxObjectDataSet::GetSortingItems(Integer AIndex) {
    return Sorter()->GetSortingItems(AIndex);
}
