// The data dataset over a small collection: opening and browsing, bookmarks, locating, the state machine
// and its typed events, editing into the items, validation, deleting, and the repaired faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TestClock.h"

#include "DataDataSetFixture.h"
#include "datasets/uDataSetEventHandlers.h"
#include "db/LaterCloser.h"

namespace {


// Records the dataset's events through typed handlers, one per event type.
struct TEventRecorder {
    std::vector<std::string>* Seen;
    std::vector<IPtr<IQxDataSetNotifyEventHandler>> Handlers;
    struct Sink {
        std::vector<std::string>* Seen;
        std::string Name;
        void On(TDataSet*) { Seen->push_back(Name); }
    };
    std::vector<std::unique_ptr<Sink>> Sinks;
    TEventRecorder(TQxDataDataSet& ds, std::vector<std::string>* seen) : Seen(seen) {
        static const char* names[] = {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert",
                                      "AfterInsert", "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                      "BeforeCancel", "AfterCancel", "BeforeDelete", "AfterDelete",
                                      "BeforeScroll", "AfterScroll"};
        for (int t = 0; t <= neAfterScroll; ++t) {
            Sinks.push_back(std::make_unique<Sink>(Sink{seen, names[t]}));
            auto h = MakeIntf<IQxDataSetNotifyEventHandler, TQxDataSetNotifyEventHandler>(
                static_cast<TQxDataSetNotifyEventType>(t), true, TDataSetNotifyEvent(Sinks.back().get(), &Sink::On));
            ds.AddEvent(h);
            Handlers.push_back(h);
        }
    }
};

class DataDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        TScriptedDialogs::Install();
        ds.Add(u"a", u"0000000001", u"Anna", 10);
        ds.Add(u"b", u"0000000002", u"Boris", 20);
        ds.Add(u"c", u"0000000003", u"Cyril", 30);
    }
    void TearDown() override { RegisterDialogServices(nullptr); }
    std::vector<String> Names() {
        std::vector<String> r;
        ds.First();
        while (!ds.Eof()) {
            r.push_back(ds.FieldByName(u"Name")->AsString());
            ds.Next();
        }
        return r;
    }
    TTestDataDataSet ds;
};

} // namespace

TEST_F(DataDataSet, OpensAndBrowsesTheItems) {
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_TRUE(ds.FieldByName(u"Code")->ReadOnly()); // not persistent
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Anna");
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsInteger(), 10);
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.CurrentItem(), ds.Item(1));
    EXPECT_EQ(ds.ActiveItem(), ds.Item(1));
    EXPECT_EQ(ds.DataBookmark(), ds.Item(1));
    ds.Last();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Boris");
    EXPECT_EQ(Names(), (std::vector<String>{u"Anna", u"Boris", u"Cyril"}));
    // bookmarks are the items' data bookmarks, compared by the items' references
    const TBookmark b1 = ds.Item(0)->AsDataBookmark(), b2 = ds.Item(2)->AsDataBookmark();
    EXPECT_EQ(ds.CompareBookmarks(b1, b1), 0);
    EXPECT_EQ(ds.CompareBookmarks(b1, b2), ds.Item(0) < ds.Item(2) ? -1 : 1);
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), b1), 1);
    ds.GotoBookmark(b2);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    EXPECT_TRUE(ds.BookmarkValid(b1));
    // an item that leaves the collection makes its bookmark invalid
    ds.Close();
    EXPECT_EQ(ds.Collection()->GetCount(), 0); // closing clears the collection
}

TEST_F(DataDataSet, EmptyCollection) {
    TTestDataDataSet empty;
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName(u"Name")->IsNull());
    EXPECT_FALSE(empty.Locate(u"Name", Variant(String(u"x")), 0));
}

