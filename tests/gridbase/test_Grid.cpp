#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "PreviewedChars.h"
#include "gridbase/uVclGrids.h"
#include "gridbase/uVclStringGrid.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Observers.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"
#include "FocusRoads.h"

namespace {

// Opens the grid's protected operations to the tests.
class TTestGrid : public TQVclDrawGrid {
    QX_CLASS(TTestGrid, TQVclDrawGrid)
public:
    using TQVclDrawGrid::TQVclDrawGrid;
    using TQVclCustomGrid::ChangeScale;
    using TQVclCustomGrid::DetectSizingState;
    Integer EdgeWidth = 0;
    std::vector<std::pair<Integer, Integer>> FixedClicks;

protected:
    Integer GetEdgeWidth() override { return EdgeWidth; }
    void NotifyFixedCellClick(Integer ACol, Integer ARow) override { FixedClicks.emplace_back(ACol, ARow); }
};

LPARAM AtInGrid(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct GridFixture : ::testing::Test {
    TForm* form = nullptr;
    TTestGrid* grid = nullptr;
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 600, 400);
        grid = new TTestGrid(form);
        grid->SetParent(form);
    }
    void Show() {
        form->Show();
        grid->SetFocus();
    }
    void Click(Integer x, Integer y, WPARAM keys = 0) {
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, AtInGrid(x, y));
        SendMessage(grid->Handle(), WM_LBUTTONUP, keys, AtInGrid(x, y));
    }
    void Key(Word key, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(grid->Handle(), WM_KEYDOWN, key, 0);
        SetKeyboardShiftState(0);
    }
    void TearDown() override {
        delete form;
        ScrollWindowCalls().clear();
        EXPECT_EQ(WindowCount(), 0);
    }
};

String TempPngInGrid(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return FromUtf8(std::string(dir ? dir : "/tmp") + "/" + name);
}

} // namespace

TEST_F(GridFixture, ANewGridHasItsDefaults) {
    EXPECT_EQ(grid->Width(), 320);
    EXPECT_EQ(grid->Height(), 120);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->FixedCols(), 1);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->LeftCol(), 1);
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_EQ(grid->Options(), (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                                             goFixedRowDefAlign}));
    EXPECT_TRUE(grid->TabStop());
    EXPECT_EQ(grid->DrawingStyle(), gdsThemed);
}

TEST_F(GridFixture, CountsAndFixedCountsKeepTheirRules) {
    grid->SetColCount(0);
    EXPECT_EQ(grid->ColCount(), 1);
    EXPECT_EQ(grid->FixedCols(), 0);
    grid->SetColCount(4);
    try {
        grid->SetFixedCols(4);
        ADD_FAILURE();
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.Message(), u"Fixed column count must be less than column count");
    }
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_THROW(grid->SetFixedRows(-1), EInvalidGridOperation);
    try {
        grid->SetFixedRows(5);
        ADD_FAILURE();
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.Message(), u"Fixed row count must be less than row count");
    }
    EXPECT_THROW(grid->SetColWidths(4, 10), EInvalidGridOperation);
    EXPECT_THROW(grid->SetCurrentCell(9, 1, true, true), EInvalidGridOperation);
}

TEST_F(GridFixture, ExtentBlocksAppearOnFirstChangeAndGoWithTheDefault) {
    EXPECT_FALSE(grid->HasColWidths());
    grid->SetColWidths(2, 30);
    EXPECT_TRUE(grid->HasColWidths());
    EXPECT_EQ(grid->GetColWidths(2), 30);
    EXPECT_EQ(grid->GetColWidths(3), 64);
    grid->SetColCount(7); // the block follows the count with the default
    EXPECT_EQ(grid->GetColWidths(6), 64);
    grid->SetDefaultColWidth(40);
    EXPECT_FALSE(grid->HasColWidths());
    EXPECT_EQ(grid->GetColWidths(2), 40);

    grid->SetColAlignments(2, taRightJustify);
    EXPECT_EQ(grid->GetCellAlignments(2, 0), taLeftJustify); // fixed row: the default with goFixedRowDefAlign
    EXPECT_EQ(grid->GetCellAlignments(2, 1), taRightJustify);
    grid->SetDefaultColAlignment(taCenter);
    EXPECT_EQ(grid->GetColAlignments(2), taCenter);
}

TEST(ExtentBlocks, ResizeMoveAndCompare) {
    TExtentBlock b;
    ResizeExtentBlock(b, 0, 3, 7);
    ASSERT_TRUE(b);
    EXPECT_EQ(b[0], 3);
    ResizeExtentBlock(b, 1, 2, 9); // insert at 1
    EXPECT_EQ((std::vector<Integer>(b.get(), b.get() + 6)), (std::vector<Integer>{5, 7, 9, 9, 7, 7}));
    b[5] = 1;
    MoveExtentEntry(b, 5, 1);
    EXPECT_EQ((std::vector<Integer>(b.get(), b.get() + 6)), (std::vector<Integer>{5, 1, 7, 9, 9, 7}));
    ResizeExtentBlock(b, 1, -2, 0);
    EXPECT_EQ((std::vector<Integer>(b.get(), b.get() + 4)), (std::vector<Integer>{3, 1, 9, 7}));
    EXPECT_THROW(ResizeExtentBlock(b, 0, -4, 0), EInvalidGridOperation);
    EXPECT_THROW(ResizeExtentBlock(b, 5, 1, 0), EInvalidGridOperation);
    EXPECT_THROW(ResizeExtentBlock(b, 0, 134217726, 0), EInvalidGridOperation);
    TExtentBlock c;
    ResizeExtentBlock(c, 0, 3, 9);
    c[1] = 1;
    c[3] = 7;
    EXPECT_TRUE(SameExtentBlocks(b.get(), c.get()));
    EXPECT_FALSE(SameExtentBlocks(b.get(), nullptr));
    EXPECT_TRUE(SameExtentBlocks(nullptr, nullptr));
    SetExtentBlockCount(c, 0, 0);
    EXPECT_FALSE(c);
}

// A column or row index outside the lines is refused before anything moves, whichever block exists.
TEST_F(GridFixture, LineIndexesOutsideTheGridAreRefusedAndChangeNothing) {
    for (Integer i = 0; i < 5; ++i) {
        grid->SetColWidths(i, 10 + i);
        grid->SetRowHeights(i, 20 + i);
        grid->SetTabStops(i, i % 2 == 0);
        grid->SetColAlignments(i, i == 1 ? taRightJustify : taCenter);
    }
    const auto state = [this] {
        std::vector<Integer> v{grid->ColCount(), grid->RowCount()};
        for (Integer i = 0; i < 5; ++i)
            v.insert(v.end(), {grid->GetColWidths(i), grid->GetRowHeights(i), Integer(grid->GetTabStops(i)),
                               Integer(grid->GetColAlignments(i))});
        return v;
    };
    const auto before = state();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"DeleteColumn(5)", [this] { grid->DeleteColumn(5); }},
        {"DeleteColumn(-1)", [this] { grid->DeleteColumn(-1); }},
        {"ReorderColumn(1, 5)", [this] { grid->ReorderColumn(1, 5); }},
        {"ReorderColumn(-1, 2)", [this] { grid->ReorderColumn(-1, 2); }},
        {"ReorderColumn(7, 0)", [this] { grid->ReorderColumn(7, 0); }},
        {"DeleteRow(5)", [this] { grid->DeleteRow(5); }},
        {"DeleteRow(-1)", [this] { grid->DeleteRow(-1); }},
        {"ReorderRow(1, 5)", [this] { grid->ReorderRow(1, 5); }},
        {"ReorderRow(-1, 2)", [this] { grid->ReorderRow(-1, 2); }},
    };
    for (const auto& [what, op] : cases) {
        SCOPED_TRACE(what);
        try {
            op();
            ADD_FAILURE() << "not refused";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), u"Grid index out of range");
        }
        EXPECT_EQ(state(), before);
    }
    // Reading outside the lines answers the defaults, never the block's count or what lies past it.
    EXPECT_EQ(grid->GetColWidths(-1), grid->DefaultColWidth());
    EXPECT_EQ(grid->GetRowHeights(-1), grid->DefaultRowHeight());
    EXPECT_TRUE(grid->GetTabStops(-1));
    EXPECT_TRUE(grid->GetTabStops(5));
    EXPECT_EQ(grid->GetColAlignments(-1), grid->DefaultColAlignment());
    EXPECT_EQ(grid->GetColAlignments(5), grid->DefaultColAlignment());
}

TEST_F(GridFixture, LinesMoveWithTheCurrentCellAndInsertAndDelete) {
    grid->SetColWidths(1, 11);
    grid->SetColWidths(2, 22);
    grid->SetCol(2);
    grid->ReorderColumn(2, 4);
    EXPECT_EQ(grid->GetColWidths(4), 22);
    EXPECT_EQ(grid->GetColWidths(2), 64);
    EXPECT_EQ(grid->Col(), 4);
    grid->ReorderColumn(1, 4); // the column that stood at the target moves one towards the origin, the cell with it
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->GetColWidths(3), 22);
    grid->ReorderColumn(4, 1);
    EXPECT_EQ(grid->Col(), 4);
    grid->DeleteColumn(1);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->GetColWidths(3), 22);
    grid->SetRow(3);
    grid->InsertOrDeleteLines(1, 2, true);
    EXPECT_EQ(grid->RowCount(), 7);
    EXPECT_EQ(grid->Row(), 5);
    grid->InsertOrDeleteLines(4, -2, true); // the current row lies in the removed range
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Row(), 4);
    // An alignment and a tab stop set without any width follow their column when it moves.
    grid->SetColCount(5);
    grid->SetDefaultColWidth(64); // no width block
    ASSERT_FALSE(grid->HasColWidths());
    grid->SetColAlignments(1, taRightJustify);
    grid->SetTabStops(1, false);
    grid->ReorderColumn(1, 3);
    EXPECT_EQ(grid->GetColAlignments(3), taRightJustify);
    EXPECT_FALSE(grid->GetTabStops(3));
    EXPECT_EQ(grid->GetColAlignments(1), taLeftJustify);
    EXPECT_TRUE(grid->GetTabStops(1));
    // Removing every line is refused and changes nothing; removing down to the fixed lines keeps one fewer fixed.
    EXPECT_THROW(grid->InsertOrDeleteLines(0, -5, true), EInvalidGridOperation);
    EXPECT_EQ(grid->RowCount(), 5);
    grid->InsertOrDeleteLines(1, -4, true);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->FixedRows(), 0);
    EXPECT_EQ(grid->Row(), 0);
    // Scaling keeps a hidden column hidden.
    grid->SetColWidths(2, -1);
    grid->ChangeScale(2, 1);
    EXPECT_EQ(grid->GetColWidths(2), -1);
    EXPECT_EQ(grid->GetColWidths(1), 128);
}

