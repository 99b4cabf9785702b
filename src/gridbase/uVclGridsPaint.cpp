// Painting and scrolling of the custom grid.
#include <algorithm>
#include <vector>

#include "gridbase/uVclGrids.h"
#include "platform/rtl/Survival.h"
#include "gridbase/uVclGridsPositions.h"
#include "platform/vcl/ElementServices.h"
#include "platform/vcl/Themes.h"

namespace {
// Decides between platform look and custom style throughout the painting below, asked anew at each
// use, so a style switched at run time takes effect with the next paint.
bool CustomStyle() { return TStyleManager::IsCustomStyleActive(); }

// Callers put a fallback into color before the call. It is overwritten when the style supplies a
// real colour for the element; on failure, or when the answer is clDefault, the fallback stands
// and false comes back.
bool ElementColor(TThemedGrid element, TElementColor which, TColor& color) {
    // The query works on a copy, so a failed or clDefault answer cannot spoil the caller's
    // fallback.
    TColor c = color;
    if (!StyleServices()->GetElementColor(StyleServices()->GetElementDetails(element), which, c)) return false;
    if (c == clDefault) return false;
    color = c;
    return true;
}

// Fills the rectangle from one colour to the other, top to bottom.
void GradientFillVertical(TCanvas* canvas, const TRect& r, TColor from, TColor to) {
    // System colours are resolved to plain RGB first, because the channels are taken apart below.
    const TColor a = ColorToRGB(from), b = ColorToRGB(to);
    const Integer h = std::max(1, r.Height());
    for (Integer y = r.Top; y < r.Bottom; ++y) {
        const Integer t = y - r.Top;
        // The product comes before the division, so small colour steps survive the integer
        // arithmetic. A channel going from 0 to 200 over 4 rows gives 0, 50, 100, 150: the first
        // row has the from colour exactly, the last stays one step short of the other.
        auto mix = [&](Integer ca, Integer cb) { return Byte(ca + (cb - ca) * t / h); };
        const TColor c = RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                             mix(GetBValue(a), GetBValue(b)));
        FillRectColor(canvas->Handle(), TRect(r.Left, y, r.Right, y + 1), c);
    }
}

// Tests against the bounding box of the clip region. With an irregular region it may say yes for a
// hidden rectangle, which costs some extra drawing but leaves no visible cell out.
bool RectVisibleOn(TCanvas* canvas, const TRect& r) {
    TRect clip;
    GetClipBox(canvas->Handle(), clip);
    return IntersectsRect(clip, r);
}
} // namespace

// ---- Colours ----------------------------------------------------------------------------------------------------
TColor TQVclCustomGrid::GetHighlightColor() {
    // The themed case under a custom style returns scGrid, the same colour PaintCellHighlight
    // fills such cells with, so both must change together.
    switch (FInternalDrawingStyle) {
    case gdsThemed: return CustomStyle() ? StyleServices()->GetStyleColor(scGrid) : clHighlight;
    case gdsGradient: return StyleServices()->GetSystemColor(clHighlight);
    default: return clHighlight;
    }
}

// Without element colours from the style the themed look of the platform is kept: light lines, the window's
// own colour in the cells and the fixed colour in the fixed cells.
TColor TQVclCustomGrid::GetLineColor() {
    // The light grey is the fallback that ElementColor replaces when the style knows a border
    // colour.
    TColor c = TColor(0xF0F0F0);
    ElementColor(tgCellNormal, ecBorderColor, c);
    return c;
}

TColor TQVclCustomGrid::GetCellColor() {
    TColor c = Color();
    ElementColor(tgCellNormal, ecFillColor, c);
    return c;
}

TColor TQVclCustomGrid::GetFixedLineColor() {
    // The fallback is derived from the light line colour by the same offset that Paint uses for
    // fixed lines in the gradient look.
    TColor c = GetShadowColor(TColor(0xF0F0F0), -45);
    ElementColor(tgFixedCellNormal, ecBorderColor, c);
    return c;
}

TColor TQVclCustomGrid::GetFixedCellColor() {
    TColor c = FFixedColor;
    ElementColor(tgFixedCellNormal, ecFillColor, c);
    return c;
}

// Under a custom style PaintGridLines leaves the vertical axis out altogether, not even stroking
// it in the off colour.
bool TQVclCustomGrid::CanDrawVertLines() { return !CustomStyle(); }

// ---- Paint ------------------------------------------------------------------------------------------------------
void TQVclCustomGrid::PaintMirrored() {
    // Paints a right-to-left grid by running the ordinary left-to-right Paint on an off-screen
    // bitmap and flipping the result. Text drawn that way would come out reversed, so
    // PaintCellRange queues the DrawCell calls in FDeferredCells and they run here at the end, on
    // the real canvas.
    TCanvas* canvas = Canvas();
    // Kept because the canvas is pointed at the bitmap during the pass and has to be given this
    // handle back.
    const HDC target = canvas->Handle();
    const Integer cw = ClientWidth(), ch = ClientHeight();
    if (cw <= 0 || ch <= 0) return;
    TBitmap off;
    // With 32 bits a pixel is one element of the scan line, which is what lets std::reverse swap
    // whole pixels.
    off.SetPixelFormat(pf32bit);
    off.SetSize(cw, ch);
    // Flipping is its own inverse. In a width of 100, the pixel at x = 10 goes to 89 with the
    // first call and back to 10 with the second, so pixels Paint leaves untouched end where they
    // were.
    auto mirror = [&] {
        for (Integer y = 0; y < ch; ++y) std::reverse(off.ScanLine(y), off.ScanLine(y) + cw);
    };
    // What lies under the grid now, mirrored, so that what the grid leaves alone comes back unchanged.
    BitBlt(off.Canvas()->Handle(), 0, 0, cw, ch, target, 0, 0, SRCCOPY);
    mirror();
    // Cells left over from an earlier pass would otherwise be drawn again with this one.
    FDeferredCells.clear();
    // Must be set before Paint runs: Paint tests it, and without it would call this method again
    // without end.
    FPaintingMirrored = true;
    canvas->SetHandle(off.Canvas()->Handle());
    // a cell's drawing handler may free the grid
    const TSurvival self(this);
    try {
        Paint();
    } catch (...) {
        // Once the grid is gone, neither its fields nor the canvas obtained from it may be
        // touched; the exception just travels on.
        if (!self) throw;
        canvas->SetHandle(target);
        FPaintingMirrored = false;
        FDeferredCells.clear();
        throw;
    }
    if (!self) return;
    // The canvas must leave the bitmap before the queued cells are drawn, and before the bitmap is
    // destroyed at the end of this method.
    canvas->SetHandle(target);
    FPaintingMirrored = false;
    mirror();
    BitBlt(target, 0, 0, cw, ch, off.Canvas()->Handle(), 0, 0, SRCCOPY);
    // The cells' own drawing, on the plain canvas (DrawCell mirrors its rectangle).
    std::vector<TDeferredCell> cells;
    // The list moves into a local, so the loop stays valid if a handler starts another paint,
    // which clears the field, or frees the grid.
    cells.swap(FDeferredCells);
    for (const TDeferredCell& c : cells) {
        // PaintCellBackground and PaintCellHighlight leave colours behind for the cell's own
        // drawing. In this pass many other cells were painted since, so the values recorded with
        // the cell are put back first.
        canvas->Brush()->SetColor(c.Brush);
        canvas->Brush()->SetStyle(c.BrushStyle);
        canvas->Font()->SetColor(c.FontColor);
        DrawCell(c.Col, c.Row, c.Rect, c.State);
        if (!self) return;
    }
}

