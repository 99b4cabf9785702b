/*
 * Paints a data grid's rows in colours chosen by record state and adds marking, wheel and tracing
 * behaviour to the base grid. While a cell is drawn, CellIsHighlighted lets the cell helper set
 * brush, pen and font, offers them to the cell events, and PaintCellHighlight then fills with that
 * brush. Row numbers come in two kinds: grid rows count the titles, data rows are grid rows less
 * TitleOffset(). Application handlers may free the grid during a call, so a TSurvival is tested
 * before members are touched again. Messages pass through WndProc, which logs them on demand, to
 * HandleMessage.
 */
#include "grids/uQCLDBGrid.h"

#include "grids/uGridsStartup.h"

#include "controls/iImageListACe.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLImageList.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StyleHooks.h"

#include <map>
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uLogs.h"

namespace {
// The order is fixed by the getters of TQxDBGridColors, which read fColors by index: entry 3 must
// stay the marked row of an unfocused grid. ReadColors appends "Font" or "Back" to form the full
// style name.
const char16_t* const cColorNames[7] = {
    u"zcl_ActiveSelectedRecordHavingFocus",   u"zcl_InactiveSelectedRecordHavingFocus",
    u"zcl_ActiveRecordHavingFocus",           u"zcl_InactiveSelectedRecordWithoutFocus",
    u"zcl_InactiveRecordHavingFocus",         u"zcl_ActiveSelectedRecordWithoutFocus",
    u"zcl_ActiveRecordWithoutFocus"};

TColor StyleColor(const char16_t* AName) {
    // Without a style manager the answer is clNone, so callers get no real colour from here.
    IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
    return s ? TColor(s->GetZELVORColor(AName)) : clNone;
}
}  // namespace

bool QCLGridCustomStyle() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Enabled() && !s->IsSystemStyle();
}

// ---- colours ------------------------------------------------------------------------------------------------------
void TQxDBGridColors::ReadColors(IQxZelvorStyleManagerACe* AStyleManager, const char16_t* ASuffix) {
    if (!AStyleManager) {
        // without the style manager the grid keeps the system's colours: the current row of a focused grid
        // highlighted, the others readable (black on black is what no colours at all would give)
        const bool back = String(ASuffix) == u"Back";
        // For "Back" this table is used as it stands. For "Font", entries 0 and 2 are clHighlight
        // and so turn into clHighlightText, while the other five become clWindowText.
        static const TColor cBack[7] = {clHighlight, clBtnFace, clHighlight, clBtnFace, clWindow, clBtnFace, clBtnFace};
        for (int i = 0; i < 7; ++i)
            fColors[i] = back ? cBack[i] : (cBack[i] == clHighlight ? clHighlightText : clWindowText);
        return;
    }
    for (int i = 0; i < 7; ++i) fColors[i] = TColor(AStyleManager->GetZELVORColor(String(cColorNames[i]) + ASuffix));
}

void TQxDBGridFontColors::Init(IQxZelvorStyleManagerACe* AStyleManager) { ReadColors(AStyleManager, u"Font"); }
void TQxDBGridBackgroundColors::Init(IQxZelvorStyleManagerACe* AStyleManager) { ReadColors(AStyleManager, u"Back"); }

// ---- cell ---------------------------------------------------------------------------------------------------------
TQCLDBGrid::TQCLCell::TQCLCell(TQCLDBGrid* AGrid)
    : fGrid(AGrid), fFontColors(new TQxDBGridFontColors()), fBackgroundColors(new TQxDBGridBackgroundColors()) {}

TQCLDBGrid::TQCLCell::~TQCLCell() = default;

void TQCLDBGrid::TQCLCell::EnsureColors() {
    // Colours are looked up once for each cell object, and nothing here clears the flag. A cell
    // made anew through RecreateCell starts with the flag off and reads them again.
    if (fColorsInitialized) return;
    fColorsInitialized = true;
    IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
    fFontColors->Init(s.get());
    fBackgroundColors->Init(s.get());
}

TQxDBGridFontColors* TQCLDBGrid::TQCLCell::FontColors() {
    EnsureColors();
    return fFontColors.get();
}

TQxDBGridBackgroundColors* TQCLDBGrid::TQCLCell::BackgroundColors() {
    EnsureColors();
    return fBackgroundColors.get();
}

TCanvas* TQCLDBGrid::TQCLCell::Canvas() const { return fGrid->GridCanvas(); }
TGridDataLink* TQCLDBGrid::TQCLCell::DataLink() const { return fGrid->DataLink(); }
bool TQCLDBGrid::TQCLCell::GridFocused() const { return fGrid->Focused(); }

