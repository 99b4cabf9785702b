// Signals: locator values, clones and the checks of their own data.
#include <gtest/gtest.h>

#include <memory>

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideSignals.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {

// Gathers the three output arguments of CheckWellformedness, so that a test can compare the error
// type, the flaw and the clue of one call.
struct CheckResult {
    TXmlErrorType Type;
    String Flaw;
    String Clue;
};

CheckResult Check(TXmlSignal& s) {
    // Flaw and Clue start as "x" rather than empty, so an expectation of u"" holds only if the
    // check itself has cleared them.
    CheckResult r{ET_NONE, u"x", u"x"};
    s.CheckWellformedness(r.Type, r.Flaw, r.Clue);
    return r;
}

// The unique_ptr takes over the raw pointer that the factory returns. With no locator given, the
// line and byte numbers read -1 and the Uri is empty, as the first test shows.
template <class T> std::unique_ptr<T> Make() { return std::unique_ptr<T>(TXmlSignal::CreateFromLocator<T>(nullptr, nullptr)); }

// Builds a fresh signal for each call, so nothing from an earlier name or value can affect the
// next result.
CheckResult Attr(const String& name, const String& value) {
    auto s = Make<TXmlAttributeSignal>();
    s->SetName(name);
    s->SetValue(value);
    return Check(*s);
}

} // namespace

// The ten numbers all differ, so two swapped arguments would show: 1 to 5 describe the start and 6
// to 10 the end, each group running from the byte number to the tabs in the line.
TEST(XmlSignals, LocatorValuesAndClone) {
    std::unique_ptr<TXmlStartElementSignal> s(
        TXmlSignal::Create<TXmlStartElementSignal>(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, u"file:///a", nullptr, nullptr));
    s->SetTagName(u"a");
    EXPECT_EQ(s->StartByteNumber(), 1);
    EXPECT_EQ(s->StartTabsInLine(), 5);
    EXPECT_EQ(s->EndByteNumber(), 6);
    EXPECT_EQ(s->EndTabsInLine(), 10);
    // CloneSignal returns the base type, so the cast also proves that the clone kept its dynamic
    // class. The clone has to carry the locator values as well as the tag name.
    std::unique_ptr<TXmlSignal> c(s->CloneSignal(nullptr));
    auto* e = dynamic_cast<TXmlStartElementSignal*>(c.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->TagName(), u"a");
    EXPECT_EQ(e->StartLineNumber(), 4);
    EXPECT_EQ(e->EndColumnNumber(), 8);
    EXPECT_EQ(e->Uri(), u"file:///a");

    auto none = Make<TXmlCompletedSignal>();
    EXPECT_EQ(none->StartLineNumber(), -1);
    EXPECT_EQ(none->EndByteNumber(), -1);
    EXPECT_EQ(none->Uri(), u"");
    // a signal made from a locator carries its related objects
    auto* fakeNode = reinterpret_cast<TDomNode*>(s.get());
    // fakeNode is really the address of a signal, so it may only be stored and compared, never
    // dereferenced as a node.
    std::unique_ptr<TXmlPCDATASignal> rel(TXmlSignal::Create<TXmlPCDATASignal>(nullptr, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                                               u"", nullptr, fakeNode));
    std::unique_ptr<TXmlCommentSignal> fromLoc(TXmlSignal::CreateFromLocator<TXmlCommentSignal>(nullptr, rel.get()));
    EXPECT_EQ(fromLoc->RelatedNode(), fakeNode);
    // Scopes are combined as flags: a comment belongs to the document and the DTD, a start element
    // to the document alone.
    EXPECT_EQ(fromLoc->Scope(), ssDoc | ssDtd);
    EXPECT_EQ(s->Scope(), ssDoc);
}

TEST(XmlSignals, AttributeDefinitionCloneOwnsItsList) {
    auto s = Make<TXmlAttributeDefinitionSignal>();
    ASSERT_NE(s->Enumeration(), nullptr);
    s->Enumeration()->Add(u"a");
    s->Enumeration()->Add(u"b");
    std::unique_ptr<TXmlSignal> c(s->CloneSignal(nullptr));
    auto* d = static_cast<TXmlAttributeDefinitionSignal*>(c.get());
    // Only the clone gets the third token. Counts of 2 and 3 show that the clone copied both
    // tokens into a list of its own; a shared list would give 3 for both.
    d->Enumeration()->Add(u"c");
    EXPECT_EQ(s->Enumeration()->Count(), 2);
    EXPECT_EQ(d->Enumeration()->Count(), 3);
    EXPECT_NE(s->Enumeration(), d->Enumeration());
}

