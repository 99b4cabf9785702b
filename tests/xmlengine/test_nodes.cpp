/*
 * Builds small DOM trees on a shared document and checks what the node operations return, how they
 * relink parents and siblings, and which exception a refused call raises. The cases run from
 * appending, moving and fragments through positions, user data, cloning and values to navigation,
 * namespaces and read-only state. Detached nodes are left lying about on purpose, because their
 * document still owns them. Handlers that live in local objects are different: they must outlive
 * the nodes that can still call them, which fixes the teardown order in the cloning case.
 */
#include "ZideTestSupport.h"

#include "xmlengine/uRtlZideTraversal.h"

#include <functional>

namespace {

TEST_F(ZideDomTest, AppendChecksInOrder) {
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    // A refusal by node kind names both classes. The loop refusals below carry the plain message
    // instead, so the text tells which check fired.
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { doc->AppendChild(Txt(u"x")); }),
              u"EHierarchy_Request_Err: Nodes of type TDomText are not allowed as children of nodes of type "
              u"TDomDocument");
    TDomElement* child = El(u"child");
    root->AppendChild(child);
    // The root already holds child, so this append would close a loop. Appending a node to itself
    // is the shortest loop of that sort.
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { child->AppendChild(root); }),
              u"EHierarchy_Request_Err: EHierarchy request error.");
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { child->AppendChild(child); }),
              u"EHierarchy_Request_Err: EHierarchy request error.");
    // The second document shares the implementation, yet that is not enough: a node belongs to one
    // document and has to be a node of the same one as its new parent.
    TDomDocument* other = TDomDocument::Create(impl);
    TDomElement* foreign = TDomElement::Create(other, u"f");
    EXPECT_EQ(ZideMessageOf<EWrong_Document_Err>([&] { root->AppendChild(foreign); }),
              u"EWrong_Document_Err: Wrong document.");
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { root->AppendChild(nullptr); }),
              u"ENot_Supported_Err: Node not specified.");
    // The refused calls must leave no trace, so the root still has the one child appended above.
    EXPECT_EQ(root->ChildCount(), 1);
}

TEST_F(ZideDomTest, MovingANodeNotifiesOnlyTheNewParent) {
    TEventLog log;
    log.Attach(doc);
    TDomElement* a = El(u"a");
    TDomElement* b = El(u"b");
    TDomElement* c = El(u"c");
    doc->AppendChild(a);
    a->AppendChild(b);
    a->AppendChild(c);
    // Drops whatever was logged while the tree was built, so the list below holds the move alone.
    log.Entries.clear();
    c->AppendChild(b);
    // The move gives one entry, for the insertion under c. Nothing is logged for b leaving a, so a
    // listener that tracks the old parent gets no notice here.
    EXPECT_EQ(log.Entries, std::vector<String>{u"inserted b"});
    EXPECT_EQ(b->ParentNode(), c);
    // b stood in front of c, so its departure must make c the first child and also clear c's link
    // back to b.
    EXPECT_EQ(a->FirstChild(), c);
    EXPECT_EQ(c->PreviousSibling(), nullptr);
}

TEST_F(ZideDomTest, InsertAndReplaceEdgeCases) {
    TDomElement* p = El(u"p");
    TDomElement* n = El(u"n");
    p->AppendChild(n);
    // The new node is also the reference node. Taking it out first would lose the place to insert
    // at, so the call is refused.
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { p->InsertBefore(n, n); }),
              u"EHierarchy_Request_Err: EHierarchy request error.");
    TDomElement* q = El(u"q");
    TDomElement* elsewhere = El(u"e");
    q->AppendChild(elsewhere);
    // The reference node does have a parent, but it is q and not p, so it gives no position among
    // p's children.
    EXPECT_EQ(ZideMessageOf<ENot_Found_Err>([&] { p->InsertBefore(El(u"x"), elsewhere); }),
              u"ENot_Found_Err: Node not found.");
    // Replacing a node by itself changes nothing and still returns the node, as a normal
    // replacement returns the one replaced.
    EXPECT_EQ(p->ReplaceChild(n, n), n);
    EXPECT_EQ(p->FirstChild(), n);
    TDomDocumentFragment* empty = TDomDocumentFragment::Create(doc);
    // An empty fragment brings nothing to put in n's place, so the replacement amounts to removing
    // n.
    EXPECT_EQ(p->ReplaceChild(empty, n), n);
    EXPECT_FALSE(p->HasChildNodes());
    EXPECT_EQ(n->ParentNode(), nullptr);
    // the removed node is still owned by the document and can be used again
    p->AppendChild(n);
    EXPECT_EQ(p->FirstChild(), n);
}

