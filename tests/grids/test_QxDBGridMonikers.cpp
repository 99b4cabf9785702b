// The framework's data grid over business objects and the services around it: the marked rows as business
// monikers and as a value list of IDs, sort fields matched through the class's business keys, an image column
// that follows its image list, scrolling within one update lock, and the grid's operations in the profiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "../datasets/AccountObjects.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "business/uListOfMonikers.h"
#include "business/uValue.h"
#include "controls/uQxWaitWin.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataset.h"
#include "datasets/uMonikerDataSet.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGrid.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLGuids.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"

using namespace account_test;

namespace {

// Checks the data grid's selection, sorting, image column, scrolling and profiling against live
// datasets. One fixture links twelve stored accounts through a dataset and data source to a grid;
// the other does the same with 300 memory records. Tests mark rows by an ID string, then read the
// marks back through the grid's fill methods. The application context and styles must exist before
// a form or grid does, and the form goes before the data source is unlinked. Account IDs are
// padded to ten digits, so 2 becomes 0000000002 and text order equals numeric order.
String OidInQxDBGridMonikers(Integer i) { return Format(u"%.10d", {i}); }

// Keeps the list's own order, so a comparison on the result also checks order; callers that don't
// care about order sort it first.
std::vector<String> Oids(const IPtr<IQxListOfMonikers>& AList) {
    std::vector<String> result;
    for (Integer i = 0; i < AList->GetCount(); ++i) result.push_back(AList->GetItem(i)->GetOID());
    return result;
}

// Target object for the dataset's method events. Space is read at each call, so a test that clears
// it changes what the dataset is told from then on.
struct TSpaceEvents : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
    // Every record but the fifth account passes.
    void SkipFifth(TDataSet* ADataSet, bool& AAccept) {
        // Compares the balance as text, so only an exact 5 is refused.
        AAccept = ADataSet->FieldByName(u"BALANCE")->AsString() != u"5";
    }
};

// A grid on twelve accounts of a SQLite table, shown through a business-object dataset.
class QxDBGridObjects : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the per-test state is built in SetUp instead.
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
    // Takes services, dataset and logs down in the reverse of the order they were brought up.
    static void TearDownTestSuite() {
        FinalizeBackendSvc();
        FinalizeuDataset();
        FinalizeLogs();
    }
    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TQxWaitWinBoard>()));
        CreateAccounts(H, 12);
        Events.Space = IPtr<IQxObjectSpace>(Space.get());
        // The dataset gets its space and class before it is opened, because its rows are business
        // objects of that class.
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TSpaceEvents::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        // Added in ascending order, so dataset order is the account number. The dataset-order
        // checks below rely on this.
        for (Integer i = 1; i <= 12; ++i) DS.AddMoniker(Space->GetBusinessMoniker(CAccount, OidInQxDBGridMonikers(i), false));
        DS.Open();
        source.SetDataSet(&DS);
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        // The form owns the grid, so deleting the form frees the grid too.
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
        // Without multi-select the grid could not hold the three marks the tests set.
        grid->SetMultiSelect(true);
    }
    void TearDown() override {
        // The grid dies with its form while the data source and dataset still live; the context
        // goes last, as the earlier steps may still need it.
        delete form;
        source.SetDataSet(nullptr);
        DS.Close();
        SetWaitWinBoard(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    // Account i carries i as its balance as well as its ID, so a row can be found by its plain
    // number.
    void GoTo(Integer i) { DS.Locate(u"BALANCE", Variant(IntToStr(i)), 0); }
    // A record filter makes the grid treat the dataset as not sequenced, which sends its selection
    // code down the other path. The handler is in place before filtering is switched on.
    void NotSequenced(bool AOn) {
        DS.SetOnFilterRecord(AOn ? TFilterRecordEvent(&Events, &TSpaceEvents::SkipFifth) : TFilterRecordEvent());
        DS.SetFiltered(AOn);
    }

    // Member order matters: Space is built from H, and destruction runs backwards, so the dataset
    // goes before the Events object its handlers point to.
    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TSpaceEvents Events;
    TQxObjectDataSet DS;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
};

}  // namespace

