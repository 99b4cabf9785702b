// The record engine under the data datasets: calculated fields and their change detection, dates in
// native format, blobs, row conversion, errors and the master link; the dataset utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataSetEventHandlers.h"
#include "datasets/uMasterDataLink.h"
#include "gridbase/uVclDBGrids.h"
#include "platform/db/DB.h"
#include "platform/vcl/Forms.h"
#include "persist/uParamsBinary.h"
#include "business/iBusinessObjects.h"
#include "controls/iShowWindowsACe.h"
#include "platform/vcl/Controls.h"
#include "system/uError.h"

namespace {

class DataDataSetEngine : public ::testing::Test {
protected:
    void SetUp() override {
        TScriptedDialogs::Install();
        ds.Add(u"a", u"0000000001", u"Anna", 10);
        ds.Add(u"b", u"0000000002", u"Boris", 20);
    }
    void TearDown() override { RegisterDialogServices(nullptr); }
    TTestDataDataSet ds;
};

struct ChangeCounter {
    int Changes = 0;
    void OnChange(TField*) { ++Changes; }
};

} // namespace

TEST_F(DataDataSetEngine, CalculatedFieldsAndTheirChanges) {
    auto* calc = new TIntegerField(&ds);
    calc->SetFieldName(u"Double");
    calc->SetFieldKind(fkCalculated);
    calc->SetDataSet(&ds);
    auto* name = new TWideStringField(&ds);
    name->SetFieldName(u"Name");
    name->SetSize(20);
    name->SetDataSet(&ds);
    struct Calc {
        Integer Value = 1;
        void On(TDataSet* d) { d->FieldByName(u"Double")->SetAsInteger(Value); }
    } c;
    ds.OnCalcFields = TDataSetNotifyEvent(&c, &Calc::On);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(u"Double")->AsInteger(), 1);
    // writing a data field while calculating is refused
    struct Bad {
        void On(TDataSet* d) { d->FieldByName(u"Name")->SetAsString(u"x"); }
    } bad;
    // recomputing to the value the field had does not tell the field's listeners
    ChangeCounter cc;
    calc->OnChange = TFieldNotifyEvent(&cc, &ChangeCounter::OnChange);
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Anička"); // recalculates with the same value
    EXPECT_EQ(cc.Changes, 0);
    c.Value = 2;
    ds.FieldByName(u"Name")->SetAsString(u"Anka");
    EXPECT_EQ(cc.Changes, 1);
    ds.Cancel();
    ds.OnCalcFields = TDataSetNotifyEvent(&bad, &Bad::On);
    try {
        ds.Next();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(u"Dataset not in edit or insert mode"), String::npos);
    }
}

TEST_F(DataDataSetEngine, DatesInNativeFormat) {
    ds.Descs.push_back(TTestDataDataSet::Desc(4, u"Day", dtDate, 0, true));
    ds.Descs.push_back(TTestDataDataSet::Desc(5, u"Stamp", dtDateTime, 0, true));
    ds.Open();
    TField* day = ds.FieldByName(u"Day");
    // a zero-filled day (a new record) reads as the first day of the calendar, not as an error
    ds.Insert();
    EXPECT_EQ(day->AsDateTime(), TimeStampToDateTime(TTimeStamp{0, 1}));
    // so does a zero-filled time stamp
    EXPECT_EQ(ds.FieldByName(u"Stamp")->AsDateTime(), TimeStampToDateTime(TTimeStamp{0, 1}));
    EXPECT_NO_THROW(ds.FieldByName(u"Stamp")->AsString());
    ds.Cancel();
    ds.Edit();
    ds.FieldByName(u"Stamp")->SetAsDateTime(45000.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"Stamp")->AsDateTime(), 45000.5);
    std::unique_ptr<TQxParameter> p(FieldToParameter(ds.FieldByName(u"Stamp")));
    EXPECT_DOUBLE_EQ(p->AsDateTime(), 45000.5);
    ds.Cancel();
}