// Works in layers, each relying on the one before: colours, margins, grid lines, the four cell
// areas, row edges, focus marks, the empty rest beyond the last cell, and last the frames that
// must lie on top. Cell drawing may destroy the grid, so every PaintCellRange is followed by a
// check.
void TQVclCustomGrid::Paint() {
    TCanvas* canvas = Canvas();
    if (UseRightToLeftAlignment() && !FPaintingMirrored) {
        PaintMirrored();
        return;
    }
    // Starts again from the control's own colour on each pass, so a colour taken from a style last
    // time does not linger.
    FInternalColor = Color();
    TColor lineColor = clSilver, fixedLineColor = clBlack, fixedColor = FFixedColor;
    switch (FInternalDrawingStyle) {
    case gdsThemed:
        lineColor = GetLineColor();
        // The style's cell colour replaces the control's own colour when the style is allowed to
        // govern the client area; otherwise Color() stays in force.
        if (StyleElements().Contains(seClient)) FInternalColor = GetCellColor();
        fixedLineColor = GetFixedLineColor();
        fixedColor = GetFixedCellColor();
        break;
    case gdsGradient:
        lineColor = TColor(0xF0F0F0);
        fixedColor = Color();
        // Lines in the colour of the ground would vanish, so a different shade is taken. This
        // comes before the style query, whose colour replaces it where there is one.
        if (ColorToRGB(TColor(0xF0F0F0)) == ColorToRGB(Color())) lineColor = GetShadowColor(lineColor, -45);
        fixedLineColor = GetShadowColor(TColor(0xF0F0F0), -45);
        if (StyleServices()->Enabled()) {
            ElementColor(tgGradientCellNormal, ecBorderColor, lineColor);
            ElementColor(tgGradientCellNormal, ecFillColor, FInternalColor);
            ElementColor(tgGradientFixedCellNormal, ecBorderColor, fixedLineColor);
            ElementColor(tgGradientFixedCellNormal, ecFillColor, fixedColor);
        }
        break;
    case gdsClassic:
        lineColor = clSilver;
        fixedColor = FFixedColor;
        // The same precaution for the classic look, here with silver lines on a silver grid.
        if (ColorToRGB(clSilver) == ColorToRGB(Color())) lineColor = GetShadowColor(lineColor, -45);
        fixedLineColor = clBlack;
        if (StyleServices()->Enabled()) {
            ElementColor(tgClassicCellNormal, ecBorderColor, lineColor);
            ElementColor(tgClassicCellNormal, ecFillColor, FInternalColor);
            ElementColor(tgClassicFixedCellNormal, ecBorderColor, fixedLineColor);
            ElementColor(tgClassicFixedCellNormal, ecFillColor, fixedColor);
        }
        break;
    }

    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    const Integer cw = ClientWidth(), ch = ClientHeight();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FInternalColor);
    // These four fills cover the margins outside GridBegin to GridExtent. The left and right ones
    // reach down to the end of the fixed rows; beside the scrolling rows the strips are handed to
    // DrawRowEdge later.
    canvas->FillRect(TRect(0, 0, info.Horz.GridBegin, info.Vert.FixedBoundary));
    canvas->FillRect(TRect(info.Horz.GridExtent, 0, cw, info.Vert.FixedBoundary));
    canvas->FillRect(TRect(0, 0, cw, info.Vert.GridBegin));
    canvas->FillRect(TRect(0, info.Vert.GridExtent, cw, ch));

    if (info.Horz.EffectiveLineWidth > 0 || info.Vert.EffectiveLineWidth > 0) {
        // Comes after the styles had their say and overrides them: on a ground that resolves to
        // silver the lines of the scrolling columns become grey.
        if (ColorToRGB(FInternalColor) == ColorToRGB(clSilver)) lineColor = clGray;
        const TGridDrawInfo& d = info;
        // The four calls cover the corner, the fixed rows over the scrolling columns, the
        // scrolling cells and the fixed columns. Start column and row follow the area: 0 where it
        // is fixed, LeftCol() or TopRow() where it scrolls. Lines switched off are still stroked
        // in the area's ground colour, so the gap does not show old pixels.
        PaintGridLines(d, FOptions.Contains(goFixedHorzLine), FOptions.Contains(goFixedVertLine), 0, 0,
                       TRect(d.Horz.GridBegin, d.Vert.GridBegin, d.Horz.FixedBoundary, d.Vert.FixedBoundary),
                       fixedLineColor, fixedColor);
        // Although this strip belongs to the fixed rows, its lines take the colours of the
        // scrolling cells.
        PaintGridLines(d, FOptions.Contains(goFixedHorzLine), FOptions.Contains(goFixedVertLine), LeftCol(), 0,
                       TRect(d.Horz.FixedBoundary, d.Vert.GridBegin, d.Horz.GridBoundary, d.Vert.FixedBoundary),
                       lineColor, FInternalColor);
        PaintGridLines(d, FOptions.Contains(goHorzLine), FOptions.Contains(goVertLine) && CanDrawVertLines(), LeftCol(),
                       TopRow(),
                       TRect(d.Horz.FixedBoundary, d.Vert.FixedBoundary, d.Horz.GridBoundary, d.Vert.GridBoundary),
                       lineColor, FInternalColor);
        PaintGridLines(d, FOptions.Contains(goFixedHorzLine), FOptions.Contains(goFixedVertLine), 0, TopRow(),
                       TRect(d.Horz.GridBegin, d.Vert.FixedBoundary, d.Horz.FixedBoundary, d.Vert.GridBoundary),
                       fixedLineColor, fixedColor);
    }

    // The raised frame of a classic fixed cell is drawn in two halves: the first set holds the
    // right and bottom sides, the second the left and top. A side is left out when its fixed line
    // option is off.
    Cardinal frameFlags1 = 0, frameFlags2 = 0;
    if (FOptions.Contains(goFixedVertLine)) {
        frameFlags1 |= BF_RIGHT;
        frameFlags2 |= BF_LEFT;
    }
    if (FOptions.Contains(goFixedHorzLine)) {
        frameFlags1 |= BF_BOTTOM;
        frameFlags2 |= BF_TOP;
    }
    const TGridDrawInfo& d = info;
    // a cell's drawing handler may free the grid: the painting ends with it
    const TSurvival self(this);
    // Same four areas as for the lines: corner, fixed rows, fixed columns, scrolling cells. Fixed
    // areas pass gdFixed and the fixed colour, the last one an empty state and FInternalColor.
    PaintCellRange(d, 0, 0, d.Horz.GridBegin, d.Vert.GridBegin, d.Horz.FixedBoundary, d.Vert.FixedBoundary, fixedColor,
                   TGridDrawState{gdFixed}, frameFlags1, frameFlags2);
    if (!self) return;
    // FColOffset is the pixel offset of a grid with a single column. With a FixedBoundary of 0 and
    // an offset of 30 the column starts at x = -30, which brings its right part into view; the
    // header moves along with the data below.
    PaintCellRange(d, LeftCol(), 0, d.Horz.FixedBoundary - FColOffset, d.Vert.GridBegin, d.Horz.GridBoundary,
                   d.Vert.FixedBoundary, fixedColor, TGridDrawState{gdFixed}, frameFlags1, frameFlags2);
    if (!self) return;
    PaintCellRange(d, 0, TopRow(), d.Horz.GridBegin, d.Vert.FixedBoundary, d.Horz.FixedBoundary, d.Vert.GridBoundary,
                   fixedColor, TGridDrawState{gdFixed}, frameFlags1, frameFlags2);
    if (!self) return;
    PaintCellRange(d, LeftCol(), TopRow(), d.Horz.FixedBoundary - FColOffset, d.Vert.FixedBoundary,
                   d.Horz.GridBoundary, d.Vert.GridBoundary, FInternalColor, TGridDrawState{}, frameFlags1,
                   frameFlags2);
    if (!self) return;

    // Needs the grid still alive, hence the check just before.
    DrawRowEdges(d);

    // With goRowSelect one focus rectangle surrounds the whole selection. PaintCellRange leaves
    // its per-cell rectangle out under that option; since DrawFocusRect inverts pixels, a second
    // drawing on the same place would wipe the first.
    if (!Designing() && FOptions.Contains(goRowSelect) && FDefaultDrawing && Focused() && CanDrawFocusRect()) {
        TRect focus = GridRangeToScreenRect(Selection(), d, false);
        canvas->Brush()->SetStyle(bsSolid);
        // In the platform's themed look the rectangle sits one pixel inside the highlight, as for
        // single cells in PaintCellRange.
        if (FInternalDrawingStyle == gdsThemed && !CustomStyle()) focus.Inflate(-1, -1);
        DrawFocusRect(canvas->Handle(), focus);
    }
    // The gradient and classic cases may have taken a style colour even when the style does not
    // govern the client area. The own colour is put back before the rest of the window is filled.
    if (!StyleElements().Contains(seClient)) FInternalColor = Color();

    const TColor restColor = FInternalDrawingStyle == gdsThemed ? GetCellColor() : GetInternalColor();
    if (d.Horz.GridBoundary < d.Horz.GridExtent) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(restColor);
        // Starts one edge width further right, because DrawRowEdges has just used the strip
        // directly beside the last column. With a boundary of 300 and an edge of 8 the strip is
        // 300 to 308 and the fill begins at 308.
        canvas->FillRect(TRect(GetEdgeWidth() + d.Horz.GridBoundary, 0, GetEdgeWidth() + d.Horz.GridExtent, ch));
        canvas->FillRect(TRect(0, 0, d.Horz.GridBegin, d.Vert.FixedBoundary));
        // Beside the fixed rows no edge strip is drawn, so here the fill starts right at the
        // boundary.
        canvas->FillRect(TRect(d.Horz.GridBoundary, 0, cw, d.Vert.FixedBoundary));
    }
    if (d.Vert.GridBoundary < d.Vert.GridExtent) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(restColor);
        canvas->FillRect(TRect(0, d.Vert.GridBoundary, cw, ch));
    }
    // Comes after the fills above, since the frame reaches into the area they cover.
    if (CanDrawFocusFrame()) DrawFocusFrame(d);
    // A current row of -1, a fixed row, or one above the view gets no frame. Below the view, the
    // empty rectangle test has the same effect.
    if (Row() >= FixedRows() && Row() >= TopRow() && Row() < FRowCount) {
        TGridRect current = Selection();
        // The rows of the selection are narrowed to the current one and its columns widened from
        // the first visible to the last, so the frame spans the row whatever is selected.
        current.Top = current.Bottom = Row();
        current.Left = LeftCol();
        current.Right = FColCount - 1;
        const TRect r = GridRangeToScreenRect(current, d, false);
        if (!r.IsEmpty()) DrawRowFrame(r);
    }
}

