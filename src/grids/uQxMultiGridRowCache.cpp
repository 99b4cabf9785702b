/*
 * Keeps a grid's rows as off-screen bitmaps, orders its columns, holds its marked rows, picks row
 * colours and swaps the wait-window board. Rows enter and leave their owner's list through their
 * own constructor and destructor, and their bitmaps are created on first use. The cache owns one
 * memory device context, which holds either a row's bitmap or the header's, so the code releases
 * that context before it shifts or clears rows. The mark list stays sorted through a binary search
 * whose last answer is remembered until the list changes. Layouts, marks and record deletion all
 * go through the grid's data link and dataset.
 */
#include "grids/uQxMultiGridRowCache.h"

#include <algorithm>

#include "controls/uQxWaitWin.h"
#include "composite/uShowRoll.h"
#include "frame/iTalmyr.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridDataLink.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Windows.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uError.h"

namespace {
const char16_t* const SInvalidParameter = u"Nesprávna hodnota parametra";
const char16_t* const SDatasetClosed = u"Dataset is closed";
// The identifier under which a modeless context registers an object.
constexpr TGUID cModelessMarker = QxGuid("{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");

// Yields clNone when no style manager is available. The colour functions that call this directly
// have no system colour to fall back on.
TColor StyleColor(const String& AName) {
    IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
    return s ? TColor(s->GetZELVORColor(AName)) : clNone;
}
// True only for an enabled style other than the system one. GetColorsForRow uses it to choose
// between named style colours and system colours.
bool QCLGridCustomStyleInQxMultiGridRowCache() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Enabled() && !s->IsSystemStyle();
}
// Unlike the check above, this also accepts the system style.
bool StylesEnabledInQxMultiGridRowCache() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Enabled();
}
} // namespace

// ---- one cached row ------------------------------------------------------------------------------------------------
TQxActiveRow::TQxActiveRow(TQxActiveRows* AOwner, Integer AIndex) : FActiveRows(AOwner) {
    auto& rows = AOwner->FRows;
    // An index at or past the end appends as well, so the insert below only sees positions that
    // exist.
    if (AIndex < 0 || AIndex >= Integer(rows.size())) rows.push_back(this);
    else rows.insert(rows.begin() + AIndex, this);
}

TQxActiveRow::~TQxActiveRow() {
    // The row takes itself out of the list, which is what lets the owner's "while not empty,
    // delete" loops end. Code that deletes rows must therefore not hold iterators into FRows.
    auto& rows = FActiveRows->FRows;
    rows.erase(std::remove(rows.begin(), rows.end(), this), rows.end());
}

// Searches the list on each call instead of storing a position, because scrolling shifts the rows.
// For a row no longer in the list the result equals the list's size.
Integer TQxActiveRow::Index() const {
    const auto& rows = FActiveRows->FRows;
    return Integer(std::find(rows.begin(), rows.end(), this) - rows.begin());
}

void TQxActiveRow::CreateBitmap(Integer AHeight, Integer AWidth) {
    DropBitmap();
    FBitmap = std::make_unique<TBitmap>();
    // At least 1 by 1, since the cache's width and height start at 0.
    FBitmap->SetSize(std::max(AWidth, 1), std::max(AHeight, 1));
    FDirty = true;
}

void TQxActiveRow::DropBitmap() {
    if (!FBitmap) return;
    // A bitmap still selected into the work context must be deselected before it is destroyed. The
    // index is checked for existence first because it is -1 for the header and -2 when nothing is
    // selected.
    if (FActiveRows->FWorkBitmapIndex >= 0 && FActiveRows->GetExists(FActiveRows->FWorkBitmapIndex) &&
        FActiveRows->FRows[size_t(FActiveRows->FWorkBitmapIndex)] == this)
        FActiveRows->ReleaseWorkDC();
    FBitmap.reset();
}

void TQxActiveRow::ResetLayout() {
    DropBitmap();
    FLayout = -1;
}

void TQxActiveRow::SetDirty(bool AValue) {
    FDirty = AValue;
    if (AValue) {
        // Dirty content may belong to another record, so the cached layout and image index are
        // forgotten too. Clearing the flag after painting leaves both in place.
        FLayout = -1;
        fImageIndex = -1;
    }
}

