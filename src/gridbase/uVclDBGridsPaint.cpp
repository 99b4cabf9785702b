// Painting of the data-aware grid: the indicator column, nested titles with expand buttons, data cells with
// highlight, focus rectangle and the drawing events, and the text helpers derived grids call.
#include <algorithm>

#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/Survival.h"
#include "platform/db/DBCtrls.h"
#include "platform/vcl/Themes.h"

// Paints grid cells on the shared canvas. DrawCellWithSortState turns raw coordinates into data
// coordinates by subtracting the indicator and title offsets, then goes the indicator, title or
// data way. Data cells are read by moving the data link's active record to the row being painted
// and putting it back afterwards, so text, highlight and events see that row. Title cells go
// through DrawTitleCell, which paints the whole span of a nested title rather than one cell. Plain
// captions and default cell text end in WriteCellText, which fills, aligns and clips.
TBitmap* SharedDrawBitmap();

namespace {
constexpr Cardinal cAlignFlags[3] = {0x850, 0x852, 0x851}; // left, right, centre with expand tabs, no prefix, break
constexpr Cardinal DT_RTLREADING_ = 0x20000;
constexpr Cardinal ETO_RTLREADING_ = 0x80, ETO_IGNORELANGUAGE_ = 0x1000;
constexpr Cardinal BF_TOPLEFT_ = BF_LEFT | BF_TOP, BF_BOTTOMRIGHT_ = BF_RIGHT | BF_BOTTOM;

// Swaps left and right and leaves centre as it is, for canvases whose alignment runs right to
// left.
TAlignment Mirror(TAlignment a) {
    return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

bool CustomStyleActive() { return TStyleManager::IsCustomStyleActive(); }
} // namespace

// ---- Text helpers -----------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::WriteCellText(TCanvas* ACanvas, TRect ARect, Integer DX, Integer DY, const String& Text,
                                      TAlignment Alignment, bool ARightToLeft, Integer AMaxRight) {
    const bool rtlCanvas = UseRightToLeftAlignment();
    const TColor brush = ColorToRGB(ACanvas->Brush()->Color());
    // Every colour of this canvas is a pure device colour: the text goes straight on the canvas.
    const bool solid = true;
    if (solid) {
        // A right-to-left grid mirrors the alignment here, except for text that itself reads right
        // to left, whose alignment is taken as given.
        if (rtlCanvas && !ARightToLeft) Alignment = Mirror(Alignment);
        (void)ETO_RTLREADING_, (void)ETO_IGNORELANGUAGE_, (void)brush;
        // The fill comes before the rectangle is trimmed, so the margin cut off below still gets
        // the cell's background.
        ACanvas->FillRect(ARect);
        // DX is a margin on both sides. With a rectangle from 0 to 100, DX 5 and text 30 wide, the
        // right edge becomes 95: left-aligned text starts at 5, right-aligned at 95 - 30 - 3 = 62,
        // centred at 47 - 15 = 32.
        ARect.Right -= DX;
        const Integer tw = ACanvas->TextWidth(Text);
        Integer left;
        switch (Alignment) {
        case taRightJustify: left = ARect.Right - tw - 3; break;
        case taCenter: left = ARect.Left + (ARect.Right - ARect.Left) / 2 - tw / 2; break;
        default: left = ARect.Left + DX; break;
        }
        // The limit is applied after the start position is known, so it cuts the text off without
        // shifting its alignment.
        ARect.Right = std::min(ARect.Right, AMaxRight);
        ACanvas->TextRect(ARect, left, ARect.Top + DY, Text);
        ARect.Right += DX;
        return;
    }
    TBitmap* bmp = SharedDrawBitmap();
    const Integer w = ARect.Width(), h = ARect.Height();
    if (bmp->Width() < w || bmp->Height() < h) bmp->SetSize(std::max(bmp->Width(), w), std::max(bmp->Height(), h));
    TCanvas* bc = bmp->Canvas();
    bc->Font()->Assign(ACanvas->Font());
    bc->Brush()->Assign(ACanvas->Brush());
    bc->Brush()->SetStyle(bsSolid);
    const TRect b(0, 0, w, h);
    bc->FillRect(b);
    TRect t(DX, DY, w - 1, h - 1);
    t.Right -= DX;
    bc->Brush()->SetStyle(bsClear);
    if (rtlCanvas) Alignment = Mirror(Alignment);
    bc->TextRect(t, Text, cAlignFlags[Alignment] | (ARightToLeft ? DT_RTLREADING_ : 0));
    TRect dst = ARect;
    if (rtlCanvas) std::swap(dst.Left, dst.Right);
    ACanvas->CopyRect(dst, bc, b);
}