// Strokes the gaps between cells inside Bounds, one axis at a time. StartCol and StartRow name the
// cell lying at the left and top of Bounds; each line is placed by adding up cell extents from
// there, the same way PaintCellRange places the cells, so the two must agree on how hidden cells
// count.
void TQVclCustomGrid::PaintGridLines(const TGridDrawInfo& DrawInfo, bool DoHorz, bool DoVert, Integer StartCol,
                                     Integer StartRow, const TRect& Bounds, TColor OnColor, TColor OffColor) {
    if (Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top) return;
    TCanvas* canvas = Canvas();
    auto drawAxis = [&](const TGridAxisDrawInfo& axis, bool vertical, Integer start, bool requested) {
        if (axis.EffectiveLineWidth == 0) return;
        const Integer lw = FGridLineWidth;
        // An unwanted line is not skipped but painted in the off colour, as the gap exists all the
        // same.
        const TColor color = requested ? OnColor : OffColor;
        const Integer boundsStart = vertical ? Bounds.Left : Bounds.Top;
        const Integer boundsEnd = vertical ? Bounds.Right : Bounds.Bottom;
        Integer cell = start;
        // Skips hidden lines to the first cell with an extent.
        while (cell < axis.GridCellCount && int64_t(axis.GetExtent(cell)) + axis.EffectiveLineWidth <= 0) ++cell;
        if (cell >= axis.GridCellCount) return;
        // pos is the middle of the line behind the first cell. With 1 pixel lines, extents 50 and
        // 30 and a start at 0, the first line is at 50 and the next at 50 + 30 + 1 = 81; the
        // second cell fills 51 to 81 between them.
        Integer pos = GridAdvance(boundsStart + (axis.EffectiveLineWidth >> 1), axis.GetExtent(cell));
        // In a scrolling area the lines go on to one cell past the last fully visible one, so a
        // partly visible cell still gets its line. In a fixed area the limit comes from the last
        // fixed cell instead.
        Integer last = axis.LastFullVisibleCell;
        if (cell < axis.FixedCellCount) last = axis.FixedCellCount - 1;
        // The strokes of one pass (the platform's PolyPolyline of flat-capped lines).
        std::vector<TRect> strokes;
        while (pos <= boundsEnd + lw) {
            // Centres the stroke on pos: a 3 pixel line around 51 covers 50 to 53.
            const Integer from = pos - (lw >> 1);
            strokes.push_back(vertical ? TRect(from, Bounds.Top, from + lw, Bounds.Bottom)
                                       : TRect(Bounds.Left, from, Bounds.Right, from + lw));
            ++cell;
            while (cell < axis.GridCellCount && int64_t(axis.GetExtent(cell)) + axis.EffectiveLineWidth <= 0) ++cell;
            // Ends the walk at the last cell of the axis or one past the limit, whichever comes
            // first; the loop condition ends it at the edge of the area.
            if (cell >= axis.GridCellCount || cell > last + 1) break;
            pos = GridAdvance(pos, axis.GetExtent(cell), axis.EffectiveLineWidth);
        }
        for (const TRect& stroke : strokes) FillRectColor(canvas->Handle(), stroke, color);
    };
    // The axis drawn last wins at the crossings. Wanted horizontal lines therefore come second;
    // when they are not wanted they go first, so that their off-coloured strokes do not cut gaps
    // into the vertical lines.
    if (DoHorz) {
        if (CanDrawVertLines()) drawAxis(DrawInfo.Horz, true, StartCol, DoVert);
        drawAxis(DrawInfo.Vert, false, StartRow, DoHorz);
    } else {
        drawAxis(DrawInfo.Vert, false, StartRow, DoHorz);
        if (CanDrawVertLines()) drawAxis(DrawInfo.Horz, true, StartCol, DoVert);
    }
}

// Walks the cells from ACol, ARow across the pixel area StartX, StartY to StopX, StopY and for
// each works out its state, paints background or highlight, and then calls DrawCell or queues it.
// Returns early when a handler freed the grid; the caller finds that out with its own TSurvival.
void TQVclCustomGrid::PaintCellRange(const TGridDrawInfo& DrawInfo, Integer ACol, Integer ARow, Integer StartX,
                                     Integer StartY, Integer StopX, Integer StopY, TColor AColor,
                                     TGridDrawState IncludeDrawState, Cardinal FrameFlags1, Cardinal FrameFlags2) {
    TCanvas* canvas = Canvas();
    const TGridRect sel = Selection();
    const bool focusedGrid = HoldsActiveFocus();
    Integer curRow = ARow, y = StartY;
    while (y < StopY && curRow < FRowCount) {
        const Integer rowHeight = GetRowHeights(curRow);
        // A height of -1 marks a hidden row: it takes no space, not even a line. A row of height 0
        // is different, as y still moves on by the line width.
        if (rowHeight == -1) {
            ++curRow;
            continue;
        }
        Integer curCol = ACol, x = StartX;
        while (x < StopX && curCol < FColCount) {
            const Integer colWidth = GetColWidths(curCol);
            // Hidden columns follow the same rule as hidden rows.
            if (colWidth == -1) {
                ++curCol;
                continue;
            }
            TRect where(x, y, GridAdvance(x, colWidth), GridAdvance(y, rowHeight));
            // Cells outside the clip box are left undrawn, but x moves on below in either case, so
            // the later cells keep their places.
            if (!where.IsEmpty() && RectVisibleOn(canvas, where)) {
                TGridDrawState state = IncludeDrawState;
                // FHotTrackCell holds a rectangle of cells, so several cells can light up
                // together. The pressed look further needs CellMayLookPressed to agree and does
                // not depend on goFixedHotTrack.
                const bool inHot = GridRectHolds(curCol, curRow, FHotTrackCell.Rect);
                if (inHot && FOptions.Contains(goFixedHotTrack)) state.Include(gdHotTrack);
                if (inHot && FHotTrackCell.Pressed && CellMayLookPressed(curCol, curRow)) state.Include(gdPressed);
                const bool focusedCell = focusedGrid && curRow == Row() && curCol == Col();
                if (focusedCell) {
                    state.Include(gdFocused);
                    // The caret follows the focused cell as a side effect of painting.
                    SetCaretPos(where.Left, where.Top);
                }
                if (GridRectHolds(curCol, curRow, sel)) state.Include(gdSelected);
                // The cell under edit gets neither background nor DrawCell here. The frame and
                // focus steps further down still apply to it.
                const bool editing = focusedCell && FOptions.Contains(goEditing) && FEditorMode && !Designing();
                if (!editing) {
                    // Style colours and cell handlers change the canvas font, so each cell starts
                    // from the grid's own; otherwise one cell's text colour would run on into the
                    // next.
                    canvas->Font()->Assign(Font());
                    if (FDefaultDrawing || Designing()) {
                        // A selected cell that has the focus keeps the ordinary background and is
                        // marked by the focus rectangle, unless goDrawFocusSelected or goRowSelect
                        // asks for the highlight there too.
                        const bool highlight =
                            state.Contains(gdSelected) &&
                            (!state.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
                             FOptions.Contains(goRowSelect));
                        if (highlight) PaintCellHighlight(where, state, curCol, curRow);
                        else PaintCellBackground(where, AColor, state, curCol, curRow, TQxSortState{sstQxNone});
                    }
                    TRect drawn = where;
                    // The contents of a pressed cell move one pixel right and down. The background
                    // is painted already and stays in place.
                    if (state.Contains(gdPressed)) drawn.Offset(1, 1);
                    if (FPaintingMirrored)
                        FDeferredCells.push_back({curCol, curRow, drawn, state, Canvas()->Brush()->Color(),
                                                  Canvas()->Font()->Color(), Canvas()->Brush()->Style()});
                    else {
                        // DrawCell can run application code. After it destroyed the grid nothing
                        // of this object may be read, so the walk stops at once.
                        const TSurvival self(this);
                        DrawCell(curCol, curRow, drawn, state);
                        if (!self) return;
                    }
                }
                // The raised look of fixed cells in the classic style. A pressed cell is left out,
                // because PaintCellBackground gave it a sunken edge.
                if (FDefaultDrawing && state.Contains(gdFixed) && Ctl3D() && (FrameFlags1 | FrameFlags2) &&
                    FInternalDrawingStyle == gdsClassic && !state.Contains(gdPressed)) {
                    TRect frame = where;
                    // Where the first set has no right side, the frame is widened over the line
                    // gap, so neighbouring cells meet.
                    if (!(FrameFlags1 & BF_RIGHT)) frame.Right += DrawInfo.Horz.EffectiveLineWidth;
                    else if (!(FrameFlags1 & BF_BOTTOM)) frame.Bottom += DrawInfo.Vert.EffectiveLineWidth;
                    if (!CustomStyle()) {
                        DrawEdge(canvas->Handle(), frame, BDR_RAISEDINNER, FrameFlags1);
                        DrawEdge(canvas->Handle(), frame, BDR_RAISEDINNER, FrameFlags2);
                    }
                }
                // The focus rectangle of a single cell. It is left out for row selection, which
                // has one around the whole selection, for an editor that is constantly shown, and
                // under a custom style that highlights the focused cell.
                if (FDefaultDrawing && !Designing() && (!CustomStyle() || !FOptions.Contains(goDrawFocusSelected)) &&
                    state.Contains(gdFocused) &&
                    !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor)) &&
                    !FOptions.Contains(goRowSelect)) {
                    TRect focus = where;
                    if (FInternalDrawingStyle == gdsThemed && !CustomStyle()) focus.Inflate(-1, -1);
                    // Brush colour and style may be whatever the cell's drawing left; the
                    // rectangle is drawn with a solid one.
                    canvas->Brush()->SetStyle(bsSolid);
                    // a right-to-left grid is painted unmirrored and mirrored as a whole afterwards
                    DrawFocusRect(canvas->Handle(), focus);
                }
            }
            // Right edge plus line width gives the next cell's start, also for cells that were
            // skipped as invisible.
            x = where.Right + DrawInfo.Horz.EffectiveLineWidth;
            ++curCol;
        }
        y = GridAdvance(y, rowHeight, DrawInfo.Vert.EffectiveLineWidth);
        ++curRow;
    }
}

