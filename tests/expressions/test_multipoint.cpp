/*
 * Checks how a dotted name such as Orders.Customer.Name gets its value. The channel's class map
 * leads the first two parts to a class, the object space loads the object of that class with the
 * given OID, and the rest of the path is read from it into a typed result. TestChannel and
 * PathFixture supply this chain, and the tests break or vary one link at a time. Objects that
 * cannot be reached give an empty text, while a missing dataset or field and an unsupported data
 * type give an error result.
 */
#include <gtest/gtest.h>

#include "business/iBusinessObjects.h"
#include "datasets/RxMemDS.h"
#include "expressions/QRExprElements.h"
#include "expressions/iQRReportChannels.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLGuids.h"

#include <mutex>
#include "expressions/PathObjects.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// A channel reduced to its class map and object space. Space is null until a test sets it, which
// is how the case without a space is reached.
class TestChannel : public TInterfacedObject, public IQxReportChannel {
    QX_CLASS(TestChannel, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxReportChannel)
public:
    TStringList Map;
    IPtr<IQxObjectSpace> Space;
    // Hands out the address of the member, so the list is valid only as long as the channel lives.
    TStrings* GetClassMap() override { return &Map; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return Space; }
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
    // A null map is allowed and answers like a map without a match.
    EXPECT_EQ(LookupChannelClass(nullptr, u"X", true), u"");
}

TEST(ReportChannels, ObjectPathWithoutObject) {
    auto channel = MakeIntf<IQxReportChannel, TestChannel>();
    auto* raw = static_cast<TestChannel*>(static_cast<IQxReportChannel*>(channel.get()));
    // Space stays null, so no case here can load an object. The fourth one has a map entry and a
    // usable OID and gets as far as the missing space.
    raw->Map.Add(u"ORDERS.CUSTOMER=0000000000000000000000000A");
    // The kind is compared too, because an error result can also carry an empty text.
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
    // Evaluates a single multi-point element through a queue. The queue frees what is put into it,
    // so the new needs no delete here.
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
    // The dataset is found but the field is not, and the message names the pair in upper case as
    // it was passed, not the whole expression.
    r = value(u"Orders.Missing.Name", u"ORDERS", u"MISSING");
    EXPECT_EQ(r.Kind, resError);
    EXPECT_EQ(r.strResult, u"Pre vyhodnotenie výrazu musí byť na tlačovej zostave použitý výraz \"ORDERS.MISSING\".");
    r = value(u"Other.Customer.Name", u"OTHER", u"CUSTOMER");
    EXPECT_EQ(r.Kind, resError);
}

const TGUID kFirm = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");

// A complete chain of channel, space and object that evaluates successfully as built. The
// interface pointers keep the three alive, and the accessors cast back to the concrete classes so
// that a test can change one link before calling Eval.
struct PathFixture {
    IPtr<IQxReportChannel> Channel = MakeIntf<IQxReportChannel, TestChannel>();
    IPtr<IQxObjectSpace> SpaceIntf = MakeIntf<IQxObjectSpace, PathObjectSpace>();
    IPtr<IQxBusinessObject> ObjectIntf = MakeIntf<IQxBusinessObject, PathObject>(u"0000000001");
    TestChannel& Chan() { return *static_cast<TestChannel*>(Channel.get()); }
    PathObjectSpace& Space() { return *static_cast<PathObjectSpace*>(SpaceIntf.get()); }
    PathObject& Object() { return *static_cast<PathObject*>(ObjectIntf.get()); }
    PathFixture() {
        // Each case builds its own fixture, but the parameter classes are to be initialized once
        // per process.
        static std::once_flag once;
        std::call_once(once, [] {
            InitializeuParams();
            InitializeuParamsStream();
        });
        Chan().Map.Add(String(u"ORDERS.CUSTOMER=") + QRLGuid::Pack(kFirm));
        Chan().Space = SpaceIntf;
        Space().Object = ObjectIntf;
        Object().Path = u"NAME";
    }
    // By default the path can be followed to its end: the map entry ORDERS.CUSTOMER matches the
    // first two parts despite the letter case, and NAME is left for the object to answer. The
    // format passed here shapes date results.
    TQREvResult Eval(const String& AOID = u"0000000001", const String& AExpr = u"Orders.Customer.NAME") {
        return EvaluateObjectPath(Channel, u"yyyy-mm-dd", AExpr, AOID);
    }
};

