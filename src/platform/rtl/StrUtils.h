// The platform's string routines: ASCII and locale-aware case, comparison, trimming, replacing,
// quoting and the small StrUtils helpers. Locale-aware routines use ICU with the process locale
// (SetCollationLocale), which starts from the environment's locale (EnvironmentLocaleName).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/System.h"

// A file path escaped as the path of a file URL (UTF-8 bytes; ASCII letters, digits, "-_.~/" kept, every
// other byte as %XX), as the desktop's trash records the original place of a file.
std::string EscapeUrlPath(const std::string& APath);

// ---- the locale of the locale-aware routines ------------------------------------------------------

// Sets the locale used by collation and locale-aware case mapping ("sk_SK", "sk-SK", "cs_CZ.UTF-8",
// "C", "POSIX" or "" for the root/invariant locale). Thread-safe; takes effect for later calls.
void SetCollationLocale(const std::string& localeName);
// The locale in force, as ICU names it ("" for root). Read from the environment on first use.
std::string GetCollationLocale();
// Re-reads the locale from the environment (EnvironmentLocaleName of FormatSettings.h).
void ResetCollationLocaleFromEnvironment();

// Compares with the ICU collation of a locale: -1, 0, 1. With AIgnoreCase case differences are ignored
// (accents are not; I is i's capital in any locale). With AStringSort every character counts as itself;
// without it hyphen and apostrophe weigh only when the texts are otherwise equal (the platform's word sort).
// AUseLocale False uses the root (invariant) collation. Returns -2 when ICU fails.
int CollateCompare(StringView s1, StringView s2, bool ignoreCase, bool stringSort, bool useLocale = true);

// Sort keys of that comparison with AStringSort: two keys compared bytewise (as unsigned bytes) order their
// texts as CollateCompare does and are equal exactly when it finds the texts equal. False when ICU fails.
bool CollationSortKeys(const std::vector<String>& texts, bool ignoreCase, bool useLocale,
                       std::vector<std::string>& keys);

// Equality under that comparison (AStringSort) decided character by character, for texts of plain ASCII:
// Class[c] is -1 for a character that needs the full comparison (a control character, one without weight, an
// expansion, one of a contraction made only of ASCII characters, a digit under numeric ordering). Two texts
// made only of classified characters are equal exactly when they have the same length and equal classes
// position by position. Plain[c] also says that c is in no contraction at all: when two texts agree up to a
// position in plain characters and there differ in two plain characters of different classes (or one of them
// ends while the other goes on with a plain one), they are not equal, whatever follows. Valid is False when
// ICU fails.
struct TCollationClasses {
    bool Valid = false;
    std::array<int16_t, 128> Class{};
    std::array<bool, 128> Plain{};
};
const TCollationClasses& CollationClasses(bool ignoreCase, bool useLocale = true);

// ---- case -----------------------------------------------------------------------------------------

// a-z / A-Z only; every other character unchanged.
String UpperCase(StringView s);
String LowerCase(StringView s);
// Simple case mapping of every character, the same in every locale; the length never changes.
String AnsiUpperCase(StringView s);
String AnsiLowerCase(StringView s);

// ---- comparison -----------------------------------------------------------------------------------

// Ordinal: the difference of the first differing code units, else of the lengths.
Integer CompareStr(StringView s1, StringView s2);
// As CompareStr with a-z folded to A-Z.
Integer CompareText(StringView s1, StringView s2);
bool SameStr(StringView s1, StringView s2);
bool SameText(StringView s1, StringView s2);
// Locale collation (word sort): <0, 0, >0.
Integer AnsiCompareStr(StringView s1, StringView s2);
Integer AnsiCompareText(StringView s1, StringView s2);
bool AnsiSameStr(StringView s1, StringView s2);
bool AnsiSameText(StringView s1, StringView s2);

// ---- trimming -------------------------------------------------------------------------------------

// Remove characters up to U+0020 from both ends / the start / the end.
String Trim(StringView s);
String TrimLeft(StringView s);
String TrimRight(StringView s);

// ---- replacing and building -----------------------------------------------------------------------

enum TReplaceFlag : uint8_t { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = uint8_t;
// Replaces OldPattern by NewPattern: the first occurrence, or every one with rfReplaceAll;
// rfIgnoreCase matches on locale-aware upper-cased copies. An empty OldPattern changes nothing.
String StringReplace(StringView s, StringView oldPattern, StringView newPattern, TReplaceFlags flags = 0);

String StringOfChar(Char ch, Integer count);
String DupeString(StringView s, Integer count);
String ReverseString(StringView s);

// ---- quoting --------------------------------------------------------------------------------------

// 'text' with every inner apostrophe doubled.
String QuotedStr(StringView s);
// quote + text + quote with every inner quote doubled.
String AnsiQuotedStr(StringView s, Char quote);
// Reads a text quoted by AnsiQuotedStr (doubled quotes become one). A text that is not quoted, or whose
// quote is not closed at its end, is returned as it is.
String AnsiDequotedStr(StringView s, Char quote);
// Reads the quoted text at the start of s from position 1: empty when s does not start with quote.
// consumed receives the number of characters read (quotes included).
String AnsiExtractQuotedStr(StringView s, Char quote, Integer* consumed = nullptr);

// ---- prefixes, parts, searching -------------------------------------------------------------------

bool StartsStr(StringView subText, StringView text);
bool EndsStr(StringView subText, StringView text);
// Locale-aware, ignoring case.
bool StartsText(StringView subText, StringView text);
bool EndsText(StringView subText, StringView text);
bool ContainsStr(StringView text, StringView subText);
// Locale-aware, ignoring case.
bool ContainsText(StringView text, StringView subText);

String LeftStr(StringView s, Integer count);
String RightStr(StringView s, Integer count);
// 1-based start; out-of-range parts are clipped.
String MidStr(StringView s, Integer start, Integer count);

// Position (1-based) of SubStr in S from Offset; 0 when absent, SubStr empty or Offset out of range.
Integer PosEx(StringView subStr, StringView s, Integer offset = 1);
// True when the character at 1-based Index of S is one of Delimiters.
bool IsDelimiter(StringView delimiters, StringView s, Integer index);
// Position of the last character of S that is one of Delimiters; 0 when none.
Integer LastDelimiter(StringView delimiters, StringView s);

// Length of a zero-terminated text; 0 for a null pointer.
Cardinal StrLen(const char* s);
Cardinal StrLen(const Char* s);
