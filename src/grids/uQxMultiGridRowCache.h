// Companions of the multi-grid: the cache of rendered rows, the sorted list of marked rows, the colour table
// of row states and the exchange of the wait-window board.
#pragma once

#include <memory>

#include "grids/uQxMultiGrid.h"

class TQxActiveRows;
class IQxWaitWinBoard;

// One cached row: its off-screen bitmap and the record's layout and image index, asked once.
class TQxActiveRow : public TObject {
    QX_CLASS(TQxActiveRow, TObject)
public:
    // Appends the row to the owner's list when AIndex < 0, else inserts it at AIndex.
    TQxActiveRow(TQxActiveRows* AOwner, Integer AIndex);
    ~TQxActiveRow() override;
    void CreateBitmap(Integer AHeight, Integer AWidth);
    void DropBitmap();
    void ResetLayout();
    void ResetImageIndex() { fImageIndex = -1; }
    void SetDirty(bool AValue);
    bool Dirty() const { return FDirty || !FBitmap; }
    TBitmap* Bitmap();
    bool HasBitmap() const { return FBitmap != nullptr; }
    Integer Layout();
    Integer ImageIndex();

private:
    friend class TQxActiveRows;
    // Runs AQuestion with the grid link's active record on this row, and puts it back afterwards.
    template <class F> void AtRow(F&& AQuestion);
    Integer Index() const;
    TQxActiveRows* FActiveRows;
    std::unique_ptr<TBitmap> FBitmap;
    bool FDirty = true;
    Integer FLayout = -1;
    Integer fImageIndex = -1;
};

class TQxActiveRows : public TObject {
    QX_CLASS(TQxActiveRows, TObject)
public:
    using IQxActiveRowList = std::vector<TQxActiveRow*>;
    explicit TQxActiveRows(TQxMultiGrid* AGrid);
    ~TQxActiveRows() override;
    void Clear();
    // Marks every row dirty.
    void Refresh();
    // Positive: the first ACount rows leave; negative: |ACount| new rows come in at the front.
    void Scroll(Integer ACount);
    bool GetExists(Integer AIndex) const { return AIndex >= 0 && AIndex < Integer(FRows.size()); }
    TQxActiveRow* GetRows(Integer AIndex);
    Integer RowsHeld() const { return Integer(FRows.size()); }
    HDC GetWorkDC() const { return FDC; }
    Integer Count() const { return FCount; }
    void SetCount(Integer AValue);
    Integer Width() const { return FWidth; }
    void SetWidth(Integer AValue);
    Integer Height() const { return FHeight; }
    void SetHeight(Integer AValue);
    Integer WorkBitmapIndex() const { return FWorkBitmapIndex; }
    void SetWorkBitmapIndex(Integer AValue);
    TCanvas* Canvas() const { return FCanvas.get(); }
    TQxMultiGrid* Grid() const { return FGrid; }
    // Releases the work context and every bitmap (the window went away or the framework asks for it).
    void DropResources();

private:
    friend class TQxActiveRow;
    void ReleaseWorkDC();
    TQxMultiGrid* FGrid;
    IQxActiveRowList FRows;
    Integer FWorkBitmapIndex = -2;
    Integer FCount = 0;
    Integer FWidth = 0;
    Integer FHeight = 0;
    HDC FDC = nullptr;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TBitmap> FHeaderBitmap;
    TBitmap* FSaveBitmap = nullptr;
};

// Orders columns by Layout, then Line, then Order.
class TQxMultiGrid::TQxColumnComparer {
public:
    static IPtr<IComparer<TQxMultiGridCustomColumn*>> New();
    static Integer Compare(TQxMultiGridCustomColumn* A, TQxMultiGridCustomColumn* B);
};

// The marked rows, ascending in the dataset's bookmark order.
class TQxMultiGrid::TQxBookmarkList : public TObject {
    QX_CLASS(TQxBookmarkList, TObject)
public:
    explicit TQxBookmarkList(TQxMultiGrid* AGrid);
    ~TQxBookmarkList() override;
    void AddItem(const TBookmark& ABookmark);
    virtual void Clear();
    // The position of ABookmark, or where it would be inserted.
    bool Find(const TBookmark& ABookmark, Integer& AIndex);
    const TBookmark& GetItem(Integer AIndex) const { return FList[size_t(AIndex)]; }
    Integer IndexOf(const TBookmark& ABookmark);
    // Deletes every marked record from the dataset.
    void Delete();
    void DeleteItem(const TBookmark& ABookmark);
    bool Refresh();
    void InvertItem(const TBookmark& ABookmark);
    Integer Count() const { return Integer(FList.size()); }
    bool CurrentRowSelected();
    void SetCurrentRowSelected(bool AValue);
    void LinkActiveChanged(bool AActive);

private:
    void InsertAt(Integer AIndex, const TBookmark& ABookmark);
    void RemoveAt(Integer AIndex);
    void ForgetCache() { FCacheIndex = -1; FCache.clear(); }
    TDataSet* DataSet() const;
    std::vector<TBookmark> FList;
    TQxMultiGrid* FGrid;
    // The last search, kept by content: a bookmark equal to it answers the same without comparisons.
    TBookmark FCache;
    Integer FCacheIndex = -1;
    bool FCacheFind = false;
    bool FLinkActive = false;
};

// Brush, pen and font colours of the row states, from the style's named colours or the system's.
class TQxMultiGrid::TQxMultiGridColors {
public:
    static TColor GetBackgroundColor();
    static TColor GetColorForHorizontalLineRow(bool ARowLine);
    static void GetColorsForRow(bool AReadOnly, bool AFocused, bool AIsActive, bool AIsSelect, bool AForcedRO,
                                bool AIsGap, TColor& ABrushColor, TColor& APenColor, TColor& AFontColor);
    static TColor GetFocusedRowFrameColor(bool AFocused);
    static TColor GetHeaderFontColor(bool AFocused, bool AHot);
};

// Puts another board into the wait-window manager for a while and puts the old one back.
class TQxExchangeWaitWinBoard : public TObject {
    QX_CLASS(TQxExchangeWaitWinBoard, TObject)
public:
    enum TQxForModalStatus : uint8_t { fmsNone, fmsAny, fmsModal, fmsModeless };
    TQxExchangeWaitWinBoard();
    ~TQxExchangeWaitWinBoard() override;
    void Init(const IPtr<IQxContext>& AContext, TQxForModalStatus AForModalStatus);
    void SetContext(const IPtr<IQxContext>& AContext);
    void OverrideBoard(const IPtr<IQxWaitWinBoard>& ANewBoard);
    void OverrideWithNullBoard();
    void RestoreBoard();
    TQxForModalStatus ForModalStatus() const { return fForModalStatus; }
    void SetForModalStatus(TQxForModalStatus AValue) { fForModalStatus = AValue; }
    Integer PushedCount() const { return Integer(fPreviousBoards.size()); }

private:
    std::vector<IPtr<IQxWaitWinBoard>> fPreviousBoards;
    TQxForModalStatus fForModalStatus = fmsNone;
    IPtr<IQxContext> fContext;
};
