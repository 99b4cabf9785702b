// The public events of the data grids and the page controls that their form files' classes do not publish, for
// the freeing check (their headers cannot share a unit with the multi-grid's).
#include "FreeingMembers.h"

#include "gridbase/uVclComCtrls.h"
#include "gridbase/uVclDBGrids.h"
#include "grids/uQxDBGrid.h"

namespace freeing {

void AddReachUnpublishedGrids(std::vector<TUnpublished>& AList) {
    AList.insert(AList.end(), {
        KB_MEMBER(TQVclCustomDBGrid, OnCellClick), KB_MEMBER(TQVclCustomDBGrid, OnColEnter),
        KB_MEMBER(TQVclCustomDBGrid, OnColExit), KB_MEMBER(TQVclCustomDBGrid, OnColumnMoved),
        KB_MEMBER(TQVclCustomDBGrid, OnDrawColumnCell), KB_MEMBER(TQVclCustomDBGrid, OnDrawDataCell),
        KB_MEMBER(TQVclCustomDBGrid, OnEditButtonClick), KB_MEMBER(TQVclCustomDBGrid, OnTitleClick),
        KB_MEMBER(TQVclCustomGrid, OnFixedCellClick), KB_MEMBER(TQVclCustomTabControl, OnPageActivated),
        KB_MEMBER(TQxDBGrid, OnCanVisibleColumn), KB_MEMBER(TQxDBGrid, OnGetObjectSpace),
    });
}

} // namespace freeing
