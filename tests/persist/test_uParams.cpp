/*
 * Checks parameter lists through small value classes: their byte stream, names, comparison,
 * lookups, text forms and filling from string lists. The fixture registers the text and integer
 * classes under stream identifiers once per process, then swaps the three test classes into the
 * shared data type table before each test and puts the former ones back afterwards. Because of
 * that swap, members made by NewFromDataType, and so by the helpers Text and Int, have byte and
 * text forms that the tests can spell out. Several framework errors are compared as a pair of code
 * and message, so a changed message fails a test too.
 */
#include <mutex>

#include "PersistTestSupport.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "runtime/uQRLStringList.h"

using namespace persist_test;

namespace {

// Minimal value classes of the tests: a text and an integer.
class TTextParam : public TQxParameters {
    QX_PERSISTENT_CLASS(TTextParam, TQxParameters)
public:
    String FValue;
    TQxDataType GetDataType() override { return dtString; }
    // The size is in bytes, two for each character and no terminator: "AB" gives 4.
    Integer GetDataSize() override { return static_cast<Integer>(FValue.size() * 2); }
    String GetAsString() override { return FValue; }
    void SetAsString(const String& v) override { FValue = v; }
    void ClearData() override { FValue.clear(); }
    void GetData(void* d, Integer n) override { std::memcpy(d, FValue.data(), std::min<size_t>(n, FValue.size() * 2)); }
    // n counts bytes, so n / 2 characters are taken and an odd last byte is dropped. The old text
    // is replaced, not extended.
    void SetData(const void* d, Integer n) override {
        FValue.assign(static_cast<const Char*>(d), static_cast<const Char*>(d) + n / 2);
    }
    void ReadDataOnly(TQxReader* r) override { FValue = r->ReadString(); }
    void WriteDataOnly(TQxWriter* w) override { w->WriteString(FValue); }
};

class TIntParam : public TQxParameters {
    QX_PERSISTENT_CLASS(TIntParam, TQxParameters)
public:
    Integer FValue = 0;
    TQxDataType GetDataType() override { return dtInteger; }
    Integer GetDataSize() override { return 4; }
    Integer GetAsInteger() override { return FValue; }
    void SetAsInteger(Integer v) override { FValue = v; }
    String GetAsString() override { return IntToStr(FValue); }
    // Currency holds ten-thousandths: 42 becomes 420000, which ParamAsCurrency gives back as 42.0.
    // The cast comes before the multiplication, so the product is not formed as an Integer.
    Currency GetAsCurrency() override { return Currency(FValue) * 10000; }
    void ClearData() override { FValue = 0; }
    void GetData(void* d, Integer n) override { std::memcpy(d, &FValue, std::min(n, 4)); }
    void SetData(const void* d, Integer n) override {
        // Cleared first, because a source shorter than 4 bytes overwrites just the low bytes and
        // would leave the old high ones in place.
        FValue = 0;
        std::memcpy(&FValue, d, std::min(n, 4));
    }
    void ReadDataOnly(TQxReader* r) override { FValue = r->ReadInteger(); }
    void WriteDataOnly(TQxWriter* w) override { w->WriteInteger(FValue); }
    // Adds the value behind what the base hashes. Without it, changing i from 7 to 8 in
    // AssignCloneAndCompare would not reach the hash through this class.
    void UpdateHash(THashBobJenkins& h) override {
        TQxParameters::UpdateHash(h);
        h.Update(&FValue, 4);
    }
};

// Has neither stream methods nor a text form of its own, and SetUp gives it no stream identifier.
// The tests use it for the data type table and ShowValues.
class TBoolParam : public TQxParameters {
    QX_PERSISTENT_CLASS(TBoolParam, TQxParameters)
public:
    bool FValue = false;
    TQxDataType GetDataType() override { return dtBoolean; }
    bool GetAsBoolean() override { return FValue; }
    void SetAsBoolean(bool v) override { FValue = v; }
};

// Stream identifiers of the two classes. 990010 is 0x000F1B3A, which appears low byte first as 3A
// 1B 0F 00 in the expected bytes below; the two differ in that first byte alone.
constexpr Integer kTextID = 990010, kIntID = 990011;

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeuParams();
        static std::once_flag once;
        // SetUp runs before each test, but the registration outlives the test, so the static flag
        // limits it to the first run in the process.
        std::call_once(once, [] {
            RegisterPersistentClass(kTextID, TTextParam::StaticPersistentClass());
            RegisterPersistentClass(kIntID, TIntParam::StaticPersistentClass());
        });
        // the data-type table is shared: put the test classes in and restore it afterwards
        for (TQxDataType t : {dtString, dtInteger, dtBoolean}) fSaved.emplace_back(t, TQxParameter::DataTypeClass(t));
        // Must follow the loop that fills fSaved; the other way round, the test classes themselves
        // would be saved and TearDown would leave them in the table.
        TQxParameter::RegisterDataTypeClass(dtString, TTextParam::StaticPersistentClass());
        TQxParameter::RegisterDataTypeClass(dtInteger, TIntParam::StaticPersistentClass());
        TQxParameter::RegisterDataTypeClass(dtBoolean, TBoolParam::StaticPersistentClass());
    }
    void TearDown() override {
        for (auto& [t, c] : fSaved) TQxParameter::RegisterDataTypeClass(t, c);
    }
    // The new member belongs to the list: callers use the returned pointer but do not delete it,
    // and it must not be used after the member is deleted or replaced.
    static TQxParameter* Text(TQxParameters& l, const String& n, const String& v) {
        TQxParameter* p = l.NewFromDataType(dtString, n);
        p->SetAsString(v);
        return p;
    }
    static TQxParameter* Int(TQxParameters& l, const String& n, Integer v) {
        TQxParameter* p = l.NewFromDataType(dtInteger, n);
        p->SetAsInteger(v);
        return p;
    }
    // The classes found in the table before the swap, by data type. The test framework makes a new
    // fixture object for each test, so this starts empty.
    std::vector<std::pair<TQxDataType, TQxParameterClass>> fSaved;
};

} // namespace