// The editor's text follows its line when lines are inserted or removed before it, and a removed line's text
// is written nowhere (the index now names another line).
TEST_F(GridFixture, TheEditorsTextGoesWithItsLineWhenLinesComeOrGo) {
    std::vector<std::pair<TGridCoord, String>> written;
    struct TRecorder {
        std::vector<std::pair<TGridCoord, String>>* To;
        void Set(TObject*, Integer ACol, Integer ARow, const String& AValue) { To->push_back({{ACol, ARow}, AValue}); }
    } recorder{&written};
    grid->SetRowCount(8);
    grid->SetColCount(8);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->OnSetEditText = TSetEditEvent(&recorder, &TRecorder::Set);
    Show();
    const struct {
        const char* Name;
        Integer Index, Amount;
        bool Rows;
        TGridCoord Written; // (-1, -1): nothing
    } cases[] = {
        {"rows inserted before", 1, 2, true, {3, 5}},
        {"rows inserted after", 4, 1, true, {3, 3}},
        {"its row removed", 2, -2, true, {-1, -1}},
        {"rows removed before", 1, -1, true, {3, 2}},
        {"columns inserted before", 2, 1, false, {4, 3}},
        {"its column removed", 3, -1, false, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        grid->SetRowCount(8);
        grid->SetColCount(8);
        grid->FocusOnCell(3, 3, true);
        Key(VK_F2);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'x', 0);
        written.clear();
        grid->InsertOrDeleteLines(c.Index, c.Amount, c.Rows);
        grid->SetEditorMode(false);
        if (c.Written.X < 0) EXPECT_TRUE(written.empty());
        else {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0].first, c.Written);
            EXPECT_EQ(written[0].second, u"x");
        }
    }
}

TEST_F(GridFixture, WidthsAndAlignmentsTravelInTheComponentStream) {
    TMemoryStream empty;
    WriteComponentToStream(&empty, grid);
    grid->SetColCount(6);
    grid->SetColWidths(3, 17);
    grid->SetColAlignments(5, taCenter);
    TMemoryStream stream;
    WriteComponentToStream(&stream, grid);
    EXPECT_GT(stream.Size(), empty.Size());
    stream.SetPosition(0);
    auto* copy = new TTestGrid(form);
    ReadComponentFromStream(&stream, copy);
    EXPECT_EQ(copy->ColCount(), 6);
    EXPECT_EQ(copy->GetColWidths(3), 17);
    EXPECT_EQ(copy->GetColWidths(2), 64);
    EXPECT_EQ(copy->GetColAlignments(5), taCenter);
    EXPECT_FALSE(copy->HasRowHeights());

    // Counts come before fixed counts: many fixed columns load without the fixed-count error.
    grid->SetColCount(12);
    grid->SetFixedCols(8);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    TMemoryStream more;
    WriteComponentToStream(&more, grid);
    more.SetPosition(0);
    auto* third = new TTestGrid(form);
    ReadComponentFromStream(&more, third);
    EXPECT_EQ(third->ColCount(), 12);
    EXPECT_EQ(third->FixedCols(), 8);
    EXPECT_TRUE(third->Options().Contains(goEditing));
}

TEST_F(GridFixture, GeometryAndHitTests) {
    Show();
    // Client 299 x 99 (the sunken edge takes 2 on each side, the bars 17 at the right and bottom); cells
    // 64 x 24 with 1-pixel lines.
    EXPECT_EQ(grid->ClientWidth(), 299);
    EXPECT_EQ(grid->ClientHeight(), 99);
    EXPECT_EQ(grid->CellRect(1, 1), TRect(65, 25, 129, 49));
    EXPECT_EQ(grid->MouseCoord(70, 30), (TGridCoord{1, 1}));
    EXPECT_EQ(grid->MouseCoord(64, 30), (TGridCoord{0, 1})); // the line belongs to the cell before it
    grid->SetRowCount(4);
    EXPECT_EQ(grid->MouseCoord(70, 110), (TGridCoord{-1, -1})); // below the last row
    grid->SetColWidths(1, -1);
    EXPECT_EQ(grid->MouseCoord(70, 30), (TGridCoord{2, 1})); // the hidden column takes no space
    EXPECT_EQ(grid->VisibleRowCount(), 3);
    grid->SetColWidths(1, 64);
    grid->SetRowCount(20);
    grid->SetTopRow(5);
    EXPECT_EQ(grid->CellRect(1, 2), TRect()); // scrolled out of view
    TGridDrawInfo info;
    grid->ComputeDrawGeometry(info);
    EXPECT_EQ(grid->LargestTopLeft(TGridCoord{4, 19}, info).Y, 17);
    EXPECT_EQ(grid->LargestTopLeft(TGridCoord{4, 4}, info).X, 2); // 4 x 65 pixels do not fit beside the fixed 65
    grid->SetDefaultColWidth(50);
    grid->ComputeDrawGeometry(info);
    EXPECT_EQ(grid->LargestTopLeft(TGridCoord{4, 4}, info).X, 1); // all columns fit

    grid->EdgeWidth = 5;
    grid->ComputeDrawGeometry(info);
    EXPECT_EQ(info.Horz.GridBegin, 5);
    EXPECT_EQ(info.Horz.GridExtent, 299 - 10 + 5);
    EXPECT_EQ(grid->MouseCoord(2, 30).X, 0);
    EXPECT_EQ(grid->CellRect(0, 0).Left, 5);
}

// A range whose last column ends one line past the usable area: the column after it is partly "shown" but starts
// beyond the area, so the range ends with the last column that fits, with or without an edge strip, and that
// column alone has no place. -1 stands for no cell and has no place.
TEST_F(GridFixture, ARangeEndsWithTheLastColumnInTheUsableAreaAndNoCellHasNoPlace) {
    Show();
    struct TCase {
        Integer Edge, Col3Width, Right;
    } cases[] = {{0, 104, 195 + 104}, {5, 94, 200 + 94}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edge);
        grid->EdgeWidth = c.Edge;
        grid->SetColWidths(3, c.Col3Width);
        TGridDrawInfo info;
        grid->ComputeDrawGeometry(info);
        ASSERT_EQ(info.Horz.LastFullVisibleCell, 3);
        ASSERT_EQ(info.Horz.FullVisBoundary, info.Horz.GridExtent + 1);
        const TRect range = grid->CellRangeRect(1, 1, 4, 1);
        EXPECT_EQ(range, TRect(c.Edge + 65, 25, c.Right, 49));
        EXPECT_EQ(range, grid->CellRangeRect(1, 1, 3, 1));
        // the column that starts beyond the area has no place of its own
        EXPECT_EQ(grid->CellRect(4, 1), TRect());
        EXPECT_EQ(grid->CellRangeRect(4, 1, 4, 2), TRect());
    }
    EXPECT_EQ(grid->CellRect(-1, -1), TRect());
    EXPECT_EQ(grid->CellRect(-1, 1), TRect());
    EXPECT_EQ(grid->CellRect(1, -1), TRect());
    EXPECT_EQ(grid->CellRangeRect(-1, -1, 1, 1), TRect());
}

TEST_F(GridFixture, TheHorizontalRangeFollowsTheColumnsThatDoNotFit) {
    grid->SetBounds(0, 0, 304, 120); // client 300
    grid->SetColCount(21);
    Show();
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(grid->Handle(), SB_HORZ, si));
    EXPECT_EQ(si.nMax, 127);
    TGridDrawInfo info;
    grid->ComputeDrawGeometry(info);
    TQxUpdateScrollRange updater(grid);
    // 300 - 65 fixed: three 65-pixel columns fit, the last three.
    EXPECT_EQ(updater.CalcMaxCellX(info.Horz, 20), 18);
    grid->SetLeftCol(10);
    grid->SetColCount(3); // everything fits: the range is empty and the left column comes back
    si.fMask = SIF_RANGE;
    GetScrollInfo(grid->Handle(), SB_HORZ, si);
    EXPECT_EQ(si.nMax, 0);
    EXPECT_EQ(grid->LeftCol(), 1);
    grid->SetColWidths(1, 0);
    grid->ComputeDrawGeometry(info);
    EXPECT_EQ(updater.CalcMaxCellX(info.Horz, 2), 1);
    EXPECT_EQ(updater.CalcMaxCell(info.Horz, 2), 2);
}

