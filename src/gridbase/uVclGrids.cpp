/*
 * Keeps the line counts, line sizes, selection and pixel geometry of a grid control consistent
 * while the application changes them. Per-line values live in blocks that stay null until a line
 * is first set; element 0 is the count and line i sits at i + 1. Structural changes adjust the
 * blocks, then the current cell, anchor and editor cell, and only then notify and resynchronise
 * the scroll range. Geometry is computed on demand into a TGridDrawInfo, which hit testing, cell
 * rectangles and scroll limits all read. Handlers run along the way may free the grid, so methods
 * that continue afterwards test a TSurvival or the answer of SyncScrollRanges.
 */
#include "gridbase/uVclGrids.h"
#include "platform/rtl/Survival.h"
#include "gridbase/uVclGridsPositions.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ElementServices.h"
#include "platform/vcl/Observers.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                 goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
                 goRowSelect, goAlwaysShowEditor, goThumbTracking, goFixedColClick, goFixedRowClick, goFixedHotTrack,
                 goFixedColDefAlign, goFixedRowDefAlign)
QX_DEFINE_ENUM_TYPEINFO(TGridDrawingStyle, gdsClassic, gdsThemed, gdsGradient)

namespace {
// ResizeExtentBlock refuses a count equal to this value as well as a larger one, so the longest
// block has one entry fewer than the number given here.
constexpr Integer cMaxExtentCount = 134217726; // $7FFFFFE
const char16_t* const sIndexOutOfRange = u"Grid index out of range";
const char16_t* const sTooManyDeleted = u"Too many rows or columns deleted";
const char16_t* const sGridTooLarge = u"Grid too large for operation";
const char16_t* const sFixedColTooBig = u"Fixed column count must be less than column count";
const char16_t* const sFixedRowTooBig = u"Fixed row count must be less than row count";

// Keeps a stored index on the same line after a move. Moving 2 to 5 turns 2 into 5 and 3, 4, 5
// into 2, 3, 4; moving 5 to 2 turns 5 into 2 and 2, 3, 4 into 3, 4, 5. Indexes outside that span,
// including the -1 of an unbound editor, are left alone.
void AdjustIndexForMove(Integer& CellPos, Integer FromIndex, Integer ToIndex) {
    if (CellPos == FromIndex) CellPos = ToIndex;
    else if (CellPos > std::min(FromIndex, ToIndex) && CellPos < std::max(FromIndex, ToIndex)) {
        if (ToIndex < FromIndex) ++CellPos;
        else --CellPos;
    } else if (CellPos == ToIndex) {
        // The line that stood at the target moves one place towards the origin.
        CellPos += ToIndex < FromIndex ? 1 : -1;
    }
}

// Scales with the rounding of the platform's MulDiv, keeping -1 (hidden) as it is.
Integer ScaleExtent(Integer value, Integer M, Integer D) { return value < 0 ? value : MulDiv(value, M, D); }
} // namespace

String TGridRect::ToString() const { return Format(u"(%d, %d)(%d, %d)", {Left, Top, Right, Bottom}); }

// Always throws. Callers place it before their first change and rely on it not returning.
void InvalidGridOperation(const String& message) { throw EInvalidGridOperation(message); }

// Orders the corners, so the two cells may be given in any direction, as when a selection is
// extended up or to the left of its anchor.
TGridRect MakeGridRect(const TGridCoord& c1, const TGridCoord& c2) {
    return TGridRect{std::min(c1.X, c2.X), std::min(c1.Y, c2.Y), std::max(c1.X, c2.X), std::max(c1.Y, c2.Y)};
}

// Both ends are inclusive: unlike a pixel rectangle, a grid rectangle with Left equal to Right is
// one column wide.
bool GridRectHolds(Integer col, Integer row, const TGridRect& r) {
    return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

// Splits the area around the overlap of two rectangles into strips. For (0,0,10,10) and
// (5,5,15,15) the overlap is (5,5,10,10) and the strips are (0,0,15,5), (0,10,15,15), (0,5,5,10)
// and (10,5,15,10).
void RectsDifference(const TRect& r1, const TRect& r2, TRect (&result)[4]) {
    for (TRect& r : result) r = TRect();
    TRect common;
    // Without an overlap there is nothing to cut around, so the two inputs are the answer and the
    // last two slots stay empty.
    if (!IntersectRect(common, r1, r2)) {
        result[0] = r1;
        result[1] = r2;
        return;
    }
    TRect box;
    UnionRect(box, r1, r2);
    // The top and bottom strips take the full width of the bounding box and the side strips only
    // the height of the overlap, so no two strips cover the same pixel. A side on which both
    // rectangles end together gives an empty strip.
    result[0] = TRect(box.Left, box.Top, box.Right, common.Top);
    result[1] = TRect(box.Left, common.Bottom, box.Right, box.Bottom);
    result[2] = TRect(box.Left, common.Top, common.Left, common.Bottom);
    result[3] = TRect(common.Right, common.Top, box.Right, common.Bottom);
}

// ---- Extent blocks ----------------------------------------------------------------------------------------------
void ResizeExtentBlock(TExtentBlock& extents, Integer index, Integer amount, Integer defaultValue) {
    // A null block asked for no change stays null, which keeps all its lines on the default.
    if (amount == 0) return;
    const Integer oldCount = extents ? extents[0] : 0;
    if (index < 0 || index > oldCount) InvalidGridOperation(sIndexOutOfRange);
    // The sum is formed in 64 bits so that a large amount cannot wrap around before the two limits
    // are tested.
    const Int64 newCount = Int64(oldCount) + amount;
    if (newCount < 0) InvalidGridOperation(sTooManyDeleted);
    if (newCount >= cMaxExtentCount) InvalidGridOperation(sGridTooLarge);
    // A block with no entries is never kept; null is the only form of empty.
    if (newCount == 0) {
        extents.reset();
        return;
    }
    // The new block is filled completely before it replaces the old one, so a failed allocation
    // leaves the old values in place.
    TExtentBlock next(new Integer[size_t(newCount) + 1]);
    next[0] = Integer(newCount);
    // Values before Index stay; with an insertion the rest shift up, with a removal they shift down.
    for (Integer i = 0; i < index && i < newCount; ++i) next[i + 1] = extents[i + 1];
    // Inserting 2 entries at index 1 of 3 keeps entry 0, writes the default to 1 and 2, and moves
    // the old entries 1 and 2 to 3 and 4.
    if (amount > 0) {
        for (Integer i = index; i < index + amount; ++i) next[i + 1] = defaultValue;
        for (Integer i = index; i < oldCount; ++i) next[i + amount + 1] = extents[i + 1];
    } else {
        // Amount is negative here, so i - amount reads further up the old block. Removing 2
        // entries at index 1 of 5 keeps entry 0 and copies the old entries 3 and 4 to 1 and 2.
        // When index is the old count, as SetExtentBlockCount passes it, this loop does nothing
        // and the loop above has already cut the tail.
        for (Integer i = index; i < newCount; ++i) next[i + 1] = extents[i - amount + 1];
    }
    extents = std::move(next);
}

// Gives write access to one line's value and makes the block on first use, with each line at the
// default. The count passed must match that of an existing block, because the range is tested
// against it and not against element 0. The reference dies with the next resize, which replaces
// the block.
Integer& ExtentSlot(TExtentBlock& extents, Integer index, Integer count, Integer defaultValue) {
    if (!extents) ResizeExtentBlock(extents, 0, count, defaultValue);
    if (index < 0 || index >= count) InvalidGridOperation(sIndexOutOfRange);
    return extents[index + 1];
}

// Grows or shrinks at the tail only, so the values of the remaining lines keep their places. An
// unchanged count passes an amount of 0 and does nothing.
void SetExtentBlockCount(TExtentBlock& extents, Integer newCount, Integer defaultValue) {
    const Integer oldCount = extents ? extents[0] : 0;
    if (newCount == 0) {
        extents.reset();
        return;
    }
    ResizeExtentBlock(extents, oldCount, newCount - oldCount, defaultValue);
}

// Positions here are raw block positions, that is line index + 1, since position 0 holds the
// count. There is no range test, so callers check both indexes first. Moving position 2 to 4
// shifts 3 and 4 down to 2 and 3 and then writes the taken value at 4.
void MoveExtentEntry(TExtentBlock& extents, Integer fromIndex, Integer toIndex) {
    if (!extents || fromIndex == toIndex) return;
    const Integer taken = extents[fromIndex];
    // Source and target overlap by all but one entry, which memmove allows and memcpy does not.
    if (fromIndex < toIndex) std::memmove(&extents[fromIndex], &extents[fromIndex + 1], size_t(toIndex - fromIndex) * sizeof(Integer));
    else std::memmove(&extents[toIndex + 1], &extents[toIndex], size_t(fromIndex - toIndex) * sizeof(Integer));
    extents[toIndex] = taken;
}

// Compares values, not meaning: a null block and a block full of defaults count as different.
bool SameExtentBlocks(const Integer* e1, const Integer* e2) {
    if (!e1 && !e2) return true;
    if (!e1 || !e2) return false;
    // Element 0 is compared first, so blocks of different length stop there and the shorter one is
    // not read past its end.
    for (Integer i = 0; i <= e1[0]; ++i)
        if (e1[i] != e2[i]) return false;
    return true;
}

void RemovePendingMessage(HWND wnd, Cardinal msg) {
    MSG m;
    // PeekMessage can hand over WM_QUIT whatever the message filter says. Swallowing it would keep
    // the application's message loop from ending, so it is posted again with its exit code.
    if (PeekMessage(m, wnd, msg, msg, PM_REMOVE) && m.message == WM_QUIT) PostQuitMessage(Integer(m.wParam));
}

// ---- Construction and lock --------------------------------------------------------------------------------------
TQVclCustomGrid::TQVclCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    // No csClickEvents: the grid fires Click itself where a click changed its cell.
    SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csNeedsBorderPaint, csPannable,
                                  csGestures});
    // IsGradientEndColorStored repeats this expression to recognise the default; the two have to
    // change together.
    FGradientEndColor = GetShadowColor(TColor(0xF0F0F0), -25);
    SetParentColor(false);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(Left(), Top(), FColCount * FDefaultColWidth, FRowCount * FDefaultRowHeight);
    // Comes last because it derives the view and the current cell from the fixed counts.
    Initialize();
}