TEST_F(ParamsTest, EmptyListStreamAndClassChecks) {
    TQxParameters list;
    const TBytes empty = list.SaveToBytes();
    // Read in order: integer tag 02 with class identifier 1, string tag 12 with a four-byte length
    // of zero for the name, kind 0, and 02 00 for no members.
    EXPECT_EQ(empty, (TBytes{0x02, 0x01, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}));
    Text(list, u"N", u"V");
    list.SetKind(pkOutput);
    const TBytes bytes = list.SaveToBytes();
    // The root now has kind 2 and one member. The member follows as identifier (tag 04 and four
    // bytes), name 06 01 'N', kind 0, no members, and last its own value 06 01 'V' from
    // WriteDataOnly.
    EXPECT_EQ(bytes, (TBytes{0x02, 0x01, 0x12, 0, 0, 0, 0, 0x02, 0x02, 0x01, 0x04, 0x3A, 0x1B, 0x0F, 0x00, 0x06, 0x01,
                             'N', 0x00, 0x02, 0x00, 0x06, 0x01, 'V'}));
    TQxParameters back;
    // A member present before the load; the count of 1 afterwards shows that loading replaces the
    // members instead of adding to them.
    Int(back, u"old", 1);
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Kind(), pkOutput);
    EXPECT_EQ(back.ParamAsString(u"n", u"?"), u"V");
    EXPECT_TRUE(back.IsSame(&list, ckBasic));
    // a text parameter's stream into a list: wrong class
    TTextParam t;
    t.SetAsString(u"x");
    EXPECT_EQ(QxErrorOf([&] { back.LoadFromBytes(t.SaveToBytes()); }),
              std::make_pair(Integer(1751), String(u"Nesprávny dátový stream. Očakávaná trieda: TQxParameters, "
                                                    u"načítaná trieda: TTextParam")));
    // a member of a registered class that is no parameter is refused, and nothing leaks
    TBytes bad = bytes;
    // The root takes bytes 0 to 9 and byte 10 is the tag of the member's identifier, so index 11
    // is its lowest byte. Any change to the layout before it moves this index.
    bad[11] = 0x3B; // 990011 -> the integer class reads a text as integer: invalid value
    TQxParameters other;
    EXPECT_THROW(other.LoadFromBytes(bad), EReadError);
}