TEST_F(GridFixture, ScrollBarsMoveTheFirstCellOnTheScale) {
    grid->SetRowCount(40);
    grid->SetColCount(30);
    Show();
    TGridDrawInfo info;
    grid->ComputeDrawGeometry(info);
    const TGridCoord maxTopLeft = grid->LargestTopLeft(TGridCoord{29, 39}, info);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(GetScrollPos(grid->Handle(), SB_VERT), MulDiv(1, 127, maxTopLeft.Y - 1));
    ASSERT_FALSE(ScrollWindowCalls().empty());
    EXPECT_EQ(ScrollWindowCalls().back().DY, -25);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(grid->TopRow(), maxTopLeft.Y);
    EXPECT_EQ(GetScrollPos(grid->Handle(), SB_VERT), 127);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_THUMBTRACK | (64 << 16), 0);
    EXPECT_EQ(grid->TopRow(), maxTopLeft.Y); // no thumb tracking: only the release scrolls
    SendMessage(grid->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (64 << 16), 0);
    EXPECT_EQ(grid->TopRow(), 1 + MulDiv(64, maxTopLeft.Y - 1, 127));
    SendMessage(grid->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(grid->TopRow(), 1);
    grid->SetColWidths(2, 0);
    grid->SetColWidths(3, 0);
    SendMessage(grid->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(grid->LeftCol(), 4); // zero-width columns are jumped over
    grid->SetRowCount(5); // the top row beyond the new maximum comes back
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(GridFixture, HiddenLinesFirstNeedNoScrollingWhenTheShownLinesFit) {
    grid->SetBounds(0, 0, 400, 300);
    Show();
    grid->SetRowHeights(1, -1);
    grid->SetColWidths(1, -1);
    TGridDrawInfo info;
    grid->ComputeDrawGeometry(info);
    EXPECT_EQ(grid->LargestTopLeft(TGridCoord{4, 4}, info), (TGridCoord{1, 1}));
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(grid->Handle(), SB_VERT, si);
    EXPECT_EQ(si.nMax, 0);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(GridFixture, PanAndWheelScroll) {
    grid->SetRowCount(40);
    Show();
    bool handled = false;
    grid->DoGesture(TGestureEventInfo{igiPan, TPoint(50, 100), {gfBegin}}, handled);
    EXPECT_TRUE(handled);
    grid->DoGesture(TGestureEventInfo{igiPan, TPoint(50, 99), {}}, handled);
    EXPECT_EQ(grid->TopRow(), 1); // one pixel does nothing
    grid->SetTopRow(10);
    grid->DoGesture(TGestureEventInfo{igiPan, TPoint(50, 100 + 60), {}}, handled); // 2.5 rows of 24
    EXPECT_EQ(grid->TopRow(), 8);
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, WPARAM(SmallInt(-120)) << 16, 0);
    EXPECT_EQ(grid->Row(), 2);
    // The application's wheel handler hears the wheel first; when it takes it, the grid stays.
    struct TWheelTaker {
        Integer Calls = 0;
        void Wheel(TObject*, TShiftState, Integer, TPoint, bool& handled) {
            ++Calls;
            handled = true;
        }
    } taker;
    grid->OnMouseWheel = TMouseWheelEvent(&taker, &TWheelTaker::Wheel);
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, WPARAM(SmallInt(-120)) << 16, 0);
    EXPECT_EQ(taker.Calls, 1);
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridFixture, KeyboardMovesTheCurrentCell) {
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    Show();
    Key(VK_RIGHT);
    EXPECT_EQ(grid->Col(), 2);
    Key(VK_END);
    EXPECT_EQ(grid->Col(), 4);
    Key(VK_TAB); // wraps to the first scrollable column of the next row
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    grid->SetRow(1);
    Key(VK_TAB, 1 << ssShift); // from the first scrollable column of row 1 to the last cell
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 4);
    for (Integer i = 0; i < 5; ++i) grid->SetTabStops(i, false);
    grid->SetCol(2);
    grid->SetRow(2);
    Key(VK_TAB); // no tab stops: the start column again, one row further down
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 3);
    Key(VK_DOWN, 1 << ssShift);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 4}));
    grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
    Key(VK_HOME);
    EXPECT_EQ(grid->Row(), 1);
    Key(VK_RIGHT);
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridFixture, MouseSelectsSizesAndClicksFixedCells) {
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goFixedRowClick});
    Show();
    Click(140, 60); // cell (2, 2)
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);
    Click(205, 85, MK_SHIFT); // cell (3, 3) with Shift: the range
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 2, 3, 3}));
    // The border right of column 1 lies at x 129: drag it to 100.
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(128, 10));
    EXPECT_EQ(grid->GridState(), gsColSizing);
    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtInGrid(100, 10));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(100, 10));
    EXPECT_EQ(grid->GridState(), gsNormal);
    EXPECT_EQ(grid->GetColWidths(1), 36);
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(100, 10));
    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtInGrid(65, 10));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(65, 10));
    EXPECT_EQ(grid->GetColWidths(1), 36); // 1 pixel or less keeps the width
    // A fixed cell: hot, then pressed, then clicked.
    SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, AtInGrid(200, 10));
    EXPECT_EQ(grid->HotTrackCell().Rect, (TGridRect{3, 0, 3, 0}));
    Click(200, 10);
    EXPECT_EQ(grid->Col(), 2);
    ASSERT_EQ(grid->FixedClicks.size(), 1u);
    EXPECT_EQ(grid->FixedClicks[0], std::make_pair(3, 0));
}

TEST_F(GridFixture, ColumnsMoveByDraggingTheirTitle) {
    grid->SetOptions(grid->Options() + TGridOptions{goColMoving});
    Integer from = -1, to = -1;
    struct Moved {
        Integer *f, *t;
        void Hit(TObject*, Integer a, Integer b) {
            *f = a;
            *t = b;
        }
    } moved{&from, &to};
    grid->OnColumnMoved = TMovedEvent(&moved, &Moved::Hit);
    Show();
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(80, 10));
    EXPECT_EQ(grid->GridState(), gsColMoving);
    // Along the title row the timer follows the mouse (a move counts only over scrollable cells).
    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtInGrid(210, 10));
    const TPoint screen = grid->ClientToScreen(TPoint(210, 10));
    SetCursorPos(screen.X, screen.Y);
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(210, 10));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
}

TEST_F(GridFixture, TheEditorOpensWithACharacterAndWritesBack) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    sg->SetCells(1, 1, u"ab");
    form->Show();
    sg->SetFocus();
    SendMessage(sg->Handle(), WM_CHAR, u'x', 0);
    ASSERT_NE(sg->InplaceEditor(), nullptr);
    ProcessWindowMessages(); // nothing of the character is left pending
    EXPECT_TRUE(sg->InplaceEditor()->Visible());
    EXPECT_EQ(sg->GetCells(1, 1), u"x"); // the loaded text was selected and replaced; EN_CHANGE wrote it back
    EXPECT_EQ(sg->InplaceEditor()->BoundsRect(), sg->CellRect(1, 1));
    SendMessage(sg->InplaceEditor()->Handle(), WM_CHAR, u'y', 0);
    EXPECT_EQ(sg->GetCells(1, 1), u"xy");
    // Enter in the editor selects all; a second Enter removes the selection (the grid keeps the editor).
    SendMessage(sg->InplaceEditor()->Handle(), WM_KEYDOWN, VK_DOWN, 0); // goes to the grid
    EXPECT_EQ(sg->Row(), 2);
    EXPECT_FALSE(sg->InplaceEditor()->Visible());
    sg->SetCells(1, 2, u"row two");
    SendMessage(sg->Handle(), WM_CHAR, u'\r', 0);
    EXPECT_TRUE(sg->InplaceEditor()->Visible());
    EXPECT_EQ(sg->InplaceEditor()->Text(), u"row two");
    SendMessage(sg->InplaceEditor()->Handle(), WM_CHAR, u'!', 0);
    SendMessage(sg->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(200, 80)); // a mouse-down writes back and hides it
    SendMessage(sg->Handle(), WM_LBUTTONUP, 0, AtInGrid(200, 80));
    EXPECT_EQ(sg->GetCells(1, 2), u"!");
    EXPECT_EQ(sg->Col(), 3);
    EXPECT_EQ(sg->InplaceCol(), -1);
    EXPECT_FALSE(sg->InplaceEditor()->Visible());
}

// With KeyPreview the form sees a character typed into the grid before the grid opens its editor with it: the
// form may change it or swallow it (then no editor opens), and it sees it once, not again in the editor.
TEST_F(GridFixture, AFormWithKeyPreviewSeesACharacterTypedIntoTheGridFirst) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    sg->SetCells(1, 1, u"ab");
    TPreviewedChars keys;
    keys.Control = "grid";
    form->SetKeyPreview(true);
    form->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::FormKey);
    sg->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::ControlKey);
    form->Show();
    sg->SetFocus();
    SendMessage(sg->Handle(), WM_CHAR, u'x', 0);
    ProcessWindowMessages();
    EXPECT_EQ(keys.Seen, "form x;");
    EXPECT_FALSE(sg->InplaceEditor() && sg->InplaceEditor()->Visible()) << "a swallowed character opens no editor";
    EXPECT_EQ(sg->GetCells(1, 1), u"ab");
    keys.Seen.clear();
    SendMessage(sg->Handle(), WM_CHAR, u'a', 0);
    ProcessWindowMessages();
    EXPECT_EQ(keys.Seen, "form a;grid b;");
    ASSERT_TRUE(sg->InplaceEditor() && sg->InplaceEditor()->Visible());
    EXPECT_EQ(sg->GetCells(1, 1), u"b");
    keys.Seen.clear();
    SendMessage(sg->InplaceEditor()->Handle(), WM_CHAR, u'c', 0);
    EXPECT_EQ(keys.Seen, "form c;grid c;");
    EXPECT_EQ(sg->GetCells(1, 1), u"bc");
}

// A previewing form whose handler of the character typed into the grid frees the grid: no editor opens.
TEST_F(GridFixture, AFormWithKeyPreviewMayFreeTheGridACharacterIsTypedInto) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    struct TFreer {
        TWinControl* Victim;
        void Press(TObject*, Char&) {
            delete Victim;
            Victim = nullptr;
        }
    } freer{sg};
    form->SetKeyPreview(true);
    form->OnKeyPress = TKeyPressEvent(&freer, &TFreer::Press);
    form->Show();
    sg->SetFocus();
    SendMessage(sg->Handle(), WM_CHAR, u'x', 0);
    EXPECT_EQ(freer.Victim, nullptr);
}

TEST_F(GridFixture, AStringGridsEditorWritesOrRefusesWithTheFocusBackByEveryRoadOut) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetBounds(0, 0, 400, 200);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    struct TMask : TObject {
        void Get(TObject*, Integer ACol, Integer, String& AMask) { AMask = ACol == 2 ? u"000" : u""; }
    } mask;
    sg->OnGetEditMask = TGetEditEvent(&mask, &TMask::Get);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 210, 80, 20);
    auto* second = new TForm(form);
    auto* elsewhere = new TEdit(second);
    elsewhere->SetParent(second);
    TFocusRoads focus(other, [&] { SendMessage(sg->InplaceEditor()->Handle(), WM_KEYDOWN, VK_TAB, 0); }, second, elsewhere);
    const auto errorOf = [&](const std::function<void()>& ALeave) { return focus.ErrorOf(ALeave); };
    const auto& roads = focus.Roads();
    form->Show();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        const auto typeInto = [&](Integer ACol, const String& AText) {
            form->Show();
            sg->SetFocus();
            sg->SetCol(ACol);
            sg->SetRow(1);
            SendMessage(sg->Handle(), WM_CHAR, AText[0], 0);
            ProcessWindowMessages();
            for (Char ch : AText.substr(1)) SendMessage(sg->InplaceEditor()->Handle(), WM_CHAR, ch, 0);
            ASSERT_EQ(GetFocus(), sg->InplaceEditor()->Handle());
        };
        typeInto(1, u"typed");
        road.Leave();
        EXPECT_EQ(sg->GetCells(1, 1), u"typed");
        EXPECT_EQ(GetFocus(), road.To->Handle());
        // a value its mask refuses keeps the focus in the editor
        typeInto(2, u"1");
        EXPECT_EQ(errorOf(road.Leave), u"Invalid input value.  Use escape key to abandon changes");
        EXPECT_EQ(GetFocus(), sg->InplaceEditor()->Handle());
        EXPECT_EQ(form->ActiveControl(), sg);
        for (Char ch : String(u"23")) SendMessage(sg->InplaceEditor()->Handle(), WM_CHAR, ch, 0);
        road.Leave(); // completed, it goes
        EXPECT_EQ(sg->GetCells(2, 1), u"123");
        EXPECT_EQ(GetFocus(), road.To->Handle());
        second->Hide();
    }
}

