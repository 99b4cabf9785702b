// The multi-grid over a business-object dataset of accounts stored in SQLite through the backend's host
// session: rows in two layouts of two lines, marked rows, an edit written back into the object, and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../datasets/AccountObjects.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "business/uBusObjFieldInfo.h"
#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "MultiGridGridFixture.h"
#include "RecordingWaitBoard.h"
#include "datasets/uMonikerDataSet.h"
#include "controls/uQCLDialogs.h"
#include "persist/uParams.h"
#include "platform/rtl/Interaction.h"
#include "runtime/iGenericsSpecializedCollectionsFactory.h"
#include "runtime/iQRLGuids.h"
#include "RecordingWaitBoard.h"

using namespace account_test;

namespace {

// Handlers the grid and the dataset call through bound method pointers, so this object has to
// outlive both bindings. Space is to be filled before the dataset asks for it.
struct TAccountGridEvents : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
    // Accounts with an even balance are shown in the second layout.
    void ChooseLayout(TObject* Sender, Integer& ALayout) {
        // The sender is the grid itself. The record is read through its data link, so the answer
        // belongs to the row the link stands on during the call.
        TDataSet* ds = static_cast<TQxMultiGrid*>(Sender)->DataLink()->DataSet();
        // Parity is taken from the code of the last character, which works because the digits '0'
        // to '9' have the codes 48 to 57: a text ending in '4' gives 52, even, layout 1; one
        // ending in '3' gives 51, layout 0. The text must not be empty.
        ALayout = ds->FieldByName(u"BALANCE")->AsString().back() % 2 == 0 ? 1 : 0;
    }
};

// Puts twelve stored accounts behind the grid of the base fixture. Data runs from the SQLite host
// through the object space and the object dataset to the grid; the tests then drive the grid or
// the dataset and check the other end, some of them directly in the database.
class MultiGridObjects : public multigrid_test::MultiGrid {
protected:
    // The units the business-object datasets and the host session stand on, for this test alone.
    static void SetUpTestSuite() {
        InitializeQRLEncodings();
        InitializeuParamsStream();
        InitializeLogs();
        InitializePCRE();
        InitializeuDataset();
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeBackendDb();
        InitializeuPersistDescriptors();
    }
    static void TearDownTestSuite() {
        // Finalized in the reverse of the order in which these three were initialized.
        FinalizeBackendSvc();
        FinalizeuDataset();
        FinalizeLogs();
    }
    void SetUp() override {
        // The base fixture goes first because the grid configured below comes from it.
        MultiGrid::SetUp();
        CreateAccounts(H, 12);
        // A second reference to the same space, typed as the interface the handler returns.
        Events.Space = IPtr<IQxObjectSpace>(Space.get());
        // The space handler, the class and the monikers are all in place before Open, so the
        // dataset has what it needs to reach its objects.
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TAccountGridEvents::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        // The IDs are padded to ten digits, so 7 becomes 0000000007, the form the tests pass to
        // SeekID and SelectRows. The upper bound has to match the number of accounts created
        // above.
        for (Integer i = 1; i <= 12; ++i)
            DS.AddMoniker(Space->GetBusinessMoniker(CAccount, Format(u"%.10d", {i}), false));
        DS.Open();
        objects.SetDataSet(&DS);
        grid->SetDataSource(&objects);
        // The columns are added between BeginLayout and EndLayout, so the grid takes the six of
        // them as one change.
        grid->BeginLayout();
        // Each tuple is field, layout, line, order within the line, and width. Layout 0 has NAME
        // above IBAN and BALANCE; layout 1 has NAME and BALANCE above IBAN. Several tests rely on
        // NAME being the first column in both.
        for (auto [field, layout, line, order, width] :
             {std::tuple{u"NAME", 0, 0, 0, 160}, {u"IBAN", 0, 1, 0, 90}, {u"BALANCE", 0, 1, 1, 60},
              {u"NAME", 1, 0, 0, 120}, {u"BALANCE", 1, 0, 1, 80}, {u"IBAN", 1, 1, 0, 120}}) {
            auto* c = new TQxMultiGridColumn(grid);
            // The layout number keeps the names distinct, since each field has a column in both
            // layouts: cNAME0 and cNAME1.
            c->SetName(String(u"c") + field + IntToStr(layout));
            c->SetFieldName(field);
            c->SetCaption(field);
            c->SetLayout(layout);
            c->SetLine(line);
            c->SetOrder(order);
            c->SetWidth(width);
            grid->AddColumn(c);
        }
        grid->EndLayout();
        // Attached only once both layouts exist, because the handler may answer 1. The repaint
        // that follows lets the rows be drawn with their chosen layout.
        grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent(&Events, &TAccountGridEvents::ChooseLayout);
        grid->RepaintGrid();
    }
    void TearDown() override {
        // The grid drops the data source and the handler before the dataset closes and the base
        // fixture is torn down, so that it no longer refers to members of this class.
        grid->SetDataSource(nullptr);
        grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();
        DS.Close();
        MultiGrid::TearDown();
    }
    String Stored(const String& AID) {
        auto v = Column0(H, Format(u"SELECT NAME FROM ACCOUNTS WHERE ID = '%s'", {AID}));
        return v.empty() ? u"<none>" : v[0];
    }

