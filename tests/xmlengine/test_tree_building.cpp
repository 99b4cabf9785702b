// The builder's short way of appending the nodes it makes, and documents that free their whole tree at once.
#include "ZideTestSupport.h"

#include <functional>
#include <memory>

#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideOtherNodes.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

String ChildNames(TDomNode* n) {
    String r;
    for (TDomNode* c = n->FirstChild(); c; c = c->NextSibling()) r += c->NodeName() + u";";
    return r;
}

// What an append did: its error, the notifications, and the children of the parent afterwards.
struct TAppendOutcome {
    String Error;
    std::vector<String> Events;
    String Children;
    bool operator==(const TAppendOutcome&) const = default;
};

} // namespace

// The short way must do what AppendChild does, in every case where the caller's promise (a fresh node)
// does not hold as well.
TEST_F(ZideDomTest, AppendingANewNodeDoesWhatAppendChildDoes) {
    struct TCase {
        const char* Name;
        // makes the parent and the child in the given document and returns them
        std::function<std::pair<TDomNode*, TDomNode*>(TDomDocument*)> Make;
        TDomNodeType ChildType;
    };
    auto el = [](TDomDocument* d, const String& n) { return TDomElement::Create(d, n); };
    auto txt = [](TDomDocument* d) {
        TDomText* t = TDomText::Create(d);
        t->SetData(u"x");
        return t;
    };
    const TCase cases[] = {
        {"fresh text", [&](TDomDocument* d) { return std::pair<TDomNode*, TDomNode*>(el(d, u"p"), txt(d)); },
         ntText_Node},
        {"fresh element after others",
         [&](TDomDocument* d) {
             TDomElement* p = el(d, u"p");
             p->AppendChild(el(d, u"a"));
             p->ChildNodes(); // the index list is kept up to date as well
             return std::pair<TDomNode*, TDomNode*>(p, el(d, u"b"));
         },
         ntElement_Node},
        {"read-only parent",
         [&](TDomDocument* d) {
             TDomElement* p = el(d, u"p");
             p->SetReadOnly(true);
             return std::pair<TDomNode*, TDomNode*>(p, txt(d));
         },
         ntText_Node},
        {"parent that takes no such child",
         [&](TDomDocument* d) {
             TDomText* p = txt(d);
             return std::pair<TDomNode*, TDomNode*>(p, el(d, u"c"));
         },
         ntElement_Node},
        {"child with a parent",
         [&](TDomDocument* d) {
             TDomElement* old = el(d, u"old");
             TDomNode* c = old->AppendChild(el(d, u"c"));
             return std::pair<TDomNode*, TDomNode*>(el(d, u"p"), c);
         },
         ntElement_Node},
        {"child with children",
         [&](TDomDocument* d) {
             TDomElement* c = el(d, u"c");
             c->AppendChild(txt(d));
             return std::pair<TDomNode*, TDomNode*>(el(d, u"p"), c);
         },
         ntElement_Node},
        {"the parent itself",
         [&](TDomDocument* d) {
             TDomElement* p = el(d, u"p");
             return std::pair<TDomNode*, TDomNode*>(p, p);
         },
         ntElement_Node},
        {"child of no document",
         [&](TDomDocument* d) {
             return std::pair<TDomNode*, TDomNode*>(el(d, u"p"), TDomElement::Create(nullptr, u"c"));
         },
         ntElement_Node},
        {"fragment",
         [&](TDomDocument* d) {
             TDomDocumentFragment* f = TDomDocumentFragment::Create(d);
             f->AppendChild(el(d, u"f1"));
             f->AppendChild(txt(d));
             return std::pair<TDomNode*, TDomNode*>(el(d, u"p"), f);
         },
         ntDocument_Fragment_Node},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAppendOutcome outcome[2];
        for (int way = 0; way < 2; ++way) {
            std::unique_ptr<TDomImplementation> im(new TDomImplementation(nullptr));
            TDomDocument* d = TDomDocument::Create(im.get());
            // copies: clang 14 cannot capture structured bindings in a lambda
            auto [madeParent, madeChild] = c.Make(d);
            auto parent = madeParent;
            auto child = madeChild;
            TEventLog log;
            log.Attach(d);
            std::unique_ptr<TDomNode> loose(child->OwnerDocument() ? nullptr : child);
            outcome[way].Error = ZideMessageOf<EDomException>([&] {
                if (way == 0)
                    parent->AppendChild(child);
                else
                    parent->AppendNewChild(child, c.ChildType);
            });
            if (child->ParentNode()) (void)loose.release();
            outcome[way].Events = log.Entries;
            outcome[way].Children = ChildNames(parent);
            if (parent->ChildNodes()->Length() > 0) {
                EXPECT_EQ(parent->ChildNodes()->Item(parent->ChildNodes()->Length() - 1), parent->LastChild());
            }
        }
        EXPECT_EQ(outcome[0], outcome[1]);
    }
}

