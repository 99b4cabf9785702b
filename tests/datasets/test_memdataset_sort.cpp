// The sorting contract and the framework's memory datasets: crates, sorting items, mappings, record moving,
// the legacy name equivalences, loading with dropped Required flags and the friendlier open errors.
#include <gtest/gtest.h>

#include <limits>

#include "datasets/MemDataSetTestSupport.h"
#include "datasets/uQALMemoryData.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

namespace {

class MemSortTest : public MemTestBase {
protected:
    // Files as the file-selection dialog keeps them.
    static void FillFiles(TQxMemoryDataset& ds) {
        auto* id = new TIntegerField(&ds);
        id->SetFieldName(u"ID");
        id->SetDataSet(&ds);
        for (const char16_t* name : {u"FileName", u"Description"}) {
            auto* f = new TWideStringField(&ds);
            f->SetFieldName(name);
            f->SetSize(40);
            f->SetDataSet(&ds);
        }
        ds.Open();
        ds.EmptyTable();
        ds.AppendRecord({1, u"b.txt", u"second"});
        ds.AppendRecord({2, u"A.txt", u"first"});
        ds.AppendRecord({3, u"c.txt", u"third"});
        ds.AppendRecord({4, u"B.txt", u"fourth"});
    }
};

struct TSortLog : TObject {
    std::vector<std::string> Log;
    void AfterSort(TObject* s) { Log.push_back(std::string("after ") + ToUtf8(s->ClassName())); }
    void Sorted(TObject* s) { Log.push_back(std::string("sorted ") + ToUtf8(s->ClassName())); }
    void BeforeSort(TObject*, String& names, bool& ci, bool& desc) {
        Log.push_back("before " + ToUtf8(names) + (ci ? " ci" : " cs") + (desc ? " desc" : " asc"));
    }
    void Unicode(TObject*, const String& name, bool& isUnicode) { isUnicode = name != u"ID"; }
    void Clsid(TObject*, const String& name, String& clsid) { clsid = u"{" + name + u"}"; }
};

// A sorter whose dataset sort can be told to fail or refuse.
class TTestSorter : public TQRLCustomFieldListDataSetSorter {
public:
    using TQRLCustomFieldListDataSetSorter::TQRLCustomFieldListDataSetSorter;
    bool Answer = true;
    Integer Sorts = 0, AfterSorts = 0;
    TStringList List;

protected:
    bool DoSortData(const IPtr<IQRLFieldsSortCrate>&) override {
        ++Sorts;
        return Answer;
    }
    void DoActualizeSortingInfo() override {}
    void DoAfterSort() override { ++AfterSorts; }
    TStrings* GetFieldList() override { return &List; }
};

TEST_F(MemSortTest, SorterKeepsTheCrateOnlyAfterASuccessfulSort) {
    auto* raw = QxNew<TTestSorter>(nullptr);
    IPtr<IQRLSorter> sorter(raw);
    EXPECT_THROW(sorter->SortData(IPtr<IQRLFieldsSortCrate>()), EQRLDataSetSorterException);
    EXPECT_FALSE(sorter->SortData(TQRLFieldsSortCrate::New()));
    EXPECT_EQ(raw->Sorts, 0);
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    crate->Add(u"A", dssAscending, u"Title A");
    crate->Add(u"B", dssDescending, u"");
    EXPECT_TRUE(sorter->SortData(crate));
    crate->Add(u"C", dssAscending, u"");
    ASSERT_EQ(sorter->GetSortingItemsCount(), 2);
    EXPECT_EQ(sorter->GetSortingItems(0)->GetTitle(), u"Title A");
    EXPECT_EQ(sorter->GetSortingItems(1)->GetSortingType(), dssDescending);
    EXPECT_THROW(sorter->GetSortingItems(2), EListError);
    EXPECT_EQ(raw->AfterSorts, 1);
    raw->Answer = false;
    EXPECT_FALSE(sorter->SortByField(u"X", dssAscending));
    EXPECT_EQ(sorter->GetSortingItemsCount(), 2);
    EXPECT_EQ(raw->AfterSorts, 1);
    raw->List.Add(u"Name=FullName");
    EXPECT_EQ(raw->GetSortFieldNames(crate), u"A;B;C;");
    IPtr<IQRLFieldsSortCrate> named = TQRLFieldsSortCrate::New();
    named->Add(u"Name", dssAscending, u"");
    EXPECT_EQ(raw->GetSortFieldNames(named), u"FullName;");
    EXPECT_TRUE(sorter->CanSortField(u"Name"));
    EXPECT_FALSE(sorter->CanSortField(u"FullName"));
}

TEST_F(MemSortTest, LegacyFieldNameEquivalences) {
    struct Case {
        const char16_t* Field;
        const char16_t* Order;
        bool Same;
    };
    const Case cases[] = {
        {u"", u"abc", false},        {u"  ", u"abc", false},           {u"abc", u"ABC", true},
        {u"Firm_ID", u"firm", true}, {u"Created$DATE", u"created", true}, {u"$Firm$x", u"FIRM", true},
        {u"DisplayName", u"DocNumber", true}, {u"DisplayName", u"DocumentNumber", true},
        {u"Firm_ID.Name", u"Firm", true}, {u"Firm_ID.Name", u"Firm_ID", true}, {u"Firm_ID.Code", u"FirmCode", true},
        {u"PartnerID.Code", u"PartnerCode", true}, {u"CreatedDATETIME", u"CREATED", true},
        {u"A.B", u"A_B", true},      {u"A.B.C", u"X_B_C", true},       {u"A.B", u"X_B", false},
        {u"Name", u"Other", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQRLSorterLegacy::CompareField(c.Field, c.Order), c.Same)
            << ToUtf8(c.Field) << " / " << ToUtf8(c.Order);
}

TEST_F(MemSortTest, FileSelectionSortAndGridSortThroughTheContract) {
    TQxMemoryDataset ds;
    TSortLog log;
    ds.OnBeforeSort = {&log, &TSortLog::BeforeSort};
    ds.OnDatasetSorted = {&log, &TSortLog::Sorted};
    ds.SetOnAfterSort({&log, &TSortLog::AfterSort});
    FillFiles(ds);
    EXPECT_EQ(ds.GetSortingItemsCount(), 0);
    // the dialog's own sort fires only OnBeforeSort
    ds.SortOnFields(u"FileName", true, false);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 1, 4, 3}));
    EXPECT_EQ(log.Log, (std::vector<std::string>{"before FileName ci asc"}));
    ASSERT_EQ(ds.GetSortingItemsCount(), 1);
    EXPECT_EQ(ds.GetSortingItems(0)->GetName(), u"FileName");
    EXPECT_EQ(ds.IndexFields(), u"FileName;");
    log.Log.clear();
    // a grid sort through the interface, with a mapped name: one direction for all, case ignored
    TStringList map;
    map.Add(u"Name=FileName");
    ds.SetMappings(&map);
    IQRLDataSetSort* sort = QxObjectInterface<IQRLDataSetSort>(&ds);
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->CanSortField(u"Name"));
    EXPECT_TRUE(sort->CanSortField(u"Description"));
    EXPECT_FALSE(sort->CanSortField(u"Unknown"));
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    crate->Add(u"Name", dssDescending, u"Súbor");
    crate->Add(u"ID", dssAscending, u"");
    EXPECT_TRUE(sort->SortData(crate));
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{3, 4, 1, 2}));
    EXPECT_EQ(log.Log, (std::vector<std::string>{"before FileName;ID; ci desc", "sorted TQALSorter",
                                                 "after TQxMemoryDataset"}));
    EXPECT_EQ(sort->GetSortingItems(0)->GetName(), u"Name");
    EXPECT_EQ(sort->GetSortingItems(0)->GetTitle(), u"Súbor");
    EXPECT_EQ(ds.IndexFields(), u"FileName;ID;");
    EXPECT_TRUE(ds.DescendingSort());
    EXPECT_EQ(ds.IndexFieldCount(), 2);
    EXPECT_EQ(ds.IndexField(1), u"ID");
    // closing forgets the sort
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.GetSortingItemsCount(), 0);
    EXPECT_EQ(ds.IndexFields(), u"");
}