TEST_F(DataDataSetEngine, BlobFieldsLiveInTheirRecords) {
    ds.Descs.push_back(TTestDataDataSet::Desc(6, u"Memo", dtMemo, 0, true));
    ds.Item(0)->Values[u"Memo"] = u"poznámka";
    ds.Open();
    EXPECT_EQ(ds.FieldByName(u"Memo")->AsString(), u"poznámka");
    ds.Edit();
    ds.FieldByName(u"Memo")->SetAsString(u"nová poznámka");
    ds.Post();
    EXPECT_EQ(ds.Item(0)->Values[u"Memo"], u"nová poznámka");
    ds.Next();
    EXPECT_EQ(ds.FieldByName(u"Memo")->AsString(), u"");
}

TEST_F(DataDataSetEngine, RowConversionOfFieldTypes) {
    // 8-bit text goes through the ANSI code page both ways
    TStringField f8(nullptr);
    f8.SetFieldName(u"A");
    f8.SetSize(8);
    std::unique_ptr<TQxParameter> p(TQxCustomDataSet::CreateParameterForFieldType(ftString, u"A"));
    ASSERT_TRUE(p);
    p->SetAsString(u"čšľ text");
    std::vector<Byte> buf(static_cast<size_t>(f8.DataSize()), 0xFF);
    TQxCustomDataSet::ParameterToFieldData(p.get(), &f8, buf.data());
    EXPECT_EQ(buf.back(), 0); // the text keeps its terminator
    std::unique_ptr<TQxParameter> back(TQxCustomDataSet::CreateParameterForFieldType(ftString, u"A"));
    TQxCustomDataSet::FieldDataToParameter(back.get(), &f8, buf.data());
    EXPECT_EQ(back->AsString(), u"čšľ text"); // 8 characters fit
    // a wide text longer than the field is cut before the terminator
    TWideStringField fw(nullptr);
    fw.SetSize(3);
    std::unique_ptr<TQxParameter> w(TQxCustomDataSet::CreateParameterForFieldType(ftWideString, u"W"));
    w->SetAsString(u"abcdef");
    std::vector<Byte> wb(static_cast<size_t>(fw.DataSize()), 0xFF);
    TQxCustomDataSet::ParameterToFieldData(w.get(), &fw, wb.data());
    std::unique_ptr<TQxParameter> w2(TQxCustomDataSet::CreateParameterForFieldType(ftWideString, u"W"));
    TQxCustomDataSet::FieldDataToParameter(w2.get(), &fw, wb.data());
    EXPECT_EQ(w2->AsString(), u"abc");
    // field types without a parameter type
    EXPECT_EQ(TQxCustomDataSet::CreateParameterForFieldType(ftGuid, u"G"), nullptr);
    EXPECT_EQ(TQxCustomDataSet::CreateParameterForFieldType(ftVariant, u"V"), nullptr);
}

// Small integers and currency go into the row by value: an edit of another field stores them back unchanged.
TEST_F(DataDataSetEngine, SmallIntegersAndCurrencyKeepTheirValuesThroughTheRow) {
    const struct {
        const char16_t* Name;
        TQxDataType Type;
        const char16_t* Value;
    } cases[] = {{u"Sm", dtSmallint, u"-5"}, {u"Wd", dtWord, u"50000"}, {u"Cur", dtCurrency, u"12.5"}};
    Integer code = 10;
    for (const auto& c : cases) {
        ds.Descs.push_back(TTestDataDataSet::Desc(code++, c.Name, c.Type, 0, true));
        ds.Item(0)->Values[c.Name] = c.Value;
    }
    ds.Open();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(11);
    ds.Post();
    for (const auto& c : cases) {
        EXPECT_EQ(ds.Item(0)->Values[c.Name], c.Value) << TTestItem::Narrow(c.Name);
        EXPECT_EQ(ds.FieldByName(c.Name)->AsString(), c.Value) << TTestItem::Narrow(c.Name);
        std::unique_ptr<TQxParameter> p(FieldToParameter(ds.FieldByName(c.Name)));
        EXPECT_EQ(p->AsString(), c.Value) << TTestItem::Narrow(c.Name);
    }
}

