// Parsing XML text into trees, the reports of malformed input, and trees read back into signals.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/SysInfo.h"
#include "ZideTestSupport.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

// Records every report the implementation receives; answers with the default decision.
class TErrorLog : public TObject {
public:
    // The fields are copied out of the error, so a test can look at them after the callback has
    // returned. Entries stay in the order of the reports: the front is the first one.
    struct Entry {
        TXmlErrorType Type;
        Int64 Line;
        Int64 Column;
        String Code;
        String Clue;
    };
    std::vector<Entry> Entries;
    void OnError(TObject*, TDomError* e, bool&) {
        Entries.push_back({e->RelatedException(), e->StartLineNumber(), e->StartColumnNumber(), e->Code(), e->Clue()});
    }
};

// Wires the parser to an implementation whose errors go to the log, so a test can check both the
// exception and the reports behind it. The log is filled across parses, and tests that parse more
// than once clear it themselves.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        impl = new TDomImplementation(nullptr);
        impl->OnError = TDomErrorEvent(&log, &TErrorLog::OnError);
        parser = std::make_unique<TXmlToDomParser>(nullptr);
        parser->SetDOMImpl(impl);
    }
    // The order matters: the document goes before the parser, and both go before the
    // implementation they refer to. The parser setup is finalized last, when nothing made with it
    // is left.
    void TearDown() override {
        doc.reset();
        parser.reset();
        delete impl;
        FinalizeRtlZideParsers();
    }
    // Parses UTF-16 text as a whole document; the document belongs to the implementation's test.
    TDomDocument* ParseText(const String& text) {
        TXmlInputSource source(text, String(), u"file:///test.xml", 4096, true, 0, 0, 0, 0, 1);
        // A successful parse frees the document of the previous one, so pointers into that tree
        // must not be used afterwards. When the parse throws, reset is not reached and the earlier
        // document stays.
        doc.reset(parser->Parse(&source));
        return doc.get();
    }
    // Returns the message of the parser exception, or a marker that no message equals when the
    // text was accepted. Exceptions of other types pass through and fail the test.
    String ParseFailure(const String& text) {
        try {
            ParseText(text);
        } catch (const EParserException& e) {
            return e.Message();
        }
        return u"<parsed>";
    }

    TErrorLog log;
    TDomImplementation* impl = nullptr;
    std::unique_ptr<TXmlToDomParser> parser;
    std::unique_ptr<TDomDocument> doc;
};

// Finds the element child at a zero-based position. The counter moves on for elements alone,
// because the type test comes first in the condition, so white space text between elements does
// not shift the positions. Too large an index gives null.
TDomElement* Child(TDomNode* n, Integer index) {
    Integer i = 0;
    for (TDomNode* c = n->FirstChild(); c; c = c->NextSibling())
        if (c->NodeType() == ntElement_Node && i++ == index) return static_cast<TDomElement*>(c);
    return nullptr;
}

} // namespace

