/*
 * Pins the results of QRLString's helpers for comparing, searching, cutting, padding, quoting and
 * converting text, and checks TQRLTokenReader against QRLToken::GetToken. Positions count from 1,
 * and 0 means not found. The fixture sets a Slovak locale because collation and the case of
 * accented letters depend on it; the currency test pins the number settings as well. Larger groups
 * of cases are tables run through one loop, so a new case is a new row. Two tests look beyond
 * plain results: one compares running times at two lengths, the other draws random numbers on
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "platform/rtl/Random.h"
#include "platform/LocaleGuard.h"
#include "platform/PinnedSettings.h"
#include "runtime/iQRLStrings.h"
#include "runtime/iQRLTokenReader.h"

namespace {

using S = QRLString;

class QRLStringTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for every test, so the guard is set up before each body and
    // destroyed after it.
    LocaleGuard fLocale{"sk_SK"};
};

// The comparisons return -1, 0 or 1. If the hyphen were skipped, as in a word sort, co-op would be
// read as coop and follow coa; as a symbol it sorts before the letter a.
TEST_F(QRLStringTest, CollationWithStringSort) {
    // The flag chooses the order. With true the Slovak rules apply, where ch is a letter of its
    // own after h, so chata follows hrad; with false c comes before h.
    EXPECT_EQ(S::CompareStrWithStringSort(u"chata", u"hrad", true), 1);
    EXPECT_EQ(S::CompareStrWithStringSort(u"chata", u"hrad", false), -1);
    EXPECT_EQ(S::CompareStrWithStringSort(u"abc", u"abc", true), 0);
    EXPECT_EQ(S::CompareStrWithStringSort(u"a", u"A", true), -1);
    EXPECT_EQ(S::CompareTextWithStringSort(u"a", u"A", true), 0);
    EXPECT_EQ(S::CompareTextWithStringSort(u"ČAJ", u"čaj", false), 0);
    EXPECT_EQ(S::CompareTextWithStringSort(u"caj", u"čaj", false), -1);
    // string sort: the hyphen counts as a symbol
    EXPECT_EQ(S::CompareStrWithStringSort(u"co-op", u"coa", false), -1);
    // the whole texts are compared, embedded zeros included
    EXPECT_NE(S::CompareStrWithStringSort(String(u"ab\0c", 4), String(u"ab\0d", 4), false), 0);
}

TEST_F(QRLStringTest, SameAndCase) {
    EXPECT_TRUE(S::Same(u"Abc", u"aBC", false));
    EXPECT_FALSE(S::Same(u"Abc", u"aBC", true));
    EXPECT_FALSE(S::Same(u"Čaj", u"čaj", false)); // only a-z fold
    EXPECT_EQ(S::AnsiUpperCase(u"čaj"), u"ČAJ");
    EXPECT_EQ(S::AnsiLowerCase(u"ČAJ"), u"čaj");
    EXPECT_EQ(S::UpperFirstCharacter(u"abc"), u"Abc");
    // The č that AnsiUpperCase raises is left alone here.
    EXPECT_EQ(S::UpperFirstCharacter(u"čaj"), u"čaj");
    EXPECT_EQ(S::UpperFirstCharacter(u""), u"");
}

TEST_F(QRLStringTest, Positions) {
    EXPECT_EQ(S::Pos(u"b", u"abcb"), 2);
    EXPECT_EQ(S::Pos(u"", u"abc"), 0);
    EXPECT_EQ(S::Pos(u"x", u"abc"), 0);
    // The search starts at 3, but the answer 4 is a position in the whole text. Search, tested
    // further down, counts from its starting point instead.
    EXPECT_EQ(S::PosEx(u"b", u"abcb", 3), 4);
    EXPECT_EQ(S::PosEx(u"b", u"abcb", 5), 0);
    // The last occurrence may overlap an earlier one: aa is found at 2 in aaa, not at 1.
    EXPECT_EQ(S::PosAtR(u"aa", u"aaa"), 2);
    EXPECT_EQ(S::PosAtR(u"ab", u"abxab"), 4);
    EXPECT_EQ(S::PosAtR(u"q", u"abc"), 0);
    EXPECT_EQ(S::PosAtR(u"", u"abc"), 0);
    // both loop directions (Str shorter or Chars shorter) give the same answers
    struct Case {
        const char16_t* chars;
        const char16_t* str;
        int pos, posR, inv, invR;
    };
    // The numbers are the first and last position of a character from the set, then the first and
    // last of one outside it. For x,y;z the separators stand at 2 and 4, and the outer letters at
    // 1 and 5. With an empty set every character is outside, so abc gives 0, 0, 1, 3.
    const Case cases[] = {
        {u",;", u"x,y;z", 2, 4, 1, 5},
        {u",;abcdefghijkl", u"x,y;", 2, 4, 1, 3},
        {u" ", u"   ", 1, 3, 0, 0},
        {u"", u"abc", 0, 0, 1, 3},
        {u"abc", u"", 0, 0, 0, 0},
        {u"xyz", u"abc", 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.str));
        EXPECT_EQ(S::CharPos(c.chars, c.str), c.pos);
        EXPECT_EQ(S::CharPosR(c.chars, c.str), c.posR);
        EXPECT_EQ(S::CharPosInv(c.chars, c.str), c.inv);
        EXPECT_EQ(S::CharPosInvR(c.chars, c.str), c.invR);
    }
}

// A text tested against the characters of another: the cost of both lengths, not of their product, and the
// answers of the short sets (which need no table) where the set is long.
TEST_F(QRLStringTest, CharacterSetsCostTheirLengthsNotTheirProduct) {
    const String set = u"!#$%&()*+,-./:;<=>?@[]^_`{|}~";
    EXPECT_EQ(S::CharPos(set, u"ab;c,d"), 3);
    EXPECT_EQ(S::CharPosR(set, u"ab;c,d"), 5);
    EXPECT_EQ(S::CharPosInv(set, u";,x;"), 3);
    EXPECT_EQ(S::CharPosInvR(set, u";,x;"), 3);
    EXPECT_EQ(S::Trim(u"-=x-y=-", set), u"x-y");
    EXPECT_EQ(S::SysQuotedStrWhenContainsChars(u"it's;", set), u"'it''s;'");
    EXPECT_EQ(S::SysQuotedStrWhenContainsChars(u"its", set), u"its");
    // Joining the set to itself makes it longer without changing what it contains. The two spaces
    // stay because a space is not in it.
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"a,,b;;;;c  d--", set + set), u"a,b;c  d-");
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"aaAA", u"a"), u"a"); // pairs of either case, once one exists
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"AA", u"a"), u"AA");

    // the set holds no character of the text: every call walks all of both
    auto work = [](size_t n) {
        // The text is nothing but b. One set has b only as its last character and the other lacks
        // it, so no lookup can succeed early.
        const String text(n, u'b'), chars = String(n, u'a') + u"b", other(n, u'a');
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(S::CharPos(other, text), 0);
        EXPECT_EQ(S::CharPosR(other, text), 0);
        EXPECT_EQ(S::CharPosInv(chars, text), 0);
        EXPECT_EQ(S::CharPosInvR(chars, text), 0);
        EXPECT_EQ(S::Trim(text, chars), u"");
        EXPECT_EQ(S::SysQuotedStrWhenContainsChars(text, other), text);
        EXPECT_EQ(S::RemoveDuplicateCharacters(text, String(n, u'c')), text);
        return std::chrono::steady_clock::now() - start;
    };
    auto best = [&](size_t n) {
        auto b = work(n);
        // Keeping the shortest of three runs filters out delays caused by other load on the
        // machine.
        for (int i = 0; i < 2; ++i) b = std::min(b, work(n));
        return std::chrono::duration<double>(b).count();
    };
    best(1000); // warm up
    const double small = best(4000), large = best(16000);
    // Four times the length costs about 4 times as much if the lengths add up and about 16 times
    // if they multiply; the limit of 8 lies between the two.
    EXPECT_LT(large, 8 * small) << small << " s, then " << large << " s for four times the length";
}

TEST_F(QRLStringTest, Counts) {
    EXPECT_EQ(S::CharCount(u'a', u"banana"), 3);
    EXPECT_EQ(S::DigitCount(u"a1b2\u0663\u00B2"), 3); // Arabic-Indic three counts, superscript two not
    EXPECT_EQ(S::CapsLetterCount(u"AbČdÉ\u00D7"), 3);  // the multiplication sign is no letter
    EXPECT_EQ(S::LowLetterCount(u"aBčDßé\u00AA"), 4);   // ª is not a lower-case letter
    // The straight quotes are not counted as special, although the curly ones are.
    EXPECT_EQ(S::SpecCharCount(u"'"), 0);
    EXPECT_EQ(S::SpecCharCount(u"\""), 0);
    EXPECT_EQ(S::SpecCharCount(u"\u2019"), 1);
    // The text holds the ASCII punctuation with curly quotes in place of the straight ones, plus a
    // leading space. Each character counts once, which makes 33.
    EXPECT_EQ(S::SpecCharCount(u" \u201D#$%&\u2019()*+,-./:;<=>?@[\\]^_`{|!}~"), 33);
    EXPECT_EQ(S::SpecCharCount(u"abc§"), 0);
}

TEST_F(QRLStringTest, Cutting) {
    EXPECT_EQ(S::Left(u"xyz", 2), u"xy");
    EXPECT_EQ(S::Left(u"xyz", -1), u"");
    EXPECT_EQ(S::Right(u"xyz", 5), u"xyz");
    EXPECT_EQ(S::Right(u"xyz", 0), u"");
    // The number is a start position, not a count. A start below 1 acts as 1, and one past the end
    // leaves nothing.
    EXPECT_EQ(S::Rest(u"xyz", 2), u"yz");
    EXPECT_EQ(S::Rest(u"xyz", -3), u"xyz");
    EXPECT_EQ(S::Rest(u"xyz", 4), u"");
    // Only four characters remain from position 3, so the count of 10 is cut to 4 and the text
    // keeps its length.
    EXPECT_EQ(S::FillChar(u"uvwxyz", 3, 10, u'x'), u"uvxxxx");
    EXPECT_EQ(S::FillChar(u"uvwxyz", 2, 2, u'-'), u"u--xyz");
    EXPECT_EQ(S::FillChar(u"xyz", 5, 1, u'-'), u"xyz");
    EXPECT_EQ(S::FillChar(u"xyz", 1, -2, u'-'), u"xyz");
    // A start below 1 breaks the precondition and raises an assertion, whereas a start past the
    // end or a negative count returns the text unchanged.
    try {
        S::FillChar(u"xyz", 0, 1, u'-');
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the line number after it free to change.
        EXPECT_EQ(e.Message().rfind(u"Assertion failure (src/runtime/iQRLStrings, line ", 0), 0u) << e.what();
    }
    EXPECT_EQ(S::Replicate(u'-', 3), u"---");
    EXPECT_EQ(S::Replicate(u'-', -3), u"");
    EXPECT_EQ(S::StringOfChar(u'a', 2), u"aa");
    EXPECT_EQ(S::DupeString(u"ab", 2), u"abab");
    EXPECT_EQ(S::LineBreak(), u"\r\n");
    EXPECT_EQ(S::LineBreak(2), u"\r\n\r\n");
    EXPECT_EQ(S::LineBreak(0), u"");
}

TEST_F(QRLStringTest, Padding) {
    struct Case {
        char kind;
        const char16_t* str;
        int len;
        Char ch;
        const char16_t* expected;
    };
    // A text that is too long keeps its first characters, even with PadL. PadC halves the
    // difference and gives the odd character to the right: xy in 5 has three to fill, one left and
    // two right. Cutting works the same way, so uvwxyz in 3 loses one on the left and two on the
    // right, leaving vwx.
    const Case cases[] = {
        {'L', u"42", 5, u'0', u"00042"}, {'L', u"123456", 3, u'0', u"123"}, {'R', u"42", 4, u'.', u"42.."},
        {'R', u"123456", 3, u'.', u"123"}, {'C', u"xy", 5, u'*', u"*xy**"},  {'C', u"xy", 6, u'*', u"**xy**"},
        {'C', u"uvwxyz", 3, u'*', u"vwx"}, {'C', u"uvwxy", 2, u'*', u"vw"},  {'C', u"abc", 3, u'*', u"abc"},
        {'L', u"abc", 0, u'*', u""},       {'C', u"abc", -1, u'*', u""},     {'L', u"", 2, u' ', u"  "},
        // the most negative length is as empty as any other
        {'L', u"abc", INT_MIN, u'*', u""}, {'R', u"abc", INT_MIN, u'*', u""}, {'C', u"abc", INT_MIN, u'*', u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + ToUtf8(c.str) + " " + std::to_string(c.len));
        const String r = c.kind == 'L' ? S::PadL(c.str, c.len, c.ch)
                         : c.kind == 'R' ? S::PadR(c.str, c.len, c.ch)
                                         : S::PadC(c.str, c.len, c.ch);
        EXPECT_EQ(r, c.expected);
    }
}

TEST_F(QRLStringTest, RandomDrawsFromDigitsAndCapitals) {
    // Setting the same seed again before the second call must restart the sequence; without that
    // the two texts would come from different steps.
    SetRandSeed(12345);
    const String a = S::Random(200);
    SetRandSeed(12345);
    EXPECT_EQ(S::Random(200), a); // the platform's generator, repeatable from its seed
    ASSERT_EQ(a.size(), 200u);
    bool digit = false, letter = false;
    for (Char c : a) {
        ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) << int(c);
        digit |= c <= u'9';
        letter |= c >= u'A';
    }
    EXPECT_TRUE(digit && letter);
    EXPECT_EQ(S::Random(0), u"");
}

// Threads drawing at once each take their own steps of the one sequence: a step taken twice set two threads
// walking in step, and random identifiers made on two threads came out the same.
TEST_F(QRLStringTest, ThreadsDrawingAtOnceNeverDrawTheSameStep) {
    constexpr int cThreads = 8, cDraws = 40000;
    // The rows are sized beforehand and each thread writes only its own, so the test needs no lock
    // and the generator is what the threads contend for.
    std::vector<std::vector<Double>> drawn(cThreads, std::vector<Double>(cDraws));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            // Holds every thread until all have started; otherwise the first could finish its
            // draws before the last begins, and nothing would overlap.
            while (ready < cThreads) {
            }
            for (Double& d : drawn[static_cast<size_t>(t)]) d = Random();
        });
    for (std::thread& t : threads) t.join();
    std::vector<Double> all;
    for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
    // Sorting puts equal values from different threads side by side, so one pass over the
    // neighbours finds a repeat.
    std::sort(all.begin(), all.end());
    // far fewer draws than the sequence's period: every step is another value
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(QRLStringTest, PrefixesAndSuffixes) {
    // Case is ignored on both sides, accented letters included: ŠKO removes ško. A prefix that
    // does not match leaves the text as it was.
    EXPECT_EQ(S::EnsureNoPrefix(u"ŠKO", u"škoda"), u"da");
    EXPECT_EQ(S::EnsureNoPrefix(u"xy", u"abc"), u"abc");
    EXPECT_EQ(S::EnsureNoSuffix(u"ÔŇ", u"kôň"), u"k");
    EXPECT_EQ(S::EnsureNoSuffix(u"abcd", u"bcd"), u"bcd");
    // Here the case of the text is ignored but that of the prefix is not: XY is removed from xyz,
    // xy is not. Digits have no case, so 12 matches as it stands. RemoveSufix follows the same
    // rule at the other end.
    EXPECT_EQ(S::RemovePrefix(u"XY", u"xyz"), u"z");
    EXPECT_EQ(S::RemovePrefix(u"xy", u"xyz"), u"xyz");
    EXPECT_EQ(S::RemovePrefix(u"12", u"12z"), u"z");
    EXPECT_EQ(S::RemoveSufix(u"YZ", u"xyz"), u"x");
    EXPECT_EQ(S::RemoveSufix(u"yz", u"xyz"), u"xyz");
    EXPECT_EQ(S::RemoveSufix(u"WXYZ", u"xyz"), u"xyz");
    EXPECT_EQ(S::AddSuffix(u"/", u"a"), u"a/");
    EXPECT_EQ(S::AddSuffix(u"/", u"a/"), u"a/");
    // Case counts when looking for an existing suffix, so .TXT is added after .txt.
    EXPECT_EQ(S::AddSuffix(u".TXT", u"a.txt"), u"a.txt.TXT");
}

TEST_F(QRLStringTest, TrimmingAndStripping) {
    EXPECT_EQ(S::Trim(u"--a-b--", u"-"), u"a-b");
    EXPECT_EQ(S::TrimL(u"--a-b--", u"-"), u"a-b--");
    EXPECT_EQ(S::TrimR(u"--a-b--", u"-"), u"--a-b");
    EXPECT_EQ(S::Trim(u" x ", u""), u" x ");
    EXPECT_EQ(S::Trim(u"....", u"."), u"");
    // An embedded zero ends the text, so the letters after it are lost although they are
    // alphanumeric.
    EXPECT_EQ(S::StripNonAlphaNumeric(String(u"xy\0zw", 5)), u"xy");
    // The accented č is dropped along with the punctuation.
    EXPECT_EQ(S::StripNonAlphaNumeric(u"a-1 č_Z"), u"a1Z");
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"x  y   z", u" "), u"x y z");
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"a,,b;;;;c  d", u",;"), u"a,b;c  d");
    EXPECT_EQ(S::RemoveDuplicateCharacters(u"", u" "), u"");
}

// Sorted by character code, the capital C would come first and č last; the locale's order puts C
// after b and č before d.
TEST_F(QRLStringTest, SortCharsUsesLocaleCaseInsensitiveOrder) {
    const String r = S::SortChars(u"dčCba");
    // Slovak: a < b < c (either case) < č < d
    EXPECT_EQ(r.substr(0, 2), u"ab");
    EXPECT_TRUE(r.substr(2, 1) == u"C");
    EXPECT_EQ(r.substr(3), u"čd");
    EXPECT_EQ(S::SortChars(u""), u"");
}

TEST_F(QRLStringTest, Search) {
    struct Case {
        const char16_t* str;
        const char16_t* what;
        TQRLSROptions opts;
        int from;
        int expected;
    };
    // The result counts from the starting point: the second cat begins at 9, so from 2 it is 9 - 2
    // + 1 = 8. With srWord a match may not touch another letter, which rules out both matches
    // inside abab and leaves the one at 6. A starting point below 1 acts as 1.
    const Case cases[] = {
        {u"xx,Abc", u"abc", {}, 1, 4},
        {u"xx,Abc", u"abc", {srCase}, 1, 0},
        {u"xx,Čaj", u"čaj", {}, 1, 4},
        {u"catalog cat", u"cat", {srWord}, 1, 9},
        {u"catalog cat", u"cat", {}, 1, 1},
        {u"catalog cat", u"cat", {}, 2, 8},        // counted in the text from FirstSearchChar
        {u"catalog cat", u"cat", {srWord}, 9, 1},  // the start of the searched text is a word edge
        {u"xcat", u"cat", {srWord}, 2, 1},
        {u"abab ab", u"ab", {srWord, srAll}, 1, 6},
        {u"abc", u"", {}, 1, 0},
        {u"abc", u"c", {}, 4, 0},
        {u"abc", u"c", {}, -5, 3},
        {u"a(cat)", u"cat", {srWord}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.str) + " / " + ToUtf8(c.what) + " from " + std::to_string(c.from));
        EXPECT_EQ(S::Search(c.str, c.what, c.opts, c.from), c.expected);
    }
}

TEST_F(QRLStringTest, SearchReplace) {
    struct Case {
        const char16_t* str;
        const char16_t* what;
        const char16_t* with;
        TQRLSROptions opts;
        const char16_t* expected;
        int count;
    };
    // The search goes on behind each replaced piece. So aaa yields one b and a leftover a, and the
    // semicolon inside an inserted replacement is not found again.
    const Case cases[] = {
        {u"cat catalog cat", u"cat", u"dog", {srWord, srAll}, u"dog catalog dog", 2},
        {u"cat catalog cat", u"cat", u"dog", {srWord}, u"dog catalog cat", 1},
        {u"catalog cat", u"cat", u"dog", {srWord}, u"catalog cat", 0},
        {u"abab ab", u"ab", u"x", {srWord, srAll}, u"abab x", 1},
        {u"Cat cAT", u"cat", u"dog", {srAll}, u"dog dog", 2},
        {u"Cat cAT", u"cat", u"dog", {srAll, srCase}, u"Cat cAT", 0},
        {u"Čaj a ČAJ", u"čaj", u"", {srAll}, u" a ", 2},
        {u"aaa", u"aa", u"b", {srAll}, u"ba", 1},
        {u"abc", u"", u"x", {srAll}, u"abc", 0},
        {u"", u"a", u"x", {srAll}, u"", 0},
        {u"x;y", u";", u"; ", {srAll}, u"x; y", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.str) + " / " + ToUtf8(c.what));
        // Starting from -1 shows that the call sets the count even when nothing is replaced.
        Integer n = -1;
        EXPECT_EQ(S::SearchReplace(c.str, c.what, c.with, c.opts, n), c.expected);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(S::SearchReplace(c.str, c.what, c.with, c.opts), c.expected);
    }
    // the options travel as bits: srWord = 1, srCase = 2, srAll = 4
    EXPECT_EQ(TQRLSROptions({srWord, srAll}).Bits, 5);
    EXPECT_TRUE(TQRLSROptions::FromBits(2).Contains(srCase));
}

TEST_F(QRLStringTest, Tests) {
    EXPECT_TRUE(S::IsBlank(u""));
    EXPECT_TRUE(S::IsBlank(u"\t\r\n "));
    // A control character such as U+0001 is blank for IsBlank but not for IsBlankEx.
    EXPECT_TRUE(S::IsBlank(u"\x01"));
    EXPECT_FALSE(S::IsBlankEx(u"\x01"));
    EXPECT_TRUE(S::IsBlankEx(u"\t\r\n "));
    EXPECT_TRUE(S::IsBlankEx(u""));
    EXPECT_FALSE(S::IsBlank(u" \u00A0"));
    struct IntCase {
        const char16_t* s;
        bool numeric, integer;
    };
    // IsNumeric wants nothing but the digits 0 to 9 and accepts an empty text. IsInteger allows
    // one leading sign but needs at least one digit, so the two disagree on the empty text and on
    // -12.
    const IntCase ints[] = {{u"", true, false},    {u"-12", false, true}, {u"+7", false, true},
                            {u"-", false, false},  {u"1-2", false, false}, {u"0123", true, true},
                            {u"1.5", false, false}, {u"\u0663", false, false}, {u"--1", false, false}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(S::IsNumeric(c.s), c.numeric) << ToUtf8(c.s);
        EXPECT_EQ(S::IsInteger(c.s), c.integer) << ToUtf8(c.s);
    }
    EXPECT_TRUE(S::IsHexString(u""));
    EXPECT_TRUE(S::IsHexString(u"09afAF"));
    EXPECT_FALSE(S::IsHexString(u"0g"));
    EXPECT_TRUE(S::IsWideHexString(u"41004200"));
    EXPECT_TRUE(S::IsWideHexString(u""));
    // Four hex digits are not enough: the second byte here is 01, while in the accepted text the
    // second byte of each group of four digits is 00.
    EXPECT_FALSE(S::IsWideHexString(u"0d01"));
    EXPECT_FALSE(S::IsWideHexString(u"410"));
    EXPECT_FALSE(S::IsWideHexString(u"4100420"));
    TQxCharPattern digits;
    for (Char c = u'0'; c <= u'9'; ++c) digits.set(c);
    digits.set(0xE1); // á
    EXPECT_TRUE(S::ValidateThruPattern(u"", digits));
    EXPECT_TRUE(S::ValidateThruPattern(u"12á", digits));
    EXPECT_FALSE(S::ValidateThruPattern(u"12a", digits));
    // The low byte of this character is E1, which is set above, so a check that cut characters
    // down to a byte would accept it.
    EXPECT_FALSE(S::ValidateThruPattern(String(1, Char(0x1E1)), digits)); // above U+00FF: never in a pattern
}

TEST_F(QRLStringTest, Quoting) {
    EXPECT_EQ(S::QuotedStr(u"it's"), u"'it's'");
    EXPECT_EQ(S::DoubleQuotedStr(u"a\"b"), u"\"a\"b\"");
    EXPECT_EQ(S::QuotedStrIfNeed(u"'x'"), u"'x'");
    // A lone quote cannot be both the opening and the closing one, so it counts as unquoted and is
    // wrapped.
    EXPECT_EQ(S::QuotedStrIfNeed(u"'"), u"'''");
    EXPECT_EQ(S::QuotedStrIfNeed(u"x"), u"'x'");
    // Only the outer pair is removed and the doubled quote inside stays. This mirrors QuotedStr,
    // which does not double inner quotes either.
    EXPECT_EQ(S::DeQuotedStr(u"'a''b'"), u"a''b");
    EXPECT_EQ(S::DeQuotedStr(u"''"), u"");
    EXPECT_EQ(S::DeQuotedStr(u"'"), u"'");
    EXPECT_EQ(S::DeQuotedStr(u"'ab"), u"'ab");
    EXPECT_EQ(S::SysQuotedStrWhenContainsChars(u"it's", u" "), u"it's");
    EXPECT_EQ(S::SysQuotedStrWhenContainsChars(u"it s", u" "), u"'it s'");
    // Inner quotes are doubled only when the text gets quoted at all, which takes a character from
    // the set; the quote alone does not trigger it.
    EXPECT_EQ(S::SysQuotedStrWhenContainsChars(u"it's x", u" "), u"'it''s x'");
    EXPECT_EQ(S::EncodeNotAsciiAsHex(u"A\u010D", u"#"), u"A#010D");
    // U+007F is the last character kept as it is. From U+0080 on, each becomes the prefix and four
    // capital hex digits.
    EXPECT_EQ(S::EncodeNotAsciiAsHex(u"\u007F\u0080\uFFFF", u"\\u"), u"\u007F\\u0080\\uFFFF");
}

TEST_F(QRLStringTest, NumberTexts) {
    EXPECT_EQ(S::IntToStr(Integer(-5)), u"-5");
    EXPECT_EQ(S::IntToStr(Int64(1) << 40), u"1099511627776");
    EXPECT_EQ(S::StrToInt(u"42"), 42);
    EXPECT_EQ(S::StrToInt(u"-2147483648"), INT32_MIN);
    EXPECT_EQ(S::StrToInt(u"$FF"), 255);
    EXPECT_EQ(S::StrToInt(u"0x10"), 16);
    EXPECT_EQ(S::StrToInt64(u"9223372036854775807"), INT64_MAX);
    try {
        S::StrToInt(u"12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'12a' is not a valid integer value");
    }
    // One more than the largest 32-bit value is an error and does not wrap around.
    EXPECT_THROW(S::StrToInt(u"2147483648"), EConvertError);
    EXPECT_THROW(S::StrToInt(u""), EConvertError);
    EXPECT_THROW(S::StrToInt64(u"9223372036854775808"), EConvertError);
    EXPECT_EQ(S::StrToIntDef(u"x", 7), 7);
    EXPECT_EQ(S::StrToInt64Def(u"x", -7), -7);
    Integer v = 0;
    // A leading space is skipped, but the trailing one in the next call makes the text invalid.
    EXPECT_TRUE(S::TryStrToInt(u" 12", v));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(S::TryStrToInt(u"12 ", v));
    EXPECT_TRUE(S::StrToBool(u"true"));
    EXPECT_FALSE(S::StrToBool(u"FALSE"));
    // Besides true and false in either case, a number is accepted, and any but zero means true.
    EXPECT_TRUE(S::StrToBool(u"-1"));
    EXPECT_FALSE(S::StrToBool(u"0"));
    EXPECT_THROW(S::StrToBool(u"ano"), EConvertError);
    EXPECT_EQ(S::StrLen("abc"), 3u);
    EXPECT_EQ(S::StrLen(u"ab"), 2u);
}

TEST_F(QRLStringTest, CurrencyTextsFollowTheLocale) {
    PinnedSettings sk(u"sk-SK");
    // A currency value is an integer count of ten-thousandths, so 12345 is 1,2345. Trailing zeros
    // are left out, and so is the separator when no decimals remain.
    EXPECT_EQ(S::CurrToStr(12345), u"1,2345");
    EXPECT_EQ(S::CurrToStr(-15000), u"-1,5");
    EXPECT_EQ(S::CurrToStr(20000), u"2");
    // The lowest Int64 has no positive counterpart in 64 bits, so simply negating it before
    // formatting would overflow.
    EXPECT_EQ(S::CurrToStr(INT64_MIN), u"-922337203685477,5808");
    EXPECT_EQ(S::StrToCurr(u"1,5"), 15000);
    // In ten-thousandths this is -0.5, which goes to 0, and the next value is 1.5, which goes to
    // 2.
    EXPECT_EQ(S::StrToCurr(u"-0,00005"), 0);   // ties to even
    EXPECT_EQ(S::StrToCurr(u"0,00015"), 2);
    EXPECT_EQ(S::StrToCurr(u"1e2"), 1000000);
    EXPECT_THROW(S::StrToCurr(u"1.5"), EConvertError);
    EXPECT_THROW(S::StrToCurr(u"1e30"), EConvertError);
    EXPECT_EQ(S::StrToCurrDef(u"x", 3), 3);
    // From here on the decimal separator is a point, so the text 1.5 that was refused above now
    // converts.
    PinnedSettings c(u"C");
    EXPECT_EQ(S::CurrToStr(12345), u"1.2345");
    EXPECT_EQ(S::StrToCurr(u"1.5"), 15000);
}

} // namespace

#include "platform/rtl/Variants.h"

TEST(QRLStringVariant, VarToStrGivesEmptyTextForNull) {
    EXPECT_EQ(QRLString::VarToStr(Null()), u"");
    // A Variant that was never given a value reads as empty text, just like Null.
    EXPECT_EQ(QRLString::VarToStr(Variant()), u"");
    EXPECT_EQ(QRLString::VarToStr(Variant(12)), u"12");
    EXPECT_EQ(QRLString::VarToStr(Variant(u"x")), u"x");
    EXPECT_EQ(QRLString::VarToStr(Variant(true)), u"True");
}

// The token reader answers as QRLToken::GetToken cutting the rest does, token by token, in both of its ways.
TEST(QRLTokenReader, TakesTheTokensAsGetTokenCutsThem) {
    const String texts[] = {u"", u";", u";;a;;b ;c", u"a;b;", u"  x  y ", u";a;;b ;", u"jeden;dva\r\ntri, štyri"};
    const String seps[] = {u";", u" ", u";, \r\n"};
    for (const String& text : texts)
        for (const String& sep : seps) {
            SCOPED_TRACE(ToUtf8(text) + " / " + ToUtf8(sep));
            {
                String rest = text;
                TQRLTokenReader reader(text);
                // Ten rounds are more than these texts have tokens, so the later ones also compare
                // the two once nothing is left.
                for (int i = 0; i < 10; ++i) {
                    // GetToken cuts each token off the front of rest, so rest must be compared
                    // before both sides advance and again afterwards.
                    EXPECT_EQ(reader.AtEnd(), rest.empty());
                    EXPECT_EQ(reader.Next(sep), QRLToken::GetToken(rest, sep));
                    EXPECT_EQ(reader.Rest(), rest);
                }
            }
            for (const bool ignoreBlank : {false, true}) {
                // Both outputs live outside the loop, so a call that finds no token must also
                // leave the same text in each.
                String rest = text, expected, got;
                TQRLTokenReader reader(text);
                for (int i = 0; i < 10; ++i) {
                    EXPECT_EQ(reader.Next(sep, got, ignoreBlank), QRLToken::GetToken(rest, sep, expected, ignoreBlank));
                    EXPECT_EQ(got, expected);
                    EXPECT_EQ(reader.Rest(), rest);
                }
            }
        }
}
