// The multi-grid over a memory dataset: its link, row cache, marked rows, colours and wait-board exchange, its
// structure and options, layouts with lines and elastic widths, column sizing by mouse, and its painting checked
// by pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "FreeingAtFiring.h"
#include "MultiGridGridFixture.h"
#include "RecordingWaitBoard.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Resources.h"
#include "controls/uQCLPopupWindow.h"
#include "system/QALPcre.h"
#include "runtime/EnvPins.h"
#include "runtime/iFormatSettings.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/iDatasetDataProtection.h"
#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "runtime/iGenericsSpecializedCollectionsFactory.h"
#include "system/uLogs.h"

using namespace multigrid_test;

// ---- data link, sinks, shared images ---------------------------------------------------------------------------
TEST_F(MultiGrid, UpdateRequestsWriteOnlyWhatTheLinkMarkedModified) {
    // Text typed into the grid reaches the field when the dataset asks the link for its changes
    // during the post, and then only if the link was marked modified. Both rounds type the same
    // text; the second differs by the call of Modified before the post.
    TQxMultiGridCustomColumn* name = AddColumn(u"Name");
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    ASSERT_EQ(grid->SelectedColumn(), name);
    ds->Edit();
    grid->SetEditText(name, u"Zmenené");
    // Not marked modified: the posted record keeps its text.
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    grid->SetEditMode(true);  // the post ended it
    grid->SetFirstColumn();
    ds->Edit();
    grid->SetEditText(name, u"Zmenené");
    grid->DataLink()->Modified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Zmenené");
    // Writing the text clears the mark, so the next edit starts as unmodified.
    EXPECT_FALSE(grid->DataLink()->IsModified());
}

// The field is set directly in both rounds, so what decides is the link's own flag and not whether
// the record differs. Without the flag the reset cancels the edit and Name1 returns; with it the
// dataset stays in edit and keeps Y.
TEST_F(MultiGrid, ResetCancelsAnUnmodifiedEditAndOnlyRefreshesAModifiedOne) {
    AddColumn(u"Name");
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"X");
    grid->DataLink()->Reset();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"Y");
    grid->DataLink()->Modified();
    grid->DataLink()->Reset();
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Y");
    // The second reset left the record in edit, so the test ends the edit itself.
    ds->Cancel();
}

TEST_F(MultiGrid, SinksHearEveryRelayoutInRegistrationOrderAndTheBaseIsAbstract) {
    struct TSink : TQxGridEventCustomSink {
        std::vector<int>* Log;
        int Id;
        TSink(std::vector<int>* ALog, int AId) : Log(ALog), Id(AId) {}
        void ColumnLayoutChanged() override { Log->push_back(Id); }
    };
    std::vector<int> log;
    TSink a(&log, 1), b(&log, 2);
    grid->AddSink(&a);
    grid->AddSink(&b);
    // The list does not filter out duplicates: a sink registered twice is told twice, at each of
    // its places, which gives the order 1, 2, 1.
    grid->AddSink(&a);
    AddColumn(u"Name");
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
    // The sinks are locals and the grid holds their addresses, so they have to leave its list
    // before the test body ends. The first was put in twice and is taken out twice.
    grid->RemoveSink(&a);
    grid->RemoveSink(&a);
    grid->RemoveSink(&b);
    // The base class can be instantiated, but a sink that does not override the method throws when
    // it is told of a layout.
    TQxGridEventCustomSink base;
    EXPECT_THROW(base.ColumnLayoutChanged(), EAbstractError);
}

// A sink that takes another one away while the grid tells them of a new layout: the one taken away is not
// told (it may be gone).
TEST_F(MultiGrid, ASinkRemovedByAnotherInTheSameRoundIsNotCalled) {
    struct TSink : TQxGridEventCustomSink {
        std::vector<int>* Log;
        int Id;
        TQxMultiGrid* Grid = nullptr;
        TSink* Drop = nullptr;
        TSink(std::vector<int>* ALog, int AId) : Log(ALog), Id(AId) {}
        void ColumnLayoutChanged() override {
            Log->push_back(Id);
            if (Drop) {
                // The sink leaves the grid's list before it is deleted; in the other order the
                // list would hold the address of a freed object.
                Grid->RemoveSink(Drop);
                delete Drop;
                Drop = nullptr;
            }
        }
    };
    std::vector<int> log;
    TSink first(&log, 1), last(&log, 3);
    first.Grid = grid;
    first.Drop = new TSink(&log, 2);
    grid->AddSink(&first);
    grid->AddSink(first.Drop);
    grid->AddSink(&last);
    AddColumn(u"Name");
    // The list shrinks while the grid walks it. The walk must pass over the freed second sink and
    // still reach the third, so a shift of the positions must not lose 3 either.
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    grid->RemoveSink(&first);
    grid->RemoveSink(&last);
}

// A grid whose indicator images cannot be made is refused and counts as no user: the next grid makes them.
TEST(MultiGridIndicators, AFailedBuildLeavesNoUserBehind) {
    // The shared list must not exist yet. If another grid were alive, the constructor below would
    // reuse its images and the failing resource would not be loaded.
    ASSERT_EQ(MultiGridIndicators(), nullptr);
    // The resource's maker throws, so the constructor fails in the middle of building the shared
    // list. Whatever was counted or made up to then has to be taken back.
    RegisterBitmapResource(HInstance(), u"GRDINSERT", [](TBitmap*) { throw EResNotFound(u"poškodený obrázok"); });
    EXPECT_THROW(std::make_unique<TQxMultiGrid>(), EResNotFound);
    EXPECT_EQ(MultiGridIndicators(), nullptr);
    // The failing resource has to go before the next grid is made, or that constructor would fail
    // in the same way.
    UnregisterResource(HInstance(), u"BITMAP", u"GRDINSERT");
    {
        auto grid = std::make_unique<TQxMultiGrid>();
        ASSERT_NE(MultiGridIndicators(), nullptr);
        EXPECT_EQ(MultiGridIndicators()->Count(), 5);
    }
    EXPECT_EQ(MultiGridIndicators(), nullptr) << "the last grid took them away";
}

// The list is shared by counting its users: the first grid makes it, the second gets the same one,
// and it goes with the last. Freeing the grid that made it must leave it to the other.
TEST(MultiGridIndicators, TheSharedImageListLivesFromTheFirstGridToTheLast) {
    EXPECT_EQ(MultiGridIndicators(), nullptr);
    auto first = std::make_unique<TQxMultiGrid>();
    auto second = std::make_unique<TQxMultiGrid>();
    TCustomImageList* list = MultiGridIndicators();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Width(), 6);
    EXPECT_EQ(list->Height(), 11);
    // the multi-select dot is 4 pixels wide and 5 high
    TBitmap dot;
    dot.SetSize(6, 11);
    dot.Canvas()->Brush()->SetColor(clWhite);
    dot.Canvas()->FillRect(TRect(0, 0, 6, 11));
    list->Draw(dot.Canvas(), 0, 0, 3);
    // The box starts inside out, so the first black pixel sets all four sides. If nothing was
    // drawn, the width comes out as -1 - 6 + 1 = -6 and the comparison with 4 fails.
    Integer left = 6, right = -1, top = 11, bottom = -1;
    for (Integer y = 0; y < dot.Height(); ++y)
        for (Integer x = 0; x < dot.Width(); ++x)
            if (ColorToRGB(dot.Canvas()->Pixel(x, y)) == 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(right - left + 1, 4);
    EXPECT_EQ(bottom - top + 1, 5);
    first.reset();
    EXPECT_EQ(MultiGridIndicators(), list);
    second.reset();
    EXPECT_EQ(MultiGridIndicators(), nullptr);
}

// ---- row cache ------------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, RowCacheScrollsCountsAndSelectsItsWorkBitmap) {
    // This is a cache of the test's own beside the one the grid keeps, so its rows can be counted
    // and scrolled without any painting.
    TQxActiveRows rows(grid);
    rows.SetCount(5);
    // Asking for a row creates it. All five are made clean first, so the dirty flags found after
    // the scroll are the scroll's doing.
    for (Integer i = 0; i < 5; ++i) rows.GetRows(i)->SetDirty(false);
    TQxActiveRow* third = rows.GetRows(2);
    third->CreateBitmap(10, 10);
    third->SetDirty(false);
    // Scrolling by 2 drops the first two rows and moves the others up: old row 2 becomes row 0 and
    // three of the five rows are held. The row objects move with their bitmaps, but each is dirty
    // because it now stands for another place.
    rows.Scroll(2);
    EXPECT_EQ(rows.RowsHeld(), 3);
    EXPECT_EQ(rows.GetRows(0), third);
    EXPECT_TRUE(third->HasBitmap()) << "bitmaps survive scrolling";
    for (Integer i = 0; i < 3; ++i) EXPECT_TRUE(rows.GetRows(i)->Dirty());
    // Asking for the last row fills the cache up to it, so the two missing rows appear and five
    // are held again.
    rows.GetRows(4);
    EXPECT_EQ(rows.RowsHeld(), 5);
    // Scrolling back puts two new rows in front and drops as many at the end, so the cache does
    // not grow past its count of 5 and the old row returns to index 2.
    rows.Scroll(-2);
    EXPECT_EQ(rows.RowsHeld(), 5);
    EXPECT_EQ(rows.GetRows(2), third);
    // A negative count is taken as 0 and frees the rows held.
    rows.SetCount(-3);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.RowsHeld(), 0);
    rows.SetCount(3);
    rows.SetWidth(40);
    rows.SetHeight(12);
    // Index -1 selects no row, and the cache still has a canvas to draw on. With a count of 3 the
    // row indexes run from 0 to 2, so 3 is refused.
    rows.SetWorkBitmapIndex(-1);
    EXPECT_EQ(rows.WorkBitmapIndex(), -1);
    ASSERT_NE(rows.GetWorkDC(), nullptr);
    rows.Canvas()->Brush()->SetColor(clRed);
    rows.Canvas()->FillRect(TRect(0, 0, 40, 12));
    try {
        rows.SetWorkBitmapIndex(3);
        ADD_FAILURE() << "an index at Count is refused";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 6);
        EXPECT_EQ(e.Message(), u"Nesprávna hodnota parametra");
        EXPECT_EQ(e.Severity(), esSerious);
    }
    rows.SetWorkBitmapIndex(1);
    // The selected row's bitmap has the width set on the whole cache, not a size given to the row.
    EXPECT_EQ(rows.GetRows(1)->Bitmap()->Width(), 40);
}

TEST_F(MultiGrid, ALayoutHandlerThatFailsLeavesLayoutZeroAndTheActiveRecordInPlace) {
    TQxMultiGridCustomColumn* a = AddColumn(u"Name");
    SetLayout(AddColumn(u"ID"), 1);
    (void)a;
    // The handler notes which record the dataset stands on when it is asked. It sends even IDs to
    // layout 1 and odd ones to layout 0, so a wrong active record would show in both the list and
    // the answers.
    struct TChooser : TObject {
        TQxMultiGrid* Grid;
        bool Fail = false;
        std::vector<Integer> Ids;
        void Choose(TObject*, Integer& ALayout) {
            const Integer id = Grid->DataLink()->DataSet()->FieldByName(u"ID")->AsInteger();
            Ids.push_back(id);
            if (Fail) throw Exception(u"no layout");
            ALayout = id % 2 == 0 ? 1 : 0;
        }
    } chooser;
    chooser.Grid = grid;
    grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent(&chooser, &TChooser::Choose);
    grid->RepaintGrid();
    EXPECT_EQ(grid->ActiveRows()->GetRows(1)->Layout(), 1);
    EXPECT_EQ(grid->ActiveRows()->GetRows(2)->Layout(), 0);
    // A row is asked about when its layout is read, and the data link is moved to that row's
    // record for the question. Rows 1 and 2 hold IDs 2 and 3, hence layouts 1 and 0.
    EXPECT_EQ(chooser.Ids, (std::vector<Integer>{2, 3}));
    const Integer active = grid->DataLink()->ActiveRecord();
    chooser.Fail = true;
    // A dirty row asks for its layout again. The failure must pass through to the caller, but the
    // link's active record, moved for the question, has to be put back first.
    grid->ActiveRows()->GetRows(3)->SetDirty(true);
    EXPECT_THROW(grid->ActiveRows()->GetRows(3)->Layout(), Exception);
    EXPECT_EQ(grid->DataLink()->ActiveRecord(), active);
    chooser.Fail = false;
    // Row 3 holds ID 4, for which the handler would now answer 1. Getting 0 shows that the failed
    // question is not repeated while the row stays as it is.
    EXPECT_EQ(grid->ActiveRows()->GetRows(3)->Layout(), 0) << "a failed question leaves layout 0";
    // The handler's object is a local, so the grid must let go of it before the test ends.
    grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();
}

