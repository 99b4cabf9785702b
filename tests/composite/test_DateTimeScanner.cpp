// The date and time scanner over format tokens, in order and exact mode, under pinned Slovak settings.
#include <gtest/gtest.h>

#include "composite/uQxDateTimeScanner.h"
#include "platform/rtl/DateUtils.h"
#include "runtime/EnvPins.h"

namespace {

// Each row pairs a format and a text with the answer the scanner owes. The table loop runs it
// twice, through a scanner object's Scan and through the static ConvertDateTimeFormat, so both
// entry points must agree. The remaining tests take the pieces apart: how the tokenizer cuts a
// format, how short years get a century, and how the pinned locale's own formats are used when the
// caller gives none.
struct ScanCase {
    const char* Name;
    String Format;
    TQxDateTimeScannerOption Option;
    String Text;
    bool Ok;
    // Refused rows hold 0 here, because that is what ConvertDateTimeFormat must return for them;
    // Scan's output is compared only when Ok is true.
    TDateTime Expected;
};

// Gives midnight of the day, so a row using it also demands that no time part is left in the
// result.
TDateTime D(Word y, Word m, Word d) { return EncodeDate(y, m, d); }
TDateTime DT(Word y, Word m, Word d, Word h, Word n, Word s) { return EncodeDateTime(y, m, d, h, n, s, 0); }

} // namespace

TEST(DateTimeScanner, TokenizerCutsTheFormatIntoKinds) {
    TQxDTFormatTokenizer tok(u"DD.mmm yyyy hh:nn:ss");
    std::vector<std::pair<TQxDTFormatToken, String>> got;
    String value;
    // The token is fetched inside the loop condition, so dttEof ends the loop without being
    // stored. Next overwrites the same value on each call, hence the copy into the pair.
    for (TQxDTFormatToken k; (k = tok.Next(value)) != dttEof;) got.push_back({k, value});
    // Runs keep their spelling and length ("DD", "mmm"), and separators come out as tokens of
    // their own instead of being dropped. Minutes are "nn", which keeps them apart from the
    // month's "m".
    const std::vector<std::pair<TQxDTFormatToken, String>> want = {
        {dttD, u"DD"},  {dttUnImportant, u"."}, {dttM, u"mmm"},         {dttUnImportant, u" "},
        {dttY, u"yyyy"}, {dttUnImportant, u" "}, {dttH, u"hh"},          {dttUnImportant, u":"},
        {dttN, u"nn"},   {dttUnImportant, u":"}, {dttS, u"ss"}};
    EXPECT_EQ(got, want);
}

