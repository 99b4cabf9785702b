/*
 * Gives the business layers small helpers for text, paths, numbers, flags, dates and identifiers,
 * with platform and QRL calls behind simple signatures. No changeable state is kept here between
 * calls, so no order of calls is needed; some date results also depend on the clock, the format
 * settings or the localisation kind. Date work rests on a few bases: GetYear and GetMonth feed the
 * month, quarter and half-year bounds, CompareDateTime decides equality and null dates, and
 * EasterDate feeds the holiday test. CheckIntervalsState parses its lines with YYYYMMDDToDate,
 * which ends in EncodeDate. NumberToOID and OIDToNumber share one alphabet and must agree on the
 * digit order.
 */
#include "runtime/uCoreFunc.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iLocalization.h"
#include "runtime/iOID.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "system/QALJclUtils.h"
#include "system/iQRLSystem.h"
#include "runtime/iQRLTokenReader.h"

namespace {

// TAB falls into the first range and is banned with it. Above 0x1F only the five listed codes are
// refused; everything else passes unchanged.
bool IsXmlBanned(Char c) {
    if (c <= 0x1F) return c != u'\n' && c != u'\r';
    return c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
}

// Both sides of a search must go through this same folding, or a folded word would be looked for
// in unfolded text and missed.
String SearchForm(const String& s) { return QRLEncoding::RemoveDiacritics(AnsiLowerCase(s)); }

} // namespace

const std::array<String, 2>& YesNoTexts() {
    // Index 0 is the text for true and index 1 the one for false, so a bool cannot serve directly
    // as the index. The array lives until the program ends, so the returned reference stays valid.
    static const std::array<String, 2> texts = {u"Áno", u"Nie"};
    return texts;
}

String StrAddDelimited(const String& AStr, const String& AAdd, const String& ASeparator, bool AWithSpace) {
    if (AStr.empty()) return AAdd;
    if (AAdd.empty()) return AStr;
    return AStr + ASeparator + (AWithSpace ? u" " : u"") + AAdd;
}

String StrAddCommaDelimited(const String& AStr, const String& AAdd) { return StrAddDelimited(AStr, AAdd, u",", true); }

String StrGetToken(String& AStr, const String& ASeparators) { return QRLToken::GetToken(AStr, ASeparators); }
String StrGetTokenR(String& AStr, const String& ASeparators) { return QRLToken::GetTokenR(AStr, ASeparators); }
void StrTokenToStrings(const String& Str, Char Separator, TStrings* List, bool IgnoreBlank) {
    QRLToken::TokenToStrings(Str, Separator, List, IgnoreBlank);
}
String StrTrimChars(const String& Str, const String& Chars) { return QRLString::Trim(Str, Chars); }
String StrTrimCharsL(const String& Str, const String& Chars) { return QRLString::TrimL(Str, Chars); }
String StrTrimCharsR(const String& Str, const String& Chars) { return QRLString::TrimR(Str, Chars); }
Integer StrCharPos(const String& Chars, const String& Str) { return QRLString::CharPos(Chars, Str); }
Integer SubStrPos(const String& SubStr, const String& Str) { return QRLString::Pos(SubStr, Str); }
String StrRest(const String& Str, Integer Pos) { return QRLString::Rest(Str, Pos); }
bool StrIsBlank(const String& Str) { return QRLString::IsBlank(Str); }
Integer StrCharCount(Char ACh, const String& AStr) { return QRLString::CharCount(ACh, AStr); }
String StrPadL(const String& Str, Integer Len, Char Ch) { return QRLString::PadL(Str, Len, Ch); }
String StrPadR(const String& Str, Integer Len, Char Ch) { return QRLString::PadR(Str, Len, Ch); }

// The two character lists are matched by position, and a character repeated in AFromChars follows
// its first position. With "bc" and "x", the text "abc" becomes "ax": b maps to x, and c has no
// partner and is dropped.
String StrTranslateChars(const String& AStr, const String& AFromChars, const String& AToChars) {
    String r;
    r.reserve(AStr.size());
    for (Char c : AStr) {
        const size_t i = AFromChars.find(c);
        if (i == String::npos)
            r += c;
        else if (i < AToChars.size())
            r += AToChars[i];
    }
    return r;
}

// An empty text becomes a lone delimiter, which as a path means the root. TrimAddBackslash is the
// variant that leaves an empty text empty.
String AddBackslash(const String& S) {
    if (!S.empty() && S.back() == PathDelim) return S;
    return S + PathDelim;
}

String IncludeBackslash(const String& S) { return AddBackslash(S); }

// Takes off one delimiter at most, and a text that is only the delimiter becomes empty.
String RemoveBackslash(const String& S) {
    if (!S.empty() && S.back() == PathDelim) return S.substr(0, S.size() - 1);
    return S;
}

String TrimAddBackslash(const String& S) {
    const String t = Trim(S);
    return t.empty() ? t : AddBackslash(t);
}