TEST_F(ZideDomTest, FragmentsHandOverTheirChildren) {
    TDomElement* p = El(u"p");
    TDomElement* x = El(u"x");
    p->AppendChild(x);
    TDomDocumentFragment* f = TDomDocumentFragment::Create(doc);
    f->AppendChild(El(u"a"));
    f->AppendChild(Txt(u"t"));
    f->AppendChild(El(u"b"));
    // The return value is the fragment passed in, by now empty, and not the first child that
    // moved.
    EXPECT_EQ(p->InsertBefore(f, x), f);
    EXPECT_FALSE(f->HasChildNodes());
    std::vector<String> names;
    for (TDomNode* c = p->FirstChild(); c; c = c->NextSibling()) names.push_back(c->NodeName());
    EXPECT_EQ(names, (std::vector<String>{u"a", u"#text", u"b", u"x"}));
    // The emptied fragment can be filled again. Its two new children will take the single place of
    // x, in their order, and the call returns x.
    f->AppendChild(El(u"r1"));
    f->AppendChild(El(u"r2"));
    EXPECT_EQ(p->ReplaceChild(f, x), x);
    names.clear();
    for (TDomNode* c = p->FirstChild(); c; c = c->NextSibling()) names.push_back(c->NodeName());
    EXPECT_EQ(names, (std::vector<String>{u"a", u"#text", u"b", u"r1", u"r2"}));
    // a fragment with a text child is refused by a document, child by child
    f->AppendChild(Txt(u"no"));
    EXPECT_THROW(doc->AppendChild(f), EHierarchy_Request_Err);
}

TEST_F(ZideDomTest, FragmentWithTwoElementsCannotGiveADocumentTwoRoots) {
    TDomDocumentFragment* f = TDomDocumentFragment::Create(doc);
    f->AppendChild(El(u"a"));
    f->AppendChild(El(u"b"));
    // Either element alone would be fine in an empty document. Only a look at the whole fragment
    // shows the conflict, so the check has to come before the first move.
    EXPECT_THROW(doc->AppendChild(f), EHierarchy_Request_Err);
    // refused whole: the first element does not stay behind in the document
    EXPECT_EQ(doc->ChildCount(), 0);
    EXPECT_EQ(f->ChildCount(), 2);
}

TEST_F(ZideDomTest, CompareDocumentPosition) {
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    TDomElement* a = El(u"a");
    TDomElement* b = El(u"b");
    root->AppendChild(a);
    root->AppendChild(b);
    a->SetAttribute(u"x", u"1");
    TDomAttr* attr = a->GetAttributeNode(u"x");
    TDomElement* inner = El(u"inner");
    a->AppendChild(inner);
    // The flags describe the argument as seen from the node called. For a and root they read that
    // root contains a and precedes it; the call the other way round gives the mirrored pair.
    EXPECT_EQ(a->CompareDocumentPosition(a), Document_Position_Equivalent | Document_Position_Same_Node);
    EXPECT_EQ(a->CompareDocumentPosition(root), Document_Position_Contains | Document_Position_Preceding);
    EXPECT_EQ(root->CompareDocumentPosition(a), Document_Position_Contained_By | Document_Position_Following);
    EXPECT_EQ(a->CompareDocumentPosition(b), Document_Position_Following);
    EXPECT_EQ(b->CompareDocumentPosition(a), Document_Position_Preceding);
    // An attribute ranks after its element but before the element's children, so inner follows
    // attr although both hang on a.
    EXPECT_EQ(attr->CompareDocumentPosition(inner), Document_Position_Following);
    EXPECT_EQ(inner->CompareDocumentPosition(attr), Document_Position_Preceding);
    TDomDocument* other = TDomDocument::Create(impl);
    // Nodes of different documents get the disconnected flag alone, with no preceding or following
    // flag beside it, so callers cannot sort by this result.
    EXPECT_EQ(a->CompareDocumentPosition(TDomElement::Create(other, u"o")), Document_Position_Disconnected);
    EXPECT_THROW(a->CompareDocumentPosition(nullptr), ENot_Supported_Err);
}

