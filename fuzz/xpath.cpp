// XPath expressions: compiled and evaluated against a small document, from several context nodes, and
// their results read in every form.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideNodes.h"
#include "xmlengine/uRtlZideOtherNodes.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpression.h"

namespace {

// <!DOCTYPE root>
// <root xmlns:p="urn:p" xml:lang="en" id="r">
//   <a id="a1" x="1">10.5</a><b y="2">-3</b><p:c p:z="z"/><!--note--><?t data?>
//   <d>text1<![CDATA[cd]]>text2<e xml:lang="en-US"><a id="a2">2</a></e>&ent;<f/></d>
// </root>
struct TSample {
    TDomImplementation* Impl;
    TDomDocumentXPath* Doc;
    // One node of each kind to start from: document, root element, attribute, text, comment and
    // nested element. The entry function picks with % 6, so the two sizes must change together.
    TDomNode* Contexts[6];

    // Children are appended in document order. Impl and Doc must be set before the first El or
    // Txt, because both helpers create their nodes from Doc.
    TSample() {
        InitializeRtlZideXPath();
        Impl = new TDomImplementation(nullptr);
        Doc = TDomDocumentXPath::Create(Impl);
        Doc->AppendChild(TDomDocumentTypeDecl::Create(Doc, u"root", u"", u"", u""));
        TDomElement* root = El(Doc, u"root");
        root->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:p", u"urn:p");
        root->SetAttributeNS(XML_NAMESPACE_URI, u"xml:lang", u"en");
        root->SetAttributeNS(u"", u"id", u"r");
        TDomElement* a = El(root, u"a");
        a->SetAttributeNS(u"", u"id", u"a1");
        a->SetAttributeNS(u"", u"x", u"1");
        Txt(a, u"10.5");
        TDomElement* b = El(root, u"b");
        b->SetAttributeNS(u"", u"y", u"2");
        Txt(b, u"-3");
        // El gives its elements an empty namespace, so the prefixed element is created directly
        // with its URI.
        TDomElement* c = TDomElement::CreateNS(Doc, u"urn:p", u"p:c");
        c->SetAttributeNS(u"urn:p", u"p:z", u"z");
        root->AppendChild(c);
        TDomComment* comment = TDomComment::Create(Doc);
        comment->SetData(u"note");
        root->AppendChild(comment);
        TDomProcessingInstruction* pi = TDomProcessingInstruction::Create(Doc, u"t");
        pi->SetData(u"data");
        root->AppendChild(pi);
        TDomElement* d = El(root, u"d");
        TDomText* t1 = Txt(d, u"text1");
        TDomCDATASection* cdata = TDomCDATASection::Create(Doc);
        cdata->SetData(u"cd");
        d->AppendChild(cdata);
        Txt(d, u"text2");
        TDomElement* e = El(d, u"e");
        e->SetAttributeNS(XML_NAMESPACE_URI, u"xml:lang", u"en-US");
        TDomElement* a2 = El(e, u"a");
        a2->SetAttributeNS(u"", u"id", u"a2");
        Txt(a2, u"2");
        d->AppendChild(TDomEntityReference::Create(Doc, u"ent"));
        El(d, u"f");
        Contexts[0] = Doc;
        Contexts[1] = root;
        // The attribute set above is fetched back as a node, so that expressions also start from a
        // node that is no one's child.
        Contexts[2] = a->GetAttributeNodeNS(u"", u"x");
        Contexts[3] = t1;
        Contexts[4] = comment;
        Contexts[5] = a2;
    }
    TDomElement* El(TDomNode* AParent, const String& AName) {
        TDomElement* x = TDomElement::CreateNS(Doc, u"", AName);
        AParent->AppendChild(x);
        return x;
    }
    TDomText* Txt(TDomNode* AParent, const String& AData) {
        TDomText* t = TDomText::Create(Doc);
        t->SetData(AData);
        AParent->AppendChild(t);
        return t;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    // Built on the first call and shared by all later inputs, so evaluation must leave the tree
    // unchanged for a result to depend on its own input alone.
    static TSample sample;
    if (ASize > 16 * 1024) return 0;
    FuzzInput in(AData, ASize);
    // The first byte picks the context: 8 gives 8 % 6 = 2, the attribute x.
    TDomNode* context = sample.Contexts[in.Byte() % 6];
    // the expression: Latin-1 bytes, or UTF-16LE after a 0xFF marker
    String expr;
    // The length is tested before the first byte is read. A Latin-1 expression therefore cannot
    // begin with 0xFF, which is taken as the marker.
    if (in.Left() > 0 && in.Rest()[0] == 0xFF) {
        in.Skip(1);
        // Low byte first: 0x41 0x04 becomes 0x0441. The bound i + 1 drops an odd last byte, so
        // five bytes give two characters. Surrogates are not checked for pairing.
        for (size_t i = 0; i + 1 < in.Left(); i += 2)
            expr += static_cast<Char>(in.Rest()[i] | (in.Rest()[i + 1] << 8));
    } else {
        for (size_t i = 0; i < in.Left(); ++i) expr += static_cast<Char>(in.Rest()[i]);
    }
    TXPathExpression x(nullptr);
    x.SetExpression(expr);
    x.SetContextNode(context);
    // An expression that does not evaluate is an ordinary outcome and ends the run quietly. The
    // converted values are discarded, since only the act of reading them is exercised.
    if (x.Evaluate()) {
        (void)x.ResultAsBoolean();
        (void)x.ResultAsNumber();
        (void)x.ResultAsWideString();
        const Integer n = x.ResultLength();
        // A null entry is skipped; asking for the name makes the run use the node and not just its
        // pointer.
        for (Integer k = 0; k < n; ++k)
            if (TDomNode* node = x.ResultNode(k)) (void)node->NodeName();
    }
    return 0;
}
