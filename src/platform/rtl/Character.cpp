/*
 * Answers questions about a character's Unicode general category from ICU's character data.
 * GetUnicodeCategory translates ICU's code into the platform's enum, while most of the predicates
 * go through Mask, which turns the code into a single bit that is tested against a group of
 * categories. IsSurrogate and part of IsWhiteSpace compare code values directly. Case mapping asks
 * ICU for the simple one-to-one mapping. Nothing here keeps state between calls.
 */
#include "platform/rtl/Character.h"

#include <unicode/uchar.h>

namespace TCharacter {

TUnicodeCategory GetUnicodeCategory(char32_t c) {
    // The two enums number their categories differently (ICU starts at unassigned,
    // TUnicodeCategory at ucControl), so a cast would give wrong answers and the pairs are spelled
    // out.
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: return TUnicodeCategory::ucUppercaseLetter;
    case U_LOWERCASE_LETTER: return TUnicodeCategory::ucLowercaseLetter;
    case U_TITLECASE_LETTER: return TUnicodeCategory::ucTitlecaseLetter;
    case U_MODIFIER_LETTER: return TUnicodeCategory::ucModifierLetter;
    case U_OTHER_LETTER: return TUnicodeCategory::ucOtherLetter;
    case U_NON_SPACING_MARK: return TUnicodeCategory::ucNonSpacingMark;
    case U_ENCLOSING_MARK: return TUnicodeCategory::ucEnclosingMark;
    case U_COMBINING_SPACING_MARK: return TUnicodeCategory::ucCombiningMark;
    case U_DECIMAL_DIGIT_NUMBER: return TUnicodeCategory::ucDecimalNumber;
    case U_LETTER_NUMBER: return TUnicodeCategory::ucLetterNumber;
    case U_OTHER_NUMBER: return TUnicodeCategory::ucOtherNumber;
    case U_SPACE_SEPARATOR: return TUnicodeCategory::ucSpaceSeparator;
    case U_LINE_SEPARATOR: return TUnicodeCategory::ucLineSeparator;
    case U_PARAGRAPH_SEPARATOR: return TUnicodeCategory::ucParagraphSeparator;
    case U_CONTROL_CHAR: return TUnicodeCategory::ucControl;
    case U_FORMAT_CHAR: return TUnicodeCategory::ucFormat;
    case U_PRIVATE_USE_CHAR: return TUnicodeCategory::ucPrivateUse;
    case U_SURROGATE: return TUnicodeCategory::ucSurrogate;
    case U_DASH_PUNCTUATION: return TUnicodeCategory::ucDashPunctuation;
    case U_START_PUNCTUATION: return TUnicodeCategory::ucOpenPunctuation;
    case U_END_PUNCTUATION: return TUnicodeCategory::ucClosePunctuation;
    case U_CONNECTOR_PUNCTUATION: return TUnicodeCategory::ucConnectPunctuation;
    case U_OTHER_PUNCTUATION: return TUnicodeCategory::ucOtherPunctuation;
    case U_MATH_SYMBOL: return TUnicodeCategory::ucMathSymbol;
    case U_CURRENCY_SYMBOL: return TUnicodeCategory::ucCurrencySymbol;
    case U_MODIFIER_SYMBOL: return TUnicodeCategory::ucModifierSymbol;
    case U_OTHER_SYMBOL: return TUnicodeCategory::ucOtherSymbol;
    case U_INITIAL_PUNCTUATION: return TUnicodeCategory::ucInitialPunctuation;
    case U_FINAL_PUNCTUATION: return TUnicodeCategory::ucFinalPunctuation;
    default: return TUnicodeCategory::ucUnassigned;
    }
}

namespace {
// The bit position is the ICU category number: '5' is a decimal digit, category 9, so the result
// is 1 << 9 = 0x200, the bit U_GC_ND_MASK holds.
int32_t Mask(char32_t c) { return U_MASK(u_charType(static_cast<UChar32>(c))); }
} // namespace

bool IsLetter(char32_t c) { return (Mask(c) & U_GC_L_MASK) != 0; }
bool IsDigit(char32_t c) { return (Mask(c) & U_GC_ND_MASK) != 0; }
bool IsNumber(char32_t c) { return (Mask(c) & U_GC_N_MASK) != 0; }
// Letter numbers stay out: U+2160, Roman numeral one, is Nl, so IsNumber accepts it and this does
// not.
bool IsLetterOrDigit(char32_t c) { return (Mask(c) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0; }
bool IsUpper(char32_t c) { return (Mask(c) & U_GC_LU_MASK) != 0; }
bool IsLower(char32_t c) { return (Mask(c) & U_GC_LL_MASK) != 0; }
bool IsPunctuation(char32_t c) { return (Mask(c) & U_GC_P_MASK) != 0; }
bool IsSymbol(char32_t c) { return (Mask(c) & U_GC_S_MASK) != 0; }
bool IsSeparator(char32_t c) { return (Mask(c) & U_GC_Z_MASK) != 0; }
bool IsControl(char32_t c) { return (Mask(c) & U_GC_CC_MASK) != 0; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool IsWhiteSpace(char32_t c) {
    // TAB to CR and U+0085 are control characters (Cc), which IsSeparator alone would miss.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || IsSeparator(c);
}

Char ToUpper(Char c) {
    const UChar32 m = u_toupper(c);
    // A mapping that does not fit one UTF-16 unit would be cut by the cast, so the character is
    // returned unchanged instead.
    return m <= 0xFFFF ? static_cast<Char>(m) : c;
}
Char ToLower(Char c) {
    const UChar32 m = u_tolower(c);
    return m <= 0xFFFF ? static_cast<Char>(m) : c;
}
// Takes whole code points, so U+10428 becomes U+10400; the Char overload sees only surrogate
// halves of such a letter and leaves them as they are.
char32_t ToUpper(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t ToLower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

} // namespace TCharacter
