/*
 * Checks how DOM documents guard their structure and own their nodes, using the implementation,
 * the plain document and the namespace-aware document that the ZideDomTest fixture supplies. The
 * tests build small trees, make calls that must succeed or raise a particular exception, and then
 * read child lists, owned-object counts or logged events to see what changed. Ownership runs
 * downwards: the implementation lists its documents, and a document keeps its nodes whether or not
 * they are attached to the tree. Two small helper classes stand in for an error handler and a
 * resource resolver, so the implementation's reactions can be steered and observed.
 */
#include "ZideTestSupport.h"

#include "platform/rtl/Classes.h"
#include "xmlengine/uRtlZideTraversal.h"
#include "xmlengine/uRtlZideValidationAgent.h"

#include <functional>

namespace {

// Comments and processing instructions may stand on either side of the root, but a second element
// is refused. The message checks pin the exact text, including the exception class name in front.
TEST_F(ZideDomTest, DocumentChildRules) {
    doc->AppendChild(TDomComment::Create(doc));
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    doc->AppendChild(TDomProcessingInstruction::Create(doc, u"pi"));
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { doc->AppendChild(El(u"second")); }),
              u"EHierarchy_Request_Err: Hierarchy request error.");
    // A null reference node means insertion at the end, so this doctype would land behind the root
    // element, which the document refuses.
    EXPECT_THROW(doc->InsertBefore(TDomDocumentTypeDecl::Create(doc, u"r", u"", u"", u""), nullptr),
                 EHierarchy_Request_Err);
    // A null child is reported as unsupported, not as a hierarchy error.
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { doc->AppendChild(nullptr); }),
              u"ENot_Supported_Err: Not supported error.");
    TDomElement* replacement = El(u"new");
    // The old root leaves as the new one enters, so the limit of one element holds. ReplaceChild
    // returns the node it took out.
    EXPECT_EQ(doc->ReplaceChild(replacement, root), root);
    EXPECT_EQ(doc->DocumentElement(), replacement);
    // The replacement takes the old root's slot: comment at 0, new element at 1, processing
    // instruction at 2.
    EXPECT_EQ(doc->ChildNodes()->IndexOf(replacement), 1);
}

// Order matters in both directions: no element may enter in front of an existing doctype, while
// the same kind of element is accepted at the end.
TEST_F(ZideDomTest, DoctypeBeforeTheDocumentElement) {
    TDomDocumentTypeDecl* dt = TDomDocumentTypeDecl::Create(doc, u"r", u"", u"", u"");
    doc->AppendChild(dt);
    EXPECT_THROW(doc->InsertBefore(El(u"r"), dt), EHierarchy_Request_Err);
    TDomElement* r = El(u"r");
    doc->InsertBefore(r, nullptr);
    EXPECT_EQ(doc->LastChild(), r);
    EXPECT_EQ(doc->DoctypeDecl(), dt);
    // Two rules forbid this call: the document already has a doctype, and the new one would follow
    // the element.
    EXPECT_THROW(doc->AppendChild(TDomDocumentTypeDecl::Create(doc, u"x", u"", u"", u"")), EHierarchy_Request_Err);
}

