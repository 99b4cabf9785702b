/*
 * Checks the date helpers mainly for a Slovak user in Central European time with the clock
 * stopped, so that defaults taken from today have fixed answers. Locale and zone come from
 * environment variables, and the format settings derived from the locale are cached per thread; a
 * test that changes the locale must therefore drop these caches, which UserLocalePin does. Many
 * conversions are run there and back. Results of arithmetic are often compared within about a
 * millisecond or as calendar text, since a TDateTime is a floating count of days.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "EnvPins.h"
#include "platform/LocaleGuard.h"
#include "platform/rtl/DateUtils.h"
#include "system/Thread.Vars.h"

namespace {

constexpr double kHour = 1.0 / 24;
constexpr double kMs = 1.0 / MSecsPerDay;

// Slovak user, Central European time, the clock stopped at 15 June 2026 12:00.
class DateTimeTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so locale and zone are already set when the clock
    // is stopped. On the way out the destructor's body frees the clock first, then zone, locale
    // and collation are restored in reverse order of declaration.
    DateTimeTest() { SetFixedNow(EncodeDateTime(2026, 6, 15, 12, 0, 0, 0)); }
    ~DateTimeTest() override { ClearFixedNow(); }

    LocaleGuard fCollation{"sk_SK"};
    UserLocalePin fLocale{"sk_SK"};
    EnvPin fZone{"TZ", kCentralEurope};
};

class DateTimeCTest : public DateTimeTest {
protected:
    // Built after the base's pins and destroyed before them: it saves their "sk_SK", drops the
    // Slovak caches on entry, and puts "sk_SK" back before the base restores the real environment.
    UserLocalePin fC{kInvariantLocale};
};

TDateTime D(Word y, Word m, Word d) { return EncodeDate(y, m, d); }

} // namespace

// ---- format settings -------------------------------------------------------------------------------

TEST(QRLFormatSettingsTest, DateCorrection) {
    // CorrectDate takes the separator out of the format and writes "/" in its place, the
    // placeholder that formatting later replaces by DateSeparator. In "d. M. yyyy" the dot becomes
    // DateSeparator and the blanks after it go, a no-break space as well as a plain one; a
    // separator at the end is kept as a closing "/".
    const struct {
        const char16_t* Format;
        Char LocaleSeparator;
        const char16_t* ExpectedFormat;
        Char ExpectedSeparator;
    } cases[] = {
        {u"d. M. yyyy", u'/', u"d/M/yyyy", u'.'},
        {u"d.\u00A0M.\u00A0yyyy", u'/', u"d/M/yyyy", u'.'},
        {u"yyyy-MM-dd", u'/', u"yyyy/MM/dd", u'-'},
        {u"MM/dd/yyyy", u'/', u"MM/dd/yyyy", u'/'},
        {u"yyyyMMdd", u',', u"yyyyMMdd", u','}, // no separator in the format: the locale's stays
        {u"yyyy. MM. dd.", u'-', u"yyyy/MM/dd/", u'.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Format));
        TFormatSettings fs;
        fs.ShortDateFormat = c.Format;
        fs.DateSeparator = c.LocaleSeparator;
        QRLFormatSettings::CorrectDate(fs);
        EXPECT_EQ(fs.ShortDateFormat, c.ExpectedFormat);
        EXPECT_EQ(fs.DateSeparator, c.ExpectedSeparator);
    }
}

TEST(QRLFormatSettingsTest, ThreadCopyOfTheUserLocale) {
    {
        UserLocalePin locale("sk_SK");
        const TFormatSettings fs = QRLFormatSettings::New();
        EXPECT_EQ(fs.DateSeparator, u'.');
        EXPECT_EQ(fs.ShortDateFormat, u"d/M/yyyy");
        EXPECT_EQ(fs.DecimalSeparator, u',');
        TFormatSettings out;
        QRLFormatSettings::New(out);
        EXPECT_EQ(out.ShortDateFormat, u"d/M/yyyy");
    }
    {
        UserLocalePin locale(kInvariantLocale);
        const TFormatSettings fs = QRLFormatSettings::New();
        EXPECT_EQ(fs.DateSeparator, u'/');
        EXPECT_EQ(fs.ShortDateFormat, u"MM/dd/yyyy");
        EXPECT_EQ(fs.DecimalSeparator, u'.');
    }
}

TEST(QRLFormatSettingsTest, CachedUntilTheThreadEnds) {
    UserLocalePin locale("sk_SK");
    // Both must be set up before the worker starts, as RunThreadFinalizeProcs in it has to clear
    // both caches; they are taken down in the opposite order at the end.
    InitializeQRLFormatSettings();
    InitializeCFxDateTime();
    std::thread worker([] {
        EXPECT_EQ(QRLFormatSettings::New().DecimalSeparator, u',');
        EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD.MM.YYYY");
        // A plain EnvPin, since UserLocalePin would drop the caches that have to prove stale here.
        // The variable belongs to the whole process; the pin ends with the lambda, so after join
        // the main thread finds "sk_SK" again.
        EnvPin c("LC_ALL", kInvariantLocale);
        EXPECT_EQ(QRLFormatSettings::New().DecimalSeparator, u','); // a locale change is not seen
        EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD.MM.YYYY");
        RunThreadFinalizeProcs(); // what a framework thread does last
        EXPECT_EQ(QRLFormatSettings::New().DecimalSeparator, u'.');
        EXPECT_EQ(CFxDateTime::DefDateFormat(), u"MM/DD/YYYY");
    });
    worker.join();
    FinalizeCFxDateTime();
    FinalizeQRLFormatSettings();
    EXPECT_EQ(QRLFormatSettings::New().DecimalSeparator, u','); // rebuilt after the unregistration cleared it
}

TEST(QRLFormatSettingsTest, CorrectFormatSettingsReachesProcessAndCallingThreadOnly) {
    UserLocalePin locale("sk_SK");
    const TFormatSettings saved = FormatSettings;
    FormatSettings = TFormatSettings::Invariant();
    FormatSettings.ShortDateFormat = u"dd-MM-yyyy";
    QRLFormatSettings::CorrectFormatSettings();
    EXPECT_EQ(FormatSettings.DateSeparator, u'-');
    EXPECT_EQ(FormatSettings.ShortDateFormat, u"dd/MM/yyyy");
    // The calling thread's copy takes over the date format and separator of the corrected global,
    // while its decimal comma still comes from the locale. The other thread builds its own copy
    // from LC_ALL and so has d/M/yyyy.
    const TFormatSettings mine = QRLFormatSettings::New();
    EXPECT_EQ(mine.DateSeparator, u'-');
    EXPECT_EQ(mine.ShortDateFormat, u"dd/MM/yyyy");
    EXPECT_EQ(mine.DecimalSeparator, u','); // the rest stays the user's
    std::thread other([] { EXPECT_EQ(QRLFormatSettings::New().ShortDateFormat, u"d/M/yyyy"); });
    other.join();
    FormatSettings = saved;
}

// ---- date masks ------------------------------------------------------------------------------------

TEST_F(DateTimeTest, MaskParse) {
    // With the clock in 2026 a two-digit year falls between 1966 and 2065: 66 gives 1966, 65 gives
    // 2065 and 24 gives 2024. Text that lines up with the mask is read by position; otherwise the
    // numbers between separators are assigned in the order of the mask's parts, and a missing year
    // comes from today.
    const struct {
        const char16_t* Mask;
        const char16_t* Text;
        TDateTime Expected;
    } cases[] = {
        {u"DD.MM.YYYY", u"05.03.2024", D(2024, 3, 5)},
        {u"DD.MM.YY", u"05.03.24", D(2024, 3, 5)},
        {u"DD.MM.YY", u"05.03.70", D(1970, 3, 5)},
        {u"DD.MM.YY", u"05.03.66", D(1966, 3, 5)},
        {u"DD.MM.YY", u"05.03.65", D(2065, 3, 5)},
        {u"MM/DD/YYYY", u"03/05/2024", D(2024, 3, 5)},
        {u"YYYYMMDD", u"20240305", D(2024, 3, 5)},
        {u"dd.mm.yyyy", u"05.03.", D(2026, 3, 5)},      // a missing year is this year
        {u"DD.MM.YYYY", u"05.  .2024", D(2024, 6, 5)},  // a blank month is this month
        {u"DD.MMM.YYYY", u"05.mar.2024", D(2024, 3, 5)}, // the month by the start of its name
        {u"DD.MM.YYYY", u"5.3.2024", D(2024, 3, 5)},    // misaligned: numbers between separators
        {u"DD.MM.YYYY", u"5. 3. 2024", D(2024, 3, 5)},
        {u"DD.MM.YYYY", u"5.3.", D(2026, 3, 5)},
        {u"DD.MM.YYYY", u"5.3", D(2026, 3, 5)},
        {u"DD.MM.YYYY", u"5.3.24", D(2024, 3, 5)},
        {u"DD.MM.YY", u"05.03.1999", D(1999, 3, 5)},    // longer than the mask
        {u"MM.DD.YYYY", u"3.5.2024", D(2024, 3, 5)},    // the order comes from the mask
        {u"YYYY.MM.DD", u"2024.3.5", D(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Mask) + " " + ToUtf8(c.Text));
        TDateTime d = -1;
        EXPECT_TRUE(CFxDateTime::TryStrToDateFmt(c.Mask, c.Text, d));
        EXPECT_EQ(d, c.Expected);
        EXPECT_EQ(CFxDateTime::StrToDateFmt(c.Mask, c.Text), c.Expected);
    }
}

TEST_F(DateTimeTest, MaskParseFailures) {
    // The rows fail for different reasons: a day that February lacks, letters, a time after the
    // date, a separator that is not the user's, a fourth number, no such month name, a day of five
    // digits.
    for (const char16_t* text : {u"31.02.2024", u"xx.yy.zzzz", u"05.03.2024 10:00", u"5/3/2024", u"5.3.2024.1",
                                 u"05.xyz.2024", u"12345.3.2024"}) {
        SCOPED_TRACE(ToUtf8(text));
        TDateTime d = 7;
        EXPECT_FALSE(CFxDateTime::TryStrToDateFmt(u"DD.MM.YYYY", text, d));
        // The default comes back as a date: the .75, which is 18:00, is cut off.
        EXPECT_EQ(CFxDateTime::StrToDateFmtDef(u"DD.MM.YYYY", text, 45000.75), 45000);
        try {
            CFxDateTime::StrToDateFmt(u"DD.MM.YYYY", text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"'" + String(text) + u"' is not a valid date and time");
        }
    }
    TDateTime d = 7;
    EXPECT_TRUE(CFxDateTime::TryStrToDateFmt(u"DD.MM.YYYY", u"", d)); // empty: the null date
    EXPECT_EQ(d, 0);
    // Empty text counts as a successful parse, so the result is 0 and not the default.
    EXPECT_EQ(CFxDateTime::StrToDateFmtDef(u"DD.MM.YYYY", u"", 45000), 0);
}

TEST_F(DateTimeTest, YearFieldIsDigitsOnly) {
    // a sign or a letter makes the year no number: refused alike, never read as this year
    for (const char16_t* text : {u"05.03.-1", u"05.03.-5", u"05.03.+5", u"05.03.xx", u"05.03.1x"}) {
        SCOPED_TRACE(ToUtf8(text));
        TDateTime d = 7;
        EXPECT_FALSE(CFxDateTime::TryStrToDateFmt(u"DD.MM.YY", text, d));
        EXPECT_THROW(CFxDateTime::StrToDateFmt(u"DD.MM.YY", text), EConvertError);
    }
    EXPECT_FALSE([] {
        TDateTime d;
        return CFxDateTime::TryStrToDateFmt(u"DD.MM.YYYY", u"+5.03.2024", d);
    }());
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"DD.MM.YY", u"05.03.  "),
              D(2026, 3, 5)); // a blank year is this year
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"DD.MM.YY", u"05.03.05"), D(2005, 3, 5));
}

TEST_F(DateTimeTest, ShortDateFormatOfTheThread) {
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"5.3.2024"), D(2024, 3, 5));
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"15.11.2024"), D(2024, 11, 15));
    EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD.MM.YYYY");
    EXPECT_EQ(CFxDateTime::DefDateMask(u'_'), u"!99/99/9999;1;_");
}

TEST_F(DateTimeCTest, SeparatorAndOrderFollowTheLocale) {
    EXPECT_EQ(CFxDateTime::DefDateFormat(), u"MM/DD/YYYY");
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"3/5/2024"), D(2024, 3, 5));
    // The mask given outranks the locale: with DD first, 5/3 is 5 March although this user writes
    // the month first.
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"DD/MM/YYYY", u"5/3/2024"), D(2024, 3, 5));
    TDateTime d;
    EXPECT_FALSE(CFxDateTime::TryStrToDateFmt(u"DD.MM.YYYY", u"5.3.2024", d)); // "." is no separator here
    // "-" is accepted although the user's separator is "/", because the text lines up with the
    // mask; the name of the month is matched without regard to case.
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"DD-MMM-YYYY", u"05-Mar-2024"), D(2024, 3, 5));
    EXPECT_EQ(CFxDateTime::StrToDateFmt(u"DD-MMM-YYYY", u"05-DEC-2024"), D(2024, 12, 5));
}

TEST(DateTimeYMD, DefaultFormatAndMask) {
    UserLocalePin locale("sv_SE");
    EXPECT_EQ(CFxDateTime::DefDateFormat(), u"YYYY-MM-DD");
    EXPECT_EQ(CFxDateTime::DefDateMask(u' '), u"!9999/99/99;1; ");
}

TEST_F(DateTimeTest, ValidDate) {
    EXPECT_TRUE(CFxDateTime::ValidDate(D(2024, 2, 29)));
    EXPECT_TRUE(CFxDateTime::ValidDate(0));
    // The calendar runs from 0001-01-01, day -693593, to 9999-12-31, day 2958465, and the two
    // numbers here lie outside it. NaN is no day at all and has to be refused too.
    EXPECT_FALSE(CFxDateTime::ValidDate(-700000));
    EXPECT_FALSE(CFxDateTime::ValidDate(3000000));
    EXPECT_FALSE(CFxDateTime::ValidDate(std::numeric_limits<double>::quiet_NaN()));
}

// ---- local and UTC time ----------------------------------------------------------------------------

TEST_F(DateTimeTest, LocalAndUtc) {
    // 0 is the null date and passes both ways unshifted, or an unset date would turn into 23:00 of
    // the day before.
    EXPECT_EQ(CFxDateTime::DateTimeLocal2UTC(0), 0);
    EXPECT_EQ(CFxDateTime::DateTimeUTC2Local(0), 0);
    const TDateTime winter = EncodeDateTime(2024, 1, 10, 12, 0, 0, 0);
    const TDateTime summer = EncodeDateTime(2024, 7, 10, 12, 0, 0, 0);
    // The same value is first read as local time and then as UTC. Noon of 10 January is 11:00 UTC
    // one way and 13:00 local time the other; in July the offset is two hours.
    EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(winter), winter - kHour, kMs);
    EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(summer), summer - 2 * kHour, kMs);
    EXPECT_NEAR(CFxDateTime::DateTimeUTC2Local(winter), winter + kHour, kMs);
    EXPECT_NEAR(CFxDateTime::DateTimeUTC2Local(summer), summer + 2 * kHour, kMs);
    // the repeated hour of October counts as standard time; the skipped hour of March as before it
    const TDateTime repeated = EncodeDateTime(2024, 10, 27, 2, 30, 0, 0);
    // 02:30 occurs twice that night, at 00:30 and at 01:30 UTC; the later one is the answer.
    EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(repeated), repeated - kHour, kMs);
    const TDateTime skipped = EncodeDateTime(2024, 3, 31, 2, 30, 0, 0);
    // Clocks jump from 02:00 to 03:00, so 02:30 does not exist; the winter offset gives 01:30 UTC,
    // which is 03:30 on the wall.
    EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(skipped), skipped - kHour, kMs);
    EXPECT_THROW(CFxDateTime::DateTimeLocal2UTC(std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(DateTimeZones, OtherZone) {
    // In a POSIX zone string the number is what is added to local time to get UTC, so EST5 lies
    // west and CET-1 east. Noon becomes 17:00 UTC.
    EnvPin zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    const TDateTime t = EncodeDateTime(2024, 1, 10, 12, 0, 0, 0);
    EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(t), t + 5 * kHour, kMs);
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(t), u"2024-01-10T17:00:00.000Z");
}

// ---- ISO 8601 --------------------------------------------------------------------------------------

TEST_F(DateTimeTest, ToISO8601) {
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(0), u"1899-12-30T00:00:00.000Z");
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(EncodeDateTime(2024, 3, 5, 15, 7, 9, 42)), u"2024-03-05T14:07:09.042Z");
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(EncodeDateTime(2024, 7, 1, 1, 30, 0, 0)), u"2024-06-30T23:30:00.000Z");
}

TEST(DateTimeIsoForm, FixedWhateverTheTimeSeparator) {
    EnvPin zone("TZ", "UTC0");
    UserLocalePin locale("fi_FI"); // writes times as 14.07.09
    // An ASSERT, because with ":" as the user's separator the ISO checks below would prove
    // nothing.
    ASSERT_EQ(QRLFormatSettings::New().TimeSeparator, u'.');
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 42);
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(t), u"2024-03-05T14:07:09.042Z");
    EXPECT_NEAR(CFxDateTime::ISO8601ToDateTime(CFxDateTime::DateTimeToISO8601(t)), t, 0.5 / MSecsPerDay);
    // A duration does follow the user: 3725.5 s is 1 h, 2 min and 5.5 s, here with dots and a
    // decimal comma.
    EXPECT_EQ(CFxDateTime::FormatDurationInS(3725.5, 1, false), u"1.02.05,5");
}

TEST_F(DateTimeTest, FromISO8601) {
    // Rows that name a zone are brought to UTC and then to local time: 12:37:09.042-01:30 is
    // 14:07:09.042 UTC, hence 15:07:09.042 here. A fraction is a decimal part of the second, so .5
    // means 500 ms.
    const TDateTime local = EncodeDateTime(2024, 3, 5, 15, 7, 9, 42); // 14:07:09.042 UTC
    const struct {
        const char16_t* Text;
        TDateTime Expected;
    } cases[] = {
        {u"20240305", D(2024, 3, 5)}, // no zone: local midnight
        {u"2024-03-05", D(2024, 3, 5)},
        {u"2024-03-05T14:07:09.042Z", local},
        {u"20240305T140709.042Z", local},
        {u"2024-03-05T14:07:09.042+00:00", local},
        {u"2024-03-05T15:07:09.042+01:00", local},
        {u"2024-03-05T15:07:09.042+0100", local},
        {u"2024-03-05T12:37:09.042-01:30", local},
        {u"2024-03-05T14:07", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
        {u"2024-03-05T14:07:09.5Z", EncodeDateTime(2024, 3, 5, 15, 7, 9, 500)}, // a fraction of the second
        {u"2024-07-05T10:00:00Z", EncodeDateTime(2024, 7, 5, 12, 0, 0, 0)},    // summer time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        EXPECT_NEAR(CFxDateTime::ISO8601ToDateTime(c.Text), c.Expected, kMs / 2);
        EXPECT_TRUE(CFxDateTime::IsISO8601DateTime(c.Text));
    }
}

TEST_F(DateTimeTest, ISO8601Failures) {
    // IsISO8601DateTime has to agree with the conversion: it looks at the values of month, day,
    // hour, minute, zone and year, not at the shape of the text alone.
    for (const char16_t* text : {u"2024-13-05", u"2024-02-30", u"abcd-03-05", u"2024-03-05T25:00:00Z",
                                 u"2024-03-05T14:61", u"2024-03-05T14:07:09+xx:00", u"0000-01-01"}) {
        SCOPED_TRACE(ToUtf8(text));
        EXPECT_THROW(CFxDateTime::ISO8601ToDateTime(text), EConvertError);
        EXPECT_FALSE(CFxDateTime::IsISO8601DateTime(text));
    }
    EXPECT_FALSE(CFxDateTime::IsISO8601DateTime(u"2024-03"));      // too short
    EXPECT_FALSE(CFxDateTime::IsISO8601DateTime(u"T2024-03-05"));  // not a digit first
    EXPECT_FALSE(CFxDateTime::IsISO8601DateTime(u""));
}

TEST_F(DateTimeTest, ISO8601RoundTrip) {
    // The first value is one millisecond past the hour skipped in March, the second lies in the
    // hour after the one repeated in October.
    for (TDateTime t : {EncodeDateTime(2024, 3, 31, 3, 0, 0, 1), EncodeDateTime(2024, 10, 27, 3, 59, 59, 999),
                        EncodeDateTime(1999, 12, 31, 23, 59, 59, 0), EncodeDateTime(2100, 6, 1, 0, 0, 0, 0)}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(CFxDateTime::ISO8601ToDateTime(CFxDateTime::DateTimeToISO8601(t)), t, kMs / 2);
    }
}

// ---- moments around 30 December 1899 -----------------------------------------------------------------

namespace {
// A value as the calendar reads it (before 30 December 1899 the fraction counts away from zero).
std::string Text(TDateTime v) {
    // Comparing this text avoids a trap of the number line: before the zero day -1.5 means 29
    // December at 12:00, and 0.25 and -0.25 both read as 06:00 on 30 December.
    Word y, m, d, h, n, s, z;
    DecodeDate(v, y, m, d);
    DecodeTime(v, h, n, s, z);
    char b[40];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(y), unsigned(m), unsigned(d),
                  unsigned(h), unsigned(n), unsigned(s), unsigned(z));
    return b;
}
} // namespace

TEST_F(DateTimeTest, EveryConversionAnswersTheMomentOnBothSidesOf1899) {
    // Central European time: +1 in winter, +2 in summer
    const struct {
        // Value is read as local time for AsUtc and Iso and as UTC for AsLocal. Plain addition
        // fails near the zero day: 29 December 23:30 is about -1.979, and adding 1/24 gives
        // -1.9375, which reads as 22:30 that day in place of 00:30 on the 30th.
        TDateTime Value;
        const char* AsUtc;   // DateTimeLocal2UTC
        const char* AsLocal; // DateTimeUTC2Local
        const char16_t* Iso;
    } cases[] = {
        {EncodeDateTime(1800, 1, 15, 6, 30, 0, 0), "1800-01-15 05:30:00.000", "1800-01-15 07:30:00.000",
         u"1800-01-15T05:30:00.000Z"},
        {EncodeDateTime(1850, 3, 1, 0, 0, 0, 0), "1850-02-28 23:00:00.000", "1850-03-01 01:00:00.000",
         u"1850-02-28T23:00:00.000Z"},
        {EncodeDateTime(1899, 12, 29, 0, 0, 0, 1), "1899-12-28 23:00:00.001", "1899-12-29 01:00:00.001",
         u"1899-12-28T23:00:00.001Z"},
        {EncodeDateTime(1899, 12, 29, 12, 0, 0, 0), "1899-12-29 11:00:00.000", "1899-12-29 13:00:00.000",
         u"1899-12-29T11:00:00.000Z"},
        {EncodeDateTime(1899, 12, 29, 23, 30, 0, 0), "1899-12-29 22:30:00.000", "1899-12-30 00:30:00.000",
         u"1899-12-29T22:30:00.000Z"},
        {EncodeDateTime(1899, 12, 30, 0, 30, 0, 0), "1899-12-29 23:30:00.000", "1899-12-30 01:30:00.000",
         u"1899-12-29T23:30:00.000Z"},
        {EncodeDateTime(1899, 12, 30, 12, 0, 0, 0), "1899-12-30 11:00:00.000", "1899-12-30 13:00:00.000",
         u"1899-12-30T11:00:00.000Z"},
        {EncodeDateTime(1899, 12, 31, 0, 30, 0, 0), "1899-12-30 23:30:00.000", "1899-12-31 01:30:00.000",
         u"1899-12-30T23:30:00.000Z"},
        {EncodeDateTime(2024, 7, 1, 1, 30, 0, 0), "2024-06-30 23:30:00.000", "2024-07-01 03:30:00.000",
         u"2024-06-30T23:30:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.Value));
        EXPECT_EQ(Text(CFxDateTime::DateTimeLocal2UTC(c.Value)), c.AsUtc);
        EXPECT_EQ(Text(CFxDateTime::DateTimeUTC2Local(c.Value)), c.AsLocal);
        EXPECT_EQ(Text(CFxDateTime::DateTimeUTC2Local(CFxDateTime::DateTimeLocal2UTC(c.Value))),
                  Text(c.Value));
        EXPECT_EQ(CFxDateTime::DateTimeToISO8601(c.Value), c.Iso);
        EXPECT_EQ(Text(CFxDateTime::ISO8601ToDateTime(c.Iso)), Text(c.Value));
        std::string local = Text(c.Value); // the same moment written without zone
        // Index 10 is the blank between date and time, so with a "T" there the text is in ISO
        // form.
        local[10] = 'T';
        EXPECT_EQ(Text(CFxDateTime::ISO8601ToDateTime(FromUtf8(local))), Text(c.Value));
        EXPECT_EQ(Text(CFxDateTime::JsonDateToDateTime(CFxDateTime::DateTimeToJsonDate(c.Value))),
                  Text(c.Value));
    }
    // a text without zone is local time as it stands
    EXPECT_EQ(Text(CFxDateTime::ISO8601ToDateTime(u"1899-12-29T12:00:00")), "1899-12-29 12:00:00.000");
    EXPECT_EQ(Text(CFxDateTime::ISO8601ToDateTime(u"1800-06-01T06:30:00")), "1800-06-01 06:30:00.000");
    EXPECT_EQ(Text(CFxDateTime::ISO8601ToDateTime(u"1899-12-29T12:00:00+02:00")), "1899-12-29 11:00:00.000");
    // 1899-12-29 12:00 UTC
    EXPECT_EQ(Text(CFxDateTime::JsonDateToDateTime(u"/Date(-2209204800000)/")), "1899-12-29 13:00:00.000");
    // 25569 days lie between 30 December 1899 and 1 January 1970; 25569.5 days of 86400000 ms make
    // 2209204800000, and the minus sign puts the moment before 1970.
    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(EncodeDateTime(1899, 12, 29, 13, 0, 0, 0)),
              u"/Date(-2209204800000)/");
}

TEST_F(DateTimeTest, ConversionsToAMomentBeyondTheCalendarAreRefused) {
    // Central European time: 0001-01-01 00:30 is 31 December of the year 0 in UTC, 9999-12-31 23:30 UTC is
    // the year 10000 here
    EXPECT_THROW(CFxDateTime::DateTimeLocal2UTC(EncodeDateTime(1, 1, 1, 0, 30, 0, 0)), EConvertError);
    EXPECT_THROW(CFxDateTime::DateTimeToISO8601(EncodeDateTime(1, 1, 1, 0, 30, 0, 0)), EConvertError);
    EXPECT_THROW(CFxDateTime::DateTimeUTC2Local(EncodeDateTime(9999, 12, 31, 23, 30, 0, 0)), EConvertError);
    EXPECT_THROW(CFxDateTime::ISO8601ToDateTime(u"9999-12-31T23:30:00Z"), EConvertError);
    // the first and the last moment of the calendar are still answered
    EXPECT_EQ(CFxDateTime::DateTimeLocal2UTC(EncodeDateTime(1, 1, 1, 1, 0, 0, 0)), EncodeDate(1, 1, 1));
    // 01:00 local time is exactly 00:00 UTC on the first day, so the hour taken off just fits;
    // likewise 22:59:59.999 UTC plus one hour is the last millisecond of the calendar.
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(EncodeDateTime(1, 1, 1, 1, 0, 0, 0)), u"0001-01-01T00:00:00.000Z");
    EXPECT_EQ(Text(CFxDateTime::DateTimeUTC2Local(EncodeDateTime(9999, 12, 31, 22, 59, 59, 999))),
              "9999-12-31 23:59:59.999");
}

// ---- JSON dates -------------------------------------------------------------------------------------

TEST_F(DateTimeTest, JsonDates) {
    // The number counts milliseconds from 1 January 1970 UTC, so 0 is 01:00 local time. Blanks
    // around the text are ignored.
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(u"/Date(0)/"), D(1970, 1, 1) + kHour, kMs);
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(u"  /Date(86400000)/ "), D(1970, 1, 2) + kHour, kMs);
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(u"/Date(1709647629042)/"), EncodeDateTime(2024, 3, 5, 15, 7, 9, 42),
                kMs / 2);
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(u"/Date(-86400000)/"), D(1969, 12, 31) + kHour, kMs);
    // A text without the exact frame, case included, gives 0 and no error, so 0 may also mean that
    // there was no JSON date. Once the frame fits, a bad number throws, as the next two checks
    // show.
    for (const char16_t* text : {u"Date(0)/", u"/Date(0)", u"/date(0)/", u"", u"/Date(/"})
        EXPECT_EQ(CFxDateTime::JsonDateToDateTime(text), 0) << ToUtf8(text);
    EXPECT_THROW(CFxDateTime::JsonDateToDateTime(u"/Date(0+0100)/"), EConvertError); // no zone suffix
    EXPECT_THROW(CFxDateTime::JsonDateToDateTime(u"/Date()/"), EConvertError);

    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(EncodeDateTime(1970, 1, 1, 1, 0, 0, 0)), u"/Date(0)/");
    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(EncodeDateTime(2024, 3, 5, 15, 7, 9, 42)), u"/Date(1709647629042)/");
    // The null date is unshifted here too: 25569 whole days before 1970, without the hour of the
    // zone, and so it comes back as 0.
    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(0), u"/Date(-2209161600000)/");
    EXPECT_EQ(CFxDateTime::JsonDateToDateTime(CFxDateTime::DateTimeToJsonDate(0)), 0);
}

TEST_F(DateTimeTest, JsonDateIsWholeMillisecondsUnderACommaLocale) {
    const TFormatSettings saved = FormatSettings;
    FormatSettings = TFormatSettings::Create(u"sk_SK");
    // Written as a plain number this would come out as 0,4; the writer has to give whole
    // milliseconds. The reader does take a comma fraction: 1,5 is one and a half milliseconds,
    // checked to a tenth of one.
    const TDateTime t = EncodeDateTime(1970, 1, 1, 1, 0, 0, 0) + 0.4 * kMs; // a fraction of a millisecond
    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(t), u"/Date(0)/");
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(u"/Date(1,5)/"), D(1970, 1, 1) + kHour + 1.5 * kMs, kMs / 10);
    FormatSettings = saved;
}

// ---- durations -------------------------------------------------------------------------------------

TEST_F(DateTimeTest, Durations) {
    // Hours are not wrapped into days: 360000 s reads 100:00:00. Precision is held between 0 and
    // 4, so -1 acts as 0 and 9 as 4. TwoDigitHour pads the hour of a duration that is not
    // negative.
    const struct {
        double Seconds;
        Integer Precision;
        bool TwoDigitHour;
        const char16_t* Expected;
    } cases[] = {
        {3725.5, 1, false, u"1:02:05,5"},
        {3725.5, 1, true, u"01:02:05,5"},
        {3725.05, 2, false, u"1:02:05,05"},
        {3725.123456, 9, false, u"1:02:05,1235"}, // at most four decimals
        {-61, 0, true, u"-0:01:01"},               // a negative duration has a one-digit hour
        {-3725.5, 1, true, u"-1:02:05,5"},
        {59.5, 0, false, u"0:01:00"},               // seconds rounded half to even
        {58.5, 0, false, u"0:00:58"},
        {58.7, 0, true, u"00:00:59"},
        {59.9996, 3, false, u"0:01:00,000"},        // the fraction carries into the seconds
        {360000, 0, true, u"100:00:00"},
        {0, -1, false, u"0:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Seconds << " p " << c.Precision);
        EXPECT_EQ(CFxDateTime::FormatDurationInS(c.Seconds, c.Precision, c.TwoDigitHour), c.Expected);
    }
    EXPECT_EQ(CFxDateTime::FormatDurationInDateTime(1.5 * kHour, 0), u"1:30:00");
    EXPECT_EQ(CFxDateTime::FormatDurationInDateTime(1.5 * kHour + 250 * kMs, 2), u"1:30:00,25");
    EXPECT_THROW(CFxDateTime::FormatDurationInS(std::numeric_limits<double>::quiet_NaN(), 0, false), EInvalidOp);
}

TEST_F(DateTimeCTest, DurationWithTheLocaleSeparators) {
    EXPECT_EQ(CFxDateTime::FormatDurationInS(3725.5, 1, false), u"1:02:05.5");
}

// ---- months ----------------------------------------------------------------------------------------

TEST_F(DateTimeTest, MonthSteps) {
    const TDateTime jan31 = EncodeDateTime(2024, 1, 31, 10, 30, 0, 0);
    EXPECT_EQ(CFxDateTime::IncMonth(jan31, 1), EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
    EXPECT_EQ(CFxDateTime::IncMonthWithCorrectLastDay(jan31, 1, jan31), EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
    // The third argument remembers the day the series began with. From 29 February a plain step
    // would stay on the 29th; as that is the month's last day and the series began on the 31st,
    // March gets its 31.
    EXPECT_EQ(CFxDateTime::IncMonthWithCorrectLastDay(EncodeDateTime(2024, 2, 29, 10, 30, 0, 0), 1, jan31),
              EncodeDateTime(2024, 3, 31, 10, 30, 0, 0));
    // 30 April is a last day too, but the series began on the 30th, so May gets the 30th and not
    // the 31st. In the next line the 15th is no last day and keeps its number, although the series
    // began on the 10th.
    EXPECT_EQ(CFxDateTime::IncMonthWithCorrectLastDay(D(2024, 4, 30), 1, D(2024, 1, 30)), D(2024, 5, 30));
    EXPECT_EQ(CFxDateTime::IncMonthWithCorrectLastDay(D(2024, 3, 15), 1, D(2024, 1, 10)), D(2024, 4, 15));
    EXPECT_EQ(CFxDateTime::IncMonthWithCorrectLastDay(D(2024, 3, 31), -1, D(2024, 1, 31)), D(2024, 2, 29));

    // Counts from the first date in steps of so many months until a date lies after the third
    // argument: 31 January, 29 February, 31 March and then 30 April, the first one past 15 April.
    EXPECT_EQ(CFxDateTime::FindNextDate(D(2024, 1, 31), 1, D(2024, 4, 15)), D(2024, 4, 30));
    EXPECT_EQ(CFxDateTime::FindNextDate(D(2024, 1, 31), 1, D(2024, 2, 29)), D(2024, 3, 31)); // strictly later
    EXPECT_EQ(CFxDateTime::FindNextDate(D(2024, 1, 31), 3, D(2024, 6, 1)), D(2024, 7, 31));
    EXPECT_EQ(CFxDateTime::FindNextDate(D(2024, 1, 31), 1, D(2023, 1, 1)), D(2024, 1, 31));
    // With 0 the stopped clock, 15 June 2026, is the limit, hence the last day of that June.
    EXPECT_EQ(CFxDateTime::FindNextDate(D(2024, 1, 31), 1, 0), D(2026, 6, 30)); // from now
    // A step of 0 months would not move forward and so could not get past the limit.
    EXPECT_THROW(CFxDateTime::FindNextDate(D(2024, 1, 31), 0, D(2024, 4, 15)), EAssertionFailed);
}

// ---- texts with the thread's settings ---------------------------------------------------------------

TEST_F(DateTimeTest, TextsWithTheThreadSettings) {
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    EXPECT_EQ(CFxDateTime::ToStr(t), u"5.3.2024 14:07:09");
    EXPECT_EQ(CFxDateTime::DateTimeToStr(t), u"5.3.2024 14:07:09");
    EXPECT_EQ(CFxDateTime::DateTimeToStr(D(2024, 3, 5)), u"5.3.2024");
    // "/" in the format stands for the user's date separator, which is why dots come out.
    EXPECT_EQ(CFxDateTime::FormatDateTime(u"dd/mm/yyyy", t), u"05.03.2024");
    EXPECT_EQ(CFxDateTime::FormatDateTime(u"", t), u"5.3.2024 14:07:09");
    // Missing seconds count as 0; text with the wrong separator or with something left over after
    // the date is refused.
    EXPECT_EQ(CFxDateTime::StrToDateTime(u"5.3.2024 14:07"), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    EXPECT_THROW(CFxDateTime::StrToDateTime(u"3/5/2024"), EConvertError);
    EXPECT_EQ(CFxDateTime::StrToDateTimeDef(u"bad", 42), 42);
    TDateTime v = 0;
    EXPECT_TRUE(CFxDateTime::TryStrToDateTime(u"5.3.2024", v));
    EXPECT_EQ(v, D(2024, 3, 5));
    EXPECT_FALSE(CFxDateTime::TryStrToDateTime(u"5.3.2024 x", v));
}
