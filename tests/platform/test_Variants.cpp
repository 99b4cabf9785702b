/*
 * Pins the behaviour of the Variant type: its type codes, conversions, comparisons, arithmetic,
 * arrays and reference-counted payloads. Tests whose results depend on separators or date order
 * create a PinnedSettings first, and one of them then changes the global FormatSettings. Two
 * fixtures make lifetimes visible: an interface class that counts its living objects, and a custom
 * variant type that counts the boxes it frees. The custom type works through a handler object,
 * which has to exist before its first value is made and outlive the last one.
 */
#include <gtest/gtest.h>

#include "PinnedSettings.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variants.h"

namespace {

TEST(Variants, TypeCodesAndRecord) {
    EXPECT_EQ(sizeof(TVarData), 24u);
    EXPECT_EQ(VarType(Variant()), varEmpty);
    EXPECT_EQ(VarType(Null()), varNull);
    EXPECT_EQ(VarType(Variant(true)), varBoolean);
    // The C++ type of the argument picks the code: the same 5 gives five different codes on these
    // lines.
    EXPECT_EQ(VarType(Variant(5)), varInteger);
    EXPECT_EQ(VarType(Variant(static_cast<Int64>(5))), varInt64);
    EXPECT_EQ(VarType(Variant(static_cast<Byte>(5))), varByte);
    EXPECT_EQ(VarType(Variant(static_cast<Word>(5))), varWord);
    EXPECT_EQ(VarType(Variant(static_cast<SmallInt>(5))), varSmallint);
    EXPECT_EQ(VarType(Variant(2.5)), varDouble);
    EXPECT_EQ(VarType(Variant(String(u"x"))), varUString);
    EXPECT_EQ(VarType(Variant(u"x")), varUString);
    // Currency is passed as an integer scaled by 10000, so 12345 stands for 1.2345.
    EXPECT_EQ(VarType(VarFromCurrency(12345)), varCurrency);
    EXPECT_EQ(VarType(VarFromDateTime(1.5)), varDate);
    EXPECT_EQ(VarType(EmptyParam), varError);
    // The cast to unsigned is needed because the literal is above the signed 32-bit range.
    EXPECT_EQ(static_cast<uint32_t>(EmptyParam.Data().VError), 0x80020004u);
    // True is stored as -1, not 1, and AsInteger gives the same -1 in a later test.
    EXPECT_EQ(Variant(true).Data().VBoolean, -1);
}

TEST(Variants, Predicates) {
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsClear(Variant()));
    // An interface variant holding a null pointer counts as clear, while Null, two lines down the
    // list, does not.
    EXPECT_TRUE(VarIsClear(Variant(IPtr<IInterface>())));
    EXPECT_FALSE(VarIsClear(Null()));
    EXPECT_TRUE(VarIsStr(Variant(u"a")));
    EXPECT_TRUE(VarIsStr(VarFromByteString(u"a")));
    EXPECT_TRUE(VarIsOrdinal(Variant(true)));
    EXPECT_TRUE(VarIsOrdinal(Variant(static_cast<UInt64>(1))));
    EXPECT_FALSE(VarIsOrdinal(Variant(1.0)));
    EXPECT_TRUE(VarIsFloat(VarFromCurrency(1)));
    // A date is not reported as a float, although currency is.
    EXPECT_FALSE(VarIsFloat(VarFromDateTime(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(1)));
    // The predicates look at the type code, not at the content, so a string of digits is not
    // numeric.
    EXPECT_FALSE(VarIsNumeric(Variant(u"1")));
    EXPECT_TRUE(VarIsArray(VarArrayOf({1, 2})));
    EXPECT_FALSE(VarIsArray(Variant(1)));
}

TEST(Variants, TypeNames) {
    EXPECT_EQ(VarTypeAsText(varInteger), u"Integer");
    EXPECT_EQ(VarTypeAsText(varUString), u"UnicodeString");
    EXPECT_EQ(VarTypeAsText(varString), u"String");
    EXPECT_EQ(VarTypeAsText(varArray | varVariant), u"Array Variant");
    EXPECT_EQ(VarTypeAsText(varNull), u"Null");
    // A code without a name is shown as a dollar sign and four hexadecimal digits.
    EXPECT_EQ(VarTypeAsText(0x0FF0), u"$0FF0");
}

TEST(Variants, NullToScalarRaisesCastErrorWithTypeNames) {
    struct Case {
        TVarType to;
        const char16_t* text;
    };
    const Case cases[] = {
        {varInteger, u"Could not convert variant of type (Null) into type (Integer)"},
        {varDouble, u"Could not convert variant of type (Null) into type (Double)"},
        {varBoolean, u"Could not convert variant of type (Null) into type (Boolean)"},
        {varUString, u"Could not convert variant of type (Null) into type (UnicodeString)"},
        {varDate, u"Could not convert variant of type (Null) into type (Date)"},
    };
    for (const Case& c : cases) {
        try {
            VarAsType(Null(), c.to);
            // Without this line a conversion that returned normally would pass unnoticed, because
            // the checks sit in the catch block.
            ADD_FAILURE() << "no error for " << c.to;
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), c.text);
            EXPECT_EQ(e.ClassName(), u"EVariantTypeCastError");
        }
    }
    EXPECT_THROW(Null().AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Null().AsString(), EVariantTypeCastError);
    EXPECT_THROW(Null().AsBoolean(), EVariantTypeCastError);
    EXPECT_EQ(VarToStr(Null()), u"");
    EXPECT_EQ(VarToStrDef(Null(), u"d"), u"d");
    // The default replaces Null only. An unassigned variant still gives an empty string.
    EXPECT_EQ(VarToStrDef(Variant(), u"d"), u"");
}

