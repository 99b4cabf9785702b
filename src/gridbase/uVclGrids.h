// The cell grid on which every grid of the system rests: its model (sizes, fixed cells, per-column and per-row
// extent blocks), the axis geometry and hit testing, painting, scrolling with the window's scroll bars,
// mouse and keyboard input with selection, sizing and moving of lines, and the in-place editor. The draw grid
// maps the grid's hooks to events; the scroll-range updater sets the horizontal range.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/Touch.h"
#include "platform/vcl/WinBevel.h"

// ---- Vocabulary -------------------------------------------------------------------------------------------------
struct TGridCoord {
    Integer X = 0;
    Integer Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

struct TGridRect {
    Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    bool operator==(const TGridRect&) const = default;
    // "(Left, Top)(Right, Bottom)".
    String ToString() const;
};

enum TGridState : uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TGridOption : uint8_t {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
    goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking,
    goFixedColClick, goFixedRowClick, goFixedHotTrack, goFixedColDefAlign, goFixedRowDefAlign
};
QX_DECLARE_ENUM_TYPEINFO(TGridOption)
using TGridOptions = TSet<TGridOption>;
enum TGridDrawStateItem : uint8_t { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed, gdSortMarker };
using TGridDrawState = TSet<TGridDrawStateItem>;
enum TGridDrawingStyle : uint8_t { gdsClassic, gdsThemed, gdsGradient };
QX_DECLARE_ENUM_TYPEINFO(TGridDrawingStyle)
enum TEditStyle : uint8_t { esSimple, esEllipsis, esPickList };
enum TQxSortStateItem : uint8_t { sstQxNone, sstQxUp, sstQxDown };
using TQxSortState = TSet<TQxSortStateItem>;
using TBorderStyle = TFormBorderStyle;

struct THotTrackCellInfo {
    bool Pressed = false;
    TMouseButton Button = mbLeft;
    TGridRect Rect{-1, -1, -1, -1};
    TGridCoord Coord() const { return Rect.TopLeft(); }
};

class TQVclCustomGrid;
using TGetExtentsFunc = Integer (TQVclCustomGrid::*)(Integer) const;

struct TGridAxisDrawInfo {
    Integer GridBegin = 0, EffectiveLineWidth = 0, FixedBoundary = 0, GridBoundary = 0, GridExtent = 0,
            LastFullVisibleCell = 0, FullVisBoundary = 0, FixedCellCount = 0, FirstGridCell = 0, GridCellCount = 0;
    const TQVclCustomGrid* Grid = nullptr;
    TGetExtentsFunc GetExtentFunc = nullptr;
    Integer GetExtent(Integer index) const { return (Grid->*GetExtentFunc)(index); }
};

struct TGridDrawInfo {
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};

using TSelectCellEvent = TMethodEvent<TObject*, Integer, Integer, bool&>;
using TDrawCellEvent = TMethodEvent<TObject*, Integer, Integer, TRect, TGridDrawState>;
using TFixedCellClickEvent = TMethodEvent<TObject*, Integer, Integer>;
using TGetEditEvent = TMethodEvent<TObject*, Integer, Integer, String&>;
using TSetEditEvent = TMethodEvent<TObject*, Integer, Integer, const String&>;
using TMovedEvent = TMethodEvent<TObject*, Integer, Integer>;

QX_EXCEPTION(EInvalidGridOperation, Exception)
[[noreturn]] void InvalidGridOperation(const String& message);

// The rectangle routines of the unit.
TGridRect MakeGridRect(const TGridCoord& coord1, const TGridCoord& coord2);
bool GridRectHolds(Integer col, Integer row, const TGridRect& rect);
// Four rectangles that together hold every pixel in exactly one of R1 and R2.
void RectsDifference(const TRect& r1, const TRect& r2, TRect (&result)[4]);

// Extent blocks: nullptr, or [count, value 0 .. value count-1].
using TExtentBlock = std::unique_ptr<Integer[]>;
void ResizeExtentBlock(TExtentBlock& extents, Integer index, Integer amount, Integer defaultValue);
void SetExtentBlockCount(TExtentBlock& extents, Integer newCount, Integer defaultValue);
// The value at Index of a block of Count entries, the block made with DefaultValue on the first write.
Integer& ExtentSlot(TExtentBlock& extents, Integer index, Integer count, Integer defaultValue);
void MoveExtentEntry(TExtentBlock& extents, Integer fromIndex, Integer toIndex);
bool SameExtentBlocks(const Integer* e1, const Integer* e2);

// Removes one pending message of kind Msg for the window; a WM_QUIT taken is posted again.
void RemovePendingMessage(HWND wnd, Cardinal msg);


enum TAutoScrollDirection : uint8_t { sdLeft, sdRight, sdUp, sdDown };
using TAutoScrollDirections = TSet<TAutoScrollDirection>;

class TQVclInplaceEdit;
class TObservers;
class IObserver;
class IEditGridLinkObserver;

class TQVclCustomGrid : public TCustomControl {
    QX_CLASS(TQVclCustomGrid, TCustomControl)
public:
    explicit TQVclCustomGrid(TComponent* AOwner = nullptr);
    ~TQVclCustomGrid() override;

