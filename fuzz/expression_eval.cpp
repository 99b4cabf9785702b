// Report expressions as a user types them (UTF-16LE), parsed and evaluated against a small dataset, the
// function library of a registered channel and an environment of named expressions: as a typed value, a
// condition and a display text. Faulty text must end as an error value, never as a crash; deep nesting is
// refused with its own message.
#include <cstdint>
#include <cstring>

#include "../tests/business/BusinessStubs.h"
#include "datasets/RxMemDS.h"
#include "expressions/QRExprFunctions.h"
#include "expressions/qrexpr.h"
#include "expressions/uQRReportLibrary.h"
#include "platform/db/DB.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/iAppContext.h"

namespace {

class ContextSpace : public StubObjectSpace {
    QX_CLASS(ContextSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

struct Surroundings {
    TRxMemoryData Orders;
    TQREvEnvironment Env;
    IPtr<IQxList<TDataSet*>> Sets = CFxCollectionsFactory<TDataSet*>::NewList();
    String Channel;

    Surroundings() {
        CreateTopAppContext();
        RegisterReportServices(GetTopAppContext());
        Channel = AppContextGet<IQxReportChannels>(GetTopAppContext())->CreateChannel(MakeIntf<IQxObjectSpace, ContextSpace>());
        Orders.SetName(u"Orders");
        Orders.FieldDefs()->Add(u"Amount", ftInteger);
        Orders.FieldDefs()->Add(u"Name", ftWideString, 20);
        Orders.FieldDefs()->Add(u"Unit Price", ftFloat);
        Orders.FieldDefs()->Add(u"Paid", ftBoolean);
        Orders.Open();
        Orders.AppendRecord({12, String(u"Acme"), 2.5, true});
        Sets->Add(&Orders);
        Env.SetDataSetsList(Sets);
        Env.AddFunction(u"Net", u"[Amount] * 2");
        Env.AddFunction(u"Rec", u"[Rec] + 1");
        Env.Prepare();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // parsing re-reads the text at each level: keep it to what a user types into a column
    if (size > 4096) return 0;
    static Surroundings* s = new Surroundings;
    String text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    TQREvaluator ev;
    ev.SetReportChannel(s->Channel);
    ev.SetDataSetsList(s->Sets);
    ev.SetEnvironment(&s->Env);
    try {
        ev.Prepare(text);
        ev.Value();
        ev.DoAggregate();
        ev.Reset();
        ev.IsAggreg();
        ev.Value();
    } catch (const EIntfCastError&) {
        // an IF over a faulty condition asks for client settings that this host does not register
    }
    ev.EvalCondition(text);
    ev.EvalDisplay(text, u"0.00");
    return 0;
}