TEST_F(GridFixture, StringGridCellsRowsAndColumns) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    TObject obj;
    sg->SetCells(3, 2, u"x");
    sg->SetObjects(4, 2, &obj);
    EXPECT_EQ(sg->GetCells(3, 2), u"x");
    EXPECT_EQ(sg->GetCells(3, 9), u""); // a row without a list
    EXPECT_EQ(sg->GetCells(-1, 9), u"");
    EXPECT_THROW(sg->GetCells(-1, 2), EListError);
    EXPECT_THROW(sg->SetCells(0, -1, u"a"), EListError);
    // the largest index has no line view
    EXPECT_THROW(sg->GetRows(std::numeric_limits<Integer>::max()), EListError);
    EXPECT_THROW(sg->GetCols(std::numeric_limits<Integer>::max()), EListError);
    sg->SetCells(10, 10, u"far"); // beyond the counts: kept
    EXPECT_EQ(sg->GetCells(10, 10), u"far");
    EXPECT_EQ(sg->GetRows(2)->Strings(3), u"x");
    EXPECT_EQ(sg->GetCols(4)->Objects(2), &obj);
    EXPECT_EQ(sg->GetRows(2)->Count(), 5);
    EXPECT_EQ(sg->GetRows(2)->Add(u""), 0);
    EXPECT_EQ(sg->GetCells(0, 2), u" ");
    for (Integer i = 0; i < 5; ++i) sg->SetCells(i, 3, u"f");
    EXPECT_EQ(sg->GetRows(3)->Add(u"z"), -1);
    try {
        sg->GetRows(0)->Insert(0, u"x");
        ADD_FAILURE();
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.Message(), u"Cannot insert or delete rows from grid");
    }
    sg->GetRows(10)->Clear(); // the row's own items, also beyond the column count
    EXPECT_EQ(sg->GetCells(10, 10), u"");
    sg->GetCols(4)->Clear();
    EXPECT_EQ(sg->GetObjects(4, 2), nullptr);
    EXPECT_EQ(sg->GetCells(4, 3), u"");
    TStringList list;
    list.Add(u"a");
    list.Add(u"b");
    sg->SetRows(1, &list);
    EXPECT_EQ(sg->GetCells(1, 1), u"b");
    EXPECT_EQ(sg->GetCells(3, 2), u"x");
    sg->ReorderColumn(3, 1); // cells move with their column
    EXPECT_EQ(sg->GetCells(1, 2), u"x");
    EXPECT_EQ(sg->GetCells(2, 1), u"b");
    EXPECT_EQ((TGridRect{1, 2, 3, 4}).ToString(), u"(1, 2)(3, 4)");
}

TEST_F(GridFixture, ViewUpdatesRepaintOnceAtTheEnd) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    form->Show();
    UpdateWindow(form->Handle());
    sg->GetRows(1)->BeginUpdate();
    for (Integer i = 0; i < 5; ++i) sg->SetCells(i, 1, u"v");
    TRect r;
    EXPECT_FALSE(GetUpdateRect(sg->Handle(), &r, false));
    EXPECT_TRUE(sg->NeedsUpdating());
    sg->GetRows(1)->EndUpdate();
    EXPECT_TRUE(GetUpdateRect(sg->Handle(), &r, false));
    EXPECT_EQ(r, sg->ClientRect());
    EXPECT_FALSE(sg->NeedsUpdating());
}

TEST_F(GridFixture, AStringGridPaintsItsFixedCellsSelectionAndText) {
    delete grid;
    grid = nullptr;
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetBounds(10, 10, 330, 150);
    sg->SetDrawingStyle(gdsClassic);
    sg->SetColAlignments(2, taRightJustify);
    for (Integer c = 0; c < 5; ++c) sg->SetCells(c, 0, Format(u"Col %d", {c}));
    for (Integer r = 1; r < 5; ++r) {
        sg->SetCells(0, r, Format(u"Row %d", {r}));
        for (Integer c = 1; c < 5; ++c) sg->SetCells(c, r, Format(u"%d", {r * 100 + c}));
    }
    form->Show();
    sg->SetFocus();
    sg->SetSelection(TGridRect{2, 2, 3, 3});
    auto picture = ControlPicture(sg);
    picture->SaveToPNGFile(TempPngInGrid("string_grid.png"));
    const TRect fixedCell = sg->CellRect(2, 0), selected = sg->CellRect(2, 2), plain = sg->CellRect(1, 1);
    const TPoint border(2, 2); // the sunken edge
    auto pixel = [&](Integer x, Integer y) {
        return ColorToRGB(TColor(picture->Canvas()->Pixel(x + border.X, y + border.Y)));
    };
    EXPECT_EQ(pixel(fixedCell.Left + 3, fixedCell.Bottom - 3), ColorToRGB(clBtnFace));
    EXPECT_EQ(pixel(selected.Left + 2, selected.Top + 2), ColorToRGB(clHighlight));
    EXPECT_EQ(pixel(plain.Left + 2, plain.Top + 2), ColorToRGB(clWindow));
    EXPECT_EQ(pixel(plain.Right, plain.Top + 5), ColorToRGB(clSilver)); // the vertical line right of the cell
    // Right-aligned text ends 5 pixels before the inner right edge: some ink there, none beyond.
    bool ink = false;
    for (Integer y = selected.Top + 4; y < selected.Bottom - 4; ++y)
        for (Integer x = selected.Right - 12; x < selected.Right - 6; ++x)
            ink = ink || pixel(x, y) != ColorToRGB(clHighlight);
    EXPECT_TRUE(ink);
}

namespace {
TBytes Str(const char* s) {
    TBytes b{uint8_t(std::strlen(s))};
    b.insert(b.end(), s, s + std::strlen(s));
    return b;
}
TBytes Int(Integer v) {
    TBytes b{4};
    for (Integer i = 0; i < 4; ++i) b.push_back(uint8_t((Cardinal(v) >> (8 * i)) & 0xFF));
    return b;
}
TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes r;
    for (const TBytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}
} // namespace

TEST_F(GridFixture, AStoredListShorterThanItsCountIsRefusedBeforeTheBlockIsMade) {
    // A million columns and one width: refused without reserving the million widths.
    const TBytes bytes = Cat({TBytes{'T', 'P', 'F', '0'}, Str("TTestGrid"), Str("Grid"), Str("ColCount"), Int(1000000),
                              Str("ColWidths"), TBytes{1}, Int(10), TBytes{0}, TBytes{0, 0}});
    TBytesStream in(bytes);
    EXPECT_THROW(ReadComponentFromStream(&in, grid), EReadError);
    EXPECT_EQ(grid->ColCount(), 1000000);
    EXPECT_FALSE(grid->HasColWidths());
}

TEST(StringSparseList, StoredListsReadBackAndDamagedOnesAreRefused) {
    TStringSparseList s(SPASmall);
    s.SetStrings(2, u"two");
    s.SetStrings(7, u"seven");
    TBytesStream out;
    {
        TWriter w(&out);
        s.WriteData(w);
        w.FlushBuffer();
    }
    out.SetPosition(0);
    TStringSparseList back(SPASmall);
    {
        TReader r(&out);
        back.ReadData(r);
    }
    EXPECT_EQ(back.Count(), 8);
    EXPECT_EQ(back.Strings(2), u"two");
    EXPECT_EQ(back.Strings(7), u"seven");
    auto read = [](const TBytes& bytes) {
        TBytesStream in(bytes);
        TReader r(&in);
        TStringSparseList l(SPASmall);
        l.ReadData(r);
        return l.Count();
    };
    auto text = [](const char* s) { return Cat({TBytes{6}, Str(s)}); };
    EXPECT_EQ(read(Cat({Int(1), Int(5), text("x")})), 6);
    EXPECT_THROW(read(Cat({Int(2), Int(5), text("x"), Int(3), text("y")})), EReadError); // not ascending
    EXPECT_THROW(read(Cat({Int(1), Int(0x7FFFFFF0), text("x")})), EReadError);           // far out
    EXPECT_THROW(read(Cat({Int(-1)})), EReadError);
    EXPECT_THROW(read(Cat({Int(3), Int(1), text("x")})), EReadError); // the stream ends
}

namespace {
// Counts the cells the application draws, and may refuse cells.
struct TCellWatcher {
    Integer Drawn = 0;
    TGridCoord Refused{-1, -1};
    void Draw(TObject*, Integer, Integer, TRect, TGridDrawState) { ++Drawn; }
    void Select(TObject*, Integer c, Integer r, bool& can) { can = !(c == Refused.X && r == Refused.Y); }
};
} // namespace

TEST_F(GridFixture, PaintingByStyleLineWidthAndDefaultDrawing) {
    form->SetColor(clWhite);
    Show();
    auto pixel = [&](const TBitmap* b, Integer x, Integer y) {
        return ColorToRGB(TColor(const_cast<TBitmap*>(b)->Canvas()->Pixel(x + 2, y + 2)));
    };
    const TRect fixedCell = grid->CellRect(2, 0), cell = grid->CellRect(2, 2);
    struct Case {
        TGridDrawingStyle Style;
        TColor WindowColor;
        TColor Line;
        TColor FixedFill;
    } cases[] = {
        {gdsClassic, clWindow, clSilver, clBtnFace},
        {gdsClassic, clSilver, clGray, clBtnFace}, // lines on a silver window
        {gdsThemed, clWindow, TColor(0xF0F0F0), clBtnFace},
    };
    for (const Case& c : cases) {
        grid->SetDrawingStyle(c.Style);
        grid->SetColor(c.WindowColor);
        auto b = ControlPicture(grid);
        EXPECT_EQ(pixel(b.get(), cell.Right, cell.Top + 5), ColorToRGB(c.Line)) << int(c.Style);
        EXPECT_EQ(pixel(b.get(), fixedCell.Left + 5, fixedCell.Top + 5), ColorToRGB(c.FixedFill)) << int(c.Style);
        EXPECT_EQ(pixel(b.get(), cell.Left + 5, cell.Top + 5), ColorToRGB(c.WindowColor)) << int(c.Style);
    }
    grid->SetDrawingStyle(gdsGradient);
    auto g = ControlPicture(grid);
    // The title cells run from the start colour at the top to the end colour at the bottom.
    EXPECT_EQ(pixel(g.get(), fixedCell.Left + 5, fixedCell.Top), ColorToRGB(grid->GradientStartColor()));
    EXPECT_NE(pixel(g.get(), fixedCell.Left + 5, fixedCell.Bottom - 1), ColorToRGB(grid->GradientStartColor()));
    // A style that gives the fixed cells gradient colours of its own: they replace the grid's.
    {
        struct TGradientStyle : TCustomStyleServices {
            String GetName() override { return u"Gradient"; }
            bool GetElementColor(const TThemedElementDetails& d, TElementColor e, TColor& color) override {
                if (d.Element != teGrid || (e != ecGradientColor1 && e != ecGradientColor2)) return false;
                color = e == ecGradientColor1 ? TColor(0x0000C0) : TColor(0xC00000);
                return true;
            }
        } style;
        TStyleManager::SetStyle(&style);
        auto styled = ControlPicture(grid);
        TStyleManager::SetStyle(nullptr);
        EXPECT_EQ(pixel(styled.get(), fixedCell.Left + 5, fixedCell.Top), TColor(0x0000C0));
        const TColor bottom = pixel(styled.get(), fixedCell.Left + 5, fixedCell.Bottom - 1);
        EXPECT_GT(bottom & 0xFF0000, 0x800000);
    }

    // Lines three pixels wide with flat ends; none without line options, the cells then touch.
    grid->SetDrawingStyle(gdsClassic);
    grid->SetColor(clWindow);
    grid->SetGridLineWidth(3);
    const TRect wide = grid->CellRect(2, 2);
    auto w = ControlPicture(grid);
    for (Integer x = wide.Right; x < wide.Right + 3; ++x) EXPECT_EQ(pixel(w.get(), x, wide.Top + 5), ColorToRGB(clSilver));
    EXPECT_EQ(pixel(w.get(), wide.Right + 3, wide.Top + 5), ColorToRGB(clWindow));
    grid->SetOptions(TGridOptions{});
    EXPECT_EQ(grid->CellRect(3, 2).Left, grid->CellRect(2, 2).Right);

    // Without default drawing only the application draws the cells.
    TCellWatcher watcher;
    grid->OnDrawCell = TDrawCellEvent(&watcher, &TCellWatcher::Draw);
    ControlPicture(grid);
    EXPECT_EQ(watcher.Drawn, 25);
    grid->SetDefaultDrawing(false);
    grid->SetColor(clRed);
    auto n = ControlPicture(grid);
    EXPECT_NE(pixel(n.get(), cell.Left + 5, cell.Top + 5), ColorToRGB(clRed)); // no backgrounds
}