    // ---- lock
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // ---- properties
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle AValue);
    // The bevel inside the border (none unless BevelKind is set); the cells lie inside it.
    TBevelEdges BevelEdges() const { return fBevel.Edges; }
    void SetBevelEdges(TBevelEdges AValue);
    TBevelCut BevelInner() const { return fBevel.Inner; }
    void SetBevelInner(TBevelCut AValue);
    TBevelKind BevelKind() const { return fBevel.Kind; }
    void SetBevelKind(TBevelKind AValue);
    TBevelCut BevelOuter() const { return fBevel.Outer; }
    void SetBevelOuter(TBevelCut AValue);
    Integer BevelWidth() const { return fBevel.Width; }
    void SetBevelWidth(Integer AValue);
    Integer Col() const { return FCurrent.X; }
    void SetCol(Integer AValue);
    Integer Row() const { return FCurrent.Y; }
    void SetRow(Integer AValue);
    Integer ColCount() const { return FColCount; }
    void SetColCount(Integer AValue);
    Integer RowCount() const { return FRowCount; }
    void SetRowCount(Integer AValue);
    Integer DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(Integer AValue);
    Integer DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(Integer AValue);
    TAlignment DefaultColAlignment() const { return FDefaultColAlignment; }
    void SetDefaultColAlignment(TAlignment AValue);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool AValue);
    TGridDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle AValue);
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool AValue);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor AValue);
    Integer FixedCols() const { return FFixedCols; }
    void SetFixedCols(Integer AValue);
    Integer FixedRows() const { return FFixedRows; }
    void SetFixedRows(Integer AValue);
    TColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(TColor AValue);
    TColor GradientStartColor() const { return FGradientStartColor; }
    void SetGradientStartColor(TColor AValue);
    bool IsGradientEndColorStored() const;
    bool IsOptionsStored() const;
    Integer GridHeight();
    Integer GridWidth();
    Integer GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(Integer AValue);
    Integer LeftCol() const { return FTopLeft.X; }
    void SetLeftCol(Integer AValue);
    Integer TopRow() const { return FTopLeft.Y; }
    void SetTopRow(Integer AValue);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions AValue);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle AValue);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& AValue);
    Integer VisibleColCount();
    Integer VisibleRowCount();
    bool GreyIfReadOnly() const { return FGreyIfReadOnly; }
    void SetGreyIfReadOnly(bool AValue) { FGreyIfReadOnly = AValue; }
    bool SaveCellExtents() const { return FSaveCellExtents; }
    void SetSaveCellExtents(bool AValue) { FSaveCellExtents = AValue; }
    TGridState GridState() const { return FGridState; }
    const THotTrackCellInfo& HotTrackCell() const { return FHotTrackCell; }
    Integer InplaceCol() const { return FInplaceCol; }
    Integer InplaceRow() const { return FInplaceRow; }
    TQVclInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    TColor InternalColor() const { return FInternalColor; }
    TGridDrawingStyle InternalDrawingStyle() const { return FInternalDrawingStyle; }
    Integer ColOffset() const { return FColOffset; }

    // ---- indexed
    Integer GetColWidths(Integer Index) const;
    void SetColWidths(Integer Index, Integer Value);
    Integer GetRowHeights(Integer Index) const;
    void SetRowHeights(Integer Index, Integer Value);
    bool GetTabStops(Integer Index) const;
    void SetTabStops(Integer Index, bool Value);
    TAlignment GetColAlignments(Integer Index) const;
    void SetColAlignments(Integer Index, TAlignment Value);
    TAlignment GetCellAlignments(Integer ACol, Integer ARow) const;
    // Whether the block exists (the per-line values differ from the defaults).
    bool HasColWidths() const { return FColWidths != nullptr; }
    bool HasRowHeights() const { return FRowHeights != nullptr; }
    bool HasColAlignments() const { return FColAlignments != nullptr; }

    // ---- geometry and hit testing
    TGridCoord MouseCoord(Integer X, Integer Y);
    TRect CellRect(Integer ACol, Integer ARow);
    TRect CellRangeRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom);
    void ComputeDrawGeometry(TGridDrawInfo& DrawInfo);
    void ComputeDrawGeometryFor(TGridDrawInfo& DrawInfo, Integer UseWidth, Integer UseHeight);
    void ComputeFixedGeometry(TGridDrawInfo& DrawInfo);
    TGridCoord CellCoordAtPoint(Integer X, Integer Y, const TGridDrawInfo& DrawInfo);
    TGridCoord LargestTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo);
    TRect GridRangeToScreenRect(const TGridRect& MakeGridRect, const TGridDrawInfo& DrawInfo, bool IncludeLine);
    Integer TextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject* AColumnObj);
    bool HoldsActiveFocus();

    // ---- moving and editing of lines
    void ReorderColumn(Integer FromIndex, Integer ToIndex);
    void ReorderRow(Integer FromIndex, Integer ToIndex);
    virtual void DeleteColumn(Integer ACol);
    virtual void DeleteRow(Integer ARow);
    virtual void InsertOrDeleteLines(Integer Index, Integer Amount, bool Rows);

    // ---- current cell, selection, editor
    void SetCurrentCell(Integer ACol, Integer ARow, bool AlsoAnchor, bool Show);
    void MoveCurrentCellInside(const TGridCoord& ACell);
    void SetCurrentCellAt(Integer ACol, Integer ARow, bool AlsoAnchor, bool Show) {
        SetCurrentCell(ACol, ARow, AlsoAnchor, Show);
    }
    void SetSelectionAnchor(const TGridCoord& NewAnchor);
    void FocusOnCell(Integer ACol, Integer ARow, bool AlsoAnchor);
    void EnterEditorMode();
    void LeaveEditorMode();
    void EnterEditorModeWithChar(Char Ch);
    void RefreshEditorWindow();
    void HideEditorWindow();
    void UpdateText();
    void InvalidateEditorWindow();
    bool Sizing(Integer X, Integer Y);

    // ---- scrolling
    void SetTopLeftCell(Integer ALeft, Integer ATop);
    void ClampToView(const TGridCoord& Coord);
    // False when a handler it ran (the focus taken, the view moved) freed the grid.
    [[nodiscard]] bool ApplyScrollAction(Integer ScrollBar, Integer ScrollCode, Integer Pos, bool UseRightToLeft);
    // The bars' ranges found again, the view pulled back inside them; the top-left handler that runs then may free
    // the grid: false then.
    [[nodiscard]] bool SyncScrollRanges();
    void SyncScrollThumbs();
    void TopLeftShifted(const TGridCoord& OldTopLeft);
    void ScrollCellArea(Integer DX, Integer DY);
    void ScrollCellAreaBy(Integer DX, Integer DY, const TGridDrawInfo& DrawInfo);
    // Pan gestures; Handled is set when the grid took the gesture.
    virtual void DoGesture(const TGestureEventInfo& EventInfo, bool& Handled);

    // ---- invalidation
    void InvalidateCellRange(const TGridRect& ARect);
    void InvalidateOneCell(Integer ACol, Integer ARow);
    void InvalidateOneColumn(Integer ACol);
    void InvalidateRow(Integer ARow);
    void InvalidateRowEdges(const TGridRect& ARect);
    void InvalidateRowSpan(const TGridRect& ARect, const TGridDrawInfo& DrawInfo);
    void InvalidateWholeGrid() { Invalidate(); }

    void Dispatch(TMessage& Message) override;
    void WndProc(TMessage& Message) override;
    TFixedCellClickEvent OnFixedCellClick;
    void DefineProperties(TFiler* Filer) override;

    // Live bindings: the grid's observers (made on first use); it takes an edit-grid link and position links.
    TObservers* Observers();
    virtual bool CanObserve(Integer ID);
    virtual void ObserverAdded(Integer ID, const IPtr<IObserver>& Observer);

    // Reached by the in-place editor.
    void DblClick() override { TCustomControl::DblClick(); }
    bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
    void GridKeyDown(Word& Key, TShiftState Shift) { KeyDown(Key, Shift); }
    void GridKeyUp(Word& Key, TShiftState Shift) { KeyUp(Key, Shift); }
    void GridKeyPress(Char& Key) { KeyPress(Key); }
    virtual bool EditorAcceptsKey(Char Key);
    virtual bool CanGridAcceptKey(Word Key, TShiftState Shift);
    virtual bool EditorMayModify();
    virtual String EditTextOfCell(Integer ACol, Integer ARow);
    virtual String GetEditMask(Integer ACol, Integer ARow);
    virtual Integer GetEditLimit();
    virtual TEditStyle EditStyleOfCell(Integer ACol, Integer ARow);
    virtual void StoreEditText(Integer ACol, Integer ARow, const String& Value);

