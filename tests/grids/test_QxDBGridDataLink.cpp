// The data grid's link and its sorted selection: rows deleted in browse mode leave the marks quietly (not on a
// paging dataset), a field's focus request moves the grid only with a pending change of its own, and the marked
// rows in dataset order, with or without the current row.
#include <gtest/gtest.h>

#include <memory>

#include "controls/uQxWaitWin.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataset.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGrid.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"

namespace {

// A memory dataset that pages its rows.
class TPagingMemory : public TRxMemoryData, public IQxPagingDataSet {
public:
    // This object is not reference counted: both counters answer -1, and the fixture's unique_ptr
    // alone frees it, so an interface reference never keeps it alive.
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

// Counts how often the selection handler runs and ignores its arguments, so a test can assert that
// a change of the marks stayed silent.
struct Changes : TObject {
    Integer Fired = 0;
    void Changed(TObject*, TStrings*) { ++Fired; }
};

// Each test calls Make itself, passing the kind of dataset it needs. Until then ds, form and grid
// are null, which TearDown copes with.
struct LinkOnMemory : ::testing::Test {
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    Changes changes;

    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
    }
    // Takes ownership of the dataset, fills it with six rows (ID 1 to 6, Name R1 to R6) and builds
    // a grid with rows 2, 3 and 5 marked.
    void Make(std::unique_ptr<TRxMemoryData> AData) {
        ds = std::move(AData);
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->Open();
        for (Integer i = 1; i <= 6; ++i) ds->AppendRecord({Variant(i), Variant(String(u"R") + IntToStr(i))});
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 420, 300);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 280);
        grid->SetDataSource(&source);
        grid->SetMultiSelect(true);
        // The order fixes the column indexes the focus test relies on: 0 is ID, 1 is Name.
        for (const Char* f : {u"ID", u"Name"}) static_cast<TQxColumn*>(grid->Columns()->Add())->SetFieldName(f);
        // Marking works on the current row, so each ID is first sought in the dataset. The dataset
        // ends on row 5.
        for (Integer id : {2, 3, 5}) {
            ds->Locate(u"ID", Variant(id), 0);
            grid->SelectedRows()->SetCurrentRowSelected(true);
        }
        // The handler is attached after the marks are set and the counter cleared, so Fired counts
        // just what the test body causes.
        grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent(&changes, &Changes::Changed);
        changes.Fired = 0;
    }
    void TearDown() override {
        // The form goes first and takes its grid with it, while the source and the dataset the
        // grid is linked to still exist.
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
};

}  // namespace

TEST_F(LinkOnMemory, ADeletedMarkedRowLeavesTheMarksQuietly) {
    Make(std::make_unique<TRxMemoryData>());
    ds->Locate(u"ID", Variant(3), 0);
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"changed");
    EXPECT_EQ(grid->SelectedRows()->Count(), 3);  // a change while editing leaves the marks
    // Posting returns the dataset to browse mode, so the delete that follows is seen there and not
    // in the middle of an edit.
    ds->Post();
    ds->Delete();
    EXPECT_EQ(grid->SelectedRows()->Count(), 2);
    EXPECT_EQ(changes.Fired, 0);
    // The handler is still in place, so the zero count does not come from its having been taken
    // off and lost.
    EXPECT_TRUE(grid->AfterSelectionChanged.Assigned());
}

// The same delete of marked row 3 as on the plain dataset, but here the count stays at 3: the mark
// of the deleted row is kept.
TEST_F(LinkOnMemory, APagingDatasetKeepsItsMarksAfterAChange) {
    Make(std::make_unique<TPagingMemory>());
    ASSERT_TRUE(grid->IsPagingDataSet());
    ds->Locate(u"ID", Variant(3), 0);
    ds->Delete();
    EXPECT_EQ(grid->SelectedRows()->Count(), 3);
}