TQVclCustomGrid::~TQVclCustomGrid() {
    delete FInplaceEdit;
    FInplaceEdit = nullptr;
}

// When the editor is being destroyed by someone else, the grid forgets it here. Without this the
// destructor would delete it a second time, and the stored cell would still point at text that is
// gone.
void TQVclCustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent != FInplaceEdit || !FInplaceEdit) return;
    FInplaceEdit = nullptr;
    FInplaceCol = -1;
    FInplaceRow = -1;
}

void TQVclCustomGrid::EndUpdate() {
    // A call without a matching begin is ignored, so the count cannot go below zero.
    if (FUpdateCount <= 0) return;
    // Only the outermost call brings the scroll range up to date; inner pairs just count down.
    if (--FUpdateCount == 0) {
        // the view pulled back runs the top-left handler, which may free the grid
        if (SyncScrollRanges()) Invalidate();
    }
}

// Puts the view, the current cell and the anchor on the first scrollable cell by writing the
// fields directly. With goRowSelect the anchor goes to the last column, so that Selection spans
// the whole row.
void TQVclCustomGrid::Initialize() {
    FTopLeft = TGridCoord{FFixedCols, FFixedRows};
    FCurrent = FTopLeft;
    FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
}

// ---- Storage of lines -------------------------------------------------------------------------------------------
// An index outside the lines answers the default: element 0 is the block's count, and past the end is
// not the grid's.
Integer TQVclCustomGrid::GetColWidths(Integer Index) const {
    if (!FColWidths || Index < 0 || Index >= FColCount) return FDefaultColWidth;
    return FColWidths[Index + 1];
}

Integer TQVclCustomGrid::GetRowHeights(Integer Index) const {
    if (!FRowHeights || Index < 0 || Index >= FRowCount) return FDefaultRowHeight;
    return FRowHeights[Index + 1];
}

// A column without a stored entry is a tab stop. Only the low byte of an entry decides.
bool TQVclCustomGrid::GetTabStops(Integer Index) const {
    if (!FTabStops || Index < 0 || Index >= FColCount) return true;
    return (FTabStops[Index + 1] & 0xFF) != 0;
}

TAlignment TQVclCustomGrid::GetColAlignments(Integer Index) const {
    if (!FColAlignments || Index < 0 || Index >= FColCount) return FDefaultColAlignment;
    return TAlignment(FColAlignments[Index + 1] & 0xFF);
}

TAlignment TQVclCustomGrid::GetCellAlignments(Integer ACol, Integer ARow) const {
    // With the matching option set, header cells ignore the alignment of their column, so aligning
    // a column's data leaves its heading as it was.
    if ((ACol < FFixedCols && FOptions.Contains(goFixedColDefAlign)) ||
        (ARow < FFixedRows && FOptions.Contains(goFixedRowDefAlign)))
        return FDefaultColAlignment;
    return GetColAlignments(ACol);
}

void TQVclCustomGrid::SetColWidths(Integer Index, Integer Value) {
    // The reference points into the block, so it is used up before ColWidthsChanged runs, whose
    // handlers could replace the block or free the grid.
    Integer& slot = ExtentSlot(FColWidths, Index, FColCount, FDefaultColWidth);
    if (Value == slot) return;
    // While aligning is disabled the repaint is left to whoever disabled it; ChangeScale does one
    // for all lines at its end.
    if (!AligningDisabled()) Invalidate();
    slot = Value;
    ColWidthsChanged();
}

void TQVclCustomGrid::SetRowHeights(Integer Index, Integer Value) {
    Integer& slot = ExtentSlot(FRowHeights, Index, FRowCount, FDefaultRowHeight);
    if (Value == slot) return;
    if (!AligningDisabled()) Invalidate();
    slot = Value;
    RowHeightsUpdated();
}

// Tab stops change neither sizes nor painting, so nothing is invalidated or resynchronised.
void TQVclCustomGrid::SetTabStops(Integer Index, bool Value) {
    ExtentSlot(FTabStops, Index, FColCount, 1) = Value ? 1 : 0;
}

void TQVclCustomGrid::SetColAlignments(Integer Index, TAlignment Value) {
    ExtentSlot(FColAlignments, Index, FColCount, Integer(FDefaultColAlignment)) = Integer(Value);
    InvalidateOneColumn(Index);
}