// ---- marked rows ---------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, MarkedRowsStaySortedAndTheSearchCacheFollowsTheBookmarksContent) {
    // The marks are kept sorted by bookmark and without duplicates: adding 5, 2, 9 and 5 again
    // gives 2, 5, 9, so 2 is at index 0 and 9 at index 2.
    auto* list = grid->SelectedRows();
    const TBookmark b5 = BookmarkOf(5), b2 = BookmarkOf(2), b9 = BookmarkOf(9);
    list->AddItem(b5);
    list->AddItem(b2);
    list->AddItem(b9);
    list->AddItem(b5);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->IndexOf(b2), 0);
    EXPECT_EQ(list->IndexOf(b9), 2);
    // Inverting takes a marked row out and puts an unmarked one in. The second call brings 5 back
    // to its sorted place between 2 and 9, not to the end.
    list->InvertItem(b5);
    EXPECT_EQ(list->Count(), 2);
    list->InvertItem(b5);
    EXPECT_EQ(list->IndexOf(b5), 1);
    // One buffer searched twice with another bookmark in it answers for its new content.
    TBookmark buffer = b5;
    Integer at = -1;
    EXPECT_TRUE(list->Find(buffer, at));
    buffer = BookmarkOf(7);
    // A search that fails still gives the place where the bookmark would be inserted: 7 belongs
    // between 5 and 9, at index 2. The next search, for 9, gives the same index but is a hit, so
    // the result must be read along with the position.
    EXPECT_FALSE(list->Find(buffer, at));
    EXPECT_EQ(at, 2);
    buffer = b9;
    EXPECT_TRUE(list->Find(buffer, at));
    EXPECT_EQ(at, 2);
    list->DeleteItem(b2);
    EXPECT_EQ(list->IndexOf(b2), -1);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(MultiGrid, RefreshDropsExactlyTheStaleBookmarks) {
    auto* list = grid->SelectedRows();
    for (Integer id : {3, 4, 6}) list->AddItem(BookmarkOf(id));
    // The result tells whether something was dropped. While all three records exist the refresh
    // gives false and leaves the marks as they are.
    EXPECT_FALSE(list->Refresh());
    ds->Locate(u"ID", Variant(4), 0);
    ds->Delete();
    EXPECT_TRUE(list->Refresh());
    EXPECT_EQ(list->Count(), 2);
    // With the mark of 4 gone, 6 moves from index 2 to index 1; indexes kept from before a refresh
    // may no longer fit.
    EXPECT_EQ(list->IndexOf(BookmarkOf(6)), 1);
}

TEST_F(MultiGrid, CurrentRowSelectionNeedsAnOpenDataset) {
    auto* list = grid->SelectedRows();
    list->SetCurrentRowSelected(true);
    EXPECT_TRUE(list->CurrentRowSelected());
    EXPECT_EQ(list->Count(), 1);
    ds->Close();
    EXPECT_EQ(list->Count(), 0) << "a change of the link's state empties the list";
    try {
        // On a closed dataset the question itself is an error with code 5401. The answer is not a
        // plain false, so a caller has to make sure that the dataset is open.
        list->CurrentRowSelected();
        ADD_FAILURE();
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 5401);
        EXPECT_EQ(e.Message(), u"Dataset is closed");
    }
    ds->Open();
}

TEST_F(MultiGrid, BulkDeleteRemovesEveryMarkedRecord) {
    auto* list = grid->SelectedRows();
    for (Integer id : {2, 5, 7}) list->AddItem(BookmarkOf(id));
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
    // The dataset starts with 60 records, so three deletions leave 57.
    EXPECT_EQ(ds->RecordCount(), 57);
    for (Integer id : {2, 5, 7}) EXPECT_FALSE(ds->Locate(u"ID", Variant(id), 0));
    // a marked record deleted elsewhere meanwhile is dropped and the others still go
    for (Integer id : {10, 11, 12}) list->AddItem(BookmarkOf(id));
    ASSERT_TRUE(ds->Locate(u"ID", Variant(11), 0));
    ds->Delete();
    // The record was deleted through the dataset, so the list still holds its mark. The bulk
    // delete meets one bookmark that leads nowhere and has to go on with the other two: 57 - 1 - 2
    // = 54.
    ASSERT_EQ(list->Count(), 3);
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(ds->RecordCount(), 54);
    for (Integer id : {10, 12}) EXPECT_FALSE(ds->Locate(u"ID", Variant(id), 0));
}

// ---- colours -------------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, RowColoursWithoutACustomStyleFollowTheSystemTable) {
    using C = TQxMultiGrid::TQxMultiGridColors;
    // The flags are read-only, focused, active, selected and forced, followed by the colours
    // expected. The pen depends on the first flag alone: the button face for a read-only row, the
    // light 3D colour otherwise. With the forced flag on, an active row gets the same colours with
    // and without the focus.
    struct Case { bool ro, focused, active, selected, forced; TColor brush, font, pen; } cases[] = {
        {true, true, true, false, false, clHighlight, clHighlightText, clBtnFace},
        {true, false, true, true, false, cl3DLight, clWindowText, clBtnFace},
        {true, false, false, true, false, clInactiveCaption, clInactiveCaptionText, clBtnFace},
        {false, true, true, false, true, cl3DLight, clWindowText, cl3DLight},
        {false, false, true, false, true, cl3DLight, clWindowText, cl3DLight},
        {false, true, true, true, false, clInactiveCaption, clWindowText, cl3DLight},
        {false, true, false, true, false, clInactiveCaption, clInactiveCaptionText, cl3DLight},
        {false, true, false, false, false, clWindow, clWindowText, cl3DLight},
    };
    for (const Case& c : cases) {
        TColor brush, pen, font;
        // The argument after the forced flag is the one for the gap; it is false throughout this
        // table and is varied in the table for a custom style.
        C::GetColorsForRow(c.ro, c.focused, c.active, c.selected, c.forced, false, brush, pen, font);
        EXPECT_EQ(brush, c.brush) << c.ro << c.focused << c.active << c.selected << c.forced;
        EXPECT_EQ(font, c.font);
        EXPECT_EQ(pen, c.pen);
    }
    EXPECT_EQ(C::GetColorForHorizontalLineRow(true), clBtnShadow);
}

TEST_F(MultiGrid, RowColoursUnderACustomStyleComeFromNamedPairs) {
    using C = TQxMultiGrid::TQxMultiGridColors;
    // The custom style is switched on for as long as this object lives, here to the end of the
    // test.
    TStyleOn on;
    struct Case { bool ro, focused, active, selected, forced, gap; const char16_t* pair; } cases[] = {
        {true, true, true, false, false, false, u"ActiveRecordHavingFocus"},
        {true, true, true, true, false, true, u"ActiveSelectedRecordHavingFocus"},
        {true, false, false, true, false, false, u"InactiveSelectedRecordWithoutFocus"},
        {true, true, false, false, false, false, u"InactiveRecordWithoutFocus"},
        {false, true, true, true, false, true, u"ActiveRecordHavingFocus"},
        {false, true, true, true, false, false, u"ActiveSelectedRecordHavingFocus"},
        {false, false, true, true, false, false, u"ActiveSelectedRecordWithoutFocus"},
        {false, true, false, true, false, false, u"InactiveSelectedRecordHavingFocus"},
        {false, true, true, false, true, false, u"ActiveRecordEditReadOnlyHavingFocus"},
        {false, false, true, true, true, false, u"ActiveRecordEditReadOnlyWithoutFocus"},
    };
    for (const Case& c : cases) {
        TColor brush, pen, font;
        C::GetColorsForRow(c.ro, c.focused, c.active, c.selected, c.forced, c.gap, brush, pen, font);
        // Each pair name stands for two entries, its text followed by Back or Font, so
        // ActiveRecordHavingFocus is looked up as zcl_ActiveRecordHavingFocusBack and
        // zcl_ActiveRecordHavingFocusFont.
        EXPECT_EQ(brush, styles->Color(String(u"zcl_") + c.pair + u"Back")) << ToUtf8(c.pair);
        EXPECT_EQ(font, styles->Color(String(u"zcl_") + c.pair + u"Font")) << ToUtf8(c.pair);
        // The pen borrows a background colour of another state and depends on the read-only flag
        // alone, not on the pair chosen for the row.
        EXPECT_EQ(pen, styles->Color(c.ro ? u"zcl_ActiveRecordEditReadOnlyWithoutFocusBack"
                                          : u"zcl_ActiveSelectedRecordWithoutFocusBack"));
    }
    EXPECT_EQ(C::GetColorForHorizontalLineRow(true), styles->Color(u"zcl_MultiGridExtLineColor"));
    EXPECT_EQ(C::GetColorForHorizontalLineRow(false), styles->Color(u"zcl_GridLineColor"));
    EXPECT_EQ(C::GetHeaderFontColor(true, true), styles->Color(u"zcl_MultigridHotHeaderFont"));
    EXPECT_EQ(C::GetHeaderFontColor(false, true), styles->Color(u"zcl_MultigridStandardHeaderFont"));
    EXPECT_EQ(C::GetFocusedRowFrameColor(false), styles->Color(u"zcl_InactiveFrameAroundRecordHavingFocus"));
}

// ---- wait-board exchange ------------------------------------------------------------------------------------------
TEST(MultiGridWaitBoard, ExchangesOnlyForTheMatchingKindOfContext) {
    struct TBoard : TQxWaitWinBoard {};
    IPtr<IQxWaitWinBoard> mine(QxNew<TBoard>());
    TQxWaitWinManager* manager = GetWaitWinManager();
    const IPtr<IQxWaitWinBoard> before = manager->GetActiveBoard();
    TQxExchangeWaitWinBoard exchange;
    exchange.OverrideBoard(mine);  // fmsNone: never
    EXPECT_EQ(manager->GetActiveBoard(), before);
    // Any kind of context would do now, but there has to be one. The exception must come before
    // anything is pushed, or a later restore would take back a board that was not put up.
    exchange.SetForModalStatus(TQxExchangeWaitWinBoard::fmsAny);
    EXPECT_THROW(exchange.OverrideBoard(mine), Exception) << "no context";
    EXPECT_EQ(exchange.PushedCount(), 0);
    IPtr<TMarkerContext> modeless(new TMarkerContext(true)), modal(new TMarkerContext(false));
    // The status asks for a modal context and gets a modeless one, so the override does nothing,
    // and the restore after it must not touch the manager's board either.
    exchange.Init(IPtr<IQxContext>(modeless.get()), TQxExchangeWaitWinBoard::fmsModal);
    exchange.OverrideBoard(mine);
    EXPECT_EQ(manager->GetActiveBoard(), before);
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), before);
    // The status given to Init stays in force, so changing the context alone makes the next
    // override count.
    exchange.SetContext(IPtr<IQxContext>(modal.get()));
    exchange.OverrideBoard(mine);
    EXPECT_EQ(manager->GetActiveBoard(), mine);
    // The null board goes on top of the test's own one. The first restore therefore brings back
    // mine, and the second brings back the board from before.
    exchange.OverrideWithNullBoard();
    EXPECT_EQ(manager->GetActiveBoard(), GetNullWaitWinBoard());
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), mine);
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), before);
}

// ---- structure, options and lifecycle --------------------------------------------------------------------------
TEST_F(MultiGrid, StartsWithTheFirstTenOptionsAndAGapThatOnlyShowsWithItsOption) {
    TQxMultiGrid fresh;
    // The options are walked by their ordinal: those up to goAllowEdit are expected on and the
    // later ones off, so a new option in the middle of the enumeration changes what this loop asks
    // for.
    for (Integer i = TQxMultiGrid::goHeaders; i <= TQxMultiGrid::goClearHighlightRowOnLostFocus; ++i)
        EXPECT_EQ(fresh.Options().Contains(TQxMultiGrid::TQxMultiGridOption(i)), i <= TQxMultiGrid::goAllowEdit) << i;
    EXPECT_EQ(fresh.GapSize(), 12);
    EXPECT_EQ(fresh.RowHeight(), 22);
    EXPECT_EQ(fresh.DataRowCount(), 1) << "an inactive link shows one row";
    // The cache holds one row more than there are data rows, so one data row gives a count of 2.
    EXPECT_EQ(fresh.ActiveRows()->Count(), 2);
    auto o = fresh.Options();
    // Without its option the gap reads as 0, but the width of 12 is kept beside the option and
    // comes back when the option is set again.
    o.Exclude(TQxMultiGrid::goGap);
    fresh.SetOptions(o);
    EXPECT_EQ(fresh.GapSize(), 0);
    o.Include(TQxMultiGrid::goGap);
    fresh.SetOptions(o);
    EXPECT_EQ(fresh.GapSize(), 12) << "the stored width stays";
}

