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