void TQVclCustomGrid::SetDefaultColWidth(Integer AValue) {
    // Individual widths are dropped even when the default is set to the value it already has, so
    // an assignment always makes the columns equal.
    FColWidths.reset();
    FDefaultColWidth = AValue;
    ColWidthsChanged();
    Invalidate();
}

void TQVclCustomGrid::SetDefaultRowHeight(Integer AValue) {
    // An unchanged value returns before the block is dropped, so individual row heights survive
    // it.
    if (AValue == FDefaultRowHeight) return;
    FRowHeights.reset();
    FDefaultRowHeight = AValue;
    RowHeightsUpdated();
    Invalidate();
}

void TQVclCustomGrid::SetDefaultColAlignment(TAlignment AValue) {
    FColAlignments.reset();
    FDefaultColAlignment = AValue;
    Invalidate();
}

void TQVclCustomGrid::SetDefaultDrawing(bool AValue) {
    if (AValue == FDefaultDrawing) return;
    FDefaultDrawing = AValue;
    Invalidate();
}

void TQVclCustomGrid::ColWidthsChanged() {
    // the view moved and the editor moved or hidden run handlers (the top-left one, the editor's exit) that may
    // free the grid
    if (!AligningDisabled() && !SyncScrollRanges()) return;
    // Reached only while the grid still exists: a false answer from SyncScrollRanges ends the work
    // above.
    RefreshEditorWindow();
}

void TQVclCustomGrid::RowHeightsUpdated() {
    if (!AligningDisabled() && !SyncScrollRanges()) return;
    RefreshEditorWindow();
}

// ---- Counts -----------------------------------------------------------------------------------------------------
void TQVclCustomGrid::SetColCount(Integer AValue) {
    // Compared before the value is raised to 1, so asking a one-column grid for 0 columns goes on
    // into the resize, which then finds the same count.
    if (AValue == FColCount) return;
    if (AValue < 1) AValue = 1;
    // the current cell moved inside ends the edit, whose exit may free the grid
    const TSurvival self(this);
    // The fixed columns come down with the count inside the resize, which puts them back when it fails.
    ChangeSize(AValue, FRowCount);
    if (!self) return;
    if (FOptions.Contains(goRowSelect)) {
        // The column count changed, so the anchor has to move to the new last column for the
        // selection to cover the full row again.
        FAnchor.X = FColCount - 1;
        Invalidate();
    }
}

void TQVclCustomGrid::SetRowCount(Integer AValue) {
    if (AValue == FRowCount) return;
    if (AValue < 1) AValue = 1;
    ChangeSize(FColCount, AValue);
}

void TQVclCustomGrid::ChangeSize(Integer NewColCount, Integer NewRowCount) { ResizeGrid(NewColCount, NewRowCount); }

// The fixed count must stay below the column count, so at least one column can scroll. Both tests
// come before the assignment, and a refused value changes nothing. An accepted one sends the view
// and the selection back to the first scrollable cell.
void TQVclCustomGrid::SetFixedCols(Integer AValue) {
    if (AValue == FFixedCols) return;
    if (AValue < 0) InvalidGridOperation(sIndexOutOfRange);
    if (AValue >= FColCount) InvalidGridOperation(sFixedColTooBig);
    FFixedCols = AValue;
    Initialize();
    Invalidate();
}

void TQVclCustomGrid::SetFixedRows(Integer AValue) {
    if (AValue == FFixedRows) return;
    if (AValue < 0) InvalidGridOperation(sIndexOutOfRange);
    if (AValue >= FRowCount) InvalidGridOperation(sFixedRowTooBig);
    FFixedRows = AValue;
    Initialize();
    Invalidate();
}

// Changes both counts in one step: blocks first, then the current cell and anchor, then painting
// and scroll range, and DimensionsChanged last. An exception on the way restores the counts, fixed
// counts and blocks before it goes on to the caller.
void TQVclCustomGrid::ResizeGrid(Integer NewColCount, Integer NewRowCount) {
    const Integer oldColCount = FColCount, oldRowCount = FRowCount;
    const Integer oldFixedCols = FFixedCols, oldFixedRows = FFixedRows;
    const TGridCoord oldTopLeft = FTopLeft;
    TGridDrawInfo oldDrawInfo;
    // The old geometry has to be taken before the counts change; it is compared below to find the
    // smallest area to repaint.
    if (HandleAllocated()) ComputeDrawGeometry(oldDrawInfo);
    auto resizeBlocks = [this]() {
        // Only existing blocks are resized. A null block already means the default for whatever
        // count applies.
        if (FColWidths) SetExtentBlockCount(FColWidths, FColCount, FDefaultColWidth);
        if (FTabStops) SetExtentBlockCount(FTabStops, FColCount, 1);
        if (FColAlignments) SetExtentBlockCount(FColAlignments, FColCount, Integer(FDefaultColAlignment));
        if (FRowHeights) SetExtentBlockCount(FRowHeights, FRowCount, FDefaultRowHeight);
    };
    // The blocks as they are: a failed resize puts them back with their values (a smaller count drops some).
    auto copyBlock = [](const TExtentBlock& block) {
        TExtentBlock copy;
        if (block) {
            copy.reset(new Integer[size_t(block[0]) + 1]);
            std::copy(block.get(), block.get() + block[0] + 1, copy.get());
        }
        return copy;
    };
    // The copies are made before the try block, so a failed allocation here leaves the grid
    // untouched.
    TExtentBlock savedWidths = copyBlock(FColWidths), savedTabStops = copyBlock(FTabStops),
                 savedAlignments = copyBlock(FColAlignments), savedHeights = copyBlock(FRowHeights);
    // the current cell moved inside ends the edit, whose exit may free the grid; so may the view's handlers
    const TSurvival self(this);
    // The catch block below needs the survival check declared outside; the one inside the try
    // block is out of scope there.
    try {
        FColCount = NewColCount;
        FRowCount = NewRowCount;
        // Going from 5 columns with 3 fixed to 2 columns leaves 1 fixed, so the last column stays
        // scrollable.
        if (FFixedCols >= NewColCount) FFixedCols = NewColCount - 1;
        if (FFixedRows >= NewRowCount) FFixedRows = NewRowCount - 1;
        resizeBlocks();
        TGridCoord cur = FCurrent;
        cur.X = std::min(cur.X, FColCount - 1);
        cur.Y = std::min(cur.Y, FRowCount - 1);
        // the current cell's move runs the application's handlers, which may free the grid: the new counts stand
        const TSurvival self(this);
        // A current cell that still exists is not touched, so its handlers run only when the
        // resize cuts it off.
        if (!(cur == FCurrent)) MoveCurrentCellInside(cur);
        if (!self) return;
        TGridCoord anchor = FAnchor;
        anchor.X = std::min(anchor.X, FColCount - 1);
        anchor.Y = std::min(anchor.Y, FRowCount - 1);
        if (!(anchor == FAnchor)) SetSelectionAnchor(anchor);
        if (!self) return;
        if (!IsUpdating()) {
            // If the view moved, the cells are no longer where they were painted and everything is
            // redrawn. Otherwise only the part behind the last cell common to both states can
            // differ.
            if (VirtualView || !(oldTopLeft == FTopLeft)) Invalidate();
            else if (HandleAllocated()) {
                TGridDrawInfo info;
                ComputeDrawGeometry(info);
                const Integer firstCol =
                    std::min(oldDrawInfo.Horz.LastFullVisibleCell, info.Horz.LastFullVisibleCell);
                const Integer firstRow =
                    std::min(oldDrawInfo.Vert.LastFullVisibleCell, info.Vert.LastFullVisibleCell);
                // Going from 10 to 8 columns that all fit, the last fully visible column drops
                // from 9 to 7; the smaller is taken and the area from column 7 to the right edge
                // is repainted.
                if (oldColCount != FColCount) {
                    TRect r = CellRect(firstCol, 0);
                    TRect all(r.Left, 0, ClientWidth(), ClientHeight());
                    InvalidateRect(Handle(), &all, false);
                }
                if (oldRowCount != FRowCount) {
                    TRect r = CellRect(0, firstRow);
                    TRect all(0, r.Top, ClientWidth(), ClientHeight());
                    InvalidateRect(Handle(), &all, false);
                }
            }
            (void)SyncScrollRanges();  // the dimensions' handler asks below
        }
    } catch (...) {
        // With the grid gone there are no fields to restore, so the exception just travels on.
        if (!self) throw;
        FColCount = oldColCount;
        FRowCount = oldRowCount;
        FFixedCols = oldFixedCols;
        FFixedRows = oldFixedRows;
        FColWidths = std::move(savedWidths);
        FTabStops = std::move(savedTabStops);
        FColAlignments = std::move(savedAlignments);
        FRowHeights = std::move(savedHeights);
        Invalidate();
        throw;
    }
    // Runs after the try block, so an exception from a dimensions handler does not undo a resize
    // that has already succeeded.
    if (self) DimensionsChanged(oldColCount, oldRowCount);
}