// A load through the builder sends the notifications that building the same tree by hand sends.
TEST_F(ZideDomTest, ALoadNotifiesAsBuildingByHand) {
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    TXmlInputSource source(String(u"<a x='1'>t<b/>u<!--c--><?p d?></a>"), String(), u"file:///t.xml", 4096, true, 0,
                           0, 0, 0, 1);
    std::unique_ptr<TDomDocument> parsed(parser.Parse(&source));
    ASSERT_NE(parsed, nullptr);

    std::unique_ptr<TDomDocumentNS> copy(TDomDocumentNS::Create(impl));
    TEventLog log, implLog;
    log.Attach(copy.get());
    impl->OnNodeInserted = TDomNotifyNodeEvent(&implLog, &TEventLog::Inserted);
    impl->OnCharacterDataModified = TDomNotifyNodeEvent(&implLog, &TEventLog::CharData);
    TReplayChain chain(copy.get());
    ASSERT_TRUE(chain.Reader.Parse(parsed.get()));
    const std::vector<String> expected{
        u"inserted a",       u"attr add a/x",     u"chardata #text", u"inserted #text", u"inserted b",
        u"chardata #text",   u"inserted #text",   u"chardata #comment", u"inserted #comment",
        u"chardata p",       u"inserted p"};
    EXPECT_EQ(log.Entries, expected);
    const std::vector<String> implExpected{u"inserted a",     u"chardata #text", u"inserted #text",
                                           u"inserted b",     u"chardata #text", u"inserted #text",
                                           u"chardata #comment", u"inserted #comment", u"chardata p",
                                           u"inserted p"};
    EXPECT_EQ(implLog.Entries, implExpected);
    EXPECT_TRUE(copy->Modified());
    TDomElement* a = copy->DocumentElement();
    EXPECT_EQ(ChildNames(a), u"#text;b;#text;#comment;p;");
    EXPECT_EQ(a->TextContent(), u"tu");
    FinalizeRtlZideParsers();
}

// A builder given a reference node of its own choosing appends by that node's rules.
TEST_F(ZideDomTest, ABuilderAppendsToAReadOnlyReferenceNodeAsAppendChildWould) {
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    TXmlInputSource source(String(u"<a>t<b/></a>"), String(), u"file:///t.xml", 4096, true, 0, 0, 0, 0, 1);
    std::unique_ptr<TDomDocument> parsed(parser.Parse(&source));
    ASSERT_NE(parsed, nullptr);
    TDomElement* target = ElNS(u"", u"target");
    target->SetReadOnly(true);
    TReplayChain chain(target);
    bool read = true;
    String error = ZideMessageOf<ENo_Modification_Allowed_Err>([&] { read = chain.Reader.Parse(parsed.get()); });
    EXPECT_TRUE(!read || error == u"ENo_Modification_Allowed_Err: No modification allowed.") << ToUtf8(error);
    EXPECT_FALSE(target->HasChildNodes());
    FinalizeRtlZideParsers();
}

// ---- freeing a whole document ----