// The flaw depends on the error: an unclosed reference reports text from before the ampersand too
// ("x&#12"), while a bad entity name reports the name alone ("1a" for "&1a;", empty for "&;"). A
// well-formed reference can still fail, as D800 is a surrogate and no XML character.
TEST(XmlSignals, AttributeValueScan) {
    struct Case {
        const char16_t* Value;
        TXmlErrorType Type;
        const char16_t* Flaw;
    } cases[] = {
        {u"plain", ET_NONE, u""},
        {u"a&amp;b&#65;&#x1F600;", ET_NONE, u""},
        {u"a&b", ET_UNCLOSED_ENTITY_REF, u"a&b"},
        {u"&#;", ET_INVALID_CHAR_REF, u"&#;"},
        {u"x&#12", ET_UNCLOSED_CHAR_REF, u"x&#12"},
        {u"&1a;", ET_INVALID_ENTITY_NAME, u"1a"},
        {u"&;", ET_INVALID_ENTITY_NAME, u""},
        {u"a<b", ET_LT_IN_ATTRIBUTE_VALUE, u"<"},
        {u"&#xD800;", ET_INVALID_CHAR_REF, u"&#xD800;"},
        {u"a\x0001", ET_INVALID_ATTRIBUTE_VALUE, u"\x0001"},
    };
    for (const Case& c : cases) {
        CheckResult r = Attr(u"n", c.Value);
        EXPECT_EQ(r.Type, c.Type) << ToUtf8(c.Value);
        EXPECT_EQ(r.Flaw, c.Flaw) << ToUtf8(c.Value);
        EXPECT_EQ(r.Clue, u"");
    }
    EXPECT_EQ(Attr(u"1n", u"v").Type, ET_INVALID_ATTRIBUTE_NAME);
    // The value is compared with its case: "Default" is refused, and the whole value is the flaw.
    CheckResult sp = Attr(u"xml:space", u"Default");
    EXPECT_EQ(sp.Type, ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_SPECIFIED);
    EXPECT_EQ(sp.Flaw, u"Default");
    EXPECT_EQ(Attr(u"xml:space", u"preserve").Type, ET_NONE);

    auto def = Make<TXmlAttributeDefinitionSignal>();
    def->SetAttributeName(u"xml:space");
    def->SetElementName(u"e");
    // The same value that the attribute signal refuses for xml:space passes in an attribute
    // definition.
    def->SetDefaultValue(u"Default");
    EXPECT_EQ(Check(*def).Type, ET_NONE);
    def->Enumeration()->Add(u"1ok");
    EXPECT_EQ(Check(*def).Type, ET_NONE); // an Nmtoken
    // The data type decides the rule for the tokens. An Nmtoken may start with a digit but a
    // notation name may not, so the unchanged list now fails at "1ok".
    def->SetAttributeType(AS_NOTATION_DATATYPE);
    CheckResult n = Check(*def);
    EXPECT_EQ(n.Type, ET_INVALID_NOTATION_TOKEN_IN_ATTRIBUTE_DECL);
    EXPECT_EQ(n.Flaw, u"1ok");
}

TEST(XmlSignals, CommentsAndProcessingInstructions) {
    auto c = Make<TXmlCommentSignal>();
    EXPECT_EQ(Check(*c).Type, ET_NONE);
    c->SetData(u"a--b");
    CheckResult r = Check(*c);
    EXPECT_EQ(r.Type, ET_DOUBLE_HYPHEN_IN_COMMENT);
    EXPECT_EQ(r.Flaw, u"--");
    EXPECT_EQ(r.Clue, u"-");
    // A hyphen at the end would run into the closing "-->", and it has an error type of its own,
    // apart from the double hyphen.
    c->SetData(u"a-");
    EXPECT_EQ(Check(*c).Type, ET_HYPHEN_AT_COMMENT_END);

    auto pi = Make<TXmlProcessingInstructionSignal>();
    // The target "xml" is reserved in any mix of cases, but only as the whole name:
    // "xml-stylesheet" passes below.
    pi->SetTarget(u"XmL");
    r = Check(*pi);
    EXPECT_EQ(r.Type, ET_INVALID_PROCESSING_INSTRUCTION);
    EXPECT_EQ(r.Flaw, u"XmL");
    pi->SetTarget(u"xml-stylesheet");
    // "?>" within the data would end the instruction early. Only these two characters are
    // reported, not the whole data.
    pi->SetData(u"a?>b");
    r = Check(*pi);
    EXPECT_EQ(r.Type, ET_INVALID_PROCESSING_INSTRUCTION);
    EXPECT_EQ(r.Flaw, u"?>");
    pi->SetData(u"href='x'");
    EXPECT_EQ(Check(*pi).Type, ET_NONE);
}

