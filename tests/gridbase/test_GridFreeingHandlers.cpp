// A user's handler that frees the grid at a later firing of its event: inside the editor's life (opened by
// Return, by a letter typed into the grid, by F2; written back as it is typed and when it hides) and inside
// the paint that starts a line's move. What runs after the handler touches nothing of the grid.
#include <gtest/gtest.h>

#include <string>

#include "FreeingAtFiring.h"
#include "gridbase/uVclGrids.h"
#include "gridbase/uVclStringGrid.h"
#include "controls/uQCLStringGrid.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace grid_freeing {

using TGridFreer = TFreeingAtFiring<TQVclDrawGrid>;

LPARAM AtPoint(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct GridFreeingHandlers : ::testing::Test {
    TForm* form = nullptr;
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 600, 400);
        form->Show();
    }
    void TearDown() override { delete form; }
    TQVclDrawGrid* NewGrid(bool AStringGrid) {
        TQVclDrawGrid* g = AStringGrid ? new TQVclStringGrid(form) : new TQVclDrawGrid(form);
        g->SetParent(form);
        g->SetBounds(0, 0, 400, 200);
        return g;
    }
};

// The roads of a user through the editor, each taken while the grid lives: keys to the grid, and characters and
// keys to the editor, which the grid hears too.
void WalkTheEditor(TQVclDrawGrid*& AGrid) {
    auto toGrid = [&](Cardinal AMsg, WPARAM AKey) {
        if (AGrid) SendMessage(AGrid->Handle(), AMsg, AKey, 0);
    };
    auto toEditor = [&](Cardinal AMsg, WPARAM AKey) {
        if (AGrid && AGrid->InplaceEditor() && AGrid->InplaceEditor()->Visible())
            SendMessage(AGrid->InplaceEditor()->Handle(), AMsg, AKey, 0);
    };
    auto typeIntoEditor = [&](Char AChar) { toEditor(WM_CHAR, WPARAM(AChar)); };
    for (Integer round = 0; round < 2 && AGrid; ++round) {
        AGrid->SetFocus();
        toGrid(WM_KEYDOWN, VK_RETURN); // Return opens the editor ...
        toGrid(WM_CHAR, 13);
        typeIntoEditor(u'b');
        toEditor(WM_KEYDOWN, VK_LEFT);
        toEditor(WM_KEYDOWN, VK_F2);
        toGrid(WM_CHAR, 13); // ... and closes it
        if (AGrid) AGrid->SetFocus();
        toGrid(WM_KEYDOWN, u'A'); // a letter typed into the grid opens it with the letter
        toGrid(WM_CHAR, u'a');
        typeIntoEditor(u'c');
        toGrid(WM_KEYDOWN, VK_DOWN);
        toGrid(WM_KEYDOWN, VK_F2);
        typeIntoEditor(u'd');
        if (AGrid) {
            const TRect r = AGrid->CellRect(2, 3);
            SendMessage(AGrid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(r.Left + 4, r.Top + 4));
        }
        if (AGrid) {
            const TRect r = AGrid->CellRect(2, 3);
            SendMessage(AGrid->Handle(), WM_LBUTTONUP, 0, AtPoint(r.Left + 4, r.Top + 4));
        }
    }
}

TEST_F(GridFreeingHandlers, TheEditorsCellOrKeyHandlerMayFreeTheGridAtAnyFiring) {
    const struct {
        const char* Event;
        void (*Set)(TQVclDrawGrid*, TGridFreer&);
    } kEvents[] = {
        {"OnGetEditMask", [](TQVclDrawGrid* g, TGridFreer& f) { g->OnGetEditMask = f.Handler<TGetEditEvent>(); }},
        {"OnGetEditText", [](TQVclDrawGrid* g, TGridFreer& f) { g->OnGetEditText = f.Handler<TGetEditEvent>(); }},
        {"OnSetEditText", [](TQVclDrawGrid* g, TGridFreer& f) { g->OnSetEditText = f.Handler<TSetEditEvent>(); }},
        {"OnKeyDown", [](TQVclDrawGrid* g, TGridFreer& f) { g->OnKeyDown = f.Handler<TKeyboardEvent>(); }},
        {"OnKeyPress", [](TQVclDrawGrid* g, TGridFreer& f) { g->OnKeyPress = f.Handler<TKeyPressEvent>(); }},
    };
    for (const bool stringGrid : {false, true})
        for (const auto& e : kEvents)
            for (Integer firing = 1; firing <= 3; ++firing) {
                SCOPED_TRACE(std::string(stringGrid ? "string grid, " : "draw grid, ") + e.Event + " at firing " +
                             std::to_string(firing));
                TQVclDrawGrid* grid = NewGrid(stringGrid);
                grid->SetOptions(grid->Options() + TGridOptions{goEditing});
                TGridFreer freer(&grid, firing);
                e.Set(grid, freer);
                WalkTheEditor(grid);
                EXPECT_EQ(grid, nullptr) << "the walk fired the handler " << freer.Fired << " times";
                delete grid;
            }
}