namespace {

// Counts destruction handler calls by key.
class THandlerLog : public TObject {
public:
    std::vector<String> Destroyed;
    void Handle(TDomOperationType op, const String& key, TObject*, TDomNode*, TDomNode*) {
        if (op == OT_NODE_DESTROYED) Destroyed.push_back(key);
    }
};

// Builds a document with every kind of node and relation a sweep must respect, and returns the life
// records of all its nodes.
std::vector<std::shared_ptr<TDomNodeLife>> BuildMixedTree(TDomDocument* d) {
    std::vector<std::shared_ptr<TDomNodeLife>> lives;
    auto keep = [&](TDomNode* n) {
        lives.push_back(n->Life());
        return n;
    };
    auto* root = static_cast<TDomElement*>(keep(d->AppendChild(TDomElement::Create(d, u"root"))));
    keep(root->SetAttribute(u"a", u"1"));
    for (int i = 0; i < 50; ++i) {
        auto* row = static_cast<TDomElement*>(keep(root->AppendChild(TDomElement::Create(d, u"row"))));
        keep(row->SetAttribute(u"n", IntToStr(i)));
        TDomText* t = TDomText::Create(d);
        t->SetData(u"text of the row");
        keep(row->AppendChild(t));
    }
    root->ChildNodes(); // an index list that must not be searched as the nodes go
    // an element made before its parent, and a parent made after its children
    TDomElement* early = TDomElement::Create(d, u"early");
    keep(early);
    TDomElement* late = TDomElement::Create(d, u"late");
    keep(late);
    late->AppendChild(early);
    root->InsertBefore(late, root->FirstChild());
    // removed from the tree, still owned, with a subtree of its own
    TDomElement* removed = static_cast<TDomElement*>(keep(root->AppendChild(TDomElement::Create(d, u"removed"))));
    keep(removed->AppendChild(TDomComment::Create(d)));
    root->RemoveChild(removed);
    // an attribute made before its element, one moved between elements, one never attached
    TDomAttr* before = TDomAttr::Create(d, u"before", true);
    keep(before);
    TDomElement* holder = static_cast<TDomElement*>(keep(root->AppendChild(TDomElement::Create(d, u"holder"))));
    holder->SetAttributeNode(before);
    TDomAttr* moved = holder->SetAttribute(u"moved", u"m");
    keep(moved);
    holder->RemoveAttributeNode(moved);
    root->SetAttributeNode(moved);
    keep(TDomAttr::Create(d, u"loose", true));
    // entity reference (read-only, with children), processing instruction, fragment
    TDomEntityReference* ref = TDomEntityReference::Create(d, u"ent");
    keep(root->AppendChild(ref));
    keep(TDomProcessingInstruction::Create(d, u"pi"));
    TDomDocumentFragment* frag = TDomDocumentFragment::Create(d);
    keep(frag);
    keep(frag->AppendChild(TDomElement::Create(d, u"inFragment")));
    return lives;
}

} // namespace

TEST_F(ZideDomTest, FreeingADocumentEndsEveryNodeOnce) {
    struct TCase {
        const char* Name;
        std::function<void(TDomDocument*, THandlerLog&)> Extra;
        size_t Handlers;
    };
    const TCase cases[] = {
        {"plain tree", [](TDomDocument*, THandlerLog&) {}, 0},
        {"user data with handlers",
         [](TDomDocument* d, THandlerLog& log) {
             TDomElement* root = d->DocumentElement();
             root->SetUserData(u"root", root, TDomUserDataEvent(&log, &THandlerLog::Handle));
             TDomNode* text = root->LastChild()->PreviousSibling();
             text->SetUserData(u"node", text, TDomUserDataEvent(&log, &THandlerLog::Handle));
         },
         2},
        {"a child owned by its parent",
         [](TDomDocument* d, THandlerLog&) {
             TDomElement* root = d->DocumentElement();
             TDomElement* own = TDomElement::Create(d, u"own");
             root->AppendChild(own);
             root->TakeOverNode(own);
         },
         0},
        {"an unowned child of the document",
         [](TDomDocument* d, THandlerLog&) {
             d->InsertBefore(TDomComment::Create(nullptr), d->FirstChild());
         },
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TDomImplementation> im(new TDomImplementation(nullptr));
        TDomDocument* d = TDomDocument::Create(im.get());
        std::vector<std::shared_ptr<TDomNodeLife>> lives = BuildMixedTree(d);
        THandlerLog log;
        c.Extra(d, log);
        std::shared_ptr<TDomNodeLife> docLife = d->Life();
        for (auto& l : lives) ASSERT_TRUE(l->Alive);
        delete d; // the sanitizer build reports a node freed twice, touched after it went, or left over
        EXPECT_FALSE(docLife->Alive);
        for (auto& l : lives) EXPECT_FALSE(l->Alive);
        EXPECT_EQ(log.Destroyed.size(), c.Handlers);
        EXPECT_EQ(im->Documents()->Length(), 0);
    }
}

// Nodes of a namespace-aware document and the namespace nodes of an XPath result that point into it.
TEST_F(ZideDomTest, NamespaceNodesOutliveTheDocumentTheyPointInto) {
    std::unique_ptr<TCustomOwnedObject> set(new TCustomOwnedObject);
    TDomElement* e = ElNS(u"urn:x", u"p:e");
    nsdoc->AppendChild(e);
    e->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:p", u"urn:x");
    TDomXPathNamespace* ns = TDomXPathNamespace::Create(set.get(), e, u"urn:x", u"p");
    std::shared_ptr<TDomNodeLife> life = ns->Life();
    delete nsdoc;
    nsdoc = nullptr;
    EXPECT_TRUE(life->Alive);
    EXPECT_EQ(set->OwnedObjectCount(), 1);
    set.reset();
    EXPECT_FALSE(life->Alive);
}

// The adapter's documents: wrappers kept after their document went, and a document whose load failed.
TEST(ZideAdapterTeardown, WrappersAndFailedLoadsAfterTheDocumentGoes) {
    InitializeRtlZideParsers();
    InitializeRtlZideXPath();
    InitializeRtladomxmldom();
    {
        IPtr<IDOMImplementation> im = GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
        IPtr<IDOMNode> kept;
        {
            IPtr<IDOMDocument> d = im->createDocument(DOMString(), DOMString(), nullptr);
            IPtr<IDOMPersist> p = Supports<IDOMPersist>(d);
            ASSERT_TRUE(p);
            ASSERT_TRUE(p->loadxml(u"<a x='1'><b>t</b><c/></a>"));
            kept = d->get_documentElement()->get_firstChild();
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->get_nodeName(), u"b");
        }
        // the document went with its last reference: the wrapper knows its node is gone
        EXPECT_THROW(kept->get_nodeName(), DOMException);
        kept = nullptr;
        {
            IPtr<IDOMDocument> d = im->createDocument(DOMString(), DOMString(), nullptr);
            IPtr<IDOMPersist> p = Supports<IDOMPersist>(d);
            EXPECT_FALSE(p->loadxml(u"<a><b>t</b><c x='1'><d/></c><e>"));
            EXPECT_FALSE(p->loadxml(u"<a xmlns:q='urn:q'><q:b/><r:c/></a>"));
        }
    }
    FinalizeRtladomxmldom();
}