TEST(XmlSignals, PrefixMappingsAndText) {
    auto m = Make<TXmlStartPrefixMappingSignal>();
    // The prefix xmlns passes with its own namespace URI and fails with another one. The empty
    // prefix then passes with that same other URI, and "a:b" fails because a prefix can't contain
    // a colon.
    m->SetPrefix(u"xmlns");
    m->SetNamespaceUri(XMLNS_NAMESPACE_URI);
    EXPECT_EQ(Check(*m).Type, ET_NONE);
    m->SetNamespaceUri(u"http://other/");
    EXPECT_EQ(Check(*m).Type, ET_INVALID_PREFIX);
    m->SetPrefix(u"");
    EXPECT_EQ(Check(*m).Type, ET_NONE);
    m->SetPrefix(u"a:b");
    EXPECT_EQ(Check(*m).Type, ET_INVALID_PREFIX);

    auto t = Make<TXmlPCDATASignal>();
    t->SetData(u"a]]>b");
    EXPECT_EQ(Check(*t).Type, ET_INVALID_CHARACTER);
    // Built by count because a literal u"\0" would convert to an empty string, which is valid
    // text.
    t->SetData(String(1, u'\0'));
    EXPECT_EQ(Check(*t).Type, ET_INVALID_CHARACTER);
    // The data is plain text and not markup, so ampersands, less-than signs and quotes need no
    // escaping here.
    t->SetData(u"a & < \" ' \r\n\t");
    EXPECT_EQ(Check(*t).Type, ET_NONE);

    auto d = Make<TXmlStartDocumentSignal>();
    d->SetEncodingName(u"UTF-8");
    d->SetVersion(u"1.0");
    EXPECT_EQ(Check(*d).Type, ET_NONE);
    // The version is still the valid 1.0, so the encoding name, which may not start with a digit,
    // is what fails.
    d->SetEncodingName(u"8bit");
    EXPECT_EQ(Check(*d).Type, ET_INVALID_ENCODING_NAME);
    d->SetEncodingName(u"");
    d->SetVersion(u"2.0");
    EXPECT_EQ(Check(*d).Type, ET_INVALID_VERSION_NUMBER);
}

