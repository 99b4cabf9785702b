// A user's handler that frees the grid at a later firing of its event: inside the editor's life (opened by
// Return, by a letter typed into the grid, by F2; written back as it is typed and when it hides) and inside
// the paint that starts a line's move. What runs after the handler touches nothing of the grid.
#include <gtest/gtest.h>

#include <string>

#include "FreeingAtFiring.h"
#include "gridbase/uVclGrids.h"
#include "gridbase/uVclStringGrid.h"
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

} // namespace grid_freeing
