// The framework's string grid takes its heights and its vertical lines from the global grid settings.
#include <gtest/gtest.h>

#include "composite/uQxStringGrid.h"
#include "datasets/uDataSetUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"

namespace {
class TProbeGrid : public TQxStringGrid {
public:
    using TQxStringGrid::TQxStringGrid;
    bool VertLines() { return CanDrawVertLines(); }
};
} // namespace

TEST(QxStringGrid, HeightsAndLinesFollowTheGlobalGridSettings) {
    InitializeQxStringGrid();
    TProbeGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.Loaded();
    const bool mode1 = GetGridRowHeightMode() == 1;
    EXPECT_EQ(grid.DefaultRowHeight(), mode1 ? 20 : 25);
    EXPECT_EQ(grid.DefaultHeaderHeight(), mode1 ? 25 : 30);
    EXPECT_EQ(grid.GetRowHeights(0), grid.DefaultHeaderHeight());
    EXPECT_EQ(grid.VertLines(), GetGridsLineOption());
    FinalizeQxStringGrid();
}

TEST(QxStringGrid, ExtraFinalisationsDoNotCountAheadOfTheNextStart) {
    auto hooks = [] {
        const auto* list = TCustomStyleEngine::RegisteredHooks(&TQxStringGrid::StaticClassInfo());
        return list ? list->size() : size_t(0);
    };
    const size_t before = hooks();
    FinalizeQxStringGrid();
    FinalizeQxStringGrid();
    InitializeQxStringGrid();
    InitializeQxStringGrid();
    EXPECT_EQ(hooks(), before + 1);
    FinalizeQxStringGrid();
    EXPECT_EQ(hooks(), before + 1);
    FinalizeQxStringGrid();
    EXPECT_EQ(hooks(), before);
}

// The window system takes the focus from the grid, whose OnExit frees it (a choice that closes its part of the
// form): the grid's exit and kill-focus touch nothing of it afterwards.
TEST(QxStringGrid, AGridFreedByItsOnExitIsLeftAlone) {
    struct TFreer : TObject {
        TQxStringGrid* Grid = nullptr;
        void Exit(TObject*) {
            delete Grid;
            Grid = nullptr;
        }
    } freer;
    TForm form;
    form.SetBounds(0, 0, 400, 200);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(8, 8, 100, 23);
    form.Show();
    auto* grid = new TQxStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(8, 40, 300, 100);
    grid->SetFocus();
    ASSERT_TRUE(grid->Focused());
    freer.Grid = grid;
    grid->OnExit = TNotifyEvent(&freer, &TFreer::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(freer.Grid, nullptr);
    EXPECT_TRUE(edit->Focused());
}
