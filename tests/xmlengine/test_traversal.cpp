/*
 * Checks how tree walkers and node iterators move over a small document, what a filter hides from
 * them, and where they stand after nodes are removed, merged or deleted. The fixture builds the
 * same tree for each test, and the tests compare the nodes that each move returns. A walker keeps
 * a current node, while an iterator keeps a reference node and a side of it. Both keep their place
 * between calls, so the order of the steps within a test matters.
 */
#include "ZideTestSupport.h"

#include <functional>

#include "xmlengine/uRtlZideTraversal.h"
#include "xmlengine/uRtlZideXPathResults.h"

namespace {

// Gives the chosen result for nodes of one name and accepts all others. The tests pass it by
// address from the stack, so a walker or iterator must not free it.
class TRejectNamed : public TDomNodeFilter {
public:
    explicit TRejectNamed(String name, TDomFilterResult result = filter_reject) : fName(name), fResult(result) {}
    TDomFilterResult AcceptNode(TDomNode* n) override { return n->NodeName() == fName ? fResult : filter_accept; }

private:
    String fName;
    TDomFilterResult fResult;
};

// <root><a><a1/><a2><deep/></a2></a>text<b/></root>
class ZideTraversalTest : public ZideDomTest {
protected:
    // The base SetUp comes first because the document and the node helpers are needed right after
    // it.
    void SetUp() override {
        ZideDomTest::SetUp();
        root = El(u"root");
        doc->AppendChild(root);
        a = El(u"a");
        root->AppendChild(a);
        a1 = El(u"a1");
        a->AppendChild(a1);
        a2 = El(u"a2");
        a->AppendChild(a2);
        deep = El(u"deep");
        a2->AppendChild(deep);
        text = Txt(u"text");
        root->AppendChild(text);
        b = El(u"b");
        root->AppendChild(b);
    }
    // Reads on from where the iterator stands, not from its root, and leaves it behind the last
    // node, so a PreviousNode afterwards returns that last node again.
    std::vector<String> Forward(TDomNodeIterator* it) {
        std::vector<String> r;
        while (TDomNode* n = it->NextNode()) r.push_back(n->NodeName());
        return r;
    }
    TDomElement *root, *a, *a1, *a2, *deep, *b;
    TDomText* text;
};

TEST_F(ZideTraversalTest, WalkerShowingElementsOnly) {
    TDomTreeWalker* w = doc->CreateTreeWalker(doc, ShowOf(ntElement_Node), nullptr, false);
    EXPECT_EQ(w->FirstChild(), root);
    // The parent is the document, which the element mask hides, so the move returns null and the
    // current node stays at root.
    EXPECT_EQ(w->ParentNode(), nullptr);
    EXPECT_EQ(w->CurrentNode(), root);
    EXPECT_EQ(w->LastChild(), b);
    EXPECT_EQ(w->PreviousSibling(), a); // the text is not shown
    EXPECT_EQ(w->NextSibling(), b);
    std::vector<String> order;
    // NextNode goes on from the current node, so the walk needs this reset. The document may be
    // current even though the mask hides it.
    w->SetCurrentNode(doc);
    while (TDomNode* n = w->NextNode()) order.push_back(n->NodeName());
    EXPECT_EQ(order, (std::vector<String>{u"root", u"a", u"a1", u"a2", u"deep", u"b"}));
    EXPECT_EQ(w->PreviousNode(), deep); // the deepest last descendant of the previous sibling
    EXPECT_THROW(w->SetCurrentNode(nullptr), ENot_Supported_Err);
}

// For the walker, rejecting a also drops a1, a2 and deep, which leaves b. The iterator treats
// reject like skip and loses a alone. It also returns root, because it starts before its root
// while the walker starts on it.
TEST_F(ZideTraversalTest, RejectHidesSubtreeForWalkersOnly) {
    TRejectNamed filter(u"a");
    TDomTreeWalker* w = doc->CreateTreeWalker(root, ShowOf(ntElement_Node), &filter, false);
    std::vector<String> walked;
    while (TDomNode* n = w->NextNode()) walked.push_back(n->NodeName());
    EXPECT_EQ(walked, std::vector<String>{u"b"});
    TDomNodeIterator* it = doc->CreateNodeIterator(root, ShowOf(ntElement_Node), &filter, false);
    EXPECT_EQ(Forward(it), (std::vector<String>{u"root", u"a1", u"a2", u"deep", u"b"}));
    // A skipped node gives way to its children: a1 counts as the first child of root, and its
    // parent is root.
    TRejectNamed skip(u"a", filter_skip);
    TDomTreeWalker* ws = doc->CreateTreeWalker(root, ShowOf(ntElement_Node), &skip, false);
    EXPECT_EQ(ws->FirstChild(), a1);
    EXPECT_EQ(ws->ParentNode(), root);
}

TEST_F(ZideTraversalTest, IteratorBothWays) {
    TDomNodeIterator* it = doc->CreateNodeIterator(a, SHOW_ALL, nullptr, false);
    EXPECT_EQ(it->NextNode(), a);
    // Turning round returns the same node again, since the iterator only crosses from behind a to
    // before it. That is why the forward run starts with a once more.
    EXPECT_EQ(it->PreviousNode(), a);
    EXPECT_EQ(Forward(it), (std::vector<String>{u"a", u"a1", u"a2", u"deep"}));
    EXPECT_EQ(it->NextNode(), nullptr);
    EXPECT_EQ(it->PreviousNode(), deep);
    EXPECT_EQ(it->PreviousNode(), a2);
    TDomNodeIterator* none = doc->CreateNodeIterator(a1, ShowOf(ntText_Node), nullptr, false);
    EXPECT_EQ(none->NextNode(), nullptr);
    EXPECT_EQ(none->PreviousNode(), nullptr);
    // Moves that find nothing leave the reference node where it was.
    EXPECT_EQ(none->ReferenceNode(), a1);
    it->Detach();
    EXPECT_EQ(ZideMessageOf<EInvalid_State_Err>([&] { it->NextNode(); }),
              u"EInvalid_State_Err: Invalid state error.");
    // This frees the detached iterator, so it must not be used from here on.
    doc->ClearInvalidNodeIterators();
    EXPECT_EQ(none->NextNode(), nullptr); // still alive: only invalid iterators are freed
}

TEST_F(ZideTraversalTest, IteratorFollowsRemovals) {
    TDomNodeIterator* it = doc->CreateNodeIterator(root, SHOW_ALL, nullptr, false);
    EXPECT_EQ(it->NextNode(), root);
    EXPECT_EQ(it->NextNode(), a);
    EXPECT_EQ(it->NextNode(), a1);
    // The reference node itself is removed while the iterator stands behind it. The reference
    // falls back to a, so a2 comes next.
    a->RemoveChild(a1);
    // neither skipped nor repeated
    EXPECT_EQ(Forward(it), (std::vector<String>{u"a2", u"deep", u"#text", u"b"}));
    EXPECT_EQ(it->PreviousNode(), b);
    EXPECT_EQ(it->PreviousNode(), text);
    // The iterator stands before the text here, so the reference moves on to b, still on the near
    // side, and the step back finds deep.
    root->RemoveChild(text);
    EXPECT_EQ(it->PreviousNode(), deep);
    root->RemoveChild(b);
    EXPECT_EQ(it->NextNode(), deep);
    EXPECT_EQ(it->NextNode(), nullptr);
    // a cleared subtree moves the reference to the cleared node
    EXPECT_EQ(it->PreviousNode(), deep);
    a->Clear();
    // Getting a and not root shows that the iterator stands behind a after the clearing.
    EXPECT_EQ(it->PreviousNode(), a);
    // removing the root's subtree from the tree invalidates the iterator
    doc->RemoveChild(root);
    EXPECT_THROW(it->NextNode(), EInvalid_State_Err);
    doc->ClearInvalidNodeIterators();
}

TEST_F(ZideTraversalTest, DestroyedNodesDoNotDangle) {
    TDomElement* p = El(u"p");
    b->AppendChild(p);
    TDomText* t1 = Txt(u"x");
    TDomText* t2 = Txt(u"y");
    p->AppendChild(t1);
    p->AppendChild(t2);
    TDomNodeIterator* it = doc->CreateNodeIterator(p, SHOW_ALL, nullptr, false);
    TDomTreeWalker* w = doc->CreateTreeWalker(p, SHOW_ALL, nullptr, false);
    EXPECT_EQ(Forward(it), (std::vector<String>{u"p", u"#text", u"#text"}));
    w->LastChild();
    EXPECT_EQ(w->CurrentNode(), t2);
    // Normalize joins "y" to t1 and frees t2, on which both stood. The walker moves up to the
    // parent p, the iterator back to t1.
    p->Normalize(); // frees t2 directly
    EXPECT_EQ(w->CurrentNode(), p);
    EXPECT_EQ(it->PreviousNode(), t1);
    EXPECT_EQ(t1->Data(), u"xy");
    // Both lose their root, with different results: the walker has no current node and returns
    // null, while the iterator becomes invalid and throws.
    delete p;
    EXPECT_EQ(w->CurrentNode(), nullptr);
    EXPECT_EQ(w->NextNode(), nullptr);
    EXPECT_THROW(it->NextNode(), EInvalid_State_Err);
}

} // namespace