// Gives the horizontal span the caption occupies, keeping 3 pixels at the sides and 13 more on the
// right when the sort marker shows. For R from 0 to 100, a 40 wide caption and the marker, right
// alignment gives 44 to 84, centre 23 to 63 and left 3 to 43. Top and bottom stay those of R.
TRect TQVclCustomDBGrid::CalcHeaderTextRect(TCanvas* ACanvas, const TRect& R, TGridDrawState AState,
                                            const String& AText, TAlignment AAlignment) {
    const Integer W = ACanvas->TextWidth(AText);
    const Integer D = AState.Contains(gdSortMarker) ? 13 : 0;
    TRect out = R;
    switch (AAlignment) {
    case taRightJustify:
        out.Left = std::max(R.Right - D - 3 - W, R.Left + 3);
        out.Right = R.Right - D - 3;
        break;
    case taCenter: {
        // A caption wider than the room left by the marker and margins is limited to that room, so
        // the centring does not push it out on the left.
        const Integer w2 = std::min(W, R.Width() - D - 6);
        out.Left = R.Left + (R.Width() - w2 - D) / 2;
        out.Right = out.Left + w2;
        break;
    }
    default:
        out.Left = R.Left + 3;
        out.Right = std::min(R.Left + W + 3, R.Right - D - 3);
        break;
    }
    return out;
}

// ACol is a data column index. Outside the fields or the columns there is no caption to measure,
// and the rectangle comes back unchanged.
TRect TQVclCustomDBGrid::GetTitleTextRect(Integer ACol, const TRect& ARect, TGridDrawState AState) {
    if (ACol >= 0 && ACol < FDataLink->FieldCount() && ACol < FColumns->Count())
        return CalcHeaderTextRect(Canvas(), ARect, AState, FColumns->Items(ACol)->Title()->Caption(),
                                  ColumnAlignment(ACol));
    return ARect;
}

// Climbs the parents until the depth is no greater than ADepth. A column already shallower than
// that is returned itself, so a depth 0 column answers for every title row; null comes back for a
// null column or when the parents run out.
TColumn* TQVclCustomDBGrid::ColumnAtDepth(TColumn* Col, Integer ADepth) {
    while (Col && Col->Depth() > ADepth) Col = Col->ParentColumn();
    return Col;
}

