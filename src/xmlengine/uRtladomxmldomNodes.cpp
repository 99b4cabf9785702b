// Node wrappers, node lists and named node maps of the DOM vendor adapter.

#include "platform/rtl/StrUtils.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtlZideXPathResults.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

[[noreturn]] void RaiseDOM(const String& msg) {
    throw DOMException(msg);
}

TOx4DocLinkPtr LinkOf(Tox4DOMDocument* doc) {
    return doc ? doc->WrapperDocumentLink() : TOx4DocLinkPtr();
}

template <class I> IPtr<I> AsNode(const IPtr<IDOMNode>& n) {
    return Supports<I>(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared routines

IPtr<IDOMNode> WrapNativeNode(TDomNode* node, Tox4DOMDocument* wrapperDocument, bool own) {
    if (!node) return {};
    Tox4DOMNode* w = nullptr;
    switch (node->NodeType()) {
    case ntElement_Node: w = new Tox4DOMElement(node, wrapperDocument); break;
    case ntAttribute_Node: w = new Tox4DOMAttr(node, wrapperDocument); break;
    case ntText_Node: w = new Tox4DOMText(node, wrapperDocument); break;
    case ntCDATA_Section_Node: w = new Tox4DOMCDATASection(node, wrapperDocument); break;
    case ntEntity_Reference_Node: w = new Tox4DOMEntityReference(node, wrapperDocument); break;
    case ntProcessing_Instruction_Node: w = new Tox4DOMProcessingInstruction(node, wrapperDocument); break;
    case ntComment_Node: w = new Tox4DOMComment(node, wrapperDocument); break;
    case ntDocument_Node: {
        auto* doc = dynamic_cast<TDomDocumentXPath*>(node);
        if (!doc) throw ENot_Supported_Err(u"Not supported error.");
        w = new Tox4DOMDocument(wrapperDocument ? wrapperDocument->WrapperDOMImpl() : nullptr, doc, false);
        break;
    }
    case ntDocument_Fragment_Node: w = new Tox4DOMDocumentFragment(node, wrapperDocument); break;
    case ntDocument_Type_Decl_Node: w = new Tox4DOMDocumentType(node, wrapperDocument); break;
    case ntXPath_Namespace_Node: w = new Tox4DOMXPathNamespace(node, wrapperDocument); break;
    default: w = new Tox4DOMNode(node, wrapperDocument); break;
    }
    w->SetOwnAndLaterFreeNativeNode(own);
    return IPtr<IDOMNode>(static_cast<IDOMNode*>(w));
}

TDomNode* NativeNodeOf(const IPtr<IDOMNode>& node) {
    if (!node) RaiseDOM(u"NativeNode cannot be null");
    IPtr<Iox4DOMNodeRef> ref = Supports<Iox4DOMNodeRef>(node);
    if (!ref) throw EInvalidCast(u"Interface not supported: the node does not belong to DOM vendor \"QxZIDE XML v4\"");
    return ref->GetNativeNode();
}

IPtr<IDOMNodeList> WrapNativeNodeList(TDomNodeList* list, Tox4DOMNode* ownerWrapper) {
    return IPtr<IDOMNodeList>(new Tox4DOMNodeList(list, ownerWrapper));
}

IPtr<IDOMNodeList> WrapXPathResult(TXPathExpression* xpath, Tox4DOMNode* ownerWrapper) {
    return IPtr<IDOMNodeList>(new Tox4DOMNodeList(xpath, ownerWrapper));
}

IPtr<IDOMNamedNodeMap> WrapNativeNamedNodeMap(TDomNamedNodeMap* map, Tox4DOMNode* ownerWrapper) {
    return IPtr<IDOMNamedNodeMap>(new Tox4DOMNamedNodeMap(map, ownerWrapper));
}

// ---------------------------------------------------------------------------------------------------------
// Tox4DOMNode

Tox4DOMNode::Tox4DOMNode(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument)
    : FNativeNode(aNativeNode), FWrapperDocument(LinkOf(aWrapperDocument)), FGuard(TOx4Guard::Of(aNativeNode)) {}

Tox4DOMNode::~Tox4DOMNode() {
    FXpathNodeListCopy = nullptr;
    FOwnerDocument = nullptr;
    if (!FOwnAndLaterFreeNativeNode || !FGuard.Valid()) return;
    if (!FNativeNode->ParentNode()) {
        delete FNativeNode;
        return;
    }
    // a node the wrapper made that has since been put into a document (a document type appended to it)
    // stays there: the document takes it over, so that it goes with the document, also once removed
    TDomNode* top = FNativeNode;
    while (top->ParentNode()) top = top->ParentNode();
    if (auto* doc = dynamic_cast<TDomCustomDocument*>(top)) {
        try {
            doc->TakeOver(FNativeNode);
        } catch (...) {
            // refused: it still goes with the tree that holds it (a destructor lets nothing out)
        }
    }
}

TDomNode* Tox4DOMNode::NativeNode() const {
    FGuard.Check();
    return FNativeNode;
}

IPtr<IDOMNode> Tox4DOMNode::Wrap(TDomNode* node) {
    return WrapNativeNode(node, WrapperDocument(), false);
}

DOMString Tox4DOMNode::get_nodeName() {
    return NativeNode()->NodeName();
}

DOMString Tox4DOMNode::get_nodeValue() {
    TDomNode* n = NativeNode();
    if (auto* a = dynamic_cast<TDomAttr*>(n)) return a->Value();
    return n->NodeValue();
}

void Tox4DOMNode::set_nodeValue(const DOMString& value) {
    NativeNode()->SetNodeValue(value);
}

DOMNodeType Tox4DOMNode::get_nodeType() {
    switch (NativeNode()->NodeType()) {
    case ntElement_Node: return ELEMENT_NODE;
    case ntAttribute_Node: return ATTRIBUTE_NODE;
    case ntText_Node: return TEXT_NODE;
    case ntCDATA_Section_Node: return CDATA_SECTION_NODE;
    case ntEntity_Reference_Node: return ENTITY_REFERENCE_NODE;
    case ntProcessing_Instruction_Node: return PROCESSING_INSTRUCTION_NODE;
    case ntComment_Node: return COMMENT_NODE;
    case ntDocument_Node: return DOCUMENT_NODE;
    case ntDocument_Fragment_Node: return DOCUMENT_FRAGMENT_NODE;
    case ntDocument_Type_Decl_Node: return DOCUMENT_TYPE_NODE;
    case ntXPath_Namespace_Node: return ATTRIBUTE_NODE;
    default: return 0;
    }
}

IPtr<IDOMNode> Tox4DOMNode::get_parentNode() {
    return Wrap(NativeNode()->ParentNode());
}

IPtr<IDOMNodeList> Tox4DOMNode::get_childNodes() {
    TDomNode* n = NativeNode();
    if (FChildNodes) return IPtr<IDOMNodeList>(FChildNodes);
    auto* list = new Tox4DOMNodeList(n->ChildNodes(), this);
    IPtr<IDOMNodeList> result(list);
    list->FCacheOwner = this;
    FChildNodes = list;
    return result;
}

IPtr<IDOMNode> Tox4DOMNode::get_firstChild() {
    return Wrap(NativeNode()->FirstChild());
}

IPtr<IDOMNode> Tox4DOMNode::get_lastChild() {
    return Wrap(NativeNode()->LastChild());
}

IPtr<IDOMNode> Tox4DOMNode::get_previousSibling() {
    return Wrap(NativeNode()->PreviousSibling());
}

IPtr<IDOMNode> Tox4DOMNode::get_nextSibling() {
    return Wrap(NativeNode()->NextSibling());
}

IPtr<IDOMNamedNodeMap> Tox4DOMNode::get_attributes() {
    TDomNode* n = NativeNode();
    if (FAttributes) return IPtr<IDOMNamedNodeMap>(FAttributes);
    TDomNamedNodeMap* map = n->Attributes();
    if (!map) return {};
    auto* m = new Tox4DOMNamedNodeMap(map, this);
    IPtr<IDOMNamedNodeMap> result(m);
    m->FIsCache = true;
    FAttributes = m;
    return result;
}

IPtr<IDOMDocument> Tox4DOMNode::get_ownerDocument() {
    TDomNode* n = NativeNode();
    if (!FOwnerDocument) {
        auto* doc = dynamic_cast<TDomDocumentXPath*>(n->NodeType() == ntDocument_Node ? nullptr : n->OwnerDocument());
        if (!doc) return {};
        Tox4DOMDocument* wd = WrapperDocument();
        FOwnerDocument = IPtr<IDOMDocument>(new Tox4DOMDocument(wd ? wd->WrapperDOMImpl() : nullptr, doc, false));
    }
    return FOwnerDocument;
}

DOMString Tox4DOMNode::get_namespaceURI() {
    return NativeNode()->NamespaceURI();
}

DOMString Tox4DOMNode::get_prefix() {
    return NativeNode()->Prefix();
}

DOMString Tox4DOMNode::get_localName() {
    return NativeNode()->LocalName();
}

IPtr<IDOMNode> Tox4DOMNode::insertBefore(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& refChild) {
    TDomNode* self = NativeNode();
    TDomNode* n = NativeNodeOf(newChild);
    TDomNode* r = NativeNodeOf(refChild);
    IPtr<IDOMNode> result = Wrap(self->InsertBefore(n, r));
    DeclareInsertedNamespace(n);
    return result;
}

IPtr<IDOMNode> Tox4DOMNode::replaceChild(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& oldChild) {
    TDomNode* self = NativeNode();
    TDomNode* n = NativeNodeOf(newChild);
    TDomNode* o = NativeNodeOf(oldChild);
    IPtr<IDOMNode> result = Wrap(self->ReplaceChild(n, o));
    DeclareInsertedNamespace(n);
    return result;
}

IPtr<IDOMNode> Tox4DOMNode::removeChild(const IPtr<IDOMNode>& childNode) {
    TDomNode* self = NativeNode();
    return Wrap(self->RemoveChild(NativeNodeOf(childNode)));
}

IPtr<IDOMNode> Tox4DOMNode::appendChild(const IPtr<IDOMNode>& newChild) {
    TDomNode* self = NativeNode();
    TDomNode* n = NativeNodeOf(newChild);
    TDomNode* r = self->AppendChild(n);
    IPtr<IDOMNode> result = r == n ? newChild : Wrap(r);
    DeclareInsertedNamespace(r);
    return result;
}

WordBool Tox4DOMNode::hasChildNodes() {
    return NativeNode()->HasChildNodes();
}

IPtr<IDOMNode> Tox4DOMNode::cloneNode(WordBool deep) {
    return Wrap(NativeNode()->CloneNode(deep));
}

void Tox4DOMNode::normalize() {
    NativeNode()->Normalize();
}

WordBool Tox4DOMNode::supports(const DOMString& feature, const DOMString& version) {
    return SameText(feature, u"xml") && (version.empty() || version == u"1.0" || version == u"2.0");
}

DOMString Tox4DOMNode::get_text() {
    return NativeNode()->TextContent();
}

TDomToXmlParser* Tox4DOMNode::CreateSerializer() {
    Tox4DOMDocument* wd = WrapperDocument();
    if (!wd || !wd->WrapperDOMImpl() || !wd->WrapperDOMImpl()->NativeDOMImpl()) return nullptr;
    auto* s = new TDomToXmlParser(nullptr);
    s->SetDOMImpl(wd->WrapperDOMImpl()->NativeDOMImpl());
    return s;
}

DOMString Tox4DOMNode::get_xml() {
    TDomNode* n = NativeNode();
    std::unique_ptr<TDomToXmlParser> s(CreateSerializer());
    if (!s) return DOMString();
    String text;
    return s->WriteToWideString(n, text) ? text : DOMString();
}

void Tox4DOMNode::set_text(const DOMString& value) {
    TDomNode* n = NativeNode();
    std::unique_ptr<TDomText> t(TDomText::Create(n->OwnerDocument()));
    t->SetData(value);
    // a node that takes no text (a document) refuses before its children are gone
    n->CheckChildType(t.get());
    while (TDomNode* c = n->FirstChild()) n->RemoveChild(c);
    n->AppendChild(t.get());
    t.release();
}

void Tox4DOMNode::transformNode(const IPtr<IDOMNode>&, DOMString&) {
    DOMVendorNotSupported(u"transformNode", SQxZideDOMVendor);
}

void Tox4DOMNode::transformNode(const IPtr<IDOMNode>&, const IPtr<IDOMDocument>&) {
    DOMVendorNotSupported(u"transformNode", SQxZideDOMVendor);
}

TDomNode* Tox4DOMNode::GetNativeNode() {
    return NativeNode();
}

const void* Tox4DOMNode::get_nodeKey() {
    return FGuard.Valid() ? FNativeNode : nullptr;
}

// The keys are those get_nodeKey gives: the engine nodes themselves (living nodes of a living tree).
const void* Tox4DOMNode::get_parentKey() {
    return NativeNode()->ParentNode();
}

const void* Tox4DOMNode::get_previousSiblingKey() {
    return NativeNode()->PreviousSibling();
}

const void* Tox4DOMNode::get_nextSiblingKey() {
    return NativeNode()->NextSibling();
}

Integer Tox4DOMNode::get_itemCount(WordBool attributes) {
    TDomNode* n = NativeNode();
    if (!attributes) {
        TDomNodeList* list = n->ChildNodes();
        return list ? list->Length() : 0;
    }
    TDomNamedNodeMap* map = n->Attributes();
    return map ? map->Length() : 0;
}

const void* Tox4DOMNode::get_itemKey(WordBool attributes, Integer index) {
    TDomNode* n = NativeNode();
    if (index < 0) return nullptr;
    if (!attributes) {
        TDomNodeList* list = n->ChildNodes();
        return list && index < list->Length() ? list->Item(index) : nullptr;
    }
    TDomNamedNodeMap* map = n->Attributes();
    return map && index < map->Length() ? map->Item(index) : nullptr;
}

namespace {

bool NameMatches(TDomNode* ANode, const DOMString& AName, IDOMChildText::TNameMatch AMatch) {
    return ANode->NodeType() == ntElement_Node ? AMatch(static_cast<TDomElement*>(ANode)->NodeNameRef(), AName)
                                               : AMatch(ANode->NodeName(), AName);
}

// A text child's value, or the values of the child's own text and CDATA children joined.
// Text and CDATA nodes keep their value as it is read: assigned without a temporary, the caller's text
// keeps its memory from one row to the next.
void ReadChildText(TDomNode* AChild, DOMString& AText) {
    if (AChild->NodeType() == ntText_Node) {
        AText = AChild->StoredNodeValue();
        return;
    }
    AText.clear();
    for (TDomNode* t = AChild->FirstChild(); t; t = t->NextSibling()) {
        const TDomNodeType type = t->NodeType();
        if (type == ntText_Node || type == ntCDATA_Section_Node) AText += t->StoredNodeValue();
    }
}

// The first matching child answers a name: later ones are not asked for it.
void ReadChildTexts(TDomNode* AParent, const DOMString* names, Integer count, IDOMChildText::TNameMatch match,
                    DOMString* texts, WordBool* found) {
    Integer missing = 0;
    for (Integer i = 0; i < count; ++i) {
        found[i] = false;
        ++missing;
    }
    DOMString otherName;
    for (TDomNode* c = AParent->FirstChild(); c && missing > 0; c = c->NextSibling()) {
        const bool element = c->NodeType() == ntElement_Node;
        if (!element) otherName = c->NodeName();
        const DOMString& nodeName = element ? static_cast<TDomElement*>(c)->NodeNameRef() : otherName;
        for (Integer i = 0; i < count; ++i) {
            if (found[i] || !match(nodeName, names[i])) continue;
            ReadChildText(c, texts[i]);
            found[i] = true;
            --missing;
        }
    }
}

} // namespace

// Straight over the engine's children: no wrapper per child visited.
WordBool Tox4DOMNode::childText(const DOMString& name, TNameMatch match, DOMString& text) {
    for (TDomNode* c = NativeNode()->FirstChild(); c; c = c->NextSibling()) {
        if (!NameMatches(c, name, match)) continue;
        ReadChildText(c, text);
        return true;
    }
    return false;
}

void Tox4DOMNode::childTexts(const DOMString* names, Integer count, TNameMatch match, DOMString* texts,
                             WordBool* found) {
    ReadChildTexts(NativeNode(), names, count, match, texts, found);
}

WordBool Tox4DOMNode::groupTexts(const DOMString& group, const DOMString* names, Integer count, TNameMatch match,
                                 DOMString* texts, WordBool* found) {
    TDomNode* c = NativeNode()->FirstChild();
    while (c && !NameMatches(c, group, match)) c = c->NextSibling();
    if (!c || !c->HasChildNodes()) return false;
    ReadChildTexts(c, names, count, match, texts, found);
    return true;
}

IPtr<IDOMNode> Tox4DOMNode::findChild(const DOMString& name, TNameMatch match, Integer position) {
    if (position < 1) return {};
    for (TDomNode* c = NativeNode()->FirstChild(); c; c = c->NextSibling())
        if (NameMatches(c, name, match) && --position == 0) return Wrap(c);
    return {};
}

namespace {

// Whether an element added below x without a prefix would fall in a default namespace: the nearest
// "xmlns" declaration decides, else the nearest element without a prefix that has a namespace.
bool DefaultNamespaceInScope(const TDomNode* x) {
    for (; x; x = x->ParentNode()) {
        if (x->NodeType() != ntElement_Node) continue;
        // the map is made on request: elements without attributes are not asked for it
        if (x->HasAttributes()) {
            TDomNamedNodeMap* attrs = x->Attributes();
            for (Integer i = 0, n = attrs->Length(); i < n; ++i) {
                TDomNode* a = attrs->Item(i);
                if (a->NodeName() == u"xmlns") return !a->NodeValue().empty();
            }
        }
        // a prefix needs a namespace: the namespace first, most elements have none
        if (!x->NamespaceURI().empty() && x->Prefix().empty()) return true;
    }
    return false;
}

String InScopeDefaultNamespace(const TDomNode* x);

} // namespace

// Straight into the engine: no wrapper for the new element or its text.
WordBool Tox4DOMNode::appendElementWithText(const DOMString& tagName, const DOMString& text) {
    TDomNode* self = NativeNode();
    if (self->NodeType() != ntElement_Node || DefaultNamespaceInScope(self)) return false;
    TDomCustomDocument* owner = self->OwnerDocument();
    if (!owner || !owner->Is<TDomDocumentXPath>()) return false;
    auto* doc = static_cast<TDomDocumentXPath*>(owner);
    TDomElement* element = TDomElement::CreateNS(doc, String(), tagName);
    // made with its data; the notification is the one setting the data sends
    TDomText* t = TDomText::Create(doc, text);
    if (TDomCustomDocument* d = t->RootDocument()) d->DoCharacterDataModified(t);
    element->AppendNewChild(t, ntText_Node);
    self->AppendNewChild(element, ntElement_Node);
    // DeclareInsertedNamespace for an element without prefix and namespace: only a default namespace in
    // scope needs its undeclaration
    Tox4DOMDocument* wd = WrapperDocument();
    if (wd && wd->DeclareNamespaces() && !InScopeDefaultNamespace(self).empty())
        element->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns", String());
    return true;
}

namespace {

String InScopeDefaultNamespace(const TDomNode* x) {
    if (!x) return String();
    if (!x->Prefix().empty()) return InScopeDefaultNamespace(x->ParentNode());
    // the map is made on request: an element without attributes is not asked for it
    if (TDomNamedNodeMap* attrs = x->HasAttributes() ? x->Attributes() : nullptr) {
        for (Integer i = 0, n = attrs->Length(); i < n; ++i) {
            TDomNode* a = attrs->Item(i);
            if (a->NodeName() == u"xmlns") {
                if (a->NodeValue().empty()) return String();
                break;
            }
        }
    }
    return x->NamespaceURI();
}

} // namespace

void Tox4DOMNode::DeclareInsertedNamespace(TDomNode* n) {
    Tox4DOMDocument* wd = WrapperDocument();
    if (!n || !wd || !wd->DeclareNamespaces()) return;
    TDomNode* p = NativeNode();
    if (n->NodeType() == ntElement_Node) {
        auto* el = static_cast<TDomElement*>(n);
        const String uri = n->NamespaceURI();
        const String prefix = n->Prefix();
        if (uri == InScopeDefaultNamespace(p) && prefix.empty()) return;
        String declName = u"xmlns";
        if (!prefix.empty()) {
            if (!p->LookupNamespaceURI(prefix).empty()) return;
            declName = u"xmlns:" + prefix;
        }
        el->SetAttributeNS(XMLNS_NAMESPACE_URI, declName, uri);
    } else if (n->NodeType() == ntAttribute_Node) {
        const String uri = n->NamespaceURI();
        if (uri.empty()) return;
        // a declaration needs no declaration of its own
        if (uri == XMLNS_NAMESPACE_URI) return;
        if (n->Prefix().empty()) throw ENamespace_Err(u"Namespace error.");
        if (n->LookupNamespaceURI(n->Prefix()) == uri) return;
        if (auto* el = dynamic_cast<TDomElement*>(p)) el->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:" + n->Prefix(), uri);
    }
}

bool Tox4DOMNode::PrepareXPath(const DOMString& nodePath, TXPathExpression*& xpath) {
    TDomNode* n = NativeNode();
    Tox4DOMDocument* wd = WrapperDocument();
    if (!wd || !wd->WrapperDOMImpl()) return false;
    wd->WrapperDOMImpl()->InitParserAgent();
    xpath = wd->WrapperDOMImpl()->Xpath();
    xpath->SetContextNode(n);
    xpath->SetExpression(nodePath);
    return true;
}

namespace {
// Registers the wrapper for the length of one evaluation. Afterwards the shared expression component
// lets go of its context and result: they point into a document that a later load or free may clear.
struct TLiveWrapperScope {
    TLiveWrapperScope(Tox4DOMNode* w, TXPathExpression* x) : W(w), X(x) { AddLiveWrapper(w); }
    ~TLiveWrapperScope() {
        RemoveLiveWrapper(W);
        try {
            X->SetContextNode(nullptr);
            X->SetExpression(u"0");
            X->Evaluate();
        } catch (...) {
        }
    }
    Tox4DOMNode* W;
    TXPathExpression* X;
};
} // namespace

IPtr<IDOMNode> Tox4DOMNode::selectNode(const DOMString& nodePath) {
    TXPathExpression* xpath = nullptr;
    if (!PrepareXPath(nodePath, xpath)) return {};
    TLiveWrapperScope scope(this, xpath);
    if (!xpath->Evaluate()) return {};
    if (xpath->HasNodeSetResult()) {
        FXpathNodeListCopy = WrapXPathResult(xpath, WrapperDocument());
        return FXpathNodeListCopy->get_item(0);
    }
    if (dynamic_cast<TDomXPathNodeSetResult*>(xpath->XPathResult())) return {};
    TDomText* t = TDomText::Create(nullptr);
    t->SetData(xpath->ResultAsWideString());
    return WrapNativeNode(t, nullptr, true);
}

IPtr<IDOMNodeList> Tox4DOMNode::selectNodes(const DOMString& nodePath) {
    TXPathExpression* xpath = nullptr;
    if (!PrepareXPath(nodePath, xpath)) return {};
    TLiveWrapperScope scope(this, xpath);
    if (!xpath->Evaluate()) return {};
    return WrapXPathResult(xpath, WrapperDocument());
}

// ---------------------------------------------------------------------------------------------------------
// Tox4DOMNodeList

Tox4DOMNodeList::Tox4DOMNodeList(TDomNodeList* aNativeNodeList, Tox4DOMNode* aWrapperOwnerNode)
    : FNativeNodeList(aNativeNodeList) {
    if (aWrapperOwnerNode) {
        FWrapperDocument = aWrapperOwnerNode->WrapperDocumentLink();
        FGuard = TOx4Guard::Of(aWrapperOwnerNode->RawNativeNode());
        FCacheOwnerRef = IPtr<IDOMNode>(static_cast<IDOMNode*>(aWrapperOwnerNode));
    }
    // a list of the document's own (getElementsByTagName) also goes with the document's next load
    if (aWrapperOwnerNode && aWrapperOwnerNode->RawNativeNode() &&
        aWrapperOwnerNode->RawNativeNode()->NodeType() == ntDocument_Node) {
        FGuard.Doc = FGuard.Node;
        FGuard.Generation = FGuard.Node->Generation;
    }
}

Tox4DOMNodeList::Tox4DOMNodeList(TXPathExpression* anXpath, Tox4DOMNode* aWrapperOwnerNode) {
    if (aWrapperOwnerNode) FWrapperDocument = aWrapperOwnerNode->WrapperDocumentLink();
    TDomXPathCustomResult* r = anXpath->XPathResult();
    if (auto* set = dynamic_cast<TDomXPathNodeSetResult*>(r)) {
        FIsNodeSet = true;
        for (Integer i = 0, n = set->Length(); i < n; ++i) {
            TDomNode* node = set->Item(i);
            if (auto* ns = dynamic_cast<TDomXPathNamespace*>(node)) {
                FOwnedNamespaceNodes.emplace_back(
                    TDomXPathNamespace::Create(nullptr, ns->OwnerElement(), ns->NamespaceURI(), ns->Prefix()));
                node = FOwnedNamespaceNodes.back().get();
            }
            FSetNodes.push_back(node);
        }
        // the nodes of the set belong to the context node's document
        if (!FSetNodes.empty()) FGuard = TOx4Guard::Of(anXpath->ContextNode());
    } else {
        FNativeXpathNodeSet = std::make_unique<TDomXPathStringResult>(anXpath->ResultAsWideString());
    }
}

Tox4DOMNodeList::~Tox4DOMNodeList() {
    if (FCacheOwner) FCacheOwner->FChildNodes = nullptr;
}

IPtr<IDOMNode> Tox4DOMNodeList::get_item(Integer index) {
    FGuard.Check();
    Tox4DOMDocument* wd = FWrapperDocument ? FWrapperDocument->Doc : nullptr;
    if (FNativeNodeList) return WrapNativeNode(FNativeNodeList->Item(index), wd, false);
    if (FIsNodeSet) {
        if (index < 0 || index >= static_cast<Integer>(FSetNodes.size())) return {};
        TDomNode* n = FSetNodes[static_cast<size_t>(index)];
        if (n && wd && n == wd->RawNativeNode()) return IPtr<IDOMNode>(static_cast<IDOMDocument*>(wd));
        return WrapNativeNode(n, wd, false);
    }
    TDomText* t = TDomText::Create(nullptr);
    t->SetData(FNativeXpathNodeSet->AsWideString());
    return WrapNativeNode(t, nullptr, true);
}

Integer Tox4DOMNodeList::get_length() {
    FGuard.Check();
    if (FNativeNodeList) return FNativeNodeList->Length();
    if (FIsNodeSet) return static_cast<Integer>(FSetNodes.size());
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Tox4DOMNamedNodeMap

Tox4DOMNamedNodeMap::Tox4DOMNamedNodeMap(TDomNamedNodeMap* aNativeNamedNodeMap, Tox4DOMNode* aWrapperOwnerNode)
    : FNativeNamedNodeMap(aNativeNamedNodeMap), FWrapperOwnerNode(aWrapperOwnerNode),
      FOwnerRef(aWrapperOwnerNode ? IPtr<IDOMNode>(static_cast<IDOMNode*>(aWrapperOwnerNode)) : IPtr<IDOMNode>()) {}

Tox4DOMNamedNodeMap::~Tox4DOMNamedNodeMap() {
    if (FIsCache && FWrapperOwnerNode && FWrapperOwnerNode->FAttributes == this) FWrapperOwnerNode->FAttributes = nullptr;
    if (auto* dt = dynamic_cast<Tox4DOMDocumentType*>(FWrapperOwnerNode)) {
        if (dt->FEntities == this) dt->FEntities = nullptr;
        if (dt->FNotations == this) dt->FNotations = nullptr;
    }
}

TDomNamedNodeMap* Tox4DOMNamedNodeMap::NativeNamedNodeMap() const {
    if (FWrapperOwnerNode) FWrapperOwnerNode->CheckAlive();
    return FNativeNamedNodeMap;
}

void Tox4DOMNamedNodeMap::Check() const {
    if (!NativeNamedNodeMap()->NamespaceAware()) throw Exception(u"NamedNodeMap must be namespace-aware.");
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::Wrap(TDomNode* node) {
    return WrapNativeNode(node, FWrapperOwnerNode ? FWrapperOwnerNode->WrapperDocument() : nullptr, false);
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::get_item(Integer index) {
    return Wrap(NativeNamedNodeMap()->Item(index));
}

Integer Tox4DOMNamedNodeMap::get_length() {
    return NativeNamedNodeMap()->Length();
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::getNamedItem(const DOMString& name) {
    Check();
    return Wrap(FNativeNamedNodeMap->GetNamedItemNS(String(), name));
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::setNamedItem(const IPtr<IDOMNode>& arg) {
    Check();
    return Wrap(FNativeNamedNodeMap->SetNamedItemNS(NativeNodeOf(arg)));
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::removeNamedItem(const DOMString& name) {
    Check();
    return Wrap(FNativeNamedNodeMap->RemoveNamedItemNS(String(), name));
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::getNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) {
    Check();
    return Wrap(FNativeNamedNodeMap->GetNamedItemNS(namespaceURI, localName));
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::setNamedItemNS(const IPtr<IDOMNode>& arg) {
    Check();
    return Wrap(FNativeNamedNodeMap->SetNamedItemNS(NativeNodeOf(arg)));
}

IPtr<IDOMNode> Tox4DOMNamedNodeMap::removeNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) {
    Check();
    return Wrap(FNativeNamedNodeMap->RemoveNamedItemNS(namespaceURI, localName));
}

// ---------------------------------------------------------------------------------------------------------
// Typed wrappers

TDomCharacterData* Tox4DOMCharacterData::NativeCharacterData() const {
    auto* n = dynamic_cast<TDomCharacterData*>(NativeNode());
    if (!n) throw EInvalidCast(u"Invalid class typecast");
    return n;
}
DOMString Tox4DOMCharacterData::get_data() { return NativeCharacterData()->Data(); }
void Tox4DOMCharacterData::set_data(const DOMString& data) { NativeCharacterData()->SetData(data); }
Integer Tox4DOMCharacterData::get_length() { return NativeCharacterData()->Length(); }
DOMString Tox4DOMCharacterData::substringData(Integer offset, Integer count) {
    return NativeCharacterData()->SubstringData(offset, count);
}
void Tox4DOMCharacterData::appendData(const DOMString& data) { NativeCharacterData()->AppendData(data); }
void Tox4DOMCharacterData::insertData(Integer offset, const DOMString& data) {
    NativeCharacterData()->InsertData(offset, data);
}
void Tox4DOMCharacterData::deleteData(Integer offset, Integer count) { NativeCharacterData()->DeleteData(offset, count); }
void Tox4DOMCharacterData::replaceData(Integer offset, Integer count, const DOMString& data) {
    NativeCharacterData()->ReplaceData(offset, count, data);
}

IPtr<IDOMText> Tox4DOMText::splitText(Integer offset) {
    auto* t = dynamic_cast<TDomText*>(NativeNode());
    if (!t) throw EInvalidCast(u"Invalid class typecast");
    return AsNode<IDOMText>(Wrap(t->SplitText(offset)));
}

TDomAttr* Tox4DOMAttr::NativeAttribute() const {
    auto* n = dynamic_cast<TDomAttr*>(NativeNode());
    if (!n) throw EInvalidCast(u"Invalid class typecast");
    return n;
}
DOMString Tox4DOMAttr::get_name() { return NativeAttribute()->Name(); }
WordBool Tox4DOMAttr::get_specified() { return NativeAttribute()->Specified(); }
DOMString Tox4DOMAttr::get_value() { return NativeAttribute()->Value(); }
void Tox4DOMAttr::set_value(const DOMString& value) { NativeAttribute()->SetNodeValue(value); }
IPtr<IDOMElement> Tox4DOMAttr::get_ownerElement() {
    return AsNode<IDOMElement>(Wrap(NativeAttribute()->OwnerElement()));
}

TDomElement* Tox4DOMElement::NativeElement() const {
    auto* n = dynamic_cast<TDomElement*>(NativeNode());
    if (!n) throw EInvalidCast(u"Invalid class typecast");
    return n;
}

void Tox4DOMElement::CheckNamespaceAware() const {
    TDomNamedNodeMap* attrs = NativeElement()->Attributes();
    if (!attrs || !attrs->NamespaceAware()) throw Exception(u"Element must be namespace-aware.");
}

IPtr<IDOMAttr> Tox4DOMElement::WrapAttr(TDomNode* attr) {
    return AsNode<IDOMAttr>(Wrap(attr));
}

DOMString Tox4DOMElement::get_tagName() { return NativeElement()->TagName(); }

DOMString Tox4DOMElement::getAttribute(const DOMString& name) {
    return NativeElement()->GetAttributeNSLiteralValue(String(), name);
}

void Tox4DOMElement::setAttribute(const DOMString& name, const DOMString& value) {
    CheckNamespaceAware();
    NativeElement()->SetAttributeNS(String(), name, value);
}

void Tox4DOMElement::removeAttribute(const DOMString& name) {
    NativeElement()->RemoveAttributeNS(String(), name);
}

IPtr<IDOMAttr> Tox4DOMElement::getAttributeNode(const DOMString& name) {
    return WrapAttr(NativeElement()->GetAttributeNodeNS(String(), name));
}

IPtr<IDOMAttr> Tox4DOMElement::setAttributeNode(const IPtr<IDOMAttr>& newAttr) {
    CheckNamespaceAware();
    auto* a = dynamic_cast<TDomAttr*>(NativeNodeOf(IPtr<IDOMNode>(newAttr)));
    if (!a) throw EInvalidCast(u"Invalid class typecast");
    return WrapAttr(NativeElement()->SetAttributeNodeNS(a));
}

IPtr<IDOMAttr> Tox4DOMElement::removeAttributeNode(const IPtr<IDOMAttr>& oldAttr) {
    auto* a = dynamic_cast<TDomAttr*>(NativeNodeOf(IPtr<IDOMNode>(oldAttr)));
    if (!a) throw EInvalidCast(u"Invalid class typecast");
    return WrapAttr(NativeElement()->RemoveAttributeNode(a));
}

IPtr<IDOMNodeList> Tox4DOMElement::getElementsByTagName(const DOMString& name) {
    TDomElement* el = NativeElement();
    Tox4DOMDocument* wd = WrapperDocument();
    // the list belongs to the element's document: with the element it goes, or with the next load
    auto* list = new Tox4DOMNodeList(el->GetElementsByTagName(name), wd ? static_cast<Tox4DOMNode*>(wd) : this);
    IPtr<IDOMNodeList> result(list);
    list->FGuard = TOx4Guard::Of(el);
    return result;
}

DOMString Tox4DOMElement::getAttributeNS(const DOMString& namespaceURI, const DOMString& localName) {
    return NativeElement()->GetAttributeNSLiteralValue(namespaceURI, localName);
}

void Tox4DOMElement::setAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName,
                                    const DOMString& value) {
    CheckNamespaceAware();
    TDomElement* el = NativeElement();
    String prefix, localName;
    TDomAttr* existing = nullptr;
    if (XmlSplitQualifiedName(qualifiedName, prefix, localName)) existing = el->GetAttributeNodeNS(namespaceURI, localName);
    if (existing && namespaceURI == XMLNS_NAMESPACE_URI && existing->Prefix() == prefix &&
        existing->LocalName() == localName && existing->Value() == value)
        return;
    TDomAttr* attr = existing;
    if (existing)
        existing->SetNodeValue(value);
    else
        attr = el->SetAttributeNS(namespaceURI, qualifiedName, value);
    if (!attr) attr = el->GetAttributeNodeNS(namespaceURI, localName);
    DeclareInsertedNamespace(attr);
}

void Tox4DOMElement::removeAttributeNS(const DOMString& namespaceURI, const DOMString& localName) {
    NativeElement()->RemoveAttributeNS(namespaceURI, localName);
}

IPtr<IDOMAttr> Tox4DOMElement::getAttributeNodeNS(const DOMString& namespaceURI, const DOMString& localName) {
    return WrapAttr(NativeElement()->GetAttributeNodeNS(namespaceURI, localName));
}

IPtr<IDOMAttr> Tox4DOMElement::setAttributeNodeNS(const IPtr<IDOMAttr>& newAttr) {
    return setAttributeNode(newAttr);
}

IPtr<IDOMNodeList> Tox4DOMElement::getElementsByTagNameNS(const DOMString& namespaceURI, const DOMString& localName) {
    TDomElement* el = NativeElement();
    return WrapNativeNodeList(el->GetElementsByTagNameNS(namespaceURI, localName), this);
}

WordBool Tox4DOMElement::hasAttribute(const DOMString& name) {
    TDomElement* el = NativeElement();
    const auto colon = name.find(u':');
    if (colon != String::npos) {
        const String prefix = name.substr(0, colon);
        const String local = name.substr(colon + 1);
        if (!el->HasNamespaceURI(prefix)) return false;
        return el->HasAttributeNS(el->LookupNamespaceURI(prefix), local);
    }
    return el->HasAttributeNS(String(), name);
}

WordBool Tox4DOMElement::hasAttributeNS(const DOMString& namespaceURI, const DOMString& localName) {
    return NativeElement()->HasAttributeNS(namespaceURI, localName);
}

void Tox4DOMElement::normalize() {
    NativeElement()->Normalize();
}

TDomProcessingInstruction* Tox4DOMProcessingInstruction::NativeProcessingInstruction() const {
    auto* n = dynamic_cast<TDomProcessingInstruction*>(NativeNode());
    if (!n) throw EInvalidCast(u"Invalid class typecast");
    return n;
}
DOMString Tox4DOMProcessingInstruction::get_target() { return NativeProcessingInstruction()->Target(); }
DOMString Tox4DOMProcessingInstruction::get_data() { return NativeProcessingInstruction()->Data(); }
void Tox4DOMProcessingInstruction::set_data(const DOMString& value) { NativeProcessingInstruction()->SetData(value); }

// Document type

Tox4DOMDocumentType::Tox4DOMDocumentType(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument)
    : Tox4DOMNode(aNativeNode, aWrapperDocument) {}

Tox4DOMDocumentType::~Tox4DOMDocumentType() = default;

TDomDocumentTypeDecl* Tox4DOMDocumentType::NativeDocumentType() const {
    auto* n = dynamic_cast<TDomDocumentTypeDecl*>(NativeNode());
    if (!n) throw EInvalidCast(u"Invalid class typecast");
    return n;
}

DOMString Tox4DOMDocumentType::get_name() { return NativeDocumentType()->Name(); }
DOMString Tox4DOMDocumentType::get_publicId() { return NativeDocumentType()->PublicId(); }
DOMString Tox4DOMDocumentType::get_systemId() { return NativeDocumentType()->SystemId(); }
DOMString Tox4DOMDocumentType::get_internalSubset() { return NativeDocumentType()->InternalSubset(); }

IPtr<IDOMNamedNodeMap> Tox4DOMDocumentType::get_entities() {
    TDomDocumentTypeDecl* decl = NativeDocumentType();
    if (FEntities) return IPtr<IDOMNamedNodeMap>(FEntities);
    if (!FDummyEntities) FDummyEntities = std::make_unique<TDomNamedNodeMap>(decl, &FDummyEntitiesList, 0, false);
    auto* m = new Tox4DOMNamedNodeMap(FDummyEntities.get(), this);
    IPtr<IDOMNamedNodeMap> result(m);
    FEntities = m;
    return result;
}

IPtr<IDOMNamedNodeMap> Tox4DOMDocumentType::get_notations() {
    TDomDocumentTypeDecl* decl = NativeDocumentType();
    if (FNotations) return IPtr<IDOMNamedNodeMap>(FNotations);
    if (!FDummyNotations) FDummyNotations = std::make_unique<TDomNamedNodeMap>(decl, &FDummyNotationsList, 0, false);
    auto* m = new Tox4DOMNamedNodeMap(FDummyNotations.get(), this);
    IPtr<IDOMNamedNodeMap> result(m);
    FNotations = m;
    return result;
}

IPtr<IDOMNodeList> Tox4DOMDocumentType::get_childNodes() {
    CheckAlive();
    if (FWrapperDocumentTypeChildren) return IPtr<IDOMNodeList>(FWrapperDocumentTypeChildren);
    auto* c = new Tox4DOMDocumentTypeChildren(this);
    IPtr<IDOMNodeList> result(c);
    FWrapperDocumentTypeChildren = c;
    return result;
}

Integer Tox4DOMDocumentType::get_itemCount(WordBool attributes) {
    return attributes ? Tox4DOMNode::get_itemCount(true) : get_childNodes()->get_length();
}

const void* Tox4DOMDocumentType::get_itemKey(WordBool attributes, Integer index) {
    if (attributes) return Tox4DOMNode::get_itemKey(true, index);
    IPtr<IDOMNodeIdentity> id = Supports<IDOMNodeIdentity>(get_childNodes()->get_item(index));
    return id ? id->get_nodeKey() : nullptr;
}

WordBool Tox4DOMDocumentType::hasChildNodes() {
    return get_childNodes()->get_length() > 0;
}

Tox4DOMDocumentTypeChildren::Tox4DOMDocumentTypeChildren(Tox4DOMDocumentType* owner)
    : FWrapperOwnerDocumentType(owner), FOwnerRef(IPtr<IDOMNode>(static_cast<IDOMNode*>(owner))) {}

Tox4DOMDocumentTypeChildren::~Tox4DOMDocumentTypeChildren() {
    if (FWrapperOwnerDocumentType->FWrapperDocumentTypeChildren == this)
        FWrapperOwnerDocumentType->FWrapperDocumentTypeChildren = nullptr;
}

IPtr<IDOMNode> Tox4DOMDocumentTypeChildren::get_item(Integer index) {
    IPtr<IDOMNamedNodeMap> entities = FWrapperOwnerDocumentType->get_entities();
    IPtr<IDOMNamedNodeMap> notations = FWrapperOwnerDocumentType->get_notations();
    const Integer ne = entities->get_length();
    if (index >= 0 && index < ne) return entities->get_item(index);
    if (index >= ne && index - ne < notations->get_length()) return notations->get_item(index - ne);
    return {};
}

Integer Tox4DOMDocumentTypeChildren::get_length() {
    return FWrapperOwnerDocumentType->get_entities()->get_length() +
           FWrapperOwnerDocumentType->get_notations()->get_length();
}

// XPath namespace nodes

namespace {
TDomXPathNamespace* CopyNamespaceNode(TDomNode* node) {
    auto* ns = dynamic_cast<TDomXPathNamespace*>(node);
    if (!ns) throw EInvalidCast(u"Invalid class typecast");
    return TDomXPathNamespace::Create(nullptr, ns->OwnerElement(), ns->NamespaceURI(), ns->Prefix());
}
} // namespace

Tox4DOMXPathNamespace::Tox4DOMXPathNamespace(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument)
    : Tox4DOMNode(CopyNamespaceNode(aNativeNode), aWrapperDocument) {
    FNativeXPathNamespaceNode = static_cast<TDomXPathNamespace*>(FNativeNode);
    FOwnerElementGuard = TOx4Guard::Of(FNativeXPathNamespaceNode->OwnerElement());
}

Tox4DOMXPathNamespace::~Tox4DOMXPathNamespace() {
    delete FNativeXPathNamespaceNode;
}

TDomXPathNamespace* Tox4DOMXPathNamespace::NativeXPathNamespace() const {
    FOwnerElementGuard.Check();
    return static_cast<TDomXPathNamespace*>(NativeNode());
}

DOMString Tox4DOMXPathNamespace::get_nodeName() {
    return u"xmlns:" + NativeXPathNamespace()->Prefix();
}
DOMString Tox4DOMXPathNamespace::get_nodeValue() { return NativeXPathNamespace()->NamespaceURI(); }
void Tox4DOMXPathNamespace::set_nodeValue(const DOMString&) { NativeXPathNamespace(); }
DOMString Tox4DOMXPathNamespace::get_namespaceURI() { return NativeXPathNamespace()->NamespaceURI(); }
DOMString Tox4DOMXPathNamespace::get_prefix() { return NativeXPathNamespace()->Prefix(); }
DOMString Tox4DOMXPathNamespace::get_localName() { return NativeXPathNamespace()->Prefix(); }