TEST(Variants, ConversionsUseFormatSettings) {
    PinnedSettings pin(u"sk-SK");
    // Sets the separator explicitly, so the expected texts below do not hang on what the locale
    // supplies.
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(VarToStr(Variant(2.5)), u"2,5");
    EXPECT_DOUBLE_EQ(Variant(u"2,5").AsDouble(), 2.5);
    // The whole text has to be a number; a readable beginning is not enough.
    EXPECT_THROW(Variant(u"2.5x").AsDouble(), EVariantTypeCastError);
    EXPECT_EQ(VarToStr(VarFromCurrency(12345)), u"1,2345");
    // The text 1,5 means 1.5 and comes back scaled: 1.5 * 10000 = 15000.
    EXPECT_EQ(Variant(u"1,5").AsCurrency(), 15000);
    FormatSettings.DecimalSeparator = u'.';
    // The same value now prints with a point, so the separator is read at each conversion and not
    // remembered from the first.
    EXPECT_EQ(VarToStr(Variant(2.5)), u"2.5");
}

TEST(Variants, ScalarConversions) {
    PinnedSettings pin(u"C");
    EXPECT_EQ(VarToStr(Variant(true)), u"True");
    EXPECT_EQ(VarToStr(Variant(false)), u"False");
    EXPECT_TRUE(Variant(u"true").AsBoolean());
    EXPECT_FALSE(Variant(u"FALSE").AsBoolean());
    // Besides the words true and false, numeric text is accepted, and a value other than zero
    // counts as true.
    EXPECT_TRUE(Variant(u"2").AsBoolean());
    EXPECT_THROW(Variant(u"yes").AsBoolean(), EVariantTypeCastError);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(u"42").AsInteger(), 42);
    EXPECT_EQ(Variant(u"-7").AsInt64(), -7);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    // Currency follows the same rounding: 25000 is 2.5 and gives 2, while -35000 is -3.5 and gives
    // -4.
    EXPECT_EQ(VarFromCurrency(25000).AsInteger(), 2);
    EXPECT_EQ(VarFromCurrency(-35000).AsInteger(), -4);
    // An unassigned variant converts to zero or to an empty string, where Null raises an error.
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant().AsString(), u"");
    EXPECT_EQ(Variant(7).AsCurrency(), 70000);
    // The largest UInt64 would print as -1 if the conversion passed through a signed Int64.
    EXPECT_EQ(VarToStr(Variant(static_cast<UInt64>(18446744073709551615ull))), u"18446744073709551615");
    EXPECT_EQ(VarToStr(VarFromDateTime(EncodeDate(2024, 3, 5))), DateTimeToStr(EncodeDate(2024, 3, 5)));
    // Under these settings the month comes first, so the text means 5 March.
    EXPECT_DOUBLE_EQ(Variant(u"03/05/2024").AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_THROW(Variant(u"abc").AsInteger(), EVariantTypeCastError);
    EXPECT_EQ(Variant(u"x").As<String>(), u"x");
    EXPECT_EQ(Variant(9).As<Int64>(), 9);
}

