/*
 * Converts between a date-time held as one double (days counted from a day zero, with the time as
 * a fraction) and calendar fields, text and clock readings. Decoding and formatting go through
 * Split and Parts, which yield a record of fields, and AppendFormat then walks a format string
 * over that record. Parsing moves a cursor along the text with ScanDate and ScanTime, which hand
 * their numbers to TryEncodeDate and TryEncodeTime for range checks. Now() is the single clock
 * source for Date(), Time() and the century guess in parsing, so pinning it with SetFixedNow
 * changes them all. The Try functions leave their output untouched on failure, and the StrTo and
 * Encode forms raise EConvertError instead.
 */
#include "platform/rtl/DateUtils.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/rtl/NumText.h"

namespace {

// The pinned clock: while gFixed is true, Now() returns gFixedNow instead of reading the system
// time.
std::atomic<bool> gFixed{false};
std::atomic<double> gFixedNow{0};

// Days of the year before each month, the second row for leap years. Months count from 1, so
// column 0 is filler.
const Word kDaysBefore[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                 {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

constexpr double kMinDate = -693593.0;   // 0001-01-01
constexpr double kMaxDate = 2958466.0;   // 10000-01-01

// The value split as the platform does: rounded to milliseconds, day toward zero, time as the
// absolute remainder. False outside the calendar's range.
bool Split(TDateTime v, Int64& day, Int64& msOfDay) {
    // Below zero the fraction still counts forward in time, so -693593.75 is 18:00 on 0001-01-01.
    // That is why values down to almost one day below kMinDate are accepted. The outputs are
    // zeroed even on failure.
    if (!std::isfinite(v) || v <= kMinDate - 1 || v >= kMaxDate) {
        day = 0;
        msOfDay = 0;
        return false;
    }
    // Rounding has to come before the split, so that the day and the time agree. 0.999999999
    // becomes 86400000 ms, which is day 1 at 00:00 and not day 0 with a time of 24:00.
    const Int64 total = static_cast<Int64>(std::nearbyint(v * MSecsPerDay));
    day = total / MSecsPerDay;
    // The time is taken from the magnitude: -1.25 gives -108000000 ms, hence day -1 and 21600000
    // ms, 06:00. Compose is the inverse.
    msOfDay = (total < 0 ? -total : total) % MSecsPerDay;
    return true;
}

// Civil date of a day count from 1970-01-01.
void CivilFromDays(Int64 z, Int64& y, unsigned& m, unsigned& d) {
    // Moves the origin to March 1 of year 0, so that a leap day falls at the end of the counted
    // year and needs no special case.
    z += 719468;
    // An era is 400 years or 146097 days. The adjustment for negative z makes the division round
    // down, which keeps doe in 0..146096.
    const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<Int64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp is the month counted from March as 0. For 1970-01-01 (z = 0) doe is 135080, yoe 369 and
    // doy 306, so mp is 10 and d is 1; mp 10 maps to January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the civil year is one more:
    // 1969 becomes 1970 in that example.
    if (m <= 2) ++y;
}

// For dates below zero the time is subtracted, since Split reads the fraction as a magnitude: date
// -1 with time 0.25 gives -1.25. A plain sum would give -0.75, which is day 0 at 18:00.
TDateTime Compose(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// All zero means the value has no calendar date. Year, Month and DOW are at least 1 otherwise, so
// code that indexes name tables must test for zero first.
struct TParts {
    Word Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0, DOW = 0;
};

TParts Parts(TDateTime v) {
    TParts p;
    Int64 day, ms;
    if (!Split(v, day, ms)) return p;
    Int64 y;
    unsigned m, d;
    // 25569 is the day number of 1970-01-01, the origin CivilFromDays expects.
    CivilFromDays(day - 25569, y, m, d);
    // Still needed after Split's range test, because rounding to milliseconds can carry a value at
    // the very edge into year 0 or year 10000.
    if (y < 1 || y > 9999) return p;
    p.Year = static_cast<Word>(y);
    p.Month = static_cast<Word>(m);
    p.Day = static_cast<Word>(d);
    // 1 is Sunday and 7 Saturday; day 0, 1899-12-30, gives 7. After the year check the sum is
    // positive, so the remainder can't go negative.
    p.DOW = static_cast<Word>((day + DateDelta) % 7 + 1);
    p.Hour = static_cast<Word>(ms / 3600000);
    p.Min = static_cast<Word>(ms / 60000 % 60);
    p.Sec = static_cast<Word>(ms / 1000 % 60);
    p.MSec = static_cast<Word>(ms % 1000);
    return p;
}

// The broken-down time as a date-time; a leap second counts as the 59th. Zero outside the calendar.
TDateTime FromTm(const std::tm& tm, Word msec) {
    TDateTime d = 0, tt = 0;
    // The range is tested before the casts, since a year outside Word would wrap and could pass as
    // a valid one.
    if (tm.tm_year < 1 - 1900 || tm.tm_year > 9999 - 1900 ||
        !TryEncodeDate(static_cast<Word>(tm.tm_year + 1900), static_cast<Word>(tm.tm_mon + 1), static_cast<Word>(tm.tm_mday), d))
        return 0;
    TryEncodeTime(static_cast<Word>(tm.tm_hour), static_cast<Word>(tm.tm_min), static_cast<Word>(tm.tm_sec > 59 ? 59 : tm.tm_sec),
                  msec, tt);
    return Compose(d, tt);
}

TDateTime LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    const time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    return FromTm(tm, static_cast<Word>(ts.tv_nsec / 1000000));
}

// Goes through Now(), so a pinned clock also decides the years filled in by ScanDate.
Word CurrentYear() {
    Word y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Pads with zeros on the left up to width but never cuts: 5 at width 2 is "05", 123 at width 2
// stays "123".
String Num(unsigned v, int width) {
    String s = UIntToStr(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), u'0');
    return s;
}

Char Upper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

// Only the text is upper-cased, so w must be given in capitals. Text that ends before w does is no
// match.
bool StartsNoCase(StringView s, size_t pos, const char* w) {
    for (size_t k = 0; w[k]; ++k)
        if (pos + k >= s.size() || Upper(s[pos + k]) != static_cast<Char>(w[k])) return false;
    return true;
}

// Appends p to out as directed by f. Tokens that stand for another format from fs recurse with
// level + 1, and from level 2 on they print nothing, so a short date format that itself contains
// "c" or "ddddd" can't recurse without end.
void AppendFormat(String& out, StringView f, const TParts& p, const TFormatSettings& fs, int level) {
    Char lastToken = u' ';
    size_t i = 0;
    while (i < f.size()) {
        const Char starter = f[i];
        Char token = Upper(starter);
        if (token >= u'A' && token <= u'Z') {
            // An M whose preceding letter token was H means minutes: in "hh:mm" the colon leaves
            // lastToken alone, so mm becomes N. As lastToken is then N, a later M is a month
            // again.
            if (token == u'M' && lastToken == u'H') token = u'N';
            lastToken = token;
        }
        ++i;
        // Consumes the rest of the run and returns its length. It has a side effect on i, so each
        // token must call it exactly once, even when nothing is printed. The comparison is
        // case-sensitive: "Mm" is two runs.
        auto count = [&]() {
            int c = 1;
            while (i < f.size() && f[i] == starter) {
                ++i;
                ++c;
            }
            return c;
        };
        switch (token) {
        case u'Y': out += count() <= 2 ? Num(p.Year % 100, 2) : Num(p.Year, 4); break;
        case u'E': { // the year of the era; the Gregorian era counts from year 1
            const int c = count();
            out += c == 1 ? Num(p.Year, 1) : Num(p.Year % 100, 2);
            break;
        }
        case u'M': {
            const int c = count();
            // Without a date the month is 0, which would index before the start of the name
            // tables.
            if (p.Month == 0) {
                out += c <= 2 ? Num(0, c) : String();
                break;
            }
            switch (c) {
            case 1: out += Num(p.Month, 1); break;
            case 2: out += Num(p.Month, 2); break;
            case 3: out += fs.ShortMonthNames[p.Month - 1]; break;
            default: out += fs.LongMonthNames[p.Month - 1]; break;
            }
            break;
        }
        case u'D': {
            const int c = count();
            switch (c) {
            case 1: out += Num(p.Day, 1); break;
            case 2: out += Num(p.Day, 2); break;
            case 3: if (p.DOW) out += fs.ShortDayNames[p.DOW - 1]; break;
            case 4: if (p.DOW) out += fs.LongDayNames[p.DOW - 1]; break;
            case 5: if (level < 2) AppendFormat(out, fs.ShortDateFormat, p, fs, level + 1); break;
            default: if (level < 2) AppendFormat(out, fs.LongDateFormat, p, fs, level + 1); break;
            }
            break;
        }
        case u'H': {
            const int c = count();
            // a 12-hour clock when an am/pm marker follows before the next hour
            bool twelve = false, quoted = false;
            for (size_t j = i; j < f.size(); ++j) {
                const Char x = f[j];
                if ((x == u'A' || x == u'a') && !quoted) {
                    twelve = StartsNoCase(f, j, "AM/PM") || StartsNoCase(f, j, "A/P") || StartsNoCase(f, j, "AMPM");
                    // The first unquoted A ends the search, even if it turns out to be a day name
                    // such as "aaa" and no marker.
                    break;
                }
                if ((x == u'H' || x == u'h') && !quoted) break;
                if (x == u'\'' || x == u'"') quoted = !quoted;
            }
            unsigned h = p.Hour;
            // Midnight and noon both show as 12, and 13 to 23 lose 12, so 15 prints as 3.
            if (twelve) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            out += Num(h, c == 1 ? 1 : 2);
            break;
        }
        case u'N': out += Num(p.Min, count() == 1 ? 1 : 2); break;
        case u'S': out += Num(p.Sec, count() == 1 ? 1 : 2); break;
        case u'T':
            if (level < 2) AppendFormat(out, count() == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, level + 1);
            else count();
            break;
        case u'Z': out += Num(p.MSec, count() <= 2 ? 1 : 3); break;
        case u'A': {
            // i already points past the A, so the marker starts one back. The longer spellings are
            // tested before the shorter ones they contain: "AAAA" would otherwise match as "AAA".
            const size_t at = i - 1;
            const bool pm = p.Hour >= 12;
            if (StartsNoCase(f, at, "AM/PM")) {
                // Copies the half that applies from the format itself, so its letter case is kept:
                // "am/pm" prints "pm" where "AM/PM" prints "PM".
                out += f.substr(pm ? at + 3 : at, 2);
                i = at + 5;
            } else if (StartsNoCase(f, at, "A/P")) {
                out += f[pm ? at + 2 : at];
                i = at + 3;
            } else if (StartsNoCase(f, at, "AMPM")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i = at + 4;
            } else if (StartsNoCase(f, at, "AAAA")) {
                if (p.DOW) out += fs.LongDayNames[p.DOW - 1];
                i = at + 4;
            } else if (StartsNoCase(f, at, "AAA")) {
                if (p.DOW) out += fs.ShortDayNames[p.DOW - 1];
                i = at + 3;
            } else {
                out += starter;
            }
            break;
        }
        case u'C':
            count();
            if (level < 2) {
                AppendFormat(out, fs.ShortDateFormat, p, fs, level + 1);
                // At exactly midnight the time is left out and the date stands alone.
                if (p.Hour || p.Min || p.Sec || p.MSec) {
                    out += u' ';
                    AppendFormat(out, fs.LongTimeFormat, p, fs, level + 1);
                }
            }
            break;
        case u'/': if (fs.DateSeparator) out += fs.DateSeparator; break;
        case u':': if (fs.TimeSeparator) out += fs.TimeSeparator; break;
        case u'\'':
        // Quoted text is copied as it stands and ends at the same kind of quote, so the other kind
        // can appear inside. Without a closing quote it runs to the end of the format.
        case u'"': {
            while (i < f.size() && f[i] != starter) out += f[i++];
            if (i < f.size()) ++i;
            break;
        }
        default: out += starter; break;
        }
    }
}

// ---- scanning ----

struct TScanner {
    StringView S;
    size_t Pos = 0;
    void Blanks() {
        while (Pos < S.size() && S[Pos] == u' ') ++Pos;
    }
    // Stops once the value reaches 1000, so it never exceeds 9999 and fits a Word: "20245" gives
    // 2024 and leaves "5" unread. len counts the digits, leading zeros included, which lets
    // ScanDate tell "05" from "0005".
    bool Number(Word& n, int& len) {
        Blanks();
        size_t i = Pos;
        unsigned v = 0;
        while (i < S.size() && S[i] >= u'0' && S[i] <= u'9' && v < 1000) v = v * 10 + (S[i++] - u'0');
        len = static_cast<int>(i - Pos);
        if (len == 0) return false;
        Pos = i;
        n = static_cast<Word>(v);
        return true;
    }
    bool CharIs(Char c) {
        Blanks();
        // A zero character stands for a separator that isn't set and matches nothing.
        if (c != 0 && Pos < S.size() && S[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool Text(StringView sym) {
        Blanks();
        if (sym.empty() || Pos + sym.size() > S.size()) return false;
        for (size_t k = 0; k < sym.size(); ++k)
            if (Upper(S[Pos + k]) != Upper(sym[k])) return false;
        Pos += sym.size();
        return true;
    }
    bool AtEnd() const { return Pos >= S.size(); }
};

enum TDateOrder { doMDY, doDMY, doYMD };

// The first year, month or day letter in the format decides: "dd.mm.yyyy" gives doDMY. Without
// such a letter the order is month, day, year.
TDateOrder DateOrder(const String& f) {
    for (Char c : f) switch (Upper(c)) {
        case u'E': case u'Y': return doYMD;
        case u'M': return doMDY;
        case u'D': return doDMY;
        default: break;
        }
    return doMDY;
}

// Reads two or three numbers in the order of the short date format and skips what separators and
// blanks follow. It may stop before the end of the text, so that a time can follow; the callers
// check the end.
bool ScanDate(TScanner& sc, TDateTime& date, const TFormatSettings& fs) {
    Word n1, n2, n3 = 0;
    int l1, l2, l3 = 0;
    if (!(sc.Number(n1, l1) && sc.CharIs(fs.DateSeparator) && sc.Number(n2, l2))) return false;
    const TDateOrder order = DateOrder(fs.ShortDateFormat);
    unsigned y, m, d;
    const size_t afterSecond = sc.Pos;
    // "5.3." is two numbers with the trailing separator
    if (sc.CharIs(fs.DateSeparator) && sc.Number(n3, l3)) {
        switch (order) {
        case doMDY: y = n3; m = n1; d = n2; break;
        case doDMY: y = n3; m = n2; d = n1; break;
        // The year comes first here, so its digit count replaces that of the third number in the
        // century test below.
        default: y = n1; m = n2; d = n3; l3 = l1; break;
        }
        if (y <= 99 && l3 <= 2) {
            // Puts a year of one or two digits into the hundred years that start at base. With the
            // current year 2024 and a window of 50, base is 1974: 80 becomes 1980, while 30
            // becomes 1930, lies below base and moves to 2030. A window of 0 keeps the current
            // century.
            const int base = CurrentYear() - fs.TwoDigitYearCenturyWindow;
            y += static_cast<unsigned>(base / 100 * 100);
            if (fs.TwoDigitYearCenturyWindow > 0 && static_cast<int>(y) < base) y += 100;
        }
    } else {
        // Steps back to before a separator that had no number after it; the common code below
        // consumes it. The year is then the current one.
        sc.Pos = afterSecond;
        y = CurrentYear();
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    sc.CharIs(fs.DateSeparator); // a trailing separator, as in "5.3.2024."
    sc.Blanks();
    if (y > 0xFFFF) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

// Reads an hour with optional minutes, seconds and fraction, so "7" alone is 07:00. The am/pm
// marker may stand before or after the numbers.
bool ScanTime(TScanner& sc, TDateTime& time, const TFormatSettings& fs) {
    // -1 means no marker was seen and the hour is on the 24-hour clock; otherwise it is the number
    // of hours to add, 0 or 12.
    int base = -1;
    auto ampm = [&]() {
        if (sc.Text(fs.TimeAMString) || sc.Text(u"AM")) base = 0;
        else if (sc.Text(fs.TimePMString) || sc.Text(u"PM")) base = 12;
    };
    ampm();
    Word hour, min = 0, sec = 0, msec = 0;
    int len;
    if (!sc.Number(hour, len)) return false;
    if (sc.CharIs(fs.TimeSeparator)) {
        if (!sc.Number(min, len)) return false;
        if (sc.CharIs(fs.TimeSeparator)) {
            if (!sc.Number(sec, len)) return false;
            if (sc.CharIs(fs.DecimalSeparator)) {
                // the digits are a fraction of the second: ",5" is 500 ms
                const size_t start = sc.Pos;
                unsigned v = 0;
                int digits = 0;
                while (sc.Pos < sc.S.size() && sc.S[sc.Pos] >= u'0' && sc.S[sc.Pos] <= u'9') {
                    // Digits after the third are skipped without rounding: ",1239" is 123 ms.
                    if (digits < 3) {
                        v = v * 10 + (sc.S[sc.Pos] - u'0');
                        ++digits;
                    }
                    ++sc.Pos;
                }
                if (sc.Pos == start) return false;
                while (digits++ < 3) v *= 10;
                msec = static_cast<Word>(v);
            }
        }
    }
    if (base < 0) ampm();
    if (base >= 0) {
        // With a marker the hour must be 1 to 12, and 12 counts as 0 before base is added: 12 AM
        // is hour 0, 12 PM hour 12 and 3 PM hour 15.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour = static_cast<Word>(hour + base);
    }
    sc.Blanks();
    return TryEncodeTime(hour, min, sec, msec, time);
}

} // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
    static const Word days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
    // Counts the whole years before this one. For 1970-01-01, y is 1969: 718685 + 492 - 19 + 4 is
    // 719162 days, plus day 1, and less DateDelta that is 25569, the offset Parts uses.
    const Int64 y = year - 1;
    // NOLINTNEXTLINE(bugprone-integer-division): whole leap days; the divisions truncate on purpose
    date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[IsLeapYear(year)][month] + day - DateDelta);
    return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
    // 24:00 and a 60th second are refused, so the result stays below 1 and can't spill into the
    // next day.
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError(u"Invalid argument to date encode");
    return d;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(u"Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
    return Compose(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

// Doesn't raise for a value outside the calendar: all three fields come back 0.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
    const TParts p = Parts(date);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
    const TParts p = Parts(time);
    hour = p.Hour;
    min = p.Min;
    sec = p.Sec;
    msec = p.MSec;
}

Word DayOfWeek(TDateTime date) { return Parts(date).DOW; }

// Returns 0 if the conversion fails or the year is outside 1 to 9999. That is also the value of
// 1899-12-30, so a caller can't tell the two apart.
TDateTime UnixToDateTime(Int64 value, bool returnUTC) {
    const time_t t = static_cast<time_t>(value);
    std::tm tm{};
    if (returnUTC ? !gmtime_r(&t, &tm) : !localtime_r(&t, &tm)) return 0;
    return FromTm(tm, 0);
}

TDateTime Now() { return gFixed.load() ? gFixedNow.load() : LocalNow(); }
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
void SetFixedNow(TDateTime value) {
    // The value is stored before the flag, so a thread that sees the flag set also finds this
    // value and not an older one.
    gFixedNow.store(value);
    gFixed.store(true);
}
void ClearFixedNow() { gFixed.store(false); }

TDateTime IncDay(TDateTime value, Integer days) { return value + days; }

TDateTime IncMonth(TDateTime value, Integer months) {
    const TParts p = Parts(value);
    if (p.Year == 0) throw EConvertError(u"Invalid argument to date encode");
    // Months counted from 0, so that division and remainder give year and month. 2024-01-31 plus 1
    // month: 24288 + 0 + 1 is 24289, giving year 2024 and month 2, and the day is cut to 29.
    Int64 total = static_cast<Int64>(p.Year) * 12 + (p.Month - 1) + months;
    const Int64 y = total / 12;
    const Word m = static_cast<Word>(total % 12 + 1);
    // Must come before the casts and the encoding below, since a negative total leaves a
    // meaningless m.
    if (y < 1 || y > 9999) throw EConvertError(u"Invalid argument to date encode");
    Word d = p.Day;
    const Word last = DaysInAMonth(static_cast<Word>(y), m);
    if (d > last) d = last;
    return Compose(EncodeDate(static_cast<Word>(y), m, d), TimeOf(value));
}

TDateTime DateOf(TDateTime value) {
    Int64 day, ms;
    // Values Split refuses are cut toward zero here instead of raising, while TimeOf gives 0 for
    // them.
    if (!Split(value, day, ms)) return std::trunc(value);
    return static_cast<double>(day);
}

TDateTime TimeOf(TDateTime value) {
    Int64 day, ms;
    if (!Split(value, day, ms)) return 0;
    return static_cast<double>(ms) / MSecsPerDay;
}

String FormatDateTime(const String& format, TDateTime value) { return FormatDateTime(format, value, FormatSettings); }
String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& fs) {
    String out;
    // An empty format acts as "c", the short date followed by the long time.
    AppendFormat(out, format.empty() ? StringView(u"C") : StringView(format), Parts(value), fs, 0);
    return out;
}

String DateToStr(TDateTime value) { return DateToStr(value, FormatSettings); }
String DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, value, fs); }
String TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings); }
String TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, value, fs); }
String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings); }
String DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"c", value, fs); }