// ---- the kinds an XPath document admits ----

namespace {
class TOwnElement : public TDomElement {
    QX_CLASS(TOwnElement, TDomElement)
public:
    explicit TOwnElement(TDomCustomDocument* d) : TDomElement(d, MakeName()) {}

private:
    static TDomElementNamePtr MakeName() {
        TDomElementName n;
        n.NamespaceAware = true;
        n.NodeName = n.LocalName = u"own";
        return TDomElementNamePtr::Make(std::move(n));
    }
};
} // namespace

// Elements and texts are admitted by their exact class first; every other kind (derived classes included)
// must get the same answer as before, whether the node is new or comes from another owner.
TEST_F(ZideDomTest, XPathDocumentsAdmitTheSameKindsOfNewAndUsedNodes) {
    struct TCase {
        const char* Name;
        std::function<TCustomOwnedObject*()> Make;
        bool Admitted;
    };
    const TCase cases[] = {
        {"element", [&] { return TDomElement::CreateNS(nullptr, u"urn:x", u"e"); }, true},
        {"text", [&] { return TDomText::Create(nullptr, u"t"); }, true},
        {"derived element", [&] { return new TOwnElement(nullptr); }, true},
        {"CDATA section", [&] { return TDomCDATASection::Create(nullptr); }, true},
        {"comment", [&] { return TDomComment::Create(nullptr); }, true},
        {"plain node", [&] { return TDomNode::Create(nullptr); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool used : {false, true}) {
            std::unique_ptr<TCustomOwnedObject> other(new TCustomOwnedObject);
            TDomDocumentXPath* x = TDomDocumentXPath::Create(impl);
            TCustomOwnedObject* n = c.Make();
            if (used) other->TakeOver(n);
            const bool admitted = ZideMessageOf<ENot_Supported_Err>([&] { x->TakeOver(n); }) == u"<no exception>";
            EXPECT_EQ(admitted, c.Admitted);
            EXPECT_EQ(n->Owner(), admitted ? static_cast<TCustomOwnedObject*>(x) : (used ? other.get() : nullptr));
            EXPECT_EQ(x->OwnedObjectCount(), admitted ? 1 : 0);
            if (!n->Owner()) delete n;
            delete x;
        }
    }
}
