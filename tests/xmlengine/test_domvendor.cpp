// The DOM vendor adapter through the platform's DOM interfaces and the platform's XML document class.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Classes.h"
#include "platform/xml/XMLDoc.h"
#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"
#include "xmlengine/uRtladomxmldomStreams.h"

namespace {

// Runs f and returns the message of the E it throws, or a marker text when f returns normally. An
// exception that is not an E passes through and fails the test, so the choice of E is itself part
// of the check. E is named by the caller and F is deduced.
template <class E, class F> String MessageOfInDomvendor(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

// Gives each test its own implementation and empty document over the registered vendor. The
// helpers read the member doc when they are called, so a test that assigns another document to doc
// redirects Persist, Error, Root and Save to it.
class DomVendor : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        // Must run before GetDOMVendor, which looks the vendor up by name in the registrations.
        InitializeRtladomxmldom();
        impl = GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
        // An empty qualified name gives a document without a document element, so tests start from
        // a tree with no nodes.
        doc = impl->createDocument(u"", u"", nullptr);
    }
    void TearDown() override {
        // The document and then the implementation are released before the vendor is finalized.
        // The one finalize here pairs with the one initialize in SetUp, and a test that starts the
        // vendor again has to balance its own call.
        doc = nullptr;
        impl = nullptr;
        FinalizeRtladomxmldom();
    }
    // Asks the same document object for another interface, so a load through it changes the tree
    // that doc shows.
    IPtr<IDOMPersist> Persist() { return Supports<IDOMPersist>(doc); }
    IPtr<IDOMParseError> Error() { return Supports<IDOMParseError>(doc); }
    bool Load(const String& xml) { return Persist()->loadxml(xml); }
    // Fetched anew on each call because a load replaces the tree. A root kept from before a load
    // belongs to the old one.
    IPtr<IDOMElement> Root() { return doc->get_documentElement(); }
    TBytes Save() {
        TBytesStream s;
        Persist()->saveToStream(&s);
        return s.Bytes();
    }
    // Copies byte for byte without decoding, so a byte such as E8 from a windows-1250 save can be
    // searched for directly.
    static std::string Ascii(const TBytes& b) { return std::string(b.begin(), b.end()); }

    IPtr<IDOMImplementation> impl;
    IPtr<IDOMDocument> doc;
};

// Writes the low byte of each code unit first: 'R' (0x52) becomes 52 00. No byte order mark is
// added, so callers put FF FE in front themselves.
TBytes Utf16le(const std::u16string& s) {
    TBytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

} // namespace

TEST_F(DomVendor, VendorRegistrationAndImplementation) {
    TDOMVendor* v = GetDOMVendor(u"QxZIDE XML v4");
    EXPECT_EQ(v->Description(), u"QxZIDE XML v4");
    IPtr<IDOMImplementation> a = v->DOMImplementation(), b = v->DOMImplementation();
    // Every request for the implementation makes a new object, so two pointers from one vendor
    // must differ.
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(a->hasFeature(u"XML", u"1.0"));
    // nested start-ups keep the one registration
    InitializeRtladomxmldom();
    // SetUp already holds one start-up. This pair adds and removes a second, and the vendor must
    // remain registered until TearDown gives back the first.
    FinalizeRtladomxmldom();
    EXPECT_NE(DOMVendors().Find(u"QxZIDE XML v4"), nullptr);
}

TEST_F(DomVendor, CreateDocumentWithPrefixedElementAddsNoDeclaration) {
    EXPECT_FALSE(doc->hasChildNodes());
    IPtr<IDOMDocument> d = impl->createDocument(u"urn:x", u"p:root", nullptr);
    IPtr<IDOMElement> root = d->get_documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->get_nodeName(), u"p:root");
    EXPECT_EQ(root->get_namespaceURI(), u"urn:x");
    // The root knows its URI although no xmlns:p attribute was made for it. Declarations are added
    // when a node is inserted, as NamespaceDeclarationsOnInsertion shows, and not by
    // createDocument.
    EXPECT_EQ(root->get_attributes()->get_length(), 0);
    auto prolog = Supports<IDOMXMLProlog>(d);
    EXPECT_EQ(prolog->get_Encoding(), u"");
    EXPECT_EQ(prolog->get_Version(), u"");
    EXPECT_EQ(prolog->get_Standalone(), u"");
}

TEST_F(DomVendor, MalformedInputFailsWithErrorRecordAndEmptyDocument) {
    // A good load comes first so that the document holds a tree. The later check for no children
    // then proves that a failed load empties it and does not leave the old content.
    ASSERT_TRUE(Load(u"<a><b>x</b></a>"));
    struct Case {
        String xml;
        String reason;
    };
    // The inputs fail in four ways: an end tag that does not match, a repeated attribute, a second
    // root element and no text at all.
    for (const Case& c : {Case{u"<a>\n  <b></a>", u""}, Case{u"<a x='1' x='2'/>", u""}, Case{u"<a/><b/>", u""},
                          Case{u"", u""}}) {
        EXPECT_FALSE(Load(c.xml)) << ToUtf8(c.xml);
        EXPECT_NE(Error()->get_errorCode(), 0) << ToUtf8(c.xml);
        EXPECT_EQ(Error()->get_reason().substr(0, 3), u"ET_") << ToUtf8(c.xml);
        // The reason of a parser error is the enumeration name of its code, so turning the code
        // back into a name must give the same text.
        EXPECT_EQ(Error()->get_reason(), XmlErrorTypeName(static_cast<TXmlErrorType>(Error()->get_errorCode())));
        EXPECT_FALSE(doc->hasChildNodes()) << ToUtf8(c.xml);
    }
    // the mismatched end tag sits on line 2
    EXPECT_FALSE(Load(u"<a>\n  <b></a>"));
    EXPECT_GE(Error()->get_line(), 1);
    EXPECT_GT(Error()->get_linepos(), 0);
    // a good load afterwards resets the code
    EXPECT_TRUE(Load(u"<a/>"));
    EXPECT_EQ(Error()->get_errorCode(), 0);
}

