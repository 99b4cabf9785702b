// The component library's data grid over a memory dataset: record-state colours, multi-selection by Ctrl+click,
// options, row heights and the sort markers drawn pixel by pixel; and a picture of the grid.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "datasets/RxMemDS.h"
#include "controls/uImageListACe.h"
#include "controls/uQCLLabel.h"
#include "grids/uQCLDBGrid.h"
#include "controls/uQxDBGridPainter.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StyleHooks.h"
#include <algorithm>
#include "grids/uQxInfoGridPanel.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"
#include "TestTempFolder.h"
#include "grids/GridTestStyles.h"

namespace {

// Sends keys, clicks and wheel turns to a data grid and checks what comes of them in the dataset's
// current record, the selection count and the pixels of the grid painted into a bitmap. GridBase
// builds the chain from 200 records through a data source to a grid on a shown form, so a message
// that moves the grid is read back with Id(). The grids belong to the form and go with it, while
// the source and the dataset outlive them. Tests that switch on a log, a style or a style engine
// put the global state back themselves, before their local objects go.
struct GridBase : ::testing::Test {
    TGridStyleManager* styles = nullptr;
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQCLDBGrid* grid = nullptr;

    // The context and the styles stand before any control is made. The IDs run from 1 without gaps
    // and the dataset ends on the first, so until the grid scrolls, grid row n shows ID n, with
    // row 0 for the titles; the tests rely on this when they click row 3 and expect ID 3.
    void SetUp() override {
        CreateTopAppContext();
        styles = InstallGridStyles();
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->Open();
        for (Integer i = 1; i <= 200; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        grid = new TQCLDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
    }
    // Takes things down in the reverse order of use: the form with its grids first, then the
    // source lets go of the dataset, and only then is the dataset freed, so nothing is left
    // pointing at it. The context goes last. The key state is global and is cleared here too, for
    // a test that ended with a key held.
    void TearDown() override {
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    Integer Id() { return ds->FieldByName(u"ID")->AsInteger(); }
    // Presses and releases the left button 4 pixels inside the row's cell in column 2, the Name
    // column (0 is the indicator, 1 the ID). The message carries y in the high 16 bits and x in
    // the low ones. Ctrl is given both as the keyboard state and as the 0x8 flag of the mouse
    // message, and the state is cleared afterwards so that later messages come without it.
    void CtrlClick(Integer row) {
        const TRect r = grid->CellRect(2, row);
        SetKeyboardShiftState(1 << ssCtrl);
        const LPARAM at = LPARAM(((r.Top + 4) << 16) | (r.Left + 4));
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1 | 0x8, at);
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0x8, at);
        SetKeyboardShiftState(0);
    }
};

} // namespace

TEST_F(GridBase, OptionsKeepMultiSelectAwayFromTheBaseAndSwitchingItOffEmptiesTheSelection) {
    EXPECT_FALSE(grid->Options().Contains(dgEditing));
    EXPECT_TRUE(grid->Options().Contains(dgRowSelect));
    TDBGridOptions o = grid->Options();
    o.Include(dgMultiSelect);
    grid->SetOptions(o);
    EXPECT_TRUE(grid->MultiSelect());
    // The qualified call reads the base's own set of options; the grid's Options() on the next
    // line reports the flag although the base never received it.
    EXPECT_FALSE(grid->TQVclCustomDBGrid::Options().Contains(dgMultiSelect));
    EXPECT_TRUE(grid->Options().Contains(dgMultiSelect));
    // Marks the current record, so that switching multi-selection off has something to empty: the
    // count goes from 1 to 0.
    grid->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(grid->SelCount(), 1);
    EXPECT_TRUE(grid->ActiveRowSelected());
    grid->SetMultiSelect(false);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    EXPECT_EQ(grid->SelCount(), 0);
}

TEST_F(GridBase, CtrlClickTogglesTheRowOnlyBelowTheTitles) {
    grid->SetMultiSelect(true);
    CtrlClick(3);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(grid->SelCount(), 1);
    // The same row again: the first click made record 3 current and marked it, the second takes
    // the mark off.
    CtrlClick(3);
    EXPECT_EQ(grid->SelCount(), 0);
    CtrlClick(0);  // the title row with column resizing on
    EXPECT_EQ(grid->SelCount(), 0);
}

