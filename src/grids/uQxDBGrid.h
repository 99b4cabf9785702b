// The framework's data grid: columns with extenders and identificators, an image column, sort markers in the
// titles, composite "$value$unit" columns, the information panel under it, marking of rows in bulk and by
// keyboard and mouse, on datasets whose record numbers hold (sequenced) and on those where they do not.
#pragma once

#include <optional>
#include <unordered_set>
#include <vector>

#include "business/aClassesCaptions.h"
#include "composite/iCmplTalmyr.h"
#include "composite/iQxNavigatorGrid.h"
#include "grids/iQxGridComponents.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxDBGridColumns.h"
#include "system/uInterfacedObjects.h"

class TQxInfoGridPanel;
class TQxDataDataSet;
class TQxDataItem;
class TStrings;
class TQxParameters;
class TQxParameter;
class TQxAutoConfirmationMaster;

// A cell text that held line breaks, and where it stands: X the column counted from 1, Y the row.
struct TQxMultiLineCell {
    String Text;
    TPoint Pos;
};
using TQxMultiLineCells = std::vector<TQxMultiLineCell>;
// One value of an exported row, of its own type (a date is its day number).
struct TQxSheetCell {
    enum TKind : uint8_t { ckBlank, ckNumber, ckDate, ckText } Kind = ckBlank;
    double Number = 0;
    String Text;
};
using TQxOnGetAdditionalFieldsEvent = TMethodEvent<TObject*, String&>;
class TMenuItem;
class IQRLDataSetSort;
class TChangeLink;
class IQxProfiler;
class IQxReportChannels;
class IQxListOfMonikers;
class IQxValueList;

enum TQxDBGridOption : uint8_t { qgoAllowDelete };
using TQxDBGridOptions = TSet<TQxDBGridOption>;


enum TQxHowToSelectCommonDataSet : uint8_t { hsAll, hsInverse };

// Dataset kinds the grid asks for; other modules implement them.
class IQxPagingDataSet : public IInterface {
public:
    QX_INTERFACE_ID("{9669380A-9FEE-4F91-BBCA-FA16D9287982}")
};
class IQxPagingPosition : public IInterface {
public:
    QX_INTERFACE_ID("{A15B586D-34A0-45BC-9861-71F2EEA6E286}")
    virtual Integer GetRecordCount() = 0;
    virtual Integer GetRecNo() = 0;
};
class IQxDataSetSelection : public IInterface {
public:
    QX_INTERFACE_ID("{69AF6C13-CF5F-4003-8A3F-894E94DF4472}")
    virtual void SelectRowsByIDs(TBookmarkList* ABookmarks, TStrings* AIDs) = 0;
    virtual void InvertRowsSelection(TBookmarkList* ABookmarks) = 0;
};

using TQxDbGridAfterSelectionChangedEvent = TMethodEvent<TObject*, TStrings*>;
using TQxOnAcceptKeyEvent = TMethodEvent<Word, TShiftState, bool&>;
using TQxOnShowCellHint = TMethodEvent<String&, Integer, Integer>;
using TDBGridOnCanVisibleColumnEvent = std::function<bool(TColumn*)>;

// How a keyboard marking move treats the rows it passes.
enum TQxMarkMode : uint8_t { mmNone, mmToggle, mmExtend };
// How a not-sequenced move goes.
enum TQxMoveKind : uint8_t { mkByCount, mkToFirst, mkToLast };

