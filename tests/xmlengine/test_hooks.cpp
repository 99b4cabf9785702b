// The steps that later parts of the engine supply at start-up: entity reading, parsing, XPath.
#include "ZideTestSupport.h"

#include <string>

#include "platform/rtl/Classes.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

// Checks how the engine behaves with steps plugged in from outside: a resource resolver for
// external entities, a content parser and a DTD parser registered on the validation agent, and
// XPath functions registered on the node class. The fixture installs a resolver that serves one
// settable string, so a test first sets Content and then triggers the read through impl or through
// the agent. Any system identifier containing "missing" yields a null stream, which exercises the
// not-found path. The parser and XPath registrations belong to classes, not to objects, so they
// outlast a test unless they are reset.
class TTextResolver : public TCustomResourceResolver {
public:
    explicit TTextResolver(TComponent* owner) : TCustomResourceResolver(owner) {}
    std::string Content;
    TStream* ResolveResource(const String&, String&, String& systemId) override {
        if (systemId.find(u"missing") != String::npos) return nullptr;
        auto* s = new TBytesStream(TBytes(Content.begin(), Content.end()));
        return s;
    }
};

class ZideHooksTest : public ZideDomTest {
protected:
    void SetUp() override {
        ZideDomTest::SetUp();
        resolver = new TTextResolver(nullptr);
        impl->SetResourceResolver(resolver);
    }
    // The base is torn down while resolver still exists, because impl was handed a plain pointer
    // to it in SetUp. Registering null parsers afterwards keeps one test's hooks from reaching the
    // next.
    void TearDown() override {
        ZideDomTest::TearDown();
        delete resolver;
        TDtdValidationAgent::RegisterParsers(nullptr, nullptr);
    }
    // Returns text and error together so that a single comparison covers both; an error case
    // therefore also has to leave the text empty. The system identifier is copied into s because
    // the call takes it by reference and may change it.
    std::pair<String, TXmlErrorType> Read(const std::string& content, const String& sys = u"e.ent") {
        resolver->Content = content;
        String pub, s = sys, text;
        TXmlErrorType err = ET_NONE;
        impl->ResolveResourceAsWideString(u"", pub, s, text, err);
        return {text, err};
    }
    TTextResolver* resolver = nullptr;
};

// Read through the real input source: its text declaration is evaluated and dropped.
TEST_F(ZideHooksTest, ExternalEntitiesAsText) {
    // Without a declaration the bytes are read as UTF-8, so C4 8D becomes U+010D; under
    // windows-1250 the single byte E8 gives the same character. In an external entity the version
    // is optional but the encoding is required, and standalone is not allowed, which is why a
    // declaration with only a version fails.
    const struct {
        std::string Content;
        String Text;
        TXmlErrorType Error;
    } cases[] = {
        {"plain \xC4\x8D", u"plain \u010D", ET_NONE},
        {"<?xml version=\"1.1\" encoding=\"UTF-8\"?>x", u"x", ET_NONE},
        {"<?xml encoding=\"windows-1250\"?>\xE8\xF0", u"\u010D\u0111", ET_NONE},
        {"\xF0\x9F\x98\x80", u"\U0001F600", ET_NONE},
        {"<?xml version=\"2.0\" encoding=\"UTF-8\"?>x", u"", ET_XML_VERSION_NOT_SUPPORTED},
        {"<?xml version=\"1.0\"?>x", u"", ET_INVALID_TEXT_DECL},
        {"<?xml version=\"1.0\" standalone=\"yes\"?>x", u"", ET_INVALID_TEXT_DECL},
        {"<?xml version=1.0?>x", u"", ET_INVALID_TEXT_DECL},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.Content), std::make_pair(c.Text, c.Error)) << c.Content;
    EXPECT_EQ(Read("x", u"missing.ent"), std::make_pair(String(), ET_EXT_ENTITY_RESOURCE_NOT_FOUND));
}

