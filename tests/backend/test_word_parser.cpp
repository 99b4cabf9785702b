// The word parser: points, escapes and phrases of a search text.
#include <gtest/gtest.h>

#include <vector>

#include "backend/uWordParser.h"

namespace {

struct TWalked {
    String Token;
    String Text;
    bool operator==(const TWalked&) const = default;
};

void AddFullTextWords(TQxWordParser& P) {
    for (const char16_t* w : {u"AND", u"OR", u"NOT"}) P.AddDelimWord(w, true);
    P.AddDelimWord(u"(", false);
    P.AddDelimWord(u")", false);
    for (const char16_t* w : {u"&&", u"||", u"|", u"-", u"+"}) P.AddDelimWord(w, true);
    P.AddDelimWord(u" ", false);
}

std::vector<TWalked> Walk(const String& AText, Char AEscape = 0, Char APhrase = 0) {
    TQxWordParser p;
    AddFullTextWords(p);
    p.EscapeChar = AEscape;
    p.PhraseChar = APhrase;
    p.Parse(AText);
    std::vector<TWalked> result;
    for (p.First(); !p.Eof(); p.Next()) result.push_back({p.Token(), p.TokenText()});
    return result;
}

TEST(WordParser, WalksPointsOfTheText) {
    struct TCase {
        String Text;
        Char Escape;
        Char Phrase;
        std::vector<TWalked> Expected;
    };
    const std::vector<TCase> cases = {
        {u"", 0, 0, {{u"", u""}}},
        {u"a||b", 0, 0, {{u"", u"a||b"}}},
        {u"a || b", 0, 0, {{u"", u"a"}, {u" ", u""}, {u"||", u""}, {u" ", u"b"}}},
        {u"\\(x", u'\\', 0, {{u"", u"(x"}}},
        {u"a \"b c\" d", 0, u'"', {{u"", u"a"}, {u" ", u"b c"}, {u" ", u"d"}}},
        {u"(a)", 0, 0, {{u"(", u"a"}, {u")", u""}}},
        {u"ANDROID AND x", 0, 0, {{u"", u"ANDROID"}, {u" ", u""}, {u"AND", u""}, {u" ", u"x"}}},
        {u"a-b", 0, 0, {{u"", u"a-b"}}},
        {u"a -b", 0, 0, {{u"", u"a"}, {u" ", u""}, {u"-", u"b"}}},
        {u"\\-a", u'\\', 0, {{u"", u"-a"}}},
        // a phrase never closed drops the text from where it opens
        {u"a \"b c", 0, u'"', {{u"", u"a"}}},
        // an escaped phrase character is a plain character of the word
        {u"a\\\"b", u'\\', u'"', {{u"", u"a\"b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.Text, c.Escape, c.Phrase), c.Expected) << "text: " << c.Text.size();
}

TEST(WordParser, KeepsEveryCharacterTheUserTyped) {
    // U+02D9 (dot above) is an ordinary character of a word, also next to dropped escape characters
    const String dot(1, char16_t(0x02D9));
    EXPECT_EQ(Walk(u"a" + dot + u"b"), (std::vector<TWalked>{{u"", u"a" + dot + u"b"}}));
    EXPECT_EQ(Walk(dot + u"\\-" + dot, u'\\'), (std::vector<TWalked>{{u"", dot + u"-" + dot}}));
    EXPECT_EQ(Walk(u"\"" + dot + u" x\"", 0, u'"'), (std::vector<TWalked>{{u"", dot + u" x"}}));
}

// Long texts of blanks, inside a phrase or not, are cut in one walk: removing the points one by one took
// minutes for a pasted text of some hundred thousand characters.
TEST(WordParser, LongTextsOfBlanksAreCutInOneWalk) {
    const String blanks(100000, u' ');
    const std::vector<TWalked> phrase = Walk(u"a \"" + blanks + u"\" b", 0, u'"');
    ASSERT_EQ(phrase.size(), 3u);
    EXPECT_EQ(phrase[1], (TWalked{u" ", blanks}));
    EXPECT_EQ(phrase[2], (TWalked{u" ", u"b"}));
    TQxWordParser p;
    p.AddDelimWord(u" ", false);
    p.AddDelimWord(u"  ", false);
    p.Parse(blanks);
    Integer points = 0;
    for (p.First(); !p.Eof(); p.Next()) {
        EXPECT_EQ(p.Token(), u"  ");
        ++points;
    }
    EXPECT_EQ(points, 50000);
}

TEST(WordParser, NavigationAndWordList) {
    TQxWordParser p;
    p.AddDelimWord(u"AND", true);
    p.AddDelimWord(u"and", true); // already there, ignoring case
    p.AddDelimWord(u" ", false);
    p.Parse(u"x AND y");
    EXPECT_FALSE(p.Bof());
    EXPECT_EQ(p.TokenPos(), 1);
    p.Last();
    EXPECT_TRUE(p.Eof());
    EXPECT_EQ(p.TokenPos(), 8);
    EXPECT_EQ(p.Token(), u"");
    p.Previous();
    EXPECT_EQ(p.Token(), u" ");
    EXPECT_EQ(p.TokenText(), u"y");
    p.Previous();
    EXPECT_EQ(p.Token(), u"AND");
    EXPECT_EQ(p.TokenPos(), 3);
    p.First();
    p.Previous();
    EXPECT_TRUE(p.Bof());
    EXPECT_EQ(p.Token(), u"");
    EXPECT_EQ(p.TokenText(), u"");
    p.Previous(); // stays before the first point
    EXPECT_TRUE(p.Bof());
    p.ClearDelimWords();
    p.Parse(u"x AND y");
    p.First();
    EXPECT_EQ(p.TokenText(), u"x AND y");
}

TEST(WordParser, DeletingAPointOutsideTheListIsAnAssertion) {
    TQxDelimPointList l;
    l.AddValue({1, -1});
    EXPECT_THROW(l.DeleteAndFree(1), Exception);
    EXPECT_THROW(l.DeleteAndFree(-1), Exception);
    l.DeleteAndFree(0);
    EXPECT_EQ(l.Count(), 0);
}

} // namespace
