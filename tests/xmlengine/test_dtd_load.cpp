// Documents with and without DTD through the DOM vendor: what must load, what must not, and what the
// loaded tree holds. Each group stands for a class of documents the engine once judged wrongly.
#include <gtest/gtest.h>

#include <chrono>

#include "TestClock.h"
#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

// Loads documents through the registered DOM vendor. The member doc holds the outcome of the last
// load, and the small accessors below all read from it, so they speak of that load only.
class DtdLoad : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        InitializeRtladomxmldom();
        impl = GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
    }
    void TearDown() override {
        // The interfaces are released before the vendor is unregistered. The parsers and XPath are
        // not taken back here, so they stay registered for later tests of the program.
        doc = nullptr;
        impl = nullptr;
        FinalizeRtladomxmldom();
    }
    // Loads through both ways of the vendor; both must agree on the outcome.
    bool Load(const String& xml) {
        bool result = false;
        // The two-pass load comes last and leaves its document in doc, so text, attributes and
        // error details checked after Load come from that one; for the single pass only success or
        // failure is compared.
        for (bool single : {true, false}) {
            dynamic_cast<Tox4DOMImplementation&>(*impl).SetSinglePassLoad(single);
            // Each way gets a new document, so the second load cannot see anything of the first.
            doc = impl->createDocument(u"", u"", nullptr);
            const bool r = Supports<IDOMPersist>(doc)->loadxml(xml);
            if (single)
                result = r;
            else
                EXPECT_EQ(r, result) << "single and two passes differ: " << ToUtf8(xml);
        }
        return result;
    }
    IPtr<IDOMParseError> Error() { return Supports<IDOMParseError>(doc); }
    String ErrorName() { return Error()->get_reason(); }
    IPtr<IDOMElement> Root() { return doc->get_documentElement(); }
    String Text() { return Supports<IDOMNodeEx>(Root())->get_text(); }
    String Attr(const String& name) { return Root()->getAttribute(name); }

    IPtr<IDOMImplementation> impl;
    IPtr<IDOMDocument> doc;
};

// A billion-laughs DTD: each entity refers ten times to the one before.
String Laughs(int levels, const String& kind) {
    // kind goes between the keyword and the name: empty for general entities, a percent sign with
    // a space for parameter entities. With 9 levels the last entity stands for 10 to the power of
    // 9 copies of "ha".
    String dtd = u"<!ENTITY " + kind + u"l0 \"ha\">";
    for (int i = 1; i <= levels; ++i) {
        String value;
        for (int k = 0; k < 10; ++k) value += (kind.empty() ? u"&l" : u"%l") + IntToStr(i - 1) + u";";
        dtd += u"<!ENTITY " + kind + u"l" + IntToStr(i) + u" \"" + value + u"\">";
    }
    return dtd;
}

} // namespace

TEST_F(DtdLoad, DeclaredEntitiesAreExpandedInContentAndAttributes) {
    ASSERT_TRUE(Load(u"<!DOCTYPE doc [<!ENTITY e \"xy\">]><doc a=\"1&e;2\"/>")) << ToUtf8(ErrorName());
    EXPECT_EQ(Attr(u"a"), u"1xy2");
    ASSERT_TRUE(Load(u"<!DOCTYPE doc [<!ENTITY company \"Kelvara\">]><doc>&company; bank</doc>"));
    EXPECT_EQ(Text(), u"Kelvara bank");
    // nested references, markup in the replacement text, white space of an entity in an attribute value
    ASSERT_TRUE(Load(u"<!DOCTYPE doc [<!ENTITY c \"z&amp;\"><!ENTITY b \"<b x='&c;'>&c;</b>\">"
                     u"<!ENTITY t \"a\tb\">]><doc t=\"&t;&#9;\">&b;&b;</doc>"))
        << ToUtf8(ErrorName());
    EXPECT_EQ(Root()->getElementsByTagName(u"b")->get_length(), 2);
    // The reference in c is kept at its declaration and resolved on use, so each &c; gives z& and
    // two uses of b give it twice.
    EXPECT_EQ(Text(), u"z&z&");
    EXPECT_EQ(IPtr<IDOMElement>(Supports<IDOMElement>(Root()->get_firstChild()))->getAttribute(u"x"), u"z&");
    // The tab inside the entity is normalized to a space, while the one written as a character
    // reference in the value stays.
    EXPECT_EQ(Attr(u"t"), u"a b\t");
    // the expanded document saves its text, not the reference
    const String xml = Supports<IDOMNodeEx>(doc)->get_xml();
    EXPECT_NE(xml.find(u"<b x=\"z&amp;\">z&amp;</b>"), String::npos) << ToUtf8(xml);
}