TEST_F(DataDataSetEngine, ErrorsOfTheFamily) {
    ds.SetName(u"Orders");
    try {
        TQxCustomDataSet::RaiseDatabaseError(u"Bad", &ds, 42);
    } catch (const EQxDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Orders: Bad");
        EXPECT_EQ(e.ErrorCode(), 42);
    }
    // a record that cannot be filled reports why, not "record not found"
    ds.Open();
    ds.Item(0)->GetFails = true;
    try {
        ds.Resync(rmExact);
        FAIL() << "resynchronised";
    } catch (const QxError& e) {
        EXPECT_EQ(e.Message(), u"cannot read 0000000001");
    }
    ds.Item(0)->GetFails = false;
    // Resync while inserting leaves the buffers alone
    ds.Insert();
    ds.FieldByName(u"Name")->SetAsString(u"Nový");
    ds.Resync(0);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Nový");
    ds.Cancel();
    // a record larger than the buffers allow is refused when opening
    ds.Close();
    ds.Descs.push_back(TTestDataDataSet::Desc(7, u"Huge", dtString, 40000, true));
    EXPECT_THROW(ds.Open(), EQxDataSetException);
    EXPECT_FALSE(ds.Active());
}

TEST_F(DataDataSetEngine, MasterLinkRefreshesTheDetailWhenTheMasterFieldsChange) {
    TTestDataDataSet master;
    master.Add(u"m1", u"1", u"Same", 1);
    master.Add(u"m2", u"2", u"Same", 1);
    master.Add(u"m3", u"3", u"Other", 2);
    TDataSource source;
    source.SetDataSet(&master);
    master.Open();
    ds.SetMasterFields(u"Name; Amount,\r\nName");
    ds.SetMasterSource(&source);
    ds.Open();
    int refreshes = 0;
    struct R {
        int* N;
        void On(TDataSet*) { ++*N; }
    } r{&refreshes};
    ds.AfterRefresh = TDataSetNotifyEvent(&r, &R::On);
    std::unique_ptr<TQxParameters> values(new TQxParameters());
    ds.MasterLink()->FillMasterFieldValues(values.get());
    ASSERT_EQ(values->Count(), 3);
    EXPECT_EQ(values->GetParam(1)->AsInteger(), 1);
    master.First(); // nothing seen yet: the first look refreshes
    EXPECT_EQ(refreshes, 1);
    master.Next(); // the same master values: no refresh
    EXPECT_EQ(refreshes, 1);
    master.Next();
    EXPECT_EQ(refreshes, 2);
    // the master cannot be linked back to its detail
    TDataSource detailSource;
    detailSource.SetDataSet(&ds);
    EXPECT_THROW(master.SetMasterSource(&detailSource), EQxDatabaseError);
    EXPECT_THROW(ds.SetMasterFields(u"Name"), EDatabaseError); // only while closed
}