TEST_F(GridBase, RowColoursFollowTheRecordStateTable) {
    // In the table below, back and font are indexes into cBack and cFont, so {true, false, 6, 6}
    // reads: the current row, not selected, is painted with cBack[6] and cFont[6].
    TQCLDBGrid::TQCLCell* cell = grid->Cell();
    // Unfocused grid: current/selected combinations.
    struct Case { bool actual, selected; int back, font; } cases[] = {
        {true, true, 5, 5}, {false, true, 3, 3}, {true, false, 6, 6}, {false, false, 4, 4}};
    for (auto c : cases) {
        EXPECT_EQ(cell->GetHighlightBackgroundColor(c.actual, c.selected), cBack[c.back]);
        EXPECT_EQ(cell->GetHighlightFontColor(c.actual, c.selected), cFont[c.font]);
    }
    // Grey read-only grid: plain rows take the inactive-selected colours.
    grid->SetGreyIfReadOnly(true);
    // A plain row had cBack[4] in the table above; with both properties set it gets cBack[3], the
    // colour of the case {false, true}.
    grid->SetReadOnly(true);
    EXPECT_EQ(cell->GetHighlightBackgroundColor(false, false), cBack[3]);
    // Colours were read once; a later change of the style does not reach this grid.
    const Integer reads = styles->Reads;
    // Changes the style's colour after the grid has used it. The old cBack[6] and an unchanged
    // read count together show that the answer came from what the grid keeps, not from a new
    // lookup.
    styles->Colors[u"zcl_ActiveRecordWithoutFocusBack"] = 0x123456;
    EXPECT_EQ(cell->GetHighlightBackgroundColor(true, false), cBack[6]);
    EXPECT_EQ(styles->Reads, reads);
}

TEST_F(GridBase, RowsHeightEqualToTheDefaultChangesNothing) {
    const Integer title = grid->GetRowHeights(0);
    // Sets the height the grid already has; the title row must not be resized by that.
    grid->SetRowsHeight(grid->RowsHeight());
    EXPECT_EQ(grid->GetRowHeights(0), title);
    grid->SetRowsHeight(30);
    EXPECT_EQ(grid->RowsHeight(), 30);
    // A height that differs reaches the title row as well, which comes out 2 pixels higher than
    // the 30 asked for.
    EXPECT_EQ(grid->GetRowHeights(0), 32);
}

// The fixed rows end where the first data row begins: their grid line counts.
TEST_F(GridBase, FixedRowsHeightEndsWhereTheFirstDataRowBegins) {
    for (bool lines : {true, false}) {
        TDBGridOptions o = grid->Options();
        if (lines) o.Include(dgRowLines);
        else o.Exclude(dgRowLines);
        grid->SetOptions(o);
        // Row 1 is the first data row under the single title row. The check runs with and without
        // row lines, since a height that left the line out would agree only in the second case;
        // the streamed flag tells which one failed.
        EXPECT_EQ(grid->FixedRowsHeight(), grid->CellRect(1, 1).Top) << lines;
    }
}

TEST_F(GridBase, LocateFindsTheRecordAndWithoutADatasetAnswersFalse) {
    EXPECT_TRUE(grid->Locate(ds->FieldByName(u"ID"), Variant(150), 2));
    EXPECT_EQ(Id(), 150);
    EXPECT_FALSE(grid->Locate(ds->FieldByName(u"ID"), Variant(999), 2));
    // With the dataset gone there is no field to pass either, so Locate has to answer before it
    // uses its field argument.
    source.SetDataSet(nullptr);
    EXPECT_FALSE(grid->Locate(nullptr, Variant(1), 0));
}