namespace {

// Accepts every node until Armed is set, so a test can first reach a position and then make the
// next move fail.
class TThrowingFilter : public TDomNodeFilter {
public:
    bool Armed = false;
    TDomFilterResult AcceptNode(TDomNode*) override {
        if (Armed) throw EAbort(u"stop");
        return filter_accept;
    }
};

TEST_F(ZideTraversalTest, FilterExceptionsLeaveThePositionAlone) {
    TThrowingFilter filter;
    TDomNodeIterator* it = doc->CreateNodeIterator(root, SHOW_ALL, &filter, false);
    TDomTreeWalker* w = doc->CreateTreeWalker(root, SHOW_ALL, &filter, false);
    EXPECT_EQ(it->NextNode(), root);
    EXPECT_EQ(w->FirstChild(), a);
    filter.Armed = true;
    EXPECT_THROW(it->NextNode(), EAbort);
    // The step back would only turn the iterator to the other side of root, leaving the reference
    // unchanged, so the Position check below is needed to catch a half-done move.
    EXPECT_THROW(it->PreviousNode(), EAbort);
    EXPECT_THROW(w->NextNode(), EAbort);
    filter.Armed = false;
    EXPECT_EQ(it->ReferenceNode(), root);
    EXPECT_EQ(it->Position(), posAfter);
    EXPECT_EQ(it->NextNode(), a);
    EXPECT_EQ(w->CurrentNode(), a);
}

} // namespace