// Finds the title that covers Column in title row ARow, returned in MasterCol, and the rectangle
// that title spans. MasterCol can be null, in which case the plain cell rectangle is returned and
// the caller must not use the column.
TRect TQVclCustomDBGrid::ComputeTitleRect(TColumn* Column, Integer ARow, TColumn*& MasterCol) {
    MasterCol = ColumnAtDepth(Column, ARow);
    if (!MasterCol) return CellRect(DataToRawColumn(Column->Index()), ARow);
    const Integer K = ColCount() - (ColCount() - FixedCols()); // the fixed columns
    const Integer masterRaw = DataToRawColumn(MasterCol->Index());
    TRect r = masterRaw < K ? CellRect(K, std::min(ARow, Column->Depth()))
                            : CellRect(masterRaw, MasterCol->Depth());
    // The canvas draws left to right here: a right-to-left grid grows its titles leftwards.
    const bool rtlMixed = UseRightToLeftAlignment();
    // Following columns widen the rectangle as long as they share the same title in this row; the
    // first one with another title ends the span. If the title's own cell covers 20 to 70 and two
    // more children end at 120 and 170, the result is 20 to 170.
    for (Integer i = Column->Index() + 1; i < FColumns->Count(); ++i) {
        if (ColumnAtDepth(FColumns->Items(i), ARow) != MasterCol) break;
        const TRect next = CellRect(DataToRawColumn(i), ARow);
        if (rtlMixed) {
            if (next.Left >= ClientWidth()) break;
            r.Left = next.Left;
        } else {
            if (next.Right == 0) break;
            r.Right = std::max(r.Right, next.Right);
        }
    }
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // A column that is not nested down to the last title row has its title stretched to the bottom
    // of the fixed rows. With three fixed rows a depth 0 column qualifies, since 0 < 2, while a
    // depth 2 column keeps its cell's bottom.
    if (Column->Depth() <= ARow && Column->Depth() < FixedRows() - 1)
        r.Bottom = info.Vert.FixedBoundary - info.Vert.EffectiveLineWidth;
    r.Bottom -= info.Vert.EffectiveLineWidth;
    return r;
}

// ---- Cells ------------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::DefaultDrawColumnCell(const TRect& Rect, Integer, TColumn* Column, TGridDrawState) {
    // A column without a field is drawn as empty text, so the background is still painted.
    TField* f = Column->Field();
    const String value = f ? GetFieldTextSafe(f) : String();
    const bool rtl = ColumnBiDiModeOf(Column) == bdRightToLeft && OkToChangeFieldAlignment(f, Column->Alignment());
    TCanvas* c = Canvas();
    // The text is inset by a space plus 2 pixels and centred vertically: a 20 pixel cell with 14
    // pixel text starts 3 pixels down.
    WriteCellText(c, Rect, c->TextWidth(u" ") + 2, (Rect.Height() - c->TextHeight(value)) / 2, value,
                  Column->Alignment(), rtl, ClientWidth() - GetEdgeWidth());
}

// Unlike DefaultDrawColumnCell, this takes the alignment from the field instead of the column and
// places the text a fixed 2 pixels from the top.
void TQVclCustomDBGrid::DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState) {
    const String value = Field ? Field->DisplayText() : String();
    const TAlignment a = Field ? Field->Alignment() : taLeftJustify;
    TCanvas* c = Canvas();
    WriteCellText(c, Rect, c->TextWidth(u" ") + 2, 2, value, a, false, ClientWidth() - GetEdgeWidth());
}