String ConcatPath(const std::vector<String>& AParts) {
    String r;
    bool any = false;
    for (const String& part : AParts) {
        if (QRLString::IsBlank(part)) continue;
        // The first non-blank part is taken as it is, so a relative path stays relative.
        // AddBackslash then adds a delimiter only where the text so far does not already end with
        // one.
        r = any ? AddBackslash(r) + part : part;
        any = true;
    }
    return r;
}

String FloatToStrDot(double AValue) { return CFxFloat::FloatToStr(AValue, u"."); }

// The fixed "." comes first, so texts written by FloatToStrDot read back the same under any
// locale. A result of 0 may mean a blank text, an error or a real zero; the caller cannot tell
// them apart.
double StrToFloatAny(const String& S) {
    if (QRLString::IsBlank(S)) return 0;
    try {
        double v = 0;
        if (QRLFloat::TryStrToFloat(S, v, u".")) return v;
        return QRLFloat::StrToFloat(S);
    } catch (const Exception&) {
        return 0;
    }
}

namespace {

// The configured rounding descriptors of the kinds 0 to 3; nothing changes them.
constexpr Cardinal cRoundDescriptors[4] = {
    MakeRoundDescriptor(ctArithmetic, 1, -2),
    MakeRoundDescriptor(ctArithmetic, 1, -3),
    MakeRoundDescriptor(ctArithmetic, 1, -4),
    MakeRoundDescriptor(ctArithmetic, 1, -5),
};

} // namespace

double RoundByDescriptor(double AValue, Cardinal ADescriptor) {
    const auto kind = static_cast<TQxRoundTypes>(ADescriptor & 0xFF);
    if (kind == ctNone) return AValue;
    // The unsigned cast keeps the 16 bits as they are and the signed one restores the sign; the
    // exponent below is read back the same way. For base 1 and exponent -2 the top byte is 0xFE,
    // which returns as -2, so the step is 1 * 10^-2 = 0.01.
    const auto base = static_cast<SmallInt>(static_cast<uint16_t>((ADescriptor >> 8) & 0xFFFF));
    const auto exponent = static_cast<ShortInt>(static_cast<uint8_t>(ADescriptor >> 24));
    return QRLFloat::RoundByValue(AValue, kind, QRLFloat::BaseAndExponentToValue(base, exponent));
}

double RoundByKind(double AValue, Integer AKind) {
    // Every kind outside 0 to 2, negative ones included, is sent to entry 3, so the index cannot
    // leave the table.
    return RoundByDescriptor(AValue, cRoundDescriptors[AKind >= 0 && AKind <= 2 ? AKind : 3]);
}

String StrLeftPart(const String& AText, Integer ALen) { return QRLString::Left(AText, ALen); }
String StrRightPart(const String& AText, Integer ALen) { return QRLString::Right(AText, ALen); }

String BoolToFlagStr(bool Value) { return QRLBool::ToStr(Value); }
bool FlagStrToBool(const String& Value) { return QRLBool::ToBool(Value); }
String BoolToTrueFalse(bool Value) { return Value ? u"True" : u"False"; }
// Any text other than "True", such as "1" or an empty one, counts as false; nothing is raised.
bool TrueFalseToBool(const String& S) { return AnsiUpperCase(S) == AnsiUpperCase(u"True"); }

Integer IntMin(Integer A, Integer B) { return A < B ? A : B; }
Integer IntMax(Integer A, Integer B) { return A > B ? A : B; }
void SwapInt(Integer& A, Integer& B) { std::swap(A, B); }
Integer IfThenInt(bool ACondition, Integer AThen, Integer AElse) { return ACondition ? AThen : AElse; }
String IfThenStr(bool ACondition, const String& AThen, const String& AElse) { return ACondition ? AThen : AElse; }

// Positions count from 1. For "a; b" with ";" the first call finds the delimiter at 2, returns "a"
// and sets APos to 3; the second finds none, returns "b" and sets APos to 6, past the length of 4.
// After a trailing delimiter APos is exactly the length plus 1, which tells that one more, empty
// item follows.
String FetchDelimited(const String& AText, const String& ADelimiter, Integer& APos) {
    const Integer len = static_cast<Integer>(AText.size());
    if (APos < 1) APos = 1;
    Integer p = APos <= len ? QRLSystem::PosEx(ADelimiter, AText, static_cast<Cardinal>(APos)) : 0;
    // Without a further delimiter the item runs to the end of the text, as if a delimiter stood
    // just behind the last character.
    if (p == 0) p = len + 1;
    const String item = Trim(Copy(AText, APos, p - APos));
    APos = p + static_cast<Integer>(ADelimiter.size());
    return item;
}

// ---- CFxString ----

Integer CFxString::AnsiCompareStrWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return QRLString::CompareStrWithStringSort(S1, S2, AUseLocale);
}

Integer CFxString::AnsiCompareTextWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return QRLString::CompareTextWithStringSort(S1, S2, AUseLocale);
}