TEST_F(MemSortTest, RecordsMoveUpAndDownButNotPastTheEndsNorWhileEditing) {
    TQxMemoryDataset ds;
    FillFiles(ds);
    IQxMoveRecord* move = QxObjectInterface<IQxMoveRecord>(&ds);
    ASSERT_NE(move, nullptr);
    ds.First();
    move->MoveRecordUp();
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4}));
    ds.First();
    move->MoveRecordDown();
    EXPECT_EQ(Id(ds), 1);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 1, 3, 4}));
    ds.Last();
    move->MoveRecordDown();
    move->MoveRecordUp();
    EXPECT_EQ(Id(ds), 4);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 1, 4, 3}));
    ds.First();
    ds.Edit();
    move->MoveRecordDown();
    ds.Cancel();
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 1, 4, 3}));
}

TEST_F(MemSortTest, MovingARecordStepsToItsNeighbourAndReturnsToIt) {
    struct TScrolls : TObject {
        std::vector<std::string> Log;
        void B(TDataSet* d) { Log.push_back("B" + std::to_string(d->FieldByName(u"ID")->AsInteger())); }
        void A(TDataSet* d) { Log.push_back("A" + std::to_string(d->FieldByName(u"ID")->AsInteger())); }
    };
    const struct {
        Integer Start;
        bool Down;
        std::vector<Integer> Order;
        std::vector<std::string> Log;
    } cases[] = {
        // the step to the next (or prior) record, then back to the moved one
        {2, true, {1, 3, 2, 4}, {"B2", "A2", "B2", "A2"}},
        {3, false, {1, 3, 2, 4}, {"B3", "A3", "B3", "A3"}},
        {4, true, {1, 2, 3, 4}, {}},
        {1, false, {1, 2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        TQxMemoryDataset ds;
        FillFiles(ds);
        ds.SetRecNo(c.Start);
        TScrolls scrolls;
        ds.BeforeScroll = {&scrolls, &TScrolls::B};
        ds.AfterScroll = {&scrolls, &TScrolls::A};
        IQxMoveRecord* move = QxObjectInterface<IQxMoveRecord>(&ds);
        if (c.Down)
            move->MoveRecordDown();
        else
            move->MoveRecordUp();
        EXPECT_EQ(Id(ds), c.Start) << c.Start;
        EXPECT_EQ(scrolls.Log, c.Log) << c.Start;
        ds.BeforeScroll = {};
        ds.AfterScroll = {};
        EXPECT_EQ(Ids(ds), c.Order) << c.Start;
    }
}

TEST_F(MemSortTest, AFailedSortLeavesNoIndexAndNoSortingItems) {
    TQxMemoryDataset ds;
    FillFiles(ds);
    auto* blob = new TBlobField(&ds);
    ds.Close();
    blob->SetFieldName(u"Data");
    blob->SetDataSet(&ds);
    ds.Open();
    ds.AppendRecord({1, u"b.txt", u"x"});
    ds.AppendRecord({2, u"a.txt", u"y"});
    ds.SortOnFields(u"FileName", true, false);
    ASSERT_EQ(ds.GetSortingItemsCount(), 1);
    for (const char16_t* names : {u"Data", u"NoSuchField"}) {
        ds.SortOnFields(u"FileName", true, false);
        EXPECT_THROW(ds.SortOnFields(names, true, false), EDatabaseError);
        EXPECT_EQ(ds.IndexFieldCount(), 0);
        EXPECT_EQ(ds.IndexFields(), u"");
        EXPECT_EQ(ds.GetSortingItemsCount(), 0) << ToUtf8(names);
    }
}

TEST_F(MemSortTest, EventsForUnicodeClassIdentifiersAndEvaluatorValues) {
    TQxMemoryDataset ds;
    FillFiles(ds);
    EXPECT_TRUE(ds.HasUnicodeData(u"NoSuchField"));
    EXPECT_EQ(ds.GetCLSIDForField(u"FileName"), u"");
    TSortLog log;
    ds.OnGetHasUnicodeData = {&log, &TSortLog::Unicode};
    ds.OnGetCLSIDForField = {&log, &TSortLog::Clsid};
    EXPECT_FALSE(ds.HasUnicodeData(u"ID"));
    EXPECT_EQ(ds.GetCLSIDForField(u"FileName"), u"{FileName}");
    IQxDataSetToEvaluator* eval = QxObjectInterface<IQxDataSetToEvaluator>(&ds);
    ASSERT_NE(eval, nullptr);
    ds.First();
    EXPECT_EQ(eval->GetFieldDisplayText(u"FileName"), u"b.txt");
    EXPECT_EQ(eval->GetFieldDisplayText(u"Nothing"), u"");
    EXPECT_EQ(eval->GetFieldToEvaluatorData(u"ID").DataInt, 1);
    EXPECT_EQ(eval->GetFieldToEvaluatorData(u"Nothing").DataType, ftUnknown);
}

TEST_F(MemSortTest, OversizedRecordsReportTheFriendlierMessage) {
    TQxMemoryDataset ds;
    for (Integer i = 0; i < 3; ++i) ds.FieldDefs()->Add(u"S" + IntToStr(i), ftString, 30000);
    try {
        ds.Open();
        FAIL();
    } catch (const EQxDataSetException& e) {
        EXPECT_EQ(e.Message(), u"Bola prekročená max. veľkosť alokovanej pamäti pre riadok datasetu.\r\n"
                               u"K tejto situácii môže dôjsť, pokiaľ select dopyt vracia viac stĺpcov s text. "
                               u"výrazmi.\r\n");
    }
    TQALMemoryDataset qal;
    for (Integer i = 0; i < 3; ++i) qal.FieldDefs()->Add(u"S" + IntToStr(i), ftString, 30000);
    EXPECT_THROW(qal.Open(), ERxMemDSRecordSizeOverflow);
}

// Opening fails once with "first" and again with "second", then works.
class TFailingOpens : public TQxMemoryDataset {
public:
    using TQxMemoryDataset::TQxMemoryDataset;
    Integer Opens = 0, Failures = 0;

protected:
    void InternalOpen() override {
        ++Opens;
        if (Opens <= Failures) throw EDatabaseError(Opens == 1 ? u"first" : u"second");
        TQxMemoryDataset::InternalOpen();
    }
};

TEST_F(MemSortTest, AFailedOpenIsTriedOnceMoreAndOnlyTheSecondFailureReachesTheCaller) {
    for (Integer failures : {1, 2}) {
        TFailingOpens ds;
        ds.FieldDefs()->Add(u"ID", ftInteger);
        ds.Failures = failures;
        if (failures == 1) {
            ds.Open();
            EXPECT_TRUE(ds.Active());
        } else {
            try {
                ds.Open();
                FAIL();
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), u"second");
            }
            EXPECT_FALSE(ds.Active());
        }
        EXPECT_EQ(ds.Opens, 2);
    }
}

