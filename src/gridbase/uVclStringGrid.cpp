/*
 * Stores the text and object of each grid cell, draws the text and offers rows and columns as
 * string lists. FData holds one sparse string list per written row, while FCols and FRows hold
 * views made on demand. A view keeps no text: it turns its line code and a position into a cell
 * and calls the grid. Writes pass through SetCells or SetObjects, which create the storage and
 * then let CellChanged repaint the cell or mark a repaint as due. Moving a column rewrites each
 * stored row, but moving a row only moves its list within FData.
 */
#include "gridbase/uVclStringGrid.h"

#include <limits>

// ---- TStringGridStrings -------------------------------------------------------------------------------------------
void TStringGridStrings::CellOf(Integer Index, Integer& X, Integer& Y) const {
    // The sign of the code picks the direction: 3 is row 2, so Index is the column; -3 is column
    // 2, so Index is the row. Code 0 stands for no line and gives -1, -1, which the getters answer
    // with an empty value.
    if (FIndex > 0) {
        X = Index;
        Y = FIndex - 1;
    } else if (FIndex < 0) {
        X = -FIndex - 1;
        Y = Index;
    } else {
        X = -1;
        Y = -1;
    }
}

String TStringGridStrings::Get(Integer Index) const {
    Integer x, y;
    CellOf(Index, x, y);
    return x < 0 ? String() : FGrid->GetCells(x, y);
}

TObject* TStringGridStrings::GetObject(Integer Index) const {
    Integer x, y;
    CellOf(Index, x, y);
    return x < 0 ? nullptr : FGrid->GetObjects(x, y);
}

void TStringGridStrings::Put(Integer Index, const String& S) {
    Integer x, y;
    CellOf(Index, x, y);
    FGrid->SetCells(x, y, S);
}

void TStringGridStrings::PutObject(Integer Index, TObject* AObject) {
    Integer x, y;
    CellOf(Index, x, y);
    FGrid->SetObjects(x, y, AObject);
}

Integer TStringGridStrings::GetCount() const {
    // A row view is as long as the grid is wide, and a column view as long as the grid is high.
    if (FIndex > 0) return FGrid->ColCount();
    if (FIndex < 0) return FGrid->RowCount();
    return 0;
}

// Fills the first cell without text and returns its position, or -1 when the line is full. A cell
// that holds only an object counts as free.
Integer TStringGridStrings::Add(const String& S) {
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i).empty()) {
            // An empty string is stored as one space; otherwise the cell would still look free and
            // the next Add would take it again.
            Put(i, S.empty() ? String(u" ") : S);
            return i;
        }
    return -1;
}

void TStringGridStrings::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TStrings*>(Source);
    if (!src) {
        TStrings::Assign(Source);
        return;
    }
    BeginUpdate();
    try {
        // Only the common length is copied: three source strings put into a line of five change
        // cells 0 to 2 and leave 3 and 4 as they were.
        const Integer n = std::min(src->Count(), Count());
        for (Integer i = 0; i < n; ++i) {
            Put(i, src->Strings(i));
            PutObject(i, src->Objects(i));
        }
    } catch (...) {
        // The update must be closed on the error path too, or the grid would go on holding back
        // its repaints.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringGridStrings::Clear() {
    if (FIndex > 0) {
        // The walk collects the occupied columns first: clearing a cell changes the row list.
        std::vector<Integer> columns;
        if (TStringSparseList* row = FGrid->RowCells(FIndex - 1))
            row->List()->ForAll([&](Integer column, void*) {
                columns.push_back(column);
                return 0;
            });
        for (Integer i : columns) {
            PutObject(i, nullptr);
            Put(i, String());
        }
    } else if (FIndex < 0) {
        for (Integer i = Count() - 1; i >= 0; --i) {
            PutObject(i, nullptr);
            Put(i, String());
        }
    }
}

