// The grid's data link (dataset notifications to grid calls, the column-to-field map) and the multi-row
// selection of bookmarks.
#include <algorithm>

#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/Survival.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {
constexpr Integer cMaxMapSize = 0x0FFFFFFF;
const Char* const SNotAllowedOnUnidirectional = u"Operation not allowed on a unidirectional dataset";
} // namespace

// ---- Data link --------------------------------------------------------------------------------------------------
TGridDataLink::TGridDataLink(TQVclCustomDBGrid* AGrid) : FGrid(AGrid) { SetVisualControl(true); }

TGridDataLink::~TGridDataLink() { ClearMapping(); }

bool TGridDataLink::DefaultFields() const {
    TDataSet* ds = DataSet();
    bool result = !ds || ds->DefaultFields();
    if (result && FSparseMap)
        for (Integer i = 0; i < FFieldCount; ++i)
            if (FFieldMap[size_t(i)] < 0) return false;
    return result;
}

TField* TGridDataLink::Fields(Integer I) const {
    if (I < 0 || I >= FFieldCount) return nullptr;
    const Integer idx = FFieldMap[size_t(I)];
    TDataSet* ds = DataSet();
    if (idx < 0 || !ds || idx >= ds->FieldCount()) return nullptr;
    return ds->Fields()->Fields(idx);
}

Integer TGridDataLink::GetMappedIndex(Integer ColIndex) const {
    return ColIndex >= 0 && ColIndex < FFieldCount ? FFieldMap[size_t(ColIndex)] : -1;
}

bool TGridDataLink::AddMapping(const String& FieldName) {
    if (FFieldCount >= cMaxMapSize) InvalidGridOperation(u"Grid requested to display more than 256 columns");
    TDataSet* ds = DataSet();
    TField* field = nullptr;
    if (ds) field = FSparseMap ? ds->FindField(FieldName) : ds->FieldByName(FieldName);
    if (FFieldCount >= Integer(FFieldMap.size())) {
        size_t n = FFieldMap.empty() ? 8 : FFieldMap.size() * 2;
        n = std::max<size_t>(n, size_t(FFieldCount) + 1);
        n = std::min<size_t>(n, size_t(cMaxMapSize));
        FFieldMap.resize(n, -1);
    }
    Integer index = -1;
    if (field) {
        const auto& list = *ds->Fields();
        for (Integer i = 0; i < list.Count(); ++i)
            if (list[i] == field) {
                index = i;
                break;
            }
        field->FreeNotification(FGrid);
    }
    FFieldMap[size_t(FFieldCount)] = index;
    ++FFieldCount;
    return true;
}

void TGridDataLink::ClearMapping() {
    FFieldMap.clear();
    FFieldCount = 0;
}

void TGridDataLink::Reset() {
    if (FModified) RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet()) ds->Cancel();
}

void TGridDataLink::ActiveChanged() {
    if (Active() && DataSet() && DataSet()->IsUnidirectional()) DatabaseError(SNotAllowedOnUnidirectional);
    // the link goes with its grid, which the layout's handlers may free
    const TSurvival self(this);
    FGrid->DataLinkStateChanged(Active());
    if (self) FModified = false;
}

void TGridDataLink::DataSetChanged() {
    // the link goes with its grid, which the editor's field handlers may free
    const TSurvival self(this);
    FGrid->DataChanged();
    if (self) FModified = false;
}

void TGridDataLink::DataSetScrolled(Integer Distance) { FGrid->Scroll(Distance); }

void TGridDataLink::EditingChanged() { FGrid->EditingChanged(); }

void TGridDataLink::FocusControl(TField** FieldRef) { FGrid->FocusFieldControl(FieldRef); }

void TGridDataLink::LayoutChanged() {
    const bool save = FGrid->FLayoutFromDataset;
    FGrid->FLayoutFromDataset = true;
    // the link goes with its grid, which the layout's handlers may free
    const TSurvival self(this);
    try {
        FGrid->LayoutChanged();
    } catch (...) {
        if (self) FGrid->FLayoutFromDataset = save;
        throw;
    }
    if (!self) return;
    FGrid->FLayoutFromDataset = save;
    TDataLink::LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* Field) {
    // the editor's text written to its field first, and the field's text read there, may free the grid with
    // this link
    const TSurvival grid(FGrid);
    if (FModified && Field && Field->FieldKind() == fkData && Field != FGrid->SelectedField() && !FInUpdateData)
        UpdateData();
    if (!grid) return;
    FGrid->RecordChanged(Field);
    if (grid) FModified = false;
}

void TGridDataLink::SetBufferCount(Integer Value) {
    TDataLink::SetBufferCount(Value);
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && ActiveRecord() >= RecordCount()) ds->Resync(rmCenter);
}

void TGridDataLink::UpdateData() {
    const bool save = FInUpdateData;
    FInUpdateData = true;
    // the field's handlers may free the grid with this link
    const TSurvival self(this);
    try {
        if (FModified) FGrid->UpdateDataFromEditor();
        if (self) FModified = false;
    } catch (...) {
        if (self) FInUpdateData = save;
        throw;
    }
    if (self) FInUpdateData = save;
}

// ---- Bookmark list ----------------------------------------------------------------------------------------------
TBookmarkList::TBookmarkList(TQVclCustomDBGrid* AGrid)
    : FList(CFxHashSetFactory<TBytes>::New()), FGrid(AGrid) {}