TEST_F(GridFixture, ACellTheApplicationRefusesStaysUnselected) {
    TCellWatcher watcher;
    watcher.Refused = TGridCoord{2, 1};
    grid->OnSelectCell = TSelectCellEvent(&watcher, &TCellWatcher::Select);
    Show();
    Key(VK_RIGHT);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
    // A press and release on a refused cell starts no selection either.
    Click(140, 30);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
    watcher.Refused = TGridCoord{3, 3};
    Click(205, 80);
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
    Click(140, 30, MK_SHIFT); // a cell it takes: Shift still stretches the selection
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 1}));
    watcher.Refused = TGridCoord{2, 1};
    Click(205, 30);
    EXPECT_EQ(grid->Col(), 3);
    // A grid that shrinks past its current cell brings it inside, onto a refused cell too: the old one is gone.
    grid->SetRowCount(10);
    grid->SetRow(9);
    watcher.Refused = TGridCoord{3, 4};
    grid->SetRowCount(5);
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{3, 4}));
    grid->SetColCount(3);
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{2, 4}));
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4}));
}

TEST_F(GridFixture, AOneColumnGridScrollsByPixels) {
    grid->SetColCount(1);
    grid->SetDefaultColWidth(700);
    Show();
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(grid->Handle(), SB_HORZ, si);
    EXPECT_EQ(si.nMax, 700 - grid->ClientWidth());
    SendMessage(grid->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
    const Integer step = grid->ColOffset();
    EXPECT_GT(step, 0); // the width of "0"
    SendMessage(grid->Handle(), WM_HSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(grid->ColOffset(), step + grid->ClientWidth());
    SendMessage(grid->Handle(), WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(grid->ColOffset(), 700 - grid->ClientWidth());
    SendMessage(grid->Handle(), WM_HSCROLL, SB_TOP, 0);
    EXPECT_EQ(grid->ColOffset(), 0);
    // A column narrower than the window has nothing to scroll.
    grid->SetDefaultColWidth(100);
    for (const Integer code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM}) {
        SendMessage(grid->Handle(), WM_HSCROLL, code, 0);
        EXPECT_EQ(grid->ColOffset(), 0) << code;
    }
}

TEST_F(GridFixture, TheEditorForwardsNavigationAndGuardsItsText) {
    struct TReadOnlyGrid : TQVclStringGrid {
        using TQVclStringGrid::TQVclStringGrid;
        bool ReadOnly = false;
        bool EditorMayModify() override { return !ReadOnly && TQVclStringGrid::EditorMayModify(); }
    };
    auto* sg = new TReadOnlyGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
    sg->SetCells(1, 1, u"abc");
    form->Show();
    sg->SetFocus();
    TQVclInplaceEdit* ed = sg->InplaceEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->SelLength(), 3); // loaded with everything selected
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_END, 0); // the selection reaches the end: to the grid
    EXPECT_EQ(sg->Col(), 4);
    sg->SetCol(1);
    ed = sg->InplaceEditor();
    ed->SetSelStart(1);
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_RIGHT, 0); // inside the text: the caret moves
    EXPECT_EQ(sg->Col(), 1);
    EXPECT_EQ(ed->CaretPos(), 2);
    SetKeyboardShiftState(1 << ssCtrl);
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_RIGHT, 0); // Ctrl+Right anywhere goes to the grid: one page on
    SetKeyboardShiftState(0);
    EXPECT_EQ(sg->Col(), 3);
    sg->SetCol(1);
    sg->ReadOnly = true;
    ed->SetSelStart(3);
    for (Char ch : {Char(u'x'), Char(8), Char(22), Char(24)}) SendMessage(ed->Handle(), WM_CHAR, ch, 0);
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    ed->SetSelStart(0);
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    SendMessage(ed->Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(ed->Text(), u"abc");
    EXPECT_EQ(sg->GetCells(1, 1), u"abc");
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_DOWN, 0); // navigation still works
    EXPECT_EQ(sg->Row(), 2);
    // Enter selects everything; a second Enter takes the selection away.
    sg->ReadOnly = false;
    ed->SetSelStart(1);
    SendMessage(ed->Handle(), WM_CHAR, u'\r', 0);
    EXPECT_EQ(ed->SelLength(), Integer(ed->Text().size()));
    SendMessage(ed->Handle(), WM_CHAR, u'\r', 0);
    EXPECT_EQ(ed->SelLength(), 0);
    EXPECT_TRUE(ed->Visible());
}

// The editor hands the focus to the grid itself when it goes: the grid is entered once when tabbed into and left
// once when tabbed out of, whatever the editor did in between, and a hidden editor stays hidden.
TEST_F(GridFixture, TheEditorGoingKeepsTheFocusInTheGridWithoutEnterOrExit) {
    auto* before = new TEdit(form);
    before->SetParent(form);
    before->SetBounds(0, 300, 80, 20);
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    auto* after = new TEdit(form);
    after->SetParent(form);
    after->SetBounds(100, 300, 80, 20);
    struct TCount {
        Integer Enters = 0, Exits = 0;
        void Enter(TObject*) { ++Enters; }
        void Exit(TObject*) { ++Exits; }
    } count;
    sg->OnEnter = TNotifyEvent(&count, &TCount::Enter);
    sg->OnExit = TNotifyEvent(&count, &TCount::Exit);
    form->Show();
    before->SetFocus();
    auto press = [](Word AKey) { SendMessage(GetFocus(), WM_KEYDOWN, AKey, 0); };
    press(VK_TAB);
    ASSERT_EQ(GetFocus(), sg->Handle());
    ASSERT_EQ(count.Enters, 1);
    struct Step {
        const char* Name;
        std::function<void()> Do;
        bool Shown;
    } steps[] = {
        {"F2", [&] { press(VK_F2); }, true},
        {"Down in the editor", [&] { press(VK_DOWN); }, false},
        {"Up", [&] { press(VK_UP); }, false},
        {"editor mode on", [&] { sg->SetEditorMode(true); }, true},
        {"editor mode off", [&] { sg->SetEditorMode(false); }, false},
        {"F2 again", [&] { press(VK_F2); }, true},
        {"Hide", [&] { EXPECT_TRUE(sg->InplaceEditor()->Hide()); }, false},
        {"editor mode off and on", [&] { sg->SetEditorMode(false); sg->SetEditorMode(true); }, true},
        {"Move to nothing", [&] { EXPECT_TRUE(sg->InplaceEditor()->Move(TRect(0, 0, 0, 0))); }, false},
    };
    for (const Step& step : steps) {
        step.Do();
        EXPECT_EQ(count.Enters, 1) << step.Name;
        EXPECT_EQ(count.Exits, 0) << step.Name;
        TQVclInplaceEdit* ed = sg->InplaceEditor();
        ASSERT_NE(ed, nullptr) << step.Name;
        EXPECT_EQ(ed->Visible(), step.Shown) << step.Name;
        EXPECT_EQ(GetFocus(), step.Shown ? ed->Handle() : sg->Handle()) << step.Name;
    }
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), after->Handle());
    EXPECT_EQ(count.Enters, 1);
    EXPECT_EQ(count.Exits, 1);
}

// Scroll bars or a border changed give the grid a new window: the focus it had (on it or on its editor) is
// there again, and nothing was left or entered.
TEST_F(GridFixture, ANewWindowForScrollBarsOrBorderKeepsTheFocus) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing});
    struct TCount {
        Integer Enters = 0, Exits = 0;
        void Enter(TObject*) { ++Enters; }
        void Exit(TObject*) { ++Exits; }
    } count;
    sg->OnEnter = TNotifyEvent(&count, &TCount::Enter);
    sg->OnExit = TNotifyEvent(&count, &TCount::Exit);
    form->Show();
    sg->SetFocus();
    count.Enters = 0;
    const struct {
        const char* Name;
        std::function<void()> Change;
        bool Editing;
    } cases[] = {
        {"scroll bars", [&] { sg->SetScrollBars(ssNone); }, false},
        {"border", [&] { sg->SetBorderStyle(bsNone); }, false},
        {"scroll bars while editing", [&] { sg->SetScrollBars(ssBoth); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sg->SetEditorMode(c.Editing);
        const HWND focused = GetFocus(), before = sg->Handle();
        ASSERT_EQ(focused, c.Editing ? sg->InplaceEditor()->Handle() : before);
        TWinControl* const active = form->ActiveControl();
        c.Change();
        EXPECT_NE(sg->Handle(), before);
        EXPECT_EQ(GetFocus(), c.Editing ? sg->InplaceEditor()->Handle() : sg->Handle());
        EXPECT_EQ(form->ActiveControl(), active);
        EXPECT_EQ(count.Enters, 0);
        EXPECT_EQ(count.Exits, 0);
    }
}

// The editor is a multi-line edit: it takes Enter and Escape before the form's default and cancel buttons, and
// Tab when the grid has goTabs, so that they work on the cell as in the grid.
TEST_F(GridFixture, TheEditorKeepsEnterEscapeAndTabFromTheFormsButtons) {
    auto* sg = new TQVclStringGrid(form);
    sg->SetParent(form);
    sg->SetOptions(sg->Options() + TGridOptions{goEditing, goTabs});
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetBounds(0, 300, 80, 24);
    ok->SetDefault(true);
    auto* cancel = new TButton(form);
    cancel->SetParent(form);
    cancel->SetBounds(100, 300, 80, 24);
    cancel->SetCancel(true);
    struct TPresses {
        Integer N = 0;
        void Hit(TObject*) { ++N; }
    } okPresses, cancelPresses;
    ok->OnClick = TNotifyEvent(&okPresses, &TPresses::Hit);
    cancel->OnClick = TNotifyEvent(&cancelPresses, &TPresses::Hit);
    form->Show();
    sg->SetFocus();
    const struct {
        Word Key;
        Char Ch;
        bool Shown; // the editor after the key
        Integer Col;
    } keys[] = {{VK_RETURN, u'\r', false, 1}, {VK_ESCAPE, Char(27), true, 1}, {VK_TAB, u'\t', false, 2}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Key);
        sg->SetCol(1);
        SendMessage(sg->Handle(), WM_KEYDOWN, VK_F2, 0);
        TQVclInplaceEdit* ed = sg->InplaceEditor();
        ASSERT_TRUE(ed && GetFocus() == ed->Handle());
        SendMessage(ed->Handle(), WM_KEYDOWN, k.Key, 0);
        SendMessage(GetFocus(), WM_CHAR, k.Ch, 0);
        EXPECT_EQ(okPresses.N, 0);
        EXPECT_EQ(cancelPresses.N, 0);
        EXPECT_EQ(ed->Visible(), k.Shown);
        EXPECT_EQ(sg->Col(), k.Col);
        EXPECT_EQ(form->ActiveControl(), sg);
    }
    // Without goTabs, Tab leaves the grid for the next control.
    sg->SetOptions(sg->Options() - TGridOptions{goTabs});
    sg->SetCol(1);
    SendMessage(sg->Handle(), WM_KEYDOWN, VK_F2, 0);
    SendMessage(sg->InplaceEditor()->Handle(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), ok->Handle());
}