void TStringGridStrings::Insert(Integer, const String&) {
    InvalidGridOperation(u"Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(Integer) { InvalidGridOperation(u"Cannot insert or delete rows from grid"); }

void TStringGridStrings::SetUpdateState(bool Updating) { FGrid->SetViewUpdating(Updating); }

// ---- TQVclStringGrid -----------------------------------------------------------------------------------------------
TQVclStringGrid::TQVclStringGrid(TComponent* AOwner) : TQVclDrawGrid(AOwner) { CreateStorage(); }

TQVclStringGrid::~TQVclStringGrid() {
    // The sparse lists hold untyped pointers and do not know what to delete. The null argument
    // only supplies the type for the cast, so that the right destructor runs.
    auto freeAll = [](std::unique_ptr<TSparseList>& list, auto* typed) {
        if (!list) return;
        list->ForAll([&](Integer, void* p) {
            delete static_cast<decltype(typed)>(p);
            return 0;
        });
        list.reset();
    };
    freeAll(FRows, static_cast<TStringGridStrings*>(nullptr));
    freeAll(FCols, static_cast<TStringGridStrings*>(nullptr));
    freeAll(FData, static_cast<TStringSparseList*>(nullptr));
}

void TQVclStringGrid::CreateStorage() {
    // The section size is chosen from the grid's size at creation and is not revisited: 512
    // columns still give small sections, 513 give large ones.
    if (!FCols) FCols = std::make_unique<TSparseList>(ColCount() > 512 ? SPALarge : SPASmall);
    if (!FRows) FRows = std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall);
    if (!FData) FData = std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall);
}