TEST_F(MultiGrid, RowCountsFollowTheWindowAndTheDataset) {
    // With headers and row lines the pitch is 23; ten pitches hold nine data rows.
    grid->SetBounds(0, 0, 400, 230);
    EXPECT_EQ(grid->RowCount(), 9);
    EXPECT_EQ(grid->DataRowCount(), 9);
    // The data link buffers as many records as the grid shows; the two counts must move together,
    // since a row is read through its record in that buffer.
    EXPECT_EQ(grid->DataLink()->BufferCount(), 9);
    auto o = grid->Options();
    o.Exclude(TQxMultiGrid::goHeaders);
    grid->SetOptions(o);
    EXPECT_EQ(grid->RowCount(), 10);
    ds->Close();
    EXPECT_EQ(grid->DataRowCount(), 1);
    ds->Open();
    // The records are deleted one by one until none is left, so the dataset stays open and active
    // but empty, which is a different state from the closed one above.
    ds->First();
    while (!ds->IsEmpty()) ds->Delete();
    EXPECT_EQ(grid->DataRowCount(), 1) << "an empty dataset shows one row";
    // The headers were switched off above and the cache still holds one row more than the data
    // rows, so the extra row does not depend on the headers.
    EXPECT_EQ(grid->ActiveRows()->Count(), 2);
}

TEST_F(MultiGrid, ADatasetWithoutRecordNumbersGetsTheFivePositionScrollRange) {
    struct TNotSequenced : TRxMemoryData {
        // A dataset that answers false here has no usable record numbers, so the scroll bar cannot
        // show a true position.
        bool IsSequenced() const override { return false; }
    } plain;
    plain.FieldDefs()->Add(u"ID", ftInteger);
    plain.Open();
    for (Integer i = 1; i <= 50; ++i) plain.AppendRecord({i});
    TDataSource src;
    src.SetDataSet(&plain);
    grid->SetDataSource(&src);
    // The scroll range belongs to the window, so the window has to exist before its scroll
    // information can be read.
    grid->HandleNeeded();
    const auto position = [&] {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(grid->Handle(), SB_VERT, si);
        EXPECT_EQ(si.nMin, 0);
        EXPECT_EQ(si.nMax, 4);
        return si.nPos;
    };
    plain.First();
    EXPECT_EQ(position(), 0);
    // Moving by 20 from the first record leads to record 21 of 50. The thumb shows the middle
    // position 2 there; the ends of the range, 0 and 4, are what the first and last record give.
    plain.MoveBy(20);
    EXPECT_EQ(position(), 2);
    plain.Last();
    EXPECT_EQ(position(), 4);
    // The source and its dataset are locals of this test, so the grid has to be detached before
    // they go out of scope.
    grid->SetDataSource(nullptr);
}

TEST_F(MultiGrid, OptionsThatDoNotShowLeaveTheCachedRowsAlone) {
    AddColumn(u"Name");
    // Painting renders the rows into the cache and makes them clean, which is the state the
    // options below must not disturb.
    Picture();
    const auto clean = [&] {
        // The current row is left out of the question; what counts is that no other shown row has
        // to be rendered again.
        for (Integer r = 0; r < grid->DataRowCount(); ++r)
            if (r != grid->RowIndex() && grid->ActiveRows()->GetRows(r)->Dirty()) return false;
        return true;
    };
    ASSERT_TRUE(clean());
    for (auto opt : {TQxMultiGrid::goAllowDelete, TQxMultiGrid::goAllowInsert, TQxMultiGrid::goAllowAppend,
                     TQxMultiGrid::goAllowEdit, TQxMultiGrid::goCancelOnExit, TQxMultiGrid::goRepaintAllLines,
                     TQxMultiGrid::goClearHighlightRowOnLostFocus}) {
        // Each option is turned to the opposite of what it is and stays so for the next round.
        // Whether it was on or off at the start, the grid sees a real change.
        auto o = grid->Options();
        if (o.Contains(opt)) o.Exclude(opt);
        else o.Include(opt);
        grid->SetOptions(o);
        EXPECT_TRUE(clean()) << int(opt);
    }
    auto o = grid->Options();
    // The column lines are part of the rendered row, so switching them off has to make the cached
    // rows dirty. This also shows that the helper can answer false.
    o.Exclude(TQxMultiGrid::goColLines);
    grid->SetOptions(o);
    EXPECT_FALSE(clean());
}

TEST_F(MultiGrid, FreeingTheGridFreesShownAndHiddenColumns) {
    struct TWatch : TComponent {
        Integer Freed = 0;
        // The watcher adds 1 for each removal notice it receives, so a column freed with the grid
        // is counted through its own notice.
        void Notification(TComponent*, TOperation op) override { Freed += op == opRemove; }
    } watch;
    TQxMultiGridCustomColumn* shown = AddColumn(u"ID");
    TQxMultiGridCustomColumn* hidden = AddColumn(u"Name");
    hidden->SetLine(1);
    grid->SetVisibleLine(0);
    ASSERT_EQ(grid->HiddenColumnCount(), 1);
    shown->FreeNotification(&watch);
    hidden->FreeNotification(&watch);
    // The hidden column is not among the shown ones when the grid goes, so it has to be freed from
    // the hidden list. The pointer is cleared afterwards because the fixture still refers to the
    // grid.
    delete grid;
    grid = nullptr;
    EXPECT_EQ(watch.Freed, 2);
}

// A form frees its components last first, so the columns it owns go before their grid: a column the line
// filter took out of view must still leave the grid's hidden list, or the grid frees it a second time.
TEST_F(MultiGrid, AHiddenColumnFreedBeforeItsGridLeavesTheHiddenList) {
    AddColumn(u"ID");
    // The column belongs to the form and not to the grid, so it can be freed while the grid lives
    // on, as happens when the form frees its components.
    auto* hidden = new TQxMultiGridColumn(form);
    hidden->SetName(u"colHidden");
    hidden->SetFieldName(u"Name");
    hidden->SetLine(1);
    grid->AddColumn(hidden);
    grid->SetVisibleLine(0);
    ASSERT_EQ(grid->HiddenColumnCount(), 1);
    delete hidden;
    EXPECT_EQ(grid->HiddenColumnCount(), 0);
    grid->SetVisibleLine(-1);
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->MaxLine(), 0);
}

// ---- layouts, lines and sizing ---------------------------------------------------------------------------------
TEST_F(MultiGrid, LayoutsRunWithoutGapsAndANegativeLayoutIsRefused) {
    TQxMultiGridCustomColumn* a = AddColumn(u"ID");
    TQxMultiGridCustomColumn* b = AddColumn(u"Name");
    // Putting one column into layout 2 creates the layouts up to it, so there are three and the
    // one in the middle exists but is empty. Asking for an index outside 0 to 2 gives null, not an
    // exception.
    b->SetLayout(2);
    EXPECT_EQ(grid->LayoutCount(), 3);
    EXPECT_EQ(grid->Layouts(1)->GetCount(), 0);
    EXPECT_EQ(grid->Layouts(2)->GetItem(0), b);
    EXPECT_EQ(grid->Layouts(3), nullptr);
    EXPECT_EQ(grid->Layouts(-1), nullptr);
    // The refusal has to come before the column is taken out of its present layout, otherwise it
    // would be left in none.
    EXPECT_THROW(a->SetLayout(-1), QxError);
    EXPECT_EQ(a->Layout(), 0);
    EXPECT_EQ(grid->Layouts(0)->GetItem(0), a);
}

TEST_F(MultiGrid, OnlyTheFirstElasticColumnOfALineKeepsItsFlagAndTakesTheRest) {
    TQxMultiGridCustomColumn* fixed = AddColumn(u"ID", 80);
    TQxMultiGridCustomColumn* first = AddColumn(u"Name", 40);
    TQxMultiGridCustomColumn* second = AddColumn(u"ID", 50);
    // Both flags are set inside one pair of layout calls. When two columns of a line are elastic,
    // the first in order keeps the flag and the other loses it.
    grid->BeginLayout();
    first->SetElastic(true);
    second->SetElastic(true);
    grid->EndLayout();
    EXPECT_TRUE(first->Elastic());
    EXPECT_FALSE(second->Elastic());
    // 380 of row, 12 of gap, the two others and one pixel of column line after each of the three.
    EXPECT_EQ(first->Width(), grid->RowWidth() - 12 - 80 - 50 - 3);
    // The fixed column takes pixels 0 to 79 and its line the next one, so the elastic column
    // starts at 81. With a row of 380 it gets 380 - 12 - 80 - 50 - 3 = 235 and the third column
    // starts at 81 + 235 + 1 = 317.
    EXPECT_EQ(first->Left(), 81);
    EXPECT_EQ(second->Left(), 81 + first->Width() + 1);
    // The fixed column alone is now as wide as the row and nothing is left to share out. The
    // elastic column stops at its least width and does not become 0 or negative.
    fixed->SetWidth(380);
    EXPECT_EQ(first->Width(), 3) << "never narrower than 3 pixels";
}

// A width near the largest integer (a stored setting, a script) is laid out, edited and painted without the
// sums of widths and offsets running over: the columns stay in their order within the integers, and an
// elastic one beside it keeps its smallest width.
TEST_F(MultiGrid, ColumnsAsWideAsTheIntegersAllowAreLaidOutWithoutRunningOver) {
    // This is 2147483637. Adding the next column's 80 would pass the largest integer, 2147483647,
    // so offsets summed plainly in Integer would turn negative.
    const Integer huge = std::numeric_limits<Integer>::max() - 10;
    const struct {
        const char* Name;
        bool ElasticAfter; // the column after the wide one is elastic
    } cases[] = {{"a plain column after the wide one", false}, {"an elastic column after the wide one", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQxMultiGridCustomColumn* wide = AddColumn(u"ID", huge);
        TQxMultiGridCustomColumn* next = AddColumn(u"Name", 80);
        if (c.ElasticAfter) next->SetElastic(true);
        grid->SetFocus();
        grid->SetEditMode(true);
        // Selecting the column behind the wide one and placing the editor there uses the offsets
        // of both columns, so those sums have to hold as well as the layout's.
        grid->SetSelectedColumn(next);
        grid->UpdateEdit();
        grid->Repaint();
        // The width may come out smaller than what was asked for, but it must still be a very wide
        // column.
        EXPECT_GT(wide->Width(), 1 << 16);
        EXPECT_EQ(next->Width(), c.ElasticAfter ? 3 : 80);
        EXPECT_EQ(next->Left(), wide->Left() + wide->Width() + 1);
        // The sum is made in 64 bits so that the comparison itself cannot run over. For it to
        // hold, the wide column must have been cut below the width asked for, to leave room for
        // the one behind it.
        EXPECT_LT(int64_t(grid->GetCellsRect(1).Left) + next->Left() + next->Width(),
                  int64_t(std::numeric_limits<Integer>::max()));
        grid->SetEditMode(false);
        // Both columns are deleted so that the next case starts with an empty grid and its own
        // pair.
        delete wide;
        delete next;
    }
}

TEST_F(MultiGrid, EmptyLinesAboveAddTheirSeparatorsButNoHeight) {
    TQxMultiGridCustomColumn* c = AddColumn(u"Name");
    c->SetLine(2);
    EXPECT_EQ(c->Top(), 0);
    EXPECT_EQ(grid->RowHeight(), c->Height() + 2);
}

TEST_F(MultiGrid, TheLineFilterShowsOneLineAndBringsTheOthersBack) {
    TQxMultiGridCustomColumn* top = AddColumn(u"ID");
    TQxMultiGridCustomColumn* bottom = AddColumn(u"Name");
    bottom->SetLine(1);
    const Integer twoLines = grid->RowHeight();
    EXPECT_TRUE(grid->HasSeveralLines());
    // The filter moves the columns of other lines out of the shown list. The hidden column is no
    // longer found by name, but it still counts for the highest line, so the menu can offer a way
    // back to it.
    grid->SetVisibleLine(1);
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->Column(0), bottom);
    EXPECT_EQ(grid->ColumnByName(top->Name()), nullptr);
    EXPECT_EQ(grid->MaxLine(), 1);
    EXPECT_LT(grid->RowHeight(), twoLines);
    grid->VisibleLinePopup(5, 5);
    TMenuItem* items = grid->VisibleLinePopupMenu()->Items();
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Items(0)->Caption(), u"1. časť riadku");
    EXPECT_TRUE(items->Items(1)->Checked());
    EXPECT_EQ(items->Items(2)->Caption(), u"Celý riadok");
    items->Items(2)->Click();
    EXPECT_EQ(grid->VisibleLine(), -1);
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->ColumnByName(top->Name()), top);
    EXPECT_EQ(grid->RowHeight(), twoLines);
}

