// A sample document of the XPath document kind and helpers that evaluate expressions against it.
#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtlZideXPathSyntaxTree.h"
#include "ZideTestSupport.h"

// <!DOCTYPE root>
// <root xmlns:p="urn:p" xml:lang="en">
//   <a id="a1" x="1">10.0</a><b y="2">10</b><p:c/><!--note--><?t data?>
//   <d>text1<![CDATA[cd]]>text2<e xml:lang="en-US"/>&ent;<f/></d>
// </root>
class XPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Paired with FinalizeRtlZideXPath in TearDown, so the XPath support is set up before the
        // first document exists and again for each test.
        InitializeRtlZideXPath();
        impl = new TDomImplementation(nullptr);
        doc = TDomDocumentXPath::Create(impl);
        // The doctype goes in before root, so it is the document's first child and root its
        // second, in the order of the sample above.
        doctype = TDomDocumentTypeDecl::Create(doc, u"root", u"", u"", u"");
        doc->AppendChild(doctype);
        root = El(doc, u"root");
        root->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:p", u"urn:p");
        root->SetAttributeNS(XML_NAMESPACE_URI, u"xml:lang", u"en");
        a = El(root, u"a");
        a->SetAttributeNS(u"", u"id", u"a1");
        a->SetAttributeNS(u"", u"x", u"1");
        // "10.0" here and "10" in b differ as strings but are equal as numbers, so an expression
        // that compares the two shows which kind of comparison was made.
        Txt(a, u"10.0");
        b = El(root, u"b");
        b->SetAttributeNS(u"", u"y", u"2");
        Txt(b, u"10");
        // El always uses the empty namespace, so this element is created directly with the URI
        // that root's xmlns:p declares.
        c = TDomElement::CreateNS(doc, u"urn:p", u"p:c");
        root->AppendChild(c);
        comment = TDomComment::Create(doc);
        comment->SetData(u"note");
        root->AppendChild(comment);
        pi = TDomProcessingInstruction::Create(doc, u"t");
        pi->SetData(u"data");
        root->AppendChild(pi);
        d = El(root, u"d");
        // The next lines put three separate character data nodes side by side. In XPath's data
        // model such neighbours form one text node, "text1cdtext2", while the DOM holds them
        // apart.
        t1 = Txt(d, u"text1");
        cdata = TDomCDATASection::Create(doc);
        cdata->SetData(u"cd");
        d->AppendChild(cdata);
        t2 = Txt(d, u"text2");
        e = El(d, u"e");
        // Overrides the "en" inherited from root. By the XPath rules lang('en') holds for both
        // values, but lang('en-US') only from here down.
        e->SetAttributeNS(XML_NAMESPACE_URI, u"xml:lang", u"en-US");
        ent = TDomEntityReference::Create(doc, u"ent");
        d->AppendChild(ent);
        f = El(d, u"f");
    }
    void TearDown() override {
        // The only delete in the fixture: the node fields are plain pointers and must not be used
        // after it. Finalizing comes last, the reverse of SetUp.
        delete impl;
        FinalizeRtlZideXPath();
    }

    // Appends as the last child, so the order of calls in SetUp is the document order. The parent
    // may be the document itself, as it is for root.
    TDomElement* El(TDomNode* parent, const String& name) {
        TDomElement* x = TDomElement::CreateNS(doc, u"", name);
        parent->AppendChild(x);
        return x;
    }
    // Makes a new node at each call and never merges it with a text neighbour, which keeps t1 and
    // t2 distinct.
    TDomText* Txt(TDomNode* parent, const String& data) {
        TDomText* t = TDomText::Create(doc);
        t->SetData(data);
        parent->AppendChild(t);
        return t;
    }

    // A component that has evaluated Expr with context Ctx (the document by default).
    std::unique_ptr<TXPathExpression> Run(const String& expr, TDomNode* ctx = nullptr, bool* ok = nullptr) {
        // The component is returned to the caller because the result is read from it after the
        // evaluation.
        auto x = std::make_unique<TXPathExpression>(nullptr);
        x->SetExpression(expr);
        x->SetContextNode(ctx ? ctx : doc);
        const bool r = x->Evaluate();
        // Without an ok pointer a failed evaluation goes unreported here, so a test that calls Run
        // directly has to ask for it.
        if (ok) *ok = r;
        return x;
    }
    String Str(const String& expr, TDomNode* ctx = nullptr) {
        bool ok = false;
        auto x = Run(expr, ctx, &ok);
        // A failure is recorded with the expression as its message, but the test goes on and the
        // result is still read.
        EXPECT_TRUE(ok) << ToUtf8(expr);
        return x->ResultAsWideString();
    }
    double Num(const String& expr, TDomNode* ctx = nullptr) {
        bool ok = false;
        auto x = Run(expr, ctx, &ok);
        EXPECT_TRUE(ok) << ToUtf8(expr);
        return x->ResultAsNumber();
    }
    bool Bool(const String& expr, TDomNode* ctx = nullptr) {
        bool ok = false;
        auto x = Run(expr, ctx, &ok);
        EXPECT_TRUE(ok) << ToUtf8(expr);
        return x->ResultAsBoolean();
    }
    // Node names of a node-set result, comma separated ("#text" style names for other nodes).
    String Names(const String& expr, TDomNode* ctx = nullptr) {
        bool ok = false;
        auto x = Run(expr, ctx, &ok);
        EXPECT_TRUE(ok) << ToUtf8(expr);
        String s;
        for (Integer k = 0; k < x->ResultLength(); ++k) {
            // The comma goes before each node but the first, so an empty node-set gives an empty
            // string.
            if (k) s += u",";
            TDomNode* n = x->ResultNode(k);
            // Text and CDATA nodes show their value because their names would all look alike: the
            // nodes t1 and e give "text1,e".
            s += n->NodeType() == ntText_Node || n->NodeType() == ntCDATA_Section_Node ? n->NodeValue() : n->NodeName();
        }
        return s;
    }
    // The exception an evaluation raises ("<class>: <message>"), read through the syntax tree.
    String ErrorOf(const String& expr, TDomNode* ctx = nullptr) {
        TXPathExpression x(nullptr);
        x.SetExpression(expr);
        x.SetContextNode(ctx ? ctx : doc);
        // A marker of its own keeps an expression that cannot be prepared apart from one that
        // prepares and then raises.
        if (!x.Prepare()) return u"<does not prepare>";
        try {
            // Calls the tree directly so that the exception itself arrives here; Evaluate of the
            // component gives Run only a bool. The smart pointer frees the result when nothing is
            // raised.
            std::unique_ptr<TDomXPathCustomResult> r(x.SyntaxTree()->Evaluate());
        } catch (const Exception& ex) {
            return ex.ClassName() + u": " + ex.Message();
        }
        return u"<no exception>";
    }
    // Sets no context node, since the expression is prepared but never evaluated.
    bool Prepares(const String& expr) {
        TXPathExpression x(nullptr);
        x.SetExpression(expr);
        return x.Prepare();
    }

    TDomImplementation* impl = nullptr;
    TDomDocumentXPath* doc = nullptr;
    TDomDocumentTypeDecl* doctype = nullptr;
    TDomElement *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
    TDomComment* comment = nullptr;
    TDomProcessingInstruction* pi = nullptr;
    TDomText *t1 = nullptr, *t2 = nullptr;
    TDomCDATASection* cdata = nullptr;
    TDomEntityReference* ent = nullptr;
};
