// The library's string grid: click-sort with the detected type and several levels, the current row kept,
// proportional resizing, rows inserted and deleted, and its picture; the scrolling style hook's guarded bars,
// corner colour, trace and thumb drag.
#include <filesystem>
#include <map>
#include <memory>

#include "FreeingAtFiring.h"
#include "StyledControls.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "controls/uQCLStringGrid.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "system/uLogs.h"

namespace {

// The template takes its base as a parameter so that the same form, grid and four rows of data
// serve both the plain tests and the styled ones. TEST_F needs a single identifier for its
// fixture, which the two aliases below provide.
template <class Base> class GridFixtureOf : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // FormatSettings is global, so the old value is kept for TearDown. The dates and the
        // thousand separator in the cells are read under the Slovak settings, whatever the machine
        // uses.
        fSaved = FormatSettings;
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        InitializeQCLStringGrid();
        Form = new TForm();
        Form->SetBounds(0, 0, 420, 260);
        Form->SetColor(clWhite);
        Form->Show();
        Grid = new TQCLStringGrid(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, 400, 220);
        Grid->SetColCount(4);
        Grid->SetRowCount(5);
        Grid->SetFixedCols(1);
        Grid->SetFixedRows(1);
        const char16_t* captions[] = {u"", u"Meno", u"Suma", u"Dátum"};
        for (Integer c = 0; c < 4; ++c) {
            TQCLColumnOptions* o = Grid->ColumnsOptions()->GetColumnOptions(c);
            o->SetCaption(captions[c]);
            // Column 0 stays out of click sorting. It holds each row's original number, so after a
            // sort Column(0) spells the new order of the rows.
            o->SetEnableSort(c > 0);
        }
        // The separator comes from the settings in force, not from a literal, so that the text
        // still counts as a number when the sort detects the column's type.
        const String thousand = String(u"1") + FormatSettings.ThousandSeparator + u"000";
        SetRow(1, {u"1", u"Cyril", thousand, u"03.01.2024"});
        // Rows 2 and 4 tie on purpose twice: on the name when case is ignored, and on the sum 25.
        // Ties show whether a sort keeps the earlier order.
        SetRow(2, {u"2", u"adam", u"25", u"01.02.2023"});
        SetRow(3, {u"3", u"Bohuš", u"3", u"15.06.2024"});
        SetRow(4, {u"4", u"Adam", u"25", u"01.01.2020"});
        Grid->SetClickSort(true);
        Grid->SetFocus();
    }
    void TearDown() override {
        // The form owns the grid, so this frees both. It comes before the finalizing call so that
        // no grid is left when the class support is taken down.
        delete Form;
        FinalizeQCLStringGrid();
        FormatSettings = fSaved;
        Base::TearDown();
    }
    void SetRow(Integer ARow, std::initializer_list<String> ACells) {
        Integer c = 0;
        for (const String& s : ACells) Grid->SetCells(c++, ARow, s);
    }
    // Joins the data rows only, starting below the fixed row. Right after SetUp, Column(0) is
    // "1,2,3,4". An empty cell adds nothing between its commas, so an empty last row shows as a
    // trailing comma.
    String Column(Integer ACol) {
        String s;
        for (Integer r = 1; r < Grid->RowCount(); ++r) s += (r > 1 ? u"," : u"") + Grid->GetCells(ACol, r);
        return s;
    }
    // Sends a press and a release to the middle of the header cell, with y in the high word and x
    // in the low word. The column must be in view, since the point is taken from its cell
    // rectangle.
    void ClickHeader(Integer ACol) {
        const TRect r = Grid->CellRect(ACol, 0);
        const LPARAM at = LPARAM(((r.Top + r.Height() / 2) << 16) | (r.Left + r.Width() / 2));
        SendMessage(Grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(Grid->Handle(), WM_LBUTTONUP, 0, at);
    }
    TFormatSettings fSaved;
    TForm* Form = nullptr;
    TQCLStringGrid* Grid = nullptr;
};

