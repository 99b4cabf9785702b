/*
 * Exercises date and time routines on TDateTime, a double whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. Encoding and decoding come first, then month
 * and day steps, formatting, parsing and Unix seconds, largely as tables of inputs with expected
 * results. Parsing and formatting take either settings passed in or the current ones, which the
 * tests pin with PinnedSettings before relying on them. The clock is fixed with SetFixedNow where
 * a result depends on today, such as a date typed without its year.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PinnedSettings.h"

namespace {
// 2024-03-05 14:07:09.042, a Tuesday
TDateTime Sample() { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 42); }
} // namespace

TEST(DateUtils, EncodeDecodeAndCalendar) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // 2024-01-01 is day 45292; 31 days of January, 29 of February and 4 of March bring it to
    // 45356. Dates before day 0 are whole negative numbers.
    EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_EQ(EncodeDate(2024, 2, 29) + 1, EncodeDate(2024, 3, 1));
    struct Bad {
        Word Y, M, D;
    };
    // Each entry breaks one limit: years run from 1 to 9999, months from 1 to 12, and days from 1
    // to the length of the month. 1900 has no 29 February because a century year must divide by
    // 400 to be a leap year.
    for (const Bad& b : {Bad{2023, 2, 29}, Bad{1900, 2, 29}, Bad{2024, 13, 1}, Bad{2024, 0, 1}, Bad{0, 1, 1},
                         Bad{10000, 1, 1}, Bad{2024, 4, 31}, Bad{2024, 1, 0}}) {
        // The start value -5 shows that a failed attempt leaves the output variable as it was.
        TDateTime d = -5;
        EXPECT_FALSE(TryEncodeDate(b.Y, b.M, b.D, d));
        EXPECT_EQ(d, -5);
    }
    // EXPECT_THROW checks only the type, so the message is compared in a handler, and ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        EncodeDate(2023, 2, 29);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Invalid argument to date encode");
    }
    try {
        // Hour 24 is refused, so midnight at the end of a day has to be written as 0:00 of the
        // next day.
        EncodeTime(24, 0, 0, 0);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Invalid argument to time encode");
    }
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);

    Word y, m, d, h, n, s, ms;
    for (Word year : {Word(1), Word(1600), Word(1899), Word(1900), Word(2000), Word(2024), Word(9999)})
        for (Word month = 1; month <= 12; ++month) {
            // The last day of a month is where a wrong month length or leap rule shows, as the
            // date would then decode into a neighbouring month.
            const Word last = DaysInAMonth(year, month);
            DecodeDate(EncodeDate(year, month, last), y, m, d);
            // Packing the parts into one number, such as 20240229, compares year, month and day at
            // once.
            EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + last);
        }
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    // A month that does not exist has 0 days; the function does not throw for it.
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);
    // Days of the week run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // Tuesday
    EXPECT_EQ(DayOfWeek(0), 7);                      // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);

    // out of range and not-a-number decode to zeros instead of garbage
    DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d);
    // The parts are unsigned, so a sum of 0 proves that each of them is 0.
    EXPECT_EQ(y + m + d, 0);
    DecodeDate(1e12, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}

TEST(DateUtils, NegativeDatesKeepTheTimeAsAbsoluteFraction) {
    Word y, m, d, h, n, s, ms;
    // The sign belongs to the day number alone: -1.25 is day -1, 1899-12-29, plus a quarter of a
    // day, 6:00. Treating it as an ordinary sum would give 18:00 on 1899-12-28.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", -1.25, TFormatSettings::Invariant()), u"1899-12-29 06:00");
    // the last millisecond before midnight rounds into the next day
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", 1 - 1e-10, TFormatSettings::Invariant()),
              u"1899-12-31 00:00:00.000");
}

TEST(DateUtils, IncMonthIncDayDateOfTimeOf) {
    const TDateTime jan31 = EncodeDateTime(2024, 1, 31, 10, 30, 0, 0);
    // The day is cut to the length of the target month and the time stays. The cut starts from the
    // original day: two months on from January 31 is March 31, not March 29 by way of February.
    EXPECT_EQ(IncMonth(jan31, 1), EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
    EXPECT_EQ(IncMonth(jan31, 2), EncodeDateTime(2024, 3, 31, 10, 30, 0, 0));
    EXPECT_EQ(IncMonth(jan31, -2), EncodeDateTime(2023, 11, 30, 10, 30, 0, 0));
    EXPECT_EQ(IncMonth(jan31, -13), EncodeDateTime(2022, 12, 31, 10, 30, 0, 0));
    EXPECT_EQ(IncMonth(jan31, 12), EncodeDateTime(2025, 1, 31, 10, 30, 0, 0));
    // The month after December 9999 cannot be encoded, so the step throws instead of wrapping.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_EQ(IncDay(jan31, 1), EncodeDateTime(2024, 2, 1, 10, 30, 0, 0));
    EXPECT_EQ(IncDay(jan31, -31), EncodeDateTime(2023, 12, 31, 10, 30, 0, 0));
    EXPECT_EQ(DateOf(jan31), EncodeDate(2024, 1, 31));
    // 10:30 is 7/16 of a day, 0.4375, which a double holds exactly even next to the day number.
    EXPECT_DOUBLE_EQ(TimeOf(jan31), EncodeTime(10, 30, 0, 0));
}

TEST(DateUtils, FixedClock) {
    PinnedSettings pin(u"C");
    SetFixedNow(Sample());
    // Now, Date and Time all follow the fixed instant. After ClearFixedNow the real clock is back,
    // for which only a lower bound can be tested.
    EXPECT_EQ(Now(), Sample());
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(14, 7, 9, 42));
    ClearFixedNow();
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateUtils, FormatDateTimeInvariant) {
    const TFormatSettings inv = TFormatSettings::Invariant();
    struct Case {
        const char16_t* Fmt;
        const char16_t* Expected;
    };
    // The letter m depends on its place: after an hour it means minutes, as in "h:mm", otherwise
    // the month, as in "d/m/yy"; n means minutes in either place. An am/pm marker turns the hour
    // to the 12-hour clock even though it stands after it, and its own letter case is kept. Quoted
    // text is copied, so the T and the "o'clock" are not read as format letters.
    const Case cases[] = {
        {u"yyyy-mm-dd hh:nn:ss.zzz", u"2024-03-05 14:07:09.042"},
        {u"yyyy-mm-dd\"T\"hh:mm:ss", u"2024-03-05T14:07:09"},
        {u"d/m/yy", u"5/3/24"},
        {u"y", u"24"},
        {u"yyy", u"2024"},
        {u"e", u"2024"},
        {u"dddd, mmmm d", u"Tuesday, March 5"},
        {u"ddd mmm", u"Tue Mar"},
        {u"aaa aaaa", u"Tue Tuesday"},
        {u"h:mm am/pm", u"2:07 pm"},
        {u"h:mm AM/PM", u"2:07 PM"},
        {u"h:mm a/p", u"2:07 p"},
        {u"hh:mm ampm", u"02:07 PM"},
        {u"h:n:s", u"14:7:9"},
        {u"c", u"03/05/2024 14:07:09"},
        {u"", u"03/05/2024 14:07:09"},
        {u"ddddd", u"03/05/2024"},
        {u"dddddd", u"Tuesday, 05 March 2024"},
        {u"t", u"14:07"},
        {u"tt", u"14:07:09"},
        {u"z|zzz", u"42|042"},
        {u"'at' hh \"o'clock\"", u"at 14 o'clock"},
        {u"x=yyyy", u"x=2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Fmt, Sample(), inv), c.Expected) << ToUtf8(c.Fmt);
    const TDateTime midnight = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
    // The 12-hour clock has no hour 0: half past midnight shows 12 am, and noon shows 12 with the
    // p marker.
    EXPECT_EQ(FormatDateTime(u"h am/pm", midnight, inv), u"12 am");
    EXPECT_EQ(FormatDateTime(u"hh:nn a/p", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), inv), u"12:00 p");
    // the date alone when the time is midnight
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), inv), u"03/05/2024");
}

TEST(DateUtils, FormatDateTimeSlovak) {
    PinnedSettings pin(u"sk-SK");
    EXPECT_EQ(DateTimeToStr(Sample()), u"5.3.2024 14:07:09");
    EXPECT_EQ(DateToStr(Sample()), u"5.3.2024");
    EXPECT_EQ(TimeToStr(Sample()), u"14:07:09");
    EXPECT_EQ(FormatDateTime(u"dddd d. mmmm yyyy", Sample()), u"utorok 5. marec 2024");
    // The slash stands for the date separator of the settings, so the Slovak result has dots.
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy", Sample()), u"05.03.2024");
    EXPECT_EQ(FormatDateTime(u"dddddd", Sample()), u"5. marec 2024");
}

TEST(DateUtils, StrToDateInvariantAndCenturyWindow) {
    PinnedSettings pin(u"C"); // MM/dd/yyyy
    // The fixed year fills in a missing one and picks the century of a two-digit one: in 2026, 75
    // becomes 2075 but 77 becomes 1977, which fits a window starting 50 years back.
    SetFixedNow(EncodeDate(2026, 6, 1));
    struct Case {
        const char16_t* Text;
        bool Ok;
        Word Y, M, D;
    };
    // A year of four digits is taken as written, so 0024 is the year 24, and five digits are
    // refused. The order of the settings is strict: 13/5/2024 fails as month 13 and is not
    // swapped. Dots fail too, as the separator here is a slash, while blanks around the date are
    // allowed.
    const Case cases[] = {
        {u"3/5/2024", true, 2024, 3, 5},  {u" 03/05/2024 ", true, 2024, 3, 5}, {u"3/5", true, 2026, 3, 5},
        {u"3/5/24", true, 2024, 3, 5},    {u"3/5/75", true, 2075, 3, 5},       {u"3/5/77", true, 1977, 3, 5},
        {u"3/5/0024", true, 24, 3, 5},    {u"13/5/2024", false, 0, 0, 0},      {u"2/30/2024", false, 0, 0, 0},
        {u"3/5/2024x", false, 0, 0, 0},   {u"", false, 0, 0, 0},               {u"3", false, 0, 0, 0},
        {u"3.5.2024", false, 0, 0, 0},    {u"3/5/20245", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDateTime d = -1;
        EXPECT_EQ(TryStrToDate(c.Text, d), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) { EXPECT_EQ(d, EncodeDate(c.Y, c.M, c.D)) << ToUtf8(c.Text); }
    }
    try {
        StrToDate(u"x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'x' is not a valid date");
    }
    // The Def forms return the given fallback where the plain ones throw.
    EXPECT_EQ(StrToDateDef(u"x", 7), 7);
}

TEST(DateUtils, StrToDateSlovak) {
    PinnedSettings pin(u"sk-SK"); // d.M.yyyy
    SetFixedNow(EncodeDate(2026, 6, 1));
    EXPECT_EQ(StrToDate(u"5.3.2024"), EncodeDate(2024, 3, 5));
    // Blanks after the separators and a closing dot are accepted, with or without the year, but
    // the slash is not taken for a dot.
    EXPECT_EQ(StrToDate(u"5. 3. 2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(u"05.03.24"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(u"5.3."), EncodeDate(2026, 3, 5));
    EXPECT_EQ(StrToDate(u"5.3.2024."), EncodeDate(2024, 3, 5));
    EXPECT_THROW(StrToDate(u"5/3/2024"), EConvertError);
}

TEST(DateUtils, StrToTimeAndDateTime) {
    PinnedSettings pin(u"sk-SK");
    SetFixedNow(EncodeDate(2026, 6, 1));
    struct Case {
        const char16_t* Text;
        bool Ok;
        Word H, N, S, MS;
    };
    // Digits after the comma are a decimal fraction of a second: ",5" is 500 ms and ",042" is 42
    // ms. The AM or PM marker may stand on either side; 12:00 AM is hour 0, and 13:00 PM is
    // refused. A lone 14 is a full hour, but a colon with nothing behind it is an error.
    const Case cases[] = {
        {u"14:07", true, 14, 7, 0, 0},     {u"14:07:09", true, 14, 7, 9, 0},  {u"14:07:09,042", true, 14, 7, 9, 42},
        {u"14:07:09,5", true, 14, 7, 9, 500}, {u" 2:07 PM", true, 14, 7, 0, 0}, {u"12:00 AM", true, 0, 0, 0, 0},
        {u"PM 1:30", true, 13, 30, 0, 0},  {u"14", true, 14, 0, 0, 0},        {u"13:00 PM", false, 0, 0, 0, 0},
        {u"25:00", false, 0, 0, 0, 0},     {u"14:60", false, 0, 0, 0, 0},     {u"14:", false, 0, 0, 0, 0},
        {u"x", false, 0, 0, 0, 0},         {u"", false, 0, 0, 0, 0},          {u"14:07 xx", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDateTime t = -1;
        EXPECT_EQ(TryStrToTime(c.Text, t), c.Ok) << ToUtf8(c.Text);
        if (c.Ok) { EXPECT_EQ(t, EncodeTime(c.H, c.N, c.S, c.MS)) << ToUtf8(c.Text); }
    }
    try {
        StrToTime(u"x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'x' is not a valid time");
    }
    EXPECT_EQ(StrToDateTime(u"5.3.2024 14:07:09"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    // Either half may be missing: a date alone means midnight, and a time alone gives the bare
    // fraction, on day 0.
    EXPECT_EQ(StrToDateTime(u"5.3.2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime(u"14:07"), EncodeTime(14, 7, 0, 0));
    EXPECT_EQ(StrToDateTime(u"29.12.1899 6:00"), -1.25);
    // This round trip holds for whole seconds only, because the displayed form carries no
    // milliseconds.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0))),
              EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    try {
        StrToDateTime(u"5.3.2024 x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'5.3.2024 x' is not a valid date and time");
    }
    EXPECT_EQ(StrToDateTimeDef(u"?", 3), 3);
    EXPECT_EQ(StrToTimeDef(u"?", 3), 3);
    const TFormatSettings inv = TFormatSettings::Invariant();
    // Settings passed in win over the pinned Slovak ones: the month comes first, and a dot
    // precedes the milliseconds.
    EXPECT_EQ(StrToDateTime(u"3/5/2024 14:07:09.042", inv), EncodeDateTime(2024, 3, 5, 14, 7, 9, 42));
}

TEST(DateUtils, UnixToDateTime) {
    // Day 25569 is 1970-01-01, so the date is 25569 plus the seconds divided by 86400. 1709647629
    // seconds are 19787 days and 50829 seconds, which gives day 45356 at 14:07:09. Before day 0
    // the time must still be added as an absolute fraction, as the last case shows.
    struct Case {
        Int64 Seconds;
        TDateTime Value;
    } cases[] = {
        {0, 25569.0},                                     // 1970-01-01
        {-86400, 25568.0},                                // 1969-12-31
        {1709647629, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
        {-2209161600 - 86400 + 21600, -1.25},             // 1899-12-29 6:00: the time as an absolute fraction
    };
    for (const Case& c : cases) EXPECT_EQ(UnixToDateTime(c.Seconds), c.Value) << c.Seconds;
    // local time differs from UTC by whole minutes at most a day apart
    const double diff = UnixToDateTime(1709647629, false) - UnixToDateTime(1709647629);
    // The time zone of the machine is not pinned, so only the size of the difference can be
    // checked.
    EXPECT_LT(std::fabs(diff), 1.0);
}