// A positive amount inserts lines before Index; a negative one removes lines from Index on. The
// removed lines must exist: with 5 lines and Index 3, an amount of -2 leaves 3 and is accepted,
// while -3 would leave 2, below Index, and is refused.
void TQVclCustomGrid::InsertOrDeleteLines(Integer Index, Integer Amount, bool Rows) {
    if (Amount == 0) return;
    const Integer oldColCount = FColCount, oldRowCount = FRowCount;
    // A reference to the field itself, so the later addition changes the grid's own count.
    Integer& count = Rows ? FRowCount : FColCount;
    // A grid keeps one line at least, as its count setters do.
    if (count + Amount < std::max(Index, 1)) InvalidGridOperation(sTooManyDeleted);
    // Taken before anything changes, because the scroll below moves pixels that were painted with
    // the old layout.
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // The pixel amount of the change, for moving the screen content.
    Integer pixels = 0;
    const TExtentBlock& block = Rows ? FRowHeights : FColWidths;
    const Integer defaultExtent = Rows ? FDefaultRowHeight : FDefaultColWidth;
    // Inserted lines get the default size, and without a block each line has it, so one
    // multiplication does. Otherwise the sizes of the removed lines are summed while the block
    // still holds them: 20 and 30 give -50, a shift towards the origin.
    if (!block || Amount > 0) pixels = GridPosition(int64_t(Amount) * defaultExtent);
    else
        for (Integer i = Index; i < Index - Amount && i < count; ++i) pixels = GridPosition(int64_t(pixels) - block[i + 1]);
    if (Rows) {
        if (FRowHeights) ResizeExtentBlock(FRowHeights, Index, Amount, FDefaultRowHeight);
    } else {
        if (FColWidths) ResizeExtentBlock(FColWidths, Index, Amount, FDefaultColWidth);
        if (FTabStops) ResizeExtentBlock(FTabStops, Index, Amount, 1);
        if (FColAlignments) ResizeExtentBlock(FColAlignments, Index, Amount, Integer(FDefaultColAlignment));
    }
    count += Amount;
    // The fixed lines stay fewer than the lines, as a smaller count makes them.
    Integer& fixed = Rows ? FFixedRows : FFixedCols;
    if (fixed >= count) fixed = count - 1;
    TGridCoord cur = FCurrent;
    Integer& pos = Rows ? cur.Y : cur.X;
    // The current cell stays with its line. Removing 2 lines at 3 turns 6 into 4, while a current
    // line of 4 was itself removed and becomes 3. Inserting 2 lines at 3 turns 4 into 6.
    if (pos >= Index) pos = (Amount < 0 && pos < Index - Amount) ? Index : pos + Amount;
    pos = std::clamp(pos, 0, count - 1);
    // The editor's text goes with its line; a removed line's text has nowhere to go (its index names another).
    if (Integer& bound = Rows ? FInplaceRow : FInplaceCol; bound >= Index) {
        // Unbinding sets both coordinates to -1, since a cell with only one valid index names
        // nothing.
        if (Amount < 0 && bound < Index - Amount) {
            FInplaceCol = -1;
            FInplaceRow = -1;
        } else bound += Amount;
    }
    if (HandleAllocated()) {
        TRect r = Rows ? TRect(0, LinePos(info.Vert, std::min(Index, count)), ClientWidth(), ClientHeight())
                       : TRect(LinePos(info.Horz, std::min(Index, count)), 0, ClientWidth(), ClientHeight());
        // The same rectangle serves as scroll area and clip, so lines in front of Index keep their
        // pixels. The uncovered strip is invalidated, and Update paints it at once.
        ScrollWindowEx(Handle(), Rows ? 0 : pixels, Rows ? pixels : 0, &r, &r, nullptr, nullptr, SW_INVALIDATE);
        Update();
    }
    DimensionsChanged(oldColCount, oldRowCount);
    // The current cell moves only after the dimensions were announced, so its handlers already see
    // the new counts.
    if (!(cur == FCurrent)) MoveCurrentCellInside(cur);
}

// Moves the column's stored values, then renumbers the current cell, anchor and editor cell to
// stay on their columns, and only then notifies. A handler therefore sees the finished order.
void TQVclCustomGrid::ReorderColumn(Integer FromIndex, Integer ToIndex) {
    if (FromIndex == ToIndex) return;
    // refused before anything moves: the blocks hold exactly ColCount entries
    if (FromIndex < 0 || FromIndex >= FColCount || ToIndex < 0 || ToIndex >= FColCount)
        InvalidGridOperation(sIndexOutOfRange);
    // Each block a column has goes with it, whichever of them exist: an alignment or a tab stop set without
    // any width change follows its column too.
    MoveExtentEntry(FColWidths, FromIndex + 1, ToIndex + 1);
    MoveExtentEntry(FTabStops, FromIndex + 1, ToIndex + 1);
    MoveExtentEntry(FColAlignments, FromIndex + 1, ToIndex + 1);
    AdjustIndexForMove(FCurrent.X, FromIndex, ToIndex);
    AdjustIndexForMove(FAnchor.X, FromIndex, ToIndex);
    AdjustIndexForMove(FInplaceCol, FromIndex, ToIndex);
    // Columns outside the two indexes keep their place, so only the span between them is
    // repainted.
    InvalidateCellRange(TGridRect{std::min(FromIndex, ToIndex), 0, std::max(FromIndex, ToIndex), VisibleRowCount()});
    // the move's handler, and the widths' and editor's after it, may free the grid
    const TSurvival self(this);
    NotifyColumnMoved(FromIndex, ToIndex);
    if (!self) return;
    // Without a width block all columns are equally wide, and a move cannot change the scroll
    // range.
    if (FColWidths) ColWidthsChanged();
    if (self) RefreshEditorWindow();
}

