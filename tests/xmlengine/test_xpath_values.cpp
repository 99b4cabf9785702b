// XPath values: conversions, node-sets (order, merge, namespace copies) and the tokenizer.
#include <clocale>
#include <limits>

#include "XPathTestSupport.h"
#include "platform/rtl/FormatSettings.h"
#include "xmlengine/uRtlZideXPathTokenizer.h"

namespace {

// NaN compares unequal even to itself, so a test that expects it as a result has to ask
// std::isnan; EXPECT_EQ against this constant would fail for a correct result too.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The text carries at most fifteen significant digits, with trailing zeros dropped and no sign on
// a zero. The form is chosen after rounding: 999999999999999.5 becomes 1E15, while
// 99999999999999.95 rounds to 1e14 and is still written in full. On the small side 0.0001 stays
// plain and 0.00001 becomes 1E-5. The double nearest to 9.999999999999995 lies slightly below it,
// at about 9.9999999999999947, so that row rounds down.
TEST(XPathNumberText, NumberToString) {
    struct Case {
        double v;
        const char16_t* text;
    } cases[] = {
        {NaN, u"NaN"},
        {INFINITY, u"Infinity"},
        {-INFINITY, u"-Infinity"},
        {0.0, u"0"},
        {-0.0, u"0"},
        {2, u"2"},
        {-2.5, u"-2.5"},
        {1.0 / 3, u"0.333333333333333"},
        {0.1 + 0.2, u"0.3"},
        {0.0001, u"0.0001"},
        {0.00001, u"1E-5"},
        {123456789012345.0, u"123456789012345"},
        {1e15, u"1E15"},
        {1.5e20, u"1.5E20"},
        {-1.25e-7, u"-1.25E-7"},
        {1234.5, u"1234.5"},
        {0.05, u"0.05"},
        // an exact half at the sixteenth digit rounds up, not to even
        {1234567890123.125, u"1234567890123.13"},
        {-123456789012.3125, u"-123456789012.313"},
        {999999999999999.5, u"1E15"},
        {99999999999999.95, u"100000000000000"},
        {9.999999999999995, u"9.99999999999999"},
        {1.7976931348623157e308, u"1.79769313486232E308"},
    };
    // The streamed value names the failing row, since the loop runs all rows from this one line.
    for (const Case& c : cases) EXPECT_EQ(XPathNumberToString(c.v), c.text) << c.v;
}

TEST(XPathNumberText, SeparatorIgnoresTheLocale) {
    // Results of XPath must not depend on the machine: a comma locale still gives a point.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer into storage that a later setlocale call may overwrite, so the
    // name is copied before the locale is changed.
    std::string saved = old ? old : "C";
    // Which locales are installed differs between machines. The second name is tried only when the
    // first fails, and with neither present the comma-locale checks are skipped rather than
    // failed.
    if (std::setlocale(LC_NUMERIC, "sk_SK.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(XPathNumberToString(-2.5), u"-2.5");
        EXPECT_EQ(XPathStringToNumber(u"2.5"), 2.5);
    }
    // The locale belongs to the whole process, so it is put back before other tests run. The
    // checks above are EXPECT and not ASSERT, which would return early and leave the comma locale
    // behind.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(XPathNumberToString(0.75), u"0.75");
    // nor do the process-wide format settings (Slovak ones write a comma): what string() writes, number()
    // must read back
    const Char separator = FormatSettings.DecimalSeparator;
    // FormatSettings is a global that other code reads as well; the old separator is kept in a
    // local and written back at the end of the test.
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(XPathNumberToString(-2.5), u"-2.5");
    EXPECT_EQ(XPathNumberToString(1.25e-7), u"1.25E-7");
    EXPECT_EQ(XPathStringToNumber(XPathNumberToString(2.5)), 2.5);
    FormatSettings.DecimalSeparator = separator;
}

// The accepted form is narrow: surrounding white space, an optional minus directly before the
// number, digits, and a point only if digits follow it. Thus ".5" is 0.5 but "5." is NaN, and a
// plus sign, an exponent or inner white space makes the whole text NaN. There is no partial
// result: "12abc" does not give 12.
TEST(XPathNumberText, StringToNumber) {
    struct Case {
        const char16_t* text;
        double v;
    } cases[] = {
        {u"", NaN},      {u"   ", NaN},    {u" 42 ", 42},    {u"-1.5", -1.5}, {u".5", 0.5},
        {u"5.", NaN},    {u"1.2.3", NaN},  {u"+1", NaN},     {u"1 2", NaN},   {u"1e3", NaN},
        {u"- 1", NaN},   {u"--1", NaN},    {u"\t-7\n", -7},  {u"abc", NaN},   {u"0.125", 0.125},
        {u".", NaN},     {u"12abc", NaN},  {u"007", 7},
    };
    for (const Case& c : cases) {
        const double got = XPathStringToNumber(c.text);
        // The NaN rows need their own branch, because EXPECT_EQ between two NaNs fails.
        if (std::isnan(c.v))
            EXPECT_TRUE(std::isnan(got)) << ToUtf8(c.text);
        else
            EXPECT_EQ(got, c.v) << ToUtf8(c.text);
    }
    // A lone minus sign is negative zero.
    const double z = XPathStringToNumber(u" - ");
    // This comparison alone proves little, as 0.0 == -0.0 holds; the signbit check below tells the
    // two zeros apart.
    EXPECT_EQ(z, 0.0);
    EXPECT_TRUE(std::signbit(z));
}

// The comparisons are exact on purpose. 12345678901234567890 is above 2^53 and has no exact
// double, so the parser must arrive at the same nearest value as the compiler does for the
// literal; an error in the last bit fails the test.
TEST(XPathNumberText, StringToNumberIsDoublePrecision) {
    // Long digit strings are read correctly rounded, not through single-precision powers of ten.
    EXPECT_EQ(XPathStringToNumber(u"12345678901234567890"), 12345678901234567890.0);
    EXPECT_EQ(XPathStringToNumber(u"0.1"), 0.1);
    EXPECT_EQ(XPathStringToNumber(u"123456.789012"), 123456.789012);
    EXPECT_EQ(XPathStringToNumber(u"-98765432109.5"), -98765432109.5);
    // beyond the range of doubles: an infinity for too many digits, zero for a fraction too small
    const String zeros(400, u'0');
    // 2 followed by 308 zeros is 2e308, just above the largest double of about 1.797e308. The last
    // line of this test has the same number of digits but the value 1e308, which fits, so the
    // digit count alone cannot decide for infinity.
    EXPECT_EQ(XPathStringToNumber(u"2" + String(308, u'0')), INFINITY);
    EXPECT_EQ(XPathStringToNumber(u" -1" + zeros + u".5 "), -INFINITY);
    // Leading zeros add nothing to the magnitude: 403 of them come first, and the infinity is due
    // to the 1 followed by 400 zeros.
    EXPECT_EQ(XPathStringToNumber(u"000" + zeros + u"1" + zeros), INFINITY);
    EXPECT_EQ(XPathStringToNumber(u"0." + zeros + u"1"), 0.0);
    // Hundreds of integer digits that are all zero must stay zero and not be taken for an
    // overflow.
    EXPECT_EQ(XPathStringToNumber(u"00" + zeros + u".0"), 0.0);
    EXPECT_EQ(XPathStringToNumber(u"1" + String(308, u'0')), 1e308);
}

// The rules of XPath 1.0: a number is true unless it is zero of either sign or NaN, and a string
// is true if it is not empty. The string "false" is therefore true, and an empty string converts
// to NaN, not to 0.
TEST(XPathScalars, ConversionsAndCoercions) {
    TDomXPathNumberResult zero(0.0), negZero(-0.0), nan(NaN), two(2);
    EXPECT_FALSE(zero.AsBoolean());
    EXPECT_FALSE(negZero.AsBoolean());
    EXPECT_FALSE(nan.AsBoolean());
    EXPECT_TRUE(two.AsBoolean());
    TDomXPathStringResult f(u"false"), empty(u"");
    EXPECT_TRUE(f.AsBoolean());
    EXPECT_FALSE(empty.AsBoolean());
    EXPECT_TRUE(std::isnan(empty.AsNumber()));
    TDomXPathBooleanResult t(true);
    EXPECT_EQ(t.AsNumber(), 1.0);
    EXPECT_EQ(t.AsWideString(), u"true");
    // A scalar answers the node-set questions as an empty forward set would, so a caller may ask
    // for Length or Item without checking the result type first.
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(t.Item(0), nullptr);
    EXPECT_EQ(t.AxisType(), XPATH_FORWARD_AXIS);

    // A result of the wanted type comes back itself; any other is replaced (and freed).
    TDomXPathCustomResult* s = new TDomXPathStringResult(u" 7 ");
    // The conversion takes over its argument: s is freed here and must not be used again, only n.
    // The chain below passes ownership on in the same way, from n to str to bo, which leaves a
    // single delete at the end.
    TDomXPathCustomResult* n = XPathResultToNumberResult(s);
    EXPECT_EQ(n->ResultType(), XPATH_NUMBER_TYPE);
    EXPECT_EQ(n->AsNumber(), 7);
    // A number is already of the wanted type, so the same pointer comes back and nothing is freed;
    // n stays valid for the next step.
    EXPECT_EQ(XPathResultToNumberResult(n), n);
    TDomXPathCustomResult* str = XPathResultToStringResult(n);
    EXPECT_EQ(str->AsWideString(), u"7");
    TDomXPathCustomResult* bo = XPathResultToBooleanResult(str);
    EXPECT_TRUE(bo->AsBoolean());
    delete bo;
    // A null argument raises instead of being treated as an empty value.
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([] { XPathResultToBooleanResult(nullptr); }),
              u"ENot_Supported_Err: Not supported error.");
    EXPECT_THROW(XPathResultToNumberResult(nullptr), ENot_Supported_Err);
    EXPECT_THROW(XPathResultToStringResult(nullptr), ENot_Supported_Err);
}

using XPathNodeSetTest = XPathTest;

// Item gives null for an index outside the set, including -1, whereas Delete raises for one. An
// empty set is false, has an empty string value and therefore converts to NaN.
TEST_F(XPathNodeSetTest, EmptySetAndFirstNodeInDocumentOrder) {
    TDomXPathNodeSetResult s;
    EXPECT_FALSE(s.AsBoolean());
    EXPECT_EQ(s.AsWideString(), u"");
    EXPECT_TRUE(std::isnan(s.AsNumber()));
    EXPECT_EQ(s.Item(0), nullptr);
    EXPECT_EQ(s.Item(-1), nullptr);
    // A reverse set [b, a]: the string value is the one of a, the first in document order.
    s.SetAxisType(XPATH_REVERSE_AXIS);
    s.Add(b);
    s.Add(a);
    EXPECT_EQ(s.AsWideString(), u"10.0");
    EXPECT_EQ(s.AsNumber(), 10.0);
    // The type is set again so that the next check does not depend on the direction in which
    // reading the string value left the set.
    s.SetAxisType(XPATH_REVERSE_AXIS);
    EXPECT_EQ(s.Item(0), b);
    // Changing the axis type turns the stored order round: [b, a] becomes [a, b], and the next
    // change turns it back. Code that keeps an index across such a change would point to another
    // node.
    s.SetAxisType(XPATH_FORWARD_AXIS);
    EXPECT_EQ(s.Item(0), a);
    s.SetAxisType(XPATH_REVERSE_AXIS);
    EXPECT_EQ(s.Item(0), b);
    // With two nodes, index 2 is the first one past the end. The failed Delete must leave the set
    // as it was, which the length check confirms.
    EXPECT_THROW(s.Delete(2), EArgumentOutOfRangeException);
    EXPECT_EQ(s.Length(), 2);
}

// The set owns a copy of a namespace node for every time it is added. Adding the same node twice
// gives two separate copies with the same owner element, URI and prefix, and the caller keeps
// ownership of the node it passed in, here through the guard.
TEST_F(XPathNodeSetTest, NamespaceNodesAreCopied) {
    TDomXPathNamespace* original = TDomXPathNamespace::Create(nullptr, root, u"urn:p", u"p");
    std::unique_ptr<TDomXPathNamespace> guard(original);
    auto s = std::make_unique<TDomXPathNodeSetResult>();
    s->Add(original);
    s->Insert(0, original);
    ASSERT_EQ(s->Length(), 2);
    for (Integer k = 0; k < 2; ++k) {
        TDomNode* copy = s->Item(k);
        EXPECT_NE(copy, original);
        EXPECT_EQ(static_cast<TDomXPathNamespace*>(copy)->OwnerElement(), root);
        EXPECT_EQ(copy->NamespaceURI(), u"urn:p");
        EXPECT_EQ(copy->Prefix(), u"p");
        EXPECT_EQ(copy->Owner(), s.get());
    }
    // The owned object count follows the copies: 2 after both additions, 1 after Delete and 0
    // after Clear. Removing an entry therefore has to free its copy as well as shorten the list.
    EXPECT_EQ(s->OwnedObjectCount(), 2);
    s->Delete(0);
    EXPECT_EQ(s->OwnedObjectCount(), 1);
    s->Clear();
    EXPECT_EQ(s->OwnedObjectCount(), 0);
    EXPECT_EQ(original->NamespaceURI(), u"urn:p"); // the added node itself lives on
    s->Add(original);
    s.reset(); // the set frees its copy (the sanitizer sees a leak otherwise)
}

// Merge takes the nodes of its argument into the receiving set. Both sets are expected in the
// order of their axis type, and the union is in document order without repeats, except that
// attributes of one element may stand in either order.
TEST_F(XPathNodeSetTest, MergeKeepsOrderAndDropsDuplicates) {
    auto names = [](const TDomXPathNodeSetResult& s) {
        String r;
        for (TDomNode* n : s.Nodes()) r += (r.empty() ? u"" : u",") + n->NodeName();
        return r;
    };
    {
        TDomXPathNodeSetResult x, y;
        x.Add(a);
        x.Add(c);
        y.Add(b);
        y.Add(c);
        y.Add(d);
        // [a, c] with [b, c, d]: b goes between a and c, the shared c is kept once, and d follows
        // at the end.
        x.Merge(&y);
        EXPECT_EQ(names(x), u"a,b,p:c,d");
        // Merging a set with itself must neither change it nor loop while it reads from the list
        // it is changing.
        x.Merge(&x);
        EXPECT_EQ(names(x), u"a,b,p:c,d");
        EXPECT_EQ(names(y), u"b,p:c,d");
    }
    {
        // A reverse argument is turned round first.
        TDomXPathNodeSetResult x, y;
        x.Add(b);
        y.SetAxisType(XPATH_REVERSE_AXIS);
        y.Add(d);
        y.Add(a);
        x.Merge(&y);
        EXPECT_EQ(names(x), u"a,b,d");
        // Turning the argument round is a lasting side effect: y went in as [d, a] and is left as
        // a forward set.
        EXPECT_EQ(y.AxisType(), XPATH_FORWARD_AXIS);
    }
    {
        // Attributes of one element have no order among themselves: [a@id] with [a@x, a@id] keeps id once.
        TDomNode* id = a->GetAttributeNodeNS(u"", u"id");
        TDomNode* x_ = a->GetAttributeNodeNS(u"", u"x");
        TDomXPathNodeSetResult x, y;
        x.Add(id);
        y.Add(x_);
        y.Add(id);
        // The two lists meet at id and x, which are neither equal nor ordered, so comparing only
        // the heads would miss that id comes later in y. The result is [id, x], with the
        // receiver's own attribute first.
        x.Merge(&y);
        EXPECT_EQ(x.Length(), 2);
        EXPECT_EQ(x.Item(0), id);
        EXPECT_EQ(x.Item(1), x_);
    }
    {
        // [id, b] with [x, d]: the held-back attribute is placed before the later element.
        TDomNode* id = a->GetAttributeNodeNS(u"", u"id");
        TDomNode* x_ = a->GetAttributeNodeNS(u"", u"x");
        TDomXPathNodeSetResult x, y;
        x.Add(id);
        x.Add(b);
        y.Add(x_);
        y.Add(d);
        x.Merge(&y);
        EXPECT_EQ(names(x), u"id,x,b,d");
    }
    {
        // Nodes of another document follow.
        TDomDocumentXPath* other = TDomDocumentXPath::Create(impl);
        TDomElement* foreign = TDomElement::CreateNS(other, u"", u"z");
        other->AppendChild(foreign);
        TDomXPathNodeSetResult x, y;
        x.Add(a);
        y.Add(foreign);
        x.Merge(&y);
        EXPECT_EQ(names(x), u"a,z");
    }
}

TEST_F(XPathNodeSetTest, SortAndSubtree) {
    TDomXPathNodeSetResult s;
    s.Add(f);
    s.Add(root);
    s.Add(a);
    s.Add(e);
    // Add appends without sorting, so the set holds [f, root, a, e] until Sort brings it into
    // document order.
    s.Sort();
    EXPECT_EQ(s.Item(0), root);
    EXPECT_EQ(s.Item(1), a);
    EXPECT_EQ(s.Item(2), e);
    EXPECT_EQ(s.Item(3), f);
    s.SetAxisType(XPATH_REVERSE_AXIS);
    s.Add(doc);
    // For a reverse set Sort runs the other way: the document, first of all nodes in document
    // order, ends up last at index 4.
    s.Sort();
    EXPECT_EQ(s.Item(0), f);
    EXPECT_EQ(s.Item(4), doc);

    // The subtree of d, entity reference not entered; a reverse set receives it reversed.
    TDomXPathNodeSetResult fw, rv;
    rv.SetAxisType(XPATH_REVERSE_AXIS);
    fw.AddSubtree(d);
    rv.AddSubtree(d);
    // A null node adds nothing; the length of 7 checked next comes from d alone.
    fw.AddSubtree(nullptr);
    ASSERT_EQ(fw.Length(), 7);
    EXPECT_EQ(fw.Item(0), d);
    EXPECT_EQ(fw.Item(5), ent);
    EXPECT_EQ(fw.Item(6), f);
    ASSERT_EQ(rv.Length(), 7);
    EXPECT_EQ(rv.Item(0), f);
    EXPECT_EQ(rv.Item(6), d);
}

TEST_F(XPathNodeSetTest, AssignFromSetAndComponent) {
    TDomXPathNodeSetResult src, dst;
    src.SetAxisType(XPATH_REVERSE_AXIS);
    src.Add(b);
    src.Add(a);
    dst.Add(root);
    // Assign replaces the content instead of adding to it: root is gone afterwards, and both the
    // order and the axis type come from the source.
    dst.Assign(&src);
    EXPECT_EQ(dst.AxisType(), XPATH_REVERSE_AXIS);
    ASSERT_EQ(dst.Length(), 2);
    EXPECT_EQ(dst.Item(0), b);
    auto x = Run(u"/root/*");
    // The source may also be the object that Run returns for an expression. The reverse type left
    // by the earlier Assign must not survive; the four children arrive as a forward set.
    dst.Assign(x.get());
    EXPECT_EQ(dst.Length(), 4);
    EXPECT_EQ(dst.AxisType(), XPATH_FORWARD_AXIS);
    // A boolean result has no nodes to copy, so Assign raises a conversion error rather than
    // emptying the set.
    TDomXPathBooleanResult other(true);
    EXPECT_THROW(dst.Assign(&other), EConvertError);
}

// ---- tokenizer ----

String Tokens(const String& text) {
    // The token type is used directly as the index, so this list must keep the order of
    // TDomXPathTokenType; a value inserted in the enumeration shifts all names after it.
    static const char16_t* names[] = {
        u"(",    u")",   u"[",     u"]",     u".",      u"..",     u"@",      u",",      u"::",  u"name",
        u"comment", u"text", u"pi", u"node", u"and",    u"or",     u"mod",    u"div",    u"mul", u"/",
        u"|",    u"+",   u"-",     u"=",     u"!=",     u"<",      u"<=",     u">",      u">=",  u"fn",
        u"ancestor", u"ancestor-or-self", u"attribute", u"child", u"descendant", u"descendant-or-self",
        u"following", u"following-sibling", u"namespace", u"parent", u"preceding", u"preceding-sibling", u"self",
        u"lit",  u"num", u"var",   u"end",   u"invalid"};
    TDomXPathTokenizer t(text, u"1.0");
    String out;
    // The bound ends the loop even if the tokenizer never reports the end of the text.
    for (int guard = 0; guard < 50; ++guard) {
        TDomXPathTokenType s;
        String v;
        Integer p;
        t.Read(s, v, p);
        if (!out.empty()) out += u" ";
        out += names[s];
        // An empty value is not printed, which is why the literal '' appears as a bare lit.
        if (!v.empty()) out += u"'" + v + u"'";
        if (s == XPATH_END_OF_TEXT_TOKEN) break;
    }
    return out;
}

// Many tokens depend on their neighbours. After an operand a star is mul and a name must be an
// operator, so "a foo" is invalid; elsewhere the star is a name test. "div div div" thus reads as
// name, operator, name. A following "(" makes a name a function or node type, and a following "::"
// makes it an axis. Bad input yields an invalid token, and reading goes on behind it.
TEST(XPathTokenizer, TokensOfExpressions) {
    struct Case {
        const char16_t* text;
        const char16_t* tokens;
    } cases[] = {
        {u"//a", u"/ descendant-or-self :: node ( ) / name'a' end"},
        {u"/ /", u"/ / end"},
        {u"a*b", u"name'a' mul name'b' end"},
        {u"*", u"name'*' end"},
        {u"/*", u"/ name'*' end"},
        {u"(*)", u"( name'*' ) end"},
        {u"[*]", u"[ name'*' ] end"},
        {u"@*", u"@ name'*' end"},
        {u"f(a,*)", u"fn'f' ( name'a' , name'*' ) end"},
        {u"1+*", u"num'1' + name'*' end"},
        {u"child::*", u"child :: name'*' end"},
        {u"div div div", u"name'div' div name'div' end"},
        {u"a and b", u"name'a' and name'b' end"},
        {u"and", u"name'and' end"},
        {u"a foo", u"name'a' invalid'foo' end"},
        {u"child::x", u"child :: name'x' end"},
        {u"child", u"name'child' end"},
        {u"foo::x", u"invalid :: name'x' end"},
        {u"text()", u"text ( ) end"},
        {u"text", u"name'text' end"},
        {u"concat(", u"fn'concat' ( end"},
        {u"p:f(", u"fn'p:f' ( end"},
        {u"p:*", u"name'p:*' end"},
        {u"p:", u"invalid'p:' end"},
        {u"p:1", u"invalid'p:1' end"},
        {u"1.5.3", u"num'1.5' num'.3' end"},
        {u"12.", u"num'12.' end"},
        {u"'abc", u"invalid'abc' end"},
        {u"''", u"lit end"},
        {u"\"x'y\"", u"lit'x'y' end"},
        {u"$ x", u"invalid' ' name'x' end"},
        {u"$p:v", u"var'p:v' end"},
        {u"$v::x", u"var'v' :: name'x' end"},
        {u"$p:*", u"invalid'p:*' name'*' end"},
        {u"a!=b<=c>=d<e>f", u"name'a' != name'b' <= name'c' >= name'd' < name'e' > name'f' end"},
        {u"!a", u"invalid'!' name'a' end"},
        {u"a:b:c", u"name'a:b' invalid':' name'c' end"},
        {u"..|.", u".. | . end"},
        {u"#", u"invalid'#' end"},
        {u"", u"end"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << ToUtf8(c.text);
}

TEST(XPathTokenizer, LookAheadResetPositionsAndVersion) {
    TDomXPathTokenizer t(u" ab + 12 ", u"1.0");
    // Looking ahead consumes nothing: after two questions the first Read still returns ab.
    EXPECT_TRUE(t.IsFollowing(XPATH_NAME_TEST_TOKEN));
    EXPECT_FALSE(t.IsFollowing(XPATH_NUMBER_TOKEN));
    TDomXPathTokenType s;
    String v;
    Integer p;
    t.Read(s, v, p);
    EXPECT_EQ(s, XPATH_NAME_TEST_TOKEN);
    EXPECT_EQ(v, u"ab");
    // The position counts from one and names the last character of the token. In " ab + 12 " the b
    // is character 3, the plus 5 and the 2 of 12 is character 8.
    EXPECT_EQ(p, 3);
    t.Read(s, v, p);
    EXPECT_EQ(s, XPATH_PLUS_OPERATOR_TOKEN);
    EXPECT_EQ(p, 5);
    t.Read(s, v, p);
    EXPECT_EQ(v, u"12");
    EXPECT_EQ(p, 8);
    // Reading past the end is allowed and repeats the end token, with -1 as its position.
    for (int k = 0; k < 2; ++k) {
        t.Read(s, v, p);
        EXPECT_EQ(s, XPATH_END_OF_TEXT_TOKEN);
        EXPECT_EQ(p, -1);
    }
    t.Reset();
    t.Read(s, v, p);
    EXPECT_EQ(v, u"ab");
    // The version is checked in the constructor, so an unsupported one fails before any token is
    // read.
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([] { TDomXPathTokenizer x(u"a", u"2.0"); }),
              u"ENot_Supported_Err: XPath version \"2.0\" not supproted.");
}

} // namespace

// Merging and sorting children of one element, near and far apart, in both directions: the union comes out in
// order without duplicates, with the held-back attributes of a child placed before its next sibling.
TEST_F(XPathNodeSetTest, MergeAndSortOfManySiblings) {
    TDomElement* p = El(root, u"many");
    std::vector<TDomNode*> kids;
    for (int k = 0; k < 40; ++k) kids.push_back(El(p, u"e" + IntToStr(k)));
    TDomElement* e5 = static_cast<TDomElement*>(kids[5]);
    e5->SetAttributeNS(u"", u"u", u"1");
    e5->SetAttributeNS(u"", u"v", u"2");
    TDomNode* u_ = e5->GetAttributeNodeNS(u"", u"u");
    TDomNode* v_ = e5->GetAttributeNodeNS(u"", u"v");
    auto name = [&](TDomNode* n) { return n == u_ ? String(u"@u") : n == v_ ? String(u"@v") : n->NodeName(); };
    auto names = [&](const TDomXPathNodeSetResult& s) {
        String r;
        for (TDomNode* n : s.Nodes()) r += (r.empty() ? u"" : u",") + name(n);
        return r;
    };
    // Indexes name the children; -1 and -2 stand for the attributes u and v of child 5, so the
    // rows can mix them with elements.
    auto kidsAt = [&](std::initializer_list<int> at) {
        std::vector<TDomNode*> r;
        for (int k : at) r.push_back(k == -1 ? u_ : k == -2 ? v_ : kids[k]);
        return r;
    };
    // Rows with gaps, such as [e0, e39] with [e1, e20, e38], make the merge compare siblings far
    // apart. In the row [@u, e30] with [@v, @u, e35] the shared attribute is not at the head of
    // the second list, yet it must appear once.
    const struct {
        std::vector<TDomNode*> Mine, Theirs;
        TDomXPathAxisType Axis;
        const char16_t* Union;
    } cases[] = {
        {kidsAt({0, 2, 4, 6}), kidsAt({1, 3, 5, 7}), XPATH_FORWARD_AXIS, u"e0,e1,e2,e3,e4,e5,e6,e7"},
        {kidsAt({0, 39}), kidsAt({1, 20, 38}), XPATH_FORWARD_AXIS, u"e0,e1,e20,e38,e39"},
        {kidsAt({20}), kidsAt({0, 10, 30, 39}), XPATH_FORWARD_AXIS, u"e0,e10,e20,e30,e39"},
        {kidsAt({2, 30, 35}), kidsAt({2, 3, 30, 36}), XPATH_FORWARD_AXIS, u"e2,e3,e30,e35,e36"},
        {kidsAt({39, 20, 0}), kidsAt({38, 21, 1}), XPATH_REVERSE_AXIS, u"e39,e38,e21,e20,e1,e0"},
        {kidsAt({-1, 30}), kidsAt({-2, -1, 35}), XPATH_FORWARD_AXIS, u"@u,@v,e30,e35"},
        {kidsAt({5, -1, 6}), kidsAt({-2, 31}), XPATH_FORWARD_AXIS, u"e5,@u,@v,e6,e31"},
    };
    for (const auto& c : cases) {
        TDomXPathNodeSetResult x, y;
        // The axis type is set before any node is added, because setting it later would turn the
        // list round. Reverse rows list their nodes from last to first.
        x.SetAxisType(c.Axis);
        y.SetAxisType(c.Axis);
        for (TDomNode* n : c.Mine) x.Add(n);
        for (TDomNode* n : c.Theirs) y.Add(n);
        x.Merge(&y);
        EXPECT_EQ(names(x), c.Union) << ToUtf8(c.Union);
        // the same nodes in any order sort into the union's order
        TDomXPathNodeSetResult s;
        s.SetAxisType(c.Axis);
        // The union is added backwards, so Sort starts from the opposite of the order it has to
        // produce.
        for (auto n = x.Nodes().rbegin(); n != x.Nodes().rend(); ++n) s.Add(*n);
        s.Sort();
        // attributes of one element compare equal: their order after a sort is not fixed
        String sorted = names(s);
        // Either order of the two attributes is correct, so "@v,@u" is rewritten to the spelling
        // used in the table before comparing.
        if (const size_t at = sorted.find(u"@v,@u"); at != String::npos) sorted.replace(at, 5, u"@u,@v");
        EXPECT_EQ(sorted, c.Union) << ToUtf8(c.Union);
    }
    // far siblings in both directions, and a child of a far sibling
    EXPECT_EQ(kids[1]->CompareDocumentPosition(kids[38]), Document_Position_Following);
    EXPECT_EQ(kids[38]->CompareDocumentPosition(kids[1]), Document_Position_Preceding);
    // The attribute belongs to child 5, so it precedes child 20; the comparison has to climb to
    // its element before it can compare siblings.
    EXPECT_EQ(kids[20]->CompareDocumentPosition(u_), Document_Position_Preceding);
}