// One group may not mix "," and "|", so the second separator is the flaw in "(a,b|c)". #PCDATA
// must come first and takes no sign but "*". Once names follow it the "*" is required, and its
// absence is reported with an empty flaw.
TEST(XmlSignals, ContentSpecifications) {
    struct Case {
        const char16_t* Spec;
        TXmlErrorType Type;
        const char16_t* Flaw;
    } cases[] = {
        {u"EMPTY", ET_NONE, u""},
        {u"ANY", ET_NONE, u""},
        {u"(#PCDATA)", ET_NONE, u""},
        {u"(#PCDATA)*", ET_NONE, u""},
        {u"(#PCDATA|a|b)*", ET_NONE, u""},
        {u"((a|b),c)*", ET_NONE, u""},
        {u"(a,(b|c)+,d?)", ET_NONE, u""},
        {u"(a,b|c)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"|"},
        {u"(#PCDATA|a)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u""},
        {u"(#PCDATA)+", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"+"},
        {u"(a)(b)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"("},
        {u"(a|#PCDATA)", ET_KEYWORD_PCDATA_NOT_ALLOWED, u"#PCDATA"},
        {u"(,a)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u","},
        // an occurrence sign follows its name or bracket directly; white space elsewhere is fine
        {u" ( a? , (b|c)+ )* ", ET_NONE, u""},
        {u"(a) *", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"*"},
        {u"(a ?,b)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"?"},
        {u"((a|b)\t+,c)", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"+"},
        {u"(#PCDATA|a)\n*", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL, u"*"},
    };
    for (const Case& c : cases) {
        auto s = Make<TXmlElementTypeDeclarationSignal>();
        s->SetElementName(u"e");
        s->SetData(c.Spec);
        CheckResult r = Check(*s);
        EXPECT_EQ(r.Type, c.Type) << ToUtf8(c.Spec);
        // The flaw is compared for these two types only; the row with the misplaced #PCDATA is
        // held to its error type alone.
        if (c.Type == ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL || c.Type == ET_NONE) {
            EXPECT_EQ(r.Flaw, c.Flaw) << ToUtf8(c.Spec);
        }
    }
}

TEST(XmlSignals, DeclarationChecks) {
    auto e = Make<TXmlEntityDeclarationSignal>();
    e->SetEntityName(u"e");
    e->SetEntityValue(u"a&b");
    EXPECT_EQ(Check(*e).Type, ET_INVALID_ENTITY_VALUE_IN_ENTITY_DECL);
    e->SetEntityValue(u"a&amp;b&#38;");
    EXPECT_EQ(Check(*e).Type, ET_NONE);
    // A system id beside an entity value is refused, though the value alone has just passed. The
    // value is therefore emptied before the public id is tried, where "{" is no allowed character.
    e->SetSystemId(u"x.ent");
    EXPECT_EQ(Check(*e).Type, ET_MISSING_ENTITY_VALUE_IN_ENTITY_DECL);
    e->SetEntityValue(u"");
    e->SetPublicId(u"bad{");
    EXPECT_EQ(Check(*e).Type, ET_INVALID_PUBID_LITERAL);

    auto dt = Make<TXmlDoctypeSignal>();
    dt->SetDoctypeName(u"1x");
    CheckResult r = Check(*dt);
    EXPECT_EQ(r.Type, ET_INVALID_ROOT_ELEMENT_NAME_IN_DOCTYPE_DECL);
    EXPECT_EQ(r.Flaw, u"1x");
    dt->SetDoctypeName(u"x");
    // A system literal is enclosed in one kind of quote, so an id that contains both kinds can't
    // be written.
    dt->SetSystemId(u"a\"b'c");
    EXPECT_EQ(Check(*dt).Type, ET_INVALID_SYSTEM_LITERAL);
}

TEST(XmlSignals, CharacterDataIsXmlCharactersWithoutTheCDataEnd) {
    const Char hi = 0xD83D, lo = 0xDE00;
    // The rows aim at the edges of a scan: "]]]>" holds the end mark from its second bracket on,
    // and of two high surrogates before a low one the first is unpaired.
    const struct {
        String Text;
        bool Valid;
    } cases[] = {
        {u"", true},
        {u"plain text\t\r\n", true},
        {u"\u010D\u00E1 \u017D", true},
        {String(1, hi) + String(1, lo) + u"x", true},
        {u"x" + String(1, hi), false},              // a high surrogate at the end
        {String(1, hi) + u"x", false},              // followed by no low one
        {String(1, lo) + u"x", false},              // a low surrogate alone
        {String(1, hi) + String(1, hi) + String(1, lo), false},
        {u"a\u0001b", false},
        {u"\u007F\u0080\uD7FF\uE000\uFFFD", true},
        {u"\uFFFE", false},
        {u"\uFFFF", false},
        {u"]]>", false},
        {u"a]]>", false},
        {u"\u00E1]]>", false},                      // after a character beyond ASCII
        {u"]]", true},
        {u"]>]>", true},
        {u"] ]>", true},
        {u"]]]>", false},
        {u">]]", true},
        {String(1, hi) + String(1, lo) + u"]]>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        EXPECT_EQ(XmlSignalRules::IsCharacterData(c.Text), c.Valid);
        // the rule is that of XML characters with no "]]>" in them
        EXPECT_EQ(c.Valid, XmlRules::IsXmlChars(c.Text) && c.Text.find(u"]]>") == String::npos);
        // The signal must agree with the rule function, and it reports the whole text as the flaw,
        // not just the offending character.
        auto text = Make<TXmlPCDATASignal>();
        text->SetData(c.Text);
        const CheckResult r = Check(*text);
        EXPECT_EQ(r.Type, c.Valid ? ET_NONE : ET_INVALID_CHARACTER);
        EXPECT_EQ(r.Flaw, c.Valid ? String() : c.Text);
    }
}