TEST(Variants, OverflowAndRange) {
    // The value must fit the target type: a Byte ends at 255 and a Word has no negative values.
    // Nothing is cut down to fit.
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(-1), varWord), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(1e30), varInteger), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(static_cast<Int64>(1) << 40), varInteger), EVariantOverflowError);
    // Needs no failure line after the call, since the same conversion was already required to
    // raise the error above.
    try {
        VarAsType(Variant(1e30), varInteger);
    } catch (const EVariantOverflowError& e) {
        EXPECT_EQ(e.Message(), u"Overflow while converting variant of type (Double) into type (Integer)");
    }
    // The highest value that still fits, as the counterpart to the refused 300.
    EXPECT_EQ(VarAsType(Variant(255), varByte).Data().VByte, 255);
    // The number fits a Double, but neither Currency nor, on the next line, a Single.
    EXPECT_THROW(Variant(1.0e300).AsCurrency(), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(1.0e300), varSingle), EVariantOverflowError);
    EXPECT_FLOAT_EQ(VarAsType(Variant(1.5), varSingle).Data().VSingle, 1.5f);
}

TEST(Variants, CopyAndMoveKeepOwnership) {
    Variant a(u"text");
    Variant b = a;
    // Replaces the text held by b alone; if the two variants shared it, a would change too.
    b = Variant(u"other");
    EXPECT_EQ(a.AsString(), u"text");
    Variant c = std::move(b);
    // NOLINTNEXTLINE(bugprone-use-after-move): the test checks what a move leaves behind
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(c.AsString(), u"other");
    const Variant& alias = c;
    // An assignment that cleared its target before copying would lose the text here.
    c = alias; // self-assignment keeps the value
    EXPECT_EQ(c.AsString(), u"other");
    Variant arr = VarArrayOf({1, u"x"});
    Variant arr2 = arr;
    // Writes to the copy, so the original must still hold 1 at index 0.
    VarArrayPut(arr2, 5, {0});
    EXPECT_EQ(VarArrayGet(arr, {0}).AsInteger(), 1); // arrays copy by value
}

class IMarker : public IInterface {
public:
    QX_INTERFACE_ID("{2F8C6A1E-4B7D-4E21-9C3A-5D6E7F8091A2}")
};