TEST_F(MultiGrid, BeginAndEndLayoutHoldNothingBackAndTheOutermostEndRebuildsOnceMore) {
    struct TCount : TObject {
        Integer N = 0;
        void Changed(TObject*) { ++N; }
    } count;
    // The column is added before the handler is set, so its own layout is not in the count.
    TQxMultiGridCustomColumn* a = AddColumn(u"ID");
    grid->OnLayoutsChanged = TNotifyEvent(&count, &TCount::Changed);
    grid->BeginLayout();
    grid->BeginLayout();
    // Three widths inside two open layouts give three notices at once. Callers must not expect
    // these calls to save them the work of laying out.
    for (Integer w : {60, 70, 90}) a->SetWidth(w);
    EXPECT_EQ(count.N, 3) << "every change is laid out as it comes";
    grid->EndLayout();
    EXPECT_EQ(count.N, 3);
    // The calls are counted by depth. The inner end above added nothing, and this one closes the
    // outermost pair and lays out once more, from 3 to 4.
    grid->EndLayout();
    EXPECT_EQ(count.N, 4);
    // An end too many must not push the depth below zero; the next width is still laid out and
    // takes the count from 4 to 5.
    grid->EndLayout();  // unbalanced: nothing
    EXPECT_EQ(count.N, 4);
    a->SetWidth(95);
    EXPECT_EQ(count.N, 5);
    grid->OnLayoutsChanged = TNotifyEvent();
}

namespace {
// Plays a whole drag with the left button: press, one move to the middle of the way, release at
// the end. The point is packed with y in the high 16 bits and x in the low ones.
void Drag(TQxMultiGrid* AGrid, Integer AFromX, Integer AToX, Integer AY, bool ACtrl) {
    const auto at = [&](Integer x) { return LPARAM((AY << 16) | x); };
    // 1 is the flag for the left button and 8 the one for Ctrl. Ctrl is also set in the keyboard
    // state, so that the message and the keyboard tell the grid the same.
    const WPARAM keys = 1 | (ACtrl ? 0x8 : 0);
    SetKeyboardShiftState(ACtrl ? TShiftState(1 << ssCtrl) : TShiftState(0));
    SendMessage(AGrid->Handle(), WM_LBUTTONDOWN, keys, at(AFromX));
    SendMessage(AGrid->Handle(), WM_MOUSEMOVE, keys, at((AFromX + AToX) / 2));
    SendMessage(AGrid->Handle(), WM_LBUTTONUP, ACtrl ? 0x8 : 0, at(AToX));
    // The keyboard state is global to the process, so it is cleared or later tests would run with
    // Ctrl held down.
    SetKeyboardShiftState(0);
}
} // namespace

TEST_F(MultiGrid, DraggingAHeaderBorderResizesTheSamePlacedColumnsOfEveryLayout) {
    TQxMultiGridCustomColumn* a = AddColumn(u"ID", 80);
    TQxMultiGridCustomColumn* rest = AddColumn(u"Name", 80);
    rest->SetElastic(true);
    TQxMultiGridCustomColumn* other = AddColumn(u"ID", 80);
    other->SetLayout(1);
    // The column in layout 1 gets the same order as the first one in layout 0; being at the same
    // place is what makes it follow the drag.
    other->SetOrder(0);
    const Integer restWidth = rest->Width();
    // With the column at 0 and 80 pixels wide this is 10 + 12 + 80 = 102, where 12 is the width of
    // the gap. The point lies on the header's border between the two columns, at a height of 5,
    // inside the header.
    const Integer border = 10 + 12 + a->Left() + a->Width();
    Drag(grid, border, border + 20, 5, false);
    EXPECT_EQ(grid->GridState(), TQxMultiGrid::gsNormal);
    EXPECT_EQ(a->Width(), 100);
    EXPECT_EQ(rest->Width(), restWidth - 20) << "the elastic column gives the width";
    EXPECT_EQ(other->Width(), 100) << "the column at the same place in another layout follows";
    Drag(grid, border + 20, border + 30, 5, true);
    EXPECT_EQ(a->Width(), 110);
    EXPECT_EQ(other->Width(), 100) << "Ctrl keeps the other layouts";
    // A width below 3 is ignored as a whole and not raised to 3, so the column keeps its 110.
    grid->ResizeColumn(a, 2, false);
    EXPECT_EQ(a->Width(), 110) << "narrower than 3 pixels is ignored";
    // This asks for rest's width less 2 on top of the present 110, which would leave the elastic
    // column 2 pixels. The request is dropped entirely and not cut down to what would fit.
    grid->ResizeColumn(a, 110 + rest->Width() - 2, false);
    EXPECT_EQ(a->Width(), 110) << "the elastic column would become narrower than 3 pixels";
}

// A drag on a header border whose release never comes (the mouse capture was taken away) ends with the first
// move made without the button: the bare mouse went on sizing the column.
TEST_F(MultiGrid, ASizingDragThatLosesItsReleaseEndsAtTheNextBareMove) {
    TQxMultiGridCustomColumn* a = AddColumn(u"ID", 80);
    AddColumn(u"Name", 80);
    const Integer border = 10 + 12 + a->Left() + a->Width();
    const auto at = [](Integer x) { return LPARAM((5 << 16) | x); };
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(border));
    // The press on the border alone puts the grid into its sizing state, and the moves sent below
    // depend on it.
    ASSERT_EQ(grid->GridState(), TQxMultiGrid::gsColSizing);
    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, at(border + 20));
    EXPECT_EQ(a->Width(), 100) << "the drag sizes as it goes";
    // The system sends this message when it takes the mouse away from a window. No release of the
    // button follows, so the grid has to notice the end of the drag by itself.
    SendMessage(grid->Handle(), WM_CANCELMODE, 0, 0);
    // The move carries no button flag. It ends the sizing state before any width is computed, so
    // the column stays at 100 and does not jump to 120.
    SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, at(border + 40));
    EXPECT_EQ(grid->GridState(), TQxMultiGrid::gsNormal);
    EXPECT_EQ(a->Width(), 100);
    SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, at(border + 60));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at(border + 60));
    EXPECT_EQ(a->Width(), 100);
}

TEST_F(MultiGrid, TheElasticColumnsBorderTakesFromItsNeighbourOnlyBehindColumnLines) {
    TQxMultiGridCustomColumn* a = AddColumn(u"ID", 80);
    TQxMultiGridCustomColumn* elastic = AddColumn(u"Name", 80);
    TQxMultiGridCustomColumn* right = AddColumn(u"ID", 60);
    elastic->SetElastic(true);
    (void)a;
    const Integer border = 10 + 12 + elastic->Left() + elastic->Width();
    // The elastic column takes what the others leave, so its border cannot set its width directly.
    // The drag changes the column on its right instead: 10 pixels to the right make it 60 - 10 =
    // 50.
    Drag(grid, border, border + 10, 5, false);
    EXPECT_EQ(right->Width(), 50);
    auto o = grid->Options();
    o.Exclude(TQxMultiGrid::goColLines);
    grid->SetOptions(o);
    // Without column lines the widths and offsets are different, so the border is computed anew;
    // the old point could miss it.
    const Integer border2 = 10 + 12 + elastic->Left() + elastic->Width();
    Drag(grid, border2, border2 + 10, 5, false);
    EXPECT_EQ(right->Width(), 50) << "without column lines there is no neighbour";
}

TEST_F(MultiGrid, ASqueezedElasticColumnWidensAtTheCostOfItsNeighbour) {
    TQxMultiGridCustomColumn* elastic = AddColumn(u"Name", 80);
    elastic->SetElastic(true);
    // the neighbour leaves the elastic column its least width
    TQxMultiGridCustomColumn* right = AddColumn(u"ID", grid->RowWidth() - grid->GapSize() - 2 - 3);
    ASSERT_EQ(elastic->Width(), 3);
    const Integer before = right->Width();
    const Integer border = 10 + 12 + elastic->Left() + elastic->Width();
    // The elastic column stands at its least width, and that must not block widening it: the drag
    // takes 5 from the neighbour, and the layout hands them over, from 3 to 8.
    Drag(grid, border, border + 5, 5, false);
    EXPECT_EQ(right->Width(), before - 5);
    EXPECT_EQ(elastic->Width(), 8);
}

// ---- painting ----------------------------------------------------------------------------------------------------
namespace {
// Pixels of AColor inside R.
Integer Count(TBitmap* B, const TRect& R, TColor AColor) {
    // System colours such as clBtnText are only names for a colour, so they are turned into the
    // real value before being compared with pixels.
    const TColor rgb = ColorToRGB(AColor);
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
        for (Integer x = R.Left; x < R.Right; ++x) n += B->Canvas()->Pixel(x, y) == rgb;
    return n;
}
// Dark pixels inside R: text and marks, whatever their anti-aliasing.
Integer Inked(TBitmap* B, const TRect& R) {
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
        for (Integer x = R.Left; x < R.Right; ++x) {
            const TColor c = B->Canvas()->Pixel(x, y);
            // The three channels are added up and the sum, at most 765, has to stay below 200.
            // Black text and the darker pixels of its edges count; pure red with 255 or a middle
            // grey with 384 does not.
            n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200;
        }
    return n;
}
} // namespace

TEST_F(MultiGrid, RowsAreCopiedFirstAndTheIndicatorAndImagesSurviveOnTop) {
    AddColumn(u"ID", 60);
    AddColumn(u"Name", 120)->SetElastic(true);
    TImageList images;
    images.SetSize(8, 8);
    // Two plain squares, red at index 0 and blue at index 1, so the colour found in a row tells
    // which image was drawn there.
    for (TColor c : {clRed, clBlue}) {
        TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Brush()->SetColor(c);
        b.Canvas()->FillRect(TRect(0, 0, 8, 8));
        images.Add(&b);
    }
    grid->SetImages(&images);
    // The value of this field picks the image, counted from 1: ID 1 takes index 0 and ID 2 takes
    // index 1. An ID above the number of images takes the last one.
    grid->SetImageFieldName(u"ID");
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    // Record 3 is marked and the cursor goes back to the first record. One picture then has a
    // current row 0, a plain row 1 and a marked row 2 to compare.
    ds->Locate(u"ID", Variant(3), 0);
    grid->SelectedRows()->SetCurrentRowSelected(true);
    ds->First();
    auto picture = Picture();
    const auto gap = [&](Integer row) {
        // The helpers take data rows, and DisplayRow turns them into rows of the window, where the
        // header is row 0.
        TRect r = grid->GetRowRect(grid->DisplayRow(row));
        r.Right = r.Left + grid->GapSize();
        return r;
    };
    const auto imageCell = [&](Integer row) {
        TRect r = grid->GetRowRect(grid->DisplayRow(row));
        r.Left += grid->GapSize();
        r.Right = r.Left + images.Width() + 3;
        return r;
    };
    EXPECT_GT(Count(picture.get(), gap(0), clBtnText), 10) << "the arrow of the current row";
    EXPECT_GT(Count(picture.get(), gap(2), clBtnText), 4) << "the dot of a marked row";
    EXPECT_EQ(Count(picture.get(), gap(1), clBtnText), 0);
    // The image is 8 by 8, so 64 pixels mean that it is there whole, with neither the row's
    // background nor its text painted over it.
    EXPECT_EQ(Count(picture.get(), imageCell(0), clRed), 64) << "ID 1: the first image";
    EXPECT_EQ(Count(picture.get(), imageCell(1), clBlue), 64) << "ID 2: the second";
    EXPECT_EQ(Count(picture.get(), imageCell(5), clBlue), 64) << "above the count: the last";
    // The marked row is filled with its state's colour, the current row with the window's.
    const TRect cells2 = grid->GetCellsRect(grid->DisplayRow(2));
    // The point is 3 pixels from the right and top edges of the cells, away from text and lines,
    // so it shows the plain fill of the row.
    EXPECT_EQ(picture->Canvas()->Pixel(cells2.Right - 3, cells2.Top + 3), ColorToRGB(clInactiveCaption));
    const TRect cells0 = grid->GetCellsRect(grid->DisplayRow(0));
    EXPECT_EQ(picture->Canvas()->Pixel(cells0.Right - 3, cells0.Top + 3), ColorToRGB(clWindow));
    // The header shows the captions on the button face.
    const TRect header = grid->GetCellsRect(0);
    EXPECT_GT(Count(picture.get(), header, clBtnFace), 100);
    EXPECT_GT(Inked(picture.get(), header), 10);
    // The picture is written to disk only when this environment variable names a directory;
    // otherwise the test leaves no file behind.
    if (const char* dir = std::getenv("KB_GRID_PICTURES")) picture->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/multigrid.png");
    // The image list is a local of this test, so the grid must let go of it before it is
    // destroyed.
    grid->SetImages(nullptr);
}

