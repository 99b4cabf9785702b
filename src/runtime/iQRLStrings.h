// QRLString: the framework's stateless string functions. Positions are 1-based UTF-16 code units,
// 0 means "not found".
#pragma once

#include <bitset>
#include <functional>
#include <initializer_list>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class Variant;

// Options of Search and SearchReplace; a set passed as bits in this order.
enum TQRLSROption : uint8_t { srWord = 0, srCase = 1, srAll = 2 };

struct TQRLSROptions {
    uint8_t Bits = 0;
    constexpr TQRLSROptions() = default;
    constexpr TQRLSROptions(std::initializer_list<TQRLSROption> opts) {
        for (TQRLSROption o : opts) Bits = static_cast<uint8_t>(Bits | (1u << o));
    }
    static constexpr TQRLSROptions FromBits(uint8_t bits) {
        TQRLSROptions r;
        r.Bits = bits;
        return r;
    }
    constexpr bool Contains(TQRLSROption o) const { return (Bits >> o) & 1u; }
};

// A set of the characters U+0000..U+00FF; a character above U+00FF is never in it.
using TQxCharPattern = std::bitset<256>;

class TStrings;
template <class T> class IQxList;
template <class T> class IQxHashSet;
class IQxListString; // iQRLStringsTokens.h

class QRLString {
public:
    QRLString() = delete;

    // ==== character functions ======================================================================

    // -- comparison and case
    // Collation of the process locale (AUseLocale) or the invariant one, string sort: -1, 0, 1; -2 on failure.
    static Integer CompareStrWithStringSort(const String& S1, const String& S2, bool AUseLocale);
    static Integer CompareTextWithStringSort(const String& S1, const String& S2, bool AUseLocale);
    // Ordinal when ACaseSensitive, else with a-z folded to A-Z.
    static bool Same(const String& AText1, const String& AText2, bool ACaseSensitive);
    static String AnsiUpperCase(const String& AText);
    static String AnsiLowerCase(const String& AText);
    static String UpperFirstCharacter(const String& AText);

    // -- positions and counts
    static Integer Pos(const String& SubStr, const String& Str);
    static Integer PosEx(const String& SubStr, const String& S, Integer Offset);
    // Last occurrence, overlapping occurrences counted.
    static Integer PosAtR(const String& SubStr, const String& Str);
    static Integer CharPos(const String& Chars, const String& Str);
    static Integer CharPosR(const String& Chars, const String& Str);
    static Integer CharPosInv(const String& Chars, const String& Str);
    static Integer CharPosInvR(const String& Chars, const String& Str);
    static Integer CharCount(Char ACh, const String& AStr);
    static Integer DigitCount(const String& AStr);
    static Integer CapsLetterCount(const String& AStr);
    static Integer LowLetterCount(const String& AStr);
    static Integer SpecCharCount(const String& AStr);

    // -- cutting and building
    static String Left(const String& AText, Integer ALen);
    static String Right(const String& AText, Integer ALen);
    static String Rest(const String& Str, Integer Pos);
    // AIndex must be at least 1 (assertion).
    static String FillChar(const String& AStr, Integer AIndex, Integer ACount, Char AChar);
    static String Replicate(Char Ch, Integer Len);
    static String StringOfChar(Char Ch, Integer Count);
    static String DupeString(const String& AText, Integer ACount);
    static String LineBreak();
    static String LineBreak(Integer ACount);
    static String PadL(const String& Str, Integer Len, Char Ch = u' ');
    static String PadR(const String& Str, Integer Len, Char Ch = u' ');
    static String PadC(const String& Str, Integer Len, Char Ch = u' ');
    // Len characters of 0-9 and A-Z from the platform's process-wide generator.
    static String Random(Integer Len);

    // -- prefixes, suffixes and trimming
    static String EnsureNoPrefix(const String& APrefix, const String& AText);
    static String EnsureNoSuffix(const String& ASuffix, const String& AText);
    static String RemovePrefix(const String& APrefix, const String& AText);
    static String RemoveSufix(const String& ASufix, const String& AText);
    static String AddSuffix(const String& ASuffix, const String& AText);
    static String Trim(const String& Str, const String& Chars);
    static String TrimL(const String& Str, const String& Chars);
    static String TrimR(const String& Str, const String& Chars);
    static String StripNonAlphaNumeric(const String& Str);
    static String RemoveDuplicateCharacters(const String& Str, const String& Chars);
    static String SortChars(const String& AString);

    // -- search and replace
    // Position within the text from FirstSearchChar on; 0 when no valid match.
    static Integer Search(const String& Str, const String& SearchStr, TQRLSROptions Options,
                          Integer FirstSearchChar = 1);
    static String SearchReplace(const String& Str, const String& SearchStr, const String& ReplaceStr,
                                TQRLSROptions Options, Integer& ACount);
    static String SearchReplace(const String& Str, const String& SearchStr, const String& ReplaceStr,
                                TQRLSROptions Options);

    // -- tests
    static bool IsBlank(const String& Str);
    static bool IsBlankEx(const String& Str);
    static bool IsNumeric(const String& Str);
    static bool IsInteger(const String& Str);
    static bool IsHexString(const String& AStr);
    static bool IsWideHexString(const String& AStr);
    static bool ValidateThruPattern(const String& AText, const TQxCharPattern& APattern);

    // -- quoting and escaping
    static String QuotedStr(const String& AValue);
    static String DoubleQuotedStr(const String& AValue);
    static String QuotedStrIfNeed(const String& AValue);
    static String DeQuotedStr(const String& AValue);
    static String SysQuotedStrWhenContainsChars(const String& AStr, const String& AChars);
    static String EncodeNotAsciiAsHex(const String& AString, const String& AHexPrefix);

