/*
 * Opens, sorts and reorders an in-memory dataset. A sort request arrives as a crate of fields and
 * goes to a sorter made on first use, which maps the names and calls SortOnFields back on the
 * dataset. The sort in force is then read from FIndexList and FDescendingSort into the sorter's
 * items, so a sort started directly through SortOnFields shows up there too. Event handlers may
 * free the dataset in the middle of an operation, which is why several methods ask a TSurvival
 * before going on. The descendant adds texts and evaluator data for single fields, and a second
 * attempt at opening.
 */
#include "datasets/uQALMemoryData.h"

#include <utility>

#include "datasets/uCommonDataSet.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"

// ---- TQALMemoryDataset ------------------------------------------------------------------------------------

TQALMemoryDataset::TQALMemoryDataset(TComponent* AComponent)
    : TRxMemoryData(AComponent), fMappings(std::make_unique<TStringList>()) {}

const IPtr<IQRLSorter>& TQALMemoryDataset::Sorter() {
    if (!fSorter) fSorter = CreateSorter();
    return fSorter;
}

TQALMemoryDataset::~TQALMemoryDataset() {
    // Closing comes first, while the mappings and the sorter still exist for whatever it sets off.
    CloseOnDestroy();
    fMappings.reset();
}

bool TQALMemoryDataset::GetInterface(const TGUID& iid, void** obj) {
    // Several bases bring their own IInterface, so a plain cast would be ambiguous. Going through
    // IQxDatasetFields each time gives callers the same identity pointer on every query.
    if (iid == IInterface::IID) {
        *obj = static_cast<IInterface*>(static_cast<IQxDatasetFields*>(this));
        return true;
    }
    // IQRLSort is listed beside IQRLDataSetSort although the latter derives from it: each has its
    // own id, and a query for the base id has to be answered too.
    return QxFindInterface<IQxDatasetFields, IQxMoveRecord, IQRLDataSetSort, IQRLSort>(this, iid, obj);
}

IPtr<IQRLSorter> TQALMemoryDataset::CreateSorter() { return MakeIntf<IQRLSorter, TQALSorter>(this); }

// Copies the entries instead of taking the list, so fMappings stays the same object and the caller
// keeps AValue.
void TQALMemoryDataset::SetMappings(TStrings* AValue) { fMappings->Assign(AValue); }

String TQALMemoryDataset::GetIndexField(Integer AIndex) const {
    // Counts from 0: with two sort fields 0 and 1 are valid, and with no sort in force every index
    // raises.
    if (AIndex < 0 || AIndex >= IndexFieldCount()) throw EListError(Format(u"List index out of bounds (%d)", {AIndex}));
    return FIndexList[static_cast<size_t>(AIndex)]->FieldName();
}

void TQALMemoryDataset::DoAfterOpen() {
    // AfterOpen may free the dataset: its sorting goes with it
    const TSurvival alive(this);
    TRxMemoryData::DoAfterOpen();
    if (!alive) return;
    // Rebuilds the items from the index the open has left; an empty index clears them.
    Sorter()->ActualizeSortingInfo();
}

void TQALMemoryDataset::DoBeforeSort(String& FieldNames, bool& CaseInsensitive, bool& Descending) {
    // Names and flags are passed by reference, so whatever the handler changes goes back to the
    // caller.
    if (OnBeforeSort) OnBeforeSort(this, FieldNames, CaseInsensitive, Descending);
}

void TQALMemoryDataset::DoBeforeLoad() {
    TRxMemoryData::DoBeforeLoad();
    if (fDisableRequiredFields)
        for (TField* f : *Fields()) f->SetRequired(false);
}

void TQALMemoryDataset::SortOnFields(const String& FieldNames, bool CaseInsensitive, bool Descending) {
    const TSurvival alive(this);
    try {
        TRxMemoryData::SortOnFields(FieldNames, CaseInsensitive, Descending);
    } catch (...) {
        // a failed sort leaves no index: the sorting items say so too (unless a handler freed the dataset)
        if (alive) Sorter()->ActualizeSortingInfo();
        throw;
    }
    // SortData later overwrites these items with the crate's own entries; for a direct call they
    // are the final ones.
    Sorter()->ActualizeSortingInfo();
}

// the sorter is held while it sorts: a handler of the sort may free the dataset, which owns it
bool TQALMemoryDataset::SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    const IPtr<IQRLSorter> sorter = Sorter();
    return sorter->SortData(ADataCrate);
}
bool TQALMemoryDataset::SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) {
    const IPtr<IQRLSorter> sorter = Sorter();
    return sorter->SortByField(AFieldName, ASortingType);
}
bool TQALMemoryDataset::CanSortField(const String& AFieldName) { return Sorter()->CanSortField(AFieldName); }
Integer TQALMemoryDataset::GetSortingItemsCount() { return Sorter()->GetSortingItemsCount(); }
IPtr<IQRLFldSortProps> TQALMemoryDataset::GetSortingItems(Integer AIndex) { return Sorter()->GetSortingItems(AIndex); }

bool TQALMemoryDataset::HasUnicodeData(const String& AFieldName) {
    // Without a handler each field counts as Unicode.
    bool isUnicode = true;
    if (OnGetHasUnicodeData) OnGetHasUnicodeData(this, AFieldName, isUnicode);
    return isUnicode;
}

