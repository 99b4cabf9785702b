// The component library's string grid: the grid base's string grid with per-column options, click-to-sort
// on the header row (the sort type detected from the data, several sort levels), proportional column
// resizing, row insertion and deletion, a row cursor, and painting in the style manager's named colours.
#pragma once

#include <memory>
#include <vector>

#include "controls/uQxDBGridPainter.h"
#include "gridbase/uVclStringGrid.h"

enum TQVclAlignVert : uint8_t { avTop, avBottom, avMiddle };
enum TQVclAlignHoriz : uint8_t { ahLeft, ahRight, ahMiddle };
enum TQCLSortDirection : uint8_t { sdAscending, sdDescending };
enum TQCLStringGridSortType : uint8_t { gsAutomatic, gsString, gsNumeric, gsDateTime };

struct TQCLCellOptions {
    TQVclAlignVert AlignVert = avTop;
    TQVclAlignHoriz AlignHoriz = ahLeft;
    TFont* Font = nullptr;
    TColor BackgroundColor = 0;
    Integer Level = 0;
};

class TQCLCustStringGrid;
class TQCLListColumnOptions;

class TQCLColumnOptions : public TObject {
    QX_CLASS(TQCLColumnOptions, TObject)
public:
    TQCLColumnOptions(TQCLListColumnOptions* AOwner, Integer AColumn) : fOwner(AOwner), fColumn(AColumn) {}
    Integer Column() const { return fColumn; }
    bool EnableSort() const { return fEnableSort; }
    void SetEnableSort(bool v) { fEnableSort = v; }
    Integer OrderSorted() const { return fOrderSorted; }
    void SetOrderSorted(Integer v) { fOrderSorted = v; }
    TQCLSortDirection SortDirection() const { return fSortDirection; }
    void SetSortDirection(TQCLSortDirection v) { fSortDirection = v; }
    TQCLStringGridSortType SortType() const { return fSortType; }
    void SetSortType(TQCLStringGridSortType v) { fSortType = v; }
    bool SortCaseSensitive() const { return fSortCaseSensitive; }
    void SetSortCaseSensitive(bool v) { fSortCaseSensitive = v; }
    const String& Caption() const { return fCaption; }
    // Writes the caption into row 0 of the column at once.
    void SetCaption(const String& v);
    TQCLCellOptions* HeaderOptions() { return &fHeaderOptions; }
    TQCLCellOptions* ColOptions() { return &fColOptions; }
    bool EnableResize() const { return fEnableResize; }
    void SetEnableResize(bool v) { fEnableResize = v; }
    Integer MinResize() const { return fMinResize; }
    void SetMinResize(Integer v) { fMinResize = v; }

private:
    TQCLListColumnOptions* fOwner;
    Integer fColumn;
    bool fEnableSort = false;
    Integer fOrderSorted = -1;
    TQCLSortDirection fSortDirection = sdAscending;
    TQCLStringGridSortType fSortType = gsAutomatic;
    bool fSortCaseSensitive = false;
    String fCaption;
    TQCLCellOptions fHeaderOptions;
    TQCLCellOptions fColOptions;
    bool fEnableResize = false;
    Integer fMinResize = 0;
};

// The column options of a grid; it owns them.
class TQCLListColumnOptions : public TObject {
    QX_CLASS(TQCLListColumnOptions, TObject)
public:
    explicit TQCLListColumnOptions(TQCLCustStringGrid* AOwner) : fOwner(AOwner) {}
    TQCLCustStringGrid* Owner() const { return fOwner; }
    Integer Count() const { return Integer(fItems.size()); }
    TQCLColumnOptions* Items(Integer I) const { return fItems[size_t(I)].get(); }
    // The options of column ACol, made on first request.
    TQCLColumnOptions* GetColumnOptions(Integer ACol);
    // The first options with that sort level, or nil.
    TQCLColumnOptions* GetColumnOptionsSort(Integer AOrder) const;
    void DeleteColumnOptions(Integer ACol);
    void ClearOrderSort();

private:
    TQCLCustStringGrid* fOwner;
    std::vector<std::unique_ptr<TQCLColumnOptions>> fItems;
};

