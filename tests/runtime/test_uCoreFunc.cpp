/*
 * Checks a library of everyday helpers for delimited texts, paths, flags, tokens, character
 * filtering, searching and rounding. Text tests share a fixture that sets the sk_SK locale, since
 * some comparisons and words depend on it. The number tests pin their locale themselves, because
 * the same text may be readable in one locale and not in another. Positions taken and returned by
 * the text helpers count from 1, with 0 for not found.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/LocaleGuard.h"
#include "platform/rtl/StringList.h"
#include "EnvPins.h"
#include "runtime/uCoreFunc.h"

namespace {

using V = std::vector<String>;
// Built from the platform's path delimiter, so the path expectations hold with either kind of
// slash.
const String DInCoreFunc(1, PathDelim);

// The guard is a member, so it is in place before the test body starts and is released with the
// fixture.
class CoreFuncTest : public ::testing::Test {
protected:
    LocaleGuard fLocale{"sk_SK"};
};

TEST_F(CoreFuncTest, AddDelimited) {
    // The delimiter is added only between two non-empty texts. The last argument adds a space
    // after it.
    EXPECT_EQ(StrAddDelimited(u"", u"b", u";", true), u"b");
    EXPECT_EQ(StrAddDelimited(u"a", u"", u";", true), u"a");
    EXPECT_EQ(StrAddDelimited(u"a", u"b", u";", true), u"a; b");
    EXPECT_EQ(StrAddDelimited(u"a", u"b", u";", false), u"a;b");
    EXPECT_EQ(StrAddCommaDelimited(u"a", u"b"), u"a, b");

    String s;
    // Append and Prepend change the variable passed in and also return the new text; the first
    // call on an empty string adds no delimiter.
    EXPECT_EQ(CFxString::Append(s, u"x", u"|"), u"x");
    EXPECT_EQ(CFxString::Append(s, u"y", u"|"), u"x|y");
    EXPECT_EQ(CFxString::Prepend(s, u"w", u"|"), u"w|x|y");
    EXPECT_EQ(s, u"w|x|y");
    String lines;
    CFxString::AppendLines(lines, u"b");
    CFxString::AppendLines(lines, u"c");
    CFxString::PrependLines(lines, u"a");
    EXPECT_EQ(lines, u"a\r\nb\r\nc");
}

TEST_F(CoreFuncTest, TranslateAndExcludeChars) {
    // Characters are paired by position: "-" becomes "+", while "_" and "." have no partner and
    // are dropped.
    EXPECT_EQ(StrTranslateChars(u"a-b_c.d", u"-_.", u"+"), u"a+bcd");
    EXPECT_EQ(StrTranslateChars(u"abc", u"cab", u"CAB"), u"ABC");
    EXPECT_EQ(StrTranslateChars(u"abc", u"", u"xyz"), u"abc");
    EXPECT_EQ(CFxString::ExcludeChars(u"a/b\\c", u"/\\", u"_"), u"a_b_c");
    EXPECT_EQ(CFxString::ExcludeChars(u"a/b\\c", u"/\\", u""), u"abc");
    // The replacement is one text put in for each excluded character, not a list matched by
    // position as in StrTranslateChars.
    EXPECT_EQ(CFxString::ExcludeChars(u"a/b", u"/", u"<>"), u"a<>b");
}

TEST_F(CoreFuncTest, PathTexts) {
    EXPECT_EQ(AddBackslash(u""), DInCoreFunc);
    EXPECT_EQ(AddBackslash(u"x"), u"x" + DInCoreFunc);
    EXPECT_EQ(AddBackslash(u"x" + DInCoreFunc), u"x" + DInCoreFunc);
    EXPECT_EQ(IncludeBackslash(u"x"), u"x" + DInCoreFunc);
    EXPECT_EQ(RemoveBackslash(DInCoreFunc), u"");
    // Only one delimiter is removed, even where two stand at the end.
    EXPECT_EQ(RemoveBackslash(u"x" + DInCoreFunc + DInCoreFunc), u"x" + DInCoreFunc);
    EXPECT_EQ(RemoveBackslash(u"x"), u"x");
    EXPECT_EQ(TrimAddBackslash(u" \tdir \r\n"), u"dir" + DInCoreFunc);
    // A text that is blank after trimming stays empty, whereas AddBackslash turns an empty text
    // into a lone delimiter.
    EXPECT_EQ(TrimAddBackslash(u"  "), u"");
    // Blank parts are skipped, so they leave no doubled delimiter, and the last part gets none
    // after it.
    EXPECT_EQ(ConcatPath({u"root", u"  ", u"data", u"a.txt"}), u"root" + DInCoreFunc + u"data" + DInCoreFunc + u"a.txt");
    EXPECT_EQ(ConcatPath({u"root" + DInCoreFunc, u"data" + DInCoreFunc, u"a.txt"}), u"root" + DInCoreFunc + u"data" + DInCoreFunc + u"a.txt");
    EXPECT_EQ(ConcatPath({u"", u"a"}), u"a");
    EXPECT_EQ(ConcatPath({}), u"");
}

TEST_F(CoreFuncTest, FlagsAndTrueFalse) {
    EXPECT_EQ(BoolToFlagStr(true), u"A");
    EXPECT_EQ(BoolToFlagStr(false), u"N");
    EXPECT_TRUE(FlagStrToBool(u"a"));
    EXPECT_FALSE(FlagStrToBool(u"N"));
    EXPECT_EQ(BoolToTrueFalse(true), u"True");
    EXPECT_EQ(BoolToTrueFalse(false), u"False");
    for (const String s : {u"True", u"TRUE", u"true", u"tRuE"}) EXPECT_TRUE(TrueFalseToBool(s));
    // Only the whole word counts, in any case. Even the flag "A" and a leading space give false.
    for (const String s : {u"", u"1", u"A", u" True", u"False", u"Truee"}) EXPECT_FALSE(TrueFalseToBool(s));
    // Index 0 holds the word for yes and index 1 the word for no, so a bool cannot be used
    // directly as the index.
    EXPECT_EQ(YesNoTexts()[0], u"Áno");
    EXPECT_EQ(YesNoTexts()[1], u"Nie");
}

TEST_F(CoreFuncTest, SmallValueHelpers) {
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(-3, 2), 2);
    Integer a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
    EXPECT_EQ(IfThenStr(true, u"y", u"n"), u"y");
    EXPECT_EQ(IfThenVar(false, 1.5, 2.5), 2.5);
    EXPECT_EQ(StrLeftPart(u"abcdef", 2), u"ab");
    EXPECT_EQ(StrRightPart(u"abcdef", 2), u"ef");
    // Asking for more characters than there are returns the whole text.
    EXPECT_EQ(StrRightPart(u"ab", 5), u"ab");
}

TEST_F(CoreFuncTest, FetchDelimitedWalksTheList) {
    const String text = u" a ;; b c ;d";
    // The position counts from 1 and is moved past the delimiter by each call, while the text
    // itself is left alone.
    Integer pos = 1;
    V items;
    while (pos <= static_cast<Integer>(text.size())) items.push_back(FetchDelimited(text, u";", pos));
    EXPECT_EQ(items, (V{u"a", u"", u"b c", u"d"}));
    // After the last item the position acts as if one more delimiter followed: the text has 12
    // characters, so it ends at 12 + 1 + 1 = 14. Being beyond the size, it stops the loop.
    EXPECT_EQ(pos, static_cast<Integer>(text.size()) + 2);

    pos = 1;
    EXPECT_EQ(FetchDelimited(u"x<>y", u"<>", pos), u"x");
    // The step takes the full delimiter length: one character and two for "<>" lead from 1 to 4,
    // and the next call to 7.
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(FetchDelimited(u"x<>y", u"<>", pos), u"y");
    EXPECT_EQ(pos, 7);
}

TEST_F(CoreFuncTest, TokenForwarders) {
    String s = u";;a;b;;";
    EXPECT_EQ(StrGetToken(s, u";"), u"a");
    EXPECT_EQ(s, u"b;;");
    s = u"a;b;;";
    EXPECT_EQ(StrGetTokenR(s, u";"), u"b");
    EXPECT_EQ(s, u"a");
    TStringList l;
    // The last argument is false, so the empty token between the commas is kept.
    StrTokenToStrings(u"a,,b", u',', &l, false);
    EXPECT_EQ(l.ToStringArray(), (V{u"a", u"", u"b"}));
}

TEST_F(CoreFuncTest, TokensToList) {
    TStringList l;
    l.Add(u"keep");
    // False keeps what the list already holds. Empty tokens are left out, but the blank in "b " is
    // not trimmed.
    CFxString::TokensToList(u";a;;b ;", u";", &l, false);
    EXPECT_EQ(l.ToStringArray(), (V{u"keep", u"a", u"b "}));
    CFxString::TokensToList(u"x", u";", &l, true);
    EXPECT_EQ(l.ToStringArray(), V{u"x"});
    CFxString::TokensToList(u";;", u";", &l, true);
    // A text of separators alone still clears the list when clearing is asked for.
    EXPECT_EQ(l.Count(), 0);
    EXPECT_THROW(CFxString::TokensToList(u"a", u";", nullptr, true), EAssertionFailed);
}

TEST_F(CoreFuncTest, CFxStringTexts) {
    EXPECT_EQ(CFxString::GetBefore(u"name=value;x", u"=;"), u"name");
    // The cut is made at whichever listed character comes first in the text, here the semicolon,
    // whatever the order of the list. If none occurs the whole text is returned.
    EXPECT_EQ(CFxString::GetBefore(u"a;b=c", u"=;"), u"a");
    EXPECT_EQ(CFxString::GetBefore(u"abc", u"=;"), u"abc");
    EXPECT_EQ(CFxString::PosRight(u"a", u"banana"), 6);
    // The last "an" in "banana" starts at the fourth character. An empty search text is reported
    // as not found.
    EXPECT_EQ(CFxString::PosRight(u"an", u"banana"), 4);
    EXPECT_EQ(CFxString::PosRight(u"x", u"banana"), 0);
    EXPECT_EQ(CFxString::PosRight(u"", u"banana"), 0);
    EXPECT_TRUE(CFxString::AnsiSame(u"Abc", u"aBC"));
    EXPECT_FALSE(CFxString::AnsiSame(u"Abc", u"Abd"));
    EXPECT_EQ(CFxString::Upper(u"abc"), u"ABC");
    EXPECT_EQ(CFxString::Lower(u"ŽLTÝ Kôň"), u"žltý kôň");
    EXPECT_TRUE(CFxString::IsBlank(u" \t\r\n"));
    EXPECT_FALSE(CFxString::IsBlank(u" x"));
    EXPECT_EQ(CFxString::AnsiCompareTextWithStringSort(u"a", u"A", true), 0);
    // In Slovak "ch" is a letter of its own sorted after "h", so "chata" comes after "hrad". A
    // plain comparison by code would put it first.
    EXPECT_EQ(CFxString::AnsiCompareStrWithStringSort(u"chata", u"hrad", true), 1);
}

TEST_F(CoreFuncTest, RemoveXmlBannedChars) {
    String all;
    for (Char c = 0; c < 0x100; ++c) all += c;
    const String kept = CFxString::RemoveXmlBannedChars(all);
    // Of the 256 characters, 221 remain. Line ends stay but the tab goes, and between 0x81 and
    // 0x82 one is removed and the next kept.
    EXPECT_EQ(all.size() - kept.size(), 35u);
    EXPECT_NE(kept.find(u'\r'), String::npos);
    EXPECT_NE(kept.find(u'\n'), String::npos);
    EXPECT_EQ(kept.find(u'\t'), String::npos);
    EXPECT_EQ(kept.find(Char(0)), String::npos);
    EXPECT_EQ(kept.find(Char(0x81)), String::npos);
    EXPECT_NE(kept.find(Char(0x82)), String::npos);
    EXPECT_NE(kept.find(Char(0x7F)), String::npos);
    EXPECT_EQ(CFxString::RemoveXmlBannedChars(u"a\tb" + String(1, Char(1)) + u"c\r\n"), u"abc\r\n");
}

TEST_F(CoreFuncTest, SearchTokensInText) {
    const String text = u"Účet Žltého Koňa v Banke";
    // Each search token must occur somewhere in the text, in whatever order; case and accents are
    // ignored.
    EXPECT_TRUE(CFxString::AnsiSearchTokensInText(u"kona zlteho", text));
    EXPECT_TRUE(CFxString::AnsiSearchTokensInText(u"  BAN  ucet ", text)); // inside words, any case
    EXPECT_FALSE(CFxString::AnsiSearchTokensInText(u"kona psa", text));
    // With no tokens there is nothing that could fail to match, so an empty search accepts the
    // text.
    EXPECT_TRUE(CFxString::AnsiSearchTokensInText(u"", text));
}

TEST_F(CoreFuncTest, IndentLines) {
    // LF and CRLF both end a line on input, and each line is written with CRLF, the last one too.
    // An empty text has no lines and stays empty.
    EXPECT_EQ(CFxString::IndentLines(u"a\nb\r\nc", u"  "), u"  a\r\n  b\r\n  c\r\n");
    EXPECT_EQ(CFxString::IndentLines(u"", u"  "), u"");
}

// Sets no locale of its own, so a test here must pin one wherever the decimal separator matters.
class CoreFuncFloatTest : public ::testing::Test {};

TEST_F(CoreFuncFloatTest, StrToFloatAnyInEitherLocale) {
    for (const char* locale : {"sk_SK", kInvariantLocale}) {
        // Lives for one pass of the loop, so the pin is released before the next locale is set.
        UserLocalePin pin(locale);
        SCOPED_TRACE(locale);
        EXPECT_DOUBLE_EQ(StrToFloatAny(u"12.5"), 12.5);
        EXPECT_DOUBLE_EQ(StrToFloatAny(u"-0.25"), -0.25);
        EXPECT_EQ(StrToFloatAny(u""), 0);
        EXPECT_EQ(StrToFloatAny(u" \t"), 0);
        EXPECT_EQ(StrToFloatAny(u"abc"), 0);
        // A text that cannot be read as a number gives 0 instead of an exception, so the caller
        // cannot tell it from a real zero.
        EXPECT_EQ(StrToFloatAny(u"1.2.3"), 0);
        EXPECT_EQ(FloatToStrDot(1.5), u"1.5");
        EXPECT_EQ(FloatToStrDot(-1234.25), u"-1234.25");
    }
    UserLocalePin sk("sk_SK");
    EXPECT_DOUBLE_EQ(StrToFloatAny(u"12,5"), 12.5); // the locale's decimal comma
    // Placed over the sk_SK pin in the same scope. Locals are destroyed in reverse order, so this
    // one is released first.
    UserLocalePin c(kInvariantLocale);
    EXPECT_EQ(StrToFloatAny(u"12,5"), 0); // no comma separator here: unreadable
}

TEST_F(CoreFuncFloatTest, RoundByKindAndDescriptor) {
    struct Case {
        double value;
        Integer kind;
        double rounded;
    };
    // Kind 0 rounds to two decimals, and kinds 1, 2 and 3 to one more each. Kinds 7 and -1 behave
    // like 3. Halves move away from zero: -2.345 becomes -2.35.
    const Case cases[] = {
        {2.345, 0, 2.35},       {2.3455, 1, 2.346},    {-2.345, 0, -2.35},     {1.23456, 2, 1.2346},
        {1.234565, 3, 1.23457}, {1.234565, 7, 1.23457}, {1.234565, -1, 1.23457}, {0.004, 0, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(RoundByKind(c.value, c.kind), c.rounded, 1e-12) << c.value << " " << c.kind;

    EXPECT_EQ(RoundByDescriptor(2.345, MakeRoundDescriptor(ctNone, 1, -2)), 2.345);
    // The step is the base times a power of ten: 5 with exponent -2 is 0.05. Of 12.35 and 12.40
    // the first is nearer to 12.37.
    EXPECT_NEAR(RoundByDescriptor(12.37, MakeRoundDescriptor(ctArithmetic, 5, -2)), 12.35, 1e-12);
    // A positive exponent rounds before the decimal point, here to tens.
    EXPECT_NEAR(RoundByDescriptor(1234, MakeRoundDescriptor(ctArithmetic, 1, 1)), 1230, 1e-9);
    EXPECT_NEAR(RoundByDescriptor(1.231, MakeRoundDescriptor(ctUp, 1, -2)), 1.24, 1e-12);
    EXPECT_NEAR(RoundByDescriptor(1.239, MakeRoundDescriptor(ctDown, 1, -2)), 1.23, 1e-12);
    // the packed layout: kind in byte 0, base in bytes 1-2, exponent in byte 3
    EXPECT_EQ(MakeRoundDescriptor(ctUp, -2, -3), 0xFDFFFE02u);
}

TEST_F(CoreFuncFloatTest, CFxFloatIsQRLFloat) {
    UserLocalePin pin("sk_SK");
    EXPECT_EQ(CFxFloat::Compare6(1.0000001, 1.0), 0);
    // The sum differs from 0.3 in binary, so equality is judged at two decimals rather than
    // exactly.
    EXPECT_TRUE(CFxFloat::Equal(0.1 + 0.2, 0.3, 2));
    EXPECT_TRUE(CFxFloat::IsZero3(0.0004));
    // A negative count tells how many zeros end the whole number: 1200 has two.
    EXPECT_EQ(CFxFloat::DecimalPlacesCount(1200), -2);
    EXPECT_EQ(CFxFloat::FloatToStr(1.5, u","), u"1,5");
    EXPECT_EQ(CFxFloat::Max2(1.001, 1.002), 1.002);
}

} // namespace
