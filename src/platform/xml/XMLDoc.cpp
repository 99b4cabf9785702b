/*
 * Wraps a vendor's DOM in node objects and keeps these in step with it. The DOM holds the data: a
 * TXMLNode points at one DOM node, and its two TXMLNodeLists cache the objects of its children and
 * attributes, compare themselves with the DOM on access and rebuild where it differs. If the
 * vendor gives node keys, the document's index finds the existing object of a DOM node, so a node
 * that moves keeps its object. Outside references count on a node and its document, those of the
 * tree on the node alone. Loading drops the object tree, which is made anew on demand.
 */
#include "platform/xml/XMLDoc.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/FalseAlarms.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Being noreturn, it lets a function end in this call without a return value, as
// TXMLNodeList::Nodes does for a name it cannot find.
[[noreturn]] void XMLDocError(const String& msg) {
    throw EXMLDocError(msg);
}

[[noreturn]] void ListIndexError(Integer index) {
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
}

bool IsTextKind(TNodeType t) {
    return t == ntText || t == ntCData;
}

// Deleting a node deletes its child list, which lets go of the children: deleted at once, that would go as
// deep as the document does. A deletion started while another runs waits here instead, and the outermost
// one deletes the waiting nodes one after another.
thread_local std::vector<TXMLNode*>* tWaitingDeletes = nullptr;

void DeleteNode(TXMLNode* node) {
    if (tWaitingDeletes) {
        tWaitingDeletes->push_back(node);
        return;
    }
    // The vector lives in this call's frame and nested calls reach it through tWaitingDeletes, so
    // the pointer has to be cleared before the function returns.
    std::vector<TXMLNode*> waiting{node};
    tWaitingDeletes = &waiting;
    while (!waiting.empty()) {
        TXMLNode* next = waiting.back();
        // Taken off before the delete, because the node's destructor may push its children here
        // and move the vector's storage.
        waiting.pop_back();
        delete next;
    }
    tWaitingDeletes = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TXMLNodeIndex: linear probing, deletion by moving later entries back (no tombstones)

size_t TXMLNodeIndex::Slot(const void* key) const {
    // Aligned addresses agree in their low bits, so the address is multiplied and higher bits of
    // the product are used. The mask needs a table that is not empty and whose size is a power of
    // two; Grow keeps to that with 64, 128, 256 and so on.
    auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & (fEntries.size() - 1);
}

// The search stops at the first free entry. There is one, because Put keeps a quarter of the table
// free, and it is a valid stop only because Erase leaves no hole inside a run.
TXMLNode* TXMLNodeIndex::Find(const void* key) const {
    if (fEntries.empty() || !key) return nullptr;
    for (size_t i = Slot(key);; i = (i + 1) & (fEntries.size() - 1)) {
        const TEntry& e = fEntries[i];
        if (!e.Key) return nullptr;
        if (e.Key == key) return e.Node;
    }
}

// The entries have to be put in again, since a slot depends on the table's size. Put counts them
// anew from zero, and the doubled table is far enough from the limit that Put does not come back
// here.
void TXMLNodeIndex::Grow() {
    std::vector<TEntry> old;
    old.swap(fEntries);
    fEntries.resize(old.empty() ? 64 : old.size() * 2);
    fCount = 0;
    for (const TEntry& e : old)
        if (e.Key) Put(e.Key, e.Node);
}

void TXMLNodeIndex::Put(const void* key, TXMLNode* node) {
    if (!key) return;
    // Grows before more than three quarters are in use: of 64 entries the 48th still fits (192 >
    // 192 is false), while the 49th doubles the table. A table of size 0 grows at its first Put.
    if ((fCount + 1) * 4 > fEntries.size() * 3) Grow();
    for (size_t i = Slot(key);; i = (i + 1) & (fEntries.size() - 1)) {
        TEntry& e = fEntries[i];
        // A key that is put again passes to the newer node object.
        if (e.Key == key) {
            e.Node = node;
            return;
        }
        if (!e.Key) {
            e = TEntry{key, node};
            ++fCount;
            return;
        }
    }
}

void TXMLNodeIndex::Erase(const void* key, const TXMLNode* node) {
    if (fEntries.empty() || !key) return;
    const size_t mask = fEntries.size() - 1;
    size_t i = Slot(key);
    for (;; i = (i + 1) & mask) {
        if (!fEntries[i].Key) return;
        if (fEntries[i].Key == key) break;
    }
    // The key may belong to a newer node object by now, and the destructor of the older one must
    // not take that entry away.
    if (fEntries[i].Node != node) return;
    // move back every later entry of the run that may not stay behind the hole
    for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
        if (!fEntries[j].Key) break;
        const size_t home = Slot(fEntries[j].Key);
        // An entry may stay if its home slot lies behind the hole and not past its own place. With
        // the hole at 5, an entry at 7 with home 6 stays; with home 5 it moves into the hole, and
        // 7 becomes the new hole. The second form is for a run that wraps from the end of the
        // table to its start.
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (between) continue;
        fEntries[i] = fEntries[j];
        i = j;
    }
    fEntries[i] = TEntry{};
    --fCount;
}

// ---------------------------------------------------------------------------------------------------------
// TXMLNode

TXMLNode::TXMLNode(const IPtr<IDOMNode>& domNode, TXMLDocument* document)
    : fDOMNode(domNode), fDocument(document) {
    if (!fDOMNode) XMLDocError(u"DOM node not specified");
    // Both interfaces are optional for a vendor. Without keys the object of a DOM node cannot be
    // found again; without the structure interface the lists have to fetch DOM items to compare
    // them.
    if (IPtr<IDOMNodeIdentity> id = Supports<IDOMNodeIdentity>(fDOMNode)) fIdentity = id.get();
    if (IPtr<IDOMNodeStructure> st = Supports<IDOMNodeStructure>(fDOMNode)) fStructure = st.get();
    // fKey stays as it is now, and the index knows this object by it. Rebuild compares it with a
    // fresh LiveKey to see whether the DOM node is still there.
    fKey = LiveKey();
    const DOMNodeType t = fDOMNode->get_nodeType();
    // The cast relies on TNodeType having the numbers of the DOM's node types; any number above
    // them becomes ntReserved.
    fNodeType = t <= NOTATION_NODE ? static_cast<TNodeType>(t) : ntReserved;
    if (fKey && fDocument) fDocument->fNodesByKey.Put(fKey, this);
}

TXMLNode::~TXMLNode() {
    DropTree();
    if (fKey && fDocument) {
        fDocument->fNodesByKey.Erase(fKey, this);
    }
}

void TXMLNode::DropTree() {
    // Children outlive this node only through their own references; tell them their list is gone.
    fChildNodes.reset();
    fAttributeNodes.reset();
}

// An outside reference holds the document too, so a caller with nothing but a node keeps the whole
// document alive. References from the tree do not, or the document and its nodes would hold each
// other for ever.
Integer TXMLNode::_AddRef() {
    const Integer r = ++fRefCount;
    if (fDocument) fDocument->_AddRef();
    return r;
}

Integer TXMLNode::_Release() {
    // Copied first, because DeleteNode may free this object together with its fields.
    TXMLDocument* doc = fDocument;
    const Integer r = --fRefCount;
    // A node goes when neither the outside nor the tree holds it. TreeRelease tests the same pair
    // of counts from the other side.
    if (r == 0 && fTreeRefs == 0) DeleteNode(this);
    // last: releasing the document may free the tree and this node with it
    if (doc) doc->_Release();
    return r;
}

void TXMLNode::TreeRelease() {
    if (--fTreeRefs == 0 && fRefCount == 0) DeleteNode(this);
}

