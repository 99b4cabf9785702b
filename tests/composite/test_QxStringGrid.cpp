// The framework's string grid takes its heights and its vertical lines from the global grid settings.
#include <gtest/gtest.h>

#include "composite/uQxStringGrid.h"
#include "datasets/uDataSetUtils.h"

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