// The hook runs before the event, so what a handler paints lies on top of what the hook painted.
void TQVclCustomDBGrid::DrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State) {
    BeforeDrawColumnCell(Rect, DataCol, Column, State);
    OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

// With multi-select on an active link the bookmark list alone decides, and focus or gdSelected
// plays no part. That answer concerns the link's active record, so the caller must have moved it
// to the row being painted. Otherwise the cell must be selected, the grid focused or set to show
// its selection regardless, and no update lock may be held unless whole rows are selected.
bool TQVclCustomDBGrid::CellIsHighlighted(Integer, Integer, const String&, TGridDrawState AState) {
    if (FOptions.Contains(dgMultiSelect) && FDataLink->Active()) return FBookmarks->CurrentRowSelected();
    return AState.Contains(gdSelected) && (FOptions.Contains(dgAlwaysShowSelection) || Focused()) &&
           (FUpdateLock == 0 || FOptions.Contains(dgRowSelect));
}

// Moves the active record to ARecord just long enough to ask, and restores it on both the normal
// and the exception path; otherwise the link would keep pointing at the wrong row.
bool TQVclCustomDBGrid::IsRowSelected(Integer ARecord) {
    if (!FDataLink->Active()) return false;
    const Integer old = FDataLink->ActiveRecord();
    FDataLink->SetActiveRecord(ARecord);
    bool r = false;
    try {
        r = ActiveRowSelected();
    } catch (...) {
        FDataLink->SetActiveRecord(old);
        throw;
    }
    FDataLink->SetActiveRecord(old);
    return r;
}

void TQVclCustomDBGrid::DrawIndicatorImage(const TRect& ARect, Integer AElement, TColor, Integer X) {
    if (CustomStyleActive()) return;
    const Integer h = FIndicators->Height();
    // The image index is the distance from tgIndicatorArrow, so the element constants and the
    // image list must keep the same order.
    FIndicators->Draw(Canvas(), X, (ARect.Top + ARect.Bottom - h) / 2, AElement - tgIndicatorArrow, true);
}

void TQVclCustomDBGrid::DrawStyleCellText(TCanvas* ACanvas, TRect ARect, const String& AText, bool, Cardinal AFormat) {
    ACanvas->TextRect(ARect, AText, AFormat);
}

// ACol and ARow are data coordinates, negative in the indicator column and the titles; the offsets
// are added back for the base class, which works in raw ones.
void TQVclCustomDBGrid::PaintCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, Integer ACol,
                                            Integer ARow, TQxSortState ASortState) {
    Canvas()->FillRect(ARect);
    TRect r = ARect;
    // The base class gets a rectangle one pixel wider on both sides, 10 to 50 becoming 9 to 51. It
    // grows in height as well unless ACol is -1, the indicator column next to the data.
    r.Left -= 1;
    r.Right += 1;
    if (ACol != -1) {
        r.Top -= 1;
        r.Bottom += 1;
    }
    TQVclCustomGrid::PaintCellBackground(r, AColor, AState, ACol + FIndicatorOffset, ARow + FTitleOffset, ASortState);
}

void TQVclCustomDBGrid::PaintCellHighlight(const TRect& ARect, TGridDrawState AState, Integer ACol, Integer ARow) {
    // AState is a copy, so the added flag reaches the base class but not the caller's state.
    if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && InternalDrawingStyle() != gdsClassic)
        AState.Include(gdRowSelected);
    TQVclCustomGrid::PaintCellHighlight(ARect, AState, ACol + FIndicatorOffset, ARow + FTitleOffset);
}

// Repaints the indicator cell of the current record. FSelRow is the raw row that
// DrawCellWithSortState noted when it last painted that cell.
void TQVclCustomDBGrid::EditingChanged() {
    if (FOptions.Contains(dgIndicator)) InvalidateOneCell(0, FSelRow);
}

void TQVclCustomDBGrid::DrawRaisedEdges(TRect ARect) {
    if (CustomStyleActive()) return;
    HDC dc = Canvas()->Handle();
    DrawEdge(dc, ARect, BDR_RAISEDINNER, BF_BOTTOMRIGHT_);
    DrawEdge(dc, ARect, BDR_RAISEDINNER, BF_TOPLEFT_);
}