void TQCLDBGrid::TQCLCell::DoGetBtnParams(TField* AField, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                                          bool AIsDown) {
    fGrid->OnGetBtnParams(this, AField, AFont, ABackground, ASortMarker, AIsDown);
}

// Turns focus, current row and mark into one of the seven colours; font and background share this
// path so that they stay a matching pair. For example, a current but unmarked row gives
// ActiveRecordHavingFocus in a focused grid and ActiveRecordWithoutFocus otherwise.
TColor TQCLDBGrid::TQCLCell::Pick(TQxDBGridColors* C, bool AActual, bool ASelected, bool AIsBackground) {
    const bool focused = GridFocused();
    // Greying of a read-only grid is done here only without a custom style; under one,
    // GetInternalColor supplies the grey instead.
    const bool grey = fGrid->GreyIfReadOnly() && fGrid->ReadOnly() && !QCLGridCustomStyle();
    if (focused) {
        if (ASelected && AActual) return C->ActiveSelectedRecordHavingFocus();
        if (ASelected) {
            if (AIsBackground) {
                // Under the system style, a marked row that is not current gets the unfocused
                // background even in a focused grid. Its font still comes from the focused entry,
                // because this branch is for backgrounds only.
                TCustomStyleServices* s = StyleServices();
                if (s && s->IsSystemStyle()) return C->InactiveSelectedRecordWithoutFocus();
            }
            return C->InactiveSelectedRecordHavingFocus();
        }
        if (AActual) return C->ActiveRecordHavingFocus();
    } else {
        if (ASelected && AActual) return C->ActiveSelectedRecordWithoutFocus();
        if (ASelected) return C->InactiveSelectedRecordWithoutFocus();
        if (AActual) return C->ActiveRecordWithoutFocus();
    }
    // Reached only by rows that are neither current nor marked. InactiveRecordHavingFocus serves
    // them with or without focus, as the set has no separate entry for the unfocused case.
    return grey ? C->InactiveSelectedRecordWithoutFocus() : C->InactiveRecordHavingFocus();
}

TColor TQCLDBGrid::TQCLCell::GetHighlightBackgroundColor(bool mRowIsActual, bool mRowIsSelected) {
    return Pick(BackgroundColors(), mRowIsActual, mRowIsSelected, true);
}

TColor TQCLDBGrid::TQCLCell::GetHighlightFontColor(bool mRowIsActual, bool mRowIsSelected) {
    return Pick(FontColors(), mRowIsActual, mRowIsSelected, false);
}

void TQCLDBGrid::TQCLCell::Highlight(Integer, Integer ADataRow) {
    TGridDataLink* link = DataLink();
    if (!link->Active()) return;
    // Row() counts the title row and ADataRow does not: with a title offset of 1 and Row() at 3,
    // data row 2 is the current one.
    const bool actual = ADataRow == fGrid->Row() - fGrid->TitleOffset();
    const bool selected = ADataRow >= 0 && fGrid->IsRowSelected(ADataRow);
    TCanvas* c = Canvas();
    c->Brush()->SetColor(GetHighlightBackgroundColor(actual, selected));
    // The pen carries the font colour, and the next line copies it from the pen to the font, so
    // the two always agree after this call.
    c->Pen()->SetColor(GetHighlightFontColor(actual, selected));
    c->Font()->SetColor(c->Pen()->Color());
}

// ---- grid ---------------------------------------------------------------------------------------------------------
void TQCLDBGridColumns::Update(TCollectionItem* Item) {
    // the layout runs the grid's handlers, which may free the grid and these columns with it; while the columns
    // are updated it waits for the end of the update, so that no handler refuses a change half made
    const TSurvival alive(this);
    TDBGridColumns::Update(Item);
    // A null Item means that the collection as a whole changed. A change of one column, or one
    // made during loading or inside an open update, does not start a layout here.
    if (alive && UpdateCount() == 0 && Grid() && !Grid()->IsLoading() && !Item) Grid()->LayoutChanged();
}

void TQCLDBGrid::ColumnLeft(const TCollectionItem* AColumn) {
    TQVclCustomDBGrid::ColumnLeft(AColumn);
    // fPressedCol does not own its column, so it is cleared when that column leaves and cannot
    // point at a freed object.
    if (fPressedCol == AColumn) fPressedCol = nullptr;
}