TEST_F(DataDataSet, LocateAndSeek) {
    ds.Open();
    std::vector<std::string> seen;
    TEventRecorder rec(ds, &seen);
    // by ID through the collection, without walking
    EXPECT_TRUE(ds.SeekID(u"0000000002"));
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Boris");
    EXPECT_FALSE(ds.SeekID(u"          "));
    EXPECT_TRUE(ds.Locate(u"Name", Variant(String(u"cyr")), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    // a failed search walks every record from the first and goes back to where it was
    seen.clear();
    EXPECT_FALSE(ds.Locate(u"Name", Variant(String(u"Zora")), 0));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "AfterScroll"), 5); // First, two Next, the way back
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    // a failed seek goes back to the record it started from, and its scroll events say so
    seen.clear();
    EXPECT_FALSE(ds.Seek(u"zz", {}));
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    EXPECT_TRUE(ds.Seek(u"a", {}));
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Anna");
    ds.Last();
    // the current record is tested first: a match there does not move
    seen.clear();
    EXPECT_TRUE(ds.Locate(u"Amount", Variant(30), 0));
    EXPECT_TRUE(seen.empty());
    // the walk stops at the first match, where the dataset stays
    EXPECT_TRUE(ds.Locate(u"Name", Variant(String(u"Boris")), 0));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "AfterScroll"), 2); // First, one Next
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(DataDataSet, OpenWithSeek) {
    ds.OpenWithSeek(u"0000000003", false);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    ds.Close();
    ds.Add(u"a", u"0000000001", u"Anna", 10);
    ds.OpenWithSeek(u"nobody", true);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Anna");
}

TEST_F(DataDataSet, EditAndInsertReachTheItems) {
    ds.Open();
    std::vector<std::string> seen;
    TEventRecorder rec(ds, &seen);
    ds.Next();
    seen.clear();
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Bohdan");
    EXPECT_THROW(ds.FieldByName(u"Code")->SetAsString(u"X"), EDatabaseError);
    ds.Post();
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.Item(1)->Values[u"Name"], u"Bohdan");
    EXPECT_EQ(ds.Item(1)->Values[u"Code"], u"C0000000002"); // read-only fields are not written back
    EXPECT_EQ(ds.Log.Count("Save 0000000002"), 1);
    // insert before the current record
    ds.Insert();
    EXPECT_EQ(ds.CurrentItem(), nullptr);
    ds.FieldByName(u"Name")->SetAsString(u"Bela");
    ds.Post();
    EXPECT_EQ(ds.Collection()->GetCount(), 4);
    EXPECT_EQ(ds.Item(1)->Values[u"Name"], u"Bela");
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Bela");
    // append at the end
    ds.AppendRecord({Variant(String(u"Zdena")), Variant(5)});
    EXPECT_EQ(ds.Item(4)->Values[u"Name"], u"Zdena");
    EXPECT_EQ(ds.Log.Count("Save 101"), 1);
    // a cancelled edit changes nothing
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"zzz");
    ds.Cancel();
    EXPECT_EQ(ds.Item(4)->Values[u"Name"], u"Zdena");
}

TEST_F(DataDataSet, FailedInsertLeavesNoItem) {
    ds.Open();
    ds.Last();
    ds.Append();
    ds.FieldByName(u"Name")->SetAsString(u"New");
    // the new item cannot be saved: it is discarded and leaves the collection
    ds.NewItemsFailSave = true;
    try {
        ds.Post();
        FAIL() << "posted";
    } catch (const EQxDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"save failed 100\r\nZáznam nie je možné uložiť.");
    }
    EXPECT_EQ(ds.Collection()->GetCount(), 3);
    EXPECT_EQ(ds.Log.Count("Discard 100"), 1);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.Collection()->GetCount(), 3);
}

TEST_F(DataDataSet, HardAndSoftValidation) {
    ds.Open();
    ds.Item(0)->HardInvalid = true;
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(1);
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), dsEdit);
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_NE(TScriptedDialogs::Shown[0].find(u"Objekt nespĺňa podmienky pre uloženie."), String::npos);
    ds.Cancel();
    // soft: the question is asked once; No keeps editing, Yes posts
    ds.Item(0)->HardInvalid = false;
    ds.Item(0)->ValidateField = u"Amount";
    ds.Item(0)->ValidateMsg = u"Suma je podozrivá.";
    ds.Item(0)->DisplayName = u"Záznam A";
    TScriptedDialogs::Shown.clear();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(2);
    TScriptedDialogs::Answers = {mrNo};
    EXPECT_THROW(ds.Post(), EAbort);
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_EQ(TScriptedDialogs::Shown[0], u"Záznam A|Suma je podozrivá.\r\nChcete záznam napriek tomu uložiť?");
    EXPECT_EQ(ds.State(), dsEdit);
    TScriptedDialogs::Answers = {mrYes};
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Item(0)->Values[u"Amount"], u"2");
    // with doNoSoftValidate nothing is asked
    TScriptedDialogs::Shown.clear();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(3);
    PostDataSet(&ds, nullptr, 0, true);
    EXPECT_TRUE(TScriptedDialogs::Shown.empty());
    EXPECT_FALSE(ds.Options().Contains(doNoSoftValidate));
    // a refused field change shows the warning and aborts
    ds.Item(0)->SetFailCode = 1531;
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(4);
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(TScriptedDialogs::Shown.back(), u"Upozornenie|Zmena hodnoty niektorých položiek nie je povolená.");
    // other errors say that the record cannot be stored
    ds.Item(0)->SetFailCode = 77;
    try {
        ds.Post();
        FAIL();
    } catch (const EQxDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"refused\r\nZáznam nie je možné uložiť.");
    }
    ds.Cancel();
}