TEST_F(ZideDomTest, AbsoluteIndexAndLevel) {
    TDomElement* root = El(u"root");
    doc->AppendChild(TDomComment::Create(doc));
    doc->AppendChild(root);
    TDomElement* a = El(u"a");
    root->AppendChild(a);
    a->AppendChild(Txt(u"t"));
    TDomElement* b = El(u"b");
    root->AppendChild(b);
    // The index counts nodes in document order from the document at 0: comment 1, root 2, a 3, the
    // text in a 4, b 5. The level counts ancestors, so the root has 1 and the text has 3.
    EXPECT_EQ(doc->AbsoluteIndex(), 0);
    EXPECT_EQ(doc->FirstChild()->AbsoluteIndex(), 1);
    EXPECT_EQ(root->AbsoluteIndex(), 2);
    EXPECT_EQ(b->AbsoluteIndex(), 5);
    EXPECT_EQ(root->Level(), 1);
    EXPECT_EQ(a->FirstChild()->Level(), 3);
    root->RemoveChild(b);
    // Once b is detached it has no place in the document, and both numbers turn to -1.
    EXPECT_EQ(b->AbsoluteIndex(), -1);
    EXPECT_EQ(b->Level(), -1);
    TDomDocumentFragment* f = TDomDocumentFragment::Create(doc);
    f->AppendChild(b);
    // A fragment does not count as a document: the fragment itself and the nodes under it have no
    // index, and b has no level either.
    EXPECT_EQ(f->AbsoluteIndex(), -1);
    EXPECT_EQ(b->AbsoluteIndex(), -1);
    EXPECT_EQ(b->Level(), -1);
}

TEST_F(ZideDomTest, AbsoluteIndexOfALongDocumentDoesNotRecurse) {
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    TDomNode* last = nullptr;
    // The document is 0 and the root is 1, so the elements run from 2 to 100001. Counting with one
    // nested call per preceding sibling would go about 100000 calls deep and could exhaust the
    // stack.
    for (int i = 0; i < 100000; ++i) last = root->AppendChild(El(u"e"));
    EXPECT_EQ(last->AbsoluteIndex(), 100001);
}

// Turns each user data callback into a line such as "cloned k src dst". The words src and dst
// appear only when those nodes were passed, so a comparison of strings also checks which pointers
// were null.
class TUserDataLog : public TObject {
public:
    std::vector<String> Calls;
    void Handler(TDomOperationType op, const String& key, TObject*, TDomNode* src, TDomNode* dst) {
        // Indexed directly by the operation value, so the order of the words has to match the
        // order of the enumeration.
        static const char16_t* ops[] = {u"adopted", u"cloned", u"destroyed", u"imported", u"renamed"};
        Calls.push_back(String(ops[op]) + u" " + key + (src ? u" src" : u"") + (dst ? u" dst" : u""));
    }
    // The event is bound to this object, so the log must stay alive as long as a node holds the
    // event.
    TDomUserDataEvent Event() { return TDomUserDataEvent(this, &TUserDataLog::Handler); }
};

