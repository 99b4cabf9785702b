// The platform document's node lists over the engine's DOM: whatever changes the DOM (the DOM
// interfaces or the engine itself), the tree's answers read the DOM as it is now.
#include <gtest/gtest.h>

#include "platform/xml/XMLDoc.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

// Checks that the platform tree over the engine's DOM notices changes made without it. SetUp loads
// an r element with children a, b and c; each test takes a node list, changes the DOM partly
// through Native() or the DOM interfaces, and asks the same list and node objects again. Names()
// reads a list by index and by sibling steps both ways, so the three routes have to agree. The
// parsers, XPath and the DOM vendor are initialized before the document is made active.
class XmlTreeSync : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        InitializeRtladomxmldom();
        d = IPtr<IXMLDocument>(static_cast<IXMLDocument*>(new TXMLDocument()));
        d->SetDOMVendor(GetDOMVendor(SQxZideDOMVendor));
        d->SetActive(true);
        d->LoadFromXML(u"<r><a/><b/><c/></r>");
        root = d->DocumentElement();
    }
    void TearDown() override {
        // The interface references go before the finalizer runs, so nothing the fixture holds
        // outlives the DOM registration it was made with.
        root = nullptr;
        d = nullptr;
        FinalizeRtladomxmldom();
    }
    static TDomNode* Native(const IPtr<IXMLNode>& n) { return NativeNodeOf(n->DOMNode()); }
    // The names of the list read through the list, and through sibling steps both ways.
    static String Names(const IPtr<IXMLNodeList>& list) {
        String s;
        for (Integer i = 0; i < list->Count(); ++i) s += list->Nodes(i)->NodeName();
        String forward;
        for (IPtr<IXMLNode> n = list->First(); n; n = n->NextSibling()) forward += n->NodeName();
        String backward;
        // Each name is put in front, so the walk from the last node also yields document order and
        // can be compared with s directly.
        for (IPtr<IXMLNode> n = list->Last(); n; n = n->PreviousSibling()) backward = n->NodeName() + backward;
        EXPECT_EQ(forward, s);
        EXPECT_EQ(backward, s);
        return s;
    }
    TDomElement* NewEngineElement(const String& name) {
        // The cast relies on the vendor chosen in SetUp making its documents as TDomDocumentXPath.
        // The new element has no parent until the caller inserts it.
        auto* doc = static_cast<TDomDocumentXPath*>(Native(d->Node()));
        return TDomElement::CreateNS(doc, String(), name);
    }

    IPtr<IXMLDocument> d;
    IPtr<IXMLNode> root;
};

TEST_F(XmlTreeSync, EngineChangesOfTheSameCountAreSeen) {
    IPtr<IXMLNodeList> list = root->ChildNodes();
    // Reading the whole list before the change gives it an earlier state that could go stale.
    ASSERT_EQ(Names(list), u"abc");
    IPtr<IXMLNode> a = list->Nodes(0);
    IPtr<IXMLNode> b = list->Nodes(1);
    // the middle child replaced in the engine: same count, same first and last
    TDomNode* r = Native(root);
    r->ReplaceChild(NewEngineElement(u"x"), Native(b));
    // The sibling step is asked before the list is read again, so it has to notice the change by
    // itself.
    EXPECT_EQ(a->NextSibling()->NodeName(), u"x");
    EXPECT_EQ(list->Last()->PreviousSibling()->NodeName(), u"x");
    EXPECT_FALSE(b->ParentNode()) << "b left the tree";
    EXPECT_EQ(list->IndexOf(b), -1);
    EXPECT_EQ(Names(list), u"axc");
    EXPECT_EQ(list->Nodes(0).get(), a.get()) << "nodes that stay keep their objects";
}

