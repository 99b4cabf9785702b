// The framework's string grid takes its heights and its vertical lines from the global grid settings.
#include <gtest/gtest.h>

#include "composite/uQxStringGrid.h"
#include "datasets/uDataSetUtils.h"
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