TEST_F(ZideDomTest, UserData) {
    TUserDataLog log;
    TObject d1, d2;
    TDomElement* e = El(u"e");
    // Setting null under a key that has no entry creates none, as the count of 0 confirms. In
    // general the call returns the data stored before, or null.
    EXPECT_EQ(e->SetUserData(u"k", nullptr, log.Event()), nullptr);
    EXPECT_EQ(e->UserDataCount(), 0);
    EXPECT_EQ(e->SetUserData(u"k", &d1, log.Event()), nullptr);
    EXPECT_EQ(e->SetUserData(u"k", &d2, log.Event()), &d1);
    EXPECT_EQ(e->GetUserData(u"k"), &d2);
    // Keys are compared with case, so K does not find the entry under k.
    EXPECT_EQ(e->GetUserData(u"K"), nullptr);
    // An entry with an empty event keeps its data but has nobody to tell. That is why the clone
    // below logs k and not n.
    e->SetUserData(u"n", &d1, TDomUserDataEvent());
    TDomNode* copy = e->CloneNode(false);
    EXPECT_EQ(log.Calls, std::vector<String>{u"cloned k src dst"});
    // The clone gets none of the user data. A handler that wants it on the copy has to set it
    // there itself, using the source and target nodes it is given.
    EXPECT_EQ(copy->GetUserData(u"k"), nullptr);
    // Null removes an existing entry and hands back its data, which brings the count down to 0
    // after both keys.
    EXPECT_EQ(e->SetUserData(u"k", nullptr, log.Event()), &d2);
    EXPECT_EQ(e->SetUserData(u"n", nullptr, log.Event()), &d1);
    EXPECT_EQ(e->UserDataCount(), 0);
    e->SetUserData(u"z", &d1, log.Event());
    log.Calls.clear();
    // The element has no parent, so it can be deleted directly. Its handler is still called, with
    // neither a source nor a target node.
    delete e;
    EXPECT_EQ(log.Calls, std::vector<String>{u"destroyed z"});
}

TEST_F(ZideDomTest, CloneReportsClonedForTheNodeAndImportedForItsParts) {
    TUserDataLog elementLog, attrLog, childLog;
    TObject data;
    TDomElement* e = El(u"e");
    e->SetAttribute(u"a", u"1");
    e->GetAttributeNode(u"a")->SetUserData(u"ka", &data, attrLog.Event());
    TDomElement* child = El(u"c");
    e->AppendChild(child);
    child->SetUserData(u"kc", &data, childLog.Event());
    e->SetUserData(u"ke", &data, elementLog.Event());
    auto* copy = static_cast<TDomElement*>(e->CloneNode(true));
    // The node on which the clone was asked for reports "cloned", while its attribute and child
    // report "imported". A handler that watches for one operation alone would miss the other
    // nodes.
    EXPECT_EQ(elementLog.Calls, std::vector<String>{u"cloned ke src dst"});
    EXPECT_EQ(attrLog.Calls, std::vector<String>{u"imported ka src dst"});
    EXPECT_EQ(childLog.Calls, std::vector<String>{u"imported kc src dst"});
    EXPECT_EQ(copy->GetAttributeNode(u"a")->NodeValue(), u"1");
    EXPECT_EQ(copy->FirstChild()->NodeName(), u"c");
    EXPECT_EQ(copy->ParentNode(), nullptr);
    EXPECT_EQ(copy->OwnerDocument(), doc);
    // the handlers live on this stack frame: the documents go first
    delete impl;
    // The member is cleared so that nothing later reaches the freed implementation.
    impl = nullptr;
    // Copies hold no user data, so this last entry comes from the original element as its document
    // was destroyed.
    EXPECT_EQ(elementLog.Calls.back(), u"destroyed ke");
}

TEST_F(ZideDomTest, NodeValuePieces) {
    TDomText* t = Txt(u"");
    t->AppendData(u"ab");
    t->AppendData(u"cd");
    // Reading joins the appended pieces. The second read must give the same text and not add the
    // pieces again, and the append that follows has to extend the joined value, which gives five
    // characters.
    EXPECT_EQ(t->NodeValue(), u"abcd");
    EXPECT_EQ(t->NodeValue(), u"abcd");
    t->AppendData(u"e");
    EXPECT_EQ(t->Data(), u"abcde");
    EXPECT_EQ(t->Length(), 5);
}