// The row counterpart of ReorderColumn. Heights are the only values stored per row, so one block
// moves.
void TQVclCustomGrid::ReorderRow(Integer FromIndex, Integer ToIndex) {
    if (FromIndex == ToIndex) return;
    if (FromIndex < 0 || FromIndex >= FRowCount || ToIndex < 0 || ToIndex >= FRowCount)
        InvalidGridOperation(sIndexOutOfRange);
    MoveExtentEntry(FRowHeights, FromIndex + 1, ToIndex + 1);
    AdjustIndexForMove(FCurrent.Y, FromIndex, ToIndex);
    AdjustIndexForMove(FAnchor.Y, FromIndex, ToIndex);
    AdjustIndexForMove(FInplaceRow, FromIndex, ToIndex);
    // the move's handler, and the heights' and editor's after it, may free the grid
    const TSurvival self(this);
    NotifyRowMoved(FromIndex, ToIndex);
    if (!self) return;
    if (FRowHeights) RowHeightsUpdated();
    if (self) RefreshEditorWindow();
}

// Moves the column to the end and then cuts the count by one, so its values fall off the tail of
// each block. Deleting column 1 of 4 leaves the old columns 0, 2 and 3. A sole column stays,
// because SetColCount raises 0 to 1.
void TQVclCustomGrid::DeleteColumn(Integer ACol) {
    if (ACol < 0 || ACol >= FColCount) InvalidGridOperation(sIndexOutOfRange);
    const TSurvival self(this);
    ReorderColumn(ACol, FColCount - 1);
    // The count is read again after the move, whose handler may have changed it.
    if (self) SetColCount(FColCount - 1);
}

// Works as DeleteColumn does: the row goes to the end and is cut off there, and a sole row remains
// because SetRowCount raises 0 to 1.
void TQVclCustomGrid::DeleteRow(Integer ARow) {
    if (ARow < 0 || ARow >= FRowCount) InvalidGridOperation(sIndexOutOfRange);
    const TSurvival self(this);
    ReorderRow(ARow, FRowCount - 1);
    if (self) SetRowCount(FRowCount - 1);
}

// ---- Other properties -------------------------------------------------------------------------------------------
void TQVclCustomGrid::SetBorderStyle(TBorderStyle AValue) {
    if (AValue == FBorderStyle) return;
    FBorderStyle = AValue;
    RecreateWnd();
}

void TQVclCustomGrid::SetScrollBars(TScrollStyle AValue) {
    if (AValue == FScrollBars) return;
    FScrollBars = AValue;
    RecreateWnd();
}

void TQVclCustomGrid::SetFixedColor(TColor AValue) {
    if (AValue == FFixedColor) return;
    FFixedColor = AValue;
    Invalidate();
}

void TQVclCustomGrid::SetGradientStartColor(TColor AValue) {
    FGradientStartColor = AValue;
    if (HandleAllocated()) Repaint();
}

void TQVclCustomGrid::SetGradientEndColor(TColor AValue) {
    FGradientEndColor = AValue;
    if (HandleAllocated()) Repaint();
}

bool TQVclCustomGrid::IsGradientEndColorStored() const {
    return FGradientEndColor != GetShadowColor(TColor(0xF0F0F0), -25);
}

// Answers false for exactly this set, so it has to equal the options a new grid starts with;
// otherwise a changed value could be left out of the stored form.
bool TQVclCustomGrid::IsOptionsStored() const {
    return FOptions != TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                                    goFixedRowDefAlign};
}

void TQVclCustomGrid::SetGridLineWidth(Integer AValue) {
    if (AValue == FGridLineWidth) return;
    FGridLineWidth = AValue;
    // the view pulled back, and the editor moved, run handlers that may free the grid
    const TSurvival self(this);
    // The line width counts towards each cell's place, so the scroll range has to follow it before
    // the editor is positioned again.
    if (!AligningDisabled() && !SyncScrollRanges()) return;
    RefreshEditorWindow();
    if (self) Invalidate();
}

void TQVclCustomGrid::SetDrawingStyle(TGridDrawingStyle AValue) {
    if (AValue == FDrawingStyle) return;
    FDrawingStyle = AValue;
    FInternalDrawingStyle = AValue;
    // Every control can be themed here: the flat system style paints the themed look.
    Repaint();
}

void TQVclCustomGrid::SetCol(Integer AValue) {
    if (AValue != FCurrent.X) FocusOnCell(AValue, FCurrent.Y, true);
}

void TQVclCustomGrid::SetRow(Integer AValue) {
    if (AValue != FCurrent.Y) FocusOnCell(FCurrent.X, AValue, true);
}

void TQVclCustomGrid::SetLeftCol(Integer AValue) {
    if (AValue != FTopLeft.X) SetTopLeftCell(AValue, FTopLeft.Y);
}

void TQVclCustomGrid::SetTopRow(Integer AValue) {
    if (AValue != FTopLeft.Y) SetTopLeftCell(FTopLeft.X, AValue);
}

// The selection is not stored. It is whatever the current cell and the anchor span, so moving
// either one changes it.
TGridRect TQVclCustomGrid::Selection() const { return MakeGridRect(FCurrent, FAnchor); }

void TQVclCustomGrid::SetSelection(const TGridRect& AValue) {
    // Taken before both corners are overwritten; SelectionShifted needs the old range to compare
    // with the new.
    const TGridRect old = Selection();
    FAnchor = AValue.TopLeft();
    FCurrent = AValue.BottomRight();
    SelectionShifted(old);
}

// With a parent form, the grid must be that form's active control and the form the active one.
// Without a form, the window with the focus is followed up through its parents, so focus in a
// child window of the grid counts too.
bool TQVclCustomGrid::HoldsActiveFocus() {
    if (TCustomForm* form = ParentForm()) return form->ActiveControl() == this && form == Screen()->ActiveForm();
    HWND focus = GetFocus();
    if (!HandleAllocated() || !focus) return false;
    for (HWND w = focus; w; w = GetParent(w))
        if (w == Handle()) return true;
    return false;
}

Integer TQVclCustomGrid::TextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject* AColumnObj) {
    if (HandleAllocated() && Canvas()->HandleAllocated()) return DoTextWidthToColWidth(ATextLength, ACaption, AColumnObj);
    // Without a window there is nothing to measure on, so the canvas borrows the screen's device
    // context. On both ways out the canvas lets go of it before it is released, so it never keeps
    // a dead handle.
    HDC dc = GetDC(0);
    Canvas()->SetHandle(dc);
    try {
        const Integer r = DoTextWidthToColWidth(ATextLength, ACaption, AColumnObj);
        Canvas()->SetHandle(nullptr);
        ReleaseDC(0, dc);
        return r;
    } catch (...) {
        Canvas()->SetHandle(nullptr);
        ReleaseDC(0, dc);
        throw;
    }
}

Integer TQVclCustomGrid::DoTextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject*) {
    // The font is assigned first because both measurements below depend on it.
    Canvas()->Font()->Assign(Font());
    TTextMetric tm;
    GetTextMetrics(Canvas()->Handle(), tm);
    const Integer overhang = 0;
    // The width of "0" stands for an average character, plus 4 pixels. Ten characters at 7 pixels
    // give 74; a caption 90 pixels wide raises that to 94.
    Integer result = ATextLength * (Canvas()->TextWidth(u"0") - overhang) + overhang + 4;
    if (!ACaption.empty()) result = std::max(result, Canvas()->TextWidth(ACaption) + 4);
    return result;
}