TBookmarkList::~TBookmarkList() { FList->Clear(); }

TDataSet* TBookmarkList::DataSet() const { return FGrid->DataLink()->DataSet(); }

TBytes TBookmarkList::CurrentRecordBookmark() {
    if (!FGrid->DataLink()->Active()) InvalidGridOperation(u"Cannot perform this operation on a closed dataset");
    return DataSet()->Bookmark();
}

Integer TBookmarkList::Compare(const TBytes& A, const TBytes& B) { return DataSet()->CompareBookmarks(A, B); }

Integer TBookmarkList::Count() { return FList->GetCount(); }

void TBookmarkList::Changed() { OnChange(this); }

void TBookmarkList::SetSelected(const TBytes& Bookmark, bool Value) {
    if (Bookmark.empty() || FList->Contains(Bookmark) == Value) return;
    // the selection's handler may free the grid, and this list with it
    const TSurvival self(this);
    if (Value) InsertBookmark(Bookmark);
    else DeleteBookmark(Bookmark);
    if (self && fUpdates == 0) FGrid->InvalidateRow(FGrid->Row());
}

bool TBookmarkList::CurrentRowSelected() {
    const TBytes b = CurrentRecordBookmark();
    return !b.empty() && FList->Contains(b);
}

void TBookmarkList::SetCurrentRowSelected(bool Value) {
    const TBytes b = CurrentRecordBookmark();
    if (b.empty() || FList->Contains(b) == Value) return;
    // the selection's handler may free the grid, and this list with it
    const TSurvival self(this);
    if (Value) InsertBookmark(b);
    else DeleteBookmark(b);
    if (self) FGrid->InvalidateRow(FGrid->Row());
}

const std::vector<TBytes>& TBookmarkList::ToArray() {
    if (FTempArray.empty()) FTempArray = FList->ToArray();
    return FTempArray;
}

bool TBookmarkList::FindInArray(const TBytes& Item, Integer& Index) {
    const auto& a = ToArray();
    for (size_t i = 0; i < a.size(); ++i)
        if (Compare(a[i], Item) == 0) {
            Index = Integer(i);
            return true;
        }
    Index = -1;
    return false;
}

Integer TBookmarkList::IndexOfInArray(const TBytes& Item) {
    Integer i = -1;
    return FindInArray(Item, i) ? i : -1;
}

TBytes TBookmarkList::SomeOne() {
    QX_ASSERT(FList->GetCount() > 0);
    auto e = FList->GetEnumerator();
    e->MoveNext();
    return e->GetCurrent();
}

void TBookmarkList::InsertBookmark(const TBytes& Bookmark) {
    FList->Add(Bookmark);
    FTempArray.clear();
    if (fUpdates == 0) Changed();
}

void TBookmarkList::DeleteBookmark(const TBytes& Bookmark) {
    if (!FList->Contains(Bookmark)) throw EListError(u"List index out of bounds");
    FList->Remove(Bookmark);
    FTempArray.clear();
    Changed();
}

void TBookmarkList::Clear() {
    if (FList->GetCount() == 0) return;
    FList->Clear();
    FTempArray.clear();
    if (fUpdates == 0) {
        FGrid->Invalidate();
        Changed();
    }
}

void TBookmarkList::DataLinkStateChanged(bool Value) {
    const TSurvival self(this);
    Clear();
    if (self) FLinkActive = Value;
}

void TBookmarkList::EndUpdate() {
    if (fUpdates == 0) return;
    if (--fUpdates == 0) {
        const TSurvival self(this);
        Changed();
        if (self) FGrid->Invalidate();
    }
}

void TBookmarkList::Delete() {
    TDataSet* ds = DataSet();
    // Without a dataset nothing is selected (closing the link empties the list): nothing to delete.
    if (!ds) return;
    ds->DisableControls();
    // the dataset's handlers may free it, or the grid and this list with it: the walk ends there
    const TSurvival data(ds), self(this);
    try {
        const std::vector<TBytes> all = FList->ToArray();
        for (const TBytes& b : all) {
            ds->GotoBookmark(b);
            if (!data || !self) break;
            ds->Delete();
            if (!data || !self) break;
            DeleteBookmark(b);
            if (!self) break;
        }
    } catch (...) {
        if (data) ds->EnableControls();
        throw;
    }
    if (data) ds->EnableControls();
}

bool TBookmarkList::Refresh() {
    TDataSet* ds = DataSet();
    if (!ds) return false;
    ds->CheckBrowseMode();
    // A dataset answers the interface by deriving from it (components carry no interface table).
    auto* own = dynamic_cast<IQxOwnGetInvalidBookmaks*>(ds);
    // each mark dropped tells the handler, which may free the grid with this list, or the dataset: no more then
    const TSurvival self(this), data(ds);
    if (FList->GetCount() != 1 && own) {
        IPtr<IQxHashSet<TBytes>> invalid = own->GetInvalidBookmarks(this);
        if (!invalid || invalid->GetCount() == 0) return false;
        for (const TBytes& b : invalid->ToArray()) {
            if (FList->Contains(b)) DeleteBookmark(b);
            if (!self) break;
        }
        return true;
    }
    bool dropped = false;
    for (const TBytes& b : FList->ToArray())
        if (!ds->BookmarkValid(b)) {
            DeleteBookmark(b);
            dropped = true;
            if (!self || !data) break;
        }
    return dropped;
}
