#include <gtest/gtest.h>

#include "business/iBusinessObjects.h"
#include "datasets/RxMemDS.h"
#include "expressions/QRExprElements.h"
#include "expressions/iQRReportChannels.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

class TestChannel : public TInterfacedObject, public IQxReportChannel {
    QX_CLASS(TestChannel, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxReportChannel)
public:
    TStringList Map;
    TStrings* GetClassMap() override { return &Map; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return {}; }
};

TEST(ReportChannels, LookupChannelClass) {
    TStringList map;
    map.Add(u"ORDERS.CUSTOMER=AAA");
    map.Add(u"Orders.Item=BBB");
    map.Add(u"NoValue");
    struct Case {
        const char16_t* Name;
        bool Prefix;
        const char16_t* Result;
    };
    const Case cases[] = {
        {u"orders.customer", false, u"AAA"}, {u"ORDERS.ITEM", false, u"BBB"}, {u"ORDERS.CUST", false, u""},
        {u"ORDERS.CUST", true, u"AAA"},       {u"orders.i", true, u"BBB"},       {u"NOVALUE", true, u""},
        {u"OTHER", true, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupChannelClass(&map, c.Name, c.Prefix), String(c.Result)) << c.Prefix;
    EXPECT_EQ(LookupChannelClass(nullptr, u"X", true), u"");
}

TEST(ReportChannels, ObjectPathWithoutObject) {
    auto channel = MakeIntf<IQxReportChannel, TestChannel>();
    auto* raw = static_cast<TestChannel*>(static_cast<IQxReportChannel*>(channel.get()));
    raw->Map.Add(u"ORDERS.CUSTOMER=0000000000000000000000000A");
    auto empty = [](const TQREvResult& r) { return r.Kind == resString && r.strResult.empty(); };
    EXPECT_TRUE(empty(EvaluateObjectPath(channel, u"", u"ORDERS.CUSTOMER.NAME", u"")));          // no OID
    EXPECT_TRUE(empty(EvaluateObjectPath(channel, u"", u"ORDERS.CUSTOMER.NAME", u"0000000000"))); // no OID
    EXPECT_TRUE(empty(EvaluateObjectPath(channel, u"", u"OTHER.X.NAME", u"0000000001")));          // no class
    EXPECT_TRUE(empty(EvaluateObjectPath(channel, u"", u"ORDERS.CUSTOMER.NAME", u"0000000001"))); // no space
    EXPECT_TRUE(empty(EvaluateObjectPath({}, u"", u"ORDERS.CUSTOMER.NAME", u"0000000001")));      // no channel
}

TEST(ReportChannels, MultiPointFieldOnDataset) {
    TRxMemoryData ds;
    ds.SetName(u"Orders");
    ds.FieldDefs()->Add(u"Customer", ftString, 10);
    ds.Open();
    ds.AppendRecord({String(u"")});
    ds.First();
    auto sets = CFxCollectionsFactory<TDataSet*>::NewList();
    sets->Add(&ds);
    auto value = [&](const char16_t* expr, const char16_t* set, const char16_t* field) {
        TQRFiFo q;
        q.Put(new TQREvElementMultiPointField(expr, set, field, sets, u"unregistered"));
        q.Start();
        return NextOperandValue(q);
    };
    // an empty OID gives an empty text without loading anything
    TQREvResult r = value(u"Orders.Customer.Name", u"ORDERS", u"CUSTOMER");
    EXPECT_EQ(r.Kind, resString);
    EXPECT_EQ(r.strResult, u"");
    r = value(u"Orders.Missing.Name", u"ORDERS", u"MISSING");
    EXPECT_EQ(r.Kind, resError);
    EXPECT_EQ(r.strResult, u"Pre vyhodnotenie výrazu musí byť na tlačovej zostave použitý výraz \"ORDERS.MISSING\".");
    r = value(u"Other.Customer.Name", u"OTHER", u"CUSTOMER");
    EXPECT_EQ(r.Kind, resError);
}

} // namespace