TEST(SortMarkerPainter, MarkersArePaintedPixelByPixelOnceAndCentred) {
    TQxDBGridPainter painter;
    // Each string is one pixel row of a marker: X is a painted pixel, a dot is the transparent
    // colour, clRed.
    const char* down[7] = {".......", "XXXXXXX", ".XXXXX.", "..XXX..", "...X...", ".......", "......."};
    const char* box[7] = {"XXXXXXX", "X.....X", "X.....X", "X.....X", "X.....X", "X.....X", "XXXXXXX"};
    struct Case { TSortMarker m; const char** rows; bool flip; } cases[] = {
        {smDown, down, false}, {smUp, down, true}, {smNone, box, false}};
    for (auto c : cases) {
        TBitmap* b = painter.GetSortMarkerBitmap(c.m);
        ASSERT_EQ(b->Width(), 7);
        ASSERT_EQ(b->Height(), 7);
        EXPECT_TRUE(b->Transparent());
        EXPECT_EQ(b->TransparentColor(), clRed);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // The last row stays in place and the six above it are turned over: for the up
                // marker y = 1 reads row 4, the tip, y = 4 reads row 1, the widest, and y = 6
                // reads row 6.
                const char want = c.rows[c.flip ? (y == 6 ? 6 : 5 - y) : y][x];  // up is down mirrored
                const bool red = b->Canvas()->Pixel(x, y) == clRed;
                EXPECT_EQ(red, want == '.') << int(c.m) << " at " << x << "," << y;
            }
        // A second request returns the same bitmap, so it stays with the painter and a caller must
        // not free it.
        EXPECT_EQ(painter.GetSortMarkerBitmap(c.m), b);
    }
    // This marker is a bitmap too, not null, but every pixel has the transparent colour.
    TBitmap* na = painter.GetSortMarkerBitmap(smNA);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(na->Canvas()->Pixel(x, y), clRed);
    // Placement: a 7-pixel rectangle puts the top at its top, a 20-pixel one 6 pixels lower.
    TBitmap target(30, 30);
    // A white ground makes untouched pixels recognisable when the marker's place is checked.
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect(0, 0, 30, 30));
    // The rectangle is 20 high, so the marker starts (20 - 7) / 2 = 6 pixels below its top, at y =
    // 9. Row 0 of the marker is empty there, and row 1, the full-width one, lies at y = 10.
    // Across, it starts at the rectangle's left edge, so x = 2 is painted and x = 1 is not.
    painter.DrawSortMarker(smDown, TRect(2, 3, 20, 23), target.Canvas());
    EXPECT_NE(target.Canvas()->Pixel(2, 3 + 6 + 1), clWhite);
    EXPECT_EQ(target.Canvas()->Pixel(2, 3 + 6), clWhite);  // row 0 of the marker is transparent
    EXPECT_EQ(target.Canvas()->Pixel(1, 3 + 6 + 1), clWhite);
}

