/*
 * Checks how the variant helpers build and trim variant arrays, print variants as text and parse
 * text back into variants. The array tests compare results mostly through the printed form, so a
 * fault in the printing would show up in them too. The parsing tests pin the format settings and
 * the user locale first, because decimal signs and date order come from these. Parsing is tried on
 * an empty variant, where the requested type decides, and on a filled one, where the type it
 * already holds can matter.
 */
#include <gtest/gtest.h>

#include "persist/uVariantHelpers.h"
#include "platform/LocaleGuard.h"
#include "platform/PinnedSettings.h"
#include "platform/rtl/DateUtils.h"
#include "runtime/EnvPins.h"

namespace {

TEST(CFxVariantArrays, InsertIntoArray) {
    const Variant one = CFxVariant::InsertIntoArray(Variant(), 5);
    // An empty variant counts as an array of no elements, so the insert gives one element at index
    // 0. The assertion on the type ends the test early, before the bounds of something that is no
    // array are asked for.
    ASSERT_EQ(VarType(one), varArray | varVariant);
    EXPECT_EQ(VarArrayLowBound(one, 1), 0);
    EXPECT_EQ(VarArrayHighBound(one, 1), 0);
    EXPECT_EQ(VarArrayGet(one, {0}).AsInteger(), 5);

    const Variant r = CFxVariant::InsertIntoArray(VarArrayOf({u"a", 2}), u"sender");
    EXPECT_EQ(VarArrayHighBound(r, 1), 2);
    EXPECT_EQ(CFxVariant::VariantToString(r), u"[sender,a,2]");

    // a typed array gives its elements as variants
    Variant typed = VarArrayCreate({0, 1}, varInteger);
    // Only index 1 is set. Index 0 keeps the integer default, which is why 0 stands between the
    // inserted 1 and the 7.
    VarArrayPut(typed, 7, {1});
    EXPECT_EQ(CFxVariant::VariantToString(CFxVariant::InsertIntoArray(typed, 1)), u"[1,0,7]");
}

TEST(CFxVariantArrays, DeleteFirstFromArray) {
    EXPECT_TRUE(VarIsNull(CFxVariant::DeleteFirstFromArray(5)));
    EXPECT_TRUE(VarIsNull(CFxVariant::DeleteFirstFromArray(Variant())));
    // Removing the sole element leaves an array with bounds 0 to -1, a length of -1 - 0 + 1 = 0.
    // Callers can tell this from the Null that a value which is no array gives.
    const Variant empty = CFxVariant::DeleteFirstFromArray(VarArrayOf({1}));
    ASSERT_TRUE(VarIsArray(empty));
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_EQ(CFxVariant::VariantToString(empty), u"[]");
    // nothing to delete from an empty array: a clear error, not a malformed array
    EXPECT_THROW(CFxVariant::DeleteFirstFromArray(empty), EVariantError);
    const Variant r = CFxVariant::DeleteFirstFromArray(VarArrayOf({u"s", 1, u"x"}));
    EXPECT_EQ(CFxVariant::VariantToString(r), u"[1,x]");
    // the round trip of the system-event hooks gives the caller its own elements back
    const Variant args = VarArrayOf({10, u"t"});
    // The insert makes [0,10,t] and the delete drops the 0 again.
    EXPECT_EQ(CFxVariant::VariantToString(CFxVariant::DeleteFirstFromArray(CFxVariant::InsertIntoArray(args, 0))),
              u"[10,t]");
}

TEST(CFxVariantText, VariantToString) {
    EXPECT_EQ(CFxVariant::VariantToString(VarArrayOf({1, u"a", 2})), u"[1,a,2]");
    // A Null element prints as nothing but keeps its comma, so the positions of the others stay
    // readable.
    EXPECT_EQ(CFxVariant::VariantToString(VarArrayOf({Null(), true})), u"[,True]");
    EXPECT_EQ(CFxVariant::VariantToString(Variant(42)), u"42");
    EXPECT_EQ(CFxVariant::VariantToString(Null()), u"");
}

TEST(CFxVariantText, StrToVarByDataType) {
    PinnedSettings pin(u"C");
    LocaleGuard loc("C");
    // The conversion reads the user locale, so without this pin the rows with 2.5, 2,5 and
    // 03/05/2024 would depend on the machine.
    UserLocalePin user(kInvariantLocale);
    struct Case {
        const char16_t* data;
        TQxDataType type;
        bool ok;
        TVarType vtype;
    };
    const Case cases[] = {
        {u"12", dtInteger, true, varInteger},
        {u"12", dtSmallint, true, varInteger}, // integers are stored as 32-bit
        {u"12", dtWord, true, varInteger},
        {u"x", dtInteger, false, varInteger},  // failed parse keeps the converted variant
        {u"2.5", dtFloat, true, varDouble},
        {u"2,5", dtFloat, false, varDouble},
        {u"1.25", dtCurrency, true, varCurrency},
        {u"True", dtBoolean, true, varBoolean},
        {u"maybe", dtBoolean, false, varBoolean},
        {u"03/05/2024", dtDate, true, varDate},
        {u"text", dtString, true, varUString},
        {u"memo", dtMemo, true, varUString},
        {u"12", dtUnknown, false, varEmpty},   // the variant stays empty
        {u"12", dtGuid, false, varEmpty},      // no conversion for other types
    };
    for (const Case& c : cases) {
        // Each row needs a fresh variant: a value left by the row before would lend its type to
        // the dtUnknown and dtGuid rows.
        Variant v;
        EXPECT_EQ(CFxVariant::StrToVar(c.data, v, c.type), c.ok) << ToUtf8(c.data) << " " << int(c.type);
        EXPECT_EQ(VarType(v), c.vtype) << ToUtf8(c.data) << " " << int(c.type);
    }
    Variant i;
    ASSERT_TRUE(CFxVariant::StrToVar(u"12", i, dtInteger));
    EXPECT_EQ(i.AsInteger(), 12);
    Variant c;
    ASSERT_TRUE(CFxVariant::StrToVar(u"1.25", c, dtCurrency));
    // Currency is held as an integer scaled by 10000, so 1.25 reads back as 12500.
    EXPECT_EQ(c.AsCurrency(), 12500);
    Variant d;
    ASSERT_TRUE(CFxVariant::StrToVar(u"03/05/2024", d, dtDateTime));
    EXPECT_DOUBLE_EQ(d.AsDateTime(), EncodeDate(2024, 3, 5));
    Variant s;
    ASSERT_TRUE(CFxVariant::StrToVar(u"abc", s, dtString));
    EXPECT_EQ(s.AsString(), u"abc");
}

TEST(CFxVariantText, StrToVarUsesThePerThreadSettings) {
    PinnedSettings pin(u"C"); // the process-wide settings stay "C"
    UserLocalePin user("sk_SK");
    Variant f;
    // The same text is refused under the invariant locale, so success here shows that the user
    // locale was used and not the process-wide settings.
    ASSERT_TRUE(CFxVariant::StrToVar(u"2,5", f, dtFloat));
    EXPECT_DOUBLE_EQ(f.AsDouble(), 2.5);
    Variant d;
    // Day comes first here, so 5.3.2024 is the same 5 March that 03/05/2024 gives with the month
    // first.
    ASSERT_TRUE(CFxVariant::StrToVar(u"5.3.2024", d, dtDate));
    EXPECT_DOUBLE_EQ(d.AsDateTime(), EncodeDate(2024, 3, 5));
}

TEST(CFxVariantText, StrToVarByTheVariantsOwnType) {
    PinnedSettings pin(u"C");
    UserLocalePin user(kInvariantLocale);
    Variant u(u"old");
    EXPECT_FALSE(CFxVariant::StrToVar(u"new", u, dtUnknown)); // a UTF-16 string variant is not parsed
    EXPECT_EQ(u.AsString(), u"old");
    EXPECT_TRUE(CFxVariant::StrToVar(u"new", u, dtString));
    EXPECT_EQ(u.AsString(), u"new");
    EXPECT_EQ(VarType(u), varUString);

    // Unlike the UTF-16 string above, a byte string variant does accept text without a requested
    // type, and it changes to a UTF-16 string.
    Variant b = VarFromByteString(u"old");
    EXPECT_TRUE(CFxVariant::StrToVar(u"new", b, dtUnknown));
    EXPECT_EQ(VarType(b), varUString);

    Variant i64(static_cast<Int64>(1));
    // 9000000000 is above the 32-bit limit of 4294967295, so it survives only if the 64-bit type
    // of the variant picks the parser.
    EXPECT_TRUE(CFxVariant::StrToVar(u"9000000000", i64, dtUnknown));
    EXPECT_EQ(i64.AsInt64(), 9000000000LL);
    Variant by(static_cast<Byte>(1));
    EXPECT_TRUE(CFxVariant::StrToVar(u"300", by, dtUnknown)); // stored as a 32-bit integer
    EXPECT_EQ(VarType(by), varInteger);
    EXPECT_EQ(by.AsInteger(), 300);

    Variant n = Null();
    EXPECT_FALSE(CFxVariant::StrToVar(u"1", n, dtInteger)); // Null cannot be converted: nothing raised
    EXPECT_TRUE(VarIsNull(n));
    // The same dtGuid request fails on an empty variant, which has no type to fall back on.
    Variant word(5);
    EXPECT_TRUE(CFxVariant::StrToVar(u"1", word, dtGuid)); // no conversion: parsed by its own type
    EXPECT_EQ(word.AsInteger(), 1);
    Variant arr = VarArrayOf({1});
    EXPECT_FALSE(CFxVariant::StrToVar(u"1", arr, dtInteger)); // an array does not convert
}

} // namespace
