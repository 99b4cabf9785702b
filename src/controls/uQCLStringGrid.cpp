/*
 * Extends the string grid with per-column options, sorting by header clicks, proportional column
 * widths and drawing in the style manager's colours. A left click on a header cell goes through
 * MouseUp, which sets that column's order and direction, to SortByOptions, which settles the
 * column types, and SortRows, which rewrites the cells and moves the current cell along with its
 * row. Captions, sorting, resizing and painting share one list of column options. Handlers may
 * free the grid during many of these steps, so the methods hold a TSurvival and check it before
 * touching members again.
 */
#include "controls/uQCLStringGrid.h"

#include <algorithm>
#include <cmath>

#include "controls/uQCLEdit.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDateTime.h"
#include "styles/iZELVORStylesACe.h"

// ---- column options ----------------------------------------------------------------------------------------------
void TQCLColumnOptions::SetCaption(const String& v) {
    // The caption is kept even when no header cell can take it yet: without a grid, a fixed row or
    // that column the method stops early, and UpdateOptions can write the caption later. A failing
    // cell write is swallowed.
    fCaption = v;
    TQCLCustStringGrid* grid = fOwner ? fOwner->Owner() : nullptr;
    if (!grid || grid->FixedRows() <= 0 || fColumn < 0 || fColumn >= grid->ColCount()) return;
    try {
        grid->SetCells(fColumn, 0, v);
    } catch (const Exception&) {
    }
}

TQCLColumnOptions* TQCLListColumnOptions::GetColumnOptions(Integer ACol) {
    // A column without options gets a new entry on first request, so the result is not null, but
    // merely asking changes the list. Code that only looks, such as DrawCell and ResizeColumns,
    // walks Items instead. The entries are held by unique_ptr, so pointers handed out stay good
    // when the vector grows.
    for (auto& o : fItems)
        if (o->Column() == ACol) return o.get();
    fItems.push_back(std::make_unique<TQCLColumnOptions>(this, ACol));
    return fItems.back().get();
}

TQCLColumnOptions* TQCLListColumnOptions::GetColumnOptionsSort(Integer AOrder) const {
    for (auto& o : fItems)
        if (o->OrderSorted() == AOrder) return o.get();
    return nullptr;
}

void TQCLListColumnOptions::DeleteColumnOptions(Integer ACol) {
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(), [&](auto& o) { return o->Column() == ACol; }),
                 fItems.end());
}

void TQCLListColumnOptions::ClearOrderSort() {
    for (auto& o : fItems) o->SetOrderSorted(-1);
}

// ---- the grid ----------------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLCustStringGrid::QxPublishedInfo() {
    using G = TQCLCustStringGrid;
    return QxPublish<G>([](TPublisher<G>& p) {
        p.Property(u"ResizeCol", &G::ResizeCol, &G::SetResizeCol).Default(false);
        p.Property(u"ResizeSpace", &G::ResizeSpace, &G::SetResizeSpace).Default(4);
        p.Property(u"ClickSort", &G::ClickSort, &G::SetClickSort).Default(false);
        p.Property(u"VisibleCursor", &G::VisibleCursor, &G::SetVisibleCursor).Default(false);
        p.Property(u"DefaultHeaderHeight", &G::DefaultHeaderHeight, &G::SetDefaultHeaderHeight).Default(30);
        // made without a border and with rows of 25 pixels: only other settings are written
        p.Property(u"BorderStyle", &G::BorderStyle, &G::SetBorderStyle).Default(bsNone);
        p.Property(u"DefaultRowHeight", &G::DefaultRowHeight, &G::SetDefaultRowHeight).Default(25);
        p.Property(u"OnAlignHoriz", &G::OnAlignHoriz, &G::OnAlignHoriz);
        p.Property(u"OnClickSort", &G::OnClickSort, &G::OnClickSort);
    });
}

