/*
 * Checks calendar rules and ten-character object identifiers. The date tests cover Easter,
 * national holidays, week numbers, periods, text forms and hour arithmetic, with stress on the
 * edges of the calendar and on values that no date can hold. The identifier tests convert numbers
 * to base-36 texts and back, then increment, validate, compare and draw them at random. Several
 * helpers come in pairs where one raises an exception and the other returns zero, and the tests
 * keep those contracts apart.
 */
#include <gtest/gtest.h>

#include <limits>

#include "EnvPins.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iOID.h"
#include "runtime/iLocalization.h"
#include "runtime/uCoreFunc.h"
#include "system/iAppContext.h"

namespace {
// Shortens the expected dates in the tables. An impossible date would raise here rather than give
// a wrong expectation.
TDateTime DInCoreFuncDates(Word y, Word m, Word d) { return EncodeDate(y, m, d); }
} // namespace

TEST(CFxDate, EasterAcrossYears) {
    // 1954, 1981 and 2049 are the years in which the plain Gauss formula lands a week too late and
    // needs its exceptions. 2038 has the latest possible date, 25 April.
    const std::pair<Word, TDateTime> cases[] = {
        {2024, DInCoreFuncDates(2024, 3, 31)}, {2025, DInCoreFuncDates(2025, 4, 20)}, {2019, DInCoreFuncDates(2019, 4, 21)}, {1981, DInCoreFuncDates(1981, 4, 19)},
        {1954, DInCoreFuncDates(1954, 4, 18)}, {2000, DInCoreFuncDates(2000, 4, 23)}, {2008, DInCoreFuncDates(2008, 3, 23)}, {2011, DInCoreFuncDates(2011, 4, 24)},
        {2016, DInCoreFuncDates(2016, 3, 27)}, {2026, DInCoreFuncDates(2026, 4, 5)},  {2038, DInCoreFuncDates(2038, 4, 25)}, {2049, DInCoreFuncDates(2049, 4, 18)}};
    for (auto [year, easter] : cases) EXPECT_EQ(CFxDate::EasterDate(year), easter) << year;
}

TEST(CFxDate, SlovakHolidaysOfTheBuild) {
    // The calls with one argument take their country from the build. Under another kind the list
    // below would be wrong, so the test stops here.
    ASSERT_EQ(CFxLocalization::Kind(), CFxLocalization::lkSlovak);
    for (Word y : {2016, 2023, 2024, 2025}) {
        // The movable days hang on this date: two days before is Good Friday, one day after is
        // Easter Monday.
        const TDateTime easter = CFxDate::EasterDate(y);
        for (TDateTime h : {DInCoreFuncDates(y, 1, 1), DInCoreFuncDates(y, 1, 6), easter - 2, easter + 1, DInCoreFuncDates(y, 5, 1), DInCoreFuncDates(y, 5, 8), DInCoreFuncDates(y, 7, 5),
                            DInCoreFuncDates(y, 8, 29), DInCoreFuncDates(y, 9, 1), DInCoreFuncDates(y, 9, 15), DInCoreFuncDates(y, 11, 1), DInCoreFuncDates(y, 11, 17), DInCoreFuncDates(y, 12, 24),
                            DInCoreFuncDates(y, 12, 25), DInCoreFuncDates(y, 12, 26)})
            EXPECT_TRUE(CFxDate::DateIsHoliday(h)) << y << " " << h;
        // Czech-only days and ordinary ones
        for (TDateTime w : {DInCoreFuncDates(y, 7, 6), DInCoreFuncDates(y, 9, 28), DInCoreFuncDates(y, 10, 28), DInCoreFuncDates(y, 1, 2), easter - 1, easter + 2, DInCoreFuncDates(y, 12, 23)})
            EXPECT_FALSE(CFxDate::DateIsHoliday(w)) << y << " " << w;
    }
    EXPECT_TRUE(CFxDate::DateIsHoliday(DInCoreFuncDates(2024, 3, 29)));
    EXPECT_TRUE(CFxDate::DateIsHoliday(DInCoreFuncDates(2024, 4, 1)));
    // The argument must be a whole day, so callers holding a date with a time have to drop the
    // time first.
    EXPECT_FALSE(CFxDate::DateIsHoliday(DInCoreFuncDates(2024, 4, 1) + 0.5)); // a time of day is no holiday
}

