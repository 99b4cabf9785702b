// XPath expressions whose size decides the work: long operator chains, paths and predicate lists are
// evaluated in loops, nesting deeper than cXPathMaxNesting levels of the text is refused with a clear error,
// the same in every build.
#include <functional>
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
    // predicates after a filter expression: one level of the text, taken in a loop however many there are
    EXPECT_EQ(Names(u"(/root/*)" + Repeat(u"[true()]", n) + u"[2]"), u"b");
    EXPECT_EQ(Names(u"(/root/a)" + Repeat(u"[1]", n)), u"a");
}

TEST_F(XPathSizes, NestingDeeperThanTheLimitIsRefused) {
    const size_t n = cXPathMaxNesting;
    const String refusal = u"EXPath_Invalid_Expression_Err: XPath expression nested too deeply (more than " +
                           IntToStr(cXPathMaxNesting) + u" levels).";
    for (const String& deep : {Repeat(u"(", n + 1) + u"1" + Repeat(u")", n + 1),
                               Repeat(u"not(", n + 1) + u"1" + Repeat(u")", n + 1),
                               u"/root/a[" + Repeat(u"count(", n) + u"." + Repeat(u")", n) + u"]",
                               u"/root/a[" + Repeat(u"self::*[", n) + u"1" + Repeat(u"]", n + 1),
                               Repeat(u"(", 20 * n) + u"1" + Repeat(u")", 20 * n)}) {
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

// The limit names levels of the text: brackets, calls and predicates each count one, whatever the syntax
// tree makes of them. Each kind of nesting evaluates at the limit and is refused one level past it.
TEST_F(XPathSizes, NestingIsCountedInLevelsOfTheText) {
    const size_t n = cXPathMaxNesting;
    const String refusal = u"EXPath_Invalid_Expression_Err: XPath expression nested too deeply (more than " +
                           IntToStr(cXPathMaxNesting) + u" levels).";
    struct TCase {
        const char* Name;
        std::function<String(size_t)> Text; // nested k levels deep
        std::function<String(size_t)> Value;
    };
    const TCase cases[] = {
        {"brackets", [](size_t k) { return Repeat(u"(", k) + u"1" + Repeat(u")", k); },
         [](size_t) { return String(u"1"); }},
        {"calls", [](size_t k) { return Repeat(u"not(", k) + u"true()" + Repeat(u")", k); },
         [](size_t k) { return String(k % 2 ? u"false" : u"true"); }},
        {"arguments after others", [](size_t k) { return Repeat(u"concat('a', ", k) + u"'b'" + Repeat(u")", k); },
         [](size_t k) { return Repeat(u"a", k) + u"b"; }},
        {"predicates", [](size_t k) { return u"/root/a[" + Repeat(u"self::*[", k - 1) + u"1" + Repeat(u"]", k); },
         [](size_t) { return String(u"10.0"); }},
        {"operands", [](size_t k) { return Repeat(u"1 + (", k) + u"1" + Repeat(u")", k); },
         [](size_t k) { return IntToStr(static_cast<Integer>(k) + 1); }},
        {"a bit of everything",
         [](size_t k) {
             String s;
             for (size_t i = 0; i < k; ++i)
                 s += i % 4 == 0 ? u"-(" : i % 4 == 1 ? u"string(" : i % 4 == 2 ? u"(/root/a)[" : u"1 + (";
             s += u"0";
             for (size_t i = k; i-- > 0;) s += i % 4 == 2 ? u"]" : u")";
             return s;
         },
         [](size_t) { return String(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXPathExpression x(nullptr);
        x.SetExpression(c.Text(n));
        x.SetContextNode(doc);
        ASSERT_TRUE(x.Prepare());
        EXPECT_EQ(XPathNestingLevels(x.SyntaxTree()->RootExpr()), static_cast<Integer>(n));
        if (c.Value(n).empty())
            EXPECT_TRUE(x.Evaluate());
        else
            EXPECT_EQ(ToUtf8(Str(c.Text(n))), ToUtf8(c.Value(n)));
        x.SetExpression(c.Text(n + 1));
        EXPECT_EQ(ZideMessageOf<EXPath_Invalid_Expression_Err>([&] { x.Prepare(); }), refusal);
    }
    // the nesting that the old count took for a thousand levels
    EXPECT_TRUE(Bool(Repeat(u"not(", 76) + u"true()" + Repeat(u")", 76)));
    EXPECT_EQ(Num(Repeat(u"(", 83) + u"1" + Repeat(u")", 83)), 1.0);
    EXPECT_EQ(Names(u"/root/a" + Repeat(u"[self::*", 76) + Repeat(u"]", 76)), u"a");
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
    EXPECT_EQ(depth(u"(/a)[1][2][3][4]"), depth(u"(/a)[1]"));
    EXPECT_GT(depth(u"(1)"), one);
    EXPECT_EQ(depth(u"((1))") - depth(u"(1)"), depth(u"(1)") - one);
}