class TQxDBGrid : public TQCLDBGrid,
                  public IQxAppContext2,
                  public IQxAppContext,
                  public IQxGridToColumnConnector,
                  public IQxGrid,
                  public IQxNavigatorGrid {
    QX_CLASS(TQxDBGrid, TQCLDBGrid)
    QX_PUBLISHED
public:
    // Decides for every title cell whether a sort marker is drawn, and which.
    class TQxCell : public TQCLCell {
        QX_CLASS(TQxCell, TQCLCell)
    public:
        using TQCLCell::TQCLCell;
        void GetSortProperties(TColumn* ADrawColumn, bool ADown, bool& AShowSortMarker, TQxSortState& ASortState,
                               TSortMarker& ASortMarker, TField* AField, TGridDrawState& AState, Integer ACol,
                               Integer ARow);
    };

    // Title sorting and the title menu (uQxDBGridTitleMenu.h).
    class TQxSorterManager;
    class TQxTitleMenu;
    class TQxTypedStringList;

    explicit TQxDBGrid(TComponent* AOwner = nullptr);
    ~TQxDBGrid() override;

    // Not counted: the owner frees the grid.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    // ---- IQxAppContext, IQxAppContext2
    IPtr<IQxApplicationContext> GetAppContext() override;
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override { fAppContext = AAppContext; }
    // ---- IQxGrid
    TCollection* GetGridColumns() override { return Columns(); }
    TGUID GetGridGUID() override { return fGridIdentification.GridID; }
    bool GetGridColDefsAreSiteIndependent() override { return fColDefsAreSiteIndependent; }
    // ---- IQxGridToColumnConnector
    void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State) override {
        TQVclCustomDBGrid::DefaultDrawColumnCell(Rect, DataCol, Column, State);
    }
    bool GetIsColumnFixed(Integer AColumnIndex) override { return TQVclCustomDBGrid::GetIsColumnFixed(AColumnIndex); }
    bool ActiveRowSelected() override;
    bool Focused() override { return TQCLDBGrid::Focused(); }
    TGridDataLink* GetDataLink() override { return DataLink(); }
    TColor GetColor() override { return Color(); }
    TCanvas* GetCanvas() override { return GridCanvas(); }
    TComponentState GetComponentState() override { return ComponentState(); }
    Integer GetRow() override { return Row(); }
    TQCLDBGrid* GetInstance() override { return this; }
    Integer GetActiveRecord() override { return DataLink()->ActiveRecord(); }
    TDataSet* GetDataSet() override { return DataLink()->DataSet(); }
    void CreateChannel() override;
    TQxQREvaluator* GetEvaluator() override;
    TQxQREvaluator* Evaluator() { return GetEvaluator(); }
    // Releases the evaluator's report channel with the service that gave it.
    void DropChannel();

    // ---- properties
    TQxDBGridColumns* Columns() const { return static_cast<TQxDBGridColumns*>(TQCLDBGrid::Columns()); }
    TQxDBGridColumns* GetColumns() const { return Columns(); }
    void SetColumns(TQxDBGridColumns* Value) { TQCLDBGrid::SetColumns(Value); }
    TQxCell* GetQxCell() const { return static_cast<TQxCell*>(Cell()); }
    TQxInfoGridPanel* InfoGridPanel() const { return fInfoGridPanel; }
    void SetInfoGridPanel(TQxInfoGridPanel* Value);
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* Value);
    const String& ImageFieldName() const { return fImageFieldName; }
    void SetImageFieldName(const String& Value);
    TColumn* ImageColumn() const { return fImageColumn; }
    TQxDBGridOptions QxOptions() const { return fQxOptions; }
    void SetQxOptions(TQxDBGridOptions Value) { fQxOptions = Value; }
    bool ShowCellHint() const { return fShowCellHint; }
    void SetShowCellHint(bool Value) { fShowCellHint = Value; }
    bool ShowMemorySortingMenu() const { return fShowMemorySortingMenu; }
    void SetShowMemorySortingMenu(bool Value) { fShowMemorySortingMenu = Value; }
    const String& MultiSelectButtonCaption() const { return fMultiSelectButtonCaption; }
    void SetMultiSelectButtonCaption(const String& Value);
    const String& MultiSelectButtonHint() const { return fMultiSelectButtonHint; }
    void SetMultiSelectButtonHint(const String& Value);
    bool NoAutoColumnRestore() const { return fNoAutoColumnRestore; }
    void SetNoAutoColumnRestore(bool Value) { fNoAutoColumnRestore = Value; }
    bool SuppressTitleColumnsSeparators() const { return fSuppressTitleColumnsSeparators; }
    void SetSuppressTitleColumnsSeparators(bool Value) { fSuppressTitleColumnsSeparators = Value; }
    void SetSuppressSelectedCountRefresh(bool Value) { fSuppressSelectedCountRefresh = Value; }
    TPoint MouseCoordinates() const { return fMouseCoordinates; }
    bool ColDefsAreSiteIndependent() const { return fColDefsAreSiteIndependent; }
    void SetColDefsAreSiteIndependent(bool Value);
    const TQxGridIdentification& GetGridIdentification() const { return fGridIdentification; }
    void SetGridIdentification(const TQxGridIdentification& Value);
    String GetGridID() const;
    String GetGridIDPacked() const;
    bool GetScrollBarVerticalIsVisible();
    // The object space of the grid's data: the event's answer first, then the data source's context.
    IPtr<IQxObjectSpace> GetObjectSpace() override;
    TQxOnGetObjectSpaceEvent OnGetObjectSpace;
    bool DisconnectedFromAppServer() const { return fDisconnectedFromAppServer; }
    Integer PaintCounter() const { return fPaintCounter; }

    // ---- events
    TQxDbGridAfterSelectionChangedEvent AfterSelectionChanged;
    TQxOnAcceptKeyEvent OnAcceptKey;
    TNotifyEvent OnChangeColumnsDefinition;
    TQxOnShowCellHint OnShowCellHint;
    TDBGridOnCanVisibleColumnEvent OnCanVisibleColumn;

    // ---- structure
    void SetMultiSelect(bool Value) { DoSetMultiSelect(Value); }
    bool CanVisibleColumn(TColumn* AColumn);
    bool CanGridAcceptKey(Word Key, TShiftState Shift) override;
    TColumn* GetColumnByFieldName(const String& AFieldName);
    void HideColumnsByFieldNames(const std::vector<String>& AFieldNames);
    void DeleteColumnsByFieldNames(const std::vector<String>& AFieldNames);
    void DeleteColumnByFieldName(const String& AFieldName);
    void DropColumn(const String& AColumnFieldName);
    // The columns and layouts manager; a null one while the host offers none.
    virtual IPtr<IQxGridManager> GetColumnsMgr();
    IPtr<IQxGridManager> ColumnsMgr() { return GetColumnsMgr(); }
    void CheckColumnsDefinition();
    void DisableCheckColumnsDefinition() { ++fDisableCheckColumnsDefinitionCounter; }
    void EnableCheckColumnsDefinition();
    void UpdateGridImageColumn();
    Integer GetOffs();
    void DrawImage(TCanvas* ACanvas, const TRect& ARect, Integer AIndex, bool AIsFixed);
    void DisablePaint() { ++fPaintCounter; }
    void EnablePaint();
    void Invalidate() override;
    void InvalidateSortMarker(const TGridCoord& ACoord);
    void LayoutChanged() override;
    Integer GetIndicatorOffset() override;
    String GetFieldDisplayText(TField* AField) override;
    TAlignment ColumnAlignment(Integer ACol) override;
    // The heights of the module-wide row-height mode 0.
    Integer GetMinTitleRowHeight() override { return 30; }
    Integer GetMinDataRowHeight() override { return 25; }

    // ---- selection
    bool IsDataDataSetDriven();
    bool IsDataSetDriven();
    bool IsDataDataSetDrivenForMark() { return IsDataSetDriven(); }
    bool IsDataSetSequenced();
    bool IsPagingDataSet();
    bool CheckSelectedRows();
    TQxDataItem* DataItem(const TBytes& ABookmark);
    String GetID(const TBytes& ABookmark);
    void CheckNotPagingDataSet(const String& AMethodName);
    void BeginSelectedRowsChange() { ++fBeginEndSelectedRowsChangeCounter; }
    void EndSelectedRowsChange();
    Integer SelectRows(const String& ARows);
    Integer SelectRows(TStrings* ARows);
    Integer SelectRowsFromParams(TQxParameters* AParams);
    Integer SelectAll() { return SelectRowsFromParams(nullptr); }
    Integer UnselectAll() { return UnSelectRows(nullptr); }
    Integer UnSelectRows(TQxParameters* AParams);
    Integer InvertSelectedRows();
    bool GotoNextBookmark();
    bool GotoPrevBookmark();
    void FillListFromCurrentRow(TStrings* AList);
    // The current row's data item, or its ID; a data dataset only.
    void FillListFromCurrentRow(std::vector<TQxDataItem*>& AList);
    void FillListFromCurrentRow(std::vector<String>& AList);
    // The IDs of the marked rows (or of the current row with AUseRowSelect): as a list, or as a set.
    void FillListFromSelectedRows(std::vector<String>& AList, bool AUseRowSelect);
    void FillListFromSelectedRows(std::unordered_set<String>& AList, bool AUseRowSelect);
    void FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect);
    void FillListFromSelectedRows(std::vector<TQxDataItem*>& AList, bool AUseRowSelect);
    void FillListFromSelectedRows(std::vector<TBytes>& AList, bool AUseRowSelect);
    void FillStringsFromSelectedRows(TStrings* AList) override { FillListFromSelectedRows(AList, true); }
    bool HasSelectedRows() override { return !ReachableSelectedRows().empty(); }
    Integer SelectRows(TQxParameters* AIDs) override { return SelectRowsFromParams(AIDs); }
    void FillStringFromSelectedRows(String& AResult, bool AUseRowSelect);
    void FillSortedListFromSelectedRows(std::vector<TQxDataItem*>& AList);
    void FillSortedListFromSelectedRows(std::vector<TBytes>& AList);
    void FillSortedListFromSelectedRows(TStrings* AList);
    // The IDs of the marked rows (or of the current row) in dataset order; a data dataset only.
    void FillSortedStringsFromSelectedRows(TStrings* AList);
    void FillSortedListFromSelectedRows(std::vector<String>& AList) { FillSortedIDs(AList); }
    // The business monikers of the marked rows (or of the current row): in the selection's order into a cleared
    // list, or in dataset order appended to what the list holds. An object dataset only.
    void FillListFromSelectedRows(const IPtr<IQxListOfMonikers>& AList, bool AUseRowSelect);
    void FillSortedListFromSelectedRows(const IPtr<IQxListOfMonikers>& AList);
    // A new list of the marked rows' IDs as string values (the current row's when nothing is marked).
    IPtr<IQxValueList> GetSelectedIDs();
    void RefreshInfoGridPanel();

    // ---- keyboard and mouse
    bool KeyDownSequenced(Word& Key, TShiftState Shift);
    bool KeyDownNotSequenced(Word& Key, TShiftState Shift);
    void MoveMarkingSequenced(bool ASelect, Integer ADelta, TQxMarkMode AMode, bool AMarkRange, TShiftState AShift);
    void MoveNotSequenced(Integer ACount, TQxMoveKind AKind);
    void MoveMarkingNotSequenced(Integer ACount, TQxMarkMode AMode, TShiftState AShift);
    void MoveUp(TShiftState Shift);
    void MoveDown(TShiftState Shift);
    Integer AnchorRecNo() const { return fAnchorRecNo; }
    TQxColumn* CurrentGridCol() const { return fCurrentGridCol; }
    Integer PressedColIndex() const { return fPressedColIndex; }
    // The grid message of a click on the title of the column given in WParam.
    static constexpr Cardinal WM_COLUMNTITLECLICK = 0x443B;
    // ---- title sorting and the title menu
    TQxSorterManager* SorterManager();
    TQxTitleMenu* TitleMenu();
    IPtr<IQRLDataSetSort> GetDataSetSort();
    static String GetFieldFromColumn(TColumn* AColumn);
    // Whether a sorting item named AName sorts by the column field AField (names, business keys, legacy names).
    bool SortFieldMatch(const String& AField, const String& AName);
    bool CheckTitleButton(Integer ACol, bool& Enabled) override;
    void GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                      bool AIsDown) override;
    // Moves the items of the title menu's column layouts submenu into ATarget.
    void AddTitleMenuColumnItems(TMenuItem* ATarget);
    TMethodEvent<TObject*, TQxColumn*> AfterRebuildTitleMenu;
    // ---- data link and the sorted selection
    // The marked rows in dataset order (with the current row when the flag is set), kept until the selection
    // changes; a data dataset only.
    const std::vector<TBytes>& GetSortedSelectedRows();
    void DropSortedSelectedRows() { fSortedSelectedRows.reset(); }
    bool AddActualBookmarkToSortedSelectedRows() const { return fAddActualBookmartToSortedSelectedRows; }
    void SetAddActualBookmarkToSortedSelectedRows(bool Value) {
        fAddActualBookmartToSortedSelectedRows = Value;
        fSortedSelectedRows.reset();
    }
    // Whether a sorting item of the dataset names the column's field: by name, as the business key of that
    // name, or by the legacy sorter's rule.
    bool SortFieldMatches(const String& ASortingField, const String& AOrderID);
    // Whether the business class of the grid's object dataset has a key named ASortingField whose expression is
    // AOrderID (ignoring case); false for any other dataset.
    bool IsOrderOfBusinessField(const String& ASortingField, const String& AOrderID);
    // Scrolls to the column within one update lock, so the grid repaints once.
    void SetLeftCol(Integer Value);
    // The component profiler of the grid's application context, once one is there.
    IPtr<IQxProfiler> GetProfiler();
    void ProfilerEnter(const String& AName);
    void ProfilerExit(const String& AName);
    // One string member with the ID of each marked row, appended to AParam's list.
    void SelectedToParam(TQxParameters* AParam);
    // The current row when asked for the detail or when nothing is marked, else the marked items in order.
    std::vector<TQxDataItem*> GetSelectedOrCurrentRows(bool AActiveDetail);

    // ---- text rows (uQxDBGridTextRows.cpp)
    // The header line; AFieldNames gets one entry per value cell of a row.
    void BuildHeaderLine(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet);
    void BuildRowLine(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet, TQxMultiLineCells* AMultiLineCells,
                      Integer& ARowCounter);
    void BuildRowText(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet);
    static void CellTextForLine(String& AResult, const String& AText, TQxMultiLineCells* AMultiLineCells, Integer ARow,
                                Integer ACol);
    void FieldExportText(String& AResult, TField* AField, TDataSet* ADataSet);
    static void WriteTextFile(const String& AFileName, const String& AText, Integer ACodePage);
    // The text of a computed column for the current record, its mask without thousands separators.
    static String ExtenderCellText(TQxColumn* AColumn, TDataSet* ADataSet);

    // ---- clipboard and text lists (uQxDBGridClipboard.cpp)
    void SaveDataToClipboard(bool AWithQuestion, Integer ALimit);
    void SaveDataToClipboard2(bool AWithQuestion, Integer ALimit);
    void SaveDataToStrings(bool AWithQuestion, Integer AWithColumnHeading, bool ASelectRowsAgain, bool AShowWaitWin,
                           Integer ALimit, TStrings* AList);
    void CopyCellContentToClipboard();
    // False when the user declined to go on with more marked rows than ALimit.
    bool ConfirmLargeSelection(bool AWithQuestion, Integer ALimit);

    // ---- spreadsheet export (uQxDBGridExport.cpp)
    void ExportData(bool AWithQuestion, Integer ALimit);
    // The last spreadsheet and text file written by ExportData.
    const String& LastExportFileName() const { return fLastExportFileName; }
    const String& LastExportTextFileName() const { return fLastExportTextFileName; }

    // ---- delete and find (uQxDBGridDelete.cpp)
    void DoDelete() override;
    void ValidateDeleteForSelected(TQxDataDataSet* ADataSet, const String& AMsg, bool& APerform);
    void FindValueInGrid() override;
    TQxOnGetAdditionalFieldsEvent OnGetAdditionalFieldsForFindDialog;
    TQxAutoConfirmationMaster* DeleteAutoConfirmation();

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ColumnLeft(const TCollectionItem* AColumn) override;
    void DoSetMultiSelect(bool Value) override;
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
    void DrawCellWithSortState(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                               TQxSortState ASortState) override;
    void DrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State) override;
    void DrawStyleCellText(TCanvas* ACanvas, TRect ARect, const String& AText, bool AIsTitle,
                           Cardinal AFormat) override;
    void GetIndicatorKind(Integer ARow, TRect& ARect, Integer& AKind) override;
    bool EditorMayShow() override;
    bool SuppressEditorRefresh() override { return true; }
    void Paint() override;
    // Vertical lines follow the module-wide line option.
    bool CanDrawVertLines() override;
    void ColWidthsChanged() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void WndProc(TMessage& Message) override;
    void TitleClick(TColumn* AColumn) override;
    TQCLCell* CreateCell() override { return new TQxCell(this); }
    TGridDataLink* NewGridDataLink() override;
    TDBGridColumns* CreateColumns() override { return new TQxDBGridColumns(this); }
    // The dataset of the grid's data source, or nil.
    TDataSet* GridDataSet() const;
    TQxDataDataSet* DataDataSet() const;