TEST_F(DataDataSet, DeleteAndItsValidation) {
    ds.Open();
    ds.Next();
    ds.Delete();
    EXPECT_EQ(ds.Log.Count("Delete 0000000002"), 1);
    EXPECT_EQ(ds.Collection()->GetCount(), 2);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cyril");
    // a hard refusal stops the delete, also with a handler assigned
    struct H {
        int Calls = 0;
        void OnDel(TQxDataDataSet*, const String&, bool& perform) {
            ++Calls;
            perform = true;
        }
    } h;
    ds.OnValidateDelete = TQxDataDataSetValidateEvent(&h, &H::OnDel);
    auto* cyril = static_cast<TTestItem*>(ds.CurrentItem());
    cyril->DeleteOK = false;
    cyril->DeleteHard = true;
    cyril->DeleteMsg = u"Má pohyby.";
    EXPECT_THROW(ds.Delete(), EAbort);
    EXPECT_EQ(h.Calls, 1);
    EXPECT_EQ(ds.Collection()->GetCount(), 2);
    EXPECT_EQ(ds.Log.Count("Delete 0000000003"), 0);
    // without a handler the message is shown
    ds.OnValidateDelete = TQxDataDataSetValidateEvent();
    TScriptedDialogs::Shown.clear();
    EXPECT_THROW(ds.Delete(), EAbort);
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_NE(TScriptedDialogs::Shown[0].find(u"Má pohyby.\r\nZáznam nie je možné zmazať."), String::npos);
    // a soft problem asks; doNoSoftDelete ignores the item's objections
    cyril->DeleteHard = false;
    TScriptedDialogs::Answers = {mrNo};
    EXPECT_THROW(ds.Delete(), EAbort);
    TQxDataDataSetOptions o;
    o.Include(doNoSoftDelete);
    ds.SetOptions(o);
    cyril->DeleteHard = true;
    ds.Delete();
    EXPECT_EQ(ds.Collection()->GetCount(), 1);
}

TEST_F(DataDataSet, CachedUpdates) {
    ds.SetCachedUpdates(true);
    ds.Open();
    // insert then delete: nothing left, discarded once
    ds.Append();
    ds.FieldByName(u"Name")->SetAsString(u"Temp");
    ds.Post();
    ASSERT_EQ(ds.Updates()->Count(), 1);
    EXPECT_EQ(static_cast<TQxDataUpdateBucket*>(ds.Updates()->GetBucket(0))->State().Contains(uoNew), true);
    {
        // a copy of the update list is a plain collection of update buckets onto the same item
        std::unique_ptr<TQxCollection> copy(ds.Updates()->Clone());
        auto* cloned = dynamic_cast<TQxDataUpdateBucket*>(copy->GetBucket(0));
        ASSERT_NE(cloned, nullptr);
        EXPECT_EQ(cloned->DataItem(), static_cast<TQxDataUpdateBucket*>(ds.Updates()->GetBucket(0))->DataItem());
    }
    ds.Delete();
    EXPECT_EQ(ds.Updates()->Count(), 0);
    EXPECT_EQ(ds.Log.Count("Discard 100"), 1);
    // edit twice: one bucket
    ds.First();
    for (int i = 0; i < 2; ++i) {
        ds.Edit();
        ds.FieldByName(u"Amount")->SetAsInteger(11 + i);
        ds.Post();
    }
    ASSERT_EQ(ds.Updates()->Count(), 1);
    auto* bucket = static_cast<TQxDataUpdateBucket*>(ds.Updates()->GetBucket(0));
    EXPECT_TRUE(bucket->State().Contains(uoUpdate));
    EXPECT_FALSE(bucket->State().Contains(uoNew));
    EXPECT_EQ(ds.Log.Count("Save 0000000001"), 0);
    // edit then delete: moved to the end with both operations; cancelling puts the item back last, unrefreshed
    ds.Delete();
    ASSERT_EQ(ds.Updates()->Count(), 1);
    bucket = static_cast<TQxDataUpdateBucket*>(ds.Updates()->GetBucket(0));
    EXPECT_TRUE(bucket->State().Contains(uoDelete) && bucket->State().Contains(uoUpdate));
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.CancelUpdates();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.Item(2)->GetID(), u"0000000001");
    EXPECT_EQ(ds.Item(2)->Values[u"Amount"], u"12");
    EXPECT_EQ(ds.Log.Count("Refresh 0000000001"), 0);
    // insert and edit: one bucket, saved once
    ds.Append();
    ds.FieldByName(u"Name")->SetAsString(u"Dana");
    ds.Post();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(7);
    ds.Post();
    ASSERT_EQ(ds.Updates()->Count(), 1);
    ds.ApplyUpdates();
    EXPECT_EQ(ds.Log.Count("Save 101"), 1);
    EXPECT_EQ(ds.Updates()->Count(), 0);
}