TEST_F(DataDataSetEngine, AMasterFieldWithoutAParameterTypeIsComparedByItsText) {
    TRxMemoryData master;
    master.FieldDefs()->Add(u"G", ftGuid, 38);
    master.FieldDefs()->Add(u"S", ftString, 10);
    master.Open();
    for (const char16_t* g : {u"{11111111-1111-1111-1111-111111111111}", u"{11111111-1111-1111-1111-111111111111}",
                              u"{22222222-2222-2222-2222-222222222222}"}) {
        master.Append();
        master.FieldByName(u"G")->SetAsString(g);
        master.FieldByName(u"S")->SetAsString(u"x");
        master.Post();
    }
    TDataSource source;
    source.SetDataSet(&master);
    ds.SetMasterFields(u"G;S");
    ds.SetMasterSource(&source);
    ds.Open();
    int refreshes = 0;
    struct R {
        int* N;
        void On(TDataSet*) { ++*N; }
    } r{&refreshes};
    ds.AfterRefresh = TDataSetNotifyEvent(&r, &R::On);
    std::unique_ptr<TQxParameters> values(new TQxParameters());
    ds.MasterLink()->FillMasterFieldValues(values.get());
    ASSERT_EQ(values->Count(), 2);
    EXPECT_EQ(values->GetParam(0)->AsString(), u"{22222222-2222-2222-2222-222222222222}");
    EXPECT_EQ(values->GetParam(1)->AsString(), u"x");
    master.First(); // nothing seen yet
    EXPECT_EQ(refreshes, 1);
    master.Next(); // the same GUID
    EXPECT_EQ(refreshes, 1);
    master.Next(); // another GUID
    EXPECT_EQ(refreshes, 2);
}

// A BCD field has no parameter (the parameters know no BCD): as a master field it is compared by its text.
TEST_F(DataDataSetEngine, ABcdMasterFieldIsComparedByItsText) {
    TRxMemoryData master;
    master.FieldDefs()->Add(u"B", ftBCD, 4);
    master.Open();
    for (double v : {1.5, 1.5, 2.5}) {
        master.Append();
        master.FieldByName(u"B")->SetAsFloat(v);
        master.Post();
    }
    EXPECT_EQ(FieldToParameter(master.FieldByName(u"B")), nullptr);
    TDataSource source;
    source.SetDataSet(&master);
    ds.SetMasterFields(u"B");
    ds.SetMasterSource(&source);
    ds.Open();
    int refreshes = 0;
    struct R {
        int* N;
        void On(TDataSet*) { ++*N; }
    } r{&refreshes};
    ds.AfterRefresh = TDataSetNotifyEvent(&r, &R::On);
    master.First();
    EXPECT_EQ(refreshes, 1);
    master.Next(); // the same value
    EXPECT_EQ(refreshes, 1);
    master.Next();
    EXPECT_EQ(refreshes, 2);
}

TEST_F(DataDataSetEngine, FakeFields) {
    auto addField = [this](TField* f, const String& n) {
        f->SetFieldName(n);
        f->SetDataSet(&ds);
    };
    auto* name = new TWideStringField(&ds);
    name->SetSize(20);
    addField(name, u"Name");
    addField(new TIntegerField(&ds), u"FAKE_Rank");
    struct F {
        Integer Stored = 0;
        void Get(TQxDataDataSet* d, TQxParameters* p) {
            p->ParamByName(u"FAKE_Rank")->SetAsInteger(d->FieldByName(u"Name")->AsString().size() > 0 ? 7 : 0);
        }
        void Set(TQxDataDataSet*, TQxParameters* p) { Stored = p->ParamByName(u"FAKE_Rank")->AsInteger(); }
    } f;
    ds.OnGetFakeFields = TQxDataDataSetFakeFieldsEvent(&f, &F::Get);
    ds.OnSetFakeFields = TQxDataDataSetFakeFieldsEvent(&f, &F::Set);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(u"FAKE_Rank")->AsInteger(), 7);
    ds.Edit();
    ds.FieldByName(u"FAKE_Rank")->SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(f.Stored, 3);
    EXPECT_TRUE(ds.IsValidChar(u"FAKE_Rank", u'x'));
    EXPECT_TRUE(ds.IsValidChar(u"", u'x'));
}