    // -- forwarders to the platform's number texts
    static String IntToStr(Integer AValue);
    static String IntToStr(Int64 AValue);
    static Integer StrToInt(const String& S);
    static Int64 StrToInt64(const String& S);
    static Integer StrToIntDef(const String& S, Integer ADefault);
    static Int64 StrToInt64Def(const String& S, Int64 ADefault);
    static bool TryStrToInt(const String& S, Integer& AValue);
    static bool StrToBool(const String& S);
    static Cardinal StrLen(const char* S);
    static Cardinal StrLen(const Char* S);
    static String CurrToStr(Currency AValue);
    static Currency StrToCurr(const String& S);
    static Currency StrToCurrDef(const String& S, Currency ADefault);
    // The platform's variant text; a null variant gives an empty text (iQRLStringsVar.cpp).
    static String VarToStr(const Variant& V);

    // ==== delimited-text functions (tokens, iQRLStringsTokens.cpp) ==================================

    // The parts of AText between occurrences of ADelimiter: delimiters next to each other or at the
    // start give empty parts, a trailing delimiter adds no empty last part; an empty ADelimiter gives
    // AText as the only part. AList is cleared first and must exist (assertion).
    static void Split(const String& AText, const String& ADelimiter, TStrings* AList);
    static IPtr<IQxListString> Split(const String& AText, const String& ADelimiter);
    // The items joined with ADelimiter, which goes before an item only once the text built so far is not
    // blank: leading empty or blank items are absorbed ("", "x", "", "y" give "x,,y"). No list: empty text.
    static String Join(const TStrings* AList, const String& ADelimiter);
    // With AAddApostrophe every item is put between apostrophes (inner apostrophes are not doubled).
    static String Join(const IPtr<IQxList<String>>& AList, const String& ADelimiter, bool AAddApostrophe = false);
    // The items in the set's enumeration order, each passed through AModifyValue when it is given.
    static String Join(const IPtr<IQxHashSet<String>>& AList, const String& ADelimiter,
                       const std::function<String(const String&)>& AModifyValue = nullptr);
    // The text before the first Separator; it and the separator are removed from Str. Without a
    // separator the whole Str, leaving it empty.
    static String TrapStr(String& Str, Char Separator);
    // TrapStr with spaces and TABs trimmed from both ends of the result.
    static String TrapStrTrim(String& Str, Char Separator);
    // Every TrapStr part of AStr: "1;2;;4;" gives 1, 2, (empty), 4. No quote handling. AList is cleared
    // first and must exist (assertion).
    static void TrapStrToStrings(const String& AStr, Char ASeparator, TStrings* AList);
    // The text between the first ALeftDelimiter and the next ARightDelimiter after it; empty when either
    // is missing, unless AAlowOpenEnd, which takes the rest after the left delimiter then.
    static String GetDelimitedSubstr(const String& AStr, const String& ALeftDelimiter,
                                     const String& ARightDelimiter, bool AAlowOpenEnd);

    // ==== byte-string functions (iQRLStringsBytes.cpp) ==============================================

    // UTF-16 little-endian, 2 bytes a character, no byte-order mark.
    static TBytes BytesOf(const String& aString);
    // UTF-16 little-endian bytes as text; an odd last byte is no character.
    static String StringOf(const TBytes& aBytes);
    static String UnicodeStringOf(const TBytes& aBytes) { return StringOf(aBytes); }
    // The bytes passed through the code page and back (default ANSI / 1250).
    static AnsiString AnsiStringOf(const TBytes& aBytes);
    static TQxAnsiString QxAnsiStringOf(const TBytes& aBytes);
    // The bytes unchanged.
    static TBytes AnsiBytesOf(const TCodePageString& aString);
    static TBytes AnsiBytesOf(const RawByteString& aString);
    static Integer ByteLength(const RawByteString& aText) { return static_cast<Integer>(aText.size()); }
    static Integer ByteLength(const TCodePageString& aText) { return aText.Length(); }
    static Integer ByteLength(const String& aText) { return static_cast<Integer>(aText.size()) * 2; }
    // New characters are zero; a negative length empties.
    static void SetLength(String& s, Integer newLength);
    static void SetLength(TCodePageString& s, Integer newLength);
};

// Tokens of texts cut by a set of separator characters (every character of Separators is one).
class QRLToken {
public:
    QRLToken() = delete;

    // The next token: separators at the start of AStr are skipped, the token is the text up to the next
    // separator; AStr loses the token and the separators after it. Only separators left: empty token.
    static String GetToken(String& AStr, const String& ASeparators);
    // With IgnoreBlank as above, False when no token was left. Without it nothing is skipped: the token
    // is the text before the first separator (possibly empty) and exactly that separator is removed;
    // False once Str is empty, so a trailing separator adds no empty token.
    static bool GetToken(String& Str, const String& Separators, String& Token, bool IgnoreBlank);
    // The last token; Str loses it and the separators before it.
    static String GetTokenR(String& Str, const String& Separators);
    // List (must exist) is cleared and gets the tokens of the second GetToken.
    static void TokenToStrings(const String& Str, Char Separator, TStrings* List, bool IgnoreBlank);
    // List (must exist) gets the non-empty tokens of the first GetToken.
    static void TokenToStringsX(const String& Str, const String& Separators, TStrings* List);
    static void TokenToStringsX(const String& Str, const String& Separators, TStrings* List, bool AClear);
    // The items joined with Separator, which goes before an item only once the text so far is not empty:
    // leading empty items vanish. No list: empty text.
    static String TokenFromStrings(Char Separator, const TStrings* List);
    static String TokenFromStringsX(const String& Separator, const TStrings* List);
    // The distinct tokens (separators ";" and ",") in sorted order with their counts: "a; b(3)".
    static String CompactTokenedString(const String& AString);
};