IPtr<IXMLNodeList> TXMLNode::ChildNodes() {
    // Made on first use and owned by this node. The new list is still unloaded and reads the DOM
    // when it is first asked for something.
    if (!fChildNodes) fChildNodes = std::make_unique<TXMLNodeList>(this, false);
    return IPtr<IXMLNodeList>(fChildNodes.get());
}

IPtr<IXMLNodeList> TXMLNode::AttributeNodes() {
    if (!fAttributeNodes) fAttributeNodes = std::make_unique<TXMLNodeList>(this, true);
    return IPtr<IXMLNodeList>(fAttributeNodes.get());
}

IPtr<IXMLDocument> TXMLNode::OwnerDocument() {
    return fDocument ? IPtr<IXMLDocument>(static_cast<IXMLDocument*>(fDocument)) : IPtr<IXMLDocument>();
}

// Takes the list's owner as the parent if the DOM confirms it by key, which needs no new object;
// otherwise asks the DOM and finds the parent's object through the document. An attribute in a
// list has no parent, as in the DOM, so FindNamespaceURI reaches its element another way.
IPtr<IXMLNode> TXMLNode::ParentNode() {
    if (fOwnerList) {
        if (fOwnerList->IsAttributeList()) return {};
        TXMLNode* owner = fOwnerList->OwnerNode();
        // Without the structure interface there is no cheap check, and the list is believed.
        if (!fStructure) return IPtr<IXMLNode>(owner);
        // the list may not have seen a move yet: the DOM decides
        const void* parentKey = LiveKey() ? fStructure->get_parentKey() : nullptr;
        if (parentKey && parentKey == owner->LiveKey()) return IPtr<IXMLNode>(owner);
    }
    IPtr<IDOMNode> parent = fDOMNode->get_parentNode();
    if (!parent) return {};
    if (fDocument && fDocument->fDOMDocument) {
        const void* key = TXMLDocument::KeyOf(parent);
        // The document's own node is held in fDocumentNode, so it comes from Node(), which makes
        // it if needed.
        if (key && key == TXMLDocument::KeyOf(IPtr<IDOMNode>(fDocument->fDOMDocument))) return fDocument->Node();
        return fDocument->NodeFor(parent);
    }
    return IPtr<IXMLNode>(new TXMLNode(parent, fDocument));
}

// CheckedSibling answers from the cached list when the DOM's keys agree with it, and can also
// prove that there is no sibling. If it returns false it could not tell, and FindSibling brings
// the list up to date first. A node in no child list asks the DOM itself.
IPtr<IXMLNode> TXMLNode::NextSibling() {
    if (fOwnerList && !fOwnerList->IsAttributeList()) {
        TXMLNode* sibling = nullptr;
        if (fOwnerList->CheckedSibling(this, 1, sibling)) return IPtr<IXMLNode>(sibling);
        return fOwnerList->FindSibling(IPtr<IXMLNode>(this), 1);
    }
    IPtr<IDOMNode> n = fDOMNode->get_nextSibling();
    if (!n) return {};
    return fDocument ? fDocument->NodeFor(n) : IPtr<IXMLNode>(new TXMLNode(n, fDocument));
}

IPtr<IXMLNode> TXMLNode::PreviousSibling() {
    if (fOwnerList && !fOwnerList->IsAttributeList()) {
        TXMLNode* sibling = nullptr;
        if (fOwnerList->CheckedSibling(this, -1, sibling)) return IPtr<IXMLNode>(sibling);
        return fOwnerList->FindSibling(IPtr<IXMLNode>(this), -1);
    }
    IPtr<IDOMNode> n = fDOMNode->get_previousSibling();
    if (!n) return {};
    return fDocument ? fDocument->NodeFor(n) : IPtr<IXMLNode>(new TXMLNode(n, fDocument));
}

bool TXMLNode::IsTextElement() {
    // An element without children is not a text element: Text gives the empty string for it,
    // NodeValue gives Null.
    if (NodeType() != ntElement) return false;
    IPtr<IXMLNodeList> children = ChildNodes();
    return children->Count() == 1 && IsTextKind(children->Nodes(0)->NodeType());
}

bool TXMLNode::IsNamespaceNode() {
    if (NodeType() != ntAttribute) return false;
    const DOMString name = NodeName();
    return name == u"xmlns" || ExtractPrefix(name) == u"xmlns";
}

Variant TXMLNode::NodeValue() {
    switch (NodeType()) {
    case ntAttribute:
    case ntText:
    case ntCData:
    case ntComment:
    case ntProcessingInstr:
        return Variant(fDOMNode->get_nodeValue());
    case ntElement:
        if (IsTextElement()) return Variant(Text());
        // Elements with other content give Null here, while Text raises an error for them.
        return Null();
    default:
        return Null();
    }
}

void TXMLNode::SetNodeValue(const Variant& value) {
    switch (NodeType()) {
    case ntElement:
        // SetText sends every other kind of node back to this method, so the two call each other
        // without going in a circle.
        SetText(VarToStr(value));
        break;
    case ntAttribute:
    case ntText:
    case ntCData:
    case ntComment:
    case ntProcessingInstr:
        fDOMNode->set_nodeValue(VarToStr(value));
        break;
    default:
        XMLDocError(Format(u"Invalid node type for a value: \"%s\"", {NodeName()}));
    }
}

DOMString TXMLNode::Text() {
    if (NodeType() != ntElement) return VarToStr(NodeValue());
    IPtr<IXMLNodeList> children = ChildNodes();
    if (children->Count() == 0) return DOMString();
    if (!IsTextElement())
        XMLDocError(Format(u"Element \"%s\" does not contain a single text node", {NodeName()}));
    return children->Nodes(0)->DOMNode()->get_nodeValue();
}

void TXMLNode::SetText(const DOMString& value) {
    if (NodeType() != ntElement) {
        SetNodeValue(Variant(value));
        return;
    }
    IPtr<IXMLNodeList> children = ChildNodes();
    // Only an empty element or one with a single text node may be set, so that child elements are
    // not lost by assigning a text.
    if (children->Count() > 1 || (children->Count() == 1 && !IsTextKind(children->Nodes(0)->NodeType())))
        XMLDocError(Format(u"Element \"%s\" does not contain a single text node", {NodeName()}));
    if (IPtr<IDOMNodeEx> ex = Supports<IDOMNodeEx>(fDOMNode)) {
        // The child list is not told of the change; it finds the new text node when it next
        // compares itself with the DOM.
        ex->set_text(value);
    } else {
        children->Clear();
        IPtr<IDOMNode> text(fDocument->DOMDocument()->createTextNode(value));
        fDOMNode->appendChild(text);
    }
}

DOMString TXMLNode::XML() {
    IPtr<IDOMNodeEx> ex = Supports<IDOMNodeEx>(fDOMNode);
    if (!ex) XMLDocError(u"The DOM vendor does not serialize nodes");
    return ex->get_xml();
}

void TXMLNode::CheckElement(const char16_t* what) {
    if (NodeType() != ntElement)
        XMLDocError(Format(u"%s is only possible on an element, not on \"%s\"", {String(what), NodeName()}));
}

IPtr<IDOMElement> TXMLNode::DOMElement() {
    IPtr<IDOMElement> el = Supports<IDOMElement>(fDOMNode);
    if (!el) XMLDocError(Format(u"\"%s\" is not an element", {NodeName()}));
    return el;
}

Variant TXMLNode::Attributes(const DOMString& attrName) {
    if (NodeType() == ntElement) {
        if (IPtr<IXMLNode> attr = AttributeNodes()->FindNode(attrName)) return Variant(attr->DOMNode()->get_nodeValue());
    }
    // A missing attribute and a node that is no element give the same result: Null under
    // doAttrNull, else the empty string.
    if (fDocument && fDocument->Options().Contains(doAttrNull)) return Null();
    return Variant(DOMString());
}

