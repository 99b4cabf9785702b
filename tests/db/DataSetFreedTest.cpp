// A handler the dataset's operations run through its data source or a field (the source's state, data and
// update handlers, a field's OnChange) may free the form that holds the dataset: the operation ends there,
// touching nothing of the dataset, and the source left behind still works.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "db/FormCloser.h"
#include "db/LaterCloser.h"
#include "db/TestDataSet.h"
#include "platform/db/DBCtrls.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"

namespace datasetfreed {

using dbtests::TFormCloser;
using dbtests::TLaterCloser;

struct TRig {
    TComponent* Form = new TComponent(nullptr);
    TTestDataSet* Data = new TTestDataSet(Form);
    std::unique_ptr<TDataSource> Source = std::make_unique<TDataSource>(nullptr);
    TFormCloser Closer;
    TRig() {
        Data->Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}};
        Data->Open();
        for (Integer i = 1; i <= 5; ++i) Data->AppendRecord({i, u"N" + IntToStr(i)});
        Data->First();
        Source->SetDataSet(Data);
        Closer.Form = Form;
    }
    ~TRig() { delete Closer.Form; }
};

enum THandler { hState, hData, hUpdate, hFieldChange };

struct TCase {
    const char* Name;
    THandler Handler;
    std::function<void(TTestDataSet*)> Before;
    std::function<void(TTestDataSet*)> Operation;
};

void Nothing(TTestDataSet*) {}
TBookmark gMark;
void Edit(TTestDataSet* d) { d->Edit(); }
void Close(TTestDataSet* d) { d->Close(); }

} // namespace datasetfreed

TEST(DataSetFreedByAHandler, TheOperationEndsAndTheSourceIsLeftWithoutADataset) {
    using namespace datasetfreed;
    const TCase cases[] = {
        {"open, the state told", hState, Close, [](TTestDataSet* d) { d->Open(); }},
        {"open, the data told", hData, Close, [](TTestDataSet* d) { d->Open(); }},
        {"close, the state told", hState, Nothing, [](TTestDataSet* d) { d->Close(); }},
        {"edit, the state told", hState, Nothing, [](TTestDataSet* d) { d->Edit(); }},
        {"edit, the record told", hData, Nothing, [](TTestDataSet* d) { d->Edit(); }},
        {"post, the update asked", hUpdate, Edit, [](TTestDataSet* d) { d->Post(); }},
        {"post, the state told", hState, Edit, [](TTestDataSet* d) { d->Post(); }},
        {"cancel, the state told", hState, Edit, [](TTestDataSet* d) { d->Cancel(); }},
        {"a field set, its OnChange", hFieldChange, Edit,
         [](TTestDataSet* d) { d->FieldByName(u"Name")->SetAsString(u"x"); }},
        {"a record appended whole, a field's OnChange", hFieldChange, Nothing,
         [](TTestDataSet* d) { d->AppendRecord({9, u"x"}); }},
        {"delete, the data told", hData, Nothing, [](TTestDataSet* d) { d->Delete(); }},
        {"insert, the state told", hState, Nothing, [](TTestDataSet* d) { d->Insert(); }},
        {"insert, the data told", hData, Nothing, [](TTestDataSet* d) { d->Insert(); }},
        {"append, the state told", hState, Nothing, [](TTestDataSet* d) { d->Append(); }},
        {"first, the data told", hData, [](TTestDataSet* d) { d->Next(); }, [](TTestDataSet* d) { d->First(); }},
        {"last, the data told", hData, Nothing, [](TTestDataSet* d) { d->Last(); }},
        {"refresh, the data told", hData, Nothing, [](TTestDataSet* d) { d->Refresh(); }},
        {"a bookmark gone to, the data told", hData,
         [](TTestDataSet* d) {
             gMark = d->GetBookmark();
             d->Last();
         },
         [](TTestDataSet* d) { d->GotoBookmark(gMark); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRig rig;
        c.Before(rig.Data);
        TFormCloser& k = rig.Closer;
        switch (c.Handler) {
        case hState: rig.Source->OnStateChange = TNotifyEvent(&k, &TFormCloser::State); break;
        case hData: rig.Source->OnDataChange = TDataChangeEvent(&k, &TFormCloser::Data); break;
        case hUpdate: rig.Source->OnUpdateData = TNotifyEvent(&k, &TFormCloser::State); break;
        case hFieldChange:
            for (TField* f : *rig.Data->Fields()) f->OnChange = TFieldNotifyEvent(&k, &TFormCloser::Field);
            break;
        }
        c.Operation(rig.Data);
        ASSERT_EQ(k.Form, nullptr) << "the handler ran";
        EXPECT_EQ(rig.Source->DataSet(), nullptr);
        EXPECT_EQ(rig.Source->State(), dsInactive);
        // the source takes another dataset
        TTestDataSet other;
        other.Columns = {{u"ID", ftInteger}};
        rig.Source->SetDataSet(&other);
        other.Open();
        EXPECT_EQ(rig.Source->State(), dsBrowse);
        rig.Source->SetDataSet(nullptr);
    }
}

// The source itself freed by its own handler or by a control's link, while more is still to be told.
TEST(DataSetFreedByAHandler, ASourceFreedWhileItTellsItsLinksIsLeftAlone) {
    using namespace datasetfreed;
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "a link's data change, a second link waiting" : "its own state change on open");
        TTestDataSet data;
        data.Columns = {{u"ID", ftInteger}};
        auto* source = new TDataSource(nullptr);
        TFieldDataLink first, second;
        first.SetDataSource(source);
        second.SetDataSource(source);
        TFormCloser closer;
        closer.Form = source;
        source->SetDataSet(&data);
        if (byLink) {
            data.Open();
            data.AppendRecord({1});
            // the links are told last added first
            second.OnDataChange = TNotifyEvent(&closer, &TFormCloser::Link);
            data.AppendRecord({2});
        } else {
            source->OnStateChange = TNotifyEvent(&closer, &TFormCloser::State);
            data.Open();
        }
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(first.DataSource(), nullptr);
        EXPECT_EQ(second.DataSource(), nullptr);
        data.AppendRecord({3});
        EXPECT_EQ(data.RecordCount(), byLink ? 3 : 1);
    }
}