TEST_F(ParamsTest, ValueSlotsOfTheBaseAreNotSupported) {
    TQxParameters list;
    // Each call is wrapped, since it has to run inside QxErrorOf, where its exception is caught
    // and turned into a pair.
    const std::function<void()> calls[] = {
        [&] { list.AsString(); },         [&] { list.AsInteger(); },        [&] { list.AsBoolean(); },
        [&] { list.AsFloat(); },          [&] { list.AsVariant(); },        [&] { list.AsBytes(); },
        [&] { list.SetAsString(u"x"); },  [&] { list.SetAsInt64(1); },      [&] { list.AsNormalizedString(); },
        [&] { list.SetAsInterface({}); }, [&] { list.AsGuid(); },           [&] { list.SetAsHex(u"00"); },
    };
    for (const auto& c : calls) EXPECT_EQ(QxErrorOf(c), std::make_pair(Integer(9), String(u"Funkcia nie je podporovaná")));
    EXPECT_EQ(list.DataType(), dtList);
    EXPECT_EQ(list.DataSize(), 0);
    TQxParameter bare;
    EXPECT_EQ(bare.DataType(), dtUnknown);
    // A plain parameter cannot be taken as a list and raises a cast error, while a list answers
    // AsList with itself.
    EXPECT_THROW(bare.AsList(), EInvalidCast);
    EXPECT_EQ(list.AsList(), &list);
}

TEST_F(ParamsTest, CreateFromDataType) {
    for (TQxDataType t : {dtUnknown, dtBCD, dtAutoInc}) {
        // The delete frees the object if the call should succeed after all, so a failing test does
        // not leak as well.
        EXPECT_EQ(QxErrorOf([&] { delete TQxParameter::CreateFromDataType(t, u"x"); }),
                  std::make_pair(Integer(1300), String(u"Nepodporovaný typ dát parametra")));
        TQxParameters l;
        // The refusal comes before anything is added, which the count of 0 confirms.
        EXPECT_EQ(QxErrorOf([&] { l.GetOrCreateParam(t, u"x"); }).first, 1300);
        EXPECT_EQ(l.Count(), 0);
    }
    // Unlike NewFromDataType, this makes a parameter that stands in no list, so the caller owns
    // it. The fixture does not replace the class for dtList, hence the TQxParameters.
    std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtList, u"L"));
    EXPECT_TRUE(p->Is<TQxParameters>());
    EXPECT_EQ(p->Name(), u"L");
    EXPECT_EQ(p->Kind(), pkUnknown);
}

// Name and caption share one string that is split at its first '='. Without a '=', both getters
// answer the whole string.
TEST_F(ParamsTest, NameAndCaption) {
    TQxParameters p;
    p.SetName(u"CODE=Two words");
    EXPECT_EQ(p.ParamNameCap(), u"CODE");
    EXPECT_EQ(p.Caption(), u"Two words");
    p.SetParamNameCap(u"X");
    EXPECT_EQ(p.Name(), u"X=Two words");
    p.SetCaption(u"Y");
    EXPECT_EQ(p.Name(), u"X=Y");
    p.SetName(u"plain");
    EXPECT_EQ(p.ParamNameCap(), u"plain");
    EXPECT_EQ(p.Caption(), u"plain");
    // The caption may hold a '=' itself: "plain" becomes "plain=c=d", and splitting at the first
    // one gives back "c=d".
    p.SetCaption(u"c=d");
    EXPECT_EQ(p.Name(), u"plain=c=d");
    EXPECT_EQ(p.Caption(), u"c=d");
    p.SetName(u"n");
    // There is no caption here, so the new name replaces the whole string and no '=' is added.
    p.SetParamNameCap(u"m");
    EXPECT_EQ(p.Name(), u"m");
}