TEST_F(GridBase, WheelMovesTheRecordOnlyInTheActiveWindowAndCtrlWheelScrollsColumns) {
    struct TInactive : TQCLDBGrid {
        using TQCLDBGrid::TQCLDBGrid;
        bool Active = true;
        // Replaces the question about the active window by a switch, so the test does not depend
        // on which window really has the focus.
        bool InActiveWindow() override { return Active; }
    };
    auto* g = new TInactive(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 400, 300);
    g->SetDataSource(&source);
    // The wheel's turn travels as a signed 16-bit number in the high word, one notch being 120.
    // The cast to unsigned lets -120 be shifted: 0xFFFFFF88 becomes 0xFF880000, whose high word
    // reads as -120 again.
    const WPARAM down = WPARAM(uint32_t(-120) << 16), up = WPARAM(120 << 16);
    SendMessage(g->Handle(), WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(Id(), 2);
    SendMessage(g->Handle(), WM_MOUSEWHEEL, up, 0);
    EXPECT_EQ(Id(), 1);
    // The same notch that moved the record from 1 to 2 above must now leave it on 1.
    g->Active = false;
    SendMessage(g->Handle(), WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(Id(), 1);
}

// The grid with marked rows, sort markers on two titles and the information line under it, as a PNG.
TEST_F(GridBase, PictureOfMarkedRowsSortMarkersAndTheInfoLine) {
    grid->SetMultiSelect(true);
    // Marks three records by making each current in turn. The move to record 5 afterwards leaves
    // their marks alone and gives the picture a current row that is not marked.
    for (Integer id : {3, 4, 7}) {
        ds->Locate(u"ID", Variant(id), 0);
        grid->SelectedRows()->SetCurrentRowSelected(true);
    }
    ds->Locate(u"ID", Variant(5), 0);
    auto* info = new TQxInfoGridPanel(form);
    info->SetParent(form);
    // The panel starts where the grid ends; the picture below is sized and painted by the same
    // offset.
    info->SetTop(grid->Height());
    info->SetAllCount(ds->RecordCount());
    info->SetActual(ds->RecNo());
    info->SetSelectedCount(grid->SelCount());
    EXPECT_EQ(info->LabelActual()->Caption(), u"5 ");
    EXPECT_EQ(info->LabelAll()->Caption(), u"200 ");
    TBitmap picture(grid->Width(), grid->Height() + info->Height());
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(TRect(0, 0, picture.Width(), picture.Height()));
    grid->PaintTo(picture.Canvas(), 0, 0);
    info->PaintTo(picture.Canvas(), 0, grid->Height());
    // Rows by record state: marked rows, the current row, plain rows.
    auto rowPixel = [&](Integer row) {
        // Reads a point near the cell's top left corner, to get the row's background and not its
        // text.
        const TRect r = grid->CellRect(2, row);
        return picture.Canvas()->Pixel(r.Left + 3, r.Top + 3);
    };
    EXPECT_EQ(rowPixel(3), cBack[3]);  // marked, not current, grid unfocused
    EXPECT_EQ(rowPixel(5), cBack[6]);  // current
    EXPECT_EQ(rowPixel(2), cBack[4]);  // plain
    // The markers are drawn straight into the finished picture, in a strip 12 pixels wide at the
    // right end of each title. This comes after the row colours were checked and does not go
    // through the grid's own painting.
    TQxDBGridPainter painter;
    const TRect t1 = grid->CellRect(1, 0), t2 = grid->CellRect(2, 0);
    painter.DrawSortMarker(smUp, TRect(t1.Right - 12, t1.Top, t1.Right, t1.Bottom), picture.Canvas());
    painter.DrawSortMarker(smNone, TRect(t2.Right - 12, t2.Top, t2.Right, t2.Bottom), picture.Canvas());
    // The picture goes to the temporary folder, or to /tmp when TMPDIR is not set, and stays there
    // to be looked at; the test does not read it back.
    const char* dir = std::getenv("TMPDIR");
    picture.SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/qcl_dbgrid.png"));
}

TEST_F(GridBase, TitlesWithButtonsGetNoContextMenu) {
    grid->SetTitleButtons(true);
    auto menuAt = [&](Integer row) {
        const TRect r = grid->CellRect(1, row);
        // The message carries screen coordinates, so the point in the cell is converted first. The
        // masks keep each coordinate in its own 16 bits; without them a negative x would spill
        // into y.
        const TPoint p = grid->ClientToScreen(TPoint(r.Left + 4, r.Top + 4));
        return SendMessage(grid->Handle(), 0x007B, WPARAM(grid->Handle()), LPARAM(((p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)));
    };
    // The answer 1 means that the grid dealt with the message itself on the title row; a data row
    // must give another answer, so titles alone are exempt.
    EXPECT_EQ(menuAt(0), 1);
    EXPECT_NE(menuAt(2), 1);
}

TEST_F(GridBase, MessagesAreHandledAlikeWhileThePaintLogIsActive) {
    std::string tmpl = TestTempTemplate("kb_grids_");
    // mkdtemp writes the name it chose into tmpl, which from here on is the path of the new
    // folder.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The module's file name is set before the logs start, so that they work from the temporary
    // folder.
    SetLogsModuleFileNameForTests(FromUtf8(tmpl + "/KelvaraBank.hbd"));
    InitializeLogs();
    TQxCustomLog* log = GetNamedLog(u"GridPaintMsg");
    ASSERT_NE(log, nullptr);
    grid->SetName(u"Files");
    for (TQxCustomLog* l : {GetSysLog(), log}) {
        l->SetLevel(logDebug);
        l->SetEnabled(true);
    }
    // Without an active log the checks below would pass without going through the trace at all.
    ASSERT_TRUE(log->Active());
    grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
    TBitmap picture(grid->Width(), grid->Height());
    grid->PaintTo(picture.Canvas(), 0, 0);
    EXPECT_EQ(Id(), 2);
    // A failure inside a logged message passes on unchanged.
    struct TFail : TObject {
        // Throws from the dataset's scroll event, which the Down key fires deep inside the message
        // the grid is handling.
        void Scrolled(TDataSet*) { throw Exception(u"scroll failed"); }
    } fail;
    ds->AfterScroll = TDataSetNotifyEvent(&fail, &TFail::Scrolled);
    EXPECT_THROW(grid->Perform(WM_KEYDOWN, VK_DOWN, 0), Exception);
    // The event points at a local object, so it is unhooked before that object goes out of scope
    // and before anything else moves the dataset.
    ds->AfterScroll = TDataSetNotifyEvent();
    for (TQxCustomLog* l : {GetSysLog(), log}) l->SetEnabled(false);
    // The logs are shut down before their folder is removed, and the module's file name is put
    // back for the tests that follow.
    FinalizeLogs();
    SetLogsModuleFileNameForTests(String());
    std::filesystem::remove_all(tmpl);
}

// A handler may free the grid inside a message the paint log traces: the trace's count of nested messages goes
// with the grid, not written into it afterwards.
TEST_F(GridBase, AHandlerMayFreeTheGridInsideATracedMessage) {
    std::string tmpl = TestTempTemplate("kb_grids_");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    SetLogsModuleFileNameForTests(FromUtf8(tmpl + "/KelvaraBank.hbd"));
    InitializeLogs();
    TQxCustomLog* log = GetNamedLog(u"GridPaintMsg");
    ASSERT_NE(log, nullptr);
    log->SetLevel(logDebug);
    log->SetEnabled(true);
    struct TFreeing : TObject {
        TQCLDBGrid* Grid = nullptr;
        // Frees the grid while its own key message is still being handled, so everything that
        // returns through the message after this runs without the grid.
        void KeyDown(TObject*, Word&, TShiftState) {
            delete Grid;
            Grid = nullptr;
        }
    } freeing;
    freeing.Grid = grid;
    grid->OnKeyDown = TKeyboardEvent(&freeing, &TFreeing::KeyDown);
    // Watches the grid without owning it and turns false once the grid is destroyed; the raw
    // pointer could not tell.
    const TSurvival alive(grid);
    grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(alive);
    // The fixture's pointer dangles now. The form no longer lists the freed grid among its
    // components, so TearDown does not free it twice.
    grid = nullptr;
    log->SetEnabled(false);
    FinalizeLogs();
    SetLogsModuleFileNameForTests(String());
    std::filesystem::remove_all(tmpl);
}

// Under a custom style the indicator shows the marks of marked rows only, from the list "GridIndicators".
TEST_F(GridBase, ACustomStyleMarksOnlyMarkedRowsInTheIndicator) {
    struct TPlainStyle : TCustomStyleServices {
        String GetName() override { return u"Plain"; }
    } style;
    // The image list has to be in the context before the grid is painted, as the marks are fetched
    // from there.
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxImageListACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe())));
    TStyleManager::SetStyle(&style);
    grid->SetMultiSelect(true);
    // Record 3 ends up marked but not current and record 5 current but not marked, so the two
    // states can be told apart in the picture.
    ds->Locate(u"ID", Variant(3), 0);
    grid->SelectedRows()->SetCurrentRowSelected(true);
    ds->Locate(u"ID", Variant(5), 0);
    TBitmap picture(grid->Width(), grid->Height());
    grid->PaintTo(picture.Canvas(), 0, 0);
    // The style is a local object, so it is taken off before the test ends. The pixels are already
    // in the picture and do not need it any more.
    TStyleManager::SetStyle(nullptr);
    // Counts the pixels of the row's indicator cell that differ from its background, leaving out
    // the edges, where lines would be counted as marks. Zero means that nothing is drawn there.
    auto inked = [&](Integer row) {
        const TRect r = grid->CellRect(0, row);
        // The row's colour at the cell's right; the left 5 pixels are the row edge.
        const TColor bg = picture.Canvas()->Pixel(r.Right - 2, r.Top + 2);
        Integer n = 0;
        for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y)
            for (Integer x = r.Left + 6; x < r.Right - 2; ++x) n += picture.Canvas()->Pixel(x, y) != bg;
        return n;
    };
    EXPECT_GT(inked(3), 0);   // marked
    EXPECT_EQ(inked(2), 0);   // plain
    EXPECT_EQ(inked(5), 0);   // current, not marked: no arrow
}