    // Declared before Space, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TAccountGridEvents Events;
    TQxObjectDataSet DS;
    TDataSource objects;
};

} // namespace

TEST_F(MultiGridObjects, RowsTakeTheirLayoutAndTheRowHeightFitsTwoLines) {
    EXPECT_EQ(grid->LayoutCount(), 2);
    // Each row takes 45 pixels plus a separating line: 300 / 46 is 6 in integer division, and one
    // is taken off for the header, leaving 5.
    EXPECT_EQ(grid->RowCount(), 300 / 46 - 1) << "rows of 45 pixels and a line, under the header";
    // Twelve accounts are more than the five rows that fit, so no visible row is without data.
    EXPECT_EQ(grid->DataRowCount(), grid->RowCount());
    EXPECT_EQ(grid->ActiveRows()->GetRows(0)->Layout(), 0);
    EXPECT_EQ(grid->ActiveRows()->GetRows(1)->Layout(), 1);
    // Two lines of 22 pixels and the line between them.
    EXPECT_EQ(grid->RowHeight(), 45);
    // Columns within a layout are indexed by line and then by order, so item 1 of layout 0 is the
    // first column of the second line.
    TQxMultiGridCustomColumn* iban = grid->Layouts(0)->GetItem(1);
    EXPECT_EQ(iban->FieldName(), u"IBAN");
    // The second line starts below the 22 pixels of the first and the one-pixel line between them.
    EXPECT_EQ(iban->Top(), 23);
    EXPECT_EQ(grid->DataLink()->ActiveRecord(), 0) << "asking for layouts leaves the link in place";
}

TEST_F(MultiGridObjects, MarkedObjectsAreKeptByTheirDataBookmarks) {
    auto* list = grid->SelectedRows();
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    // Marked out of order on purpose, so that the comparison below shows the list sorts its
    // bookmarks itself. A mark applies to the current record, hence the seek before each one.
    for (const char16_t* id : {u"0000000004", u"0000000002", u"0000000009"}) {
        ASSERT_TRUE(DS.SeekID(id));
        list->SetCurrentRowSelected(true);
    }
    EXPECT_EQ(list->Count(), 3);
    ASSERT_TRUE(DS.SeekID(u"0000000002"));
    EXPECT_TRUE(list->CurrentRowSelected());
    // The strict comparison of neighbours proves ascending order and also the absence of
    // duplicates.
    for (Integer i = 1; i < list->Count(); ++i)
        EXPECT_LT(DS.CompareBookmarks(list->GetItem(i - 1), list->GetItem(i)), 0);
    DS.First();
    // Row indexes start at 0, so with the first record on top rows 1 and 3 are accounts 2 and 4.
    // Account 9 is marked too but lies below the five visible rows.
    EXPECT_TRUE(grid->IsRowSelected(1));
    EXPECT_FALSE(grid->IsRowSelected(2));
    EXPECT_TRUE(grid->IsRowSelected(3));
}