// Paints what lies behind a cell's text and leaves canvas brush and font colour set for the
// DrawCell that follows. Fixed cells in the themed and gradient looks have branches of their own;
// everything else comes to the plain fill at the end.
void TQVclCustomGrid::PaintCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, Integer ACol,
                                          Integer ARow, TQxSortState ASortState) {
    TCanvas* canvas = Canvas();
    TRect r = ARect;
    const bool fixed = AState.Contains(gdFixed);
    const bool hot = AState.Contains(gdHotTrack), pressed = AState.Contains(gdPressed);
    if (FInternalDrawingStyle == gdsThemed && fixed) {
        // The header grows over the adjoining lines, by a pixel above and below here and one to
        // the right further on, so no seam shows between header cells.
        if (!CustomStyle()) r.Inflate(0, 1);
        r.Left = std::max(0, r.Left);
        r.Right += 1;
        // Fixed cells below the first row get a flat fill, and the themed header element is kept
        // for row 0.
        if (ARow != 0) {
            TRect fill = r;
            if (ACol == 0) {
                // The first column fills the width of all fixed columns at once: with fixed
                // columns of 20 and 30 the fill is 50 wide. Hidden ones count as 0, since their -1
                // would shorten the sum.
                Integer w = 0;
                for (Integer i = 0; i < FFixedCols; ++i) w = GridAdvance(w, std::max(0, GetColWidths(i)));
                fill.Right = GridAdvance(fill.Left, w);
            }
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(AColor);
            canvas->FillRect(fill);
        } else {
            if (CustomStyle()) r.Bottom += 1;
            static const TThemedHeader headers[4] = {thHeaderItemNormal, thHeaderItemPressed, thHeaderItemHot,
                                                     thHeaderItemPressed};
            // The index is 2 for hot plus 1 for pressed, so pressed wins when both apply (entry
            // 3). A sorted column looks pressed whatever the mouse does.
            const TThemedHeader element = (ASortState.Contains(sstQxUp) || ASortState.Contains(sstQxDown))
                                              ? thHeaderItemPressed
                                              : headers[(hot ? 2 : 0) + (pressed ? 1 : 0)];
            const TThemedElementDetails details = StyleServices()->GetElementDetails(element);
            // The saved state undoes what the theme drawing changes in the device context, so
            // later cells are not affected.
            const Integer saved = SaveDC(canvas->Handle());
            // When the theme cannot draw the element, a plain fill stands in, and shading replaces
            // the missing hot and pressed pictures.
            if (!StyleServices()->DrawElement(canvas->Handle(), details, r, &r, ScreenPixelsPerInch())) {
                // The flat look: the fixed colour, a shade lower when pressed.
                canvas->Brush()->SetStyle(bsSolid);
                canvas->Brush()->SetColor(element == thHeaderItemPressed ? GetShadowColor(AColor, -20)
                                          : element == thHeaderItemHot ? GetHighLightColor(AColor, 10)
                                                                        : AColor);
                canvas->FillRect(r);
            }
            RestoreDC(canvas->Handle(), saved);
            // The text colour goes into the canvas font, where DrawCell finds it; without one from
            // the style the grid's own colour stays.
            TColor text;
            if (StyleServices()->GetElementColor(details, ecTextColor, text) && text != clDefault)
                canvas->Font()->SetColor(text);
        }
        // A clear brush lets text drawn afterwards show the header behind it instead of a filled
        // box.
        canvas->Brush()->SetStyle(bsClear);
        return;
    }
    if (FInternalDrawingStyle == gdsGradient && fixed) {
        // Where a line option is off, the gradient runs on over the gap and adjoining cells join
        // up.
        if (!FOptions.Contains(goFixedVertLine)) r.Right += 1;
        if (!FOptions.Contains(goFixedHorzLine)) r.Bottom += 1;
        TColor start = FGradientStartColor, end = FGradientEndColor;
        // A pressed cell reverses the gradient, a hot one lightens both ends. Colours of the
        // style, where it has any, replace either result below.
        if (pressed) std::swap(start, end);
        else if (hot) {
            start = GetHighLightColor(FGradientStartColor, 19);
            end = GetHighLightColor(FGradientEndColor, 19);
        }
        if (StyleServices()->Enabled()) {
            static const TThemedGrid fixedElements[4] = {tgGradientFixedCellNormal, tgGradientFixedCellPressed,
                                                         tgGradientFixedCellHot, tgGradientFixedCellPressed};
            // Same index as for the themed header: hot counts 2, pressed 1, and pressed wins when
            // both are set.
            const TThemedGrid element = fixedElements[(hot ? 2 : 0) + (pressed ? 1 : 0)];
            ElementColor(element, ecGradientColor1, start);
            ElementColor(element, ecGradientColor2, end);
            TColor text = canvas->Font()->Color();
            if (ElementColor(element, ecTextColor, text)) canvas->Font()->SetColor(text);
        }
        GradientFillVertical(canvas, r, start, end);
        canvas->Brush()->SetStyle(bsClear);
        return;
    }
    // The caller's colour is the fallback, used where no style is active or it has no fill for the
    // element.
    TColor color = AColor;
    if (StyleServices()->Enabled()) {
        TThemedGrid element;
        const bool selectedDrawn = AState.Contains(gdSelected) && FOptions.Contains(goDrawFocusSelected);
        if (FInternalDrawingStyle == gdsClassic) {
            static const TThemedGrid fixedElements[4] = {tgClassicFixedCellNormal, tgClassicFixedCellPressed,
                                                         tgClassicFixedCellHot, tgClassicFixedCellPressed};
            element = fixed ? fixedElements[(hot ? 2 : 0) + (pressed ? 1 : 0)]
                            : (selectedDrawn ? tgClassicCellSelected : tgClassicCellNormal);
        } else if (FInternalDrawingStyle == gdsThemed) element = selectedDrawn ? tgCellSelected : tgCellNormal;
        else element = selectedDrawn ? tgGradientCellSelected : tgGradientCellNormal;
        // Fill and text are governed apart: a control may take the style's cell colour yet keep
        // its own font colour, or the other way round.
        if (StyleElements().Contains(seClient)) ElementColor(element, ecFillColor, color);
        if (StyleElements().Contains(seFont)) {
            TColor text = canvas->Font()->Color();
            if (ElementColor(element, ecTextColor, text)) canvas->Font()->SetColor(text);
        }
    }
    // The brush keeps the cell's colour after the fill, so drawing that follows works on the same
    // ground; for a mirrored grid this colour is stored with the queued cell.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(r);
    // The sunken edge replaces the raised frame that PaintCellRange leaves out for pressed cells.
    if (pressed && !CustomStyle()) {
        TRect edge(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        DrawEdge(canvas->Handle(), edge, BDR_SUNKENINNER, BF_TOP | BF_LEFT);
        DrawEdge(canvas->Handle(), edge, BDR_SUNKENINNER, BF_BOTTOM | BF_RIGHT);
        canvas->Brush()->SetStyle(bsClear);
    }
}

// Paints the selected look of a cell, either as a box of its own or, under row selection, as a
// piece of one continuous band, and sets the font colour to suit. Outside the classic look and the
// custom style the brush ends up clear, so that text does not cover the picture.
void TQVclCustomGrid::PaintCellHighlight(const TRect& ARect, TGridDrawState AState, Integer ACol, Integer) {
    TCanvas* canvas = Canvas();
    TRect r = ARect;
    // The four tables are indexed by the ordinal of the drawing style, so their order of classic,
    // themed, gradient must match the enumeration.
    static const TThemedGrid selected[3] = {tgClassicCellSelected, tgCellSelected, tgGradientCellSelected};
    static const TThemedGrid left[3] = {tgClassicCellRowSelectedLeft, tgCellRowSelectedLeft,
                                        tgGradientCellRowSelectedLeft};
    static const TThemedGrid center[3] = {tgClassicCellRowSelectedCenter, tgCellRowSelectedCenter,
                                          tgGradientCellRowSelectedCenter};
    static const TThemedGrid right[3] = {tgClassicCellRowSelectedRight, tgCellRowSelectedRight,
                                         tgGradientCellRowSelectedRight};
    const Integer s = Integer(FInternalDrawingStyle);
    TThemedGrid element = selected[s];
    // A band is made when whole rows are selected, or when the caller marks the cell with
    // gdRowSelected. It takes active styles; without them each cell is a separate box.
    const bool band = StyleServices()->Enabled() && (FOptions.Contains(goRowSelect) || AState.Contains(gdRowSelected));
    bool firstInBand = false, lastInBand = false;
    if (band) {
        // Inner cells draw an element 4 pixels too wide on both sides and clip it to the cell,
        // which cuts off its end borders and lets the band run through. A cell from 100 to 150
        // draws 96 to 154 and shows 100 to 150. The end cells are widened on their inner side
        // alone.
        if (ACol > FFixedCols && ACol < FColCount - 1) {
            element = center[s];
            r.Inflate(4, 0);
        } else if (ACol == FFixedCols) {
            element = left[s];
            r.Right += 4;
            firstInBand = true;
        } else if (ACol == FColCount - 1) {
            element = right[s];
            r.Left -= 4;
            lastInBand = true;
        }
    }
    const TThemedElementDetails details = StyleServices()->GetElementDetails(element);
    switch (FInternalDrawingStyle) {
    case gdsThemed: {
        canvas->Brush()->SetStyle(bsSolid);
        // A custom style gets a flat fill and leaves at once: the font keeps its colour and the
        // brush stays solid in the fill colour.
        if (CustomStyle()) {
            canvas->Brush()->SetColor(StyleServices()->GetStyleColor(scGrid));
            canvas->FillRect(ARect);
            return;
        }
        const Integer saved = SaveDC(canvas->Handle());
        // Confines the widened element to the cell; without it the overhang would paint over the
        // neighbours.
        IntersectClipRect(canvas->Handle(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
        if (!StyleServices()->DrawElement(canvas->Handle(), details, r, &ARect, ScreenPixelsPerInch())) {
            canvas->Brush()->SetColor(clHighlight);
            canvas->FillRect(r);
        }
        RestoreDC(canvas->Handle(), saved);
        // The system's highlight text colour holds unless the theme names a real one.
        TColor text = clHighlightText;
        TColor given;
        if (StyleServices()->GetElementColor(details, ecTextColor, given) && given != clDefault) text = given;
        canvas->Font()->SetColor(text);
        canvas->Brush()->SetStyle(bsClear);
        break;
    }
    case gdsClassic: {
        TColor fill = clHighlight, text = clHighlightText;
        ElementColor(element, ecFillColor, fill);
        ElementColor(element, ecTextColor, text);
        // The brush is left solid in the fill colour, so text drawn next gets the same ground.
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(fill);
        canvas->Font()->SetColor(text);
        canvas->FillRect(ARect);
        break;
    }
    case gdsGradient: {
        const TColor frame = StyleServices()->GetSystemColor(clHighlight);
        canvas->Brush()->SetColor(frame);
        canvas->FrameRect(r);
        // The gradient is shrunk to leave the frame showing. Inside a band that means top and
        // bottom, plus the outer side at the first and last cell; a box on its own keeps all four
        // sides.
        if (band && !firstInBand && !lastInBand) r.Inflate(0, -1);
        else if (band && firstInBand) {
            r.Inflate(0, -1);
            r.Left += 1;
        } else if (band && lastInBand) {
            r.Inflate(0, -1);
            r.Right -= 1;
        } else r.Inflate(-1, -1);
        TColor c1 = GetShadowColor(clHighlight, 45), c2 = GetShadowColor(clHighlight, 10), text = clHighlightText;
        ElementColor(element, ecGradientColor1, c1);
        ElementColor(element, ecGradientColor2, c2);
        ElementColor(element, ecTextColor, text);
        // The clip covers the gradient and is lifted again before the text colour is set.
        const Integer saved = SaveDC(canvas->Handle());
        IntersectClipRect(canvas->Handle(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
        GradientFillVertical(canvas, r, c1, c2);
        RestoreDC(canvas->Handle(), saved);
        canvas->Font()->SetColor(text);
        canvas->Brush()->SetStyle(bsClear);
        break;
    }
    }
}

// The drawing as seen from PaintCellRange, which knows nothing of sorting; the call is passed on
// with the neutral sort state.
void TQVclCustomGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    DrawCellWithSortState(ACol, ARow, ARect, AState, TQxSortState{sstQxNone});
}

// Draws nothing, so a cell shows just its background unless the drawing is supplied elsewhere.
void TQVclCustomGrid::DrawCellWithSortState(Integer, Integer, const TRect&, TGridDrawState, TQxSortState) {}

void TQVclCustomGrid::DrawRowEdge(const TRect&, Integer, bool, Integer) {}

// Walks the visible rows as PaintCellRange does and hands the strips left and right of each to
// DrawRowEdge. Row positions are added up anew here, so hidden rows and line widths have to be
// treated the same way or the strips drift away from their rows.
void TQVclCustomGrid::DrawRowEdges(const TGridDrawInfo& DrawInfo) {
    const Integer edge = GetEdgeWidth();
    // Without a margin there is no strip to draw.
    if (edge <= 0) return;
    Integer top = DrawInfo.Vert.FixedBoundary;
    for (Integer row = TopRow(); row < FRowCount && top < DrawInfo.Vert.GridBoundary; ++row) {
        const Integer h = GetRowHeights(row);
        // Hidden rows take no height and no line, so top stays where it is.
        if (h < 0) continue;
        const Integer bottom = GridAdvance(top, h);
        // Strips end where the row ends. The line below is not part of them, but its width is
        // passed along with each call.
        const TRect leftStrip(0, top, edge, bottom), rightStrip(DrawInfo.Horz.GridBoundary, top,
                                                                 DrawInfo.Horz.GridBoundary + edge, bottom);
        if (!leftStrip.IsEmpty() && RectVisibleOn(Canvas(), leftStrip))
            DrawRowEdge(leftStrip, row, true, DrawInfo.Vert.EffectiveLineWidth);
        if (!rightStrip.IsEmpty() && RectVisibleOn(Canvas(), rightStrip))
            DrawRowEdge(rightStrip, row, false, DrawInfo.Vert.EffectiveLineWidth);
        top = bottom + DrawInfo.Vert.EffectiveLineWidth;
    }
}

// Surrounds the selected rows over the full width including the edge strips. InvalidateRowSpan
// refreshes the matching area, so a change of extent here has to be made there too.
void TQVclCustomGrid::DrawFocusFrame(const TGridDrawInfo& DrawInfo) {
    TGridRect sel = Selection();
    // Without row selection the selection may be a few cells wide; the frame still takes in every
    // column.
    if (!FOptions.Contains(goRowSelect)) {
        sel.Left = 0;
        sel.Right = FColCount - 1;
    }
    TRect r = GridRangeToScreenRect(sel, DrawInfo, false);
    // Rows scrolled out of view have no frame (an empty rectangle would put one along the top).
    if (r.IsEmpty()) return;
    // The frame lies on the lines above and below the rows rather than on the cells.
    r.Inflate(0, DrawInfo.Vert.EffectiveLineWidth);
    r.Left = 0;
    // The left margin is repeated on the right: with a boundary of 300 and a margin of 8 the frame
    // runs from 0 to 308.
    r.Right = DrawInfo.Horz.GridBoundary + DrawInfo.Horz.GridBegin;
    Canvas()->Pen()->SetColor(GetFocusFrameColor());
    // A hollow brush, since the cells inside are already painted.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->RoundRect(r, 2, 2);
}

// ---- Invalidation -----------------------------------------------------------------------------------------------
void TQVclCustomGrid::InvalidateCellRange(const TGridRect& ARect) {
    if (!HandleAllocated()) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    TRect r = GridRangeToScreenRect(ARect, info, true);
    if (!r.IsEmpty()) InvalidateRect(Handle(), &r, false);
}

void TQVclCustomGrid::InvalidateOneCell(Integer ACol, Integer ARow) { InvalidateCellRange(TGridRect{ACol, ARow, ACol, ARow}); }

void TQVclCustomGrid::InvalidateOneColumn(Integer ACol) {
    if (!HandleAllocated()) return;
    InvalidateCellRange(TGridRect{ACol, 0, ACol, VisibleRowCount() + 1});
}

// Refreshes cells and edge strips separately, because the rectangle of the cells does not take in
// the margins beside them.
void TQVclCustomGrid::InvalidateRow(Integer ARow) {
    if (!HandleAllocated()) return;
    const TGridRect r{0, ARow, VisibleColCount() + 1, ARow};
    InvalidateCellRange(r);
    InvalidateRowEdges(r);
}

// Of ARect the rows matter: their top and bottom bound two strips at the window's sides. The top
// is raised by a line width, so the line above the first row is refreshed too.
void TQVclCustomGrid::InvalidateRowEdges(const TGridRect& ARect) {
    if (!HandleAllocated() || GetEdgeWidth() <= 0) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    const TRect rows = GridRangeToScreenRect(ARect, info, true);
    TRect l(0, rows.Top - FGridLineWidth, GetEdgeWidth(), rows.Bottom);
    TRect r(ClientWidth() - GetEdgeWidth(), rows.Top - FGridLineWidth, ClientWidth(), rows.Bottom);
    InvalidateRect(Handle(), &l, false);
    InvalidateRect(Handle(), &r, false);
}

// Takes the geometry from the caller and refreshes the rows over the full window width with the
// lines around them, the area DrawFocusFrame draws on.
void TQVclCustomGrid::InvalidateRowSpan(const TGridRect& ARect, const TGridDrawInfo& DrawInfo) {
    if (!HandleAllocated()) return;
    TRect r = GridRangeToScreenRect(ARect, DrawInfo, true);
    r.Inflate(0, DrawInfo.Vert.EffectiveLineWidth);
    r.Left = 0;
    r.Right = ClientWidth();
    InvalidateRect(Handle(), &r, false);
}

// Under a custom style the whole window is repainted; otherwise the cells of the selection
// suffice.
void TQVclCustomGrid::InvalidateSelection() {
    if (CustomStyle()) Invalidate();
    else InvalidateCellRange(Selection());
}

// To be called after the selection has changed: Selection() gives the new state, OldSel the one
// before. What both have in common looks the same and is not repainted, which keeps the work small
// when a large selection grows by a row.
void TQVclCustomGrid::SelectionShifted(const TGridRect& OldSel) {
    if (!HandleAllocated()) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    const TRect oldRect = GridRangeToScreenRect(OldSel, info, true);
    const TRect newRect = GridRangeToScreenRect(Selection(), info, true);
    TRect parts[4];
    RectsDifference(oldRect, newRect, parts);
    for (TRect& p : parts)
        if (!p.IsEmpty()) InvalidateRect(Handle(), &p, false);
}

// Erasing is suppressed. Paint fills margins, cells and rest itself, and clearing the window first
// would make it flicker.
void TQVclCustomGrid::DoEraseBackground(TMessage&) {}

// ---- Scrolling --------------------------------------------------------------------------------------------------
void TQVclCustomGrid::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_TABSTOP;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
    if (FBorderStyle == bsSingle) {
        // The sunken edge of 3D controls; a flat grid has a plain line.
        if (Ctl3D()) {
            Params.Style &= ~WS_BORDER;
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            Params.Style |= WS_BORDER;
        }
    }
}

// Order matters: the base class has to create the window before the bevel is applied and the
// scroll ranges are set.
void TQVclCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    if (fBevel.Kind != bkNone) ApplyWinBevel(this, fBevel);
    // Painting reads FInternalDrawingStyle, not FDrawingStyle, so the chosen style is carried over
    // here.
    FInternalDrawingStyle = FDrawingStyle;
    // The window of a control that shows already comes after its showing changed.
    if (Showing()) (void)SyncScrollRanges();  // nothing follows
}

// Moves the view to a new first cell. The coordinates are taken as given; ApplyScrollAction clamps
// them beforehand.
void TQVclCustomGrid::SetTopLeftCell(Integer ALeft, Integer ATop) {
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
    // the paint runs the cells' handlers, which may free the grid
    const TSurvival self(this);
    // Pending repaints are carried out with the old origin first. The scrolling that follows moves
    // the pixels on the screen, and outdated ones would be moved along with the rest.
    Update();
    if (!self) return;
    const TGridCoord old = FTopLeft;
    FTopLeft = TGridCoord{ALeft, ATop};
    TopLeftShifted(old);
}

// Scrolls just far enough for the cell to be fully visible and does nothing when it is already. A
// cell before the view becomes the first one; one behind it takes the origin that LargestTopLeft
// finds for it. Nothing here keeps the origin out of the fixed cells, so callers pass a scrolling
// cell.
void TQVclCustomGrid::ClampToView(const TGridCoord& Coord) {
    if (!HandleAllocated()) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    if (Coord.X >= FTopLeft.X && Coord.X <= info.Horz.LastFullVisibleCell && Coord.Y >= FTopLeft.Y &&
        Coord.Y <= info.Vert.LastFullVisibleCell)
        return;
    const TSurvival self(this);
    Update();
    if (!self) return;
    const TGridCoord old = FTopLeft;
    const TGridCoord largest = LargestTopLeft(Coord, info);
    // The axes are handled apart, so a cell that is merely too far down does not move the view
    // sideways.
    if (Coord.X < FTopLeft.X) FTopLeft.X = Coord.X;
    else if (Coord.X > info.Horz.LastFullVisibleCell) FTopLeft.X = largest.X;
    if (Coord.Y < FTopLeft.Y) FTopLeft.Y = Coord.Y;
    else if (Coord.Y > info.Vert.LastFullVisibleCell) FTopLeft.Y = largest.Y;
    TopLeftShifted(old);
}

// Carries out what follows from a changed FTopLeft: thumbs, pixels, notification. FTopLeft must
// hold the new value already. The notification comes last because its handler may free the grid.
void TQVclCustomGrid::TopLeftShifted(const TGridCoord& OldTopLeft) {
    SyncScrollThumbs();
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // Adds up the pixels between old and new first cell, hidden cells adding nothing. Going from
    // row 3 to 5 with heights of 20 and 1 pixel lines gives 42, turned to -42 because the contents
    // move up.
    auto amount = [&](const TGridAxisDrawInfo& a, Integer oldCell, Integer newCell, Integer& delta) {
        delta = 0;
        const Integer from = std::min(oldCell, newCell), to = std::max(oldCell, newCell);
        for (Integer i = from; i < to; ++i) {
            const Integer e = a.GetExtent(i);
            if (e >= 0) delta = GridAdvance(delta, e, a.EffectiveLineWidth);
            // Once the distance exceeds the scrolling area no pixel can be reused. The whole
            // window is then repainted, and the sum stops early instead of running through a long
            // jump.
            if (delta > a.GridBoundary - a.FixedBoundary) {
                Invalidate();
                return false;
            }
        }
        if (oldCell < newCell) delta = -delta;
        return true;
    };
    Integer dx = 0, dy = 0;
    // If either axis has asked for a full repaint, there is nothing left to scroll.
    if (amount(info.Horz, OldTopLeft.X, FTopLeft.X, dx) && amount(info.Vert, OldTopLeft.Y, FTopLeft.Y, dy))
        ScrollCellAreaBy(dx, dy, info);
    NotifyTopLeftChanged();
}

void TQVclCustomGrid::ScrollCellArea(Integer DX, Integer DY) {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    ScrollCellAreaBy(DX, DY, info);
}

// Shifts the pixels already on screen and lets the system repaint what comes free. Fixed cells may
// move along one axis at most, hence the separate areas. Negative distances move the contents left
// or up.
void TQVclCustomGrid::ScrollCellAreaBy(Integer DX, Integer DY, const TGridDrawInfo& DrawInfo) {
    if (!HandleAllocated()) return;
    // When the application draws the cells itself, the freed part is also marked for erasing.
    const Cardinal flags = SW_INVALIDATE | (FDefaultDrawing ? 0 : SW_ERASE);
    const TGridAxisDrawInfo &h = DrawInfo.Horz, &v = DrawInfo.Vert;
    // The same rectangle serves as source and clip, so nothing spills over into a neighbouring
    // area.
    auto scroll = [&](TRect r, Integer dx, Integer dy) { ScrollWindowEx(Handle(), dx, dy, &r, &r, nullptr, nullptr, flags); };
    // A diagonal move needs three parts: the fixed rows go sideways, the fixed columns up or down,
    // and the cells in both directions. The corner stays.
    if (DX != 0 && DY != 0) {
        scroll(TRect(h.FixedBoundary, 0, GetEdgeWidth() + h.GridExtent, v.FixedBoundary), DX, 0);
        scroll(TRect(0, v.FixedBoundary, h.FixedBoundary, v.GridExtent), 0, DY);
        scroll(TRect(h.FixedBoundary, v.FixedBoundary, GetEdgeWidth() + h.GridExtent, v.GridExtent), DX, DY);
    } else if (DY != 0) {
        scroll(TRect(0, v.FixedBoundary, GetEdgeWidth() + h.GridExtent, v.GridExtent), 0, DY);
    } else if (DX != 0) {
        // On screen a right-to-left grid is mirrored, so both area and direction are turned. With
        // a client width of 400, a fixed boundary of 50 and an extent of 400 the area is 0 to 350.
        if (UseRightToLeftAlignment())
            scroll(TRect(ClientWidth() - h.GridExtent, 0, ClientWidth() - h.FixedBoundary, v.GridExtent), -DX, 0);
        else {
            scroll(TRect(h.FixedBoundary, 0, h.GridExtent, v.GridExtent), DX, 0);
            const Integer edge = GetEdgeWidth();
            if (edge > 0) {
                // Columns are gathered from the right until they are wider than the edge, then
                // repainted along with the strips. With an edge of 8, a hidden last column and 60
                // pixels before it, the search ends at that second column.
                Integer sum = 0, first = FColCount - 1;
                for (Integer i = FColCount - 1; i >= 0; --i) {
                    sum = GridAdvance(sum, std::max(0, GetColWidths(i)));
                    first = i;
                    if (sum > edge) break;
                }
                const TGridRect cells{first, 0, FColCount - 1, FRowCount};
                InvalidateCellRange(cells);
                InvalidateRowEdges(cells);
            }
        }
    }
    // With row selection the current column follows the view. The selection is repainted, as its
    // focus marks were moved along with the pixels.
    if (FOptions.Contains(goRowSelect)) {
        if (DX != 0) FCurrent.X = LeftCol();
        if (CanDrawFocusFrame()) InvalidateRowSpan(Selection(), DrawInfo);
        else InvalidateCellRange(Selection());
    }
}

// Carries out one scroll bar command. The result says whether the grid still exists, not whether
// it moved: after false the caller must not touch it again.
bool TQVclCustomGrid::ApplyScrollAction(Integer ScrollBar, Integer ScrollCode, Integer Pos, bool UseRightToLeft) {
    // In a right-to-left grid the horizontal line commands swap their meaning when the caller asks
    // for it.
    const Integer direction = UseRightToLeft && UseRightToLeftAlignment() ? -1 : 1;
    // the focus taken runs the grid's OnEnter, the view moved its OnTopLeftChanged: either may free it
    const TSurvival self(this);
    if (Visible() && CanFocus() && TabStop() && !Designing() && !Focused()) SetFocus();
    if (!self) return false;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // A single column cannot be scrolled cell by cell, so it moves by pixels instead.
    if (ScrollBar == SB_HORZ && FColCount == 1) {
        ScrollOneColumn(ScrollCode, Pos, direction, info);
        return static_cast<bool>(self);
    }
    const TGridCoord maxTopLeft = LargestTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    // Finds the new first cell of one axis. The lambda step works from result, which the loop
    // below moves on, so one command can be repeated from cell to cell.
    auto calc = [&](const TGridAxisDrawInfo& a, Integer maxCell, Integer current, Integer dir) {
        Integer result = current;
        auto step = [&]() -> Integer {
            switch (ScrollCode) {
            case SB_LINEUP: return result - dir;
            case SB_LINEDOWN: return result + dir;
            // Goes back so that the present first cell ends up at the far end of the view. With a
            // first cell of 20 and an answer of 11 the step is 9 and the new first cell 11; it is
            // at least 1, so a cell larger than the window cannot block the way.
            case SB_PAGEUP: {
                TGridCoord c{result, result};
                const TGridCoord l = LargestTopLeft(c, info);
                const Integer back = std::max(1, a.FirstGridCell - (&a == &info.Horz ? l.X : l.Y));
                return result - back;
            }
            // The last full cell becomes the first: with 20 to 29 in view the step is 9 and 29
            // comes to the top, staying visible as a point of reference.
            case SB_PAGEDOWN: return result + std::max(1, a.LastFullVisibleCell - a.FirstGridCell);
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK:
                // Without goThumbTracking the view waits for the thumb to be released, which
                // arrives as SB_THUMBPOSITION.
                if (ScrollCode == SB_THUMBTRACK && !FOptions.Contains(goThumbTracking)) return result;
                if (dir == -1) return maxCell - MulDiv(Pos, maxCell - a.FixedCellCount, 127);
                // The bar runs from 0 to 127 whatever the number of cells. With one fixed cell and
                // a largest first cell of 101, position 127 gives 1 + 100 = 101 and position 0
                // gives 1. SyncScrollThumbs does the reverse.
                return a.FixedCellCount + MulDiv(Pos, maxCell - a.FixedCellCount, 127);
            case SB_TOP: return a.FixedCellCount;
            case SB_BOTTOM: return maxCell;
            default: return result;
            }
        };
        Integer next = step();
        // Hidden or zero-size cells are jumped over.
        while (next != result && next >= a.FixedCellCount && next < maxCell && a.GetExtent(next) < 1) {
            // Takes the hidden cell as the new start, so the next step goes beyond it in the same
            // direction.
            result = next;
            const Integer again = step();
            // Thumb, top and bottom commands give the same cell however often they are repeated;
            // without this the loop would not end.
            if (again == next) break;
            next = again;
        }
        return next;
    };
    TGridCoord next = FTopLeft;
    if (ScrollBar == SB_HORZ) next.X = calc(info.Horz, maxTopLeft.X, FTopLeft.X, direction);
    else next.Y = calc(info.Vert, maxTopLeft.Y, FTopLeft.Y, 1);
    // The upper limit is raised to the number of fixed cells, since std::clamp needs limits in
    // order even when the largest first cell lies below it.
    next.X = std::clamp(next.X, FFixedCols, std::max(FFixedCols, maxTopLeft.X));
    next.Y = std::clamp(next.Y, FFixedRows, std::max(FFixedRows, maxTopLeft.Y));
    if (!(next == FTopLeft)) SetTopLeftCell(next.X, next.Y);
    return static_cast<bool>(self);
}

// Scrolls a grid with one column by moving FColOffset, the number of pixels cut off at its left,
// between 0 and the part that does not fit.
void TQVclCustomGrid::ScrollOneColumn(Integer ScrollCode, Integer Pos, Integer Direction, const TGridDrawInfo& DrawInfo) {
    const Integer page = ClientWidth() - DrawInfo.Horz.FixedBoundary;
    // A column of 500 in a space of 300 can move by 200; one that fits gives 0. The subtraction is
    // done in 64 bits, so very large widths do not overflow.
    const Integer maxOffset = std::max(0, GridPosition(int64_t(GetColWidths(LeftCol())) - page));
    Integer offset = FColOffset;
    // One line step is the width of a digit in the grid's font.
    const Integer charWidth = TMeasureCanvas(Font()).c.TextWidth(u"0");
    switch (ScrollCode) {
    case SB_LINEUP: offset -= charWidth * Direction; break;
    case SB_LINEDOWN: offset += charWidth * Direction; break;
    case SB_PAGEUP: offset -= page * Direction; break;
    case SB_PAGEDOWN: offset += page * Direction; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (ScrollCode == SB_THUMBTRACK && !FOptions.Contains(goThumbTracking)) break;
        // Here the bar's range is in pixels, so the position is the offset itself, counted from
        // the other end in a right-to-left grid.
        offset = UseRightToLeftAlignment() ? maxOffset - Pos : Pos;
        break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = maxOffset; break;
    default: break;
    }
    offset = std::clamp(offset, 0, maxOffset);
    if (offset == FColOffset) return;
    const Integer old = FColOffset;
    // Set before the scrolling, because the repaint of the freed part already starts from the new
    // offset.
    FColOffset = offset;
    // Going from 0 to 30 gives -30: the contents move left.
    ScrollCellArea(old - offset, 0);
    // The header cells are repainted as a whole in addition to the shifted pixels.
    InvalidateCellRange(TGridRect{0, 0, 0, FFixedRows});
    const TSurvival self(this);
    // Paints at once so that the view keeps up with the thumb; the cells' handlers may free the
    // grid, hence the test before the thumbs are set.
    Update();
    if (self) SyncScrollThumbs();
}

// Brings the thumbs into line with FTopLeft, or with FColOffset for a single column. Ranges are
// not touched; SyncScrollRanges sets those.
void TQVclCustomGrid::SyncScrollThumbs() {
    if (!HandleAllocated() || FScrollBars == ssNone) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    const TGridCoord maxTopLeft = LargestTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    auto setPos = [&](Integer bar, Integer pos) {
        // Setting an unchanged position would redraw the bar for nothing.
        if (GetScrollPos(Handle(), bar) != pos) SetScrollPos(Handle(), bar, pos, true);
    };
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        if (FColCount == 1) {
            const Integer page = ClientWidth() - info.Horz.FixedBoundary;
            const Integer width = GetColWidths(0);
            // After the window grew, the shifted column may leave a gap at its end. With a width
            // of 500, an offset of 200 and a page of 350 just 300 pixels remain, so the view is
            // moved back to 150. That scrolling calls this method again, which then sets the
            // thumb.
            if (FColOffset > 0 && width - FColOffset < page) {
                if (!ApplyScrollAction(SB_HORZ, SB_THUMBPOSITION, width - page, true)) return;
            } else setPos(SB_HORZ, UseRightToLeftAlignment() ? std::max(0, width - page) - FColOffset : FColOffset);
        } else {
            // The reverse of the thumb calculation in ApplyScrollAction: first column 51 of 1 to
            // 101 gives 64 of 127. If everything fits the position is 0, which also avoids a
            // division by zero.
            Integer pos = maxTopLeft.X - FFixedCols > 0
                              ? MulDiv(LeftCol() - FFixedCols, 127, maxTopLeft.X - FFixedCols)
                              : 0;
            if (UseRightToLeftAlignment()) pos = 127 - pos;
            setPos(SB_HORZ, pos);
        }
    }
    // The vertical bar uses the same scale, without any mirroring.
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        const Integer pos =
            maxTopLeft.Y - FFixedRows > 0 ? MulDiv(TopRow() - FFixedRows, 127, maxTopLeft.Y - FFixedRows) : 0;
        setPos(SB_VERT, pos);
    }
}