TDBGridColumns* TQCLDBGrid::CreateColumns() {
    return new TQCLDBGridColumns(this, [](TCollection* c) -> TColumn* { return new TColumn(c); });
}

TQCLDBGrid::TQCLDBGrid(TComponent* AOwner) : TQVclCustomDBGrid(AOwner) {
    // While the base constructor ran, virtual calls could not yet reach this class's
    // CreateColumns. The columns are therefore made again here, where the override is in force.
    RecreateColumns();
    // this grid's own cell: a derived grid makes its own once it is constructed (RecreateCell)
    fCell.reset(TQCLDBGrid::CreateCell());
    fRowHighlight = true;
    // The base's options are read and written directly, which leaves the multi-select flag and its
    // list of marks out of the change.
    TDBGridOptions o = TQVclCustomDBGrid::Options();
    o.Exclude(dgEditing);
    o.Include(dgRowSelect);
    o.Include(dgAlwaysShowSelection);
    TQVclCustomDBGrid::SetOptions(o);
    // the framework's grids sit in panels that draw the frame
    SetBorderStyle(bsNone);
}

TQCLDBGrid::~TQCLDBGrid() = default;

TQCLDBGrid::TQCLCell* TQCLDBGrid::CreateCell() { return new TQCLCell(this); }

TDBGridOptions TQCLDBGrid::Options() const {
    TDBGridOptions o = TQVclCustomDBGrid::Options();
    if (fMultiSelect) o.Include(dgMultiSelect);
    return o;
}

// Splits the set in two: dgMultiSelect goes to fMultiSelect and the rest to the base, and
// Options() joins them again. A set passed without dgMultiSelect therefore switches
// multi-selection off and drops the marks.
void TQCLDBGrid::SetOptions(TDBGridOptions Value) {
    const bool multi = Value.Contains(dgMultiSelect);
    Value.Exclude(dgMultiSelect);
    TQVclCustomDBGrid::SetOptions(Value);
    DoSetMultiSelect(multi);
}

void TQCLDBGrid::DoSetMultiSelect(bool Value) {
    // The early return keeps the marks when multi-selection is set to the value it already has.
    // Only switching it off clears them.
    if (fMultiSelect == Value) return;
    fMultiSelect = Value;
    // the marks dropped tell the list's handler, which may free the grid
    const TSurvival self(this);
    if (!Value) SelectedRows()->Clear();
    if (self) Invalidate();
}

void TQCLDBGrid::SetTitleButtons(bool Value) {
    fTitleButtons = Value;
    Invalidate();
    // Options() includes the multi-select flag, so this round trip keeps it. Passing the base's
    // options instead would switch multi-selection off and clear the marks.
    SetOptions(Options());
}

// Sets the height of the data rows and makes the title row, row 0, two pixels higher: 25 gives a
// title of 27. An unchanged value and any call at design time are ignored. Once a window handle
// exists, the grid is sent a WM_SIZE with its present client size, height in the high word and
// width in the low one, so that it goes through its resize handling with the new heights.
void TQCLDBGrid::SetRowsHeight(Integer Value) {
    if (Designing() || Value == DefaultRowHeight()) return;
    SetDefaultRowHeight(Value);
    if (TQVclCustomDBGrid::Options().Contains(dgTitles) && RowCount() > 0) SetRowHeights(0, Value + 2);
    if (HandleAllocated())
        Perform(WM_SIZE, 0, LPARAM((ClientHeight() & 0xFFFF) << 16 | (ClientWidth() & 0xFFFF)));
}

void TQCLDBGrid::Loaded() {
    TQVclCustomDBGrid::Loaded();
    // The setter of SuppressIndicatorColumn only stores the flag; it is applied here, after the
    // properties have been read. It overrides whatever the loaded Options said about dgIndicator.
    TDBGridOptions o = TQVclCustomDBGrid::Options();
    if (fSuppressIndicatorColumn) o.Exclude(dgIndicator);
    else o.Include(dgIndicator);
    TQVclCustomDBGrid::SetOptions(o);
}

// Where the scrolled rows begin: the fixed rows with their grid lines.
Integer TQCLDBGrid::FixedRowsHeight() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    return info.Vert.FixedBoundary;
}

Integer TQCLDBGrid::SelCount() { return fMultiSelect && DataLink()->Active() ? SelectedRows()->Count() : 0; }

bool TQCLDBGrid::ActiveRowSelected() {
    return fMultiSelect && DataLink()->Active() && SelectedRows()->CurrentRowSelected();
}

