/*
 * Checks how texts are cut into parts, joined back, and consumed token by token, including
 * counting of repeated tokens. Most tests walk a table of cases, and the same case often goes
 * through several overloads, so that the list, interface and token variants are held to one
 * result. Small helpers fill string lists and read them back as vectors for comparison. Three
 * tests also bound the thread's CPU time on large inputs, which guards against work that grows
 * with the square of the length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "TestClock.h"
#include "platform/LocaleGuard.h"
#include "platform/rtl/StringList.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLStringsTokens.h"

namespace {

using V = std::vector<String>;

V Lines(const TStrings& l) { return l.ToStringArray(); }

// The stale entry is there to prove that Split clears the target list before filling it.
V SplitToList(const String& text, const String& delim) {
    TStringList l;
    l.Add(u"stale");
    QRLString::Split(text, delim, &l);
    return Lines(l);
}

// Returns the address of the list it was given, so filling and joining fit in one expression. The
// caller keeps ownership.
TStringList* Fill(TStringList& l, const V& items) {
    l.Clear();
    for (const String& s : items) l.Add(s);
    return &l;
}

TEST(QRLStringSplit, PartsBetweenDelimiters) {
    struct Case {
        String text, delim;
        V parts;
    };
    // A delimiter at the very end adds no empty part, but one at the start or in the middle does:
    // "a,b,,c," gives four parts. An empty delimiter leaves the text whole. Matching runs from the
    // left, so "a;;;b" cut at ";;" leaves ";b" as the second part.
    const Case cases[] = {
        {u"a,b,,c,", u",", {u"a", u"b", u"", u"c"}},
        {u",a", u",", {u"", u"a"}},
        {u",", u",", {u""}},
        {u"", u",", {}},
        {u"abc", u"", {u"abc"}},
        {u"abc", u",", {u"abc"}},
        {u"a;;;b", u";;", {u"a", u";b"}},
        {u"x<>y<><>z", u"<>", {u"x", u"y", u"", u"z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " | " + ToUtf8(c.delim));
        EXPECT_EQ(SplitToList(c.text, c.delim), c.parts);
        // This overload creates the list itself, and an empty text must still return a list with
        // no items, not a null pointer.
        IPtr<IQxListString> l = QRLString::Split(c.text, c.delim);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->ToArray(), c.parts);
    }
}

TEST(QRLStringSplit, ListIsItsOwnInterface) {
    IPtr<IQxListString> l = QRLString::Split(u"a|b", u"|");
    EXPECT_TRUE(Supports<IQxListString>(l));
    IPtr<IQxList<String>> asList = Supports<IQxList<String>>(l);
    ASSERT_TRUE(asList);
    // Adding through one interface must be visible through the other, since both refer to a single
    // object.
    asList->Add(u"c");
    EXPECT_EQ(l->GetCount(), 3);
    EXPECT_TRUE(SameObject(asList, l));
    // it joins back as any list of strings
    EXPECT_EQ(QRLString::Join(l, u"|"), u"a|b|c");
}

TEST(QRLStringSplit, MissingListIsAnAssertion) {
    EXPECT_THROW(QRLString::Split(u"a", u",", nullptr), EAssertionFailed);
    EXPECT_THROW(QRLString::TrapStrToStrings(u"a", u';', nullptr), EAssertionFailed);
    EXPECT_THROW(QRLToken::TokenToStrings(u"a", u';', nullptr, true), EAssertionFailed);
    EXPECT_THROW(QRLToken::TokenToStringsX(u"a", u";", nullptr), EAssertionFailed);
}

TEST(QRLStringJoin, LeadingEmptyItemsAreAbsorbed) {
    // Join puts the delimiter before an item only once the text so far is not blank; the token
    // functions only once it is not empty
    struct Case {
        V items;
        String joined, tokens;
    };
    // The blank rows tell the two rules apart. For " ", tab, "x", " " Join puts nothing before the
    // tab or "x", as the text is still blank, and its first comma precedes the last item. The
    // token functions add a comma from the second item on, because a single space already makes
    // the text non-empty.
    const Case cases[] = {
        {{}, u"", u""},
        {{u"a"}, u"a", u"a"},
        {{u"a", u"", u"b"}, u"a,,b", u"a,,b"},
        {{u"", u"x", u"", u"y"}, u"x,,y", u"x,,y"},
        {{u" ", u"x"}, u" x", u" ,x"},
        {{u"", u"", u"a"}, u"a", u"a"},
        {{u"", u"a"}, u"a", u"a"},
        {{u"a", u""}, u"a,", u"a,"},
        {{u"", u""}, u"", u""},
        {{u" ", u"\t", u"x", u" "}, u" \tx, ", u" ,\t,x, "},
    };
    TStringList l;
    for (const Case& c : cases) {
        Fill(l, c.items);
        EXPECT_EQ(QRLString::Join(&l, u","), c.joined);
        IPtr<IQxList<String>> q = CFxCollectionsFactory<String>::NewList();
        q->AddRange(c.items);
        EXPECT_EQ(QRLString::Join(q, u","), c.joined);
        EXPECT_EQ(QRLToken::TokenFromStrings(u',', &l), c.tokens);
        EXPECT_EQ(QRLToken::TokenFromStringsX(u",", &l), c.tokens);
    }
    // A null list joins to an empty text, unlike the splitting functions, which raise an assertion
    // when their target list is null.
    EXPECT_EQ(QRLString::Join(static_cast<const TStrings*>(nullptr), u","), u"");
    EXPECT_EQ(QRLString::Join(IPtr<IQxList<String>>(), u","), u"");
    EXPECT_EQ(QRLToken::TokenFromStrings(u',', nullptr), u"");
}

// Whether the text so far is blank is known from the items added, not read again from the whole text per item:
// 100,000 blank items took 150 s in the sanitizer build.
TEST(QRLStringJoin, ManyBlankItemsJoinInLinearTime) {
    const auto started = ThreadCpuTime();
    const V items(100000, u" ");
    TStringList l;
    // While the text stays blank no delimiter is added, so the result is just 100,000 spaces. This
    // is the costly case for code that tests the whole text again before each item.
    EXPECT_EQ(QRLString::Join(Fill(l, items), u","), String(100000, u' '));
    IPtr<IQxList<String>> q = CFxCollectionsFactory<String>::NewList();
    q->AddRange(items);
    q->Add(u"x");
    q->Add(u"y");
    // "x" still follows blank text and gets no comma; "y" is the first item that does.
    EXPECT_EQ(QRLString::Join(q, u","), String(100000, u' ') + u"x,y");
    // CPU time of the thread is measured, not elapsed time, so waiting for other processes does
    // not count against the limit.
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(8));
}

TEST(QRLStringJoin, RoundTripWithSplitWhenTheFirstItemIsNotBlank) {
    // everything but an empty last item survives a split of the joined text
    const V items = {u"a", u"", u" ", u"", u"b c"};
    TStringList l;
    EXPECT_EQ(SplitToList(QRLString::Join(Fill(l, items), u";"), u";"), items);
}

TEST(QRLStringJoin, ApostrophesAndLongDelimiter) {
    IPtr<IQxList<String>> q = CFxCollectionsFactory<String>::NewList();
    q->AddRange(V{u"a", u"it's", u""});
    // With the last argument true each item is wrapped in apostrophes, so even the empty item
    // shows as a pair of them.
    EXPECT_EQ(QRLString::Join(q, u", ", true), u"'a', 'it's', ''");
    EXPECT_EQ(QRLString::Join(q, u" - "), u"a - it's - ");
}

TEST(QRLStringJoin, HashSet) {
    IPtr<IQxHashSet<String>> set = CFxHashSetFactory<String>::New();
    EXPECT_EQ(QRLString::Join(set, u","), u"");
    set->Add(u"a");
    EXPECT_EQ(QRLString::Join(set, u","), u"a");
    set->Add(u"b");
    set->Add(u"");
    // enumeration order is the set's own: the delimiter goes before an item once the text so far is
    // not empty, so an empty item leaves none behind while nothing precedes it
    auto expected = [&set](const std::function<String(const String&)>& modify, const String& delim) {
        String r;
        for (const String& s : set->ToArray()) {
            if (!r.empty()) r += delim;
            r += modify ? modify(s) : s;
        }
        return r;
    };
    const String plain = QRLString::Join(set, u",");
    EXPECT_EQ(plain, expected(nullptr, u","));
    const auto bracket = [](const String& s) { return u"[" + s + u"]"; };
    const String quoted = QRLString::Join(set, u"+", bracket);
    EXPECT_EQ(quoted, expected(bracket, u"+"));
    EXPECT_NE(quoted.find(u"[]"), String::npos);
    EXPECT_NE(quoted.find(u"[a]"), String::npos);
    // an empty item first adds no delimiter; whichever comes first, "" and "x" join to "x" or "x,"
    IPtr<IQxHashSet<String>> two = CFxHashSetFactory<String>::New();
    two->Add(u"");
    EXPECT_EQ(QRLString::Join(two, u","), u"");
    two->Add(u"x");
    // If "" comes first it leaves no trace and "x" stands alone. If "x" comes first the empty item
    // still adds its delimiter.
    EXPECT_EQ(QRLString::Join(two, u","), two->ToArray()[0].empty() ? u"x" : u"x,");
    // the set is unlocked again after the walk
    EXPECT_NO_THROW(set->Add(u"c"));
    EXPECT_EQ(QRLString::Join(IPtr<IQxHashSet<String>>(), u","), u"");
}

TEST(QRLStringTrap, TrapStrAndTrim) {
    // TrapStr returns the part before the separator and cuts it, with the separator, from the
    // caller's string. Repeated calls therefore walk the fields until the string is empty.
    String s = u"ab;cd;";
    EXPECT_EQ(QRLString::TrapStr(s, u';'), u"ab");
    EXPECT_EQ(s, u"cd;");
    EXPECT_EQ(QRLString::TrapStr(s, u';'), u"cd");
    EXPECT_EQ(s, u"");
    // Without a separator the whole text is the field and nothing remains, so a loop over the rest
    // comes to an end.
    s = u"no separator";
    EXPECT_EQ(QRLString::TrapStr(s, u';'), u"no separator");
    EXPECT_EQ(s, u"");
    s = u";x";
    EXPECT_EQ(QRLString::TrapStr(s, u';'), u"");
    EXPECT_EQ(s, u"x");
    // Only the ends of the field are trimmed; the space between "a" and "b" stays.
    s = u" \t a b \t;\tc ";
    EXPECT_EQ(QRLString::TrapStrTrim(s, u';'), u"a b");
    EXPECT_EQ(QRLString::TrapStrTrim(s, u';'), u"c");
    EXPECT_EQ(s, u"");
}

TEST(QRLStringTrap, StatementLineFields) {
    struct Case {
        String line;
        V fields;
    };
    // The separator closes a field, so "1;2;;4;" has four fields and ";;" has two empty ones.
    // Quotes have no special meaning: a separator between them still cuts.
    const Case cases[] = {
        {u"1;2;;4;", {u"1", u"2", u"", u"4"}},
        {u"a;;b;", {u"a", u"", u"b"}},
        {u";", {u""}},
        {u";;", {u"", u""}},
        {u"", {}},
        {u"'x;y';\"z;w\"", {u"'x", u"y'", u"\"z", u"w\""}},
        {u"čiastka;Účet;", {u"čiastka", u"Účet"}},
    };
    TStringList l;
    for (const Case& c : cases) {
        // Added anew for each case, so each pass also proves that the list is cleared first.
        l.Add(u"stale");
        QRLString::TrapStrToStrings(c.line, u';', &l);
        EXPECT_EQ(Lines(l), c.fields) << ToUtf8(c.line);
    }
}

// A long line is cut field after field from where the last one ended, not by cutting the rest each time: that
// moved the whole rest per field, and 200,000 fields took 40 s in the sanitizer build.
TEST(QRLStringTrap, LongTextsAreCutInLinearTime) {
    const auto started = ThreadCpuTime();
    String line;
    for (int i = 0; i < 200000; ++i) line += u"abcd;";
    TStringList l;
    QRLString::TrapStrToStrings(line + u"z", u';', &l);
    // 200,000 closed fields, plus the "z" that no separator follows.
    ASSERT_EQ(l.Count(), 200001);
    EXPECT_EQ(l.Strings(199999), u"abcd");
    EXPECT_EQ(l.Strings(200000), u"z");
    String tokens;
    // The index modulo 50 gives fifty distinct tokens, each 2,000 times, and the separator
    // alternates between comma and semicolon to show that both cut.
    for (int i = 0; i < 100000; ++i) tokens += u"t" + IntToStr(i % 50) + (i % 2 ? u";" : u",");
    const String compact = QRLToken::CompactTokenedString(tokens + u"  ");
    // In sorted order t10 follows t1, so the 22 characters end with the start of the third token.
    EXPECT_EQ(compact.substr(0, 22), u"t0(2000); t1(2000); t1");
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(8));
}

TEST(QRLStringDelimited, GetDelimitedSubstr) {
    struct Case {
        String text, left, right;
        bool openEnd;
        String result;
    };
    // The right delimiter is searched only after the left one: in "x]a[b]c]" the first ] is passed
    // over and "b" is found. The open-end flag forgives an absent right delimiter but not an
    // absent or empty left one.
    const Case cases[] = {
        {u"x[abc]y", u"[", u"]", false, u"abc"},
        {u"x[abc", u"[", u"]", false, u""},
        {u"x[abc", u"[", u"]", true, u"abc"},
        {u"x]a[b]c]", u"[", u"]", false, u"b"},
        {u"xabc]", u"[", u"]", true, u""},
        {u"<<a>>b>>", u"<<", u">>", false, u"a"},
        {u"x[]", u"[", u"]", false, u""},
        {u"abc", u"", u"]", true, u""},
        {u"[abc", u"[", u"", true, u"abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRLString::GetDelimitedSubstr(c.text, c.left, c.right, c.openEnd), c.result)
            << ToUtf8(c.text) << " " << c.openEnd;
}

TEST(QRLTokenTest, GetTokenSkipsSeparators) {
    struct Case {
        String text, seps, token, rest;
    };
    const Case cases[] = {
        {u";;a;b;;", u";", u"a", u"b;;"},
        {u";;", u";", u"", u""},
        {u"", u";", u"", u""},
        {u"abc", u";", u"abc", u""},
        {u" a b", u";", u" a b", u""},
        {u":/x/y", u":/", u"x", u"y"},
        {u"file:///C:/data/order.dtd", u":/", u"file", u"C:/data/order.dtd"},
        {u"a,;b", u";,", u"a", u"b"},
    };
    for (const Case& c : cases) {
        String s = c.text;
        EXPECT_EQ(QRLToken::GetToken(s, c.seps), c.token) << ToUtf8(c.text);
        EXPECT_EQ(s, c.rest) << ToUtf8(c.text);
    }
}

TEST(QRLTokenTest, GetTokenWithAndWithoutBlanks) {
    // Collects tokens until GetToken returns false. By then both the text and the token variable
    // must be empty, so a stale last token cannot be taken for a result.
    auto walk = [](String s, bool ignoreBlank) {
        V out;
        String tok;
        while (QRLToken::GetToken(s, u",", tok, ignoreBlank)) out.push_back(tok);
        EXPECT_EQ(s, u"");
        EXPECT_EQ(tok, u"");
        return out;
    };
    // Without skipping, an inner or leading empty token is reported, but a separator at the end
    // does not announce another one.
    EXPECT_EQ(walk(u"a,,b,", false), (V{u"a", u"", u"b"}));
    EXPECT_EQ(walk(u",a", false), (V{u"", u"a"}));
    EXPECT_EQ(walk(u",", false), (V{u""}));
    EXPECT_EQ(walk(u"", false), V{});
    EXPECT_EQ(walk(u"a,,b,", true), (V{u"a", u"b"}));
    EXPECT_EQ(walk(u",,,", true), V{});
    EXPECT_EQ(walk(u",,x", true), (V{u"x"}));
}

TEST(QRLTokenTest, GetTokenR) {
    struct Case {
        String text, seps, token, rest;
    };
    // Works from the right end: trailing separators are skipped, the last token is returned, and
    // the separators before it are removed from the rest as well, so "a;;b" leaves "a".
    const Case cases[] = {
        {u"a;b;;", u";", u"b", u"a"},
        {u"a;;b", u";", u"b", u"a"},
        {u"abc", u";", u"abc", u""},
        {u";;", u";", u"", u""},
        {u"", u";", u"", u""},
        {u";a", u";", u"a", u""},
        {u"x/y:z", u":/", u"z", u"x/y"},
    };
    for (const Case& c : cases) {
        String s = c.text;
        EXPECT_EQ(QRLToken::GetTokenR(s, c.seps), c.token) << ToUtf8(c.text);
        EXPECT_EQ(s, c.rest) << ToUtf8(c.text);
    }
}

TEST(QRLTokenTest, TokensIntoLists) {
    TStringList l;
    l.Add(u"stale");
    QRLToken::TokenToStrings(u"a,,b,", u',', &l, false);
    // The old entry is gone because TokenToStrings replaces the content. The last argument decides
    // whether empty tokens are left out.
    EXPECT_EQ(Lines(l), (V{u"a", u"", u"b"}));
    QRLToken::TokenToStrings(u",a,,b,", u',', &l, true);
    EXPECT_EQ(Lines(l), (V{u"a", u"b"}));
    QRLToken::TokenToStrings(u",,", u',', &l, true);
    EXPECT_EQ(Lines(l), V{});

    l.Add(u"stale");
    // With no fourth argument the list is cleared first. Tokens are not trimmed, so " b" keeps its
    // space.
    QRLToken::TokenToStringsX(u";;a, b;;c", u";,", &l);
    EXPECT_EQ(Lines(l), (V{u"a", u" b", u"c"}));
    // False appends to what the list holds, so the three earlier tokens stay in front.
    QRLToken::TokenToStringsX(u";d;", u";", &l, false);
    EXPECT_EQ(Lines(l), (V{u"a", u" b", u"c", u"d"}));
    QRLToken::TokenToStringsX(u";;", u";", &l, false); // no empty token ever
    EXPECT_EQ(l.Count(), 4);
    QRLToken::TokenToStringsX(u"e", u";", &l, true);
    EXPECT_EQ(Lines(l), V{u"e"});
}

// Sets the locale to sk_SK around each test, because the expected texts depend on how tokens are
// sorted and compared.
class CompactTokenedStringTest : public ::testing::Test {
protected:
    LocaleGuard fLocale{"sk_SK"};
};

TEST_F(CompactTokenedStringTest, CountsInSortedOrder) {
    struct Case {
        String text, result;
    };
    // A token that occurs once carries no count. Tokens are not trimmed before comparison, so " a"
    // and "a" count separately, while empty ones are left out.
    const Case cases[] = {
        {u"b;a,b;b", u"a; b(3)"},
        {u"x,y,x", u"x(2); y"},
        {u"a; a", u" a; a"},
        {u"", u""},
        {u"  ", u""},
        {u";;,", u""},
        {u"c,,c;;", u"c(2)"},
        // the list's own comparison ignores case; the first spelling is kept
        {u"b;A;a", u"A(2); b"},
    };
    for (const Case& c : cases) EXPECT_EQ(QRLToken::CompactTokenedString(c.text), c.result) << ToUtf8(c.text);
}

// Every distinct token is counted without shifting those counted so far: a sorted list moved its tail per new
// token, and 100,000 distinct tokens took 25 s in the sanitizer build.
TEST_F(CompactTokenedStringTest, ManyDistinctTokensInLinearTime) {
    const auto started = ThreadCpuTime();
    String tokens;
    // 7919 shares no factor with 100,000, so the products modulo 100,000 give each number from 0
    // to 99,999 exactly once, in scattered order. The largest product, about 792 million, still
    // fits a 32-bit int.
    for (int i = 0; i < 100000; ++i) tokens += u"k" + IntToStr((i * 7919) % 100000) + u";";
    // Differ from the earlier k5 only by case at most, so the count for it becomes 3 under the
    // first spelling.
    tokens += u"K5,k5";
    const String compact = QRLToken::CompactTokenedString(tokens);
    EXPECT_EQ(compact.substr(0, 27), u"k0; k1; k10; k100; k1000; k");
    EXPECT_NE(compact.find(u"; k5(3); "), String::npos);
    // 100,000 distinct tokens are parted by 99,999 semicolons; the two extra spellings of k5 add
    // none.
    EXPECT_EQ(std::count(compact.begin(), compact.end(), u';'), 99999);
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(8));
}

} // namespace