void TQVclCustomGrid::ChangeScale(Integer M, Integer D) {
    // the new size's handlers may free the grid
    const TSurvival self(this);
    // Keeps the setters below from invalidating and resynchronising once per line. They still
    // refresh the editor, which can run handlers, hence the survival test in each loop.
    ++FAligningDisabled;
    try {
        FDefaultColWidth = MulDiv(FDefaultColWidth, M, D);
        // Without a block the scaled default already covers each column. Going from 96 to 144, a
        // width of 64 becomes 96, and a hidden column keeps its -1.
        if (FColWidths)
            for (Integer i = 0; self && i < FColCount; ++i) SetColWidths(i, ScaleExtent(GetColWidths(i), M, D));
        if (!self) return;
        FDefaultRowHeight = MulDiv(FDefaultRowHeight, M, D);
        if (FRowHeights)
            for (Integer i = 0; self && i < FRowCount; ++i) SetRowHeights(i, ScaleExtent(GetRowHeights(i), M, D));
        if (!self) return;
        TCustomControl::ChangeScale(M, D);
        if (self && FEditorMode && FInplaceEdit) (void)FInplaceEdit->UpdateLoc(CellRect(Col(), Row()));
    } catch (...) {
        // The count must come down on the failing path too, or later size changes would no longer
        // update the scroll range.
        if (self) --FAligningDisabled;
        throw;
    }
    if (!self) return;
    --FAligningDisabled;
    // One synchronisation and one repaint stand for all the lines changed above.
    if (SyncScrollRanges()) Invalidate();
}

void TQVclCustomGrid::NotifyFormDesigner() {
    // No form designer runs here; the designing state never holds at run time.
}

// ---- Stored properties ------------------------------------------------------------------------------------------
void TQVclCustomGrid::DefineProperties(TFiler* Filer) {
    TCustomControl::DefineProperties(Filer);
    // With saving switched off the lists are neither written nor recognised when reading.
    if (!FSaveCellExtents) return;
    // The values are read before any is applied: a list shorter or longer than the count is refused
    // before the block for the count is made (a damaged count cannot reserve memory the stream lacks).
    auto readList = [](TReader& r, Integer count, const std::function<void(Integer, Integer)>& apply) {
        r.ReadListBegin();
        std::vector<Integer> values;
        while (!r.EndOfList()) {
            if (Integer(values.size()) >= count) TReader::PropValueError();
            values.push_back(r.ReadInteger());
        }
        r.ReadListEnd();
        if (Integer(values.size()) != count) TReader::PropValueError();
        // Values go through the ordinary setters, so loading creates the block and updates the
        // grid as an assignment would.
        for (Integer i = 0; i < count; ++i) apply(i, values[size_t(i)]);
    };
    auto writeList = [](TWriter& w, Integer count, const std::function<Integer(Integer)>& value) {
        w.WriteListBegin();
        for (Integer i = 0; i < count; ++i) w.WriteInteger(value(i));
        w.WriteListEnd();
    };
    // The last argument makes the list appear only when a block exists, so a grid with default
    // widths stores none.
    Filer->DefineProperty(
        u"ColWidths",
        [this, readList](TReader& r) { readList(r, FColCount, [this](Integer i, Integer v) { SetColWidths(i, v); }); },
        [this, writeList](TWriter& w) { writeList(w, FColCount, [this](Integer i) { return GetColWidths(i); }); },
        FColWidths != nullptr);
    Filer->DefineProperty(
        u"RowHeights",
        [this, readList](TReader& r) { readList(r, FRowCount, [this](Integer i, Integer v) { SetRowHeights(i, v); }); },
        [this, writeList](TWriter& w) { writeList(w, FRowCount, [this](Integer i) { return GetRowHeights(i); }); },
        FRowHeights != nullptr);
    // The spelling of this name is part of the stored form; a changed one would not match lists
    // already saved.
    Filer->DefineProperty(
        u"ColAligments",
        [this, readList](TReader& r) {
            readList(r, FColCount, [this](Integer i, Integer v) { SetColAlignments(i, TAlignment(v & 0xFF)); });
        },
        [this, writeList](TWriter& w) {
            writeList(w, FColCount, [this](Integer i) { return Integer(GetColAlignments(i)); });
        },
        FColAlignments != nullptr);
}

// ---- Geometry ---------------------------------------------------------------------------------------------------
void TQVclCustomGrid::ComputeFixedAxis(TGridAxisDrawInfo& Axis, TGridOptions LineOptions, Integer FixedCount,
                                       Integer FirstCell, Integer CellCount, TGetExtentsFunc GetExtentFunc) {
    Axis.Grid = this;
    Axis.GetExtentFunc = GetExtentFunc;
    // Lines take up room if any of the options passed for this axis is set. Otherwise the width
    // counts as 0 in all positions, whatever FGridLineWidth says.
    Axis.EffectiveLineWidth = (FOptions * LineOptions).Empty() ? 0 : FGridLineWidth;
    Axis.FixedBoundary = Axis.GridBegin;
    for (Integer i = 0; i < FixedCount; ++i) {
        const Integer e = Axis.GetExtent(i);
        // A hidden line (-1) takes neither its extent nor a grid line, while a line of extent 0
        // still takes its grid line.
        if (e != -1) Axis.FixedBoundary = GridAdvance(Axis.FixedBoundary, e, Axis.EffectiveLineWidth);
    }
    Axis.FixedCellCount = FixedCount;
    Axis.FirstGridCell = FirstCell;
    Axis.GridCellCount = CellCount;
}

void TQVclCustomGrid::ComputeFixedGeometry(TGridDrawInfo& DrawInfo) {
    DrawInfo.Horz.GridBegin = GetEdgeWidth();
    // Vertical lines separate columns, so they belong to the horizontal axis, and the row axis
    // gets the horizontal ones.
    const TGridOptions vertLines = CanDrawVertLines() ? TGridOptions{goFixedVertLine, goVertLine} : TGridOptions{};
    ComputeFixedAxis(DrawInfo.Horz, vertLines, FFixedCols, FTopLeft.X, FColCount, &TQVclCustomGrid::GetColWidths);
    DrawInfo.Vert.GridBegin = GetEdgeHeight();
    ComputeFixedAxis(DrawInfo.Vert, TGridOptions{goFixedHorzLine, goHorzLine}, FFixedRows, FTopLeft.Y, FRowCount,
                     &TQVclCustomGrid::GetRowHeights);
}

void TQVclCustomGrid::ComputeDrawGeometryFor(TGridDrawInfo& DrawInfo, Integer UseWidth, Integer UseHeight) {
    ComputeFixedGeometry(DrawInfo);
    auto calcAxis = [](TGridAxisDrawInfo& a, Integer use) {
        // GridExtent is a position, not a width: the usable size plus the edge where the grid
        // begins.
        a.GridExtent = use + a.GridBegin;
        a.GridBoundary = a.FixedBoundary;
        a.FullVisBoundary = a.FixedBoundary;
        a.LastFullVisibleCell = a.FirstGridCell;
        for (Integer i = a.FirstGridCell; i < a.GridCellCount; ++i) {
            const Integer e = a.GetExtent(i);
            if (e < 0) continue;
            // The position includes the line behind the cell, and the test allows that line to be
            // cut off. With an extent of 101, three cells of 33 and lines of 1 reach 102, which is
            // still within 101 + 1, so the third counts as fully visible.
            a.GridBoundary = GridAdvance(a.GridBoundary, e, a.EffectiveLineWidth);
            // a line width kept as set (up to INT_MAX) is compared in 64 bits
            if (Int64(a.GridBoundary) > Int64(a.GridExtent) + a.EffectiveLineWidth) {
                // If even the first cell does not fit, this is one less than FirstGridCell, and
                // VisibleColCount or VisibleRowCount answers 0.
                a.LastFullVisibleCell = i - 1;
                a.GridBoundary = a.GridExtent;
                break;
            }
            a.LastFullVisibleCell = i;
            a.FullVisBoundary = a.GridBoundary;
        }
    };
    calcAxis(DrawInfo.Horz, UseWidth);
    calcAxis(DrawInfo.Vert, UseHeight);
}