TQCLCustStringGrid::TQCLCustStringGrid(TComponent* AOwner)
    : TQVclStringGrid(AOwner), fColumnsOptions(std::make_unique<TQCLListColumnOptions>(this)),
      fPainter(std::make_unique<TQxDBGridPainter>()), fSelRow(std::make_unique<TStringList>()) {
    SetBorderStyle(bsNone);
    SetDefaultRowHeight(25);
    SetRowHeights(0, fDefaultHeaderHeight);
}

TQCLCustStringGrid::~TQCLCustStringGrid() = default;

TColor TQCLCustStringGrid::Named(const String& AName, TColor ADefault) {
    // No custom style and no style manager both lead to ADefault, so callers pass the colour that
    // plain drawing would use.
    if (!QCLCustomStyleActive()) return ADefault;
    IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
    return styles ? styles->GetZELVORColor(AName) : ADefault;
}

void TQCLCustStringGrid::SetClickSort(bool v) {
    fClickSort = v;
    if (FixedRows() > 0) InvalidateRow(0);
}

void TQCLCustStringGrid::SetVisibleCursor(bool v) {
    fVisibleCursor = v;
    if (Row() >= 0 && Row() < RowCount()) InvalidateRow(Row());
}

void TQCLCustStringGrid::SetDefaultHeaderHeight(Integer v) {
    fDefaultHeaderHeight = v;
    if (RowCount() > 0) SetRowHeights(0, v);
}

void TQCLCustStringGrid::Loaded() {
    TQVclStringGrid::Loaded();
    UpdateOptions();
    // 25 and 30 are the built-in heights, so a grid still at them after loading takes its heights
    // from the Get methods. A form that asks for exactly 25 or 30 cannot be told apart and is
    // treated the same.
    if (DefaultRowHeight() == 25) SetDefaultRowHeight(GetDefaultRowHeight());
    if (fDefaultHeaderHeight == 30) SetDefaultHeaderHeight(GetDefaultHeaderHeight());
}

void TQCLCustStringGrid::UpdateOptions() {
    if (FixedRows() <= 0) return;
    try {
        for (Integer i = 0; i < fColumnsOptions->Count(); ++i) {
            TQCLColumnOptions* o = fColumnsOptions->Items(i);
            if (o->Column() >= 0 && o->Column() < ColCount()) SetCells(o->Column(), 0, o->Caption());
        }
    } catch (const Exception&) {
    }
}

void TQCLCustStringGrid::DimensionsChanged(Integer OldColCount, Integer OldRowCount) {
    TQVclStringGrid::DimensionsChanged(OldColCount, OldRowCount);
    if (RowCount() > 0) SetRowHeights(0, fDefaultHeaderHeight);
    if (QCLCustomStyleActive() && fVisibleCursor && ColCount() > 0) SetColWidths(0, 0);
}

void TQCLCustStringGrid::MoveTo(Integer ACol, Integer ARow) {
    // Positions inside the fixed area move to the first data cell, so column 0 with one fixed
    // column becomes 1. Positions past the end are ignored without a move.
    ACol = std::max(ACol, FixedCols());
    ARow = std::max(ARow, FixedRows());
    if (ACol >= ColCount() || ARow >= RowCount()) return;
    // the cell's and the view's handlers may free the grid
    const TSurvival self(this);
    if (!CellMayBecomeCurrent(ACol, ARow) || !self) return;
    SetCol(ACol);
    if (!self) return;
    SetRow(ARow);
    if (self) ClampToView(TGridCoord{ACol, ARow});
}

// A cell's object goes with its text wherever the row goes.
void TQCLCustStringGrid::CopyRowCells(Integer AFrom, Integer ATo) {
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, ATo, GetCells(c, AFrom));
        SetObjects(c, ATo, GetObjects(c, AFrom));
    }
}

void TQCLCustStringGrid::ClearRowCells(Integer ARow) {
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, ARow, String());
        SetObjects(c, ARow, nullptr);
    }
}