TEST_F(MultiGridObjects, AnEditTypedIntoTheGridIsWrittenIntoTheObjectAndStored) {
    grid->SetEditMode(true);
    // Both layouts begin with NAME, so the first column is that field whichever layout the current
    // row uses.
    grid->SetFirstColumn();
    TQxMultiGridCustomColumn* name = grid->SelectedColumn();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->FieldName(), u"NAME");
    grid->SetEditText(name, u"Bežný účet");
    ASSERT_TRUE(grid->CanEditModify());
    // Post takes the typed text from the dataset into the object and its stored row; the next
    // check reads the table, so a change left only in memory would fail.
    DS.Post();
    EXPECT_EQ(Stored(u"0000000001"), u"Bežný účet");
}

TEST_F(MultiGridObjects, PictureOfTwoLayoutsWithMarkedRows) {
    auto* list = grid->SelectedRows();
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    for (const char16_t* id : {u"0000000002", u"0000000003"}) {
        ASSERT_TRUE(DS.SeekID(id));
        list->SetCurrentRowSelected(true);
    }
    // Back to account 1, so that neither row sampled below is the current one: row 1 is the marked
    // account 2, row 3 the unmarked account 4.
    DS.First();
    auto picture = Picture();
    // The marked rows are filled with the marked colour, the others with the window's.
    const TRect marked = grid->GetCellsRect(grid->DisplayRow(1));
    // The pixel is taken two in from the right and top edges, where it should meet the background
    // fill and not the cell's text or border.
    EXPECT_EQ(picture->Canvas()->Pixel(marked.Right - 2, marked.Top + 2), ColorToRGB(clInactiveCaption));
    const TRect plain = grid->GetCellsRect(grid->DisplayRow(3));
    EXPECT_EQ(picture->Canvas()->Pixel(plain.Right - 2, plain.Top + 2), ColorToRGB(clWindow));
    // The picture is written to disk only when the variable names a directory; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        picture->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/multigrid_layouts.png");
    // The same under a custom style: titles as the style's header items, rows in the named colours.
    multigrid_test::TStyleOn on;
    // The style object above is already in force here and stays so until the end of the test, so
    // this repaint and the next picture use the styled colours.
    grid->RepaintGrid();
    auto styled = Picture();
    // The rectangle is asked for again instead of reusing the earlier one, since the style may
    // change the grid's measurements.
    const TRect styledMarked = grid->GetCellsRect(grid->DisplayRow(1));
    EXPECT_EQ(styled->Canvas()->Pixel(styledMarked.Right - 2, styledMarked.Top + 2),
              ColorToRGB(styles->Color(u"zcl_InactiveSelectedRecordWithoutFocusBack")));
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        styled->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/multigrid_styled.png");
}

TEST_F(MultiGridObjects, RowsAreMarkedByIDsAndListedInCollectionOrder) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    TStringList ids;
    grid->FillStringsFromSelectedRows(&ids);
    ASSERT_EQ(ids.Count(), 1) << "nothing marked: the current record";
    EXPECT_EQ(ids.Strings(0), u"0000000001");
    // An empty piece between two semicolons is passed over, so 7, 2 and 5 are marked.
    EXPECT_EQ(grid->SelectRows(u"0000000007;0000000002;;0000000005"), 3);
    // The result is the total of marked rows, not the number newly marked: three from before plus
    // account 9. The piece holding a space stops the reading, so account 11 stays unmarked.
    EXPECT_EQ(grid->SelectRows(u"0000000009; ;0000000011"), 4) << "a blank piece ends the list";
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000002\r\n0000000005\r\n0000000007\r\n0000000009\r\n");
    // Four rows are marked, so the valid indexes are 0 to 3; an index past the end yields null.
    EXPECT_EQ(grid->GetSelectedDataItem(4), nullptr);
    ASSERT_NE(grid->GetSelectedDataItem(0), nullptr);
    // A mark whose object is gone is skipped by the sorted walk, which ends with the collection.
    ASSERT_TRUE(DS.SeekID(u"0000000005"));
    const TBookmark gone = DS.Bookmark();
    grid->SelectedRows()->DeleteItem(gone);
    // A made-up bookmark of eight 0xFF bytes that belongs to none of the accounts. Together with
    // the deletion above it leaves 2, 7, 9 and this one in the list.
    grid->SelectedRows()->AddItem(TBookmark(8, 0xFF));
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000002\r\n0000000007\r\n0000000009\r\n");
    grid->InvertSelectedRows();
    // The inversion counts real rows only: twelve accounts less the marked 2, 7 and 9 give nine,
    // and the made-up mark is not among them.
    EXPECT_EQ(grid->SelectedRows()->Count(), 12 - 3);
    grid->UnselectAll();
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