TEST_F(ZideDomTest, ValuesSurviveWhateverTheyContain) {
    // These are hard values for string code: markup characters, text that looks like references,
    // an unpaired surrogate, and three zero characters that a zero-terminated copy would cut off.
    // Nothing is parsed here, so "&amp;" has to stay five characters.
    const String values[] = {u"", u"a&b<c>\"'", u"&amp;&#65;", u"\U0001F600 \t\r\n", String(1, Char(0xD800)),
                             String(3, Char(0)), u"  "};
    for (const String& v : values) {
        TDomText* t = Txt(v);
        EXPECT_EQ(t->Data(), v);
        TDomElement* e = El(u"e");
        e->SetAttribute(u"a", v);
        EXPECT_EQ(e->GetAttributeNode(u"a")->NodeValue(), v);
        // Namespaced attributes are set and found through calls of their own. The lookup uses the
        // URI and the local name a, without the prefix q.
        TDomElement* n = ElNS(u"urn:x", u"p:e");
        n->SetAttributeNS(u"urn:y", u"q:a", v);
        EXPECT_EQ(n->GetAttributeNodeNS(u"urn:y", u"a")->NodeValue(), v);
        TDomComment* c = TDomComment::Create(doc);
        c->SetData(v);
        EXPECT_EQ(c->NodeValue(), v);
    }
}

TEST_F(ZideDomTest, NavigationHelpers) {
    TDomElement* root = El(u"root");
    root->AppendChild(Txt(u"t"));
    TDomElement* a = El(u"a");
    root->AppendChild(a);
    root->AppendChild(TDomComment::Create(doc));
    TDomElement* b = El(u"b");
    root->AppendChild(b);
    root->AppendChild(Txt(u"t2"));
    // Text and comment nodes stand between the elements and must be stepped over in both
    // directions.
    EXPECT_EQ(root->FindFirstChildElement(), a);
    EXPECT_EQ(root->FindLastChildElement(), b);
    EXPECT_EQ(a->FindNextSiblingElement(), b);
    EXPECT_EQ(b->FindPreviousSiblingElement(), a);
    EXPECT_EQ(a->FindParentElement(), root);
    EXPECT_EQ(root->GetFirstChildElement(u"b"), b);
    EXPECT_EQ(root->GetLastChildElement(u"a"), a);
    EXPECT_EQ(a->GetParentElement(u"nope"), nullptr);
    TDomElement* n = ElNS(u"urn:x", u"p:item");
    TDomElement* m = ElNS(u"urn:x", u"q:item");
    n->AppendChild(m);
    // The namespace variants match URI and local name, so the prefixes p and q may differ. The
    // plain variant below compares the full name, prefix included.
    EXPECT_EQ(n->GetFirstChildElementNS(u"urn:x", u"item"), m);
    EXPECT_EQ(m->GetParentElementNS(u"urn:x", u"item"), n);
    EXPECT_EQ(n->GetFirstChildElement(u"q:item"), m);
}

TEST_F(ZideDomTest, TextContentStringValueBaseUriAndLanguage) {
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    root->AppendChild(Txt(u"a"));
    root->AppendChild(TDomComment::Create(doc));
    TDomElement* c = El(u"c");
    root->AppendChild(c);
    c->AppendChild(Txt(u"b"));
    TDomProcessingInstruction* pi = TDomProcessingInstruction::Create(doc, u"pi");
    pi->SetData(u"zz");
    root->AppendChild(pi);
    EXPECT_EQ(root->TextContent(), u"ab");
    // The two ways to ask a document for its text differ: the XPath string value gathers the text
    // below it, while TextContent of the document is empty. Comments and processing instructions
    // add nothing to an ancestor's text.
    EXPECT_EQ(doc->XPathStringValue(), u"ab");
    EXPECT_EQ(pi->TextContent(), u"zz");
    EXPECT_EQ(doc->TextContent(), u"");

    doc->SetDocumentUri(u"http://example.org/dir/doc.xml");
    EXPECT_EQ(doc->BaseUri(), u"http://example.org/dir/doc.xml");
    root->SetAttribute(u"xml:base", u"http://example.org/base/");
    // A relative xml:base is resolved against the base of the parent, so "sub/" under ".../base/"
    // gives ".../base/sub/" for the content of c.
    c->SetAttribute(u"xml:base", u"sub/");
    EXPECT_EQ(c->FirstChild()->BaseUri(), u"http://example.org/base/sub/");
    // The attribute that sets a new base is not itself subject to it: its own base is the one c
    // inherits from the root.
    EXPECT_EQ(c->GetAttributeNode(u"xml:base")->BaseUri(), u"http://example.org/base/");
    root->SetAttribute(u"xml:lang", u"sk");
    // The language is inherited from the nearest ancestor that sets it; an attribute gets it by
    // way of its element.
    EXPECT_EQ(c->FirstChild()->Language(), u"sk");
    EXPECT_EQ(c->GetAttributeNode(u"xml:base")->Language(), u"sk");
    // A relative document URI cannot serve as a base, so the result is empty and not the relative
    // text.
    doc->SetDocumentUri(u"relative/doc.xml");
    EXPECT_EQ(doc->BaseUri(), u"");
}