TEST(ObjectPath, ValuesByDataType) {
    struct Case {
        int Line;
        TQxDataType Type;
        std::function<void(TQxParameter*)> Fill;
        TQREvResultType Kind;
        const char16_t* Text;
        Int64 Int;
        double Dbl;
        bool Bool;
    };
    // Dates come back as text. Day 0 counts as no date and gives an empty text, while day 45000,
    // counted from 30 December 1899, gives 2023-03-15.
    const Case cases[] = {
        {__LINE__, dtString, [](TQxParameter* p) { p->SetAsString(u"Acme"); }, resString, u"Acme", 0, 0, false},
        {__LINE__, dtInteger, [](TQxParameter* p) { p->SetAsInteger(-5); }, resInt, u"", -5, 0, false},
        {__LINE__, dtInt64, [](TQxParameter* p) { p->SetAsInt64(8000000000LL); }, resInt, u"", 8000000000LL, 0, false},
        {__LINE__, dtBoolean, [](TQxParameter* p) { p->SetAsBoolean(true); }, resBool, u"", 0, 0, true},
        {__LINE__, dtFloat, [](TQxParameter* p) { p->SetAsFloat(2.5); }, resDouble, u"", 0, 2.5, false},
        // the parameter list has no BCD class: the value comes as a float
        {__LINE__, dtBCD, [](TQxParameter* p) { p->SetAsFloat(12.25); }, resDouble, u"", 0, 12.25, false},
        {__LINE__, dtDate, [](TQxParameter* p) { p->SetAsDateTime(0); }, resString, u"", 0, 0, false},
        {__LINE__, dtDate, [](TQxParameter* p) { p->SetAsDateTime(45000); }, resString, u"2023-03-15", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // A new fixture for each case, so LastClass and LastOID below can only come from this
        // evaluation.
        PathFixture fx;
        fx.Object().Type = c.Type;
        fx.Object().Fill = c.Fill;
        TQREvResult r = fx.Eval();
        ASSERT_EQ(r.Kind, c.Kind) << std::string(r.strResult.begin(), r.strResult.end());
        // Compared for every kind, so a number or Boolean result must leave the text empty.
        EXPECT_EQ(r.strResult, String(c.Text));
        if (c.Kind == resInt) {
            EXPECT_EQ(r.intResult, c.Int);
        } else if (c.Kind == resDouble) {
            EXPECT_EQ(r.dblResult, c.Dbl);
        } else if (c.Kind == resBool) {
            EXPECT_EQ(r.booResult, c.Bool);
        }
        EXPECT_EQ(fx.Space().LastClass, kFirm);
        EXPECT_EQ(fx.Space().LastOID, u"0000000001");
    }
}

TEST(ObjectPath, UnreachableObjectsGiveEmptyText) {
    auto empty = [](const TQREvResult& r) { return r.Kind == resString && r.strResult.empty(); };
    {
        PathFixture fx;
        EXPECT_TRUE(empty(fx.Eval(u"FAILFAILFA")));     // a load that raises is swallowed
        EXPECT_TRUE(empty(fx.Eval(u"MISSINGMIS")));  // nothing loaded
        EXPECT_TRUE(empty(fx.Eval(u"0000000001", u"Orders.Customer"))); // no path
        // The load that raised and the one that found nothing count as well, and the expression
        // without a path still loads its object before it turns out that there is nothing to read.
        EXPECT_EQ(fx.Space().Loads, 3);
        // The object can still be loaded, but in an invalid state it is treated like one that was
        // not found.
        fx.Object().State = QxState(osInvalid);
        EXPECT_TRUE(empty(fx.Eval()));
    }
    {
        PathFixture fx;
        fx.Chan().Map.Clear();
        fx.Chan().Map.Add(String(u"ORDERS.CUSTOMER=") + QRLGuid::Pack(TGUID{}));
        EXPECT_TRUE(empty(fx.Eval()));
        EXPECT_EQ(fx.Space().Loads, 0); // a null class loads nothing
    }
    // not types a path reads, whether the parameter list has a class for them or not
    for (TQxDataType type : {dtList, dtAutoInc, dtUnknown}) {
        SCOPED_TRACE(static_cast<int>(type));
        PathFixture fx;
        fx.Object().Type = type;
        // Writes nothing, so the result depends on the data type alone.
        fx.Object().Fill = [](TQxParameter*) {};
        TQREvResult r = fx.Eval();
        EXPECT_EQ(r.Kind, resError);
        EXPECT_EQ(r.strResult, u"");
    }
}

} // namespace
