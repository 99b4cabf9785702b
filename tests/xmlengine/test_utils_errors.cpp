/*
 * Compares the XML string helpers, the XPath rounding and the error classes with fixed expected
 * results. The string cases pass literals in and check either the returned text or the message of
 * the exception, which MessageOf fetches. The rounding cases also compare sign bits, because
 * negative zero has to survive. The error cases pin enumerator numbers, the split into severities
 * and the copying of an error object. No state is shared between the tests, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {

// Returns a marker text when f finishes normally, so a missing exception shows up as a readable
// difference. An exception of a type other than E is not caught here and fails the test.
template <class E, class F> String MessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

TEST(ZideUtils, WhiteSpaceRoutines) {
    EXPECT_EQ(XmlCollapseWhiteSpace(u"  a \t\r\n b  "), u"a b");
    EXPECT_EQ(XmlNormalizeSpaces(u"  a \t b  "), u"a \t b");
    EXPECT_EQ(XmlCollapseWhiteSpace(u" \t\n "), u"");
    EXPECT_EQ(XmlNormalizeSpaces(u"    "), u"");
    EXPECT_EQ(XmlTrimWhiteSpace(u"\t x y\r\n"), u"x y");
}

TEST(ZideUtils, SplitQualifiedName) {
    struct Case {
        const char16_t* q;
        bool ok;
        const char16_t* prefix;
        const char16_t* local;
    } cases[] = {{u"a:b", true, u"a", u"b"}, {u"ab", true, u"", u"ab"}, {u"a:b:c", false, u"", u""},
                 {u":a", false, u"", u""},   {u"a:", false, u"", u""},  {u"1a", false, u"", u""}};
    for (const Case& c : cases) {
        // Both outputs start non-empty, so the rejected rows prove that a failed split clears them
        // instead of leaving them alone.
        String p = u"x", l = u"y";
        EXPECT_EQ(XmlSplitQualifiedName(c.q, p, l), c.ok) << ToUtf8(c.q);
        EXPECT_EQ(p, c.prefix);
        EXPECT_EQ(l, c.local);
    }
    EXPECT_EQ(XmlExtractPrefix(u"p:q"), u"p");
    EXPECT_EQ(XmlExtractLocalName(u"q"), u"q");
    // The split answers false for a malformed name such as "p:", whereas this function throws.
    EXPECT_THROW(XmlExtractLocalName(u"p:"), EInvalid_Character_Err);
}

TEST(ZideUtils, EscapeMarkup) {
    // An ampersand that already begins &amp; is kept and the lone one is escaped, so escaped text
    // is not escaped twice.
    EXPECT_EQ(XmlEscapeMarkupChars(u"a & &amp; <b> \"'"), u"a &amp; &amp; &lt;b&gt; &quot;&apos;");
    // A named reference is left alone whatever its case, but a character reference has its
    // ampersand escaped.
    EXPECT_EQ(XmlEscapeMarkupChars(u"&AMP;&Lt;&#65;"), u"&AMP;&Lt;&amp;#65;");
    EXPECT_EQ(XmlQuotesToCharRefs(u"a\"b'c&"), u"a&#34;b&#39;c&");
}

TEST(ZideUtils, ResolveReferences) {
    // A reference to an unknown name stays in the text as written and raises no error.
    EXPECT_EQ(XmlResolveReferences(u"&lt;&#x41;&#65;&foo;"), u"<AA&foo;");
    EXPECT_EQ(XmlResolveReferences(u"\uFEFFx"), u"\uFEFFx");
    // A code point above U+FFFF becomes two UTF-16 units, here D83D DE00.
    EXPECT_EQ(XmlResolveReferences(u"&#x1F600;"), u"\U0001F600");
    // Lone surrogates are built from Char values because a literal cannot name them with an
    // escape.
    struct Case {
        String in;
        const char16_t* msg;
    } cases[] = {
        {u"&#X41;", u"String contains an invalid reference &#X41;."},
        {u"&#0;", u"&#0; is not a valid XmlCharRef value."},
        {u"&#xD800;", u"&#xD800; is not a valid XmlCharRef value."},
        {u"&#x110000;", u"&#x110000; is not a valid XmlCharRef value."},
        {String(1, Char(0xDC00)), u"String must not start with a UTF-16 low surrogate."},
        {u"a" + String(1, Char(0xD800)), u"String must not end with a UTF-16 high surrogate."},
        {String(1, Char(0xD800)) + u"a",
         u"String contains an UTF-16 high surrogate without its corresponding low surrogate."},
        {u"a&b", u"String contains an '&' without a ';'."},
        {String(1, Char(1)), u"String contains an invalid character."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf<EConvertError>([&] { XmlResolveReferences(c.in); }), c.msg) << ToUtf8(c.in);
    // The number does not fit in 32 bits, and it still has to end in the conversion error.
    EXPECT_THROW(XmlCharRefToCodePoint(u"&#99999999999;"), EConvertError);
}

TEST(ZideUtils, StripParenthesesAndMisc) {
    // Starts as true so that the first call has to write false itself.
    bool failed = true;
    EXPECT_EQ(XmlStripParentheses(u" ( a | b ) ", failed), u"a | b");
    EXPECT_FALSE(failed);
    // Empty parentheses succeed with an empty result, so the flag and not the text tells success
    // from failure.
    EXPECT_EQ(XmlStripParentheses(u"()", failed), u"");
    EXPECT_FALSE(failed);
    XmlStripParentheses(u"(", failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(XmlCodePointToHexCharRef(0x1F600), u"&#x1F600;");
    EXPECT_EQ(XmlCodePointToHexCharRef(10), u"&#xA;");
    // Zero gives one digit, and this direction accepts it although resolving &#0; is an error.
    EXPECT_EQ(XmlCodePointToHexCharRef(0), u"&#x0;");
    EXPECT_TRUE(XmlVersionIsOneDot(u"1.1"));
    EXPECT_FALSE(XmlVersionIsOneDot(u"2.0"));
}

// Adding one half before taking the floor rounds wrongly where the sum is not exact: just below one half, and
// whole numbers from 2^52 on, where the sum lands on the next even number.
TEST(ZideUtils, XPathRoundAtTheEdgesOfDoublePrecision) {
    // For the first row, adding 0.5 gives exactly 1.0 in double arithmetic, so a plain floor would
    // answer 1 instead of 0.
    const struct {
        double X, Rounded;
    } cases[] = {
        {0.49999999999999994, 0.0},
        {-0.49999999999999994, -0.0},
        {4503599627370497.0, 4503599627370497.0},
        {-4503599627370497.0, -4503599627370497.0},
        {-4503599627370495.5, -4503599627370495.0},
        {1.5, 2.0},
        {-1.5, -1.0},
        {-0.5, -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.X);
        EXPECT_EQ(XPathRound(c.X), c.Rounded);
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(XPathRound(c.X)), std::signbit(c.Rounded));
    }
}

TEST(ZideUtils, XPathRound) {
    EXPECT_EQ(XPathRound(2.5), 3.0);
    // Halves go towards positive infinity, not away from zero: -2.5 gives -2.
    EXPECT_EQ(XPathRound(-2.5), -2.0);
    EXPECT_TRUE(std::signbit(XPathRound(-0.3)));
    EXPECT_EQ(XPathRound(-0.3), 0.0);
    EXPECT_TRUE(std::signbit(XPathRound(-0.0)));
    EXPECT_TRUE(std::isnan(XPathRound(NAN)));
    EXPECT_EQ(XPathRound(1e15 + 0.4), 1e15);
    // The value lies outside the 32-bit integer range, and -50000000000.6 still rounds to the
    // nearest whole number, -50000000001.
    EXPECT_EQ(XPathRound(-5e10 - 0.6), -5e10 - 1);
}

TEST(ZideErrors, TypesOrderAndSeverity) {
    EXPECT_EQ(XmlErrorTypeName(ET_NONE), u"ET_NONE");
    EXPECT_EQ(XmlErrorTypeName(ET_XML_VERSION_NOT_SUPPORTED), u"ET_XML_VERSION_NOT_SUPPORTED");
    // These numbers fix positions in the enumeration: an enumerator inserted ahead of them shifts
    // them and fails here.
    EXPECT_EQ(static_cast<int>(ET_WRONG_ROOT_ELEMENT_TYPE), 49);
    EXPECT_EQ(static_cast<int>(ET_ATTLIST_DECL_START_EXPECTED), 106);
    EXPECT_EQ(static_cast<int>(ET_INVALID_NAMESPACE_URI), 148);
    EXPECT_EQ(static_cast<int>(ET_ENCODING_NOT_SUPPORTED), 153);
    for (int i = 0; i <= 11; ++i) EXPECT_EQ(XmlErrorSeverity(TXmlErrorType(i)), DOM_SEVERITY_WARNING) << i;
    EXPECT_EQ(XmlErrorSeverity(ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH), DOM_SEVERITY_ERROR);
    EXPECT_EQ(XmlErrorSeverity(ET_WRONG_ROOT_ELEMENT_TYPE), DOM_SEVERITY_ERROR);
    EXPECT_EQ(XmlErrorSeverity(ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY), DOM_SEVERITY_FATAL_ERROR);
    // The sum counts a type twice if it stands in two sets and misses one that stands in none.
    EXPECT_EQ(ET_WARNINGS().count() + ET_ERRORS().count() + ET_FATAL_ERRORS().count(), 158u);
    EXPECT_TRUE(ET_FATAL_ERRORS().test(ET_XML_VERSION_NOT_SUPPORTED));
    EXPECT_FALSE(ET_ERRORS().test(ET_NONE));
}

TEST(ZideErrors, ReportFromNoLocatorAndClone) {
    // Without a locator the positions read -1 and the URI is empty.
    TDomError* e = TDomError::CreateFromLocator(ET_INVALID_CHARACTER, nullptr, u"code", u"clue");
    EXPECT_EQ(e->StartLineNumber(), -1);
    EXPECT_EQ(e->EndTabsInLine(), -1);
    EXPECT_EQ(e->Uri(), u"");
    EXPECT_EQ(e->RelatedNode(), nullptr);
    EXPECT_EQ(e->Severity(), DOM_SEVERITY_FATAL_ERROR);
    delete e;
    // An invented address that must never be dereferenced. It works as long as the error and its
    // clone merely store and return the pointer.
    auto* node = reinterpret_cast<TDomNode*>(0x1000);
    // The ten positions all differ, so two swapped arguments would show in the checks below.
    auto* src = new TDomError(ET_DOUBLE_ATTDEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, u"file:///x", nullptr, node, u"c", u"h");
    void* p = nullptr;
    ASSERT_EQ(src->QueryInterface(IDomLocator::IID, &p), S_OK);
    EXPECT_EQ(static_cast<IDomLocator*>(p)->StartCharNumber(), 2);
    TDomError* clone = src->CloneError();
    // The source goes before the clone is read, so the clone must hold its own strings and
    // numbers.
    delete src;
    EXPECT_EQ(clone->StartByteNumber(), 1);
    EXPECT_EQ(clone->EndTabsInLine(), 10);
    EXPECT_EQ(clone->Uri(), u"file:///x");
    EXPECT_EQ(clone->RelatedNode(), node);
    EXPECT_EQ(clone->Code(), u"c");
    EXPECT_EQ(clone->Clue(), u"h");
    EXPECT_EQ(clone->RelatedException(), ET_DOUBLE_ATTDEF);
    // The result -1 shows that releasing does not count references or free the object, which is
    // why it is deleted by hand.
    EXPECT_EQ(clone->_Release(), -1);
    delete clone;
}

} // namespace
