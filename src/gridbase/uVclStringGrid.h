// The draw grid with text storage: a string and an object per cell kept in sparse lists, rows and columns
// as string lists, and the cell text drawn with the column's alignment.
#pragma once

#include "gridbase/uVclGrids.h"
#include "gridbase/uVclSparseList.h"

class TQVclStringGrid;

// The string-list view of one row (Index > 0: row Index - 1) or one column (Index < 0: column -Index - 1).
class TStringGridStrings : public TStrings {
    QX_CLASS(TStringGridStrings, TStrings)
public:
    TStringGridStrings(TQVclStringGrid* AGrid, Integer AIndex) : FGrid(AGrid), FIndex(AIndex) {}
    String Get(Integer Index) const override;
    TObject* GetObject(Integer Index) const override;
    void Put(Integer Index, const String& S) override;
    void PutObject(Integer Index, TObject* AObject) override;
    Integer GetCount() const override;
    Integer Add(const String& S) override;
    void Assign(TPersistent* Source) override;
    void Clear() override;
    void Insert(Integer Index, const String& S) override;
    void Delete(Integer Index) override;

protected:
    void SetUpdateState(bool Updating) override;

private:
    void CellOf(Integer Index, Integer& X, Integer& Y) const;
    TQVclStringGrid* FGrid;
    Integer FIndex;
};

class TQVclStringGrid : public TQVclDrawGrid {
    QX_CLASS(TQVclStringGrid, TQVclDrawGrid)
public:
    explicit TQVclStringGrid(TComponent* AOwner = nullptr);
    ~TQVclStringGrid() override;

    String GetCells(Integer ACol, Integer ARow) const;
    void SetCells(Integer ACol, Integer ARow, const String& Value);
    TObject* GetObjects(Integer ACol, Integer ARow) const;
    void SetObjects(Integer ACol, Integer ARow, TObject* Value);
    TStrings* GetCols(Integer Index) { return EnsureLineView(Index, true); }
    void SetCols(Integer Index, TStrings* Value) { EnsureLineView(Index, true)->Assign(Value); }
    TStrings* GetRows(Integer Index) { return EnsureLineView(Index, false); }
    void SetRows(Integer Index, TStrings* Value) { EnsureLineView(Index, false)->Assign(Value); }

    void SetViewUpdating(bool Updating);
    void SuspendEditorReload() { ++FEditUpdate; }
    void ResumeEditorReload() { --FEditUpdate; }
    String EditTextOfCell(Integer ACol, Integer ARow) override;
    void StoreEditText(Integer ACol, Integer ARow, const String& Value) override;
    // Whether cell changes wait for the end of an update (the full repaint is then due).
    bool NeedsUpdating() const { return FNeedsUpdating; }

protected:
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
    void NotifyColumnMoved(Integer FromIndex, Integer ToIndex) override;
    void NotifyRowMoved(Integer FromIndex, Integer ToIndex) override;

private:
    friend class TStringGridStrings;
    void CreateStorage();
    TStringGridStrings* EnsureLineView(Integer Index, bool IsCol);
    TStringSparseList* EnsureRowCells(Integer ARow);
    TStringSparseList* RowCells(Integer ARow) const;
    void CellChanged(Integer ACol, Integer ARow);
    bool FUpdating = false;
    bool FNeedsUpdating = false;
    Integer FEditUpdate = 0;
    std::unique_ptr<TSparseList> FData;
    std::unique_ptr<TSparseList> FRows;
    std::unique_ptr<TSparseList> FCols;
};