TEST_F(ParamsTest, AssignCloneAndCompare) {
    TQxParameters a;
    a.SetName(u"A");
    a.SetKind(pkInput);
    Text(a, u"s", u"text");
    TQxParameters* sub = static_cast<TQxParameters*>(a.NewFromDataType(dtList, u"sub"));
    Int(*sub, u"i", 7);

    std::unique_ptr<TQxParameters> c(a.Clone());
    EXPECT_EQ(c->Name(), u"A");
    EXPECT_EQ(c->Kind(), pkInput);
    // Text writes name=value; for a value and puts the members of a list in parentheses, with no
    // semicolon after the closing one.
    EXPECT_EQ(c->Text(), u"s=text;sub=(i=7;)");
    EXPECT_TRUE(c->IsSame(&a, ckBasic));
    EXPECT_TRUE(a.IsSameParams(c.get()));

    // the hash follows the content
    auto hash = [](TQxParameter* p) {
        // A new hasher for each call, so that two results depend on the two parameters and not on
        // what was hashed before.
        THashBobJenkins h;
        p->UpdateHash(h);
        return h.HashAsInteger();
    };
    EXPECT_EQ(hash(c.get()), hash(&a));
    // The lookup ignores case, so "SUB" finds sub. The change reaches the copy alone: a still
    // shows i=7 further down, so Clone copied the nested list as well.
    c->ParamByName(u"SUB")->AsList()->ParamByName(u"i")->SetAsInteger(8);
    EXPECT_NE(hash(c.get()), hash(&a));
    EXPECT_FALSE(c->IsSame(&a, ckBasic));
    EXPECT_TRUE(c->IsSame(&a, ckStructure)); // values ignored
    EXPECT_FALSE(c->IsSame(nullptr, ckBasic));

    // Assign(nil) clears the value only
    TQxParameter* s = c->ParamByName(u"s");
    s->Assign(nullptr);
    EXPECT_EQ(s->AsString(), u"");
    // raw byte copy between value classes: 4 bytes of an integer into a text
    TQxParameters bytesHost;
    TQxParameter* t = Text(bytesHost, u"t", u"zz");
    // In memory the value is 41 00 42 00, low byte first. TTextParam::SetData gets 4 bytes and
    // reads two characters, "A" and "B".
    TQxParameter* i = Int(bytesHost, u"i", 0x00420041);
    t->Assign(i);
    EXPECT_EQ(t->AsString(), u"AB");
    // Assign takes the name of the source along with the value, so t is now called i.
    EXPECT_EQ(t->Name(), u"i");
    // a persistent object that is no parameter
    class TNotParam : public TQxPersistent {
        QX_CLASS(TNotParam, TQxPersistent)
    } np;
    EXPECT_EQ(QxErrorOf([&] { a.Assign(&np); }), std::make_pair(Integer(1301), String(u"Chyba v priradení parametra")));
    // assigning a member of the target's own tree keeps what it copies
    TQxParameters* inner = static_cast<TQxParameters*>(a.ParamByName(u"sub"));
    // inner is a member of a, and a's former members are gone once this returns, so the source has
    // to survive until it is copied. The pointer inner must not be used from here on.
    a.Assign(inner);
    EXPECT_EQ(a.Name(), u"sub");
    EXPECT_EQ(a.Text(), u"i=7;");
    // Self-assignment must not clear the members before copying them.
    a.Assign(&a);
    EXPECT_EQ(a.Text(), u"i=7;");
}

TEST_F(ParamsTest, CompareByNameAndOrder) {
    TQxParameters x, y;
    Int(x, u"a", 1);
    Int(x, u"b", 2);
    Int(y, u"B", 2);
    Int(y, u"a", 1);
    // ckBasic pairs members by name without case, so neither the swapped order nor "b" against "B"
    // matters.
    EXPECT_TRUE(x.IsSame(&y, ckBasic));
    EXPECT_FALSE(x.IsSame(&y, ckStructure)); // by position, names differ
    TQxParameters d1, d2;
    Int(d1, u"a", 1);
    Int(d1, u"a", 2);
    Int(d2, u"a", 2);
    Int(d2, u"a", 1);
    // Both lists hold a=1 and a=2, in opposite order. With duplicate names a different order does
    // count as a difference.
    EXPECT_FALSE(d1.IsSame(&d2, ckBasic));
    TQxParameters n1, n2;
    Int(n1, u"a", 1);
    Int(n2, u"a", 5);
    EXPECT_TRUE(n1.IsSame(&n2, ckStructure));
    EXPECT_FALSE(n1.IsSame(&n2, ckBasic));
}

