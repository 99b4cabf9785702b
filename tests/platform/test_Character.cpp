/*
 * Checks character classification and one-to-one case mapping against fixed Unicode examples. A
 * table runs each sample through six class tests at once, so a wrong yes is caught as well as a
 * wrong no. Separate checks cover numbers, controls, symbols, surrogates and exact categories.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Character.h"

namespace {

TEST(Character, ClassesByCategory) {
    struct Case {
        char32_t c;
        // Letter does not imply upper or lower: the titlecase row sets letter alone.
        bool letter, digit, upper, lower, white, punct;
    };
    const Case cases[] = {
        {U'a', true, false, false, true, false, false},       {U'Ž', true, false, true, false, false, false},
        {U'ß', true, false, false, true, false, false},       {U'5', false, true, false, false, false, false},
        {U'\u0663', false, true, false, false, false, false}, // Arabic-Indic three
        {U'\u00B2', false, false, false, false, false, false}, // superscript two: No, not Nd
        {U' ', false, false, false, false, true, false},      {U'\u00A0', false, false, false, false, true, false},
        {U'\t', false, false, false, false, true, false},     {U'\u2028', false, false, false, false, true, false},
        {U',', false, false, false, false, false, true},      {U'\u201D', false, false, false, false, false, true},
        {U'\u01C5', true, false, false, false, false, false}, // titlecase Dž
        {U'\U0001D7CE', false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Prints the code point as a decimal number, so a failure in the superscript two row is
        // marked 178.
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(TCharacter::IsLetter(c.c), c.letter);
        EXPECT_EQ(TCharacter::IsDigit(c.c), c.digit);
        EXPECT_EQ(TCharacter::IsUpper(c.c), c.upper);
        EXPECT_EQ(TCharacter::IsLower(c.c), c.lower);
        EXPECT_EQ(TCharacter::IsWhiteSpace(c.c), c.white);
        EXPECT_EQ(TCharacter::IsPunctuation(c.c), c.punct);
    }
    // Number is wider than digit: this character fails IsDigit in the table.
    EXPECT_TRUE(TCharacter::IsNumber(U'\u00B2'));
    EXPECT_TRUE(TCharacter::IsControl(Char(1)));
    EXPECT_TRUE(TCharacter::IsSymbol(U'€'));
    EXPECT_TRUE(TCharacter::IsSurrogate(Char(0xDC00)));
    EXPECT_EQ(TCharacter::GetUnicodeCategory(Char(0xD800)), TUnicodeCategory::ucSurrogate);
    EXPECT_EQ(TCharacter::GetUnicodeCategory(U'Ž'), TUnicodeCategory::ucUppercaseLetter);
    EXPECT_EQ(TCharacter::GetUnicodeCategory(U'\u0378'), TUnicodeCategory::ucUnassigned);
}

TEST(Character, OneCharacterCase) {
    EXPECT_EQ(TCharacter::ToUpper(u'č'), u'Č');
    EXPECT_EQ(TCharacter::ToLower(u'Ň'), u'ň');
    EXPECT_EQ(TCharacter::ToUpper(u'ß'), u'ß'); // no one-to-one upper case
    EXPECT_EQ(TCharacter::ToUpper(u'1'), u'1');
    // A code point above U+FFFF takes two UTF-16 units, so it is passed whole as one char32_t; its
    // capital lies 0x28 lower.
    EXPECT_EQ(TCharacter::ToUpper(U'\U00010428'), U'\U00010400');
}

} // namespace
