// Character classes by Unicode general category (ICU), as the platform's TCharacter answers them.
// A lone UTF-16 code unit is classified as itself (a surrogate half is category Cs).
#pragma once

#include "platform/rtl/System.h"

enum class TUnicodeCategory : uint8_t {
    ucControl, ucFormat, ucUnassigned, ucPrivateUse, ucSurrogate,
    ucLowercaseLetter, ucModifierLetter, ucOtherLetter, ucTitlecaseLetter, ucUppercaseLetter,
    ucCombiningMark, ucEnclosingMark, ucNonSpacingMark,
    ucDecimalNumber, ucLetterNumber, ucOtherNumber,
    ucConnectPunctuation, ucDashPunctuation, ucClosePunctuation, ucFinalPunctuation,
    ucInitialPunctuation, ucOtherPunctuation, ucOpenPunctuation,
    ucCurrencySymbol, ucModifierSymbol, ucMathSymbol, ucOtherSymbol,
    ucLineSeparator, ucParagraphSeparator, ucSpaceSeparator
};

namespace TCharacter {

TUnicodeCategory GetUnicodeCategory(char32_t c);
inline TUnicodeCategory GetUnicodeCategory(Char c) { return GetUnicodeCategory(static_cast<char32_t>(c)); }

bool IsLetter(char32_t c);        // Lu Ll Lt Lm Lo
bool IsDigit(char32_t c);         // Nd
bool IsNumber(char32_t c);        // Nd Nl No
bool IsLetterOrDigit(char32_t c); // letter or Nd
bool IsUpper(char32_t c);         // Lu
bool IsLower(char32_t c);         // Ll
bool IsPunctuation(char32_t c);   // Pc Pd Ps Pe Pi Pf Po
bool IsSymbol(char32_t c);        // Sm Sc Sk So
bool IsSeparator(char32_t c);     // Zs Zl Zp
bool IsControl(char32_t c);       // Cc
// Zs Zl Zp, TAB, LF, VT, FF, CR, U+0085, U+00A0.
bool IsWhiteSpace(char32_t c);
bool IsSurrogate(char32_t c);

inline bool IsLetter(Char c) { return IsLetter(static_cast<char32_t>(c)); }
inline bool IsDigit(Char c) { return IsDigit(static_cast<char32_t>(c)); }
inline bool IsNumber(Char c) { return IsNumber(static_cast<char32_t>(c)); }
inline bool IsLetterOrDigit(Char c) { return IsLetterOrDigit(static_cast<char32_t>(c)); }
inline bool IsUpper(Char c) { return IsUpper(static_cast<char32_t>(c)); }
inline bool IsLower(Char c) { return IsLower(static_cast<char32_t>(c)); }
inline bool IsPunctuation(Char c) { return IsPunctuation(static_cast<char32_t>(c)); }
inline bool IsSymbol(Char c) { return IsSymbol(static_cast<char32_t>(c)); }
inline bool IsSeparator(Char c) { return IsSeparator(static_cast<char32_t>(c)); }
inline bool IsControl(Char c) { return IsControl(static_cast<char32_t>(c)); }
inline bool IsWhiteSpace(Char c) { return IsWhiteSpace(static_cast<char32_t>(c)); }
inline bool IsSurrogate(Char c) { return IsSurrogate(static_cast<char32_t>(c)); }

// Simple (one-to-one) case mapping of one character; characters without a mapping stay.
Char ToUpper(Char c);
Char ToLower(Char c);
char32_t ToUpper(char32_t c);
char32_t ToLower(char32_t c);

} // namespace TCharacter