// Raises the caller's counter on construction and lowers it on destruction, so the counter shows
// how many objects live. The integer must outlive every object that points to it.
class TCounted : public TInterfacedObject, public IMarker {
    QX_CLASS(TCounted, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IMarker)
public:
    explicit TCounted(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TCounted() override { --*fAlive; }

private:
    int* fAlive;
};

TEST(Variants, InterfacePayloadCountsReferences) {
    // Declared outside the block so it can still be read after the variants in the block are gone.
    int alive = 0;
    {
        IPtr<IMarker> typed(new TCounted(&alive));
        Variant fromTyped(typed); // an interface of any kind is held as varUnknown
        EXPECT_EQ(VarType(fromTyped), varUnknown);
        // Takes a second reference before typed lets go. Once typed and fromTyped are cleared, i
        // alone keeps the object alive.
        IPtr<IInterface> i = Supports<IInterface>(typed);
        typed = nullptr;
        fromTyped.Clear();
        Variant v(i);
        EXPECT_EQ(VarType(v), varUnknown);
        Variant w = v;
        // From here only v and w hold the object, so the count of 1 proves that a variant keeps
        // its own reference.
        i = nullptr;
        EXPECT_EQ(alive, 1);
        EXPECT_TRUE(v == w);
        EXPECT_EQ(v.AsInterface().get(), w.AsInterface().get());
        EXPECT_THROW(v.AsInteger(), EVariantTypeCastError);
        // Dropping one of the two variants must not free the object; w releases it at the end of
        // the block.
        v.Clear();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Variants, Comparisons) {
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(1) < Variant(2.5));
    // A string compared with a number is converted to a number first, which is why "abc" raises an
    // error further down.
    EXPECT_TRUE(Variant(u"10") == Variant(10));
    EXPECT_TRUE(Variant(u"a") < Variant(u"b"));
    EXPECT_FALSE(Variant(u"a") == Variant(u"A"));
    EXPECT_TRUE(Null() == Null());
    EXPECT_FALSE(Null() == Variant(0));
    // Null equals only another Null and sorts before the other values.
    EXPECT_TRUE(Null() < Variant(0));
    // The operator treats an unassigned variant as the zero or the empty string of the other side.
    EXPECT_TRUE(Variant() == Variant(0));
    EXPECT_TRUE(Variant() == Variant(u""));
    EXPECT_TRUE(Variant(false) < Variant(true));
    // As signed 64-bit numbers both sides would be -1 and equal, so the signs have to be
    // considered before comparing.
    EXPECT_TRUE(Variant(static_cast<UInt64>(18446744073709551615ull)) > Variant(-1));
    EXPECT_TRUE(VarFromCurrency(10000) == Variant(1));
    EXPECT_THROW((void)(Variant(u"abc") == Variant(1)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) == Variant(1)), EVariantInvalidOpError);

    EXPECT_EQ(VarCompareValue(Variant(), Variant()), vrEqual);
    EXPECT_EQ(VarCompareValue(Null(), Null()), vrEqual);
    // VarCompareValue is stricter than the operator: unassigned and 0 are not equal here, although
    // == says they are.
    EXPECT_EQ(VarCompareValue(Variant(), Variant(0)), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Variant(0), Null()), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Variant(1), Variant(2)), vrLessThan);
    EXPECT_EQ(VarCompareValue(Variant(3), Variant(2)), vrGreaterThan);
    EXPECT_TRUE(VarSameValue(Variant(u"x"), Variant(u"x")));
    EXPECT_FALSE(VarSameValue(Variant(), Variant(0)));
    EXPECT_FALSE(VarSameValue(Null(), Variant()));
}

