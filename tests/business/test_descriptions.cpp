/*
 * These tests check how business keys are compared and how field and key descriptions are built.
 * Comparison goes by key type or by data type: text is converted first, and text that does not
 * convert counts as 0, so that keys keep a usable order. Number and date texts are read with the
 * thread's format settings, so tests that depend on them pin a locale first. The description tests
 * check the display formats derived from size and precision, the cutting of long texts, and lookup
 * by name or expression.
 */
#include <gtest/gtest.h>

#include <climits>

#include "business/uBusinessDescriptions.h"
#include "persist/uParams.h"
#include "persist/uParamsScalar.h"
#include "runtime/EnvPins.h"
#include "runtime/iFormatSettings.h"
#include "platform/rtl/NumText.h"

namespace {

// One comparison and its expected result; "what" names the row when it fails.
struct KeyCase {
    const char* what;
    TQxKeyDataType type;
    const char16_t* a;
    const char16_t* b;
    int sign; // expected sign of Compare(type, a, b)
};

// Reduces a comparison result to -1, 0 or 1, because the tests rely on its sign and not on its
// size.
int Sign(Integer v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

TEST(KeyComparison, ByKeyType) {
    const KeyCase cases[] = {
        {"integers", ktInteger, u"9", u"10", -1},
        {"empty integer counts as 0", ktInteger, u"", u"5", -1},
        {"unconvertible integer counts as 0", ktInteger, u"abc", u"0", 0},
        {"floats", ktFloat, u"2.5", u"10", -1},
        {"date-times as numbers", ktDateTime, u"45000.5", u"45000.25", 1},
        {"ASCII ignoring case", ktASCIIString, u"abc", u"ABD", -1},
        {"locale text ignoring case", ktString, u"čaj", u"Cukor", -1},
        {"equal locale text", ktString, u"Abc", u"aBC", 0},
        // Currency and unknown keys order instead of answering -1 for every pair.
        {"currency as amounts", ktCurrency, u"100.5", u"20", 1},
        {"equal currency", ktCurrency, u"20", u"20.0", 0},
        {"currency reversed", ktCurrency, u"20", u"100.5", -1},
        {"unknown as locale text", ktUnknown, u"b", u"a", 1},
        {"unknown equal", ktUnknown, u"a", u"A", 0},
        // "NaN" is no number: it counts as 0, as any text that does not convert, so keys stay ordered.
        {"NaN float before 1", ktFloat, u"NaN", u"1", -1},
        {"NaN float after -1", ktFloat, u"nan", u"-1", 1},
        {"NaN date-time as 0", ktDateTime, u"NaN", u"0", 0},
        {"NaN currency after -2", ktCurrency, u"-2", u"NAN", -1},
    };
    // Fixes the decimal point for "2.5" and the text order. Here "čaj" comes before "Cukor" since
    // a precedes u; under Slovak rules č would sort after c and turn the result round.
    UserLocalePin pin(kInvariantLocale);
    for (const auto& c : cases)
        EXPECT_EQ(Sign(CfxBusinessKey::Compare(c.type, c.a, c.b)), c.sign) << c.what;
}

TEST(KeyComparison, FloatsFollowTheThreadsDecimalSeparator) {
    UserLocalePin pin("sk_SK.UTF-8");
    // Without the comma as separator "2,5" would not convert and would count as 0, so the
    // comparison with 2 below would fail for a misleading reason.
    ASSERT_EQ(QRLFormatSettings::Current().DecimalSeparator, u',');
    EXPECT_LT(CfxBusinessKey::Compare(ktFloat, u"2,5", u"10"), 0);
    EXPECT_GT(CfxBusinessKey::Compare(ktFloat, u"2,5", u"2"), 0);
}

TEST(KeyComparison, EmptyNumericKeysSortLast) {
    // Plain Compare takes an empty integer as 0 and puts it before 5; this comparison puts it
    // last. Two empty keys are equal.
    EXPECT_EQ(CfxBusinessKey::CompareTakeIntoAccountKeyType(u"", u"5", ktInteger), 1);
    EXPECT_EQ(CfxBusinessKey::CompareTakeIntoAccountKeyType(u"5", u"", ktFloat), -1);
    EXPECT_EQ(CfxBusinessKey::CompareTakeIntoAccountKeyType(u"", u"", ktDateTime), 0);
    EXPECT_LT(CfxBusinessKey::CompareTakeIntoAccountKeyType(u"a", u"B", ktUnknown), 0);
    // Text keys are not covered by that rule, so the empty text still comes first.
    EXPECT_LT(CfxBusinessKey::CompareTakeIntoAccountKeyType(u"", u"5", ktString), 0);
}

TEST(KeyComparison, TypedBooleansMatchWholeTokens) {
    struct {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"ano", u"N", -1}, // true sorts first
        {u"0", u"NO", 0},   // "NO" is not true although "ANO," contains it
        {u"", u"N", 0},     // the empty text is not true
        {u"+", u"yes", 0},
        {u"FALSE", u"t", 1},
        {u"TRUE,", u"x", 0}, // a token with its separator is no token
    };
    // The result is -1 when the first text alone is true, 1 when the second alone is, and 0 when
    // both are true or both are not.
    for (const auto& c : cases)
        EXPECT_EQ(Sign(CfxBusinessKeyTyped::Compare(dtBoolean, c.a, c.b)), c.sign)
            << "'" << ToUtf8(c.a) << "' against '" << ToUtf8(c.b) << "'";
}

TEST(KeyComparison, TypedByDataTypeAndParameters) {
    // The typed comparison also puts an empty number after a filled one.
    EXPECT_EQ(CfxBusinessKeyTyped::Compare(dtInteger, u"", u"3"), 1);
    EXPECT_LT(CfxBusinessKeyTyped::Compare(dtGuid, u"A", u"b"), 0);
    // Compared as amounts. As text "30" would come before "4".
    EXPECT_GT(CfxBusinessKeyTyped::Compare(dtCurrency, u"30", u"4"), 0);
    // A missing parameter sorts before the text.
    EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(nullptr, u"x"), -1);
    auto p = std::make_unique<TQxIntegerParameter>();
    ASSERT_EQ(p->GetDataType(), dtInteger);
    p->SetAsString(u"12");
    // The parameter's own data type decides: as integers 12 is greater than 9, while as text "12"
    // would come first.
    EXPECT_GT(CfxBusinessKeyTyped::CompareParameterWithString(p.get(), u"9"), 0);
    EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(p.get(), u"12"), 0);

    const std::pair<TQxDataType, TQxKeyDataType> map[] = {
        {dtString, ktString}, {dtSmallint, ktInteger}, {dtWord, ktInteger},   {dtBCD, ktFloat},
        {dtCurrency, ktCurrency}, {dtTime, ktDateTime}, {dtBoolean, ktUnknown}, {dtGuid, ktUnknown}};
    // Several data types share one key type, so the mapping cannot be reversed exactly. Booleans
    // and GUIDs have no key type of their own and become ktUnknown.
    for (auto [dt, kt] : map) EXPECT_EQ(CfxBusinessKeyTyped::KeyDataTypeFromDataType(dt), kt) << int(dt);
    // Going back loses detail: an ASCII key becomes dtString, which maps to ktString.
    EXPECT_EQ(CfxBusinessKeyTyped::DataTypeFromKeyDataType(ktASCIIString), dtString);
    EXPECT_EQ(CfxBusinessKeyTyped::DataTypeFromKeyDataType(ktDateTime), dtDateTime);
    EXPECT_EQ(CfxBusinessKeyTyped::DataTypeFromKeyDataType(ktUnknown), dtUnknown);
}