TEST_F(QxDBGridObjects, MarkedRowsGiveTheirMonikersInSelectionOrDatasetOrderOnBothPaths) {
    // Both passes expect the same results: the filter hides only account 5, which is neither
    // marked nor current here.
    for (bool sequenced : {true, false}) {
        SCOPED_TRACE(sequenced ? "sequenced" : "not sequenced");
        NotSequenced(!sequenced);
        // Makes sure the pass really runs on the path it is named after.
        ASSERT_EQ(grid->IsDataSetSequenced(), sequenced);
        grid->UnselectAll();
        // The IDs are given as 11, 2, 7, which is not dataset order, so a sorted result can't come
        // from the input by chance.
        EXPECT_EQ(grid->SelectRows(OidInQxDBGridMonikers(11) + u";" + OidInQxDBGridMonikers(2) + u";" + OidInQxDBGridMonikers(7)), 3);
        // Row 4 is current but not marked: it must stay out of the lists while marks exist, and
        // stands in once they are gone.
        GoTo(4);

        // the selection's own order, into a list that is emptied first
        IPtr<IQxListOfMonikers> list = TQxListOfMonikers::New();
        // Account 12 is not marked, so it shows what happens to old content: it must vanish here
        // and stay in front in the appending fill further down.
        list->Add(Space->GetBusinessMoniker(CAccount, OidInQxDBGridMonikers(12), false));
        grid->FillListFromSelectedRows(list, true);
        std::vector<String> got = Oids(list);
        // The selection's own order is not promised, so only the set of IDs is compared.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<String>{OidInQxDBGridMonikers(2), OidInQxDBGridMonikers(7), OidInQxDBGridMonikers(11)}));
        // each moniker names its business object
        EXPECT_EQ(list->GetItem(0)->GetCLSID(), CAccount);
        // Follows the moniker to the object itself and checks that it leads back to the same ID.
        EXPECT_EQ(list->GetItem(0)->GetBusinessObject()->GetOID(), list->GetItem(0)->GetOID());

        // dataset order, appended to what the list holds
        list->Clear();
        list->Add(Space->GetBusinessMoniker(CAccount, OidInQxDBGridMonikers(12), false));
        grid->FillSortedListFromSelectedRows(list);
        // No sorting here: 12 first proves the append, and 2, 7, 11 after it proves dataset order.
        EXPECT_EQ(Oids(list), (std::vector<String>{OidInQxDBGridMonikers(12), OidInQxDBGridMonikers(2), OidInQxDBGridMonikers(7), OidInQxDBGridMonikers(11)}));

        IPtr<IQxValueList> ids = grid->GetSelectedIDs();
        std::vector<String> values;
        for (Integer i = 0; i < ids->GetCount(); ++i) {
            EXPECT_EQ(ids->GetItem(i)->GetDataType(), valString);
            values.push_back(ids->GetItem(i)->GetAsString());
        }
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, (std::vector<String>{OidInQxDBGridMonikers(2), OidInQxDBGridMonikers(7), OidInQxDBGridMonikers(11)}));

        // nothing marked: the current row stands for the selection where asked to
        grid->UnselectAll();
        // The list still holds four monikers from the step above, so a single result also shows
        // that it was emptied.
        grid->FillListFromSelectedRows(list, true);
        EXPECT_EQ(Oids(list), std::vector<String>{OidInQxDBGridMonikers(4)});
        grid->FillListFromSelectedRows(list, false);
        EXPECT_EQ(list->GetCount(), 0);
        // This fill has no flag and always falls back to the current row. The list is empty by
        // now, so 4 stands alone.
        grid->FillSortedListFromSelectedRows(list);
        EXPECT_EQ(Oids(list), std::vector<String>{OidInQxDBGridMonikers(4)});
        ASSERT_EQ(grid->GetSelectedIDs()->GetCount(), 1);
        EXPECT_EQ(grid->GetSelectedIDs()->GetItem(0)->GetAsString(), OidInQxDBGridMonikers(4));
    }
    NotSequenced(false);
    // A null list is refused by an assertion in both fills; the filter is off again before this is
    // checked.
    EXPECT_THROW(grid->FillListFromSelectedRows(IPtr<IQxListOfMonikers>(), true), EAssertionFailed);
    EXPECT_THROW(grid->FillSortedListFromSelectedRows(IPtr<IQxListOfMonikers>()), EAssertionFailed);
}