TEST_F(ParserTest, RealDocumentBuildsTheRightTree) {
    const String text =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        u"<!DOCTYPE platba [\n"
        u"  <!ELEMENT platba (suma, pozn?)>\n"
        u"  <!ATTLIST platba mena CDATA \"EUR\" id ID #IMPLIED>\n"
        u"  <!ENTITY banka \"Kelvara Banka\">\n"
        u"]>\n"
        u"<!-- úvod -->\n"
        u"<?spracuj hneď?>\n"
        u"<platba xmlns=\"urn:pay\" xmlns:p=\"urn:p\" id=\"a1\">\n"
        u"  <suma p:typ=\"kredit\">12,50</suma>\n"
        u"  <pozn><![CDATA[<b>&amp;</b>]]>&banka; &#x10D;&#269;&lt;</pozn>\n"
        u"</platba>\n";
    TDomDocument* d = ParseText(text);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(log.Entries.empty());
    EXPECT_EQ(d->XmlVersion(), u"1.0");
    EXPECT_EQ(d->XmlEncoding(), u"UTF-8");
    EXPECT_EQ(d->XmlStandalone(), STANDALONE_NO);
    EXPECT_EQ(d->DocumentUri(), u"file:///test.xml");

    // The XML declaration becomes properties of the document and not a node, so the doctype comes
    // first. The line breaks between the top-level items leave no text nodes either, which lets
    // the walk step straight from one item to the next.
    TDomNode* n = d->FirstChild();
    ASSERT_EQ(n->NodeType(), ntDocument_Type_Decl_Node);
    EXPECT_EQ(n->NodeName(), u"platba");
    n = n->NextSibling();
    ASSERT_EQ(n->NodeType(), ntComment_Node);
    EXPECT_EQ(n->NodeValue(), u" úvod ");
    n = n->NextSibling();
    ASSERT_EQ(n->NodeType(), ntProcessing_Instruction_Node);
    EXPECT_EQ(n->NodeName(), u"spracuj");
    EXPECT_EQ(n->NodeValue(), u"hneď");
    TDomElement* root = d->DocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NodeName(), u"platba");
    EXPECT_EQ(root->NextSibling(), nullptr); // white space after the root is dropped
    EXPECT_EQ(root->GetAttributeLiteralValue(u"xmlns:p"), u"urn:p");
    EXPECT_EQ(root->GetAttributeLiteralValue(u"id"), u"a1");

    // the DTD model was built from the internal subset
    TDtdModel* model = d->ValidationAgent()->DtdModel();
    // Completed preparation means the model can be queried for the declarations below.
    EXPECT_EQ(model->PreparationStatus(), PS_COMPLETED);
    ASSERT_NE(model->FindElementDecl(u"platba"), nullptr);
    EXPECT_EQ(model->FindElementDecl(u"platba")->ContentType(), DTD_ELEMENT_CONTENTTYPE);
    ASSERT_NE(model->FindEntityDecl(u"banka"), nullptr);
    EXPECT_EQ(model->FindEntityDecl(u"banka")->ReplacementText(), u"Kelvara Banka");
    EXPECT_EQ(model->FindAttributeDecl(u"platba", u"id")->AttrType(), AS_ID_DATATYPE);

    // The root's real first child is the white space before suma, which the helper passes over.
    TDomElement* suma = Child(root, 0);
    ASSERT_NE(suma, nullptr);
    EXPECT_EQ(suma->GetAttributeLiteralValue(u"p:typ"), u"kredit");
    ASSERT_EQ(suma->FirstChild()->NodeType(), ntText_Node);
    EXPECT_EQ(suma->FirstChild()->NodeValue(), u"12,50");

    TDomElement* pozn = Child(root, 1);
    ASSERT_NE(pozn, nullptr);
    TDomNode* c = pozn->FirstChild();
    ASSERT_EQ(c->NodeType(), ntCDATA_Section_Node);
    // Inside a CDATA section nothing is expanded, so the reference stays as written.
    EXPECT_EQ(c->NodeValue(), u"<b>&amp;</b>");
    c = c->NextSibling();
    // With the parser's default options an entity reference stays a node of its own and splits the
    // text around it.
    ASSERT_EQ(c->NodeType(), ntEntity_Reference_Node);
    EXPECT_EQ(c->NodeName(), u"banka");
    c = c->NextSibling();
    ASSERT_EQ(c->NodeType(), ntText_Node);
    // Hexadecimal 10D is decimal 269, so both notations give the same letter.
    EXPECT_EQ(c->NodeValue(), u" čč"); // character references merge with the text before them
    EXPECT_TRUE(static_cast<TDomText*>(c)->CharRefGenerated());
    c = c->NextSibling();
    // Even a predefined entity such as lt is kept as a reference node under the default options.
    ASSERT_EQ(c->NodeType(), ntEntity_Reference_Node);
    EXPECT_EQ(c->NodeName(), u"lt");
}