bool CFxString::AnsiSame(const String& AStr1, const String& AStr2) {
    return QALJclUtils::StrCompare(AStr1, AStr2, false) == 0;
}

// The words may occur in any order and inside longer words: "nov pet" is found in "Peter Novák".
// The loop ends with true at the first blank token and with false at the first word that is
// missing.
bool CFxString::AnsiSearchTokensInText(const String& ASearching, const String& ASearched) {
    const String searched = SearchForm(ASearched);
    TQRLTokenReader rest(ASearching);
    while (true) {
        const String token = rest.Next(u" ");
        if (QRLString::IsBlank(token)) return true;
        if (searched.find(SearchForm(token)) == String::npos) return false;
    }
}

// Each separator cuts what the ones before it left, so the earliest of them all decides, whatever
// their order. For "a;b,c" and ",;" the comma leaves "a;b" and the semicolon then leaves "a".
String CFxString::GetBefore(const String& AText, const String& ASeparators) {
    String r = AText;
    for (Char c : ASeparators) {
        const size_t p = r.find(c);
        if (p != String::npos) r.erase(p);
    }
    return r;
}

String CFxString::Upper(const String& AText) { return QALJclUtils::StrUpper(AText); }

String CFxString::Lower(const String& AText) { return AnsiLowerCase(AText); }

// The replacement is put in once for each character found, not once for a run: "a--b" with "-" and
// "+" gives "a++b". An empty replacement simply deletes.
String CFxString::ExcludeChars(const String& AText, const String& AChars, const String& AReplacement) {
    String r;
    r.reserve(AText.size());
    for (Char c : AText) {
        if (AChars.find(c) != String::npos)
            r += AReplacement;
        else
            r += c;
    }
    return r;
}

Integer CFxString::PosRight(const String& ASubStr, const String& AStr) { return QRLString::PosAtR(ASubStr, AStr); }

String CFxString::RemoveXmlBannedChars(const String& AText) {
    String r;
    r.reserve(AText.size());
    for (Char c : AText)
        if (!IsXmlBanned(c)) r += c;
    return r;
}

void CFxString::TokensToList(const String& AStr, const String& ASeparators, TStrings* AList, bool AClear) {
    QX_ASSERT(AList != nullptr);
    // With AClear false the tokens are added behind the existing entries, so several texts can be
    // gathered in one list.
    if (AClear) AList->Clear();
    TQRLTokenReader rest(AStr);
    while (true) {
        const String token = rest.Next(ASeparators);
        if (token.empty()) break;
        AList->Add(token);
    }
}

bool CFxString::IsBlank(const String& AStr) { return QRLString::IsBlank(AStr); }

// Changes ATo in place and also returns a copy of it. StrAddDelimited leaves the delimiter out
// when either side is empty, so a list can be built from an empty text without a special case for
// its first item.
String CFxString::Append(String& ATo, const String& AWhat, const String& ADelimiter) {
    ATo = StrAddDelimited(ATo, AWhat, ADelimiter, false);
    return ATo;
}

String CFxString::Prepend(String& ATo, const String& AWhat, const String& ADelimiter) {
    // The arguments are swapped so that AWhat comes first; the rule for empty sides is the same as
    // in Append.
    ATo = StrAddDelimited(AWhat, ATo, ADelimiter, false);
    return ATo;
}

String CFxString::AppendLines(String& ATo, const String& AWhat) { return Append(ATo, AWhat, u"\r\n"); }

String CFxString::PrependLines(String& ATo, const String& AWhat) { return Prepend(ATo, AWhat, u"\r\n"); }

String CFxString::IndentLines(const String& AWhat, const String& AIndentStr) {
    TStringList lines;
    // Set before the text is handed over and read back, so that Text joins the lines with CRLF and
    // not with the list's default.
    lines.SetLineBreak(u"\r\n");
    lines.SetText(AWhat);
    for (Integer i = 0; i < lines.Count(); ++i) lines.SetStrings(i, AIndentStr + lines.Strings(i));
    return lines.Text();
}

// ---- business dates ----

namespace {

// Read from the clock at each call, so the century chosen by CFxDate::EncodeDate moves on with the
// current year.
Word YearNow() {
    Word y, m, d;
    ::DecodeDate(Now(), y, m, d);
    return y;
}

// Singular, 2 to 4, other. The words are the resource texts, whatever the language code asks for.
struct TWords {
    const char16_t* one;
    const char16_t* few;
    const char16_t* many;
};

// Czech counts by three forms, English by two; any other code has no word.
String Describe(Integer ANum, const String& ALocalization, const TWords& AWords) {
    // Zero and negative numbers fall through to the form for "other", here as for 5 and above. In
    // the branch below they take the second form.
    if (ALocalization == u"CZ") return ANum == 1 ? AWords.one : (ANum >= 2 && ANum <= 4) ? AWords.few : AWords.many;
    if (ALocalization == u"EN") return ANum == 1 ? AWords.one : AWords.few;
    return String();
}

const TWords cDays{u"deň", u"dni", u"dní"};
const TWords cMonths{u"mesiac", u"mesiace", u"mesiacov"};
const TWords cYears{u"rok", u"roky", u"let"};

} // namespace