TEST(Variants, Arithmetic) {
    EXPECT_EQ(VarType(Variant(2) + Variant(3)), varInteger);
    EXPECT_EQ((Variant(2) + Variant(3)).AsInteger(), 5);
    // The sum 2147483648 is one above the Integer range, so the result widens to Int64 instead of
    // wrapping.
    const Variant big = Variant(2147483647) + Variant(1);
    EXPECT_EQ(VarType(big), varInt64);
    EXPECT_EQ(big.AsInt64(), 2147483648LL);
    EXPECT_EQ((Variant(u"ab") + Variant(u"cd")).AsString(), u"abcd");
    // Two strings are joined, but a string and a number are added: "2" and 3 give 5.
    EXPECT_EQ((Variant(u"2") + Variant(3)).AsDouble(), 5.0);
    // The slash gives a Double even for two integers, so 7 / 2 is 3.5; VarIntDiv below drops the
    // fraction and gives 3.
    EXPECT_EQ(VarType(Variant(7) / Variant(2)), varDouble);
    EXPECT_DOUBLE_EQ((Variant(7) / Variant(2)).AsDouble(), 3.5);
    EXPECT_EQ(VarIntDiv(Variant(7), Variant(2)).AsInteger(), 3);
    EXPECT_EQ((Variant(7) % Variant(3)).AsInteger(), 1);
    // the integer division by zero and the floating-point one are told apart, as the platform does
    EXPECT_THROW(VarIntDiv(Variant(1), Variant(0)), EDivByZero);
    EXPECT_THROW(Variant(1) % Variant(0), EDivByZero);
    // Repeats the check with 64-bit operands, so the wider type has to detect the zero as well.
    EXPECT_THROW(VarIntDiv(Variant(1LL << 40), Variant(0LL)), EDivByZero);
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant(1.5) / Variant(0.0), EZeroDivide);
    // Null passes through arithmetic instead of raising an error.
    EXPECT_TRUE(VarIsNull(Variant(1) + Null()));
    EXPECT_EQ((Variant(true) & Variant(false)).AsBoolean(), false);
    EXPECT_EQ(VarType(Variant(true) | Variant(false)), varBoolean);
    // On integers the operator works bit by bit: 110 and 011 share only 010, which is 2. Two
    // Booleans give a Boolean.
    EXPECT_EQ((Variant(6) & Variant(3)).AsInteger(), 2);
    EXPECT_EQ((Variant(1) << Variant(4)).AsInteger(), 16);
    EXPECT_EQ((-Variant(5)).AsInteger(), -5);
    EXPECT_EQ((!Variant(true)).AsBoolean(), false);
    // For an integer, negation flips all the bits, so 0 becomes -1.
    EXPECT_EQ((!Variant(0)).AsInteger(), -1);
    const Variant cur = VarFromCurrency(15000) * VarFromCurrency(20000); // 1.5 * 2
    EXPECT_EQ(VarType(cur), varCurrency);
    // Both factors carry the scale of 10000, so one scale must be divided out again: 15000 * 20000
    // / 10000 = 30000, or 3.0.
    EXPECT_EQ(cur.AsCurrency(), 30000);
    const Variant d = VarFromDateTime(10) + Variant(2);
    EXPECT_EQ(VarType(d), varDate);
    EXPECT_DOUBLE_EQ(d.AsDouble(), 12);
    // The difference of two dates is a number of days, not a date, while a date plus a number
    // stays a date.
    EXPECT_EQ(VarType(VarFromDateTime(10) - VarFromDateTime(4)), varDouble);
    const Variant i64max = Variant(static_cast<Int64>(INT64_MAX));
    EXPECT_EQ(VarType(i64max + Variant(1)), varDouble); // no wrap-around
    Variant acc = 1;
    acc += 2;
    acc *= 5;
    EXPECT_EQ(acc.AsInteger(), 15);
    EXPECT_THROW(Variant(IPtr<IInterface>()) + Variant(1), EVariantInvalidOpError);
}