// Decides which bars are needed, sets their ranges and pulls the view back if it lies beyond the
// new end. Returns false when the grid was freed on the way; having nothing to do counts as true.
bool TQVclCustomGrid::SyncScrollRanges() {
    if (FScrollBars == ssNone || !HandleAllocated() || !Showing() || IsUpdating()) return true;
    // the painting brought forward before the view is pulled back, the top left cell's handler, and a bar shown
    // or hidden (it sizes the window; the editor's exit as it leaves) may free the grid
    const TSurvival self(this);
    TGridDrawInfo info;
    info.Horz.GridBegin = GetEdgeWidth();
    info.Horz.GridExtent = ClientWidth() - GetEdgeWidth();
    info.Vert.GridBegin = GetEdgeHeight();
    info.Vert.GridExtent = ClientHeight() - GetEdgeHeight();
    // The ranges are found as if no bar took room: bars that only need each other go together.
    const auto barShown = [this](Integer bar) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE;
        return GetScrollInfo(Handle(), bar, si) && si.nMax > si.nMin;
    };
    // A bar that is showing has already reduced the client area, so its thickness is added back.
    if (barShown(SB_HORZ)) info.Vert.GridExtent += GetSystemMetrics(SM_CYHSCROLL);
    if (barShown(SB_VERT)) info.Horz.GridExtent += GetSystemMetrics(SM_CXVSCROLL);
    const TGridCoord oldTopLeft = FTopLeft;
    const TScrollStyle saved = FScrollBars;
    // Showing or hiding a bar resizes the window, which can lead back here. With ssNone such a
    // nested call returns at its first test. While the grid lives, every way out has to restore
    // the saved value.
    FScrollBars = ssNone;
    bool updated = false;
    TGridCoord maxTopLeft;
    // false when the grid went (through its range; a bar set alone sizes the window too, which the caller asks)
    auto horizontal = [&]() {
        if (!(saved == ssHorizontal || saved == ssBoth)) return true;
        if (FColCount == 1) {
            // For a single column the range is in pixels, as ScrollOneColumn expects.
            SetScrollRange(Handle(), SB_HORZ, 0, std::max(0, GetColWidths(0) - ClientWidth()), true);
            return true;
        }
        TQxUpdateScrollRange updater(this);
        Integer oldLeft = oldTopLeft.X;
        return updater.SetAxisRange(maxTopLeft.X, oldLeft, FTopLeft.X, SB_HORZ, FFixedCols, info, maxTopLeft, updated);
    };
    try {
        if (!horizontal() || !self) return false;
        if (saved == ssVertical || saved == ssBoth) {
            // Comes after the horizontal bar and asks ClientHeight() anew, because that bar may
            // just have taken height away.
            ComputeDrawGeometryFor(info, info.Horz.GridExtent - info.Horz.GridBegin,
                                   ClientHeight() - GetEdgeHeight() - info.Vert.GridBegin);
            maxTopLeft = LargestTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
            // Equal limits of 0 make the system hide the bar.
            SetScrollRange(Handle(), SB_VERT, 0, FFixedRows < maxTopLeft.Y ? 127 : 0, true);
            if (!self) return false;
            // The view starts beyond the last sensible row, for instance after rows were removed.
            // Pending painting is done first with the old origin, and updated keeps that from
            // happening twice.
            if (oldTopLeft.Y > maxTopLeft.Y) {
                if (!updated) {
                    Update();
                    if (!self) return false;
                    updated = true;
                }
                FTopLeft.Y = maxTopLeft.Y;
            }
        }
        // The horizontal range was found for a width that may no longer hold, for example because
        // the vertical bar has appeared. It is worked out again with the actual width.
        if (info.Horz.GridExtent != ClientWidth()) {
            info.Horz.GridBegin = GetEdgeWidth();
            info.Horz.GridExtent = ClientWidth() - GetEdgeWidth();
            if (!horizontal() || !self) return false;
        }
    } catch (...) {
        if (self) FScrollBars = saved;
        throw;
    }
    // Has to precede the thumbs, as SyncScrollThumbs returns at once on ssNone.
    FScrollBars = saved;
    SyncScrollThumbs();
    // FTopLeft was changed directly above, so scrolling and notification are made up for here,
    // against the origin from before.
    if (self && !(oldTopLeft == FTopLeft)) TopLeftShifted(oldTopLeft);
    return static_cast<bool>(self);
}