Word CFxDate::QuarterForMonth(Word AMonth) {
    if (AMonth >= 1 && AMonth <= 3) return 1;
    if (AMonth >= 4 && AMonth <= 6) return 2;
    if (AMonth >= 7 && AMonth <= 9) return 3;
    // Also the answer for a number that is no month, such as 0 or 13; nothing is raised.
    return 4;
}

Word CFxDate::HalfYearForMonth(Word AMonth) { return AMonth > 6 ? 2 : 1; }

String CFxDate::LongDateStr(TDateTime ADate) {
    if (IsNullDate(ADate)) return String();
    // "dddddd" is the platform's mask for the long date and "ddddd", used in ShortDateStr, the one
    // for the short date; the number of letters matters.
    return FormatDateTime(u"dddddd", ADate, QRLFormatSettings::Current());
}

String CFxDate::ShortDateStr(TDateTime ADate) {
    if (IsNullDate(ADate)) return String();
    return FormatDateTime(u"ddddd", ADate, QRLFormatSettings::Current());
}

TDateTime CFxDate::StartOfMonth(Word AYear, Word AMonth) { return ::EncodeDate(AYear, AMonth, 1); }
TDateTime CFxDate::StartOfMonth(TDateTime ADate) { return StartOfMonth(GetYear(ADate), GetMonth(ADate)); }
// The month's own last day: the first day of the next month does not exist after December 9999.
TDateTime CFxDate::EndOfMonth(Word AYear, Word AMonth) {
    return ::EncodeDate(AYear, AMonth, DaysInAMonth(AYear, AMonth));
}
// The result is midnight at the start of the last day, so a time during that day is already
// greater than it.
TDateTime CFxDate::EndOfMonth(TDateTime ADate) { return EndOfMonth(GetYear(ADate), GetMonth(ADate)); }

TDateTime CFxDate::StartOfQuarter(TDateTime ADate) {
    // Quarter q starts in month 3q - 2 and ends in month 3q: May is in quarter 2, which gives
    // April here and June in EndOfQuarter.
    return StartOfMonth(GetYear(ADate), static_cast<Word>(3 * QuarterForMonth(GetMonth(ADate)) - 2));
}
TDateTime CFxDate::EndOfQuarter(TDateTime ADate) {
    return EndOfMonth(GetYear(ADate), static_cast<Word>(3 * QuarterForMonth(GetMonth(ADate))));
}
TDateTime CFxDate::StartOfHalfYear(TDateTime ADate) {
    // Half-year h starts in month 6h - 5 and ends in month 6h: August is in half 2, which gives
    // July here and December in EndOfHalfYear.
    return StartOfMonth(GetYear(ADate), static_cast<Word>(6 * HalfYearForMonth(GetMonth(ADate)) - 5));
}
TDateTime CFxDate::EndOfHalfYear(TDateTime ADate) {
    return EndOfMonth(GetYear(ADate), static_cast<Word>(6 * HalfYearForMonth(GetMonth(ADate))));
}

// Parses by the short date mask of freshly made settings. An exception on the way counts as a
// failed parse, so callers need only test the result.
bool CFxDate::TryStrToDate(const String& AStrDate, TDateTime& ADate) {
    try {
        return CFxDateTime::TryStrToDateFmt(QRLFormatSettings::New().ShortDateFormat, AStrDate, ADate);
    } catch (const Exception&) {
        return false;
    }
}

TDateTime CFxDate::StrToDate(const String& AStrDate) {
    TDateTime d = 0;
    if (!TryStrToDate(AStrDate, d)) throw EConvertError(Format(u"'%s' is not a valid date", {AStrDate}));
    return d;
}

bool CFxDate::TryStrToDateTime(const String& AStrDate, TDateTime& ADate) {
    try {
        return CFxDateTime::TryStrToDateFmt(ShortDateTimeFormat(), AStrDate, ADate);
    } catch (const Exception&) {
        return false;
    }
}

TDateTime CFxDate::StrToDateTime(const String& AStrDate) {
    TDateTime d = 0;
    if (!TryStrToDateTime(AStrDate, d)) throw EConvertError(Format(u"'%s' is not a valid date", {AStrDate}));
    return d;
}