bool TryStrToDate(const String& s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }
bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime d;
    // Anything left after the date, such as a time, makes the whole text invalid.
    if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
    value = d;
    return true;
}
TDateTime StrToDate(const String& s) { return StrToDate(s, FormatSettings); }
TDateTime StrToDate(const String& s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDate(s, d, fs)) throw EConvertError(u"'" + s + u"' is not a valid date");
    return d;
}
TDateTime StrToDateDef(const String& s, TDateTime def) { return StrToDateDef(s, def, FormatSettings); }
TDateTime StrToDateDef(const String& s, TDateTime def, const TFormatSettings& fs) {
    TDateTime d;
    return TryStrToDate(s, d, fs) ? d : def;
}

bool TryStrToTime(const String& s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }
bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    value = t;
    return true;
}
TDateTime StrToTime(const String& s) { return StrToTime(s, FormatSettings); }
TDateTime StrToTime(const String& s, const TFormatSettings& fs) {
    TDateTime t;
    if (!TryStrToTime(s, t, fs)) throw EConvertError(u"'" + s + u"' is not a valid time");
    return t;
}
TDateTime StrToTimeDef(const String& s, TDateTime def) { return StrToTimeDef(s, def, FormatSettings); }
TDateTime StrToTimeDef(const String& s, TDateTime def, const TFormatSettings& fs) {
    TDateTime t;
    return TryStrToTime(s, t, fs) ? t : def;
}

bool TryStrToDateTime(const String& s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }
bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime d, t = 0;
    // ScanDate has already skipped the blanks after the date, so the end test accepts a date
    // alone, for which t stays 0.
    if (ScanDate(sc, d, fs) && (sc.AtEnd() || (ScanTime(sc, t, fs) && sc.AtEnd()))) {
        value = Compose(d, t);
        return true;
    }
    // a time alone
    return TryStrToTime(s, value, fs);
}
TDateTime StrToDateTime(const String& s) { return StrToDateTime(s, FormatSettings); }
TDateTime StrToDateTime(const String& s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid date and time");
    return v;
}
TDateTime StrToDateTimeDef(const String& s, TDateTime def) { return StrToDateTimeDef(s, def, FormatSettings); }
TDateTime StrToDateTimeDef(const String& s, TDateTime def, const TFormatSettings& fs) {
    TDateTime v;
    return TryStrToDateTime(s, v, fs) ? v : def;
}