// Turns panning into line commands for the scroll bars. Movement is measured from FPanPoint, and
// the vertical direction is looked at first; the horizontal one has its turn when the finger moved
// less than 2 pixels up or down.
void TQVclCustomGrid::DoGesture(const TGestureEventInfo& EventInfo, bool& Handled) {
    if (EventInfo.GestureID != igiPan) return;
    Handled = true;
    if (EventInfo.Flags.Contains(gfBegin)) {
        FPanPoint = EventInfo.Location;
        return;
    }
    if (EventInfo.Flags.Contains(gfEnd)) return;
    const Integer dy = EventInfo.Location.Y - FPanPoint.Y;
    if (std::abs(dy) >= 2) {
        Integer h = 0;
        for (Integer r = TopRow(); r < FRowCount && h == 0; ++r) h = GetRowHeights(r);
        // Less than a full row does nothing and leaves FPanPoint alone, so slow movement adds up
        // over several events.
        if (h <= 0 || std::abs(dy) < h) return;
        // A finger going down pulls the contents down, so the view goes up. A movement of 50 over
        // rows of 20 makes two steps; false means the grid is gone and ends the method.
        for (Integer i = 0; i < std::abs(dy) / h; ++i)
            if (!ApplyScrollAction(SB_VERT, dy > 0 ? SB_LINEUP : SB_LINEDOWN, 0, true)) return;
        FPanPoint = EventInfo.Location;
        FPanPoint.Y += dy % h;
        return;
    }
    const Integer dx = EventInfo.Location.X - FPanPoint.X;
    if (std::abs(dx) >= 2) {
        Integer w = 0;
        for (Integer c = LeftCol(); c < FColCount && w == 0; ++c) w = GetColWidths(c);
        if (w <= 0 || std::abs(dx) < w) return;
        for (Integer i = 0; i < std::abs(dx) / w; ++i)
            if (!ApplyScrollAction(SB_HORZ, dx > 0 ? SB_LINEUP : SB_LINEDOWN, 0, true)) return;
        FPanPoint = EventInfo.Location;
        FPanPoint.X += dx % w;
    }
}