protected:
    // ---- virtual operations of the grid
    virtual void DoEraseBackground(TMessage& Message);
    virtual void DetectSizingState(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& SizingPos,
                                   Integer& SizingOfs, TGridDrawInfo& FixedInfo);
    virtual Integer DoTextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject* AColumnObj);
    virtual TQVclInplaceEdit* NewInplaceEditor();
    virtual TGridRect GetHotTrackRect(const TGridCoord& ACoord);
    virtual bool EditorMayShow();
    virtual void SelectionShifted(const TGridRect& OldSel);
    virtual void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState);
    virtual void DrawCellWithSortState(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                       TQxSortState ASortState);
    virtual void PaintCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, Integer ACol,
                                     Integer ARow, TQxSortState ASortState);
    virtual void PaintCellHighlight(const TRect& ARect, TGridDrawState AState, Integer ACol, Integer ARow);
    virtual bool CellMayBecomeCurrent(Integer ACol, Integer ARow);
    // Whether a pressed fixed cell is drawn pressed; a title that is no button stays flat.
    virtual bool CellMayLookPressed(Integer ACol, Integer ARow) { (void)ACol; (void)ARow; return true; }
    virtual TColor GetInternalColor() { return FInternalColor; }
    virtual bool CanDrawVertLines();
    virtual void InvalidateSelection();
    virtual Integer GetEdgeWidth() { return 0; }
    virtual Integer GetEdgeHeight() { return 0; }
    virtual void DrawRowEdge(const TRect& ARect, Integer ARow, bool ALeft, Integer ALineWidth);
    virtual bool CanDrawFocusFrame() { return false; }
    // A frame around the current row, drawn after the rows (nothing here).
    virtual void DrawRowFrame(const TRect& ARect) { (void)ARect; }
    virtual TColor GetFocusFrameColor() { return 0; }
    virtual TColor GetHighlightColor();
    virtual TColor GetLineColor();
    virtual TColor GetCellColor();
    virtual TColor GetFixedLineColor();
    virtual TColor GetFixedCellColor();
    virtual bool CanDrawFocusRect() { return true; }

    // ---- dynamic operations
    virtual void NotifyFixedCellClick(Integer ACol, Integer ARow) { OnFixedCellClick(this, ACol, ARow); }
    virtual void NotifyColumnMoved(Integer, Integer) {}
    virtual void NotifyRowMoved(Integer, Integer) {}
    virtual void DimensionsChanged(Integer, Integer) {}
    virtual void NotifyTopLeftChanged();
    virtual void AutoScrollTick(TAutoScrollDirections Direction);
    virtual void ColWidthsChanged();
    virtual void RowHeightsUpdated();
    virtual bool ColumnMoveStarting(Integer& Origin, Integer& Destination, const TPoint& MousePt);
    virtual bool RowMoveStarting(Integer& Origin, Integer& Destination, const TPoint& MousePt);
    virtual bool ColumnMoveTarget(Integer& Origin, Integer& Destination, const TPoint& MousePt);
    virtual bool RowMoveTarget(Integer& Origin, Integer& Destination, const TPoint& MousePt);
    virtual bool ColumnMoveFinishing(Integer& Origin, Integer& Destination, const TPoint& MousePt);
    virtual bool RowMoveFinishing(Integer& Origin, Integer& Destination, const TPoint& MousePt);

    // ---- platform overrides
    void ChangeScale(Integer M, Integer D) override;
    // An editor freed on its own (by its exit handler, say) is forgotten; a new one is made when needed.
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintNonClient(HDC dc) override;
    void Paint() override;
    void DoExit() override;
    bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    bool WantsKey(Word Key) const override;

    void Initialize();
    void ResizeGrid(Integer NewColCount, Integer NewRowCount);
    void NotifyFormDesigner();
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    // Aligning is disabled while the grid scales itself.
    bool AligningDisabled() const { return FAligningDisabled > 0; }

    TGridCoord FAnchor;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCanEditModify = true;
    Integer FColCount = 5;
    TGridCoord FCurrent;
    Integer FDefaultColWidth = 64;
    Integer FDefaultRowHeight = 24;
    TGridDrawingStyle FDrawingStyle = gdsThemed;
    Integer FFixedCols = 1, FFixedRows = 1;
    TColor FFixedColor = clBtnFace;
    TColor FGradientEndColor;
    TColor FGradientStartColor = clWhite;
    Integer FGridLineWidth = 1;
    TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                          goFixedRowDefAlign};
    TPoint FPanPoint;
    Integer FRowCount = 5;
    TScrollStyle FScrollBars = ssBoth;
    TGridCoord FTopLeft;
    Integer FSizingIndex = 0, FSizingPos = 0, FSizingOfs = 0;
    Integer FMoveIndex = 0, FMovePos = 0;
    TPoint FHitTest;
    TQVclInplaceEdit* FInplaceEdit = nullptr;
    Integer FInplaceCol = -1, FInplaceRow = -1;
    Integer FColOffset = 0;
    bool FDefaultDrawing = true;
    bool FEditorMode = false;
    TExtentBlock FColWidths, FRowHeights, FTabStops, FColAlignments;
    Integer FUpdateCount = 0;
    TAlignment FDefaultColAlignment = taLeftJustify;
    bool FEditorModeBeforeMoving = false;
    bool FGreyIfReadOnly = false;
    TGridState FGridState = gsNormal;
    bool FSaveCellExtents = true;
    TGridOptions DesignOptionsBoost{goRowSizing, goColSizing};
    bool VirtualView = false;
    TColor FInternalColor = clDefault;
    TGridDrawingStyle FInternalDrawingStyle = gdsThemed;
    THotTrackCellInfo FHotTrackCell;