// A fragment goes into a document whole or not at all: a refused call leaves the document and the fragment as
// they were, even when the fragment's first children alone would have fitted.
TEST_F(ZideDomTest, AFragmentTheDocumentRefusesChangesNothing) {
    // Arranging and calling are separate steps so that the loop can record both child lists after
    // the setup and before the refused call.
    struct Case {
        const char* name;
        // builds the document and the fragment and answers the call that must be refused
        std::function<std::function<void()>(TDomDocument*, TDomDocumentFragment*)> arrange;
    };
    auto el = [](TDomDocument* d, const char16_t* name) { return TDomElement::Create(d, name); };
    auto dt = [](TDomDocument* d) { return TDomDocumentTypeDecl::Create(d, u"r", u"", u"", u""); };
    auto com = [](TDomDocument* d) { return TDomComment::Create(d); };
    // a fragment cannot take a doctype through its DOM operations; the tree's own append can
    auto fill = [](TDomDocumentFragment* f, std::initializer_list<TDomNode*> nodes) {
        // Nodes keep the listed order, and several cases depend on it, because the offending node
        // is often the second one.
        for (TDomNode* n : nodes) f->AppendChildNode(n);
    };
    const std::vector<Case> cases = {
        {"two elements appended to an empty document",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             fill(f, {el(d, u"x"), el(d, u"y")});
             // The returned closure captures by value because the parameters d and f no longer
             // exist when the loop runs it. Capturing them by reference would leave it dangling.
             return [=] { d->AppendChild(f); };
         }},
        {"two elements inserted at the end of an empty document",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             fill(f, {el(d, u"x"), el(d, u"y")});
             return [=] { d->InsertBefore(f, nullptr); };
         }},
        {"two elements inserted before a comment",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             // AppendChild returns the node it added, which serves here as the reference node for
             // the insertion.
             TDomNode* c = d->AppendChild(com(d));
             fill(f, {el(d, u"x"), el(d, u"y")});
             return [=] { d->InsertBefore(f, c); };
         }},
        {"two elements replacing the document element",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             TDomNode* r = d->AppendChild(el(d, u"r"));
             fill(f, {el(d, u"x"), el(d, u"y")});
             // Replacing r with x alone would be legal since r leaves; y is what makes a second
             // element.
             return [=] { d->ReplaceChild(f, r); };
         }},
        {"an element after a comment appended where one exists",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             d->AppendChild(el(d, u"r"));
             // The leading comment would fit by itself. A check made node by node during insertion
             // would have moved it already before x clashes with r.
             fill(f, {com(d), el(d, u"x")});
             return [=] { d->AppendChild(f); };
         }},
        {"an element after a comment inserted where one exists",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             TDomNode* c = d->AppendChild(com(d));
             d->AppendChild(el(d, u"r"));
             fill(f, {com(d), el(d, u"x")});
             return [=] { d->InsertBefore(f, c); };
         }},
        {"an element before a comment replacing a comment where one exists",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             TDomNode* c = d->AppendChild(com(d));
             d->AppendChild(el(d, u"r"));
             // Here the clash is on the first node: the replaced node is the comment, so r stays
             // and x would be a second element.
             fill(f, {el(d, u"x"), com(d)});
             return [=] { d->ReplaceChild(f, c); };
         }},
        {"an element before the doctype",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             TDomNode* t = d->AppendChild(dt(d));
             // The result would be comment, x, doctype, which puts an element in front of the
             // doctype.
             fill(f, {com(d), el(d, u"x")});
             return [=] { d->InsertBefore(f, t); };
         }},
        {"a doctype after an element of the same fragment",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             // Neither node conflicts with the empty document; the conflict lies between the two,
             // as the doctype would follow x.
             fill(f, {el(d, u"x"), dt(d)});
             return [=] { d->AppendChild(f); };
         }},
        {"a doctype where one exists",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             d->AppendChild(dt(d));
             fill(f, {com(d), dt(d)});
             return [=] { d->AppendChild(f); };
         }},
        {"a doctype after the document element",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             d->AppendChild(el(d, u"r"));
             // The document has no doctype yet, so only the position after r makes this one
             // illegal.
             fill(f, {com(d), dt(d)});
             return [=] { d->InsertBefore(f, nullptr); };
         }},
        {"two doctypes",
         [&](TDomDocument* d, TDomDocumentFragment* f) -> std::function<void()> {
             fill(f, {dt(d), dt(d)});
             return [=] { d->AppendChild(f); };
         }},
    };
    // Collects node pointers along the sibling links, so comparing two results checks identity and
    // order as well as the number of children.
    auto children = [](TDomNode* n) {
        std::vector<TDomNode*> r;
        for (TDomNode* c = n->FirstChild(); c; c = c->NextSibling()) r.push_back(c);
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document and fragment for each case keep nodes of an earlier case from influencing
        // the next.
        TDomDocument* d = TDomDocument::Create(impl);
        TDomDocumentFragment* f = TDomDocumentFragment::Create(d);
        std::function<void()> call = c.arrange(d, f);
        // The snapshot must come after arrange, which itself adds children, and before the call
        // under test.
        const std::vector<TDomNode*> docBefore = children(d), fragmentBefore = children(f);
        EXPECT_THROW(call(), EHierarchy_Request_Err);
        EXPECT_EQ(children(d), docBefore);
        EXPECT_EQ(children(f), fragmentBefore);
    }

    // what the document allows still goes in whole, in the fragment's order
    TDomDocument* d = TDomDocument::Create(impl);
    // The same fragment is filled three times below. This works because a successful insertion
    // empties it, so each fill starts from no children.
    TDomDocumentFragment* f = TDomDocumentFragment::Create(d);
    TDomNode* c0 = d->AppendChild(com(d));
    TDomNode* t = dt(d);
    TDomNode* c1 = com(d);
    fill(f, {t, c1});
    // The document holds c0 and the fragment t, c1. Inserting before c0 gives t, c1, c0, with the
    // doctype still ahead of any element.
    d->InsertBefore(f, c0);
    EXPECT_EQ(children(d), (std::vector<TDomNode*>{t, c1, c0}));
    TDomNode* x = el(d, u"x");
    TDomNode* c2 = com(d);
    fill(f, {c2, x});
    d->AppendChild(f);
    EXPECT_EQ(children(d), (std::vector<TDomNode*>{t, c1, c0, c2, x}));
    TDomNode* y = el(d, u"y");
    TDomNode* c3 = com(d);
    fill(f, {y, c3});
    // y may enter because x leaves in the same call. The fragment's two nodes take x's place, so
    // c3 ends up last.
    EXPECT_EQ(d->ReplaceChild(f, x), x);
    EXPECT_EQ(children(d), (std::vector<TDomNode*>{t, c1, c0, c2, y, c3}));
    EXPECT_FALSE(f->HasChildNodes());
}