TEST_F(LinkOnMemory, AFocusRequestMovesTheGridOnlyWithItsOwnPendingChange) {
    Make(std::make_unique<TRxMemoryData>());
    // Starts on the ID column, so a request for Name would need a move.
    grid->SetSelectedIndex(0);
    TField* name = ds->FieldByName(u"Name");
    TField* ref = name;
    // The event carries the address of a field variable, which a receiver may change. That is why
    // ref is checked afterwards and set again before the second request.
    ds->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&ref));
    EXPECT_EQ(ref, name);  // left for other controls
    EXPECT_FALSE(grid->EditorMode());
    ds->Edit();
    // Marks the link itself as changed. The assertion below proves the flag is set before the
    // request, so finding it clear later is the request's doing.
    grid->DataLink()->Modified();
    ASSERT_TRUE(grid->DataLink()->IsModified());
    ASSERT_EQ(grid->Columns()->Items(1)->Field(), ds->FieldByName(u"Name"));
    ref = name;
    ds->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&ref));
    // Passed on: the grid moved towards the field, writing its pending edit first.
    EXPECT_FALSE(grid->DataLink()->IsModified());
    ds->Cancel();
}

namespace {
// Twenty rows whose Amount equals their position, so a list of amounts shows the order directly:
// Amount 4 is ID1004.
struct SortedSelection : ::testing::Test {
    TTestDataDataSet ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    void SetUp() override {
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        CreateTopAppContext();
        InstallGridStyles();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TQxWaitWinBoard>()));
        for (Integer i = 1; i <= 20; ++i) {
            const String id = String(u"ID") + IntToStr(1000 + i);
            ds.Add(u"k" + id, id, String(u"Row") + IntToStr(i), i);
        }
        ds.Open();
        source.SetDataSet(&ds);
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
        grid->SetMultiSelect(true);
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        ds.Close();
        SetWaitWinBoard(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
        FinalizeuDataset();
        FinalizeLogs();
    }
    // Turns bookmarks into amounts by visiting each row, then returns to the starting row. Without
    // that return the current row would shift between checks and change the lists that include it.
    std::vector<Integer> Amounts(const std::vector<TBytes>& ARows) {
        std::vector<Integer> r;
        const TBytes keep = ds.Bookmark();
        for (const TBytes& b : ARows) {
            ds.GotoBookmark(b);
            r.push_back(ds.FieldByName(u"Amount")->AsInteger());
        }
        ds.GotoBookmark(keep);
        return r;
    }
    void GoTo(Integer amount) { ds.Locate(u"Amount", Variant(amount), 0); }
};
}  // namespace

TEST_F(SortedSelection, IsInDatasetOrderKeptUntilTheSelectionChangesAndMayHoldTheCurrentRow) {
    GoTo(4);
    // Nothing marked, current row wanted: just the current row.
    grid->SetAddActualBookmarkToSortedSelectedRows(true);
    EXPECT_EQ(Amounts(grid->GetSortedSelectedRows()), (std::vector<Integer>{4}));
    grid->SetAddActualBookmarkToSortedSelectedRows(false);
    EXPECT_TRUE(grid->GetSortedSelectedRows().empty());
    // The IDs are given out of order (15, 3, 9) so that the sorted result 3, 9, 15 cannot be mere
    // input order.
    EXPECT_EQ(grid->SelectRows(u"ID1015;ID1003;ID1009"), 3);
    const std::vector<TBytes>* first = &grid->GetSortedSelectedRows();
    EXPECT_EQ(Amounts(*first), (std::vector<Integer>{3, 9, 15}));
    EXPECT_EQ(&grid->GetSortedSelectedRows(), first);  // kept
    grid->SetAddActualBookmarkToSortedSelectedRows(true);
    // The current row is still 4 and is not marked; it is placed between 3 and 9, not appended.
    EXPECT_EQ(Amounts(grid->GetSortedSelectedRows()), (std::vector<Integer>{3, 4, 9, 15}));
    grid->SetAddActualBookmarkToSortedSelectedRows(false);
    // A change of the selection drops the list.
    EXPECT_EQ(grid->SelectRows(u"ID1001"), 4);
    EXPECT_EQ(Amounts(grid->GetSortedSelectedRows()), (std::vector<Integer>{1, 3, 9, 15}));
    // Moving between marked rows uses the current row once and leaves no list with it behind.
    GoTo(4);
    // Row 4 is unmarked, so its place among 1, 3, 9, 15 decides the target: the next marked row
    // after it is 9.
    EXPECT_TRUE(grid->GotoNextBookmark());
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsInteger(), 9);
    EXPECT_EQ(Amounts(grid->GetSortedSelectedRows()), (std::vector<Integer>{1, 3, 9, 15}));
}