private:
    TWinBevel fBevel;
    // The edit-grid link's observer while it observes (nullptr otherwise).
    IPtr<IEditGridLinkObserver> EditGridObserver();
    // The observer writes the edited value; on failure it is reset, the focus comes back and the error goes on.
    void ObserverUpdate(IEditGridLinkObserver* AObserver);
    void NotifyPosition(bool AChanged);
    // Moves to a cell, telling the position link when the row changes.
    void SetCurrentCellNotifying(Integer ACol, Integer ARow, bool AAlsoAnchor, bool AShow, bool AFocus);
    std::unique_ptr<TObservers> FObservers;
    // Right-to-left painting: the grid paints left to right off screen and shows the mirror image; the cells'
    // own drawing (DrawCell) is kept for after the mirror, on the plain canvas, so that text reads normally.
    struct TDeferredCell {
        Integer Col, Row;
        TRect Rect;
        TGridDrawState State;
        TColor Brush, FontColor;
        TBrushStyle BrushStyle;
    };
    void PaintMirrored();
    bool FPaintingMirrored = false;
    std::vector<TDeferredCell> FDeferredCells;
    void LoadEditor();
    void ChangeSize(Integer NewColCount, Integer NewRowCount);
    void DrawSizingLine(const TGridDrawInfo& DrawInfo);
    void DrawMoveLine();
    void InvertLine(const TRect& R);
    void SetCurrentAndScroll(Integer Mouse, Integer CellHit, TGridDrawInfo& DrawInfo, bool Vertical,
                             Integer ScrollBar, const TPoint& MousePt);
    void ScrollOneColumn(Integer ScrollCode, Integer Pos, Integer Direction, const TGridDrawInfo& DrawInfo);
    void CancelMouseMode();
    void HandleTimer();
    void PaintGridLines(const TGridDrawInfo& DrawInfo, bool DoHorz, bool DoVert, Integer StartCol, Integer StartRow,
                        const TRect& Bounds, TColor OnColor, TColor OffColor);
    void PaintCellRange(const TGridDrawInfo& DrawInfo, Integer ACol, Integer ARow, Integer StartX, Integer StartY,
                        Integer StopX, Integer StopY, TColor AColor, TGridDrawState IncludeDrawState,
                        Cardinal FrameFlags1, Cardinal FrameFlags2);
    void DrawRowEdges(const TGridDrawInfo& DrawInfo);
    void DrawFocusFrame(const TGridDrawInfo& DrawInfo);
    Integer LinePos(const TGridAxisDrawInfo& AxisInfo, Integer Line);
    bool CalcAxis(const TGridAxisDrawInfo& AxisInfo, Integer GridRectMin, Integer GridRectMax, Integer& ScreenRectMin,
                  Integer& ScreenRectMax, bool IncludeLine);
    void ComputeFixedAxis(TGridAxisDrawInfo& Axis, TGridOptions LineOptions, Integer FixedCount, Integer FirstCell,
                          Integer CellCount, TGetExtentsFunc GetExtentFunc);
    Integer FAligningDisabled = 0;
};