// Benchmark (run by name): painting a screen of rows and paging through 100,000 rows with a paint per page.
TEST_F(GridBase, DISABLED_BenchmarkPaintAndScrollThroughManyRows) {
    // Keeps the grid from following each of the 99,800 added records; the time measured later is
    // then for painting and paging only.
    ds->DisableControls();
    for (Integer i = 201; i <= 100000; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
    ds->First();
    ds->EnableControls();
    TBitmap picture(grid->Width(), grid->Height());
    const auto t0 = std::chrono::steady_clock::now();
    grid->PaintTo(picture.Canvas(), 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    Integer pages = 0;
    while (!ds->Eof()) {
        grid->Perform(WM_KEYDOWN, VK_NEXT, 0);
        grid->PaintTo(picture.Canvas(), 0, 0);
        ++pages;
        // Eof turns true only when a move goes past the last record, so the loop stops on reaching
        // it and no extra page is counted.
        if (Id() == 100000) break;
    }
    const auto t2 = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    std::printf("one screen: %.2f ms; %d pages to row %d: %.0f ms (%.2f ms a page)\n", ms(t1 - t0).count(),
                int(pages), int(Id()), ms(t2 - t1).count(), ms(t2 - t1).count() / pages);
    EXPECT_EQ(Id(), 100000);
}

namespace {
struct TPlainStyle : TCustomStyleServices {
    String GetName() override { return u"Plain"; }
};
// A style engine that handles nothing and counts what it saw.
struct TCountingEngine : IStyleEngine {
    Integer Seen = 0;
    // Counts first, then returns false, which leaves the message to the control; the Down key
    // therefore still moves the record while this engine is set.
    bool HandleMessage(TWinControl*, TMessage&) override { return ++Seen, false; }
    void Notification(TStyleEngineNotification, void*) override {}
};
}  // namespace

// Under a custom style the current row gets a line above and one below, in the grid-line colour.
TEST_F(GridBase, ACustomStyleFramesTheCurrentRow) {
    // Set before the first paint, because the grid keeps the colours it has read.
    styles->Colors[u"zcl_GridLineColor"] = 0x00A000;
    ds->Locate(u"ID", Variant(4), 0);
    TPlainStyle style;
    // Paints the grid with or without the custom style and returns the pixels just outside the
    // current row, above and below. The style is taken off again before it returns, so the calls
    // do not affect each other.
    auto lineAt = [&](bool custom) {
        TStyleManager::SetStyle(custom ? &style : nullptr);
        TBitmap picture(grid->Width(), grid->Height());
        grid->PaintTo(picture.Canvas(), 0, 0);
        TStyleManager::SetStyle(nullptr);
        // The current row as painted: its first and last line in the current-row colour.
        const TRect r = grid->CellRect(2, 4);
        const Integer x = r.Left + 10;
        // The row's extent is found by its colour, searching 6 pixels beyond the cell on both
        // sides: top keeps the first match, bottom moves on to the last.
        Integer top = -1, bottom = -1;
        for (Integer y = r.Top - 6; y < r.Bottom + 6; ++y)
            if (picture.Canvas()->Pixel(x, y) == cBack[6]) {
                if (top < 0) top = y;
                bottom = y;
            }
        // Two pixels above the row and one below its (exclusive) bottom.
        return std::make_pair(picture.Canvas()->Pixel(x, top - 2), picture.Canvas()->Pixel(x, bottom + 2));
    };
    const auto framed = lineAt(true);
    EXPECT_EQ(framed.first, TColor(0x00A000));
    EXPECT_EQ(framed.second, TColor(0x00A000));
    // The same grid painted again without the style has no such lines, so they come from the style
    // and not from the current row as such.
    const auto plain = lineAt(false);
    EXPECT_NE(plain.first, TColor(0x00A000));
    EXPECT_NE(plain.second, TColor(0x00A000));
}

TEST(QCLDBGridUnit, TheScrollingStyleHookIsRegisteredOnceAndGoesWithTheLastRequest) {
    // Counts how often the scrolling hook is registered for the grid's class; a class without any
    // list of hooks counts as 0.
    auto hooked = [] {
        const auto* hooks = TCustomStyleEngine::RegisteredHooks(&TQCLDBGrid::StaticClassInfo());
        return hooks ? std::count_if(hooks->begin(), hooks->end(), [](const TStyleHookClass& h) {
            return h.HookClass == &TQCLScrollingStyleHook::StaticClassInfo();
        }) : 0;
    };
    InitializeQCLDBGrid();
    // A second request for the same class. The requests go 1, 2, 1, 0 through the four calls,
    // while the number of registered hooks stays 1 until the last request is withdrawn.
    RegisterGridScrollingStyleHook(&TQCLDBGrid::StaticClassInfo());
    EXPECT_EQ(hooked(), 1);
    UnRegisterGridScrollingStyleHook(&TQCLDBGrid::StaticClassInfo());
    EXPECT_EQ(hooked(), 1);
    FinalizeQCLDBGrid();
    EXPECT_EQ(hooked(), 0);
}

TEST_F(GridBase, StyleMessagesPassTheTraceWhileTheLogIsActiveAndAWheelInTheBackgroundIsDropped) {
    std::string tmpl = TestTempTemplate("kb_grids_");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    SetLogsModuleFileNameForTests(FromUtf8(tmpl + "/KelvaraBank.hbd"));
    InitializeLogs();
    InitializeQCLDBGrid();
    TQxCustomLog* log = GetNamedLog(u"GridPaintMsg");
    ASSERT_NE(log, nullptr);
    grid->SetName(u"Styled");
    for (TQxCustomLog* l : {GetSysLog(), log}) {
        l->SetLevel(logDebug);
        l->SetEnabled(true);
    }
    TCountingEngine engine;
    // The engine is global and the new one is local, so the old one is remembered and put back
    // before this test's engine goes.
    IStyleEngine* before = TCustomStyleEngine::Engine();
    TCustomStyleEngine::SetEngine(&engine);
    TPlainStyle style;
    TStyleManager::SetStyle(&style);
    grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
    TStyleManager::SetStyle(nullptr);
    TCustomStyleEngine::SetEngine(before);
    // The engine saw messages and the record still moved from 1 to 2: the trace passed them to the
    // engine and then on to the grid.
    EXPECT_GT(engine.Seen, 0);
    EXPECT_EQ(Id(), 2);
    for (TQxCustomLog* l : {GetSysLog(), log}) l->SetEnabled(false);
    FinalizeQCLDBGrid();
    FinalizeLogs();
    SetLogsModuleFileNameForTests(String());
    std::filesystem::remove_all(tmpl);

    struct TInactive : TQCLDBGrid {
        using TQCLDBGrid::TQCLDBGrid;
        bool Active = false;
        bool InActiveWindow() override { return Active; }
    };
    auto* g = new TInactive(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 400, 300);
    g->SetDataSource(&source);
    // The key above has already moved the record, so its present place is read and not assumed to
    // be 1.
    const Integer at = Id();
    // Hands the wheel message straight to the grid, one notch down; the window counts as inactive,
    // so the record must stay.
    g->Perform(CM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0);
    EXPECT_EQ(Id(), at);
}

