#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "runtime/iQALStrings.h"
#include "system/QALPcre.h"
#include "system/iQRLRegEx.h"

namespace {
class MultiChoice : public ::testing::Test {
protected:
    void SetUp() override { InitializePCRE(); }
};
} // namespace

TEST_F(MultiChoice, ItemsOneByOne) {
    TQxRegEx re;
    String t = u"'x,y','z'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"x,y");
    EXPECT_EQ(t, u"'z'");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"z");
    EXPECT_EQ(t, u"");
    t = u"'it''s'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"it's");
    t = u"a,b , c";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"a");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"b ");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u" c");
    EXPECT_EQ(t, u"");
    // a leading blank is kept, so a quoted item behind it is not unquoted
    t = u" 'q'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u" 'q'");
    // no item: nothing taken
    t = u"'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"");
    EXPECT_EQ(t, u"'");
}

TEST_F(MultiChoice, Compacted) {
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"b,a,'b','x,y',b"), u"a; b(3); x,y");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u""), u"");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"   "), u"");
    // texts that the item pattern cannot start on end the loop
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"'"), u"'");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"a,'"), u"a"); // only quotes and commas left: done
    for (const char16_t* odd : {u"'abc", u",,,", u"'a''", u"''''", u"a,'b,c", u"\xD800,'\xDC00'"}) {
        try {
            QALToken::CompactTokenedMultiChoiceString(odd);
        } catch (const EQxRegex&) {
        }
    }
}

TEST_F(MultiChoice, ItemPatternMatchesAsTheNestedFormAndStaysLinear) {
    // the nested form of the quoted item, which backtracks exponentially on an unclosed quote
    const String nested = u"\\s*((?:[^'][^,']*|'(?:[^']*(?:'')?[^']*)*'))\\s*,?";
    const Char alphabet[] = {u'a', u'b', u',', u'\'', u' '};
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        String text;
        const int n = static_cast<int>(rng() % 11);
        for (int k = 0; k < n; ++k) text += alphabet[rng() % 5];
        TQxRegEx a, b;
        a.SetRegEx(nested);
        b.SetRegEx(QALToken::MultiChoiceItemPattern());
        a.SetSubject(text);
        b.SetSubject(text);
        const bool fa = a.Match(), fb = b.Match();
        ASSERT_EQ(fa, fb) << ToUtf8(text);
        if (!fa) continue;
        EXPECT_EQ(a.MatchedOffset(), b.MatchedOffset()) << ToUtf8(text);
        EXPECT_EQ(a.MatchedExpression(), b.MatchedExpression()) << ToUtf8(text);
        EXPECT_EQ(a.GetSubExpressions(1), b.GetSubExpressions(1)) << ToUtf8(text);
    }
    // an unclosed quote of any length is read without running into the match limit
    String t = u"'" + String(5000, u'x') + u"''y";
    TQxRegEx re;
    EXPECT_FALSE(QALToken::GetTokenFromMultiChoiceText(t, re).empty());
    EXPECT_NO_THROW(QALToken::CompactTokenedMultiChoiceString(u"'" + String(30, u'a') + u", b"));
}

TEST_F(MultiChoice, CompactedStopsAtARestWithoutAnItemAtItsStart) {
    // the unclosed quote has no item at its start; an item found further in must not be counted in its place
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"x,'y"), u"'y; x");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"'abc"), u"'abc");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"a,'b,c"), u"'b,c; a");
}

TEST_F(MultiChoice, CompactingALongTextTakesTimeInProportionToItsLength) {
    // every item cut off a copy of the rest made 200,000 characters take minutes
    String text;
    for (int i = 0; i < 30000; ++i) text += u"item" + QRLString::IntToStr(i % 50) + u",";
    text += u"'it''s'";
    const auto start = std::chrono::steady_clock::now();
    const String compact = QALToken::CompactTokenedMultiChoiceString(text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(compact.find(u"item0(600); item1(600); "), String::npos) << ToUtf8(compact.substr(0, 80));
    EXPECT_NE(compact.find(u"it's"), String::npos);
}