// The edit laid over the current cell while it is edited.
class TQVclInplaceEdit : public TCustomMaskEdit {
    QX_CLASS(TQVclInplaceEdit, TCustomMaskEdit)
public:
    explicit TQVclInplaceEdit(TComponent* AOwner = nullptr);
    TQVclCustomGrid* Grid() const { return FGrid; }
    void SetGrid(TQVclCustomGrid* AValue) { FGrid = AValue; }
    void Deselect();
    void Invalidate() override;
    // Hides the window after handing the focus to the grid; the focus's handlers (the editor's exit) may free this
    // editor with the grid: false then.
    [[nodiscard]] bool Hide();
    bool PosEqual(const TRect& ARect);
    // Places the editor over the cell, or hides it for an empty one; false when the handlers that run (the focus
    // given or taken) freed this editor.
    [[nodiscard]] bool Move(const TRect& ALoc);
    [[nodiscard]] bool UpdateLoc(const TRect& ALoc);
    bool Visible();
    void SetFocus() override;
    Integer ClickTime() const { return FClickTime; }
    void SetClickTime(Integer AValue) { FClickTime = AValue; }
    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    virtual void EditorBoundsChanged();
    virtual void ReloadEditorContents();

protected:
    void CreateParams(TCreateParams& Params) override;
    bool EditCanModify() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    // The keys a multi-line edit asks for before the form sees them as dialog keys.
    bool WantsKey(Word Key) const override;

private:
    [[nodiscard]] bool InternalMove(const TRect& ALoc, bool Redraw);
    TQVclCustomGrid* FGrid = nullptr;
    Integer FClickTime = 0;
};

