// The multi-grid over a memory dataset: its link, row cache, marked rows, colours and wait-board exchange, its
// structure and options, layouts with lines and elastic widths, column sizing by mouse, and its painting checked
// by pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "MultiGridGridFixture.h"

using namespace multigrid_test;

// ---- data link, sinks, shared images ---------------------------------------------------------------------------
TEST_F(MultiGrid, UpdateRequestsWriteOnlyWhatTheLinkMarkedModified) {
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
    EXPECT_FALSE(grid->DataLink()->IsModified());
}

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
    grid->AddSink(&a);
    AddColumn(u"Name");
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
    grid->RemoveSink(&a);
    grid->RemoveSink(&a);
    grid->RemoveSink(&b);
    TQxGridEventCustomSink base;
    EXPECT_THROW(base.ColumnLayoutChanged(), EAbstractError);
}

TEST(MultiGridIndicators, TheSharedImageListLivesFromTheFirstGridToTheLast) {
    EXPECT_EQ(MultiGridIndicators(), nullptr);
    auto first = std::make_unique<TQxMultiGrid>();
    auto second = std::make_unique<TQxMultiGrid>();
    TCustomImageList* list = MultiGridIndicators();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Width(), 6);
    EXPECT_EQ(list->Height(), 11);
    first.reset();
    EXPECT_EQ(MultiGridIndicators(), list);
    second.reset();
    EXPECT_EQ(MultiGridIndicators(), nullptr);
}

// ---- row cache ------------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, RowCacheScrollsCountsAndSelectsItsWorkBitmap) {
    TQxActiveRows rows(grid);
    rows.SetCount(5);
    for (Integer i = 0; i < 5; ++i) rows.GetRows(i)->SetDirty(false);
    TQxActiveRow* third = rows.GetRows(2);
    third->CreateBitmap(10, 10);
    third->SetDirty(false);
    rows.Scroll(2);
    EXPECT_EQ(rows.RowsHeld(), 3);
    EXPECT_EQ(rows.GetRows(0), third);
    EXPECT_TRUE(third->HasBitmap()) << "bitmaps survive scrolling";
    for (Integer i = 0; i < 3; ++i) EXPECT_TRUE(rows.GetRows(i)->Dirty());
    rows.GetRows(4);
    EXPECT_EQ(rows.RowsHeld(), 5);
    rows.Scroll(-2);
    EXPECT_EQ(rows.RowsHeld(), 5);
    EXPECT_EQ(rows.GetRows(2), third);
    rows.SetCount(-3);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.RowsHeld(), 0);
    rows.SetCount(3);
    rows.SetWidth(40);
    rows.SetHeight(12);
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
    EXPECT_EQ(rows.GetRows(1)->Bitmap()->Width(), 40);
}

TEST_F(MultiGrid, ALayoutHandlerThatFailsLeavesLayoutZeroAndTheActiveRecordInPlace) {
    TQxMultiGridCustomColumn* a = AddColumn(u"Name");
    SetLayout(AddColumn(u"ID"), 1);
    (void)a;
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
    EXPECT_EQ(chooser.Ids, (std::vector<Integer>{2, 3}));
    const Integer active = grid->DataLink()->ActiveRecord();
    chooser.Fail = true;
    grid->ActiveRows()->GetRows(3)->SetDirty(true);
    EXPECT_THROW(grid->ActiveRows()->GetRows(3)->Layout(), Exception);
    EXPECT_EQ(grid->DataLink()->ActiveRecord(), active);
    chooser.Fail = false;
    EXPECT_EQ(grid->ActiveRows()->GetRows(3)->Layout(), 0) << "a failed question leaves layout 0";
    grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();
}

// ---- marked rows ---------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, MarkedRowsStaySortedAndTheSearchCacheFollowsTheBookmarksContent) {
    auto* list = grid->SelectedRows();
    const TBookmark b5 = BookmarkOf(5), b2 = BookmarkOf(2), b9 = BookmarkOf(9);
    list->AddItem(b5);
    list->AddItem(b2);
    list->AddItem(b9);
    list->AddItem(b5);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->IndexOf(b2), 0);
    EXPECT_EQ(list->IndexOf(b9), 2);
    list->InvertItem(b5);
    EXPECT_EQ(list->Count(), 2);
    list->InvertItem(b5);
    EXPECT_EQ(list->IndexOf(b5), 1);
    // One buffer searched twice with another bookmark in it answers for its new content.
    TBookmark buffer = b5;
    Integer at = -1;
    EXPECT_TRUE(list->Find(buffer, at));
    buffer = BookmarkOf(7);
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
    EXPECT_FALSE(list->Refresh());
    ds->Locate(u"ID", Variant(4), 0);
    ds->Delete();
    EXPECT_TRUE(list->Refresh());
    EXPECT_EQ(list->Count(), 2);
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
    EXPECT_EQ(ds->RecordCount(), 57);
    for (Integer id : {2, 5, 7}) EXPECT_FALSE(ds->Locate(u"ID", Variant(id), 0));
}

// ---- colours -------------------------------------------------------------------------------------------------------
TEST_F(MultiGrid, RowColoursWithoutACustomStyleFollowTheSystemTable) {
    using C = TQxMultiGrid::TQxMultiGridColors;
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
        C::GetColorsForRow(c.ro, c.focused, c.active, c.selected, c.forced, false, brush, pen, font);
        EXPECT_EQ(brush, c.brush) << c.ro << c.focused << c.active << c.selected << c.forced;
        EXPECT_EQ(font, c.font);
        EXPECT_EQ(pen, c.pen);
    }
    EXPECT_EQ(C::GetColorForHorizontalLineRow(true), clBtnShadow);
}

TEST_F(MultiGrid, RowColoursUnderACustomStyleComeFromNamedPairs) {
    using C = TQxMultiGrid::TQxMultiGridColors;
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
        EXPECT_EQ(brush, styles->Color(String(u"zcl_") + c.pair + u"Back")) << ToUtf8(c.pair);
        EXPECT_EQ(font, styles->Color(String(u"zcl_") + c.pair + u"Font")) << ToUtf8(c.pair);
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
    IPtr<IQxWaitWinBoard> mine(new TBoard());
    TQxWaitWinManager* manager = GetWaitWinManager();
    const IPtr<IQxWaitWinBoard> before = manager->GetActiveBoard();
    TQxExchangeWaitWinBoard exchange;
    exchange.OverrideBoard(mine);  // fmsNone: never
    EXPECT_EQ(manager->GetActiveBoard(), before);
    exchange.SetForModalStatus(TQxExchangeWaitWinBoard::fmsAny);
    EXPECT_THROW(exchange.OverrideBoard(mine), Exception) << "no context";
    EXPECT_EQ(exchange.PushedCount(), 0);
    IPtr<TMarkerContext> modeless(new TMarkerContext(true)), modal(new TMarkerContext(false));
    exchange.Init(IPtr<IQxContext>(modeless.get()), TQxExchangeWaitWinBoard::fmsModal);
    exchange.OverrideBoard(mine);
    EXPECT_EQ(manager->GetActiveBoard(), before);
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), before);
    exchange.SetContext(IPtr<IQxContext>(modal.get()));
    exchange.OverrideBoard(mine);
    EXPECT_EQ(manager->GetActiveBoard(), mine);
    exchange.OverrideWithNullBoard();
    EXPECT_EQ(manager->GetActiveBoard(), GetNullWaitWinBoard());
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), mine);
    exchange.RestoreBoard();
    EXPECT_EQ(manager->GetActiveBoard(), before);
}