// Finds a record and then scrolls so that records after it come into view. With 20 visible rows
// and APosition 5 it moves 15 records on and 15 back, ending on the found record. Returns false,
// without moving, when there is no dataset or field.
bool TQCLDBGrid::Locate(TField* AField, const Variant& AValue, Integer APosition) {
    TDataSet* ds = DataLink()->DataSet();
    if (!ds || !AField) return false;
    if (!ds->Locate(AField->FieldName(), AValue, 0)) return false;
    // MoveBy returns the distance really covered. With only 4 records left it gives 4, and going
    // back by 4 rather than 15 lands on the found record.
    const Integer moved = ds->MoveBy(VisibleRowCount() - APosition);
    ds->MoveBy(-moved);
    return true;
}

TColumn* TQCLDBGrid::GetColumnByGridCol(Integer AGridCol) {
    if (!DataLink()->Active()) return nullptr;
    // The indicator takes grid column 0. With it shown, grid column 3 is Columns item 2, and the
    // indicator itself becomes -1 and yields null, as does a point outside the cells.
    if (TQVclCustomDBGrid::Options().Contains(dgIndicator)) --AGridCol;
    if (AGridCol < 0 || AGridCol >= Columns()->Count()) return nullptr;
    return Columns()->Items(AGridCol);
}

// Does nothing by default, so the marker stays smNA and the title gets its unsorted colours. An
// override reports sorting by setting the marker.
void TQCLDBGrid::GetBtnParams(TColumn*, TFont*, TColor&, TSortMarker&, bool) {}

// Only one event runs for a cell: OnGetCellProps is called when OnGetCellParams has no handler.
// The first also learns whether the cell is highlighted.
void TQCLDBGrid::DoGetCellParams(TField* AField, TFont* AFont, TColor& ABackground, bool AHighlight) {
    if (!OnGetCellParams.Assigned() && !OnGetCellProps.Assigned()) return;
    const TColor savedBack = ABackground, savedFont = AFont->Color();
    // the handler may free the grid, and the canvas's font with it
    const TSurvival self(this);
    if (OnGetCellParams.Assigned()) OnGetCellParams(this, AField, AFont, ABackground, AHighlight);
    else OnGetCellProps(this, AField, AFont, ABackground);
    if (!self) return;
    // On a highlighted cell the handler's colours are taken back so that the record-state colour
    // stays visible. Its other font changes, such as bold, remain, and
    // fIgnoreRestoreHighlightColor lets the colours stand too.
    if (AHighlight && !fIgnoreRestoreHighlightColor) {
        ABackground = savedBack;
        AFont->SetColor(savedFont);
    }
}

// Every data row is painted in its record-state colour; the cell events may change it before the text is drawn.
bool TQCLDBGrid::CellIsHighlighted(Integer DataCol, Integer DataRow, const String&, TGridDrawState AState) {
    // The result tells the base to paint the cell through PaintCellHighlight, so it is true for
    // every data row and not just for highlighted ones. The local highlight flag is only passed on
    // to the cell events.
    if (!DataLink()->Active() || DataRow < 0) return false;
    fCell->Highlight(DataCol, DataRow);
    const TDBGridOptions o = TQVclCustomDBGrid::Options();
    bool highlight = AState.Contains(gdSelected) && (o.Contains(dgAlwaysShowSelection) || Focused());
    // Without dgRowSelect only one cell carries gdSelected. This test extends the highlight to
    // every cell of the current row.
    if (DataRow == Row() - TitleOffset() && !o.Contains(dgRowSelect) && fRowHighlight)
        highlight = o.Contains(dgAlwaysShowSelection) || Focused();
    if (IsRowSelected(DataRow)) highlight = true;
    if (DataCol >= 0 && DataCol < Columns()->Count()) {
        // The handler changes a copy of the brush colour, which is written back only if the grid
        // is still there.
        TColor back = GridCanvas()->Brush()->Color();
        const TSurvival self(this);
        DoGetCellParams(Columns()->Items(DataCol)->Field(), GridCanvas()->Font(), back, highlight);
        if (!self) return false;
        GridCanvas()->Brush()->SetColor(back);
    }
    return true;
}

// Relies on the brush colour left by CellIsHighlighted for the same cell, so no other drawing may
// change the brush in between.
void TQCLDBGrid::PaintCellHighlight(const TRect& ARect, TGridDrawState, Integer, Integer) {
    TCanvas* c = GridCanvas();
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ARect);
}