TEST_F(DataDataSet, FailedApplyKeepsTheFailingBucketFirst) {
    ds.SetCachedUpdates(true);
    ds.Open();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(1);
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName(u"Amount")->SetAsInteger(2);
    ds.Post();
    ds.Item(0)->SaveFails = true;
    EXPECT_THROW(ds.ApplyUpdates(), Exception);
    ASSERT_EQ(ds.Updates()->Count(), 2);
    // closing applies first: a failure leaves the dataset open with its updates
    EXPECT_THROW(ds.Close(), Exception);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.Updates()->Count(), 2);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Item(0)->SaveFails = false;
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.Log.Count("Save 0000000001"), 3); // two failed attempts, then the one that worked
    EXPECT_EQ(ds.Log.Count("Save 0000000002"), 1); // never tried before the first bucket went through
}

// BeforeClose comes before the pending updates are applied: a refused close leaves them pending, a handler
// may still cancel them, and an update it records whose save fails keeps the dataset open with it.
TEST_F(DataDataSet, BeforeCloseComesBeforeThePendingUpdatesAreApplied) {
    struct THandler {
        std::function<void(TDataSet*)> Body;
        void On(TDataSet* d) { Body(d); }
    };
    struct TCase {
        const char* Name;
        bool EditFirst;                   // Amount 55 posted before the close
        std::function<void(TDataSet*)> BeforeClose;
        bool Raises, ActiveAfter;
        Integer PendingAfter, RecordsAfter;
        const char16_t* AmountAfter;      // of the first item
        int Saves;                        // of the first item during the close
    };
    Integer seenPending = -1;
    const TCase cases[] = {
        {"refused", true, [](TDataSet*) { throw EAbort(u"not now"); }, true, true, 1, 3, u"55", 0},
        {"cancelled", true,
         [&](TDataSet* d) {
             seenPending = static_cast<TQxDataDataSet*>(d)->Updates()->Count();
             static_cast<TQxDataDataSet*>(d)->CancelUpdates();
         },
         false, false, 0, 0, nullptr, 0},
        {"recorded and failing", false,
         [](TDataSet* d) {
             d->First();
             d->Edit();
             d->FieldByName(u"Amount")->SetAsInteger(66);
             d->Post();
         },
         true, true, 1, 3, u"66", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDataDataSet d;
        d.Add(u"a", u"1", u"Anna", 10);
        d.Add(u"b", u"2", u"Boris", 20);
        d.Add(u"c", u"3", u"Cyril", 30);
        d.SetCachedUpdates(true);
        d.Open();
        if (c.EditFirst) {
            d.Edit();
            d.FieldByName(u"Amount")->SetAsInteger(55);
            d.Post();
        }
        TTestItem* first = d.Item(0);
        first->SaveFails = std::string(c.Name) == "recorded and failing";
        THandler handler{c.BeforeClose};
        d.BeforeClose = TDataSetNotifyEvent(&handler, &THandler::On);
        if (c.Raises)
            EXPECT_ANY_THROW(d.Close());
        else
            EXPECT_NO_THROW(d.Close());
        EXPECT_EQ(d.Active(), c.ActiveAfter);
        EXPECT_EQ(d.Updates()->Count(), c.PendingAfter);
        EXPECT_EQ(d.Collection()->GetCount(), c.RecordsAfter);
        if (c.AmountAfter) {
            EXPECT_EQ(d.Item(0), first);
            EXPECT_EQ(first->Values[u"Amount"], String(c.AmountAfter));
        }
        EXPECT_EQ(d.Log.Count("Save 1"), c.Saves);
        // once let go, the close applies what is pending
        d.BeforeClose = TDataSetNotifyEvent();
        if (d.Active()) {
            first->SaveFails = false;
            d.Close();
            EXPECT_FALSE(d.Active());
            EXPECT_EQ(d.Log.Count("Save 1"), c.Saves + 1);
        }
    }
    EXPECT_EQ(seenPending, 1);
}

// A BeforeClose handler that frees the dataset ends the close there: its pending update is applied by the
// destruction, and nothing of the freed dataset is touched afterwards (the sanitizer watches).
TEST_F(DataDataSet, ABeforeCloseThatFreesTheDatasetEndsTheClose) {
    struct TFreer {
        void On(TDataSet* d) { delete d; }
    } freer;
    TTestItemLog outside;
    auto* d = new TTestDataDataSet();
    d->LogPtr = &outside;
    d->Add(u"a", u"1", u"Anna", 10);
    d->SetCachedUpdates(true);
    d->Open();
    d->Edit();
    d->FieldByName(u"Amount")->SetAsInteger(55);
    d->Post();
    d->BeforeClose = TDataSetNotifyEvent(&freer, &TFreer::On);
    d->Close();
    EXPECT_EQ(outside.Count("Save 1"), 1);
    EXPECT_EQ(outside.Destroyed, 1);
}

TEST_F(DataDataSet, DestroyingAppliesPendingUpdatesAndReportsAFailure) {
    static std::vector<String> reported;
    reported.clear();
    SetDBExceptionHandler([](TObject*, const Exception& e) { reported.push_back(e.Message()); });
    struct TCase {
        bool NewItemFails;
        int Saved1, Saved100, Discarded100;
        size_t Reported;
    };
    // the edit is saved first; a failing save of the new record is reported and the record is dropped
    for (const TCase& c : {TCase{false, 1, 1, 0, 0}, TCase{true, 1, 1, 1, 1}}) {
        reported.clear();
        TTestItemLog outside;
        auto* other = new TTestDataDataSet();
        other->LogPtr = &outside;
        other->Add(u"a", u"1", u"Anna", 1);
        other->SetCachedUpdates(true);
        other->NewItemsFailSave = c.NewItemFails;
        other->Open();
        other->Edit();
        other->FieldByName(u"Amount")->SetAsInteger(5);
        other->Post();
        other->Append();
        other->FieldByName(u"Name")->SetAsString(u"New");
        other->Post();
        ASSERT_EQ(other->Updates()->Count(), 2);
        delete other;
        EXPECT_EQ(outside.Count("Save 1"), c.Saved1);
        EXPECT_EQ(outside.Count("Save 100"), c.Saved100);
        EXPECT_EQ(outside.Count("Discard 100"), c.Discarded100);
        EXPECT_EQ(outside.Destroyed, 2);
        ASSERT_EQ(reported.size(), c.Reported);
        if (c.Reported) {
            EXPECT_EQ(reported[0], u"save failed 100");
        }
    }
    SetDBExceptionHandler(nullptr);
}

TEST_F(DataDataSet, ClosingWhileEditingDropsTheEditWithoutCancelEvents) {
    ds.Open();
    std::vector<std::string> seen;
    TEventRecorder rec(ds, &seen);
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Changed");
    seen.clear();
    ds.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeClose", "AfterClose"}));
    EXPECT_EQ(ds.State(), dsInactive);
}

TEST_F(DataDataSet, OpeningReportsItsFirstError) {
    ds.FailGetFields = true;
    try {
        ds.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"fields unavailable");
    }
    EXPECT_FALSE(ds.Active());
    ds.FailGetFields = false;
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataDataSet, SequencedUnlessItsOwnFilterHandlerFilters) {
    ds.Open();
    EXPECT_TRUE(ds.IsSequenced());
    struct F {
        void Filter(TDataSet* d, bool& accept) { accept = d->FieldByName(u"Amount")->AsInteger() != 20; }
    } f;
    ds.SetOnFilterRecord(TFilterRecordEvent(&f, &F::Filter));
    EXPECT_TRUE(ds.IsSequenced());
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.IsSequenced());
    ds.First();
    EXPECT_EQ(Names(), (std::vector<String>{u"Anna", u"Cyril"}));
}