void TQCLCustStringGrid::InsertRow(Integer AIndex, TStrings* AStrings) {
    SetRowCount(RowCount() + 1);
    const Integer last = RowCount() - 1;
    // An index outside the old rows appends. Otherwise rows shift from the bottom up, so none is
    // overwritten before it is copied: with 5 rows and AIndex 2, row 4 goes to 5, 3 to 4 and 2 to
    // 3. Row 2 still holds its old content then, hence the clearing.
    if (AIndex < 0 || AIndex >= last) AIndex = last;
    else
        for (Integer r = last; r > AIndex; --r) CopyRowCells(r - 1, r);
    ClearRowCells(AIndex);
    if (AStrings) GetRows(AIndex)->Assign(AStrings);
}

void TQCLCustStringGrid::DeleteRow(Integer ARow) {
    QX_ASSERT(ARow >= 0);
    if (ARow >= RowCount()) return;
    // Shifts from the top down, the reverse of InsertRow. The last row is cleared before the count
    // drops, so no text or object stays behind in it. ARow counts the fixed rows too.
    for (Integer r = ARow; r < RowCount() - 1; ++r) CopyRowCells(r + 1, r);
    ClearRowCells(RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

TStrings* TQCLCustStringGrid::SelRow() {
    // The list belongs to the grid and is refilled on every call, so the caller must neither free
    // it nor expect an earlier result to last. Without a current row it is empty.
    fSelRow->Clear();
    if (Row() >= 0 && Row() < RowCount())
        for (Integer c = 0; c < ColCount(); ++c) fSelRow->Add(GetCells(c, Row()));
    return fSelRow.get();
}

// ---- sorting -------------------------------------------------------------------------------------------------------
namespace {
String WithoutThousands(String s) {
    const Char sep = FormatSettings.ThousandSeparator;
    if (sep) s.erase(std::remove(s.begin(), s.end(), sep), s.end());
    return s;
}

bool AsNumber(const String& s, Extended& v) { return !s.empty() && TryStrToFloat(WithoutThousands(s), v, FormatSettings); }

bool AsDateTime(const String& s, TDateTime& v) { return !s.empty() && CFxDateTime::TryStrToDateTime(s, v); }

// One sort level: the column, its type and its direction.
struct TLevel {
    Integer Col;
    TQCLStringGridSortType Type;
    bool Descending;
};

Integer CompareCells(const String& a, const String& b, TQCLStringGridSortType type) {
    // Numbers and dates compare by value, so 9 comes before 10, while as text "10" comes before
    // "9". gsAutomatic would fall through to the text comparison, so the type has to be settled
    // before sorting.
    switch (type) {
    case gsNumeric: {
        Extended x, y;
        if (!AsNumber(a, x) || !AsNumber(b, y)) return 0;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case gsDateTime: {
        TDateTime x, y;
        if (!AsDateTime(a, x) || !AsDateTime(b, y)) return 0;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: return a < b ? -1 : a > b ? 1 : 0;
    }
}
} // namespace

TQCLStringGridSortType TQCLCustStringGrid::DetectSortType(Integer ACol) {
    bool numeric = true, dateTime = true;
    // One cell that fails to convert, an empty one included, rules a type out for the whole
    // column: "1", "2.5" and "" give gsString. Numeric wins when both types fit, and the loop
    // stops once both are ruled out.
    for (Integer r = FixedRows(); r < RowCount() && (numeric || dateTime); ++r) {
        const String s = GetCells(ACol, r);
        Extended x;
        TDateTime d;
        if (numeric && !AsNumber(s, x)) numeric = false;
        if (dateTime && !AsDateTime(s, d)) dateTime = false;
    }
    return numeric ? gsNumeric : dateTime ? gsDateTime : gsString;
}

void TQCLCustStringGrid::SortByOptions() {
    // Fewer than two data rows need no sorting: one fixed row and RowCount 2 give 1 + 1 >= 2. An
    // open editor also blocks the sort.
    if (EditorMode() || FixedRows() + 1 >= RowCount()) return;
    bool any = false;
    // Every column that has options, whatever its number; reading them creates none.
    for (Integer i = 0; i < fColumnsOptions->Count(); ++i) {
        TQCLColumnOptions* o = fColumnsOptions->Items(i);
        if (o->OrderSorted() < 0) continue;
        // The detected type replaces gsAutomatic in the options, so later sorts of this column do
        // not detect it again.
        if (o->SortType() == gsAutomatic) o->SetSortType(DetectSortType(o->Column()));
        any = true;
    }
    if (any) SortRows();
}

void TQCLCustStringGrid::SortRows() {
    // The levels in order; the first missing one ends them.
    std::vector<TLevel> levels;
    for (Integer l = 0;; ++l) {
        TQCLColumnOptions* o = fColumnsOptions->GetColumnOptionsSort(l);
        if (!o) break;
        levels.push_back({o->Column(), o->SortType(), o->SortDirection() == sdDescending});
    }
    fSortedList.clear();
    std::vector<std::vector<String>> cells;
    for (Integer r = FixedRows(); r < RowCount(); ++r) {
        std::vector<String> row;
        // Upper-cased copies make the text comparison ignore case and are made once per cell, not
        // at each comparison. cells[k] belongs to grid row FixedRows() + k.
        for (Integer c = 0; c < ColCount(); ++c) row.push_back(AnsiUpperCase(GetCells(c, r)));
        cells.push_back(std::move(row));
        fSortedList.push_back({String(), r});
    }
    auto less = [&](const TQCLSortedEntry& a, const TQCLSortedEntry& b) {
        const auto& ra = cells[size_t(a.Index - FixedRows())];
        const auto& rb = cells[size_t(b.Index - FixedRows())];
        for (const TLevel& l : levels) {
            // A level whose column lies outside the grid is skipped, as it would index past the
            // row's cells.
            if (l.Col < 0 || l.Col >= ColCount()) continue;
            Integer r = CompareCells(ra[size_t(l.Col)], rb[size_t(l.Col)], l.Type);
            if (l.Descending) r = -r;
            if (r) return r < 0;
        }
        return false;
    };
    // A merge sort: it stays within the list even where cells that do not convert compare equal to
    // everything (such a comparison is no strict ordering, which the library's sorts may not survive).
    std::vector<TQCLSortedEntry> work(fSortedList.size());
    // Sorted runs double in length with each pass: 30, 10, 20 becomes 10, 30, 20 after width 1 and
    // 10, 20, 30 after width 2. The right-hand entry is taken only when it is strictly less, so
    // equal entries keep their order. Each pass fills work completely, which the swap relies on.
    for (size_t width = 1; width < fSortedList.size(); width *= 2) {
        for (size_t lo = 0; lo < fSortedList.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, fSortedList.size()), hi = std::min(lo + 2 * width, fSortedList.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) work[k++] = less(fSortedList[j], fSortedList[i]) ? fSortedList[j++] : fSortedList[i++];
            while (i < mid) work[k++] = fSortedList[i++];
            while (j < hi) work[k++] = fSortedList[j++];
        }
        fSortedList.swap(work);
    }
    // The rows in the new order (original texts, not the upper-cased ones).
    // The cells' objects go with their texts.
    std::vector<std::vector<std::pair<String, TObject*>>> rows;
    // All rows are read before any is written back, because writing in place would destroy texts
    // still to be read. newCurrent follows the current row: if row 4 is sorted to the top below
    // one fixed row, it becomes 1 + 0 = 1.
    Integer newCurrent = Row();
    for (size_t i = 0; i < fSortedList.size(); ++i) {
        std::vector<std::pair<String, TObject*>> row;
        for (Integer c = 0; c < ColCount(); ++c)
            row.emplace_back(GetCells(c, fSortedList[i].Index), GetObjects(c, fSortedList[i].Index));
        rows.push_back(std::move(row));
        if (fSortedList[i].Index == Row()) newCurrent = FixedRows() + Integer(i);
    }
    BeginUpdate();
    for (size_t i = 0; i < rows.size(); ++i)
        for (Integer c = 0; c < ColCount(); ++c) {
            SetCells(c, FixedRows() + Integer(i), rows[i][size_t(c)].first);
            SetObjects(c, FixedRows() + Integer(i), rows[i][size_t(c)].second);
        }
    EndUpdate();
    fSortedList.clear();
    const TSurvival self(this);
    MoveTo(Col(), newCurrent);
    if (self) Invalidate();
}

void TQCLCustStringGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the sort's handlers, and those of the cell it moves to, may free the grid
    const TSurvival self(this);
    // Tested before the inherited MouseUp at the end. gsNormal keeps a release that ends a column
    // sizing from sorting.
    if (fClickSort && Focused() && GridState() == gsNormal && FixedRows() > 0 && Button == mbLeft) {
        const TGridCoord cell = MouseCoord(X, Y);
        if (cell.Y >= 0 && cell.Y < FixedRows() && cell.X >= 0 && cell.X < ColCount()) {
            TQCLColumnOptions* o = fColumnsOptions->GetColumnOptions(cell.X);
            if (o->EnableSort()) {
                // Only a click on the column already leading the sort turns its direction; another
                // column starts with its stored one. Clearing all orders then leaves the clicked
                // column as the single level.
                if (o->OrderSorted() == 0)
                    o->SetSortDirection(o->SortDirection() == sdAscending ? sdDescending : sdAscending);
                fColumnsOptions->ClearOrderSort();
                o->SetOrderSorted(0);
                // Called with the new order set but before the sort, so a handler can still change
                // the options, for example add further levels. The pointer o is not used after it.
                OnClickSort(this, cell.X, cell.Y);
                if (!self) return;
                const Integer saved = Screen()->Cursor();
                Screen()->SetCursor(-11); // crHourGlass
                try {
                    SortByOptions();
                } catch (...) {
                    Screen()->SetCursor(saved);
                    throw;
                }
                // The cursor belongs to Screen, so it is restored before the survival check, even
                // when the grid is gone.
                Screen()->SetCursor(saved);
                if (!self) return;
                InvalidateRow(0);
            }
        }
    }
    TQVclStringGrid::MouseUp(Button, Shift, X, Y);
}

void TQCLCustStringGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    // the OnMouseMove may free the grid
    const TSurvival self(this);
    TQVclStringGrid::MouseMove(Shift, X, Y);
    if (!self || FixedRows() <= 0) return;
    TGridCoord cell = MouseCoord(X, Y);
    // Only header cells are tracked. Elsewhere the cell counts as -1, -1, so moving among data
    // cells compares equal and repaints nothing.
    if (cell.Y < 0 || cell.Y >= FixedRows()) cell = TGridCoord{-1, -1};
    if (cell == fMouseCell) return;
    if (fMouseCell.X >= 0) InvalidateOneCell(fMouseCell.X, fMouseCell.Y);
    fMouseCell = cell;
    if (cell.X >= 0) InvalidateOneCell(cell.X, cell.Y);
}

void TQCLCustStringGrid::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_MOUSELEAVE && fMouseCell.X >= 0) {
        const TGridCoord old = fMouseCell;
        fMouseCell = TGridCoord{-1, -1};
        InvalidateOneCell(old.X, old.Y);
    }
    TQVclStringGrid::Dispatch(Message);
}