TBitmap* TQxActiveRow::Bitmap() {
    if (!FBitmap) CreateBitmap(FActiveRows->Height(), FActiveRows->Width());
    return FBitmap.get();
}

template <class F> void TQxActiveRow::AtRow(F&& AQuestion) {
    TQxGridLink* link = FActiveRows->Grid()->DataLink();
    // Without an active link there is no record to move to, so the question runs as it is.
    if (!link->Active()) {
        AQuestion();
        return;
    }
    // The link's active record is shared with the whole grid, so it is put back on both the normal
    // and the throwing path, unless the grid is gone.
    const Integer saved = link->ActiveRecord();
    link->SetActiveRecord(Index());
    // the question's handler may free the grid, and the row and link with it
    const TSurvival grid(FActiveRows->Grid());
    try {
        AQuestion();
    } catch (...) {
        if (grid) link->SetActiveRecord(saved);
        throw;
    }
    if (grid) link->SetActiveRecord(saved);
}

Integer TQxActiveRow::Layout() {
    if (FLayout >= 0) return FLayout;
    TQxMultiGrid* grid = FActiveRows->Grid();
    // The default layout is offered only if it is below the layout count, otherwise -1. With
    // default 2 and two layouts, the handler starts from -1.
    Integer layout = grid->DefaultLayout() < grid->LayoutCount() ? grid->DefaultLayout() : -1;
    const TSurvival alive(grid);
    try {
        AtRow([&] { grid->OnLayoutIndexNeeded(grid, layout); });
    } catch (...) {
        // After a failing handler the row settles on layout 0, so later calls return at the first
        // line instead of running the handler again.
        if (alive) FLayout = 0;
        throw;
    }
    // If the handler freed the grid, this row went with it, so only the local value may be
    // touched.
    if (!alive) return layout;
    FLayout = layout;
    return FLayout;
}

Integer TQxActiveRow::ImageIndex() {
    // A negative value means "not asked yet", so a record whose field holds a negative number is
    // read again on each call.
    if (fImageIndex >= 0) return fImageIndex;
    TQxMultiGrid* grid = FActiveRows->Grid();
    TDataSet* ds = grid->DataLink()->DataSet();
    if (!ds) return fImageIndex;
    AtRow([&] { fImageIndex = ds->FieldByName(grid->ImageFieldName())->AsInteger(); });
    return fImageIndex;
}

// ---- the cache ---------------------------------------------------------------------------------------------------
TQxActiveRows::TQxActiveRows(TQxMultiGrid* AGrid) : FGrid(AGrid), FCanvas(std::make_unique<TCanvas>()) {
    FCanvas->Font()->SetName(u"MS Shell Dlg 2");
}

TQxActiveRows::~TQxActiveRows() {
    // The work context must go while the canvas still exists, because releasing it resets the
    // canvas handle. The second release inside Clear then finds no context and leaves the
    // destroyed canvas alone.
    ReleaseWorkDC();
    FCanvas.reset();
    Clear();
}

void TQxActiveRows::Clear() {
    // Comes before the deletions, since a row's destructor does not deselect its bitmap from the
    // work context.
    ReleaseWorkDC();
    while (!FRows.empty()) delete FRows.back();
    FHeaderBitmap.reset();
}

void TQxActiveRows::DropResources() {
    ReleaseWorkDC();
    // The row objects stay in the list; only their bitmaps go, and Bitmap() creates them again
    // when asked.
    for (TQxActiveRow* r : FRows) r->DropBitmap();
    FHeaderBitmap.reset();
}

void TQxActiveRows::Refresh() {
    for (TQxActiveRow* r : FRows) r->SetDirty(true);
}

void TQxActiveRows::Scroll(Integer ACount) {
    // Shifting rows makes the work index point at a different row, so the context is released
    // first.
    ReleaseWorkDC();
    if (ACount > 0) {
        for (Integer i = 0; i < ACount && !FRows.empty(); ++i) delete FRows.front();
    } else if (ACount < 0) {
        // New rows push the old ones back, and the surplus is then trimmed from the end. With a
        // count of 5 and five rows held, Scroll(-2) grows the list to 7 and drops the last two. A
        // positive scroll only shortens the list; GetRows adds rows at the end when they are next
        // needed.
        for (Integer i = 0; i < -ACount; ++i) new TQxActiveRow(this, 0);
        while (Integer(FRows.size()) > FCount) delete FRows.back();
    }
    Refresh();
}