void TQCLDBGrid::DrawRowEdge(const TRect& ARect, Integer ARow, bool ALeft, Integer ALineWidth) {
    TCanvas* c = GridCanvas();
    TRect r = ARect;
    // The edge is stretched over the grid lines above and below it: with a line width of 1, a row
    // from 50 to 75 is filled from 49 to 76, leaving no gaps between rows.
    r.Top -= ALineWidth;
    r.Bottom += ALineWidth;
    const Integer dataRow = ARow - TitleOffset();
    TColor color = GetInternalColor();
    if (DataLink()->Active() && dataRow >= 0)
        color = fCell->GetHighlightBackgroundColor(ARow == Row(), IsRowSelected(dataRow));
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(color);
    c->FillRect(r);
    TRect blank = r;
    // The blank strip lies on the outer side: the first 5 pixels of a left edge, the last 5 of a
    // right one.
    if (ALeft) blank.Right = blank.Left + 5;
    else blank.Left = blank.Right - 5;
    c->Brush()->SetColor(StyleColor(u"zcl_BlankColor"));
    c->FillRect(blank);
}

TColor TQCLDBGrid::GetFocusFrameColor() {
    return StyleColor(Focused() ? u"zcl_ActiveFrameAroundRecordHavingFocus" : u"zcl_InactiveFrameAroundRecordHavingFocus");
}

TColor TQCLDBGrid::GetHighlightColor() {
    return fCell->GetHighlightBackgroundColor(true, ActiveRowSelected());
}

TColor TQCLDBGrid::GetLineColor() { return StyleColor(u"zcl_GridLineColor"); }
TColor TQCLDBGrid::GetCellColor() { return StyleColor(u"zcl_GridBackgroundColor"); }
TColor TQCLDBGrid::GetFixedLineColor() { return StyleColor(u"zcl_GridFixedBorderColor"); }
TColor TQCLDBGrid::GetFixedCellColor() { return StyleColor(u"zcl_GridFixedColor"); }

TColor TQCLDBGrid::GetInternalColor() {
    TColor c = TQVclCustomDBGrid::GetInternalColor();
    // The custom-style counterpart of the greying in Pick: a read-only grid takes the background
    // of a marked row without focus.
    if (GreyIfReadOnly() && ReadOnly() && QCLGridCustomStyle()) c = StyleColor(u"zcl_InactiveSelectedRecordWithoutFocusBack");
    return c;
}

TColor TQCLDBGrid::GetTitleFontColor(TColumn* Column) {
    TSortMarker m = smNA;
    TColor back = clNone;
    // Asked only for the sort marker: the background returned is dropped. The canvas's own font is
    // handed over, so an override that changes it changes the canvas.
    GetBtnParams(Column, GridCanvas()->Font(), back, m, false);
    return StyleColor(m == smDown || m == smUp ? u"zcl_SortingColumnTitleFont" : u"zcl_StyleFontColor");
}

TColor TQCLDBGrid::GetTitleBackColor(TColumn* Column) {
    TSortMarker m = smNA;
    TColor back = clNone;
    GetBtnParams(Column, GridCanvas()->Font(), back, m, false);
    return StyleColor(m == smDown || m == smUp ? u"zcl_SortingColumnTitleBack" : u"zcl_BlankColor");
}

void TQCLDBGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    // DrawIndicatorImage is given a rectangle but no row, so the row is noted here. It must be set
    // before the base draws the cell.
    fDrawCellRow = ARow;
    TQVclCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TQCLDBGrid::GetIndicatorKind(Integer ARow, TRect&, Integer& AKind) {
    if (QCLGridCustomStyle() && fMultiSelect && IsRowSelected(ARow - TitleOffset())) AKind = 3;
}

void TQCLDBGrid::DrawIndicatorImage(const TRect& ARect, Integer AElement, TColor AFontColor, Integer X) {
    if (!QCLGridCustomStyle()) {
        TQVclCustomDBGrid::DrawIndicatorImage(ARect, AElement, AFontColor, X);
        return;
    }
    const Integer dataRow = fDrawCellRow - TitleOffset();
    if (!fMultiSelect || !DataLink()->Active() || dataRow < 0 || !IsRowSelected(dataRow)) return;
    const bool current = dataRow == DataLink()->ActiveRecord();
    // The image index combines focus and current row: 0 and 1 are the current and another marked
    // row in a focused grid, 2 and 3 the same pair without focus.
    const Integer index = current ? (Focused() ? 0 : 2) : (Focused() ? 1 : 3);
    IPtr<IQxImageListACe> lists = SupportsImageListACe();
    TQCLImageList* list = lists ? lists->GetImageList(u"GridIndicators") : nullptr;
    // A missing or too short image list leaves the indicator without a mark.
    if (!list || index >= list->Count()) return;
    // The image is centred in the cell: 16 pixels wide in a cell from 0 to 20, it starts at 2.
    list->Draw(GridCanvas(), (ARect.Left + ARect.Right - list->Width()) / 2,
               (ARect.Top + ARect.Bottom - list->Height()) / 2, index, true);
}