using StringGrid = GridFixtureOf<ControlsFixture>;
using StyledStringGrid = GridFixtureOf<StyledFixture>;

} // namespace

TEST_F(StringGrid, AHeaderClickSortsByTheColumnWithItsDetectedTypeAndAgainDescending) {
    struct Case {
        Integer Col;
        const char16_t* Ascending;
        const char16_t* Descending;
        TQCLStringGridSortType Type;
    };
    // The descending order is not the ascending one reversed: rows 2 and 4 both hold 25 and keep
    // their order, so "3,2,4,1" turns into "1,2,4,3". Each case starts from the row order the case
    // before it left.
    const Case cases[] = {
        {2, u"3,2,4,1", u"1,2,4,3", gsNumeric},  // three, twenty-five (twice, kept in order), one thousand
        {3, u"4,2,1,3", u"3,1,2,4", gsDateTime}, // by date, not by text
        {1, u"", u"", gsString},                 // case-insensitive: adam and Adam equal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Col);
        ClickHeader(c.Col);
        EXPECT_EQ(Grid->ColumnsOptions()->GetColumnOptions(c.Col)->SortType(), c.Type);
        // OrderSorted is the level of the column in the sort, counted from 0. A click makes its
        // column the first level.
        EXPECT_EQ(Grid->ColumnsOptions()->GetColumnOptions(c.Col)->OrderSorted(), 0);
        if (c.Type != gsString) EXPECT_EQ(Column(0), c.Ascending);
        else {
            EXPECT_EQ(AnsiUpperCase(Column(1)), u"ADAM,ADAM,BOHUŠ,CYRIL");
            // The first four characters are the numbers of the two tied rows with their commas,
            // either "2,4," or "4,2,". Only the part after them is fixed.
            EXPECT_EQ(Column(0).substr(4), u"3,1");
        }
        ClickHeader(c.Col);
        EXPECT_EQ(Grid->ColumnsOptions()->GetColumnOptions(c.Col)->SortDirection(), sdDescending);
        if (c.Type != gsString) {
            EXPECT_EQ(Column(0), c.Descending);
        }
        // The next column's click sorts by it alone, ascending.
        Grid->ColumnsOptions()->GetColumnOptions(c.Col)->SetSortDirection(sdAscending);
    }
    // The last click was on column 1, so the two columns sorted earlier must have lost their
    // level; -1 means a column takes no part.
    for (Integer c = 2; c < 4; ++c) EXPECT_EQ(Grid->ColumnsOptions()->GetColumnOptions(c)->OrderSorted(), -1);
}

TEST_F(StringGrid, AnEmptyCellMakesANumberColumnTextAndLevelsDecideTies) {
    // One empty cell is enough: the other three rows of the column still hold numbers, yet the
    // whole column is detected as text.
    Grid->SetCells(2, 3, u"");
    EXPECT_EQ(Grid->DetectSortType(2), gsString);
    EXPECT_EQ(Grid->DetectSortType(0), gsNumeric);
    // Name first (adam = Adam), then the date descending.
    Grid->ColumnsOptions()->ClearOrderSort();
    Grid->ColumnsOptions()->GetColumnOptions(1)->SetOrderSorted(0);
    TQCLColumnOptions* date = Grid->ColumnsOptions()->GetColumnOptions(3);
    date->SetOrderSorted(1);
    date->SetSortDirection(sdDescending);
    Grid->SortByOptions();
    // Only rows 2 and 4 tie on the name, so only they depend on the second level. Row 2 is from
    // 2023 and row 4 from 2020: descending puts 2 first, ascending puts 4 first.
    EXPECT_EQ(Column(0), u"2,4,3,1");
    date->SetSortDirection(sdAscending);
    Grid->SortByOptions();
    EXPECT_EQ(Column(0), u"4,2,3,1");
}