// Swaps the current record with its neighbour in FRecords, steps the cursor the same way so that
// the dataset follows, and ends on the moved record through its bookmark. The step is a single
// Next or Prior, so ADelta has to be 1 or -1.
void TQALMemoryDataset::MoveRecord(Integer ADelta) {
    if (State() == dsEdit || State() == dsInsert) return;
    if (!Active() || RecordCount() == 0) return;
    const Integer recNo = RecNo();
    const Integer target = recNo + ADelta;
    // At either end nothing happens: on record 5 of 5 a move down gives target 6 and returns.
    if (target < 1 || target > RecordCount()) return;
    // Taken before the swap, so that it belongs to the record being moved and not to its place.
    const TBookmark bookmark = GetBookmark();
    const auto swapRecords = [&] {
        ContentChanged();
        // RecNo counts from 1 and FRecords from 0: moving record 3 down swaps slots 2 and 3. Both
        // numbers are fixed before the first swap, so calling this again undoes it even if the
        // cursor has moved.
        std::swap(FRecords[static_cast<size_t>(recNo - 1)], FRecords[static_cast<size_t>(target - 1)]);
    };
    swapRecords();
    // the step to the neighbour runs the scroll handlers: one refusing it puts the records back as they were,
    // the dataset on the record it stood on; one freeing the dataset ends the move
    const TSurvival alive(this);
    try {
        if (ADelta > 0)
            Next();
        else
            Prior();
    } catch (...) {
        if (alive) {
            swapRecords();
            InternalGotoBookmark(bookmark);
            Resync(rmExact);
        }
        throw;
    }
    if (!alive) return;
    Resync(0);
    // Asked a second time because the Resync may also end with the dataset freed.
    if (!alive) return;
    // the moved record, now one place further
    GotoBookmark(bookmark);
}

void TQALMemoryDataset::MoveRecordDown() { MoveRecord(1); }
void TQALMemoryDataset::MoveRecordUp() { MoveRecord(-1); }

// ---- TQALMemoryDataset::TQALSorter ------------------------------------------------------------------------

bool TQALMemoryDataset::TQALSorter::DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    // With the mapping "Name=FullName", a crate of Name and Date gives "FullName;Date;".
    const String names = GetSortFieldNames(ADataCrate);
    // one direction for all fields, the first entry's; case is always ignored
    fDataSet->SortOnFields(names, true, ADataCrate->GetItems(0)->GetSortingType() == dssDescending);
    // Fires before SortData stores the crate's entries and before OnAfterSort; the sender is the
    // sorter, not the dataset.
    if (fDataSet->OnDatasetSorted) fDataSet->OnDatasetSorted(this);
    return true;
}

bool TQALMemoryDataset::TQALSorter::DoCanSortField(const String& AFieldName) {
    // A mapped name is accepted without looking at the field it maps to; other names are left to
    // the dataset to judge.
    return TQRLCustomFieldListDataSetSorter::DoCanSortField(AFieldName) || fDataSet->IsSortableField(AFieldName);
}

IPtr<IQRLFieldsSortCrate> TQALMemoryDataset::TQALSorter::BuildSortCrate() {
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    // The dataset keeps one direction for the whole index, so each entry gets the same one. The
    // names are the real field names, not the mapped ones, and the titles are empty.
    for (Integer i = 0; i < fDataSet->IndexFieldCount(); ++i)
        crate->Add(fDataSet->IndexField(i), fDataSet->DescendingSort() ? dssDescending : dssAscending, String());
    return crate;
}

void TQALMemoryDataset::TQALSorter::DoActualizeSortingInfo() { UpdateSortingItems(BuildSortCrate()); }

void TQALMemoryDataset::TQALSorter::DoAfterSort() {
    TQRLCustomFieldListDataSetSorter::DoAfterSort();
    // The event is held as a copy, so it outlives a handler that replaces it or frees the dataset.
    if (const TNotifyEvent e = fDataSet->GetOnAfterSort()) e(fDataSet);
}

TStrings* TQALMemoryDataset::TQALSorter::GetFieldList() { return fDataSet->Mappings(); }

// ---- TQxMemoryDataset -------------------------------------------------------------------------------------

bool TQxMemoryDataset::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxDataSetToEvaluator>(this, iid, obj) || TQALMemoryDataset::GetInterface(iid, obj);
}

String TQxMemoryDataset::GetCLSIDForField(const String& AFieldName) {
    String clsid;
    if (OnGetCLSIDForField) OnGetCLSIDForField(this, AFieldName, clsid);
    return clsid;
}

String TQxMemoryDataset::IndexFields() const {
    String result;
    for (TField* f : FIndexList) result += f->FieldName() + u";";
    return result;
}

TFieldToEvaluatorData TQxMemoryDataset::GetFieldToEvaluatorData(const String& AFieldName) {
    return TFieldToEvaluatorData::Create(FindField(AFieldName));
}

String TQxMemoryDataset::GetFieldDisplayText(const String& AFieldName) {
    TField* f = FindField(AFieldName);
    // An unknown field gives an empty text instead of an error.
    return f ? TFieldHelper::DisplayTextProtected(f) : String();
}

void TQxMemoryDataset::OpenCursor(bool InfoQuery) {
    // the open's handlers may free the dataset: there is nothing to try again then
    const TSurvival alive(this);
    try {
        TQALMemoryDataset::OpenCursor(InfoQuery);
        return;
    } catch (const ERxMemDSRecordSizeOverflow&) {
        // A row that is too large is reported to the user at once, without a second attempt.
        throw EQxDataSetException(
            u"Bola prekročená max. veľkosť alokovanej pamäti pre riadok datasetu.\r\n"
            u"K tejto situácii môže dôjsť, pokiaľ select dopyt vracia viac stĺpcov s text. výrazmi.\r\n");
    } catch (...) {
        if (!alive) throw;
    }
    // any other failure gets one more attempt, whose error is the one reported
    TQALMemoryDataset::OpenCursor(InfoQuery);
}