void TQCLDBGrid::DrawRowFrame(const TRect& ARect) {
    if (!QCLGridCustomStyle()) return;
    TCanvas* c = GridCanvas();
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(StyleColor(u"zcl_GridLineColor"));
    c->MoveTo(ARect.Left - 1, ARect.Top - 2);
    // LineTo leaves out its end point, so a line to Right + 1 has its last pixel at Right.
    c->LineTo(ARect.Right + 1, ARect.Top - 2);
    c->MoveTo(ARect.Left - 1, ARect.Bottom + 1);
    c->LineTo(ARect.Right + 1, ARect.Bottom + 1);
}

bool TQCLDBGrid::EditorMayShow() { return TQVclCustomDBGrid::EditorMayShow() && !ReadOnly(); }

void TQCLDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the press's handlers may free the grid
    const TSurvival self(this);
    TQVclCustomDBGrid::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    // The base has handled the press by now and may have moved the current record; the toggle
    // below acts on that record, not on the cell under the mouse.
    const TGridCoord cell = MouseCoord(X, Y);
    fPressedCol = GetColumnByGridCol(cell.X);
    const bool belowTitles = cell.Y >= TitleOffset();
    const bool resize = TQVclCustomDBGrid::Options().Contains(dgColumnResize);
    // A Ctrl press below the titles toggles the mark in either mode. One elsewhere does so only at
    // run time and with dgColumnResize off.
    if (((!Designing() && !resize) || belowTitles) && Button == mbLeft && fMultiSelect && DataLink()->Active() &&
        (Shift & (1 << ssCtrl)))
        SelectedRows()->SetCurrentRowSelected(!SelectedRows()->CurrentRowSelected());
}

void TQCLDBGrid::NotifyTopLeftChanged() {
    // the editor moved may run its exit, which may free the grid
    const TSurvival self(this);
    TQVclCustomDBGrid::NotifyTopLeftChanged();
    if (self) OnTopLeftChanged(this);
}

bool TQCLDBGrid::InActiveWindow() { return TWinControlHelper::IsInActiveWindow(this); }

// Tries the general wheel event, then the one for the direction, then Ctrl scrolling by columns,
// and finally moves the record cursor. It returns true on every path, so the turn counts as
// handled even when the window is in the background.
bool TQCLDBGrid::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
    if (!InActiveWindow()) return true;
    {
        // the user's wheel handlers come first: they may take the turn, or free the grid
        const TSurvival self(this);
        bool handled = false;
        OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
        if (handled || !self) return true;
        if (WheelDelta < 0) OnMouseWheelDown(this, Shift, MousePos, handled);
        else if (WheelDelta > 0) OnMouseWheelUp(this, Shift, MousePos, handled);
        if (handled || !self) return true;
    }
    if ((Shift & (1 << ssCtrl))) {
        // the view's handler may free the grid
        const TSurvival self(this);
        // Scrolling stops at the first column after the fixed ones and at the last column.
        if (WheelDelta > 0 && LeftCol() > FixedCols()) SetLeftCol(LeftCol() - 1);
        else if (WheelDelta < 0 && LeftCol() < ColCount() - 1) SetLeftCol(LeftCol() + 1);
        if (self) Invalidate();
        return true;
    }
    // The turn is sent as an arrow key and so follows the grid's normal key handling. One message
    // moves one step, whatever the size of the delta.
    Perform(WM_KEYDOWN, WheelDelta > 0 ? VK_UP : VK_DOWN, 0);
    return true;
}

namespace {

TQxCustomLog* ActivePaintLog() {
    // A log that is absent or not active gives null, and callers then skip building tags and lines
    // altogether.
    TQxCustomLog* log = GetNamedLog(u"GridPaintMsg");
    return log && log->Active() ? log : nullptr;
}

// Runs AProc between the log's before and after lines; an exception is written and passes on.
template <class F>
void Traced(TQxCustomLog* ALog, const String& ATag, const TMessage& M, const String& ABefore, const String& AAfter,
            const String& AExceptMessage, const String& AException, F&& AProc) {
    ALog->WriteWndMessage(ABefore + ATag, M, logDebug);
    try {
        AProc();
    } catch (const Exception& E) {
        ALog->WriteEvent(logError, AExceptMessage + E.Message());
        ALog->WriteException(AException + ATag, E, logError);
        // Passing the exception on keeps tracing from changing the grid's behaviour. The "after"
        // line is missing in that case, which marks the message that failed.
        throw;
    }
    ALog->WriteWndMessage(AAfter + ATag, M, logDebug);
}
}  // namespace