TEST_F(ParserTest, BuilderOptionsShapeTheTree) {
    parser->SetKeepEntityRefs(false);
    parser->SetKeepCDATASections(false);
    parser->SetKeepComments(false);
    TDomDocument* d = ParseText(u"<a>a&amp;b<!--c-->x<![CDATA[y]]>z&#65;</a>");
    TDomElement* a = d->DocumentElement();
    // With all three options off, the pieces a, &, b, x, y, z and A end up in a single text node.
    // The dropped comment must not split it, and neither must the CDATA section or the references.
    ASSERT_EQ(a->ChildNodes()->Length(), 1);
    EXPECT_EQ(a->FirstChild()->NodeValue(), u"a&bxyzA");
    // One character reference, &#65;, is enough to mark the whole merged node.
    EXPECT_TRUE(static_cast<TDomText*>(a->FirstChild())->CharRefGenerated());
}

TEST_F(ParserTest, ValuesSurviveWhateverTheyContain) {
    // attribute values keep their literal form; their value has every character back
    TDomDocument* d = ParseText(u"<a x=\"&amp;&lt;&quot;&#13;&#10;&#9;'&gt;\" y='\"'>&#13;\r\n&amp;&lt;\t&quot;'</a>");
    TDomElement* a = d->DocumentElement();
    // Tab, carriage return and line feed written as character references survive. Written directly
    // in an attribute they would be normalized to spaces.
    EXPECT_EQ(a->GetAttributeNode(u"x")->Value(), u"&<\"\r\n\t'>");
    EXPECT_EQ(a->GetAttributeNode(u"y")->Value(), u"\"");

    // the same tree replayed through a DOM reader into a namespace-aware document
    std::unique_ptr<TDomDocumentNS> copy(TDomDocumentNS::Create(impl));
    // Connects a reader that walks a finished tree with a builder that fills the copy. That
    // builder has its own options, so the parser's settings do not carry over and references are
    // switched off here.
    TReplayChain chain(copy.get());
    chain.Builder.SetKeepEntityRefs(false);
    ASSERT_TRUE(chain.Reader.Parse(d));
    TDomElement* b = copy->DocumentElement();
    ASSERT_NE(b, nullptr);
    // The literal forms are compared, so the replay has to pass attribute values on unexpanded.
    EXPECT_EQ(b->GetAttributeNSLiteralValue(u"", u"x"), a->GetAttributeLiteralValue(u"x"));
    EXPECT_EQ(b->GetAttributeNSLiteralValue(u"", u"y"), u"\"");
    // entity references arrive as references; with KeepEntityRefs false the builder makes them text
    String text;
    // The pieces are joined because the test is about the characters and not about how many nodes
    // carry them.
    for (TDomNode* c = b->FirstChild(); c; c = c->NextSibling()) text += c->NodeValue();
    // The first character comes from &#13;. The line break written as \r\n in the source arrives
    // as a single \n, as XML line end handling requires, which is why one \r and one \n appear
    // here.
    EXPECT_EQ(text, u"\r\n&<\t\"'");
}