TEST_F(QxDBGridObjects, ADataDatasetWithoutBusinessObjectsGivesIDsButNoMonikers) {
    TTestDataDataSet data;
    for (Integer i = 1; i <= 5; ++i) data.Add(u"k" + IntToStr(i), u"ID" + IntToStr(i), u"Row" + IntToStr(i), i);
    data.Open();
    TDataSource rows;
    rows.SetDataSet(&data);
    // Moves the fixture's grid to a dataset that has IDs but no business objects behind them.
    grid->SetDataSource(&rows);
    EXPECT_EQ(grid->SelectRows(u"ID4;ID2"), 2);
    IPtr<IQxListOfMonikers> list = TQxListOfMonikers::New();
    list->Add(Space->GetBusinessMoniker(CAccount, OidInQxDBGridMonikers(1), false));
    // This fill normally empties its list first, so the seeded moniker shows that the cast fails
    // before anything is touched.
    EXPECT_THROW(grid->FillListFromSelectedRows(list, true), EInvalidCast);
    EXPECT_THROW(grid->FillSortedListFromSelectedRows(list), EInvalidCast);
    EXPECT_EQ(list->GetCount(), 1);  // a refused fill leaves the list as it was
    IPtr<IQxValueList> ids = grid->GetSelectedIDs();
    // Sorted before joining, so the text doesn't depend on the order of the marks.
    ids->SetSorted(true);
    EXPECT_EQ(ids->AsString(u";"), u"ID2;ID4");
    // The grid outlives both locals, so it goes back to the fixture's source before they are
    // destroyed.
    grid->SetDataSource(&source);
    data.Close();
}

TEST_F(QxDBGridObjects, ASortFieldMatchesTheBusinessKeyWhoseExpressionItNames) {
    // Key is the expected answer of the business key check alone, Match that of the whole sort
    // field check. A key match is also a sort match, but not the reverse.
    struct Case {
        const char16_t* Field;
        const char16_t* Order;
        bool Key, Match;
    };
    // The first row has name in lower case against the key's NAME, so case must not count. Rows
    // with Key false and Match true pass by the column name alone.
    for (const Case& c : {Case{u"Nazov", u"name", true, true},        // key Nazov sorts by NAME
                          Case{u"Zostatok", u"BALANCE", true, true},  //
                          Case{u"Kod", u"CODE", true, true},          // internal keys count too
                          Case{u"Nazov", u"IBAN", false, false},      // another key's expression
                          Case{u"Cislo", u"NAME", false, false},      // no such key
                          Case{u"Iban", u"IBAN", true, true},         // the same name, and a key too
                          Case{u"Name", u"NAME", false, true},        // the same name only
                          Case{u"Owner_ID", u"Owner", false, true}}) {  // the legacy sorter's rule
        SCOPED_TRACE(ToUtf8(String(c.Field) + u" / " + c.Order));
        EXPECT_EQ(grid->IsOrderOfBusinessField(c.Field, c.Order), c.Key);
        EXPECT_EQ(grid->SortFieldMatches(c.Field, c.Order), c.Match);
    }
    // without an object space there is no business class to ask
    Events.Space = nullptr;
    // The same key matched NAME above; only the missing space makes the difference.
    EXPECT_FALSE(grid->IsOrderOfBusinessField(u"Nazov", u"NAME"));
}

// ---- a memory dataset and a data dataset ----------------------------------------------------------------------------
namespace {

// Fixture for what needs no business objects: a memory dataset, with columns left to each test.
struct QxDBGridServices : ::testing::Test {
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;

    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TQxWaitWinBoard>()));
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Img", ftInteger);
        ds->Open();
        ds->DisableControls();
        // Img runs 1, 2, 0 and so on. The image lists here hold two images, so value 2 lies past
        // the last index.
        for (Integer i = 1; i <= 300; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i), i % 3});
        // Appending leaves the cursor on the last record; the tests start from the first.
        ds->First();
        ds->EnableControls();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
        grid = NewGrid();
    }
    // Each grid shares the one data source and belongs to the form, so a test may delete it early
    // or leave it to TearDown.
    TQxDBGrid* NewGrid() {
        auto* g = new TQxDBGrid(form);
        g->SetParent(form);
        g->SetBounds(0, 0, 500, 300);
        g->SetDataSource(&source);
        return g;
    }
    void TearDown() override {
        // Clears the simulated shift keys so that no held key carries over into the next test.
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetWaitWinBoard(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    // A list of two images of the size given.
    static std::unique_ptr<TImageList> Images(Integer ASize) {
        auto list = std::make_unique<TImageList>(ASize, ASize);
        // The strip is twice as wide as one image, and the list cuts it up by its own width: size
        // 16 gives a 32 by 16 strip and two images.
        TBitmap strip(ASize * 2, ASize);
        strip.Canvas()->Brush()->SetColor(clRed);
        strip.Canvas()->FillRect(TRect(0, 0, ASize * 2, ASize));
        list->Add(&strip);
        return list;
    }
};

}  // namespace

