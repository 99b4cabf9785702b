#include "grids/uQxDBGridDataLink.h"

#include "datasets/uDataDataSet.h"
#include "grids/uQxDBGrid.h"
#include "platform/rtl/Survival.h"

namespace {
bool InEditState(TDataSet* ADataSet) {
    const TDataSetState s = ADataSet->State();
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}
}  // namespace

void TQxDBGridDataLink::DataSetChanged() {
    // the grid, and this link with it, may be freed by the handlers the change runs
    const TSurvival self(this);
    TGridDataLink::DataSetChanged();
    if (!self) return;
    TDataSet* ds = DataSet();
    auto* grid = dynamic_cast<TQxDBGrid*>(Grid());
    if (!ds || !grid || InEditState(ds)) return;
    if (grid->SelectedRows()->Count() == 0) return;
    // Dropping rows that went is no change the user made: the event stays quiet.
    const TQxDbGridAfterSelectionChangedEvent keep = grid->AfterSelectionChanged;
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent();
    // the marks' handler may free the grid, and this link with it
    try {
        if (!grid->IsPagingDataSet()) grid->SelectedRows()->Refresh();
    } catch (...) {
        if (self) grid->AfterSelectionChanged = keep;
        throw;
    }
    if (self) grid->AfterSelectionChanged = keep;
}

void TQxDBGridDataLink::EditingChanged() {
    TGridDataLink::EditingChanged();
    TDataSet* ds = DataSet();
    auto* grid = dynamic_cast<TQxDBGrid*>(Grid());
    if (ds && grid && grid->Columns() && !InEditState(ds)) grid->Columns()->ClearCacheOnCurrentRow();
}

void TQxDBGridDataLink::FocusControl(TField** FieldRef) {
    if (IsModified()) TGridDataLink::FocusControl(FieldRef);
}

// ---- the grid's sorted selection -------------------------------------------------------------------------------------
const std::vector<TBytes>& TQxDBGrid::GetSortedSelectedRows() {
    if (fSortedSelectedRows) return *fSortedSelectedRows;
    TQxDataDataSet* d = DataDataSet();
    if (!d) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    std::vector<TBytes> rows = SelectedRows()->ToArray();
    if (fAddActualBookmartToSortedSelectedRows) {
        const TBytes current = d->Bookmark();
        if (!current.empty() && !SelectedRows()->Contains(current)) rows.push_back(current);
    }
    // the ordering walk's scroll handlers may free the grid: nothing is kept then
    const TSurvival self(this);
    std::vector<TBytes> sorted = d->SortBookmarkList(rows);
    if (!self) {
        static const std::vector<TBytes> none;
        return none;
    }
    fSortedSelectedRows = std::move(sorted);
    return *fSortedSelectedRows;
}