// A press on a fixed cell starts a line's move: the grid paints what is pending before the move line is drawn
// over it, and a cell's paint handler may free the grid.
TEST_F(GridFreeingHandlers, APaintHandlerMayFreeTheGridWhoseLineMoveStarts) {
    for (const bool rows : {true, false})
        for (Integer firing = 1; firing <= 3; ++firing) {
            SCOPED_TRACE(std::string(rows ? "row" : "column") + " move, OnDrawCell at firing " + std::to_string(firing));
            TQVclDrawGrid* grid = NewGrid(false);
            grid->SetOptions(grid->Options() + TGridOptions{rows ? goRowMoving : goColMoving});
            grid->SetFocus();
            ProcessWindowMessages();
            TGridFreer freer(&grid, firing);
            grid->OnDrawCell = freer.Handler<TDrawCellEvent>();
            grid->Invalidate();
            const TRect r = rows ? grid->CellRect(0, 2) : grid->CellRect(2, 0);
            SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(r.Left + 4, r.Top + 4));
            EXPECT_EQ(grid, nullptr) << "the press fired the handler " << freer.Fired << " times";
            if (grid) SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtPoint(r.Left + 4, r.Top + 4));
            delete grid;
        }
}

// The grid's window made taller (as a new parent's layout does it) while it shows its last rows: the rows move
// down into the window, and the handler of that move frees the grid; nothing is painted on it afterwards.
TEST_F(GridFreeingHandlers, ATopLeftHandlerMayFreeTheGridAsItsWindowGrows) {
    for (const bool stringGrid : {false, true}) {
        SCOPED_TRACE(stringGrid ? "string grid" : "draw grid");
        TQVclDrawGrid* grid = NewGrid(stringGrid);
        grid->SetRowCount(20);
        grid->SetTopRow(15);
        TGridFreer freer(&grid, 1);
        grid->OnTopLeftChanged = freer.Handler<TNotifyEvent>();
        SetWindowPos(grid->Handle(), 0, 0, 0, 400, 380, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(grid, nullptr);
        delete grid;
    }
}

// The grids edit row 25 of 30 (F2, "x" typed); the library's string grid shares its width among two proportional
// columns. Each grid is made narrower, lower, both, or put on a panel.
struct GridSizedWhileEditing : GridFreeingHandlers {
    enum TKind { DrawGrid, StringGrid, ProportionalGrid };
    static constexpr const char* kKindNames[] = {"draw grid", "string grid", "proportional string grid"};
    TQVclDrawGrid* grid = nullptr;
    TPanel* panel = nullptr;
    void SetUp() override {
        InitializeQCLStringGrid();
        GridFreeingHandlers::SetUp();
    }
    void TearDown() override {
        GridFreeingHandlers::TearDown();
        FinalizeQCLStringGrid();
    }
    void Make(TKind AKind) {
        delete form;
        GridFreeingHandlers::SetUp();
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 300, 90);
        panel->SendToBack();
        grid = AKind == ProportionalGrid ? new TQCLStringGrid(form) : NewGrid(AKind == StringGrid);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 220);
        grid->SetRowCount(30);
        grid->SetOptions(grid->Options() + TGridOptions{goEditing});
        if (AKind == ProportionalGrid) {
            auto* q = static_cast<TQCLStringGrid*>(grid);
            q->SetResizeCol(true);
            q->ColumnsOptions()->GetColumnOptions(1)->SetEnableResize(true);
            q->ColumnsOptions()->GetColumnOptions(2)->SetEnableResize(true);
        }
        grid->SetFocus();
        grid->SetRow(25);
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'x', 0);
    }
    std::vector<TFreeingWork> Works() {
        return {{"narrower", [this] { grid->SetBounds(0, 0, 300, 220); }},
                {"lower", [this] { grid->SetBounds(0, 0, 400, 90); }},
                {"narrower and lower", [this] { grid->SetBounds(0, 0, 300, 90); }},
                {"put on a panel", [this] { grid->SetParent(panel); }}};
    }
};