TEST(FieldDescriptions, NumericDisplayFormats) {
    // Size less precision gives the places before the point: 10 - 2 = 8, written as seven optional
    // digits and one fixed 0.
    EXPECT_EQ(MakeNumericDisplayFormat(10, 2), u"#######0,.00");
    EXPECT_EQ(MakeNumericDisplayFormat(5, 0), u"####0,");
    // No places are left before the point (2 - 2 = 0), yet the fixed 0 stays.
    EXPECT_EQ(MakeNumericDisplayFormat(2, 2), u"0,.00");
    EXPECT_EQ(MakeNumericDisplayFormatEx(10, 2, 2, true), u"#######0,.00#######");
    // Of the four decimals two are fixed and the other two optional; 10 - 4 = 6 places remain
    // before the point. With true, as above, seven optional decimals follow the two fixed ones.
    EXPECT_EQ(MakeNumericDisplayFormatEx(10, 4, 2, false), u"#####0,.00##");
    // Two fixed decimals do not fit into a precision of 1.
    EXPECT_THROW(MakeNumericDisplayFormatEx(10, 1, 2, false), EAssertionFailed);
}

// A field's width comes from its definition; a huge one must not build a format of as many characters
// (INT_MAX asked for gigabytes). Optional digits beyond those of the largest double change nothing.
TEST(FieldDescriptions, HugeWidthsGiveBoundedFormatsThatFormatAlike) {
    // Both formats must be applied with the same separators for the results to be comparable.
    UserLocalePin pin(kInvariantLocale);
    const String bounded = MakeNumericDisplayFormat(50000000, 2);
    EXPECT_LE(bounded.size(), 1000u);
    EXPECT_EQ(bounded, MakeNumericDisplayFormat(INT_MAX, 2));
    // The bound takes away optional digits; the fixed 0 and the two decimals must remain at the
    // end.
    EXPECT_EQ(bounded.substr(bounded.size() - 5), u"0,.00");
    // Stands in for a format without a bound: the largest double has 309 digits before the point,
    // so 2000 places are more than enough.
    const String unbounded = String(2000, u'#') + u"0,.00";
    for (double v : {1.5e308, -1234567.891, 0.0})
        EXPECT_EQ(FormatFloat(bounded, v), FormatFloat(unbounded, v)) << v;
    // A negative precision counts as 0. Subtracting -1 from INT_MAX would overflow.
    EXPECT_EQ(MakeNumericDisplayFormat(INT_MAX, -1), MakeNumericDisplayFormat(INT_MAX, 0)); // no overflow
    TQxBusinessFieldDescRecord f;
    f.DataType = dtFloat;
    f.Size = INT_MAX;
    f.Precision = 2;
    f.InitDefaultDisplayFormat(QRLFormatSettings::Current());
    EXPECT_EQ(f.fDisplayFormat, String(100, u'#'));
}

