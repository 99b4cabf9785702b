/*
 * Exercises the number, text, list, dialog and key-simulation helpers of uCoreUtils. Tests that
 * depend on number formatting share a fixture that pins a Slovak locale and writes expected texts
 * with "_" in place of the thousand separator. The key tests install a recording script through a
 * process-wide hook and compare its events with an expected sequence.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/StringList.h"
#include "runtime/EnvPins.h"
#include "runtime/uCoreUtils.h"

namespace {

// Slovak settings: "," decimal separator and a blank-like thousand separator.
class CoreUtilsSk : public ::testing::Test {
protected:
    // Must stay declared before fs: members are initialized in declaration order, so the locale is
    // already pinned when fs takes its settings.
    UserLocalePin fPin{"sk_SK"};
    TFormatSettings fs = QRLFormatSettings::New();
    String T(const String& s) { // "_" stands for the locale's thousand separator
        String r = s;
        for (Char& c : r)
            if (c == u'_') c = fs.ThousandSeparator;
        return r;
    }
};

TEST_F(CoreUtilsSk, LocaleIsPinned) {
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_NE(fs.ThousandSeparator, 0);
}

TEST_F(CoreUtilsSk, RemoveThousandSeparators) {
    EXPECT_EQ(RemoveThousandSeparators(T(u"1_234_567,89")), u"1234567,89");
    EXPECT_EQ(RemoveThousandSeparators(u""), u"");
    EXPECT_EQ(RemoveThousandSeparators(u"12.5"), u"12.5");
}

TEST_F(CoreUtilsSk, GroupThousandsTable) {
    // Groups are counted back from the end of the integer part, which a comma, a point or an
    // exponent ends. So "123456" gets no leading separator and "-123" gets none after its sign.
    struct Case {
        const char16_t* In;
        const char16_t* Out;
    } cases[] = {
        {u"123", u"123"},
        {u"1234", u"1_234"},
        {u"+1000,5", u"+1_000,5"},
        {u"-1234567.891", u"-1_234_567.891"},
        {u"12345E3", u"12_345E3"},
        {u"123456", u"123_456"},
        {u"-123", u"-123"},
        {u"1234,5678", u"1_234,5678"}, // the fraction is never grouped
        {u"", u""},
        {u"-", u"-"},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupThousands(c.In, true), T(c.Out)) << ToUtf8(c.In);
    for (const Case& c : cases) EXPECT_EQ(GroupThousands(c.In, false), c.In) << ToUtf8(c.In);
}

TEST_F(CoreUtilsSk, GroupAfterRemoveRoundTrips) {
    const String grouped = T(u"-9_876_543,21");
    EXPECT_EQ(GroupThousands(RemoveThousandSeparators(grouped), true), grouped);
}

TEST_F(CoreUtilsSk, FormatFloatGrouped) {
    EXPECT_EQ(FormatFloatGrouped(1234567.891, 15, 2), T(u"1_234_567,89"));
    EXPECT_EQ(FormatFloatGrouped(-0.5, 15, 1), u"-0,5");
}

TEST_F(CoreUtilsSk, TextToFloatChecked) {
    // The start value shows that a failed conversion leaves the result untouched.
    double v = -1;
    EXPECT_FALSE(TextToFloatChecked(u"12a", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(TextToFloatChecked(u"1,5", v, u','));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_TRUE(TextToFloatChecked(u"2,25", v)); // the thread's separator by default
    EXPECT_DOUBLE_EQ(v, 2.25);
    EXPECT_TRUE(TextToFloatChecked(u"-1.5E2", v, u'.'));
    EXPECT_DOUBLE_EQ(v, -150);
    EXPECT_FALSE(TextToFloatChecked(u"1.5", v, u','));     // "." is not in the set
    EXPECT_FALSE(TextToFloatChecked(T(u"1_000"), v, u',')); // neither are separators
    EXPECT_FALSE(TextToFloatChecked(u" 1", v, u','));
    EXPECT_FALSE(TextToFloatChecked(u"", v, u','));
    EXPECT_FALSE(TextToFloatChecked(u"1,,5", v, u','));
    // An exponent beyond the range of a double is a failure, not an infinity.
    EXPECT_FALSE(TextToFloatChecked(u"1E999999", v, u','));
    // the whole text is converted, however long
    EXPECT_TRUE(TextToFloatChecked(String(127, u'0') + u"1", v, u','));
    EXPECT_EQ(v, 1);
    // 1 followed by 130 zeros, scaled by E-130, is 1 again; dropping part of the digits or the
    // exponent would give another value.
    EXPECT_TRUE(TextToFloatChecked(u"1" + String(130, u'0') + u"E-130", v, u','));
    EXPECT_DOUBLE_EQ(v, 1);
    EXPECT_TRUE(TextToFloatChecked(u"0," + String(130, u'0') + u"5", v, u','));
    EXPECT_GT(v, 0);
}

TEST(CoreUtils, SmallNumberAndTextTests) {
    EXPECT_TRUE(StrIsNumeric(u""));
    EXPECT_TRUE(StrIsNumeric(u"0123"));
    EXPECT_FALSE(StrIsNumeric(u"-1"));
    EXPECT_EQ(PowerOfTwo(0), 1);
    // A negative exponent gives 1, while 32 and 33 act like 0 and 1. Plain wrapping to five bits
    // would turn -5 into 27, so negatives need their own case.
    EXPECT_EQ(PowerOfTwo(-5), 1);
    EXPECT_EQ(PowerOfTwo(3), 8);
    EXPECT_EQ(PowerOfTwo(30), 1 << 30);
    EXPECT_EQ(PowerOfTwo(32), 1);
    EXPECT_EQ(PowerOfTwo(33), 2);

    EXPECT_TRUE(TextEquals(u"Abc", u"aBC"));
    EXPECT_FALSE(TextEquals(u"Čaj", u"čaj")); // only a-z fold
    EXPECT_FALSE(TextEquals(u"ab", u"abc"));

    // Accepted are names ending in "_ID" and the whole name "ObjId", both in any letter case; a
    // bare "ID" or a longer name such as "XOBJID" is not enough.
    for (const char16_t* yes : {u"PARTNER_ID", u"x_id", u"_ID", u"ObjId", u"objid", u"A_Id"})
        EXPECT_TRUE(IsIDFieldName(yes)) << ToUtf8(yes);
    for (const char16_t* no : {u"ID", u"OBJ_ID2", u"IDENT", u"", u"_I", u"XOBJID", u"A-ID"})
        EXPECT_FALSE(IsIDFieldName(no)) << ToUtf8(no);

    EXPECT_EQ(RemoveQuotedSections(u"a\"bc\"d"), u"ad");
    EXPECT_EQ(RemoveQuotedSections(u"a\"b\"c\"d\"e"), u"ace");
    EXPECT_EQ(RemoveQuotedSections(u"a\"unclosed"), u"a");
    EXPECT_EQ(RemoveQuotedSections(u"\"\""), u"");

    EXPECT_EQ(BoolToYesNo(true), u"Áno");
    EXPECT_EQ(BoolToYesNo(false), u"Nie");
}

TEST(CoreUtils, FillStringsWithIndexes) {
    TStringList a, b;
    a.Add(u"old");
    b.Add(u"old");
    FillStringsWithIndexes({u"x", u"y", u"z"}, &a, &b);
    ASSERT_EQ(a.Count(), 3);
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(a.Strings(2), u"z");
    EXPECT_EQ(b.Strings(0), u"0");
    EXPECT_EQ(b.Strings(2), u"2");
    // A null list is skipped, and the old three entries of b are replaced, not extended.
    FillStringsWithIndexes({u"only"}, nullptr, &b);
    EXPECT_EQ(b.Count(), 1);
}

// The runtime reaches dialogs only through the registered services.
TEST(CoreUtils, DialogsWithoutServicesRaise) {
    RegisterDialogServices(nullptr);
    EXPECT_THROW(ShowMsgBox(u"c", u"t", QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 2, 0, nullptr, false, 0),
                 EInvalidOperation);
    EXPECT_THROW(ShowSimpleMsg(u"t", nullptr), EInvalidOperation);
}

// Keeps the script installed for the scope of one test. The destructor body runs before the script
// member is destroyed, so the hook never points to a dead object.
struct KeyScript {
    TInteractionScript script;
    KeyScript() { SetInteractionScript(&script); }
    ~KeyScript() { SetInteractionScript(nullptr); }
};

TEST(CoreUtils, SimulateKeyOrderOfModifiers) {
    KeyScript k;
    // Modifiers go down in a fixed order, whatever the order of bits in the mask, and come up in
    // reverse around the key. The extended flag marks the key's own two events and not the
    // modifiers.
    SimulateKey(0x2E, (1u << ssShift) | (1u << ssCtrl) | (1u << ssAlt), true);
    const std::vector<TKeyEvent> expected = {
        {0x11, 0x1D, 0},
        {0x10, 0x2A, 0},
        {0x12, 0x38, 0},
        {0x2E, 0x53, KEYEVENTF_EXTENDEDKEY},
        {0x2E, 0x53, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP},
        {0x12, 0x38, KEYEVENTF_KEYUP},
        {0x10, 0x2A, KEYEVENTF_KEYUP},
        {0x11, 0x1D, KEYEVENTF_KEYUP},
    };
    EXPECT_EQ(k.script.KeyEvents(), expected);
}

TEST(CoreUtils, SimulateTypingUsesTheLayout) {
    KeyScript k;
    // Shift is pressed and released separately for "B" and for "!", not held across both; "!" is
    // typed as Shift with the "1" key.
    SimulateTyping(u"aB!");
    const std::vector<TKeyEvent> expected = {
        {'A', 0x1E, 0}, {'A', 0x1E, KEYEVENTF_KEYUP},
        {0x10, 0x2A, 0}, {'B', 0x30, 0}, {'B', 0x30, KEYEVENTF_KEYUP}, {0x10, 0x2A, KEYEVENTF_KEYUP},
        {0x10, 0x2A, 0}, {'1', 0x02, 0}, {'1', 0x02, KEYEVENTF_KEYUP}, {0x10, 0x2A, KEYEVENTF_KEYUP},
    };
    EXPECT_EQ(k.script.KeyEvents(), expected);
}

TEST(CoreUtils, SimulateTypingRefusesUntypableTextBeforeTyping) {
    KeyScript k;
    // The first two characters could be typed, so the empty event list proves that the whole text
    // is checked before the first key goes out.
    EXPECT_THROW(SimulateTyping(u"ab\u010D"), EArgumentException);
    EXPECT_TRUE(k.script.KeyEvents().empty());
}

TEST(CoreUtils, KeyboardWithoutDriverIsRefused) {
    SetInteractionScript(nullptr);
    EXPECT_THROW(SimulateKey('A', 0, false), ENonInteractive);
}

} // namespace