TEST_F(StringGrid, SortingVisitsTheColumnsThatHaveOptionsAndMakesNoneForOthers) {
    Grid->ColumnsOptions()->ClearOrderSort();
    // Asking for the options of a column creates them, even far beyond the grid's four columns.
    // With the four from SetUp that makes five, and the sort must not add any for the columns in
    // between.
    TQCLColumnOptions* far = Grid->ColumnsOptions()->GetColumnOptions(500);
    far->SetOrderSorted(1);
    Grid->ColumnsOptions()->GetColumnOptions(1)->SetOrderSorted(0);
    Grid->SortByOptions();
    EXPECT_EQ(Grid->ColumnsOptions()->Count(), 5);
    EXPECT_EQ(far->SortType(), gsString); // its type was detected: it was visited
    // Column 500 has no text in any row, so as second level it decides nothing and the tied rows 2
    // and 4 stay in their earlier order.
    EXPECT_EQ(Column(0), u"2,4,3,1");
}

TEST_F(StringGrid, SortingKeepsTheCurrentRowAndDoesNothingWithoutTwoRowsOrWhileEditing) {
    // The arguments are column and row. Sorting by name moves Cyril from row 1 to the bottom, and
    // the current row has to go there with him.
    Grid->MoveTo(2, 1); // Cyril
    ClickHeader(1);
    EXPECT_EQ(Grid->GetCells(1, Grid->Row()), u"Cyril");
    EXPECT_EQ(Grid->SelRow()->Strings(1), u"Cyril");

    // The order here is "2,4,3,1" from the name sort. Sorting by column 2 would make it "3,2,4,1",
    // so an unchanged string proves that the click was ignored while editing.
    const String before = Column(0);
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
    Grid->SetEditorMode(true);
    ClickHeader(2);
    EXPECT_EQ(Column(0), before);
    Grid->SetEditorMode(false);

    // Two rows are the fixed one and a single data row. That row is adam, whom the name sort had
    // put first.
    Grid->SetRowCount(2);
    ClickHeader(2);
    EXPECT_EQ(Grid->GetCells(1, 1), u"adam");
}

TEST_F(StringGrid, RowsAreInsertedAndDeleted) {
    TStringList cells;
    cells.Add(u"9");
    cells.Add(u"Nový");
    // The list holds two texts for four columns, filling columns 0 and 1. The new row takes index
    // 2 and pushes adam and those below him down.
    Grid->InsertRow(2, &cells);
    EXPECT_EQ(Grid->RowCount(), 6);
    EXPECT_EQ(Column(1), u"Cyril,Nový,adam,Bohuš,Adam");
    // An index of -1 appends. With seven rows the new one has index 6, and without a list its
    // cells are empty.
    Grid->InsertRow(-1, nullptr);
    EXPECT_EQ(Grid->RowCount(), 7);
    EXPECT_EQ(Grid->GetCells(1, 6), u"");
    Grid->InsertRow(1, nullptr);
    EXPECT_EQ(Column(1), u",Cyril,Nový,adam,Bohuš,Adam,");
    // RowCount is one past the last valid index, so nothing is deleted and the count stays at 8.
    Grid->DeleteRow(Grid->RowCount());
    EXPECT_EQ(Grid->RowCount(), 8);
    Grid->DeleteRow(1);
    // The indexes have already shifted: after row 1 is gone, Cyril is row 1 and Nový is row 2, so
    // this call removes Nový.
    Grid->DeleteRow(2);
    EXPECT_EQ(Column(1), u"Cyril,adam,Bohuš,Adam,");
}