TEST_F(GridFixture, ClicksFireOncePerChangeOfCell) {
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    grid->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    Show();
    Click(140, 60);
    EXPECT_EQ(clicks, 1);
    grid->SetRow(3);
    EXPECT_EQ(clicks, 2);
    Key(VK_DOWN);
    EXPECT_EQ(clicks, 3);
}

TEST_F(GridFixture, TheTimerExtendsASelectionPastTheVisibleRows) {
    grid->SetRowCount(40);
    Show();
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(100, 30)); // cell (1, 1)
    EXPECT_EQ(grid->GridState(), gsSelecting);
    const TPoint below = grid->ClientToScreen(TPoint(100, grid->ClientHeight() + 20));
    SetCursorPos(below.X, below.Y);
    const Integer lastVisible = grid->TopRow() + grid->VisibleRowCount() - 1;
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 3}));
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(grid->Selection().Bottom, 5);
    EXPECT_GT(grid->TopRow(), 1); // the anchor went past the last visible row: the grid scrolled
    EXPECT_GE(5, lastVisible);
    SendMessage(grid->Handle(), WM_CANCELMODE, 0, 0);
    EXPECT_EQ(grid->GridState(), gsNormal);
}

// ---- Live bindings -----------------------------------------------------------------------------------------------
namespace {
// A binding that logs what the grid asks of it.
class TRecordingBinding : public TInterfacedObject, public IEditGridLinkObserver, public IPositionLinkObserver {
public:
    std::vector<std::string> Log;
    bool Editing = false, MayEdit = true, FailUpdate = false;
    std::function<Integer()> Current;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    bool GetActive() override { return true; }
    bool IsEditing() override { return Editing; }
    void Update() override {
        Log.push_back("Update");
        if (FailUpdate) throw Exception(u"The value does not fit");
    }
    void Reset() override { Log.push_back("Reset"); }
    bool Edit() override {
        Log.push_back("Edit");
        return MayEdit;
    }
    void Modified() override { Log.push_back("Modified"); }
    bool IsValidChar(Char k) override { return k != u'#'; }
    void SetOnObserverToggle(std::function<void(bool)>) override {}
    void SetOnObserverCurrent(std::function<Integer()> p) override { Current = std::move(p); }
    void PosChanging() override { Log.push_back("PosChanging"); }
    void PosChanged() override { Log.push_back("PosChanged"); }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IObserver, IEditLinkObserver, IEditGridLinkObserver>(
                   static_cast<IEditGridLinkObserver*>(this), iid, obj) ||
               QxFindInterface<IPositionLinkObserver>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }
};
using Log = std::vector<std::string>;
} // namespace

TEST_F(GridFixture, ABoundGridKeepsItsBindingInStep) {
    IPtr<TRecordingBinding> binding(new TRecordingBinding);
    IPtr<IObserver> edit(static_cast<IEditGridLinkObserver*>(binding.get()));
    IPtr<IObserver> position(static_cast<IPositionLinkObserver*>(binding.get()));
    // Without observers the grid asks nobody; it takes only its two links, and one edit binding.
    Key(VK_DOWN);
    EXPECT_FALSE(grid->Observers()->IsObserving(TObserverMapping::EditGridLinkID));
    EXPECT_THROW(grid->Observers()->AddObserver(TObserverMapping::EditLinkID, edit), EObserverException);
    grid->Observers()->AddObserver(TObserverMapping::EditGridLinkID, edit);
    grid->Observers()->AddObserver(TObserverMapping::PositionLinkID, position);
    EXPECT_THROW(grid->Observers()->AddObserver(TObserverMapping::EditGridLinkID, edit), EObserverException);
    ASSERT_TRUE(binding->Current);
    Show();
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    binding->Log.clear();

    // Moving to another row: the edited value is written first, the position link hears around the move.
    binding->Editing = true;
    Key(VK_DOWN);
    EXPECT_EQ(binding->Log, (Log{"Update", "PosChanging", "PosChanged"}));
    binding->Log.clear();
    Key(VK_RIGHT); // same row: no position notes
    EXPECT_EQ(binding->Log, (Log{"Update"}));
    EXPECT_EQ(binding->Current(), grid->Col());
    // A key the application takes moves nothing, and the edited value is still written.
    struct TKeyTaker {
        void Take(TObject*, Word& key, TShiftState) { key = 0; }
    } taker;
    grid->OnKeyDown = TKeyboardEvent(&taker, &TKeyTaker::Take);
    binding->Log.clear();
    const TGridCoord at{grid->Col(), grid->Row()};
    Key(VK_DOWN);
    EXPECT_EQ(binding->Log, (Log{"Update"}));
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), at);
    grid->OnKeyDown = TKeyboardEvent();

    // A value that does not fit: the binding is reset, the error goes on, the grid stays.
    binding->Log.clear();
    binding->FailUpdate = true;
    const Integer row = grid->Row();
    EXPECT_THROW(Key(VK_DOWN), Exception);
    EXPECT_EQ(binding->Log, (Log{"Update", "Reset"}));
    EXPECT_EQ(grid->Row(), row);
    binding->FailUpdate = false;

    // Delete asks to edit and marks the value changed; a refused edit marks nothing.
    binding->Log.clear();
    binding->Editing = false;
    Key(VK_DELETE);
    binding->MayEdit = false;
    Key(VK_DELETE);
    EXPECT_EQ(binding->Log, (Log{"Edit", "Modified", "Edit"}));
    binding->MayEdit = true;

    // Typing in the editor: characters the binding refuses go nowhere, others ask to edit; Escape resets.
    grid->SetEditorMode(true);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
    binding->Log.clear();
    Char k = u'#';
    grid->GridKeyPress(k);
    EXPECT_EQ(k, Char(0));
    k = u'a';
    grid->GridKeyPress(k);
    EXPECT_EQ(k, u'a');
    binding->Editing = true;
    k = 27;
    grid->GridKeyPress(k);
    EXPECT_EQ(k, Char(0));
    EXPECT_EQ(binding->Log, (Log{"Edit", "Modified", "Reset"}));

    // A click on another row writes the value and moves with the position notes (the row above: the one
    // below lies past the client, which ends above the horizontal bar).
    binding->Log.clear();
    const TRect other = grid->CellRect(2, grid->Row() - 1);
    Click(other.Left + 3, other.Top + 3);
    EXPECT_EQ(binding->Log, (Log{"Update", "PosChanging", "PosChanged"}));
    // Leaving the grid writes the value too.
    binding->Log.clear();
    grid->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(binding->Log, (Log{"Update"}));
    // The wheel moves the row and tells the position link where it went.
    binding->Log.clear();
    binding->Editing = false;
    const Integer before = grid->Row();
    grid->DoMouseWheel(0, -120, TPoint());
    EXPECT_EQ(grid->Row(), before + 1);
    grid->DoMouseWheel(0, 120, TPoint());
    EXPECT_EQ(grid->Row(), before);
    EXPECT_EQ(binding->Log, (Log{"PosChanged", "PosChanged"}));
}

// A move whose write-back the application refuses (its OnSetEditText raises) leaves the current cell and the
// selection where they were; the error goes on.
TEST_F(GridFixture, AMoveWhoseTextTheApplicationRefusesStaysOnItsCell) {
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    struct TRefuser {
        bool Refuse = false;
        void Set(TObject*, Integer, Integer, const String&) {
            if (Refuse) throw Exception(u"refused");
        }
    } refuser;
    grid->OnSetEditText = TSetEditEvent(&refuser, &TRefuser::Set);
    Show();
    const struct {
        const char* Name;
        std::function<void()> Move;
    } moves[] = {
        {"Down in the editor", [&] { SendMessage(grid->InplaceEditor()->Handle(), WM_KEYDOWN, VK_DOWN, 0); }},
        {"Row set", [&] { grid->SetRow(3); }},
        {"a click on another cell",
         [&] {
             const TRect r = grid->CellRect(3, 3);
             SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(r.Left + 3, r.Top + 3));
         }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.Name);
        refuser.Refuse = false;
        grid->SetRow(1);
        Key(VK_F2);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'x', 0);
        refuser.Refuse = true;
        EXPECT_THROW(move.Move(), Exception);
        EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
        EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, 0);
    }
}

