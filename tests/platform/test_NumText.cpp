/*
 * Checks conversions between text and integers, doubles, currency amounts and Booleans, in both
 * directions, largely through tables of input and expected result. Format settings are passed
 * explicitly where a fixed decimal point or comma is wanted; calls without them run under a
 * PinnedSettings object, which makes the result independent of the machine's locale. The reading
 * functions come in three forms: Try returns a flag, Def returns the caller's default, and the
 * plain one throws EConvertError with the refused text in its message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PinnedSettings.h"
#include "platform/rtl/NumText.h"

TEST(NumText, IntegerTextAndHex) {
    EXPECT_EQ(IntToStr(0), u"0");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int; the literal would be
    // wider and select the Int64 overload.
    EXPECT_EQ(IntToStr(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), u"-9223372036854775808");
    EXPECT_EQ(UIntToStr(std::numeric_limits<UInt64>::max()), u"18446744073709551615");
    EXPECT_EQ(IntToHex(255, 4), u"00FF");
    // The second argument is a minimum width and never cuts: -1 shows all eight digits of its 32
    // bits, and sixteen as Int64.
    EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF");
    EXPECT_EQ(IntToHex(Int64(-1), 2), u"FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(0, 0), u"0");
    EXPECT_EQ(IntToHex(Cardinal(0xABCDu), 8), u"0000ABCD");
}

TEST(NumText, StrToIntFollowsThePlatformScan) {
    struct Case {
        const char16_t* Text;
        bool Ok;
        Integer Value;
    };
    // Leading blanks are skipped but trailing ones refused, and a sign may stand before a hex
    // prefix. Hex digits may fill all 32 bits, so $FFFFFFFF is -1, while decimal stops at
    // 2147483647 and $100000000 needs a 33rd bit and fails.
    const Case cases[] = {
        {u"123", true, 123},          {u"  42", true, 42},      {u"-42", true, -42},
        {u"+7", true, 7},             {u"$FF", true, 255},      {u"0x1f", true, 31},
        {u"x10", true, 16},           {u"$FFFFFFFF", true, -1}, {u"-$10", true, -16},
        {u"2147483647", true, 2147483647}, {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0},    {u"$100000000", false, 0}, {u"12 ", false, 0},
        {u"", false, 0},              {u"1a", false, 0},         {u"$", false, 0},
        {u"-", false, 0},             {u"1.0", false, 0},        {u"1 000", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -99, so finding it after a failure proves that the output was left
        // untouched.
        Integer v = -99;
        EXPECT_EQ(TryStrToInt(c.Text, v), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << ToUtf8(c.Text);
        } else {
            EXPECT_EQ(v, -99) << ToUtf8(c.Text);
        }
        EXPECT_EQ(StrToIntDef(c.Text, -5), c.Ok ? c.Value : -5);
    }
    try {
        StrToInt(u"abc");
        // Reached only when StrToInt did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<Int64>::max());
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<Int64>::min());
    EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64(u"4294967296"), 4294967296LL);
    EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def(u"?", 9), 9);
    Int64 v64 = 0;
    // This is 2 to the power 64, one more than even an unsigned 64-bit value can hold.
    EXPECT_FALSE(TryStrToInt64(u"18446744073709551616", v64));
}

TEST(NumText, FloatToStrGeneral) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    struct Case {
        double Value;
        const char16_t* Expected;
    };
    // The general form keeps 15 significant digits and drops trailing zeros, so 0.1 + 0.2, stored
    // as slightly more than 0.3, prints as 0.3. It turns to an exponent when the whole part needs
    // more than 15 digits (1e15 has 16) and for small values: 0.0001 stays plain, 0.00001 becomes
    // 1E-5.
    const Case cases[] = {
        {0.0, u"0"},
        {-0.0, u"0"},
        {1.5, u"1.5"},
        {-1.5, u"-1.5"},
        {0.1 + 0.2, u"0.3"},
        {1.0 / 3, u"0.333333333333333"},
        {2.0 / 3, u"0.666666666666667"},
        {123456789012345.0, u"123456789012345"},
        {1e15, u"1E15"},
        {1234567890123456.0, u"1.23456789012346E15"},
        {0.0001, u"0.0001"},
        {0.00001, u"1E-5"},
        {-1.5e-10, u"-1.5E-10"},
        {1.7976931348623157e308, u"1.79769313486232E308"},
        {5e-324, u"4.94065645841247E-324"},
        {100.0, u"100"},
        {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
        {std::numeric_limits<double>::infinity(), u"INF"},
        {-std::numeric_limits<double>::infinity(), u"-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.Value, inv), c.Expected) << c.Value;
    PinnedSettings pin(u"sk-SK");
    EXPECT_EQ(FloatToStr(1.5), u"1,5");
    EXPECT_EQ(FloatToStr(1234567.25), u"1234567,25"); // general texts are never grouped
}

TEST(NumText, FloatToStrFFormats) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    struct Case {
        double Value;
        TFloatFormat Fmt;
        int Precision, Digits;
        const char16_t* Expected;
    };
    // Digits means decimals for the fixed, number and currency formats, but the least number of
    // exponent digits for ffExponent and ffGeneral: 123456 at precision 4 gives E5 with 0 and E005
    // with 3. A whole part longer than the precision makes ffFixed fall back to an exponent, as
    // 1e20 does at 15. A value that rounds to zero loses its minus.
    const Case cases[] = {
        {1234.5678, ffFixed, 15, 2, u"1234.57"},
        {1234.5678, ffNumber, 15, 2, u"1,234.57"},
        {-1234567.5, ffNumber, 15, 0, u"-1,234,568"},
        {1234.5, ffExponent, 4, 2, u"1.235E+03"},
        {0.00012, ffExponent, 3, 0, u"1.20E-4"},
        {1234.5678, ffGeneral, 4, 0, u"1235"},
        {123456.0, ffGeneral, 4, 0, u"1.235E5"},
        {123456.0, ffGeneral, 4, 3, u"1.235E005"},
        {0.1, ffGeneral, 17, 0, u"0.10000000000000001"},
        {0.1, ffGeneral, 40, 0, u"0.10000000000000001"}, // at most 17 digits
        {1e20, ffFixed, 15, 2, u"1E20"},
        {-0.001, ffFixed, 15, 2, u"0.00"},
        {0.5, ffFixed, 15, 0, u"1"},
        {999.996, ffFixed, 15, 2, u"1000.00"},
        {9.5, ffNumber, 15, 0, u"10"},
        {2.675, ffFixed, 15, 2, u"2.67"}, // the double lies below 2.675
        {1.25, ffCurrency, 15, 1, u"\u00A41.3"},
        {-1.25, ffCurrency, 15, 2, u"(\u00A41.25)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Fmt, c.Precision, c.Digits, inv), c.Expected) << c.Value;

    // every negative currency layout of the platform
    TFormatSettings fs = inv;
    fs.CurrencyString = u"$";
    // The position in the array is the NegCurrFormat value that yields the layout, so the order of
    // the texts must not change.
    const char16_t* neg[16] = {u"($1.0)", u"-$1.0", u"$-1.0", u"$1.0-", u"(1.0$)", u"-1.0$", u"1.0-$", u"1.0$-",
                               u"-1.0 $", u"-$ 1.0", u"1.0 $-", u"$ 1.0-", u"$ -1.0", u"1.0- $", u"($ 1.0)", u"(1.0 $)"};
    for (Byte i = 0; i < 16; ++i) {
        fs.NegCurrFormat = i;
        EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 1, fs), neg[i]) << int(i);
    }
    const char16_t* pos[4] = {u"$1.0", u"1.0$", u"$ 1.0", u"1.0 $"};
    for (Byte i = 0; i < 4; ++i) {
        fs.CurrencyFormat = i;
        EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 1, fs), pos[i]) << int(i);
    }
}

TEST(NumText, FormatFloatPictures) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    struct Case {
        const char16_t* Fmt;
        double Value;
        const char16_t* Expected;
    };
    // A "0" forces a digit and a "#" shows one only if needed: "00.0#" turns 3.14159 into 03.14,
    // and "#.##" turns zero into nothing. Sections split by ";" serve positive, negative and zero
    // values, but a quoted ";" is plain text. Exact ties round away from zero, 0.125 to 0.13. "E+"
    // writes the exponent's sign in both directions, "E-" only a minus. At 1e25 the picture is
    // given up for the general form.
    const Case cases[] = {
        {u"#,##0.00", 1234567.891, u"1,234,567.89"},
        {u"#,##0.00", -1234.5, u"-1,234.50"},
        {u"0.00", 0.125, u"0.13"},
        {u"0", 2.5, u"3"},
        {u"0", -2.5, u"-3"},
        {u"#.##", 0, u""},
        {u"0.###", 1.5, u"1.5"},
        {u"0.###", 2, u"2"},
        {u"000", 7, u"007"},
        {u"#", 12345, u"12345"},
        {u"00.0#", 3.14159, u"03.14"},
        {u"#,##0.00;(#,##0.00);zero", -1234.5, u"(1,234.50)"},
        {u"#,##0.00;(#,##0.00);zero", 0, u"zero"},
        {u"0.0;-0.0;zero", -0.01, u"zero"}, // rounds to zero: the zero section
        {u"0.0", -0.01, u"0.0"},            // and never a lone minus
        {u"0.00;;zero", -1, u"-1.00"},      // an empty negative section uses the first one
        {u"0.00E+00", 1234.5, u"1.23E+03"},
        {u"0.0E-0", 0.00012, u"1.2E-4"},
        {u"0.0E-0", 12000, u"1.2E4"},
        {u"0.00E+00", 0, u"0.00E+00"},
        {u"'$'#,##0", 1234, u"$1,234"},
        {u"\"Kč\" 0.0", 5, u"Kč 5.0"},
        {u"0.0 'a;b'", 5, u"5.0 a;b"},
        {u"", 1.5, u"1.5"},
        {u"0.00", 1e25, u"1E25"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.Fmt, c.Value, inv), c.Expected) << ToUtf8(c.Fmt);
    PinnedSettings pin(u"sk-SK");
    // The Slovak thousands separator is a no-break space, not an ordinary one.
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5), u"1\u00A0234,50");
    EXPECT_EQ(FormatFloat(u"0.00", 0.5), u"0,50");
}

TEST(NumText, TextToFloat) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    const TFormatSettings sk = TFormatSettings::Create(u"sk-SK");
    struct Case {
        const char16_t* Text;
        bool Slovak;
        bool Ok;
        double Value;
    };
    // Unlike the integer scan, blanks are accepted at both ends. The decimal separator must be
    // that of the settings, and thousands separators are refused. An exponent that is too small
    // gives zero and succeeds (1e-400), while one that is too large fails (1e400).
    const Case cases[] = {
        {u"1.5", false, true, 1.5},     {u" 1.5 ", false, true, 1.5},   {u"-1.5e3", false, true, -1500},
        {u".5", false, true, 0.5},      {u"5.", false, true, 5},        {u"+2E-2", false, true, 0.02},
        {u"0.1", false, true, 0.1},     {u"1e-400", false, true, 0},    {u"1,5", true, true, 1.5},
        {u"1,5", false, false, 0},      {u"1.5", true, false, 0},       {u"1e400", false, false, 0},
        {u"", false, false, 0},         {u"abc", false, false, 0},      {u"1,000", false, false, 0},
        {u"e5", false, false, 0},       {u"1e", false, false, 0},       {u".", false, false, 0},
        {u"-", false, false, 0},        {u"1 000", true, false, 0},     {u"1.5x", false, false, 0},
    };
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(TryStrToFloat(c.Text, v, c.Slovak ? sk : inv), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << ToUtf8(c.Text);
        } else {
            EXPECT_EQ(v, -7) << ToUtf8(c.Text);
        }
    }
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(u"inf", v, inv));
    EXPECT_TRUE(std::isinf(v));
    try {
        StrToFloat(u"1,5", inv);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'1,5' is not a valid floating point value");
    }
    EXPECT_EQ(StrToFloatDef(u"x", 2.5, inv), 2.5);
    PinnedSettings pin(u"sk-SK");
    EXPECT_EQ(StrToFloat(u"-0,25"), -0.25);
    // the platform's buffer form, both kinds
    double d = 0;
    // Currency is an integer count of ten-thousandths. The kind passed to TextToFloat must match
    // the variable behind the pointer: the same text gives 1.23456 as a double, but 12345.6 units,
    // rounded to 12346, as Currency.
    Currency cur = 0;
    EXPECT_TRUE(TextToFloat(u"1,23456", &d, fvExtended, sk));
    EXPECT_EQ(d, 1.23456);
    EXPECT_TRUE(TextToFloat(u"1,23456", &cur, fvCurrency, sk));
    EXPECT_EQ(cur, 12346);
    EXPECT_FALSE(TextToFloat(nullptr, &d, fvExtended, sk));
}

TEST(NumText, CurrencyTexts) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(CurrToStr(15000, inv), u"1.5");
    EXPECT_EQ(CurrToStr(10000, inv), u"1");
    EXPECT_EQ(CurrToStr(-1, inv), u"-0.0001");
    EXPECT_EQ(CurrToStr(0, inv), u"0");
    EXPECT_EQ(CurrToStr(std::numeric_limits<Int64>::min(), inv), u"-922337203685477.5808");
    struct Case {
        const char16_t* Text;
        bool Ok;
        Currency Value;
    };
    // Digits past the fourth decimal round half to even, unlike in FormatFloat: -1.00005 is
    // -10000.5 units and goes to -10000, -1.00015 is -10001.5 and goes to -10002. In 1.000050001
    // the last digit lifts the value above the tie, so it becomes 10001. The range is that of
    // Int64, hence one more unit on the negative side.
    const Case cases[] = {
        {u"1.23456", true, 12346},      {u"-1.00005", true, -10000},  {u"-1.00015", true, -10002},
        {u"1.000050001", true, 10001},  {u"1.00004", true, 10000},
        {u"1e3", true, 10000000},       {u"0.00004", true, 0},        {u"0e999", true, 0},
        {u"922337203685477.5807", true, std::numeric_limits<Int64>::max()},
        {u"-922337203685477.5808", true, std::numeric_limits<Int64>::min()},
        {u"922337203685477.5808", false, 0}, {u"1e20", false, 0},     {u"abc", false, 0},
        {u"INF", false, 0},
    };
    for (const auto& c : cases) {
        Currency v = -7;
        EXPECT_EQ(TryStrToCurr(c.Text, v, inv), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) { EXPECT_EQ(v, c.Value) << ToUtf8(c.Text); }
    }
    EXPECT_THROW(StrToCurr(u"x", inv), EConvertError);
    EXPECT_EQ(StrToCurrDef(u"x", 5, inv), 5);
    PinnedSettings pin(u"sk-SK");
    EXPECT_EQ(CurrToStr(12345), u"1,2345");
    EXPECT_EQ(StrToCurr(u"2,5"), 25000);
}

TEST(NumText, BooleanTexts) {
    PinnedSettings pin(u"sk-SK");
    struct Case {
        const char16_t* Text;
        bool Ok;
        bool Value;
    };
    // The words match in any case but without trimming, so "True " fails. Other text is read as a
    // number under the pinned settings, where nonzero means true: "0,5" is true, and "0.5" fails
    // because the separator is a comma.
    const Case cases[] = {
        {u"True", true, true},   {u"fALSE", true, false}, {u"-1", true, true},  {u"0", true, false},
        {u"0,5", true, true},    {u" 0 ", true, false},   {u"0.5", false, false}, {u"ano", false, false},
        {u"", false, false},     {u"True ", false, false},
    };
    for (const auto& c : cases) {
        // Starting from the opposite value makes a call that reports success without writing its
        // result fail the check.
        bool v = !c.Value;
        EXPECT_EQ(TryStrToBool(c.Text, v), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) { EXPECT_EQ(v, c.Value) << ToUtf8(c.Text); }
    }
    try {
        StrToBool(u"ano");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'ano' is not a valid boolean value");
    }
    // Without the second argument the result is numeric, with -1 for true; TryStrToBool reads both
    // forms back.
    EXPECT_EQ(BoolToStr(true), u"-1");
    EXPECT_EQ(BoolToStr(false), u"0");
    EXPECT_EQ(BoolToStr(true, true), u"True");
    EXPECT_EQ(BoolToStr(false, true), u"False");
}