// Creates the missing rows up to AIndex, so the list grows on demand. AIndex must not be negative,
// and it is not checked against the count here.
TQxActiveRow* TQxActiveRows::GetRows(Integer AIndex) {
    while (Integer(FRows.size()) <= AIndex) new TQxActiveRow(this, -1);
    return FRows[size_t(AIndex)];
}

void TQxActiveRows::SetCount(Integer AValue) {
    // Raising the count creates no rows; lowering it deletes the surplus at once.
    FCount = std::max(AValue, 0);
    while (Integer(FRows.size()) > FCount) {
        // The last row is about to go, so its bitmap is deselected first if it is the one in the
        // work context.
        if (FWorkBitmapIndex == Integer(FRows.size()) - 1) ReleaseWorkDC();
        delete FRows.back();
    }
}

void TQxActiveRows::SetWidth(Integer AValue) {
    if (AValue == FWidth) return;
    // Existing bitmaps have the old size, so rows and header are discarded and rebuilt on demand.
    // Setting the same width keeps them.
    Clear();
    FWidth = AValue;
}

void TQxActiveRows::SetHeight(Integer AValue) {
    if (AValue == FHeight) return;
    Clear();
    FHeight = AValue;
}

void TQxActiveRows::ReleaseWorkDC() {
    if (!FDC) {
        FWorkBitmapIndex = -2;
        return;
    }
    // The order matters: the canvas lets go of the context, the context gets its original bitmap
    // back, and only then is it deleted. GDI does not delete a bitmap that is still selected into
    // a context.
    FCanvas->SetHandle(nullptr);
    SelectBitmap(FDC, FSaveBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
    FSaveBitmap = nullptr;
    FWorkBitmapIndex = -2;
}

// Points the shared canvas at one bitmap: any negative index means the header and is stored as -1,
// while 0 up to the count minus 1 means a row. Asking again for the stored index keeps the present
// context and its drawing.
void TQxActiveRows::SetWorkBitmapIndex(Integer AValue) {
    if (AValue == FWorkBitmapIndex && FDC) return;
    if (AValue >= FCount) throw QxError(6, SInvalidParameter, esSerious);
    // Must precede the header's replacement below, because the old header bitmap may be the one
    // selected.
    ReleaseWorkDC();
    TBitmap* target;
    if (AValue < 0) {
        FHeaderBitmap = std::make_unique<TBitmap>();
        FHeaderBitmap->SetSize(std::max(FWidth, 1), std::max(FHeight, 1));
        target = FHeaderBitmap.get();
    } else {
        target = GetRows(AValue)->Bitmap();
    }
    FDC = CreateCompatibleDC(nullptr);
    // Keeps the context's original bitmap, which ReleaseWorkDC has to select back.
    FSaveBitmap = SelectBitmap(FDC, target);
    FWorkBitmapIndex = AValue < 0 ? -1 : AValue;
    FCanvas->SetHandle(FDC);
}

// ---- column order -----------------------------------------------------------------------------------------------
Integer TQxMultiGrid::TQxColumnComparer::Compare(TQxMultiGridCustomColumn* A, TQxMultiGridCustomColumn* B) {
    if (A->Layout() != B->Layout()) return A->Layout() - B->Layout();
    if (A->Line() != B->Line()) return A->Line() - B->Line();
    return A->Order() - B->Order();
}

IPtr<IComparer<TQxMultiGridCustomColumn*>> TQxMultiGrid::TQxColumnComparer::New() {
    return TComparer<TQxMultiGridCustomColumn*>::Construct(
        [](TQxMultiGridCustomColumn* const& a, TQxMultiGridCustomColumn* const& b) { return Compare(a, b); });
}

// ---- marked rows ------------------------------------------------------------------------------------------------
TQxMultiGrid::TQxBookmarkList::TQxBookmarkList(TQxMultiGrid* AGrid) : FGrid(AGrid) {}
TQxMultiGrid::TQxBookmarkList::~TQxBookmarkList() = default;

TDataSet* TQxMultiGrid::TQxBookmarkList::DataSet() const { return FGrid->DataLink()->DataSet(); }

// Binary search that also gives the insertion point on a miss. In a list of three, a mark between
// the first two compares with index 1, then 0, and ends with AIndex 1. An empty list gives 0
// without any comparison. Misses are cached like hits.
bool TQxMultiGrid::TQxBookmarkList::Find(const TBookmark& ABookmark, Integer& AIndex) {
    // The cache is keyed by the bookmark's bytes: a buffer that is reused for another bookmark never answers
    // for the old one.
    if (FCacheIndex >= 0 && FCache == ABookmark) {
        AIndex = FCacheIndex;
        return FCacheFind;
    }
    TDataSet* ds = DataSet();
    Integer low = 0, high = Count() - 1;
    bool result = false;
    while (high >= low) {
        const Integer middle = (low + high) / 2;
        const Integer c = ds->CompareBookmarks(FList[size_t(middle)], ABookmark);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                result = true;
                // Together with the lowered high this ends the loop and leaves low on the match.
                low = middle;
            }
        }
    }
    AIndex = low;
    FCache = ABookmark;
    FCacheIndex = low;
    FCacheFind = result;
    return result;
}