void TQVclCustomDBGrid::DrawCellWithSortState(Integer ACol, Integer ARow, const TRect& ARectIn, TGridDrawState AState,
                                              TQxSortState ASortState) {
    TCanvas* canvas = Canvas();
    TRect ARect = ARectIn;
    const bool custom = CustomStyleActive();
    if (IsLoading()) {
        canvas->Brush()->SetColor(custom && StyleElements().Contains(seClient) ? StyleServices()->GetStyleColor(scGrid)
                                                                               : Color());
        canvas->FillRect(ARect);
        return;
    }
    // Negative values mark the fixed parts. With both offsets 1, raw cell (0, 1) becomes column
    // -1, row 0: the indicator of the first record.
    const Integer DataCol = ACol - FIndicatorOffset, DataRow = ARow - FTitleOffset;
    const bool lines = FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines);
    // Leaves a one pixel rim for the raised edges; the end of this method grows the rectangle back
    // before drawing them.
    if (AState.Contains(gdFixed) && lines && !custom) ARect.Inflate(-1, -1);
    TColor fontColor = canvas->Font()->Color();
    if (AState.Contains(gdFixed) && DataCol < 0) {
        // The indicator column.
        if (!custom) {
            TRect bg = ARect;
            if (DataRow >= 0) bg.Bottom += 1;
            canvas->Brush()->SetColor(FixedColor());
            PaintCellBackground(bg, FixedColor(), AState, DataCol, DataRow, ASortState);
        } else {
            CellIsHighlighted(DataCol, DataRow, String(), AState);
            fontColor = canvas->Font()->Color();
            if (!Enabled()) canvas->Font()->SetColor(clGrayText);
            PaintCellBackground(ARect, canvas->Brush()->Color(), AState, DataCol, DataRow, ASortState);
        }
        if (DataRow >= 0 && FDataLink->Active()) {
            // Which image a row shows is the derived grid's call: this class knows only the current record.
            Integer kind = -1;
            GetIndicatorKind(ARow, ARect, kind);
            // Kinds below 3 show on the current record's row alone, while 3 and above show on
            // other rows too. A kind outside 0 to 4 falls back to the arrow, so -1 on the current
            // row draws the plain arrow.
            const bool draw = DataRow == FDataLink->ActiveRecord() || kind >= 3;
            const Integer element = kind >= 0 && kind <= 4 ? Integer(tgIndicatorArrow) + kind : Integer(tgIndicatorArrow);
            Integer X = ARect.Right - FIndicators->Width();
            if (UseRightToLeftAlignment()) ++X;
            if (draw) DrawIndicatorImage(ARect, element, fontColor, X);
            DrawIndicatorFrame(ARect);
            // Remembered for EditingChanged, which repaints this cell when the edit state changes.
            if (DataRow == FDataLink->ActiveRecord()) FSelRow = ARow;
        }
    } else {
        if (DataCol < 0 || DataCol >= FColumns->Count()) return;
        TColumn* column = FColumns->Items(DataCol);
        if (!column->Showing()) return;
        // Title cells skip this because DrawTitleCell sets the font and colour of the title it
        // finds.
        if (!AState.Contains(gdFixed)) {
            canvas->Font()->Assign(column->Font());
            canvas->Brush()->SetColor(column->Color());
            if (custom) {
                canvas->Font()->SetColor(StyleElements().Contains(seFont)
                                             ? StyleServices()->GetStyleFontColor(sfGridItemNormal)
                                             : Font()->Color());
                canvas->Brush()->SetColor(StyleElements().Contains(seClient) ? StyleServices()->GetStyleColor(scGrid)
                                                                             : Color());
            }
        }
        if (DataRow < 0) {
            DrawTitleCell(ACol, ARow, column, ARect, AState, ASortState);
        } else if (!FDataLink->Active()) {
            canvas->FillRect(ARect);
        } else {
            const Integer old = FDataLink->ActiveRecord();
            // the drawing handlers may free the grid, or the field they are handed: the default columns are
            // then made anew, and this cell's column is gone
            const TSurvival self(this);
            const TSurvival columnAlive(column);
            try {
                // Field values follow the active record, so this must precede reading the text,
                // testing the highlight and raising the events.
                FDataLink->SetActiveRecord(DataRow);
                const String value = column->Field() ? GetCellText(ARow, DataCol) : String();
                if (!self) return;
                const bool highlighted = CellIsHighlighted(DataCol, DataRow, value, AState);
                if (!self) return;
                if (!columnAlive) {
                    // The grid is still alive here, so the record has to be put back before
                    // leaving; where the grid itself is gone, its data link must not be touched.
                    FDataLink->SetActiveRecord(old);
                    return;
                }
                if (highlighted && FDefaultDrawing) PaintCellHighlight(ARect, AState, DataCol, DataRow);
                if (!Enabled()) canvas->Font()->SetColor(clGrayText);
                if (FDefaultDrawing) {
                    const bool rtl = ColumnBiDiModeOf(column) == bdRightToLeft &&
                                     OkToChangeFieldAlignment(column->Field(), column->Alignment());
                    WriteCellText(canvas, ARect, canvas->TextWidth(u" ") + 2, 2, value, column->Alignment(), rtl,
                                  ClientWidth() - GetEdgeWidth());
                }
                // Default columns raise the data cell event first and then the column event below;
                // columns defined otherwise raise just the latter.
                if (FColumns->State() == csDefault) NotifyDrawDataCell(ARect, column->Field(), AState);
                if (!self) return;
                if (!columnAlive) {
                    FDataLink->SetActiveRecord(old);
                    return;
                }
                DrawColumnCell(ARect, DataCol, column, AState);
                if (!self) return;
            } catch (...) {
                // The exception may come from a handler that also freed the grid, so the record is
                // restored only while the grid exists.
                if (self) FDataLink->SetActiveRecord(old);
                throw;
            }
            FDataLink->SetActiveRecord(old);
            // A drawing handler may have left the brush in another style, and later fills on this
            // canvas need a solid one.
            canvas->Brush()->SetStyle(bsSolid);
            // The focus rectangle marks a single selected cell, so it is left out with row
            // selection, at design time, during an update lock and when the form's active control
            // is another one.
            if (FDefaultDrawing && AState.Contains(gdSelected) &&
                (FOptions.Contains(dgAlwaysShowSelection) || Focused()) && !Designing() &&
                !FOptions.Contains(dgRowSelect) && FUpdateLock == 0 && ParentForm() &&
                ParentForm()->ActiveControl() == this) {
                TRect fr = ARect;
                if (InternalDrawingStyle() == gdsThemed) fr.Inflate(-1, -1);
                if (!custom) canvas->DrawFocusRect(fr);
            }
        }
    }
    if (AState.Contains(gdFixed) && lines && InternalDrawingStyle() == gdsClassic && !AState.Contains(gdPressed)) {
        ARect.Inflate(1, 1);
        DrawRaisedEdges(ARect);
    }
}