TStringGridStrings* TQVclStringGrid::EnsureLineView(Integer Index, bool IsCol) {
    TSparseList* list = IsCol ? FCols.get() : FRows.get();
    // the view's code is the index plus one: the largest index has none
    if (Index == std::numeric_limits<Integer>::max()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    auto* view = static_cast<TStringGridStrings*>(list->Get(Index));
    if (!view) {
        auto made = std::make_unique<TStringGridStrings>(this, IsCol ? -Index - 1 : Index + 1);
        // The view is released only after Put has succeeded; if Put throws, made still owns the
        // view and frees it.
        list->Put(Index, made.get());
        view = made.release();
    }
    return view;
}

// Null means that nothing was written to the row yet; writers use EnsureRowCells instead.
TStringSparseList* TQVclStringGrid::RowCells(Integer ARow) const { return static_cast<TStringSparseList*>(FData->Get(ARow)); }

TStringSparseList* TQVclStringGrid::EnsureRowCells(Integer ARow) {
    TStringSparseList* row = RowCells(ARow);
    if (!row) {
        auto made = std::make_unique<TStringSparseList>(ColCount() > 512 ? SPALarge : SPASmall);
        FData->Put(ARow, made.get());
        row = made.release();
    }
    return row;
}

String TQVclStringGrid::GetCells(Integer ACol, Integer ARow) const {
    TStringSparseList* row = RowCells(ARow);
    // A row without a list reads as empty for whatever column is asked; the column is checked only
    // when there is a list to read.
    if (!row) return String();
    if (ACol < 0) SparseListIndexError(ACol);
    return row->Strings(ACol);
}

TObject* TQVclStringGrid::GetObjects(Integer ACol, Integer ARow) const {
    TStringSparseList* row = RowCells(ARow);
    if (!row) return nullptr;
    if (ACol < 0) SparseListIndexError(ACol);
    return row->Objects(ACol);
}

void TQVclStringGrid::SetCells(Integer ACol, Integer ARow, const String& Value) {
    // Both indexes are checked before anything is created, so a refused write leaves no new row
    // list or view behind.
    if (ARow < 0) SparseListIndexError(ARow);
    if (ACol < 0) SparseListIndexError(ACol);
    EnsureRowCells(ARow)->SetStrings(ACol, Value);
    EnsureLineView(ACol, true);
    EnsureLineView(ARow, false);
    CellChanged(ACol, ARow);
}

void TQVclStringGrid::SetObjects(Integer ACol, Integer ARow, TObject* Value) {
    if (ARow < 0) SparseListIndexError(ARow);
    if (ACol < 0) SparseListIndexError(ACol);
    EnsureRowCells(ARow)->SetObjects(ACol, Value);
    EnsureLineView(ACol, true);
    EnsureLineView(ARow, false);
    CellChanged(ACol, ARow);
}

void TQVclStringGrid::CellChanged(Integer ACol, Integer ARow) {
    // During an update single cells are not repainted; the flag asks SetViewUpdating for one full
    // repaint at the end.
    if (FUpdating || IsUpdating()) FNeedsUpdating = true;
    else InvalidateOneCell(ACol, ARow);
    // The open editor reloads only when its own cell changed and no StoreEditText call is running.
    if (ACol == Col() && ARow == Row() && FEditUpdate == 0) InvalidateEditorWindow();
}

void TQVclStringGrid::SetViewUpdating(bool Updating) {
    FUpdating = Updating;
    // The repaint stays pending while IsUpdating still holds, even if the view's own update has
    // ended.
    if (!Updating && !IsUpdating() && FNeedsUpdating) {
        Invalidate();
        FNeedsUpdating = false;
    }
}

void TQVclStringGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    if (!DefaultDrawing()) {
        TQVclDrawGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    TRect r(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1);
    if (r.IsEmpty()) return;
    const String text = GetCells(ACol, ARow);
    TCanvas* canvas = Canvas();
    Integer x;
    switch (GetCellAlignments(ACol, ARow)) {
    case taRightJustify: x = r.Right - canvas->TextWidth(text) - 5; break;
    // With r.Left 10, a width of 48 and a text 20 wide, x is 10 + 28 / 2 = 24.
    case taCenter: x = r.Left + (r.Width() - canvas->TextWidth(text)) / 2; break;
    default: x = r.Left + 5; break;
    }
    if (UseRightToLeftAlignment()) {
        // The grid shows the mirror image of its cells; the text keeps its reading order.
        const Integer w = ClientWidth();
        // With a client width of 200, x 15 and a text 30 wide, the text starts at 155. A rectangle
        // from 10 to 60 becomes 140 to 190, so the margin of 5 moves to the right side.
        x = w - x - canvas->TextWidth(text);
        r = TRect(w - r.Right, r.Top, w - r.Left, r.Bottom);
    }
    if (OnDrawCell) {
        OnDrawCell(this, ACol, ARow, r, AState);
        return;
    }
    const Integer y = r.Top + (r.Height() - canvas->TextHeight(text)) / 2;
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(r, x, y, text);
}

String TQVclStringGrid::EditTextOfCell(Integer ACol, Integer ARow) {
    String result = GetCells(ACol, ARow);
    OnGetEditText(this, ACol, ARow, result);
    return result;
}

void TQVclStringGrid::StoreEditText(Integer ACol, Integer ARow, const String& Value) {
    // The text comes from the editor, so CellChanged must not make the editor reload while it is
    // being stored.
    SuspendEditorReload();
    try {
        if (Value != GetCells(ACol, ARow)) SetCells(ACol, ARow, Value);
    } catch (...) {
        ResumeEditorReload();
        throw;
    }
    ResumeEditorReload();
    TQVclDrawGrid::StoreEditText(ACol, ARow, Value);
}

void TQVclStringGrid::NotifyColumnMoved(Integer FromIndex, Integer ToIndex) {
    FData->ForAll([&](Integer, void* p) {
        auto* row = static_cast<TStringSparseList*>(p);
        // Text and object are read before Delete removes them. Moving column 0 to 2 turns A, B, C,
        // D into B, C, D and then B, C, A, D. Only the row's own list changes, so the walk over
        // FData is not disturbed.
        const String s = row->Strings(FromIndex);
        TObject* o = row->Objects(FromIndex);
        row->Delete(FromIndex);
        row->InsertObject(ToIndex, s, o);
        return 0;
    });
    Invalidate();
    TQVclDrawGrid::NotifyColumnMoved(FromIndex, ToIndex);
}

void TQVclStringGrid::NotifyRowMoved(Integer FromIndex, Integer ToIndex) {
    // The row views need no move: they hold only a row number and read whatever row now stands
    // there.
    FData->Move(FromIndex, ToIndex);
    Invalidate();
    TQVclDrawGrid::NotifyRowMoved(FromIndex, ToIndex);
}