struct TQCLSortedEntry {
    String Text;
    Integer Index = 0;
};

using TQCLAlignHorizEvent = TMethodEvent<TObject*, Integer, Integer, TQVclAlignHoriz&>;
using TQCLClickSortEvent = TMethodEvent<TObject*, Integer, Integer>;

class TQCLCustStringGrid : public TQVclStringGrid {
    QX_CLASS(TQCLCustStringGrid, TQVclStringGrid)
    QX_PUBLISHED
public:
    explicit TQCLCustStringGrid(TComponent* AOwner = nullptr);
    ~TQCLCustStringGrid() override;

    bool ResizeCol() const { return fResizeCol; }
    void SetResizeCol(bool v) { fResizeCol = v; }
    Integer ResizeSpace() const { return fResizeSpace; }
    void SetResizeSpace(Integer v) { fResizeSpace = v; }
    TQCLListColumnOptions* ColumnsOptions() const { return fColumnsOptions.get(); }
    bool ClickSort() const { return fClickSort; }
    void SetClickSort(bool v);
    bool VisibleCursor() const { return fVisibleCursor; }
    void SetVisibleCursor(bool v);
    Integer DefaultHeaderHeight() const { return fDefaultHeaderHeight; }
    void SetDefaultHeaderHeight(Integer v);
    TQCLAlignHorizEvent OnAlignHoriz;
    TQCLClickSortEvent OnClickSort;

    virtual void SortRows();
    virtual Integer GetDefaultRowHeight() { return 25; }
    virtual Integer GetDefaultHeaderHeight() { return 30; }
    virtual void MoveTo(Integer ACol, Integer ARow);
    virtual void SortByOptions();
    void InsertRow(Integer AIndex, TStrings* AStrings);
    void DeleteRow(Integer ARow) override;
    // The cells of the current row (valid until the next call).
    TStrings* SelRow();
    void UpdateOptions();
    // Proportional resizing (also run on every resize); false when the grid went (its handlers of the view
    // moved and painted may free it).
    [[nodiscard]] bool ResizeColumns();
    // The type a column sorts by, as detected from its data rows.
    TQCLStringGridSortType DetectSortType(Integer ACol);
    void DrawStandartText(const TRect& ARect, const String& AText, TQVclAlignHoriz AHorizontalAlignment = ahLeft);
    void DrawStandartHeaderText(const TRect& ARect, TAlignment AAlignment, const String& AText);
    void Loaded() override;
    void Dispatch(TMessage& Message) override;

protected:
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void Resize() override;
    void DimensionsChanged(Integer OldColCount, Integer OldRowCount) override;
    bool CellMayBecomeCurrent(Integer ACol, Integer ARow) override;
    TColor GetLineColor() override;
    TColor GetCellColor() override;
    TColor GetFixedLineColor() override;
    TColor GetFixedCellColor() override;
    TColor GetFocusFrameColor() override;
    bool CanDrawFocusFrame() override;
    TColor Named(const String& AName, TColor ADefault);

private:
    void CopyRowCells(Integer AFrom, Integer ATo);
    void ClearRowCells(Integer ARow);
    bool fResizeCol = false;
    Integer fResizeSpace = 4;
    std::unique_ptr<TQCLListColumnOptions> fColumnsOptions;
    std::unique_ptr<TQxDBGridPainter> fPainter;
    std::vector<TQCLSortedEntry> fSortedList;
    bool fClickSort = false;
    bool fVisibleCursor = false;
    TGridCoord fMouseCell{-1, -1};
    bool fMouseCellPainted = false;
    Integer fDefaultHeaderHeight = 30;
    std::unique_ptr<TStringList> fSelRow;
};

class TQCLStringGrid : public TQCLCustStringGrid {
    QX_CLASS(TQCLStringGrid, TQCLCustStringGrid)
public:
    using TQCLCustStringGrid::TQCLCustStringGrid;
};

// Registers the scrolling style hook for the string grid (counted).
void InitializeQCLStringGrid();
void FinalizeQCLStringGrid();