// From 15 January to 31 March the count is 2: January has already begun and is skipped, February
// and March end in time. Midnight at the start of a month's last day is enough for ADateTo to
// include that month. An interval whose end lies before its start gives 0.
Integer CFxDate::CountOfCalendarMonths(TDateTime ADateFrom, TDateTime ADateTo) {
    // Months are stepped by their last days, which exist up to December 9999 where the next first days do not.
    Word y = GetYear(ADateFrom), m = GetMonth(ADateFrom);
    auto next = [&] {
        if (m == 12) {
            ++y;
            m = 1;
        } else {
            ++m;
        }
    };
    // A month counts only from its first midnight, so even a start at noon on the 1st moves on to
    // the next month.
    if (ADateFrom > StartOfMonth(y, m)) next();
    Integer n = 0;
    // The year is tested first because EndOfMonth cannot encode a date in the year 10000, which
    // next() reaches after December 9999.
    while (y <= 9999 && ADateTo >= EndOfMonth(y, m)) {
        ++n;
        next();
    }
    return n;
}

String CFxDate::DayDescription(Integer ADayNum, const String& ALocalization) {
    return Describe(ADayNum, ALocalization, cDays);
}
String CFxDate::MonthDescription(Integer AMonthNum, const String& ALocalization) {
    return Describe(AMonthNum, ALocalization, cMonths);
}
String CFxDate::YearDescription(Integer AYearNum, const String& ALocalization) {
    return Describe(AYearNum, ALocalization, cYears);
}

// Goes through CompareDateTime, so a value less than a millisecond away from 0 is null as well.
// DateToStrYYYYMMDD, by contrast, tests for exactly 0.
bool CFxDate::IsNullDate(TDateTime AValue) { return CompareDateTime(AValue, NullDate()) == 0; }

// Equality goes by distance, not by rounding: two values on either side of midnight are equal when
// less than a millisecond lies between them.
Integer CFxDate::CompareDateTime(TDateTime ADateTime1, TDateTime ADateTime2) {
    // the platform's comparison: equal within a millisecond
    if (std::fabs(ADateTime1 - ADateTime2) < 1.0 / (24.0 * 60 * 60 * 1000)) return 0;
    return ADateTime1 < ADateTime2 ? -1 : 1;
}

bool CFxDate::Equal(TDateTime ADateTime1, TDateTime ADateTime2) { return CompareDateTime(ADateTime1, ADateTime2) == 0; }

String CFxDate::ShortDateTimeFormat() {
    const TFormatSettings fs = QRLFormatSettings::New();
    return fs.ShortDateFormat + u" " + fs.ShortTimeFormat;
}

// The null date is not turned into an empty text here, unlike in ShortDateStr; a caller that wants
// a blank must test for it first.
String CFxDate::ShortDateTimeStr(TDateTime ADate) {
    return FormatDateTime(ShortDateTimeFormat(), ADate, QRLFormatSettings::Current());
}

bool CFxDate::DateIsInPreviousMonths(TDateTime AFirstDate, TDateTime ASecondDate) {
    // Both sides are whole days, so times play no part: 31 January 23:00 and 1 February compare as
    // 31 January against 1 February, giving true. Two dates in the same month give false.
    return EndOfMonth(AFirstDate) < StartOfMonth(ASecondDate);
}

Word CFxDate::DayOfTheWeek(TDateTime ADate) {
    // the platform's DayOfWeek counts from Sunday
    return static_cast<Word>((DayOfWeek(ADate) + 5) % 7 + 1);
}

Integer CFxDate::WeekNumber(TDateTime ADate) {
    // the day alone counts: a time of day must not move a Sunday into the next week
    const TDateTime day = std::floor(ADate);
    const TDateTime jan1 = ::EncodeDate(GetYear(day), 1, 1);
    const Integer w = DayOfTheWeek(jan1);
    // 8 - w is the distance from 1 January to the next Monday, so n is the number of Mondays after
    // 1 January up to and including the day. In 2020, which began on a Wednesday (w = 3), 6
    // January gives ceil((5 - 5 + 1) / 7) = 1 and so week 2; in 2021, which began on a Friday, 4
    // January also gives n = 1 but is week 1.
    const auto n = static_cast<Integer>(std::ceil((day - (8 - w) - jan1 + 1) / 7));
    // a year starting Monday to Thursday has its first days in week 1; otherwise they belong to week 53
    if (w < 5) return n + 1;
    return n == 0 ? 53 : n;
}

TDateTime CFxDate::BeginOfWeekDate(Word AYear, Word AWeekNr) {
    const TDateTime jan1 = ::EncodeDate(AYear, 1, 1);
    const Integer w = DayOfTheWeek(jan1);
    const TDateTime firstMonday = w < 4 ? jan1 - w + 1 : jan1 - w + 8;
    return (static_cast<Integer>(AWeekNr) - 1) * 7 + firstMonday;
}