TEST_F(MultiGrid, AFailingCellTextShowsChybaAndTheRestOfTheRowIsPainted) {
    struct TFailing : TQxMultiGridColumn {
        using TQxMultiGridColumn::TQxMultiGridColumn;
        // The column fails whenever its text is asked for, in each of its cells. The exception
        // must stay within the cell, or the column after it would not be painted.
        String GetText() override { throw Exception(u"broken"); }
    };
    auto* bad = new TFailing(grid);
    bad->SetFieldName(u"ID");
    bad->SetWidth(60);
    grid->AddColumn(bad);
    TQxMultiGridCustomColumn* good = AddColumn(u"Name", 100);
    auto picture = Picture();
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(1));
    const TRect badCell(cells.Left + bad->Left(), cells.Top, cells.Left + bad->Left() + bad->Width(), cells.Bottom);
    const TRect goodCell(cells.Left + good->Left(), cells.Top, cells.Left + good->Left() + good->Width(), cells.Bottom);
    EXPECT_GT(Inked(picture.get(), badCell), 10);
    EXPECT_GT(Inked(picture.get(), goodCell), 10);
    // "Chyba!" is what the cell shows: the same ink as the text drawn in a bitmap of the grid's font.
    TBitmap probe;
    probe.SetSize(badCell.Width() + 1, badCell.Height());
    // The probe takes the grid's own font, so the number of dark pixels can be compared exactly.
    // Only the numbers are compared, not positions, so the text need not stand at the same place
    // as in the cell.
    probe.Canvas()->Font()->Assign(grid->Font());
    probe.Canvas()->Brush()->SetColor(clWindow);
    probe.Canvas()->FillRect(TRect(0, 0, probe.Width(), probe.Height()));
    probe.Canvas()->Font()->SetColor(clWindowText);
    probe.Canvas()->TextOut(2, 0, u"Chyba!");
    EXPECT_EQ(Inked(picture.get(), badCell), Inked(&probe, TRect(0, 0, probe.Width(), probe.Height())));
}

// A paint that leaves out a cell of a changed row keeps the row to be rendered again, so that the cell shows.
TEST_F(MultiGrid, ARowPaintedOnlyInPartStaysToBeRenderedAgain) {
    TQxMultiGridCustomColumn* id = AddColumn(u"ID", 60);
    TQxMultiGridCustomColumn* name = AddColumn(u"Name", 120);
    Picture();
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(2));
    const TRect nameCell(cells.Left + name->Left(), cells.Top, cells.Left + name->Left() + name->Width(), cells.Bottom);
    grid->MarkRowChanged(2);
    // Marking the row asked for a repaint of the window. That request is dropped here, so the
    // rectangle invalidated next is the only part the paint is allowed to cover.
    ValidateRect(grid->Handle(), nullptr);
    // the header and the row's ID cell only
    TRect part(0, 0, cells.Left + id->Left() + id->Width(), cells.Bottom);
    InvalidateRect(grid->Handle(), &part, false);
    // Sends the paint at once and does not wait for the message loop, so the state of the row can
    // be read on the next line.
    UpdateWindow(grid->Handle());
    EXPECT_TRUE(grid->ActiveRows()->GetRows(2)->Dirty());
    auto picture = Picture();
    EXPECT_GT(Inked(picture.get(), nameCell), 10) << "the Name cell left out before is painted now";
    EXPECT_FALSE(grid->ActiveRows()->GetRows(2)->Dirty()) << "painted whole";
}

TEST_F(MultiGrid, TheCellColourHookFillsTheCellAndTheTextHookOnlyTheTextBackground) {
    struct THooks : TObject {
        void Cell(TObject*, TQxMultiGridCustomColumn*, Integer, bool, bool, TColor& AColor) { AColor = clYellow; }
        void Text(TObject*, TQxMultiGridCustomColumn*, Integer, bool, bool, TColor& AColor) { AColor = clLime; }
    } hooks;
    AddColumn(u"Name", 150);
    grid->OnGetBackgroundCellColor = TQxGetBackgroundColorEvent(&hooks, &THooks::Cell);
    grid->OnGetBackgroundColor = TQxGetBackgroundColorEvent(&hooks, &THooks::Text);
    auto picture = Picture();
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(3));
    // At 140 of 150 pixels the point is well past the short name, so it shows the colour of the
    // cell. The text hook's lime would appear here if it filled more than the background of the
    // text.
    EXPECT_EQ(picture->Canvas()->Pixel(cells.Left + 140, cells.Top + 2), ColorToRGB(clYellow));
    grid->OnGetBackgroundCellColor = TQxGetBackgroundColorEvent();
    grid->OnGetBackgroundColor = TQxGetBackgroundColorEvent();
}

// Painting and scrolling page by page through 100,000 records (run by hand: --gtest_also_run_disabled_tests).
TEST_F(MultiGrid, DISABLED_BenchmarkPaintAndScrollThroughManyRows) {
    AddColumn(u"ID", 60);
    AddColumn(u"Name", 120)->SetElastic(true);
    // The grid is kept from following each of the 99,940 appended records; the fixture has already
    // put in the first 60.
    ds->DisableControls();
    for (Integer i = 61; i <= 100000; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
    ds->First();
    ds->EnableControls();
    TBitmap picture(grid->Width(), grid->Height());
    const auto t0 = std::chrono::steady_clock::now();
    grid->PaintTo(picture.Canvas(), 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    Integer pages = 0;
    // Each round moves on by as many records as the grid shows and paints, so nearly all the rows
    // are new to the cache. The last paint after the loop moves nothing, and the two times can be
    // compared.
    while (!ds->Eof()) {
        ds->MoveBy(grid->RowCount());
        grid->PaintTo(picture.Canvas(), 0, 0);
        ++pages;
    }
    const auto t2 = std::chrono::steady_clock::now();
    grid->PaintTo(picture.Canvas(), 0, 0);  // nothing changed: the cached rows are copied again
    const auto t3 = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    std::printf("one screen: %.2f ms; %d pages: %.0f ms (%.2f ms a page); repaint from the cache: %.2f ms\n",
                ms(t1 - t0).count(), int(pages), ms(t2 - t1).count(), ms(t2 - t1).count() / pages,
                ms(t3 - t2).count());
    EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 100000);
}

TEST_F(MultiGrid, UnderACustomStyleTheGapShowsGlyphsOfMarkedRowsOnly) {
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxImageListACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe())));
    AddColumn(u"Name", 150);
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ds->Locate(u"ID", Variant(3), 0);
    grid->SelectedRows()->SetCurrentRowSelected(true);
    ds->First();
    std::unique_ptr<TBitmap> picture;
    {
        // The style is on only while the picture is made. The pixels are counted afterwards from
        // the bitmap, so that part needs no style.
        TStyleOn on;
        // Rows rendered before the style was switched on may be in the cache, so they are asked to
        // be rendered anew.
        grid->RepaintGrid();
        picture = Picture();
    }
    const auto inkedGap = [&](Integer row) {
        TRect r = grid->GetRowRect(grid->DisplayRow(row));
        r.Right = r.Left + grid->GapSize();
        // The background is read from the gap itself, and each pixel that differs from it counts
        // as part of a glyph. The colours of the style therefore need not be known here.
        const TColor bg = picture->Canvas()->Pixel(r.Left, r.Top + 1);
        Integer n = 0;
        for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (Integer x = r.Left; x < r.Right; ++x) n += picture->Canvas()->Pixel(x, y) != bg;
        return n;
    };
    EXPECT_GT(inkedGap(2), 0) << "marked";
    EXPECT_EQ(inkedGap(1), 0) << "plain";
    EXPECT_EQ(inkedGap(0), 0) << "current, not marked, not inserting";
}

// ---- marking, clipboard and delete ------------------------------------------------------------------------------
namespace {
// While it lives, the dialogs take their answers from the list given, in that order, and the
// script notes the questions. The destructor undoes both steps in reverse, because the script is a
// member and its address must not stay registered after it is gone.
struct TAnswers {
    TInteractionScript Script;
    TAnswers(std::initializer_list<Integer> AAnswers) {
        for (Integer a : AAnswers) Script.Answer(a);
        SetInteractionScript(&Script);
        InitializeQCLDialogs();
    }
    ~TAnswers() {
        FinalizeQCLDialogs();
        SetInteractionScript(nullptr);
    }
    std::vector<String> Texts() const {
        std::vector<String> t;
        for (const auto& q : Script.Questions()) t.push_back(q.Text);
        return t;
    }
};
} // namespace

TEST_F(MultiGrid, AllInvertedAndNoneOnlyWithMultiSelect) {
    // Without the multi-select option the call marks nothing and raises no error.
    grid->SelectAll();
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ds->Locate(u"ID", Variant(10), 0);
    for (Integer id : {3, 4}) grid->SelectedRows()->AddItem(BookmarkOf(id));
    // Two of 60 records were marked, so the inversion marks the other 58. It has to walk through
    // the dataset, and the cursor, put on 10 before, must be back there afterwards.
    grid->InvertSelectedRows();
    EXPECT_EQ(grid->SelectedRows()->Count(), 58);
    EXPECT_EQ(grid->SelectedRows()->IndexOf(BookmarkOf(3)), -1);
    EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 10) << "the cursor comes back";
    grid->SelectAll();
    EXPECT_EQ(grid->SelectedRows()->Count(), 60);
    // unmarking all of a plain dataset shows the unmarking wait window, as marking all shows its own
    std::vector<String> captions;
    SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>(&captions)));
    grid->UnselectAll();
    // The recording board writes into a local list, so it is taken down before that list goes out
    // of scope.
    SetWaitWinBoard(nullptr);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    EXPECT_EQ(captions, (std::vector<String>{u"Odznačovanie záznamov"}));
}

TEST_F(MultiGrid, TheClipboardGetsTheTitlesAndTheMarkedRowsAsTabbedText) {
    AddColumn(u"Name", 100);
    AddColumn(u"ID", 60);
    AddColumn(u"Name", 60);  // the same field again: copied once
    ds->Locate(u"ID", Variant(2), 0);
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"Firma \"A\"");
    ds->Post();
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    // The rows are marked as 5 and then 2 but copied as 2 and then 5, because the list of marks is
    // sorted. Texts are put in quotes and the quotes inside them doubled; numbers stay bare.
    for (Integer id : {5, 2}) grid->SelectedRows()->AddItem(BookmarkOf(id));
    ds->Locate(u"ID", Variant(9), 0);
    grid->SaveSelectedRowsToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"Name\tID\r\n\"Firma \"\"A\"\"\"\t2\r\n\"Name5\"\t5\r\n");
    EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 9);
    grid->UnselectAll();
    grid->SaveSelectedRowsToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"Name\tID\r\n\"Name9\"\t9\r\n") << "nothing marked: the current row";
}

namespace {
// Records whose "Born" date data protection may hide.
class TMultiGridClipboardData : public TRxMemoryData, public IQxDatasetDataProtection {
public:
    bool HideBorn = true;
    bool Accessible(const String& AFieldName, const String& AObjectLinkField) override {
        // If a link field is given, it decides in place of the field's own name, so a field
        // reached through Born is hidden as well.
        return !HideBorn || (AObjectLinkField.empty() ? AFieldName : AObjectLinkField) != u"Born";
    }
    bool AccessibleByField(TField* AField) override { return !HideBorn || !AField || AField->FieldName() != u"Born"; }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    // The object lives on the stack, so the counting of references is switched off and a release
    // cannot free it.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};
}  // namespace

TEST_F(MultiGrid, AnEmptyDateThatDataProtectionHidesIsCopiedAsHidden) {
    TMultiGridClipboardData data;
    data.FieldDefs()->Add(u"ID", ftInteger);
    data.FieldDefs()->Add(u"Born", ftDateTime);
    data.Open();
    // The date is left empty on purpose: a hidden column must give the same stars whether or not
    // the record has a value.
    data.AppendRecord({1, Variant()});
    data.First();
    TDataSource hidden;
    hidden.SetDataSet(&data);
    grid->SetDataSource(&hidden);
    AddColumn(u"ID", 60);
    AddColumn(u"Born", 80);
    grid->SaveSelectedRowsToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"ID\tBorn\r\n1\t\"*****\"\r\n") << "not an empty cell that tells the date is empty";
    data.HideBorn = false;
    grid->SaveSelectedRowsToClipboard();
    // The line ends right after the 1: an empty cell at the end of a row is left out together with
    // the tab before it.
    EXPECT_EQ(Clipboard()->AsText(), u"ID\tBorn\r\n1\r\n") << "a visible empty date is an empty cell";
    // The columns and the source lead to a dataset that is a local here, so the grid is emptied
    // and given the fixture's source back before that dataset goes.
    grid->ClearColums();
    grid->SetDataSource(&source);
}