namespace {
// The namespace of an attribute name set without one: the prefixes xml and xmlns are fixed.
DOMString FixedAttrNamespace(const DOMString& name) {
    // xml:lang gives the XML namespace and xmlns:a that of declarations. Both id and a:id give the
    // empty string, so for a:id the caller has to look up the prefix.
    const DOMString prefix = ExtractPrefix(name);
    if (name == u"xmlns" || prefix == u"xmlns") return SXMLNSNamespaceURI;
    if (prefix == u"xml") return SXMLNamespaceURI;
    return DOMString();
}
} // namespace

void TXMLNode::SetAttributes(const DOMString& attrName, const Variant& value) {
    CheckElement(u"Setting an attribute");
    // Null stands for removal. A name that is not there is no error, since the list's Delete then
    // just returns -1.
    if (value.IsNull()) {
        AttributeNodes()->Delete(attrName);
        return;
    }
    DOMString uri = FixedAttrNamespace(attrName);
    // A name without a prefix is not looked up: a default namespace does not apply to attributes,
    // so the attribute stays without one.
    if (uri.empty() && IsPrefixed(attrName)) {
        uri = FindNamespaceURI(attrName);
        if (uri.empty())
            XMLDocError(Format(u"Namespace prefix \"%s\" is not declared", {ExtractPrefix(attrName)}));
    }
    SetAttributeNS(attrName, uri, value);
}

Variant TXMLNode::GetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI) {
    if (NodeType() == ntElement) {
        if (IPtr<IXMLNode> attr = AttributeNodes()->FindNode(ExtractLocalName(attrName), namespaceURI))
            return Variant(attr->DOMNode()->get_nodeValue());
    }
    if (fDocument && fDocument->Options().Contains(doAttrNull)) return Null();
    return Variant(DOMString());
}

void TXMLNode::SetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI, const Variant& value) {
    CheckElement(u"Setting an attribute");
    IPtr<IDOMElement> el = DOMElement();
    if (value.IsNull()) {
        // removeAttribute takes the full name with its prefix, removeAttributeNS the local name.
        // The DOM is changed directly, and the attribute list catches up at its next access.
        if (namespaceURI.empty())
            el->removeAttribute(attrName);
        else
            el->removeAttributeNS(namespaceURI, ExtractLocalName(attrName));
        return;
    }
    if (namespaceURI.empty())
        el->setAttribute(attrName, VarToStr(value));
    else
        el->setAttributeNS(namespaceURI, attrName, VarToStr(value));
}

bool TXMLNode::HasAttribute(const DOMString& name) {
    return NodeType() == ntElement && AttributeNodes()->FindNode(name);
}

bool TXMLNode::HasAttribute(const DOMString& name, const DOMString& namespaceURI) {
    return NodeType() == ntElement && AttributeNodes()->FindNode(ExtractLocalName(name), namespaceURI);
}

IPtr<IXMLNode> TXMLNode::AddChild(const DOMString& tagName, Integer index) {
    // A tag without a prefix takes the default namespace in scope, if there is one. A tag whose
    // prefix is not declared is refused.
    const DOMString uri = FindNamespaceURI(tagName);
    if (uri.empty() && IsPrefixed(tagName))
        XMLDocError(Format(u"Namespace prefix \"%s\" is not declared", {ExtractPrefix(tagName)}));
    return AddChild(tagName, uri, false, index);
}

IPtr<IXMLNode> TXMLNode::AddChild(const DOMString& tagName, const DOMString& namespaceURI, bool generatePrefix,
                                  Integer index) {
    const TNodeType t = NodeType();
    if (t != ntElement && t != ntDocument && t != ntDocFragment)
        XMLDocError(Format(u"Cannot add a child to \"%s\"", {NodeName()}));
    DOMString name = tagName;
    if (generatePrefix && !namespaceURI.empty() && !IsPrefixed(name)) {
        DOMString prefix;
        // A declaration xmlns:a has the local name a, and that prefix is used again. The default
        // declaration has the local name xmlns, which is no usable prefix, so a new one is made
        // below.
        if (IPtr<IXMLNode> decl = FindNamespaceDecl(namespaceURI)) prefix = decl->LocalName();
        if (prefix.empty() || prefix == u"xmlns") {
            // FindNamespaceURI takes the prefix out of a tag name, hence the added :x. If NS1 is
            // in use above this node, the loop goes on to NS2, and item becomes NS2:item.
            Integer n = 1;
            while (!FindNamespaceURI(u"NS" + IntToStr(n) + u":x").empty()) ++n;
            prefix = u"NS" + IntToStr(n);
        }
        name = prefix + u":" + name;
    }
    // The new element is in no list yet; this reference alone keeps it alive until Insert has
    // attached it.
    IPtr<IXMLNode> child = fDocument->CreateElement(name, namespaceURI);
    ChildNodes()->Insert(index, child);
    if (fDocument->Options().Contains(doNamespaceDecl) && !namespaceURI.empty() &&
        child->FindNamespaceURI(name) != namespaceURI)
        child->DeclareNamespace(ExtractPrefix(name), namespaceURI);
    return child;
}

IPtr<IXMLNode> TXMLNode::CloneNode(bool deep) {
    // The copy has no parent and is in no list, so it lives as long as the caller holds it or
    // until it is inserted somewhere.
    return IPtr<IXMLNode>(new TXMLNode(fDOMNode->cloneNode(deep), fDocument));
}

void TXMLNode::DeclareNamespace(const DOMString& prefix, const DOMString& uri) {
    CheckElement(u"Declaring a namespace");
    // An empty prefix declares the default namespace.
    DOMElement()->setAttributeNS(SXMLNSNamespaceURI, prefix.empty() ? DOMString(u"xmlns") : u"xmlns:" + prefix,
                                 uri);
}

// The search goes outwards from this node, so the nearest declaration wins: a:item looks for the
// attribute xmlns:a, item for xmlns. A declaration with an empty value ends the search as well,
// which is how XML takes back a default namespace.
DOMString TXMLNode::FindNamespaceURI(const DOMString& tagOrPrefix) {
    const DOMString prefix = ExtractPrefix(tagOrPrefix);
    if (prefix == u"xml") return SXMLNamespaceURI;
    if (prefix == u"xmlns") return SXMLNSNamespaceURI;
    const DOMString declName = prefix.empty() ? DOMString(u"xmlns") : u"xmlns:" + prefix;
    if (fNodeType != ntAttribute) {
        // up through the node objects: their lists know the parents and attributes without new
        // DOM interfaces per step
        for (IPtr<IXMLNode> node(this); node; node = node->ParentNode()) {
            if (node->NodeType() != ntElement) continue;
            IPtr<IXMLNodeList> attrs = node->AttributeNodes();
            for (Integer i = 0, n = attrs->Count(); i < n; ++i) {
                IPtr<IXMLNode> a = attrs->Nodes(i);
                if (a->NodeName() == declName) return a->DOMNode()->get_nodeValue();
            }
            // An element made with a namespace may have no declaration attribute for it, so its
            // own prefix and namespace count too.
            if (node->Prefix() == prefix) {
                const DOMString uri = node->NamespaceURI();
                if (!uri.empty()) return uri;
            }
        }
        return DOMString();
    }
    // ParentNode gives nothing for an attribute in a list, so the search starts at the element
    // that owns it and climbs through the DOM. An attribute without an element finds nothing.
    IPtr<IDOMNode> node = fDOMNode;
    if (node->get_nodeType() == ATTRIBUTE_NODE) {
        IPtr<IDOMAttr> attr = Supports<IDOMAttr>(node);
        node = attr ? IPtr<IDOMNode>(attr->get_ownerElement()) : IPtr<IDOMNode>();
    }
    for (; node; node = node->get_parentNode()) {
        if (node->get_nodeType() != ELEMENT_NODE) continue;
        if (IPtr<IDOMNamedNodeMap> attrs = node->get_attributes()) {
            const Integer n = attrs->get_length();
            for (Integer i = 0; i < n; ++i) {
                IPtr<IDOMNode> a = attrs->get_item(i);
                if (a && a->get_nodeName() == declName) return a->get_nodeValue();
            }
        }
        if (node->get_prefix() == prefix) {
            const DOMString uri = node->get_namespaceURI();
            if (!uri.empty()) return uri;
        }
    }
    return DOMString();
}