TEST_F(DtdLoad, UndeclaredEntitiesFailWhereNoDtdCouldDeclareThem) {
    // Nothing outside could declare foo here: there is no DTD, or only an internal subset that is
    // read in full, or standalone='yes' rules out relying on the external one.
    for (const String& xml : {String(u"<doc>&foo;</doc>"), String(u"<doc a='&foo;'/>"),
                              String(u"<!DOCTYPE doc [<!ELEMENT doc ANY>]><doc>&foo;</doc>"),
                              String(u"<?xml version='1.0' standalone='yes'?><!DOCTYPE doc SYSTEM 'x.dtd'><doc>&foo;</doc>")}) {
        EXPECT_FALSE(Load(xml)) << ToUtf8(xml);
        EXPECT_EQ(ErrorName(), u"ET_UNDEFINED_ENTITY_WFC") << ToUtf8(xml);
    }
    // an external subset or a parameter entity not read may declare it: the reference stays empty
    for (const String& xml : {String(u"<!DOCTYPE doc SYSTEM 'x.dtd'><doc>&foo;</doc>"),
                              String(u"<!DOCTYPE doc [<!ENTITY % p SYSTEM 'p.ent'>%p;]><doc>&foo;</doc>")}) {
        EXPECT_TRUE(Load(xml)) << ToUtf8(xml) << " " << ToUtf8(ErrorName());
        EXPECT_EQ(Text(), u"");
    }
}

TEST_F(DtdLoad, CharacterReferencesBeyondTheLastCodePointAreRefused) {
    // Cut to 32 bits, the first two would pass as a valid character: both are 2 to the power of 32
    // plus 246, which is F6. In the last one the many leading zeros are harmless and the second
    // reference is the one refused.
    for (const String& xml : {String(u"<doc>&#xFF000000F6;</doc>"), String(u"<doc>&#4294967542;</doc>"),
                              String(u"<doc>&#x110000;</doc>"), String(u"<doc a='&#xFF000000F6;'/>"),
                              String(u"<doc>&#x0000000000000000000000000000000000000000041;&#xFFFFFFFFFFFFFFFFFF;</doc>")}) {
        EXPECT_FALSE(Load(xml)) << ToUtf8(xml);
        EXPECT_EQ(ErrorName(), u"ET_INVALID_CHAR_REF") << ToUtf8(xml);
    }
    ASSERT_TRUE(Load(u"<doc>&#x10FFFF;&#x00F6;&#0000246;</doc>"));
    EXPECT_EQ(Text(), String(u"\U0010FFFF") + u"öö");
}

