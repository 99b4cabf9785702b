// The framework's XML document bound to the engine's DOM vendor.
#include <functional>

#include "XmlDocTestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "xmldoc/iQRLXmlFunc.h"

namespace {

class QRLXmlDocument : public XmlDocFixture {
protected:
    // White space is dropped or kept while the text is parsed, so the option has to be set before
    // LoadFromStream. The document is returned already loaded, and the local stream isn't needed
    // afterwards.
    static IPtr<IQRLXMLDocument> Load(const std::string& xml, bool preserve) {
        IPtr<IQRLXMLDocument> doc = QRLXmlFunc::NewXmlDocument(u"1.0");
        doc->SetPreserveWhiteSpace(preserve);
        TBytesStream stream(TBytes(xml.begin(), xml.end()));
        doc->LoadFromStream(&stream, xetUnknown);
        return doc;
    }
};

TEST_F(QRLXmlDocument, NewDocumentIsActiveEmptyAndBoundToTheFrameworkVendor) {
    IPtr<IQRLXMLDocument> doc = QRLXmlFunc::NewXmlDocument(u"1.0");
    EXPECT_TRUE(doc->Active());
    EXPECT_TRUE(doc->IsEmptyDoc());
    EXPECT_EQ(doc->DOMVendor()->Description(), u"QxZIDE XML v4");
    // The version passed to the factory comes back unchanged.
    EXPECT_EQ(doc->Version(), u"1.0");
    // The document answers its own interface and the platform's.
    EXPECT_TRUE(Supports<IQRLXMLDocument>(IPtr<IXMLDocument>(doc)));
}

TEST_F(QRLXmlDocument, EmptyVersionIsLeftToThePlatformDocument) {
    IPtr<IQRLXMLDocument> withVersion = QRLXmlFunc::NewXmlDocument(u"1.0");
    IPtr<IQRLXMLDocument> withoutVersion = QRLXmlFunc::NewXmlDocument(u"");
    EXPECT_TRUE(withoutVersion->Active());
    // Compared with what the platform's own document reports rather than with a fixed text, so the
    // test holds whatever that default is.
    EXPECT_EQ(withoutVersion->Version(), NewXMLDocument(u"")->Version());
}

TEST_F(QRLXmlDocument, UnregisteredVendorIsReportedByTheFactory) {
    FinalizeRtladomxmldom();
    EXPECT_THROW(QRLXmlFunc::NewXmlDocument(u"1.0"), DOMException);
    // Registered again because TearDown finalizes the vendor and expects the state that SetUp
    // left.
    InitializeRtladomxmldom();
}

TEST_F(QRLXmlDocument, PreserveWhiteSpaceDecidesAboutBlankTextNodes) {
    const std::string xml = "<R>\n  <A>1</A>\n  <B> x </B>\n</R>";
    // Only the elements A and B count here, as the three runs of blanks around them are dropped.
    EXPECT_EQ(Load(xml, false)->DocumentElement()->ChildNodes()->Count(), 2);
    // Three blank text nodes, before A, between A and B and after B, plus the two elements make
    // five.
    EXPECT_EQ(Load(xml, true)->DocumentElement()->ChildNodes()->Count(), 5);
    // Text with content keeps its blanks either way.
    EXPECT_EQ(Load(xml, false)->DocumentElement()->ChildNodes()->Nodes(1)->Text(), u" x ");

    IPtr<IQRLXMLDocument> doc = QRLXmlFunc::NewXmlDocument(u"1.0");
    doc->SetParseOptions(TParseOptions{poValidateOnParse});
    doc->SetPreserveWhiteSpace(true);
    // The setter adds or removes only poPreserveWhiteSpace; an option set earlier, here
    // poValidateOnParse, stays through both calls.
    EXPECT_EQ(doc->ParseOptions(), (TParseOptions{poValidateOnParse, poPreserveWhiteSpace}));
    doc->SetPreserveWhiteSpace(false);
    EXPECT_EQ(doc->ParseOptions(), TParseOptions{poValidateOnParse});
}

TEST_F(QRLXmlDocument, DocTypeSystemId) {
    // A document without a DOCTYPE gives an empty string, not an exception.
    EXPECT_EQ(Load("<R/>", false)->DocTypeSystemId(), u"");
    EXPECT_EQ(Load("<!DOCTYPE R SYSTEM \"file:///C:/data/order.dtd\"><R/>", false)->DocTypeSystemId(),
              u"file:///C:/data/order.dtd");
}

TEST_F(QRLXmlDocument, ReplaceDocumentElementWithANodeBelowIt) {
    IPtr<IQRLXMLDocument> doc = Load("<Dummy><Copy a=\"1\"><X>t</X></Copy></Dummy>", false);
    // The node is still a child of Dummy here, so the replacement has to take it out of the very
    // element it replaces.
    IPtr<IXMLNode> copy = doc->DocumentElement()->ChildNodes()->Nodes(0);
    doc->ReplaceDocumentElement(copy);
    EXPECT_EQ(doc->DocumentElement()->NodeName(), u"Copy");
    // Trim takes off the line break at the end, but the byte-order mark at the front isn't white
    // space to it and stays.
    EXPECT_EQ(Trim(doc->GetNodeXML(doc->DocumentElement())), u"\xFEFF<Copy a=\"1\"><X>t</X></Copy>");
    // Dummy is gone from the document and not left beside the new root.
    EXPECT_EQ(doc->ChildNodes()->Count(), 1);
}

// A node that cannot take the document element's place is refused before anything moves: neither this
// document nor the one the node comes from loses a node.
TEST_F(QRLXmlDocument, ARefusedReplacementChangesNoDocument) {
    // Node picks the candidate only once both documents are loaded, and Raises tells whether the
    // replacement must throw.
    struct Case {
        const char* What;
        std::function<IPtr<IXMLNode>(const IPtr<IQRLXMLDocument>& AOther)> Node;
        bool Raises;
    };
    // Declared before the cases because two of their lambdas hold it by reference. Each pass
    // assigns a fresh document, and the lambdas see that one.
    IPtr<IQRLXMLDocument> doc;
    const Case cases[] = {
        {"a node of another document", [](const IPtr<IQRLXMLDocument>& AOther) {
             // The element B belongs to the other document, so taking it would have to remove it
             // from there.
             return AOther->DocumentElement()->ChildNodes()->Nodes(0); }, true},
        {"a text node", [&](const IPtr<IQRLXMLDocument>&) { return doc->DocumentElement()->ChildNodes()->Nodes(0); },
         true},
        {"the document element itself", [&](const IPtr<IQRLXMLDocument>&) { return doc->DocumentElement(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        doc = Load("<R>text<A/></R>", false);
        IPtr<IQRLXMLDocument> other = Load("<O><B/></O>", false);
        // Chosen after both loads, since the node must come from the documents of this pass.
        IPtr<IXMLNode> node = c.Node(other);
        if (c.Raises)
            EXPECT_THROW(doc->ReplaceDocumentElement(node), Exception);
        else
            doc->ReplaceDocumentElement(node);
        // Checked in each case, also where nothing is thrown: putting the root in its own place
        // leaves the text the same.
        EXPECT_EQ(doc->GetTrimmedXML(), u"<R>text<A/></R>");
        EXPECT_EQ(other->GetTrimmedXML(), u"<O><B/></O>");
    }
}

TEST_F(QRLXmlDocument, TrimmedXMLAndNodeXML) {
    IPtr<IQRLXMLDocument> doc = Load("<R><A>x &amp; y</A></R>", false);
    // The ampersand is read as a character and escaped again on output, so the text comes back as
    // it went in.
    EXPECT_EQ(doc->GetTrimmedXML(), u"<R><A>x &amp; y</A></R>");
    // The vendor's node text: byte-order mark, the node, a line break.
    EXPECT_EQ(doc->GetNodeXML(doc->DocumentElement()->ChildNodes()->Nodes(0)), u"\xFEFF<A>x &amp; y</A>\r\n");
}

TEST_F(QRLXmlDocument, NameFunctions) {
    EXPECT_TRUE(QRLXmlFunc::IsPrefixed(u"p:a"));
    EXPECT_FALSE(QRLXmlFunc::IsPrefixed(u"a"));
    EXPECT_EQ(QRLXmlFunc::ExtractPrefix(u"p:a"), u"p");
    // A name without a colon has an empty prefix; that isn't an error.
    EXPECT_EQ(QRLXmlFunc::ExtractPrefix(u"a"), u"");
    EXPECT_EQ(QRLXmlFunc::ExtractLocalName(u"p:a"), u"a");
    // Each child element goes on its own line with two blanks of indent and a CR LF break. The
    // text of A stays inside its tags, and no break follows the last line.
    EXPECT_EQ(QRLXmlFunc::FormatXMLData(u"<R><A>1</A><B/></R>"), u"<R>\r\n  <A>1</A>\r\n  <B/>\r\n</R>");
}

} // namespace