IPtr<IXMLNode> TXMLNode::FindNamespaceDecl(const DOMString& namespaceURI) {
    for (IPtr<IXMLNode> node(this); node; node = node->ParentNode()) {
        // The climb ends at the document node. Started on anything but an element, it ends at
        // once.
        if (node->NodeType() != ntElement) break;
        IPtr<IXMLNodeList> attrs = node->AttributeNodes();
        for (Integer i = 0, n = attrs->Count(); i < n; ++i) {
            IPtr<IXMLNode> a = attrs->Nodes(i);
            if (a->IsNamespaceNode() && a->DOMNode()->get_nodeValue() == namespaceURI) return a;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// TXMLNodeList

TXMLNodeList::~TXMLNodeList() {
    std::vector<TXMLNode*> items;
    // The list is emptied before the releases, so that nothing called during them meets a node
    // already released. Nodes also held from outside live on and have to forget this list.
    items.swap(fItems);
    for (TXMLNode* n : items) {
        n->fOwnerList = nullptr;
        n->fIndex = -1;
        n->TreeRelease();
    }
}

// The structure interface gives the count without a node list or an attribute map being made. A
// node that has no attribute map counts as having none.
Integer TXMLNodeList::DOMCount() {
    if (fOwner->fStructure) return fOwner->fStructure->get_itemCount(fAttributes);
    if (fAttributes) {
        IPtr<IDOMNamedNodeMap> map = fOwner->fDOMNode->get_attributes();
        return map ? map->get_length() : 0;
    }
    IPtr<IDOMNodeList> list = fOwner->fDOMNode->get_childNodes();
    return list ? list->get_length() : 0;
}

IPtr<IDOMNode> TXMLNodeList::DOMItem(Integer index) {
    if (fAttributes) {
        IPtr<IDOMNamedNodeMap> map = fOwner->fDOMNode->get_attributes();
        return map ? map->get_item(index) : IPtr<IDOMNode>();
    }
    IPtr<IDOMNodeList> list = fOwner->fDOMNode->get_childNodes();
    return list ? list->get_item(index) : IPtr<IDOMNode>();
}

// Restores the rule that the node at place i has fIndex i, starting at the first place that moved.
void TXMLNodeList::Renumber(size_t from) {
    for (size_t i = from; i < fItems.size(); ++i) fItems[i]->fIndex = static_cast<Integer>(i);
}

// pos runs from 0 to the size of the list. The node must have left its former list, as fOwnerList
// is overwritten here. The tree reference taken at the end is the one Detach gives back.
void TXMLNodeList::Attach(TXMLNode* node, Integer pos) {
    fItems.insert(fItems.begin() + pos, node);
    node->fOwnerList = this;
    Renumber(static_cast<size_t>(pos));
    node->TreeAddRef();
}

bool TXMLNodeList::Places(const TXMLNode* node) const {
    // An fIndex of -1 becomes the largest size_t and fails the range test below.
    const auto at = static_cast<size_t>(node->fIndex);
    return node->fOwnerList == this && at < fItems.size() && fItems[at] == node;
}

void TXMLNodeList::Detach(TXMLNode* node) {
    if (node->fOwnerList != this) return;
    auto at = static_cast<size_t>(node->fIndex);
    // If fIndex is out of date, the node is searched for, so that no other node is erased in its
    // place.
    if (!Places(node)) {
        auto it = std::find(fItems.begin(), fItems.end(), node);
        if (it == fItems.end()) return;
        at = static_cast<size_t>(it - fItems.begin());
    }
    fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(at));
    node->fOwnerList = nullptr;
    node->fIndex = -1;
    Renumber(at);
    // This comes last, since it may free the node; a caller that goes on using the node must hold
    // a reference of its own.
    node->TreeRelease();
}

// False can also mean that the vendor gives no structure or no key, so callers test fStructure
// before they read it as a difference.
bool TXMLNodeList::Holds(Integer index, TXMLNode* node) {
    if (!fOwner->fStructure) return false;
    const void* key = node->LiveKey();
    return key && fOwner->fStructure->get_itemKey(fAttributes, index) == key;
}

// Compares every place with the DOM, at a cost that grows with the list; the searches by name need
// this because they look at all items. Where there are no keys, nothing can be proved equal, and a
// list with items is rebuilt each time.
void TXMLNodeList::Sync() {
    if (!fLoaded) {
        Rebuild(nullptr);
        return;
    }
    const Integer n = DOMCount();
    bool same = n == static_cast<Integer>(fItems.size());
    for (Integer i = 0; same && i < n; ++i) {
        TXMLNode* item = fItems[static_cast<size_t>(i)];
        if (fOwner->fStructure) {
            same = Holds(i, item);
        } else {
            const void* key = TXMLDocument::KeyOf(DOMItem(i));
            same = key && key == item->LiveKey();
        }
    }
    if (!same) Rebuild(nullptr);
}

// The cheap check. One node exchanged for another leaves the count equal and goes unnoticed here,
// so a caller that uses an item has to check that item with SyncItem.
void TXMLNodeList::SyncCount() {
    if (!fLoaded || !fOwner->fStructure) {
        Sync();
        return;
    }
    if (DOMCount() != static_cast<Integer>(fItems.size())) Rebuild(nullptr);
}

bool TXMLNodeList::SyncItem(Integer index) {
    SyncCount();
    if (index < 0 || index >= static_cast<Integer>(fItems.size())) return false;
    if (fOwner->fStructure && !Holds(index, fItems[static_cast<size_t>(index)])) {
        Rebuild(nullptr);
        // The rebuilt list may be shorter, so the range is tested again.
        if (index >= static_cast<Integer>(fItems.size())) return false;
    }
    return true;
}

// True means the answer is certain, with sibling left null when there is none; false means the
// cached list cannot tell. delta must be 1 or -1, because the DOM is asked for the direct
// neighbour.
bool TXMLNodeList::CheckedSibling(TXMLNode* node, Integer delta, TXMLNode*& sibling) {
    sibling = nullptr;
    if (!fLoaded || fAttributes || !node->fStructure || !Places(node) || !node->LiveKey()) return false;
    const auto at = static_cast<size_t>(node->fIndex);
    const void* parentKey = node->fStructure->get_parentKey();
    if (!parentKey || parentKey != fOwner->LiveKey()) return false;
    const void* key = delta > 0 ? node->fStructure->get_nextSiblingKey() : node->fStructure->get_previousSiblingKey();
    const Integer j = static_cast<Integer>(at) + delta;
    // Beyond the end of the list the DOM must have no neighbour either. For the node at 2 of 3 and
    // delta 1, j is 3; a key from the DOM then shows that the list is out of date.
    if (j < 0 || j >= static_cast<Integer>(fItems.size())) return !key;
    TXMLNode* candidate = fItems[static_cast<size_t>(j)];
    if (!key || candidate->LiveKey() != key) return false;
    sibling = candidate;
    return true;
}

// Makes fItems match the DOM while keeping the node objects that callers may hold. First an object
// is chosen for each DOM item, then these are put in order with one tree reference each, and last
// the objects left over are released, so that nothing still needed is freed on the way. candidate
// is a node just given to the DOM that the list may not hold yet.
void TXMLNodeList::Rebuild(TXMLNode* candidate) {
    // Keep the node object of every node that is still there (a key whose node went may be taken by
    // a new node: only living keys count).
    std::unordered_map<const void*, TXMLNode*> byKey;
    for (TXMLNode* n : fItems)
        if (n->fKey && n->LiveKey() == n->fKey) byKey.emplace(n->fKey, n);
    if (candidate && candidate->fKey && candidate->LiveKey() == candidate->fKey) byKey.emplace(candidate->fKey, candidate);
    std::vector<TXMLNode*> old;
    old.swap(fItems);
    const Integer count = DOMCount();
    std::vector<TXMLNode*> kept;
    for (Integer i = 0; i < count; ++i) {
        IPtr<IDOMNode> dom = DOMItem(i);
        if (!dom) continue;
        const void* key = TXMLDocument::KeyOf(dom);
        TXMLNode* node = nullptr;
        if (key) {
            auto it = byKey.find(key);
            if (it != byKey.end()) {
                node = it->second;
                // An object is handed out once, so it cannot end up at two places of the list.
                byKey.erase(it);
            } else if (TXMLDocument* doc = fOwner->fDocument) {
                // a node of this document that stood elsewhere: the same object moves here
                TXMLNode* known = doc->fNodesByKey.Find(key);
                // The index may still know an object whose DOM node has gone and whose key was
                // taken by a new node; the fresh key tells them apart.
                if (known && known != fOwner && known->LiveKey() == key) node = known;
            }
        } else if (i < static_cast<Integer>(old.size()) && old[static_cast<size_t>(i)]->NodeName() == dom->get_nodeName()) {
            node = old[static_cast<size_t>(i)]; // without keys: the same place and name count as the same node
        }
        // A new object starts without a tree reference; the loop over kept adds it.
        if (!node) node = new TXMLNode(dom, fOwner->fDocument);
        if (node->fOwnerList && node->fOwnerList != this) {
            // held by this list before the other one lets go, so that it is not freed in between
            node->TreeAddRef();
            node->fOwnerList->Detach(node);
            // Marks the reference just taken as this list's own, so that the loop over kept does
            // not add a second one.
            node->fOwnerList = this;
        }
        kept.push_back(node);
    }
    for (TXMLNode* n : kept) {
        const bool wasHere = n->fOwnerList == this;
        fItems.push_back(n);
        if (!wasHere) {
            n->fOwnerList = this;
            n->TreeAddRef();
        }
    }
    Renumber(0);
    for (TXMLNode* n : old) {
        // A node that was kept carries on the reference it had before. The test needs the numbers
        // that Renumber has just given.
        if (Places(n)) continue;
        n->fOwnerList = nullptr;
        n->fIndex = -1;
        n->TreeRelease();
    }
    fLoaded = true;
}

// Refuses a null node, another implementation of IXMLNode and a node of another document. Callers
// use it before they change the DOM, so a wrong argument changes nothing.
TXMLNode* TXMLNodeList::NodeOf(const IPtr<IXMLNode>& node) {
    if (!node) XMLDocError(u"Node not specified");
    auto* n = dynamic_cast<TXMLNode*>(node.get());
    if (!n || n->fDocument != fOwner->fDocument) XMLDocError(u"The node belongs to another document");
    return n;
}

Integer TXMLNodeList::Count() {
    SyncCount();
    return static_cast<Integer>(fItems.size());
}

IPtr<IXMLNode> TXMLNodeList::Nodes(Integer index) {
    if (!SyncItem(index)) ListIndexError(index);
    return IPtr<IXMLNode>(fItems[static_cast<size_t>(index)]);
}

IPtr<IXMLNode> TXMLNodeList::Nodes(const DOMString& name) {
    if (IPtr<IXMLNode> found = FindNode(name)) return found;
    // Reading by name can therefore change the document: under doNodeAutoCreate a missing child
    // element is created. An attribute list raises the error instead.
    if (!fAttributes && fOwner->fDocument && fOwner->fDocument->Options().Contains(doNodeAutoCreate))
        return fOwner->AddChild(name);
    XMLDocError(Format(u"Node \"%s\" not found", {name}));
}

IPtr<IXMLNode> TXMLNodeList::First() {
    // SyncItem is false for an empty list, so First and Last give no node where Nodes would raise
    // an error.
    return SyncItem(0) ? IPtr<IXMLNode>(fItems.front()) : IPtr<IXMLNode>();
}

IPtr<IXMLNode> TXMLNodeList::Last() {
    // The size has to be current before the last index is computed from it. In an empty list that
    // index is -1, which SyncItem refuses.
    SyncCount();
    return SyncItem(static_cast<Integer>(fItems.size()) - 1) ? IPtr<IXMLNode>(fItems.back()) : IPtr<IXMLNode>();
}

IPtr<IXMLNode> TXMLNodeList::FindNode(const DOMString& nodeName) {
    // IndexOf has just compared the whole list with the DOM, so the index can be used without
    // another check.
    const Integer i = IndexOf(nodeName);
    return i < 0 ? IPtr<IXMLNode>() : IPtr<IXMLNode>(fItems[static_cast<size_t>(i)]);
}

IPtr<IXMLNode> TXMLNodeList::FindNode(const DOMString& localName, const DOMString& namespaceURI) {
    Sync();
    for (TXMLNode* n : fItems)
        if (n->LocalName() == localName && n->NamespaceURI() == namespaceURI) return IPtr<IXMLNode>(n);
    return {};
}

IPtr<IXMLNode> TXMLNodeList::FindSibling(const IPtr<IXMLNode>& node, Integer delta) {
    const Integer i = IndexOf(node);
    if (i < 0) return {};
    const Integer j = i + delta;
    if (j < 0 || j >= static_cast<Integer>(fItems.size())) return {};
    // IndexOf may have checked the node alone, so its neighbour needs a check of its own.
    if (!SyncItem(j)) return {};
    return IPtr<IXMLNode>(fItems[static_cast<size_t>(j)]);
}

Integer TXMLNodeList::IndexOf(const IPtr<IXMLNode>& node) {
    auto* n = dynamic_cast<TXMLNode*>(node.get());
    SyncCount();
    // With the structure interface the usual case costs the count and one key; the whole list is
    // compared only when this fails.
    if (n && Places(n) && (!fOwner->fStructure || Holds(n->fIndex, n))) return n->fIndex;
    Sync();
    return n && Places(n) ? n->fIndex : -1;
}

Integer TXMLNodeList::IndexOf(const DOMString& name) {
    Sync();
    // The full name is tried on the whole list before a local name counts. In a list of a:item and
    // item, the name item gives 1; with a:item alone it gives 0.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->NodeName() == name) return static_cast<Integer>(i);
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->LocalName() == name) return static_cast<Integer>(i);
    return -1;
}

Integer TXMLNodeList::Add(const IPtr<IXMLNode>& node) {
    Insert(-1, node);
    // Asked for afterwards, because the DOM decides where an attribute stands.
    return IndexOf(node);
}

void TXMLNodeList::Insert(Integer index, const IPtr<IXMLNode>& node) {
    TXMLNode* n = NodeOf(node);
    if (fAttributes) {
        IPtr<IDOMAttr> attr = Supports<IDOMAttr>(n->fDOMNode);
        if (!attr) XMLDocError(Format(u"\"%s\" is not an attribute", {n->NodeName()}));
        IPtr<IDOMElement> el = fOwner->DOMElement();
        if (attr->get_namespaceURI().empty())
            el->setAttributeNode(attr);
        else
            el->setAttributeNodeNS(attr);
        // Setting the attribute may have replaced one of the same name, so the list is read anew.
        // Passing n keeps its object from being made a second time. The index plays no part for
        // attributes.
        Rebuild(n);
        return;
    }
    SyncCount();
    // A negative index or one past the end appends.
    const bool append = index < 0 || index >= static_cast<Integer>(fItems.size());
    TXMLNode* ref = append || !SyncItem(index) ? nullptr : fItems[static_cast<size_t>(index)];
    if (ref == n) return;
    // The DOM is changed first: if it refuses with an exception, the list is still as it was.
    if (ref)
        fOwner->fDOMNode->insertBefore(n->fDOMNode, ref->fDOMNode);
    else
        fOwner->fDOMNode->appendChild(n->fDOMNode);
    IPtr<IXMLNode> keep(n);
    if (n->fOwnerList) n->fOwnerList->Detach(n);
    // Read after n has left its list, which may be this one. Moving A before C in A, B, C first
    // leaves B, C with C at 1, and A goes in there, giving B, A, C.
    const Integer pos = ref && ref->fOwnerList == this ? ref->fIndex : static_cast<Integer>(fItems.size());
    // For a document fragment the DOM takes in the children and not the fragment. Even with a
    // single child, where the counts agree, the key then differs and the check below rebuilds the
    // list.
    Attach(n, pos);
    // a vendor may have added nodes of its own; the list must match the DOM again
    if (DOMCount() != static_cast<Integer>(fItems.size()) || (fOwner->fStructure && !Holds(pos, n))) Rebuild(nullptr);
}

Integer TXMLNodeList::Delete(Integer index) {
    if (!SyncItem(index)) ListIndexError(index);
    TXMLNode* n = fItems[static_cast<size_t>(index)];
    // Holds the object until the end, even if the list's tree reference was the last one.
    IPtr<IXMLNode> keep(n);
    if (fAttributes) {
        IPtr<IDOMAttr> attr = Supports<IDOMAttr>(n->fDOMNode);
        fOwner->DOMElement()->removeAttributeNode(attr);
    } else {
        fOwner->fDOMNode->removeChild(n->fDOMNode);
    }
    Detach(n);
    return index;
}

Integer TXMLNodeList::Delete(const DOMString& name) {
    // A name that is not found gives -1 and changes nothing; Remove treats a node that is not in
    // the list in the same way.
    const Integer i = IndexOf(name);
    if (i >= 0) Delete(i);
    return i;
}

Integer TXMLNodeList::Remove(const IPtr<IXMLNode>& node) {
    const Integer i = IndexOf(node);
    if (i >= 0) Delete(i);
    return i;
}

IPtr<IXMLNode> TXMLNodeList::ReplaceNode(const IPtr<IXMLNode>& oldNode, const IPtr<IXMLNode>& newNode) {
    TXMLNode* o = NodeOf(oldNode);
    TXMLNode* n = NodeOf(newNode);
    const Integer i = IndexOf(oldNode);
    if (i < 0) XMLDocError(u"The node to replace is not in the list");
    if (o == n) return oldNode;
    if (fAttributes) {
        IPtr<IDOMElement> el = fOwner->DOMElement();
        // The old attribute is removed explicitly, since the new one may have another name and
        // would then replace nothing.
        el->removeAttributeNode(Supports<IDOMAttr>(o->fDOMNode));
        Detach(o);
        Insert(-1, newNode);
        return oldNode;
    }
    fOwner->fDOMNode->replaceChild(n->fDOMNode, o->fDOMNode);
    IPtr<IXMLNode> keep(n);
    if (n->fOwnerList) n->fOwnerList->Detach(n);
    // Read after n has been detached: when A replaces C in A, B, C, taking A out moves C from 2 to
    // 1, and that is where A goes in.
    const Integer pos = o->fIndex;
    Detach(o);
    Attach(n, pos);
    if (DOMCount() != static_cast<Integer>(fItems.size())) Rebuild(nullptr);
    return oldNode;
}

// From the last: each node taken from the front moved every node behind it.
void TXMLNodeList::Clear() {
    for (Integer n = Count(); n > 0; n = Count()) Delete(n - 1);
}

// ---------------------------------------------------------------------------------------------------------
// TXMLDocument

TXMLDocument::TXMLDocument(TComponent* owner) : TComponent(owner), fXMLStrings(std::make_unique<TStringList>()) {}

TXMLDocument::~TXMLDocument() {
    // no node object can be looked up any more: spare the tree's objects their index removals
    fNodesByKey = TXMLNodeIndex();
    ReleaseNodes();
    fDOMDocument = nullptr;
    fDOMImplementation = nullptr;
}

HRESULT TXMLDocument::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (GetInterface(iid, obj)) {
        // By COM's rule a successful QueryInterface gives the caller a reference to release;
        // GetInterface itself counts nothing.
        _AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

bool TXMLDocument::GetInterface(const TGUID& iid, void** obj) {
    if (iid == IInterface::IID || iid == IXMLDocument::IID) {
        *obj = static_cast<IXMLDocument*>(this);
        return true;
    }
    return false;
}

Integer TXMLDocument::_AddRef() {
    return ++fRefCount;
}

Integer TXMLDocument::_Release() {
    const Integer r = --fRefCount;
    // A document with an owner component is freed by that owner, so a count of zero does not
    // delete it.
    if (r == 0 && !Owner()) delete this;
    return r;
}

const void* TXMLDocument::KeyOf(const IPtr<IDOMNode>& node) {
    if (!node) return nullptr;
    IPtr<IDOMNodeIdentity> id = Supports<IDOMNodeIdentity>(node);
    // Null means that the identity is unknown, so it must be ruled out before two keys are
    // compared: two nulls do not make the same node.
    return id ? id->get_nodeKey() : nullptr;
}

void TXMLDocument::CheckActive() {
    if (!Active()) XMLDocError(u"No active document");
}

void TXMLDocument::ReleaseNodes() {
    // The field is cleared before the release, so that nothing can reach the old object through it
    // while the tree is taken down. Objects held from outside stay alive.
    if (TXMLNode* root = std::exchange(fDocumentNode, nullptr)) root->TreeRelease();
}

void TXMLDocument::CreateDOMDocument() {
    if (!fDOMVendor) fDOMVendor = GetDOMVendor(DefaultDOMVendor);
    fDOMImplementation = fDOMVendor->DOMImplementation();
    if (!fDOMImplementation) XMLDocError(u"The DOM vendor gave no DOM implementation");
    // Empty names and no document type give a document without a root element.
    fDOMDocument = fDOMImplementation->createDocument(DOMString(), DOMString(), nullptr);
    if (!fDOMDocument) XMLDocError(u"The DOM vendor gave no document");
}

void TXMLDocument::SetActive(bool value) {
    if (value == Active()) return;
    if (!value) {
        ReleaseNodes();
        fDOMDocument = nullptr;
        fDOMImplementation = nullptr;
        return;
    }
    CreateDOMDocument();
    try {
        // XML text goes before a file name if both are set; with neither, the document opens
        // empty.
        const DOMString text = fXMLStrings->Text();
        if (!text.empty())
            LoadFromXML(text);
        else if (!fFileName.empty())
            LoadFromFile(fFileName);
    } catch (...) {
        // A failed load must not leave the document half open, so it is inactive again before the
        // exception goes on.
        ReleaseNodes();
        fDOMDocument = nullptr;
        fDOMImplementation = nullptr;
        throw;
    }
}

void TXMLDocument::SetDOMDocument(const IPtr<IDOMDocument>& value) {
    ReleaseNodes();
    fDOMDocument = value;
    if (!value) fDOMImplementation = nullptr;
}

void TXMLDocument::SetDOMVendor(TDOMVendor* value) {
    // The open DOM document was made by the present vendor, so another one can be set only after
    // closing.
    if (Active() && value != fDOMVendor) XMLDocError(u"Cannot change the DOM vendor of an active document");
    fDOMVendor = value;
}

Integer TXMLDocument::AsyncLoadState() {
    return Active() ? Persist()->asyncLoadState() : 0;
}

IPtr<IXMLNode> TXMLDocument::Node() {
    CheckActive();
    if (!fDocumentNode) {
        fDocumentNode = new TXMLNode(IPtr<IDOMNode>(fDOMDocument), this);
        // The document holds its node by a tree reference. An outside reference would count on the
        // document itself and keep it alive for ever.
        fDocumentNode->TreeAddRef();
    }
    return IPtr<IXMLNode>(fDocumentNode);
}

IPtr<IXMLNodeList> TXMLDocument::ChildNodes() {
    return Node()->ChildNodes();
}

IPtr<IXMLNode> TXMLDocument::DocumentElement() {
    IPtr<IXMLNodeList> children = ChildNodes();
    // Comments, processing instructions or a document type may stand before the root, so the first
    // element is searched for.
    for (Integer i = 0, n = children->Count(); i < n; ++i) {
        IPtr<IXMLNode> c = children->Nodes(i);
        if (c->NodeType() == ntElement) return c;
    }
    return {};
}

void TXMLDocument::SetDocumentElement(const IPtr<IXMLNode>& value) {
    IPtr<IXMLNode> old = DocumentElement();
    IPtr<IXMLNodeList> children = ChildNodes();
    // Replacing keeps the root's place among the nodes around it. A null value removes the root.
    if (old && value)
        children->ReplaceNode(old, value);
    else if (value)
        children->Add(value);
    else if (old)
        children->Remove(old);
}

// Gives a DOM node the object it already has, provided that object's key is still alive, so that
// callers get the same object for the same node. Without keys each call makes a new object, and
// comparing pointers then proves nothing.
IPtr<IXMLNode> TXMLDocument::NodeFor(const IPtr<IDOMNode>& domNode) {
    if (const void* key = KeyOf(domNode)) {
        TXMLNode* known = fNodesByKey.Find(key);
        if (known && known->LiveKey() == key) return IPtr<IXMLNode>(known);
    }
    return IPtr<IXMLNode>(new TXMLNode(domNode, this));
}

IPtr<IDOMPersist> TXMLDocument::Persist() {
    CheckActive();
    IPtr<IDOMPersist> p = Supports<IDOMPersist>(fDOMDocument);
    if (!p) XMLDocError(u"The DOM vendor cannot load or save documents");
    return p;
}

IPtr<IDOMXMLProlog> TXMLDocument::Prolog() {
    CheckActive();
    IPtr<IDOMXMLProlog> p = Supports<IDOMXMLProlog>(fDOMDocument);
    if (!p) XMLDocError(u"The DOM vendor does not offer the XML declaration");
    return p;
}

DOMString TXMLDocument::Encoding() {
    return Prolog()->get_Encoding();
}

void TXMLDocument::SetEncoding(const DOMString& value) {
    Prolog()->set_Encoding(value);
}

DOMString TXMLDocument::StandAlone() {
    return Prolog()->get_Standalone();
}

void TXMLDocument::SetStandAlone(const DOMString& value) {
    Prolog()->set_Standalone(value);
}

DOMString TXMLDocument::Version() {
    return Prolog()->get_Version();
}

void TXMLDocument::SetVersion(const DOMString& value) {
    Prolog()->set_Version(value);
}

TStrings* TXMLDocument::XML() {
    // While active, each call writes the DOM's text over the strings, so edits left in them are
    // lost. The document keeps owning the list it returns.
    if (Active()) fXMLStrings->SetText(Persist()->get_xml());
    return fXMLStrings.get();
}

void TXMLDocument::SetXML(TStrings* value) {
    if (value)
        fXMLStrings->Assign(value);
    else
        fXMLStrings->Clear();
    // In an inactive document the text just waits until SetActive loads it.
    if (Active()) LoadFromXML(fXMLStrings->Text());
}

IPtr<IXMLNode> TXMLDocument::AddChild(const DOMString& tagName) {
    return Node()->AddChild(tagName);
}

IPtr<IXMLNode> TXMLDocument::AddChild(const DOMString& tagName, const DOMString& namespaceURI) {
    return Node()->AddChild(tagName, namespaceURI);
}

IPtr<IXMLNode> TXMLDocument::CreateElement(const DOMString& tagOrData, const DOMString& namespaceURI) {
    CheckActive();
    IPtr<IDOMElement> el = namespaceURI.empty() ? fDOMDocument->createElement(tagOrData)
                                                : fDOMDocument->createElementNS(namespaceURI, tagOrData);
    return IPtr<IXMLNode>(new TXMLNode(IPtr<IDOMNode>(el), this));
}

// The meaning of addlData depends on the kind: the namespace of an element, the value of an
// attribute, the data of a processing instruction; the other kinds ignore it. The new node is in
// no list, so the returned reference alone keeps it alive.
IPtr<IXMLNode> TXMLDocument::CreateNode(const DOMString& nameOrData, TNodeType nodeType, const DOMString& addlData) {
    CheckActive();
    IPtr<IDOMNode> dom;
    switch (nodeType) {
    case ntElement:
        return CreateElement(nameOrData, addlData);
    case ntAttribute: {
        const DOMString uri = FixedAttrNamespace(nameOrData);
        IPtr<IDOMAttr> attr = uri.empty() ? fDOMDocument->createAttribute(nameOrData)
                                          : fDOMDocument->createAttributeNS(uri, nameOrData);
        attr->set_nodeValue(addlData);
        dom = attr;
        break;
    }
    case ntText:
        dom = fDOMDocument->createTextNode(nameOrData);
        break;
    case ntCData:
        dom = fDOMDocument->createCDATASection(nameOrData);
        break;
    case ntEntityRef:
        dom = fDOMDocument->createEntityReference(nameOrData);
        break;
    case ntProcessingInstr:
        dom = fDOMDocument->createProcessingInstruction(nameOrData, addlData);
        break;
    case ntComment:
        dom = fDOMDocument->createComment(nameOrData);
        break;
    case ntDocFragment:
        dom = fDOMDocument->createDocumentFragment();
        break;
    default:
        XMLDocError(u"Invalid node type");
    }
    return IPtr<IXMLNode>(new TXMLNode(dom, this));
}

bool TXMLDocument::IsEmptyDoc() {
    return !Active() || !fDOMDocument->hasChildNodes();
}

// Runs before each load, because the options are set on the DOM document, which may have just been
// made. A vendor without this interface loads with its own settings.
void TXMLDocument::ApplyParseOptions() {
    IPtr<IDOMParseOptions> po = Supports<IDOMParseOptions>(fDOMDocument);
    if (!po) return;
    po->set_async(fParseOptions.Contains(poAsyncLoad));
    po->set_preserveWhiteSpace(fParseOptions.Contains(poPreserveWhiteSpace));
    po->set_resolveExternals(fParseOptions.Contains(poResolveExternals));
    po->set_validate(fParseOptions.Contains(poValidateOnParse));
}

// The common path of all loads: load makes the one vendor call and returns whether it worked. A
// failure is raised as EDOMParseError with the details the vendor offers. The document stays open
// then, unless SetActive started the load and closes it.
template <class F> void TXMLDocument::RunLoad(F load) {
    if (!Active()) CreateDOMDocument();
    ApplyParseOptions();
    IPtr<IDOMPersist> persist = Persist();
    // The objects of the old content go before the vendor replaces it, and the second call drops
    // any that were made while load ran.
    ReleaseNodes();
    const bool ok = load(persist);
    ReleaseNodes();
    if (ok) return;
    EDOMParseError e;
    if (IPtr<IDOMParseError> pe = Supports<IDOMParseError>(fDOMDocument)) {
        e.ErrorCode = pe->get_errorCode();
        e.URL = pe->get_url();
        e.Reason = pe->get_reason();
        e.SrcText = pe->get_srcText();
        e.Line = pe->get_line();
        e.LinePos = pe->get_linepos();
        e.FilePos = pe->get_filepos();
    }
    String msg = e.Reason.empty() ? String(u"The XML document could not be loaded") : e.Reason;
    msg += sLineBreak + Format(u"Line: %d", {e.Line});
    // At most 40 characters of the source text go into the message; Copy counts from 1.
    if (!e.SrcText.empty()) msg += sLineBreak + Copy(e.SrcText, 1, 40);
    e.SetMessage(msg);
    throw e;
}

void TXMLDocument::LoadFromStream(TStream* stream, TXMLEncodingType) {
    if (!stream) XMLDocError(u"Stream not specified");
    RunLoad([&](const IPtr<IDOMPersist>& p) { return p->loadFromStream(stream); });
}

void TXMLDocument::LoadFromFile(const DOMString& fileName) {
    // Opened before fFileName is set: a file that cannot be opened leaves the old name in place,
    // while one that cannot be parsed leaves the new name.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    fFileName = fileName;
    LoadFromStream(&stream);
}

void TXMLDocument::LoadFromXML(const DOMString& xml) {
    RunLoad([&](const IPtr<IDOMPersist>& p) { return p->loadxml(xml); });
}

void TXMLDocument::Refresh() {
    // Here the file goes before the XML text, the reverse of SetActive. With neither, nothing
    // happens.
    if (!fFileName.empty())
        LoadFromFile(fFileName);
    else if (!fXMLStrings->Text().empty())
        LoadFromXML(fXMLStrings->Text());
}

void TXMLDocument::Resync() {
    // The next access makes the node objects again from the DOM as it is then.
    ReleaseNodes();
}

void TXMLDocument::SaveToFile(const DOMString& fileName) {
    // Tested before the stream is made, because fmCreate empties an existing file and an inactive
    // document has nothing to put into it.
    CheckActive();
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TXMLDocument::SaveToStream(TStream* stream) {
    if (!stream) XMLDocError(u"Stream not specified");
    Persist()->saveToStream(stream);
}

void TXMLDocument::SaveToXML(DOMString& xml) {
    xml = Persist()->get_xml();
}

// ---------------------------------------------------------------------------------------------------------

IPtr<IXMLDocument> NewXMLDocument(const DOMString& version) {
    // The document has no owner component, so its references decide how long it lives. If a later
    // step raises an exception, doc frees it on the way out.
    IPtr<IXMLDocument> doc(static_cast<IXMLDocument*>(new TXMLDocument()));
    doc->SetActive(true);
    // An empty version is not passed on, so a vendor that does not offer the XML declaration can
    // still be used.
    if (!version.empty()) doc->SetVersion(version);
    return doc;
}

IPtr<IXMLDocument> LoadXMLDocument(const DOMString& fileName) {
    IPtr<IXMLDocument> doc(static_cast<IXMLDocument*>(new TXMLDocument()));
    // SetActive is not needed first, since RunLoad opens an inactive document.
    doc->LoadFromFile(fileName);
    return doc;
}

IPtr<IXMLDocument> LoadXMLData(const DOMString& xmlData) {
    IPtr<IXMLDocument> doc(static_cast<IXMLDocument*>(new TXMLDocument()));
    doc->LoadFromXML(xmlData);
    return doc;
}

namespace {

DOMString EscapeText(const DOMString& s, bool attr) {
    DOMString r;
    r.reserve(s.size());
    // Each character is looked at once, so the ampersand of an entity just written is not escaped
    // again.
    for (Char c : s) {
        switch (c) {
        case u'&': r += u"&amp;"; break;
        case u'<': r += u"&lt;"; break;
        case u'>': r += u"&gt;"; break;
        // A quote has to be escaped only where it could end an attribute value; in text it falls
        // through and is kept.
        case u'"':
            if (attr) {
                r += u"&quot;";
                break;
            }
            [[fallthrough]];
        default: r += c;
        }
    }
    return r;
}

// Adds the node's lines to lines and calls itself for children with indent lengthened by step, so
// the recursion goes as deep as the document.
void WriteFormatted(const IPtr<IXMLNode>& node, const DOMString& indent, const DOMString& step,
                    std::vector<DOMString>& lines) {
    switch (node->NodeType()) {
    case ntElement: {
        DOMString head = indent + u"<" + node->NodeName();
        IPtr<IXMLNodeList> attrs = node->AttributeNodes();
        for (Integer i = 0, n = attrs->Count(); i < n; ++i) {
            IPtr<IXMLNode> a = attrs->Nodes(i);
            KB_RESTRICT_FALSE_ALARM_BEGIN
            head += u" " + a->NodeName() + u"=\"" + EscapeText(a->DOMNode()->get_nodeValue(), true) + u"\"";
            KB_RESTRICT_FALSE_ALARM_END
        }
        IPtr<IXMLNodeList> children = node->ChildNodes();
        const Integer count = children->Count();
        // An element without children becomes a self-closed tag. One with a single text node stays
        // on one line with its text untrimmed, because line breaks put around it would become part
        // of the text. In all other cases each child starts on a line of its own.
        if (count == 0) {
            lines.push_back(head + u"/>");
        } else if (count == 1 && children->Nodes(0)->NodeType() == ntText) {
            lines.push_back(head + u">" + EscapeText(children->Nodes(0)->DOMNode()->get_nodeValue(), false) + u"</" +
                            node->NodeName() + u">");
        } else {
            lines.push_back(head + u">");
            for (Integer i = 0; i < count; ++i) WriteFormatted(children->Nodes(i), indent + step, step, lines);
            lines.push_back(indent + u"</" + node->NodeName() + u">");
        }
        break;
    }
    case ntText: {
        // Text beside other nodes is trimmed, and text of blanks alone vanishes; the line breaks
        // and indents of an earlier formatting therefore do not pile up.
        const DOMString text = Trim(node->DOMNode()->get_nodeValue());
        if (!text.empty()) lines.push_back(indent + EscapeText(text, false));
        break;
    }
    case ntCData:
        // Written without EscapeText, as entities are not recognized inside CDATA sections; the
        // same goes for comments.
        lines.push_back(indent + u"<![CDATA[" + node->DOMNode()->get_nodeValue() + u"]]>");
        break;
    case ntComment:
        lines.push_back(indent + u"<!--" + node->DOMNode()->get_nodeValue() + u"-->");
        break;
    case ntProcessingInstr: {
        const DOMString data = node->DOMNode()->get_nodeValue();
        lines.push_back(indent + u"<?" + node->NodeName() + (data.empty() ? DOMString() : u" " + data) + u"?>");
        break;
    }
    case ntEntityRef:
        lines.push_back(indent + u"&" + node->NodeName() + u";");
        break;
    default:
        break;
    }
}

} // namespace

DOMString FormatXMLData(const DOMString& xmlData) {
    // Text that cannot be parsed raises EDOMParseError here, before anything is formatted.
    IPtr<IXMLDocument> doc = LoadXMLData(xmlData);
    std::vector<DOMString> lines;
    IPtr<IXMLNodeList> children = doc->ChildNodes();
    for (Integer i = 0, n = children->Count(); i < n; ++i)
        WriteFormatted(children->Nodes(i), DOMString(), doc->NodeIndentStr(), lines);
    DOMString result;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between the lines, so the result does not end with one.
        if (i) result += sLineBreak;
        result += lines[i];
    }
    return result;
}