private:
    void OpenInSpreadsheet(TStrings* AFieldNames, const String& AHeader, const String& AText, TDataSet* ADataSet,
                           const std::vector<std::vector<TQxSheetCell>>& ARows);
    void ExportDataRows(TStrings* AList, bool AWithQuestion, Integer ALimit, bool ASequenced);
    void SaveDataToClipboardRows(TStrings* AList, bool AWithQuestion, Integer ALimit, bool ASequenced);
    void SaveDataToClipboard2Rows(bool AWithQuestion, Integer ALimit, bool ASequenced);
    void SelectedRowsChanged(TObject* Sender);
    void DoSelectedRowsChange();
    bool IsActiveRowMultiSelected();
    Integer SelectRowsSequenced(TStrings* ARows);
    Integer SelectRowsNotSequenced(TStrings* ARows);
    Integer SelectRowsInCommonDataSet(TQxHowToSelectCommonDataSet AHow, TStrings* AList);
    Integer UnSelectRowsSequenced(TQxParameters* AParams);
    Integer UnSelectRowsNotSequenced(TQxParameters* AParams);
    bool GotoBookmarkSequenced(bool ANext);
    bool GotoBookmarkNotSequenced(bool ANext);
    void FillIDs(std::vector<String>& AIDs, bool AUseRowSelect);
    // The marks in mark order; for a data dataset the marks whose item left the collection (or was freed) are
    // dropped first, since their bookmarks no longer lead to an item.
    std::vector<TBytes> ReachableSelectedRows();
    bool IsNewGesture(TShiftState AShift) const;
    void SetRowState(const TBytes& ABookmark, bool AState, TQxMarkMode AMode);
    void EndMove();
    bool InfoPanelIsPaging() { return IsPagingDataSet(); }
    Integer InfoPanelRecordCount();
    Integer InfoPanelRecNo();
    void TitleHint(Integer ACol);
    void ImagesChanged(TObject* Sender);
    // The IDs of the marked rows in dataset order (the current row's when nothing is marked).
    void FillSortedIDs(std::vector<String>& AIDs);

    TQxInfoGridPanel* fInfoGridPanel = nullptr;
    Integer fAnchorRecNo = 0;
    TBytes fAnchorBookmark;
    bool fLastSelection = false;
    Integer fLastSelectionDirection = 0;
    TBytes fLastSelectionBookmark;
    TShiftState fLastShift = 0;
    std::optional<std::vector<TBytes>> fSortedSelectedRows;
    bool fAddActualBookmartToSortedSelectedRows = false;
    TCustomImageList* fImages = nullptr;
    std::unique_ptr<TChangeLink> fImageChangeLink;
    String fImageFieldName;
    TNotifyEvent fOldOnSelectedRowsChange;
    Integer fBeginEndSelectedRowsChangeCounter = 0;
    Integer fSelectedRowsChangeCounter = 0;
    TGridCoord fMouseCell{-1, -1};
    bool fMouseCellPainted = false;
    TQxDBGridOptions fQxOptions{qgoAllowDelete};
    TPoint fMouseCoordinates;
    Integer fPaintCounter = 0;
    TQxGridIdentification fGridIdentification;
    bool fColDefsAreSiteIndependent = false;
    TColumn* fHintColumn = nullptr;
    bool fShowCellHint = false;
    String fMultiSelectButtonCaption;
    String fMultiSelectButtonHint;
    bool fNoAutoColumnRestore = false;
    TColumn* fImageColumn = nullptr;
    IPtr<IQxGridManager> fColumnsMgr;
    Integer fDisableCheckColumnsDefinitionCounter = 0;
    bool fDisconnectedFromAppServer = false;
    bool fSuppressSelectedCountRefresh = false;
    std::unique_ptr<TQxDBGridPainter> fPainter;
    bool fSuppressTitleColumnsSeparators = false;
    bool fShowMemorySortingMenu = true;
    IPtr<IQxApplicationContext> fAppContext;
    std::unique_ptr<TQxQREvaluator> fEvaluator;
    IPtr<IQxReportChannels> fChannels;
    IPtr<IQxProfiler> fProfiler;
    bool fDestroying = false;
    TQxColumn* fCurrentGridCol = nullptr;
    Integer fPressedColIndex = -1;
    // The sort state of the cell being drawn, handed from DrawCell to the base's drawing.
    TQxSortState fDrawSortState{sstQxNone};
    String fLastExportFileName;
    String fLastExportTextFileName;
    // The export's temporary files, deleted with the grid or at the next export.
    std::vector<IPtr<IInterface>> fExportFiles;
    std::unique_ptr<TQxAutoConfirmationMaster> fDeleteAutoConfirmation;
    String fActualConfirmationObjectName;
    bool fCancelDeleteSelected = false;
    std::unique_ptr<TQxSorterManager> fSorterManager;
    TQxTitleMenu* fTitleMenu = nullptr;
};

// Unit start-up: the grid's scrolling style hook and its class for streaming by name.
void InitializeQxDBGrid();
void FinalizeQxDBGrid();

// Splits a composite column's "$value$unit" into its two field names; false for another name.
bool QxSplitCompositeFieldName(const String& AFieldName, String& AValue, String& AUnit);