class TQVclInplaceEditList;
using TOnGetPickListItems = TMethodEvent<Integer, Integer, TStrings*>;

// The drop-down list of an edit list: a borderless top-level list with type-ahead search (characters typed
// within two seconds of each other add up) that closes its editor's list on a mouse release.
class TPopupListbox : public TCustomListBox {
    QX_CLASS(TPopupListbox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
    ~TPopupListbox() override;
    const String& SearchText() const { return FSearchText; }
    // The window is top-level: its bounds are screen coordinates.
    TPoint ClientOrigin() const override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void KeyPress(Char& Key) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
    String FSearchText;
    Integer FSearchTickCount = 0;
    HWND FPopupWnd = 0;
};

// The cell editor with a button at one end: an ellipsis that raises OnEditButtonClick, or a drop-down that
// opens the pick list. The grid chooses the style per cell (EditStyleOfCell).
class TQVclInplaceEditList : public TQVclInplaceEdit {
    QX_CLASS(TQVclInplaceEditList, TQVclInplaceEdit)
public:
    explicit TQVclInplaceEditList(TComponent* AOwner = nullptr);
    TWinControl* ActiveList() const { return FActiveList; }
    void SetActiveList(TWinControl* AValue) { FActiveList = AValue; }
    Integer ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(Integer AValue) { FButtonWidth = AValue; }
    Integer DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(Integer AValue) { FDropDownRows = AValue; }
    TEditStyle EditStyle() const { return FEditStyle; }
    bool ListVisible() const { return FListVisible; }
    void SetListVisible(bool AValue) { FListVisible = AValue; }
    TCustomListBox* PickList();
    bool PickListLoaded() const { return FPickListLoaded; }
    void SetPickListLoaded(bool AValue) { FPickListLoaded = AValue; }
    bool Pressed() const { return FPressed; }
    bool MouseInControl() const { return FMouseInControl; }
    TNotifyEvent OnEditButtonClick;
    TOnGetPickListItems OnGetPickListitems;