TEST_F(ParamsTest, LookupsAndDefaults) {
    TQxParameters l;
    Text(l, u"RunVisual", u"A");
    Int(l, u"Count", 42);
    Text(l, u"\u010Cas", u"t");
    for (const char16_t* n : {u"runvisual", u"RUNVISUAL", u"RunVisual"}) EXPECT_TRUE(l.ParamExist(n));
    EXPECT_FALSE(l.ParamExist(u"\u010Das")); // accented capitals match only themselves
    EXPECT_EQ(l.IndexOfName(u"count"), 1);
    EXPECT_EQ(l.IndexOf(l.GetParam(1)), 1);
    EXPECT_EQ(l.IndexOf(nullptr), -1);

    // every typed lookup answers the caller's default for a missing name
    TObject obj;
    EXPECT_EQ(l.ParamAsString(u"missing", u"def"), u"def");
    EXPECT_EQ(l.ParamAsInteger(u"missing", -5), -5);
    EXPECT_EQ(l.ParamAsInt64(u"missing", 7), 7);
    EXPECT_TRUE(l.ParamAsBoolean(u"missing", true));
    EXPECT_DOUBLE_EQ(l.ParamAsFloat(u"missing", 2.5), 2.5);
    // The default is passed in ten-thousandths but the answer is a plain number: 12345 comes back
    // as 1.2345.
    EXPECT_DOUBLE_EQ(l.ParamAsCurrency(u"missing", 12345), 1.2345);
    EXPECT_DOUBLE_EQ(l.ParamAsDateTime(u"missing", 3.25), 3.25);
    TGUID g;
    g.D1 = 9;
    EXPECT_EQ(l.ParamAsGUID(u"missing", g), g);
    EXPECT_EQ(l.ParamAsVariant(u"missing", Variant(3)).AsInteger(), 3);
    EXPECT_EQ(l.ParamAsObject(u"missing", &obj), &obj);
    EXPECT_EQ(l.ParamAsInterface(u"missing", nullptr), nullptr);

    // found members answer their own value or their own error
    EXPECT_EQ(l.ParamAsString(u"COUNT", u"def"), u"42");
    EXPECT_DOUBLE_EQ(l.ParamAsCurrency(u"count", 0), 42.0);
    // The default covers a missing name, not a failed conversion: TIntParam has no Boolean form,
    // so error 9 comes through instead of true.
    EXPECT_EQ(QxErrorOf([&] { l.ParamAsBoolean(u"count", true); }).first, 9);

    // GetOrCreateParam matches name and data type
    TQxParameter* first = l.GetParam(1);
    // "Count" exists as an integer, so asking for a text of that name adds a fourth member.
    // Lookups by name still find the older one, as it comes first.
    TQxParameter* second = l.GetOrCreateParam(dtString, u"count");
    EXPECT_NE(first, second);
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.ParamByName(u"Count"), first);
    EXPECT_EQ(l.GetOrCreateParam(dtInteger, u"COUNT"), first);

    TQxParameters e;
    // An empty list answers nullptr for index 0, while an index beyond the end of a filled list
    // raises an exception.
    EXPECT_EQ(e.GetParam(0), nullptr);
    EXPECT_EQ(e.ParamByName(u"x"), nullptr);
    EXPECT_THROW(l.GetParam(10), Exception);
}