TEST_F(StringGrid, CellObjectsGoWithTheirRowsThroughSortingInsertingAndDeleting) {
    // Each data row carries its own object in two columns; the object must name the row's text.
    std::vector<std::unique_ptr<TObject>> owned;
    // The map leads from an object found in a cell back to the name its row had at the start. The
    // vector keeps the objects alive for the whole test.
    std::map<TObject*, String> nameOf;
    for (Integer r = 1; r < Grid->RowCount(); ++r) {
        owned.push_back(std::make_unique<TObject>());
        nameOf[owned.back().get()] = Grid->GetCells(1, r);
        Grid->SetObjects(1, r, owned.back().get());
        Grid->SetObjects(3, r, owned.back().get());
    }
    // Columns 1 and 3 must hold the same object, which shows that a whole row moved and not single
    // cells. A row without an object passes only if its name is empty, as in an inserted row. An
    // unknown pointer would yield an empty name from the map and fail beside a named row.
    auto rowsKeepTheirObjects = [&]() {
        for (Integer r = 1; r < Grid->RowCount(); ++r) {
            TObject* o = Grid->GetObjects(1, r);
            EXPECT_EQ(Grid->GetObjects(3, r), o) << r;
            if (o) EXPECT_EQ(nameOf[o], Grid->GetCells(1, r)) << r;
            else EXPECT_EQ(Grid->GetCells(1, r), u"") << r;
        }
    };
    ClickHeader(2);
    EXPECT_EQ(Column(0), u"3,2,4,1");
    rowsKeepTheirObjects();
    ClickHeader(3);
    rowsKeepTheirObjects();
    Grid->InsertRow(2, nullptr);
    EXPECT_EQ(Grid->GetObjects(1, 2), nullptr);
    rowsKeepTheirObjects();
    Grid->DeleteRow(1);
    rowsKeepTheirObjects();
    // the row that left the bottom leaves no object behind when the grid grows again
    Grid->SetRowCount(Grid->RowCount() + 1);
    EXPECT_EQ(Grid->GetObjects(1, Grid->RowCount() - 1), nullptr);
}

TEST_F(StringGrid, ResizableColumnsShareTheWidthInProportion) {
    Grid->SetColWidths(0, 20);
    Grid->SetColWidths(1, 100);
    Grid->SetColWidths(2, 50);
    Grid->SetColWidths(3, 50);
    Grid->SetResizeCol(true);
    // Without a resizable column nothing changes.
    Grid->SetWidth(300);
    EXPECT_EQ(Grid->GetColWidths(1), 100);
    Grid->ColumnsOptions()->GetColumnOptions(1)->SetEnableResize(true);
    Grid->ColumnsOptions()->GetColumnOptions(2)->SetEnableResize(true);
    Grid->ColumnsOptions()->GetColumnOptions(2)->SetMinResize(60);
    Grid->SetWidth(400);
    // W = 400 - 4 - 20 - 50 = 326; (326 - 4) / 150 x 100 = 214.67, x 50 = 107.33
    EXPECT_EQ(Grid->GetColWidths(1), 215);
    EXPECT_EQ(Grid->GetColWidths(2), 107);
    // Column 3 was not made resizable, so its 50 pixels are taken off before the sharing and are
    // not scaled.
    EXPECT_EQ(Grid->GetColWidths(3), 50);
    Grid->SetWidth(130);
    // By the same sum, 130 - 4 - 20 - 50 - 4 leaves 52 pixels for both columns. Any share of that
    // is below the minimum of 60, so the minimum stands.
    EXPECT_EQ(Grid->GetColWidths(2), 60);
}

// Each new width shares the columns anew and tells the view moved: that handler may free the grid, or its form, at
// any of its firings; the sharing goes no further into what was freed.
TEST_F(StringGrid, ATopLeftHandlerMayFreeTheGridOrItsFormWhileTheColumnsShareANewWidth) {
    // Builds a fresh form and grid for each run, since a run may have freed the last ones. Form
    // must be null or still alive here; deleting null does nothing.
    const auto make = [&] {
        delete Form;
        Form = new TForm();
        Form->SetBounds(0, 0, 620, 300);
        Form->Show();
        Grid = new TQCLStringGrid(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, 400, 220);
        Grid->SetColCount(4);
        Grid->SetResizeCol(true);
        for (Integer c = 1; c < 4; ++c) Grid->ColumnsOptions()->GetColumnOptions(c)->SetEnableResize(true);
    };
    // The actions capture by reference, so each works on the grid that make built last and not on
    // the one from SetUp.
    FreeAtEachFiring<TNotifyEvent>(
        {{"narrower", [&] { Grid->SetWidth(300); }},
         {"wider", [&] { Grid->SetWidth(560); }},
         {"narrower and lower", [&] { Grid->SetBounds(0, 0, 250, 120); }}},
        make, Grid, Form, [](TQCLStringGrid* AGrid, TNotifyEvent AEvent) { AGrid->OnTopLeftChanged = AEvent; });
}