TEST(FieldDescriptions, RecordsAndHelpers) {
    TQxBusinessFieldDescRecord f;
    EXPECT_EQ(f.Size, -1);
    EXPECT_EQ(f.DisplayWidth, 1);
    EXPECT_EQ(f.fDisplayFormat, u"<Default>");
    f.SetDisplayLabel(String(150, u'x'));
    // Labels are cut to 100 characters.
    EXPECT_EQ(f.fDisplayLabel.size(), 100u);
    f.DataType = dtInteger;
    f.Size = 6;
    f.InitDefaultDisplayFormat(TFormatSettings::Invariant());
    EXPECT_EQ(f.fDisplayFormat, u"#####0,");
    // The kind now outweighs size: the data type is still dtInteger with size 6, but an
    // enumeration shows a bare number.
    f.Kind = QxFieldKind(fkEnumeration);
    f.InitDefaultDisplayFormat(TFormatSettings::Invariant());
    EXPECT_EQ(f.fDisplayFormat, u"0");
    // The enumeration kind is still set, yet a date takes the short date format of the given
    // settings.
    f.DataType = dtDate;
    f.InitDefaultDisplayFormat(TFormatSettings::Invariant());
    EXPECT_EQ(f.fDisplayFormat, TFormatSettings::Invariant().ShortDateFormat);
    f.DataType = dtBlob;
    f.InitDefaultDisplayFormat(TFormatSettings::Invariant());
    // A blob has nothing to display, so the format is emptied, not left from the date before.
    EXPECT_TRUE(f.fDisplayFormat.empty());
    f.Clear();
    EXPECT_EQ(f.DataType, dtUnknown);

    // 799999 is the last base field code.
    EXPECT_TRUE(IsBaseFieldCode(799999));
    EXPECT_FALSE(IsBaseFieldCode(800000));
    EXPECT_EQ(FieldAlignmentToAlignment(faRightJustify), 1); // taRightJustify
    EXPECT_EQ(FieldAlignmentToAlignment(faCenter), 2);       // taCenter
    EXPECT_EQ(FieldAlignmentToAlignment(faDefault), 0);      // taLeftJustify
    EXPECT_EQ(FieldAlignmentToAlignment(faLeftJustify), 0);

    // A letter or underscore may start a name, and digits and $ may follow. A leading digit, a
    // line break, a letter outside ASCII or an empty name is refused.
    EXPECT_TRUE(CFxStructure::ValidateNameForSQL(u"_Name$1"));
    EXPECT_FALSE(CFxStructure::ValidateNameForSQL(u"1Name"));
    EXPECT_FALSE(CFxStructure::ValidateNameForSQL(u"Meno\nX"));
    EXPECT_FALSE(CFxStructure::ValidateNameForSQL(u"Čas"));
    EXPECT_FALSE(CFxStructure::ValidateNameForSQL(u""));
}

