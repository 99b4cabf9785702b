/*
 * Checks text formatting and the locale settings behind it. Tables of format string, arguments and
 * expected text go through one helper, while the process-wide settings are pinned to a named
 * locale so that results do not depend on the machine. The table of wrong calls uses the same row
 * type but expects an exception. The later tests look at the settings themselves, first built from
 * locale names, then read again from environment variables that the test changes and puts back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PinnedSettings.h"
#include "platform/rtl/NumText.h"

namespace {

struct FormatCase {
    const char16_t* Fmt;
    std::vector<TVarRec> Args;
    // Null in the table of wrong calls, where the exception is checked and no text comes back.
    const char16_t* Expected;
};

// With fs left null the text follows the process-wide settings, so callers pin those first.
String FormatWith(const String& fmt, const std::vector<TVarRec>& args, const TFormatSettings* fs = nullptr) {
    // Format takes an initializer list; build one per argument count used in the tables
    switch (args.size()) {
    case 0: return fs ? Format(fmt, {}, *fs) : Format(fmt, {});
    case 1: return fs ? Format(fmt, {args[0]}, *fs) : Format(fmt, {args[0]});
    case 2: return fs ? Format(fmt, {args[0], args[1]}, *fs) : Format(fmt, {args[0], args[1]});
    case 3: return fs ? Format(fmt, {args[0], args[1], args[2]}, *fs) : Format(fmt, {args[0], args[1], args[2]});
    default: return Format(fmt, {args[0], args[1], args[2], args[3]});
    }
}

} // namespace

TEST(Format, IntegersStringsAndLayoutInvariant) {
    PinnedSettings pin(u"C");
    // Precision fills an integer with zeros after the sign: %.5d of -42 gives -00042. %u and %x
    // follow the argument's own size, so -1 gives 4294967295 as a 32-bit value and
    // 18446744073709551615 as Int64. A star takes its number from the argument before the value,
    // and a negative width aligns left. An index also moves the position for what follows: "%1:s
    // %s" prints arguments 1 and 2.
    const std::vector<FormatCase> cases = {
        {u"%d", {42}, u"42"},
        {u"%d", {-42}, u"-42"},
        {u"%5d|", {42}, u"   42|"},
        {u"%-5d|", {42}, u"42   |"},
        {u"%.5d", {-42}, u"-00042"},
        {u"%3.5d", {7}, u"00007"},
        {u"%d", {Int64(-9223372036854775807LL - 1)}, u"-9223372036854775808"},
        {u"%u", {-1}, u"4294967295"},
        {u"%u", {Int64(-1)}, u"18446744073709551615"},
        {u"%x", {255}, u"FF"},
        {u"%X", {-1}, u"FFFFFFFF"},
        {u"%x", {Int64(-1)}, u"FFFFFFFFFFFFFFFF"},
        {u"%.4x", {10}, u"000A"},
        {u"%s", {u"abc"}, u"abc"},
        {u"%.2s", {u"abc"}, u"ab"},
        {u"[%5s][%-5s]", {u"ab", u"cd"}, u"[   ab][cd   ]"},
        {u"%s", {char16_t(u'č')}, u"č"},
        {u"100%%", {}, u"100%"},
        {u"%0:s %1:s %0:s", {u"a", u"b"}, u"a b a"},
        {u"%1:s %s", {u"a", u"b", u"c"}, u"b c"},
        {u"%*d|", {5, 42}, u"   42|"},
        {u"%*d|", {-5, 42}, u"42   |"},
        {u"%.*d", {4, 42}, u"0042"},
        {u"%.*f", {1, 2.25}, u"2.3"},
        {u"%p", {reinterpret_cast<const void*>(uintptr_t(0x1234))}, u"0000000000001234"},
        {u"%0:.2d%2:1.1s%1:.2d", {1, 2, u":"}, u"01:02"},
    };
    // The rows share this one line, so the format string is printed to tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(FormatWith(c.Fmt, c.Args), c.Expected) << ToUtf8(c.Fmt);
}

TEST(Format, FloatsInvariantAndRoundingTies) {
    PinnedSettings pin(u"C");
    // Precision in %e counts significant digits, not decimals: %.3e of -1234.5 gives -1.23E+003.
    // %f has two decimals by default, drops the sign of a value that rounds to zero, and turns to
    // the exponent form for 1e20. %g stays plain at 0.0001 but not at 0.00001. A negative %m
    // amount stands in parentheses under these settings.
    const std::vector<FormatCase> cases = {
        {u"%e", {1234.5}, u"1.23450000000000E+003"},
        {u"%.3e", {-1234.5}, u"-1.23E+003"},
        {u"%e", {0.0}, u"0.00000000000000E+000"},
        {u"%.2e", {1e-10}, u"1.0E-010"},
        {u"%f", {1.005}, u"1.00"}, // the binary value lies below the tie
        {u"%f", {0.125}, u"0.13"}, // an exact tie rounds away from zero
        {u"%.0f", {2.5}, u"3"},
        {u"%.0f", {-2.5}, u"-3"},
        {u"%.1f", {0.25}, u"0.3"},
        {u"%.2f", {-0.001}, u"0.00"},
        {u"%.3f", {0.1 + 0.2}, u"0.300"},
        {u"%f", {1e20}, u"1E20"},
        {u"%8.2f|", {3.14159}, u"    3.14|"},
        {u"%g", {0.1 + 0.2}, u"0.3"},
        {u"%g", {1e20}, u"1E20"},
        {u"%g", {0.00001}, u"1E-5"},
        {u"%g", {0.0001}, u"0.0001"},
        {u"%.3g", {1234.5}, u"1.23E3"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%.0n", {-999.5}, u"-1,000"},
        {u"%m", {1234.5}, u"\u00A41,234.50"},
        {u"%m", {-5.0}, u"(\u00A45.00)"},
        {u"%.1m", {5.0}, u"\u00A45.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWith(c.Fmt, c.Args), c.Expected) << ToUtf8(c.Fmt);
}

TEST(Format, SlovakSettings) {
    PinnedSettings pin(u"sk-SK");
    // Slovak settings change more than the decimal comma: groups are parted by a no-break space,
    // the currency sign follows the amount, and a negative amount keeps its minus instead of
    // parentheses.
    EXPECT_EQ(Format(u"%n", {1234567.891}), u"1\u00A0234\u00A0567,89");
    EXPECT_EQ(Format(u"%m", {1234.5}), u"1\u00A0234,50 €");
    EXPECT_EQ(Format(u"%m", {-5.0}), u"-5,00 €");
    EXPECT_EQ(Format(u"%f", {1.5}), u"1,50");
    EXPECT_EQ(Format(u"%e", {1.5}), u"1,50000000000000E+000");
    // explicit settings win over the process-wide ones
    EXPECT_EQ(Format(u"%.1f", {1.5}, TFormatSettings::Invariant()), u"1.5");
    EXPECT_EQ(Format(u"Suma: %s %d", {u"čiastka", 3}), u"Suma: čiastka 3");
}

TEST(Format, IndexedArgumentsWithStarPrecision) {
    // In the first format, "%3:.*d" takes its precision from argument 3, which is 1, and its value
    // from the next one, which is 5, giving the fraction "5". Both separators are passed in as
    // arguments, so the pinned locale does not decide them.
    PinnedSettings pin(u"sk-SK");
    // hours, minutes, seconds, digits, fraction, time and decimal separators
    EXPECT_EQ(Format(u"%0:d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d", {1, 2, 5, 1, 5, u":", u","}), u"1:02:05,5");
    EXPECT_EQ(Format(u"%0:.2d%3:1.1s%1:.2d%3:1.1s%2:.2d", {0, 1, 1, u":"}), u"00:01:01");
    // The plain %s continues after index 2, so it prints argument 3: c, d, then a.
    EXPECT_EQ(Format(u"%2:s%s%0:s", {u"a", u"b", u"c", u"d"}), u"cda");
    EXPECT_EQ(Format(u"overflow(max %:0d)", {64}), u"overflow(max 64)");
    // The width covers only the number: eight spaces and "42" make ten characters, and the percent
    // sign comes after them.
    EXPECT_EQ(Format(u"%10.0f%%", {42.4}), u"        42%");
}

TEST(Format, WrongOrMissingArgumentsRaise) {
    PinnedSettings pin(u"C");
    // Arguments are not converted to fit: an integer is refused by %f and %s, and a float by %d.
    // The other rows have too few arguments, an index past the end, a lone percent sign, an
    // unknown letter, a string given for a star, or an excessive width.
    const std::vector<FormatCase> cases = {
        {u"%d", {u"abc"}, nullptr},  {u"%s", {1}, nullptr},       {u"%f", {1}, nullptr},
        {u"%d", {1.5}, nullptr},     {u"%d %d", {1}, nullptr},    {u"%1:d", {1}, nullptr},
        {u"abc %", {1}, nullptr},    {u"%y", {1}, nullptr},       {u"%*d", {u"x", 1}, nullptr},
        {u"%p", {1}, nullptr},       {u"%s", {true}, nullptr},    {u"%99999999d", {1}, nullptr},
    };
    for (const auto& c : cases) {
        try {
            FormatWith(c.Fmt, c.Args);
            // This records the failure without leaving the loop, so the remaining rows are still
            // tried.
            ADD_FAILURE() << "no error for " << ToUtf8(c.Fmt);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Format '" + String(c.Fmt) + u"' invalid or incompatible with argument");
        }
    }
}

TEST(FormatSettings, LocalesFromNames) {
    const TFormatSettings sk = TFormatSettings::Create(u"sk-SK");
    EXPECT_EQ(sk.DecimalSeparator, u',');
    EXPECT_EQ(sk.ThousandSeparator, u'\u00A0');
    EXPECT_EQ(sk.DateSeparator, u'.');
    EXPECT_EQ(sk.TimeSeparator, u':');
    EXPECT_EQ(sk.ShortDateFormat, u"d.M.yyyy");
    EXPECT_EQ(sk.LongTimeFormat, u"H:mm:ss");
    EXPECT_EQ(sk.CurrencyString, u"€");
    EXPECT_EQ(sk.LongMonthNames[0], u"január");
    EXPECT_EQ(sk.LongMonthNames[11], u"december");
    // Day names start with Sunday at index 0, so Monday is 1 and Saturday is 6.
    EXPECT_EQ(sk.LongDayNames[0], u"nedeľa");
    EXPECT_EQ(sk.LongDayNames[1], u"pondelok");
    // The underscore form used in environment variables must give the same settings as the hyphen
    // form.
    EXPECT_EQ(TFormatSettings::Create(u"sk_SK").ShortDateFormat, u"d.M.yyyy");

    const TFormatSettings cs = TFormatSettings::Create(u"cs-CZ");
    EXPECT_EQ(cs.ShortDateFormat, u"dd.MM.yyyy");
    EXPECT_EQ(cs.LongMonthNames[0], u"leden");
    EXPECT_EQ(cs.CurrencyString, u"Kč");

    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    EXPECT_EQ(us.ShortDateFormat, u"M/d/yyyy");
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.LongDayNames[6], u"Saturday");

    const TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(inv.ShortDateFormat, u"MM/dd/yyyy");
    EXPECT_EQ(TFormatSettings::Create(u"C").ShortDateFormat, inv.ShortDateFormat);
    EXPECT_EQ(TFormatSettings::Create(u"invariant").DecimalSeparator, u'.');

    // a locale without a fixed table comes from ICU
    const TFormatSettings de = TFormatSettings::Create(u"de-DE");
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ThousandSeparator, u'.');
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.LongMonthNames[2], u"März");
    EXPECT_EQ(TFormatSettings::Create(u"en-GB").ShortDateFormat, u"dd/MM/yyyy");
    // an unknown name gives the invariant settings, not ICU's root placeholders
    const TFormatSettings unknown = TFormatSettings::Create(u"zz-QQ");
    EXPECT_EQ(unknown.LongMonthNames[0], u"January");
    EXPECT_EQ(unknown.ShortDateFormat, inv.ShortDateFormat);
}

TEST(FormatSettings, InitializedFromTheEnvironment) {
    PinnedSettings pin(u"C");
    const char* old = std::getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer from getenv. After
    // this, old serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "sk_SK.UTF-8", 1);
    InitializeFormatSettings();
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_EQ(FormatSettings.ShortDateFormat, u"d.M.yyyy");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    InitializeFormatSettings();
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');
    // an environment that names no locale (a job started by cron) gets the product's Slovak settings
    const char* oldLang = std::getenv("LANG");
    const std::string savedLang = oldLang ? oldLang : "";
    for (const char* none : {"C", "C.UTF-8", "POSIX", ""}) {
        SCOPED_TRACE(none);
        setenv("LC_ALL", none, 1);
        // LANG goes too, or it could still name a locale when LC_ALL does not.
        unsetenv("LANG");
        InitializeFormatSettings();
        EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
        EXPECT_EQ(FormatSettings.ShortDateFormat, u"d.M.yyyy");
    }
    // If LANG was not set at the start, nothing is left to do: the loop has already removed it.
    if (oldLang) setenv("LANG", savedLang.c_str(), 1);
    if (old) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    // Runs after the variables are restored, so that FormatSettings does not keep what the last
    // round of the loop gave it.
    InitializeFormatSettings();
}