TEST_F(MultiGridObjects, MarkingAndUnmarkingShowTheMatchingWaitCaption) {
    std::vector<String> captions;
    // The board writes into the local captions vector, so it is taken off again at the end of the
    // test, before the vector is destroyed.
    SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>(&captions)));
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    TQxParameters ids;
    ids.NewFromDataType(dtString, String())->SetAsString(u"0000000003");
    EXPECT_EQ(grid->SelectRows(&ids), 1);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), u"Označovanie záznamov");
    // The result is the number of marks left, so removing the only one gives 0.
    EXPECT_EQ(grid->UnSelectRows(&ids), 0);
    EXPECT_EQ(captions.back(), u"Odznačovanie záznamov");
    SetWaitWinBoard(nullptr);
}

TEST_F(MultiGridObjects, ParametersMarkAndUnmarkByIDAndTheListsFollow) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    TQxParameters ids;
    for (const char16_t* id : {u"0000000010", u"0000000003", u"0000000099"})
        ids.NewFromDataType(dtString, String())->SetAsString(id);
    EXPECT_EQ(grid->SelectRows(&ids), 2) << "an unknown ID marks nothing";
    TQxParameters empty;
    // The zero does not mean the marks were cleared: the two from the call before are still listed
    // below.
    EXPECT_EQ(grid->SelectRows(&empty), 0) << "a list without parameters is no request";
    auto items = CFxDataItemListFactory::New();
    grid->FillSortedListFromSelectedRows(items);
    ASSERT_EQ(items->GetCount(), 2);
    EXPECT_EQ(items->GetItem(0)->ID(), u"0000000003");
    TStringList texts;
    grid->FillListFromSelectedRows(&texts, false);
    EXPECT_EQ(texts.Count(), 2);
    TQxParameters one;
    one.NewFromDataType(dtString, String())->SetAsString(u"0000000010");
    EXPECT_EQ(grid->UnSelectRows(&one), 1);
    // Null stands for all rows: the one mark left is removed. SelectRows treats null the same way
    // and marks all twelve.
    EXPECT_EQ(grid->UnSelectRows(nullptr), 0);
    grid->FillListFromSelectedRows(&texts, false);
    EXPECT_EQ(texts.Count(), 0) << "nothing marked and no row selection: empty";
    grid->FillListFromSelectedRows(&texts, true);
    EXPECT_EQ(texts.Text(), u"0000000001\r\n") << "with row selection: the current record";
    // The cast selects the overload taking parameters, as a bare null could also fit the one
    // taking text.
    EXPECT_EQ(grid->SelectRows(static_cast<TQxParameters*>(nullptr)), 12);
}

