// XPath expressions whose size decides the work: long operator chains and paths are evaluated in loops,
// nesting deeper than cXPathMaxNesting is refused with a clear error, the same in every build.
#include <string>

#include "XPathTestSupport.h"

namespace {

String Repeat(const String& APiece, size_t ACount) {
    String s;
    s.reserve(APiece.size() * ACount);
    for (size_t i = 0; i < ACount; ++i) s += APiece;
    return s;
}

class XPathSizes : public XPathTest {};

} // namespace

TEST_F(XPathSizes, LongChainsEvaluateInLoops) {
    const size_t n = 19000;
    EXPECT_EQ(Num(u"1" + Repeat(u"+1", n - 1)), double(n));
    EXPECT_EQ(Num(u"100" + Repeat(u"-1", 99) + u"*2*3 div 6"), 1.0);
    EXPECT_EQ(Num(Repeat(u"-", n) + u"1"), n % 2 ? -1.0 : 1.0);
    // the other operators take the same loop
    const size_t m = 3000;
    EXPECT_EQ(Num(Repeat(u"-", m + 1) + u"1"), m % 2 ? 1.0 : -1.0);
    EXPECT_EQ(Num(u"2" + Repeat(u" * 1", m)), 2.0);
    EXPECT_TRUE(Bool(u"false()" + Repeat(u" or false()", m) + u" or true()"));
    EXPECT_FALSE(Bool(u"true()" + Repeat(u" and true()", m) + u" and false()"));
    EXPECT_TRUE(Bool(u"1" + Repeat(u" = 1", m)));
    EXPECT_EQ(Num(u"count(/root/a" + Repeat(u" | /root/a", m) + u" | //f)"), 2.0);
    // the operators keep their order and precedence
    EXPECT_EQ(Num(u"10 - 2 - 3 + 4 * 2 div 4 mod 3"), 7.0);
    EXPECT_TRUE(Bool(u"1 < 2 > 1 = 0"));
}

TEST_F(XPathSizes, LongPathsAndPredicateListsEvaluateInLoops) {
    const size_t n = 15000;
    // a path of n steps, each taking the parent and back
    EXPECT_EQ(Names(u"/root" + Repeat(u"/d/..", n) + u"/a"), u"a");
    EXPECT_EQ(Names(u"/root/*" + Repeat(u"[true()]", 3000) + u"[1]"), u"a");
    EXPECT_EQ(Names(u"(/root/child::*" + Repeat(u"/self::node()", 3000) + u")[last()]"), u"d");
}

TEST_F(XPathSizes, NestingDeeperThanTheLimitIsRefused) {
    const String refusal = u"EXPath_Invalid_Expression_Err: XPath expression nested too deeply (more than " +
                           IntToStr(cXPathMaxNesting) + u" levels).";
    for (const String& deep : {Repeat(u"(", 2000) + u"1" + Repeat(u")", 2000),
                               Repeat(u"not(", 2000) + u"1" + Repeat(u")", 2000),
                               u"/root/a[" + Repeat(u"count(", 1000) + u"." + Repeat(u")", 1000) + u"]",
                               u"1" + Repeat(u"[1]", 2000)}) {
        TXPathExpression x(nullptr);
        x.SetExpression(deep);
        x.SetContextNode(doc);
        EXPECT_EQ(ZideMessageOf<EXPath_Invalid_Expression_Err>([&] { x.Prepare(); }), refusal);
        EXPECT_FALSE(x.Evaluate());
    }
    // what a person writes is far from it
    EXPECT_EQ(Num(Repeat(u"(", 60) + u"1" + Repeat(u")", 60)), 1.0);
    EXPECT_TRUE(Bool(Repeat(u"not(", 60) + u"true()" + Repeat(u")", 60)));
}

TEST_F(XPathSizes, TheDepthCountsWhatTheEvaluationNests) {
    TXPathExpression x(nullptr);
    auto depth = [&](const String& AText) {
        x.SetExpression(AText);
        EXPECT_TRUE(x.Prepare()) << ToUtf8(AText);
        return XPathSyntaxDepth(x.SyntaxTree()->RootExpr());
    };
    const Integer one = depth(u"1");
    EXPECT_EQ(depth(u"1+1+1+1"), depth(u"1+1"));
    EXPECT_EQ(depth(u"----1"), depth(u"-1"));
    EXPECT_EQ(depth(u"/a/b/c/d"), depth(u"/a/b"));
    EXPECT_GT(depth(u"(1)"), one);
    EXPECT_EQ(depth(u"((1))") - depth(u"(1)"), depth(u"(1)") - one);
}