// Gauss's method for the western Easter Sunday; the constants 24 and 5 fit the Gregorian years
// 1900 to 2099. For 2024, a = 10, b = 0, c = 1, d = 4 and e = 5, so f = 0 and the date is 4 + 5 +
// 22 = 31 March. For 2025, d = 23 and e = 6 give f = 20, which is 20 April.
TDateTime CFxDate::EasterDate(Word AYear) {
    const Integer a = AYear % 19, b = AYear % 4, c = AYear % 7;
    const Integer d = (19 * a + 24) % 30;
    const Integer e = (2 * b + 4 * c + 6 * d + 5) % 7;
    // The first of the method's two exceptions: 1954 has a = 16, d = 28 and e = 6 and would give
    // 25 April, but Easter was on the 18th. It must be tested before the plain April case, which
    // would accept 25.
    if (d + e - 9 == 25 && d == 28 && e == 6 && a > 10) return ::EncodeDate(AYear, 4, 18);
    const Integer f = d + e - 9;
    if (f >= 1 && f <= 25) return ::EncodeDate(AYear, 4, static_cast<Word>(f));
    // The second exception: f can only be 26 here, which becomes 19 April, as in 1981 with d = 29
    // and e = 6.
    if (f > 25) return ::EncodeDate(AYear, 4, static_cast<Word>(f - 7));
    return ::EncodeDate(AYear, 3, static_cast<Word>(d + e + 22));
}

Word CFxDate::GetYear(TDateTime ADate) { return DecodeDate(ADate, 0); }
Word CFxDate::GetMonth(TDateTime ADate) { return DecodeDate(ADate, 1); }
Word CFxDate::GetDay(TDateTime ADate) { return DecodeDate(ADate, 2); }

Word CFxDate::DecodeDate(TDateTime ADate, Integer WhatToReturn) {
    Word y, m, d;
    ::DecodeDate(ADate, y, m, d);
    switch (WhatToReturn) {
    case 0: return y;
    case 1: return m;
    case 2: return d;
    default: return 0;
    }
}

TDateTime CFxDate::EncodeDate(Word AYear, Word AMonth, Word ADay) {
    Word year = AYear;
    if (year < 100) {
        // In a current year of 2024, 75 has the candidates 1975, 2075 and 2175; 1975 is 49 years
        // away and wins over 2075 at 51. For 74, both 1974 and 2074 are 50 years away, and since
        // the candidates rise, the <= lets the later one win.
        const Integer c = YearNow();
        const Integer a = year + (c / 100) * 100;
        Integer best = a - 100;
        for (Integer cand : {a, a + 100})
            if (std::abs(cand - c) <= std::abs(best - c)) best = cand;
        year = static_cast<Word>(best);
    }
    // The leading :: picks the platform's function; without it this method would call itself
    // without end.
    return ::EncodeDate(year, AMonth, ADay);
}

bool CFxDate::DateIsHoliday(TDateTime ADate) { return DateIsHoliday(ADate, CFxLocalization::Kind()); }

bool CFxDate::DateIsHoliday(TDateTime ADate, Integer AKind) {
    const Word y = GetYear(ADate);
    // Builds the fixed holidays in the year of the date itself and compares exactly, so callers
    // holding a time of day must cut it off first.
    auto is = [&](Word m, Word d) { return ADate == ::EncodeDate(y, m, d); };
    const TDateTime easter = EasterDate(y);
    switch (AKind) {
    case CFxLocalization::lkSlovak:
        // The movable days are counted from Easter Sunday: two days before is Good Friday, one day
        // after is Easter Monday. In 2024, with Easter on 31 March, these are 29 March and 1
        // April.
        return is(1, 1) || is(1, 6) || ADate == easter - 2 || ADate == easter + 1 || is(5, 1) || is(5, 8) ||
               is(7, 5) || is(8, 29) || is(9, 1) || is(9, 15) || is(11, 1) || is(11, 17) || is(12, 24) ||
               is(12, 25) || is(12, 26);
    case CFxLocalization::lkCzech:
    case CFxLocalization::lkSwitzer:
        // Good Friday counts from 2016 on only; a date in an earlier year must not be reported as
        // a holiday by it.
        return is(1, 1) || (y >= 2016 && ADate == easter - 2) || ADate == easter + 1 || is(5, 1) || is(5, 8) ||
               is(7, 5) || is(7, 6) || is(9, 28) || is(10, 28) || is(11, 17) || is(12, 24) || is(12, 25) ||
               is(12, 26);
    }
    QX_ASSERT_MSG(false, CFxLocalization::UnknownKindMessage());
    return false;
}

namespace {
TFormatSettings ChangedSettings(const String& AShortDateFormat, const String& ADateSeparator) {
    // Works on its own copy, so the overrides hold for one call only. An empty argument keeps the
    // configured value, and only the first character of the separator is used.
    TFormatSettings fs = QRLFormatSettings::New();
    if (!AShortDateFormat.empty()) fs.ShortDateFormat = AShortDateFormat;
    if (!ADateSeparator.empty()) fs.DateSeparator = ADateSeparator[0];
    return fs;
}
} // namespace

String CFxDate::DateToStr(TDateTime ADate, const String& AShortDateFormat, const String& ADateSeparator) {
    const TFormatSettings fs = ChangedSettings(AShortDateFormat, ADateSeparator);
    return FormatDateTime(fs.ShortDateFormat, ADate, fs);
}

