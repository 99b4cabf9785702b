// The multi-grid's painting: rows rendered into the row cache's bitmaps and copied to the window, then the
// indicator column, the row images, the lines and the focus frame over them.
#include <algorithm>

#include "controls/iImageListACe.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLImageList.h"
#include "grids/uQxInfoGridPanel.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/vcl/ImgList.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Windows.h"
#include "styles/iZELVORStylesACe.h"

namespace {
// Paints a data grid in two stages. PaintWindow moves the data link through the visible rows;
// PaintRow has RenderRow redraw a row's cached bitmap when the row is current or dirty, then
// copies it to the window. RenderRow places the cells of the row's layout through DrawCell or
// DrawTitle, skipping those outside FPaintRect. Changed rows therefore need both a dirty flag and
// an invalidated rectangle, which MarkRowChanged supplies. Geometry uses display rows, where row 0
// is the header when goHeaders is on, while the cache uses data rows. Event handlers may destroy
// the grid or a column, so survival guards are tested before members are touched again.
bool QCLGridCustomStyle() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Enabled() && !s->IsSystemStyle();
}
const char16_t* const SCellError = u"Chyba!";
using TColors = TQxMultiGrid::TQxMultiGridColors;

// True only for an enabled style other than the system one; it chooses between the themed and the
// classic branches below.
bool StylesEnabled() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Enabled() && !s->IsSystemStyle();
}

// X2 is exclusive, so 5 to 8 paints pixels 5, 6 and 7, and an empty or reversed range paints
// nothing. The canvas brush is left solid in AColor, so callers that need another brush must set
// it again afterwards.
void HLine(TCanvas* C, Integer X1, Integer X2, Integer Y, TColor AColor) {
    if (X2 <= X1) return;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(AColor);
    C->FillRect(TRect(X1, Y, X2, Y + 1));
}

void VLine(TCanvas* C, Integer X, Integer Y1, Integer Y2, TColor AColor) {
    if (Y2 <= Y1) return;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(AColor);
    C->FillRect(TRect(X, Y1, X + 1, Y2));
}
} // namespace

// ---- geometry ---------------------------------------------------------------------------------------------------
bool TQxMultiGrid::ShowsImages() const { return fImages && !fImageFieldName.empty(); }
Integer TQxMultiGrid::ImageWidth() const { return fImages ? fImages->Width() : 0; }
bool TQxMultiGrid::UsesStyleIndicators() const { return StylesEnabled(); }

// With row lines on, each display row is followed by one extra pixel for its line. At a row height
// of 20, display row 3 starts at 3 * 20 + 3 = 63 and ends at 83; pixel row 83 holds the line and
// row 4 starts at 84.
TRect TQxMultiGrid::GetRowRect(Integer ADisplayRow) {
    const Integer top = ADisplayRow * FRowHeight + (FOptions.Contains(goRowLines) ? ADisplayRow : 0);
    return TRect(cEdge, top, cEdge + RowWidth(), top + FRowHeight);
}

TRect TQxMultiGrid::GetCellsRect(Integer ADisplayRow) {
    TRect r = GetRowRect(ADisplayRow);
    r.Left += GapSize();
    // The image cell is the image width plus 3 pixels. RenderRow repeats this sum for its bitmap,
    // so the two must change together or lines and cells drift apart.
    if (ShowsImages()) r.Left += ImageWidth() + 3;
    return r;
}

TRect TQxMultiGrid::GetClientRowRect(Integer ADisplayRow) {
    TRect r = GetRowRect(ADisplayRow);
    r.Left = 0;
    r.Right = ClientWidth();
    return r;
}

// One pixel more above and below than the row itself. DrawFocusFrame draws along this rectangle
// and InvalidateRow invalidates it, so a moved frame leaves no remains.
TRect TQxMultiGrid::GetFullRowRect(Integer ADisplayRow) {
    TRect r = GetClientRowRect(ADisplayRow);
    --r.Top;
    ++r.Bottom;
    return r;
}

TRect TQxMultiGrid::ToggleImageRect() {
    // Centres a 16 pixel square in the strip left of the cells, measured from the window edge. If
    // the cells start at 36, left is (36 - 16) / 2 = 10; a row height of 20 gives top 2.
    const Integer left = (cEdge + GapSize() + (ShowsImages() ? ImageWidth() + 3 : 0) - 16) / 2;
    const Integer top = (FRowHeight - 16) / 2;
    return TRect(left, top, left + 16, top + 16);
}

TRect TQxMultiGrid::GapToggleRect() {
    // With styles the area is as wide as the picture and as high as the header row; otherwise it
    // spans the gap's width from the window edge.
    if (UsesStyleIndicators()) {
        TRect r = ToggleImageRect();
        return TRect(r.Left, 0, r.Right, FRowHeight);
    }
    return TRect(0, 0, GapSize(), FRowHeight);
}

