#include "grids/uQxDBGridRows.h"

#include "grids/uHelperTBookMarkList.h"
#include "platform/rtl/StringList.h"

TQxGridRowsWalk::TQxGridRowsWalk(TQxDBGrid* AGrid, TDataSet* ADataSet, bool ASequenced, bool ADropAfterScroll)
    : fGrid(AGrid), fDataSet(ADataSet), fSource(AGrid->DataSource()), fGridAlive(AGrid), fDataAlive(ADataSet),
      fSourceAlive(fSource), fSequenced(ASequenced),
      fLeftCol(AGrid->LeftCol()), fDropAfterScroll(ADropAfterScroll) {
    if (fSequenced)
        fRecNo = fDataSet->RecNo();
    else if (!fDataSet->IsEmpty())
        fBookmark = fDataSet->Bookmark();
}

bool TQxGridRowsWalk::Detach() {
    fGrid->IncUpdateLock();
    fDetached = true;
    // the marks it drops tell the selection's handler, which may free the grid, its form and the dataset
    fGrid->SetDataSource(nullptr);
    if (!fGridAlive || !fDataAlive) return false;
    if (fDropAfterScroll) {
        fAfterScroll = fDataSet->AfterScroll;
        fDataSet->AfterScroll = TDataSetNotifyEvent();
        fScrollDropped = true;
    }
    return true;
}

void TQxGridRowsWalk::RestoreRow() {
    if (fSequenced) {
        if (fRecNo > 0) fDataSet->SetRecNo(fRecNo);
    } else if (!fBookmark.empty() && fDataSet->BookmarkValid(fBookmark)) {
        fDataSet->GotoBookmark(fBookmark);
    }
}

TQxGridRowsWalk::~TQxGridRowsWalk() {
    if (!fDetached) {
        // Putting the marks in order walks the dataset before the grid detaches; a handler that freed the grid
        // or raised there ends the work: the dataset still goes back to its row, other controls may show it.
        try {
            if (fDataAlive) RestoreRow();
        } catch (...) {
        }
        return;
    }
    if (fDataAlive && fScrollDropped) fDataSet->AfterScroll = fAfterScroll;
    const auto both = [this] { return fGridAlive && fDataAlive; };
    // A destructor must not throw: whatever fails here leaves the rest to be restored.
    try {
        if (fGridAlive && fSourceAlive) fGrid->SetDataSource(fSource);
        if (both() && fRemarkIDs && !fIDs.empty()) {
            TStringList ids;
            for (const String& id : fIDs) ids.Add(id);
            fGrid->SelectRows(&ids);  // an empty list would mark every row
        }
        if (fRemarkBookmarks)
            for (const TBytes& b : fBookmarks)
                if (both() && fDataSet->BookmarkValid(b))
                    THelperTBookMarkList::SelectBookmark(fGrid->SelectedRows(), b);
        // the dataset goes back to its row also when the grid went: other controls may show it
        if (fDataAlive) RestoreRow();
        if (fGridAlive) fGrid->SetLeftCol(fLeftCol);
    } catch (...) {
    }
    if (fGridAlive) fGrid->DecUpdateLock();
}
