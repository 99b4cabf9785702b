// A handler the memory dataset's moves run (a scroll handler, its data source's) may free the form that holds
// the dataset: the move ends there and touches nothing of it.
#include <functional>

#include "MemDataSetTestSupport.h"
#include "db/FormCloser.h"
#include "platform/db/DB.h"

namespace memfreed {

using dbtests::TFormCloser;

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