TEST(DateTimeScanner, ReadsDatesAndTimesByFormat) {
    UserLocalePin pin("sk_SK");
    // Month names are taken from these settings, not spelled out, and are indexed from zero:
    // LongMonthNames[2] is March and ShortMonthNames[10] is November.
    const TFormatSettings sk = TFormatSettings::Create(u"sk_SK");
    // Neighbouring rows mark the limits of each mode: a leading space passes in order mode but
    // fails in exact mode, while slashes in place of points pass in both. The day 65537 guards
    // against narrowing: cut to 16 bits it would become 1, and the text would wrongly read as 1
    // January 2023. The year depends on the digits written, so "23" gives 2023 but "023" gives the
    // year 23.
    const ScanCase cases[] = {
        {"order slashes", u"dd.MM.yyyy", dtsoOrder, u"1/2/2023", true, D(2023, 2, 1)},
        {"order leading space", u"dd.MM.yyyy", dtsoOrder, u" 01.02.2023", true, D(2023, 2, 1)},
        {"exact points", u"dd.MM.yyyy", dtsoExact, u"1.2.2023", true, D(2023, 2, 1)},
        {"exact slashes", u"dd.MM.yyyy", dtsoExact, u"1/2/2023", true, D(2023, 2, 1)},
        {"exact leading space", u"dd.MM.yyyy", dtsoExact, u" 01.02.2023", false, 0},
        {"no seconds", u"dd.mm.yyyy hh:nn:ss", dtsoOrder, u"24.12.2023 18:30", true, DT(2023, 12, 24, 18, 30, 0)},
        {"time only", u"hh:nn:ss", dtsoOrder, u"18:30:05", true, EncodeTime(18, 30, 5, 0)},
        {"long month name", u"d. mmmm yyyy", dtsoOrder, u"5. " + sk.LongMonthNames[2] + u" 2024", true, D(2024, 3, 5)},
        {"short month name exact", u"dd mmm yyyy", dtsoExact, u"05 " + sk.ShortMonthNames[10] + u" 2024", true,
         D(2024, 11, 5)},
        {"empty", u"dd.MM.yyyy", dtsoOrder, u"", false, 0},
        {"month 13", u"dd.MM.yyyy", dtsoOrder, u"1.13.2023", false, 0},
        {"31 February", u"dd.MM.yyyy", dtsoOrder, u"31.2.2023", false, 0},
        {"hour 25", u"hh:nn", dtsoOrder, u"25:10", false, 0},
        {"no separators", u"ddMMyyyy", dtsoOrder, u"01022023", false, 0},
        {"missing year", u"dd.MM.yyyy", dtsoOrder, u"1.2.", false, 0},
        {"huge number", u"dd.MM.yyyy", dtsoOrder, u"65537.1.2023", false, 0},
        {"very long run", u"dd.MM.yyyy", dtsoOrder, u"1.2.99999999999999999999", false, 0},
        // a date with a part that cannot be read fails whole, even when a complete time follows it
        {"unreadable year before a time", u"dd.MM.yyyy hh:nn", dtsoOrder, u"1.2.99999999999 10:30", false, 0},
        {"unreadable day before a time, exact", u"dd.MM.yyyy hh:nn", dtsoExact, u"x.2.2023 10:30", false, 0},
        {"date and time", u"dd.MM.yyyy hh:nn", dtsoOrder, u"1.2.2023 10:30", true, DT(2023, 2, 1, 10, 30, 0)},
        {"line breaks in the format", u"dd\nMM\r\nyyyy", dtsoOrder, u"1.2.2023", true, D(2023, 2, 1)},
        {"line breaks in the format, exact", u"dd\nMM\nyyyy", dtsoExact, u"01/02/2023", true, D(2023, 2, 1)},
        {"format too long", String(300, u'.') + u"dd.MM.yyyy", dtsoOrder, u"1.2.2023", false, 0},
        // two-digit years follow the century window around the current year
        {"two-digit year", u"dd.MM.yyyy", dtsoOrder, u"1.2.23", true, D(2023, 2, 1)},
        {"two-digit year last century", u"dd.MM.yyyy", dtsoOrder, u"1.2.99", true, D(1999, 2, 1)},
        {"three-digit year as written", u"dd.MM.yyyy", dtsoOrder, u"1.2.023", true, D(23, 2, 1)},
        // a 12-hour marker of the format is no month: the text's marker sets the half of the day
        {"afternoon", u"M/d/yyyy h:nn AMPM", dtsoOrder, u"1/2/2023 3:45 PM", true, DT(2023, 1, 2, 15, 45, 0)},
        {"morning", u"M/d/yyyy h:nn AMPM", dtsoOrder, u"1/2/2023 3:45 am", true, DT(2023, 1, 2, 3, 45, 0)},
        {"midnight", u"M/d/yyyy h:nn am/pm", dtsoOrder, u"1/2/2023 12:05 AM", true, DT(2023, 1, 2, 0, 5, 0)},
        {"noon, exact", u"M/d/yyyy h:nn a/p", dtsoExact, u"1/2/2023 12:05 p", true, DT(2023, 1, 2, 12, 5, 0)},
        {"no marker in the text", u"M/d/yyyy h:nn AMPM", dtsoOrder, u"1/2/2023 3:45", true, DT(2023, 1, 2, 3, 45, 0)},
    };
    for (const auto& c : cases) {
        // Names the row in any failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.Name);
        TQxDateTimeScanner scanner(c.Format, c.Option);
        // No row expects -1, so a Scan that reports success without setting its result is caught.
        TDateTime got = -1;
        EXPECT_EQ(scanner.Scan(c.Text, got), c.Ok);
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(got, c.Expected);
        }
        // This form has no success flag; a refusal shows only as 0. No accepted row expects 0, so
        // the two outcomes stay distinct in this table.
        EXPECT_DOUBLE_EQ(TQxDateTimeScanner::ConvertDateTimeFormat(c.Text, c.Format, c.Option), c.Ok ? c.Expected : 0);
    }
}