TEST_F(MemSortTest, OpenFailingTwiceOnAFieldOfAnUnknownType) {
    TQxMemoryDataset ds;
    auto* f = new TIntegerField(&ds);
    f->SetFieldName(u"A");
    f->SetDataSet(&ds);
    auto* g = new TBCDField(&ds);
    g->SetFieldName(u"B");
    g->SetFieldKind(fkData);
    g->SetDataSet(&ds);
    // a field of a type the dataset does not keep
    auto* h = new TLongWordField(&ds);
    h->SetFieldName(u"C");
    h->SetDataSet(&ds);
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Field 'C' is of an unknown type");
    }
    EXPECT_FALSE(ds.Active());
}

TEST_F(MemSortTest, LoadWithDisabledRequiredFieldsAcceptsEmptyRequiredValues) {
    auto source = People(3);
    source->Edit();
    source->FieldByName(u"Name")->Clear();
    source->Post();
    TQALMemoryDataset ds;
    ds.SetDisableRequiredFields(true);
    auto* id = new TIntegerField(&ds);
    id->SetFieldName(u"ID");
    id->SetDataSet(&ds);
    auto* name = new TStringField(&ds);
    name->SetFieldName(u"Name");
    name->SetSize(20);
    name->SetRequired(true);
    name->SetDataSet(&ds);
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmAppend, false, false), 3);
    EXPECT_FALSE(name->Required());
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3}));
}

} // namespace