TEST(CFxDate, CzechHolidays) {
    // The Swiss kind is held to the same list as the Czech one.
    for (Integer kind : {Integer(CFxLocalization::lkCzech), Integer(CFxLocalization::lkSwitzer)}) {
        for (Word y : {2015, 2016, 2024, 2025}) {
            const TDateTime easter = CFxDate::EasterDate(y);
            for (TDateTime h : {DInCoreFuncDates(y, 1, 1), easter + 1, DInCoreFuncDates(y, 5, 1), DInCoreFuncDates(y, 5, 8), DInCoreFuncDates(y, 7, 5), DInCoreFuncDates(y, 7, 6), DInCoreFuncDates(y, 9, 28),
                                DInCoreFuncDates(y, 10, 28), DInCoreFuncDates(y, 11, 17), DInCoreFuncDates(y, 12, 24), DInCoreFuncDates(y, 12, 25), DInCoreFuncDates(y, 12, 26)})
                EXPECT_TRUE(CFxDate::DateIsHoliday(h, kind)) << y << " " << h;
            // Good Friday from 2016 on
            EXPECT_EQ(CFxDate::DateIsHoliday(easter - 2, kind), y >= 2016) << y;
            // Easter Sunday itself is not reported as a holiday, only the Monday after it.
            for (TDateTime w : {DInCoreFuncDates(y, 1, 6), DInCoreFuncDates(y, 8, 29), DInCoreFuncDates(y, 9, 1), DInCoreFuncDates(y, 9, 15), DInCoreFuncDates(y, 11, 1), easter})
                EXPECT_FALSE(CFxDate::DateIsHoliday(w, kind)) << y << " " << w;
        }
    }
    // A kind that is not known raises an assertion instead of reporting an ordinary day.
    EXPECT_THROW(CFxDate::DateIsHoliday(DInCoreFuncDates(2024, 1, 1), 7), EAssertionFailed);
}

TEST(CFxDate, WeekNumbersAndWeekBeginnings) {
    struct Case {
        TDateTime date;
        Integer week;
    };
    // 1 January on Friday to Sunday belongs to week 53; late December is never week 1 of the next year
    const Case cases[] = {{DInCoreFuncDates(2021, 1, 1), 53}, {DInCoreFuncDates(2021, 1, 4), 1},  {DInCoreFuncDates(2020, 1, 1), 1},  {DInCoreFuncDates(2022, 1, 1), 53},
                          {DInCoreFuncDates(2024, 12, 31), 53}, {DInCoreFuncDates(2024, 12, 29), 52}, {DInCoreFuncDates(2026, 1, 1), 1}, {DInCoreFuncDates(2015, 12, 31), 53},
                          {DInCoreFuncDates(2016, 1, 3), 53},  {DInCoreFuncDates(2018, 12, 31), 53}, {DInCoreFuncDates(2023, 6, 15) + 0.75, 24},
                          {DInCoreFuncDates(2023, 1, 8), 1}, {DInCoreFuncDates(2023, 1, 8) + 0.5, 1}, {DInCoreFuncDates(2023, 1, 9), 2}};
    // Weeks run from Monday. In 2023 week 1 starts on 2 January; 15 June is 164 days later, that
    // is 23 full weeks and a part, so week 24. A time of day must not move the date into the next
    // week, as 8 January at noon shows.
    for (const Case& c : cases) EXPECT_EQ(CFxDate::WeekNumber(c.date), c.week) << c.date;
    // week 1 begins on the Monday of 1 January when that is Monday to Wednesday, else on the Monday after it
    const struct {
        Word year, week;
        TDateTime begin;
    } begins[] = {{2021, 1, DInCoreFuncDates(2021, 1, 4)}, {2020, 1, DInCoreFuncDates(2019, 12, 30)},
                  {2024, 1, DInCoreFuncDates(2024, 1, 1)}, {2026, 1, DInCoreFuncDates(2026, 1, 5)},
                  {2015, 53, DInCoreFuncDates(2016, 1, 4)}, {2024, 10, DInCoreFuncDates(2024, 3, 4)}};
    // Later weeks are counted in steps of seven days from week 1. Week 1 of 2015 begins on 5
    // January, and 52 weeks later is 4 January 2016. This is no exact inverse of WeekNumber: 1
    // January 2026, a Thursday, has week number 1, yet week 1 begins here on 5 January.
    for (const auto& b : begins)
        EXPECT_EQ(CFxDate::BeginOfWeekDate(b.year, b.week), b.begin) << b.year << " week " << b.week;
}