TEST(DateTimeScanner, CenturyWindowFollowsTheSettings) {
    TFormatSettings fs;
    // The window opens 50 years before the year passed in: 2026 - 50 = 1976, so short years land
    // in 1976 to 2075. The current year is an argument, which keeps these results the same
    // whenever the test runs.
    fs.TwoDigitYearCenturyWindow = 50;
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(23, 2, fs, 2026), 2023);
    // 76 and 75 are the two edges: 1976 is the first year inside the window, while 1975 falls just
    // before it and moves on a century to 2075.
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(76, 2, fs, 2026), 1976);
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(75, 2, fs, 2026), 2075);
    // The second argument is the number of digits written. One digit gets a century just as two
    // do, but three digits leave the year as it is, so 23 stays 23 in the next check.
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(5, 1, fs, 2026), 2005);
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(23, 3, fs, 2026), 23);
    fs.TwoDigitYearCenturyWindow = 0;
    // With a window of 0, 99 becomes 2099; the window of 50 would have put it at 1999.
    EXPECT_EQ(TQxDateTimeScanner::ApplyCenturyWindow(99, 2, fs, 2026), 2099);
}

TEST(DateTimeScanner, ConvertDateTimeUsesTheShortFormatsWithMinutes) {
    // ConvertDateTime takes no format, so the result hangs on the pinned locale: here "3.4.2025"
    // is 3 April.
    UserLocalePin pin("sk_SK");
    // Slovak: d.M.yyyy and H:mm; the minutes of the time format are read as minutes, not as a month
    EXPECT_DOUBLE_EQ(TQxDateTimeScanner::ConvertDateTime(u"3.4.2025 7:45", dtsoOrder), DT(2025, 4, 3, 7, 45, 0));
    // The time may be missing although the locale's formats cover both parts; the result is then
    // midnight.
    EXPECT_DOUBLE_EQ(TQxDateTimeScanner::ConvertDateTime(u"3.4.2025", dtsoOrder), D(2025, 4, 3));
    // Unreadable text comes back as 0 and raises nothing.
    EXPECT_DOUBLE_EQ(TQxDateTimeScanner::ConvertDateTime(u"nič", dtsoOrder), 0);
}

TEST(DateTimeScanner, ConvertDateTimeReadsTheTwelveHourClock) {
    // The locale also turns the date order round: "1/2/2023" is 2 January here, but 1 February
    // under the day-first formats above. The PM marker adds twelve hours, 3:45 becoming 15:45.
    UserLocalePin pin("en_US");
    // M/d/yyyy and h:mm AMPM: the marker's "M"s stay a marker, the time's "m" becomes minutes
    EXPECT_DOUBLE_EQ(TQxDateTimeScanner::ConvertDateTime(u"1/2/2023 3:45 PM", dtsoOrder), DT(2023, 1, 2, 15, 45, 0));
    TQxDTFormatTokenizer tok(u"h:nn AMPM");
    String value;
    std::vector<std::pair<TQxDTFormatToken, String>> got;
    for (TQxDTFormatToken k; (k = tok.Next(value)) != dttEof;) got.push_back({k, value});
    // The whole marker must arrive as one dttAmPm token with its text intact, not as single
    // letters with dttM among them.
    const std::vector<std::pair<TQxDTFormatToken, String>> want = {
        {dttH, u"h"}, {dttUnImportant, u":"}, {dttN, u"nn"}, {dttUnImportant, u" "}, {dttAmPm, u"AMPM"}};
    EXPECT_EQ(got, want);
}