TEST_F(DataDataSet, GroupAndSelectFields) {
    ds.Item(0)->GroupKeyValue = u"X";
    ds.Item(1)->GroupKeyValue = u"X";
    ds.Item(2)->GroupKeyValue = u"Y";
    ds.Item(2)->SetSelected(true);
    ds.SetGroupFieldName(u"GroupNo");
    ds.SetSelectFieldName(u"Sel");
    ds.SetGrouped(true);
    ds.Open();
    ASSERT_TRUE(ds.FindField(u"GroupNo"));
    EXPECT_TRUE(ds.FindField(u"GroupNo")->Calculated());
    ds.Last();
    EXPECT_EQ(ds.FieldByName(u"GroupNo")->AsInteger(), 1);
    EXPECT_TRUE(ds.FieldByName(u"Sel")->AsBoolean());
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"GroupNo")->AsInteger(), 0);
    EXPECT_FALSE(ds.FieldByName(u"Sel")->AsBoolean());
}

TEST_F(DataDataSet, HandlersAndValidateNow) {
    ds.Open();
    std::vector<std::string> seen;
    {
        TEventRecorder rec(ds, &seen);
        Supports<IQxDisposable>(rec.Handlers[neAfterScroll])->Dispose();
        Supports<IQxEventHandler<TQxDataSetNotifyEventType>>(rec.Handlers[neBeforeScroll])->SetActive(false);
        ds.Next();
        EXPECT_TRUE(seen.empty());
        for (auto& h : rec.Handlers) ds.RemoveEvent(h);
    }
    ds.Insert();
    ds.FieldByName(u"Name")->SetAsString(u"Probe");
    const Integer before = ds.Collection()->GetCount();
    EXPECT_TRUE(ds.ValidateNow());
    EXPECT_EQ(ds.Collection()->GetCount(), before);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_FALSE(ds.FocusControl(u"NoSuchField"));
    EXPECT_TRUE(ds.FocusControl(u"Name"));
}

