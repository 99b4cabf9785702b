// A document without DTD is built in one pass from a source that can be read again; every other load
// takes the two passes. Both must give the same document and the same error record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/Classes.h"
#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

// Loads the same bytes twice through the DOM vendor's interfaces, once with the single pass
// allowed and once with it switched off, and compares everything a caller can observe. Each load
// fills one result record with the error fields and, on success, a text dump of the tree and the
// saved bytes. The tests feed documents to that comparison and then check details on the record it
// returns. The pass setting lives on the shared implementation object, so it is set anew before
// each load.
struct TLoadResult {
    bool Loaded = false;
    std::string Tree, Xml;
    Integer Code = 0, Line = 0, LinePos = 0, FilePos = 0;
    String Reason, SrcText, Url;
};

// Writes one line per node, indented two spaces per level: type number, name, namespace in braces,
// value in brackets. Attributes follow their element, one space deeper and marked with @. For <r
// a="1"/> the element at depth 1 gives "  1 r {} []" and then "   @a {} [1]". The tests search for
// such fragments, spaces included, so a change of format breaks them.
void DumpNode(const IPtr<IDOMNode>& n, std::string& out, int depth) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(n->get_nodeType()) + " " +
           ToUtf8(n->get_nodeName()) + " {" + ToUtf8(n->get_namespaceURI()) + "} [" + ToUtf8(n->get_nodeValue()) +
           "]\n";
    // Nodes without an attribute map answer null here and go straight on to their children.
    if (IPtr<IDOMNamedNodeMap> attrs = n->get_attributes())
        for (Integer i = 0; i < attrs->get_length(); ++i) {
            IPtr<IDOMNode> a = attrs->get_item(i);
            out += std::string(static_cast<size_t>(depth) * 2 + 1, ' ') + "@" + ToUtf8(a->get_nodeName()) + " {" +
                   ToUtf8(a->get_namespaceURI()) + "} [" + ToUtf8(a->get_nodeValue()) + "]\n";
        }
    for (IPtr<IDOMNode> c = n->get_firstChild(); c; c = c->get_nextSibling()) DumpNode(c, out, depth + 1);
}

class LoadPaths : public ::testing::Test {
protected:
    // The vendor can be looked up by name only once the units are initialized, so the lookup comes
    // last.
    void SetUp() override {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        InitializeRtladomxmldom();
        impl = GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
    }
    void TearDown() override {
        // The reference is dropped first, so that the fixture holds no implementation object while
        // the vendor's unit is finalized.
        impl = nullptr;
        FinalizeRtladomxmldom();
    }

    // Reads the stream from its current position and does not rewind it, so a caller that loads
    // twice needs two streams. The error record is copied after a successful load too, so the
    // comparison also covers what success leaves in it.
    TLoadResult LoadWith(TStream& stream, bool preserveWhitespace, bool singlePass = true) {
        // The cast to a reference throws std::bad_cast if the vendor supplies another
        // implementation class, instead of silently testing the wrong path.
        dynamic_cast<Tox4DOMImplementation&>(*impl).SetSinglePassLoad(singlePass);
        IPtr<IDOMDocument> doc = impl->createDocument(u"", u"", nullptr);
        // Has to be set before the load, since it decides which blank texts become nodes.
        Supports<IDOMParseOptions>(doc)->set_preserveWhiteSpace(preserveWhitespace);
        TLoadResult r;
        r.Loaded = Supports<IDOMPersist>(doc)->loadFromStream(&stream);
        IPtr<IDOMParseError> e = Supports<IDOMParseError>(doc);
        r.Code = e->get_errorCode();
        r.Reason = e->get_reason();
        r.SrcText = e->get_srcText();
        r.Url = e->get_url();
        r.Line = e->get_line();
        r.LinePos = e->get_linepos();
        r.FilePos = e->get_filepos();
        // After a failed load Tree and Xml stay empty, so for bad documents the comparison rests
        // on Loaded and the error fields.
        if (r.Loaded) {
            DumpNode(IPtr<IDOMNode>(doc), r.Tree, 0);
            TBytesStream out;
            Supports<IDOMPersist>(doc)->saveToStream(&out);
            const TBytes saved = out.Bytes();
            r.Xml.assign(saved.begin(), saved.end());
        }
        return r;
    }