TEST_F(ParamsTest, ChangeDeleteFindAndEnumerate) {
    TQxParameters l;
    Text(l, u"a", u"1");
    Int(l, u"b", 2);
    TQxParameters v;
    Text(v, u"A", u"new");
    Text(v, u"b", u"not an integer");
    Text(v, u"c", u"ignored");
    l.ChangeValues(&v);
    // a takes both the value and the spelling "A". b keeps 2 because its type differs from the
    // text offered, and c is not added because the target has no such member.
    EXPECT_EQ(l.Text(), u"A=new;b=2;");
    EXPECT_FALSE(l.DeleteByName(u"zz"));
    EXPECT_EQ(l.Count(), 2);
    EXPECT_TRUE(l.DeleteByName(u"B"));
    EXPECT_EQ(l.Text(), u"A=new;");

    // depth first, exact names; finds inside a member do not count at the calling level
    TQxParameters r;
    TQxParameters* x = static_cast<TQxParameters*>(r.NewFromDataType(dtList, u"x"));
    TQxParameter* deep = Text(*x, u"N", u"deep");
    TQxParameter* n1 = Text(r, u"N", u"1");
    TQxParameter* n2 = Text(r, u"N", u"2");
    // For index 0 the search enters x first and finds deep. For index 1, x holds a single N and
    // fails, and its find is not counted, so n1 is number 0 and n2 number 1 at the top level.
    EXPECT_EQ(r.FindParamRecursive(u"N", 0), deep);
    EXPECT_EQ(r.FindParamRecursive(u"N", 1), n2);
    EXPECT_EQ(r.FindParamRecursive(u"n", 0), nullptr);
    EXPECT_EQ(r.FindParamRecursive(u"N", 5), nullptr);
    (void)n1;

    // the enumerator reads the count at every step
    auto en = r.GetEnumerator();
    ASSERT_TRUE(en->MoveNext());
    EXPECT_EQ(en->Current(), x);
    // Removes n2 while the enumeration stands at x. With two members left, the next step gives n1
    // and the one after it ends; n2 must not be used any more.
    r.Delete(2);
    ASSERT_TRUE(en->MoveNext());
    EXPECT_EQ(en->Current(), n1);
    EXPECT_FALSE(en->MoveNext());
    EXPECT_EQ(en->ToScriptingInstance(), en->QxHandle());
    TQxParameters empty;
    EXPECT_FALSE(empty.GetEnumerator()->MoveNext());

    // fast find ignores case; duplicate names are refused
    auto ff = l.FastFind();
    TQxParameter* found = nullptr;
    EXPECT_TRUE(ff->TryFind(u"a", found));
    EXPECT_EQ(found, l.GetParam(0));
    EXPECT_FALSE(ff->TryFind(u"b", found));
    TQxParameters dup;
    Text(dup, u"k", u"1");
    Text(dup, u"K", u"2");
    // "k" and "K" are the same key when case is ignored, so building the index fails, before any
    // search.
    EXPECT_THROW(dup.FastFind(), Exception);
}

// Values that lie inside the target's own tree: the member they are assigned to may free them on the way.
TEST_F(ParamsTest, ChangeValuesTakenFromInsideTheTarget) {
    // Builds A=(V=(A=(x=1;)Z=new;)) followed by Z=old, with values pointing at V. Assigning A
    // drops its former members, V among them, while Z=new is still to be read from V.
    TQxParameters root;
    auto* a = static_cast<TQxParameters*>(root.NewFromDataType(dtList, u"A"));
    Text(root, u"Z", u"old");
    auto* values = static_cast<TQxParameters*>(a->NewFromDataType(dtList, u"V"));
    Text(*static_cast<TQxParameters*>(values->NewFromDataType(dtList, u"A")), u"x", u"1");
    Text(*values, u"Z", u"new");
    root.ChangeValues(values); // A takes the values' A, which frees the values themselves
    EXPECT_EQ(root.Text(), u"A=(x=1;)Z=new;");
}

TEST_F(ParamsTest, TextsAndShowValues) {
    TQxParameters l;
    Text(l, u"a", u"1");
    TQxParameters* b = static_cast<TQxParameters*>(l.NewFromDataType(dtList, u"b"));
    Text(*b, u"c", u"2");
    EXPECT_EQ(l.Text(), u"a=1;b=(c=2;)");
    EXPECT_EQ(TQxParameter::Text(nullptr), u"nil");
    // TotalText breaks lines after each entry, shows a list first with an empty value, then its
    // members, indented and in parentheses.
    EXPECT_EQ(l.TotalText(), u"a=1;\r\nb=;\r\n (c=2;\r\n)");

    TQxParameters s;
    s.NewFromDataType(dtBoolean, u"B")->SetAsBoolean(true);
    EXPECT_EQ(s.ShowValues(), u"Name:  [dtLIST]  count = 1\r\n  0: Name: B [dtBoolean]  - value: True\r\n");

    TQxParameters q;
    Text(q, u"s", u"it's");
    Int(q, u"i", -3);
    EXPECT_EQ(q.GetParam(0)->GetAsSQLString(), u"'it's'");
    EXPECT_EQ(q.GetParam(1)->GetAsSQLString(), u"-3");
    EXPECT_EQ(q.GetAsSQLString(), u"");

    TQRLStringList values;
    values.Add(u"old");
    q.ValuesToList(&values);
    // The line "old" is gone: the values replace the content of the list instead of following it.
    EXPECT_EQ(values.Count(), 2);
    EXPECT_EQ(values.Strings(1), u"-3");
    EXPECT_THROW(q.ValuesToList(nullptr), EAssertionFailed);
}