void TQCLDBGrid::HandleMessage(TMessage& Message) {
    // A wheel turn over a grid of a window in the background does nothing.
    if (Message.Msg == CM_MOUSEWHEEL && !InActiveWindow()) return;
    // An LParam of -1 means the menu was asked for by keyboard, so there is no point to test. The
    // casts to SmallInt keep screen coordinates signed: 0xFFF6 is -10, as found on a monitor left
    // of the primary one.
    if (Message.Msg == WM_CONTEXTMENU && TQVclCustomDBGrid::Options().Contains(dgTitles) && fTitleButtons &&
        Message.LParam != LPARAM(-1)) {
        // No context menu over the titles: they have their own.
        const TPoint p =
            ScreenToClient(TPoint(static_cast<SmallInt>(Message.LParam & 0xFFFF),
                                  static_cast<SmallInt>((Message.LParam >> 16) & 0xFFFF)));
        if (MouseCoord(p.X, p.Y).Y >= 0 && MouseCoord(p.X, p.Y).Y < TitleOffset()) {
            Message.Result = 1;
            return;
        }
    }
    TQVclCustomDBGrid::WndProc(Message);
}

void TQCLDBGrid::WndProc(TMessage& Message) {
    TQxCustomLog* log = ActivePaintLog();
    if (!log) {
        HandleMessage(Message);
        return;
    }
    // The counter rises by 100001 and later falls by 100000, so each message adds 1 and each level
    // of nesting shows as 100000. From 0, the outer message is numbered 0 and one nested in it
    // 100001; when both are done the counter is 2.
    const Integer n = fNumberMessage;
    fNumberMessage += 100001;
    // a handler inside the message may free the grid: the count goes back only into a grid that lives
    struct TShrink {
        Integer& Counter;
        TSurvival Alive;
        // A destructor does the subtraction, so the nesting level is also restored when the
        // message ends in an exception.
        ~TShrink() {
            if (Alive) Counter -= 100000;
        }
    } shrink{fNumberMessage, TSurvival(this)};
    // The tag is built before the message runs, because afterwards the grid and its name may be
    // gone.
    const String tag = Name() + u"_" + IntToStr(n);
    Traced(log, tag, Message, u"TQCLDBGrid.WndProc_Before:", u"TQCLDBGrid.WndProc_After :",
           u"TQCLDBGrid.WndProc.ExceptMessage:", u"TQCLDBGrid.WndProc.Exception:", [&] {
               if (Message.Msg == WM_PAINT)
                   Traced(log, tag, Message, u"TQCLDBGrid.WMPaint_Before:", u"TQCLDBGrid.WMPaint_After :",
                          u"TQCLDBGrid.WMPaint.ExceptMessage:", u"TQCLDBGrid.WMPaint.Exception:",
                          [&] { HandleMessage(Message); });
               else if (Message.Msg == WM_NCPAINT)
                   Traced(log, tag, Message, u"TQCLDBGrid.WMNCPaint_Before:", u"TQCLDBGrid.WMNCPaint_After :",
                          u"TQCLDBGrid.WMNCPaint.ExceptMessage:", u"TQCLDBGrid.WMNCPaint.Exception:",
                          [&] { HandleMessage(Message); });
               else HandleMessage(Message);
           });
}

bool TQCLDBGrid::TraceStyleMessage(TWinControl* AControl, TMessage& Message, const std::function<bool()>& AInner) {
    // The cast needs a control of this class or a descendant; the wrapper is registered for
    // TQCLDBGrid in InitializeQCLDBGrid.
    auto* grid = static_cast<TQCLDBGrid*>(AControl);
    TQxCustomLog* log = ActivePaintLog();
    if (!log) return AInner();
    // The counter is read but not advanced, so the tag carries the number that the next message in
    // WndProc would get.
    const String tag = grid->Name() + u"_" + IntToStr(grid->fNumberMessage);
    bool handled = false;
    Traced(log, tag, Message, u"TQCLDBGrid.DoHandleStyleMessage.MessageBefore_",
           u"TQCLDBGrid.DoHandleStyleMessage.MessageAfter _", u"TQCLDBGrid.DoHandleStyleMessage.ExceptMessage",
           u"TQCLDBGrid.DoHandleStyleMessage.Exception", [&] { handled = AInner(); });
    return handled;
}