TEST(KeyDescriptions, RecordsAndList) {
    TQxBusinessKeyDescRecord k;
    EXPECT_EQ(k.fCheckClearKeyStructure, 2147483647);
    k.SetName(String(40, u'k'));
    // Key names are cut to 30 characters.
    EXPECT_EQ(k.fName.size(), 30u);
    k.InitializeIDKey();
    EXPECT_EQ(k.fName, u"ID");
    EXPECT_EQ(k.fDisplayName, u"Interný identifikátor");
    EXPECT_EQ(k.fSQL, u"A.ID");
    EXPECT_EQ(k.DataType, ktString);
    EXPECT_EQ(k.Flags, QxKeyFlag(kfInternal));
    k.InitializeExpressionFieldCode(7);
    EXPECT_EQ(k.fExpressionFieldCode, 7);

    TQxKeyDescriptions list;
    TQxBusinessKeyDescRecord name;
    name.SetName(u"Name");
    name.fExpression = u"Firm.Name";
    list.Add(k);
    list.Add(name);
    // Positions follow the order of adding, and the search ignores case.
    EXPECT_EQ(list.IndexOfName(u"id"), 0);
    EXPECT_EQ(list.IndexOfExpression(u"FIRM.NAME"), 1);
    EXPECT_EQ(list.IndexOfName(u"none"), -1);
    // Case is ignored beyond ASCII too: key names and expressions may carry diacritics.
    TQxBusinessKeyDescRecord number;
    number.SetName(u"Číslo");
    number.fExpression = u"Účet.Názov";
    number.Flags = QxKeyFlag(kfNoSQLFragment);
    list.Add(number);
    EXPECT_EQ(list.IndexOfName(u"číslo"), 2);
    EXPECT_EQ(list.IndexOfExpression(u"ÚČET.NÁZOV"), 2);
    // Accents still count: this name has a plain i where the stored one has í.
    EXPECT_EQ(list.IndexOfName(u"Čislo"), -1);
    // With three entries the last valid index is 2.
    EXPECT_THROW(list.GetItem(3), EListError);
    TQxKeyDescriptions copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.GetCount(), 3);
    // Assigning a null list empties the target.
    copy.Assign(static_cast<const TQxKeyDescriptions*>(nullptr));
    EXPECT_EQ(copy.GetCount(), 0);
}