TEST_F(ZideDomTest, NamespaceLookup) {
    TDomElement* root = ElNS(u"urn:a", u"a:root");
    root->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:a", u"urn:a");
    root->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns", u"urn:default");
    TDomElement* child = ElNS(u"urn:b", u"child");
    root->AppendChild(child);
    // Declares the prefix e with an empty URI. The lookup then returns an empty string just as it
    // does for the unknown prefix zz, and HasNamespaceURI is what tells the two apart.
    child->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:e", u"");
    EXPECT_EQ(child->LookupNamespaceURI(u"a"), u"urn:a");
    // The child is itself in urn:b without a prefix, yet the answer is the root's declaration. The
    // lookup goes by declarations and does not use the element's own namespace.
    EXPECT_EQ(child->LookupNamespaceURI(u""), u"urn:default");
    EXPECT_EQ(child->LookupNamespaceURI(u"xml"), XML_NAMESPACE_URI);
    EXPECT_EQ(child->LookupNamespaceURI(u"zz"), u"");
    EXPECT_TRUE(child->HasNamespaceURI(u"e"));
    EXPECT_EQ(child->LookupNamespaceURI(u"e"), u"");
    EXPECT_FALSE(child->HasNamespaceURI(u"zz"));
    // The prefixes xml and xmlns are known without being declared anywhere in the tree.
    EXPECT_TRUE(child->HasNamespaceURI(u"xmlns"));
    TDomAttr* attr = root->GetAttributeNodeNS(XMLNS_NAMESPACE_URI, u"a");
    EXPECT_EQ(attr->IsXmlnsDecl(), NSDT_PREFIXED);
    // Default namespaces do not apply to attributes, so an empty prefix yields nothing here, while
    // a real prefix is resolved through the owner element.
    EXPECT_EQ(attr->LookupNamespaceURI(u""), u"");
    EXPECT_EQ(attr->LookupNamespaceURI(u"a"), u"urn:a");
    // plain elements find plain declarations too
    TDomElement* plain = El(u"plain");
    plain->SetAttribute(u"xmlns:p", u"urn:p");
    EXPECT_EQ(plain->GetAttributeNode(u"xmlns:p")->IsXmlnsDecl(), NSDT_PREFIXED);
    EXPECT_EQ(plain->LookupNamespaceURI(u"p"), u"urn:p");
}

TEST_F(ZideDomTest, ReadOnlyNodesRefuseChanges) {
    TDomEntityReference* ref = TDomEntityReference::Create(doc, u"ent");
    EXPECT_EQ(ZideMessageOf<ENo_Modification_Allowed_Err>([&] { ref->AppendChild(Txt(u"x")); }),
              u"ENo_Modification_Allowed_Err: No modification allowed.");
    // A new entity reference is read-only from the start, so it has to be unlocked to be filled.
    // The children are locked next, and the reference itself last.
    ref->SetReadOnly(false);
    ref->AppendChild(Txt(u"x"));
    TDomElement* e = El(u"e");
    ref->AppendChild(e);
    ref->MakeChildrenReadonly();
    ref->SetReadOnly(true);
    EXPECT_TRUE(e->IsReadonly());
    EXPECT_THROW(e->SetAttribute(u"a", u"b"), ENo_Modification_Allowed_Err);
    EXPECT_THROW(static_cast<TDomText*>(ref->FirstChild())->SetData(u"y"), ENo_Modification_Allowed_Err);
    EXPECT_THROW(static_cast<TDomText*>(ref->FirstChild())->AppendData(u"y"), ENo_Modification_Allowed_Err);
    EXPECT_THROW(e->Clear(), ENo_Modification_Allowed_Err);
    // The refused edits must have left the content alone: the text still reads x and the element
    // is still empty.
    EXPECT_EQ(ref->TextContent(), u"x");
}

} // namespace