// A binding is the application's: writing the edited value, starting an edit or hearing of a move may close the
// form with the grid. Whatever the grid was doing ends there, whether the binding then raises or not.
TEST_F(GridFixture, ABindingThatFreesTheGridIsTheLastThingTheGridDoes) {
    struct TFreeingBinding : TRecordingBinding {
        TForm** Form = nullptr;
        bool Raise = false, Position = false; // Position: it is the move that it hears of which frees
        void Free() {
            delete *Form;
            *Form = nullptr;
            if (Raise) throw Exception(u"gone");
        }
        void Update() override {
            if (!Position) Free();
        }
        bool Edit() override {
            if (!Position) Free();
            return true;
        }
        void PosChanging() override {
            if (Position) Free();
        }
    };
    auto Press = [](GridFixture& f) {
        const TRect cell = f.grid->CellRect(3, 3);
        SendMessage(f.grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(cell.Left + 3, cell.Top + 3));
    };
    const struct {
        const char* name;
        bool editing, raise, position;
        TGridOptions options;
        std::function<void(GridFixture&)> act;
    } kCases[] = {
        {"Delete starts an edit", false, false, false, {}, [](GridFixture& f) { f.Key(VK_DELETE); }},
        {"a move writes the value", true, false, false, {}, [](GridFixture& f) { f.Key(VK_DOWN); }},
        {"a move writes the value, which raises", true, true, false, {}, [](GridFixture& f) { f.Key(VK_DOWN); }},
        {"the focus leaves", true, false, false, {}, [](GridFixture& f) { f.grid->Perform(CM_EXIT, 0, 0); }},
        {"a press on another cell while editing", true, false, false, {goEditing}, Press},
        {"a press on another cell", true, false, false, {}, Press},
        {"a press on another cell, which raises", true, true, false, {}, Press},
        {"a move to another row", false, false, true, {}, [](GridFixture& f) { f.Key(VK_DOWN); }},
        {"a press on another row while editing", false, false, true, {goEditing}, Press},
        {"a press on another row", false, false, true, {}, Press},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!form) SetUp();
        IPtr<TFreeingBinding> binding(new TFreeingBinding);
        binding->Form = &form;
        IPtr<IObserver> edit(static_cast<IEditGridLinkObserver*>(binding.get()));
        IPtr<IObserver> position(static_cast<IPositionLinkObserver*>(binding.get()));
        grid->Observers()->AddObserver(TObserverMapping::EditGridLinkID, edit);
        grid->Observers()->AddObserver(TObserverMapping::PositionLinkID, position);
        grid->SetOptions(grid->Options() + c.options);
        Show();
        binding->Editing = c.editing;
        binding->Raise = c.raise;
        binding->Position = c.position;
        try {
            c.act(*this);
        } catch (const Exception&) {
            EXPECT_TRUE(c.raise);
        }
        EXPECT_FALSE(form) << "the binding was not asked";
    }
}

// A press on another cell while the binding refuses the edited value moves nothing: no selection begins, so the
// release neither stretches one onto the pressed cell nor clicks.
TEST_F(GridFixture, APressWhoseValueTheBindingRefusesStartsNoSelection) {
    IPtr<TRecordingBinding> binding(new TRecordingBinding);
    IPtr<IObserver> edit(static_cast<IEditGridLinkObserver*>(binding.get()));
    grid->Observers()->AddObserver(TObserverMapping::EditGridLinkID, edit);
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    grid->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    Show();
    binding->Editing = true;
    binding->FailUpdate = true;
    const TRect cell = grid->CellRect(3, 3);
    EXPECT_THROW(SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(cell.Left + 3, cell.Top + 3)),
                 Exception);
    EXPECT_EQ(binding->Log, (Log{"Update", "Reset"}));
    EXPECT_EQ(grid->GridState(), gsNormal);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(cell.Left + 3, cell.Top + 3));
    EXPECT_EQ((TGridCoord{grid->Col(), grid->Row()}), (TGridCoord{1, 1}));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
    EXPECT_EQ(clicks, 0);
}

// With default drawing the application's handler draws the text: it gets the cell as it shows on the screen,
// one pixel in from each edge, in either reading order; a column too narrow for that is not handed over.
TEST_F(GridFixture, AStringGridHandsItsHandlerTheShrunkCellAsShown) {
    delete grid;
    grid = nullptr;
    SetSysLocaleMiddleEast(true);
    struct TSeen : TObject {
        std::map<Integer, TRect> Rects;
        void Draw(TObject*, Integer ACol, Integer ARow, TRect ARect, TGridDrawState) {
            if (ARow == 1) Rects[ACol] = ARect;
        }
    };
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        auto* sg = new TQVclStringGrid(form);
        sg->SetParent(form);
        sg->SetBiDiMode(mode);
        sg->SetBounds(10, 10, 330, 130);
        sg->SetColCount(4);
        sg->SetColWidths(2, 2);
        sg->SetCells(1, 1, u"text");
        TSeen seen;
        sg->OnDrawCell = TDrawCellEvent(&seen, &TSeen::Draw);
        form->Show();
        ControlPicture(sg);
        EXPECT_EQ(seen.Rects.count(2), 0u) << mode;
        for (Integer c : {0, 1, 3}) {
            const TRect cell = sg->CellRect(c, 1);
            ASSERT_EQ(seen.Rects.count(c), 1u) << mode << " " << c;
            EXPECT_EQ(seen.Rects[c], TRect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1)) << mode << " " << c;
        }
        delete sg;
    }
    SetSysLocaleMiddleEast(false);
}

TEST_F(GridFixture, ARightToLeftGridShowsTheMirrorImageWithTextThatReads) {
    delete grid;
    grid = nullptr;
    SetSysLocaleMiddleEast(true);
    auto makeGrid = [&](Integer top, TBiDiMode mode) {
        auto* sg = new TQVclStringGrid(form);
        sg->SetParent(form);
        sg->SetBiDiMode(mode);
        sg->SetBounds(10, top, 330, 130);
        sg->SetDrawingStyle(gdsClassic);
        for (Integer c = 0; c < 5; ++c) sg->SetCells(c, 0, Format(u"Col %d", {c}));
        for (Integer r = 1; r < 4; ++r) sg->SetCells(0, r, Format(u"Row %d", {r}));
        sg->SetCells(1, 1, u"Účet");
        return sg;
    };
    auto* ltr = makeGrid(10, bdLeftToRight);
    auto* rtl = makeGrid(150, bdRightToLeft);
    form->Show();
    rtl->SetSelection(TGridRect{2, 2, 2, 2});
    ltr->SetSelection(TGridRect{2, 2, 2, 2});
    auto a = ControlPicture(ltr), b = ControlPicture(rtl);
    {
        // The focused grid frames its current cell (drawn plain, not selected), the right-to-left one the
        // mirrored cell: the same dots on all four sides.
        const TRect current = ltr->CellRect(2, 2);
        auto marks = [&](TControl* g, bool mirrored) {
            auto p = ControlPicture(g);
            const TRect m = static_cast<TWinControl*>(g)->NonClientMargins();
            const Integer cw = static_cast<TWinControl*>(g)->ClientWidth();
            Integer n = 0;
            for (Integer y = current.Top; y < current.Bottom; ++y)
                for (Integer x = current.Left; x < current.Right; ++x) {
                    const Integer at = mirrored ? cw - 1 - x : x;
                    n += ColorToRGB(TColor(p->Canvas()->Pixel(at + m.Left, y + m.Top))) != ColorToRGB(clWindow);
                }
            if (mirrored) p->SaveToPNGFile(TempPngInGrid("string_grid_rtl_focus.png"));
            return n;
        };
        rtl->SetFocus();
        const Integer right = marks(rtl, true);
        ltr->SetFocus();
        const Integer left = marks(ltr, false);
        EXPECT_GT(left, 10);
        EXPECT_EQ(right, left);
    }
    b->SaveToPNGFile(TempPngInGrid("string_grid_rtl.png"));
    const TRect nc = rtl->NonClientMargins();
    const Integer w = rtl->ClientWidth();
    auto px = [&](TBitmap* p, Integer x, Integer y) { return ColorToRGB(TColor(p->Canvas()->Pixel(x + nc.Left, y + nc.Top))); };
    // Lines, fixed cells and the selection are the mirror image, row by row, where no text is.
    const TRect second = ltr->CellRect(1, 2); // a row without text in its scrollable cells
    Integer differ = 0;
    for (Integer y = second.Top; y < second.Bottom; ++y)
        for (Integer x = second.Left - 2; x < w; ++x)
            if (px(a.get(), x, y) != px(b.get(), w - 1 - x, y)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(px(b.get(), w - 5, second.Top + 3), ColorToRGB(clBtnFace)); // the fixed column on the right
    EXPECT_EQ(px(b.get(), w - 1 - (ltr->CellRect(2, 2).Left + 3), second.Top + 3), ColorToRGB(clHighlight));
    // The text stands in the mirrored cell, in reading order: its ink is the LTR cell's, not mirrored.
    const TRect cell = ltr->CellRect(1, 1);
    auto ink = [&](TBitmap* p, Integer l, Integer r) {
        Integer n = 0;
        for (Integer y = cell.Top + 1; y < cell.Bottom - 1; ++y)
            for (Integer x = l; x < r; ++x) n += px(p, x, y) != ColorToRGB(clWindow);
        return n;
    };
    const Integer mirroredLeft = w - cell.Right, mirroredRight = w - cell.Left;
    EXPECT_EQ(ink(b.get(), mirroredLeft + 1, mirroredRight - 1), ink(a.get(), cell.Left + 1, cell.Right - 1));
    EXPECT_GT(ink(b.get(), mirroredLeft + 1, mirroredRight - 1), 0);
    // It ends 5 pixels before the mirrored cell's inner right edge (ink there, none in the last 5).
    EXPECT_GT(ink(b.get(), mirroredRight - 1 - 5 - 3, mirroredRight - 1 - 5), 0);
    EXPECT_EQ(ink(b.get(), mirroredRight - 1 - 4, mirroredRight - 1), 0);
    // Clicks find the cells where they show.
    TGridDrawInfo info;
    rtl->ComputeDrawGeometry(info);
    const TGridCoord hit = rtl->CellCoordAtPoint(w - 1 - (cell.Left + 4), cell.Top + 4, info);
    EXPECT_EQ(hit.X, 1);
    EXPECT_EQ(hit.Y, 1);
    SetSysLocaleMiddleEast(false);
}

// The cursor over line borders, and while a line is being sized; the grid's own Cursor elsewhere.
TEST_F(GridFixture, LineBordersShowTheSplitCursors) {
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goRowSizing});
    grid->SetCursor(crCross);
    Show();
    const auto cursorAt = [&](Integer x, Integer y) {
        const TPoint sp = grid->ClientToScreen(TPoint(x, y));
        SetCursorPos(sp.X, sp.Y);
        return MouseCursorOf(grid->Handle(), SendMessage(grid->Handle(), WM_NCHITTEST, 0, AtInGrid(sp.X, sp.Y)));
    };
    const Integer rowBorder = grid->CellRect(0, 1).Bottom;
    const struct {
        Integer X, Y, Cursor;
    } cases[] = {{128, 10, crHSplit}, {10, rowBorder, crVSplit}, {140, 60, crCross}, {60, 10, crCross}};
    for (const auto& c : cases) EXPECT_EQ(cursorAt(c.X, c.Y), c.Cursor) << c.X << "," << c.Y;
    // outside the client area the window's own answer: the grid's cursor
    EXPECT_EQ(MouseCursorOf(grid->Handle(), HTCAPTION), crCross);
    // while sizing, the split cursor follows the mouse anywhere
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(128, 10));
    EXPECT_EQ(cursorAt(300, 200), crHSplit);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(128, 10));
    EXPECT_EQ(cursorAt(300, 200), crCross);
    EXPECT_EQ(grid->Cursor(), crCross);
}

