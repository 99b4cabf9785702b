/*
 * Checks how typed parameters convert, compare, hash, copy and stream their values. A test usually
 * takes a parameter from P(), stores a value through one SetAs method and reads it back through a
 * different As method, so the conversion between the two is what gets checked. Expected texts use
 * Slovak number formats, so the fixture swaps the global FormatSettings before each test and puts
 * it back afterwards. Tests with objects or interfaces run on a derived fixture that also starts
 * and stops the ARC variants. Error 9 recurs for conversions a type does not offer, 12200 for
 * values that do not fit, and 1301 for Assign from an unsuitable parameter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "ParamsTestSupport.h"
#include "PersistTestSupport.h"
#include "runtime/EnvPins.h"
#include "runtime/iQRLGuids.h"
#include "scripting/uARCVariants.h"

using namespace params_test;
using persist_test::QxErrorOf;

namespace {

// The locale pin is a member, so it is constructed before SetUp runs and destroyed after TearDown,
// and spans the whole test body.
class ParamValues : public ::testing::Test {
protected:
    void SetUp() override {
        InitParams();
        // The old settings must be saved before the next line overwrites them, because TearDown
        // restores from this copy and later tests in the process share the same global.
        fSavedFs = FormatSettings;
        FormatSettings = TFormatSettings::Create(u"sk-SK"); // the shared settings
    }
    void TearDown() override { FormatSettings = fSavedFs; }
    // The caller owns the result. Every parameter made here is named "p", which is why that name
    // appears in the expected error messages below.
    std::unique_ptr<TQxParameter> P(TQxDataType t) { return std::unique_ptr<TQxParameter>(TQxParameter::CreateFromDataType(t, u"p")); }

    UserLocalePin fPin{"sk_SK"};
    TFormatSettings fSavedFs;
};

TEST_F(ParamValues, CreateFromDataTypeClasses) {
    // Two tags share one class: dtBlob creates a TQxVarBytesParameter, and that object then
    // reports dtVarBytes, so the tag used for creation cannot be read back in this case.
    const std::pair<TQxDataType, const char16_t*> table[] = {
        {dtString, u"TQxStringParameter"},     {dtSmallint, u"TQxSmallIntParameter"},
        {dtInteger, u"TQxIntegerParameter"},   {dtWord, u"TQxWordParameter"},
        {dtBoolean, u"TQxBooleanParameter"},   {dtFloat, u"TQxFloatParameter"},
        {dtCurrency, u"TQxCurrencyParameter"}, {dtDate, u"TQxDateParameter"},
        {dtTime, u"TQxTimeParameter"},         {dtDateTime, u"TQxDateTimeParameter"},
        {dtBytes, u"TQxBytesParameter"},       {dtVarBytes, u"TQxVarBytesParameter"},
        {dtBlob, u"TQxVarBytesParameter"},     {dtMemo, u"TQxMemoParameter"},
        {dtGraphic, u"TQxGraphicParameter"},   {dtFmtMemo, u"TQxFmtMemoParameter"},
        {dtTypedBinary, u"TQxTypedBinaryParameter"}, {dtCursor, u"TQxCursorParameter"},
        {dtGuid, u"TQxGuidParameter"},         {dtList, u"TQxParameters"},
        {dtObject, u"TQxObjectParameter"},     {dtInterface, u"TQxInterfaceParameter"},
        {dtInt64, u"TQxInt64Parameter"},
    };
    for (const auto& [type, name] : table) {
        auto p = P(type);
        EXPECT_EQ(p->ClassName(), name);
        EXPECT_EQ(p->DataType(), type == dtBlob ? dtVarBytes : type);
    }
    TQxRawParameter raw;
    EXPECT_EQ(raw.DataType(), dtList);
}

TEST_F(ParamValues, StringConversions) {
    auto s = P(dtString);
    // Only a single A, in either case, counts as true. Longer words such as "ano" and the doubled
    // "AA" are false and raise nothing.
    for (const char16_t* t : {u"A", u"a"}) {
        s->SetAsString(t);
        EXPECT_TRUE(s->AsBoolean());
    }
    for (const char16_t* t : {u"ano", u"N", u"", u"AA"}) {
        s->SetAsString(t);
        EXPECT_FALSE(s->AsBoolean());
    }
    s->SetAsBoolean(false);
    EXPECT_EQ(s->AsString(), u"N");
    // A string parameter accepts any text, and a numeric read of text that is not a number gives
    // 0. The integer and float parameters differ: they raise EConvertError when such text is
    // stored.
    s->SetAsString(u"12x");
    EXPECT_EQ(s->AsInteger(), 0);
    EXPECT_EQ(s->AsInt64(), 0);
    EXPECT_EQ(s->AsFloat(), 0);
    EXPECT_EQ(s->AsCurrency(), 0);
    EXPECT_EQ(s->AsDateTime(), 0);
    s->SetAsString(u"1,5");
    EXPECT_DOUBLE_EQ(s->AsFloat(), 1.5);
    // Currency is an integer count of ten-thousandths, so 1.5 reads as 15000 and, further down,
    // 12345 is written as "1,2345".
    EXPECT_EQ(s->AsCurrency(), 15000);
    s->SetAsFloat(2.25);
    EXPECT_EQ(s->AsString(), u"2,25");
    s->SetAsCurrency(12345);
    EXPECT_EQ(s->AsString(), u"1,2345");
    s->SetAsInteger(-17);
    EXPECT_EQ(s->AsInteger(), -17);
    // The zero date is stored as empty text, and empty text reads back as zero, so the pair
    // round-trips without a formatted date.
    s->SetAsDateTime(0);
    EXPECT_EQ(s->AsString(), u"");
    EXPECT_EQ(s->AsDateTime(), 0);
    s->SetAsDateTime(45000.5);
    EXPECT_DOUBLE_EQ(s->AsDateTime(), 45000.5);
    const TGUID g{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    s->SetAsGuid(g);
    // A GUID is stored in a 26-character packed form. The usual 38-character form in braces is not
    // parsed: it reads as the empty GUID, even though the text below spells out the same value as
    // g.
    EXPECT_EQ(s->AsString().size(), 26u);
    EXPECT_EQ(s->AsGuid(), g);
    s->SetAsString(u"{11223344-5566-7788-0102-030405060708}");
    EXPECT_EQ(s->AsGuid(), TGUID{});
    s->SetAsVariant(Variant(42));
    EXPECT_EQ(s->AsString(), u"42");
    EXPECT_EQ(s->AsVariant().VType(), varUString);
    // Int64 is readable from a string parameter but not writable. The refused write leaves "42" in
    // place, which the size below confirms: two characters of two bytes each make 4.
    EXPECT_EQ(QxErrorOf([&] { s->SetAsInt64(1); }).first, 9);
    EXPECT_EQ(s->DataSize(), 4);
}

TEST_F(ParamValues, StringComparisonKinds) {
    auto a = P(dtString), b = P(dtString);
    a->SetAsString(u"Čaj");
    b->SetAsString(u"čAJ");
    // ckAnsi ignores case for accented letters too, so Č matches č, while ckBasic tells them
    // apart.
    EXPECT_TRUE(a->IsSame(b.get(), ckAnsi));
    EXPECT_FALSE(a->IsSame(b.get(), ckBasic));
}

TEST_F(ParamValues, IntegerConversions) {
    auto i = P(dtInteger);
    // A float is cut toward zero and then only its low 32 bits are kept: 4294967298 is 2^32 + 2
    // and gives 2, while 2^31 wraps to the smallest Integer. That minimum is written as a
    // subtraction because 2147483648 does not fit an int literal.
    const std::pair<double, Integer> floats[] = {{2.9, 2}, {-2.9, -2}, {4294967298.0, 2}, {2147483648.0, -2147483647 - 1}};
    for (const auto& [v, expected] : floats) {
        i->SetAsFloat(v);
        EXPECT_EQ(i->AsInteger(), expected) << v;
    }
    i->SetAsCurrency(129999); // 12.9999
    EXPECT_EQ(i->AsInteger(), 12);
    i->SetAsCurrency(-129999);
    EXPECT_EQ(i->AsInteger(), -12);
    // The fraction was lost when the value was stored, so reading it back as currency gives -12 *
    // 10000 and not the original -129999.
    EXPECT_EQ(i->AsCurrency(), -120000);
    // Wrapping has a limit: a float far outside the 64-bit range raises instead of storing some
    // low bits.
    EXPECT_THROW(i->SetAsFloat(1e300), EInvalidOp);

    // Unlike SetAsFloat, SetAsInt64 checks the range. 2147483648 is one above the largest Integer,
    // so the call raises and the 7 stored here must survive it.
    i->SetAsInteger(7);
    auto e = QxErrorOf([&] { i->SetAsInt64(2147483648LL); });
    EXPECT_EQ(e.first, 12200);
    EXPECT_EQ(e.second, u"Metóda TQxIntegerParameter.SetAsInt64:\r\nDo parametra \"p\" nie je možné zapísať hodnotu "
                        u"typu \"Int64\", ktorá obsahuje väčšiu hodnotu, ako sa vojde do typu Integer (2147483648).");
    EXPECT_EQ(i->AsInteger(), 7);
    i->SetAsInt64(-2147483648LL);
    EXPECT_EQ(i->AsInt64(), -2147483648LL);

    // Empty text is accepted as 0, but a decimal number is refused and not cut to its whole part.
    i->SetAsString(u"");
    EXPECT_EQ(i->AsInteger(), 0);
    EXPECT_THROW(i->SetAsString(u"1,5"), EConvertError);
    i->SetAsString(u"-44");
    EXPECT_EQ(i->AsString(), u"-44");
    EXPECT_EQ(i->AsVariant().VType(), varInteger);
    EXPECT_EQ(QxErrorOf([&] { (void)i->AsBoolean(); }).first, 9);
    // The small integer type still occupies four bytes, the same as a full Integer.
    EXPECT_EQ(P(dtSmallint)->DataSize(), 4);
    auto w = P(dtWord);
    w->SetAsInteger(100000); // no range is enforced
    EXPECT_EQ(w->AsInteger(), 100000);
}

TEST_F(ParamValues, FullInt64SurvivesAssignButNotTheStream) {
    auto a = P(dtInteger);
    // The cast is needed because the full 64-bit accessors are reached through the integer class
    // and not through the base pointer that P() returns.
    static_cast<TQxIntegerParameter*>(a.get())->SetAsFullInt64(1LL << 40);
    EXPECT_EQ(a->AsInt64(), 0); // never the full value
    auto b = P(dtInteger);
    b->Assign(a.get());
    auto* bi = static_cast<TQxIntegerParameter*>(b.get());
    EXPECT_TRUE(bi->IsFullInt64());
    EXPECT_EQ(bi->GetAsFullInt64(), 1LL << 40);
    TQxIntegerParameter c;
    // The wide value does not go through the serialized form, so the loaded copy is an ordinary
    // integer parameter. Assign between two integer parameters does carry it.
    c.LoadFromBytes(a->SaveToBytes());
    EXPECT_FALSE(c.IsFullInt64());
    auto s = P(dtString);
    // A plain integer can be assigned to a string parameter as raw bytes, but one holding a full
    // 64-bit value is refused.
    EXPECT_THROW(s->Assign(a.get()), EInvalidCast);
}

TEST_F(ParamValues, Int64Conversions) {
    auto i = P(dtInt64);
    i->SetAsInt64(5000000000LL);
    // Reading a value too wide for Integer raises and does not wrap. The message names the getter,
    // the parameter, the stored type and the value, so a change to any of these shows up here.
    auto e = QxErrorOf([&] { (void)i->AsInteger(); });
    EXPECT_EQ(e.first, 12200);
    EXPECT_EQ(e.second, u"Metóda TQxInt64Parameter.GetAsInteger:\r\nDáta v parametri \"p\" nie je možné čítať ako typ "
                        u"\"Integer\", dáta sú typu \"Int64\" a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer "
                        u"(5000000000).");
    EXPECT_EQ(i->AsString(), u"5000000000");
    EXPECT_EQ(i->AsVariant().VType(), varInt64);
    i->SetAsFloat(-3.99);
    EXPECT_EQ(i->AsInt64(), -3);
    i->SetAsString(u"-9000000000");
    EXPECT_EQ(i->AsInt64(), -9000000000LL);
    EXPECT_EQ(QxErrorOf([&] { (void)i->AsCurrency(); }).first, 9);
    EXPECT_EQ(QxErrorOf([&] { i->SetAsBoolean(true); }).first, 9);
}

TEST_F(ParamValues, FloatAndCurrencyRounding) {
    auto f = P(dtFloat);
    // Rounding to four decimals sends exact halves to the even neighbour: 0.00025 is 2.5
    // ten-thousandths and gives 2, 0.00005 is 0.5 and gives 0. 1.23456789 is 12345.6789 and rounds
    // up to 12346.
    const std::pair<double, Currency> halves[] = {{0.00005, 0}, {0.00025, 2}, {-0.00025, -2}, {1.23456789, 12346}};
    for (const auto& [v, c] : halves) {
        f->SetAsFloat(v);
        EXPECT_EQ(f->AsCurrency(), c) << v;
    }
    f->SetAsFloat(-7.9);
    EXPECT_EQ(f->AsInteger(), -7);
    f->SetAsFloat(1.5);
    EXPECT_EQ(f->AsString(), u"1,5");
    // The normalized text uses a point whatever the locale. Its setter also takes a comma and
    // turns unreadable text into 0, whereas SetAsString raises for malformed text.
    EXPECT_EQ(f->AsNormalizedString(), u"1.5");
    f->SetAsNormalizedString(u"2.75");
    EXPECT_DOUBLE_EQ(f->AsFloat(), 2.75);
    f->SetAsNormalizedString(u"2,5");
    EXPECT_DOUBLE_EQ(f->AsFloat(), 2.5);
    f->SetAsNormalizedString(u"nonsense");
    EXPECT_EQ(f->AsFloat(), 0);
    EXPECT_THROW(f->SetAsString(u"1.5.5"), EConvertError);
    f->SetAsString(u"");
    EXPECT_EQ(f->AsFloat(), 0);
    EXPECT_EQ(QxErrorOf([&] { (void)f->AsInt64(); }).first, 9);

    auto g = P(dtFloat);
    // In binary floating point 0.1 + 0.2 is not exactly 0.3, so the basic comparison must fail.
    // The normalized result is tied to the two normalized texts and not to a fixed answer.
    f->SetAsFloat(0.1 + 0.2);
    g->SetAsFloat(0.3);
    EXPECT_FALSE(f->IsSame(g.get(), ckBasic));
    EXPECT_TRUE(f->IsSame(g.get(), ckNormalized) == (f->AsNormalizedString() == g->AsNormalizedString()));

    auto c = P(dtCurrency);
    c->SetAsFloat(0.00025);
    EXPECT_EQ(c->AsCurrency(), 2);
    c->SetAsCurrency(-129999);
    // Conversion to Integer cuts toward zero, so -12.9999 gives -12, although conversion from
    // float to currency rounds.
    EXPECT_EQ(c->AsInteger(), -12);
    EXPECT_DOUBLE_EQ(c->AsFloat(), -12.9999);
    EXPECT_EQ(c->AsString(), u"-12,9999");
    EXPECT_EQ(c->AsNormalizedString(), u"-12.9999");
    c->SetAsString(u"3,5");
    EXPECT_EQ(c->AsCurrency(), 35000);
    c->SetAsInteger(3);
    EXPECT_EQ(c->AsCurrency(), 30000);
    c->SetAsNormalizedString(u"0.5");
    EXPECT_EQ(c->AsCurrency(), 5000);
    EXPECT_EQ(c->AsVariant().VType(), varCurrency);
    EXPECT_EQ(QxErrorOf([&] { (void)c->AsDateTime(); }).first, 9);
}

TEST_F(ParamValues, DateTimeAndBooleanAndGuid) {
    auto d = P(dtDateTime);
    EXPECT_EQ(d->AsString(), u"");
    d->SetAsFloat(45000.75);
    EXPECT_EQ(d->AsInteger(), 45000);
    EXPECT_EQ(d->AsNormalizedString(), u"45000.75");
    const String text = d->AsString();
    // A dtDate parameter keeps the time of day it is given. The text round trip is allowed an
    // error of 1e-6 days, about 0.09 seconds.
    auto d2 = P(dtDate);
    d2->SetAsString(text);
    EXPECT_NEAR(d2->AsDateTime(), 45000.75, 1e-6);
    EXPECT_THROW(d2->SetAsString(u"not a date"), EConvertError);
    EXPECT_EQ(d->AsVariant().VType(), varDate);
    EXPECT_EQ(QxErrorOf([&] { (void)d->AsCurrency(); }).first, 9);

    auto b = P(dtBoolean);
    b->SetAsString(u"a");
    EXPECT_TRUE(b->AsBoolean());
    // Lower-case input is not kept: the stored value is a boolean, and its text is the capital
    // letter.
    EXPECT_EQ(b->AsString(), u"A");
    b->SetAsVariant(Variant(false));
    EXPECT_EQ(b->AsNormalizedString(), u"N");
    EXPECT_EQ(QxErrorOf([&] { (void)b->AsInteger(); }).first, 9);

    auto g = P(dtGuid);
    // Even an unset GUID has the full 26-character text, so an empty string cannot be used to
    // detect it.
    EXPECT_EQ(g->AsString().size(), 26u);
    g->SetAsString(u"{11223344-5566-7788-0102-030405060708}");
    EXPECT_EQ(g->AsGuid(), TGUID{});
    const TGUID v{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    g->SetAsGuid(v);
    auto g2 = P(dtGuid);
    g2->SetAsVariant(g->AsVariant());
    EXPECT_EQ(g2->AsGuid(), v);
}

TEST_F(ParamValues, AssignIsAByteCopy) {
    auto i = P(dtInteger);
    // 65 is stored as the bytes 41 00 00 00, which a string reads as two UTF-16 units, "A" and a
    // zero. The expected String needs its explicit length, or it would end at the first zero.
    i->SetAsInteger(65);
    auto s = P(dtString);
    s->Assign(i.get());
    EXPECT_EQ(s->AsString(), String(u"A\0", 2));
    auto b = P(dtBoolean);
    b->SetAsBoolean(true);
    s->Assign(b.get()); // an odd byte count keeps the byte as a whole code unit
    EXPECT_EQ(s->AsString(), String(1, Char(1)));
    s->Assign(nullptr);
    EXPECT_EQ(s->AsString(), u"");
}

TEST_F(ParamValues, HashesFollowValues) {
    // Each call starts a fresh hasher, so the result depends on this one parameter and not on
    // anything hashed before.
    auto hashOf = [](TQxParameter* p) {
        THashBobJenkins h;
        p->UpdateHash(h);
        return h.HashAsInteger();
    };
    for (TQxDataType t : {dtString, dtInteger, dtInt64, dtFloat, dtCurrency, dtDateTime, dtBoolean, dtGuid, dtBytes}) {
        auto a = P(t), b = P(t);
        EXPECT_EQ(hashOf(a.get()), hashOf(b.get()));
        // The text must be readable for the type and differ from its unset value, or the hashes
        // could not be expected to differ. For dtBytes "0A" is taken as two characters and not as
        // hex.
        b->SetAsString(t == dtGuid ? QRLGuid::CreateNewPacked() : t == dtBytes ? String(u"0A") : t == dtBoolean ? String(u"A") : String(u"1"));
        EXPECT_NE(hashOf(a.get()), hashOf(b.get())) << int(t);
    }
}

TEST_F(ParamValues, MemoStreamsAndFiles) {
    persist_test::TempDir dir;
    TQxMemoParameter m;
    m.SetAsString(u"ab");
    // The stream starts longer than the memo and is positioned in its middle, which shows that
    // saving replaces the whole content: only the four UTF-16 bytes of "ab" remain.
    TQRLMemoryStream stream(TBytes(10, 0xEE));
    stream.SetPosition(7);
    m.SaveDataToStream(&stream);
    EXPECT_EQ(Hex(stream.ToBytes()), "61 00 62 00");
    TQxMemoParameter back;
    // The stream is not rewound first, because loading data reads from the beginning whatever the
    // position is.
    back.LoadDataFromStream(&stream);
    EXPECT_EQ(back.AsString(), u"ab");
    const String file = dir.File("memo.txt");
    m.SetAsString(u"Žltý");
    m.SaveDataToFile(file);
    back.LoadDataFromFile(file);
    EXPECT_EQ(back.AsString(), u"Žltý");
    EXPECT_THROW(back.LoadDataFromFile(dir.File("missing")), EFOpenError);
}

TEST_F(ParamValues, BinaryConversions) {
    auto r = P(dtVarBytes);
    r->SetAsHex(u"0AFF");
    EXPECT_EQ(r->DataSize(), 2);
    Variant v = r->AsVariant();
    EXPECT_EQ(VarArrayLowBound(v, 1), 0);
    EXPECT_EQ(VarArrayHighBound(v, 1), 1);
    EXPECT_EQ(VarArrayGet(v, {1}).AsInteger(), 255);
    EXPECT_EQ(r->AsHex(), u"0AFF");
    EXPECT_EQ(r->AsNormalizedString(), u"0AFF");
    auto copy = P(dtBytes);
    copy->SetAsVariant(v);
    EXPECT_EQ(copy->AsBytes(), (TBytes{0x0A, 0xFF}));
    // An array of variants is converted element by element. Each must fit a byte, so 256 raises
    // ERangeError.
    copy->SetAsVariant(VarArrayOf({Variant(1), Variant(2)}));
    EXPECT_EQ(copy->AsBytes(), (TBytes{1, 2}));
    EXPECT_THROW(copy->SetAsVariant(VarArrayOf({Variant(256)})), ERangeError);
    // An unassigned variant clears the bytes. The empty value is then given out as a zero-length
    // array, whose high bound is -1.
    copy->SetAsVariant(Variant());
    EXPECT_EQ(copy->DataSize(), 0);
    EXPECT_EQ(VarArrayHighBound(copy->AsVariant(), 1), -1);
    EXPECT_THROW(r->SetAsHex(u"0G"), Exception);

    r->SetAsBytes({0x8A, 0x8E, 0x41});
    EXPECT_EQ(r->AsString(), u"\u0160\u017DA"); // code page 1250, one character per byte
    r->SetAsString(u"\u010D");
    EXPECT_EQ(r->AsBytes(), (TBytes{0xE8}));

    // The raw pointer refers to the same object as r, which keeps ownership. Growing the size pads
    // with zero bytes, and shrinking cuts from the end.
    auto raw = static_cast<TQxRawParameter*>(r.get());
    raw->SetAsBytes({1, 2, 3});
    raw->SetDataSize(5);
    EXPECT_EQ(raw->AsBytes(), (TBytes{1, 2, 3, 0, 0}));
    raw->SetDataSize(1);
    EXPECT_EQ(raw->AsBytes(), (TBytes{1}));

    auto other = P(dtBytes);
    other->Assign(raw);
    EXPECT_EQ(other->AsBytes(), (TBytes{1}));
    // The two parameters have different data types, dtBytes and dtVarBytes, yet count as the same
    // here because their bytes match.
    EXPECT_TRUE(other->IsSame(raw, ckNormalized));
    EXPECT_EQ(QxErrorOf([&] { (void)raw->AsInteger(); }).first, 9);
}

// The raw class reports the data type of a list, but like the rest of the binary family its value is its bytes.
TEST_F(ParamValues, RawParametersCompareTheirBytes) {
    // The names are equal in each row, so only the bytes and the kind of comparison decide. The
    // last row shows that ckStructure ignores the bytes: {1, 2} and {3} count as the same.
    struct Case {
        TBytes A, B;
        String NameB;
        TQxCompareKind Kind;
        bool Same;
    } cases[] = {
        {{1, 2}, {1, 2}, u"p", ckBasic, true},     {{1, 2}, {3, 4, 5}, u"p", ckBasic, false},
        {{1, 2}, {1, 3}, u"p", ckBasic, false},    {{1, 2}, {1, 3}, u"p", ckAnsi, false},
        {{1, 2}, {}, u"p", ckNormalized, false},   {{}, {}, u"p", ckBasic, true},
        {{1, 2}, {3}, u"p", ckStructure, true},
    };
    for (const Case& c : cases) {
        TQxRawParameter a, b;
        a.SetName(u"p");
        b.SetName(c.NameB);
        a.SetAsBytes(c.A);
        b.SetAsBytes(c.B);
        // The comparison runs in both directions, since a result that depended on which side is
        // asked would be wrong.
        EXPECT_EQ(a.IsSame(&b, c.Kind), c.Same) << int(c.Kind) << " " << c.A.size() << " " << c.B.size();
        EXPECT_EQ(b.IsSame(&a, c.Kind), c.Same) << int(c.Kind) << " " << c.A.size() << " " << c.B.size();
    }
}

// Every member with a text of its own gives it to TotalText, the raw class among them although its data
// type is that of a list; lists and bare nodes have none.
TEST_F(ParamValues, TotalTextTakesTheTextOfEveryMemberThatHasOne) {
    TQxParameters l;
    l.New(TQxRawParameter::StaticPersistentClass(), u"R")->SetAsString(u"xy");
    auto* sub = static_cast<TQxParameters*>(l.NewFromDataType(dtList, u"L"));
    sub->NewFromDataType(dtBoolean, u"b")->SetAsBoolean(true);
    l.New(TQxParameter::StaticPersistentClass(), u"N");
    l.NewFromDataType(dtInteger, u"i")->SetAsInteger(4);
    // A member gives its name, "=", its text, ";" and a line break. Members of a nested list
    // follow in parentheses with no break after the closing one, so "N" comes directly after it.
    EXPECT_EQ(l.TotalText(), u"R=xy;\r\nL=;\r\n (b=A;\r\n)N=;\r\ni=4;\r\n");
}

TEST_F(ParamValues, BinaryDataStreams) {
    TQxBytesParameter p;
    p.SetAsBytes({7, 8});
    TQRLMemoryStream longer(TBytes(6, 1));
    // As with memos, the position is ignored: saving leaves only the two new bytes of the former
    // six, and the load below returns all three bytes although the position is 2.
    longer.SetPosition(4);
    p.SaveDataToStream(&longer);
    EXPECT_EQ(longer.ToBytes(), (TBytes{7, 8}));
    TQRLMemoryStream src(TBytes{9, 10, 11});
    src.SetPosition(2);
    p.LoadDataFromStream(&src);
    EXPECT_EQ(p.AsBytes(), (TBytes{9, 10, 11}));
}

// Carries no data. Tests need only its address, for comparison by reference, and its class name,
// which an object parameter returns as its text.
class Probe : public TObject {
    QX_CLASS(Probe, TObject)
};

// Teardown reverses setup: the ARC variants start after the base fixture and stop before it.
// Parameters local to a test body are destroyed before TearDown, so none still holds such a
// variant at that point.
class ObjectParams : public ParamValues {
protected:
    void SetUp() override {
        ParamValues::SetUp();
        InitializeARCVariants();
    }
    void TearDown() override {
        FinalizeARCVariants();
        ParamValues::TearDown();
    }
};

TEST_F(ObjectParams, ObjectParameter) {
    auto o = P(dtObject);
    EXPECT_EQ(o->AsObject(), nullptr);
    EXPECT_EQ(o->AsString(), u"");
    {
        Probe probe;
        o->SetAsObject(&probe);
        EXPECT_EQ(o->AsVariant().VType(), VarARCType());
        EXPECT_EQ(o->AsObject(), &probe);
        EXPECT_EQ(o->AsString(), u"Probe");
        auto o2 = P(dtObject);
        o2->SetKind(pkInput);
        // Assign copies the kind along with the object, so the pkInput set just before is
        // overwritten by the source's pkUnknown.
        o2->Assign(o.get());
        EXPECT_EQ(o2->AsObject(), &probe);
        EXPECT_EQ(o2->Kind(), pkUnknown);
        EXPECT_TRUE(o->IsSame(o2.get(), ckBasic));
        o2->Assign(nullptr);
        EXPECT_EQ(o2->AsObject(), nullptr);
        EXPECT_FALSE(o->IsSame(o2.get(), ckBasic));
        // The probe lives on the stack and ends with this block while o lives on, so o must drop
        // its pointer here or it would dangle.
        o->ClearData(); // expropriated: the parameter never frees the object
    }
    auto s = P(dtString);
    EXPECT_EQ(QxErrorOf([&] { o->Assign(s.get()); }).first, 1301);
    EXPECT_EQ(QxErrorOf([&] { o->WriteDataOnly(nullptr); }).first, 9);
    EXPECT_EQ(QxErrorOf([&] { o->GetData(nullptr, 0); }).first, 9);
    EXPECT_EQ(QxErrorOf([&] { (void)o->AsInteger(); }).first, 9);
}

// Object parameters compare what they hold: objects by reference (no object and a nil object alike), values
// stored through AsVariant by their value; values that do not compare are not the same. Hashing never raises.
TEST_F(ObjectParams, ObjectParametersCompareWhatTheyHold) {
    Probe x, y;
    // Each row holds two actions that fill a parameter, so untouched, object and variant contents
    // can share one table. The lambdas capture by value because they run after the helper that
    // made them has returned.
    const std::function<void(TQxParameter*)> none = [](TQxParameter*) {};
    auto object = [](TObject* o) { return std::function<void(TQxParameter*)>([o](TQxParameter* p) { p->SetAsObject(o); }); };
    auto value = [](const Variant& v) { return std::function<void(TQxParameter*)>([v](TQxParameter* p) { p->SetAsVariant(v); }); };
    const struct {
        std::function<void(TQxParameter*)> A, B;
        bool Same;
    } cases[] = {
        {object(&x), object(&x), true},
        {object(&x), object(&y), false},
        {none, object(nullptr), true},
        {none, object(&x), false},
        {value(Variant(String(u"abc"))), value(Variant(String(u"abc"))), true},
        {value(Variant(String(u"abc"))), value(Variant(String(u"xyz"))), false},
        {object(&x), value(Variant(String(u"abc"))), false},
        {none, value(Variant(String(u"abc"))), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto a = P(dtObject), b = P(dtObject);
        cases[i].A(a.get());
        cases[i].B(b.get());
        for (TQxCompareKind k : {ckBasic, ckStructure}) {
            // Preset to the wrong answer, so if the first IsSame call raises, the comparison below
            // fails too and does not pass on a leftover value.
            bool same = !cases[i].Same;
            EXPECT_NO_THROW(same = a->IsSame(b.get(), k)) << i;
            EXPECT_EQ(same, cases[i].Same) << i;
            EXPECT_NO_THROW(same = b->IsSame(a.get(), k)) << i;
            EXPECT_EQ(same, cases[i].Same) << i;
        }
        // the same ones hash alike, whatever they hold
        THashBobJenkins ha, hb;
        EXPECT_NO_THROW(a->UpdateHash(ha)) << i;
        EXPECT_NO_THROW(b->UpdateHash(hb)) << i;
        // Only one direction is required: parameters that compare the same must hash alike, while
        // different ones may still collide.
        if (cases[i].Same) EXPECT_EQ(ha.HashAsInteger(), hb.HashAsInteger()) << i;
        a->ClearData();
        b->ClearData();
    }
}

TEST_F(ObjectParams, InterfaceParameter) {
    auto i = P(dtInterface);
    EXPECT_EQ(i->AsInterface().get(), nullptr);
    IPtr<IInterface> ref(new TInterfacedObject());
    i->SetAsInterface(ref);
    // An interface parameter has no text even when it holds something, unlike an object parameter,
    // which gives the class name.
    EXPECT_EQ(i->AsString(), u"");
    auto j = P(dtInterface);
    j->Assign(i.get());
    // Assign shares the reference and does not clone the object, so both parameters return the
    // same pointer and compare as the same.
    EXPECT_EQ(j->AsInterface().get(), ref.get());
    EXPECT_TRUE(i->IsSame(j.get(), ckStructure));
    j->ClearData();
    EXPECT_FALSE(i->IsSame(j.get(), ckBasic));
    auto s = P(dtString);
    EXPECT_EQ(QxErrorOf([&] { i->Assign(s.get()); }).first, 1301);
    // The temporary parameter lives until the end of the full expression, so the pointer is valid
    // throughout Assign. Object and interface parameters do not accept each other's contents here.
    EXPECT_EQ(QxErrorOf([&] { j->Assign(P(dtObject).get()); }).first, 1301);
    EXPECT_EQ(QxErrorOf([&] { i->SetData(nullptr, 0); }).first, 9);
}

} // namespace
