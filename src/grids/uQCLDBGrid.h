// The component library's data grid: record-state colours from the style manager, multi-selection by
// Ctrl+click, title buttons with sort markers, cell-parameter events and a wheel that moves the record cursor.
#pragma once

#include <functional>
#include <memory>

#include "controls/uQxDBGridPainter.h"
#include "gridbase/uVclDBGrids.h"

class IQxZelvorStyleManagerACe;

// Seven record-state colours. "Active" is the current row, "Selected" a marked row, "HavingFocus" a focused grid.
class TQxDBGridColors : public TObject {
    QX_CLASS(TQxDBGridColors, TObject)
public:
    TColor ActiveSelectedRecordHavingFocus() const { return fColors[0]; }
    TColor InactiveSelectedRecordHavingFocus() const { return fColors[1]; }
    TColor ActiveRecordHavingFocus() const { return fColors[2]; }
    TColor InactiveSelectedRecordWithoutFocus() const { return fColors[3]; }
    TColor InactiveRecordHavingFocus() const { return fColors[4]; }
    TColor ActiveSelectedRecordWithoutFocus() const { return fColors[5]; }
    TColor ActiveRecordWithoutFocus() const { return fColors[6]; }
    virtual void Init(IQxZelvorStyleManagerACe* AStyleManager) { (void)AStyleManager; }

protected:
    // Reads the seven colours by the suffix ("Font" or "Back") of their style names.
    void ReadColors(IQxZelvorStyleManagerACe* AStyleManager, const char16_t* ASuffix);
    TColor fColors[7] = {};
};

class TQxDBGridFontColors : public TQxDBGridColors {
    QX_CLASS(TQxDBGridFontColors, TQxDBGridColors)
public:
    void Init(IQxZelvorStyleManagerACe* AStyleManager) override;
};

class TQxDBGridBackgroundColors : public TQxDBGridColors {
    QX_CLASS(TQxDBGridBackgroundColors, TQxDBGridColors)
public:
    void Init(IQxZelvorStyleManagerACe* AStyleManager) override;
};

class TQCLDBGrid;

// The grid's column collection: a change of the whole collection re-lays the grid.
class TQCLDBGridColumns : public TDBGridColumns {
    QX_CLASS(TQCLDBGridColumns, TDBGridColumns)
public:
    using TDBGridColumns::TDBGridColumns;
    void Update(TCollectionItem* Item) override;
};

using TGetBtnParamsEvent = TMethodEvent<TObject*, TField*, TFont*, TColor&, TSortMarker&, bool>;
using TGetCellPropsEvent = TMethodEvent<TObject*, TField*, TFont*, TColor&>;
using TGetCellParamsEvent = TMethodEvent<TObject*, TField*, TFont*, TColor&, bool>;

class TQCLDBGrid : public TQVclCustomDBGrid {
    QX_CLASS(TQCLDBGrid, TQVclCustomDBGrid)
    QX_PUBLISHED
public:
    // The grid's cell helper: the record-state colours, read from the style manager on first use.
    class TQCLCell : public TObject {
        QX_CLASS(TQCLCell, TObject)
    public:
        explicit TQCLCell(TQCLDBGrid* AGrid);
        ~TQCLCell() override;
        TQCLDBGrid* Grid() const { return fGrid; }
        TQxDBGridFontColors* FontColors();
        TQxDBGridBackgroundColors* BackgroundColors();
        TColor GetHighlightBackgroundColor(bool mRowIsActual, bool mRowIsSelected);
        TColor GetHighlightFontColor(bool mRowIsActual, bool mRowIsSelected);
        // Sets the canvas brush, pen and font colour of a data row by its record state.
        void Highlight(Integer ADataCol, Integer ADataRow);
        TCanvas* Canvas() const;
        TGridDataLink* DataLink() const;
        bool GridFocused() const;
        void DoGetBtnParams(TField* AField, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                            bool AIsDown);

    private:
        void EnsureColors();
        TColor Pick(TQxDBGridColors* AColors, bool AActual, bool ASelected, bool AIsBackground);
        TQCLDBGrid* fGrid;
        std::unique_ptr<TQxDBGridFontColors> fFontColors;
        std::unique_ptr<TQxDBGridBackgroundColors> fBackgroundColors;
        bool fColorsInitialized = false;
    };

    explicit TQCLDBGrid(TComponent* AOwner = nullptr);
    ~TQCLDBGrid() override;

