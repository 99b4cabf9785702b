/*
 * Checks the string functions of the platform layer: locale names, collation, case conversion,
 * ordinal comparison, trimming, replacing, building, quoting and searching. The collation locale
 * is state shared by the whole process, so the tests whose results depend on it set it through a
 * LocaleGuard before they compare or convert. AnsiCompareStr, AnsiCompareText and AnsiSameText
 * follow that locale, while SameText and UpperCase know ASCII letters alone. Several tests run a
 * table of inputs and expected results, with comparison results cut to their sign by Sgn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/LocaleGuard.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

namespace {

int Sgn(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(StrUtilsLocale, NamesAreNormalised) {
    LocaleGuard g("C");
    EXPECT_EQ(GetCollationLocale(), "");
    SetCollationLocale("sk-SK");
    EXPECT_EQ(GetCollationLocale(), "sk_SK");
    SetCollationLocale("cs_CZ.UTF-8");
    EXPECT_EQ(GetCollationLocale(), "cs_CZ");
    SetCollationLocale("POSIX");
    EXPECT_EQ(GetCollationLocale(), "");
}

TEST(StrUtilsLocale, DefaultComesFromEnvironment) {
    LocaleGuard g("C");
    const char* saved = std::getenv("LC_ALL");
    // The value is copied before setenv runs, since setenv may invalidate the pointer that getenv
    // gave; from then on saved serves just as a null check.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "sk_SK.UTF-8", 1);
    ResetCollationLocaleFromEnvironment();
    EXPECT_EQ(GetCollationLocale(), "sk_SK");
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

// Numbers, dates and sorting take one locale from the environment: LC_ALL, else LANG.
TEST(StrUtilsLocale, FormatSettingsAndCollationAgreeOnTheEnvironment) {
    LocaleGuard g("C");
    // The optional keeps an unset variable apart from one set to empty text, so the closing loop
    // can unset the former instead of leaving it empty.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* var : {"LC_ALL", "LANG", "LC_COLLATE", "LC_NUMERIC"}) {
        const char* v = std::getenv(var);
        saved[var] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    // Null stands for an unset variable. In the third row the empty LC_ALL counts as unset too, so
    // LANG decides: C.UTF-8 gives the name C and an empty collation locale.
    struct Case {
        const char* all;
        const char* lang;
        const char* collate;
        const char16_t* name;
        const char* collation;
    } cases[] = {
        {"cs_CZ.UTF-8", "sk_SK.UTF-8", "de_DE", u"cs_CZ", "cs_CZ"},
        {nullptr, "sk_SK.UTF-8@euro", "de_DE", u"sk_SK", "sk_SK"},
        {"", "C.UTF-8", nullptr, u"C", ""},
        {nullptr, nullptr, "de_DE", u"C", ""},
    };
    for (const Case& c : cases) {
        auto put = [](const char* var, const char* v) { v ? setenv(var, v, 1) : unsetenv(var); };
        put("LC_ALL", c.all);
        put("LANG", c.lang);
        // This variable and the next are set to de_DE in three of the four rows, yet no row
        // expects de_DE: they have no say.
        put("LC_COLLATE", c.collate);
        put("LC_NUMERIC", c.collate);
        EXPECT_EQ(EnvironmentLocaleName(), c.name) << (c.lang ? c.lang : "-");
        ResetCollationLocaleFromEnvironment();
        EXPECT_EQ(GetCollationLocale(), c.collation) << (c.lang ? c.lang : "-");
    }
    for (const auto& [var, v] : saved) {
        if (v) setenv(var.c_str(), v->c_str(), 1);
        else unsetenv(var.c_str());
    }
}

// Slovak sorts "ch" after "h" and "č" between "c" and "d"; the root collation does neither.
TEST(StrUtilsCollation, SlovakRulesApplyOnlyInSlovak) {
    struct Case {
        const char* locale;
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // A letter of its own outweighs what follows it: "čaj" comes after "cukor" although a is
    // before u. An accent that makes no new letter counts last: "Ábel" precedes "Adam" because b
    // is before d, and follows "Abel" because just the accent differs.
    const Case cases[] = {
        {"sk_SK", u"chata", u"hrad", 1},  {"C", u"chata", u"hrad", -1},
        {"sk_SK", u"čaj", u"dom", -1},    {"sk_SK", u"čaj", u"cukor", 1},
        {"C", u"a", u"B", -1},            {"sk_SK", u"Ábel", u"Adam", -1}, {"sk_SK", u"Ábel", u"Abel", 1},
    };
    for (const Case& c : cases) {
        LocaleGuard g(c.locale);
        EXPECT_EQ(Sgn(AnsiCompareStr(c.a, c.b)), c.expected) << c.locale << " " << ToUtf8(c.a);
        EXPECT_EQ(Sgn(AnsiCompareStr(c.b, c.a)), -c.expected) << c.locale << " " << ToUtf8(c.a);
    }
    // the invariant collation ignores the process locale
    LocaleGuard g("sk_SK");
    // The three flags are, in order, ignore case, string sort and use of the process locale. With
    // the first two held still, the last one alone turns the result from -1 to 1.
    EXPECT_EQ(CollateCompare(u"chata", u"hrad", false, true, false), -1);
    EXPECT_EQ(CollateCompare(u"chata", u"hrad", false, true, true), 1);
}

TEST(StrUtilsCollation, IgnoreCaseKeepsAccents) {
    LocaleGuard g("sk_SK");
    EXPECT_EQ(AnsiCompareText(u"ŽLTÝ KÔŇ", u"žltý kôň"), 0);
    EXPECT_TRUE(AnsiSameText(u"Čaj", u"čAJ"));
    EXPECT_FALSE(AnsiSameText(u"čaj", u"caj"));
    EXPECT_NE(AnsiCompareStr(u"Čaj", u"čaj"), 0);
    // ASCII-only folding does not know the accented letters
    EXPECT_FALSE(SameText(u"Čaj", u"čaj"));
    EXPECT_TRUE(SameText(u"Abc", u"aBC"));
}

TEST(StrUtilsCollation, WordSortWeighsHyphenLast) {
    LocaleGuard g("C");
    // string sort: the hyphen is a symbol before letters; word sort: "co-op" goes beside "coop"
    EXPECT_EQ(CollateCompare(u"co-op", u"coa", false, true), -1);
    // Word sort first compares as if the hyphen were absent, so "coop" against "coa" is decided by
    // o after a. The hyphen still breaks a tie, which keeps "co-op" and "coop" different.
    // AnsiCompareStr gives the word sort sign.
    EXPECT_EQ(CollateCompare(u"co-op", u"coa", false, false), 1);
    EXPECT_NE(CollateCompare(u"co-op", u"coop", false, false), 0);
    EXPECT_GT(AnsiCompareStr(u"co-op", u"coa"), 0);
}

TEST(StrUtilsCollation, EmbeddedZeroAndConcurrentUse) {
    LocaleGuard g("sk_SK");
    EXPECT_NE(AnsiCompareStr(String(u"a\0b", 3), u"a"), 0);
    std::vector<std::thread> threads;
    // One counter per thread, allocated before the threads start, so no two threads write the same
    // element. The counters are read after the joins, when nothing writes them any more.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < 200; ++i)
                if (AnsiCompareStr(u"chata", u"hrad") != 1) ++bad[t];
        });
    for (auto& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

TEST(StrUtilsCollation, SortKeysAndCharacterClassesDecideAsTheComparison) {
    const std::vector<String> texts = {u"chata", u"hrad", u"Chata", u"cesta", u"čaj", u"caj", u"a b", u"ab",
                                       u"a-b",   u"A",    u"a",     u"",      u"10",  u"9",   u"a\u200Bb", u"AB",
                                       u"file",  u"FILE", u"f\u0131le", u"F\u0130LE", u"i", u"I"};
    // Turns a text into its sequence of classes. It returns false if a character is outside ASCII
    // or has a negative class, and such a text needs the full comparison. The range test comes
    // first because it guards the table index.
    auto classified = [](const TCollationClasses& cl, const String& t, std::vector<int16_t>& out) {
        out.clear();
        for (Char c : t) {
            if (c >= 128 || cl.Class[c] < 0) return false;
            out.push_back(cl.Class[c]);
        }
        return true;
    };
    for (const char* locale : {"C", "sk_SK", "tr_TR"}) {
        LocaleGuard g(locale);
        for (bool ignoreCase : {false, true}) {
            std::vector<std::string> keys;
            // The keys must be built with the same ignore-case and string-sort flags as the
            // CollateCompare call below, or the two orders could not be expected to match.
            ASSERT_TRUE(CollationSortKeys(texts, ignoreCase, true, keys));
            const TCollationClasses& cl = CollationClasses(ignoreCase);
            ASSERT_TRUE(cl.Valid);
            std::vector<int16_t> a, b;
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = 0; j < texts.size(); ++j) {
                    const int expected = CollateCompare(texts[i], texts[j], ignoreCase, true);
                    EXPECT_EQ(Sgn(keys[i].compare(keys[j])), expected)
                        << locale << " " << ToUtf8(texts[i]) << " / " << ToUtf8(texts[j]);
                    // Classes answer whether two texts are equal, not which comes first. In the C
                    // locale with case ignored, "chata" and "Chata" give the same sequence; in
                    // sk_SK both are passed over, as c and h have negative classes.
                    if (classified(cl, texts[i], a) && classified(cl, texts[j], b)) {
                        EXPECT_EQ(a == b, expected == 0) << locale << " " << ToUtf8(texts[i]) << " / " << ToUtf8(texts[j]);
                    }
                }
            EXPECT_EQ(cl.Class[u'a'] == cl.Class[u'A'], ignoreCase) << locale;
            EXPECT_LT(cl.Class[0x01], 0); // ignorable
        }
    }
    // Slovak "ch" is one letter: its characters need the full comparison there, not in the root collation
    LocaleGuard g("sk_SK");
    EXPECT_LT(CollationClasses(false).Class[u'c'], 0);
    EXPECT_LT(CollationClasses(false).Class[u'h'], 0);
    EXPECT_GE(CollationClasses(false, false).Class[u'c'], 0);
}

TEST(StrUtilsCase, AsciiAndLocaleRules) {
    LocaleGuard g("sk_SK");
    EXPECT_EQ(UpperCase(u"abc čž"), u"ABC čž");
    EXPECT_EQ(LowerCase(u"ABC ČŽ"), u"abc ČŽ");
    EXPECT_EQ(AnsiUpperCase(u"žluťoučký kůň"), u"ŽLUŤOUČKÝ KŮŇ");
    EXPECT_EQ(AnsiLowerCase(u"ŽLUŤOUČKÝ KŮŇ"), u"žluťoučký kůň");
    // the length never changes (positions in upper-cased copies stay valid)
    EXPECT_EQ(AnsiUpperCase(u"straße"), u"STRAßE");
    const String deseret = u"\U00010428"; // a letter outside the BMP
    EXPECT_EQ(AnsiUpperCase(deseret), u"\U00010400");
    // A high surrogate without its partner passes through unchanged and must not swallow the next
    // unit as half of a pair: the a after it still becomes A.
    const String lone = String(1, Char(0xD801)) + u"a";
    EXPECT_EQ(AnsiUpperCase(lone), String(1, Char(0xD801)) + u"A");
}

// I is i's capital under every locale, as the platform's casing has it: a Turkish or Azerbaijani one, taken
// from the environment or set, must not make "FILE" another word than "file". The locale's order of its own
// letters stays.
TEST(StrUtilsCase, IIsTheCapitalOfIUnderATurkicLocale) {
    LocaleGuard g("C");
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "tr_TR.UTF-8", 1);
    ResetCollationLocaleFromEnvironment();
    // The environment is put back before the assertion below, because a failed ASSERT_EQ leaves
    // the test at once.
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
    ASSERT_EQ(GetCollationLocale(), "tr_TR");
    for (const char* locale : {"tr_TR", "az_AZ", "sk_SK"}) {
        SCOPED_TRACE(locale);
        SetCollationLocale(locale);
        EXPECT_EQ(AnsiUpperCase(u"file i\u00e7i"), u"FILE I\u00c7I");
        EXPECT_EQ(AnsiLowerCase(u"FILE I\u00c7I"), u"file i\u00e7i");
        EXPECT_EQ(AnsiUpperCase(u"\u0131"), u"I"); // dotless i
        EXPECT_EQ(AnsiLowerCase(u"\u0130"), u"i"); // capital dotted I
        EXPECT_TRUE(AnsiSameText(u"file", u"FILE"));
        EXPECT_EQ(AnsiCompareText(u"Items", u"ITEMS"), 0);
        EXPECT_EQ(CollateCompare(u"id", u"ID", true, true), 0);
        EXPECT_LT(AnsiCompareText(u"ia", u"IB"), 0);
        EXPECT_FALSE(AnsiSameText(u"\u0131", u"i"));
        EXPECT_NE(AnsiCompareStr(u"i", u"I"), 0);
    }
    // the Turkish letters keep their places: c < ç < d, ı < i
    SetCollationLocale("tr_TR");
    EXPECT_LT(AnsiCompareText(u"cz", u"\u00e7a"), 0);
    EXPECT_LT(AnsiCompareText(u"\u00e7z", u"da"), 0);
    EXPECT_LT(AnsiCompareText(u"\u0131z", u"ia"), 0);
    SetCollationLocale("sk_SK");
    // In Slovak ç is just c with an accent, so a before z decides. In Turkish it is a separate
    // letter after c, which gave the opposite order above.
    EXPECT_LT(AnsiCompareText(u"\u00e7a", u"cz"), 0);
}

TEST(StrUtilsCompare, OrdinalDifferences) {
    EXPECT_EQ(CompareStr(u"abc", u"abd"), -1);
    EXPECT_EQ(CompareStr(u"ab", u"abc"), -1);
    // Character codes decide here: a is 0x61 and B is 0x42. CompareText folds case first, so there
    // a comes before B.
    EXPECT_GT(CompareStr(u"a", u"B"), 0);
    EXPECT_EQ(CompareText(u"abc", u"ABC"), 0);
    EXPECT_LT(CompareText(u"a", u"B"), 0);
    EXPECT_TRUE(SameStr(u"x", u"x"));
    EXPECT_FALSE(SameStr(u"x", u"X"));
}

TEST(StrUtilsTrim, BlanksAndControls) {
    EXPECT_EQ(Trim(u" \t\r\nabc \x01"), u"abc");
    EXPECT_EQ(TrimLeft(u"  a b "), u"a b ");
    EXPECT_EQ(TrimRight(u"  a b "), u"  a b");
    EXPECT_EQ(Trim(u"   "), u"");
    EXPECT_EQ(Trim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0"); // only up to U+0020
}

TEST(StrUtilsReplace, Flags) {
    LocaleGuard g("sk_SK");
    struct Case {
        const char16_t* s;
        const char16_t* from;
        const char16_t* to;
        TReplaceFlags flags;
        const char16_t* expected;
    };
    // Without rfReplaceAll just the first match is replaced. The search moves on behind each
    // match: in "aaa" the first two letters become b and the single a left over cannot match "aa",
    // giving "ba". An empty search text matches nothing and returns the input.
    const Case cases[] = {
        {u"aXbXc", u"X", u"-", 0, u"a-bXc"},
        {u"aXbXc", u"X", u"-", rfReplaceAll, u"a-b-c"},
        {u"aXbxc", u"x", u"--", rfReplaceAll, u"aXb--c"},
        {u"aXbxc", u"x", u"", rfReplaceAll | rfIgnoreCase, u"abc"},
        {u"Čaj a čaj", u"ČAJ", u"káva", rfReplaceAll | rfIgnoreCase, u"káva a káva"},
        {u"aaa", u"aa", u"b", rfReplaceAll, u"ba"},
        {u"abc", u"", u"x", rfReplaceAll, u"abc"},
        {u"", u"a", u"x", rfReplaceAll, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << ToUtf8(c.s);
}

TEST(StrUtilsBuild, RepeatAndReverse) {
    EXPECT_EQ(StringOfChar(u'x', 3), u"xxx");
    EXPECT_EQ(StringOfChar(u'x', -1), u"");
    EXPECT_EQ(DupeString(u"ab", 3), u"ababab");
    EXPECT_EQ(DupeString(u"ab", 0), u"");
    EXPECT_EQ(ReverseString(u"abc"), u"cba");
}

TEST(StrUtilsQuote, QuotingRoundTrips) {
    EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
    EXPECT_EQ(AnsiQuotedStr(u"a\"b", u'"'), u"\"a\"\"b\"");
    const char16_t* texts[] = {u"", u"x", u"it's", u"''", u"a'b'c"};
    for (const char16_t* t : texts) EXPECT_EQ(AnsiDequotedStr(QuotedStr(t), u'\''), t) << ToUtf8(t);
    EXPECT_EQ(AnsiDequotedStr(u"abc", u'\''), u"abc");
    EXPECT_EQ(AnsiDequotedStr(u"'abc", u'\''), u"'abc"); // not closed
    EXPECT_EQ(AnsiDequotedStr(u"'", u'\''), u"'");
    EXPECT_EQ(AnsiDequotedStr(u"'ab'cd", u'\''), u"ab");
    Integer used = 0;
    EXPECT_EQ(AnsiExtractQuotedStr(u"'a''b' rest", u'\'', &used), u"a'b");
    // The count covers the source characters used up, both outer quotes and the doubled one
    // included: six, for a result of three. Without an opening quote it is set to 0.
    EXPECT_EQ(used, 6);
    EXPECT_EQ(AnsiExtractQuotedStr(u"x'a'", u'\'', &used), u"");
    EXPECT_EQ(used, 0);
}

TEST(StrUtilsParts, PrefixesAndParts) {
    LocaleGuard g("sk_SK");
    EXPECT_TRUE(StartsStr(u"ab", u"abc"));
    EXPECT_FALSE(StartsStr(u"AB", u"abc"));
    EXPECT_TRUE(EndsStr(u"bc", u"abc"));
    EXPECT_FALSE(EndsStr(u"abcd", u"abc"));
    EXPECT_TRUE(StartsText(u"škoda", u"ŠKODA auto"));
    EXPECT_TRUE(EndsText(u"KÔŇ", u"žltý kôň"));
    EXPECT_FALSE(EndsText(u"kon", u"žltý kôň"));
    EXPECT_TRUE(StartsText(u"", u"x"));
    EXPECT_TRUE(ContainsStr(u"abc", u"b"));
    EXPECT_FALSE(ContainsStr(u"abc", u""));
    EXPECT_TRUE(ContainsText(u"Žltý Kôň", u"KÔŇ"));
    EXPECT_EQ(LeftStr(u"abc", 2), u"ab");
    EXPECT_EQ(LeftStr(u"abc", 9), u"abc");
    EXPECT_EQ(RightStr(u"abc", 2), u"bc");
    EXPECT_EQ(RightStr(u"abc", -2), u"");
    // Positions count from 1, so three characters from position 2 are "bcd". A start of 0 acts as
    // 1, and a start behind the end gives empty text.
    EXPECT_EQ(MidStr(u"abcdef", 2, 3), u"bcd");
    EXPECT_EQ(MidStr(u"abc", 5, 1), u"");
    EXPECT_EQ(MidStr(u"abc", 0, 2), u"ab");
}

TEST(StrUtilsSearch, PositionsAndDelimiters) {
    EXPECT_EQ(PosEx(u"ab", u"abab", 1), 1);
    // The search begins at the given position but the result counts from the start of the text; 0
    // means not found.
    EXPECT_EQ(PosEx(u"ab", u"abab", 2), 3);
    EXPECT_EQ(PosEx(u"ab", u"abab", 4), 0);
    EXPECT_EQ(PosEx(u"ab", u"abab", 0), 0);
    EXPECT_EQ(PosEx(u"", u"abab", 1), 0);
    EXPECT_TRUE(IsDelimiter(u",;", u"a;b", 2));
    EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 1));
    EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 4));
    EXPECT_EQ(LastDelimiter(u"/.", u"a/b.c/d"), 6);
    EXPECT_EQ(LastDelimiter(u"/.", u"abc"), 0);
    EXPECT_EQ(StrLen(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(StrLen("abc"), 3u);
    EXPECT_EQ(StrLen(u"ab\0cd"), 2u);
}

} // namespace
