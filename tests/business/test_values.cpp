/*
 * Exercises one typed value at a time: how it reads and takes on other types, compares, resets,
 * clones, saves and loads, and tells its listeners of a change. Most tests are tables whose rows
 * build a value and give the expected result as text, so a conversion rule is changed by editing a
 * row. The helpers flatten bytes, floats and whole readings into such text, and a counting
 * listener records the notices. Tests whose expected texts hold decimals pin the invariant locale
 * first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "business/uValue.h"
#include "persist/uDataTree.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "runtime/EnvPins.h"
#include "runtime/iQRLGuids.h"
#include "xmldoc/uXMLTree.h"

namespace {

// The guid row of FormsMatrix spells out this value's bytes, so the two change together: the first
// group C8AE0624 is streamed low byte first as 36,6,174,200, while the last eight bytes keep their
// written order.
const TGUID kGuid = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");

// A comma follows every byte, the last one too: {1, 2} gives "1,2," and an empty array gives "".
String Bytes(const TBytes& b) {
    String r;
    for (auto x : b) r += IntToStr(x) + u",";
    return r;
}

// Thousandths, so that a float reading compares as exact text.
String Milli(double d) { return IntToStr(static_cast<Int64>(d * 1000)); }

// Everything a value gives when read as each type, as one text.
String Readings(const IPtr<IQxValue>& v) {
    // The order of the fields is the order of the expected texts in ReadingMatrix: integer, float
    // in thousandths, boolean, string, guid, bytes, list count. A reading that gives nothing still
    // leaves its separators, as in "null||1".
    return IntToStr(v->GetAsInteger()) + u"|" + Milli(v->GetAsFloat()) + u"|" +
           (v->GetAsBoolean() ? u"T" : u"F") + u"|" + v->GetAsString() + u"|" +
           (v->GetAsGUID().IsEmpty() ? u"null" : u"guid") + u"|" + Bytes(v->GetAsBytes()) + u"|" +
           IntToStr(v->GetAsList()->GetCount());
}

// Counts the notices and keeps the code of the last one. Tests hold it through an interface
// pointer, which keeps it alive, and cast the raw pointer back to reach the counters.
class Counter : public TInterfacedObject, public IQxValueEventListener {
    QX_CLASS(Counter, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxValueEventListener)
public:
    void Receive(const IPtr<IQxValueEvent>& AEvent) override {
        ++Count;
        LastCode = AEvent->GetCode();
    }
    int Count = 0;
    Integer LastCode = 0;
};

} // namespace

TEST(TypedValues, ReadingMatrix) {
    // The expected texts use a decimal point, so the user's locale must not take part while the
    // values are read.
    UserLocalePin pin(kInvariantLocale);
    struct Case {
        const char* what;
        // A function, so that the row's value is built when the loop reaches it.
        std::function<IPtr<IQxValue>()> make;
        String expected; // int|float*1000|bool|string|guid|bytes|list count
    };
    const String packed = QRLGuid::Pack(kGuid);
    // The inner lambda copies the string, because the argument may be a temporary that is gone
    // before the loop calls the factory.
    auto text = [](const String& s) { return [s] { return NewStringValue(s); }; };
    // Floats truncate toward zero, so -2.75 reads as -2. Text is parsed separately for each type:
    // "$1F" is 31 as an integer but 0 as a float, and 4294967296, which is 2 to the 32nd, is 0 as
    // an integer but intact as a float. Of the texts here just the exact "true" reads as true; a
    // leading blank spoils it. A packed guid one character short reads as the null guid. A list of
    // 3 and "x" answers the scalar readings from its first item, and a scalar read as a list gives
    // one item.
    const Case cases[] = {
        {"integer", [] { return NewIntegerValue(-7); }, u"-7|-7000|T|-7|null||1"},
        {"zero integer", [] { return NewValue(valInteger); }, u"0|0|F|0|null||1"},
        {"float", [] { return NewFloatValue(2.75); }, u"2|2750|T|2.75|null||1"},
        {"negative float truncates", [] { return NewFloatValue(-2.75); }, u"-2|-2750|T|-2.75|null||1"},
        {"tiny float is false", [] { return NewFloatValue(0.0000004); }, u"0|0|F|4E-7|null||1"},
        {"boolean", [] { return NewBooleanValue(true); }, u"1|1000|T|True|null||1"},
        {"string number", text(u"1.5"), u"0|1500|F|1.5|null||1"},
        {"string integer", text(u"42"), u"42|42000|F|42|null||1"},
        {"string hex integer", text(u"$1F"), u"31|0|F|$1F|null||1"},
        {"string beyond 32 bits", text(u"4294967296"), u"0|4294967296000|F|4294967296|null||1"},
        {"string true", text(u"true"), u"0|0|T|true|null||1"},
        {"string true with a blank", text(u" true"), u"0|0|F| true|null||1"},
        {"string letters", text(u"abc"), u"0|0|F|abc|null||1"},
        {"string packed guid", text(packed), u"0|0|F|" + packed + u"|guid||1"},
        {"string short guid", text(packed.substr(1)), u"0|0|F|" + packed.substr(1) + u"|null||1"},
        {"binary", [] { auto v = NewValue(valBinaryData); v->SetAsBytes({1, 2}); return v; }, u"0|0|F||null|1,2,|1"},
        {"guid", [&] { return NewGUIDValue(kGuid); }, u"0|0|T|" + packed + u"|guid||1"},
        {"empty list", [] { return NewValue(valList); }, u"0|0|F||null||0"},
        {"list", [] { auto l = NewValueList(); l->Add(Integer(3)); l->Add(u"x"); return NewListValue(l); },
         u"3|3000|T|3|null||2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Readings(c.make()), c.expected) << c.what;
}

TEST(TypedValues, SettingMatrix) {
    UserLocalePin pin(kInvariantLocale);
    using Setter = std::function<void(const IPtr<IQxValue>&)>;
    // The position of a setter here is the column of its result in each row below. A setter added
    // or moved needs the same change in every row, since the rows are indexed by this array's
    // size.
    const Setter setters[] = {
        [](const IPtr<IQxValue>& v) { v->SetAsInteger(5); },
        [](const IPtr<IQxValue>& v) { v->SetAsFloat(2.9); },
        [](const IPtr<IQxValue>& v) { v->SetAsBoolean(true); },
        [](const IPtr<IQxValue>& v) { v->SetAsString(u"12"); },
        [](const IPtr<IQxValue>& v) { v->SetAsGUID(kGuid); },
        [](const IPtr<IQxValue>& v) { v->SetAsBytes({9}); },
        [](const IPtr<IQxValue>& v) { auto l = NewValueList(); l->Add(Integer(8)); v->SetAsList(l); },
        [](const IPtr<IQxValue>& v) { v->SetAsList(nullptr); },
    };
    const String packed = QRLGuid::Pack(kGuid);
    // For each type, AsString after each setter above, in that order.
    const std::pair<TQxValueType, std::vector<String>> rows[] = {
        {valInteger, {u"5", u"2", u"1", u"12", u"0", u"0", u"8", u"0"}},
        {valFloat, {u"5", u"2.9", u"1", u"12", u"0", u"0", u"8", u"0"}},
        {valBoolean, {u"True", u"True", u"True", u"False", u"False", u"False", u"True", u"False"}},
        {valString, {u"5", u"2.9", u"True", u"12", packed, u"", u"8", u""}},
        {valTextData, {u"5", u"2.9", u"True", u"12", packed, u"", u"8", u""}},
        {valGUID, {QRLGuid::Pack(TGUID()), QRLGuid::Pack(TGUID()), QRLGuid::Pack(TGUID()), QRLGuid::Pack(TGUID()),
                   packed, QRLGuid::Pack(TGUID()), QRLGuid::Pack(TGUID()), QRLGuid::Pack(TGUID())}},
        {valBinaryData, {u"", u"", u"", u"", u"", u"", u"", u""}},
        {valList, {u"5", u"2.9", u"True", u"12", packed, u"", u"8", u""}},
    };
    // Crosses every type with every setter. The column for 2.9 shows the conversions well: an
    // integer keeps 2, a float 2.9, a boolean True, and a guid falls back to the null guid. A list
    // passed to a scalar hands over its first item, here 8, and a null list gives the default.
    for (const auto& [type, expected] : rows)
        for (size_t i = 0; i < std::size(setters); ++i) {
            // A new value for each pair, so that a setter that stores nothing cannot pass on the
            // result of the one before.
            auto v = NewValue(type);
            setters[i](v);
            EXPECT_EQ(v->GetAsString(), expected[i]) << ToUtf8(ValueTypeToStr(type)) << " setter " << i;
            // The type is settled at creation; a setter converts its argument and leaves the type
            // alone.
            EXPECT_EQ(v->GetDataType(), type);
        }
    // Binary values read as empty text whatever they hold, so the matrix cannot show what a setter
    // did to the bytes. Here {9} is seen to be emptied by a string.
    auto binary = NewValue(valBinaryData);
    binary->SetAsBytes({9});
    binary->SetAsString(u"x");
    EXPECT_TRUE(binary->GetAsBytes().empty());
    auto list = NewValue(valList);
    list->SetAsInteger(5);
    // The scalar becomes one item of its own type, not a text.
    ASSERT_EQ(list->GetAsList()->GetCount(), 1);
    EXPECT_EQ(list->GetAsList()->GetItem(0)->GetDataType(), valInteger);
    // Even an empty text counts as one item, unlike an empty list value, which has none.
    EXPECT_EQ(NewValue(valTextData)->GetAsList()->GetCount(), 1);
    auto textData = NewValue(valTextData);
    textData->SetAsString(u"t");
    // Text data shares its conversions with strings in the matrix, so the type is what tells them
    // apart; wrapping in a list and cloning must both keep it.
    EXPECT_EQ(textData->GetAsList()->GetItem(0)->GetDataType(), valTextData);
    EXPECT_EQ(textData->Clone()->GetDataType(), valTextData);
    // Malformed text can also raise: this one does, while "abc" in ReadingMatrix reads as the null
    // guid.
    EXPECT_THROW(NewStringValue(u"{not a guid")->GetAsGUID(), EConvertError);
}

TEST(TypedValues, CompareDefaultAndClone) {
    struct Case {
        const char* what;
        IPtr<IQxValue> a, b;
        int sign;
    };
    auto bytes = [](TBytes b) { auto v = NewValue(valBinaryData); v->SetAsBytes(b); return v; };
    // Just the sign of a comparison is checked, so its size may differ between types.
    auto sign = [](Integer x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); };
    // The far apart integers rule out comparing by subtraction: -2147483648 minus 2147483647 wraps
    // to 1 in 32 bits and would give the wrong sign. Floats compare at six places, so a difference
    // of 0.0000003 is equal and one of 0.000002 is not. Lower case "a" sorts before "A", the
    // reverse of their character codes. A binary that is a prefix of another comes first.
    const Case cases[] = {
        {"integers far apart", NewIntegerValue(-2147483647 - 1), NewIntegerValue(2147483647), -1},
        {"integers far apart reversed", NewIntegerValue(2147483647), NewIntegerValue(-2147483647 - 1), 1},
        {"floats equal at 6 places", NewFloatValue(1.0000004), NewFloatValue(1.0000001), 0},
        {"floats", NewFloatValue(1.0), NewFloatValue(1.000002), -1},
        {"booleans", NewBooleanValue(false), NewBooleanValue(true), -1},
        {"strings case-sensitive", NewStringValue(u"a"), NewStringValue(u"A"), -1},
        {"binaries", bytes({1, 2}), bytes({1, 3}), -1},
        {"binaries reversed", bytes({1, 3}), bytes({1, 2}), 1},
        {"binary prefix", bytes({1}), bytes({1, 0}), -1},
        {"equal binaries", bytes({4}), bytes({4}), 0},
        {"guids by packed text", NewGUIDValue(TGUID()), NewGUIDValue(kGuid), -1},
        {"lists by count", NewValue(valList), NewListValue(NewValue(valInteger)->GetAsList()), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(sign(c.a->CompareWith(c.b)), c.sign) << c.what;
    EXPECT_THROW(NewIntegerValue(1)->CompareWith(nullptr), EAssertionFailed);

    // The default test is exact: 0.0000004 reads as false in ReadingMatrix, yet it is not the
    // default until it is reset.
    auto f = NewFloatValue(0.0000004);
    EXPECT_FALSE(f->HasDefaultValue());
    f->ResetToDefaultValue();
    EXPECT_TRUE(f->HasDefaultValue());
    // Walks the types by number, so they must stay contiguous from valInteger to valList.
    for (int t = valInteger; t <= valList; ++t) EXPECT_TRUE(NewValue(TQxValueType(t))->HasDefaultValue()) << t;

    auto inner = NewValueList();
    inner->Add(u"x");
    auto lv = NewListValue(inner);
    // Cloning a list value goes deep, whereas NewListValue keeps the very list it is given, so
    // later changes to that list show through the value.
    auto copy = lv->Clone();
    copy->GetAsList()->GetItem(0)->SetAsString(u"y");
    EXPECT_EQ(inner->GetItem(0)->GetAsString(), u"x"); // the clone copied the items
    EXPECT_EQ(lv->GetAsList().get(), inner.get());     // the value shares the list it was given
    EXPECT_THROW(NewValue(TQxValueType(8)), EAssertionFailed);
}

TEST(TypedValues, StreamXmlAndTreeForms) {
    UserLocalePin pin(kInvariantLocale);
    const IPtr<IQxValue> values[] = {NewIntegerValue(-300), NewFloatValue(-1.25), NewBooleanValue(true),
                                     NewStringValue(u"žltý kôň"), NewGUIDValue(kGuid)};
    // Strings are streamed as two bytes a character with no length or terminator: the eight
    // characters of the sample take 16 bytes.
    const size_t sizes[] = {4, 8, 1, 16, 16};
    for (size_t i = 0; i < std::size(values); ++i) {
        TBytesStream s;
        values[i]->SaveToStream(&s);
        EXPECT_EQ(s.Size(), static_cast<Int64>(sizes[i]));
        // Saving leaves the position at the end, so loading must start from a rewound stream.
        s.SetPosition(0);
        auto back = NewValue(values[i]->GetDataType());
        back->LoadFromStream(&s);
        EXPECT_EQ(back->CompareWith(values[i]), 0) << i;
    }
    TBytesStream ints;
    NewIntegerValue(0x01020304)->SaveToStream(&ints);
    EXPECT_EQ(Bytes(ints.Bytes()), u"4,3,2,1,");
    // An integer needs four bytes; with two the load raises instead of giving a partial number.
    TBytesStream shortStream(TBytes{1, 2});
    EXPECT_THROW(NewValue(valInteger)->LoadFromStream(&shortStream), EReadError);
    EXPECT_THROW(NewValue(valInteger)->SaveToStream(nullptr), EAssertionFailed);
    TBytesStream listStream;
    NewValue(valList)->SaveToStream(&listStream);
    EXPECT_EQ(listStream.Size(), 0);

    TQxXMLTree xml;
    xml.NewRootElement(u"V");
    // Blanks around a number in an element do not hinder loading.
    xml.SetElementText(u"  12\t");
    auto x = NewValue(valInteger);
    x->LoadFromXML(&xml);
    EXPECT_EQ(x->GetAsInteger(), 12);
    // Saving writes into the element at the cursor and replaces the text that was there.
    NewFloatValue(0.5)->SaveToXML(&xml);
    EXPECT_EQ(xml.GetElementText(), u"0.5");

    auto node = NewBinaryDataTreeNode();
    NewGUIDValue(kGuid)->SaveToTree(node);
    auto g = NewValue(valGUID);
    g->LoadFromTree(node);
    EXPECT_EQ(g->GetAsGUID(), kGuid);
    // The node's data is the bare bytes, so data set by hand loads like data saved by a value.
    node->SetAsData({7, 8});
    auto b = NewValue(valBinaryData);
    b->LoadFromTree(node);
    EXPECT_EQ(Bytes(b->GetAsBytes()), u"7,8,");
    EXPECT_THROW(b->SaveToTree(nullptr), EAssertionFailed);
}

TEST(TypedValues, ListenersAreToldOfEveryChange) {
    auto v = NewValue(valInteger);
    IPtr<IQxValueEventListener> keep = MakeIntf<IQxValueEventListener, Counter>();
    auto* counter = static_cast<Counter*>(keep.get());
    v->AddListener(keep.get());
    v->SetAsGUID(kGuid); // ignored argument, still a change notice
    EXPECT_EQ(counter->Count, 1);
    EXPECT_EQ(counter->LastCode, 1);
    v->ResetToDefaultValue();
    TBytesStream s;
    v->SaveToStream(&s);
    s.SetPosition(0);
    v->LoadFromStream(&s);
    EXPECT_EQ(counter->Count, 1); // neither resetting nor streaming notifies
    // The same listener may be registered more than once, and each registration brings its own
    // call: the count goes from 1 to 3 with one change.
    v->AddListener(keep.get());
    v->SetAsInteger(3);
    EXPECT_EQ(counter->Count, 3); // registered twice, called twice
    // One removal takes out both registrations, so the next change leaves the count at 3.
    v->RemoveListener(keep.get());
    v->SetAsInteger(4);
    EXPECT_EQ(counter->Count, 3);
    EXPECT_THROW(v->AddListener(nullptr), EAssertionFailed);

    auto weak = NewWeakRef(keep.get());
    EXPECT_EQ(Supports<IQxValueEventListener>(weak).get(), keep.get());
    EXPECT_EQ(ValueTypeToStr(valTextData), u"TextData");
    // Type names are matched without regard to case, and an unknown name, even an empty one,
    // raises.
    EXPECT_EQ(StrToValueType(u"binarydata"), valBinaryData);
    EXPECT_THROW(StrToValueType(u""), EAssertionFailed);
}

TEST(TypedValues, FormsMatrix) {
    UserLocalePin pin(kInvariantLocale);
    struct Case {
        const char* what;
        std::function<IPtr<IQxValue>()> make;
        String streamBytes; // what SaveToStream writes
        String xmlText;     // the element text SaveToXML writes ("" for a list: it writes children)
        bool xmlRoundTrip;  // loading the XML form gives an equal value
        bool treeRoundTrip; // loading the data-tree form gives an equal value
    };
    auto bin = [] { auto v = NewValue(valBinaryData); v->SetAsBytes({0xAB, 1}); return v; };
    auto list = [] { auto l = NewValueList(); l->Add(Integer(1)); l->Add(u"x"); return NewListValue(l); };
    auto text = [] { auto v = NewValue(valTextData); v->SetAsString(u"Ž"); return v; };
    const String packed = QRLGuid::Pack(kGuid);
    // Numbers are streamed low byte first: -2 is FFFFFFFE, hence 254,255,255,255, and 1.5 is 3FF8
    // followed by zeros, hence the closing 248,63. Characters follow the same order, so "Ž", 017D,
    // gives 125,1.
    const Case cases[] = {
        {"integer", [] { return NewIntegerValue(-2); }, u"254,255,255,255,", u"-2", true, true},
        {"float", [] { return NewFloatValue(1.5); }, u"0,0,0,0,0,0,248,63,", u"1.5", true, true},
        {"boolean", [] { return NewBooleanValue(true); }, u"1,", u"True", true, true},
        {"string", [] { return NewStringValue(u"a"); }, u"97,0,", u"a", true, true},
        {"text data", text, u"125,1,", u"Ž", true, true},
        {"guid", [] { return NewGUIDValue(kGuid); }, u"36,6,174,200,181,177,209,17,149,13,0,0,232,215,143,89,", packed, true, true},
        {"binary writes no text but keeps its bytes in a tree", bin, u"171,1,", u"", false, true},
        {"list streams nothing", list, u"", u"", true, true},
    };
    for (const auto& c : cases) {
        auto v = c.make();
        TBytesStream s;
        v->SaveToStream(&s);
        EXPECT_EQ(Bytes(s.Bytes()), c.streamBytes) << c.what;
        // A list writes no bytes, so there is nothing to load back; its round trips are checked
        // through XML and the tree.
        if (v->GetDataType() != valList) {
            s.SetPosition(0);
            auto back = NewValue(v->GetDataType());
            back->LoadFromStream(&s);
            EXPECT_EQ(back->CompareWith(v), 0) << c.what << " from the stream";
        }

        TQxXMLTree xml;
        xml.NewRootElement(u"V");
        v->SaveToXML(&xml);
        if (v->GetDataType() != valList) {
            EXPECT_EQ(xml.GetElementText(), c.xmlText) << c.what;
        }
        auto fromXml = NewValue(v->GetDataType());
        fromXml->LoadFromXML(&xml);
        // Compared with the flag and not just expected equal, so the binary row must fail to come
        // back: its XML holds no text.
        EXPECT_EQ(fromXml->CompareWith(v) == 0, c.xmlRoundTrip) << c.what << " from XML";

        auto node = NewBinaryDataTreeNode();
        v->SaveToTree(node);
        auto fromTree = NewValue(v->GetDataType());
        fromTree->LoadFromTree(node);
        EXPECT_EQ(fromTree->CompareWith(v) == 0, c.treeRoundTrip) << c.what << " from the tree";
    }
}

// Every listener registered when the value changed and still registered at its turn hears the change: one
// that left during the notice moved the next one into its place, which was then skipped.
TEST(TypedValues, AListenerLeavingDuringTheNoticeLetsTheOthersHearIt) {
    // Counts the notice first and then runs the hook, so the count stands even when the hook
    // removes this listener.
    class Leaving : public Counter {
    public:
        std::function<void()> Then;
        void Receive(const IPtr<IQxValueEvent>& AEvent) override {
            Counter::Receive(AEvent);
            if (Then) Then();
        }
    };
    auto v = NewValue(valInteger);
    IPtr<IQxValueEventListener> first = MakeIntf<IQxValueEventListener, Leaving>();
    IPtr<IQxValueEventListener> second = MakeIntf<IQxValueEventListener, Counter>();
    IPtr<IQxValueEventListener> late = MakeIntf<IQxValueEventListener, Counter>();
    v->AddListener(first.get());
    v->AddListener(second.get());
    // The hook captures by reference, so the listener does not own itself through its own hook. It
    // runs once: by the second change this listener is gone, and so the late one is registered a
    // single time.
    static_cast<Leaving*>(first.get())->Then = [&] {
        v->RemoveListener(first.get());
        v->AddListener(late.get()); // registered after the change: hears the next one
    };
    v->SetAsInteger(1);
    EXPECT_EQ(static_cast<Counter*>(first.get())->Count, 1);
    EXPECT_EQ(static_cast<Counter*>(second.get())->Count, 1);
    EXPECT_EQ(static_cast<Counter*>(late.get())->Count, 0);
    // The second change reaches the two that are still registered: second rises to 2 and late to
    // 1.
    v->SetAsInteger(2);
    EXPECT_EQ(static_cast<Counter*>(first.get())->Count, 1);
    EXPECT_EQ(static_cast<Counter*>(second.get())->Count, 2);
    EXPECT_EQ(static_cast<Counter*>(late.get())->Count, 1);

    // a sorted list let go by an earlier listener during the notice is neither told nor touched
    auto gone = NewValueList();
    gone->SetSorted(true);
    auto w = NewIntegerValue(5);
    // Registered before the list takes the value in, so that its turn comes first and the list is
    // already released when its own turn would come. The local pointer keeps the value alive
    // without the list.
    IPtr<IQxValueEventListener> release = MakeIntf<IQxValueEventListener, Leaving>();
    w->AddListener(release.get());
    gone->Add(w);
    static_cast<Leaving*>(release.get())->Then = [&] { gone = nullptr; };
    w->SetAsInteger(6);
    EXPECT_EQ(w->GetAsInteger(), 6);
}