TEST(Variants, Arrays) {
    // Bounds come in pairs of low and high, so this is one dimension with the indexes 1, 2 and 3.
    Variant a = VarArrayCreate({1, 3}, varInteger);
    EXPECT_EQ(VarType(a), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarType(VarArrayGet(a, {2})), varInteger);
    EXPECT_EQ(VarArrayGet(a, {2}).AsInteger(), 0);
    VarArrayPut(a, u"12", {2});
    EXPECT_EQ(VarType(VarArrayGet(a, {2})), varInteger); // converted to the element type
    EXPECT_EQ(VarArrayGet(a, {2}).AsInteger(), 12);
    // Indexes 0 and 4 lie just outside the bounds, and {1, 1} gives two indexes to an array with
    // one dimension.
    EXPECT_THROW(VarArrayGet(a, {0}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(a, {4}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(a, {1, 1}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(Variant(1), {0}), EVariantNotAnArrayError);
    EXPECT_THROW(VarArrayHighBound(a, 2), EVariantInvalidArgError);
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantArrayCreateError);
    EXPECT_THROW(VarToStr(a), EVariantTypeCastError);

    // Two pairs make two dimensions: 0 to 1 and 5 to 7.
    Variant m = VarArrayCreate({0, 1, 5, 7}, varVariant);
    EXPECT_EQ(VarArrayDimCount(m), 2);
    VarArrayPut(m, u"x", {1, 6});
    EXPECT_EQ(VarArrayGet(m, {1, 6}).AsString(), u"x");
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(m, {0, 6})));

    // A high bound one below the low bound makes a valid array with no elements.
    Variant empty = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);

    Variant bytes = VarArrayCreate({0, 2}, varByte);
    VarArrayPut(bytes, 200, {1});
    // The lock gives direct access to the elements. The low bound is 0, so p[1] is the element at
    // index 1, and p[2] written here is read back through VarArrayGet later.
    auto* p = static_cast<Byte*>(VarArrayLock(bytes));
    EXPECT_EQ(p[1], 200);
    p[2] = 7;
    // Resizing is refused during the lock, as it could move the elements away from under p.
    EXPECT_THROW(VarArrayRedim(bytes, 10), EVariantArrayLockedError);
    VarArrayUnlock(bytes);
    EXPECT_EQ(VarArrayGet(bytes, {2}).AsInteger(), 7);
    // The argument is the new high bound, not a count: 4 leaves five elements, the old ones kept
    // and the added ones zero.
    VarArrayRedim(bytes, 4);
    EXPECT_EQ(VarArrayHighBound(bytes, 1), 4);
    EXPECT_EQ(VarArrayGet(bytes, {1}).AsInteger(), 200);
    EXPECT_EQ(VarArrayGet(bytes, {4}).AsInteger(), 0);
    EXPECT_THROW(VarArrayPut(bytes, 256, {0}), EVariantOverflowError);

    Variant nested = VarArrayOf({VarArrayOf({1, 2}), u"s"});
    EXPECT_EQ(VarArrayGet(VarArrayGet(nested, {0}), {1}).AsInteger(), 2);
}

// A custom type that carries a shared counted box, as the scripting layer's object variants do.
struct TBox {
    // Number of variants that share the box. Make starts it at 1, Copy adds one and Clear takes
    // one away.
    int Refs;
    int Value;
};

// Handler for variants that store a TBox pointer in their record. Copying shares the box, and the
// last Clear deletes it.
class TBoxVariantType : public TCustomVariantType {
    QX_CLASS(TBoxVariantType, TCustomVariantType)
public:
    int Freed = 0;
    // Does not check the type code, so callers must know that v belongs to this type.
    static TBox* BoxOf(const TVarData& v) { return static_cast<TBox*>(v.VRecord.PRecord); }