// Import copies a node into another document. Documents, doctypes and null are refused as
// unsupported, whereas a plain node offered to a namespace-aware document fails as an invalid
// cast.
TEST_F(ZideDomTest, ImportNodeRefusesDocumentsAndDoctypes) {
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { nsdoc->ImportNode(doc, true); }),
              u"ENot_Supported_Err: Not supported error.");
    EXPECT_THROW(doc->ImportNode(TDomDocumentTypeDecl::Create(doc, u"r", u"", u"", u""), false), ENot_Supported_Err);
    EXPECT_THROW(doc->ImportNode(nullptr, false), ENot_Supported_Err);
    // plain nodes need a plain document, namespace-aware ones a namespace-aware document
    EXPECT_THROW(nsdoc->ImportNode(El(u"plain"), false), EInvalidCast);
    TDomElement* n = ElNS(u"urn:x", u"p:n");
    n->SetAttributeNS(u"urn:y", u"q:a", u"v");
    n->AppendChild(TDomText::Create(nsdoc));
    TDomDocumentNS* other = TDomDocumentNS::Create(impl);
    auto* copy = static_cast<TDomElement*>(other->ImportNode(n, true));
    EXPECT_EQ(copy->OwnerDocument(), other);
    EXPECT_EQ(copy->NamespaceURI(), u"urn:x");
    // The lookup uses the namespace and the local name a, without the prefix q, so it shows that
    // the import kept the attribute's namespace.
    EXPECT_EQ(copy->GetAttributeNodeNS(u"urn:y", u"a")->NodeValue(), u"v");
    EXPECT_EQ(copy->ChildCount(), 1);
    // A shallow import drops the text child but still carries the attribute over.
    auto* shallow = static_cast<TDomElement*>(other->ImportNode(n, false));
    EXPECT_EQ(shallow->ChildCount(), 0);
    EXPECT_EQ(shallow->Attributes()->Length(), 1);
}