TEST_F(GridFixture, AFailedResizeLeavesTheCountsAndFixedLinesAsTheyWere) {
    struct TRefusing : TObject {
        void Select(TObject*, Integer, Integer, bool&) { throw Exception(u"Riadok sa nedá vybrať"); }
    } refusing;
    grid->SetRowHeights(2, 30);
    grid->SetRow(3);
    grid->OnSelectCell = TSelectCellEvent(&refusing, &TRefusing::Select);
    // The current row must move into the smaller grid; the application refuses the cell with an error.
    EXPECT_THROW(grid->SetRowCount(1), Exception);
    grid->OnSelectCell = TSelectCellEvent();
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->GetRowHeights(2), 30);
    EXPECT_EQ(grid->GetRowHeights(4), grid->DefaultRowHeight());
    // Without the refusal the same call goes through.
    grid->SetRowCount(1);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->FixedRows(), 0);
    EXPECT_EQ(grid->Row(), 0);
}

namespace {
// A grid that frames its selected rows in red.
class TFramingGrid : public TQVclDrawGrid {
    QX_CLASS(TFramingGrid, TQVclDrawGrid)
public:
    using TQVclDrawGrid::TQVclDrawGrid;

protected:
    bool CanDrawFocusFrame() override { return true; }
    TColor GetFocusFrameColor() override { return clRed; }
};
} // namespace

TEST_F(GridFixture, TheRowFrameShowsOnlyWhileItsRowsAreInView) {
    auto* framed = new TFramingGrid(form);
    framed->SetParent(form);
    framed->SetBounds(0, 0, 300, 124);
    framed->SetRowCount(30);
    Show();
    framed->SetRow(2);
    const auto redAlongRow = [&](Integer y) {
        auto picture = ControlPicture(framed);
        Integer red = 0;
        for (Integer x = 0; x < framed->ClientWidth(); ++x)
            if (ColorToRGB(TColor(picture->Canvas()->Pixel(x + 2, y + 2))) == ColorToRGB(clRed)) ++red;
        return red;
    };
    const TRect row = framed->CellRect(1, 2);
    EXPECT_GT(redAlongRow(row.Top - 1), 100) << "the frame above the current row";
    framed->SetTopRow(10); // the current row scrolls out of view
    EXPECT_EQ(redAlongRow(0), 0) << "no frame along the top";
    EXPECT_EQ(redAlongRow(1), 0);
}

TEST_F(GridFixture, AFlatGridHasALineForItsBorderAndNoBorderStyleNone) {
    grid->SetScrollBars(ssNone);
    grid->SetBounds(0, 0, 300, 120);
    Show();
    EXPECT_EQ(grid->ClientWidth(), 296) << "the sunken edge of a 3D grid";
    grid->SetCtl3D(false);
    EXPECT_EQ(grid->ClientWidth(), 298) << "a flat grid's line";
    grid->SetBorderStyle(bsNone);
    EXPECT_EQ(grid->ClientWidth(), 300);
}

TEST_F(GridFixture, OnlyA3DGridRaisesItsClassicFixedCells) {
    grid->SetBorderStyle(bsNone); // the picture is the client area
    grid->SetDrawingStyle(gdsClassic);
    Show();
    const TRect fixedCell = grid->CellRect(2, 0);
    for (const bool ctl3D : {true, false}) {
        grid->SetCtl3D(ctl3D);
        auto b = ControlPicture(grid);
        const TColor top = ColorToRGB(b->Canvas()->Pixel(fixedCell.Left + 5, fixedCell.Top));
        EXPECT_EQ(top, ColorToRGB(ctl3D ? clBtnHighlight : clBtnFace)) << ctl3D;
    }
}

TEST_F(GridFixture, ScrollBarsThatAreNoLongerNeededGoTogether) {
    grid->SetBounds(0, 0, 304, 124); // client 300 x 120 without bars
    grid->SetColCount(3);
    grid->SetColWidths(1, 117); // 65 + 118 + 117: the columns fill the width exactly
    grid->SetColWidths(2, 116);
    grid->SetRowCount(10);
    grid->SetRowHeights(4, 19); // four rows of 25 and one of 20 fill the height exactly
    Show();
    const auto range = [&](Integer bar) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE;
        GetScrollInfo(grid->Handle(), bar, si);
        return si.nMax;
    };
    EXPECT_EQ(range(SB_VERT), 127) << "ten rows do not fit";
    EXPECT_EQ(range(SB_HORZ), 127) << "the vertical bar takes the room the columns need";
    // Without either bar everything fits: both go, although each would be needed beside the other.
    grid->SetRowCount(5);
    EXPECT_EQ(range(SB_VERT), 0);
    EXPECT_EQ(range(SB_HORZ), 0);
    EXPECT_EQ(grid->ClientWidth(), 300);
    EXPECT_EQ(grid->ClientHeight(), 120);
    // One more row needs the vertical bar, and beside it the horizontal one.
    grid->SetRowCount(6);
    EXPECT_EQ(range(SB_VERT), 127);
    EXPECT_EQ(range(SB_HORZ), 127);
    // Narrower columns fit beside the vertical bar: the horizontal bar goes and the vertical one stays.
    grid->SetColWidths(1, 90);
    EXPECT_EQ(range(SB_HORZ), 0);
    EXPECT_EQ(range(SB_VERT), 127);
}

TEST_F(GridFixture, AMouseReleaseWhoseHandlerRaisesStillEndsTheMove) {
    struct TRaising : TObject {
        std::vector<String> Heard;
        void Moved(TObject*, Integer, Integer) { throw Exception(u"Stĺpec sa nedá presunúť"); }
        void Select(TObject*, Integer, Integer, bool&) { throw Exception(u"Bunka sa nedá vybrať"); }
        void OnException(TObject*, Exception* e) { Heard.push_back(e->Message()); }
    } raising;
    SetApplicationOnException(TExceptionEvent(&raising, &TRaising::OnException));
    grid->SetOptions(grid->Options() + TGridOptions{goColMoving, goEditing, goAlwaysShowEditor});
    grid->OnColumnMoved = TMovedEvent(&raising, &TRaising::Moved);
    Show();
    grid->SetEditorMode(true);
    ASSERT_TRUE(grid->EditorMode());
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(80, 10));
    ASSERT_EQ(grid->GridState(), gsColMoving);
    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtInGrid(210, 10));
    const TPoint screen = grid->ClientToScreen(TPoint(210, 10));
    SetCursorPos(screen.X, screen.Y);
    SendMessage(grid->Handle(), WM_TIMER, 1, 0);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(210, 10));
    EXPECT_EQ(raising.Heard, std::vector<String>{u"Stĺpec sa nedá presunúť"});
    EXPECT_EQ(grid->GridState(), gsNormal);
    EXPECT_TRUE(grid->EditorMode()) << "the editor gets back the mode it had before the move";
    EXPECT_FALSE(KillTimer(grid->Handle(), 1)) << "the move's timer was stopped";

    // A selection whose last cell the application refuses with an error: the timer stops too.
    grid->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine});
    raising.Heard.clear();
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInGrid(80, 40));
    ASSERT_EQ(grid->GridState(), gsSelecting);
    grid->OnSelectCell = TSelectCellEvent(&raising, &TRaising::Select);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtInGrid(80, 70));
    grid->OnSelectCell = TSelectCellEvent();
    EXPECT_EQ(raising.Heard, std::vector<String>{u"Bunka sa nedá vybrať"});
    EXPECT_EQ(grid->GridState(), gsNormal);
    EXPECT_FALSE(KillTimer(grid->Handle(), 1)) << "the selection's timer was stopped";
    SetApplicationOnException(TExceptionEvent());
}

// Column widths near the largest integer: their sums are kept within the integer range, so the cells beyond
// a huge column are out of view, not at negative positions, and hit tests, scrolling and painting stay sound.
TEST_F(GridFixture, HugeColumnWidthsGiveNoNegativePositions) {
    constexpr Integer cMax = std::numeric_limits<Integer>::max();
    struct Case {
        const char* Name;
        std::vector<std::pair<Integer, Integer>> Widths; // column, width
        Integer DefaultWidth;
    };
    const Case cases[] = {
        {"a fixed column of the largest width", {{0, cMax}}, 64},
        {"a scrollable column of the largest width", {{1, cMax}}, 64},
        {"widths whose sum passes the largest integer", {{1, 1500000000}, {2, 1500000000}, {3, 1500000000}}, 64},
        {"a default width near the largest integer", {}, cMax - 1},
    };
    grid->SetColCount(6);
    grid->SetRowCount(6);
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        grid->SetDefaultColWidth(c.DefaultWidth);
        for (const auto& [col, width] : c.Widths) grid->SetColWidths(col, width);
        TGridDrawInfo info;
        grid->ComputeDrawGeometry(info);
        EXPECT_GE(info.Horz.FixedBoundary, 0);
        EXPECT_GE(info.Horz.GridBoundary, 0);
        EXPECT_LE(grid->GridWidth(), grid->ClientWidth());
        for (Integer col = 0; col < grid->ColCount(); ++col) {
            const TRect r = grid->CellRect(col, 1);
            EXPECT_GE(r.Left, 0) << col;
            EXPECT_GE(r.Right, 0) << col;
        }
        for (Integer x = 0; x < grid->ClientWidth(); x += 37) EXPECT_GE(grid->MouseCoord(x, 30).X, -1) << x;
        for (Integer col = 1; col < grid->ColCount(); ++col) {
            grid->SetLeftCol(col);
            EXPECT_EQ(grid->LeftCol(), col);
            EXPECT_GE(grid->CellRect(col, 1).Left, 0);
        }
        Key(VK_HOME);
        Key(VK_END);
        grid->Repaint();
        grid->SetLeftCol(1);
    }
    // a single column scrolls by pixels over its whole width, fixed rows and all
    grid->SetColCount(1);
    grid->SetDefaultColWidth(cMax);
    for (Integer fixedWidth : {64, cMax}) {
        grid->SetColCount(2);
        grid->SetFixedCols(1);
        grid->SetColWidths(0, fixedWidth);
        grid->SetFixedCols(0);
        grid->SetColCount(1);
        for (const Integer code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM}) {
            SendMessage(grid->Handle(), WM_HSCROLL, code, 0);
            EXPECT_GE(grid->ColOffset(), 0) << code;
            grid->Repaint();
        }
        EXPECT_GE(grid->CellRect(0, 1).Right, 0);
    }
}