    // Gives up one reference and deletes the box with the last one. The code is then reset to
    // varEmpty, so the record no longer points to a box it does not hold.
    void Clear(TVarData& v) override {
        TBox* b = BoxOf(v);
        if (--b->Refs == 0) {
            delete b;
            ++Freed;
        }
        v.VType = varEmpty;
    }
    // Copies the record with its pointer and then counts the new holder. Whatever dest held is
    // overwritten without being released, so it must not own anything.
    void Copy(TVarData& dest, const TVarData& source, bool) override {
        dest = source;
        ++BoxOf(dest)->Refs;
    }
    // Converts to Int64 only. Any other target raises the cast error, which is why AsString on
    // such a variant fails.
    void CastTo(TVarData& dest, const TVarData& source, TVarType varType) override {
        if (varType != varInt64) RaiseCastError();
        dest.VType = varInt64;
        dest.VInt64 = BoxOf(source)->Value;
    }
    // Accepts a Byte or another box and asks for the type it already has, so no conversion takes
    // place. Refusing everything else makes a comparison with an Integer an invalid operation.
    bool RightPromotion(const TVarData& v, TVarOp, TVarType& required) override {
        if (v.VType == varByte || v.VType == VarType()) {
            required = v.VType;
            return true;
        }
        return false;
    }
    bool LeftPromotion(const TVarData& v, TVarOp op, TVarType& required) override {
        return RightPromotion(v, op, required);
    }
    // Knows only equal and not equal. The promotion hooks let through boxes and Bytes alone, so a
    // side that is not a box is read as VByte.
    bool CompareOp(const TVarData& left, const TVarData& right, TVarOp op) override {
        if (op != opCmpEQ && op != opCmpNE) RaiseInvalidOp();
        const int a = left.VType == VarType() ? BoxOf(left)->Value : left.VByte;
        const int b = right.VType == VarType() ? BoxOf(right)->Value : right.VByte;
        // One expression serves both operators: for equal values the left part is true, so the
        // result is true for opCmpEQ and false for opCmpNE.
        return (a == b) == (op == opCmpEQ);
    }

    Variant Make(int value) {
        Variant v;
        v.Data().VRecord.PRecord = new TBox{1, value};
        // The type code is set last: if the allocation on the line above fails, v is still empty
        // and its destructor has no box to release.
        v.Data().VType = VarType();
        return v;
    }
};

TEST(Variants, CustomTypes) {
    // Constructing the handler also registers it, so the lookup below finds it without a further
    // call.
    auto handler = std::make_unique<TBoxVariantType>();
    EXPECT_GE(handler->VarType(), CFirstUserType);
    TCustomVariantType* found = nullptr;
    ASSERT_TRUE(FindCustomVariantType(handler->VarType(), found));
    EXPECT_EQ(found, handler.get());
    // The text is the class name without its leading T.
    EXPECT_EQ(VarTypeAsText(handler->VarType()), u"BoxVariantType");
    {
        // The inner block makes sure the variants are gone before the handler is reset, since they
        // are released through its Clear.
        Variant a = handler->Make(0);
        Variant b = a; // Copy hook
        EXPECT_EQ(TBoxVariantType::BoxOf(a.Data())->Refs, 2);
        EXPECT_TRUE(VarIsCustom(a));
        EXPECT_EQ(VarType(a), handler->VarType());
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(a == Variant(static_cast<Byte>(0))); // promotion of the right operand
        EXPECT_TRUE(Variant(static_cast<Byte>(0)) == a); // and of the left one
        // The value is the same 0 as before, but as an Integer it is not accepted by the promotion
        // hooks.
        EXPECT_THROW((void)(a == Variant(0)), EVariantInvalidOpError);
        EXPECT_THROW((void)(a < b), EVariantInvalidOpError);
        EXPECT_EQ(a.AsInt64(), 0);
        EXPECT_THROW(a.AsString(), EVariantTypeCastError);
        // Takes the count from 2 to 1, so nothing is freed yet; the end of the block releases a
        // and with it the box.
        b.Clear();
        EXPECT_EQ(handler->Freed, 0);
    }
    EXPECT_EQ(handler->Freed, 1);
    // a requested code that is taken is refused
    const TVarType code = handler->VarType();
    EXPECT_THROW(
        {
            struct TReq : public TCustomVariantType {
                explicit TReq(TVarType c) : TCustomVariantType(c) {}
                void Clear(TVarData&) override {}
                void Copy(TVarData& d, const TVarData& s, bool) override { d = s; }
            } req(code);
        },
        EVariantError);
    // Destroying the handler removes the registration, so its code must no longer be found.
    handler.reset();
    EXPECT_FALSE(FindCustomVariantType(code, found));
}

} // namespace