namespace {
// An item whose business object was never stored.
class TNewObjectItem : public TTestItem, public IQxDataItemBusinessObjectState {
    QX_CLASS(TNewObjectItem, TTestItem)
public:
    using TTestItem::TTestItem;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TTestItem::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    bool BusinessObjectIsNew() override { return true; }
};
} // namespace

TEST_F(DataDataSet, AppliedDeleteOfANewObjectSkipsTheDelete) {
    auto* fresh = new TNewObjectItem(u"n", u"0000000009", &ds.Log);
    fresh->Values[u"Name"] = u"Nový";
    ds.Collection()->AddItem(fresh);
    ds.SetCachedUpdates(true);
    ds.Open();
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.DeletedCollection()->GetCount(), 1);
    const int destroyed = ds.Log.Destroyed;
    ds.ApplyUpdates();
    EXPECT_EQ(ds.Log.Count("Delete 0000000009"), 0);
    EXPECT_EQ(ds.Log.Destroyed, destroyed + 1);
    EXPECT_EQ(ds.DeletedCollection()->GetCount(), 0);
    // a stored object's delete reaches the item when applied
    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.Log.Count("Delete 0000000001"), 0);
    ds.ApplyUpdates();
    EXPECT_EQ(ds.Log.Count("Delete 0000000001"), 1);
    EXPECT_EQ(ds.RecordCount(), 2);
}