TEST_F(DtdLoad, ReplacementTextIsCheckedWhereItIsReferenced) {
    struct Case {
        // An empty error name means that only the failure is checked. The first two rows show that
        // elements must open and close within the same replacement text: an entity may not close a
        // tag of the document.
        const char16_t* xml;
        const char16_t* error;
    } cases[] = {
        {u"<!DOCTYPE doc [<!ENTITY e \"<a>\">]><doc>&e;</doc>", u""},
        {u"<!DOCTYPE doc [<!ENTITY e \"</a>\">]><doc><a>&e;</doc>", u""},
        {u"<!DOCTYPE doc [<!ENTITY e \"a<b\">]><doc x=\"&e;\"/>", u"ET_LT_IN_ATTRIBUTE_VALUE"},
        {u"<!DOCTYPE doc [<!ENTITY f \"<\"><!ENTITY e \"&f;\">]><doc x=\"&e;\"/>", u"ET_LT_IN_ATTRIBUTE_VALUE"},
        {u"<!DOCTYPE doc [<!ENTITY e \"<?xml version='1.0'?>x\">]><doc>&e;</doc>", u""},
        {u"<!DOCTYPE doc [<!ENTITY e SYSTEM \"e.xml\">]><doc x=\"&e;\"/>",
         u"ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY"},
        {u"<!DOCTYPE doc [<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"e.bin\" NDATA n>]><doc>&e;</doc>",
         u"ET_REFERS_TO_UNPARSED_ENTITY"},
        {u"<!DOCTYPE doc [<!ENTITY e1 \"&e2;\"><!ENTITY e2 \"&e1;\">]><doc>&e1;</doc>", u"ET_RECURSIVE_REFERENCE"},
        {u"<!DOCTYPE doc [<!ENTITY e \"&e;\">]><doc a='&e;'/>", u"ET_RECURSIVE_REFERENCE"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.xml)) << ToUtf8(c.xml);
        if (*c.error) {
            EXPECT_EQ(ErrorName(), c.error) << ToUtf8(c.xml);
        }
    }
    // an external parsed entity in content is not read, and not an error
    EXPECT_TRUE(Load(u"<!DOCTYPE doc [<!ENTITY e SYSTEM \"e.xml\">]><doc>&e;</doc>")) << ToUtf8(ErrorName());
}

TEST_F(DtdLoad, RequiredWhiteSpaceInDeclarations) {
    // Each row lacks one required space or has it in the wrong place. Where a notation is needed
    // it is declared correctly first, so that only the entity can be at fault.
    for (const char16_t* dtd : {u"<!ENTITY e SYSTEM\"x\">", u"<!ENTITY e PUBLIC\"p\" \"x\">",
                                u"<!ENTITY e PUBLIC \"p\"\"x\">", u"<!ENTITY% e \"x\">", u"<!ENTITY %e \"x\">",
                                u"<!ENTITYe \"x\">", u"<!ENTITY e\"x\">", u"<!NOTATION n SYSTEM\"x\">",
                                u"<!NOTATION n PUBLIC\"x\">", u"<!ELEMENT doc(#PCDATA)>",
                                u"<!ATTLIST doc a CDATA\"x\">", u"<!ATTLIST doc a CDATA #FIXED\"x\">",
                                u"<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"x\"NDATA n>",
                                u"<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"x\" NDATAn>"}) {
        const String xml = String(u"<!DOCTYPE doc [") + dtd + u"]><doc/>";
        EXPECT_FALSE(Load(xml)) << ToUtf8(xml);
    }
    // The same forms with their spaces must load, which shows that the rows above fail for the
    // spacing. A notation, unlike an entity, may have a public identifier alone.
    EXPECT_TRUE(Load(u"<!DOCTYPE doc [<!NOTATION n PUBLIC \"x\"><!ENTITY e PUBLIC \"p\" \"x\">"
                     u"<!ENTITY % p \"x\"><!ATTLIST doc a CDATA #FIXED \"x\"><!ELEMENT doc (#PCDATA)>]><doc/>"))
        << ToUtf8(ErrorName());
}

TEST_F(DtdLoad, NamespaceConstraints) {
    // p:x and q:x clash because both prefixes stand for the same URI. The rest misuse the reserved
    // prefixes xml and xmlns or their URIs, or put a colon in the name of a processing instruction
    // or an entity.
    for (const char16_t* xml :
         {u"<a xmlns:p='urn:u' xmlns:q='urn:u' p:x='1' q:x='2'/>", u"<a xmlns:xml='urn:other'/>",
          u"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>", u"<a xmlns:xmlns='urn:x'/>",
          u"<a xmlns:p='http://www.w3.org/2000/xmlns/'/>", u"<a xmlns='http://www.w3.org/2000/xmlns/'/>",
          u"<a xmlns='http://www.w3.org/XML/1998/namespace'/>", u"<xmlns:a/>", u"<?a:b x?><a/>",
          u"<!DOCTYPE a [<!ENTITY a:b \"x\">]><a/>"}) {
        EXPECT_FALSE(Load(xml)) << ToUtf8(xml);
    }
    // The prefix xml is bound without a declaration and may be declared only with its own URI.
    // With two different URIs, p:x and q:x are two attributes.
    for (const char16_t* xml : {u"<xml:foo/>", u"<a xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='sk'/>",
                                u"<a xml:space='preserve'/>", u"<a xmlns:p='urn:u' xmlns:q='urn:v' p:x='1' q:x='2'/>"}) {
        EXPECT_TRUE(Load(xml)) << ToUtf8(xml) << " " << ToUtf8(ErrorName());
    }
}

