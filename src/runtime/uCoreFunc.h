// The business layers' core helpers: flat string, path, number and flag functions and CFxString.
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLFloats.h"

class TStrings;

// "Áno" and "Nie": how grids show Boolean values.
const std::array<String, 2>& YesNoTexts();

// AAdd when AStr is empty, AStr when AAdd is empty, else AStr + ASeparator (+ " ") + AAdd.
String StrAddDelimited(const String& AStr, const String& AAdd, const String& ASeparator, bool AWithSpace);
String StrAddCommaDelimited(const String& AStr, const String& AAdd);
String StrGetToken(String& AStr, const String& ASeparators);
String StrGetTokenR(String& AStr, const String& ASeparators);
void StrTokenToStrings(const String& Str, Char Separator, TStrings* List, bool IgnoreBlank);
String StrTrimChars(const String& Str, const String& Chars);
String StrTrimCharsL(const String& Str, const String& Chars);
String StrTrimCharsR(const String& Str, const String& Chars);
Integer StrCharPos(const String& Chars, const String& Str);
Integer SubStrPos(const String& SubStr, const String& Str);
String StrRest(const String& Str, Integer Pos);
bool StrIsBlank(const String& Str);
Integer StrCharCount(Char ACh, const String& AStr);
String StrPadL(const String& Str, Integer Len, Char Ch = u' ');
String StrPadR(const String& Str, Integer Len, Char Ch = u' ');
// A character found at position i of AFromChars becomes the one at i of AToChars, or is dropped when
// AToChars is shorter.
String StrTranslateChars(const String& AStr, const String& AFromChars, const String& AToChars);

// Path texts; the delimiter is PathDelim.
String AddBackslash(const String& S);
String IncludeBackslash(const String& S);
String RemoveBackslash(const String& S);
// Trimmed of spaces and control characters; a delimiter added unless the result is empty.
String TrimAddBackslash(const String& S);
// The non-blank parts joined with single delimiters.
String ConcatPath(const std::vector<String>& AParts);

// The float's general text with "." as decimal separator.
String FloatToStrDot(double AValue);
// 0 for a blank S; "." is tried as decimal separator first, then the locale's; any error gives 0.
double StrToFloatAny(const String& S);

// A rounding descriptor: byte 0 the rounding kind (TQxRoundTypes), bytes 1-2 a signed 16-bit base,
// byte 3 a signed 8-bit exponent; the step is base * 10^exponent.
constexpr Cardinal MakeRoundDescriptor(TQxRoundTypes AKind, SmallInt ABase, ShortInt AExponent) {
    return static_cast<Cardinal>(AKind) | (static_cast<Cardinal>(static_cast<uint16_t>(ABase)) << 8) |
           (static_cast<Cardinal>(static_cast<uint8_t>(AExponent)) << 24);
}
// AValue unchanged for ctNone, else rounded to the descriptor's step.
double RoundByDescriptor(double AValue, Cardinal ADescriptor);
// Kind 0: 0.01, 1: 0.001, 2: 0.0001, any other: 0.00001; all arithmetic.
double RoundByKind(double AValue, Integer AKind);

String StrLeftPart(const String& AText, Integer ALen);
String StrRightPart(const String& AText, Integer ALen);

String BoolToFlagStr(bool Value);
bool FlagStrToBool(const String& Value);
String BoolToTrueFalse(bool Value);
// "True" in any letter case.
bool TrueFalseToBool(const String& S);

Integer IntMin(Integer A, Integer B);
Integer IntMax(Integer A, Integer B);
void SwapInt(Integer& A, Integer& B);
Integer IfThenInt(bool ACondition, Integer AThen, Integer AElse = 0);
String IfThenStr(bool ACondition, const String& AThen, const String& AElse = String());
// For variant values (and any other copyable value).
template <class V> V IfThenVar(bool ACondition, const V& AThen, const V& AElse) { return ACondition ? AThen : AElse; }

// The trimmed item of a delimited list starting at APos; APos moves past the delimiter after it (beyond
// the end after the last item).
String FetchDelimited(const String& AText, const String& ADelimiter, Integer& APos);