// A member without a text form (a list) stops ValuesToList before the caller's list is touched.
TEST_F(ParamsTest, ValuesToListLeavesTheCallersListWhenAMemberHasNoText) {
    TQxParameters q;
    Text(q, u"s", u"1");
    // The list stands after a text member, so s has already given its value when error 9 arises.
    // An implementation that cleared or filled the target on the way would fail here.
    q.NewFromDataType(dtList, u"l");
    TQRLStringList values;
    values.Add(u"caller's line");
    EXPECT_EQ(QxErrorOf([&] { q.ValuesToList(&values); }).first, 9);
    ASSERT_EQ(values.Count(), 1);
    EXPECT_EQ(values.Strings(0), u"caller's line");
}

// Each line takes the value of the first line of its name, with names compared as the list compares them
// (without case unless the list keeps case; accents count) and split at the list's own separator.
TEST_F(ParamsTest, StringsToParamsTakesTheFirstLineOfEachName) {
    // In the separator case the names a:x and a end at '=', while values are looked up by ':'.
    // There the first line is named a with value x=1, so a:x finds nothing and a gets x=1. In the
    // accents case, unlike ParamExist, both cases of the accented letter match, so the third line
    // takes 2. A line with an empty name is skipped, and an empty first value counts as found.
    const struct {
        const char* Name;
        bool CaseSensitive;
        Char Separator;
        std::vector<const char16_t*> Lines;
        const char16_t* Text;
    } cases[] = {
        {"case ignored", false, u'=', {u"Key=1", u"kEY=2", u"other=3", u"KEY=4"}, u"Key=1;kEY=1;other=3;KEY=1;"},
        {"case kept", true, u'=', {u"Key=1", u"kEY=2", u"Key=3"}, u"Key=1;kEY=2;Key=1;"},
        {"accents count", false, u'=', {u"a=1", u"\u00E1=2", u"\u00C1=3"}, u"a=1;\u00E1=2;\u00C1=2;"},
        {"the list's separator", false, u':', {u"a:x=1", u"a=2"}, u"a:x=;a=x=1;"},
        {"empty values and names", false, u'=', {u"=0", u"b=", u"b=1", u"c==d"}, u"b=;b=;c==d;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList lines;
        lines.SetCaseSensitive(c.CaseSensitive);
        lines.SetNameValueSeparator(c.Separator);
        for (const char16_t* l : c.Lines) lines.Add(l);
        TQxParameters p;
        StringsToParams(&lines, &p);
        EXPECT_EQ(p.Text(), c.Text);
    }
}

TEST_F(ParamsTest, StructureAndStringsToParams) {
    TQxParameters a, b;
    Int(a, u"x", 1);
    Text(a, u"y", u"");
    Int(b, u"Y", 5);
    Text(b, u"x", u"");
    // The second argument true allows another order: names are then matched without case and the
    // data types must agree. With false, members are compared by position.
    EXPECT_FALSE(a.HasSameStructure(&b, false));
    EXPECT_FALSE(a.HasSameStructure(&b, true)); // y is text here, integer there
    TQxParameters c;
    Text(c, u"Y", u"q");
    Int(c, u"X", 9);
    EXPECT_TRUE(a.HasSameStructure(&c, true));
    EXPECT_FALSE(a.HasSameStructure(&c, false));

    TStringList lines;
    for (const char16_t* s : {u"k=v", u"=skip", u"noeq", u"k=second", u"e=", u"m=a=b"}) lines.Add(s);
    TQxParameters p;
    StringsToParams(&lines, &p);
    // "=skip" has no name and "noeq" no separator, so neither makes a parameter. The second k
    // repeats the first value, v, and m keeps everything behind its first '='.
    EXPECT_EQ(p.Text(), u"k=v;k=v;e=;m=a=b;");
    EXPECT_THROW(StringsToParams(nullptr, &p), EAssertionFailed);
}

TEST_F(ParamsTest, FilesHoldThePersistentStream) {
    TempDir dir;
    TQxParameters l;
    Text(l, u"N", u"V");
    l.SaveToFile(dir.File("p.bin"));
    TQxParameters back;
    back.LoadFromFile(dir.File("p.bin"));
    EXPECT_TRUE(back.IsSame(&l, ckBasic));
    // The file is the stream byte for byte, with no header or trailer around it.
    EXPECT_EQ(TQRLMemoryStream::LoadFileToBytes(dir.File("p.bin")), l.SaveToBytes());
}