TEST_F(MultiGrid, AUserWhoseRightCannotBeConfirmedCopiesNothing) {
    AddColumn(u"Name", 100);
    // A known text goes in first, so a refused copy can be told from one that emptied the
    // clipboard.
    Clipboard()->SetAsText(u"predtým");
    // A host whose every call fails cannot confirm the right: the copy is refused.
    struct TGridEvents : TObject {
        IPtr<IQxContext> Context{static_cast<IQxContext*>(new StubContext())};
        void GetContext(TObject*, IPtr<IQxContext>& AContext) { AContext = Context; }
    } events;
    grid->OnGetContext = TQxOnGetContextEvent(&events, &TGridEvents::GetContext);
    {
        // One answer is enough because the refusal shows a single message. A call that fails is
        // treated like a missing right, not like permission.
        TAnswers answers{1};
        grid->SaveSelectedRowsToClipboard();
        const auto& questions = answers.Script.Questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].Caption, u"Neoprávnený prístup");
        EXPECT_EQ(questions[0].Text,
                  u"Nemáte oprávnenie \r\nPrípadne nemáte licenciu pre príslušný modul/funkčnosť.");
    }
    EXPECT_EQ(Clipboard()->AsText(), u"predtým");
    // With no handler the grid gets no context, the question of rights does not arise and the copy
    // goes through.
    grid->OnGetContext = TQxOnGetContextEvent();
    grid->SaveSelectedRowsToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"Name\r\n\"Name1\"\r\n") << "without a context there is nothing to ask";
}

TEST_F(MultiGrid, BulkDeleteAsksCountsOnlyWhatItDeletedAndNeverAnotherRecord) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    for (Integer id : {2, 5, 7}) grid->SelectedRows()->AddItem(BookmarkOf(id));
    {
        // 7 is the standard result for No. The question names all three marks, and nothing is
        // deleted before it is answered.
        TAnswers answers{7};  // No
        grid->DoDelete();
        EXPECT_EQ(answers.Texts(), (std::vector<String>{u"Naozaj chcete vymazať 3 označené záznamy?"}));
        EXPECT_EQ(ds->RecordCount(), 60);
    }
    // Record 5 is filtered out: its mark cannot be reached, and the record the cursor stands on stays.
    struct TFilter : TObject {
        void Hide5(TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"ID")->AsInteger() != 5; }
    } filter;
    ds->SetOnFilterRecord(TFilterRecordEvent(&filter, &TFilter::Hide5));
    ds->SetFiltered(true);
    // The cursor is put on a record that is not marked. If the mark of 5 could not be reached and
    // the delete went ahead regardless, it would hit record 20, which is looked for at the end.
    ds->Locate(u"ID", Variant(20), 0);
    {
        TAnswers answers{6, 1};  // Yes, then the information
        grid->DoDelete();
        const auto texts = answers.Texts();
        ASSERT_EQ(texts.size(), 2u);
        // The message counts what was really deleted: of the three marks 5 is hidden by the
        // filter, so two were deleted and 60 - 2 = 58 remain.
        EXPECT_EQ(texts[1], u"Boli vymazané 2 záznamy.");
    }
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(TFilterRecordEvent());
    EXPECT_EQ(ds->RecordCount(), 58);
    for (Integer id : {2, 7}) EXPECT_FALSE(ds->Locate(u"ID", Variant(id), 0));
    for (Integer id : {5, 20}) EXPECT_TRUE(ds->Locate(u"ID", Variant(id), 0));
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    // Marks while the dataset is being edited: nothing happens.
    grid->SelectedRows()->AddItem(BookmarkOf(9));
    ds->Edit();
    // The refusal comes as EAbort, which the dialogs of the framework do not show; callers have to
    // let it pass. The count stays at 58.
    EXPECT_THROW(grid->DoDelete(), EAbort);
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 58);
}

// ---- streaming ---------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, AStreamedGridBuildsItsLayoutsWhenLoadedAndKeepsItsColumnWidths) {
    // The reader finds classes by the names in the stream, so the column classes must be
    // registered before the grid is read.
    RegisterMultiGridClasses();
    const String text =
        u"object Grid: TQxMultiGrid\n"
        u"  Options = [goHeaders, goGap, goRowLines, goColLines, goAllowEdit, goMultiSelect]\n"
        u"  GapSize = 16\n"
        u"  DefaultLayout = 0\n"
        u"  object colName: TQxMultiGridColumn\n"
        u"    Caption = 'Meno'\n"
        u"    Width = 120\n"
        u"    FieldName = 'Name'\n"
        u"  end\n"
        u"  object colId: TQxMultiGridColumn\n"
        u"    Width = 50\n"
        u"    Line = 1\n"
        u"    FieldName = 'ID'\n"
        u"  end\n"
        u"end\n";
    TMemoryStream stream;
    ObjectTextToBinary(text, &stream);
    // The conversion leaves the stream at its end, so it is set back to the start before reading.
    stream.SetPosition(0);
    auto* loaded = new TQxMultiGrid(form);
    ReadComponentFromStream(&stream, loaded);
    loaded->SetParent(form);
    EXPECT_EQ(loaded->ColumnCount(), 2);
    EXPECT_EQ(loaded->GapSize(), 16);
    EXPECT_TRUE(loaded->MultiSelect());
    EXPECT_FALSE(loaded->Options().Contains(TQxMultiGrid::goAllowDelete));
    EXPECT_EQ(loaded->LayoutCount(), 1);
    EXPECT_EQ(loaded->ColumnByName(u"colId")->Top(), loaded->ColumnByName(u"colName")->Height() + 1);
    // The widths are noted as name and width pairs when loading ends. The change to 80 below does
    // not alter that note, which is why the restore brings back 120.
    EXPECT_EQ(loaded->DefaultSetting(), u"colName=120;colId=50;");
    loaded->ColumnByName(u"colName")->SetWidth(80);
    loaded->RestoreFromDefaultSetting();
    EXPECT_EQ(loaded->ColumnByName(u"colName")->Width(), 120);
    // Written out again, the grid carries its columns as children.
    TMemoryStream out;
    WriteComponentToStream(&out, loaded);
    out.SetPosition(0);
    auto* again = new TQxMultiGrid(new TComponent(form)); // of another owner: the name "Grid" is taken in form
    ReadComponentFromStream(&out, again);
    EXPECT_EQ(again->ColumnCount(), 2);
    EXPECT_EQ(again->GapSize(), 16);
    for (const char16_t* name : {u"TQxMultiGrid", u"TQxMultiGridColumn", u"TQxMultiGridRollColumn",
                                 u"TQxMultiGridObjectRollColumn", u"TQxMultiGridBooleanColumn",
                                 u"TQxMultiGridLookupColumn", u"TQxMultiGridDateColumn",
                                 u"TQxMultiGridNumericTimeColumn"})
        EXPECT_NE(GetClass(name), nullptr) << ToUtf8(name);
}

// Every column class, every published number, enumeration and text set to each other value it takes: a grid
// written to a form file and read back holds it (a default the constructor gives but the class does not
// declare would be left out of the file and lost).
TEST_F(MultiGrid, EveryColumnClassKeepsWhatWasSetThroughAFormFile) {
    RegisterMultiGridClasses();
    for (const char16_t* name : {u"TQxMultiGridColumn", u"TQxMultiGridRollColumn", u"TQxMultiGridObjectRollColumn",
                                 u"TQxMultiGridBooleanColumn", u"TQxMultiGridLookupColumn", u"TQxMultiGridDateColumn",
                                 u"TQxMultiGridNumericTimeColumn"}) {
        const TClass cls = GetClass(name);
        ASSERT_NE(cls, nullptr);
        for (PPropInfo p : GetPropList(cls)) {
            const TTypeKind kind = p->PropType->Kind;
            // What remains are published numbers, enumerations and texts that can be set. The name
            // is left out because the test itself needs it to find the column after reading.
            if (!p->HasSetter || p->Name == u"Name" ||
                (kind != tkInteger && kind != tkEnumeration && kind != tkUString))
                continue;
            std::vector<String> values{u"Zz"};
            if (kind == tkInteger) values = {u"0", u"1", u"37"};
            if (kind == tkEnumeration) values.clear();
            // An enumeration is tried with each ordinal from its lowest to its highest, so a value
            // added to it later is covered without a change here.
            if (kind == tkEnumeration)
                for (Int64 v = p->PropType->MinValue; v <= p->PropType->MaxValue; ++v) values.push_back(IntToStr(v));
            auto read = [&](TComponent* c) { return kind == tkUString ? GetStrProp(c, p) : IntToStr(GetOrdProp(c, p)); };
            for (const String& value : values) {
                // Each value gets a new grid and a new column, so the result cannot depend on a
                // property set in an earlier round.
                std::unique_ptr<TQxMultiGrid> g(new TQxMultiGrid(nullptr));
                TComponent* c = CreateComponent(cls, g.get());
                c->SetName(u"c1");
                c->SetParentComponent(g.get());
                // A value the column already has proves nothing about writing, since it equals the
                // default and may rightly be left out of the file.
                if (read(c) == value) continue;
                if (kind == tkUString) SetStrProp(c, p, value);
                else SetOrdProp(c, p, std::stoll(ToUtf8(value)));
                // The value is read back after it is set, because a setter may adjust or refuse
                // it. What the file has to keep is what the column took, not what was asked for.
                const String set = read(c);
                TMemoryStream stream;
                WriteComponentToStream(&stream, g.get());
                stream.SetPosition(0);
                std::unique_ptr<TQxMultiGrid> again(new TQxMultiGrid(nullptr));
                ReadComponentFromStream(&stream, again.get());
                TComponent* back = again->ColumnByName(u"c1");
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(read(back), set) << ToUtf8(name) << "." << ToUtf8(p->Name);
            }
        }
    }
}

// A code-list column completes what is typed from its creation: a form file holds only a column that does not,
// and reads it back so.
TEST_F(MultiGrid, ACodeListColumnThatDoesNotCompleteKeepsItThroughAFormFile) {
    RegisterMultiGridClasses();
    const String text = u"object Grid: TQxMultiGrid\n"
                        u"  DefaultLayout = 0\n"
                        u"  object colFirm: TQxMultiGridRollColumn\n"
                        u"    FieldName = 'FirmID'\n"
                        u"    Complete = False\n"
                        u"  end\n"
                        u"  object colBank: TQxMultiGridObjectRollColumn\n"
                        u"    FieldName = 'BankID'\n"
                        u"  end\n"
                        u"end\n";
    TMemoryStream stream;
    ObjectTextToBinary(text, &stream);
    stream.SetPosition(0);
    auto* loaded = new TQxMultiGrid(form);
    ReadComponentFromStream(&stream, loaded);
    // The first column has the value in its text and the second does not mention it. The second
    // must therefore keep the true given by its constructor, both now and after the grid has been
    // written and read again.
    EXPECT_FALSE(loaded->ColumnByName(u"colFirm")->Complete());
    EXPECT_TRUE(loaded->ColumnByName(u"colBank")->Complete());
    TMemoryStream out;
    WriteComponentToStream(&out, loaded);
    out.SetPosition(0);
    auto* again = new TQxMultiGrid(new TComponent(form)); // of another owner: the name "Grid" is taken in form
    ReadComponentFromStream(&out, again);
    EXPECT_FALSE(again->ColumnByName(u"colFirm")->Complete());
    EXPECT_TRUE(again->ColumnByName(u"colBank")->Complete());
}

TEST_F(MultiGrid, ShiftMovesMarkARangeFromTheAnchorAndBackingUpUnmarks) {
    AddColumn(u"Name");
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ds->Locate(u"ID", Variant(5), 0);
    // Each step marks the row it leaves and the one it reaches, starting from the anchor at 5.
    // Three steps mark 5 to 8 and leave the cursor on 8.
    for (int i = 0; i < 3; ++i) grid->DoGridAction(TQxMultiGrid::gaExtendDown);
    const auto marked = [&] {
        std::vector<Integer> ids;
        for (Integer id = 1; id <= 12; ++id)
            if (grid->SelectedRows()->IndexOf(BookmarkOf(id)) >= 0) ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(marked(), (std::vector<Integer>{5, 6, 7, 8}));
    EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 8);
    // Going back towards the anchor takes the mark from the row being left, 8, and the range
    // shrinks to 5 to 7.
    grid->DoGridAction(TQxMultiGrid::gaExtendUp);
    EXPECT_EQ(marked(), (std::vector<Integer>{5, 6, 7}));
    // A plain move re-anchors; Ctrl+Shift toggles the row it leaves.
    grid->DoGridAction(TQxMultiGrid::gaRowDown);
    // Two plain moves lead from 7 over 8 to 9 and leave the marks alone. The toggle then marks 9,
    // the row it starts from, and not 10, where it arrives.
    grid->DoGridAction(TQxMultiGrid::gaRowDown);
    grid->DoGridAction(TQxMultiGrid::gaToggleAndDown);
    EXPECT_EQ(marked(), (std::vector<Integer>{5, 6, 7, 9}));
    grid->DoGridAction(TQxMultiGrid::gaUnselectAll);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    grid->DoGridAction(TQxMultiGrid::gaSelectAll);
    EXPECT_EQ(grid->SelectedRows()->Count(), 60);
}

