// The framework's multi-line data grid. It draws itself on a custom control: every record is one row of one or
// more lines of column components, chosen per record from several layouts. Rendered rows are kept as bitmaps
// in a row cache and copied to the window; marked rows live in the grid's own sorted bookmark list.
#pragma once

#include <memory>

#include "platform/db/DB.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Imm.h"
#include "composite/iCmplTalmyr.h"
#include "composite/iQxNavigatorGrid.h"
#include "controls/uDataSetLinks.h"
#include "grids/uQxMultiGridColumns.h"
#include "runtime/iGenericsCollections.h"

class TQxGridLink;
class TQxGridEventCustomSink;
class TQxActiveRows;
class TQxInplaceEdit;
class TQxInfoGridPanel;
class TQxPopupMenu;
class TQxAutoConfirmationMaster;
class TCustomImageList;
class IQxProfiler;
class TChangeLink;
class TQxDataDataSet;
class TQxDataItem;
class TStrings;
class TQxParameters;
class IQxBookmarkList;
template <class T> class TList;
enum TQxHowToSelectCommonDataSet : uint8_t { hsAll, hsInverse };

QX_EXCEPTION(EMultiGrid, Exception)
class EMultiGridNilColumn : public EMultiGrid {
    QX_CLASS(EMultiGridNilColumn, EMultiGrid)
public:
    EMultiGridNilColumn() : EMultiGrid(u"Column must not be nil!") {}
    Exception* Clone() const override { return new EMultiGridNilColumn(*this); }
    [[noreturn]] void Raise() const override { throw *this; }
};


class TQxMultiGrid;
using TQxOnCellChangeEvent = TMethodEvent<TQxMultiGridCustomColumn*, TQxMultiGridCustomColumn*>;
using TQxGetLayoutIndexEvent = TMethodEvent<TObject*, Integer&>;
using TQxSelectFirstColumnEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*&>;
using TQxGetCellFontPropsEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*&, TFont*&>;
using TQxGetCellAlignmentEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*&, TAlignment&, bool&>;
using TQxGetCellDecimalPlacesEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*&, Byte&>;
using TQxGetBoundaryValuesEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*&, Double&, Double&>;
using TQxGetBackgroundColorEvent = TMethodEvent<TObject*, TQxMultiGridCustomColumn*, Integer, bool, bool, TColor&>;
using TQxOnGetColumnReadOnlyEvent = TMethodEvent<TQxMultiGridCustomColumn*, bool&>;

