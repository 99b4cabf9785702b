// A grid resized while it shows its last cells, as users size forms: the view pulled back inside the grid paints
// what is pending, and a handler of its painting may free the grid or its form at any firing. Nothing runs on in
// what was freed.
#include <gtest/gtest.h>

#include <memory>

#include "FreeingAtFiring.h"
#include "gridbase/uVclGrids.h"
#include "gridbase/uVclStringGrid.h"
#include "platform/vcl/Forms.h"

namespace {

// The sizes a user gives the grid: wider, higher, both.
std::vector<TFreeingWork> Sizes(TControl*& AGrid) {
    auto sized = [&AGrid](Integer AWidth, Integer AHeight) {
        return [&AGrid, AWidth, AHeight] { AGrid->SetBounds(0, 0, AWidth, AHeight); };
    };
    return {{"wider", sized(560, 140)}, {"higher", sized(200, 380)}, {"wider and higher", sized(560, 380)}};
}

// A draw or string grid with its last cell current, the view scrolled to it, its editor open.
TEST(GridResizeFreeing, APaintHandlerMayFreeTheGridOrItsFormWhileTheGridGrowsOverItsLastCell) {
    for (const bool stringGrid : {false, true}) {
        SCOPED_TRACE(stringGrid ? "string grid" : "draw grid");
        TForm* form = nullptr;
        TQVclDrawGrid* grid = nullptr;
        TControl* sized = nullptr;
        const auto make = [&] {
            delete form;
            form = new TForm();
            form->SetBounds(0, 0, 600, 420);
            form->Show();
            grid = stringGrid ? new TQVclStringGrid(form) : new TQVclDrawGrid(form);
            grid->SetParent(form);
            grid->SetBounds(0, 0, 200, 140);
            grid->SetRowCount(30);
            grid->SetOptions(grid->Options() + TGridOptions{goEditing});
            grid->SetFocus();
            grid->SetCol(grid->ColCount() - 1);
            grid->SetRow(grid->RowCount() - 1);
            SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
            ProcessWindowMessages();
            // what the size paints is pending, as after a user's scroll
            grid->Invalidate();
            sized = grid;
        };
        FreeAtEachFiring<TDrawCellEvent>(Sizes(sized), make, grid, form,
                                         [](TQVclDrawGrid* AGrid, TDrawCellEvent AEvent) { AGrid->OnDrawCell = AEvent; });
        delete form;
    }
}

} // namespace

namespace {

// A draw grid scrolled to its last cell, whose view the ranges found again pull back: thinner lines, or narrower
// columns set while it updates, fit more cells. Its top-left handler may free the grid or its form there.
TEST(GridResizeFreeing, ATopLeftHandlerMayFreeTheGridOrItsFormAsTheRangesAreFoundAgain) {
    TForm* form = nullptr;
    TQVclDrawGrid* grid = nullptr;
    const auto make = [&] {
        delete form;
        form = new TForm();
        form->SetBounds(0, 0, 600, 420);
        form->Show();
        grid = new TQVclDrawGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 200, 140);
        grid->SetColCount(30);
        grid->SetRowCount(30);
        grid->SetGridLineWidth(8);
        grid->SetCol(grid->ColCount() - 1);
        grid->SetRow(grid->RowCount() - 1);
        ProcessWindowMessages();
    };
    const std::vector<TFreeingWork> works = {
        {"the lines made thinner", [&grid] { grid->SetGridLineWidth(0); }},
        {"the update ended after the columns narrowed", [&grid] {
             grid->BeginUpdate();
             grid->SetDefaultColWidth(8);
             grid->SetDefaultRowHeight(8);
             grid->EndUpdate();
         }}};
    FreeAtEachFiring<TNotifyEvent>(works, make, grid, form,
                                   [](TQVclDrawGrid* AGrid, TNotifyEvent AEvent) { AGrid->OnTopLeftChanged = AEvent; });
    delete form;
}

} // namespace