bool TQCLCustStringGrid::CellMayBecomeCurrent(Integer ACol, Integer ARow) {
    const Integer oldRow = Row();
    const TSurvival self(this);
    const bool ok = TQVclStringGrid::CellMayBecomeCurrent(ACol, ARow);
    if (!self) return false;
    if (ok && QCLCustomStyleActive() && ARow != oldRow) {
        InvalidateRow(ARow);
        if (oldRow >= 0 && oldRow < RowCount()) InvalidateRow(oldRow);
    }
    return ok;
}

// ---- resizing ------------------------------------------------------------------------------------------------------
void TQCLCustStringGrid::Resize() {
    // the OnResize may free the grid
    const TSurvival self(this);
    TQVclStringGrid::Resize();
    if (self) static_cast<void>(ResizeColumns()); // the grid goes no further here
}

bool TQCLCustStringGrid::ResizeColumns() {
    if (!fResizeCol) return true;
    // One pixel per column is set aside, then the columns without EnableResize are taken off.
    // Client width 504 with 4 columns leaves 500, and a column of 100 that may not resize leaves
    // 400; the others, 100, 100 and 200 wide, give s = 400. With fResizeSpace 4 the factor is 396
    // / 400 = 0.99, and the new widths are 99, 99 and 198.
    Integer w = ClientWidth() - ColCount();
    Integer s = 0;
    for (Integer c = 0; c < ColCount(); ++c) {
        bool resizable = false;
        for (Integer i = 0; i < fColumnsOptions->Count(); ++i)
            if (fColumnsOptions->Items(i)->Column() == c && fColumnsOptions->Items(i)->EnableResize()) resizable = true;
        if (resizable) s += GetColWidths(c);
        else w -= GetColWidths(c);
    }
    if (s == 0) return true;
    const double factor = double(w - fResizeSpace) / s;
    // each new width moves the editor or hides it, whose exit may free the grid; so may the top-left handler
    const TSurvival self(this);
    for (Integer i = 0; i < fColumnsOptions->Count(); ++i) {
        TQCLColumnOptions* o = fColumnsOptions->Items(i);
        if (!o->EnableResize() || o->Column() < 0 || o->Column() >= ColCount()) continue;
        const double exact = factor * GetColWidths(o->Column());
        // Rounded to the nearest, halves to even.
        Integer width = Integer(std::nearbyint(exact));
        // MinResize wins over the computed width, so the columns can add up to more than the
        // client width. It also raises the negative widths that result when the other columns
        // leave no room.
        SetColWidths(o->Column(), std::max(width, o->MinResize()));
        if (!self) return false;
    }
    NotifyTopLeftChanged();
    if (!self) return false;
    if (Options().Contains(goRowSelect)) {
        SetOptions(Options() - TGridOptions{goRowSelect});
        if (!self) return false;
        SetOptions(Options() + TGridOptions{goRowSelect});
    }
    return static_cast<bool>(self);
}