// Paints the title covering this cell, which can be wider than the cell itself, so the same title
// is painted again for neighbouring columns. AState is a reference, and the change made to it at
// the end steers the caller.
void TQVclCustomDBGrid::DrawTitleCell(Integer ACol, Integer ARow, TColumn* Column, TRect ARect,
                                      TGridDrawState& AState, TQxSortState ASortState) {
    TCanvas* canvas = Canvas();
    const Integer DataCol = ACol - FIndicatorOffset;
    TColumn* master = nullptr;
    TRect title = ComputeTitleRect(Column, ARow, master);
    if (ARow > 0 || !master) {
        canvas->Brush()->SetColor(FixedColor());
        canvas->FillRect(ARect);
        if (!master) return;
    }
    canvas->Font()->Assign(master->Title()->Font());
    canvas->Brush()->SetColor(master->Title()->Color());
    const bool lines = FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines);
    if (lines) title.Inflate(-1, -1);
    TRect textRect = title;
    const Integer K = GetSystemMetrics(SM_CXVSCROLL);
    // The expand button takes a scroll bar's width from the trailing end, and a title no wider
    // than that goes without one. With a title from 0 to 80 and K 17, the text gets 0 to 63 and
    // the button 63 to 80; right to left, the button gets 0 to 17.
    if (title.Width() > K && master->Expandable()) {
        TRect button = title;
        if (UseRightToLeftAlignment()) {
            textRect.Left += K;
            button.Right = button.Left + K;
        } else {
            textRect.Right -= K;
            button.Left = textRect.Right;
        }
        HDC dc = canvas->Handle();
        // The clipping set next trims the button's outer pixel. Saving and restoring the device
        // context keeps that clip from cutting off everything painted afterwards.
        const Integer saved = SaveDC(dc);
        canvas->FillRect(button);
        IntersectClipRect(dc, button.Left + 1, button.Top + 1, button.Right - 1, button.Bottom - 1);
        Cardinal arrow = master->Expanded() ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT;
        // The arrow points the way the columns will fold or unfold, so it is reversed in a
        // right-to-left grid.
        if (UseRightToLeftAlignment()) arrow = master->Expanded() ? DFCS_SCROLLRIGHT : DFCS_SCROLLLEFT;
        DrawFrameControl(dc, button, DFC_SCROLL, arrow | DFCS_FLAT);
        RestoreDC(dc, saved);
    }
    // Just the text part is painted here, since the whole title would cover the button drawn
    // above.
    PaintCellBackground(textRect, FixedColor(), AState, DataCol, ARow - FTitleOffset, ASortState);
    const Integer offset = AState.Contains(gdPressed) ? 1 : 0;
    // A nested title above its columns measures its own caption, not the caption of the column below it.
    const TRect tr = master == Column ? GetTitleTextRect(DataCol, textRect, AState)
                                      : CalcHeaderTextRect(canvas, textRect, AState, master->Title()->Caption(),
                                                           master->Title()->Alignment());
    if (!StyleServices()->Enabled() || !CustomStyleActive()) {
        // WriteCellText fills its rectangle first; a clear brush turns that fill into nothing and
        // keeps the background just painted.
        canvas->Brush()->SetStyle(bsClear);
        // The caption starts a space into the header text rectangle and is cut at its right edge, so it
        // never runs under the sort marker; widening by that space keeps the measured caption whole.
        const Integer space = canvas->TextWidth(u" ");
        TRect out = tr;
        // With a caption measured at 3 to 43 and a 4 pixel space, the rectangle becomes -1 to 47.
        // The inset of 4 then puts left-aligned text back at 3, and the right edge back at 43.
        out.Left -= space;
        out.Right += space;
        WriteCellText(canvas, out, offset + space, offset, master->Title()->Caption(), master->Title()->Alignment(),
                      UseRightToLeftAlignment(), std::min(ClientWidth() - GetEdgeWidth(), tr.Right));
        canvas->Brush()->SetStyle(bsSolid);
    } else {
        TColor fc = GetTitleFontColor(master);
        // System colour constants have their high byte set and so exceed 0xFFFFFF as unsigned
        // numbers; they are replaced with black.
        if (Cardinal(fc) > 0xFFFFFF) fc = clBlack;
        const TColor bc = GetTitleBackColor(master);
        canvas->Font()->SetColor(fc);
        canvas->Brush()->SetColor(bc);
        TRect fill = title;
        // Growing by one pixel and moving down by one turns a title of 0 to 20 in height into 0 to
        // 22: the top stays and the bottom gains two.
        fill.Inflate(1, 1);
        fill.Offset(0, 1);
        canvas->FillRect(fill);
        const TAlignment a = ColumnAlignment(DataCol);
        const Cardinal format = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                                (a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT);
        canvas->Brush()->SetStyle(bsClear);
        DrawStyleCellText(canvas, tr, GetCellText(ARow, DataCol), true, format);
        canvas->Brush()->SetStyle(bsSolid);
    }
    if (lines && InternalDrawingStyle() == gdsClassic && !AState.Contains(gdPressed)) {
        // Undoes the earlier shrink so that the edges frame the whole title, across all the
        // columns it spans.
        title.Inflate(1, 1);
        DrawRaisedEdges(title);
    }
    // Tells DrawCellWithSortState that the edges are dealt with; with gdFixed still set it would
    // draw another frame around the single cell, inside a title that spans several.
    AState.Exclude(gdFixed);
}