namespace {

// Clearing a node takes its children and pending value pieces; a value already set stays, and a refused
// clear changes nothing.
TEST_F(ZideDomTest, ClearKeepsTheValueAndARefusedClearChangesNothing) {
    struct Case {
        const char* name;
        bool readOnly;
        bool pieces; // built from appended pieces, not read before the clear
        const char16_t* expected;
    };
    // Clearing drops pieces that were appended but not yet read, while a value set as a whole
    // stays. With read-only set, the call fails before it drops anything, so "ab" and "c" still
    // join to "abc".
    const Case cases[] = {
        {"set value", false, false, u"abc"},
        {"read-only set value", true, false, u"abc"},
        {"pending pieces", false, true, u""},
        {"read-only pending pieces", true, true, u"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text starts empty in the pieces cases, so whatever is read at the end can come from
        // the appended pieces alone. No read may be added before the clear, since reading joins
        // them.
        TDomText* t = Txt(c.pieces ? u"" : u"abc");
        if (c.pieces) {
            t->AppendNodeValue(u"ab");
            t->AppendNodeValue(u"c");
        }
        t->SetReadOnly(c.readOnly);
        if (c.readOnly)
            EXPECT_THROW(t->Clear(), ENo_Modification_Allowed_Err);
        else
            t->Clear();
        EXPECT_EQ(t->NodeValue(), c.expected);
    }
}

} // namespace

namespace {

// A fragment given to its own tree operations is refused as it stands, instead of moving its children for ever.
TEST_F(ZideDomTest, AFragmentCannotBeGivenToItself) {
    TDomDocumentFragment* f = TDomDocumentFragment::Create(doc);
    TDomElement* x = El(u"x");
    TDomElement* y = El(u"y");
    f->AppendChild(x);
    f->AppendChild(y);
    // All calls work on the same tree, captured by reference. Each entry relies on the one before
    // having changed nothing.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"append", [&] { f->AppendChild(f); }},
        {"insert at the end", [&] { f->InsertBefore(f, nullptr); }},
        {"insert before a child", [&] { f->InsertBefore(f, y); }},
        {"replace a child", [&] { f->ReplaceChild(f, x); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>(call), u"EHierarchy_Request_Err: EHierarchy request error.");
        // An assertion rather than an expectation, because the later entries make no sense once
        // the children have moved.
        ASSERT_EQ(f->FirstChild(), x);
        ASSERT_EQ(f->LastChild(), y);
    }
}

// A fragment that holds the node it is given to (through a child) is refused before any child moves.
TEST_F(ZideDomTest, AFragmentCannotBeGivenToANodeInsideIt) {
    TDomDocumentFragment* f = TDomDocumentFragment::Create(doc);
    TDomElement* a = El(u"a");
    TDomElement* b = El(u"b");
    TDomElement* e = El(u"e");
    TDomElement* k = El(u"k");
    // The tree is f with a and b, then e inside b, then k inside e. Giving f to e would thus put e
    // below itself.
    f->AppendChild(a);
    f->AppendChild(b);
    b->AppendChild(e);
    e->AppendChild(k);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"append", [&] { e->AppendChild(f); }},
        {"insert", [&] { e->InsertBefore(f, k); }},
        {"replace", [&] { e->ReplaceChild(f, k); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>(call), u"EHierarchy_Request_Err: EHierarchy request error.");
        ASSERT_EQ(f->FirstChild(), a);
        // a does not contain e and could be moved without harm. Finding it still in front of b
        // shows that the whole fragment was checked before the first move.
        ASSERT_EQ(a->NextSibling(), b);
        ASSERT_EQ(f->LastChild(), b);
        ASSERT_EQ(e->FirstChild(), k);
        ASSERT_EQ(e->LastChild(), k);
    }
}

} // namespace