TEST_F(ZideDomTest, CloneCopiesOnlySpecifiedAttributes) {
    TDtdAttributeDecl* decl;
    // Declares attribute d of element e with the default value dflt in the document's DTD model;
    // PrepareAttributes later takes the default from there.
    doc->ValidationAgent()->DtdModel()->SetAttributeDecl(u"e", u"d", u"dflt", nullptr, AS_STRING_DATATYPE,
                                                         AVC_DEFAULT, DTD_INTERNALLY_DECLARED, decl);
    TDomElement* e = El(u"e");
    doc->AppendChild(e);
    e->SetAttribute(u"a", u"1");
    e->SetAttribute(u"b", u"2");
    EXPECT_TRUE(doc->PrepareAttributes());
    // Three attributes: a and b set by hand, plus d filled in from the declaration and marked as
    // not specified.
    ASSERT_EQ(e->Attributes()->Length(), 3);
    EXPECT_FALSE(e->GetAttributeNode(u"d")->Specified());
    EXPECT_EQ(e->GetAttributeNode(u"d")->Value(), u"dflt");
    auto* copy = static_cast<TDomElement*>(e->CloneNode(true));
    // Only a and b are copied. The clone does not receive d, even though the source element
    // carries it at this moment.
    EXPECT_EQ(copy->Attributes()->Length(), 2);
    EXPECT_FALSE(copy->HasAttribute(u"d"));
    // preparing again replaces the defaulted attribute, it does not duplicate it
    EXPECT_TRUE(doc->PrepareAttributes());
    EXPECT_EQ(e->Attributes()->Length(), 3);
}

TEST_F(ZideDomTest, TreeWalkersBelongToTheirDocument) {
    TDomDocument* other = TDomDocument::Create(impl);
    TDomTreeWalker* w = other->CreateTreeWalker(other, SHOW_ALL, nullptr, false);
    // The refused call must leave w intact, since its own document still has to free it below.
    EXPECT_EQ(ZideMessageOf<EWrong_Document_Err>([&] { doc->FreeTreeWalker(w); }),
              u"EWrong_Document_Err: Wrong document error.");
    TDomTreeWalker* none = nullptr;
    // Freeing a null walker is accepted without an exception. It is passed as a variable because
    // the call resets the caller's pointer, as the check on w shows.
    doc->FreeTreeWalker(none);
    other->FreeTreeWalker(w);
    EXPECT_EQ(w, nullptr);
    EXPECT_THROW(doc->CreateTreeWalker(nullptr, SHOW_ALL, nullptr, false), ENot_Supported_Err);
}

// Ids are looked up in a list handed to the document through SetIDs, not found by searching the
// tree: a and b are never attached.
TEST_F(ZideDomTest, ElementsById) {
    EXPECT_EQ(nsdoc->GetElementById(u"x"), nullptr);
    TDomElement* a = ElNS(u"", u"a");
    TDomElement* b = ElNS(u"", u"b");
    TUtilsWideStringList ids;
    ids.AddObject(u"id2", b);
    ids.AddObject(u"id1", a);
    ids.AddObject(u"id1", b); // duplicates are ignored: the first stays
    nsdoc->SetIDs(ids);
    EXPECT_EQ(nsdoc->GetElementById(u"id1"), a);
    EXPECT_EQ(nsdoc->GetElementById(u"id2"), b);
    // Id matching is case-sensitive, and the last check shows that the list belongs to one
    // document and is not shared.
    EXPECT_EQ(nsdoc->GetElementById(u"ID1"), nullptr);
    EXPECT_EQ(doc->GetElementById(u"id1"), nullptr);
}

// An owned object that is not a DOM node, used to provoke the refusal. Its class name is expected
// at the end of the message.
class TForeignObject : public TCustomOwnedObject {
    QX_CLASS(TForeignObject, TCustomOwnedObject)
};

TEST_F(ZideDomTest, XPathDocumentsAdmitNodesOnly) {
    TDomDocumentXPath* x = TDomDocumentXPath::Create(impl);
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { TCustomOwnedObject::Adopt(x, new TForeignObject); }),
              u"ENot_Supported_Err: Not supported error: TForeignObject");
    // The refused object must not remain in the document's list of owned objects.
    EXPECT_EQ(x->OwnedObjectCount(), 0);
    TDomElement* e = TDomElement::CreateNS(x, u"urn:x", u"e");
    x->AppendChild(e);
    TDomCDATASection::Create(x);
    TDomEntityReference::Create(x, u"ent");
    // The element, the CDATA section and the entity reference count alike, although only the
    // element was attached.
    EXPECT_EQ(x->OwnedObjectCount(), 3);
    EXPECT_THROW(TDomXPathNamespace::Create(x, e, u"urn:y", u"y"), ENot_Supported_Err);
}

