/*
 * Gives the nodes of a DOM tree their behaviour: checked child changes, values, document order,
 * user data, and lists and name maps over nodes. A change passes a type check and then the
 * inherited tree operation, whose hooks tell the root document. State that few nodes need, such as
 * value pieces and user data, sits in a record made on first use. Element lists walk the subtree
 * again on each call, while name maps search their list or, from 16 nodes up, hash indexes kept in
 * step with it. XPath calls go to functions that must be registered beforehand.
 */
#include "xmlengine/uRtlZideNodes.h"

#include <typeinfo>
#include <unordered_map>

#include "platform/xmlsupport/UriUtils.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideUtils.h"

// ---- TDomCustomNode ----

void TDomCustomNode::RaiseTreeError(TTreeErrorKind kind) {
    // Turns the tree's general error kinds into DOM exceptions. There is no default case: a kind
    // not named here falls through to the base class below.
    switch (kind) {
    case TTreeErrorKind::HierarchyRequest: throw EHierarchy_Request_Err(u"EHierarchy request error.");
    case TTreeErrorKind::NoModificationAllowed: throw ENo_Modification_Allowed_Err(u"No modification allowed.");
    case TTreeErrorKind::NotAssigned: throw ENot_Supported_Err(u"Node not specified.");
    case TTreeErrorKind::NotFound: throw ENot_Found_Err(u"Node not found.");
    case TTreeErrorKind::WrongOwner: throw EWrong_Document_Err(u"Wrong document.");
    }
    // Reached only for kinds without a case above, since each case throws.
    TCustomOwnedNode::RaiseTreeError(kind);
}

// ---- TDomNode ----

TDomNode::TDomNode(TCustomOwnedObject* aOwner)
    : FAllowedChildTypes(DOM_DEFAULT_CHILD_TYPES),
      FOwnerDocument(aOwner && aOwner->Is<TDomCustomDocument>() ? static_cast<TDomCustomDocument*>(aOwner) : nullptr) {}


TDomNode::~TDomNode() {
    // Most nodes have neither a life record nor user data, and go with their document, which has no
    // iterators left by then: nothing to tell.
    if (FLife || FExtras || (FOwnerDocument && FOwnerDocument != this && !FOwnerDocument->Destroying()))
        NotifyDestroying();
}

void TDomNode::NotifyDestroying() {
    RunDestroyHandlers();
    // Iterators and walkers must not keep a node that goes (Normalize and user code free nodes directly).
    if (FOwnerDocument && FOwnerDocument != this) FOwnerDocument->NodeDestroying(this);
}


// The list object is made on first request and then reused, so repeated calls return the same
// pointer. It belongs to the node and must not be freed by the caller. It refers to the node's own
// item vector instead of copying it.
TDomNodeList* TDomNode::ChildNodes() const {
    TExtras& x = Extras();
    if (!x.NodeList) x.NodeList.emplace(&EnsureItems());
    return &*x.NodeList;
}

// Creates the record on first use, even from const methods. Code that only wants to look should
// test FExtras first, or each node asked would pay for a record.
TDomNode::TExtras& TDomNode::Extras() const {
    if (!FExtras) FExtras = std::make_unique<TExtras>();
    return *FExtras;
}

// The record is shared: whoever keeps the pointer can still read Alive after the node has gone,
// because RunDestroyHandlers sets it to false.
const std::shared_ptr<TDomNodeLife>& TDomNode::Life() {
    if (!FLife) FLife = std::allocate_shared<TDomNodeLife>(TNodePoolAllocator<TDomNodeLife>());
    return FLife;
}

// May run more than once for a node: the user data is moved out on the first run, so a second one
// calls no handler twice.
void TDomNode::RunDestroyHandlers() {
    if (FLife) FLife->Alive = false;
    if (!UserDataRecord()) return;
    // Taken out first, so that a handler touching this node's user data finds none.
    std::unique_ptr<TUserData> data = std::move(FExtras->UserData);
    // Entries and Handlers are parallel lists, so one index gives the key, the data and the
    // handler. An entry without a handler is skipped.
    for (Integer i = 0; i < data->Entries.Count(); ++i)
        if (data->Handlers[i])
            data->Handlers[i](OT_NODE_DESTROYED, data->Entries.Strings(i), data->Entries.Objects(i), nullptr, nullptr);
}

// Tells each handler of this node about an operation, with src and dst as the nodes concerned;
// CloneNode passes the original and the copy.
void TDomNode::CallUserDataHandlers(TDomOperationType op, TDomNode* src, TDomNode* dst) {
    TUserData* record = UserDataRecord();
    if (!record) return;
    // Copies: a handler may change the entries.
    TUtilsWideStringList data;
    data.Assign(record->Entries);
    std::vector<TDomUserDataEvent> handlers = record->Handlers;
    for (Integer i = 0; i < data.Count(); ++i)
        if (handlers[i]) handlers[i](op, data.Strings(i), data.Objects(i), src, dst);
}