TEST_F(DtdLoad, EntityExpansionIsBounded) {
    // in content, in an attribute value, in an attribute default, and through parameter entities
    for (const String& xml :
         {u"<!DOCTYPE doc [" + Laughs(9, u"") + u"]><doc>&l9;</doc>",
          u"<!DOCTYPE doc [" + Laughs(9, u"") + u"]><doc a='&l9;'/>",
          u"<!DOCTYPE doc [" + Laughs(9, u"") + u"<!ATTLIST doc a CDATA '&l9;'>]><doc/>",
          u"<!DOCTYPE doc [" + Laughs(9, u"") + u"<!ATTLIST doc a CDATA '&l9;'>]><doc a='x'/>"}) {
        // Processor time of this thread is measured, so a busy machine does not disturb the limit.
        // Only the time is asserted here, together with the agreement of both ways that Load
        // checks itself.
        const auto start = ThreadCpuTime();
        Load(xml);
        const auto took = ThreadCpuTime() - start;
        EXPECT_LT(took, std::chrono::seconds(20)) << ToUtf8(xml.substr(0, 60));
    }
    // a parameter entity being expanded is not expanded again
    EXPECT_FALSE(Load(u"<!DOCTYPE doc [<!ENTITY % a '&#37;b;'><!ENTITY % b '&#37;a;'>%a;]><doc/>"));
    EXPECT_EQ(ErrorName(), u"ET_RECURSIVE_REFERENCE");
}

TEST_F(DtdLoad, ALongChainOfEntityDeclarationsIsCheckedInLinearTime) {
    String dtd = u"<!ENTITY e0 \"x\">";
    // If each declaration followed its references to the end, 3000 of them would cost about 4.5
    // million steps, and the cost would grow with the square of the length.
    for (int i = 1; i < 3000; ++i) dtd += u"<!ENTITY e" + IntToStr(i) + u" \"&e" + IntToStr(i - 1) + u";\">";
    const auto start = ThreadCpuTime();
    // Only e29 is used, 30 entities deep, because a much deeper chain would be refused for its
    // nesting, however cheap its declarations are to check.
    ASSERT_TRUE(Load(u"<!DOCTYPE doc [" + dtd + u"]><doc>&e29;</doc>")) << ToUtf8(ErrorName());
    EXPECT_LT(ThreadCpuTime() - start, std::chrono::seconds(20));
    EXPECT_EQ(Text(), u"x");
}

TEST_F(DtdLoad, LoadErrorsTellLineAndPrefix) {
    EXPECT_FALSE(Load(u"<a>\n<b>\n</a>"));
    // The line is where the error shows, at the closing tag that does not match, not where b was
    // opened.
    EXPECT_EQ(Error()->get_line(), 3);
    EXPECT_FALSE(Load(u"<a/>\n<b/>"));
    EXPECT_EQ(Error()->get_line(), 2);
    // an error of the internal subset counts the document's lines
    EXPECT_FALSE(Load(u"<!DOCTYPE a [\n<!ELEMENT a ANY>\n<!ELEMENT b (c>\n]><a/>"));
    EXPECT_EQ(Error()->get_line(), 3);
    // a namespace failure of the second pass names the prefix and where it stands
    EXPECT_FALSE(Load(u"<!DOCTYPE a []><a>\n  <q:b/></a>"));
    EXPECT_EQ(Error()->get_reason(), u"ET_NAMESPACE_URI_NOT_FOUND");
    EXPECT_EQ(Error()->get_srcText(), u"q:b in /a") << ToUtf8(Error()->get_srcText());
}