TEST_F(StyledStringGrid, TheSortedGridPaintsItsHeaderAndRowsInTheNamedColours) {
    Styles->Colors[u"zcl_SortingColumnTitleBack"] = 0x00F0D0A0;
    Styles->Colors[u"zcl_SortingColumnTitleFont"] = 0x00400000;
    Styles->Colors[u"zcl_BlankColor"] = 0x00F8F8F8;
    Styles->Colors[u"zcl_StyleFontColor"] = 0x00202020;
    Styles->Colors[u"zcl_GridFixedColor"] = 0x00F8F8F8;
    Styles->Colors[u"zcl_GridLineColor"] = 0x00D0D0D0;
    Styles->Colors[u"zcl_InactiveRecordHavingFocusBack"] = 0x00FFFFFF;
    Styles->Colors[u"zcl_ActiveRecordHavingFocusBack"] = 0x00FFE0C0;
    Styles->Colors[u"zcl_ActiveRecordHavingFocusFont"] = 0x00000000;
    Styles->Colors[u"zcl_ActiveFrameAroundRecordHavingFocus"] = 0x00C08040;
    // With row selection the whole row takes the active colour, so it can be read in column 2
    // although the current cell was set in column 1.
    Grid->SetOptions(Grid->Options() + TGridOptions{goRowSelect});
    Grid->MoveTo(1, 2);
    ClickHeader(2);
    std::unique_ptr<TBitmap> pic = ControlPicture(Grid);
    const TRect sortedHead = Grid->CellRect(2, 0), otherHead = Grid->CellRect(1, 0);
    // Each role has a colour of its own, so one pixel tells which was used. The points lie three
    // pixels inside the cell to miss the lines at its edge.
    EXPECT_EQ(PixelOf(pic.get(), sortedHead.Left + 3, sortedHead.Top + 3), TColor(0x00F0D0A0));
    EXPECT_EQ(PixelOf(pic.get(), otherHead.Left + 3, otherHead.Top + 3), TColor(0x00F8F8F8));
    const TRect current = Grid->CellRect(2, Grid->Row());
    EXPECT_EQ(PixelOf(pic.get(), current.Right - 3, current.Top + 3), TColor(0x00FFE0C0));
    const auto file = ControlsFixture::TempDir() / "sorted_string_grid.png";
    SaveControlPicture(Form, FromUtf8(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
}

namespace {
class TProbeHook : public TQCLScrollingStyleHook {
public:
    using TQCLScrollingStyleHook::TQCLScrollingStyleHook;
};
} // namespace

TEST_F(StyledStringGrid, TheScrollingHookGuardsItsBarsColoursTheCornerAndScrollsOnceAfterADrag) {
    Styles->Colors[u"zcl_ScrollBarBetweenColor"] = 0x000000FF;
    // Sixty rows and twenty columns overflow the 400 by 220 grid both ways, so both bars and the
    // corner between them exist.
    Grid->SetRowCount(60);
    Grid->SetColCount(20);
    TProbeHook hook(Grid);
    // Without an active trace log the message counter stays.
    TMessage none{WM_NULL, {}, 0, 0, 0};
    hook.WndProc(none);
    EXPECT_EQ(hook.NumberMessage(), 0);
    ASSERT_FALSE(hook.VertScrollRect().IsEmpty());
    ASSERT_FALSE(hook.HorzScrollRect().IsEmpty());
    const TRect corner = hook.CornerRect();
    EXPECT_EQ(corner.Width(), TScrollingStyleHook::cScrollBarSize);
    // The grid's own hook (registered for the class) paints the corner into the picture.
    std::unique_ptr<TBitmap> pic = ControlPicture(Grid);
    EXPECT_EQ(PixelOf(pic.get(), corner.Left + 2, corner.Top + 2), TColor(0x000000FF));

    // Degenerate rectangles skip the painting, as do missing device contexts.
    EXPECT_FALSE(TQCLScrollingStyleHook::ValidRect(TRect(0, 0, -1, 5)));
    // The limit for a side is inclusive: 0x100001 is refused and 0x100000 accepted. The next check
    // also shows that a height of 0 is valid, unlike a negative side.
    EXPECT_FALSE(TQCLScrollingStyleHook::ValidRect(TRect(0, 0, 0x100001, 5)));
    EXPECT_TRUE(TQCLScrollingStyleHook::ValidRect(TRect(0, 0, 0x100000, 0)));
    hook.DrawHorzScroll(0);

    // While the vertical thumb is dragged, thumb messages stop at the hook; the release scrolls once.
    hook.VertSliderState = tsThumbBtnVertPressed;
    SCROLLINFO si;
    // With SIF_POS alone only the thumb position changes; the range and page of the bar stay as
    // the grid set them.
    si.fMask = SIF_POS;
    si.nPos = 30;
    SetScrollInfo(Grid->Handle(), SB_VERT, si, false);
    const Integer top = Grid->TopRow();
    TMessage track{WM_VSCROLL, {}, WPARAM(SB_THUMBTRACK) | (WPARAM(30) << 16), 0, 0};
    hook.Handled = false;
    hook.WndProc(track);
    EXPECT_TRUE(hook.Handled);
    EXPECT_EQ(Grid->TopRow(), top);
    TMessage up{WM_LBUTTONUP, {}, 0, 0, 0};
    hook.WndProc(up);
    // The state returns to normal before the queue is run, because thumb messages stop at the hook
    // while the thumb counts as pressed.
    hook.VertSliderState = tsThumbBtnVertNormal;
    ProcessMessages();
    EXPECT_GT(Grid->TopRow(), top);
}

TEST_F(StringGrid, AHeaderTextKeepsClearOfTheSortMarkersBox) {
    struct TRight : TObject {
        void Align(TObject*, Integer, Integer, TQVclAlignHoriz& AAlign) { AAlign = ahRight; }
    } right;
    Grid->OnAlignHoriz = TQCLAlignHorizEvent(&right, &TRight::Align);
    ClickHeader(2); // one sorted column with its marker, one unsorted beside it
    // the last 10 pixels of each header look the same with a long caption as with none
    auto markerBoxes = [&](const String& ACaption) {
        for (Integer c : {1, 2}) Grid->ColumnsOptions()->GetColumnOptions(c)->SetCaption(ACaption);
        std::unique_ptr<TBitmap> pic = ControlPicture(Grid);
        std::vector<TColor> pixels;
        for (Integer c : {1, 2}) {
            const TRect r = Grid->CellRect(c, 0);
            // The box is the nine pixel columns from Right - 10 to Right - 2. Two rows at the top
            // and bottom and the last column are left out, where the cell's edge lies.
            for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y)
                for (Integer x = r.Right - 10; x < r.Right - 1; ++x) pixels.push_back(PixelOf(pic.get(), x, y));
        }
        return pixels;
    };
    EXPECT_EQ(markerBoxes(u"Meno a priezvisko zákazníka"), markerBoxes(String()));
    // The handler's object is local to this test while the grid lives until TearDown, so the event
    // is cleared before the object goes away.
    Grid->OnAlignHoriz = TQCLAlignHorizEvent();
}