TEST_F(ZideHooksTest, ExternalEntitiesInTheAgent) {
    TDtdModel* model = doc->ValidationAgent()->DtdModel();
    TDtdEntityDecl *ok, *missing;
    model->SetEntityDecl(u"ok", u"", u"", u"ok.ent", u"", u"file:///dtd/", DTD_EXTERNALLY_DECLARED, ok);
    // The entity is called "gone", but it is the system identifier missing.ent that makes the
    // resolver return null.
    model->SetEntityDecl(u"gone", u"", u"", u"missing.ent", u"", u"", DTD_EXTERNALLY_DECLARED, missing);
    resolver->Content = "replacement &amp; text";
    doc->AppendChild(TDomDocumentTypeDecl::Create(doc, u"r", u"", u"r.dtd", u""));
    String text;
    bool external;
    Int64 key;
    EXPECT_EQ(doc->ValidationAgent()->GetReplacementText(u"ok", text, external, key), ET_NONE);
    EXPECT_TRUE(external);
    // The replacement text keeps &amp; as written; expanding references is a separate, later step.
    EXPECT_EQ(text, u"replacement &amp; text");
    EXPECT_TRUE(ok->IsResolved());
    // The count matches the single reference, &amp;, in the text that was read.
    EXPECT_EQ(ok->EntityRefs().Count(), 1);
    EXPECT_EQ(doc->ValidationAgent()->GetReplacementText(u"gone", text, external, key),
              ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    // A failed read does not mark the declaration as resolved.
    EXPECT_FALSE(missing->IsResolved());
    // standalone documents may not use externally declared entities
    doc->SetXmlStandalone(STANDALONE_YES);
    EXPECT_EQ(doc->ValidationAgent()->GetReplacementText(u"ok", text, external, key),
              ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC);
    // An error code does not imply an empty text: text holds the replacement text even though the
    // reference was refused.
    EXPECT_EQ(text, u"replacement &amp; text");
}

// Stands in for the parser: every character of the text becomes its own text node.
void FakeParseIntoFragment(TDomImplementation*, const String& text, TDomDocumentFragment* fragment) {
    // Gives the tests a way to provoke a parser failure: the entity "bad", whose text is "<x",
    // ends up here.
    if (text.find(u'<') != String::npos) throw EParserException(u"Parser error.");
    for (Char c : text) {
        // The node is created through the fragment's owner document, so it counts in that
        // document's OwnedObjectCount.
        TDomText* t = TDomText::Create(fragment->OwnerDocument());
        t->SetData(String(1, c));
        fragment->AppendChild(t);
    }
}

TEST_F(ZideHooksTest, EntityReferencesAreExpandedReadOnly) {
    TDtdValidationAgent::RegisterParsers(&FakeParseIntoFragment, nullptr);
    TDtdEntityDecl* e;
    doc->ValidationAgent()->DtdModel()->SetEntityDecl(u"ab", u"ab", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, e);
    doc->ValidationAgent()->DtdModel()->SetEntityDecl(u"bad", u"<x", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, e);
    TDomEntityReference* ref = TDomEntityReference::Create(doc, u"ab");
    // Taken after ref is created, so the later differences show only what the expansion adds.
    Integer owned = doc->OwnedObjectCount();
    EXPECT_EQ(doc->ValidationAgent()->ExpandEntityReference(ref), ET_NONE);
    EXPECT_EQ(ref->TextContent(), u"ab");
    EXPECT_TRUE(ref->FirstChild()->IsReadonly());
    EXPECT_TRUE(ref->IsReadonly());
    // The text "ab" becomes two text nodes, hence plus two. A fragment left behind would make it
    // plus three.
    EXPECT_EQ(doc->OwnedObjectCount(), owned + 2); // the fragment is freed, its children stay
    // expanding again replaces the earlier expansion
    EXPECT_EQ(doc->ValidationAgent()->ExpandEntityReference(ref), ET_NONE);
    EXPECT_EQ(ref->ChildCount(), 2);
    // If the first two text nodes were only detached and not freed, this would be plus four.
    EXPECT_EQ(doc->OwnedObjectCount(), owned + 2);
    // a copy made by a plain document is expanded too
    auto* copy = static_cast<TDomEntityReference*>(ref->CloneNode(true));
    EXPECT_EQ(copy->TextContent(), u"ab");
    TDomEntityReference* bad = TDomEntityReference::Create(doc, u"bad");
    // The exception thrown by the parser hook comes back as an error code, and the reference is
    // left without children.
    EXPECT_EQ(doc->ValidationAgent()->ExpandEntityReference(bad), ET_NO_PROPER_MARKUP_REFERENCED);
    EXPECT_FALSE(bad->HasChildNodes());
}

TEST_F(ZideHooksTest, DtdModelBuilding) {
    // Static so that the lambda below can count without capturing anything; only a lambda without
    // captures converts to a plain function pointer. The separate reset makes a repeated run in
    // the same process start from zero.
    static int calls = 0;
    calls = 0;
    TDtdValidationAgent::RegisterParsers(nullptr, [](TDomImplementation*, TDomDocumentTypeDecl* decl,
                                                     TDtdModel* model, bool resolve) {
        ++calls;
        TDtdElementDecl* e;
        // The resolve flag is turned into the content type, so the test can read back which value
        // BuildDtdModel passed on.
        model->SetElementDecl(decl->Name(), resolve ? DTD_ELEMENT_CONTENTTYPE : DTD_MIXED_CONTENTTYPE,
                              DTD_INTERNALLY_DECLARED, e);
        model->SetPreparationStatus(PS_COMPLETED);
    });
    // Planted so that the count of zero further down proves that building the model clears the
    // collected IDs.
    doc->ValidationAgent()->IDs().AddObject(u"x", nullptr);
    doc->AppendChild(TDomDocumentTypeDecl::Create(doc, u"root", u"", u"", u""));
    doc->ValidationAgent()->BuildDtdModel(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc->ValidationAgent()->GetContentType(u"root"), DTD_ELEMENT_CONTENTTYPE);
    EXPECT_EQ(doc->ValidationAgent()->IDs().Count(), 0);
    // The second build must run the hook again: only a call with resolve false declares root as
    // mixed content.
    doc->ValidationAgent()->BuildDtdModel(false);
    EXPECT_EQ(doc->ValidationAgent()->GetContentType(u"root"), DTD_MIXED_CONTENTTYPE);
}

TEST_F(ZideHooksTest, XPathShortcutsNeedTheExpressionComponent) {
    TDomElement* e = El(u"e");
    EXPECT_THROW(e->EvaluateToBoolean(u"true()"), ENot_Supported_Err);
    TDomNode::TXPathEvaluation ev;
    ev.ToWideString = [](TDomNode* n, const String& x) { return n->NodeName() + u":" + x; };
    // Only ToWideString is set. The other evaluations stay unregistered, so EvaluateToNumber still
    // throws below.
    TDomNode::RegisterXPathEvaluation(ev);
    EXPECT_EQ(e->EvaluateToWideString(u"."), u"e:.");
    EXPECT_THROW(e->EvaluateToNumber(u"1"), ENot_Supported_Err);
    // TearDown resets the parsers but not this registration, so the test has to clear it itself.
    TDomNode::RegisterXPathEvaluation(TDomNode::TXPathEvaluation());
}

} // namespace