TEST_F(QxDBGridServices, TheImageColumnFollowsItsListAndLetsGoOfItOnEitherSide) {
    auto images = Images(16);
    TQxDBGrid* second = NewGrid();  // two grids on one list: each is told of its changes
    for (TQxDBGrid* g : {grid, second}) {
        static_cast<TQxColumn*>(g->Columns()->Add())->SetFieldName(u"Name");
        g->SetImageFieldName(u"Img");
        g->SetImages(images.get());
        ASSERT_NE(g->ImageColumn(), nullptr);
        // The column is as wide as one image plus the grid's own offset.
        EXPECT_EQ(g->ImageColumn()->Width(), 16 + g->GetOffs());
    }
    // Taken while the image column exists, to show that a resize adds no second one and that
    // removal lowers it by one.
    const Integer offset = grid->GetIndicatorOffset();
    images->SetSize(24, 24);
    for (TQxDBGrid* g : {grid, second}) {
        ASSERT_NE(g->ImageColumn(), nullptr);
        EXPECT_EQ(g->ImageColumn()->Width(), 24 + g->GetOffs());
        EXPECT_EQ(g->GetIndicatorOffset(), offset);
    }
    // another list: the first one's changes no longer reach the grid
    auto others = Images(20);
    grid->SetImages(others.get());
    TColumn* column = grid->ImageColumn();
    EXPECT_EQ(column->Width(), 20 + grid->GetOffs());
    // The second grid's new width proves the change was sent out, while the first grid keeps the
    // very same column.
    images->SetSize(32, 32);
    EXPECT_EQ(grid->ImageColumn(), column);
    EXPECT_EQ(second->ImageColumn()->Width(), 32 + second->GetOffs());
    // a freed grid is not told; a freed list takes the image column with it
    delete second;
    // Fires a change after the second grid is gone; the list must have dropped it by then.
    images->SetSize(8, 8);
    others.reset();
    EXPECT_EQ(grid->Images(), nullptr);
    EXPECT_EQ(grid->ImageColumn(), nullptr);
    // The image column counts as one in the indicator offset.
    EXPECT_EQ(grid->GetIndicatorOffset(), offset - 1);
}

TEST_F(QxDBGridServices, AnImageColumnJoinsTheDefaultColumnsWithoutLosingThem) {
    auto images = Images(16);
    ASSERT_EQ(grid->Columns()->State(), csDefault);
    ASSERT_EQ(grid->Columns()->Count(), 3);
    grid->SetImageFieldName(u"Img");
    grid->SetImages(images.get());
    ASSERT_NE(grid->ImageColumn(), nullptr);
    ASSERT_EQ(grid->Columns()->Count(), 4);
    EXPECT_EQ(grid->Columns()->Items(0), grid->ImageColumn());
    // The image column takes position 0, so column i now shows field i - 1.
    for (Integer i = 1; i < 4; ++i) EXPECT_EQ(grid->Columns()->Items(i)->FieldName(), ds->Fields()->Fields(i - 1)->FieldName());
    // Clearing the field name alone removes the image column, even though the list is still set.
    grid->SetImageFieldName(String());
    EXPECT_EQ(grid->Columns()->Count(), 3);
    // a grid whose dataset is closed has no data column yet, and so no image column
    TQxDBGrid* closed = NewGrid();
    TRxMemoryData none;
    TDataSource nothing;
    nothing.SetDataSet(&none);
    closed->SetDataSource(&nothing);
    closed->SetImageFieldName(u"Img");
    closed->SetImages(images.get());
    EXPECT_EQ(closed->ImageColumn(), nullptr);
    // Deleted here because its data source and dataset are locals that end with the test.
    delete closed;
}