void TQxMultiGrid::TQxBookmarkList::InsertAt(Integer AIndex, const TBookmark& ABookmark) {
    // An index equal to the count is allowed and appends. Callers pass the position from Find,
    // which keeps the list sorted.
    if (AIndex < 0 || AIndex > Count()) throw EListError(Format(::SListIndexError, TVarRecs{AIndex}));
    FList.insert(FList.begin() + AIndex, ABookmark);
    ForgetCache();
}

void TQxMultiGrid::TQxBookmarkList::RemoveAt(Integer AIndex) {
    if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(::SListIndexError, TVarRecs{AIndex}));
    FList.erase(FList.begin() + AIndex);
    // Any change shifts positions and can turn a remembered hit into a miss, so the cached answer
    // is dropped.
    ForgetCache();
}

void TQxMultiGrid::TQxBookmarkList::AddItem(const TBookmark& ABookmark) {
    Integer i;
    // An empty bookmark is ignored, and so is one already in the list, so marks stay unique.
    // Nothing is repainted here.
    if (!ABookmark.empty() && !Find(ABookmark, i)) InsertAt(i, ABookmark);
}

void TQxMultiGrid::TQxBookmarkList::DeleteItem(const TBookmark& ABookmark) {
    Integer i;
    if (!ABookmark.empty() && Find(ABookmark, i)) RemoveAt(i);
}

void TQxMultiGrid::TQxBookmarkList::InvertItem(const TBookmark& ABookmark) {
    if (ABookmark.empty()) return;
    Integer i;
    if (Find(ABookmark, i)) RemoveAt(i);
    else InsertAt(i, ABookmark);
}

Integer TQxMultiGrid::TQxBookmarkList::IndexOf(const TBookmark& ABookmark) {
    Integer i;
    return Find(ABookmark, i) ? i : -1;
}

void TQxMultiGrid::TQxBookmarkList::Clear() {
    if (FList.empty()) return;
    FList.clear();
    ForgetCache();
    FGrid->Invalidate();
}

void TQxMultiGrid::TQxBookmarkList::LinkActiveChanged(bool AActive) {
    if (AActive == FLinkActive) return;
    // Marks are dropped both when the link opens and when it closes, so none carry over from one
    // opening of the dataset to the next.
    Clear();
    FLinkActive = AActive;
}

bool TQxMultiGrid::TQxBookmarkList::CurrentRowSelected() {
    if (!FGrid->DataLink()->Active()) throw QxError(5401, SDatasetClosed, esSerious);
    Integer i;
    return Find(DataSet()->Bookmark(), i);
}

void TQxMultiGrid::TQxBookmarkList::SetCurrentRowSelected(bool AValue) {
    if (!FGrid->DataLink()->Active()) throw QxError(5401, SDatasetClosed, esSerious);
    const TBookmark current = DataSet()->Bookmark();
    Integer i;
    // Find also fills i, which the insertion or removal below relies on. An empty bookmark returns
    // before the search.
    if (current.empty() || Find(current, i) == AValue) return;
    if (AValue) InsertAt(i, current);
    else RemoveAt(i);
    FGrid->RepaintCurrentRow();
}

