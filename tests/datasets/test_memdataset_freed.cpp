// A handler the memory dataset's moves run (a scroll handler, its data source's) may free the form that holds
// the dataset: the move ends there and touches nothing of it.
#include <functional>

#include "MemDataSetTestSupport.h"
#include "datasets/uQALMemoryData.h"
#include "db/FormCloser.h"
#include "db/LaterCloser.h"
#include "platform/db/DB.h"

namespace memfreed {

using dbtests::TFormCloser;
using dbtests::TLaterCloser;

enum THandler { hAfterScroll, hState, hData };

struct TCase {
    const char* Name;
    THandler Handler;
    std::function<void(TRxMemoryData*)> Operation;
};

} // namespace memfreed

TEST_F(MemDataSetTest, AHandlerThatFreesTheDatasetEndsTheMoveThatRanIt) {
    using namespace memfreed;
    const TCase cases[] = {
        {"a record searched with scroll handlers", hAfterScroll,
         [](TRxMemoryData* d) { d->Locate(u"ID", 4, TLocateOptions()); }},
        {"a record searched, the data told", hData, [](TRxMemoryData* d) { d->Locate(u"ID", 4, TLocateOptions()); }},
        {"a record number gone to, the data told", hData, [](TRxMemoryData* d) { d->SetRecNo(3); }},
        {"sorted, the data told", hData, [](TRxMemoryData* d) { d->SortOnFields(u"ID", false, true); }},
        {"closed, the state told", hState, [](TRxMemoryData* d) { d->Close(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TComponent(nullptr);
        auto* data = new TRxMemoryData(form);
        data->FieldDefs()->Add(u"ID", ftInteger);
        data->Open();
        for (Integer i = 1; i <= 5; ++i) data->AppendRecord({i});
        data->SetRecNo(2);
        TDataSource source;
        source.SetDataSet(data);
        TFormCloser closer;
        closer.Form = form;
        switch (c.Handler) {
        case hAfterScroll: data->AfterScroll = TDataSetNotifyEvent(&closer, &TFormCloser::Scroll); break;
        case hState: source.OnStateChange = TNotifyEvent(&closer, &TFormCloser::State); break;
        case hData: source.OnDataChange = TDataChangeEvent(&closer, &TFormCloser::Data); break;
        }
        c.Operation(data);
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
    }
}

namespace memfreed {

// A filter handler that lets every record through.
struct TPassAll : public TObject {
    void Filter(TDataSet*, bool& accept) { accept = true; }
};

// Held by a form, five records with IDs 1..5, on the first.
template <class TData> TData* MadeOn(TComponent* form) {
    auto* data = new TData(form);
    data->FieldDefs()->Add(u"ID", ftInteger);
    data->FieldDefs()->Add(u"Name", ftString, 20);
    data->Open();
    for (Integer i = 1; i <= 5; ++i) data->AppendRecord({i, u"N" + IntToStr(i)});
    data->First();
    return data;
}

} // namespace memfreed

// The operations that post the pending edit first: BeforePost frees the dataset at its second firing, there;
// the operation ends and touches nothing of it.
TEST_F(MemDataSetTest, AnOperationThatPostsThePendingEditEndsWhenBeforePostFreesTheDataset) {
    using namespace memfreed;
    static TPassAll pass;
    struct TPosting {
        const char* Name;
        void (*Operation)(TRxMemoryData*);
    };
    const TPosting cases[] = {
        {"emptied", [](TRxMemoryData* d) { d->EmptyTable(); }},
        {"filtered", [](TRxMemoryData* d) { d->SetFiltered(true); }},
        {"a filter handler set", [](TRxMemoryData* d) { d->SetOnFilterRecord(TFilterRecordEvent(&pass, &TPassAll::Filter)); }},
        {"sorted", [](TRxMemoryData* d) { d->SortOnFields(u"ID", false, true); }},
    };
    for (const TPosting& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TComponent(nullptr);
        TRxMemoryData* data = MadeOn<TRxMemoryData>(form);
        TDataSource source;
        source.SetDataSet(data);
        TLaterCloser closer;
        closer.Form = form;
        data->BeforePost = TDataSetNotifyEvent(&closer, &TLaterCloser::DataSet);
        data->Edit();
        data->FieldByName(u"Name")->SetAsString(u"first");
        data->Post(); // the first firing
        data->Edit();
        data->FieldByName(u"Name")->SetAsString(u"second");
        c.Operation(data);
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
    }
}

// A record moved a place (the navigator's Up and Down) steps to its neighbour and re-reads the records: a scroll
// or data change handler that frees the dataset at a later firing, on the step, the re-read or the way back to
// the moved record, ends the move.
TEST_F(MemDataSetTest, ARecordMoveEndsWhenAHandlerFreesTheDatasetAtALaterFiring) {
    using namespace memfreed;
    // a move fires the scroll handlers twice, the data change three times
    const char* const names[] = {"BeforeScroll", "AfterScroll", "the data told"};
    const Integer lastFiring[] = {3, 3, 4};
    for (const Integer handler : {0, 1, 2})
        for (const bool down : {true, false})
            for (Integer at = 2; at <= lastFiring[handler]; ++at) {
                SCOPED_TRACE(std::string(names[handler]) + (down ? ", down" : ", up") + ", firing " +
                             std::to_string(at));
                auto* module = new TComponent(nullptr);
                TQALMemoryDataset* data = MadeOn<TQALMemoryDataset>(module);
                data->SetRecNo(3);
                TDataSource source;
                source.SetDataSet(data);
                TLaterCloser closer;
                closer.Form = module;
                closer.At = at;
                const TDataSetNotifyEvent later(&closer, &TLaterCloser::DataSet);
                if (handler == 0) data->BeforeScroll = later;
                if (handler == 1) data->AfterScroll = later;
                if (handler == 2) source.OnDataChange = TDataChangeEvent(&closer, &TLaterCloser::Data);
                data->Next(); // the first firing
                down ? data->MoveRecordDown() : data->MoveRecordUp();
                ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
                EXPECT_EQ(source.DataSet(), nullptr);
            }
}

// The same move refused by a scroll handler on the step (before it or after it): the records stay in their
// order, the dataset on the record it stood on; once the handler lets it, the move is made.
TEST_F(MemDataSetTest, ARecordMoveRefusedOnItsStepLeavesTheOrder) {
    using namespace memfreed;
    for (const bool before : {true, false}) {
        for (const bool down : {true, false}) {
            SCOPED_TRACE(std::string(before ? "BeforeScroll" : "AfterScroll") + (down ? ", down" : ", up"));
            TComponent module(nullptr);
            TQALMemoryDataset* data = MadeOn<TQALMemoryDataset>(&module);
            data->SetRecNo(3);
            TLaterCloser refuser;
            refuser.Raising = true;
            refuser.At = 1;
            TDataSetNotifyEvent& scroll = before ? data->BeforeScroll : data->AfterScroll;
            scroll = TDataSetNotifyEvent(&refuser, &TLaterCloser::DataSet);
            EXPECT_THROW(down ? data->MoveRecordDown() : data->MoveRecordUp(), Exception);
            EXPECT_EQ(Id(*data), 3);
            scroll = TDataSetNotifyEvent();
            EXPECT_EQ(Ids(*data), (std::vector<Integer>{1, 2, 3, 4, 5}));
            data->SetRecNo(3);
            down ? data->MoveRecordDown() : data->MoveRecordUp();
            EXPECT_EQ(Id(*data), 3);
            EXPECT_EQ(Ids(*data), down ? (std::vector<Integer>{1, 2, 4, 3, 5}) : (std::vector<Integer>{1, 3, 2, 4, 5}));
        }
    }
}

// Records loaded from another dataset and saved into one: a handler of either dataset (the post of each record,
// the walk over the other's records) that frees the form holding one of them, at its first, second or third
// firing, ends the load or the save there. Nothing of the freed dataset is touched; the one left is browsing
// again, its controls enabled. An edit left pending, or a filter, on this dataset is settled first (a post, a
// move to the first record), and its handlers may already free either one.
TEST_F(MemDataSetTest, ALoadOrASaveEndsWhenAHandlerFreesEitherDatasetAtAnyFiring) {
    using namespace memfreed;
    enum TSite { sBeforePost, sAfterPost, sAfterInsert, sAfterScroll, sFieldChange };
    enum TBefore { bNothing, bEditPending, bFiltered };
    struct TCase {
        const char* Name;
        bool Load;     // this dataset loads from the other, or saves into it
        bool OnOther;  // the handler is the other dataset's
        TSite Site;
        TBefore Before = bNothing;
        Integer Firings = 3;  // the handler fires at least this often
    };
    const TCase cases[] = {
        {"loaded, its BeforePost", true, false, sBeforePost},
        {"loaded, its AfterPost", true, false, sAfterPost},
        {"loaded, its AfterInsert", true, false, sAfterInsert},
        {"loaded, the source's AfterScroll", true, true, sAfterScroll},
        {"loaded, the change of its first field", true, false, sFieldChange},
        {"saved, the target's BeforePost", false, true, sBeforePost},
        {"saved, the target's AfterPost", false, true, sAfterPost},
        {"saved, its AfterScroll", false, false, sAfterScroll},
        {"saved, the change of the target's first field", false, true, sFieldChange},
        {"loaded, an edit pending, its AfterPost", true, false, sAfterPost, bEditPending},
        {"loaded, filtered, its AfterScroll", true, false, sAfterScroll, bFiltered},
        {"saved, an edit pending, its AfterPost", false, false, sAfterPost, bEditPending, 1},
    };
    for (const TCase& c : cases)
        for (const bool freesOther : {false, true})
            for (Integer at = 1; at <= c.Firings; ++at) {
                SCOPED_TRACE(std::string(c.Name) + (freesOther ? ", the other's form freed" : ", its form freed") +
                             ", firing " + std::to_string(at));
                auto* form = new TComponent(nullptr);
                auto* otherForm = new TComponent(nullptr);
                TRxMemoryData* data = MadeOn<TRxMemoryData>(form);
                TRxMemoryData* other = MadeOn<TRxMemoryData>(otherForm);
                if (c.Before == bEditPending) {
                    data->Edit();
                    data->FieldByName(u"Name")->SetAsString(u"pending");
                }
                if (c.Before == bFiltered) data->SetFiltered(true);
                TLaterCloser closer;
                closer.Form = freesOther ? otherForm : form;
                closer.At = at;
                TRxMemoryData* site = c.OnOther ? other : data;
                const TDataSetNotifyEvent later(&closer, &TLaterCloser::DataSet);
                switch (c.Site) {
                case sBeforePost: site->BeforePost = later; break;
                case sAfterPost: site->AfterPost = later; break;
                case sAfterInsert: site->AfterInsert = later; break;
                case sAfterScroll: site->AfterScroll = later; break;
                case sFieldChange:
                    site->FieldByName(u"ID")->OnChange = TFieldNotifyEvent(&closer, &TLaterCloser::Field);
                    break;
                }
                if (c.Load) data->LoadFromDataSet(other, 0, TRxMemoryData::lmAppend, false, false);
                else data->SaveToDataSet(other, 0);
                ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
                TRxMemoryData* left = freesOther ? data : other;
                EXPECT_EQ(left->State(), dsBrowse);
                EXPECT_FALSE(left->ControlsDisabled());
                delete (freesOther ? form : otherForm);
            }
}

// A grid asks a filtered dataset whether the bookmarks it holds still lead to a record: each question runs the
// filter handler on the bookmarked record. One that frees the dataset's form, at any firing, ends the question
// with a silent abort, touching nothing of the freed dataset.
TEST_F(MemDataSetTest, ABookmarkAskedOfAFilteredDatasetEndsWhenTheFilterFreesIt) {
    using namespace memfreed;
    for (Integer at = 1; at <= 3; ++at) {
        SCOPED_TRACE(at);
        auto* form = new TComponent(nullptr);
        TRxMemoryData* data = MadeOn<TRxMemoryData>(form);
        TLaterCloser closer;
        closer.Form = form;
        closer.At = 0; // passes every record until the questions
        data->SetOnFilterRecord(TFilterRecordEvent(&closer, &TLaterCloser::Filter));
        data->SetFiltered(true);
        data->SetRecNo(3);
        const TBookmark mark = data->Bookmark();
        data->First();
        closer.Calls = 0;
        closer.At = at;
        bool aborted = false;
        for (Integer asked = 0; closer.Form && asked < 3; ++asked) {
            try {
                EXPECT_TRUE(data->BookmarkValid(mark));
            } catch (const EAbort&) {
                aborted = true;
            }
        }
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_TRUE(aborted);
    }
}

namespace memfreed {

// A filter that lets every record through and a calculation of Twice (ID * 2): each frees the form holding the
// dataset at its At-th call.
struct TLaterHandlers : public TObject {
    TLaterCloser Closer;
    void Filter(TDataSet*, bool& accept) {
        accept = true;
        Closer.Fire();
    }
    void Calc(TDataSet* d) {
        d->FieldByName(u"Twice")->SetAsInteger(d->FieldByName(u"ID")->AsInteger() * 2);
        Closer.Fire();
    }
};

} // namespace memfreed

// A memory dataset asks its filter, and its calculation, once for every record it passes and again for the records
// it shows afterwards: one that frees the form holding the dataset at any of its calls during a search or a move
// ends that search or move (at most with the silent abort); nothing of the dataset is touched afterwards.
TEST_F(MemDataSetTest, ASearchOrMoveEndsWhenAFilterOrCalculationFreesTheDatasetAtAnyFiring) {
    using namespace memfreed;
    struct TStep {
        const char* Name;
        void (*Run)(TRxMemoryData*);
    };
    const TStep steps[] = {
        {"located", [](TRxMemoryData* d) { d->Locate(u"Twice", 10, TLocateOptions()); }},
        {"first", [](TRxMemoryData* d) { d->First(); }},
        {"last", [](TRxMemoryData* d) { d->Last(); }},
        {"next", [](TRxMemoryData* d) { d->Next(); }},
    };
    for (const bool byFilter : {true, false})
        for (const TStep& s : steps)
            for (Integer at = 1; at <= 14; ++at) {
                SCOPED_TRACE(std::string(byFilter ? "filter, " : "calculation, ") + s.Name + ", firing " +
                             std::to_string(at));
                auto* form = new TComponent(nullptr);
                auto* data = new TRxMemoryData(form);
                MakeField<TIntegerField>(*data, u"ID", fkData);
                MakeField<TIntegerField>(*data, u"Twice", fkCalculated);
                TLaterHandlers handlers;
                handlers.Closer.At = 0; // none frees while the records are made
                data->OnCalcFields = TDataSetNotifyEvent(&handlers, &TLaterHandlers::Calc);
                data->Open();
                for (Integer i = 1; i <= 5; ++i) data->AppendRecord({i});
                data->First();
                if (byFilter) {
                    data->SetOnFilterRecord(TFilterRecordEvent(&handlers, &TLaterHandlers::Filter));
                    data->SetFiltered(true);
                }
                TDataSource source;
                source.SetDataSet(data);
                handlers.Closer.Calls = 0;
                handlers.Closer.At = at;
                handlers.Closer.Form = form;
                try {
                    s.Run(data);
                } catch (const EAbort&) {
                }
                if (handlers.Closer.Form) { // the step asks fewer times than that
                    delete form;
                    continue;
                }
                EXPECT_EQ(source.DataSet(), nullptr);
            }
}