TEST_F(DomVendor, ALoadEndedByAnExceptionTellsItsOwnReason) {
    // Leaves a parser error behind on purpose, so that the next failure could wrongly report this
    // reason if the record were not replaced.
    EXPECT_FALSE(Load(u"<a><b></a>"));
    ASSERT_FALSE(Error()->get_reason().empty());
    // the enumeration name of the earlier error is not this load's reason, and the code is not "no error"
    EXPECT_FALSE(Load(u"<?xml version='1.0' encoding='no-such-set'?><a/>"));
    // This load ends in an exception and has no parser error code. The record then carries -1 and
    // the message of the exception, and loadxml still returns false instead of throwing.
    EXPECT_EQ(Error()->get_errorCode(), -1);
    EXPECT_EQ(Error()->get_reason(), u"Encoding not supported error.");
    EXPECT_FALSE(doc->hasChildNodes());
}

TEST_F(DomVendor, NamespaceErrorsOfTheSecondPassFailTheLoad) {
    // The tags balance in all three inputs, and only an undeclared prefix is wrong: on the root,
    // on a child while another prefix is declared, and on an attribute.
    for (const String& xml : {String(u"<p:a/>"), String(u"<a xmlns:p='urn:p'><q:b/></a>"),
                              String(u"<a q:x='1'/>")}) {
        EXPECT_FALSE(Load(xml)) << ToUtf8(xml);
        EXPECT_NE(Error()->get_errorCode(), 0) << ToUtf8(xml);
        EXPECT_FALSE(Error()->get_reason().empty());
        EXPECT_FALSE(doc->hasChildNodes()) << ToUtf8(xml);
    }
    EXPECT_TRUE(Load(u"<p:a xmlns:p='urn:p'><p:b/></p:a>"));
    EXPECT_EQ(Root()->get_namespaceURI(), u"urn:p");
    EXPECT_EQ(Root()->get_localName(), u"a");
}

TEST_F(DomVendor, ParseOptionsAndWhitespaceRemoval) {
    auto po = Supports<IDOMParseOptions>(doc);
    // Turning async off is accepted because loads are synchronous anyway. Turning it on raises, as
    // do external resolution and validation.
    po->set_async(false);
    EXPECT_FALSE(po->get_async());
    EXPECT_EQ(MessageOfInDomvendor<DOMException>([&] { po->set_async(true); }),
              u"Property or Method \"set_async(True)\" is not supported by DOM Vendor \"QxZIDE XML v4\"");
    EXPECT_THROW(po->set_resolveExternals(true), DOMException);
    EXPECT_THROW(po->set_validate(true), DOMException);
    po->set_preserveWhiteSpace(false);
    // The getter answers true even though false was just set, so the effect of the setting has to
    // be observed through a load.
    EXPECT_TRUE(po->get_preserveWhiteSpace());
    // Three runs of pure white space are dropped: before b, between b and the comment, and after
    // the comment. That leaves two children. The text " x " keeps its blanks because it also holds
    // another character.
    ASSERT_TRUE(Load(u"<a> <b> x </b>\r\n <!-- c --> </a>"));
    IPtr<IDOMNodeList> kids = Root()->get_childNodes();
    ASSERT_EQ(kids->get_length(), 2);
    EXPECT_EQ(kids->get_item(0)->get_nodeName(), u"b");
    EXPECT_EQ(kids->get_item(0)->get_firstChild()->get_nodeValue(), u" x ");
    EXPECT_EQ(kids->get_item(1)->get_nodeType(), COMMENT_NODE);
    po->set_preserveWhiteSpace(true);
    ASSERT_TRUE(Load(u"<a> <b/>\n</a>"));
    // With white space preserved the children are the blank, b and the line feed, which makes
    // three.
    EXPECT_EQ(Root()->get_childNodes()->get_length(), 3);
    EXPECT_EQ(Persist()->asyncLoadState(), 0);
}

TEST_F(DomVendor, SelectNodeAndNodes) {
    ASSERT_TRUE(Load(u"<a><b n='1'/><b n='2'>t</b></a>"));
    auto sel = Supports<IDOMNodeSelect>(Root());
    // The expression yields a number and not nodes. The result is handed out as a text node, here
    // "2" for the two b children, and selectNodes wraps it in a list of one.
    IPtr<IDOMNode> n = sel->selectNode(u"count(*)");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->get_nodeType(), TEXT_NODE);
    EXPECT_EQ(n->get_nodeValue(), u"2");
    IPtr<IDOMNodeList> l = sel->selectNodes(u"count(*)");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->get_length(), 1);
    IPtr<IDOMNode> second = sel->selectNode(u"b[@n='2']");
    ASSERT_TRUE(second);
    EXPECT_EQ(Supports<IDOMNodeEx>(second)->get_text(), u"t");
    EXPECT_EQ(sel->selectNodes(u"b")->get_length(), 2);
    // No match and a malformed expression look the same to the caller of selectNode: both give
    // null and neither raises. selectNodes also gives null for the malformed one.
    EXPECT_FALSE(sel->selectNode(u"c"));
    EXPECT_FALSE(sel->selectNode(u"b[["));
    EXPECT_FALSE(sel->selectNodes(u"b[["));
    // the document itself is its own wrapper in a result
    IPtr<IDOMNodeList> self = Supports<IDOMNodeSelect>(doc)->selectNodes(u"/");
    ASSERT_EQ(self->get_length(), 1);
    EXPECT_TRUE(SameObject(self->get_item(0), doc));
}

TEST_F(DomVendor, NamespaceNodesOfResultsStayUsable) {
    ASSERT_TRUE(Load(u"<a xmlns:p='urn:p'/>"));
    auto sel = Supports<IDOMNodeSelect>(Root());
    IPtr<IDOMNodeList> l = sel->selectNodes(u"namespace::*[name()='p']");
    ASSERT_EQ(l->get_length(), 1);
    IPtr<IDOMNode> ns = l->get_item(0);
    // A second query on the same select object must not invalidate the namespace node still held
    // from the first.
    sel->selectNodes(u"*");
    // A namespace node is presented as the attribute that would declare it: the name is xmlns:p,
    // the value is the URI and the local name is the bare prefix.
    EXPECT_EQ(ns->get_nodeType(), ATTRIBUTE_NODE);
    EXPECT_EQ(ns->get_nodeName(), u"xmlns:p");
    EXPECT_EQ(ns->get_nodeValue(), u"urn:p");
    EXPECT_EQ(ns->get_localName(), u"p");
}