// A cancel-mode notice from elsewhere closes the date calendar; one from the calendar itself or a control inside
// it does not. The notice reaches the grid (the form's focused control while its editor types) or the editor.
TEST_F(MultiGrid, ACancelModeNoticeFromOutsideClosesTheDateCalendar) {
    // the date editor's mask and dates in the Slovak format
    pcre::LoadPCRE();
    UserLocalePin locale("sk_SK");
    // The format settings are global, so they are saved here and put back at the end for the tests
    // that follow.
    const TFormatSettings saved = FormatSettings;
    FormatSettings = QRLFormatSettings::New();
    // The field is defined while the dataset is closed, and the appended record then gives values
    // for ID, Name and Born in that order.
    ds->Close();
    ds->FieldDefs()->Add(u"Born", ftDateTime);
    ds->Open();
    ds->AppendRecord({1, u"Ada", VarFromDateTime(45000)});
    auto* date = new TQxMultiGridDateColumn(grid);
    date->SetName(u"colDate");
    date->SetFieldName(u"Born");
    date->SetCaption(u"Date");
    date->SetWidth(100);
    grid->AddColumn(date);
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    ASSERT_EQ(grid->SelectedColumn(), date);
    TQxInplaceEdit* editor = grid->InplaceEdit();
    ASSERT_TRUE(editor);
    TQCLPopupWindow* popup = date->PopupWindow();
    ASSERT_TRUE(popup);
    // A control inside the calendar has to count as the calendar itself. If the window has no
    // children, the window stands in for one.
    TControl* inside = popup->ControlCount() > 0 ? popup->Controls(0) : popup;
    const struct {
        TWinControl* Receiver;
        TControl* Sender;
        bool StaysOpen;
    } cases[] = {{grid, popup, true},    {grid, inside, true},    {editor, inside, true}, {grid, grid, false},
                 {editor, editor, false}, {grid, nullptr, false}, {editor, form, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8((c.Receiver == grid ? u"grid from " : u"editor from ") +
                            (c.Sender ? c.Sender->ClassName() : String(u"nil"))));
        // The cases that close the calendar leave it closed, so it is opened again where needed
        // and each case starts with it open.
        if (!date->PopupVisible()) date->UserAction();
        ASSERT_TRUE(date->PopupVisible());
        // The sender travels as a pointer in the second parameter. It may be null, which counts as
        // coming from outside.
        c.Receiver->Perform(CM_CANCELMODE, 0, LPARAM(c.Sender));
        EXPECT_EQ(date->PopupVisible(), c.StaysOpen);
    }
    EXPECT_DOUBLE_EQ(ds->FieldByName(u"Born")->AsDateTime(), 45000); // closed without taking a date
    FormatSettings = saved;
}

// The calendar of the date column being edited closes without taking a date when the column goes away from
// under it: freed, or taken out of view by the line filter. It stayed open over the grid, and the editor kept
// treating Enter as the calendar's.
TEST_F(MultiGrid, TheDateCalendarClosesWhenItsColumnIsFreedOrFilteredOut) {
    pcre::LoadPCRE();
    UserLocalePin locale("sk_SK");
    const TFormatSettings saved = FormatSettings;
    FormatSettings = QRLFormatSettings::New();
    ds->Close();
    ds->FieldDefs()->Add(u"Born", ftDateTime);
    ds->Open();
    ds->AppendRecord({1, u"Ada", VarFromDateTime(45000)});
    AddColumn(u"Name");
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed" : "filtered out");
        auto* date = new TQxMultiGridDateColumn(grid);
        date->SetName(u"colDate");
        date->SetFieldName(u"Born");
        date->SetLine(1);
        grid->AddColumn(date);
        grid->SetEditMode(true);
        grid->SetSelectedColumn(date);
        grid->UpdateEdit();
        TQxInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor);
        date->UserAction();
        ASSERT_TRUE(date->PopupVisible());
        // The popup is noted beforehand because it is read after the column may have been freed;
        // it has to outlive the column that opened it.
        TQCLPopupWindow* popup = date->PopupWindow();
        ASSERT_TRUE(editor->DatePopupVisible());
        if (freed) delete date;
        else grid->SetVisibleLine(0);
        EXPECT_FALSE(popup->Visible());
        EXPECT_FALSE(editor->DatePopupVisible());
        // Asking whether the editor wants Enter must give 0 now. While the calendar is open the
        // key belongs to it, and a stale state would keep Enter from the rest of the form.
        EXPECT_EQ(editor->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
        EXPECT_DOUBLE_EQ(ds->FieldByName(u"Born")->AsDateTime(), 45000);
        // The dataset may still be in edit from this round, so the edit is ended before the next
        // column is added.
        ds->Cancel();
    }
    grid->SetVisibleLine(-1);
    FormatSettings = saved;
}

TEST_F(MultiGrid, PictureWithAnOpenEditorAndAMarkedRange) {
    AddColumn(u"ID", 60);
    AddColumn(u"Name", 120)->SetElastic(true);
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ds->Locate(u"ID", Variant(3), 0);
    // The three steps mark 3 to 6 and leave the current row on 6. The editor has to follow to that
    // row and not stay at the start of the range.
    for (int i = 0; i < 3; ++i) grid->DoGridAction(TQxMultiGrid::gaExtendDown);
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_TRUE(grid->InplaceEdit()->Visible());
    auto picture = Picture();
    // The editor lies over the current row's first cell.
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(grid->RowIndex()));
    EXPECT_EQ(grid->InplaceEdit()->Left(), cells.Left);
    EXPECT_EQ(grid->InplaceEdit()->Top(), cells.Top);
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        picture->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/multigrid_editor.png");
}

TEST_F(MultiGrid, TheEditorHasItsFramelessStyleHookWhileTheUnitRuns) {
    // Gives the hook registered last for the editor's class, or null if there is none. Between
    // start-up and end this must be the editor's own hook.
    auto hookOfEditor = [] {
        const std::vector<TStyleHookClass>* hooks = TCustomStyleEngine::RegisteredHooks(&TQxInplaceEdit::StaticClassInfo());
        return hooks && !hooks->empty() ? hooks->back().HookClass : nullptr;
    };
    InitializeuQxMultiGrid();
    EXPECT_EQ(hookOfEditor(), &TQxInplaceEditStyleHook::StaticClassInfo());
    FinalizeuQxMultiGrid();
    EXPECT_EQ(hookOfEditor(), nullptr);
}

TEST_F(MultiGrid, ACellAtTheRightEdgeOfTheRowIsPaintedToo) {
    struct THooks : TObject {
        void Cell(TObject*, TQxMultiGridCustomColumn*, Integer, bool, bool, TColor& AColor) { AColor = clYellow; }
    } hooks;
    // The first column leaves 10 pixels after its column line, and the second takes 8 of them. Its
    // cell therefore lies close to the right end of the row, where a limit taken too early would
    // leave it out.
    AddColumn(u"ID", grid->RowWidth() - grid->GapSize() - 10 - 1);
    TQxMultiGridCustomColumn* last = AddColumn(u"ID", 8);
    grid->OnGetBackgroundCellColor = TQxGetBackgroundColorEvent(&hooks, &THooks::Cell);
    auto picture = Picture();
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(4));
    ASSERT_GE(cells.Left + last->Left(), grid->ClientWidth() - 20) << "the cell lies within the last edge's width";
    EXPECT_EQ(picture->Canvas()->Pixel(cells.Left + last->Left() + 3, cells.Top + 3), ColorToRGB(clYellow));
    grid->OnGetBackgroundCellColor = TQxGetBackgroundColorEvent();
}

TEST_F(MultiGrid, TheSplitterCursorShowsOverAHeaderBorderOnly) {
    TQxMultiGridCustomColumn* a = AddColumn(u"ID", 80);
    const Integer border = 10 + 12 + a->Left() + a->Width();
    // The hit test gets screen coordinates and tells the grid where the mouse is; the cursor asked
    // for next is answered for that point. The masks keep each coordinate within its 16 bits, also
    // when it is negative.
    const auto cursorAt = [&](Integer x, Integer y) {
        const TPoint p = grid->ClientToScreen(TPoint(x, y));
        SendMessage(grid->Handle(), WM_NCHITTEST, 0, LPARAM(((p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)));
        return MouseCursorOf(grid->Handle(), HTCLIENT);
    };
    EXPECT_EQ(cursorAt(border, 5), crHSplit);
    EXPECT_NE(cursorAt(border - 20, 5), crHSplit);
    EXPECT_NE(cursorAt(border, 40), crHSplit) << "a data row";
    EXPECT_NE(Screen()->Cursor(), crHSplit) << "the screen's cursor is left alone";
    // A non-zero answer lets the grid itself handle the mouse at design time, so a column can be
    // sized on its border in the form designer too. This message takes client coordinates.
    EXPECT_NE(grid->Perform(CM_DESIGNHITTEST, 0, LPARAM((5 << 16) | border)), 0);
}

TEST(MultiGridUnit, StartUpRegistersTheScrollingStyleHookUntilTheLastEnd) {
    const auto hooks = [] {
        const auto* list = TCustomStyleEngine::RegisteredHooks(&TQxMultiGrid::StaticClassInfo());
        return list ? list->size() : size_t(0);
    };
    // Hooks may already be registered by others, so the test compares with the number found at the
    // start and not with zero.
    const size_t before = hooks();
    InitializeuQxMultiGrid();
    InitializeuQxMultiGrid();
    // Starts are counted: two of them register one hook, the first end leaves it and the second
    // takes it away. The class itself stays registered for streaming after the last end.
    EXPECT_EQ(hooks(), before + 1);
    FinalizeuQxMultiGrid();
    EXPECT_EQ(hooks(), before + 1);
    FinalizeuQxMultiGrid();
    EXPECT_EQ(hooks(), before);
    EXPECT_NE(GetClass(u"TQxMultiGrid"), nullptr);
}

// ---- marks of a data dataset whose items go ------------------------------------------------------------------------
namespace {
// Adds a data dataset with six items to the plain fixture and puts the grid over it with
// multi-select on. The units it needs are started before the base fixture and ended after it.
class MultiGridMarkedItems : public MultiGrid {
protected:
    void SetUp() override {
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        MultiGrid::SetUp();
        for (Integer i = 1; i <= 6; ++i) {
            // Item 1 has the key kID1, the ID ID1 and the name Row1, and so on up to 6, so the
            // tests can name a record by either text.
            const String id = u"ID" + IntToStr(i);
            items.Add(u"k" + id, id, u"Row" + IntToStr(i), i);
        }
        // a delete keeps its item alive until the updates are applied
        items.SetCachedUpdates(true);
        items.Open();
        itemSource.SetDataSet(&items);
        grid->SetDataSource(&itemSource);
        auto o = grid->Options();
        o.Include(TQxMultiGrid::goMultiSelect);
        grid->SetOptions(o);
    }
    void TearDown() override {
        // The grid lets go of the source first, so that closing the dataset does not reach it
        // while it is being taken down.
        grid->SetDataSource(nullptr);
        items.Close();
        MultiGrid::TearDown();
        FinalizeuDataset();
        FinalizeLogs();
    }
    Integer MarkOf(Integer AIndex) { return grid->SelectedRows()->IndexOf(items.Item(AIndex)->AsDataBookmark()); }
    String MarkedIDs() {
        TStringList ids;
        grid->FillStringsFromSelectedRows(&ids);
        return ids.Text();
    }
    TTestDataDataSet items;
    TDataSource itemSource;
};
}  // namespace

TEST_F(MultiGridMarkedItems, AMarkWhoseItemWasDeletedButLivesOnIsNoItemAndIsDropped) {
    ASSERT_EQ(grid->SelectRows(u"ID2;ID4;ID5"), 3);
    // Deleted under cached updates: the item lives on outside the collection, its handle still resolves.
    ASSERT_TRUE(items.Locate(u"Name", Variant(String(u"Row4")), 0));
    // The item is noted before the delete; afterwards the dataset stands on another one, and the
    // noted item still exists because updates are cached.
    TQxDataItem* deleted = items.CurrentItem();
    const Integer mark = grid->SelectedRows()->IndexOf(deleted->AsDataBookmark());
    ASSERT_GE(mark, 0);
    items.Delete();
    ASSERT_EQ(grid->SelectedRows()->Count(), 3) << "the delete went around the grid";
    // The bookmark still leads to a living object, so a test for null would not be enough: the
    // item must also be found to belong to the collection no longer.
    EXPECT_EQ(grid->GetSelectedDataItem(mark), nullptr);
    // Picks the index of some other mark, 1 if the deleted one is at 0 and 0 otherwise, to show
    // that the remaining marks still give their items.
    EXPECT_NE(grid->GetSelectedDataItem(mark == 0 ? 1 : 0), nullptr);
    EXPECT_EQ(grid->SelectedRows()->Count(), 3) << "the indexed read leaves the other marks' indexes alone";

    auto list = CFxDataItemListFactory::New();
    // Filling a list walks all the marks and drops those without an item, unlike the indexed read
    // above. The count falls from 3 to 2.
    grid->FillListFromSelectedRows(list, true);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(0)->ID() + list->GetItem(1)->ID(), u"ID2ID5");
    EXPECT_EQ(grid->SelectedRows()->Count(), 2) << "the unreachable mark is dropped";

    grid->InvertSelectedRows();
    // The remaining items are 1, 2, 3, 5 and 6, of which 2 and 5 were marked, so the inversion
    // gives 1, 3 and 6. The deleted ID4 must not turn up as an unmarked one.
    EXPECT_EQ(MarkedIDs(), u"ID1\r\nID3\r\nID6\r\n");
}