// The item of the record on screen leaves the collection (another cursor deleted it): the navigator then stands
// on the item that took its place, which must neither receive the record's values nor be deleted in its stead.
TEST_F(DataDataSet, ARecordWhoseItemLeftIsNeitherStoredNorDeletedInAnothersPlace) {
    struct Case {
        const char* Name;
        Integer At;         // the record shown (0-based)
        bool EditFirst;     // the edit starts before the item leaves
        bool Delete;        // Delete instead of Edit and Post
        bool OnlyItem;      // the collection holds just this item
    };
    const Case cases[] = {
        {"edited, then gone, then posted", 1, true, false, false},
        {"gone, then edited and posted", 1, false, false, false},
        {"the last one edited, then gone", 2, true, false, false},
        {"gone, then deleted", 1, false, true, false},
        {"the only one edited, then gone", 0, true, false, true},
        {"the only one gone, then deleted", 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDataDataSet d;
        d.Add(u"a", u"0000000001", u"Anna", 10);
        if (!c.OnlyItem) {
            d.Add(u"b", u"0000000002", u"Boris", 20);
            d.Add(u"c", u"0000000003", u"Cyril", 30);
        }
        d.Open();
        d.SetRecNo(c.At + 1);
        auto gone = [&] { d.Collection()->Remove(d.Item(c.At)); };
        try {
            if (c.Delete) {
                gone();
                d.Delete();
            } else {
                if (!c.EditFirst) gone();
                d.Edit();
                d.FieldByName(u"Name")->SetAsString(u"Changed");
                if (c.EditFirst) gone();
                d.Post();
            }
            ADD_FAILURE() << "went through";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(u"Record not found"), String::npos) << TTestItem::Narrow(e.Message());
        }
        for (Integer i = 0; i < d.Collection()->GetCount(); ++i) EXPECT_NE(d.Item(i)->Values[u"Name"], u"Changed");
        EXPECT_EQ(d.Collection()->GetCount(), c.OnlyItem ? 0 : 2);
        for (const auto& call : d.Log.Calls)
            EXPECT_TRUE(call.rfind("Save", 0) != 0 && call.rfind("Delete", 0) != 0 && call.rfind("SetFieldValues", 0) != 0)
                << call;
        d.Cancel();
        d.Close();
    }
}

// Whether a bookmark is the dataset's is answered without walking the collection: with every row of a large
// dataset marked, checking each mark walked the items for each and cost the square of the rows.
TEST_F(DataDataSet, BookmarkValidityOfEveryRowInLinearTime) {
    for (int i = 0; i < 40000; ++i) ds.Add(u"k" + IntToStr(i), IntToStr(1000 + i), u"N", i);
    ds.Open();
    std::vector<TBookmark> marks;
    for (Integer i = 0; i < ds.Collection()->GetCount(); ++i) marks.push_back(ds.Item(i)->AsDataBookmark());
    const auto started = ThreadCpuTime();
    size_t valid = 0;
    for (const TBookmark& b : marks) valid += ds.BookmarkValid(b) ? 1 : 0;
    EXPECT_EQ(valid, marks.size());
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(5));
    // items that left the collection, one of another collection, one never in any, and malformed marks
    TTestItem* removed = ds.Item(5);
    TTestItem* deleted = ds.Item(7);
    const TBookmark removedMark = removed->AsDataBookmark(), deletedMark = deleted->AsDataBookmark();
    ds.Collection()->Remove(removed); // freed with it
    auto other = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    TTestItem* moved = ds.Item(9);
    other->AddItem(moved);
    TTestItem* left = ds.Item(11);
    left->SetCollection(nullptr);
    std::unique_ptr<TTestItem> keepLeft(left);
    TTestItem loose(u"x");
    ds.First();
    EXPECT_FALSE(ds.BookmarkValid(removedMark));
    EXPECT_TRUE(ds.BookmarkValid(deletedMark));
    EXPECT_FALSE(ds.BookmarkValid(moved->AsDataBookmark()));
    EXPECT_TRUE(other->Exists(moved->AsDataBookmark()));
    EXPECT_FALSE(ds.BookmarkValid(left->AsDataBookmark()));
    EXPECT_FALSE(ds.BookmarkValid(loose.AsDataBookmark()));
    EXPECT_FALSE(ds.BookmarkValid(TBookmark(7, 0)));
    EXPECT_TRUE(ds.BookmarkValid(ds.Item(0)->AsDataBookmark()));
    // an item that comes back is valid again
    ds.Collection()->AddItem(keepLeft.release());
    EXPECT_TRUE(ds.BookmarkValid(left->AsDataBookmark()));
    ds.Collection()->Delete(ds.Collection()->IndexOf(deleted));
    EXPECT_FALSE(ds.BookmarkValid(deletedMark));
}