TEST(CFxDate, DescriptionsInEachLanguage) {
    struct Case {
        Integer n;
        const char16_t* code;
        const char16_t *day, *month, *year;
    };
    // the same words for every language; the code chooses how they are counted
    const Case cases[] = {
        {1, u"CZ", u"deň", u"mesiac", u"rok"},     {3, u"CZ", u"dni", u"mesiace", u"roky"},
        {5, u"CZ", u"dní", u"mesiacov", u"let"},    {0, u"CZ", u"dní", u"mesiacov", u"let"},
        {1, u"EN", u"deň", u"mesiac", u"rok"},     {5, u"EN", u"dni", u"mesiace", u"roky"},
        {0, u"EN", u"dni", u"mesiace", u"roky"},    {1, u"SK", u"", u"", u""},
        {5, u"DE", u"", u"", u""}};
    // Code CZ has three forms, for one, for few and for many, with zero counted as many. EN has
    // two, and zero takes the plural. For SK and DE the result is empty rather than an error.
    for (const Case& c : cases) {
        EXPECT_EQ(CFxDate::DayDescription(c.n, c.code), c.day) << c.n << ToUtf8(c.code);
        EXPECT_EQ(CFxDate::MonthDescription(c.n, c.code), c.month) << c.n << ToUtf8(c.code);
        EXPECT_EQ(CFxDate::YearDescription(c.n, c.code), c.year) << c.n << ToUtf8(c.code);
    }
}

TEST(CFxDate, PeriodsAndCounts) {
    // Month 0 falls into quarter 4, the same as December, so a month number one below January
    // still gives a quarter.
    EXPECT_EQ(CFxDate::QuarterForMonth(0), 4);
    EXPECT_EQ(CFxDate::QuarterForMonth(5), 2);
    EXPECT_EQ(CFxDate::HalfYearForMonth(7), 2);
    const TDateTime d = DInCoreFuncDates(2024, 5, 17);
    EXPECT_EQ(CFxDate::StartOfMonth(d), DInCoreFuncDates(2024, 5, 1));
    EXPECT_EQ(CFxDate::EndOfMonth(2024, 2), DInCoreFuncDates(2024, 2, 29));
    EXPECT_EQ(CFxDate::EndOfMonth(2024, 12), DInCoreFuncDates(2024, 12, 31));
    EXPECT_EQ(CFxDate::StartOfQuarter(d), DInCoreFuncDates(2024, 4, 1));
    EXPECT_EQ(CFxDate::EndOfQuarter(d), DInCoreFuncDates(2024, 6, 30));
    EXPECT_EQ(CFxDate::StartOfHalfYear(d), DInCoreFuncDates(2024, 1, 1));
    EXPECT_EQ(CFxDate::EndOfHalfYear(DInCoreFuncDates(2024, 8, 1)), DInCoreFuncDates(2024, 12, 31));
    // Only months covered from the first to the last day count. From 15 January to 31 March these
    // are February and March.
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(2024, 1, 15), DInCoreFuncDates(2024, 3, 31)), 2);
    // One day short of the end of March leaves just January and February.
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(2024, 1, 1), DInCoreFuncDates(2024, 3, 30)), 2);
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(2024, 1, 1), DInCoreFuncDates(2024, 3, 31)), 3);
    EXPECT_TRUE(CFxDate::DateIsInPreviousMonths(DInCoreFuncDates(2024, 1, 31), DInCoreFuncDates(2024, 2, 1)));
    // Both dates lie in the same month, so the days between them do not matter.
    EXPECT_FALSE(CFxDate::DateIsInPreviousMonths(DInCoreFuncDates(2024, 2, 1), DInCoreFuncDates(2024, 2, 29)));
    // Monday is 1 and Sunday is 7.
    EXPECT_EQ(CFxDate::DayOfTheWeek(DInCoreFuncDates(2024, 4, 1)), 1);
    EXPECT_EQ(CFxDate::DayOfTheWeek(DInCoreFuncDates(2024, 3, 31)), 7);
    // The second argument picks one part of the date, with 1 for the month. An index without a
    // part gives 0.
    EXPECT_EQ(CFxDate::DecodeDate(d, 1), 5);
    EXPECT_EQ(CFxDate::DecodeDate(d, 3), 0);
    EXPECT_TRUE(CFxDate::IsNullDate(0));
    EXPECT_EQ(CFxDate::LongDateStr(0), u"");
    EXPECT_EQ(CFxDate::CompareDateTime(d, d + 1), -1);
}