TEST_F(MultiGridObjects, PointerAndBookmarkListsHoldTheMarksOrTheCurrentRow) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    TQxParameters ids;
    for (const char16_t* id : {u"0000000010", u"0000000003"}) ids.NewFromDataType(dtString, String())->SetAsString(id);
    ASSERT_EQ(grid->SelectRows(&ids), 2);
    // The list holds untyped pointers, so the cast back is right only because the grid stores
    // TQxDataItem pointers in it.
    const auto idsOf = [](const TList<void*>& AList) {
        std::vector<String> r;
        for (Integer i = 0; i < AList.Count(); ++i) r.push_back(static_cast<TQxDataItem*>(AList.Items(i))->ID());
        return r;
    };
    TList<void*> pointers;
    pointers.Add(nullptr);  // cleared first
    grid->FillSortedListFromSelectedRows(&pointers);
    EXPECT_EQ(idsOf(pointers), (std::vector<String>{u"0000000003", u"0000000010"})) << "collection order";
    // Filled again in the order of the marks, so that the pointers can be compared index by index
    // with the bookmarks below.
    grid->FillListFromSelectedRows(&pointers, false);
    ASSERT_EQ(pointers.Count(), 2);
    auto bookmarks = CFxSpecializedCollectionsFactory<>::NewBookmarkList();
    // A foreign entry put in beforehand; the count of 2 after the fill shows that the list is
    // emptied first.
    bookmarks->Add(TBytes{1, 2, 3});
    grid->FillListFromSelectedRows(bookmarks, true);
    ASSERT_EQ(bookmarks->GetCount(), 2) << "the marks alone, the current row not added";
    for (Integer i = 0; i < 2; ++i) {
        EXPECT_EQ(bookmarks->GetItem(i), grid->SelectedRows()->GetItem(i));
        EXPECT_EQ(grid->GetSelectedDataItem(i), pointers.Items(i)) << "both lists follow the marks' order";
    }
    grid->UnselectAll();
    grid->FillListFromSelectedRows(&pointers, false);
    grid->FillListFromSelectedRows(bookmarks, false);
    EXPECT_EQ(pointers.Count(), 0);
    EXPECT_EQ(bookmarks->GetCount(), 0);
    grid->FillListFromSelectedRows(&pointers, true);
    grid->FillListFromSelectedRows(bookmarks, true);
    EXPECT_EQ(idsOf(pointers), (std::vector<String>{u"0000000001"})) << "the current record";
    ASSERT_EQ(bookmarks->GetCount(), 1);
    EXPECT_EQ(bookmarks->GetItem(0), DS.Bookmark());
    // A null target has to be accepted quietly. There is nothing to compare, so the check is that
    // both calls return; the typed nulls choose the overloads.
    grid->FillListFromSelectedRows(static_cast<TList<void*>*>(nullptr), true);
    grid->FillListFromSelectedRows(IPtr<IQxBookmarkList>(), true);
}

TEST_F(MultiGridObjects, ShiftMovesMarkTheCollectionRangeOfADataDataset) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ASSERT_TRUE(DS.SeekID(u"0000000005"));
    // The range is anchored at account 5, and three steps down carry its moving end to 8, marking
    // 5 to 8.
    for (int i = 0; i < 3; ++i) grid->DoGridAction(TQxMultiGrid::gaExtendDown);
    TStringList ids;
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000005\r\n0000000006\r\n0000000007\r\n0000000008\r\n");
    // A step up after steps down pulls the moving end back from 8 to 7 and unmarks the row it
    // leaves, instead of extending the range above account 5.
    grid->DoGridAction(TQxMultiGrid::gaExtendUp);
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000005\r\n0000000006\r\n0000000007\r\n");
}

TEST_F(MultiGridObjects, ACancelledDeleteQuestionStopsTheBulkDeleteAndOnlyDeletedObjectsCount) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    // Account 2 has no balance and may go; accounts with a balance refuse.
    ASSERT_TRUE(DS.SeekID(u"0000000002"));
    DS.Edit();
    DS.FieldByName(u"BALANCE")->SetAsString(u"0");
    DS.Post();
    EXPECT_EQ(grid->SelectRows(u"0000000002;0000000003;0000000004"), 3);
    TInteractionScript script;
    // The answers are used up in the order the dialogs appear. Account 2 is deleted, account 3
    // refuses and the Cancel ends the run, so account 4 is not deleted and the closing message
    // counts one record.
    for (Integer a : {6, 2, 1}) script.Answer(a);  // Yes to the question, Cancel to the refusal, OK
    SetInteractionScript(&script);
    InitializeQCLDialogs();
    // An exception is turned into a test failure here so that the lines after it still run;
    // otherwise the global script pointer would be left on a local object.
    try {
        grid->DoDelete();
    } catch (const Exception& e) {
        ADD_FAILURE() << ToUtf8(e.Message());
    }
    FinalizeQCLDialogs();
    SetInteractionScript(nullptr);
    std::vector<String> texts;
    for (const auto& q : script.Questions()) texts.push_back(q.Text);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), u"Naozaj chcete vymazať 3 označené záznamy?");
    EXPECT_EQ(texts.back(), u"Bol vymazaný 1 záznam.");
    EXPECT_EQ(Stored(u"0000000002"), u"<none>");
    EXPECT_EQ(Stored(u"0000000003"), u"Účet 3");
    EXPECT_EQ(Stored(u"0000000004"), u"Účet 4");
    EXPECT_EQ(grid->SelectedRows()->Count(), 2) << "the records not deleted stay marked";
}