// Marking in code ends by painting the grid at once: a handler of the paint may free the grid, or its form, at
// any of its firings there, and what runs after it touches nothing of them.
TEST_F(MultiGridMarkedItems, MarkingInCodeWhosePaintHandlerFreesTheGridGoesNoFurther) {
    TQxParameters ids;
    ids.NewFromDataType(dtString, u"P0")->SetAsString(u"ID3");
    // Builds a new form and grid for each round, since the round before may have freed them. One
    // item is marked from the start, so that unmarking and inverting also have something to
    // change.
    const auto make = [&] {
        delete form;
        MakeForm();
        grid->SetDataSource(&itemSource);
        AddColumn(u"Name");
        auto o = grid->Options();
        o.Include(TQxMultiGrid::goMultiSelect);
        grid->SetOptions(o);
        grid->SelectRows(u"ID1");
        // Paints what is pending before the handler is set, so that its firings come from the
        // marking under test and not from the first paint.
        grid->Update();
    };
    const auto set = [](TQxMultiGrid* AGrid, TQxGetBackgroundColorEvent AHandler) {
        AGrid->OnGetBackgroundColor = AHandler;
    };
    FreeAtEachFiring<TQxGetBackgroundColorEvent>({{"marked by IDs", [&] { grid->SelectRows(u"ID2;ID4"); }},
                                                  {"marked by parameters", [&] { grid->SelectRows(&ids); }},
                                                  {"unmarked by parameters", [&] { grid->UnSelectRows(&ids); }},
                                                  {"all marked", [&] { grid->SelectAll(); }},
                                                  {"the marks inverted", [&] { grid->InvertSelectedRows(); }},
                                                  {"none marked", [&] { grid->UnselectAll(); }}},
                                                 make, grid, form, set);
    delete form;
    MakeForm();  // the fixture's end takes a grid over the items down
    grid->SetDataSource(&itemSource);
}

namespace {
struct TPassAll : public TObject {
    // Accepts each record, so nothing is hidden. The mere presence of a filter handler makes the
    // grid walk through the dataset.
    void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
};
}  // namespace

// Marking all or inverting the marks of a plain dataset walks its records, and so does marking by parameters
// while a data dataset has a filter handler; copying or deleting the marked rows goes to each of them. The
// dataset's scroll handler may free the grid, or its form, at any of its firings there: the marking, the copy or
// the delete goes no further into them; the dataset gets its controls back.
TEST_F(MultiGridMarkedItems, MarkingCopyingOrDeletingWhoseMovesFreeTheGridGoNoFurther) {
    TPassAll pass;
    TQxParameters ids;
    ids.NewFromDataType(dtString, u"P0")->SetAsString(u"ID3");
    struct TOver {
        TDataSet* Data;
        TDataSource* Source;
        std::vector<TFreeingWork> Works;
    };
    const TOver overs[] = {
        {ds.get(), &source, {{"all marked", [&] { grid->SelectAll(); }},
                             {"the marks inverted", [&] { grid->InvertSelectedRows(); }},
                             {"the marked rows copied", [&] { grid->SaveSelectedRowsToClipboard(); }},
                             {"the marks' rows deleted", [&] { grid->SelectedRows()->Delete(); }},
                             {"the marked rows deleted after the question", [&] {
                                  TAnswers answers{6, 1};  // Yes, then the information
                                  grid->DoDelete();
                              }}}},
        {&items, &itemSource, {{"marked by parameters through the filter", [&] { grid->SelectRows(&ids); }},
                               {"the marks inverted through the filter", [&] { grid->InvertSelectedRows(); }},
                               {"the marked items copied", [&] { grid->SaveSelectedRowsToClipboard(); }}}},
    };
    items.SetOnFilterRecord(TFilterRecordEvent(&pass, &TPassAll::Accept));
    for (const TOver& over : overs) {
        const auto make = [&] {
            // The handler of the last round is taken off first, or building the new grid would
            // fire it and free something too early.
            over.Data->BeforeScroll = TDataSetNotifyEvent();
            delete form;
            MakeForm();
            grid->SetDataSource(over.Source);
            auto o = grid->Options();
            o.Include(TQxMultiGrid::goMultiSelect);
            o.Include(TQxMultiGrid::goAllowDelete);
            grid->SetOptions(o);
            if (over.Data == &items) {
                grid->SelectRows(u"ID2;ID4");
                return;
            }
            // the third and the fifth record of those the deletes left
            ds->First();
            // From the first record two steps of 2 lead to the third and the fifth. They are
            // counted by place and not by ID, because the rounds that delete leave fewer records
            // for the next.
            for (const Integer step : {2, 2}) {
                ds->MoveBy(step);
                grid->SelectedRows()->AddItem(ds->Bookmark());
            }
            ds->First();
        };
        // The handler goes on the dataset and not on the grid, so it outlives the grid it frees
        // and has to be taken off separately.
        const auto set = [&](TQxMultiGrid*, TDataSetNotifyEvent AHandler) { over.Data->BeforeScroll = AHandler; };
        FreeAtEachFiring<TDataSetNotifyEvent>(over.Works, make, grid, form, set);
        over.Data->BeforeScroll = TDataSetNotifyEvent();
        // The walk switches the dataset's controls off. They must be on again even when the grid
        // that switched them off was freed on the way, or other controls over the dataset would
        // stay frozen.
        EXPECT_FALSE(over.Data->ControlsDisabled());
    }
    items.SetOnFilterRecord(TFilterRecordEvent());
    delete form;
    MakeForm();  // the fixture's end takes a grid over the items down
    grid->SetDataSource(&itemSource);
}

// The texts of the copied rows come from the columns' fields, whose OnGetText frees the grid or its form at each
// of its firings in turn: the copy goes no further.
TEST_F(MultiGridMarkedItems, ACopyWhoseFieldsTextHandlerFreesTheGridOrItsFormGoesNoFurther) {
    const auto set = [&](TQxMultiGrid*, TFieldGetTextEvent AHandler) {
        // Both columns' fields get the handler, so the copy can be broken off at the first or the
        // second cell of a row.
        for (const char16_t* f : {u"ID", u"Name"}) ds->FieldByName(f)->OnGetText = AHandler;
    };
    const auto make = [&] {
        set(nullptr, TFieldGetTextEvent());  // the last round's handler is gone
        delete form;
        MakeForm();
        auto o = grid->Options();
        o.Include(TQxMultiGrid::goMultiSelect);
        grid->SetOptions(o);
        AddColumn(u"ID");
        AddColumn(u"Name");
        ds->First();
        // Steps of 1 and 2 from the first record mark the second and the fourth, so more than one
        // row is copied and a later firing can fall in the second of them.
        for (const Integer step : {1, 2}) {
            ds->MoveBy(step);
            grid->SelectedRows()->AddItem(ds->Bookmark());
        }
        ds->First();
    };
    FreeAtEachFiring<TFieldGetTextEvent>({{"the marked rows copied", [&] { grid->SaveSelectedRowsToClipboard(); }}},
                                         make, grid, form, set);
    set(nullptr, TFieldGetTextEvent());
    delete form;
    MakeForm();  // the fixture's end takes a grid over the items down
    grid->SetDataSource(&itemSource);
}

TEST_F(MultiGridMarkedItems, MarksOfFreedItemsAreDroppedByEveryListAndTheRestKeepTheirOrder) {
    struct Case {
        const char16_t* name;
        std::function<String(TQxMultiGrid*)> list;
    } cases[] = {
        {u"strings", [](TQxMultiGrid* g) {
             TStringList l;
             g->FillStringsFromSelectedRows(&l);
             return l.Text();
         }},
        {u"sorted strings", [](TQxMultiGrid* g) {
             TStringList l;
             g->FillSortedStringsFromSelectedRows(&l);
             return l.Text();
         }},
        {u"pointers", [](TQxMultiGrid* g) {
             TList<void*> l;
             g->FillListFromSelectedRows(&l, false);
             String s;
             for (Integer i = 0; i < l.Count(); ++i) s += static_cast<TQxDataItem*>(l.Items(i))->ID() + u"\r\n";
             return s;
         }},
        {u"bookmarks", [](TQxMultiGrid* g) {
             auto l = CFxSpecializedCollectionsFactory<>::NewBookmarkList();
             g->FillListFromSelectedRows(l, false);
             return IntToStr(l->GetCount()) + u"\r\n";
         }},
    };
    for (Integer n = 0; n < Integer(std::size(cases)); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(ToUtf8(c.name));
        grid->UnselectAll();
        // each case frees another item: ID1, ID2, ...
        const String goneID = u"ID" + IntToStr(n + 1);
        ASSERT_EQ(grid->SelectRows(u"ID5;ID6;" + goneID), 3);
        items.First();
        // The earlier rounds removed the items before it, so the one to go is at index 0 each
        // time: ID1 in the first round, ID2 in the second.
        TQxDataItem* gone = items.Item(0);
        ASSERT_EQ(gone->ID(), goneID);
        const Integer mark = grid->SelectedRows()->IndexOf(gone->AsDataBookmark());
        // The item is removed from the collection directly, around the grid, and is really freed.
        // The mark now refers to nothing alive, unlike a delete under cached updates.
        items.Collection()->Remove(gone);  // the collection frees its item
        items.Resync(0);
        EXPECT_EQ(grid->GetSelectedDataItem(mark), nullptr);
        ASSERT_EQ(grid->SelectedRows()->Count(), 3);
        // Each way of listing must skip the freed item and give ID5 before ID6. The bookmark list
        // is compared by its count of 2 alone.
        EXPECT_EQ(c.list(grid), c.name == String(u"bookmarks") ? u"2\r\n" : u"ID5\r\nID6\r\n");
        EXPECT_EQ(grid->SelectedRows()->Count(), 2);
    }
}

namespace multigrid_test {
TEST_F(MultiGrid, TitlesWithoutAStyleAreInTheNormalFontWhateverTheGridsFontStyle) {
    AddColumn(u"Name", 120);
    const TRect header = grid->GetRowRect(0);
    // The header in the plain font is kept as the pattern; each style is then compared with it
    // pixel by pixel, so a single bold or slanted stroke would show.
    auto plain = Picture();
    for (TFontStyle s : {fsBold, fsItalic, fsUnderline}) {
        TFontStyles styles;
        styles.Include(s);
        grid->Font()->SetStyle(styles);
        // The cached rows are rendered again after the change of font, so an unchanged header is
        // not merely an old copy.
        grid->RepaintGrid();
        auto styled = Picture();
        Integer differ = 0;
        for (Integer y = header.Top; y < header.Bottom; ++y)
            for (Integer x = header.Left; x < header.Right; ++x)
                differ += plain->Canvas()->Pixel(x, y) != styled->Canvas()->Pixel(x, y);
        EXPECT_EQ(differ, 0) << int(s);
    }
}
} // namespace multigrid_test

// The grid's Ctl3D changed makes its window anew; its showing in the new window frees the form (and the grid
// with it): the grid must not arrange its columns afterwards.
TEST_F(MultiGrid, AFormFreedAsTheGridsCtl3DMakesItsWindowAnewEndsThere) {
    AddColumn(u"ID");
    // The window has to exist already: without one, the change below would have nothing to make
    // anew and no message would free the form.
    ASSERT_TRUE(grid->HandleAllocated());
    TWinControl* g = grid; // its window procedure is reached through the public one
    grid->SetWindowProc([g, this](TMessage& m) {
        // The grid handles the message fully before the form is freed, so the deletion falls
        // between that handling and the rest of the call that changed Ctl3D.
        g->WndProc(m);
        // The pointer is cleared before the form is deleted, so messages sent during the deletion,
        // and the fixture afterwards, find null and do not free the form twice.
        if (m.Msg == CM_SHOWINGCHANGED && form) delete std::exchange(form, nullptr);
    });
    grid->SetCtl3D(false);
    EXPECT_EQ(form, nullptr) << "nothing freed the form";
}
