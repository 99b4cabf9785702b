/*
 * Reads dates and times from text and writes them back, converts between local time and UTC,
 * formats durations and steps through months. Mask parsing first takes the fields by their
 * position under the mask and, when that gives no real date, scans the text for numbers between
 * separators. The JSON and ISO 8601 conversions pass through DateTimeLocal2UTC and
 * DateTimeUTC2Local, which shift values with IncDateTimeMSecs. Mask parsing, durations and ToStr
 * share one settings snapshot per thread, built on first use and dropped by the thread-end
 * procedure that InitializeCFxDateTime registers.
 */
#include "runtime/iDateTime.h"

#include <cmath>
#include <ctime>
#include <memory>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLFloats.h"
#include "system/Thread.Vars.h"

namespace {

// Two-digit years fall into the hundred years that start this many years before the current one.
Byte gCenturyWindow = 60;

constexpr double kUnixEpochMSecs = 25569.0 * MSecsPerDay; // 1970-01-01 as a moment of MomentOf

// A copy taken on the thread's first use. A later change to the settings held by QRLFormatSettings
// does not reach it until CFxDateTimeThreadFinalize drops it, whereas methods that call
// QRLFormatSettings::New() see that change at once.
thread_local std::unique_ptr<TFormatSettings> tSettings;

const TFormatSettings& ThreadSettings() {
    if (!tSettings) tSettings = std::make_unique<TFormatSettings>(QRLFormatSettings::New());
    return *tSettings;
}

enum TDateOrder { doMDY, doDMY, doYMD };

// The first letter that names a day, month or year decides; other characters are passed over, so
// "gee/mm/dd" gives doYMD through its "e". A mask with none of these letters counts as doDMY.
TDateOrder DateOrderOf(const String& AFormat) {
    for (Char c : AFormat) switch (c) {
        case u'D': case u'd': return doDMY;
        case u'E': case u'e': case u'Y': case u'y': return doYMD;
        case u'M': case u'm': return doMDY;
        default: break;
        }
    return doDMY;
}

void CurrentYearMonth(Integer& AYear, Integer& AMonth) {
    Word y, m, d;
    DecodeDate(Now(), y, m, d);
    AYear = y;
    AMonth = m;
}

// A two-digit year falls into the century window; any other is kept.
Integer ExpandYear(Integer AYear) {
    if (AYear >= 0 && AYear < 100) {
        Integer year, month;
        CurrentYearMonth(year, month);
        const Integer base = year - gCenturyWindow;
        // With 2024 as the current year and a window of 60, base is 1964: 70 becomes 1970, while
        // 30 first becomes 1930, lies before base and moves on to 2030.
        AYear += base / 100 * 100;
        if (AYear < base) AYear += 100;
    }
    return AYear;
}

bool IsValidYMD(Integer y, Integer m, Integer d) {
    // The order of the tests matters: year and month are known to be in range before they are
    // narrowed to Word and passed to DaysInAMonth.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 &&
           d <= DaysInAMonth(static_cast<Word>(y), static_cast<Word>(m));
}

// The first run of ALetter (or of "MMM") in the upper-cased mask, as 0-based start and length.
bool FindRun(const String& AUpperMask, StringView ARun, size_t& AStart, size_t& ALength) {
    // ARun must not be empty. The run is extended by its first letter, so a search for "MMM" also
    // covers all of "MMMM".
    const size_t p = AUpperMask.find(ARun);
    if (p == String::npos) return false;
    size_t e = p;
    while (e < AUpperMask.size() && AUpperMask[e] == ARun[0]) ++e;
    AStart = p;
    ALength = e - p;
    return true;
}

// The characters of S under a run of the mask, without spaces.
String Collect(const String& S, size_t AStart, size_t ALength) {
    String r;
    // Mask positions serve directly as positions in S, so the text must line up with the mask. A
    // text that ends early gives a shorter or empty field.
    for (size_t i = AStart; i < AStart + ALength && i < S.size(); ++i)
        if (S[i] != u' ') r += S[i];
    return r;
}

// A field is its digits: a sign or any other character makes it no number (-1), so "-1" or "-5" typed as
// a year is refused like "xx" and never read as this year.
Integer NumberOrMinusOne(const String& AText) {
    Integer v = 0;
    for (Char c : AText) {
        // The limit is tested before the multiplication, so v never exceeds 999999 and cannot
        // overflow. Empty text would give 0, which is why the callers deal with blank fields
        // first.
        if (c < u'0' || c > u'9' || v > 99999) return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// Compares only as many characters as were typed, and the first match in calendar order wins: with
// English names "Ma" is March and "Ju" is June. Empty text would match the first month, so the
// caller must sort it out beforehand.
Integer MonthByName(const String& AText, const TFormatSettings& AFS) {
    const Integer n = Length(AText);
    for (Integer i = 0; i < 12; ++i)
        if (CollateCompare(Copy(AFS.LongMonthNames[i], 1, n), AText, true, true) == 0) return i + 1;
    return -1;
}

bool IsFarEastLocale() {
    const String name = LowerCase(EnvironmentLocaleName());
    const String lang = name.substr(0, name.find_first_of(u"-_"));
    return lang == u"ja" || lang == u"zh" || lang == u"ko";
}

// Numbers between date separators, in the date order of the mask.
bool ScanSeparated(const String& S, TDateOrder AOrder, Integer& y, Integer& m, Integer& d) {
    const TFormatSettings& fs = ThreadSettings();
    const size_t n = S.size();
    size_t pos = 0;
    auto blanks = [&] {
        while (pos < n && S[pos] == u' ') ++pos;
    };
    // Reading stops once v reaches 1000, so a year has at most four significant digits. In "12024"
    // the number is 1202 and the last "4" stays unread, which makes the final test for the end of
    // the text fail.
    auto number = [&](Integer& v) {
        blanks();
        const size_t start = pos;
        v = 0;
        while (pos < n && S[pos] >= u'0' && S[pos] <= u'9' && v < 1000) v = v * 10 + (S[pos++] - u'0');
        return pos > start;
    };
    auto separator = [&] {
        blanks();
        if (pos < n && S[pos] == fs.DateSeparator) {
            ++pos;
            return true;
        }
        return false;
    };
    // A short date format that starts with "g" allows text before the first number, so everything
    // up to the first digit is skipped.
    if (!fs.ShortDateFormat.empty() && fs.ShortDateFormat[0] == u'g')
        while (pos < n && !(S[pos] >= u'0' && S[pos] <= u'9')) ++pos;
    Integer n1, n2, n3;
    if (!number(n1) || !separator() || !number(n2)) return false;
    // Kept so that the scan can return here when no third number follows; otherwise a separator
    // already consumed in the attempt would be lost to the steps below.
    const size_t afterSecond = pos;
    if (separator() && number(n3)) {
        switch (AOrder) {
        case doMDY: m = n1; d = n2; y = n3; break;
        case doDMY: d = n1; m = n2; y = n3; break;
        case doYMD: y = n1; m = n2; d = n3; break;
        }
        y = ExpandYear(y);
    } else {
        // Two numbers are a day and a month of the current year, in the order of the mask; a
        // year-first order reads them as month and day. The month fetched here only fills the
        // second output of CurrentYearMonth.
        pos = afterSecond;
        Integer month;
        CurrentYearMonth(y, month);
        if (AOrder == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // One trailing separator is accepted, as in "5.3." or "05.03.2024." when the separator is a
    // dot.
    separator();
    blanks();
    if (pos < n && IsFarEastLocale() && fs.ShortDateFormat.find(u"ddd") != String::npos) {
        // era and day names may follow the numbers; skip them up to a time
        while (pos < n && !(S[pos] >= u'0' && S[pos] <= u'9')) {
            const StringView rest = StringView(S).substr(pos);
            if ((!fs.TimeAMString.empty() && rest.size() >= fs.TimeAMString.size() &&
                 AnsiSameText(rest.substr(0, fs.TimeAMString.size()), fs.TimeAMString)) ||
                (!fs.TimePMString.empty() && rest.size() >= fs.TimePMString.size() &&
                 AnsiSameText(rest.substr(0, fs.TimePMString.size()), fs.TimePMString)))
                break;
            ++pos;
        }
    }
    // The whole text must be used up. The loop above stops at a digit or an AM/PM text, so a date
    // followed by a time is refused here.
    return pos == n && IsValidYMD(y, m, d);
}

// A number field of an ISO text: 0 beyond the end, EConvertError when it is no number.
Integer IsoField(const String& AText, Integer AIndex, Integer ACount) {
    const String f = Copy(AText, AIndex, ACount);
    return f.empty() ? 0 : StrToInt(f);
}

// Milliseconds are a fraction of the second: ".5" is 500, ".042" is 42.
Integer IsoMilliseconds(const String& AText, Integer AIndex) {
    const String f = Copy(AText, AIndex, 3);
    if (f.empty()) return 0;
    Integer v = StrToInt(f);
    for (size_t i = f.size(); i < 3; ++i) v *= 10;
    return v;
}

[[noreturn]] void RaiseDateEncode() { throw EConvertError(u"Invalid argument to date encode"); }
[[noreturn]] void RaiseTimeEncode() { throw EConvertError(u"Invalid argument to time encode"); }

// A date-time value as milliseconds since 1899-12-30 00:00, in the order of time. Before that day the
// value's fraction counts away from zero (-1.25 is 29 December 1899, 06:00), so the value itself is no
// measure of time: every shift by an offset and every count of seconds goes through here and back through
// ValueOfMoment. Out-of-calendar values are refused.
double MomentOf(TDateTime AValue) {
    if (!std::isfinite(AValue) || AValue <= -693594.0 || AValue >= 2958466.0) RaiseDateEncode();
    if (AValue >= 0) return AValue * MSecsPerDay;
    const double day = std::trunc(AValue);
    // For -1.25, day is -1 and day - AValue is 0.25, which gives -0.75 days: six hours into the
    // day that starts at -1.
    return (day + (day - AValue)) * MSecsPerDay;
}

TDateTime ValueOfMoment(double AMoment) {
    // Rounding down keeps ms from being negative on either side of day zero. A moment of -0.75
    // days splits into day -1 and a quarter of a day, and the return line makes -1.25 of it.
    double day = std::floor(AMoment / MSecsPerDay);
    double ms = AMoment - day * MSecsPerDay;
    // Without this step, day -2 with a time that rounds to 24 hours would come out near -3, a day
    // earlier than -2, instead of as -1.
    if (day < 0 && std::nearbyint(ms) >= MSecsPerDay) { // a time that rounds to the next midnight is that day
        day += 1;
        ms = 0;
    }
    // a moment before 0001-01-01 or from 10000-01-01 on has no value that would read back as it
    if (day < -693593.0 || day * MSecsPerDay + std::nearbyint(ms) >= 2958466.0 * MSecsPerDay) RaiseDateEncode();
    return day < 0 ? day - ms / MSecsPerDay : day + ms / MSecsPerDay;
}

// Seconds since 1970 of a date-time value counted as UTC.
time_t EpochSeconds(TDateTime AValue) {
    // Rounds down rather than towards zero, so half a second before 1970 is second -1 and not
    // second 0.
    return static_cast<time_t>(std::floor((MomentOf(AValue) - kUnixEpochMSecs) / 1000.0));
}

// The offset in seconds east of UTC in force at the UTC instant t. When the conversion fails the
// result is 0 and ADaylight is left as the caller set it.
long UtcOffsetAt(time_t t, bool* ADaylight = nullptr) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    if (ADaylight) *ADaylight = tm.tm_isdst > 0;
    return tm.tm_gmtoff;
}

Int64 TruncSeconds(double AValue) {
    // Written as a negated comparison so that NaN is refused too; the cast to Int64 is undefined
    // for values it cannot hold.
    if (!(std::fabs(AValue) < 9.2e18)) throw EInvalidOp(u"Invalid floating point operation");
    return static_cast<Int64>(AValue);
}

} // namespace

bool CFxDateTime::TryStrToDateFmt(const String& DateFormat, const String& S, TDateTime& ADate) {
    if (S.empty()) {
        ADate = NullDate;
        return true;
    }
    const TFormatSettings& fs = ThreadSettings();
    Integer year, month;
    CurrentYearMonth(year, month);
    const Integer currentMonth = month;
    // 0 means that no month has been found yet. If the mask has no month field it stays 0, the
    // check below fails and the separator scan takes over. The day starts at 1 instead, so
    // "03.2024" under "mm.yyyy" is 1 March 2024.
    month = 0;
    Integer day = 1;
    const bool positional = S.size() <= DateFormat.size();
    const String mask = UpperCase(DateFormat);
    size_t start, length;
    // Month names must be tried before the plain "M" search, which would find the same run and
    // read it as a number. An unknown or blank name gives -1, not 0, and so keeps the numeric
    // branch from running.
    if (positional && FindRun(mask, u"MMM", start, length)) {
        const String text = Collect(S, start, length);
        month = text.empty() ? -1 : MonthByName(text, fs);
    }
    if (month == 0 && positional && FindRun(mask, u"M", start, length)) {
        const String text = Collect(S, start, length);
        // A blank numeric month means the current month, while a blank day or month name makes the
        // positional reading fail.
        month = text.empty() ? currentMonth : NumberOrMinusOne(text);
    }
    if (positional && FindRun(mask, u"D", start, length)) {
        const String text = Collect(S, start, length);
        day = text.empty() ? -1 : NumberOrMinusOne(text);
    }
    if (positional && FindRun(mask, u"Y", start, length)) {
        const String text = Collect(S, start, length);
        if (!text.empty()) year = ExpandYear(NumberOrMinusOne(text)); // a blank year is this year
    }
    // The scan replaces all three fields. With a dot as the separator, "5.3.2024" under
    // "dd.mm.yyyy" has "5." in the day field, which is no number, and the scan then finds 5 March
    // 2024.
    if (!IsValidYMD(year, month, day) && !ScanSeparated(S, DateOrderOf(DateFormat), year, month, day))
        return false;
    return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), ADate);
}

TDateTime CFxDateTime::StrToDateFmt(const String& DateFormat, const String& S) {
    TDateTime d = 0;
    if (!TryStrToDateFmt(DateFormat, S, d)) throw EConvertError(Format(u"'%s' is not a valid date and time", {S}));
    return d;
}

// Default is used only when parsing fails; empty text parses successfully and gives NullDate.
TDateTime CFxDateTime::StrToDateFmtDef(const String& DateFormat, const String& S, TDateTime Default) {
    TDateTime d = 0;
    return TryStrToDateFmt(DateFormat, S, d) ? d : std::trunc(Default);
}

TDateTime CFxDateTime::StrToDateFmt(const String& S) { return StrToDateFmt(ThreadSettings().ShortDateFormat, S); }

String CFxDateTime::DefDateFormat() {
    const TDateOrder order = DateOrderOf(ThreadSettings().ShortDateFormat);
    const String sep(1, QRLFormatSettings::New().DateSeparator);
    switch (order) {
    // "%0:s" picks its argument by index, so the single separator fills both gaps.
    case doMDY: return Format(u"MM%0:sDD%0:sYYYY", {sep});
    case doYMD: return Format(u"YYYY%0:sMM%0:sDD", {sep});
    default: return Format(u"DD%0:sMM%0:sYYYY", {sep});
    }
}

String CFxDateTime::DefDateMask(Char BlanksChar) {
    // Day-first and month-first dates share a mask because both are two, two and four digits; only
    // the year-first order needs its own.
    const String mask = DateOrderOf(ThreadSettings().ShortDateFormat) == doYMD ? u"!9999/99/99;1;" : u"!99/99/9999;1;";
    return mask + BlanksChar;
}

bool CFxDateTime::ValidDate(TDateTime ADate) {
    Word y, m, d;
    DecodeDate(ADate, y, m, d);
    return IsValidYMD(y, m, d);
}

TDateTime CFxDateTime::JsonDateToDateTime(const String& AJsonDate) {
    const String s = Trim(AJsonDate);
    static const String head = u"/Date(", tail = u")/";
    // The length is tested first, so that head and tail cannot overlap and the length of inner
    // below cannot wrap around. "/Date(86400000)/" has the inner text "86400000" and names 2
    // January 1970 in UTC before the shift to local time.
    if (s.size() < head.size() + tail.size() || s.compare(0, head.size(), head) != 0 ||
        s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const String inner = s.substr(head.size(), s.size() - head.size() - tail.size());
    return DateTimeUTC2Local(ValueOfMoment(::StrToFloat(inner) + kUnixEpochMSecs));
}

String CFxDateTime::DateTimeToJsonDate(TDateTime ADateTime) {
    // The value 0 passes unshifted and is written as -2209161600000 milliseconds;
    // JsonDateToDateTime turns that back into 0, so an empty date survives the round trip.
    const TDateTime u = DateTimeLocal2UTC(ADateTime);
    // whole milliseconds: a fraction would carry the locale's decimal separator into the text
    const double ms = std::nearbyint(MomentOf(u) - kUnixEpochMSecs);
    return u"/Date(" + ::FloatToStr(ms) + u")/";
}

TDateTime CFxDateTime::ISO8601ToDateTime(const String& AISO8601Date) {
    String datePart, timePart;
    const Integer t = Pos(u"T", AISO8601Date);
    if (t > 0) {
        datePart = Copy(AISO8601Date, 1, t - 1);
        timePart = Copy(AISO8601Date, t + 1);
    } else {
        datePart = AISO8601Date;
        timePart = u"00:00:00.000";
    }
    bool zone = false;
    Integer offsetMinutes = 0;
    const Integer z = Pos(u"Z", timePart);
    if (z > 0) {
        timePart = Copy(timePart, 1, z - 1);
        zone = true;
    } else {
        // The offset says how far the written time is ahead of UTC, so "+" has to be subtracted:
        // 14:07+02:00 gives -120 minutes and thus 12:07 UTC.
        Integer sign = -1;
        Integer p = Pos(u"+", timePart);
        if (p == 0) {
            // Only the part after "T" is searched, so the dashes of the date are not mistaken for
            // an offset.
            p = Pos(u"-", timePart);
            sign = 1;
        }
        if (p > 0) {
            const String offset = Copy(timePart, p + 1);
            const Integer hours = IsoField(offset, 1, 2);
            // Takes both "+05:30" and "+0530"; for "+05" the field is empty and counts as 0
            // minutes.
            const Integer minutes = IsoField(offset, Pos(u":", offset) > 0 ? 4 : 3, 2);
            offsetMinutes = sign * (hours * 60 + minutes);
            // The offset must be cut off before the colon test below, or "1407+02:00" would be
            // read with the positions of a time that has colons.
            timePart = Copy(timePart, 1, p - 1);
            zone = true;
        }
    }
    const bool dashes = Pos(u"-", datePart) > 0;
    const Integer year = IsoField(datePart, 1, 4);
    // The positions fit "2024-03-05" with dashes and "20240305" without. A missing month or day
    // reads as 0 and is refused by IsValidYMD, while missing time fields stay 0 and are valid.
    const Integer month = IsoField(datePart, dashes ? 6 : 5, 2);
    const Integer day = IsoField(datePart, dashes ? 9 : 7, 2);
    const bool colons = Pos(u":", timePart) > 0;
    const Integer hour = IsoField(timePart, 1, 2);
    const Integer minute = IsoField(timePart, colons ? 4 : 3, 2);
    const Integer second = IsoField(timePart, colons ? 7 : 5, 2);
    const Integer msec = IsoMilliseconds(timePart, colons ? 10 : 8);
    if (!IsValidYMD(year, month, day)) RaiseDateEncode();
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        RaiseTimeEncode();
    const TDateTime result = EncodeDateTime(
        static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), static_cast<Word>(hour),
        static_cast<Word>(minute), static_cast<Word>(second), static_cast<Word>(msec));
    // Without "Z" or an offset the text is taken as local time already and is not shifted.
    if (!zone) return result;
    return DateTimeUTC2Local(IncDateTimeMSecs(result, offsetMinutes * 60000.0));
}

String CFxDateTime::DateTimeToISO8601(TDateTime ADateTime) {
    const TDateTime u = DateTimeLocal2UTC(ADateTime);
    TFormatSettings fs = QRLFormatSettings::New();
    fs.TimeSeparator = u':'; // the form is fixed whatever the locale's time separator
    return ::FormatDateTime(u"yyyy-mm-dd", u, fs) + u"T" + ::FormatDateTime(u"hh:mm:ss.zzz", u, fs) + u"Z";
}

bool CFxDateTime::IsISO8601DateTime(const String& AISO8601Date) {
    // A cheap refusal before the full parse: at least eight characters are needed, so "20240305"
    // can pass but "2024-03" cannot.
    if (AISO8601Date.size() <= 7 || AISO8601Date[0] < u'0' || AISO8601Date[0] > u'9') return false;
    try {
        ISO8601ToDateTime(AISO8601Date);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

String CFxDateTime::FormatDurationInS(double ADurationInS, Integer APrecision, bool ADoubleDigitHour) {
    // The positive duration is formatted with the padding flag off, so the hours of a negative
    // duration have no leading zero even when ADoubleDigitHour is set.
    if (ADurationInS < 0) return u"-" + FormatDurationInS(-ADurationInS, APrecision, false);
    const double frac = QRLFloat::Frac(ADurationInS);
    // With decimals the seconds are cut off, because the fraction is shown separately; without
    // them they are rounded, so 59.6 becomes 0:01:00.
    Int64 secs = APrecision > 0 ? TruncSeconds(ADurationInS) : QRLFloat::RoundToInt(ADurationInS);
    const Integer digits = APrecision < 0 ? 0 : (APrecision > 4 ? 4 : APrecision);
    const TFormatSettings& fs = ThreadSettings();
    const String timeSep(1, fs.TimeSeparator), decimalSep(1, fs.DecimalSeparator);
    if (digits > 0) {
        const Int64 scale = static_cast<Int64>(QRLFloat::IntPower(10, digits));
        Int64 fraction = QRLFloat::RoundToInt(frac * static_cast<double>(scale));
        if (fraction >= scale) { // 59.9996 s with three digits is a whole minute
            fraction -= scale;
            ++secs;
        }
        // Arguments are picked by index: ".*" takes digits (3) as its width and then fraction (4),
        // which keeps leading zeros, and the separators are 5 and 6. 3725.5 seconds with one
        // decimal give hour 1, minute 02, second 05 and fraction 5.
        return Format(ADoubleDigitHour ? u"%0:.2d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d"
                                       : u"%0:d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d",
                      {secs / 3600, secs % 3600 / 60, secs % 60, digits, fraction, timeSep, decimalSep});
    }
    return Format(ADoubleDigitHour ? u"%0:.2d%3:1.1s%1:.2d%3:1.1s%2:.2d" : u"%0:d%3:1.1s%1:.2d%3:1.1s%2:.2d",
                  {secs / 3600, secs % 3600 / 60, secs % 60, timeSep});
}

String CFxDateTime::FormatDurationInDateTime(TDateTime ADurationInDatetime, Integer APrecision) {
    return FormatDurationInS(ADurationInDatetime * 86400, APrecision, false);
}

String CFxDateTime::ToStr(TDateTime ADateTime) {
    const TFormatSettings& fs = ThreadSettings();
    return ::FormatDateTime(fs.ShortDateFormat + u" " + fs.LongTimeFormat, ADateTime, fs);
}

TDateTime CFxDateTime::IncMonth(TDateTime ADateTime, Integer ANumberOfMonths) {
    return ::IncMonth(ADateTime, ANumberOfMonths);
}

TDateTime CFxDateTime::IncMonthWithCorrectLastDay(TDateTime ADateTime, Integer ANumberOfMonths,
                                                  TDateTime ATemplateDateTime) {
    const TDateTime r = IncMonth(ADateTime, ANumberOfMonths);
    Word y, m, d, ty, tm, td;
    DecodeDate(r, y, m, d);
    DecodeDate(ATemplateDateTime, ty, tm, td);
    const Word last = DaysInAMonth(y, m);
    // IncMonth shortens a day the target month lacks, and the next step would keep the short day.
    // With a template of the 31st, 29 February 2024 plus one month is 29 March and is raised here
    // to 31 March; 30 April is already the last day and stays.
    if (d < td && d < last) {
        const TDateTime day = EncodeDate(y, m, td < last ? td : last);
        const TDateTime time = TimeOf(r);
        // Before day zero the time part counts away from zero, so it is subtracted to keep the
        // same time of day.
        return day < 0 ? day - time : day + time;
    }
    return r;
}

TDateTime CFxDateTime::FindNextDate(TDateTime AStartDate, Integer ANumberOfMonths, TDateTime AActualDate) {
    // a step of no months would never pass the actual date
    QX_ASSERT(ANumberOfMonths >= 1);
    const TDateTime actual = AActualDate == 0 ? Now() : AActualDate;
    // Each step starts from the previous date but takes its day from AStartDate, so a series from
    // 31 January goes on to the end of February and then to 31 March. A start already later than
    // the actual date is returned unchanged.
    TDateTime d = AStartDate;
    while (d <= actual) d = IncMonthWithCorrectLastDay(d, ANumberOfMonths, AStartDate);
    return d;
}

String CFxDateTime::FormatDateTime(const String& Format, TDateTime DateTime) {
    // The "::" selects the platform's function; without it the name would find this class's own
    // member. The same holds for the wrappers below.
    return ::FormatDateTime(Format, DateTime, QRLFormatSettings::New());
}

TDateTime CFxDateTime::StrToDateTime(const String& S) { return ::StrToDateTime(S, QRLFormatSettings::New()); }

TDateTime CFxDateTime::StrToDateTimeDef(const String& S, TDateTime Default) {
    return ::StrToDateTimeDef(S, Default, QRLFormatSettings::New());
}

bool CFxDateTime::TryStrToDateTime(const String& S, TDateTime& Value) {
    return ::TryStrToDateTime(S, Value, QRLFormatSettings::New());
}

String CFxDateTime::DateTimeToStr(TDateTime DateTime) { return ::DateTimeToStr(DateTime, QRLFormatSettings::New()); }

TDateTime CFxDateTime::DateTimeLocal2UTC(TDateTime ALocalDateTime) {
    if (ALocalDateTime == 0) return 0;
    // The local time is counted as if it were UTC, so subtracting the right offset from it gives
    // the true UTC instant.
    const time_t local = EpochSeconds(ALocalDateTime);
    // The offsets in force a day before and after; the one that maps back to this local time wins.
    // Of two (the repeated hour) standard time wins; in the skipped hour the earlier offset is used.
    const long candidates[2] = {UtcOffsetAt(local - 86400), UtcOffsetAt(local + 86400)};
    long chosen = candidates[0];
    bool found = false, chosenDaylight = false;
    for (long c : candidates) {
        bool daylight = false;
        // An offset counts only if it is in force at the instant it leads to. For 02:30 in an hour
        // skipped from 02:00 to 03:00, with offsets of 3600 and then 7200, neither passes: 01:30
        // UTC already has 7200 and 00:30 UTC still has 3600. The preset 3600 then gives 01:30 UTC.
        if (UtcOffsetAt(local - c, &daylight) != c) continue;
        if (!found || (chosenDaylight && !daylight)) {
            chosen = c;
            chosenDaylight = daylight;
            found = true;
        }
    }
    return IncDateTimeMSecs(ALocalDateTime, -1000.0 * static_cast<double>(chosen));
}

TDateTime CFxDateTime::DateTimeUTC2Local(TDateTime AnUTCDateTime) {
    if (AnUTCDateTime == 0) return 0;
    // A UTC instant has exactly one offset, so a single lookup is enough here, unlike in the
    // opposite direction.
    return IncDateTimeMSecs(AnUTCDateTime,
                            1000.0 * static_cast<double>(UtcOffsetAt(EpochSeconds(AnUTCDateTime))));
}

TDateTime IncDateTimeMSecs(TDateTime AValue, double AMSecs) {
    return ValueOfMoment(MomentOf(AValue) + AMSecs);
}

// Only the calling thread's snapshot goes; a later call to ThreadSettings builds a new one.
void CFxDateTimeThreadFinalize() { tSettings.reset(); }

void InitializeCFxDateTime() { RegisterThreadFinalizeProc(CFxDateTimeThreadFinalize); }
void FinalizeCFxDateTime() { UnregisterThreadFinalizeProc(CFxDateTimeThreadFinalize); }