namespace {

TEST_F(MemSortTest, TheFileSelectionDatasetTravelsThroughAComponentStream) {
    RegisterDBClasses();
    RegisterMemoryDataClasses();
    TComponent owner;
    auto* ds = new TQxMemoryDataset(&owner);
    ds->SetName(u"Files");
    ds->SetDisableRequiredFields(true);
    auto* f = new TWideStringField(&owner);
    f->SetName(u"FilesFileName");
    f->SetFieldName(u"FileName");
    f->SetSize(100);
    f->SetDataSet(ds);
    ds->Mappings()->Add(u"Name=FileName");
    ds->Mappings()->Add(u"Size=Bytes");
    TMemoryStream stream;
    WriteComponentToStream(&stream, ds);
    stream.SetPosition(0);
    TComponent other;
    auto* read = dynamic_cast<TQxMemoryDataset*>(ReadComponentFromStream(&stream, nullptr, &other));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->DisableRequiredFields());
    ASSERT_NE(read->Mappings(), nullptr);
    ASSERT_EQ(read->Mappings()->Count(), 2);
    EXPECT_EQ(read->Mappings()->Strings(1), u"Size=Bytes");
    EXPECT_TRUE(GetPropValue(read, u"DisableRequiredFields").AsBoolean());
    SetPropValue(read, u"Capacity", 50);
    EXPECT_GE(read->Capacity(), 50);
}

// A capacity is a hint the record list takes up to its own limit: beyond it the list is refused, as the
// platform's lists refuse it, and keeps what it had, instead of reserving gigabytes for nobody.
TEST(MemCapacity, ACapacityBeyondTheListsLimitIsRefused) {
    TQxMemoryDataset ds(nullptr);
    ds.SetCapacity(50);
    const Integer held = ds.Capacity();
    for (const Integer capacity : {std::numeric_limits<Integer>::max() / 16 + 1, std::numeric_limits<Integer>::max()}) {
        SCOPED_TRACE(capacity);
        EXPECT_THROW(ds.SetCapacity(capacity), EListError);
        EXPECT_EQ(ds.Capacity(), held);
    }
    ds.SetCapacity(1000);
    EXPECT_GE(ds.Capacity(), 1000);
}

} // namespace