TEST_F(XmlTreeSync, MovesAndRemovalsBehindTheTreesBack) {
    IPtr<IXMLNodeList> list = root->ChildNodes();
    ASSERT_EQ(Names(list), u"abc");
    IPtr<IXMLNode> a = list->Nodes(0);
    IPtr<IXMLNode> c = list->Nodes(2);
    // moved through the DOM interfaces under b: r's list is told nothing
    IPtr<IXMLNode> b = list->Nodes(1);
    b->DOMNode()->appendChild(c->DOMNode());
    // b, at index 1, is now the last child: c left r for b.
    EXPECT_FALSE(list->Nodes(1)->NextSibling());
    EXPECT_EQ(Names(list), u"ab");
    EXPECT_EQ(c->ParentNode().get(), b.get());
    EXPECT_EQ(b->ChildNodes()->First().get(), c.get()) << "the moved node keeps its object";
    // a node destroyed in the engine
    delete Native(a);
    // The list shrinks to b although nobody told it. The local a still refers to a platform node
    // whose engine node is gone, so it is not asked anything from here on.
    EXPECT_EQ(Names(list), u"b");
    EXPECT_EQ(list->IndexOf(b), 0);
    // put back in front through the engine
    Native(root)->InsertBefore(NewEngineElement(u"z"), Native(b));
    EXPECT_EQ(b->PreviousSibling()->NodeName(), u"z");
    EXPECT_EQ(Names(list), u"zb");
}

TEST_F(XmlTreeSync, AttributesChangedBehindTheListsBack) {
    IPtr<IXMLNodeList> attrs = root->AttributeNodes();
    EXPECT_EQ(attrs->Count(), 0);
    root->SetAttributes(u"p", Variant(u"1"));
    EXPECT_EQ(attrs->Count(), 1);
    static_cast<TDomElement*>(Native(root))->SetAttributeNS(String(), u"q", u"2");
    ASSERT_EQ(attrs->Count(), 2);
    EXPECT_EQ(VarToStr(root->Attributes(u"q")), u"2");
    // p was added first, so removing it moves q from index 1 to index 0.
    static_cast<TDomElement*>(Native(root))->RemoveAttributeNS(String(), u"p");
    ASSERT_EQ(attrs->Count(), 1);
    EXPECT_EQ(attrs->Nodes(0)->NodeName(), u"q");
    EXPECT_TRUE(root->Attributes(u"p").IsNull());
}

TEST_F(XmlTreeSync, ManyChildrenKeepTheirPlacesThroughListChanges) {
    IPtr<IXMLNode> rows = root->AddChild(u"Rows");
    IPtr<IXMLNodeList> list = rows->ChildNodes();
    std::vector<String> model;
    std::vector<IPtr<IXMLNode>> kept;
    for (Integer i = 0; i < 3000; ++i) {
        IPtr<IXMLNode> row = rows->AddChild(u"Row");
        row->SetText(IntToStr(i));
        model.push_back(IntToStr(i));
        // Every seventh row object is held (0, 7, ... 2996), to be compared with what the list
        // hands out later.
        if (i % 7 == 0) kept.push_back(row);
    }
    list->Insert(0, d->CreateElement(u"Head", u""));
    // The empty string stands for Head, which has no text. Row i now sits at index i + 1, so
    // deleting index 1500 takes the row with text 1499.
    model.insert(model.begin(), String());
    list->Delete(1500);
    model.erase(model.begin() + 1500);
    // Going down keeps the lower indices valid while deleting. From 3000 entries it removes 2998,
    // 2995, ... 1, a thousand rows; index 0, Head, stays, leaving 2000 entries.
    for (Integer i = list->Count() - 2; i > 0; i -= 3) {
        list->Delete(i);
        model.erase(model.begin() + i);
    }
    ASSERT_EQ(list->Count(), static_cast<Integer>(model.size()));
    Integer n = 0;
    String expected = u"<Rows><Head/>";
    for (IPtr<IXMLNode> row = list->First(); row; row = row->NextSibling()) {
        EXPECT_EQ(list->IndexOf(row), n);
        EXPECT_EQ(row->Text(), model[static_cast<size_t>(n)]);
        if (n > 0) expected += u"<Row>" + model[static_cast<size_t>(n)] + u"</Row>";
        ++n;
    }
    EXPECT_EQ(n, static_cast<Integer>(model.size()));
    // A held row is either still listed, and then the list returns that very object, or deleted,
    // and then it has no parent.
    for (const IPtr<IXMLNode>& row : kept) {
        const Integer i = list->IndexOf(row);
        if (i >= 0)
            EXPECT_EQ(list->Nodes(i).get(), row.get());
        else
            EXPECT_FALSE(row->ParentNode());
    }
    String xml;
    d->SaveToXML(xml);
    EXPECT_NE(xml.find(expected + u"</Rows>"), String::npos);
}

} // namespace