TEST_F(DataDataSetEngine, ValidCharsOfAField) {
    ds.Descs[1].ValidChars = u"[0-9]";
    ds.Open();
    EXPECT_TRUE(ds.IsValidChar(u"Amount", u'5'));
    EXPECT_FALSE(ds.IsValidChar(u"Amount", u'x'));
    EXPECT_TRUE(ds.IsValidChar(u"Name", u'x'));
    EXPECT_THROW(ds.IsValidChar(u"NoField", u'x'), EDatabaseError);
    // the framework's edits ask it through the interface
    auto* check = dynamic_cast<IQxValidationCharObject*>(static_cast<TDataSet*>(&ds));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->IsValidChar(u"Amount", u'x'));
    void* found = nullptr;
    EXPECT_EQ(ds.QueryInterface(IQxValidationCharObject::IID, &found), S_OK);
    EXPECT_EQ(found, static_cast<void*>(check));
}

TEST_F(DataDataSetEngine, Utilities) {
    ds.Open();
    std::unique_ptr<TQxParameter> p(FieldToParameter(ds.FieldByName(u"Amount")));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name(), u"Amount");
    EXPECT_EQ(p->AsInteger(), 10);
    TGuidField guid(nullptr);
    EXPECT_EQ(FieldToParameter(&guid), nullptr);
    // browse: nothing to post; an option that was set stays set
    PostDataSet(&ds, nullptr, 0, true);
    TQxDataDataSetOptions o;
    o.Include(doNoSoftValidate);
    ds.SetOptions(o);
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(11);
    PostDataSet(&ds, nullptr, 0, true);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.Options().Contains(doNoSoftValidate));
    EXPECT_THROW(PostDataSet(nullptr, nullptr, 0, false), EAssertionFailed);
    // the evaluators' view of the fields
    EXPECT_EQ(ds.GetFieldToEvaluatorData(u"Amount").DataInt, 11);
    EXPECT_EQ(ds.GetFieldToEvaluatorData(u"Name").DataString, u"Anna");
    EXPECT_EQ(ds.GetFieldDisplayText(u"Name"), u"Anna");
    EXPECT_THROW(CFxBookmark::BookmarkToObject(TBytes()), EQxDataSetException);
    EXPECT_EQ(CFxBookmark::BookmarkToObject(ds.Item(0)->AsDataBookmark()), ds.Item(0));
    EXPECT_FALSE(GetGridsLineOption());
    EXPECT_EQ(GetGridRowHeightMode(), 0);
    // bookmarks of items that left are reported invalid; a list sorts by dataset order
    const TBytes a = ds.Item(0)->AsDataBookmark(), b = ds.Item(1)->AsDataBookmark();
    EXPECT_EQ(ds.SortBookmarkList({b, a}), (std::vector<TBytes>{a, b}));
    TTestItem gone(u"x");
    EXPECT_EQ(ds.GetInvalidBookmarks({a, gone.AsDataBookmark()}), (std::vector<TBytes>{gone.AsDataBookmark()}));
}