    // Options with dgMultiSelect kept by the grid itself (the base never sees it).
    TDBGridOptions Options() const;
    void SetOptions(TDBGridOptions Value);
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool Value) { DoSetMultiSelect(Value); }
    bool TitleButtons() const { return fTitleButtons; }
    void SetTitleButtons(bool Value);
    Integer RowsHeight() const { return DefaultRowHeight(); }
    void SetRowsHeight(Integer Value);
    // The current row is highlighted also without dgRowSelect; always on.
    bool RowHighlight() const { return fRowHighlight; }
    bool SuppressIndicatorColumn() const { return fSuppressIndicatorColumn; }
    void SetSuppressIndicatorColumn(bool Value) { fSuppressIndicatorColumn = Value; }
    bool IgnoreRestoreHighlightColor() const { return fIgnoreRestoreHighlightColor; }
    void SetIgnoreRestoreHighlightColor(bool Value) { fIgnoreRestoreHighlightColor = Value; }
    bool LastFindingValueInGridSuccessful() const { return fLastFindingValueInGridSuccessful; }
    void SetLastFindingValueInGridSuccessful(bool Value) { fLastFindingValueInGridSuccessful = Value; }
    Integer EdgeHorizontal() const { return 5; }
    Integer EdgeVertical() const { return 0; }
    Integer FixedRowsHeight();
    Integer SelCount();
    bool ActiveRowSelected() override;
    bool Locate(TField* AField, const Variant& AValue, Integer APosition);
    Integer GetColWidths(Integer Index) const { return TQVclCustomDBGrid::GetColWidths(Index); }
    TQCLCell* Cell() const { return fCell.get(); }
    TColumn* PressedCol() const { return fPressedCol; }

    TGetBtnParamsEvent OnGetBtnParams;
    TGetCellPropsEvent OnGetCellProps;
    TGetCellParamsEvent OnGetCellParams;
    TNotifyEvent OnTopLeftChanged;

    // ---- virtual operations
    virtual void DoSetMultiSelect(bool Value);
    virtual void GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                              bool AIsDown);
    virtual TColumn* GetColumnByGridCol(Integer AGridCol);
    virtual void DoGetCellParams(TField* AField, TFont* AFont, TColor& ABackground, bool AHighlight);
    virtual TQCLCell* CreateCell();
    TDBGridColumns* CreateColumns() override;

protected:
    // A title click that did not come from the mouse names its column as the pressed one.
    void SetPressedCol(TColumn* AColumn) { fPressedCol = AColumn; }
    // A derived grid whose CreateCell differs makes its cell again once constructed.
    void RecreateCell() { fCell.reset(CreateCell()); }
    void Loaded() override;
    void ColumnLeft(const TCollectionItem* AColumn) override;
    bool CellIsHighlighted(Integer DataCol, Integer DataRow, const String& Value, TGridDrawState AState) override;
    void PaintCellHighlight(const TRect& ARect, TGridDrawState AState, Integer ACol, Integer ARow) override;
    Integer GetEdgeWidth() override { return EdgeHorizontal(); }
    void DrawRowEdge(const TRect& ARect, Integer ARow, bool ALeft, Integer ALineWidth) override;
    bool CanDrawFocusFrame() override { return true; }
    // Under a custom style: a line above and one below the current row.
    void DrawRowFrame(const TRect& ARect) override;
    TColor GetFocusFrameColor() override;
    TColor GetHighlightColor() override;
    TColor GetLineColor() override;
    TColor GetCellColor() override;
    TColor GetFixedLineColor() override;
    TColor GetFixedCellColor() override;
    TColor GetInternalColor() override;
    TColor GetTitleFontColor(TColumn* Column) override;
    TColor GetTitleBackColor(TColumn* Column) override;
    Integer GetMinTitleRowHeight() override { return 30; }
    Integer GetMinDataRowHeight() override { return 25; }
    bool EditorMayShow() override;
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
    // Under a custom style the indicator shows only the marks of marked rows, from the list "GridIndicators".
    void GetIndicatorKind(Integer ARow, TRect& ARect, Integer& AKind) override;
    void DrawIndicatorImage(const TRect& ARect, Integer AElement, TColor AFontColor, Integer X) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void NotifyTopLeftChanged() override;
    bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
    // Whether the grid's form is the active window; a wheel turn elsewhere does nothing.
    virtual bool InActiveWindow();
    // Every message, and paint messages once more, written to the log "GridPaintMsg" while it is active.
    void WndProc(TMessage& Message) override;

public:
    // The style engine's handling of a grid message, with log lines around it while "GridPaintMsg" is active.
    static bool TraceStyleMessage(TWinControl* AControl, TMessage& Message, const std::function<bool()>& AInner);

private:
    friend class TQCLCell;
    Integer fDrawCellRow = -1;
    bool fTitleButtons = false;
    bool fRowHighlight = true;
    bool fMultiSelect = false;
    TColumn* fPressedCol = nullptr;
    bool fLastFindingValueInGridSuccessful = false;
    std::unique_ptr<TQCLCell> fCell;
    bool fIgnoreRestoreHighlightColor = false;
    bool fSuppressIndicatorColumn = false;
    Integer fNumberMessage = 0;

    void HandleMessage(TMessage& Message);
};

// A custom (not the system) visual style is active.
bool QCLGridCustomStyle();

// The scrolling style hook of a grid class, registered on its first request and unregistered on the last.
void RegisterGridScrollingStyleHook(TClass AGridClass);
void UnRegisterGridScrollingStyleHook(TClass AGridClass);

// Unit start-up: the grid's scrolling style hook and the trace of its style messages; finalisation undoes both.
void InitializeQCLDBGrid();
void FinalizeQCLDBGrid();