// A search posts the pending edit first: BeforePost frees the dataset at its second firing, there. The search
// ends with nothing found and touches nothing of the dataset.
TEST(DataSetFreedByAHandler, ASearchThatPostsThePendingEditEndsWhenBeforePostFreesTheDataset) {
    using namespace datasetfreed;
    struct TSearch {
        const char* Name;
        bool (*Found)(TTestDataSet*);
    };
    const TSearch searches[] = {
        {"locate", [](TTestDataSet* d) { return d->Locate(u"ID", 3, 0); }},
        {"lookup", [](TTestDataSet* d) { return !VarIsNull(d->Lookup(u"ID", 3, u"Name")); }},
    };
    for (const TSearch& s : searches) {
        SCOPED_TRACE(s.Name);
        TRig rig;
        TLaterCloser closer;
        closer.Form = rig.Closer.Form;
        rig.Closer.Form = nullptr;
        rig.Data->BeforePost = TDataSetNotifyEvent(&closer, &TLaterCloser::DataSet);
        rig.Data->Edit();
        rig.Data->FieldByName(u"Name")->SetAsString(u"first");
        rig.Data->Post(); // the first firing
        rig.Data->Edit();
        rig.Data->FieldByName(u"Name")->SetAsString(u"second");
        EXPECT_FALSE(s.Found(rig.Data));
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(rig.Source->DataSet(), nullptr);
        delete closer.Form;
    }
}

// A record appended whole tells its sources once the controls are enabled again; a data change handler that
// raises there: the error reaches the caller, the record is kept and the controls are enabled.
TEST(DataSetFreedByAHandler, ARecordAppendedWholeWhoseSourceRaisesIsKeptAndTheErrorReachesTheCaller) {
    using namespace datasetfreed;
    TRig rig;
    TLaterCloser refuser;
    refuser.Raising = true;
    rig.Source->OnDataChange = TDataChangeEvent(&refuser, &TLaterCloser::Data);
    rig.Data->Next(); // the first firing
    EXPECT_THROW(rig.Data->AppendRecord({6, u"N6"}), Exception);
    EXPECT_FALSE(rig.Data->ControlsDisabled());
    EXPECT_EQ(rig.Data->State(), dsBrowse);
    EXPECT_EQ(rig.Data->RecordCount(), 6);
    rig.Data->Last();
    EXPECT_EQ(rig.Data->FieldByName(u"ID")->AsInteger(), 6);
}