Integer TQxMultiGrid::TextHeightByFont() {
    // Zero means not measured yet. The height is taken once from a one pixel bitmap, which needs
    // no window handle, and the cached value is returned until the field is zero again.
    if (fDefaultTextHeightByFont == 0) {
        TBitmap probe;
        probe.SetSize(1, 1);
        probe.Canvas()->Font()->Assign(Font());
        fDefaultTextHeightByFont = probe.Canvas()->TextHeight(u"W") + 4;
    }
    return fDefaultTextHeightByFont;
}

// ---- invalidation ----------------------------------------------------------------------------------------------
void TQxMultiGrid::InvalidateRow(Integer Index) {
    if (!HandleAllocated()) return;
    const TRect r = GetFullRowRect(Index);
    InvalidateRect(Handle(), &r, false);
    // The header is invalidated with the row because its titles follow the current row's layout
    // and the selected column.
    if (FOptions.Contains(goHeaders)) {
        const TRect h = GetRowRect(0);
        InvalidateRect(Handle(), &h, false);
    }
}

void TQxMultiGrid::RepaintGrid() {
    // The cache has to be refreshed as well: after a plain Invalidate, PaintRow would just copy
    // the old bitmap of a clean row.
    if (FActiveRows) FActiveRows->Refresh();
    Invalidate();
}

void TQxMultiGrid::MarkRowChanged(Integer ARow) {
    // The dirty flag makes PaintRow render the row again, and the invalidation below makes the
    // window ask for it. A row the cache does not hold has no flag to set.
    if (FActiveRows && FActiveRows->GetExists(ARow)) FActiveRows->GetRows(ARow)->SetDirty(true);
    InvalidateRow(DisplayRow(ARow));
}

void TQxMultiGrid::RepaintCurrentRow() { MarkRowChanged(FRowIndex); }

void TQxMultiGrid::RepaintSelectedRows() {
    // Only rows selected at the moment of the call are marked. A row that has just lost its
    // selection is not reached and needs its own MarkRowChanged.
    if (!MultiSelect() || RecordCount() == 0) return;
    for (Integer r = 0; r < FDataRowCount; ++r)
        if (IsRowSelected(r)) MarkRowChanged(r);
}

void TQxMultiGrid::Invalidate() {
    TCustomControl::Invalidate();
    // Besides invalidating, this keeps the info panel's counts current. The panel, the link and
    // the bookmarks are tested because any of them may be absent.
    if (fInfoGridPanel && FGridLink && FBookmarks) {
        fInfoGridPanel->SetAllCount(RecordCount());
        fInfoGridPanel->SetSelectedCount(FBookmarks->Count());
        TDataSet* ds = FGridLink->DataSet();
        // A record number is asked for only when the dataset is open and sequenced; otherwise the
        // panel gets 0.
        fInfoGridPanel->SetActual(ds && ds->Active() && ds->IsSequenced() ? ds->RecNo() : 0);
    }
}

