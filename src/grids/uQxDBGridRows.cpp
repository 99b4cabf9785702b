#include "grids/uQxDBGridRows.h"

#include "grids/uHelperTBookMarkList.h"
#include "platform/rtl/StringList.h"

TQxGridRowsWalk::TQxGridRowsWalk(TQxDBGrid* AGrid, TDataSet* ADataSet, bool ASequenced, bool ADropAfterScroll)
    : fGrid(AGrid), fDataSet(ADataSet), fSource(AGrid->DataSource()), fSequenced(ASequenced),
      fLeftCol(AGrid->LeftCol()), fDropAfterScroll(ADropAfterScroll) {
    if (fSequenced)
        fRecNo = fDataSet->RecNo();
    else if (!fDataSet->IsEmpty())
        fBookmark = fDataSet->Bookmark();
}

void TQxGridRowsWalk::Detach() {
    fGrid->IncUpdateLock();
    fGrid->SetDataSource(nullptr);
    fDetached = true;
    if (fDropAfterScroll) {
        fAfterScroll = fDataSet->AfterScroll;
        fDataSet->AfterScroll = TDataSetNotifyEvent();
    }
}

TQxGridRowsWalk::~TQxGridRowsWalk() {
    if (!fDetached) return;
    // A destructor must not throw: whatever fails here leaves the rest to be restored.
    try {
        if (fDropAfterScroll) fDataSet->AfterScroll = fAfterScroll;
        fGrid->SetDataSource(fSource);
        if (fRemarkIDs && !fIDs.empty()) {
            TStringList ids;
            for (const String& id : fIDs) ids.Add(id);
            fGrid->SelectRows(&ids);  // an empty list would mark every row
        }
        if (fRemarkBookmarks)
            for (const TBytes& b : fBookmarks)
                if (fDataSet->BookmarkValid(b)) THelperTBookMarkList::SelectBookmark(fGrid->SelectedRows(), b);
        if (fSequenced) {
            if (fRecNo > 0) fDataSet->SetRecNo(fRecNo);
        } else if (!fBookmark.empty() && fDataSet->BookmarkValid(fBookmark)) {
            fDataSet->GotoBookmark(fBookmark);
        }
        fGrid->SetLeftCol(fLeftCol);
    } catch (...) {
    }
    fGrid->DecUpdateLock();
}