TEST_F(QxDBGridServices, SettingTheLeftColumnScrollsWithinOneUpdateLock) {
    // Twelve columns of 90 pixels make 1080 against a grid of 500. From column 6 on at least 540
    // remain, so it can really become the leftmost.
    for (Integer i = 0; i < 12; ++i) {
        auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
        c->SetFieldName(i % 2 ? u"Name" : u"ID");
        c->ApplyWidth(90);
    }
    // Notes the lock depth at the moment of each notice, which can't be read once the call has
    // returned.
    struct Watch : TObject {
        TQxDBGrid* Grid = nullptr;
        std::vector<Integer> Locks;
        void Moved(TObject*) { Locks.push_back(Grid->UpdateLock()); }
    } watch;
    watch.Grid = grid;
    grid->OnTopLeftChanged = TNotifyEvent(&watch, &Watch::Moved);
    grid->SetLeftCol(6);
    EXPECT_EQ(grid->LeftCol(), 6);
    // A single entry means one notice, and its value 1 means it came inside exactly one lock.
    EXPECT_EQ(watch.Locks, std::vector<Integer>{1});
    EXPECT_EQ(grid->UpdateLock(), 0);
    grid->SetLeftCol(6);  // no move, no notice
    EXPECT_EQ(watch.Locks.size(), 1u);
}

TEST_F(QxDBGridServices, SelectionOperationsAreMeasuredInTheComponentArea) {
    // without the profiler service the operations simply run
    EXPECT_EQ(grid->SelectRows(String()), 300);
    EXPECT_EQ(grid->GetProfiler(), nullptr);

    auto* service = new TQxProfilerACe;
    // Registered in the application context, where both the test and the grid look for the
    // profiler.
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(service)));
    IPtr<IQxProfilerACe> profiler = AppContextGet<IQxProfilerACe>(GetTopAppContext());
    auto store = IPtr<TQxProfilerDataStore>(new TQxProfilerDataStore);
    // The store is initialised and handed over before measuring starts, so the first call already
    // has a place to go.
    store->Initialize();
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(profiler);
    Supports<IQxProfilerACeController>(profiler)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    // Only calls between Start and Stop count, so the SelectRows above is not in the expected
    // numbers.
    handler->Start();
    grid->InvertSelectedRows();                  // walks the records: measured inside InvertSelectedRows
    grid->SelectRows(u"1;2");
    TStringList ids;
    grid->FillListFromSelectedRows(&ids, true);
    String text;
    grid->FillStringFromSelectedRows(text, true);
    std::vector<TBytes> sorted;
    grid->FillSortedListFromSelectedRows(sorted);
    grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
    grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
    handler->Stop();

    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(profiler)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> list = Supports<IQxMethodsList>(out);
    // Sums the calls by display name, in case a method comes in more than one entry.
    std::map<String, Integer> calls;
    for (Integer i = 0; i < list->GetCount(); ++i)
        calls[list->GetItem(i)->GetDisplayMethod()] += list->GetItem(i)->GetNumberOfCalls();
    const std::map<String, Integer> expected{{u"CPNT.TQxDBGrid.InvertSelectedRows", 1},
                                             {u"CPNT.TQxDBGrid.SelectRows", 1},
                                             {u"CPNT.TQxDBGrid.SelectRowsInCommonDataSet", 2},
                                             {u"CPNT.TQxDBGrid.FillListFromSelectedRows.TStrings", 1},
                                             {u"CPNT.TQxDBGrid.FillStringFromSelectedRows", 1},
                                             {u"CPNT.TQxDBGrid.FillSortedListFromSelectedRows", 1},
                                             {u"CPNT.TQxDBGrid.KeyDown", 2}};
    // A method that was never measured reads as 0 and fails with its name; methods outside the
    // expected list are ignored.
    for (const auto& [method, count] : expected) EXPECT_EQ(calls[method], count) << ToUtf8(method);
    // Output, handler and profiler references are let go before the store they worked with is
    // disposed.
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    handler = nullptr;
    profiler = nullptr;
    store->Dispose();
}

TEST_F(QxDBGridServices, MonikersComeOnlyFromBusinessObjects) {
    // a memory dataset has no IDs: the lists stay empty
    grid->SetMultiSelect(true);
    // Rows are marked first, so the empty lists below don't come from an empty selection.
    grid->SelectRows(String());
    IPtr<IQxListOfMonikers> list = TQxListOfMonikers::New();
    // Unlike the data dataset above, which raises a cast error, this one is passed over quietly.
    grid->FillListFromSelectedRows(list, true);
    EXPECT_EQ(list->GetCount(), 0);
    grid->FillSortedListFromSelectedRows(list);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(grid->GetSelectedIDs()->GetCount(), 0);
    // Equal names are not enough here: that rule belongs to the wider sort field check, not to the
    // business key check.
    EXPECT_FALSE(grid->IsOrderOfBusinessField(u"Name", u"Name"));
}