TEST_F(ParserTest, MalformedInputIsReportedAndEndsWithParserError) {
    // Describes the first report expected for a text. A line of -1 leaves the position unchecked,
    // as for empty input. In the first row the end tag a meets the open element b, so it is
    // reported as an end tag without a start, with a as the code.
    struct Case {
        const char16_t* Text;
        TXmlErrorType Type;
        Int64 Line;
        const char16_t* Code;
    } cases[] = {
        {u"<a><b></a>", ET_MISSING_START_TAG, 1, u"a"},
        {u"<a/><b/>", ET_DOUBLE_ROOT_ELEMENT, 1, u"b"},
        {u"x<a/>", ET_NOT_IN_ROOT_ELEMENT, 1, u"x"},
        {u"<a>\n<b x='1' x='2'/></a>", ET_DOUBLE_ATTRIBUTE_NAME, 2, u"x"},
        {u"<a>&#xD800;</a>", ET_INVALID_CHAR_REF, 1, u"&#xD800;"},
        {u"<a>&#99999999999999999999;</a>", ET_INVALID_CHAR_REF, 1, u"&#99999999999999999999;"},
        {u"<a>\n\n<!--a--b--></a>", ET_DOUBLE_HYPHEN_IN_COMMENT, 3, u"a"},
        {u"", ET_ROOT_ELEMENT_NOT_FOUND, -1, u""},
        {u"<a x='1'y='2'/>", ET_MISSING_WHITE_SPACE, 1, u""},
        {u"<a x='a<b'/>", ET_LT_IN_ATTRIBUTE_VALUE, 1, u"<"},
    };
    for (const Case& c : cases) {
        log.Entries.clear();
        EXPECT_EQ(ParseFailure(c.Text), u"Parser error.") << ToUtf8(c.Text);
        ASSERT_FALSE(log.Entries.empty()) << ToUtf8(c.Text);
        // Only the first report is compared, since one mistake may lead to others.
        const TErrorLog::Entry& e = log.Entries.front();
        EXPECT_EQ(e.Type, c.Type) << ToUtf8(c.Text) << " got " << ToUtf8(XmlErrorTypeName(e.Type));
        if (c.Line > 0) {
            EXPECT_EQ(e.Line, c.Line) << ToUtf8(c.Text);
        }
        EXPECT_EQ(e.Code, c.Code) << ToUtf8(c.Text);
    }
    // the missing end tag names the innermost open element as clue
    log.Entries.clear();
    // Here the input ends with both a and b open. The last report is the one examined.
    EXPECT_EQ(ParseFailure(u"<a><b>"), u"Parser error.");
    ASSERT_FALSE(log.Entries.empty());
    EXPECT_EQ(log.Entries.back().Type, ET_MISSING_END_TAG);
    EXPECT_EQ(log.Entries.back().Clue, u"b");
}

TEST_F(ParserTest, DeclarationAndVersionAreChecked) {
    log.Entries.clear();
    EXPECT_EQ(ParseFailure(u"<?xml version=\"2.0\"?><a/>"), u"Parser error.");
    ASSERT_EQ(log.Entries.size(), 1u);
    EXPECT_EQ(log.Entries[0].Type, ET_XML_VERSION_NOT_SUPPORTED);
    // version 1.1 passes this test
    EXPECT_NE(ParseText(u"<?xml version=\"1.1\"?><a/>"), nullptr);
    // 1024 is the smallest buffer size accepted; one less is refused.
    EXPECT_THROW(parser->SetBufferSize(1023), ENot_Supported_Err);
    parser->SetBufferSize(1024);
    EXPECT_EQ(parser->BufferSize(), 1024);
    // A missing source is answered with an exception that callers can catch.
    EXPECT_THROW(parser->Parse(nullptr), EAccessViolation);
}

TEST_F(ParserTest, WarningsAreAcceptedButTheReportedSignalIsDropped) {
    TDomDocument* d = ParseText(u"<a xml:space='Default' b='1'/>");
    ASSERT_EQ(log.Entries.size(), 1u);
    // XML names are case-sensitive, and so are these values: "Default" is not "default". The
    // report does not stop the parse, but the attribute it concerns is missing from the tree while
    // b gets through.
    EXPECT_EQ(log.Entries[0].Type, ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_SPECIFIED);
    EXPECT_FALSE(d->DocumentElement()->HasAttribute(u"xml:space"));
    EXPECT_TRUE(d->DocumentElement()->HasAttribute(u"b"));
}

TEST_F(ParserTest, RecursiveParameterEntitiesAreRefused) {
    // &#37; is a percent sign. It is resolved when the entity value is read, so the stored text of
    // x becomes a reference to y and that of y a reference to x. The loop shows up when %x; is
    // expanded.
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [<!ENTITY % x \"&#37;y;\"><!ENTITY % y \"&#37;x;\">%x;]><a/>"),
              u"Parser error.");
    bool recursive = false;
    // The whole log is searched, as the recursion need not be the first thing reported.
    for (auto& e : log.Entries) recursive = recursive || e.Type == ET_RECURSIVE_REFERENCE;
    EXPECT_TRUE(recursive);
    // a general entity that refers to itself
    log.Entries.clear();
    // The body never uses e, so the loop has to be found from the declaration itself.
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [<!ENTITY e \"x&e;\">]><a/>"), u"Parser error.");
    ASSERT_FALSE(log.Entries.empty());
    EXPECT_EQ(log.Entries[0].Type, ET_RECURSIVE_REFERENCE);
}