TDateTime CFxDate::StrToDateEx(const String& AStr, const String& AShortDateFormat, const String& ADateSeparator) {
    return ::StrToDate(AStr, ChangedSettings(AShortDateFormat, ADateSeparator));
}

String CFxDate::DateToDayAndHours(const String& AFormat, TDateTime ADate, const String& ADayText,
                                  const String& AHourText) {
    // The keywords NULL, DAYS and TIME are found anywhere in the mask and in any letter case.
    // Without DAYS or TIME the upper-cased text itself serves as the date mask.
    const String fmt = QRLString::AnsiUpperCase(AFormat);
    if (fmt.find(u"NULL") != String::npos && IsNullDate(ADate)) return String();
    const bool days = fmt.find(u"DAYS") != String::npos;
    const bool time = fmt.find(u"TIME") != String::npos;
    if (!days && !time) return FormatDateTime(fmt, ADate, QRLFormatSettings::Current());
    String r;
    if (days) {
        // The whole part of the value is the number of days, so ADate is read here as a duration:
        // 2.5 is 2 days, and its fraction supplies the 12 hours of the time part.
        const double days = std::trunc(ADate);
        // no count of days beyond the 64-bit range (or NaN): the cast was undefined and wrote the minimum
        if (!(days >= -9223372036854775808.0 && days < 9223372036854775808.0))
            throw EInvalidOp(u"Invalid floating point operation");
        r = QRLString::IntToStr(static_cast<Int64>(days));
        if (!ADayText.empty()) r += u" " + ADayText;
    }
    if (time) {
        String t = FormatDateTime(u"t", ADate, QRLFormatSettings::Current());
        // A short time with a one-digit hour gets a leading zero, "8:05" becoming "08:05", so that
        // the texts line up.
        if (t.size() > 1 && t[1] == u':') t = u"0" + t;
        r += u" " + t;
        if (!AHourText.empty()) r += u" " + AHourText;
    }
    // The time part puts a space in front of itself; when no days precede it, that space is
    // removed here.
    return ::Trim(r);
}

TDateTime CFxDate::AddHours(TDateTime ADate, double AHours) {
    // beyond every date there is; NaN and infinity too
    if (!(std::fabs(AHours) < 1e9)) throw EConvertError(u"Invalid argument to time encode");
    // whole days are not cut to 16 bits: 65,536 days and more would wrap to a date centuries off; the hours
    // count in the order of time, also before 30 December 1899
    const double h = std::floor(AHours);
    // Parts of a minute are dropped, not rounded: 1.75 hours give h = 1 and 45 minutes, or
    // 6,300,000 ms, while 1.51 hours give 30 minutes and not 30.6.
    const double minutes = std::trunc((AHours - h) * 60);
    return IncDateTimeMSecs(ADate, (h * 60 + minutes) * 60000.0);
}

TDateTime CFxDate::YYYYMMDDToDate(const String& AYYYYMMDD) {
    const Integer y = StrToInt(AYYYYMMDD.substr(0, 4));
    const Integer m = StrToInt(AYYYYMMDD.size() > 4 ? AYYYYMMDD.substr(4, 2) : String());
    const Integer d = StrToInt(AYYYYMMDD.size() > 6 ? AYYYYMMDD.substr(6, 2) : String());
    // Tested before the casts to Word, where a negative number would wrap to a large one. Months
    // and days that are too high are left to EncodeDate, which also moves a year below 100 to a
    // near century.
    if (y < 0 || y > 9999 || m < 0 || d < 0) throw EConvertError(Format(u"'%s' is not a valid date", {AYYYYMMDD}));
    return EncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d));
}

// The null date is written like any other, as 18991230; DateToStrYYYYMMDD is the one that returns
// an empty text for it.
String CFxDate::DateToYYYYMMDD(TDateTime ADate) { return FormatDateTime(u"yyyymmdd", ADate); }

TqxIntervalsStates CFxDate::CheckIntervalsState(TStringList& AIntervals) {
    // Reorders the caller's own list. Sorting as text also sorts by start date, because year,
    // month and day stand in that order with fixed widths; the comparison with the previous line
    // below relies on it.
    AIntervals.Sort();
    TqxIntervalsStates r;
    TDateTime previousEnd = 0;
    for (Integer i = 0; i < AIntervals.GetCount(); ++i) {
        const String line = AIntervals.Get(i);
        const size_t bar = line.find(u'|');
        TDateTime start = -1, end = -1;
        if (bar != String::npos) {
            start = YYYYMMDDToDate(line.substr(0, bar));
            end = YYYYMMDDToDate(line.substr(bar + 1, 8));
        }
        if (start > end) {
            r.Include(tistReverted);
            r.Exclude(tistContinuous);
        } else if (i == 0) {
            // The first line has nothing to join up with, so on its own it counts as continuous.
            // An empty list never gets here and returns the empty set.
            r = {tistContinuous};
        } else if (start != previousEnd + 1) {
            // After a line ending on 31 January, a start on 1 February joins up, one on 31 January
            // or before overlaps, and one on 3 February leaves a gap.
            r.Include(start < previousEnd + 1 ? tistOverlapped : tistDiscontinuous);
            // Once taken out, this state does not come back: a state that blocks the last branch
            // is set together with each removal.
            r.Exclude(tistContinuous);
        } else if (!r.Contains(tistDiscontinuous) && !r.Contains(tistOverlapped) && !r.Contains(tistNone) &&
                   !r.Contains(tistReverted)) {
            r.Include(tistContinuous);
        }
        // For a reverted line the later of its two days is its start, so the next line is measured
        // from there.
        previousEnd = std::max(start, end);
    }
    return r;
}