void TQxMultiGrid::TQxBookmarkList::Delete() {
    TDataSet* ds = DataSet();
    // the moves' and the deletes' handlers may free the grid with this list, or the dataset: the delete ends there
    const TSurvival self(this), data(ds);
    ds->DisableControls();
    try {
        // Runs from the end, so removing entry i leaves the positions still to be visited
        // unchanged.
        for (Integer i = Count() - 1; i >= 0 && self && data; --i) {
            // a mark whose record went meanwhile is only dropped: going to it would end the delete halfway
            if (!ds->BookmarkValid(FList[size_t(i)])) {
                RemoveAt(i);
                continue;
            }
            // A copy, because handlers run by the move or the delete may change or free the list
            // that holds the original.
            const TBookmark mark = FList[size_t(i)];
            ds->SetBookmark(mark);
            if (!self || !data) break;
            ds->Delete();
            // The mark goes only after its record was deleted, so a delete that throws leaves the
            // mark in the list.
            if (self) RemoveAt(i);
        }
    } catch (...) {
        // Balances DisableControls on the failing path as well, unless the dataset itself is gone.
        if (data) ds->EnableControls();
        throw;
    }
    if (data) ds->EnableControls();
}

bool TQxMultiGrid::TQxBookmarkList::Refresh() {
    TDataSet* ds = DataSet();
    // Settles a pending edit or insert before the bookmarks are checked.
    ds->CheckBrowseMode();
    bool removed = false;
    try {
        for (Integer i = Count() - 1; i >= 0; --i)
            if (!ds->BookmarkValid(FList[size_t(i)])) {
                RemoveAt(i);
                removed = true;
            }
    } catch (...) {
        // The cursor is brought back in step with the current record whether or not the checks
        // succeed.
        ds->UpdateCursorPos();
        throw;
    }
    ds->UpdateCursorPos();
    if (removed) FGrid->Invalidate();
    return removed;
}

// ---- colours ----------------------------------------------------------------------------------------------------
TColor TQxMultiGrid::TQxMultiGridColors::GetBackgroundColor() { return StyleColor(u"zcl_GridBackgroundColor"); }

TColor TQxMultiGrid::TQxMultiGridColors::GetColorForHorizontalLineRow(bool ARowLine) {
    if (!QCLGridCustomStyleInQxMultiGridRowCache()) return clBtnShadow;
    return StyleColor(ARowLine ? u"zcl_MultiGridExtLineColor" : u"zcl_GridLineColor");
}

TColor TQxMultiGrid::TQxMultiGridColors::GetFocusedRowFrameColor(bool AFocused) {
    return StyleColor(AFocused ? u"zcl_ActiveFrameAroundRecordHavingFocus" : u"zcl_InactiveFrameAroundRecordHavingFocus");
}

TColor TQxMultiGrid::TQxMultiGridColors::GetHeaderFontColor(bool AFocused, bool AHot) {
    // The hot colour needs both focus and hover; a hot header in an unfocused grid keeps the
    // standard one.
    return StyleColor(AFocused && AHot ? u"zcl_MultigridHotHeaderFont" : u"zcl_MultigridStandardHeaderFont");
}