    // Loads the bytes with the single pass where it applies and with the two passes alone and expects the
    // same outcome.
    TLoadResult ExpectSameBothWays(const TBytes& bytes, bool preserveWhitespace = false) {
        TBytesStream one(bytes), two(bytes);
        const TLoadResult a = LoadWith(one, preserveWhitespace, true);
        const TLoadResult b = LoadWith(two, preserveWhitespace, false);
        // Failure messages quote at most the first 200 bytes, which keeps the large documents from
        // flooding the output.
        const std::string what(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 200));
        EXPECT_EQ(a.Loaded, b.Loaded) << what;
        EXPECT_EQ(a.Tree, b.Tree) << what;
        EXPECT_EQ(a.Xml, b.Xml) << what;
        EXPECT_EQ(a.Code, b.Code) << what;
        EXPECT_EQ(ToUtf8(a.Reason), ToUtf8(b.Reason)) << what;
        EXPECT_EQ(ToUtf8(a.SrcText), ToUtf8(b.SrcText)) << what;
        EXPECT_EQ(ToUtf8(a.Url), ToUtf8(b.Url)) << what;
        EXPECT_EQ(a.Line, b.Line) << what;
        EXPECT_EQ(a.LinePos, b.LinePos) << what;
        EXPECT_EQ(a.FilePos, b.FilePos) << what;
        // Returning the first result is enough: any difference from the second has already been
        // reported above.
        return a;
    }

    IPtr<IDOMImplementation> impl;
};

TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

} // namespace

TEST_F(LoadPaths, WellFormedDocumentsComeOutTheSame) {
    // The order matters: the namespace document is picked out below as docs[4], so a new entry
    // before it shifts that index.
    const char* docs[] = {
        "<a>x</a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a b=\"1\" c='2'>t</a>\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><r>\xC5\xBEilina</r>",
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\x9E\xE1</r>",
        ("<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a p:x=\"1\" y=\"2\"><b xmlns=\"\"/><p:c xmlns:p=\"urn:q\"/></p:a>"
         "<c xml:lang=\"sk\"/></r>"),
        "<r t=\"&lt;&#65;&#x42;&amp;\">a&amp;b&#65;&#x10000;c&gt;&apos;&quot;</r>",
        "<!-- before --><?pi before?><r><![CDATA[<not a tag>]]>text<!--c--><?t d?>more</r><!-- after -->",
        "<r>\n  <a>1</a>\n  <b>  </b>\n  <c>x\r\ny</c>\r\n</r>",
        "<r a=\" x\ty\nz \"/>",
        "<r>&undeclared;</r>",
        // blank texts next to other nodes, made of references, or turning into text later
        "<r> &#32; <a/> x &amp; <b/>\n<c> </c>\t</r>",
        "<r>  <![CDATA[ ]]>  <!--c-->  <?p d?>  &#x9;</r>",
        "<r>&#32;</r>",
        "<r> &amp; </r>",
        "<r>\n  <a>\n    <b>1</b>\n  </a>\n</r>",
    };
    // Both whitespace settings are run because blank text is where the two ways could most easily
    // differ, for example when a blank run is followed by a reference or a CDATA section.
    for (const char* d : docs) {
        ExpectSameBothWays(Bytes(d), false);
        ExpectSameBothWays(Bytes(d), true);
    }
    const TLoadResult ns = ExpectSameBothWays(Bytes(docs[4]));
    // The element p:c redeclares its own prefix, so it must get urn:q and not the urn:p in force
    // around it. The element b carries xmlns="", which cancels the default urn:d and leaves its
    // namespace empty.
    EXPECT_NE(ns.Tree.find("1 p:c {urn:q}"), std::string::npos) << ns.Tree;
    EXPECT_NE(ns.Tree.find("1 b {}"), std::string::npos) << ns.Tree;
}