bool TQVclCustomGrid::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
    // OnMouseWheel first: an application that handles the wheel keeps the grid where it is.
    return TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos);
}

// The wheel moves the current row, and the view follows from that. The result is true in every
// case, so the turn counts as used even at the last row.
bool TQVclCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    // the handler may free the grid: the turn is then taken
    const TSurvival self(this);
    OnMouseWheelDown(this, Shift, MousePos, handled);
    if (handled || !self) return true;
    // Without a current cell there is no row to move, so the view itself goes on by one.
    if (Row() == -1 || Col() == -1) {
        if (TopRow() < FRowCount - 1) SetTopRow(TopRow() + 1);
    } else if (Row() < FRowCount - 1) {
        SetRow(Row() + 1);
        // Setting the row may run handlers that free the grid, so the notification needs the
        // check.
        if (self) NotifyPosition(true);
    }
    return true;
}

// Counterpart of DoMouseWheelDown; the fixed rows are the limit, for the current row as well as
// for the first visible one.
bool TQVclCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    // the handler may free the grid: the turn is then taken
    const TSurvival self(this);
    OnMouseWheelUp(this, Shift, MousePos, handled);
    if (handled || !self) return true;
    if (Row() == -1 || Col() == -1) {
        if (TopRow() > FFixedRows) SetTopRow(TopRow() - 1);
    } else if (Row() > FFixedRows) {
        SetRow(Row() - 1);
        if (self) NotifyPosition(true);
    }
    return true;
}