// The proportional columns take a new width at every size (the scroll bar comes and goes with the height): the
// editor moves with its cell, or hides where the cell left the window; the focus it hands to the grid as it hides
// runs its exit, which may free the grid or the form.
TEST_F(GridSizedWhileEditing, TheEditorsExitMayFreeTheGridOrTheFormAsItsCellLeavesTheWindow) {
    const std::vector<TFreeingWork> all = Works();
    FreeAtEachFiring<TNotifyEvent>({all[1], all[2]}, [this] { Make(ProportionalGrid); }, grid, form,
                                   [](TQVclDrawGrid* g, TNotifyEvent e) { g->InplaceEditor()->OnExit = e; });
}

// The same exit as the rows above are scrolled into the window, or as the fixed column is widened past it, so that
// the edited cell leaves the window: the top-left handler and the widths go no further into what was freed.
TEST_F(GridSizedWhileEditing, TheEditorsExitMayFreeTheGridOrTheFormAsTheViewOrAWidthTakesItsCellOut) {
    for (const TKind kind : {DrawGrid, StringGrid}) {
        SCOPED_TRACE(kKindNames[kind]);
        FreeAtEachFiring<TNotifyEvent>({{"the rows above scrolled in", [this] { grid->SetTopRow(1); }},
                                        {"the fixed column widened", [this] { grid->SetColWidths(0, 2000); }}},
                                       [this, kind] { Make(kind); }, grid, form,
                                       [](TQVclDrawGrid* g, TNotifyEvent e) {
                                           g->InplaceEditor()->OnExit = e;
                                           g->OnTopLeftChanged = e;
                                       });
    }
}

// With nobody freeing anything, each grid goes on editing its cell: the editor is over the cell, or out of the way
// while the cell is out of the window, and back over it with the text typed when the grid is made higher again.
TEST_F(GridSizedWhileEditing, TheEditorStaysOverItsCellOrComesBackWithIt) {
    for (const TKind kind : {DrawGrid, StringGrid, ProportionalGrid})
        for (const TFreeingWork& w : Works()) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ", " + w.Name);
            Make(kind);
            TQVclInplaceEdit* editor = grid->InplaceEditor();
            const String typed = editor->Text();
            const TRect before = editor->BoundsRect();
            w.Run();
            ASSERT_EQ(grid->InplaceEditor(), editor);
            EXPECT_TRUE(grid->EditorMode());
            const TRect cell = grid->CellRect(grid->Col(), grid->Row());
            // a plain grid moves no editor for a new size: one left out of the window stays where it was
            if (!cell.IsEmpty()) EXPECT_TRUE(editor->Visible() && editor->BoundsRect() == cell);
            else EXPECT_TRUE(!editor->Visible() || editor->BoundsRect() == before);
            grid->SetBounds(0, 0, 400, 220);
            ASSERT_TRUE(editor->Visible());
            EXPECT_EQ(editor->BoundsRect(), grid->CellRect(grid->Col(), grid->Row()));
            EXPECT_EQ(editor->Text(), typed);
        }
}

// The editor's own exit handler frees the editor alone as the grid's fixed column is widened past the edited cell,
// or as the proportional columns follow a lower grid: the grid forgets it, and the next edit (Return, F2, a character) has an editor of its own.
TEST_F(GridSizedWhileEditing, AnEditorFreedByItsOwnExitIsForgottenByTheGrid) {
    for (const TKind kind : {DrawGrid, StringGrid, ProportionalGrid})
        for (const TFreeingWork& w : std::vector<TFreeingWork>{
                 {"lower", [this] { grid->SetBounds(0, 0, 400, 90); }},
                 {"the fixed column widened", [this] { grid->SetColWidths(0, 2000); }}}) {
            // a plain grid moves no editor for a new size
            if (kind != ProportionalGrid && w.Name == std::string("lower")) continue;
            SCOPED_TRACE(std::string(kKindNames[kind]) + ", " + w.Name);
            Make(kind);
            TObject* editor = grid->InplaceEditor();
            TFreeingAtFiring<TObject> freer(&editor, 1);
            grid->InplaceEditor()->OnExit = freer.Handler<TNotifyEvent>();
            w.Run();
            ASSERT_EQ(editor, nullptr) << "the exit did not run";
            grid->SetBounds(0, 0, 400, 220);
            grid->SetColWidths(0, 64);
            grid->SetTopRow(20);
            for (const Word key : {Word(VK_RETURN), Word(VK_F2)})
                if (!grid->EditorMode()) SendMessage(grid->Handle(), WM_KEYDOWN, key, 0);
            ASSERT_TRUE(grid->EditorMode());
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
            SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'y', 0);
            EXPECT_EQ(grid->InplaceEditor()->Text().back(), u'y');
        }
}

} // namespace grid_freeing