// The float operations of the business layers: each is the QRLFloat operation of the same name.
class CFxFloat : private QRLFloat {
public:
    CFxFloat() = delete;

#define CFXFLOAT_OPS(P)                                                                                      \
    using QRLFloat::Between##P;                                                                             \
    using QRLFloat::Compare##P;                                                                             \
    using QRLFloat::DivideDef##P;                                                                           \
    using QRLFloat::Equal##P;                                                                               \
    using QRLFloat::GreaterOrEqual##P;                                                                      \
    using QRLFloat::GreaterThan##P;                                                                         \
    using QRLFloat::IsZero##P;                                                                              \
    using QRLFloat::LessOrEqual##P;                                                                         \
    using QRLFloat::LessThan##P;                                                                            \
    using QRLFloat::Max##P;                                                                                 \
    using QRLFloat::Min##P;
    CFXFLOAT_OPS()
    CFXFLOAT_OPS(2)
    CFXFLOAT_OPS(3)
    CFXFLOAT_OPS(4)
    CFXFLOAT_OPS(5)
    CFXFLOAT_OPS(6)
#undef CFXFLOAT_OPS
    using QRLFloat::DecimalPlacesCount;
    using QRLFloat::Round;
    using QRLFloat::RoundArithmetic;
    using QRLFloat::RoundByValue;
    using QRLFloat::RoundDown;
    using QRLFloat::RoundUp;
    using QRLFloat::FloatToStr;
    using QRLFloat::FloatToStrF;
    using QRLFloat::FormatFloat;
    using QRLFloat::TryStrToFloat;
    using QRLFloat::StrToFloat;
    using QRLFloat::StrToFloatDef;
    using QRLFloat::TextToFloat;
    using QRLFloat::Format;
};

class CFxString {
public:
    CFxString() = delete;

    static Integer AnsiCompareStrWithStringSort(const String& S1, const String& S2, bool AUseLocale);
    static Integer AnsiCompareTextWithStringSort(const String& S1, const String& S2, bool AUseLocale);
    static bool AnsiSame(const String& AStr1, const String& AStr2);
    // Every space-separated word of ASearching occurs in ASearched, ignoring case and diacritics.
    static bool AnsiSearchTokensInText(const String& ASearching, const String& ASearched);
    // AText before the first character that is one of ASeparators.
    static String GetBefore(const String& AText, const String& ASeparators);
    static String Upper(const String& AText);
    static String Lower(const String& AText);
    static String ExcludeChars(const String& AText, const String& AChars, const String& AReplacement);
    static Integer PosRight(const String& ASubStr, const String& AStr);
    // Without the control characters that XML text may not hold (CR and LF are kept, TAB is not).
    static String RemoveXmlBannedChars(const String& AText);
    // AList must exist; the non-empty tokens of AStr are added.
    static void TokensToList(const String& AStr, const String& ASeparators, TStrings* AList, bool AClear);
    static bool IsBlank(const String& AStr);
    static String Append(String& ATo, const String& AWhat, const String& ADelimiter);
    static String Prepend(String& ATo, const String& AWhat, const String& ADelimiter);
    static String AppendLines(String& ATo, const String& AWhat);
    static String PrependLines(String& ATo, const String& AWhat);
    // Every line of AWhat with AIndentStr in front, each line ending with CRLF.
    static String IndentLines(const String& AWhat, const String& AIndentStr);
};

// ---- business dates ----

class TStringList;

enum TQxIntervalsState { tistContinuous, tistDiscontinuous, tistOverlapped, tistNone, tistReverted };
struct TqxIntervalsStates {
    uint8_t Bits = 0;
    TqxIntervalsStates() = default;
    TqxIntervalsStates(std::initializer_list<TQxIntervalsState> AMembers) {
        for (auto m : AMembers) Include(m);
    }
    bool Contains(TQxIntervalsState m) const { return (Bits >> m) & 1u; }
    void Include(TQxIntervalsState m) { Bits |= static_cast<uint8_t>(1u << m); }
    void Exclude(TQxIntervalsState m) { Bits &= static_cast<uint8_t>(~(1u << m)); }
    bool Empty() const { return Bits == 0; }
    bool operator==(const TqxIntervalsStates&) const = default;
};

// The calendar of the business layers. Dates are the platform's TDateTime; the null date is 0.
class CFxDate {
public:
    CFxDate() = delete;