TEST_F(DomVendor, SaveFollowsTheDeclaredEncoding) {
    IPtr<IDOMDocument> d = impl->createDocument(u"", u"R", nullptr);
    // Makes the fixture helpers work on the new document, since Save and Root go through doc.
    doc = d;
    // With no prolog values set, the save still writes version 1.0 and UTF-8. The declaration is
    // followed directly by the root, and the one line break comes at the end.
    EXPECT_EQ(Ascii(Save()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R/>\r\n");
    auto prolog = Supports<IDOMXMLProlog>(doc);
    prolog->set_Encoding(u"UTF-16LE");
    // A UTF-16LE save starts with the byte order mark FF FE, and everything after it, declaration
    // included, is in two-byte units.
    TBytes expected{0xFF, 0xFE};
    TBytes body = Utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><R/>\r\n");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(Save(), expected);
    prolog->set_Encoding(u"windows-1250");
    prolog->set_Standalone(u"yes");
    prolog->set_Version(u"1.0");
    // The "&amp;" in this attribute value counts as a reference, so it is saved as "&amp;" and not
    // escaped again to "&amp;amp;". The bare quote and "<" are escaped. Text nodes differ: there
    // "&" is taken literally.
    Root()->setAttribute(u"a", u"x&amp;y\"<");
    Root()->appendChild(doc->createTextNode(u"č&<>\"'\r"));
    const std::string s = Ascii(Save());
    // The full declaration is 62 characters long: 6 for the opening, 14 for the version, 24 for
    // the encoding, 16 for standalone and 2 for the closing.
    EXPECT_EQ(s.substr(0, 62), "<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"yes\"?>");
    EXPECT_NE(s.find("a=\"x&amp;y&quot;&lt;\""), std::string::npos) << s;
    // In windows-1250 the letter č is the single byte E8. The carriage return is written as a
    // character reference because a parser would turn a literal one into a line feed.
    EXPECT_NE(s.find("\xE8&amp;&lt;&gt;&quot;&apos;&#xD;</R>\r\n"), std::string::npos) << s;
}

TEST_F(DomVendor, XmlTextsOfPersistAndNode) {
    ASSERT_TRUE(Load(u"<?xml version='1.0' encoding='UTF-8'?><a><b/></a>"));
    EXPECT_EQ(Supports<IDOMXMLProlog>(doc)->get_Encoding(), u"UTF-8");
    const String persistXml = Persist()->get_xml();
    // The text of the whole document begins with a line break and leaves the declaration out,
    // although the prolog still knows the encoding that was loaded.
    EXPECT_EQ(persistXml.substr(0, 2), u"\r\n");
    EXPECT_EQ(persistXml.find(u"<?xml"), String::npos);
    EXPECT_NE(persistXml.find(u"<a><b/></a>"), String::npos);
    const String nodeXml = Supports<IDOMNodeEx>(Root()->get_firstChild())->get_xml();
    EXPECT_NE(nodeXml.find(u"<b/>"), String::npos) << ToUtf8(nodeXml);
}

TEST_F(DomVendor, ProlologStandaloneIsExact) {
    auto prolog = Supports<IDOMXMLProlog>(doc);
    // Only the exact lower-case spelling counts: "YES" is ignored without an error and the value
    // stays empty.
    prolog->set_Standalone(u"YES");
    EXPECT_EQ(prolog->get_Standalone(), u"");
    prolog->set_Standalone(u"no");
    EXPECT_EQ(prolog->get_Standalone(), u"no");
}

TEST_F(DomVendor, NodeIdentityAndInsertion) {
    ASSERT_TRUE(Load(u"<a><b/></a>"));
    IPtr<IDOMNode> b = Root()->get_firstChild();
    IPtr<IDOMNode> p1 = b->get_parentNode(), p2 = b->get_parentNode();
    // Each call to get_parentNode makes a new wrapper, so comparing wrapper pointers says nothing
    // about whether two nodes are the same. The native node behind them has to be compared.
    EXPECT_NE(p1.get(), p2.get());
    EXPECT_EQ(Supports<Iox4DOMNodeRef>(p1)->GetNativeNode(), Supports<Iox4DOMNodeRef>(p2)->GetNativeNode());
    EXPECT_EQ(Root().get(), doc->get_documentElement().get()) << "the document element is cached";
    IPtr<IDOMNode> c(doc->createElement(u"c"));
    // appendChild hands back the very wrapper it was given, while insertBefore below returns a new
    // wrapper for the inserted node.
    EXPECT_EQ(Root()->appendChild(c).get(), c.get());
    IPtr<IDOMNode> d(doc->createElement(u"d"));
    IPtr<IDOMNode> r = Root()->insertBefore(d, b);
    EXPECT_NE(r.get(), d.get());
    EXPECT_EQ(Root()->get_firstChild()->get_nodeName(), u"d");
    // A null reference node does not mean "append at the end" here: the call raises. Use
    // appendChild for that.
    EXPECT_EQ(MessageOfInDomvendor<DOMException>([&] { Root()->insertBefore(IPtr<IDOMNode>(doc->createElement(u"e")), nullptr); }),
              u"NativeNode cannot be null");
    EXPECT_TRUE(Root()->supports(u"XML", u"2.0"));
    // Feature names are compared without regard to case, and an empty version matches.
    EXPECT_TRUE(Root()->supports(u"xml", u""));
    EXPECT_FALSE(Root()->supports(u"xml", u"3.0"));
    EXPECT_FALSE(Root()->supports(u"core", u"2.0"));
    String out;
    EXPECT_THROW(Supports<IDOMNodeEx>(Root())->transformNode(nullptr, out), DOMException);
    // Replaces the children d, b and c with a single text node.
    Supports<IDOMNodeEx>(Root())->set_text(u"only");
    ASSERT_EQ(Root()->get_childNodes()->get_length(), 1);
    EXPECT_EQ(Root()->get_firstChild()->get_nodeValue(), u"only");
}

TEST_F(DomVendor, TextRefusedByANodeLeavesItsChildren) {
    ASSERT_TRUE(Load(u"<!-- c --><a><b/></a>"));
    // A document node cannot hold text. The refusal has to come before the old children are
    // removed, so the comment and the element a are both still there afterwards.
    EXPECT_THROW(Supports<IDOMNodeEx>(doc)->set_text(u"x"), EHierarchy_Request_Err);
    EXPECT_EQ(doc->get_childNodes()->get_length(), 2);
    EXPECT_EQ(doc->get_documentElement()->get_firstChild()->get_nodeName(), u"b");
}

TEST_F(DomVendor, NamespaceDeclarationsOnInsertion) {
    struct Case {
        const char16_t* parentNs;
        const char16_t* parentName;
        const char16_t* childNs;
        const char16_t* childName;
        const char16_t* expectName;  // declaration expected on the child, empty: none
        const char16_t* expectValue;
    };
    // The rows cover four situations: the parent's namespace already fits, another default
    // namespace is needed, a child without a namespace has to cancel the inherited default with
    // xmlns="", and a prefix is not yet declared.
    const Case cases[] = {
        {u"urn:u", u"a", u"urn:u", u"c", u"", u""},
        {u"urn:v", u"a", u"urn:u", u"c", u"xmlns", u"urn:u"},
        {u"urn:u", u"a", u"", u"c", u"xmlns", u""},
        {u"", u"a", u"urn:q", u"q:c", u"xmlns:q", u"urn:q"},
    };
    for (const Case& c : cases) {
        IPtr<IDOMDocument> d = impl->createDocument(c.parentNs, c.parentName, nullptr);
        IPtr<IDOMElement> child = d->createElementNS(c.childNs, c.childName);
        d->get_documentElement()->appendChild(IPtr<IDOMNode>(child));
        IPtr<IDOMNamedNodeMap> attrs = child->get_attributes();
        // The test is on the name and not on the value, because the third row expects a
        // declaration whose value is empty.
        if (String(c.expectName).empty()) {
            EXPECT_EQ(attrs->get_length(), 0) << ToUtf8(c.childName);
        } else {
            ASSERT_EQ(attrs->get_length(), 1) << ToUtf8(c.childName);
            EXPECT_EQ(attrs->get_item(0)->get_nodeName(), c.expectName);
            EXPECT_EQ(attrs->get_item(0)->get_nodeValue(), c.expectValue);
        }
    }
    // a prefix declared at the parent, even for another URI, is not declared again
    {
        IPtr<IDOMDocument> d = impl->createDocument(u"urn:p", u"p:a", nullptr);
        // Added by hand because createDocument gives the root its namespace without a declaration
        // attribute.
        d->get_documentElement()->setAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns:p", u"urn:p");
        IPtr<IDOMElement> child = d->createElementNS(u"urn:other", u"p:c");
        d->get_documentElement()->appendChild(IPtr<IDOMNode>(child));
        EXPECT_EQ(child->get_attributes()->get_length(), 0);
    }
    // an empty document: the new document element declares its own namespace
    IPtr<IDOMElement> e = doc->createElementNS(u"urn:p", u"p:r");
    doc->appendChild(IPtr<IDOMNode>(e));
    // In the xmlns namespace a declaration is found by its local name, so "p" finds xmlns:p.
    EXPECT_EQ(e->getAttributeNS(u"http://www.w3.org/2000/xmlns/", u"p"), u"urn:p");
    // switched off: nothing is added
    IPtr<IDOMDocument> d = impl->createDocument(u"urn:v", u"a", nullptr);
    // The switch is reached through the implementing class, hence the cast. The namespaces are
    // those of the second row above, which expects a declaration when the switch is on.
    dynamic_cast<Tox4DOMDocument*>(d.get())->SetDeclareNamespaces(false);
    IPtr<IDOMElement> child = d->createElementNS(u"urn:u", u"c");
    d->get_documentElement()->appendChild(IPtr<IDOMNode>(child));
    EXPECT_EQ(child->get_attributes()->get_length(), 0);
}

TEST_F(DomVendor, ElementAttributes) {
    ASSERT_TRUE(Load(u"<a xmlns:p='urn:p' p:x='1' y='2'/>"));
    IPtr<IDOMElement> a = Root();
    EXPECT_EQ(a->getAttribute(u"y"), u"2");
    EXPECT_EQ(a->getAttribute(u"z"), u"");
    // getAttribute gives an empty text for the prefixed name although hasAttribute finds it. The
    // value of a namespaced attribute is read through getAttributeNS.
    EXPECT_EQ(a->getAttribute(u"p:x"), u"");
    EXPECT_TRUE(a->hasAttribute(u"p:x"));
    EXPECT_FALSE(a->hasAttribute(u"q:x"));
    a->setAttributeNS(u"urn:p", u"p:x", u"3");
    EXPECT_EQ(a->getAttributeNS(u"urn:p", u"x"), u"3");
    // An attribute is matched by URI and local name. The call therefore changes the existing p:x
    // to "4" and keeps its prefix p, instead of adding other:x beside it.
    a->setAttributeNS(u"urn:p", u"other:x", u"4");
    EXPECT_EQ(a->getAttributeNodeNS(u"urn:p", u"x")->get_prefix(), u"p");
    EXPECT_EQ(a->getAttributeNS(u"urn:p", u"x"), u"4");
    a->setAttributeNS(u"urn:n", u"n:z", u"5");
    // Setting an attribute with an undeclared prefix also adds the declaration xmlns:n to the
    // element.
    EXPECT_EQ(a->getAttributeNS(u"http://www.w3.org/2000/xmlns/", u"n"), u"urn:n");
    // An attribute without a prefix belongs to no namespace, so a URI with the plain name "w" is
    // refused.
    EXPECT_THROW(a->setAttributeNS(u"urn:n", u"w", u"6"), EDomException);
    // a default namespace declaration is itself a declaration: accepted without error
    a->setAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns", u"urn:d");
    EXPECT_EQ(a->getAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns"), u"urn:d");
}

TEST_F(DomVendor, DocumentTypeWrapper) {
    ASSERT_TRUE(Load(u"<!DOCTYPE a SYSTEM 'file:///C:/data/order.dtd' [<!ENTITY e 'x'>]><a/>"));
    IPtr<IDOMDocumentType> dt = doc->get_doctype();
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt->get_systemId(), u"file:///C:/data/order.dtd");
    EXPECT_NE(Supports<Iox4DOMNodeRef>(dt)->GetNativeNode(), nullptr);
    // The entity of the internal subset shows up neither as a child nor in the entities map, which
    // stays empty.
    EXPECT_EQ(dt->get_childNodes()->get_length(), 0);
    EXPECT_FALSE(dt->hasChildNodes());
    EXPECT_EQ(dt->get_entities()->get_length(), 0);
    // Looking up a name in this map raises instead of giving null.
    EXPECT_EQ(MessageOfInDomvendor<Exception>([&] { dt->get_entities()->getNamedItem(u"e"); }),
              u"NamedNodeMap must be namespace-aware.");
    // Released below while the list is still held, so the list has to keep the wrapper it reads
    // from alive.
    IPtr<IDOMNodeList> kids = dt->get_childNodes();
    dt = nullptr;
    EXPECT_EQ(kids->get_length(), 0) << "the list keeps its document type wrapper";
    ASSERT_TRUE(Load(u"<a/>"));
    EXPECT_FALSE(doc->get_doctype());
    EXPECT_FALSE(doc->getElementById(u"nobody"));
}

TEST_F(DomVendor, WrappersNeverDangle) {
    ASSERT_TRUE(Load(u"<a><b/></a>"));
    IPtr<IDOMNode> b = Root()->get_firstChild();
    IPtr<IDOMNodeList> kids = Root()->get_childNodes();
    IPtr<IDOMNodeList> byName = doc->getElementsByTagName(u"b");
    // Replaces the tree that b, kids and byName were taken from. They must raise from now on and
    // not reach into released nodes, while doc itself shows the new tree.
    ASSERT_TRUE(Load(u"<x/>"));
    EXPECT_THROW(b->get_nodeName(), DOMException);
    EXPECT_THROW(kids->get_length(), DOMException);
    EXPECT_THROW(byName->get_length(), DOMException);
    EXPECT_THROW(Supports<Iox4DOMNodeRef>(b)->GetNativeNode(), DOMException);
    EXPECT_EQ(doc->get_documentElement()->get_nodeName(), u"x");
    // a wrapper that outlives its document and its implementation
    b = nullptr;
    kids = nullptr;
    byName = nullptr;
    // Holding a node does not keep its document alive. Once doc and impl are let go, the wrapper
    // can still be called, but it raises.
    IPtr<IDOMNode> x = doc->get_documentElement();
    doc = nullptr;
    impl = nullptr;
    EXPECT_THROW(x->get_nodeName(), DOMException);
    EXPECT_THROW(x->appendChild(x), DOMException);
}

TEST_F(DomVendor, LoadFromFilesAndRefusedSources) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qx_domvendor_test";
    std::filesystem::create_directories(dir);
    const String file = FromUtf8((dir / "o d.xml").string());
    {
        // The block closes the stream before the load opens the same file.
        TFileStream f(file, fmCreate);
        f.WriteBuffer("<a>1</a>", 8);
    }
    EXPECT_TRUE(Persist()->load(Variant(file)));
    EXPECT_EQ(Root()->get_nodeName(), u"a");
    EXPECT_TRUE(Persist()->load(Variant(u"file://" + FromUtf8((dir / "o%20d.xml").string()))));
    // 42 is neither text nor a stream, so load and save refuse it and name the argument "object"
    // in the message.
    EXPECT_EQ(MessageOfInDomvendor<DOMException>([&] { Persist()->load(Variant(42)); }),
              u"Property or Method \"load(object)\" is not supported by DOM Vendor \"QxZIDE XML v4\"");
    EXPECT_EQ(MessageOfInDomvendor<DOMException>([&] { Persist()->save(Variant(42)); }),
              u"Property or Method \"save(object)\" is not supported by DOM Vendor \"QxZIDE XML v4\"");
    // The scheme is recognised in upper case as well, and the message repeats the address as it
    // was given.
    EXPECT_EQ(MessageOfInDomvendor<Exception>([&] { Persist()->load(Variant(String(u"HTTP://example.com/a.xml"))); }),
              u"Error downloading URL: HTTP://example.com/a.xml");
    EXPECT_THROW(Persist()->load(Variant(FromUtf8((dir / "missing.xml").string()))), EFOpenError);
    // only "http://" downloads: any other name, one with a colon included, is a file name
    EXPECT_THROW(Persist()->load(Variant(String(u"https://example.com/a.xml"))), EFOpenError);
    {
        TFileStream f(FromUtf8((dir / "ab:c.xml").string()), fmCreate);
        f.WriteBuffer("<c/>", 4);
    }
    // The name with the colon has to be relative, so the working directory is switched for this
    // one load. The result is kept in a variable and the directory restored before anything is
    // checked.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const bool loaded = Persist()->load(Variant(String(u"ab:c.xml")));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Root()->get_nodeName(), u"c");
    ASSERT_TRUE(Persist()->load(Variant(file)));
    // save replaces an existing file
    Persist()->save(Variant(file));
    TBytes saved;
    {
        TFileStream f(file, fmOpenRead);
        saved.resize(static_cast<size_t>(f.Size()));
        f.ReadBuffer(saved.data(), f.Size());
    }
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>1</a>\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(DomVendor, IStreamFormsOfLoadAndSave) {
    auto* mem = new TBytesStream(TBytes{'<', 'r', '/', '>'});
    IPtr<IStream> in(static_cast<IStream*>(new TStreamAdapter(mem, true)));
    EXPECT_TRUE(Persist()->loadFromStream(in));
    auto* out = new TBytesStream();
    IPtr<IStream> os(static_cast<IStream*>(new TStreamAdapter(out, true)));
    Persist()->saveToStream(os);
    // Taken while os still holds its adapter, because this test does not delete the stream behind
    // out itself.
    const TBytes written = out->Bytes();
    EXPECT_EQ(std::string(written.begin(), written.end()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>\r\n");
}

TEST_F(DomVendor, IStreamCountsBeyond32BitsAreNotCutToTheirLowBits) {
    auto* mem = new TBytesStream(TBytes{'<', 'r', '/', '>'});
    IPtr<IStream> in(static_cast<IStream*>(new TStreamAdapter(mem, true)));
    TDOMIStreamAdapter adapter(in);
    char buf[8] = {};
    // 2^32 is 0 in its low 32 bits: the read must still deliver what there is
    EXPECT_EQ(adapter.Read(buf, Int64(1) << 32), 4);
    EXPECT_EQ(std::string(buf, 4), "<r/>");
    adapter.Seek(0, soBeginning);
    // After the seek four bytes are available again, so the 0 comes from the negative count and
    // not from the end of the stream.
    EXPECT_EQ(adapter.Read(buf, -1), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The platform document class over the vendor

class XmlDocument : public DomVendor {
protected:
    IPtr<IXMLDocument> New() {
        IPtr<IXMLDocument> d(static_cast<IXMLDocument*>(new TXMLDocument()));
        // The vendor is set before the document is made active, so that it opens on this vendor.
        d->SetDOMVendor(GetDOMVendor(SQxZideDOMVendor));
        d->SetActive(true);
        return d;
    }
};

TEST_F(XmlDocument, LoadErrorIsRaisedWithTheParseError) {
    IPtr<IXMLDocument> d = New();
    try {
        d->LoadFromXML(u"<a><b></a>");
        // Reached only when the load does not throw. Here a bad text raises, whereas loadxml of
        // the DOM interface returns false and keeps the error in its record.
        FAIL();
    } catch (const EDOMParseError& e) {
        EXPECT_NE(e.ErrorCode, 0);
        EXPECT_EQ(e.Reason.substr(0, 3), u"ET_");
        EXPECT_EQ(e.Message().substr(0, e.Reason.size()), e.Reason);
    }
    EXPECT_TRUE(d->IsEmptyDoc());
}

TEST_F(XmlDocument, TreeNavigationKeepsNodeObjects) {
    IPtr<IXMLDocument> d = New();
    // An empty option set lacks poPreserveWhiteSpace, so the line breaks and indents between the
    // rows are dropped.
    d->SetParseOptions(TParseOptions{});
    d->LoadFromXML(u"<Rows>\n  <Row><A>1</A></Row>\n  <Row><A>2</A></Row>\n</Rows>");
    IPtr<IXMLNode> root = d->DocumentElement();
    // The node objects of this layer are kept and returned again, unlike most DOM wrappers, so
    // their pointers can be compared.
    EXPECT_EQ(root.get(), d->DocumentElement().get());
    ASSERT_EQ(root->ChildNodes()->Count(), 2) << "white space was dropped";
    IPtr<IXMLNode> row = root->ChildNodes()->First();
    EXPECT_EQ(row->ParentNode().get(), root.get());
    EXPECT_EQ(row->NextSibling()->ChildNodes()->FindNode(u"A")->Text(), u"2");
    EXPECT_FALSE(row->NextSibling()->NextSibling());
    EXPECT_EQ(root->ParentNode().get(), d->Node().get());
    EXPECT_THROW(root->ChildNodes()->Nodes(-1), EListError);

    TParseOptions keep;
    keep.Include(poPreserveWhiteSpace);
    d->SetParseOptions(keep);
    d->LoadFromXML(u"<Rows>\n  <Row/>\n</Rows>");
    // The children are the white space before Row, Row itself and the line feed after it.
    EXPECT_EQ(d->DocumentElement()->ChildNodes()->Count(), 3);
    EXPECT_EQ(d->DocumentElement()->ChildNodes()->First()->NodeType(), ntText);
}

TEST_F(XmlDocument, BuildsTextAttributesAndSaves) {
    IPtr<IXMLDocument> d = New();
    d->SetEncoding(u"UTF-16LE");
    d->SetVersion(u"1.0");
    IPtr<IXMLNode> root = d->CreateElement(u"ZELVOR-JW-BankStatement", u"");
    d->SetDocumentElement(root);
    IPtr<IXMLNode> rows = root->AddChild(u"Rows");
    IPtr<IXMLNode> row = rows->AddChild(u"Row");
    row->AddChild(u"Amount")->SetText(u"12");
    row->SetAttributes(u"a", Variant(u"a&amp;b"));
    // A missing attribute gives a null variant, which a caller can tell apart from an empty value.
    EXPECT_TRUE(row->Attributes(u"missing").IsNull());
    EXPECT_EQ(row->ChildNodes()->FindNode(u"Amount")->Text(), u"12");
    // Row holds an element and not plain text, so asking for its text raises. Amount just above
    // holds only text and answers "12".
    EXPECT_THROW(row->Text(), EXMLDocError);
    TBytesStream s;
    d->SaveToStream(&s);
    TBytes expected{0xFF, 0xFE};
    TBytes body = Utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><ZELVOR-JW-BankStatement><Rows><Row "
                          u"a=\"a&amp;b\"><Amount>12</Amount></Row></Rows></ZELVOR-JW-BankStatement>\r\n");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(s.Bytes(), expected);

    IPtr<IXMLDocument> back = New();
    // The save leaves the position at the end, so without this the load would find nothing to
    // read.
    s.SetPosition(0);
    back->LoadFromStream(&s);
    EXPECT_EQ(back->Encoding(), u"UTF-16LE");
    // The value was set as "a&amp;b" and saved unchanged, and parsing resolves the reference to a
    // plain "&".
    EXPECT_EQ(VarToStr(back->DocumentElement()->ChildNodes()->First()->ChildNodes()->First()->Attributes(u"a")), u"a&b");
}

TEST_F(XmlDocument, NamespacesOfNewChildren) {
    IPtr<IXMLDocument> d = New();
    d->SetDocumentElement(d->CreateElement(u"r", u"urn:d"));
    IPtr<IXMLNode> root = d->DocumentElement();
    // No prefix "x" is declared and the text has no colon, so the answer is the default namespace.
    EXPECT_EQ(root->FindNamespaceURI(u"x"), u"urn:d");
    // A child name without a prefix takes the namespace of its parent and needs no declaration of
    // its own.
    IPtr<IXMLNode> c = root->AddChild(u"c");
    EXPECT_EQ(c->NamespaceURI(), u"urn:d");
    EXPECT_EQ(c->AttributeNodes()->Count(), 0);
    // The prefix must be declared before AddChild uses it: p:c resolves to urn:p, while the
    // undeclared q raises.
    root->DeclareNamespace(u"p", u"urn:p");
    IPtr<IXMLNode> pc = root->AddChild(u"p:c");
    EXPECT_EQ(pc->NamespaceURI(), u"urn:p");
    EXPECT_THROW(root->AddChild(u"q:c"), EXMLDocError);
    String xml;
    d->SaveToXML(xml);
    // The two declarations stand once, on the root, and the refused q:c has left no element
    // behind.
    EXPECT_NE(xml.find(u"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><c/><p:c/></r>"), String::npos) << ToUtf8(xml);
}

TEST_F(XmlDocument, DirectDomChangesAreNoticed) {
    IPtr<IXMLDocument> d = New();
    d->LoadFromXML(u"<Dummy><New><x/></New></Dummy>");
    IPtr<IXMLNode> copy = d->DocumentElement()->ChildNodes()->First();
    // Moves New out of Dummy and into Dummy's place as the document element, behind the back of
    // the document class. The class must then show New, with the same node object that was
    // obtained before the move.
    d->DOMDocument()->replaceChild(copy->DOMNode(), IPtr<IDOMNode>(d->DOMDocument()->get_documentElement()));
    EXPECT_EQ(d->DocumentElement()->NodeName(), u"New");
    EXPECT_EQ(d->DocumentElement().get(), copy.get());
    EXPECT_EQ(d->ChildNodes()->Count(), 1);
}

TEST_F(XmlDocument, FormatXMLDataIndents) {
    // An element that holds only text stays on one line. Others put their children on lines of
    // their own, indented by two blanks, and no break follows the last end tag.
    EXPECT_EQ(FormatXMLData(u"<a><b>1</b><c/></a>"), u"<a>\r\n  <b>1</b>\r\n  <c/>\r\n</a>");
}

namespace {

// A stream that is neither a memory nor a file stream: the save hands it its output in one piece.
class TPlainSink : public TStream {
public:
    Int64 Read(void*, Int64) override { return 0; }
    Int64 Write(const void* buffer, Int64 count) override {
        const auto* b = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + count);
        return count;
    }
    // Ignores its arguments and reports the number of bytes received, which is the position of a
    // target that is only appended to.
    Int64 Seek(Int64, TSeekOrigin) override { return static_cast<Int64>(bytes.size()); }
    TBytes bytes;
};

// Sends the input through the filter in writes of at most piece bytes and returns what came out.
// The piece must not be 0, or the loop would not advance.
TBytes FilteredInPieces(const TBytes& in, size_t piece) {
    TBytesStream out;
    TDeclarationBreakFilter f(&out);
    for (size_t i = 0; i < in.size(); i += piece)
        f.WriteBuffer(in.data() + i, static_cast<Int64>(std::min(piece, in.size() - i)));
    // Passes on what the filter may still hold back while it waits to see whether a declaration or
    // a line break goes on in the next write.
    f.Finish();
    // The position counts the bytes taken in, not those passed on, so it equals the input size
    // even when a line break was dropped.
    EXPECT_EQ(f.Position(), static_cast<Int64>(in.size()));
    return out.Bytes();
}

TBytes BytesOf(const std::string& s) { return TBytes(s.begin(), s.end()); }

} // namespace

TEST(DeclarationBreakFilter, PiecesGiveTheSameBytesAsTheWhole) {
    TBytes le{0xFF, 0xFE}, be{0xFE, 0xFF};
    // The letter U+010D has 0D as its low byte, the value of a carriage return. In UTF-16 a line
    // break must therefore be judged by whole units and not by single bytes.
    for (char16_t c : std::u16string(u"<?xml v?>\r\n<R>\u010D</R>")) {
        le.push_back(static_cast<uint8_t>(c & 0xFF)), le.push_back(static_cast<uint8_t>(c >> 8));
        be.push_back(static_cast<uint8_t>(c >> 8)), be.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    // One CRLF, LF or CR directly after a leading declaration is removed, also behind a byte order
    // mark. Breaks elsewhere stay, and so does one after "?>" without an opening "<?". The lone
    // "?" in "<?a?b?>" does not end the declaration.
    const struct {
        TBytes in;
        std::string expected; // empty: compare with the whole only
    } cases[] = {
        {BytesOf("<?xml version=\"1.0\"?>\r\n<R/>\r\n"), "<?xml version=\"1.0\"?><R/>\r\n"},
        {BytesOf("<?xml version=\"1.0\"?>\n<R/>"), "<?xml version=\"1.0\"?><R/>"},
        {BytesOf("<?xml version=\"1.0\"?>\r<R/>"), "<?xml version=\"1.0\"?><R/>"},
        {BytesOf("<?xml version=\"1.0\"?><R/>\n"), "<?xml version=\"1.0\"?><R/>\n"},
        {BytesOf("\xEF\xBB\xBF<?xml?>\r\nx"), "\xEF\xBB\xBF<?xml?>x"},
        {BytesOf("<R/>\r\n"), "<R/>\r\n"},
        {BytesOf("<?x"), "<?x"},
        {BytesOf("<?"), "<?"},
        {BytesOf("?>\n"), "?>\n"},
        {BytesOf("<?a?b?>\r\n"), "<?a?b?>"},
        {BytesOf("<?xml?>"), "<?xml?>"},
        {TBytes(), ""},
        {le, ""},
        {be, ""},
    };
    for (const auto& c : cases) {
        // A piece larger than the input gives a single write, and the added 1 keeps it above 0 for
        // the empty input.
        const TBytes whole = FilteredInPieces(c.in, c.in.size() + 1);
        if (!c.expected.empty()) {
            EXPECT_EQ(std::string(whole.begin(), whole.end()), c.expected);
        }
        // With pieces of one byte, every possible split occurs, such as between "?" and ">" or
        // between CR and LF.
        for (size_t piece : {1, 2, 3, 5})
            EXPECT_EQ(FilteredInPieces(c.in, piece), whole) << piece << " " << std::string(c.in.begin(), c.in.end());
    }
    // the UTF-16 line break after the declaration goes too
    EXPECT_EQ(FilteredInPieces(le, 1).size(), le.size() - 4);
    EXPECT_EQ(FilteredInPieces(be, 1).size(), be.size() - 4);
}

TEST_F(DomVendor, SaveStraightToTheTargetOrInOnePieceGivesTheSameBytes) {
    TBytesStream in(BytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R a=\"1\"><x>\xC5\xBEilina</x><y/></R>"));
    ASSERT_TRUE(Persist()->loadFromStream(&in));
    const TBytes expected = Save();
    // The declaration is 38 characters long, so the 39th must already be the "<" of the root: the
    // line feed of the input is not written back.
    EXPECT_EQ(Ascii(expected).substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><");
    // Takes the path for streams that are neither memory nor file streams. Its bytes must equal
    // those of the memory stream used by Save.
    TPlainSink sink;
    Persist()->saveToStream(&sink);
    EXPECT_EQ(sink.bytes, expected);
    // appended after what a memory stream holds, and written over the middle of it
    TMemoryStream m;
    m.WriteBuffer("head", 4);
    Persist()->saveToStream(&m);
    EXPECT_EQ(m.Size(), static_cast<Int64>(4 + expected.size()));
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(TBytes(static_cast<uint8_t*>(m.Memory()) + 4, static_cast<uint8_t*>(m.Memory()) + m.Size()), expected);
    // Writing n bytes from position 2 ends at 2 + n, while the stream already holds 4 + n. The
    // size therefore stays as it was, and the last two bytes of the earlier save remain behind the
    // new one.
    m.SetPosition(2);
    Persist()->saveToStream(&m);
    EXPECT_EQ(m.Size(), static_cast<Int64>(4 + expected.size()));
    EXPECT_EQ(m.Position(), static_cast<Int64>(2 + expected.size()));
    EXPECT_EQ(TBytes(static_cast<uint8_t*>(m.Memory()) + 2, static_cast<uint8_t*>(m.Memory()) + 2 + expected.size()),
              expected);
}

TEST_F(DomVendor, FailedSaveLeavesTheTargetAsItWas) {
    // a name that the declared encoding cannot carry (no character reference can stand for it)
    TBytesStream in(BytesOf("<R><x>abc</x><\xD0\x96/></R>"));
    ASSERT_TRUE(Persist()->loadFromStream(&in));
    Supports<IDOMXMLProlog>(doc)->set_Encoding(u"windows-1250");
    const std::string path = (std::filesystem::temp_directory_path() / "kb_domvendor_failed_save.xml").string();
    // Kind 0 is a memory stream written at its end, kind 1 a memory stream with its position at 1,
    // and kind 2 a file stream written at its end.
    for (int kind = 0; kind < 3; ++kind) {
        std::unique_ptr<TStream> target;
        if (kind == 2)
            target = std::make_unique<TFileStream>(FromUtf8(path), fmCreate);
        else
            target = std::make_unique<TMemoryStream>();
        target->WriteBuffer("keep", 4);
        if (kind == 1) target->SetPosition(1);
        // This is 4 for kinds 0 and 2 and 1 for kind 1. A failed save must restore the position as
        // well as the size and the content.
        const Int64 pos = target->Position();
        EXPECT_NE(MessageOfInDomvendor<Exception>([&] { Persist()->saveToStream(target.get()); }), u"<no exception>");
        EXPECT_EQ(target->Size(), 4) << kind;
        EXPECT_EQ(target->Position(), pos) << kind;
        char back[4] = {};
        target->SetPosition(0);
        target->ReadBuffer(back, 4);
        EXPECT_EQ(std::string(back, 4), "keep") << kind;
    }
    // The stream of the last round was destroyed with the loop body, so the file is closed by now.
    std::remove(path.c_str());
}

// A document type made by the implementation goes into one document: a second document cannot take it away.
TEST_F(DomVendor, ADocumentTypeServesOneDocument) {
    IPtr<IDOMDocumentType> type = impl->createDocumentType(u"a", u"", u"a.dtd");
    IPtr<IDOMDocument> first = impl->createDocument(u"", u"a", type);
    ASSERT_NE(first->get_doctype(), nullptr);
    // The type already belongs to the first document, so the second call raises. The checks that
    // follow show that the first still has it.
    EXPECT_EQ(MessageOfInDomvendor<Exception>([&] { impl->createDocument(u"", u"b", type); }), u"Wrong document error.");
    ASSERT_NE(first->get_doctype(), nullptr);
    EXPECT_EQ(first->get_doctype()->get_systemId(), u"a.dtd");
    // 10 is the DOM number of a document type node, which stands before the root element.
    EXPECT_EQ(first->get_firstChild()->get_nodeType(), 10);
}

// A document type put into a document by appendChild or insertBefore stays there when the caller lets go of
// the wrapper it was made in: the document holds it from then on.
TEST_F(DomVendor, ADocumentTypeInsertedStaysWhenItsWrapperGoes) {
    for (bool before : {false, true}) {
        // Before an element the type goes in by insertBefore, so the document needs a root. For
        // appendChild it starts empty.
        IPtr<IDOMDocument> d = impl->createDocument(u"", before ? u"r" : u"", nullptr);
        {
            // The inner block ends the life of this wrapper, so the checks after it see what the
            // document alone keeps.
            IPtr<IDOMDocumentType> type = impl->createDocumentType(u"r", u"", u"r.dtd");
            if (before)
                d->insertBefore(type, d->get_documentElement());
            else
                d->appendChild(type);
        }
        ASSERT_NE(d->get_doctype(), nullptr) << before;
        EXPECT_EQ(d->get_doctype()->get_systemId(), u"r.dtd") << before;
        EXPECT_NE(Supports<IDOMPersist>(d)->get_xml().find(u"<!DOCTYPE r SYSTEM \"r.dtd\" >"), DOMString::npos) << before;
        // taken out again, it still goes with the document (the leak check of the test run sees it)
        if (before) d->removeChild(d->get_doctype());
    }
}

// save(file name) replaces the file only with a complete document: a save that fails leaves the old one.
TEST_F(DomVendor, FailedSaveToAFileKeepsTheOldFile) {
    const std::string path = (std::filesystem::temp_directory_path() / "kb_domvendor_failed_file_save.xml").string();
    // Reads in binary mode so that the CRLF at the end of a saved document is compared as it was
    // written.
    const auto contents = [&] {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    for (int kind = 0; kind < 2; ++kind) {
        {
            // Rewritten in each round, so that a file damaged by one kind of failure cannot hide
            // the result of the next.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << "<old/>";
        }
        doc = impl->createDocument(u"", u"r", nullptr);
        if (kind == 0) Root()->appendChild(doc->createComment(u"a--b")); // no comment can hold it
        if (kind == 1) Supports<IDOMXMLProlog>(doc)->set_Encoding(u"no-such-encoding");
        // The two rounds fail for different reasons: the first over a node of the tree, the second
        // over the declared encoding.
        EXPECT_NE(MessageOfInDomvendor<Exception>([&] { Persist()->save(Variant(FromUtf8(path))); }), u"<no exception>")
            << kind;
        EXPECT_EQ(contents(), "<old/>") << kind;
    }
    // A document without these obstacles is saved to the same path, which shows that the file
    // could be replaced all along.
    doc = impl->createDocument(u"", u"r", nullptr);
    Persist()->save(Variant(FromUtf8(path)));
    EXPECT_EQ(contents(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>\r\n");
    std::remove(path.c_str());
}