// ---- painting -------------------------------------------------------------------------------------------------
void TQxMultiGrid::PaintWindow(HDC DC) {
    if (!DC || !FActiveRows) return;
    // An empty paint rectangle stands for the whole client area. It is emptied again after the
    // paint, so a stale rectangle cannot limit the next one.
    if (FPaintRect.IsEmpty()) FPaintRect = ClientRect();
    const bool headers = FOptions.Contains(goHeaders), rowLines = FOptions.Contains(goRowLines);
    // Keeps the bitmap width at 1 or more, even for a grid of zero width.
    FActiveRows->SetWidth(std::max(Width(), 1));
    FCanvas->SetHandle(DC);
    FCanvas->Font()->Assign(Font());
    // a row's or a cell's handler may free the grid
    const TSurvival self(this);
    // The loop moves the link's active record so that fields return the values of the row being
    // drawn. The old position is put back after the loop and also when a handler throws, or the
    // dataset would appear to stand on another row.
    try {
        // The rows first: every row copy covers the full client width, gap and image cells included.
        const Integer saved = FGridLink->Active() ? FGridLink->ActiveRecord() : 0;
        try {
            for (Integer r = 0; r < FDataRowCount; ++r) {
                if (FGridLink->Active() && r < FGridLink->RecordCount()) FGridLink->SetActiveRecord(r);
                // A row outside the paint rectangle is not rendered and keeps its dirty flag for a
                // later paint.
                if (IntersectsRect(GetRowRect(DisplayRow(r)), FPaintRect)) PaintRow(DC, r);
                // Once the grid is gone, its link and canvas are gone too, so nothing is restored
                // here.
                if (!self) return;
            }
        } catch (...) {
            if (!self) throw;
            if (FGridLink->Active()) FGridLink->SetActiveRecord(saved);
            throw;
        }
        if (FGridLink->Active()) FGridLink->SetActiveRecord(saved);
        // The header comes after the active record is restored, and takes the layout of the
        // current row.
        if (headers) PaintHeaderRow(DC, FRowIndex);
        if (!self) return;
        // Indicators and row images go over the copied rows, so that the copies do not wipe them out.
        if (FOptions.Contains(goGap) && !UsesStyleIndicators()) {
            if (headers) PaintGapCell(FCanvas.get(), 0);
            for (Integer r = 0; r < FDataRowCount; ++r) PaintGapCell(FCanvas.get(), DisplayRow(r));
        }
        if (ShowsImages()) {
            if (headers) PaintImageCell(FCanvas.get(), 0);
            for (Integer r = 0; r < FDataRowCount; ++r) PaintImageCell(FCanvas.get(), DisplayRow(r));
        }
        const TColor lineColor = TColors::GetColorForHorizontalLineRow(true);
        if (headers && (rowLines || FOptions.Contains(goFixRowLines))) {
            const TRect h = GetRowRect(0);
            // With row lines the header's line lies in the extra pixel below it, otherwise on its
            // own last pixel row: at a height of 20 that is y = 20 or y = 19.
            const Integer y = rowLines ? h.Bottom : h.Bottom - 1;
            HLine(FCanvas.get(), cEdge, h.Right, y, lineColor);
            // The rectangle ends at y + 1 so that DrawRowEdges, which paints at Bottom - 1, hits
            // the same pixel row as the line.
            DrawRowEdges(FCanvas.get(), TRect(h.Left, h.Top, h.Right, y + 1), 0, true);
        }
        if (rowLines)
            for (Integer r = 0; r < FDataRowCount; ++r) {
                const TRect cells = GetCellsRect(DisplayRow(r));
                // With styles the line also runs under the gap and image cells; without them it
                // starts at the cells, since DrawGapBackground frames that strip itself.
                const Integer left = StylesEnabled() ? cEdge : cells.Left;
                HLine(FCanvas.get(), left, cells.Right, cells.Bottom, lineColor);
                DrawRowEdges(FCanvas.get(), TRect(left, cells.Top, cells.Right, cells.Bottom + 1), r, false);
            }
        if (headers && FOptions.Contains(goFixRowLines) && !Ctl3D()) {
            const TRect h = GetRowRect(0);
            TColor c = lineColor;
            if (StylesEnabled()) c = FReadOnly ? cl3DLight : clWindow;
            HLine(FCanvas.get(), h.Left, h.Right, h.Bottom - 1, c);
        }
        // Drawn after the row lines because the frame lies on the same pixel rows and would be
        // overwritten by them.
        DrawFocusFrame(FCanvas.get());
        const Integer below = GetRowRect(DisplayRow(FDataRowCount)).Top + (rowLines ? 1 : 0);
        const TRect rest(0, below, ClientWidth(), ClientHeight());
        // No row bitmap covers the area below the last data row, so it is filled here; when the
        // rows reach the bottom the rectangle is empty.
        if (!rest.IsEmpty() && IntersectsRect(rest, FPaintRect)) {
            IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
            FCanvas->Brush()->SetStyle(bsSolid);
            FCanvas->Brush()->SetColor(s ? TColor(s->GetZELVORColor(u"zcl_InactiveRecordWithoutFocusBack")) : clWindow);
            FCanvas->FillRect(rest);
        }
    } catch (...) {
        if (!self) throw;
        // The canvas only borrows the DC, so it must let go of it on this path as on the normal
        // one.
        FCanvas->SetHandle(nullptr);
        FPaintRect = TRect();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FPaintRect = TRect();
    // Reached only when the paint has run to its end; an exception or a freed grid skips both
    // calls.
    UpdateScrollBar();
    ApplyAutoSize();
}

void TQxMultiGrid::PaintRow(HDC DC, Integer ARow) {
    // Selects the bitmap that both RenderRow's canvas and the work DC below refer to, so it has to
    // come before either is used.
    FActiveRows->SetWorkBitmapIndex(ARow);
    TQxActiveRow* row = FActiveRows->GetRows(ARow);
    const TSurvival self(this);
    // The current row is rendered on each paint whatever its flag says; other rows only when
    // dirty, and are otherwise copied as they are.
    if (ARow == FRowIndex || row->Dirty()) RenderRow(ARow, false, ARow == FRowIndex);
    if (!self) return;
    const TRect r = GetClientRowRect(DisplayRow(ARow));
    BitBlt(DC, r.Left, r.Top, r.Width(), r.Height(), FActiveRows->GetWorkDC(), 0, 0, SRCCOPY);
}

void TQxMultiGrid::PaintHeaderRow(HDC DC, Integer ARow) {
    // Index -1 selects the header's bitmap. The header has no dirty test and is rendered on each
    // paint.
    FActiveRows->SetWorkBitmapIndex(-1);
    const TSurvival self(this);
    RenderRow(ARow, true, false);
    if (!self) return;
    const TRect r = GetClientRowRect(0);
    BitBlt(DC, r.Left, r.Top, r.Width(), r.Height(), FActiveRows->GetWorkDC(), 0, 0, SRCCOPY);
}

void TQxMultiGrid::RenderRow(Integer ARow, bool AHeader, bool ACurrent) {
    TCanvas* C = FActiveRows->Canvas();
    C->Font()->Assign(Font());
    Integer left = cEdge + GapSize();
    if (ShowsImages()) left += ImageWidth() + 3;
    // Coordinates here belong to the bitmap: the row starts at y = 0, while x is the same as in
    // the window because the copy starts at client x 0.
    const TRect cells(left, 0, cEdge + RowWidth(), FRowHeight);
    TColor brush, pen, font;
    GetRowColors(ARow, AHeader, brush, pen, font, false, false);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(brush);
    C->FillRect(cells);
    // An index that is not held yet still counts if it lies below the cache's count. A negative
    // index passes that test too, and the max below turns it into row 0.
    const bool hasRow = FActiveRows->GetExists(ARow) || ARow < FActiveRows->Count();
    TQxActiveRow* row = hasRow ? FActiveRows->GetRows(std::max(ARow, 0)) : nullptr;
    // the layout's and the cells' handlers may free the grid
    const TSurvival self(this);
    // The layout number picks the set of columns, so rows can differ in arrangement. Without a
    // row, layout 0 is used; without a layout, only backgrounds are drawn.
    const Integer index = row ? row->Layout() : 0;
    if (!self) return;
    IQxList<TQxMultiGridCustomColumn*>* layout = GetLayouts(index);
    bool skipped = false;
    if (layout) {
        const bool selected = !AHeader && IsRowSelected(ARow);
        const TRect onWindow = GetRowRect(AHeader ? 0 : DisplayRow(ARow));
        bool first = true;
        for (TQxMultiGridCustomColumn* c : layout->ToArray()) {
            if (!c->Visible()) continue;
            const TRect cell(cells.Left + c->Left(), cells.Top + c->Top(), cells.Left + c->Left() + c->Width(),
                             cells.Top + c->Top() + c->Height());
            TRect placed = cell;
            // Shifts the cell to window coordinates for comparison with FPaintRect. With the row
            // at 63, a cell from 0 to 20 becomes 63 to 83, and a paint rectangle starting at 100
            // leaves it out.
            placed.Offset(0, onWindow.Top);
            if (!IntersectsRect(placed, FPaintRect)) {
                first = false;
                skipped = true;
                continue;
            }
            const TSurvival column(c);
            if (AHeader) DrawTitle(C, c, first, cells, cell);
            else DrawCell(C, c, ARow, selected, cell, ACurrent);
            // a column freed while drawn leaves the row's layout: the rest of it is not drawn from the old one
            if (!self || !column) return;
            first = false;
        }
    }
    // Left of the cells (gap and image cell) and both edges take the row's colour.
    const TColor side = AHeader ? TColors::GetBackgroundColor() : brush;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(side);
    // The sides are filled after the cells because DrawCell paints one pixel past a column's right
    // border, which would otherwise show beyond the last cell.
    C->FillRect(TRect(cEdge, 0, cells.Left, FRowHeight));
    C->Brush()->SetColor(brush);
    C->FillRect(TRect(0, 0, cEdge, FRowHeight));
    // The max keeps the right edge at least cEdge wide when the window is narrower than the row.
    C->FillRect(TRect(cells.Right, 0, std::max(cells.Right + cEdge, ClientWidth()), FRowHeight));
    if (!AHeader && UsesStyleIndicators() && FOptions.Contains(goGap)) {
        TDataSet* ds = FGridLink->DataSet();
        // The glyph becomes part of the cached bitmap, so a change of selection or focus shows on
        // a row that is not current only after that row is marked dirty.
        DrawIndicatorGlyph(C, TRect(cEdge, 0, cEdge + GapSize(), FRowHeight), ds && ds->State() == dsInsert,
                           ARow == FRowIndex, IsRowSelected(ARow), IsGridFocused());
    }
    if (AHeader && UsesStyleIndicators() && FOptions.Contains(goHeaders) && HasSeveralLines() && !Designing())
        DrawVisibleLineImage(C, ToggleImageRect());
    // A row with a cell left out of this paint must be rendered again, or that cell stays blank for good.
    if (!AHeader && row && !skipped) row->SetDirty(false);
}

void TQxMultiGrid::GetRowColors(Integer ARow, bool AHeader, TColor& ABrush, TColor& APen, TColor& AFont,
                                bool AForcedRO, bool AGap) {
    // A header is treated as neither selected nor current, so ARow has no influence on its
    // colours.
    const bool marked = !AHeader && IsRowSelected(ARow);
    TColors::GetColorsForRow(FReadOnly, IsGridFocused(), !AHeader && ARow == FRowIndex, marked, AForcedRO, AGap,
                             ABrush, APen, AFont);
    if (AHeader) ABrush = TColors::GetBackgroundColor();
}

void TQxMultiGrid::DrawCell(TCanvas* ACanvas, TQxMultiGridCustomColumn* AColumn, Integer ARow, bool ASelected,
                            const TRect& ACell, bool ACurrent) {
    QX_ASSERT(ACanvas != nullptr && AColumn != nullptr);
    TColor brush, pen, font;
    GetRowColors(ARow, false, brush, pen, font, AColumn->ReadOnly(), false);
    TRect cell = ACell;
    ++cell.Right;
    // the cell's handlers may free the column, or the grid with the canvas it draws on
    const TSurvival self(this), column(AColumn);
    // The handler receives the row's colour and may replace it; the result fills the whole cell.
    OnGetBackgroundCellColor(this, AColumn, ARow, ASelected, ACurrent, brush);
    if (!self || !column) return;
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(brush);
    ACanvas->FillRect(cell);
    // This second handler starts from the colour the first one left. Its result becomes the brush
    // for the text, which TextRect also uses for the background when the brush is solid.
    OnGetBackgroundColor(this, AColumn, ARow, ASelected, ACurrent, brush);
    if (!self || !column) return;
    ACanvas->Brush()->SetColor(brush);
    ACanvas->Font()->Assign(Font());
    ACanvas->Font()->SetColor(font);
    TFont* f = ACanvas->Font();
    TQxMultiGridCustomColumn* col = AColumn;
    OnGetCellFontProps(this, col, f);
    if (!self || !column) return;
    TAlignment alignment = taLeftJustify;
    bool use = false;
    OnGetCellAlignment(this, col, alignment, use);
    if (!self || !column) return;
    // The handler's alignment wins if it sets the flag. Otherwise a column with a field uses its
    // own, and a column without one keeps the fixed offset of 2 pixels.
    if (!use && AColumn->Field()) {
        alignment = AColumn->Alignment();
        use = true;
    }
    String text;
    try {
        text = AColumn->DisplayText();
    } catch (const Exception&) {
        // A failing value spoils just its own cell; the rest of the row is still drawn.
        text = SCellError;
    }
    if (!self || !column) return;
    const Integer space = ACanvas->TextWidth(u" ");
    const Integer tw = ACanvas->TextWidth(text);
    Integer x = 2;
    if (use) {
        // For a cell 101 wide, text 40 wide and a space of 4, right alignment gives 101 - 40 - 4 =
        // 57 and centring gives (101 - 40) / 2 = 30. Text wider than the cell makes x negative
        // when centred.
        switch (alignment) {
        case taLeftJustify: x = space; break;
        case taRightJustify: x = cell.Width() - tw - space; break;
        case taCenter: x = (cell.Width() - tw) / 2; break;
        }
    }
    // Measured on a fixed letter and not on the text, so empty and filled cells get the same line
    // position.
    const Integer y = (cell.Height() - ACanvas->TextHeight(u"W")) / 2;
    ACanvas->TextRect(cell, cell.Left + x, cell.Top + y, text);
    ACanvas->Font()->SetStyle(Font()->Style());
}

void TQxMultiGrid::DrawTitle(TCanvas* ACanvas, TQxMultiGridCustomColumn* AColumn, bool AFirst, const TRect& ACells,
                             const TRect& ACell) {
    QX_ASSERT(ACanvas != nullptr);
    const String caption = AColumn ? AColumn->Caption() : String();
    // The selected column's title is highlighted only while the grid is in edit mode.
    const bool hot = FEditMode && AColumn && AColumn == FSelectedColumn;
    const bool rowLines = FOptions.Contains(goRowLines);
    ACanvas->Font()->Assign(Font());
    if (StylesEnabled()) {
        // One pixel larger to the right and below, so the element also lies under the divider
        // drawn at ACell.Right.
        TRect cell(ACell.Left, ACell.Top, ACell.Right + 1, ACell.Bottom + 1);
        TCustomStyleServices* s = StyleServices();
        const TThemedElementDetails d = s->GetElementDetails(hot ? thHeaderItemHot : thHeaderItemNormal);
        s->DrawElement(ACanvas->Handle(), d, cell, nullptr, 96);
        TRect content;
        if (!s->GetElementContentRect(ACanvas->Handle(), d, cell, content)) content = cell;
        const Integer space = ACanvas->TextWidth(u" ");
        const TAlignment a = AColumn ? AColumn->Alignment() : taLeftJustify;
        // A centred title gives up half a space on each side, the others a full space: with a
        // space of 4, that is 2 or 4 pixels per side.
        if (a == taCenter) {
            content.Left += space / 2;
            content.Right -= space / 2;
        } else {
            content.Left += space;
            content.Right -= space;
        }
        TColor fc = TColors::GetHeaderFontColor(IsGridFocused(), hot);
        // Only a system colour value is exchanged for the style's font colour; an explicit colour
        // is kept, as is the system colour when there is no style manager.
        if (fc & clSystemColor) {
            IPtr<IQxZelvorStyleManagerACe> m = SupportsZelvorStyleManager();
            if (m) fc = TColor(m->GetZELVORColor(u"zcl_StyleFontColor"));
        }
        ACanvas->Font()->SetColor(fc);
        TFontStyles st = ACanvas->Font()->Style();
        st.Exclude(fsBold);
        ACanvas->Font()->SetStyle(st);
        // A clear brush keeps the text output from covering the header element beneath it.
        ACanvas->Brush()->SetStyle(bsClear);
        Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
        flags |= a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
        CFxCanvas::TextRectCondens(ACanvas, content, caption, flags);
        const TColor line = TColors::GetColorForHorizontalLineRow(false);
        HLine(ACanvas, ACell.Left, ACell.Right + 1, ACell.Bottom - 1, line);
        VLine(ACanvas, ACell.Right, ACell.Top, ACell.Bottom, line);
        return;
    }
    // Only the first title fills the whole title area; doing it for a later one would wipe out the
    // titles already drawn.
    if (AFirst) {
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(clBtnFace);
        ACanvas->FillRect(ACells);
    }
    TRect cell = ACell;
    if (FOptions.Contains(goFixColLines) && FOptions.Contains(goColLines)) ++cell.Right;
    // Without row lines, PaintWindow puts the header's line on the last pixel row, so the title
    // leaves that row free: at a height of 20 it fills 0 to 18.
    if (!rowLines) --cell.Bottom;
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(hot ? clHighlight : clBtnFace);
    ACanvas->FillRect(cell);
    ACanvas->Font()->SetColor(hot ? clHighlightText : clWindowText);
    const TColor line = TColors::GetColorForHorizontalLineRow(true);
    // Flat single lines without Ctl3D, otherwise a raised edge on those sides whose option is set.
    if (!Ctl3D() || QCLGridCustomStyle()) {
        if (FOptions.Contains(goFixRowLines)) HLine(ACanvas, cell.Left, cell.Right, cell.Bottom - 1, line);
        if (FOptions.Contains(goFixColLines)) VLine(ACanvas, cell.Right - 1, cell.Top, cell.Bottom, line);
    } else {
        Cardinal edges = 0;
        if (FOptions.Contains(goFixRowLines)) edges |= BF_BOTTOM | BF_TOP;
        if (FOptions.Contains(goFixColLines)) edges |= BF_RIGHT | BF_LEFT;
        if (edges) DrawEdge(ACanvas->Handle(), cell, BDR_RAISEDINNER, edges);
    }
    ACanvas->Font()->SetStyle(TFontStyles());
    const Integer dy = FOptions.Contains(goFixRowLines) && !rowLines ? 1 : 2;
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->TextRect(cell, cell.Left + ACanvas->TextWidth(u" "), cell.Top + dy, caption);
    // The clear brush was needed for the caption only; solid is put back for whatever is drawn
    // next on this shared canvas.
    ACanvas->Brush()->SetStyle(bsSolid);
}

void TQxMultiGrid::DrawRowEdges(TCanvas* ACanvas, const TRect& ARect, Integer ARow, bool AHeader) {
    TColor brush, pen, font;
    GetRowColors(ARow, AHeader, brush, pen, font, false, false);
    // Only the margins outside the cells are painted, on the first and last pixel rows of ARect,
    // so that a row line does not run through them. The header gets its last row only.
    const Integer rightFrom = cEdge + RowWidth();
    if (!AHeader) {
        HLine(ACanvas, 0, cEdge, ARect.Top, brush);
        HLine(ACanvas, rightFrom, ClientWidth(), ARect.Top, brush);
    }
    HLine(ACanvas, 0, cEdge, ARect.Bottom - 1, brush);
    HLine(ACanvas, rightFrom, ClientWidth(), ARect.Bottom - 1, brush);
}

void TQxMultiGrid::DrawFocusFrame(TCanvas* ACanvas) {
    // The clear brush lets RoundRect draw the outline without filling over the row.
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->Pen()->SetWidth(1);
    ACanvas->Pen()->SetColor(TColors::GetFocusedRowFrameColor(IsGridFocused()));
    ACanvas->RoundRect(GetFullRowRect(DisplayRow(FRowIndex)), 2, 2);
    ACanvas->Brush()->SetStyle(bsSolid);
}

// ---- indicators -----------------------------------------------------------------------------------------------
void TQxMultiGrid::DrawIndicatorGlyph(TCanvas* ACanvas, const TRect& ARect, bool AInserting, bool ACurrent,
                                      bool AMarked, bool AFocused) {
    // A marked row gets 0 when current and focused, 2 when current without focus, and 1 or 3 when
    // not current. During an insert only the current row has a glyph, 5 or 7. Anything else stays
    // at -1, so a plain current row shows none.
    Integer glyph = -1;
    if (AInserting) {
        if (ACurrent) glyph = AFocused ? 5 : 7;
    } else if (AMarked) {
        glyph = ACurrent ? (AFocused ? 0 : 2) : (AFocused ? 1 : 3);
    }
    if (glyph < 0) return;
    IPtr<IQxImageListACe> lists = SupportsImageListACe();
    TQCLImageList* list = lists ? lists->GetImageList(u"GridIndicators") : nullptr;
    // A missing list, or one with too few images, leaves the gap without a glyph.
    if (!list || glyph >= list->Count()) return;
    TBitmap b;
    // Fuchsia serves as the mask: it is the background the image is loaded on and then the colour
    // left out when drawing.
    LoadImageListBitmap(&b, list, glyph, clFuchsia);
    b.SetTransparent(true);
    b.SetTransparentColor(clFuchsia);
    ACanvas->Draw(ARect.Left + (ARect.Width() - b.Width()) / 2, ARect.Top + (ARect.Height() - b.Height()) / 2, &b);
}

void TQxMultiGrid::PaintGapCell(TCanvas* ACanvas, Integer ADisplayRow) {
    const bool header = FOptions.Contains(goHeaders) && ADisplayRow == 0;
    // The header takes display row 0, so display row 3 is data row 2 with headers and data row 3
    // without.
    const Integer dataRow = FOptions.Contains(goHeaders) ? ADisplayRow - 1 : ADisplayRow;
    const bool marked = !header && MultiSelect() && IsRowSelected(dataRow);
    TRect r = GetRowRect(ADisplayRow);
    r.Right = r.Left + GapSize();
    if (r.Left > 0) --r.Left;
    DrawIndicator(ACanvas, r, ADisplayRow, marked);
    if (header && HasSeveralLines() && !Designing()) DrawVisibleLineToggle(ACanvas, r);
}

void TQxMultiGrid::DrawIndicator(TCanvas* ACanvas, const TRect& ARect, Integer ADisplayRow, bool AMarked) {
    TRect bg = ARect;
    // The background reaches one pixel up, and down over the row line, so neighbouring gap cells
    // join; the mark itself is centred in the unextended rectangle.
    --bg.Top;
    if (FOptions.Contains(goRowLines)) ++bg.Bottom;
    DrawGapBackground(ACanvas, bg, ADisplayRow);
    TDataSet* ds = FGridLink->DataSet();
    if (!ds) return;
    const bool header = FOptions.Contains(goHeaders) && ADisplayRow == 0;
    if (header) return;
    // 0 arrow, 1 I-beam, 2 asterisk, 3 dot, 4 arrow with dot; -1 none.
    Integer mark = -1;
    const bool current = ADisplayRow == DisplayRow(FRowIndex);
    if (current) {
        switch (ds->State()) {
        case dsBrowse: mark = 0; break;
        case dsEdit: mark = 1; break;
        case dsInsert: mark = 2; break;
        default: break;
        }
    }
    // Selection changes only the arrow or an empty mark. A current row being browsed goes from 0
    // to 4 and another selected row gets 3, while the I-beam and asterisk stay as they are.
    if (AMarked && (mark == 0 || mark < 0)) mark = current ? 4 : 3;
    if (mark >= 0) DrawIndicatorMark(ACanvas, ARect, mark);
}

void TQxMultiGrid::DrawIndicatorMark(TCanvas* ACanvas, const TRect& ARect, Integer AMark) {
    // All marks are drawn in a box of 9 by 9 pixels centred in the cell; a cell 15 wide gives an
    // offset of 3.
    const Integer x0 = ARect.Left + (ARect.Width() - 9) / 2;
    const Integer y0 = ARect.Top + (ARect.Height() - 9) / 2;
    const TColor c = clBtnText;
    const auto dot = [&](Integer x, Integer y) { ACanvas->SetPixel(x0 + x, y0 + y, c); };
    const auto triangle = [&](Integer ox) {  // filled, 5 wide and 9 high, pointing right
        // Each column is two pixels shorter than the one before: 9, 7, 5, 3 and 1.
        for (Integer i = 0; i < 5; ++i) VLine(ACanvas, x0 + ox + i, y0 + i, y0 + 9 - i, c);
    };
    switch (AMark) {
    case 0: triangle(2); break;
    case 1:  // I-beam
        VLine(ACanvas, x0 + 4, y0 + 1, y0 + 8, c);
        HLine(ACanvas, x0 + 2, x0 + 4, y0, c);
        HLine(ACanvas, x0 + 5, x0 + 7, y0, c);
        HLine(ACanvas, x0 + 2, x0 + 4, y0 + 8, c);
        HLine(ACanvas, x0 + 5, x0 + 7, y0 + 8, c);
        break;
    case 2:  // asterisk
        VLine(ACanvas, x0 + 4, y0 + 1, y0 + 8, c);
        HLine(ACanvas, x0 + 1, x0 + 8, y0 + 4, c);
        // Two diagonals from 2 to 6, crossing at the box's centre (4, 4).
        for (Integer i = 0; i < 5; ++i) {
            dot(2 + i, 2 + i);
            dot(6 - i, 2 + i);
        }
        break;
    case 3:  // dot
        for (Integer y = 3; y < 6; ++y) HLine(ACanvas, x0 + 3, x0 + 6, y0 + y, c);
        break;
    case 4:  // arrow with dot
        triangle(4);
        for (Integer y = 3; y < 6; ++y) HLine(ACanvas, x0, x0 + 2, y0 + y, c);
        break;
    default: break;
    }
}

void TQxMultiGrid::DrawGapBackground(TCanvas* ACanvas, const TRect& ARect, Integer ADisplayRow) {
    const bool header = FOptions.Contains(goHeaders) && ADisplayRow == 0;
    const bool styles = StylesEnabled();
    const TColor line = TColors::GetColorForHorizontalLineRow(true);
    TRect r = ARect;
    if (FOptions.Contains(goFixRowLines)) {
        // Without column lines the fill goes one pixel further right, over the place where the
        // divider would be.
        if (!FOptions.Contains(goFixColLines)) ++r.Right;
        if (!styles) {
            ACanvas->Brush()->SetStyle(bsSolid);
            ACanvas->Brush()->SetColor(clBtnFace);
            ACanvas->FillRect(r);
            ACanvas->Brush()->SetColor(clBlack);
            ACanvas->FrameRect(r);
        } else {
            TColor brush, pen, font;
            // For a header the row index comes out as -1, which does no harm because GetRowColors
            // tests the header flag before it looks up the selection.
            GetRowColors(FOptions.Contains(goHeaders) ? ADisplayRow - 1 : ADisplayRow, header, brush, pen, font,
                         false, true);
            ACanvas->Brush()->SetStyle(bsSolid);
            ACanvas->Brush()->SetColor(brush);
            ACanvas->FillRect(r);
        }
    } else {
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(clBtnFace);
        ACanvas->FillRect(r);
    }
    // The raised edge is for the classic look with Ctl3D. Otherwise single lines are drawn, with
    // no top line for the header, and with styles there are none.
    if (Ctl3D() && !styles) {
        Cardinal edges = 0;
        if (FOptions.Contains(goFixColLines)) edges |= BF_LEFT | BF_RIGHT;
        if (FOptions.Contains(goFixRowLines)) edges |= BF_TOP | BF_BOTTOM;
        if (edges) DrawEdge(ACanvas->Handle(), r, BDR_RAISEDINNER, edges);
    } else {
        if (FOptions.Contains(goFixRowLines) && !header && !styles) HLine(ACanvas, r.Left, r.Right, r.Top, line);
        if (FOptions.Contains(goFixColLines) && !styles) VLine(ACanvas, r.Right - 1, r.Top, r.Bottom, line);
    }
}

void TQxMultiGrid::PaintImageCell(TCanvas* ACanvas, Integer ADisplayRow) {
    TRect r = GetRowRect(ADisplayRow);
    r.Left += GapSize() - 1;
    // The cell starts one pixel inside the gap and ends exactly where the data cells begin: a 16
    // pixel image gives a width of 20.
    r.Right = r.Left + ImageWidth() + 3 + 1;
    --r.Top;
    if (FOptions.Contains(goRowLines)) ++r.Bottom;
    DrawGapBackground(ACanvas, r, ADisplayRow);
    const bool header = FOptions.Contains(goHeaders) && ADisplayRow == 0;
    if (header) return;
    const Integer dataRow = FOptions.Contains(goHeaders) ? ADisplayRow - 1 : ADisplayRow;
    // Same test as in RenderRow: a row the cache neither holds nor counts gets the background but
    // no image.
    if (!FActiveRows->GetExists(dataRow) && dataRow >= FActiveRows->Count()) return;
    Integer index = -1;
    try {
        index = FActiveRows->GetRows(dataRow)->ImageIndex();
    } catch (const Exception&) {
        index = -1;  // a row without an image value shows none
    }
    DrawRowImage(ACanvas, r, index);
}

void TQxMultiGrid::DrawRowImage(TCanvas* ACanvas, const TRect& ARect, Integer AIndex) {
    if (!fImages || fImages->Count() == 0 || AIndex < 1) return;
    // Image values count from 1, and 0 or less means no image. Values past the end show the last
    // image: with 10 images, 1 gives index 0 and 12 gives min(11, 9) = 9.
    const Integer i = std::min(AIndex - 1, fImages->Count() - 1);
    const Integer x = ARect.Right - fImages->Width() - 1;
    const Integer y = ARect.Top + (ARect.Height() - fImages->Height()) / 2;
    fImages->Draw(ACanvas, x, y, i);
}

void TQxMultiGrid::DrawVisibleLineToggle(TCanvas* ACanvas, const TRect& ARect) {
    const TColor c = QCLGridCustomStyle() ? ACanvas->Font()->Color() : clBlack;
    const Integer x = ARect.Left + ARect.Width() / 2 - 1 + (StylesEnabled() ? 0 : 2);
    const bool allShown = fVisibleLine < 0;
    // Two small chevrons, the second 4 pixels below the first. At i = 0 both strokes meet in the
    // tip, which lies on the lowest pixel row (y + 3) when all lines are shown and on the top one
    // (y) otherwise.
    for (Integer part = 0; part < 2; ++part) {
        const Integer y = ARect.Top + 2 + part * 4;
        for (Integer i = 0; i < 4; ++i) {
            const Integer yy = allShown ? y + 3 - i : y + i;  // up: the tip at the top
            HLine(ACanvas, x - i, x - i + 2, yy, c);
            HLine(ACanvas, x + i, x + i + 2, yy, c);
        }
    }
}

void TQxMultiGrid::DrawVisibleLineImage(TCanvas* ACanvas, const TRect& ARect) {
    // The background is filled before loading, so a failed or empty picture still leaves a clean
    // area instead of the previous one.
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(TColors::GetBackgroundColor());
    ACanvas->FillRect(ARect);
    TBitmap b;
    try {
        // Picture 0 stands for all lines shown (a negative fVisibleLine), picture 1 for a single
        // chosen line.
        LoadImageListGlyph(&b, u"GridsImages2020", fVisibleLine < 0 ? 0 : 1);
    } catch (const Exception&) {
        return;  // no such list in this style: the toggle shows no picture
    }
    if (b.Width() == 0) return;
    b.SetTransparent(true);
    b.SetTransparentColor(clFuchsia);
    ACanvas->Draw(ARect.Left, ARect.Top, &b);
}