namespace {

// Only the document that owns a walker's or iterator's nodes tells it of their removal and of its own end:
// a node of another document, or one that no document owns, is refused as a root or a current node.
TEST_F(ZideTraversalTest, NodesOfAnotherDocumentAreRefused) {
    TDomDocument* other = TDomDocument::Create(impl);
    TDomElement* r = TDomElement::Create(other, u"r");
    other->AppendChild(r);
    TDomElement* c1 = TDomElement::Create(other, u"c1");
    r->AppendChild(c1);
    r->AppendChild(TDomElement::Create(other, u"c2"));
    TDomXPathNodeSetResult set;
    // The namespace node is made by the result set, although it is given root, an element of doc.
    TDomNode* unowned = set.CreateXPathNamespace(root, u"urn:x", u"x");
    TDomTreeWalker* w = doc->CreateTreeWalker(root, SHOW_ALL, nullptr, false);
    // The calls are wrapped in functions so that each runs inside ZideMessageOf, which gives the
    // exception's text.
    struct TCase {
        const char* Name;
        std::function<void()> Call;
    };
    const TCase cases[] = {
        {"iterator over another document's node", [&] { doc->CreateNodeIterator(r, SHOW_ALL, nullptr, false); }},
        {"iterator over another document", [&] { doc->CreateNodeIterator(other, SHOW_ALL, nullptr, false); }},
        {"iterator over an unowned node", [&] { doc->CreateNodeIterator(unowned, SHOW_ALL, nullptr, false); }},
        {"walker over another document's node", [&] { doc->CreateTreeWalker(r, SHOW_ALL, nullptr, false); }},
        {"walker over an unowned node", [&] { doc->CreateTreeWalker(unowned, SHOW_ALL, nullptr, false); }},
        {"walker's root moved to another document", [&] { w->SetRoot(r); }},
        {"walker's current node moved to another document", [&] { w->SetCurrentNode(c1); }},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ZideMessageOf<EWrong_Document_Err>(c.Call), u"EWrong_Document_Err: Wrong document error.")
            << c.Name;
    // The refused SetRoot and SetCurrentNode calls were made on this walker and must have changed
    // nothing.
    EXPECT_EQ(w->Root(), root);
    EXPECT_EQ(w->CurrentNode(), root);
    // In the DOM a document has no owner document itself, so it has to be accepted as a root of
    // its own iterator.
    EXPECT_EQ(doc->CreateNodeIterator(doc, SHOW_ALL, nullptr, false)->NextNode(), doc);
    // The other document's own iterator follows its removals and goes with it.
    TDomNodeIterator* own = other->CreateNodeIterator(r, SHOW_ALL, nullptr, false);
    EXPECT_EQ(own->NextNode(), r);
    r->RemoveChild(c1);
    EXPECT_EQ(own->NextNode()->NodeName(), u"c2");
    // This ends own as well, so it must not be used afterwards; the walker over doc goes on
    // undisturbed.
    delete other;
    EXPECT_EQ(w->NextNode(), a);
}

} // namespace