TEST_F(ZideDomTest, ClearingDestroysEverythingOwnedAndKeepsTheDeclaration) {
    doc->SetXmlVersion(u"1.0");
    TEventLog log;
    log.Attach(doc);
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    root->AppendChild(Txt(u"t"));
    // Left unattached on purpose: Clear must also reach owned objects that cannot be found by
    // walking the tree, such as this element and the iterator below.
    El(u"detached");
    doc->CreateNodeIterator(doc, SHOW_ALL, nullptr, false);
    // Drops the entries from building the tree, so that what remains afterwards comes from Clear
    // alone.
    log.Entries.clear();
    doc->Clear();
    EXPECT_EQ(doc->OwnedObjectCount(), 0);
    EXPECT_EQ(doc->ChildCount(), 0);
    EXPECT_EQ(doc->XmlVersion(), u"1.0");
    EXPECT_TRUE(log.Entries.empty()); // a document sends no clearing notification for itself
    // an element's clearing removes its attributes with notifications and destroys its children
    TDomElement* e = El(u"e");
    e->SetAttribute(u"a", u"1");
    e->AppendChild(Txt(u"x"));
    log.Entries.clear();
    e->Clear();
    // Exactly one entry: the attribute's removal is reported, while the text child disappears
    // without one.
    EXPECT_EQ(log.Entries, std::vector<String>{u"attr rem e/a"});
    // The one remaining object is e itself; its attribute and its text were destroyed, not merely
    // detached.
    EXPECT_EQ(doc->OwnedObjectCount(), 1);
}

TEST_F(ZideDomTest, DocumentsOwnEveryNodeAndRemovingNeverFrees) {
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    TDomElement* kept = El(u"kept");
    root->AppendChild(kept);
    kept->AppendChild(Txt(u"x"));
    root->RemoveChild(kept);
    El(u"neverAttached");
    TDomAttr::Create(doc, u"loose", true);
    // Five objects: root, kept, the text inside kept, the element never attached and the loose
    // attribute. Removing kept did not lower the count.
    EXPECT_EQ(doc->OwnedObjectCount(), 5);
    EXPECT_EQ(kept->TextContent(), u"x");
    delete doc; // frees the detached nodes too (ASan reports leaks)
    // Deleting a document also takes it off the implementation's list, so the namespace-aware
    // document moves up to index 0.
    EXPECT_EQ(impl->Documents()->Length(), 1);
    EXPECT_EQ(impl->Documents()->Item(0), nsdoc);
}

TEST_F(ZideDomTest, NotificationsReachTheImplementation) {
    TEventLog docLog, implLog;
    docLog.Attach(doc);
    impl->OnNodeInserted = TDomNotifyNodeEvent(&implLog, &TEventLog::Inserted);
    impl->OnCharacterDataModified = TDomNotifyNodeEvent(&implLog, &TEventLog::CharData);
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    TDomText* t = Txt(u"a");
    root->AppendChild(t);
    t->SetData(u"b");
    // The first chardata entry precedes the text's insertion, so it stems from creating the node
    // with its data; the second comes from SetData. Handlers on the document and on the
    // implementation see the same sequence.
    EXPECT_EQ(implLog.Entries, (std::vector<String>{u"inserted root", u"chardata #text", u"inserted #text",
                                                    u"chardata #text"}));
    EXPECT_EQ(docLog.Entries, implLog.Entries);
}

// ---- implementation ----

class TErrorSink : public TObject {
public:
    int Calls = 0;
    bool Answer = true;
    // The verdict goes back through the reference parameter, so Answer decides what HandleError
    // returns. Calls shows whether the handler was reached at all.
    void OnError(TObject*, TDomError*, bool& go) {
        ++Calls;
        go = Answer;
    }
};