Word YearOfDate(TDateTime ADate) { return CFxDate::GetYear(ADate); }
Word MonthOfDate(TDateTime ADate) { return CFxDate::GetMonth(ADate); }
Word DayOfDate(TDateTime ADate) { return CFxDate::GetDay(ADate); }

String DateToStrYYYYMMDD(TDateTime ADate) { return ADate == 0 ? String() : FormatDateTime(u"yyyymmdd", ADate); }

// Unlike YYYYMMDDToDate, this neither raises on bad input nor moves a year below 100 to another
// century. The length and digit tests come first, so number() reads inside the text and its
// values, at most 9999, fit a Word.
TDateTime StrYYYYMMDDToDate(const String& AStr) {
    if (AStr.size() != 8) return CFxDate::NullDate();
    for (Char c : AStr)
        if (c < u'0' || c > u'9') return CFxDate::NullDate();
    auto number = [&](size_t from, size_t count) {
        Word v = 0;
        for (size_t i = from; i < from + count; ++i) v = static_cast<Word>(v * 10 + (AStr[i] - u'0'));
        return v;
    };
    TDateTime result = CFxDate::NullDate();
    if (!TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), result)) return CFxDate::NullDate();
    return result;
}

// ---- object identifiers ----

namespace {
Integer OIDDigit(const String& s, size_t i) {
    if (i >= s.size()) return 0; // a short text: the missing digits count nothing
    // The alphabet holds capital letters only, so a lower-case letter is not found and yields -1.
    const size_t v = cOIDAlphabet.find(s[i]);
    return v == StringView::npos ? -1 : static_cast<Integer>(v);
}
} // namespace

// An ordinary identifier has its lowest digit first: 46 is 10 + 1 * 36, so with site "01" it
// becomes "A1", six zeros and "01", that is "A100000001". With site "~~" the digits are turned
// round and the same number becomes "~00000001A".
String NumberToOID(Int64 AValue, const String& ASite) {
    const bool special = ASite == u"~~" || ASite == u"##";
    if (!special) {
        for (Char c : {u'~', u'#'})
            if (ASite.find(c) != String::npos) RaiseAssertion(u"Site constraints " + String(1, c), __FILE__, __LINE__);
    }
    const size_t room = special ? 9 : ASite.size() < 10 ? 10 - ASite.size() : 0;
    // a negative number has no digits; a number beyond the room gives a longer text (callers stay within it)
    String digits;
    for (Int64 v = AValue; v > 0; v /= 36) digits += cOIDAlphabet[static_cast<size_t>(v % 36)];
    const String padding(digits.size() < room ? room - digits.size() : 0, u'0');
    // With the lowest digit first, the padding belongs behind the digits, where zeros add nothing
    // to the value. In the special form the digits are reversed, so there the zeros go in front.
    if (!special) return digits + padding + ASite;
    std::reverse(digits.begin(), digits.end());
    return (ASite == u"~~" ? u"~" : u"#") + padding + digits;
}

Int64 OIDToNumber(const String& AOID) {
    Int64 r = 0, p = 1;
    if (AOID.empty() || (AOID[0] != u'~' && AOID[0] != u'#')) {
        // Reads the eight digits that stand before a two-character site; "A100000001" gives 10 * 1
        // + 1 * 36 = 46, and the site does not count.
        for (size_t i = 0; i < 8; ++i, p *= 36) r += OIDDigit(AOID, i) * p;
    } else {
        // Special identifiers are read from the last character back to the one behind the mark,
        // since their lowest digit stands at the end.
        for (size_t k = 0; k < 9; ++k, p *= 36) r += OIDDigit(AOID, 9 - k) * p;
    }
    return r;
}

bool IsEmptyOID(const String& AOID) {
    return AOID.size() != 10 || AOID == u"0000000000" || AOID == u"          ";
}

bool IsSystemOID(const String& AOID) {
    // With a two-character site the 8th character is the highest digit, so "0" there means a
    // number below 36^7 = 78,364,164,096. Special identifiers are ruled out because their digits
    // run the other way.
    return AOID.size() > 7 && AOID[0] != u'~' && AOID[0] != u'#' && AOID[7] == u'0';
}