namespace {

// A dataset held by a form, four records, opened, a source, and a handler that frees the form at a later
// firing.
struct TFreedLaterRig {
    TTestItemLog Outside;
    TComponent* Form = new TComponent(nullptr);
    TTestDataDataSet* Data = new TTestDataDataSet(Form);
    TDataSource Source;
    dbtests::TLaterCloser Closer;
    TFreedLaterRig() {
        Data->LogPtr = &Outside;
        Data->Add(u"a", u"0000000001", u"Anna", 10);
        Data->Add(u"b", u"0000000002", u"Boris", 20);
        Data->Add(u"c", u"0000000003", u"Cyril", 30);
        Data->Add(u"d", u"0000000004", u"Dana", 40);
        Data->Open();
        Source.SetDataSet(Data);
        Closer.Form = Form;
    }
    ~TFreedLaterRig() { delete Closer.Form; }
};

enum TLaterHandler { lhBeforeScroll, lhAfterScroll, lhData, lhBeforePost, lhAfterOpen };

} // namespace

// The handler's first firing comes from the preparation; a later one, inside the operation, frees the dataset:
// the operation ends there and touches nothing of it.
TEST_F(DataDataSet, AHandlerThatFreesTheDatasetAtALaterFiringEndsTheOperation) {
    struct TCase {
        const char* Name;
        TLaterHandler Handler;
        void (*Prepare)(TQxDataDataSet*);
        void (*Operation)(TQxDataDataSet*);
        Integer At = 2; // the firing that frees
    };
    const auto moved = [](TQxDataDataSet* d) { d->Next(); };
    const auto twoEdits = [](TQxDataDataSet* d) {
        d->Edit();
        d->FieldByName(u"Name")->SetAsString(u"Adela");
        d->Post();
        d->Edit();
        d->FieldByName(u"Name")->SetAsString(u"Alena");
    };
    const auto reopened = [](TQxDataDataSet* d) {
        d->Close();
        d->Open();
        d->Close();
    };
    const TCase cases[] = {
        {"a record number gone to, BeforeScroll", lhBeforeScroll, moved, [](TQxDataDataSet* d) { d->SetRecNo(4); }},
        {"a record number gone to, the source's data change", lhData, moved,
         [](TQxDataDataSet* d) { d->SetRecNo(4); }},
        {"a search posting the pending edit, BeforePost", lhBeforePost, twoEdits,
         [](TQxDataDataSet* d) { d->Locate(u"Name", Variant(String(u"Cyril")), 0); }},
        {"a search walking the records, AfterScroll", lhAfterScroll, moved,
         [](TQxDataDataSet* d) { d->Locate(u"Name", Variant(String(u"Dana")), 0); }},
        {"a selection put in order, AfterScroll", lhAfterScroll, moved,
         [](TQxDataDataSet* d) { d->SortBookmarkList({}); }},
        {"an opening with a seek, AfterOpen", lhAfterOpen, reopened,
         [](TQxDataDataSet* d) { d->OpenWithSeek(u"0000000003", true); }},
        {"an opening with a seek, the source's data change", lhData, reopened,
         [](TQxDataDataSet* d) { d->OpenWithSeek(u"0000000003", true); }},
        {"an opening with a seek, the source's data change on the seek", lhData, reopened,
         [](TQxDataDataSet* d) { d->OpenWithSeek(u"0000000003", true); }, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFreedLaterRig rig;
        rig.Closer.At = c.At;
        const TDataSetNotifyEvent later(&rig.Closer, &dbtests::TLaterCloser::DataSet);
        switch (c.Handler) {
        case lhBeforeScroll: rig.Data->BeforeScroll = later; break;
        case lhAfterScroll: rig.Data->AfterScroll = later; break;
        case lhData: rig.Source.OnDataChange = TDataChangeEvent(&rig.Closer, &dbtests::TLaterCloser::Data); break;
        case lhBeforePost: rig.Data->BeforePost = later; break;
        case lhAfterOpen: rig.Data->AfterOpen = later; break;
        }
        c.Prepare(rig.Data);
        ASSERT_EQ(rig.Closer.Calls, 1) << "the preparation fired the handler once";
        c.Operation(rig.Data);
        ASSERT_EQ(rig.Closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(rig.Source.DataSet(), nullptr);
    }
}