TEST_F(ParserTest, EntityExpansionIsBounded) {
    // each level names the one below ten times: far beyond the limit if expanded
    String subset = u"<!ENTITY % l0 \"<!--" + String(100000, u'x') + u"-->\">";
    // The bottom entity holds a comment of 100000 characters. Six levels of ten references each
    // would make a million copies, some 100 billion characters.
    for (int i = 1; i <= 6; ++i) {
        subset += u"<!ENTITY % l" + IntToStr(i) + u" \"";
        for (int k = 0; k < 10; ++k) subset += u"&#37;l" + IntToStr(i - 1) + u";";
        subset += u"\">";
    }
    // Declaring the entities costs little; this one reference starts the expansion.
    subset += u"%l6;";
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [" + subset + u"]><a/>"), u"Parser error.");
    bool bounded = false;
    // Passing the expansion limit is reported with the same type as true recursion, though no
    // entity here refers to itself.
    for (auto& e : log.Entries) bounded = bounded || e.Type == ET_RECURSIVE_REFERENCE;
    EXPECT_TRUE(bounded);
}

TEST_F(ParserTest, ParameterEntitiesBetweenDeclarations) {
    TDomDocument* d = ParseText(
        u"<!DOCTYPE a [<!ENTITY % decls \"<!ELEMENT a ANY><!ENTITY e 'v'>\">%decls;<!ATTLIST a b CDATA 'd'>]><a/>");
    TDtdModel* m = d->ValidationAgent()->DtdModel();
    // Tells that the internal subset used parameter entity references.
    EXPECT_TRUE(m->PEsInIntSubset());
    ASSERT_NE(m->FindElementDecl(u"a"), nullptr);
    EXPECT_EQ(m->FindElementDecl(u"a")->ContentType(), DTD_ANY_CONTENTTYPE);
    ASSERT_NE(m->FindEntityDecl(u"e"), nullptr);
    // The declaration of e arrived through a parameter entity, so it counts as externally declared
    // although its text stands in the internal subset.
    EXPECT_EQ(m->FindEntityDecl(u"e")->Origin(), DTD_EXTERNALLY_DECLARED);
    // The attribute list follows the reference, which shows that reading goes on in the subset
    // after the entity's text has ended.
    ASSERT_NE(m->FindAttributeDecl(u"a", u"b"), nullptr);
    // a reference inside markup of the internal subset is not allowed
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [<!ENTITY % n \"a\"><!ELEMENT %n; ANY>]><a/>"), u"Parser error.");
    EXPECT_EQ(log.Entries.back().Type, ET_PARAMETER_ENTITY_REF_NOT_ALLOWED);
}