    static Word QuarterForMonth(Word AMonth);
    static Word HalfYearForMonth(Word AMonth);
    // Empty for the null date; else the locale's long / short date.
    static String LongDateStr(TDateTime ADate);
    static String ShortDateStr(TDateTime ADate);
    static TDateTime StartOfMonth(Word AYear, Word AMonth);
    static TDateTime StartOfMonth(TDateTime ADate);
    static TDateTime EndOfMonth(Word AYear, Word AMonth);
    static TDateTime EndOfMonth(TDateTime ADate);
    static TDateTime StartOfQuarter(TDateTime ADate);
    static TDateTime EndOfQuarter(TDateTime ADate);
    static TDateTime StartOfHalfYear(TDateTime ADate);
    static TDateTime EndOfHalfYear(TDateTime ADate);
    static bool TryStrToDate(const String& AStrDate, TDateTime& ADate);
    // EConvertError "'%s' is not a valid date".
    static TDateTime StrToDate(const String& AStrDate);
    // The date part only: the mask reads day, month and year.
    static bool TryStrToDateTime(const String& AStrDate, TDateTime& ADate);
    static TDateTime StrToDateTime(const String& AStrDate);
    // Whole calendar months inside the interval.
    static Integer CountOfCalendarMonths(TDateTime ADateFrom, TDateTime ADateTo);
    // The word for a number of days, months, years: "SK" in Slovak, "CZ" in Czech (1, 2 to 4, other);
    // "EN" the singular for 1, else the form for 2 to 4; any other code: empty.
    static String DayDescription(Integer ADayNum, const String& ALocalization);
    static String MonthDescription(Integer AMonthNum, const String& ALocalization);
    static String YearDescription(Integer AYearNum, const String& ALocalization);
    static TDateTime NullDate() { return 0; }
    static bool IsNullDate(TDateTime AValue);
    static Integer CompareDateTime(TDateTime ADateTime1, TDateTime ADateTime2);
    static bool Equal(TDateTime ADateTime1, TDateTime ADateTime2);
    static String ShortDateTimeFormat();
    static String ShortDateTimeStr(TDateTime ADate);
    // The first date lies in an earlier calendar month than the second.
    static bool DateIsInPreviousMonths(TDateTime AFirstDate, TDateTime ASecondDate);
    // Monday 1 to Sunday 7.
    static Word DayOfTheWeek(TDateTime ADate);
    // The ISO 8601 week: weeks start on Monday, week 1 holds the year's first Thursday.
    static Integer WeekNumber(TDateTime ADate);
    // The Monday of ISO week AWeekNr of AYear.
    static TDateTime BeginOfWeekDate(Word AYear, Word AWeekNr);
    static TDateTime EasterDate(Word AYear);
    static Word GetYear(TDateTime ADate);
    static Word GetMonth(TDateTime ADate);
    static Word GetDay(TDateTime ADate);
    // Year for 0, month for 1, day for 2, else 0.
    static Word DecodeDate(TDateTime ADate, Integer WhatToReturn);
    // A year below 100 goes to the century nearest the current year (the later of two equally near).
    static TDateTime EncodeDate(Word AYear, Word AMonth, Word ADay);
    // One of the public holidays of the build's localisation (exactly: a time of day is no holiday).
    static bool DateIsHoliday(TDateTime ADate);
    // The same for a localisation kind (CFxLocalization::TKind: 0 Czech, 1 Slovak, 2 Swiss, which keeps
    // the Czech list).
    static bool DateIsHoliday(TDateTime ADate, Integer AKind);
    static String DateToStr(TDateTime ADate, const String& AShortDateFormat, const String& ADateSeparator);
    static TDateTime StrToDateEx(const String& AStr, const String& AShortDateFormat, const String& ADateSeparator);
    static String DateToDayAndHours(const String& AFormat, TDateTime ADate, const String& ADayText,
                                    const String& AHourText);
    // Whole minutes; AHours is not negative.
    static TDateTime AddHours(TDateTime ADate, double AHours);
    static TDateTime YYYYMMDDToDate(const String& AYYYYMMDD);
    static String DateToYYYYMMDD(TDateTime ADate);
    // Lines "YYYYMMDD|YYYYMMDD"; the list is sorted first.
    static TqxIntervalsStates CheckIntervalsState(TStringList& AIntervals);
};

Word YearOfDate(TDateTime ADate);
Word MonthOfDate(TDateTime ADate);
Word DayOfDate(TDateTime ADate);
// Empty for the date 0, else "yyyymmdd".
String DateToStrYYYYMMDD(TDateTime ADate);
// Exactly 8 digits as year, month, day; anything else (or an impossible date) gives the null date.
TDateTime StrYYYYMMDDToDate(const String& AStr);

// ---- object identifiers ----

// 10 characters of base-36 digits, least significant first, then the site; the sites "~~" and "##" make
// special identifiers ("~" or "#" and nine digits, most significant first). A number that needs more digits
// than the identifier has room for raises EOID.
// The digits of object identifiers, in the order of their values.
inline constexpr StringView cOIDAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
String NumberToOID(Int64 AValue, const String& ASite);
// Characters outside the alphabet count -1.
Int64 OIDToNumber(const String& AOID);
// Length other than 10, "0000000000" or ten blanks.
bool IsEmptyOID(const String& AOID);
// An ordinary identifier whose 8th character is "0".
bool IsSystemOID(const String& AOID);

// The business layers' core function for a fresh empty temporary file.
bool MakeTempFile(String& FileName);