// ---- the bevel

void TQVclCustomGrid::PaintNonClient(HDC dc) {
    // The base class goes first, so the bevel is drawn over whatever it paints in the frame area.
    TCustomControl::PaintNonClient(dc);
    fBevel.Paint(dc, WinBevelRect(this, fBevel));
}

// Like the other bevel setters: an unchanged value ends the call, so the bevel is applied anew for
// real changes and not for repeated assignments.
void TQVclCustomGrid::SetBevelEdges(TBevelEdges AValue) {
    if (AValue == fBevel.Edges) return;
    fBevel.Edges = AValue;
    ApplyWinBevel(this, fBevel);
}

void TQVclCustomGrid::SetBevelInner(TBevelCut AValue) {
    if (AValue == fBevel.Inner) return;
    fBevel.Inner = AValue;
    ApplyWinBevel(this, fBevel);
}

void TQVclCustomGrid::SetBevelKind(TBevelKind AValue) {
    if (AValue == fBevel.Kind) return;
    fBevel.Kind = AValue;
    ApplyWinBevel(this, fBevel);
}

void TQVclCustomGrid::SetBevelOuter(TBevelCut AValue) {
    if (AValue == fBevel.Outer) return;
    fBevel.Outer = AValue;
    ApplyWinBevel(this, fBevel);
}

void TQVclCustomGrid::SetBevelWidth(Integer AValue) {
    // at least one: a form file with a damaged width still loads
    AValue = std::max(1, AValue);
    // Compared after the correction, so a 0 assigned to a width of 1 counts as unchanged.
    if (AValue == fBevel.Width) return;
    fBevel.Width = AValue;
    ApplyWinBevel(this, fBevel);
}