TEST_F(LoadPaths, DocumentsWithADtdComeOutTheSame) {
    // a DTD is read by the two-pass load whichever way is asked for
    const TLoadResult r = ExpectSameBothWays(
        Bytes("<!DOCTYPE r [<!ENTITY e \"expanded\"><!ATTLIST r d CDATA \"def\">]><r>&e;</r>"));
    ASSERT_TRUE(r.Loaded) << ToUtf8(r.Reason);
    // Type 10 is a document type node, and the two leading spaces put it directly under the
    // document.
    EXPECT_NE(r.Tree.find("  10 r {}"), std::string::npos) << r.Tree;
    // the reference is replaced by its text
    EXPECT_EQ(r.Tree.find(" 5 e {}"), std::string::npos) << r.Tree;
    // Four spaces mean depth 2, so the text is a direct child of r, with no entity reference node
    // (type 5) in between.
    EXPECT_NE(r.Tree.find("    3 #text {} [expanded]"), std::string::npos) << r.Tree;
}

TEST_F(LoadPaths, BadDocumentsReportTheSameErrors) {
    // Covers empty input, unbalanced or repeated roots, undeclared or malformed prefixes,
    // duplicate attributes, bad declarations, illegal characters and misplaced DOCTYPEs.
    const char* docs[] = {
        "",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a/>text",
        "<p:a/>",
        "<a p:x=\"1\"/>",
        "<a:b:c/>",
        "<r xmlns:p=\"urn:p\"><p:a/><q:b/></r>",
        "<r xmlns:p=\"urn:p\"><a p:x=\"1\" q:y=\"2\"/></r>",
        "<p:a xmlns:p=\"urn:x\"><p:b xmlns:p=\"\"/></p:a>",
        "<a x=\"1\" x=\"2\"/>",
        "<?xml version=\"2.0\"?><a/>",
        "<?xml encoding=\"UTF-8\"?><a/>",
        "<a>\x01</a>",
        "<a>\xFF\xFE</a>",
        "<a><b></a>",
        "<!DOCTYPE a><!DOCTYPE a><a/>",
        "<a/><!DOCTYPE a>",
    };
    for (const char* d : docs) {
        const TLoadResult r = ExpectSameBothWays(Bytes(d));
        // Needed besides the comparison, which would also pass if both ways accepted the document.
        EXPECT_FALSE(r.Loaded) << d;
        EXPECT_NE(r.Code, 0) << d;
    }
}

TEST_F(LoadPaths, LargeDocumentsAcrossInputBlocks) {
    std::string xml = "<rows xmlns:n=\"urn:n\">";
    // The text length cycles from 0 to 16 characters, so rows differ in size and markup meets the
    // input block boundaries at changing offsets. The whole document is about 257,000 bytes.
    for (int i = 0; i < 6000; ++i)
        xml += "<row n:i=\"" + std::to_string(i) + "\"><v>" + std::string(i % 17, 'x') + "&amp;</v></row>\n";
    xml += "</rows>";
    const TLoadResult ok = ExpectSameBothWays(Bytes(xml));
    EXPECT_TRUE(ok.Loaded);
    // an error far into the source keeps its position
    const TLoadResult bad = ExpectSameBothWays(Bytes(xml.substr(0, xml.size() - 3)));
    // Cutting three bytes leaves "</ro" at the end, so the fault shows only after all the rows
    // have been read, and both ways must report the same line and file position for it.
    EXPECT_FALSE(bad.Loaded);
}

TEST_F(LoadPaths, AStreamIsReadFromWhereItStands) {
    // the single pass leaves the rest of a failed first try to the second, from the same start
    const std::string prefix = "garbage";
    // The DOCTYPE forces the change to the two passes, although LoadWith allows the single pass by
    // default.
    TBytesStream mem(Bytes(prefix + "<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>"));
    // The document starts at offset 7, right after "garbage". A second try that went back to
    // offset 0 instead would meet that text before any markup.
    mem.SetPosition(static_cast<Int64>(prefix.size()));
    const TLoadResult r = LoadWith(mem, false);
    ASSERT_TRUE(r.Loaded) << ToUtf8(r.Reason);
    EXPECT_NE(r.Xml.find("<r>v</r>"), std::string::npos) << r.Xml;
    EXPECT_EQ(r.Xml.find("garbage"), std::string::npos) << r.Xml;
}