void TQVclCustomGrid::ComputeDrawGeometry(TGridDrawInfo& DrawInfo) {
    // The edge is taken off both sides; GridBegin adds the leading one back as an offset.
    ComputeDrawGeometryFor(DrawInfo, ClientWidth() - 2 * GetEdgeWidth(), ClientHeight() - 2 * GetEdgeHeight());
}

TGridCoord TQVclCustomGrid::CellCoordAtPoint(Integer X, Integer Y, const TGridDrawInfo& DrawInfo) {
    auto calc = [](const TGridAxisDrawInfo& a, Integer n) {
        Integer start, stop, line;
        // Points in front of the fixed boundary are looked up among the fixed cells, the others
        // from the first scrolled cell on. Cells scrolled out of view between the two are
        // therefore never answered.
        if (n < a.FixedBoundary) {
            start = 0;
            stop = a.FixedCellCount - 1;
            line = a.GridBegin;
        } else {
            start = a.FirstGridCell;
            stop = a.GridCellCount - 1;
            line = a.FixedBoundary;
        }
        for (Integer i = start; i <= stop; ++i) {
            const Integer e = a.GetExtent(i);
            if (e == -1) continue;
            line = GridAdvance(line, e, a.EffectiveLineWidth);
            // The position already includes the grid line, so a point on a line belongs to the
            // cell before it. Behind the last cell the answer is -1.
            if (n < line) return i;
        }
        return -1;
    };
    // The axes are always computed from left to right, so a right-to-left grid mirrors the point
    // first.
    if (UseRightToLeftAlignment()) X = ClientWidth() - X;
    return TGridCoord{calc(DrawInfo.Horz, X), calc(DrawInfo.Vert, Y)};
}

TGridCoord TQVclCustomGrid::MouseCoord(Integer X, Integer Y) {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    TGridCoord r = CellCoordAtPoint(X, Y, info);
    // A point that misses on one axis misses altogether: both coordinates become -1, so callers
    // can test either.
    if (r.X < 0) r.Y = -1;
    else if (r.Y < 0) r.X = -1;
    return r;
}

namespace {
// Where a line starts; Past tells a line that starts beyond the usable area, whose position then reads as
// GridBegin (which is also the first cell's own start, so the answer alone cannot tell them apart).
Integer LineStart(const TGridAxisDrawInfo& a, Integer Line, bool& Past) {
    Past = false;
    Integer start = 0, result = a.GridBegin;
    // Scrolled lines are measured from the fixed boundary, starting at the first cell in view;
    // fixed lines are measured from the edge of the grid.
    if (Line >= a.FixedCellCount && Line >= a.FirstGridCell) {
        start = a.FirstGridCell;
        result = a.FixedBoundary;
    }
    for (Integer i = start; i < Line; ++i) {
        const Integer e = a.GetExtent(i);
        if (e != -1) result = GridAdvance(result, e, a.EffectiveLineWidth);
        if (result > a.GridExtent) {
            Past = true;
            return a.GridBegin;
        }
    }
    return result;
}
} // namespace

Integer TQVclCustomGrid::LinePos(const TGridAxisDrawInfo& a, Integer Line) {
    bool past;
    return LineStart(a, Line, past);
}

// Clips a range of lines to what is on screen and turns it into pixels. It answers false when none
// of the range shows, and the two outputs are then not set.
bool TQVclCustomGrid::CalcAxis(const TGridAxisDrawInfo& a, Integer GridRectMin, Integer GridRectMax,
                               Integer& ScreenRectMin, Integer& ScreenRectMax, bool IncludeLine) {
    // A range that begins among the lines scrolled out of view is cut to the first one in view, or
    // refused if it ends before that one.
    if (GridRectMin >= a.FixedCellCount && GridRectMin < a.FirstGridCell) {
        if (GridRectMax < a.FirstGridCell) return false;
        GridRectMin = a.FirstGridCell;
    }
    // One cell beyond the last full one may show in part. With cell 4 the last full one, a range
    // of 3 to 8 ends at 5, or at 4 when cell 5 would start outside the usable area.
    if (GridRectMax > a.LastFullVisibleCell) {
        GridRectMax = a.LastFullVisibleCell;
        if (GridRectMax < a.GridCellCount - 1) ++GridRectMax;
        // a partly shown cell that starts beyond the usable area (in the edge strip, or past a line that still
        // fits) adds nothing to the range
        bool past;
        LineStart(a, GridRectMax, past);
        if (past) --GridRectMax;
        // a range of that cell alone is not shown at all
        if (GridRectMax < GridRectMin) return false;
    }
    ScreenRectMin = LinePos(a, GridRectMin);
    ScreenRectMax = GridAdvance(std::max(LinePos(a, GridRectMax), ScreenRectMin), a.GetExtent(GridRectMax));
    if (ScreenRectMax > a.GridBegin + a.GridExtent) ScreenRectMax = a.GridBegin + a.GridExtent;
    // Adds the line behind the range for callers that repaint it; CellRangeRect leaves it out.
    if (IncludeLine) ScreenRectMax += a.EffectiveLineWidth;
    return true;
}

TRect TQVclCustomGrid::GridRangeToScreenRect(const TGridRect& R, const TGridDrawInfo& DrawInfo, bool IncludeLine) {
    TRect result;
    if (R.Left > R.Right || R.Top > R.Bottom) return result;
    // -1 stands for "no cell": it must not answer the first cell's place
    if (R.Left < 0 || R.Top < 0) return result;
    // The cell just behind the last full one may still show in part, so only ranges starting after
    // that are dismissed here.
    if (R.Left > DrawInfo.Horz.LastFullVisibleCell + 1 || R.Top > DrawInfo.Vert.LastFullVisibleCell + 1) return result;
    TRect s;
    if (!CalcAxis(DrawInfo.Horz, R.Left, R.Right, s.Left, s.Right, IncludeLine)) return result;
    if (!CalcAxis(DrawInfo.Vert, R.Top, R.Bottom, s.Top, s.Bottom, IncludeLine)) return result;
    if (UseRightToLeftAlignment()) {
        // Mirroring swaps the sides: the new left edge comes from the old right one, so both are
        // computed before either is stored.
        const Integer l = ClientWidth() - s.Right, r = ClientWidth() - s.Left;
        s.Left = l;
        s.Right = r;
    }
    return s;
}

TRect TQVclCustomGrid::CellRangeRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom) {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    return GridRangeToScreenRect(TGridRect{ALeft, ATop, ARight, ABottom}, info, false);
}

TRect TQVclCustomGrid::CellRect(Integer ACol, Integer ARow) { return CellRangeRect(ACol, ARow, ACol, ARow); }