TEST(CFxDate, TwoDigitYearsGoToTheNearestCentury) {
    // The century depends on the current year, so the clock is fixed to keep the results the same
    // in later years.
    SetFixedNow(DInCoreFuncDates(2026, 6, 1));
    EXPECT_EQ(CFxDate::EncodeDate(24, 3, 5), DInCoreFuncDates(2024, 3, 5));
    // 1980 lies 46 years back and 2080 54 years ahead, so the past one is nearer. For 76 both are
    // 50 years away.
    EXPECT_EQ(CFxDate::EncodeDate(80, 1, 1), DInCoreFuncDates(1980, 1, 1));
    EXPECT_EQ(CFxDate::EncodeDate(76, 1, 1), DInCoreFuncDates(2076, 1, 1)); // equally near: the later
    EXPECT_EQ(CFxDate::EncodeDate(1999, 1, 1), DInCoreFuncDates(1999, 1, 1));
    EXPECT_THROW(CFxDate::EncodeDate(2024, 2, 30), Exception);
    // The fixed time is global state. It must be cleared, or tests that run later in this process
    // would still see 2026.
    ClearFixedNow();
}

TEST(CFxDate, TextsHoursAndIntervals) {
    EXPECT_EQ(CFxDate::YYYYMMDDToDate(u"20240229"), DInCoreFuncDates(2024, 2, 29));
    // This form raises on unreadable text, while StrYYYYMMDDToDate below returns 0 for a wrong
    // length or an impossible month.
    EXPECT_THROW(CFxDate::YYYYMMDDToDate(u"2024AB01"), EConvertError);
    EXPECT_EQ(CFxDate::DateToYYYYMMDD(DInCoreFuncDates(2024, 3, 5)), u"20240305");
    EXPECT_EQ(DateToStrYYYYMMDD(0), u"");
    EXPECT_EQ(StrYYYYMMDDToDate(u"2024030"), 0);
    EXPECT_EQ(StrYYYYMMDDToDate(u"20241399"), 0);
    EXPECT_EQ(StrYYYYMMDDToDate(u"20240305"), DInCoreFuncDates(2024, 3, 5));
    // The slash in the pattern stands for the separator, which the last argument supplies.
    // StrToDateEx needs the same pattern and separator to read the text back.
    EXPECT_EQ(CFxDate::DateToStr(DInCoreFuncDates(2024, 3, 5), u"dd/mm/yyyy", u"-"), u"05-03-2024");
    EXPECT_EQ(CFxDate::StrToDateEx(u"05-03-2024", u"dd/mm/yyyy", u"-"), DInCoreFuncDates(2024, 3, 5));
    // 26.5 hours are one day and 2:30, so the whole days must be carried into the date.
    EXPECT_DOUBLE_EQ(CFxDate::AddHours(DInCoreFuncDates(2024, 3, 5), 26.5), DInCoreFuncDates(2024, 3, 6) + EncodeTime(2, 30, 0, 0));
    // whole days past 65,535 are kept, not wrapped; what lies beyond every date is refused
    const struct {
        double hours;
        TDateTime expected;
    } hourCases[] = {{24.0 * 70000 + 3.25, 70000 + EncodeTime(3, 15, 0, 0)},
                     {24.0 * 65536, 65536},
                     {0.999, EncodeTime(0, 59, 0, 0)},
                     {-4.5, -1 - EncodeTime(19, 30, 0, 0)}}; // 29 December 1899, 19:30
    // Hours are cut to whole minutes: 0.999 of an hour is 59.94 minutes and gives 0:59. A negative
    // value keeps its day in the whole part while the fraction still counts forward from midnight,
    // so 4.5 hours before day 0 is -1 minus 19:30.
    for (const auto& c : hourCases) EXPECT_DOUBLE_EQ(CFxDate::AddHours(0, c.hours), c.expected) << c.hours;
    // before 30 December 1899 the hours go forward as well (within a millisecond)
    EXPECT_NEAR(CFxDate::AddHours(EncodeDateTime(1899, 12, 28, 6, 0, 0, 0), 6.5),
                EncodeDateTime(1899, 12, 28, 12, 30, 0, 0), 1.0 / MSecsPerDay);
    // Crosses from a negative day to day 0, where the fraction changes its sign convention; plain
    // addition would give a wrong time.
    EXPECT_NEAR(CFxDate::AddHours(EncodeDateTime(1899, 12, 29, 20, 0, 0, 0), 5),
                EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), 1.0 / MSecsPerDay);
    // Two billion hours are over 83 million days, far beyond the year 9999. Not-a-number must be
    // caught as well, although comparisons with it are false.
    for (double bad : {2e9, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(CFxDate::AddHours(0, bad), EConvertError) << bad;
    EXPECT_THROW(CFxDate::AddHours(EncodeDate(1, 1, 1), -1), EConvertError);
    // The hours alone would pass for a smaller count, but the sum with the start lies past the
    // last date: 1e8 hours are about 4.17 million days.
    EXPECT_THROW(CFxDate::AddHours(EncodeDate(2000, 1, 1), 1e8), EConvertError);
    {
        UserLocalePin pin("sk_SK");
        // The words in the pattern are replaced in place: "days" by the whole days and their unit,
        // "time" by the remaining half day as 12:00.
        EXPECT_EQ(CFxDate::DateToDayAndHours(u"days time", 2.5, u"dní", u"hod."), u"2 dní 12:00 hod.");
        EXPECT_EQ(CFxDate::DateToDayAndHours(u"NULL DAYS", 0, u"d", u""), u"");
    }
    // Each line is one interval, first and last day parted by a bar, both written as year, month
    // and day.
    auto states = [](std::initializer_list<const char16_t*> lines) {
        TStringList l;
        for (auto s : lines) l.Add(s);
        return CFxDate::CheckIntervalsState(l);
    };
    // Both end days belong to the interval, so one that starts the day after the other ends leaves
    // no gap.
    EXPECT_EQ(states({u"20240101|20240131", u"20240201|20240229"}), (TqxIntervalsStates{tistContinuous}));
    // The same intervals in reverse order give the same answer, so the caller need not sort them.
    EXPECT_EQ(states({u"20240201|20240229", u"20240101|20240131"}), (TqxIntervalsStates{tistContinuous}));
    // Only 1 February is uncovered, and a single day is enough to break continuity.
    EXPECT_EQ(states({u"20240101|20240131", u"20240202|20240229"}), (TqxIntervalsStates{tistDiscontinuous}));
    EXPECT_EQ(states({u"20240101|20240131", u"20240115|20240229"}), (TqxIntervalsStates{tistOverlapped}));
    // The second interval ends before it starts. Contains is used because other states may be
    // reported along with this one.
    EXPECT_TRUE(states({u"20240101|20240131", u"20240301|20240201"}).Contains(tistReverted));
    EXPECT_TRUE(states({}).Empty());
}

TEST(ObjectIdentifiers, NumbersAndTexts) {
    // Eight base-36 digits, lowest first, are followed by the two-character site. So 35 is Z in
    // the first place, 36 carries into the second, and 36^8 - 1 = 2821109907455 fills all eight.
    const std::pair<Int64, const char16_t*> cases[] = {
        {0, u"0000000001"}, {1, u"1000000001"}, {36, u"0100000001"}, {35, u"Z000000001"},
        {2821109907455, u"ZZZZZZZZ01"}};
    for (auto [n, oid] : cases) {
        EXPECT_EQ(NumberToOID(n, u"01").substr(0, 8) + u"01", oid);
        EXPECT_EQ(NumberToOID(n, u"01"), n == 0 ? String(u"0000000001") : String(oid));
        EXPECT_EQ(OIDToNumber(oid), n);
    }
    EXPECT_EQ(NumberToOID(0, u"01"), u"0000000001");
    // A site of two tildes or two hashes makes a special identifier: one such character in front,
    // then nine digits with the highest first. 37 is 1 * 36 + 1, hence 11 at the end.
    EXPECT_EQ(NumberToOID(37, u"~~"), u"~000000011");
    EXPECT_EQ(OIDToNumber(u"~000000011"), 37);
    EXPECT_EQ(NumberToOID(5, u"##"), u"#000000005");
    EXPECT_EQ(OIDToNumber(u"0000000000"), 0);
    // a number beyond the room gives a longer text, a negative number the padding alone
    const std::pair<Int64, const char16_t*> beyond[] = {
        {2821109907456, u"000000001" "01"}, {-1, u"00000000" "01"}, {-36, u"00000000" "01"}};
    // 36^8 needs a ninth digit, so the text grows to eleven characters instead of being cut.
    for (auto [n, oid] : beyond) EXPECT_EQ(NumberToOID(n, u"01"), oid) << n;
    // The special form has room for nine digits; 36^9 is the first number that needs ten.
    EXPECT_EQ(NumberToOID(101559956668416, u"~~"), u"~1000000000");
    EXPECT_EQ(NumberToOID(101559956668415, u"~~"), u"~ZZZZZZZZZ");
    EXPECT_EQ(NumberToOID(-5, u"##"), u"#000000000");
    // A site must not mix an ordinary character with the mark of a special identifier.
    EXPECT_THROW(NumberToOID(1, u"0~"), EAssertionFailed);
    EXPECT_EQ(OIDToNumber(u"1"), 1); // short texts read what is there
    EXPECT_TRUE(IsEmptyOID(u"0000000000"));
    EXPECT_TRUE(IsEmptyOID(u"          "));
    // Nine characters are not a valid length, and such a text counts as empty whatever it holds.
    EXPECT_TRUE(IsEmptyOID(u"123456789"));
    EXPECT_FALSE(IsEmptyOID(u"1000000001"));
    EXPECT_TRUE(IsSystemOID(u"1000000001"));
    // The site is the same, but the eighth character, the highest digit of the number, is not
    // zero.
    EXPECT_FALSE(IsSystemOID(u"1000000101"));
    EXPECT_FALSE(IsSystemOID(u"~000000001"));
}

TEST(ObjectIdentifiers, IncrementValidateCompare) {
    // Order 1 is the lowest digit, which stands first in an ordinary identifier. Z turns into 0
    // and the carry moves to the right.
    EXPECT_EQ(CFxOID::Inc(u"Z000000001", 1, u""), u"0100000001");
    EXPECT_EQ(CFxOID::Inc(u"1000000001", 1, u""), u"2000000001");
    EXPECT_EQ(CFxOID::Inc(u"9000000001", 1, u""), u"A000000001");
    EXPECT_EQ(CFxOID::Inc(u"a000000001", 1, u""), u"0000000001");
    // Written with a try block because the message is checked as well. ADD_FAILURE is reached only
    // if nothing is raised.
    try {
        CFxOID::Inc(u"1", 0, u"");
        ADD_FAILURE();
    } catch (const EOID& e) {
        EXPECT_EQ(e.Message(), u"Out of range (Order 0)");
    }
    try {
        CFxOID::Inc(u"123", 1, u"");
        ADD_FAILURE();
    } catch (const EOID& e) {
        EXPECT_EQ(e.Message(), u"Wrong length (Length 3)");
    }
    try {
        // The seven Z digits would carry into the eighth character, and that is refused even
        // though it holds 0.
        CFxOID::Inc(u"ZZZZZZZ001", 1, u"");
        ADD_FAILURE();
    } catch (const EOID& e) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the message without fixing the rest.
        EXPECT_EQ(e.Message().rfind(u"Bola dosiahnutá maximálna veľkosť OID.\r\nZapnite", 0), 0u);
    }
    // A special identifier has its lowest digit last, so here order 1 is the rightmost character
    // and the carry moves to the left.
    EXPECT_EQ(CFxOID::Inc(u"~00000000Z", 1, u""), u"~000000010");
    EXPECT_EQ(CFxOID::Inc(u"#AB000000Z", 1, u"AB"), u"#AB0000010");
    // All digits behind the prefix AB are Z, and a carry must not change the prefix, so the
    // increment is refused.
    EXPECT_THROW(CFxOID::Inc(u"#ABZZZZZZZ", 1, u"AB"), EOID);
    EXPECT_THROW(CFxOID::Inc(u"~ZZZZZZZZZ", 1, u""), EOID);
    // an order that would reach the prefix of a special identifier, or lie beyond the text, is refused
    for (auto [oid, order] : {std::pair<const char16_t*, Integer>{u"1000000001", 11}, {u"~000000001", 10}}) {
        try {
            CFxOID::Inc(oid, order, u"");
            ADD_FAILURE() << ToUtf8(oid);
        } catch (const EOID& e) {
            EXPECT_EQ(e.Message(), Format(u"Out of range (Order %d)", {order}));
        }
    }

    EXPECT_TRUE(CFxOID::IsValid(u"1000000001"));
    // Lowercase letters are not digits of an identifier.
    EXPECT_FALSE(CFxOID::IsValid(u"100000000a"));
    EXPECT_TRUE(CFxOID::IsValid(u"~000000011"));
    // In an ordinary identifier the given ending stands just before the site; in a special one it
    // follows the leading mark.
    EXPECT_TRUE(CFxOID::IsValid(u"123456AB01", u"AB", u"01"));
    EXPECT_FALSE(CFxOID::IsValid(u"123456AB02", u"AB", u"01"));
    EXPECT_TRUE(CFxOID::IsValid(u"#AB0000001", u"AB", u"##"));
    EXPECT_FALSE(CFxOID::IsValid(u"#AB0000001", u"AB", u"~~"));
    EXPECT_TRUE(CFxOID::IsZeroOrValidLength(u""));
    EXPECT_EQ(CFxOID::GetCorrectWhenEmpty(u""), u"0000000000");

    // Compared as numbers, not as texts: the first stands for 1 and the second for 36, although
    // the first text would sort later.
    EXPECT_EQ(CFxOID::Compare(u"1000000001", u"0100000001"), -1);
    EXPECT_EQ(CFxOID::Compare(u"ZZZZZZZZ01", CFxOID::Full()), -1);
    EXPECT_EQ(CFxOID::Compare(u"1000000001", CFxOID::Null()), 1);
    EXPECT_EQ(CFxOID::Compare(CFxOID::Null(), u"1000000001"), -1);
    // Special identifiers rank above ordinary ones, whatever their numbers.
    EXPECT_EQ(CFxOID::Compare(u"~000000001", u"ZZZZZZZZ01"), 1);
    EXPECT_EQ(CFxOID::Compare(u"~000000001", u"~000000002"), -1);
    EXPECT_EQ(CFxOID::Compare(u"1000000002", u"2000000001"), 1); // the site first

    // The result is random, so the shape is checked on many draws rather than on one.
    for (int i = 0; i < 50; ++i) {
        const String r = CFxOID::CreateRandomOIDInSite(u"02");
        EXPECT_EQ(r.size(), 10u);
        EXPECT_EQ(r.substr(8), u"02");
        EXPECT_TRUE(CFxOID::IsValid(r));
    }
    EXPECT_EQ(CFxOID::CreateRandomOID(nullptr, u"XY").substr(6), u"XY01");
}