// A filter shows accounts 2, 4, 6 and 8: marking all, inverting, copying and deleting see only those rows, and a
// mark the filter hides is neither copied nor ends the bulk delete.
TEST_F(MultiGridObjects, MarkingCopyingAndDeletingFollowTheDatasetsFilter) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    o.Include(TQxMultiGrid::goAllowDelete);
    grid->SetOptions(o);
    // These edits come before the filter is set. Account 4 keeps its balance, and it is not among
    // the marks when the delete runs.
    for (const char16_t* id : {u"0000000002", u"0000000006", u"0000000008"}) {
        ASSERT_TRUE(DS.SeekID(id));
        DS.Edit();
        DS.FieldByName(u"BALANCE")->SetAsString(u"0");  // an account without a balance may go
        DS.Post();
    }
    // The local struct derives from TObject so that its method can be bound as a dataset event. It
    // accepts rows by name, not by ID.
    struct TShown : TObject {
        void Accept(TDataSet* D, bool& AAccept) {
            const String name = D->FieldByName(u"NAME")->AsString();
            AAccept = name == u"Účet 2" || name == u"Účet 4" || name == u"Účet 6" || name == u"Účet 8";
        }
    } shown;
    DS.SetOnFilterRecord(TFilterRecordEvent(&shown, &TShown::Accept));
    DS.SetFiltered(true);
    Integer visible = 0;
    for (DS.First(); !DS.Eof(); DS.Next()) ++visible;
    ASSERT_EQ(visible, 4);
    DS.First();
    TStringList ids;
    grid->SelectAll();
    EXPECT_EQ(grid->SelectedRows()->Count(), 4);
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000002\r\n0000000004\r\n0000000006\r\n0000000008\r\n");
    grid->UnselectAll();
    EXPECT_EQ(grid->SelectRows(u"0000000004"), 1);
    // Only the four shown rows are inverted: with 4 marked, the marks become 2, 6 and 8, and
    // hidden accounts such as 1 or 3 are not picked up.
    grid->InvertSelectedRows();
    grid->FillSortedStringsFromSelectedRows(&ids);
    EXPECT_EQ(ids.Text(), u"0000000002\r\n0000000006\r\n0000000008\r\n");
    // A mark made on a record the filter hides (as before the filter was set).
    EXPECT_EQ(grid->SelectRows(u"0000000005"), 4);
    DS.First();
    grid->SaveSelectedRowsToClipboard();
    const String text = Clipboard()->AsText();
    // Each copied line ends in a line break, so four of them are the title and accounts 2, 6 and
    // 8.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 4) << "the title and the three shown rows";
    EXPECT_NE(text.find(u"Účet 6"), String::npos);
    EXPECT_EQ(text.find(u"Účet 5"), String::npos);
    TInteractionScript script;
    for (Integer a : {6, 1}) script.Answer(a);  // Yes to the question, OK to the count
    SetInteractionScript(&script);
    InitializeQCLDialogs();
    try {
        grid->DoDelete();
    } catch (const Exception& e) {
        ADD_FAILURE() << ToUtf8(e.Message());
    }
    FinalizeQCLDialogs();
    SetInteractionScript(nullptr);
    std::vector<String> texts;
    for (const auto& q : script.Questions()) texts.push_back(q.Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.back(), u"Boli vymazané 3 záznamy.");
    for (const char16_t* id : {u"0000000002", u"0000000006", u"0000000008"}) EXPECT_EQ(Stored(id), u"<none>");
    EXPECT_EQ(Stored(u"0000000005"), u"Účet 5");
    // The mark on the hidden account 5 is gone as well, although the account itself is still
    // stored.
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    // The filter is switched off and its handler removed before the local handler object goes out
    // of scope, because the dataset lives on until TearDown.
    DS.SetFiltered(false);
    DS.SetOnFilterRecord(TFilterRecordEvent());
}