TEST_F(ZideDomTest, ImplementationErrorDecisions) {
    EXPECT_EQ(impl->ZIDEVersion(), u"5.1.6");
    TErrorSink sink;
    impl->OnError = TDomErrorEvent(&sink, &TErrorSink::OnError);
    // The three errors differ in severity, which decides the result once no handler is consulted.
    std::unique_ptr<TDomError> warning(TDomError::CreateFromLocator(ET_DOCTYPE_NOT_FOUND, nullptr, u"", u""));
    std::unique_ptr<TDomError> error(TDomError::CreateFromLocator(ET_UNDEFINED_ATTRIBUTE, nullptr, u"", u""));
    std::unique_ptr<TDomError> fatal(TDomError::CreateFromLocator(ET_INVALID_CHARACTER, nullptr, u"", u""));
    sink.Answer = true;
    // The handler's answer wins over the severity: even the fatal error lets processing continue.
    EXPECT_TRUE(impl->HandleError(nullptr, fatal.get()));
    EXPECT_EQ(sink.Calls, 1);
    impl->DisableErrorEvents();
    impl->DisableErrorEvents();
    impl->EnableErrorEvents();
    // Disabling is counted: two disables and one enable leave the count at 1, so events are still
    // off.
    EXPECT_TRUE(impl->ErrorEventsDisabled());
    EXPECT_TRUE(impl->HandleError(nullptr, warning.get()));
    EXPECT_TRUE(impl->HandleError(nullptr, error.get()));
    // With events off, warnings and ordinary errors continue and fatal ones stop. The handler is
    // not asked, so its call count stays at 1.
    EXPECT_FALSE(impl->HandleError(nullptr, fatal.get()));
    EXPECT_EQ(sink.Calls, 1);
    impl->EnableErrorEvents();
    impl->EnableErrorEvents(); // unmatched: stays at zero
    EXPECT_FALSE(impl->ErrorEventsDisabled());
    sink.Answer = false;
    // The handler is consulted again, and its refusal stops processing even for a mere warning.
    EXPECT_FALSE(impl->HandleError(nullptr, warning.get()));
    EXPECT_THROW(impl->HandleError(nullptr, nullptr), ENot_Supported_Err);
}

// Records what it was asked for and returns no stream, which plays the part of a resource that
// cannot be found.
class TMemoryResolver : public TCustomResourceResolver {
public:
    explicit TMemoryResolver(TComponent* owner) : TCustomResourceResolver(owner) {}
    String Seen;
    TStream* ResolveResource(const String& base, String&, String& systemId) override {
        Seen = base + u"|" + systemId;
        return nullptr;
    }
};

TEST_F(ZideDomTest, ResourceResolverIsReleasedWhenDestroyed) {
    String pub, sys = u"ext.ent", text;
    TXmlErrorType err;
    // Having no resolver raises an exception, while a resolver that finds nothing, as below, is
    // reported through the err argument.
    EXPECT_EQ(ZideMessageOf<ENot_Found_Err>([&] { impl->ResolveResourceAsWideString(u"", pub, sys, text, err); }),
              u"ENot_Found_Err: No resource resolver assigned to DOM implementation.");
    auto* resolver = new TMemoryResolver(nullptr);
    impl->SetResourceResolver(resolver);
    impl->ResolveResourceAsWideString(u"file:///base/", pub, sys, text, err);
    EXPECT_EQ(err, ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    // The base and the system id arrive as separate, unjoined values, so combining them is left to
    // the resolver.
    EXPECT_EQ(resolver->Seen, u"file:///base/|ext.ent");
    // The resolver was created without an owner, so the test deletes it. The implementation must
    // then drop its pointer, or it would keep a dangling one.
    delete resolver;
    EXPECT_EQ(impl->ResourceResolver(), nullptr);
}

TEST_F(ZideDomTest, ClearDestroysAllDocuments) {
    TDomDocumentXPath::Create(impl);
    // The fixture's two documents plus the new one, listed in order of creation.
    EXPECT_EQ(impl->Documents()->Length(), 3);
    EXPECT_EQ(impl->Documents()->Item(0), doc);
    impl->Clear();
    EXPECT_EQ(impl->Documents()->Length(), 0);
    // a document without implementation lives on its own
    TDomDocumentNS* alone = TDomDocumentNS::Create(nullptr);
    TDomElement::CreateNS(alone, u"", u"x");
    // No implementation lists this document, so the test has to delete it, and the element it owns
    // goes with it.
    delete alone;
}

} // namespace