void TQxMultiGrid::TQxMultiGridColors::GetColorsForRow(bool AReadOnly, bool AFocused, bool AIsActive,
                                                        bool AIsSelect, bool AForcedRO, bool AIsGap,
                                                        TColor& ABrushColor, TColor& APenColor,
                                                        TColor& AFontColor) {
    if (QCLGridCustomStyleInQxMultiGridRowCache()) {
        String pair;
        if (AIsActive) {
            // A selected active row loses its selected look only when it is editable, focused and
            // a gap. That case gives the names zcl_ActiveRecordHavingFocusFont and
            // zcl_ActiveRecordHavingFocusBack.
            const bool selected = AIsSelect && (AReadOnly || !AFocused || !AIsGap);
            if (AFocused) pair = selected ? u"ActiveSelectedRecordHavingFocus" : u"ActiveRecordHavingFocus";
            else pair = selected ? u"ActiveSelectedRecordWithoutFocus" : u"ActiveRecordWithoutFocus";
        } else if (!AIsSelect) {
            pair = u"InactiveRecordWithoutFocus";
        } else {
            pair = AFocused ? u"InactiveSelectedRecordHavingFocus" : u"InactiveSelectedRecordWithoutFocus";
        }
        // Comes after the choice above in order to override it: on an editable grid, forced
        // read-only outranks selection for the active row.
        if (!AReadOnly && AIsActive && AForcedRO)
            pair = AFocused ? u"ActiveRecordEditReadOnlyHavingFocus" : u"ActiveRecordEditReadOnlyWithoutFocus";
        AFontColor = StyleColor(u"zcl_" + pair + u"Font");
        ABrushColor = StyleColor(u"zcl_" + pair + u"Back");
        APenColor = StyleColor(AReadOnly ? u"zcl_ActiveRecordEditReadOnlyWithoutFocusBack"
                                         : u"zcl_ActiveSelectedRecordWithoutFocusBack");
        return;
    }
    // Without a custom style AIsGap plays no part, and AForcedRO counts only in the editable
    // branch below.
    if (AReadOnly) {
        if (AIsActive && AFocused) {
            ABrushColor = clHighlight;
            AFontColor = clHighlightText;
            if (StylesEnabledInQxMultiGridRowCache()) {
                ABrushColor = StyleServices()->GetSystemColor(clHighlight);
                AFontColor = StyleServices()->GetSystemColor(clHighlightText);
            }
        } else if (!AIsActive && AIsSelect) {
            ABrushColor = clInactiveCaption;
            AFontColor = clInactiveCaptionText;
        } else {
            // Also reached by an active row without focus, even a selected one.
            ABrushColor = cl3DLight;
            AFontColor = clWindowText;
        }
        APenColor = clBtnFace;
        return;
    }
    if (AIsActive && AForcedRO) {
        ABrushColor = cl3DLight;
        AFontColor = clWindowText;
    } else if (AIsSelect) {
        ABrushColor = clInactiveCaption;
        AFontColor = AIsActive ? clWindowText : clInactiveCaptionText;
    } else {
        ABrushColor = clWindow;
        AFontColor = clWindowText;
    }
    APenColor = cl3DLight;
}

// ---- wait-board exchange ---------------------------------------------------------------------------------------
TQxExchangeWaitWinBoard::TQxExchangeWaitWinBoard() = default;
TQxExchangeWaitWinBoard::~TQxExchangeWaitWinBoard() { fPreviousBoards.clear(); }

void TQxExchangeWaitWinBoard::Init(const IPtr<IQxContext>& AContext, TQxForModalStatus AForModalStatus) {
    fContext = AContext;
    fForModalStatus = AForModalStatus;
}

void TQxExchangeWaitWinBoard::SetContext(const IPtr<IQxContext>& AContext) { fContext = AContext; }

void TQxExchangeWaitWinBoard::OverrideBoard(const IPtr<IQxWaitWinBoard>& ANewBoard) {
    // Neither this return nor the mode mismatch below pushes a board, so a caller can compare
    // PushedCount to see whether the override took place.
    if (fForModalStatus == fmsNone) return;
    // The context is required even for fmsAny, which does not look at it afterwards.
    if (!fContext) throw EMultiGrid(u"The wait-window board cannot be exchanged without a context");
    if (fForModalStatus != fmsAny) {
        // A modeless context registers an object under the marker; none means modal.
        IPtr<IInterface> marker;
        if (IPtr<IQxContextObjectFactory> factory = Supports<IQxContextObjectFactory>(fContext))
            factory->CreateObject(marker, cModelessMarker);
        const bool modal = !marker;
        // With fmsModal and a marker found, modal is false and the board stays as it is; with
        // fmsModeless the same context goes on to the exchange.
        if (modal != (fForModalStatus == fmsModal)) return;
    }
    TQxWaitWinManager* manager = GetWaitWinManager();
    // The active board is remembered before it is replaced. Nested overrides stack up, and each
    // RestoreBoard undoes the latest one.
    fPreviousBoards.push_back(manager->GetActiveBoard());
    manager->SetBoard(ANewBoard, true);
}

void TQxExchangeWaitWinBoard::OverrideWithNullBoard() { OverrideBoard(GetNullWaitWinBoard()); }

void TQxExchangeWaitWinBoard::RestoreBoard() {
    // With nothing pushed this does nothing, so it may follow an override that was skipped.
    if (fPreviousBoards.empty()) return;
    IPtr<IQxWaitWinBoard> board = fPreviousBoards.back();
    fPreviousBoards.pop_back();
    GetWaitWinManager()->SetBoard(board, true);
}