namespace {
// Describes a field with three decimals, a number chosen to differ from the dataset field's own
// precision in the test below.
struct TRateInfo : TInterfacedObject, IQxFieldInfo {
    QX_INTERFACES(TInterfacedObject, IQxFieldInfo)
public:
    Integer GetCode() override { return 9; }
    String GetName() override { return u"RATE"; }
    String GetDisplayLabel() override { return u"Úrok"; }
    Integer GetSize() override { return 0; }
    Integer GetPrecision() override { return 3; }
    Integer GetDisplayPrecision() override { return 3; }
    String GetDisplayFormat() override { return u"0.000"; }
    bool Validate() override { return true; }
};

// An account that describes its rate: three decimals.
class TRatedAccount : public TAccount, public IQxFieldInfoExtension {
    QX_CLASS(TRatedAccount, TAccount)
    QX_INTERFACES(TAccount, IQxFieldInfoExtension)
public:
    using TAccount::TAccount;
    // The description is fixed in code, so added fields are ignored.
    void AddField(const IPtr<IQxFieldInfo>&) override {}
    IPtr<IQxFieldInfo> FindField(const String& AName) override {
        // Only RATE is described; another name gives null, and GetField passes that null on as
        // well.
        return AName == u"RATE" ? MakeIntf<IQxFieldInfo, TRateInfo>() : nullptr;
    }
    IPtr<IQxFieldInfo> GetField(const String& AName) override { return FindField(AName); }
};
}  // namespace

// The editor of a float column over business objects takes its decimals from the object's field information,
// not from the dataset field's precision.
TEST_F(MultiGridObjects, TheEditorTakesTheDecimalsOfTheObjectsFieldInformation) {
    TQxObjectDataSet rated;
    rated.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TAccountGridEvents::GetSpace));
    rated.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    // The fields are created by hand because RATE has to exist as a dataset field. The dataset is
    // their owner.
    auto* name = new TWideStringField(&rated);
    name->SetFieldName(u"NAME");
    name->SetSize(60);
    name->SetDataSet(&rated);
    auto* rate = new TFloatField(&rated);
    rate->SetFieldName(u"RATE");
    // A calculated field, so the dataset does not look for a RATE value in the object's stored
    // data.
    rate->SetFieldKind(fkCalculated);
    rate->SetDataSet(&rated);
    // Guards the test itself: if the dataset field already had a precision of 3, the final check
    // could not tell which source the editor used.
    ASSERT_NE(rate->Precision(), 3);
    IPtr<IQxBusinessObject> account(static_cast<StubBusinessObject*>(new TRatedAccount(Space.get(), u"0000000001")));
    // The moniker is made from this object and not requested from the space by class and ID, since
    // the field information is implemented by TRatedAccount.
    rated.AddMoniker(account->CreateMoniker());
    rated.Open();
    TDataSource source;
    source.SetDataSet(&rated);
    grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();  // it reads the accounts' balance
    // Detached before the columns are replaced, so the grid does not meet the new RATE column
    // while still bound to the accounts dataset, and is attached to the new source only when the
    // layout is complete.
    grid->SetDataSource(nullptr);
    grid->BeginLayout();
    grid->ClearColums();
    auto* c = new TQxMultiGridColumn(grid);
    c->SetName(u"cRate");
    c->SetFieldName(u"RATE");
    c->SetWidth(80);
    grid->AddColumn(c);
    grid->EndLayout();
    grid->SetDataSource(&source);
    // Edit mode and a selected column come first, as the in-place editor inspected below belongs
    // to the column being edited.
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    ASSERT_EQ(grid->SelectedColumn(), c);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_EQ(grid->InplaceEdit()->DecimalPlaces(), 3);
    // The editor is closed and the grid detached before the local source and dataset are
    // destroyed; TearDown runs only after that.
    grid->SetEditMode(false);
    grid->SetDataSource(nullptr);
    rated.Close();
}