TEST_F(ParserTest, ContentModelsAreBuilt) {
    TDomDocument* d =
        ParseText(u"<!DOCTYPE a [<!ELEMENT a ((b|c)+,d?)><!ELEMENT m (#PCDATA|b|c)*><!ELEMENT e EMPTY>]><a/>");
    TDtdModel* m = d->ValidationAgent()->DtdModel();
    TDtdContentModel* cm = m->FindElementDecl(u"a")->ContentModel();
    ASSERT_NE(cm, nullptr);
    // The group ((b|c)+,d?) becomes a sequence of two parts: a choice that may repeat and an
    // optional d. The frequency is kept on the part it follows and not on the enclosing sequence.
    EXPECT_EQ(cm->ContentModelType(), DTD_SEQUENCE_CM);
    ASSERT_EQ(cm->SubModels().Length(), 2);
    auto* choice = static_cast<TDtdContentModel*>(cm->SubModels().Item(0));
    EXPECT_EQ(choice->ContentModelType(), DTD_CHOICE_CM);
    EXPECT_EQ(choice->Frequency(), DTD_ONE_OR_MORE_FRQ);
    EXPECT_EQ(choice->SubModels().Length(), 2);
    EXPECT_EQ(static_cast<TDtdContentModel*>(cm->SubModels().Item(1))->Frequency(), DTD_OPTIONAL_FRQ);
    TDtdElementDecl* mixed = m->FindElementDecl(u"m");
    EXPECT_EQ(mixed->ContentType(), DTD_MIXED_CONTENTTYPE);
    EXPECT_EQ(mixed->ContentModel()->Frequency(), DTD_ZERO_OR_MORE_FRQ);
    // #PCDATA is not counted as a part. It shows in the content type, and just b and c are listed.
    EXPECT_EQ(mixed->ContentModel()->SubModels().Length(), 2);
    EXPECT_EQ(m->FindElementDecl(u"e")->ContentType(), DTD_EMPTY_CONTENTTYPE);
    // a malformed content model is reported and the parse ends
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>"), u"Parser error.");
    EXPECT_EQ(log.Entries.back().Type, ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
    // The space between the group and the star is the mistake here: a frequency sign has to follow
    // its group directly.
    EXPECT_EQ(ParseFailure(u"<!DOCTYPE a [<!ELEMENT a (b) *><!ELEMENT b EMPTY>]><a/>"), u"Parser error.");
    EXPECT_EQ(log.Entries.back().Type, ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
}

TEST_F(ParserTest, ParseWithContext) {
    TDomDocument* d = ParseText(u"<r><a/><b/></r>");
    TDomElement* a = Child(d->DocumentElement(), 0);
    TDomElement* b = Child(d->DocumentElement(), 1);
    {
        TXmlInputSource src(String(u"<x/>t"), String(), String(), 4096, true, 0, 0, 0, 0, 1);
        // Two nodes are parsed, x and the text t. The call returns the first, and both are placed
        // after b in their order, so t ends up last.
        TDomNode* first = parser->ParseWithContext(&src, b, ACTION_INSERT_AFTER);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->NodeName(), u"x");
        EXPECT_EQ(b->NextSibling(), first);
        EXPECT_EQ(d->DocumentElement()->LastChild()->NodeValue(), u"t");
    }
    {
        TXmlInputSource src(String(u"<y/>"), String(), String(), 4096, true, 0, 0, 0, 0, 1);
        // The new element takes the place of a, so it is now the first child of the root.
        TDomNode* first = parser->ParseWithContext(&src, a, ACTION_REPLACE);
        EXPECT_EQ(d->DocumentElement()->FirstChild(), first);
    }
    {
        TXmlInputSource src(String(u"<z/>"), String(), String(), 4096, true, 0, 0, 0, 0, 1);
        // Inserting after the document element would give the document a second root, which the
        // tree refuses. The error is therefore a hierarchy error and not a parser error.
        EXPECT_THROW(parser->ParseWithContext(&src, d->DocumentElement(), ACTION_INSERT_AFTER),
                     EHierarchy_Request_Err);
    }
    {
        TXmlInputSource src(String(u"<?xml version='1.0'?><z/>"), String(), String(), 4096, true, 0, 0, 0, 0, 1);
        // An XML declaration cannot stand inside an element, so a source that begins with one is
        // refused as content for b.
        EXPECT_THROW(parser->ParseWithContext(&src, b, ACTION_APPEND_AS_CHILDREN), EParserException);
    }
}

TEST_F(ParserTest, ADeclarationReplacesOnlyThePlainDocumentsContent) {
    std::unique_ptr<TDomDocumentNS> nsDoc(TDomDocumentNS::Create(impl));
    // Gives the namespace-aware document some content, so that a replacement has something to
    // remove.
    nsDoc->AppendChild(TDomElement::CreateNS(nsDoc.get(), u"", u"old"));
    TDomDocument* plain = ParseText(u"<old/>");
    struct Case {
        TDomCustomDocument* Context;
        const char16_t* Text;
        const char16_t* Outcome; // the first node parsed, or the message of the refusal
    } cases[] = {
        {plain, u"<?xml version='1.0' encoding='UTF-16'?><n/>", u"n"},
        {nsDoc.get(), u"<m/>", u"m"},
        {nsDoc.get(), u"<?xml version='1.0'?><n/>", u"XML declaration not allowed here."},
    };
    // The order of the cases counts. The second puts m into the namespace-aware document, and the
    // third must leave it there, which is checked after the loop.
    for (const Case& c : cases) {
        log.Entries.clear();
        TXmlInputSource src(String(c.Text), String(), u"file:///new.xml", 4096, true, 0, 0, 0, 0, 1);
        String outcome;
        try {
            TDomNode* first = parser->ParseWithContext(&src, c.Context, ACTION_REPLACE_CHILDREN);
            // A parse that yields no nodes returns null, and the marker keeps that apart from a
            // real name.
            outcome = first ? first->NodeName() : u"<none>";
        } catch (const EParserException& e) {
            outcome = e.Message();
            ASSERT_EQ(log.Entries.size(), 1u) << ToUtf8(c.Text);
            EXPECT_EQ(log.Entries[0].Type, ET_INVALID_XML_DECL);
        }
        EXPECT_EQ(outcome, c.Outcome) << ToUtf8(c.Text);
    }
    // the refused declaration left the document as it was
    EXPECT_EQ(nsDoc->DocumentElement()->NodeName(), u"m");
    // A replacement that succeeds also gives the document the address of its new source.
    EXPECT_EQ(plain->DocumentUri(), u"file:///new.xml");
}

// Content a document cannot take (two elements, text at the top) is refused before the old content goes.
TEST_F(ParserTest, ARefusedReplacementLeavesTheDocumentAsItWas) {
    TDomDocument* d = ParseText(u"<!--c--><r><a/></r>");
    // The last text is the telling one: x alone would be a valid replacement, and the trouble
    // comes after it. The old content must therefore stay until all of the new content has been
    // accepted.
    for (const char16_t* text : {u"<x/><y/>", u"text<x/>", u"<x/>text"}) {
        TXmlInputSource src(String(text), String(), u"file:///new.xml", 4096, true, 0, 0, 0, 0, 1);
        EXPECT_THROW(parser->ParseWithContext(&src, d, ACTION_REPLACE_CHILDREN), EHierarchy_Request_Err)
            << ToUtf8(text);
        ASSERT_NE(d->DocumentElement(), nullptr) << ToUtf8(text);
        EXPECT_EQ(d->DocumentElement()->NodeName(), u"r") << ToUtf8(text);
        EXPECT_EQ(d->DocumentElement()->FirstChild()->NodeName(), u"a") << ToUtf8(text);
        EXPECT_EQ(d->FirstChild()->NodeType(), ntComment_Node) << ToUtf8(text);
        EXPECT_EQ(d->ChildNodes()->Length(), 2) << ToUtf8(text);
        // The address belongs to the old content, so a refused replacement must not change it
        // either.
        EXPECT_EQ(d->DocumentUri(), u"file:///test.xml") << ToUtf8(text);
    }
}

TEST_F(ParserTest, ParseFileReadsBytesAndClosesTheFile) {
    // The process number in the name keeps test runs at the same time out of each other's
    // directory.
    String dir = IncludeTrailingPathDelimiter(GetTempPath()) + u"zide_parse_" + IntToStr(static_cast<Int64>(GetCurrentProcessId()));
    ForceDirectories(dir);
    String path = dir + u"/d.xml";
    {
        // The inner block ends the stream's life, so the bytes are written and the file is closed
        // before the parser opens it.
        std::ofstream f(ToUtf8(path), std::ios::binary);
        // The two bytes C5 A1 are the UTF-8 form of one letter. The file is binary so that they
        // reach the disk unchanged.
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC5\xA1</a>";
    }
    doc.reset(parser->ParseFile(path, true));
    EXPECT_EQ(doc->DocumentElement()->FirstChild()->NodeValue(), u"š");
    // A search backwards that may start at position 0 alone is a test for a prefix.
    EXPECT_EQ(doc->DocumentUri().rfind(u"file://", 0), 0u);
    {
        std::ofstream f(ToUtf8(path), std::ios::binary);
        f << "<?xml version=\"1.0\" encoding=\"x-nonsense\"?><a/>";
    }
    log.Entries.clear();
    // An unknown encoding name ends the parse, after it has been reported through the log.
    EXPECT_THROW(parser->ParseFile(path, true), EParserException);
    ASSERT_FALSE(log.Entries.empty());
    EXPECT_EQ(log.Entries[0].Type, ET_ENCODING_NOT_SUPPORTED);
    // On Windows a file that is still open can usually not be deleted, so this also checks that
    // the failed parse closed it.
    EXPECT_TRUE(DeleteFile(path));
    RemoveDir(dir);
}

TEST_F(ParserTest, AttributeEntityExpansionIsBounded) {
    String subset = u"<!ENTITY a0 \"lollollol\">";
    // a0 has 9 characters and each level multiplies by ten: a1 has 90, and a9 would have nine
    // billion.
    for (int i = 1; i <= 9; ++i) {
        subset += u"<!ENTITY a" + IntToStr(i) + u" \"";
        for (int k = 0; k < 10; ++k) subset += u"&a" + IntToStr(i - 1) + u";";
        subset += u"\">";
    }
    // The parse itself succeeds, because attribute values keep their literal form and the entities
    // are expanded when the value is read.
    TDomDocument* d = ParseText(u"<!DOCTYPE a [" + subset + u"]><a x=\"&a9;\" y=\"&a1;\"/>");
    TDomElement* a = d->DocumentElement();
    EXPECT_EQ(a->GetAttributeNode(u"y")->Value().size(), 90u);
    // The limit takes effect at this read and raises an exception, while y, at 90 characters, is
    // read without trouble.
    EXPECT_THROW(a->GetAttributeNode(u"x")->Value(), EConvertError);
}

// An error's handler is handed the reader and may free it, at a fatal error or one it lets pass: the parse ends,
// failed, and the parser reads the next document with a new reader that reports to the same implementation.
TEST_F(ParserTest, AnErrorsHandlerMayFreeTheReaderItIsHanded) {
    // Frees its sender at the first error and passes later ones to the log.
    struct TFreer : TObject {
        TErrorLog* Log = nullptr;
        int Freed = 0;
        void OnError(TObject* ASender, TDomError* AError, bool& AGo) {
            // Asks for the parse to go on, so the failure expected below comes from the missing
            // reader and not from the handler's answer.
            AGo = true;
            // The counter rises with each report and not just when something is freed. The
            // expected value of 1 therefore also shows that no second report came after the reader
            // was gone.
            if (!Freed++) delete ASender;
            else Log->OnError(ASender, AError, AGo);
        }
    };
    // a tag left open (fatal), a bad character reference (reading goes on)
    for (const String& text : {String(u"<a><b></a>"), String(u"<a>&#0;x</a>")}) {
        SCOPED_TRACE(ToUtf8(text));
        TFreer freer;
        freer.Log = &log;
        impl->OnError = TDomErrorEvent(&freer, &TFreer::OnError);
        // Kept for comparison alone. The reader is freed during the next parse, so this pointer
        // must not be followed after that.
        TXmlStandardDocReader* reader = parser->DocReader();
        EXPECT_EQ(ParseFailure(text), u"Parser error.");
        EXPECT_EQ(freer.Freed, 1);
        EXPECT_NE(parser->DocReader(), reader);
        ASSERT_NE(ParseText(u"<a><b/></a>"), nullptr);
        EXPECT_EQ(doc->DocumentElement()->NodeName(), u"a");
        log.Entries.clear();
        // The outcome is ignored here; what counts is that the report arrives in the log, which
        // the handler fills from its second call on.
        ParseFailure(u"<a><b></a>");
        EXPECT_FALSE(log.Entries.empty()) << "the new reader's errors reach the implementation";
        // Restores the log before the local handler goes out of scope, since the implementation
        // would otherwise keep an event bound to a dead object.
        impl->OnError = TDomErrorEvent(&log, &TErrorLog::OnError);
    }
}