class TQxMultiGrid : public TCustomControl,
                     public IQxMultiGridHost,
                     public IQxDataLinkControl,
                     public IQxNavigatorGrid {
    QX_CLASS(TQxMultiGrid, TCustomControl)
    QX_PUBLISHED
public:
    // The options (bit order) and the mouse state; nested, as the grid base has members of the same names.
    enum TQxMultiGridOption : uint8_t {
        goHeaders,
        goGap,
        goFixRowLines,
        goFixColLines,
        goRowLines,
        goColLines,
        goAllowDelete,
        goAllowInsert,
        goAllowAppend,
        goAllowEdit,
        goAlwaysShowEditor,
        goAlwaysShowSelection,
        goCancelOnExit,
        goMultiSelect,
        goRepaintAllLines,
        goClearHighlightRowOnLostFocus
    };
    using TQxMultiGridOptions = TSet<TQxMultiGridOption>;
    enum TQxGridState : uint8_t { gsNormal, gsColSizing };
    class TQxBookmarkList;
    class TQxMultiGridColors;
    class TQxColumnComparer;
    using IQxColumnList = IPtr<IQxList<TQxMultiGridCustomColumn*>>;
    using IQxLayoutList = std::vector<IQxColumnList>;
    using IQxSinkList = IPtr<IQxList<TQxGridEventCustomSink*>>;
    // The reference-counted lists of the grid, each made by its New.
    struct TQxColumnList { static IQxColumnList New(); };
    struct TQxSinkList { static IQxSinkList New(); };

    static constexpr Integer cDefaultRowHeight = 22;
    static constexpr Integer cEdge = 10;

    explicit TQxMultiGrid(TComponent* AOwner = nullptr);
    ~TQxMultiGrid() override;

    // Not counted: the owner frees the grid.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    // ---- IQxDataLinkControl: the grid link's Enabled
    bool IsDataLinkBound() override { return true; }
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    // ---- structure (layouts, lines, sizing)
    void BeginLayout();
    void EndLayout();
    // Shows the column (or keeps it hidden by the line filter); also the column's own call when it joins.
    void AddColumn(TQxMultiGridCustomColumn* AColumn) override;
    // Takes the column out of the grid; also the column's own call when it leaves.
    void RemoveColumn(TQxMultiGridCustomColumn* AColumn) override;
    void InsertColumn(TQxMultiGridCustomColumn* AColumn);
    void ClearColums();
    static void RelocateColumns(const std::vector<TQxMultiGridCustomColumn*>& AColumns, Integer ANewLine,
                                Integer ANewOrder, Integer ANewWidth, bool ANewReadonly, bool ANewElastic);
    void IncrementOrders(Integer ALayout, Integer ALine, Integer AFrom);
    TQxMultiGridCustomColumn* ColumnByName(const String& AColumnName);
    TQxMultiGridCustomColumn* GetColumn(Integer Index);
    TQxMultiGridCustomColumn* Columns(Integer Index) { return GetColumn(Index); }
    IQxList<TQxMultiGridCustomColumn*>* GetLayouts(Integer Index);
    IQxList<TQxMultiGridCustomColumn*>* Layouts(Integer Index) { return GetLayouts(Index); }
    void ClearMaxTextWidths();
    void RestoreFromDefaultSetting();
    void AddSink(TQxGridEventCustomSink* ASink);
    void RemoveSink(TQxGridEventCustomSink* ASink);
    void FinalizeColumns();
    // Column callbacks: joining, leaving, a layout-relevant property changed.
    void AttachColumn(TQxMultiGridCustomColumn* AColumn);
    void DetachColumn(TQxMultiGridCustomColumn* AColumn);
    void ColumnJoined(TQxMultiGridCustomColumn* AColumn);
    void ColumnLeft(TQxMultiGridCustomColumn* AColumn);
    void ColumnsChanged(TQxMultiGridCustomColumn* AColumn) override;
    void LayoutChanged();
    // Places the columns of every layout; the editor reloaded, and the rows counted anew, run handlers that may
    // free the grid: false then.
    [[nodiscard]] bool ArrangeColumns();
    Integer VisibleLine() const { return fVisibleLine; }
    void SetVisibleLine(Integer Value);
    void VisibleLinePopup(Integer X, Integer Y);
    TQxPopupMenu* VisibleLinePopupMenu() const { return fVisibleLinePopupMenu; }
    Integer MaxLine();
    bool HasSeveralLines() { return MaxLine() > 0; }
    void ResizeColumn(TQxMultiGridCustomColumn* AColumn, Integer ANewWidth, bool AThisLayoutOnly);
    void ApplyAutoSize();
    const String& DefaultSetting() const { return fDefaultSetting; }
    const IQxColumnList& HiddenColumns() const { return fHiddenColumns; }
    TQxGridState GridState() const { return fGridState; }
    bool SizingHitTest(Integer X, Integer Y, TQxMultiGridCustomColumn*& AColumn);

    // ---- painting
    void RepaintGrid() override;
    void RepaintCurrentRow() override;
    void RepaintSelectedRows() override;
    void MarkRowChanged(Integer ARow);
    void InvalidateRow(Integer Index);
    void Invalidate() override;
    Integer DisplayRow(Integer ARow) const { return FOptions.Contains(goHeaders) ? ARow + 1 : ARow; }
    TRect GetRowRect(Integer ADisplayRow);
    TRect GetCellsRect(Integer ADisplayRow);
    TRect GetClientRowRect(Integer ADisplayRow);
    TRect GetFullRowRect(Integer ADisplayRow);
    TRect ToggleImageRect();
    TRect GapToggleRect();
    bool ShowsImages() const;
    Integer ImageWidth() const;
    bool UsesStyleIndicators() const;
    Integer TextHeightByFont() override;
    bool IsGridFocused();
    bool IsRowSelected(Integer ARow);

    // ---- marked rows, clipboard, delete and find
    bool IsCurrentRowSelected();
    void BeginSelectedRowsChange();
    void EndSelectedRowsChange();
    void DoSelectedRowsChange() {}
    void SelectAll();
    void UnselectAll();
    void InvertSelectedRows();
    // Marks the records of a data dataset whose IDs the ";"-separated text names; answers the mark count.
    Integer SelectRows(const String& ARows);
    // Marks the records of a data dataset whose IDs the parameters hold (all of them with nil).
    Integer SelectRows(TQxParameters* AParams) override;
    Integer SelectRowsInCommonDataSet(TQxHowToSelectCommonDataSet AHow, TQxParameters* AParams);
    Integer UnSelectRows(TQxParameters* AParams);
    void FillListFromSelectedRows(const IPtr<IQxList<TQxDataItem*>>& AList, bool AUseRowSelect);
    void FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect);
    // The data items as untyped pointers.
    void FillListFromSelectedRows(TList<void*>* AList, bool AUseRowSelect);
    // Copies of the marks; any dataset, not only a data dataset.
    void FillListFromSelectedRows(const IPtr<IQxBookmarkList>& AList, bool AUseRowSelect);
    void FillSortedListFromSelectedRows(const IPtr<IQxList<TQxDataItem*>>& AList);
    void FillSortedListFromSelectedRows(TList<void*>* AList);
    // Nil also for a mark whose item was removed from the collection or freed; the mark itself stays, so that
    // the indexes of the other marks hold while a caller walks them.
    TQxDataItem* GetSelectedDataItem(Integer Index);
    TQxDataItem* SelectedDataItem(Integer Index) { return GetSelectedDataItem(Index); }
    void FillStringsFromSelectedRows(TStrings* AList) override;
    bool HasSelectedRows() override { return SelectedRowCount() > 0; }
    void FillSortedStringsFromSelectedRows(TStrings* AList);
    String GetTitleForClipboard(std::vector<TQxMultiGridCustomColumn*>& AColumns);
    void SaveSelectedRowsToClipboard();
    bool CanDelete();
    void DoDelete() override;
    void FindValueInGrid() override;
    // The data dataset behind the link, nil for any other dataset.
    TQxDataDataSet* DataDataSet() const;
    // The items of the marks, in mark order, for a data dataset; marks whose item is no longer one of the
    // collection's (removed or freed) are dropped.
    std::vector<TQxDataItem*> ReachableMarkedItems();

    // ---- properties
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TQxMultiGridOptions Options() const { return FOptions; }
    void SetOptions(TQxMultiGridOptions Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    Integer GapSize() const { return FOptions.Contains(goGap) ? FGapSize : 0; }
    void SetGapSize(Integer Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    Integer DefaultLayout() const { return FDefaultLayout; }
    void SetDefaultLayout(Integer Value);
    Integer ColumnCount() override { return FColumns->GetCount(); }
    Integer RowCount() const { return FRowCount; }
    Integer DataRowCount() const { return FDataRowCount; }
    void SetDataRowCount(Integer Value);
    Integer RowIndex() const { return FRowIndex; }
    Integer RowWidth();
    Integer RowHeight() const { return FRowHeight; }
    void SetRowHeight(Integer Value);
    Integer DefaultRowHeight() override;
    Integer LayoutCount() const { return Integer(FLayouts.size()); }
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool Value) override;
    // Resolved from the editor cell when no column is being edited.
    TQxMultiGridCustomColumn* SelectedColumn() override;
    void SetSelectedColumn(TQxMultiGridCustomColumn* AColumn);
    TQxMultiGridCustomColumn* ActualColumn() const { return FSelectedColumn; }
    TQxInplaceEdit* InplaceEdit() const { return FInplaceEdit; }
    // The editor's text; empty, and writing does nothing, while there is no editor.
    String InplaceEditText() const;
    void SetInplaceEditText(const String& AValue);
    TQxGridLink* DataLink() const { return FGridLink.get(); }
    TQxBookmarkList* SelectedRows() const { return FBookmarks.get(); }
    bool MultiSelect() const { return FOptions.Contains(goMultiSelect); }
    bool LastFindingValueInGridSuccessful() const { return fLastFindingValueInGridSuccessful; }
    void SetLastFindingValueInGridSuccessful(bool Value) { fLastFindingValueInGridSuccessful = Value; }
    Integer ActiveLayout();
    IPtr<IQxContext> Context();
    TQxOnGetContextEvent OnGetContext;
    Integer EdgeLeft() const { return cEdge; }
    Integer EdgeRight() const { return cEdge; }
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* Value);
    const String& ImageFieldName() const { return fImageFieldName; }
    void SetImageFieldName(const String& Value);
    TQxInfoGridPanel* InfoGridPanel() const { return fInfoGridPanel; }
    void SetInfoGridPanel(TQxInfoGridPanel* Value);
    TQxActiveRows* ActiveRows() const { return FActiveRows.get(); }
    Integer InplaceRow() const { return FInplaceRow; }
    Integer InplaceCol() const { return FInplaceCol; }
    bool GetColumnReadOnly(TQxMultiGridCustomColumn* AColumn) override;
    TCanvas* GridCanvas() const { return FCanvas.get(); }
    virtual void DoAfterDelete() { OnAfterDelete(this); }
    // Ends the edit of the selected column; AForgetLast also forgets the column last edited.
    void EndColumnEdit(bool AForgetLast);
    void SetFirstColumn() override;
    void UpdateEdit();
    void ShowEditor();
    // Leaves the edit mode: the text written back and the focus handed to the grid run handlers that may free
    // the grid: false then.
    [[nodiscard]] bool HideEditor();
    // Hides the editor with its text taken; false when the handlers of the focus handed over freed the grid.
    [[nodiscard]] bool HideInplaceEdit();
    void ShowEditorChar(Char AChar);
    // The editor's text becomes the grid's pending edit text.
    void UpdateText();
    void SelectNextCell(bool AForward);
    // The first visible, writable, non-empty column of the editor row from AFrom on (or back); 0 and AWrap set
    // (+1 / -1) when none is left in that direction.
    Integer FindEditableColumn(bool AForward, Integer AFrom, Integer& AWrap);
    bool CanEditShow();
    bool CanEditAcceptKey(Char AKey) override;
    bool TabLeavesGrid(TShiftState AShift);
    void MoveRows(Integer ADistance, bool AScrollWindow);
    void ClickRow(Integer ARow);
    // -1 in the cells of display row 0, -2 outside every data row.
    Integer RowAtPoint(const TPoint& APoint);
    Integer ColumnAtPoint(const TPoint& APoint, bool AInCells);
    Integer ColumnOfOrderAtPoint(const TPoint& APoint, Integer AOrder);
    bool FocusGrid();
    enum TQxGridAction : uint8_t {
        gaToggleEditMode, gaPrevCell, gaNextCell, gaRowUp, gaRowDown, gaLineUp, gaLineDown, gaPageUp, gaPageDown,
        gaFirst, gaLast, gaInsert, gaAppend, gaDelete, gaCancel, gaExtendUp, gaExtendDown, gaExtendPageUp,
        gaExtendPageDown, gaToggleAndUp, gaToggleAndDown, gaInvertPageUp, gaInvertPageDown, gaToggleAndNext,
        gaSelectAll, gaUnselectAll, gaCopy
    };
    void DoGridAction(TQxGridAction AAction);
    bool SuspendedEditMode() const { return FSuspendedEditMode; }
    // The input method the grid asks for while it has the focus; the state found when it took the focus is
    // kept and put back when the focus leaves it.
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode AValue) { FImeMode = AValue; }
    const TImeName& ImeName() const { return FImeName; }
    void SetImeName(const TImeName& AValue) { FImeName = AValue; }
    const TImeName& OriginalImeName() const { return FOriginalImeName; }
    TImeMode OriginalImeMode() const { return FOriginalImeMode; }
    HKL OriginalKbLayout() const { return FOriginalKbLayout; }
    bool NeedRestoreImeName() const { return FNeedRestoreImeName; }
    void ApplyColumnIme();
    // Keeps text typed into the editor until the link asks for it (UpdateData).
    void SetEditText(TQxMultiGridCustomColumn* AColumn, const String& AValue) override;

    // ---- what the columns and the editor ask of their grid
    TCustomControl* GridControl() override { return this; }
    TDataSource* GridDataSource() override { return DataSource(); }
    TQxMultiGridCustomColumn* Column(Integer AIndex) override { return GetColumn(AIndex); }
    Integer HiddenColumnCount() override { return fHiddenColumns->GetCount(); }
    TQxMultiGridCustomColumn* HiddenColumn(Integer AIndex) override { return fHiddenColumns->GetItem(AIndex); }
    bool ShowsHeaders() override { return FOptions.Contains(goHeaders); }
    IPtr<IQxContext> GetGridContext() override { return Context(); }
    bool GetEditMode() override { return FEditMode; }
    TQxInplaceEdit* InplaceEditor() override { return FInplaceEdit; }
    bool InplaceRowLayout(Integer& ALayout) override;
    bool ActiveRecordIsCurrentRow() override;
    bool CanEditModify() override;
    String GetEditText(TQxMultiGridCustomColumn* AColumn) override;
    void SetSuspendedEditMode(bool AValue) override { FSuspendedEditMode = AValue; }
    void GridKeyDown(Word& Key, TShiftState Shift) override { KeyDown(Key, Shift); }
    void GridKeyUp(Word& Key, TShiftState Shift) override { KeyUp(Key, Shift); }
    void GridKeyPress(Char& Key) override { KeyPress(Key); }
    void GridDblClick() override { OnDblClick(this); }
    void FireOnKeyDown(Word& Key, TShiftState Shift) override { OnKeyDown(this, Key, Shift); }
    void SetGridEditText(const String& AText) override { FEditText = AText; }
    bool EditTextModified() override { return FEditTextModified; }
    void ClearEditTextModified() override { FEditTextModified = false; }
    void EditButtonClick() override;
    // The component profiler of the top context's profiler service, fetched once.
    IPtr<IQxProfiler> GetProfiler();
    bool GridReadOnly() override { return FReadOnly; }
    bool AlwaysShowEditor() override { return FOptions.Contains(goAlwaysShowEditor); }
    Integer SelectedRowCount() override;
    bool GetBoundaryValues(TObject* Sender, TQxMultiGridCustomColumn*& AColumn, double& AMin, double& AMax) override;
    bool GetCellDecimalPlaces(TObject* Sender, TQxMultiGridCustomColumn*& AColumn, Byte& APlaces) override;
    void InvalidateEditor();

    // ---- events
    TNotifyEvent OnLayoutsChange;
    TNotifyEvent OnLayoutsChanged;
    TQxOnCellChangeEvent OnCellChange;
    TQxGetLayoutIndexEvent OnLayoutIndexNeeded;
    TQxGetCellFontPropsEvent OnGetCellFontProps;
    TQxGetCellAlignmentEvent OnGetCellAlignment;
    TQxGetCellDecimalPlacesEvent OnGetCellDecimalPlaces;
    TQxGetBoundaryValuesEvent OnGetBoundaryValues;
    TQxOnGetColumnReadOnlyEvent OnGetColumnReadOnly;
    TQxSelectFirstColumnEvent OnSelectFirstColumn;
    TQxGetBackgroundColorEvent OnGetBackgroundCellColor;
    TQxGetBackgroundColorEvent OnGetBackgroundColor;
    TNotifyEvent OnAfterDelete;

    // ---- reactions to the data link
    // The link came or went, or the rows were counted anew; the edit ended and the row followed run handlers
    // that may free the grid: false then.
    [[nodiscard]] bool LinkActive();
    void DataChanged();
    void Scroll(Integer ADistance);
    void FocusControl(TField** AField);
    void EditingChanged();
    void RecordChanged(TField* AField);
    void UpdateData() override;
    // Counts the rows that fit; false when the handlers of what follows a new count freed the grid.
    [[nodiscard]] bool UpdateRowCount();
    void UpdateBufferCount();
    void UpdateDataRowCount();
    void UpdateScrollBar();
    void UpdateActive();
    void SetRowIndex(Integer AIndex);

    // ---- streaming and the window
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    void Loaded() override;
    void SetParent(TControl* Value) override;
    void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

    void Dispatch(TMessage& Message) override;
    TNotifyEvent OnDblClick;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void WndProc(TMessage& Message) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PaintWindow(HDC DC) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
    // The end of a marking run (wait window, repaint, one change told).
    void FinishMarking();
    friend class TQxActiveRow;
    IQxList<TQxMultiGridCustomColumn*>* InplaceLayout();
    // The columns of the row's layout; nullptr for none, and when the row's layout handler freed the grid.
    IQxList<TQxMultiGridCustomColumn*>* LayoutOfRow(Integer ARow);
    // Keys while the editor has focus; True when the key was taken.
    bool ChildKey(Word AKey, TWinControl* AChild);
    // Keyboard marking: the anchor, the range between it and the cursor, the kind of gesture.
    void SelectByKey(Integer ASelect, Integer ADelta, Integer AMode, bool AExtend, Integer AKind);
    void TreatRangeRow(const TBookmark& ABookmark, bool ABeyondAnchor, bool AIsNewCurrent, Integer AMode);
    void AfterMoveSelection();
    // The marking, deleting and copying actions of DoGridAction.
    void DoSelectionAction(TQxGridAction AAction);
    void LeftButtonDown(const TPoint& APoint);
    // A scroll-bar code of WM_VSCROLL / WM_HSCROLL, with the thumb position the message carries.
    void Scrolled(Integer ACode, Integer APos);
    bool OnLineToggle(const TPoint& APoint);
    // The hint over the header row: the line keys in the gap, else the column's hint or caption.
    void HeaderHint(const TPoint& APoint);
    // Fires OnLayoutsChange and empties the layouts; false when the handler freed the grid.
    bool ClearLayouts();
    void DropRowCache();
    bool Loading() const { return ComponentState().Contains(csLoading); }
    bool Destroying() const { return ComponentState().Contains(csDestroying); }
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    bool ParentIsForm() const;
    Integer RecordCount() const;
    void VisibleLineItemClick(TObject* Sender);
    void ImagesChanged(TObject* Sender);
    // Painting steps.
    void PaintRow(HDC DC, Integer ARow);
    void PaintHeaderRow(HDC DC, Integer ARow);
    void RenderRow(Integer ARow, bool AHeader, bool ACurrent);
    void GetRowColors(Integer ARow, bool AHeader, TColor& ABrush, TColor& APen, TColor& AFont, bool AForcedRO,
                      bool AGap);
    void DrawCell(TCanvas* ACanvas, TQxMultiGridCustomColumn* AColumn, Integer ARow, bool ASelected,
                  const TRect& ACell, bool ACurrent);
    void DrawTitle(TCanvas* ACanvas, TQxMultiGridCustomColumn* AColumn, bool AFirst, const TRect& ACells,
                   const TRect& ACell);
    void DrawRowEdges(TCanvas* ACanvas, const TRect& ARect, Integer ARow, bool AHeader);
    void DrawFocusFrame(TCanvas* ACanvas);
    void DrawIndicatorGlyph(TCanvas* ACanvas, const TRect& ARect, bool AInserting, bool ACurrent, bool AMarked,
                            bool AFocused);
    void PaintGapCell(TCanvas* ACanvas, Integer ADisplayRow);
    void PaintImageCell(TCanvas* ACanvas, Integer ADisplayRow);
    void DrawIndicator(TCanvas* ACanvas, const TRect& ARect, Integer ADisplayRow, bool AMarked);
    void DrawIndicatorMark(TCanvas* ACanvas, const TRect& ARect, Integer AMark);
    void DrawGapBackground(TCanvas* ACanvas, const TRect& ARect, Integer ADisplayRow);
    void DrawRowImage(TCanvas* ACanvas, const TRect& ARect, Integer AIndex);
    void DrawVisibleLineToggle(TCanvas* ACanvas, const TRect& ARect);
    void DrawVisibleLineImage(TCanvas* ACanvas, const TRect& ARect);
    // Selection helpers.
    Integer SelectAllItems();
    void WalkRecords(const std::function<void(const TBookmark&)>& AVisit);
    static String GetCellClipboardText(const String& AText, TField* AField);
    String GetRowClipboardText(const std::vector<TQxMultiGridCustomColumn*>& AColumns, TDataSet* ADataSet);
    void ConfirmRowDelete(TQxDataDataSet* ADataSet, const String& AMessage, bool& APerform);
    Integer DeleteMarked();

    IQxSinkList fSinks;
    Integer FDefaultLayout = 0;
    bool FReadOnly = false;
    TQxInplaceEdit* FInplaceEdit = nullptr;
    Integer FLayoutSupressCount = 0;
    Integer fRebuildHeld = 0;  // the grid's own multi-step changes (sizing, line filter) rebuild once at their end
    std::unique_ptr<TQxGridLink> FGridLink;
    TQxMultiGridOptions FOptions;
    TFormBorderStyle FBorderStyle = bsNone;
    Integer FDataRowCount = 1;
    Integer FRowCount = 0;
    Integer FRowHeight = cDefaultRowHeight;
    Integer FRowIndex = 0;
    Integer FGapSize = 12;
    IQxLayoutList FLayouts;
    std::unique_ptr<TQxActiveRows> FActiveRows;
    TRect FPaintRect;
    Integer FInplaceCol = -1;
    Integer FInplaceRow = -1;
    Integer FWrapFlag = 0;
    bool FEditTextModified = false;
    String FEditText;
    bool FCanEditModify = true;
    bool FInserting = false;
    bool FEditMode = false;
    bool FRecordChanged = false;
    IQxColumnList FColumns;
    std::unique_ptr<TCanvas> FCanvas;
    TQxMultiGridCustomColumn* FLastSelectedColumn = nullptr;
    TQxMultiGridCustomColumn* FSelectedColumn = nullptr;
    Integer fOldRecordCount = 0;
    TCustomImageList* fImages = nullptr;
    String fImageFieldName;
    std::unique_ptr<TQxBookmarkList> FBookmarks;
    TQxInfoGridPanel* fInfoGridPanel = nullptr;
    Integer fVisibleLine = -1;
    IQxColumnList fHiddenColumns;
    TQxPopupMenu* fVisibleLinePopupMenu = nullptr;
    Integer fHideLinesAfterEdit = -1;
    bool fEnableCalculateRowCount = true;
    bool fLastFindingValueInGridSuccessful = false;
    TQxGridState fGridState = gsNormal;
    TQxMultiGridCustomColumn* fSizingColumn = nullptr;
    Integer fSizingPos = 0;
    Integer fOriginalSize = 0;
    TPoint fHitTest;
    String fDefaultSetting;
    std::unique_ptr<TQxAutoConfirmationMaster> fDeleteAutoConfirmation;
    Integer fDefaultTextHeightByFont = 0;
    TQxMultiGridCustomColumn* fDetaching = nullptr;  // the column DetachColumn is taking out
    Integer fAnchorRecNo = 0;
    TBookmark fAnchorBookmark;
    bool fLastSelection = false;
    Integer fLastShift = 0;
    Integer fBeginEndSelectedRowsChangeCounter = 0;
    Integer fSelectedRowsChangeCounter = 0;
    bool fCancelDeleteSelected = false;
    String fActualConfirmationObjectName;
    TGUID fDeleteDlgIdent;  // identity of the confirmation questions of the bulk delete under way
    bool FSuspendedEditMode = false;
    TImeMode FImeMode = imDontCare;
    TImeName FImeName;
    TImeName FOriginalImeName;
    TImeMode FOriginalImeMode = imDontCare;
    HKL FOriginalKbLayout = 0;
    bool FNeedRestoreImeName = false;
    bool FClicking = false;
    bool fInPlaceEditUpdating = false;
    bool fInScroll = false;
    bool fVisibleLineClick = false;
    TQxMultiGridCustomColumn* fHintColumn = nullptr;
    std::unique_ptr<TChangeLink> fImageChangeLink;
    IPtr<IQxProfiler> fProfiler;
};

PTypeInfo QxTypeInfo(TQxMultiGrid::TQxMultiGridOption*);

// Registers the grid and its column classes for form streaming.
void RegisterMultiGridClasses();
// The unit's start-up and end (counted): the grid's scrolling style hook and the streamed classes.
void InitializeuQxMultiGrid();
void FinalizeuQxMultiGrid();