// A post without soft validation whose handlers free the dataset (a handler that closes its form): the option is
// put back only on a dataset that lived, the handlers after the freeing one do not hear of the freed dataset, and
// an error raised on the way still comes through (the sanitizer sees every touch of the freed dataset).
TEST_F(DataDataSetEngine, PostingWithoutSoftValidationADatasetItsHandlersFree) {
    struct TFreer {
        bool Raise = false;
        Integer Freed = 0, HeardAfter = 0;
        void Free(TDataSet* d) {
            delete d;
            ++Freed;
            if (Raise) throw Exception(u"freed");
        }
        void Hear(TDataSet*) { ++HeardAfter; }
    };
    using TKeptHandlers = std::vector<IPtr<IQxDataSetNotifyEventHandler>>;
    struct TCase {
        const char* Name;
        std::function<void(TTestDataDataSet*, TFreer&, TKeptHandlers&)> Set;
        bool Raises;
    };
    // a typed handler that frees the dataset, and one after it
    const auto typed = [](TQxDataSetNotifyEventType AType) {
        return [AType](TTestDataDataSet* d, TFreer& f, TKeptHandlers& kept) {
            for (auto event : {TDataSetNotifyEvent(&f, &TFreer::Free), TDataSetNotifyEvent(&f, &TFreer::Hear)}) {
                kept.push_back(MakeIntf<IQxDataSetNotifyEventHandler, TQxDataSetNotifyEventHandler>(AType, true, event));
                d->AddEvent(kept.back());
            }
        };
    };
    const auto after = [](TTestDataDataSet* d, TFreer& f, TKeptHandlers&) {
        d->AfterPost = TDataSetNotifyEvent(&f, &TFreer::Free);
    };
    const auto before = [](TTestDataDataSet* d, TFreer& f, TKeptHandlers&) {
        d->BeforePost = TDataSetNotifyEvent(&f, &TFreer::Free);
    };
    const TCase cases[] = {
        {"AfterPost", after, false},
        {"AfterPost that raises", after, true},
        {"BeforePost", before, false},
        {"BeforePost that raises", before, true},
        {"typed BeforePost", typed(neBeforePost), false},
        {"typed AfterPost", typed(neAfterPost), false},
        {"typed AfterPost that raises", typed(neAfterPost), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* d = new TTestDataDataSet();
        d->Add(u"a", u"0000000001", u"Anna", 10);
        d->Open();
        d->Edit();
        d->FieldByName(u"Amount")->SetAsInteger(11);
        TFreer freer;
        freer.Raise = c.Raises;
        TKeptHandlers kept;
        c.Set(d, freer, kept);
        if (c.Raises)
            EXPECT_THROW(PostDataSet(d, nullptr, 0, true), Exception);
        else
            EXPECT_NO_THROW(PostDataSet(d, nullptr, 0, true));
        EXPECT_EQ(freer.Freed, 1);
        EXPECT_EQ(freer.HeardAfter, 0);
    }
}

TEST_F(DataDataSetEngine, RecordsWithoutDataLinkedDatasetsAndSelection) {
    ds.Open();
    // a new item is stored without copying the empty record into it
    ds.AppendRecordWithoutData();
    EXPECT_EQ(ds.Collection()->GetCount(), 3);
    EXPECT_EQ(ds.Log.Count("SetFieldValues 100"), 0);
    EXPECT_EQ(ds.Log.Count("Save 100"), 1);
    ds.InsertRecordWithoutData();
    EXPECT_EQ(ds.Collection()->GetCount(), 4);
    // posted items are marked with doAutoSelectOnPost
    TQxDataDataSetOptions o;
    o.Include(doAutoSelectOnPost);
    ds.SetOptions(o);
    ds.First();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(99);
    ds.Post();
    EXPECT_TRUE(ds.CurrentItem()->Selected());
    // linked datasets hear the notifications, in order, and can be handed over
    struct TLinked : TTestDataDataSet {
        std::vector<Integer>* Codes;
        explicit TLinked(std::vector<Integer>* c) : Codes(c) {}
        void LinkedDatasetNotification(TQxDataDataSet*, Integer ACode) override { Codes->push_back(ACode); }
    };
    std::vector<Integer> codes;
    TLinked a(&codes), b(&codes);
    ds.RegisterLinkedDataset(&a);
    ds.RegisterLinkedDataset(nullptr);
    ds.RegisterLinkedDataset(&b);
    ds.NotifyLinkedDatasets(5);
    EXPECT_EQ(codes, (std::vector<Integer>{5, 5}));
    TTestDataDataSet other;
    other.AssignLinks(&ds);
    ds.NotifyLinkedDatasets(6);
    other.NotifyLinkedDatasets(7);
    EXPECT_EQ(codes, (std::vector<Integer>{5, 5, 7, 7}));
}

TEST_F(DataDataSetEngine, PublishedProperties) {
    EXPECT_TRUE(TQxDataDataSet::StaticClassInfo().InheritsFrom(TQxCommonDataSet::StaticClassInfo()));
    ds.SetCachedUpdates(true);
    ds.SetGroupFieldName(u"G");
    EXPECT_TRUE(ds.CachedUpdates());
    EXPECT_NE(TQxDataDataSet::QxPublishedInfo(), nullptr);
    EXPECT_NE(TQxCustomDataSet::QxPublishedInfo(), nullptr);
}

namespace {
// A profiler that writes down what it was told.
class TRecordingProfiler : public TInterfacedObject, public IQxProfiler {
    QX_CLASS(TRecordingProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfiler)
public:
    std::vector<String>* Calls;
    explicit TRecordingProfiler(std::vector<String>* c) : Calls(c) {}
    void EnterProc(const String& c, const String& m, const IPtr<IQxMethodData>&) override {
        Calls->push_back(u"+" + c + u"." + m);
    }
    void EnterProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    void ExitProc(const String& c, const String& m, const IPtr<IQxMethodData>&) override {
        Calls->push_back(u"-" + c + u"." + m);
    }
    void ExitProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    bool GetEnabled() override { return true; }
    String GetArea() override { return u"DS"; }
    IPtr<IQxMethodData> NewMethodData(const std::vector<String>&, TVarRecs) override { return nullptr; }
    IPtr<IQxProfilerOwner> GetOwner() override { return nullptr; }
};
} // namespace

TEST_F(DataDataSetEngine, CostlyOperationsRunInsideProfilerAreas) {
    std::vector<String> calls;
    IPtr<IQxProfiler> profiler = MakeIntf<IQxProfiler, TRecordingProfiler>(&calls);
    ds.SetProfiler(profiler);
    ds.Open();
    ds.Last();
    ds.Delete();
    ds.Close();
    auto has = [&](const String& s) { return std::count(calls.begin(), calls.end(), s); };
    for (const String m : {u"InternalOpen", u"GetRecord", u"InternalDelete", u"InternalClose"}) {
        EXPECT_GE(has(u"+TTestDataDataSet." + m), 1) << TTestItem::Narrow(m);
        EXPECT_EQ(has(u"+TTestDataDataSet." + m), has(u"-TTestDataDataSet." + m)) << TTestItem::Narrow(m);
    }
    // items measure their own transfers with the profiler they were given
    TTestItem item(u"k");
    calls.clear();
    item.ProfilerEnter(u"GetFieldValues");
    Supports<IQxProfilerInjection2>(IPtr<IInterface>(static_cast<IQxProfilerInjection2*>(&item)))
        ->SetProfiler2(profiler, u"");
    item.ProfilerEnter(u"GetFieldValues");
    item.ProfilerExit(u"GetFieldValues");
    EXPECT_EQ(calls, (std::vector<String>{u"+TTestItem.GetFieldValues", u"-TTestItem.GetFieldValues"}));
}

TEST_F(DataDataSetEngine, MonikersOfTheItems) {
    ds.Open();
    // the test items are no moniker items
    EXPECT_THROW(ds.GetAllMonikers(), EAssertionFailed);
    ds.Close();
    TTestDataDataSet none;
    EXPECT_EQ(none.GetAllMonikers()->GetCount(), 0);
}

// stand-ins known to the dataset only by their class names
namespace fakes {
class TCustomForm : public TControl {
    QX_CLASS(TCustomForm, TControl)
public:
    using TControl::TControl;
};
class TFrame : public TControl {
    QX_CLASS(TFrame, TControl)
public:
    using TControl::TControl;
};
} // namespace fakes

TEST(DataDataSetParentForm, FoundThroughOwnersFramesAndTheHandler) {
    fakes::TCustomForm form;
    auto* owned = new TTestDataDataSet(&form);
    EXPECT_EQ(owned->GetParentForm(), &form);
    // a frame placed on the form, the dataset owned by the frame
    fakes::TFrame frame;
    frame.SetParent(&form);
    auto* inFrame = new TTestDataDataSet(&frame);
    EXPECT_EQ(inFrame->GetParentForm(), &form);
    // without a form: none, unless the handler names one
    TTestDataDataSet lone;
    EXPECT_EQ(lone.GetParentForm(), nullptr);
    struct TParentFormAnswer {
        TQxForm* Form;
        TQxForm* Answer() { return Form; }
    } answer{&form};
    lone.OnParentForm = TQxDataDataParentFormEvent(&answer, &TParentFormAnswer::Answer);
    EXPECT_EQ(lone.GetParentForm(), &form);
    frame.SetParent(nullptr);
}

namespace fakes {
// A form that names another form to show messages over.
class TRedirectingForm : public TCustomForm, public IQxParentFormRedirect {
    QX_CLASS(TRedirectingForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
    HRESULT QueryInterface(const TGUID&, void** obj) override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    ::TCustomForm* GetRealParentForm(bool) override { return Real; }
    ::TCustomForm* Real = nullptr;
};
} // namespace fakes

// A frame is searched through its owner before its parent, and every form found may name another.
TEST(DataDataSetParentForm, AFrameIsSearchedThroughItsOwnerThenItsParentAndEveryFormMayRedirect) {
    TForm named;
    fakes::TCustomForm a, b;
    fakes::TRedirectingForm r;
    r.Real = &named;
    struct TCase {
        const char* Name;
        TComponent* FrameOwner;
        TControl* FrameParent;
        TComponent* Expected;
        bool InOuterFrame = false; // the frame owned by an outer frame without owner, placed on b
    };
    const TCase cases[] = {
        {"owned by a, placed on b", &a, &b, &a},
        {"no owner, placed on a redirecting form", nullptr, &r, &named},
        {"owned by a redirecting form, placed on b", &r, &b, &named},
        {"no owner, placed on b", nullptr, &b, &b},
        {"in an outer frame on b, placed on a", nullptr, &a, &b, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<fakes::TFrame> outer;
        if (c.InOuterFrame) {
            outer = std::make_unique<fakes::TFrame>(nullptr);
            outer->SetParent(&b);
        }
        std::unique_ptr<fakes::TFrame> frame(new fakes::TFrame(c.InOuterFrame ? outer.get() : c.FrameOwner));
        frame->SetParent(c.FrameParent);
        auto* inFrame = new TTestDataDataSet(frame.get());
        EXPECT_EQ(inFrame->GetParentForm(), c.Expected);
        frame->SetParent(nullptr);
        frame.reset();
        if (outer) outer->SetParent(nullptr);
    }
    // a dataset owned by a redirecting form
    auto* owned = new TTestDataDataSet(&r);
    EXPECT_EQ(owned->GetParentForm(), &named);
}

// The grid's selection asks the dataset which of its bookmarks left, in one answer.
TEST_F(DataDataSetEngine, TheGridsSelectionDropsTheBookmarksOfItemsThatLeft) {
    ds.Add(u"c", u"0000000003", u"Cyril", 30);
    ds.Open();
    EXPECT_NE(dynamic_cast<IQxOwnGetInvalidBookmaks*>(&ds), nullptr);
    TDataSource source;
    source.SetDataSet(&ds);
    auto form = std::make_unique<TForm>();
    auto* grid = new TQVclDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetDataSource(&source);
    TBookmarkList* list = grid->SelectedRows();
    const TBytes a = ds.Item(0)->AsDataBookmark(), b = ds.Item(1)->AsDataBookmark();
    list->SetSelected(a, true);
    list->SetSelected(b, true);
    // an empty answer: nothing dropped
    EXPECT_FALSE(list->Refresh());
    EXPECT_EQ(ds.GetInvalidBookmarks(list)->GetCount(), 0);
    ds.Collection()->Remove(ds.Item(1));
    IPtr<IQxHashSet<TBytes>> invalid = ds.GetInvalidBookmarks(list);
    EXPECT_EQ(invalid->GetCount(), 1);
    EXPECT_TRUE(invalid->Contains(b));
    EXPECT_TRUE(list->Refresh());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(list->Contains(a));
    EXPECT_FALSE(list->Refresh());
    grid->SetDataSource(nullptr);
    ds.Close();
}