namespace {
std::map<TClass, Integer>& HookCounts() {
    // Being local to the function, the map is created on first use, whatever the order in which
    // units start.
    static std::map<TClass, Integer> counts;
    return counts;
}
}  // namespace

void RegisterGridScrollingStyleHook(TClass AGridClass) {
    // A class not yet in the map starts at 0, so the first request registers the hook and later
    // ones only raise the count.
    if (HookCounts()[AGridClass]++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook(AGridClass, &TQCLScrollingStyleHook::StaticClassInfo(),
                                          [](TWinControl* c) -> TStyleHook* { return new TQCLScrollingStyleHook(c); });
}

void UnRegisterGridScrollingStyleHook(TClass AGridClass) {
    auto it = HookCounts().find(AGridClass);
    // A call without a matching registration is ignored, so the count cannot fall below zero.
    if (it == HookCounts().end() || it->second <= 0) return;
    if (--it->second > 0) return;
    // With the entry gone, a later registration of the same class starts from 0 and installs the
    // hook again.
    HookCounts().erase(it);
    TCustomStyleEngine::UnRegisterStyleHook(AGridClass, &TQCLScrollingStyleHook::StaticClassInfo());
}

void InitializeQCLDBGrid() {
    RegisterClass<TQCLDBGrid>();
    RegisterGridScrollingStyleHook(&TQCLDBGrid::StaticClassInfo());
    SetStyleMessageWrapper(&TQCLDBGrid::StaticClassInfo(), &TQCLDBGrid::TraceStyleMessage);
}

void FinalizeQCLDBGrid() {
    // Undone in reverse order: the trace wrapper goes before the hook whose messages it wraps.
    SetStyleMessageWrapper(&TQCLDBGrid::StaticClassInfo(), nullptr);
    UnRegisterGridScrollingStyleHook(&TQCLDBGrid::StaticClassInfo());
}

const TPublishedInfo* TQCLDBGrid::QxPublishedInfo() {
    return QxPublish<TQCLDBGrid>([](TPublisher<TQCLDBGrid>& p) {
        using T = TQCLDBGrid;
        // the data grid is made with the horizontal bar only: a grid with both is written
        p.Property(u"ScrollBars", &T::ScrollBars, &T::SetScrollBars).Default(ssHorizontal);
        p.Property(u"RowsHeight", &T::RowsHeight, &T::SetRowsHeight);
        p.Property(u"FixedCols", &T::FixedCols, &T::SetFixedCols);
        // This property and dgMultiSelect in Options are one flag, and both setters end in
        // DoSetMultiSelect. When it is on, both differ from their defaults and are written with
        // the same state.
        p.Property(u"MultiSelect", &T::MultiSelect, &T::SetMultiSelect).Default(false);
        // the options the constructor gives: a grid set to anything else, the tabs, title clicks and hot
        // titles turned off included, writes its options and reads them back
        p.Property(u"Options", &T::Options, &T::SetOptions)
            .Default(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect,
                                    dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgTitleClick,
                                    dgTitleHotTrack});
        p.Property(u"TitleButtons", &T::TitleButtons, &T::SetTitleButtons).Default(false);
        p.Property(u"OnGetBtnParams", &T::OnGetBtnParams, &T::OnGetBtnParams);
        p.Property(u"OnGetCellProps", &T::OnGetCellProps, &T::OnGetCellProps);
        p.Property(u"OnGetCellParams", &T::OnGetCellParams, &T::OnGetCellParams);
        p.Property(u"OnTopLeftChanged", &T::OnTopLeftChanged, &T::OnTopLeftChanged);
        p.Property(u"BorderStyle", &T::BorderStyle, &T::SetBorderStyle).Default(bsNone);
        // made with the window colour and a tab stop: only other settings are written
        p.Property(u"Color", &T::Color, &T::SetColor).Default(clWindow).Stored(&T::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &T::ParentColor, &T::SetParentColor).Default(false);
        p.Property(u"TabStop", &T::TabStop, &T::SetTabStop).Default(true);
        p.Property(u"SuppressIndicatorColumn", &T::SuppressIndicatorColumn, &T::SetSuppressIndicatorColumn)
            .Default(false);
    });
}