namespace {
// The first cell from which the cells up to Start still fill the scrollable room of the axis (Start itself
// when it is fixed), counting only cells with an extent; LastExtent receives the extent of the last cell looked
// at (-1 for none).
Integer FirstCellThatFills(const TGridAxisDrawInfo& a, Integer start, Integer* lastExtent = nullptr) {
    Integer result = start;
    if (lastExtent) *lastExtent = -1;
    // A fixed cell does not scroll, so there is no room to fill and nothing is looked at;
    // lastExtent stays -1.
    if (start < a.FixedCellCount) return start;
    // Each cell is charged with the line behind it, and the last line may be cut off, hence the
    // extra line width. With an extent of 100, lines of 1, no fixed cells and cells of 30, the
    // room runs 101, 70, 39, 8, -23, so three cells fit and the answer is start - 2.
    Integer room = a.GridExtent + a.EffectiveLineWidth;
    for (Integer i = start; i >= a.FixedCellCount; --i) {
        const Integer e = a.GetExtent(i);
        if (lastExtent) *lastExtent = e;
        // Hidden and empty cells are passed over and are not themselves the answer, unless the
        // walk ends without finding a better one than start.
        if (e <= 0) continue;
        room = GridPosition(int64_t(room) - e - a.EffectiveLineWidth);
        if (room < a.FixedBoundary) {
            // Start itself shows nothing and no cell has fitted yet, so the first visible cell is
            // taken although it is larger than the room.
            if (result == start && a.GetExtent(start) <= 0) result = i;
            break;
        }
        result = i;
    }
    return result;
}
} // namespace

namespace {
// The smallest first cell that still shows the cells from it to Start. A hidden cell takes no room, so the
// walk goes on through it and it may itself be the answer: a grid whose shown cells all fit then starts at
// its first scrollable cell, hidden or not.
Integer LargestFirstCell(const TGridAxisDrawInfo& a, Integer start) {
    if (start < a.FixedCellCount) return start;
    Integer result = start;
    Integer room = a.GridExtent + a.EffectiveLineWidth;
    for (Integer i = start; i >= a.FixedCellCount; --i) {
        const Integer e = a.GetExtent(i);
        // Only hidden cells are free here. A cell of extent 0 is charged for its line, where
        // FirstCellThatFills skips it.
        if (e >= 0) room = GridPosition(int64_t(room) - e - a.EffectiveLineWidth);
        if (room < a.FixedBoundary) {
            if (a.GetExtent(start) <= 0) result = i;
            break;
        }
        result = i;
    }
    return result;
}
} // namespace

// The two axes do not influence each other, so each coordinate is found separately.
TGridCoord TQVclCustomGrid::LargestTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo) {
    return TGridCoord{LargestFirstCell(DrawInfo.Horz, Coord.X), LargestFirstCell(DrawInfo.Vert, Coord.Y)};
}

Integer TQVclCustomGrid::GridWidth() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // Where the last cell shown ends, capped at the usable area once cells run past it; not the
    // total width of all columns.
    return info.Horz.GridBoundary;
}

Integer TQVclCustomGrid::GridHeight() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    return info.Vert.GridBoundary;
}

Integer TQVclCustomGrid::VisibleColCount() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // Counts indexes from the first scrolled column to the last full one. Fixed columns and a
    // partly shown last column are left out, while hidden columns in between are included.
    return info.Horz.LastFullVisibleCell - LeftCol() + 1;
}

Integer TQVclCustomGrid::VisibleRowCount() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    return info.Vert.LastFullVisibleCell - TopRow() + 1;
}

// ---- Scroll-range updater ---------------------------------------------------------------------------------------
void TQxUpdateScrollRange::ComputeAxisGeometry(TGridDrawInfo& DrawInfo, Integer ExtentX, Integer ExtentY) {
    fGrid->ComputeDrawGeometryFor(DrawInfo, ExtentX, ExtentY);
}
Integer TQxUpdateScrollRange::GetColCount() { return fGrid->ColCount(); }
Integer TQxUpdateScrollRange::GetRowCount() { return fGrid->RowCount(); }
HWND TQxUpdateScrollRange::GetGridHandle() { return fGrid->Handle(); }
void TQxUpdateScrollRange::UpdateGrid() { fGrid->Update(); }

Integer TQxUpdateScrollRange::CalcMaxCell(const TGridAxisDrawInfo& Axis, Integer Start) {
    return FirstCellThatFills(Axis, Start);
}

Integer TQxUpdateScrollRange::CalcMaxCellX(const TGridAxisDrawInfo& Axis, Integer Start) {
    Integer lastExtent = -1;
    const Integer result = FirstCellThatFills(Axis, Start, &lastExtent);
    // The last extent is not positive only when the walk reached the first scrollable cell and
    // found it hidden or empty, or when nothing was looked at. With one fixed column, column 1
    // hidden and columns 2 to 4 fitting, the walk answers 2 and this turns it into 1, so the view
    // can go back to its true beginning.
    return lastExtent > 0 ? result : Axis.FixedCellCount;
}

// Sets the scroll range of one axis and pulls the view back if it lies behind the new limit. It
// answers false when the grid was freed on the way, and Current is then left unwritten.
bool TQxUpdateScrollRange::SetAxisRange(Integer& Max, Integer& Old, Integer& Current, Integer Code, Integer Fixeds,
                                        TGridDrawInfo& DrawInfo, TGridCoord& MaxTopLeft, bool& Updated) {
    ComputeAxisGeometry(DrawInfo, DrawInfo.Horz.GridExtent, DrawInfo.Vert.GridExtent);
    // Max, Old and Current are references, and Max is read only after MaxTopLeft has been filled
    // again. A caller that passes a part of MaxTopLeft as Max therefore has the fresh limit
    // compared.
    MaxTopLeft = TGridCoord{GetColCount() - 1, GetRowCount() - 1};
    MaxTopLeft.X = CalcMaxCellX(DrawInfo.Horz, MaxTopLeft.X);
    MaxTopLeft.Y = CalcMaxCell(DrawInfo.Vert, MaxTopLeft.Y);
    // The range is a fixed 0 to 127 whatever the number of cells. If the limit is not beyond the
    // fixed cells there is nothing to scroll, and the range becomes empty.
    SetScrollRange(GetGridHandle(), Code, 0, Fixeds < Max ? 127 : 0, true);
    if (Old > Max) {
        // Pending painting is finished while the old view still applies, and only once for both
        // axes, which is what the shared flag records.
        if (!Updated) {
            const TSurvival grid(fGrid);
            UpdateGrid();
            if (!grid) return false;
            Updated = true;
        }
        Current = Max;
    }
    return true;
}

// The current cell moves to ACell inside the grid. The old cell is gone: a refusal of the application
// cannot keep the current cell outside the grid.
void TQVclCustomGrid::MoveCurrentCellInside(const TGridCoord& ACell) {
    // the cell's handlers, and the painting of the view it scrolls to, may free the grid
    const TSurvival self(this);
    SetCurrentCell(ACell.X, ACell.Y, true, true);
    if (!self) return;
    // Still outside means that the move was refused. The fields are then set directly, the anchor
    // follows the cell so that no old range reaches past the edge, and the whole grid is
    // repainted.
    if (FCurrent.X >= FColCount || FCurrent.Y >= FRowCount) {
        FCurrent = ACell;
        FAnchor = ACell;
        if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
        Invalidate();
    }
}