// A count of days that no 64-bit integer holds is an invalid operation, as its truncation is on the platform.
TEST(CFxDate, DaysBeyondEveryIntegerAreRefused) {
    // The largest 64-bit integer is about 9.22e18, so 9.3e18 is just too big while 9.2e18 below
    // still fits.
    for (double d : {1e300, -1e300, 9.3e18, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(d);
        EXPECT_THROW(CFxDate::DateToDayAndHours(u"DAYS", d, u"", u""), EInvalidOp);
    }
    EXPECT_EQ(CFxDate::DateToDayAndHours(u"DAYS", 9.2e18, u"", u""), u"9200000000000000000");
    // The fraction is cut towards zero, so -2.5 gives -2 and not -3.
    EXPECT_EQ(CFxDate::DateToDayAndHours(u"DAYS", -2.5, u"", u""), u"-2");
}

// An ending that leaves no character to draw and makes the null identifier was drawn again for ever.
TEST(ObjectIdentifiers, RandomWithNothingToDrawThatIsNullIsRefused) {
    // In each pair the ending and the site together fill all ten characters with zeros. Another
    // draw could never change that, so the call must raise instead of repeating.
    for (auto [site, posfix] : {std::pair<const char16_t*, const char16_t*>{u"00", u"00000000"}, {u"", u"0000000000"},
                               {u"0", u"000000000"}}) {
        SCOPED_TRACE(ToUtf8(String(posfix) + site));
        EXPECT_THROW(CFxOID::CreateRandomOIDInSite(site, posfix), EOID);
    }
    // Nothing is left to draw here either, but the result is not the null identifier and is
    // accepted.
    EXPECT_EQ(CFxOID::CreateRandomOIDInSite(u"01", u"00000000"), u"0000000001");
    EXPECT_EQ(CFxOID::CreateRandomOIDInSite(u"00", u"0000000A"), u"0000000A00");
}

TEST(CFxDate, PeriodsOfTheLastYearOfTheCalendar) {
    // December 9999 has an end, though no first day of a month follows it
    const TDateTime last = DInCoreFuncDates(9999, 12, 31);
    // Computing the end as the day before the next month would need 1 January 10000, which cannot
    // be encoded.
    EXPECT_EQ(CFxDate::EndOfMonth(9999, 12), last);
    EXPECT_EQ(CFxDate::EndOfMonth(DInCoreFuncDates(9999, 12, 5)), last);
    EXPECT_EQ(CFxDate::EndOfQuarter(DInCoreFuncDates(9999, 11, 5)), last);
    EXPECT_EQ(CFxDate::EndOfHalfYear(DInCoreFuncDates(9999, 7, 1)), last);
    EXPECT_TRUE(CFxDate::DateIsInPreviousMonths(DInCoreFuncDates(9999, 11, 30), DInCoreFuncDates(9999, 12, 1)));
    EXPECT_FALSE(CFxDate::DateIsInPreviousMonths(DInCoreFuncDates(9999, 12, 5), last));
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(9999, 1, 1), last), 12);
    // December is entered on the 2nd, so it is not a full month and nothing is counted.
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(9999, 12, 2), last), 0);
    // The whole range of the calendar, from year 1 to year 9999, gives 119,988 months.
    EXPECT_EQ(CFxDate::CountOfCalendarMonths(DInCoreFuncDates(1, 1, 1), last), 9999 * 12);
}