// ---- painting ------------------------------------------------------------------------------------------------------
TColor TQCLCustStringGrid::GetLineColor() { return Named(u"zcl_GridLineColor", TQVclStringGrid::GetLineColor()); }
TColor TQCLCustStringGrid::GetCellColor() {
    return Named(u"zcl_GridBackgroundColor", TQVclStringGrid::GetCellColor());
}
TColor TQCLCustStringGrid::GetFixedLineColor() {
    return Named(u"zcl_GridFixedBorderColor", TQVclStringGrid::GetFixedLineColor());
}
TColor TQCLCustStringGrid::GetFixedCellColor() {
    return Named(u"zcl_GridFixedColor", TQVclStringGrid::GetFixedCellColor());
}
TColor TQCLCustStringGrid::GetFocusFrameColor() {
    return Named(Focused() ? u"zcl_ActiveFrameAroundRecordHavingFocus" : u"zcl_InactiveFrameAroundRecordHavingFocus",
                 clHighlight);
}
bool TQCLCustStringGrid::CanDrawFocusFrame() { return QCLCustomStyleActive(); }

void TQCLCustStringGrid::DrawStandartText(const TRect& ARect, const String& AText, TQVclAlignHoriz AHorizontalAlignment) {
    TCanvas* c = Canvas();
    // The height is measured on "Wy", a tall letter and one with a descender, so texts sit at the
    // same height whatever letters they hold.
    const Integer h = c->TextHeight(u"Wy");
    const Integer w = AText.empty() ? 0 : c->TextWidth(AText);
    // In a cell from 0 to 100 a text of 40 starts at 2, 58 or 30 for left, right and middle. When
    // right-aligned or centred, a text wider than the cell starts left of it, and TextRect clips
    // it.
    Integer x = ARect.Left + 2;
    if (AHorizontalAlignment == ahRight) x = ARect.Right - 2 - w;
    else if (AHorizontalAlignment == ahMiddle) x = ARect.Left + (ARect.Width() - w) / 2;
    c->Brush()->SetStyle(bsClear);
    c->TextRect(ARect, x, ARect.Top + (ARect.Height() - h) / 2, AText);
    c->Brush()->SetStyle(bsSolid);
}