void TDomNode::Clear() {
    // A refused clear keeps the value whole; a joined value stays, only pending pieces go.
    if (ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    // Swapping with an empty vector also gives the memory back, which clear() need not do.
    if (FExtras) std::vector<String>().swap(FExtras->NodeValues);
    TDomCustomNode::Clear();
}

// Throws when newChild's type is not allowed here; null passes and is left to the tree operation
// that follows.
void TDomNode::CheckChildType(TDomNode* newChild) const {
    if (!newChild) return;
    if (!InWhatToShow(FAllowedChildTypes, newChild->NodeType()))
        throw EHierarchy_Request_Err(Format(u"Nodes of type %s are not allowed as children of nodes of type %s",
                                            {newChild->ClassName(), ClassName()}));
    // A fragment's children are what really gets inserted, so each is checked too. As this happens
    // before anything moves, a child of a wrong type cannot leave the fragment half emptied.
    if (newChild->NodeType() == ntDocument_Fragment_Node)
        for (TDomNode* c = newChild->FirstChild(); c; c = c->NextSibling()) CheckChildType(c);
}

namespace {
// The node before N in document order: the previous sibling's last descendant, or the parent.
const TDomNode* Predecessor(const TDomNode* n) {
    // Children come after their parent in document order, so the last node before n inside the
    // sibling's subtree is found by following last children down.
    if (const TDomNode* p = n->PreviousSibling()) {
        while (p->LastChild()) p = p->LastChild();
        return p;
    }
    return n->ParentNode();
}
} // namespace

// Counts the steps back to the top of the tree and adds the top's own index. With root(a(b), c)
// the walk from c goes over b and a to root, three steps; if root answers 0, c has index 3.
Integer TDomNode::AbsoluteIndex() const {
    // Iterative: a recursion over all preceding nodes would exhaust the stack on large documents.
    Integer count = 0;
    const TDomNode* n = this;
    while (const TDomNode* p = Predecessor(n)) {
        ++count;
        n = p;
    }
    // A top node that uses this method has no index, and this also ends the call made on the top
    // below. The -1 is passed on unchanged, so nodes under such a top get -1 as well.
    if (n == this) return -1;
    Integer top = n->AbsoluteIndex();
    return top < 0 ? top : top + count;
}

// Works like AbsoluteIndex but counts parents only: a grandchild of a top that answers 0 has level
// 2, and a negative answer of the top is passed on.
Integer TDomNode::Level() const {
    Integer count = 0;
    const TDomNode* n = this;
    while (const TDomNode* p = n->ParentNode()) {
        ++count;
        n = p;
    }
    if (n == this) return -1;
    Integer top = n->Level();
    return top < 0 ? top : top + count;
}

namespace {
TDomAttr* FindXmlAttr(const TDomElement* e, const String& localName) {
    // asked up the whole ancestry: an element without attributes is not given a map for it
    TDomNamedNodeMap* map = e->HasAttributes() ? e->Attributes() : nullptr;
    if (!map) return nullptr;
    // The two lookups are not interchangeable: each throws ENamespace_Err on a map of the other
    // mode, so the mode has to be asked first.
    if (map->NamespaceAware()) return static_cast<TDomAttr*>(map->GetNamedItemNS(XML_NAMESPACE_URI, localName));
    return static_cast<TDomAttr*>(map->GetNamedItem(u"xml:" + localName));
}

// An attribute without a namespace URI is recognised by its full name, others by URI and local
// name, which makes the prefix irrelevant.
bool IsXmlBaseAttr(const TDomAttr* a) {
    if (a->NamespaceURI().empty()) return a->NodeName() == u"xml:base";
    return a->NamespaceURI() == XML_NAMESPACE_URI && a->LocalName() == u"base";
}
} // namespace

// Finds the base URI by going up the tree until an xml:base attribute with a scheme settles it;
// relative values met on the way are resolved one against the other.
String TDomNode::BaseUri() const {
    switch (NodeType()) {
    case ntElement_Node: {
        auto* self = static_cast<const TDomElement*>(this);
        if (TDomAttr* a = FindXmlAttr(self, u"base")) {
            String v = a->Value();
            if (UriUtils::HasUriScheme(v)) return v;
            // The value is resolved against the attribute's base, which for xml:base starts at the
            // element's parent. A value "img/" under a parent base ending in "/docs/" gives one
            // ending in "/docs/img/".
            return UriUtils::ResolveRelativeUri(a->BaseUri(), v);
        }
        return ParentNode() ? ParentNode()->BaseUri() : String();
    }
    case ntAttribute_Node: {
        auto* self = static_cast<const TDomAttr*>(this);
        TDomElement* owner = self->OwnerElement();
        if (!owner) return String();
        // Must skip the owner element: asking it would come back to this same attribute and
        // recurse without end.
        if (IsXmlBaseAttr(self)) return owner->ParentNode() ? owner->ParentNode()->BaseUri() : String();
        return owner->BaseUri();
    }
    case ntText_Node:
    case ntCDATA_Section_Node:
    case ntEntity_Reference_Node:
    case ntProcessing_Instruction_Node:
    case ntComment_Node:
    case ntDocument_Type_Decl_Node: return ParentNode() ? ParentNode()->BaseUri() : String();
    default: return String();
    }
}

// The nearest xml:lang on the node's element or an ancestor decides, even when its value is empty.
// Attributes and namespace nodes ask their owner element, as they are not its children.
String TDomNode::Language() const {
    switch (NodeType()) {
    case ntElement_Node:
        if (TDomAttr* a = FindXmlAttr(static_cast<const TDomElement*>(this), u"lang")) return a->Value();
        return ParentNode() ? ParentNode()->Language() : String();
    case ntAttribute_Node: {
        TDomElement* owner = static_cast<const TDomAttr*>(this)->OwnerElement();
        return owner ? owner->Language() : String();
    }
    case ntXPath_Namespace_Node: {
        TDomElement* owner = static_cast<const TDomXPathNamespace*>(this)->OwnerElement();
        return owner ? owner->Language() : String();
    }
    case ntText_Node:
    case ntCDATA_Section_Node:
    case ntEntity_Reference_Node:
    case ntProcessing_Instruction_Node:
    case ntComment_Node: return ParentNode() ? ParentNode()->Language() : String();
    default: return String();
    }
}

// Returns the place where the value is kept: the one ValueStore offers, or else the extras record,
// which is created if need be.
String& TDomNode::MakeValueStore() const {
    if (String* value = ValueStore()) return *value;
    return Extras().Value;
}

String TDomNode::NodeValue() const { return StoredNodeValue(); }

// Joins pending pieces on the first read, so many appends cost one join. Despite being const it
// changes the stored form. The result refers to the node's own store, so a later change of the
// value changes it too; a node without a store gets a shared empty string.
const String& TDomNode::StoredNodeValue() const {
    static const String kNone;
    if (HasValuePieces()) {
        String& value = MakeValueStore();
        if (value.empty()) {
            std::vector<String>& pieces = FExtras->NodeValues;
            if (pieces.size() == 1) {
                value = pieces[0];
            } else {
                // The total length is reserved first so that the string does not grow step by step
                // while the pieces are added.
                size_t len = 0;
                for (const String& p : pieces) len += p.size();
                value.reserve(len);
                for (const String& p : pieces) value += p;
            }
            // The joined value replaces the pieces, so the join happens once.
            std::vector<String>().swap(pieces);
        }
    }
    const String* value = ValueStore();
    return value ? *value : kNone;
}

void TDomNode::CheckNotReadonly() const {
    if (IsReadonly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
}

// Sets the value without the read-only check, which SetNodeValue makes beforehand. The pieces must
// go as well: after storing an empty string, leftover pieces would be joined and bring the old
// text back.
void TDomNode::StoreNodeValue(const String& value) {
    MakeValueStore() = value;
    if (FExtras) std::vector<String>().swap(FExtras->NodeValues);
}

void TDomNode::SetNodeValue(const String& value) {
    CheckNotReadonly();
    StoreNodeValue(value);
}

void TDomNode::SetPrefix(const String&) { CheckNotReadonly(); }

// Adds text without joining it at once. With the value "ab", appending "c" leaves the pieces
// ["abc"] and an empty value; appending "d" then gives ["abc", "d"], and the next read makes
// "abcd". It makes no read-only check.
void TDomNode::AppendNodeValue(const String& s) {
    const bool pending = HasValuePieces();
    String* value = ValueStore();
    std::vector<String>& pieces = Extras().NodeValues;
    if (pending || !value || value->empty()) {
        pieces.push_back(s);
    } else {
        pieces.push_back(*value + s);
    }
    // The value is emptied last, because the line above may still need it. It has to be empty
    // while pieces wait, since StoredNodeValue joins only into an empty value.
    if (value) value->clear();
}

// Marks the whole subtree below this node but not the node itself. It recurses once per level of
// depth.
void TDomNode::MakeChildrenReadonly() {
    for (TDomNode* c = FirstChild(); c; c = c->NextSibling()) {
        c->SetReadOnly(true);
        c->MakeChildrenReadonly();
    }
}

namespace {
// Visits the descendants of Start in document order; Visit returns true to stop.
template <class Visit> void WalkDescendants(const TDomNode* start, Visit visit) {
    // Goes down to the first child, else on to the next sibling, else up until an ancestor has a
    // next sibling. Start itself is not visited, and no stack is used per level. The visitor must
    // not unlink the current node, as the walk continues from it.
    if (!start) return;
    const TDomNode* cur = start;
    // Counts the levels below Start. Coming back to 0 means the subtree is done; without it the
    // walk would run on into Start's own siblings.
    int depth = 0;
    for (;;) {
        const TDomNode* next;
        if (cur->HasChildNodes()) {
            next = cur->FirstChild();
            ++depth;
        } else {
            next = cur->NextSibling();
        }
        while (!next) {
            --depth;
            if (depth <= 0) return;
            cur = cur->ParentNode();
            next = cur->NextSibling();
        }
        // Catches a Start without children: next is then Start's sibling, which lies outside the
        // subtree.
        if (depth <= 0) return;
        if (visit(next)) return;
        cur = next;
    }
}
} // namespace

String TDomNode::TextContent() const {
    switch (NodeType()) {
    case ntElement_Node:
    case ntEntity_Reference_Node:
    case ntDocument_Fragment_Node: {
        // One text for the whole subtree, walked in a loop: joining each child's own text into its parent's
        // copied the text once per level, and took stack per level.
        String r;
        WalkDescendants(this, [&r](const TDomNode* x) {
            // Only text and CDATA sections count, so comments and processing instructions inside
            // the subtree add nothing: "a", a comment, and a child element holding "b" give "ab".
            if (x->NodeType() == ntText_Node || x->NodeType() == ntCDATA_Section_Node) r += x->NodeValue();
            return false;
        });
        return r;
    }
    case ntAttribute_Node:
    case ntText_Node:
    case ntCDATA_Section_Node:
    case ntProcessing_Instruction_Node:
    case ntComment_Node: return NodeValue();
    default: return String();
    }
}

// Differs from TextContent in two cases: a document gives the text of its document element, and a
// namespace node gives its URI.
String TDomNode::XPathStringValue() const {
    switch (NodeType()) {
    case ntElement_Node: return TextContent();
    case ntAttribute_Node:
    case ntText_Node:
    case ntCDATA_Section_Node:
    case ntProcessing_Instruction_Node:
    case ntComment_Node: return NodeValue();
    case ntDocument_Node: {
        TDomElement* e = static_cast<const TDomCustomDocument*>(this)->DocumentElement();
        return e ? e->TextContent() : String();
    }
    case ntXPath_Namespace_Node: return NamespaceURI();
    default: return String();
    }
}

// ---- tree operations ----

void TDomNode::CheckFragment(TDomNode* fragment) {
    // The second comparison admits a fragment owned directly by this node, as when the node is the
    // document that owns it.
    if (fragment->Owner() != Owner() && fragment->Owner() != this) RaiseTreeError(TTreeErrorKind::WrongOwner);
    // a fragment given to itself would move its own children round for ever; one given to a node inside it
    // would move the children before that node's ancestor and then fail
    if (fragment == this || IsAncestor(fragment)) RaiseTreeError(TTreeErrorKind::HierarchyRequest);
}

// A plain node, or null, goes straight to the tree operation. A fragment is emptied child by
// child: each append takes the first child out of it, which is what ends the loop. The emptied
// fragment itself is returned.
TDomNode* TDomNode::AppendChild(TDomNode* newChild) {
    CheckChildType(newChild);
    if (!newChild || newChild->NodeType() != ntDocument_Fragment_Node) {
        AppendChildNode(newChild);
        return newChild;
    }
    CheckFragment(newChild);
    // Through the virtual operation, so that a document's own rules apply to each child.
    while (TDomNode* c = newChild->FirstChild()) AppendChild(c);
    return newChild;
}

// A quicker append for a node just created. The caller passes the child's type, which must be its
// real one because the short way checks only this value. newChild must not be null.
TDomNode* TDomNode::AppendNewChild(TDomNode* newChild, TDomNodeType childType) {
    // the short way keeps TDomNode's rules: a class of its own (a document, a derived element) appends by
    // its own; so does anything else than a fresh node of this node's owner
    if (typeid(*this) != typeid(TDomElement) || newChild == this || newChild->FParent || newChild->FFirstChild || newChild->Owner() != Owner() ||
        childType == ntDocument_Fragment_Node || !InWhatToShow(FAllowedChildTypes, childType) || ReadOnly())
        return AppendChild(newChild);
    // Skips the general checks but keeps the two hooks around the linking, so the document hears
    // of the insertion just as with AppendChild.
    DoBeforeInsert(newChild);
    LinkLastChild(newChild);
    DoAfterInsert(newChild);
    return newChild;
}

TDomNode* TDomNode::InsertBefore(TDomNode* newChild, TDomNode* refChild) {
    CheckChildType(newChild);
    if (!newChild || newChild->NodeType() != ntDocument_Fragment_Node) {
        InsertChildNodeBefore(newChild, refChild);
        return newChild;
    }
    CheckFragment(newChild);
    // A fragment cannot serve as its own reference node, because its children would have to be
    // placed before something that is not among this node's children.
    if (newChild == refChild) RaiseTreeError(TTreeErrorKind::HierarchyRequest);
    while (TDomNode* c = newChild->FirstChild()) InsertBefore(c, refChild);
    return newChild;
}

// Returns the node that was replaced; it is not freed here, so the caller has to deal with it.
TDomNode* TDomNode::ReplaceChild(TDomNode* newChild, TDomNode* oldChild) {
    CheckChildType(newChild);
    if (!newChild || newChild->NodeType() != ntDocument_Fragment_Node) {
        ReplaceChildNode(newChild, oldChild);
        return oldChild;
    }
    CheckFragment(newChild);
    // Checked before the fragment is touched, so a wrong oldChild leaves both sides as they were.
    if (!oldChild || oldChild->ParentNode() != this) RaiseTreeError(TTreeErrorKind::NotFound);
    if (!newChild->HasChildNodes()) return RemoveChild(oldChild);
    TDomNode* last = newChild->LastChild();
    // The fragment's last child takes the old place first and then serves as the fixed point for
    // the rest. Replacing o in [p, o, q] by a fragment [x, y, z] gives [p, z, q], then [p, x, z,
    // q] and finally [p, x, y, z, q].
    TDomNode* result = ReplaceChild(last, oldChild);
    while (TDomNode* c = newChild->FirstChild()) InsertBefore(c, last);
    return result;
}

TDomNode* TDomNode::RemoveChild(TDomNode* oldChild) {
    RemoveChildNode(oldChild);
    return oldChild;
}

// The three hooks pass tree changes on to the root document. In a tree without one, nobody is
// told. The child is reported after linking on insertion and before unlinking on removal, so in
// both cases it can be seen in its place.
void TDomNode::DoAfterInsert(TCustomOwnedNode* child) {
    if (TDomCustomDocument* d = RootDocument()) d->DoNodeInserted(static_cast<TDomNode*>(child));
}

void TDomNode::DoBeforeClear() {
    if (TDomCustomDocument* d = RootDocument()) d->DoNodeClearing(this);
}

void TDomNode::DoBeforeRemove(TCustomOwnedNode* child) {
    if (TDomCustomDocument* d = RootDocument()) d->DoNodeRemoving(static_cast<TDomNode*>(child));
}

// The root document makes the copy, so a node without one cannot be cloned. This node's user data
// handlers are called afterwards, when the copy is complete, and only if there is one.
TDomNode* TDomNode::CloneNode(bool deep) {
    TDomCustomDocument* doc = RootDocument();
    if (!doc) throw ENot_Supported_Err(u"Not supported error.");
    TDomNode* copy = doc->CopyNode(this, deep);
    if (copy) CallUserDataHandlers(OT_NODE_CLONED, this, copy);
    return copy;
}

namespace {
// Chain of ancestors from the top down; attributes and namespace nodes continue with their owner element.
std::vector<const TDomNode*> AncestorChain(const TDomNode* n) {
    // Collected from the node upwards and reversed at the end, so that two chains can be compared
    // from their common top.
    std::vector<const TDomNode*> chain;
    while (n) {
        chain.push_back(n);
        const TDomNode* next = n->ParentNode();
        if (!next) {
            if (n->NodeType() == ntAttribute_Node)
                next = static_cast<const TDomAttr*>(n)->OwnerElement();
            else if (n->NodeType() == ntXPath_Namespace_Node)
                next = static_cast<const TDomXPathNamespace*>(n)->OwnerElement();
        }
        n = next;
    }
    return std::vector<const TDomNode*>(chain.rbegin(), chain.rend());
}
} // namespace

// Returns -1 when a comes before b, 1 when after, and 0 when maxSteps did not settle it. a and b
// must be different children of one parent. Four walks advance in turn, forwards and backwards
// from each node, so the cost follows the shortest of them: neighbours among a thousand siblings
// are settled in the first step.
int TDomNode::SiblingOrder(const TDomNode* a, const TDomNode* b, size_t maxSteps) {
    const TDomNode *aNext = a, *aPrev = a, *bNext = b, *bPrev = b;
    for (size_t step = 0; step < maxSteps; ++step) {
        // a walk that meets the other node, or the end without it, tells the order
        aNext = aNext->NextSibling();
        if (aNext == b || !aNext) return aNext ? -1 : 1;
        bNext = bNext->NextSibling();
        if (bNext == a || !bNext) return bNext ? 1 : -1;
        aPrev = aPrev->PreviousSibling();
        if (aPrev == b || !aPrev) return aPrev ? 1 : -1;
        bPrev = bPrev->PreviousSibling();
        if (bPrev == a || !bPrev) return bPrev ? -1 : 1;
    }
    return 0;
}

TDomDocumentPosition TDomNode::CompareDocumentPosition(TDomNode* other) { return ComparePosition(other, nullptr); }

// Describes where other lies as seen from this node: the chains of ancestors are followed from the
// top to where they part, and the two nodes there decide. A caller with its own way of ordering
// siblings can pass it as order.
TDomDocumentPosition TDomNode::ComparePosition(TDomNode* other, TSiblingOrder* order) {
    if (!other) throw ENot_Supported_Err(u"Not supported error.");
    if (other == this) return Document_Position_Equivalent | Document_Position_Same_Node;
    std::vector<const TDomNode*> mine = AncestorChain(this), theirs = AncestorChain(other);
    // Different tops mean two separate trees, for which no order is given.
    if (mine.front() != theirs.front()) return Document_Position_Disconnected;
    // Becomes the first index at which the chains differ: for root, x, y and root, x, z it is 2,
    // so y and z are compared.
    size_t i = 0;
    while (i < mine.size() && i < theirs.size() && mine[i] == theirs[i]) ++i;
    const TDomNode* a = i < mine.size() ? mine[i] : nullptr;
    const TDomNode* b = i < theirs.size() ? theirs[i] : nullptr;
    // This node's chain goes on after the other's has ended, so other is an ancestor of this node;
    // the next line is the opposite case.
    if (!b) return Document_Position_Contains | Document_Position_Preceding;
    if (!a) return Document_Position_Contained_By | Document_Position_Following;
    // Under one element, namespace nodes come first, then attributes, then children. Two nodes of
    // the same one of the first two kinds have no order between them and count as equivalent.
    if (a->NodeType() == ntXPath_Namespace_Node)
        return b->NodeType() == ntXPath_Namespace_Node ? Document_Position_Equivalent : Document_Position_Following;
    if (b->NodeType() == ntXPath_Namespace_Node) return Document_Position_Preceding;
    if (a->NodeType() == ntAttribute_Node)
        return b->NodeType() == ntAttribute_Node ? Document_Position_Equivalent : Document_Position_Following;
    if (b->NodeType() == ntAttribute_Node) return Document_Position_Preceding;
    // a and b are children of one parent
    const bool aFirst = order ? order->Precedes(a, b) : SiblingOrder(a, b, SIZE_MAX) < 0;
    return aFirst ? Document_Position_Following : Document_Position_Preceding;
}

// ---- XPath shortcuts ----

namespace {
// One set of functions for the whole program. It lets nodes evaluate XPath without this code
// depending on the evaluator; until RegisterXPathEvaluation is called, the evaluating methods
// throw ENot_Supported_Err.
TDomNode::TXPathEvaluation gXPathEvaluation;
template <class F> F Evaluator(F f) {
    if (!f) throw ENot_Supported_Err(u"Not supported error.");
    return f;
}
} // namespace

void TDomNode::RegisterXPathEvaluation(const TXPathEvaluation& evaluation) { gXPathEvaluation = evaluation; }

bool TDomNode::EvaluateToBoolean(const String& expression) {
    return Evaluator(gXPathEvaluation.ToBoolean)(this, expression);
}
double TDomNode::EvaluateToNumber(const String& expression) {
    return Evaluator(gXPathEvaluation.ToNumber)(this, expression);
}
TDomNode* TDomNode::EvaluateToNode(const String& expression) {
    return Evaluator(gXPathEvaluation.ToNode)(this, expression);
}
String TDomNode::EvaluateToWideString(const String& expression) {
    return Evaluator(gXPathEvaluation.ToWideString)(this, expression);
}

// ---- navigation helpers ----

namespace {
bool IsElement(const TDomNode* n) { return n && n->NodeType() == ntElement_Node; }
bool NameIs(const TDomNode* n, const String& name) { return IsElement(n) && n->NodeName() == name; }
bool NSIs(const TDomNode* n, const String& uri, const String& local) {
    return IsElement(n) && n->NamespaceURI() == uri && n->LocalName() == local;
}
// Follows step from start, which is itself tested, until pred accepts a node. Pred must accept
// elements only, because the result is cast without a check. A null start gives null.
template <class Step, class Pred> TDomElement* Walk(TDomNode* start, Step step, Pred pred) {
    for (TDomNode* n = start; n; n = step(n))
        if (pred(n)) return static_cast<TDomElement*>(n);
    return nullptr;
}
auto NextOf = [](TDomNode* n) { return n->NextSibling(); };
auto PrevOf = [](TDomNode* n) { return n->PreviousSibling(); };
auto ParentOf = [](TDomNode* n) { return n->ParentNode(); };
} // namespace

// The step picks the direction and the start decides whether this node is included; none of these
// methods tests the node itself.
TDomElement* TDomNode::FindFirstChildElement() const { return Walk(FirstChild(), NextOf, IsElement); }
TDomElement* TDomNode::FindLastChildElement() const { return Walk(LastChild(), PrevOf, IsElement); }
TDomElement* TDomNode::FindNextSiblingElement() const { return Walk(NextSibling(), NextOf, IsElement); }
TDomElement* TDomNode::FindPreviousSiblingElement() const { return Walk(PreviousSibling(), PrevOf, IsElement); }
TDomElement* TDomNode::FindParentElement() const { return Walk(ParentNode(), ParentOf, IsElement); }

// Makes two methods per use: one compares the full node name, the one with the NS suffix compares
// namespace URI and local name.
#define QX_NAMED_WALK(Func, Start, Step)                                                                        \
    TDomElement* TDomNode::Func(const String& name) const {                                                    \
        return Walk(Start, Step, [&](const TDomNode* n) { return NameIs(n, name); });                          \
    }                                                                                                          \
    TDomElement* TDomNode::Func##NS(const String& uri, const String& local) const {                            \
        return Walk(Start, Step, [&](const TDomNode* n) { return NSIs(n, uri, local); });                      \
    }
QX_NAMED_WALK(GetFirstChildElement, FirstChild(), NextOf)
QX_NAMED_WALK(GetLastChildElement, LastChild(), PrevOf)
QX_NAMED_WALK(GetNextSiblingElement, NextSibling(), NextOf)
QX_NAMED_WALK(GetPreviousSiblingElement, PreviousSibling(), PrevOf)
QX_NAMED_WALK(GetParentElement, ParentNode(), ParentOf)
#undef QX_NAMED_WALK

// ---- user data, namespaces, misc ----

TObject* TDomNode::GetUserData(const String& key) const {
    TUserData* record = UserDataRecord();
    if (!record) return nullptr;
    Integer i = record->Entries.IndexOf(key);
    return i < 0 ? nullptr : record->Entries.Objects(i);
}

// Sets, replaces or, with null data, removes the entry for key, and returns the data held before,
// or null. A handler passed together with null data is ignored.
TObject* TDomNode::SetUserData(const String& key, TObject* data, TDomUserDataEvent handler) {
    TUserData* record = UserDataRecord();
    Integer i = record ? record->Entries.IndexOf(key) : -1;
    if (data) {
        if (!record) {
            Extras().UserData = std::make_unique<TUserData>();
            record = FExtras->UserData.get();
        }
        if (i < 0) {
            // Both lists must grow together, since an entry's handler is found by the same index;
            // the removal below erases from both for the same reason.
            record->Entries.AddObject(key, data);
            record->Handlers.push_back(handler);
            return nullptr;
        }
        TObject* old = record->Entries.Objects(i);
        record->Entries.SetString(i, key);
        record->Entries.SetObject(i, data);
        record->Handlers[i] = handler;
        return old;
    }
    if (i < 0) return nullptr;
    TObject* old = record->Entries.Objects(i);
    record->Entries.Delete(i);
    record->Handlers.erase(record->Handlers.begin() + i);
    // An emptied record is dropped, so the node counts as having no user data again.
    if (record->Entries.Count() == 0) FExtras->UserData.reset();
    return old;
}

bool TDomNode::HasAttributes() const {
    TDomNamedNodeMap* a = Attributes();
    return a && a->Length() > 0;
}

// Knows only the two prefixes that XML reserves; any other gives an empty string.
String TDomNode::LookupNamespaceURI(const String& aPrefix) const {
    if (aPrefix == u"xml") return XML_NAMESPACE_URI;
    if (aPrefix == u"xmlns") return XMLNS_NAMESPACE_URI;
    return String();
}

bool TDomNode::HasNamespaceURI(const String& aPrefix) const { return aPrefix == u"xml" || aPrefix == u"xmlns"; }

void TDomNode::Normalize() { NormalizeSubtree(this); }

// ---- node lists ----

Integer TDomNodeList::Length() const { return FNodeList ? static_cast<Integer>(FNodeList->size()) : 0; }

// Searches from the front, so the time grows with the length of the list; a list without a vector
// behaves as an empty one.
Integer TDomNodeList::IndexOf(const TDomNode* node) const {
    if (!FNodeList) return -1;
    for (size_t i = 0; i < FNodeList->size(); ++i)
        if ((*FNodeList)[i] == node) return static_cast<Integer>(i);
    return -1;
}

// An index outside the list gives null and no exception.
TDomNode* TDomNodeList::Item(Integer index) const {
    if (!FNodeList || index < 0 || index >= Length()) return nullptr;
    return static_cast<TDomNode*>((*FNodeList)[index]);
}

namespace {
// Walks the whole subtree on each call, so the count follows later changes of the tree. A loop
// over Item up to Length therefore costs a walk per step; callers should avoid it on large trees.
template <class Pred> Integer MatchLength(const TDomNode* start, Pred pred) {
    Integer n = 0;
    WalkDescendants(start, [&](const TDomNode* x) {
        if (pred(x)) ++n;
        return false;
    });
    return n;
}
template <class Pred> TDomNode* MatchItem(const TDomNode* start, Integer index, Pred pred) {
    if (index < 0) return nullptr;
    const TDomNode* found = nullptr;
    WalkDescendants(start, [&](const TDomNode* x) {
        // Each match counts the index down: with index 2 the first two matches bring it to 0 and
        // the third is found. The comparison sees the value before the decrement.
        if (pred(x) && index-- == 0) found = x;
        return found != nullptr;
    });
    return const_cast<TDomNode*>(found);
}
// Gives the number of matches that come before node. A node that does not match, or that lies
// outside the subtree, gives -1; start itself counts as outside.
template <class Pred> Integer MatchIndex(const TDomNode* start, const TDomNode* node, Pred pred) {
    if (!start || !node || node->NodeType() != ntElement_Node || !pred(node)) return -1;
    Integer i = 0, result = -1;
    WalkDescendants(start, [&](const TDomNode* x) {
        if (x == node) {
            result = i;
            return true;
        }
        if (pred(x)) ++i;
        return false;
    });
    return result;
}
} // namespace

// Defines the three list methods from one condition, so that Length, Item and IndexOf agree on
// what belongs to the list. The condition refers to the tested node as n, and "*" in a query
// stands for any name or URI.
#define QX_ELEMENTS_LIST(Class, PredExpr)                                                                      \
    Integer Class::Length() const {                                                                            \
        return MatchLength(FStartElement, [&](const TDomNode* n) { return PredExpr; });                        \
    }                                                                                                          \
    TDomNode* Class::Item(Integer index) const {                                                               \
        return MatchItem(FStartElement, index, [&](const TDomNode* n) { return PredExpr; });                   \
    }                                                                                                          \
    Integer Class::IndexOf(const TDomNode* node) const {                                                       \
        return MatchIndex(FStartElement, node, [&](const TDomNode* n) { return PredExpr; });                   \
    }
QX_ELEMENTS_LIST(TDomElementsNodeList,
                 n->NodeType() == ntElement_Node && (FQueryName == u"*" || n->NodeName() == FQueryName))
QX_ELEMENTS_LIST(TDomElementsNodeListNS,
                 n->NodeType() == ntElement_Node &&
                     (FQueryNamespaceURI == u"*" || n->NamespaceURI() == FQueryNamespaceURI) &&
                     (FQueryLocalName == u"*" || n->LocalName() == FQueryLocalName))
#undef QX_ELEMENTS_LIST

// ---- named node maps ----

bool TDomNamedNodeMap::NamespaceAware() const {
    // The owner node decides when there is one; the default given to the constructor counts only
    // for maps without an owner.
    return FOwnerNode ? FOwnerNode->IsNamespaceNode() : FDefaultNamespaceAware;
}

bool TDomNamedNodeMap::readOnly() const { return FOwnerNode ? FOwnerNode->IsReadonly() : false; }

namespace {
// Below this length a search of the list is quicker than keeping hashes.
constexpr size_t cNamedNodeMapIndexFrom = 16;

// Two strings stay separate in the key, so no joining of URI and name can make two different pairs
// equal.
struct TNSKey {
    String NamespaceURI, LocalName;
    bool operator==(const TNSKey&) const = default;
};
struct TNSKeyHash {
    size_t operator()(const TNSKey& k) const noexcept {
        const size_t a = std::hash<String>()(k.NamespaceURI), b = std::hash<String>()(k.LocalName);
        // The two hashes are mixed unequally, so exchanging URI and local name normally gives
        // another value.
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};
} // namespace

// Each key maps to the first node of the list that has it, as the search of the list finds it.
struct TDomNamedNodeMap::TNameIndex {
    std::optional<std::unordered_map<String, TDomNode*>> ByName;
    std::optional<std::unordered_map<TNSKey, TDomNode*, TNSKeyHash>> ByNS;
    // some key is held by more than one node (only the DOM's own calls can make that)
    bool Shared = false;

    // Updates only the maps that have been built. An emplace on a taken key changes nothing, so
    // the earlier node of the list stays, and Shared records that another one stands behind it.
    void Add(TDomNode* n) {
        if (ByName && !ByName->emplace(n->NodeName(), n).second) Shared = true;
        if (ByNS && !ByNS->emplace(TNSKey{n->NamespaceURI(), n->LocalName()}, n).second) Shared = true;
    }
};

TDomNamedNodeMap::TDomNamedNodeMap(TDomNode* aOwner, std::vector<TCustomOwnedNode*>* nodeList,
                                   TDomWhatToShow allowedNTs, bool defaultNamespaceAware)
    : TDomNodeList(nodeList), FAllowedNodeTypes(allowedNTs), FDefaultNamespaceAware(defaultNamespaceAware),
      FOwnerNode(aOwner) {}

// Defined here because the index type is complete only in this place, and destroying it needs the
// full type.
TDomNamedNodeMap::~TDomNamedNodeMap() = default;

// Returns the index with the requested map built, or null for a list of fewer than 16 nodes, which
// the caller then searches itself. Each map is built when first asked for, so a map used in one
// mode does not pay for the other.
TDomNamedNodeMap::TNameIndex* TDomNamedNodeMap::Index(bool ns) const {
    if (!FNodeList || FNodeList->size() < cNamedNodeMapIndexFrom) return nullptr;
    if (!FIndex) FIndex = std::make_unique<TNameIndex>();
    TNameIndex& x = *FIndex;
    if (ns ? !x.ByNS : !x.ByName) {
        if (ns)
            x.ByNS.emplace();
        else
            x.ByName.emplace();
        // Goes in list order, which together with emplace makes the first node with a key the one
        // that is found.
        for (TCustomOwnedNode* c : *FNodeList) {
            auto* n = static_cast<TDomNode*>(c);
            const bool added = ns ? x.ByNS->emplace(TNSKey{n->NamespaceURI(), n->LocalName()}, n).second
                                  : x.ByName->emplace(n->NodeName(), n).second;
            if (!added) x.Shared = true;
        }
    }
    return &x;
}

// Discards the map by node name, to be built again on the next search; the one by namespace and
// local name is kept.
void TDomNamedNodeMap::ItemRenamed() {
    if (FIndex) FIndex->ByName.reset();
}

// Makes no checks; SetItem does them before. An attribute also gets its owner map set, which later
// keeps it from being put into a second map.
void TDomNamedNodeMap::AddItem(TDomNode* node) {
    FNodeList->push_back(node);
    if (node->NodeType() == ntAttribute_Node) static_cast<TDomAttr*>(node)->FOwnerMap = this;
    if (FIndex) FIndex->Add(node);
}

// Takes the node out of the list and the index without freeing it. For an attribute the owner map
// is cleared, but only if it is this one.
void TDomNamedNodeMap::DetachItem(TDomNode* node) {
    Integer i = IndexOf(node);
    if (i >= 0) FNodeList->erase(FNodeList->begin() + i);
    if (node->NodeType() == ntAttribute_Node && static_cast<TDomAttr*>(node)->FOwnerMap == this)
        static_cast<TDomAttr*>(node)->FOwnerMap = nullptr;
    if (FIndex && i >= 0) {
        // the node's entry goes; another node of the same key takes it only when keys are shared
        TNameIndex& x = *FIndex;
        // With nodes a1 and a2 under one key, the index holds a1; erasing that entry would hide
        // a2, which is still in the list. Both maps are dropped instead and built again from the
        // list.
        if (x.Shared) {
            x.ByName.reset();
            x.ByNS.reset();
            x.Shared = false;
        } else {
            if (x.ByName) {
                auto it = x.ByName->find(node->NodeName());
                if (it != x.ByName->end() && it->second == node) x.ByName->erase(it);
                else x.ByName.reset(); // renamed while in the map: built again when asked
            }
            if (x.ByNS) {
                auto it = x.ByNS->find(TNSKey{node->NamespaceURI(), node->LocalName()});
                if (it != x.ByNS->end() && it->second == node) x.ByNS->erase(it);
                else x.ByNS.reset();
            }
        }
    }
}

TDomNode* TDomNamedNodeMap::FindName(const String& name) const {
    if (TNameIndex* x = Index(false)) {
        auto it = x->ByName->find(name);
        TDomNode* n = it == x->ByName->end() ? nullptr : it->second;
        // A hit is trusted only if the node still has the name asked for; a key that is missing
        // from the index answers null without a search of the list.
        if (!n || n->NodeName() == name) return n;
        x->ByName.reset(); // a node renamed in place: searched as the list stands
    }
    for (TCustomOwnedNode* n : *FNodeList)
        if (static_cast<TDomNode*>(n)->NodeName() == name) return static_cast<TDomNode*>(n);
    return nullptr;
}

// Works as FindName does, with URI and local name as the key, and falls back to the list in the
// same way after a stale hit.
TDomNode* TDomNamedNodeMap::FindNS(const String& namespaceURI, const String& localName) const {
    if (TNameIndex* x = Index(true)) {
        auto it = x->ByNS->find(TNSKey{namespaceURI, localName});
        TDomNode* n = it == x->ByNS->end() ? nullptr : it->second;
        if (!n || (n->NamespaceURI() == namespaceURI && n->LocalName() == localName)) return n;
        x->ByNS.reset();
    }
    for (TCustomOwnedNode* c : *FNodeList) {
        auto* n = static_cast<TDomNode*>(c);
        if (n->NamespaceURI() == namespaceURI && n->LocalName() == localName) return n;
    }
    return nullptr;
}

TDomNode* TDomNamedNodeMap::GetNamedItem(const String& name) const {
    if (NamespaceAware()) throw ENamespace_Err(u"Namespace error.");
    return FindName(name);
}

TDomNode* TDomNamedNodeMap::GetNamedItemNS(const String& namespaceURI, const String& localName) const {
    if (!NamespaceAware()) throw ENamespace_Err(u"Namespace error.");
    return FindNS(namespaceURI, localName);
}

// Puts arg into the map and returns the node it replaced, which is no longer in the map, or null.
// The checks come before the first change, so a refused call leaves the map as it was.
TDomNode* TDomNamedNodeMap::SetItem(TDomNode* arg, bool ns) {
    if (NamespaceAware() != ns) throw ENamespace_Err(u"Namespace error.");
    if (readOnly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
    if (!arg) throw ENot_Supported_Err(u"Not supported error.");
    // A map without an owner node accepts only nodes that have no root document either.
    if (arg->RootDocument() != (FOwnerNode ? FOwnerNode->RootDocument() : nullptr))
        throw EWrong_Document_Err(u"Wrong document error.");
    if (!InWhatToShow(FAllowedNodeTypes, arg->NodeType())) throw EHierarchy_Request_Err(u"Hierarchy request error.");
    if (arg->ParentNode()) throw EInuse_Err(u"Inuse node error.");
    if (arg->NodeType() == ntAttribute_Node) {
        TDomNamedNodeMap* m = static_cast<TDomAttr*>(arg)->FOwnerMap;
        // An attribute may be in one map only and has to be removed from its old one first. Being
        // in this map already is no error.
        if (m && m != this) throw EInuse_Err(u"Inuse attribute error.");
    }
    TDomNode* found = ns ? FindNS(arg->NamespaceURI(), arg->LocalName()) : FindName(arg->NodeName());
    // Setting a node that is already there changes nothing; going on would detach it and report it
    // as replaced.
    if (found == arg) return nullptr;
    if (found) DetachItem(found);
    AddItem(arg);
    return found;
}

TDomNode* TDomNamedNodeMap::SetNamedItem(TDomNode* arg) { return SetItem(arg, false); }
TDomNode* TDomNamedNodeMap::SetNamedItemNS(TDomNode* arg) { return SetItem(arg, true); }

// Removes by node name, for maps that are not namespace-aware. A missing node is an error and not
// a null result, and the removed node is returned without being freed.
TDomNode* TDomNamedNodeMap::RemoveNamedItem(const String& name) {
    if (NamespaceAware()) throw ENamespace_Err(u"Namespace error.");
    if (readOnly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
    TDomNode* n = FindName(name);
    if (!n) throw ENot_Found_Err(u"Node not found error.");
    DetachItem(n);
    return n;
}

TDomNode* TDomNamedNodeMap::RemoveNamedItemNS(const String& namespaceURI, const String& localName) {
    if (!NamespaceAware()) throw ENamespace_Err(u"Namespace error.");
    if (readOnly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
    TDomNode* n = FindNS(namespaceURI, localName);
    if (!n) throw ENot_Found_Err(u"Node not found error.");
    DetachItem(n);
    return n;
}

// Removes a given node whatever the map's mode, as no name is looked up. The check of IndexOf
// ensures that a node of another map is refused before DetachItem touches it.
TDomNode* TDomNamedNodeMap::RemoveItem(TDomNode* node) {
    if (readOnly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
    if (IndexOf(node) < 0) throw ENot_Found_Err(u"Node not found error.");
    DetachItem(node);
    return node;
}