    TRect DropButtonRect();
    bool IsPointOnButton(const TPoint& P);
    void EditorBoundsChanged() override;
    void ReloadEditorContents() override;
    void RestoreContents();
    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    virtual void HandleDropDownKeys(Word& Key, TShiftState Shift);
    virtual void EditButtonClicked();
    virtual void CloseDropDownList(bool Accept);
    virtual void LoadPickList();
    virtual void OpenDropDownList();

protected:
    void ChangeScale(Integer M, Integer D) override;
    void CreateWnd() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void DblClick() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void PaintWindow(HDC DC) override;

private:
    void TrackButtonPress(Integer X, Integer Y);
    void EndButtonTracking();
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void SaveImeState();
    void PutPickedText(const String& AText);
    Integer ScrollBarWidth();
    Integer FButtonWidth = 0;
    TCustomListBox* FPickList = nullptr;
    TWinControl* FActiveList = nullptr;
    TEditStyle FEditStyle = esSimple;
    Integer FDropDownRows = 0;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
    bool FPickListLoaded = false;
    bool FMouseInControl = false;
    String FOriginalImeName;
    Integer FOriginalImeMode = 0;
    Cardinal FOriginalKbLayout = 0;
    bool FNeedRestoreImeName = false;
};

// The grid that the application draws through events.
class TQVclCustomDrawGrid : public TQVclCustomGrid {
    QX_CLASS(TQVclCustomDrawGrid, TQVclCustomGrid)
public:
    using TQVclCustomGrid::TQVclCustomGrid;
    void MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow);
    TCanvas* GridCanvas() { return Canvas(); }

    TMovedEvent OnColumnMoved;
    TDrawCellEvent OnDrawCell;
    TGetEditEvent OnGetEditMask;
    TGetEditEvent OnGetEditText;
    TMovedEvent OnRowMoved;
    TSelectCellEvent OnSelectCell;
    TSetEditEvent OnSetEditText;
    TNotifyEvent OnTopLeftChanged;

    String EditTextOfCell(Integer ACol, Integer ARow) override;
    String GetEditMask(Integer ACol, Integer ARow) override;
    void StoreEditText(Integer ACol, Integer ARow, const String& Value) override;

protected:
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
    bool CellMayBecomeCurrent(Integer ACol, Integer ARow) override;
    bool CanDrawVertLines() override { return true; }
    void NotifyColumnMoved(Integer FromIndex, Integer ToIndex) override { OnColumnMoved(this, FromIndex, ToIndex); }
    void NotifyRowMoved(Integer FromIndex, Integer ToIndex) override { OnRowMoved(this, FromIndex, ToIndex); }
    void NotifyTopLeftChanged() override;
};

// Published: see the property table (ColCount before FixedCols, RowCount before FixedRows).
class TQVclDrawGrid : public TQVclCustomDrawGrid {
    QX_CLASS(TQVclDrawGrid, TQVclCustomDrawGrid)
    QX_PUBLISHED
public:
    using TQVclCustomDrawGrid::TQVclCustomDrawGrid;
};

// Sets the horizontal range of a grid with more than one column and pulls its left column back.
class TQxUpdateScrollRange : public TObject {
    QX_CLASS(TQxUpdateScrollRange, TObject)
public:
    explicit TQxUpdateScrollRange(TQVclCustomGrid* AGrid) : fGrid(AGrid) {}
    Integer CalcMaxCell(const TGridAxisDrawInfo& Axis, Integer Start);
    Integer CalcMaxCellX(const TGridAxisDrawInfo& Axis, Integer Start);
    // False when the grid went: its painting, brought forward, runs the handlers that draw its cells.
    [[nodiscard]] bool SetAxisRange(Integer& Max, Integer& Old, Integer& Current, Integer Code, Integer Fixeds,
                                    TGridDrawInfo& DrawInfo, TGridCoord& MaxTopLeft, bool& Updated);

protected:
    virtual void ComputeAxisGeometry(TGridDrawInfo& DrawInfo, Integer ExtentX, Integer ExtentY);
    virtual Integer GetColCount();
    virtual Integer GetRowCount();
    virtual HWND GetGridHandle();
    virtual void UpdateGrid();
    TQVclCustomGrid* fGrid;
};