void TQCLCustStringGrid::DrawStandartHeaderText(const TRect& ARect, TAlignment AAlignment, const String& AText) {
    TCanvas* c = Canvas();
    c->FillRect(ARect);
    // A left-aligned text is indented by 4 pixels below. DrawCell counts the same 4 when it places
    // the sort marker, so both must change together.
    TRect r = ARect;
    Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (AAlignment == taRightJustify) flags |= DT_RIGHT;
    else if (AAlignment == taCenter) flags |= DT_CENTER;
    else r.Left += 4;
    c->Brush()->SetStyle(bsClear);
    DrawText(c->Handle(), AText, r, flags);
    c->Brush()->SetStyle(bsSolid);
}

void TQCLCustStringGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    if (!DefaultDrawing()) {
        TQVclStringGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    TCanvas* c = Canvas();
    const bool styled = QCLCustomStyleActive();
    const bool focused = Focused();
    const String text = GetCells(ACol, ARow);
    if (ARow < FixedRows()) {
        TQCLColumnOptions* o = nullptr;
        for (Integer i = 0; i < fColumnsOptions->Count(); ++i)
            if (fColumnsOptions->Items(i)->Column() == ACol) o = fColumnsOptions->Items(i);
        const bool sorted = o && o->OrderSorted() >= 0;
        TColor font = Named(sorted ? u"zcl_SortingColumnTitleFont" : u"zcl_StyleFontColor", clWindowText);
        // System colour constants are negative as a TColor and are replaced by plain black here.
        // clWindowText, the fallback above, is one of them, so without a custom style the header
        // text is black.
        if (font < 0) font = clBlack;
        c->Font()->Assign(Font());
        c->Font()->SetColor(font);
        c->Brush()->SetColor(Named(sorted ? u"zcl_SortingColumnTitleBack" : u"zcl_BlankColor", FixedColor()));
        TRect textRect = ARect;
        textRect.Right -= 10;
        // In the header the handler gets the canvas with font and brush set but the cell not yet
        // filled; data cells are filled before their handler runs.
        if (OnDrawCell) {
            OnDrawCell(this, ACol, ARow, ARect, AState);
            return;
        }
        if (ARow == 0 && FixedCols() > 0 && fClickSort && o && o->EnableSort()) {
            TQVclAlignHoriz align = ahLeft;
            // the handler may free the grid, and its canvas with it
            const TSurvival self(this);
            OnAlignHoriz(this, ACol, ARow, align);
            if (!self) return;
            const TAlignment a = align == ahRight ? taRightJustify : align == ahMiddle ? taCenter : taLeftJustify;
            // The text keeps clear of the 10 pixels at the right, where a right-aligned text's marker goes.
            c->FillRect(ARect);
            DrawStandartHeaderText(textRect, a, text);
            const TSortMarker marker = !sorted                                 ? smNone
                                       : o->SortDirection() == sdDescending ? smDown
                                                                            : smUp;
            const Integer w = text.empty() ? 0 : c->TextWidth(text);
            // The marker starts where the text ends. In a cell from 0 to 100 textRect ends at 90,
            // and a text of 30 gives 34 left, 60 centred and 90 right. The limit below keeps the
            // 10-pixel marker inside the cell when a long text is shortened.
            Integer right = a == taRightJustify ? textRect.Right
                            : a == taCenter     ? textRect.Left + (textRect.Width() + w) / 2
                                                : textRect.Left + 4 + w;
            right = std::min(right, textRect.Right);
            fPainter->DrawSortMarker(marker, TRect(right, ARect.Top, right + 10, ARect.Bottom), c);
        } else {
            // The whole cell takes the header's colour; the text keeps clear of the marker's place.
            c->FillRect(ARect);
            DrawStandartHeaderText(textRect, taLeftJustify, text);
        }
        return;
    }
    // Data cells.
    c->Font()->Assign(Font());
    const bool current = ARow == Row();
    TColor back = Color();
    if (styled) back = Named(focused ? u"zcl_InactiveRecordHavingFocusBack" : u"zcl_InactiveRecordWithoutFocusBack", back);
    if (AState.Contains(gdSelected) && styled) {
        back = Named(focused ? u"zcl_ActiveRecordHavingFocusBack" : u"zcl_ActiveRecordWithoutFocusBack", clHighlight);
        c->Font()->SetColor(
            Named(focused ? u"zcl_ActiveRecordHavingFocusFont" : u"zcl_ActiveRecordWithoutFocusFont", clHighlightText));
    } else if (AState.Contains(gdSelected)) {
        back = clHighlight;
        c->Font()->SetColor(clHighlightText);
    }
    // Drawn instead of the cell's text and before OnDrawCell, so the handler is not asked for this
    // cell.
    if (fVisibleCursor && ACol == 0 && current) {
        const TColor active = Named(focused ? u"zcl_ActiveRecordHavingFocusBack" : u"zcl_ActiveRecordWithoutFocusBack",
                                    FixedColor());
        FillRectColor(c->Handle(), ARect, styled ? active : FixedColor());
        c->Pen()->SetColor(styled ? Named(u"zcl_ActiveRecordHavingFocusFont", clWindowText) : clWindowText);
        const Integer x = ARect.Left + ARect.Width() / 2 - 2, y = (ARect.Top + ARect.Bottom) / 2;
        // LineTo leaves out its end point, so the five columns are 9, 7, 5, 3 and 1 pixels high: a
        // triangle pointing right.
        for (Integer n = 0; n < 5; ++n) {
            c->MoveTo(x + n, y - 4 + n);
            c->LineTo(x + n, y + 5 - n);
        }
        return;
    }
    c->Brush()->SetColor(back);
    c->FillRect(ARect);
    if (OnDrawCell) {
        OnDrawCell(this, ACol, ARow, ARect, AState);
        return;
    }
    TRect r = ARect;
    // Level is added as pixels, indenting the text inside the background already filled.
    for (Integer i = 0; i < fColumnsOptions->Count(); ++i)
        if (fColumnsOptions->Items(i)->Column() == ACol) r.Left += fColumnsOptions->Items(i)->ColOptions()->Level;
    const TAlignment a = GetCellAlignments(ACol, ARow);
    DrawStandartText(r, text, a == taRightJustify ? ahRight : a == taCenter ? ahMiddle : ahLeft);
}

// ---- registration --------------------------------------------------------------------------------------------------
namespace {
Integer gStringGridInitCount = 0;
}

void InitializeQCLStringGrid() {
    // Calls are counted: the first one registers, and the Finalize call that brings the count back
    // to 0 removes the style hook.
    if (gStringGridInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLStringGrid, TQCLScrollingStyleHook>();
    RegisterClass<TQCLStringGrid>();
}

void FinalizeQCLStringGrid() {
    if (gStringGridInitCount == 0 || --gStringGridInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLStringGrid, TQCLScrollingStyleHook>();
}
