/*
 * Implements the document nodes at the root of a DOM tree: a common base, a plain document with a
 * validation agent, a namespace-aware one and one for XPath. The base checks elements, doctypes
 * and fragments before TDomNode links them in, and passes changes on to the document's handlers,
 * the implementation and the node iterators. Copying goes through ImportNode and the virtual
 * CopyNode for attributes and children too, so that a derived document can complete nested copies.
 * Iterators, walkers and node lists belong to the document and end with it at the latest. Derived
 * destructors call BeginDestroy first, and its FDestroying flag then silences the notifications.
 */
#include "xmlengine/uRtlZideDocuments.h"

#include <cstring>
#include <typeinfo>

#include <string_view>
#include <unordered_set>

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideTraversal.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

// ---- TDomCustomDocument ----

TDomCustomDocument::TDomCustomDocument(TDomImplementation* aOwner)
    : TDomNode(static_cast<TDomCustomDocument*>(nullptr)), FDOMImpl(aOwner) {
    FAllowedChildTypes = DOM_DOCUMENT_CHILD_TYPES;
}

// Registration is apart from the constructors, so that the implementation gets the document only
// once the whole derived object is built. T keeps the exact type for the Create functions.
template <class T> T* TDomCustomDocument::Register(T* doc) {
    if (doc->FDOMImpl) doc->FDOMImpl->AddDocument(doc);
    return doc;
}

// Does the work only for a document whose derived destructor has not already called BeginDestroy;
// otherwise the call returns at once.
TDomCustomDocument::~TDomCustomDocument() { BeginDestroy(); }

// ---- element names ----

namespace {
// A name as views of the caller's strings, so that a lookup copies no text. It must not outlive
// those strings.
struct TElementNameKey {
    bool NamespaceAware;
    std::u16string_view NamespaceURI;
    std::u16string_view NodeName;
};
// With is_transparent here and in TElementNameEqual, the set can be searched with a
// TElementNameKey, without making a name object first.
struct TElementNameHash {
    using is_transparent = void;
    size_t operator()(const TElementNameKey& k) const {
        const size_t h = std::hash<std::u16string_view>()(k.NodeName);
        return k.NamespaceAware ? h ^ (std::hash<std::u16string_view>()(k.NamespaceURI) * 31 + 1) : h;
    }
    // Goes through the key's hash: a stored name and a key for it must hash alike, or find would
    // miss it.
    size_t operator()(const TDomElementNamePtr& n) const {
        return (*this)(TElementNameKey{n->NamespaceAware, n->NamespaceURI, n->NodeName});
    }
};
struct TElementNameEqual {
    using is_transparent = void;
    // The awareness flag is part of the identity: the same node name made with and without
    // namespaces gives two entries.
    static bool Same(const TElementNameKey& a, const TElementNameKey& b) {
        return a.NamespaceAware == b.NamespaceAware && a.NodeName == b.NodeName && a.NamespaceURI == b.NamespaceURI;
    }
    static TElementNameKey KeyOf(const TDomElementNamePtr& n) {
        return TElementNameKey{n->NamespaceAware, n->NamespaceURI, n->NodeName};
    }
    bool operator()(const TDomElementNamePtr& a, const TDomElementNamePtr& b) const { return Same(KeyOf(a), KeyOf(b)); }
    bool operator()(const TElementNameKey& a, const TDomElementNamePtr& b) const { return Same(a, KeyOf(b)); }
    bool operator()(const TDomElementNamePtr& a, const TElementNameKey& b) const { return Same(KeyOf(a), b); }
};
} // namespace

namespace {
// Equality of two texts by their bytes: the character-wise comparison of the standard strings costs
// several times more on the names looked up for every element.
bool SameChars(const String& a, const String& b) {
    // The sizes are compared first, so memcmp reads within both texts. Its length is in bytes,
    // hence the factor.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Char)) == 0);
}
} // namespace

struct TDomCustomDocument::TElementNameTable {
    std::unordered_set<TDomElementNamePtr, TElementNameHash, TElementNameEqual> Names;
    // Documents use few names, each very often: the last names found, by a cheap slot of the name, spare
    // most lookups the hash of the whole name.
    static constexpr size_t kRecentSlots = 64;
    TDomElementNamePtr Recent[kRecentSlots];
    // Mixes the length with the first, last and middle characters. For "td" that is 2*31 + 116*7 +
    // 100 + 100*3 = 1274, which modulo 64 gives slot 58. The empty name is taken out first, as it
    // has no characters to index.
    static size_t SlotOf(const String& nodeName) {
        const size_t n = nodeName.size();
        return n == 0 ? 0 : (n * 31 + nodeName[0] * 7 + nodeName[n - 1] + nodeName[n / 2] * 3) % kRecentSlots;
    }
};

// Looks in the recent slot first, then in the full set; nullptr when the name was never added.
TDomElementNamePtr TDomCustomDocument::FindElementName(bool namespaceAware, const String& namespaceURI,
                                                       const String& nodeName) const {
    if (!FElementNames) return nullptr;
    const size_t slot = TElementNameTable::SlotOf(nodeName);
    const TDomElementNamePtr& recent = FElementNames->Recent[slot];
    // Different names can share a slot, so the entry counts only after a full comparison. The URI
    // matters only to namespace-aware names.
    if (recent && recent->NamespaceAware == namespaceAware && SameChars(recent->NodeName, nodeName) &&
        (!namespaceAware || SameChars(recent->NamespaceURI, namespaceURI)))
        return recent;
    auto it = FElementNames->Names.find(TElementNameKey{namespaceAware, namespaceURI, nodeName});
    if (it == FElementNames->Names.end()) return nullptr;
    // The latest name found takes over the slot. Names that share one push each other out, which
    // costs a set lookup but never a wrong answer.
    FElementNames->Recent[slot] = *it;
    return *it;
}

// The table is made with the first name. A name equal to a stored one changes nothing: the set
// keeps the earlier entry. The recent slot is filled by the next successful FindElementName, not
// here.
void TDomCustomDocument::AddElementName(const TDomElementNamePtr& name) {
    if (!FElementNames) FElementNames = std::make_unique<TElementNameTable>();
    FElementNames->Names.insert(name);
}

// Takes the document down once, however many destructors of the class chain call it. The flag is
// set before anything else, so that the steps below cause no notifications through this document.
void TDomCustomDocument::BeginDestroy() {
    if (FDestroying) return;
    FDestroying = true;
    // Iterators and walkers go before the nodes they refer to.
    FreeIteratorsAndWalkers();
    if (FDOMImpl) {
        // The pointer is cleared after the removal, so that no later step reaches the
        // implementation through it.
        FDOMImpl->RemoveDocument(this);
        FDOMImpl = nullptr;
    } else TDomImplementation::ForgetLetGoDocument(this);
    // The handlers run before any node is freed, so they still find the tree.
    RunDestroyHandlers();
    // The nodes go while the document is still whole; they send no notifications now. Where nothing
    // else holds on to them, they go in one sweep, none leaving the tree on its own.
    if (SweepOwnedNodes()) return;
    // Reached only when the sweep did not take the nodes.
    DestroyOwnedObjects();
    DestroyChildren();
}

// For a node about to be freed while the document lives on. Tree walkers are told here only:
// DoNodeRemoving tells the iterators alone.
void TDomCustomDocument::NodeDestroying(TDomNode* node) {
    if (FDestroying) return;
    for (auto& it : FCreatedNodeIterators) it->HandleNodeEvent(node, TDomNodeEvent::Removing);
    for (auto& w : FCreatedTreeWalkers) w->NodeDestroying(node);
}

void TDomCustomDocument::FreeIteratorsAndWalkers() {
    FCreatedNodeIterators.clear();
    FCreatedTreeWalkers.clear();
}

// Derived documents extend this with their cached node lists and call it first.
void TDomCustomDocument::DoBeforeClear() { FreeIteratorsAndWalkers(); }

// Only an absolute document URI can serve as a base; with a relative one the result is empty.
String TDomCustomDocument::BaseUri() const {
    return UriUtils::IsAbsoluteUri(FDocumentUri) ? FDocumentUri : String();
}

// Found by a scan of the children on each call, so there is no stored pointer to keep in step with
// the tree.
TDomDocumentTypeDecl* TDomCustomDocument::DoctypeDecl() const {
    for (TDomNode* c = FirstChild(); c; c = c->NextSibling())
        if (c->NodeType() == ntDocument_Type_Decl_Node) return static_cast<TDomDocumentTypeDecl*>(c);
    return nullptr;
}

TDomElement* TDomCustomDocument::DocumentElement() const {
    for (TDomNode* c = FirstChild(); c; c = c->NextSibling())
        if (c->NodeType() == ntElement_Node) return static_cast<TDomElement*>(c);
    return nullptr;
}

// No reference child means "at the end", whose position is the number of children.
Integer TDomCustomDocument::ChildIndexOrEnd(TDomNode* refChild) const {
    return refChild ? IndexOfChild(refChild) : ChildCount();
}

namespace {
// Plays the document's rules for a fragment's children, in the order they would go in, against the document as
// it stands; raised before any child moves, so that a fragment refused part-way leaves both trees as they were.
// The children go in at one place, each existing element or doctype is before or after it. A replaced node counts
// as gone; a replacing fragment's last child takes its place first and the others go in before that child.
void CheckFragmentFits(const TDomCustomDocument* doc, TDomNode* fragment, Integer pos, TDomNode* replaced) {
    // Before and after are relative to the insertion place. The child at pos itself counts as
    // after, because the new nodes push it back.
    bool elementBefore = false, elementAfter = false, doctypeBefore = false, doctypeAfter = false;
    Integer i = 0;
    for (TDomNode* c = doc->FirstChild(); c; c = c->NextSibling(), ++i) {
        // The replaced node sets no flag but still advances i, so that the positions of the later
        // children stay comparable with pos.
        if (c == replaced) continue;
        if (c->NodeType() == ntElement_Node) (i < pos ? elementBefore : elementAfter) = true;
        else if (c->NodeType() == ntDocument_Type_Decl_Node) (i < pos ? doctypeBefore : doctypeAfter) = true;
    }
    // An element needs a document without another element and without a doctype behind it; a
    // doctype needs one without another doctype and without an element in front. Each child placed
    // sets its flag, so the fragment's children are checked against each other too.
    auto place = [&](TDomNode* c, bool before) {
        if (c->NodeType() == ntElement_Node) {
            if (elementBefore || elementAfter || doctypeAfter)
                throw EHierarchy_Request_Err(u"Hierarchy request error.");
            (before ? elementBefore : elementAfter) = true;
        } else if (c->NodeType() == ntDocument_Type_Decl_Node) {
            if (elementBefore || doctypeBefore || doctypeAfter)
                throw EHierarchy_Request_Err(u"Hierarchy request error.");
            (before ? doctypeBefore : doctypeAfter) = true;
        }
    };
    // Example for replacing the only child: with doctype, element, the element is placed as after
    // and the doctype then fits before it. With element, doctype, the doctype is placed as after
    // and the element is refused. An empty fragment places nothing and passes.
    TDomNode* last = replaced ? fragment->LastChild() : nullptr;
    if (last) place(last, false);
    for (TDomNode* c = fragment->FirstChild(); c && c != last; c = c->NextSibling()) place(c, true);
}
} // namespace

void TDomCustomDocument::CheckFragmentInsert(TDomNode* fragment, TDomNode* refChild, TDomNode* oldChild) {
    // the node's own checks come first, as they would for the first child
    CheckChildType(fragment);
    CheckFragment(fragment);
    // When the reference is not a child of this document there is no position to check against;
    // the fit check is skipped and the base method gets the call.
    if (oldChild) {
        if (oldChild->ParentNode() == this) CheckFragmentFits(this, fragment, IndexOfChild(oldChild), oldChild);
    } else if (!refChild || refChild->ParentNode() == this) {
        CheckFragmentFits(this, fragment, ChildIndexOrEnd(refChild), nullptr);
    }
}

TDomNode* TDomCustomDocument::AppendChild(TDomNode* newChild) {
    if (!newChild) throw ENot_Supported_Err(u"Not supported error.");
    TDomNodeType t = newChild->NodeType();
    // A child already in the document counts as well, so appending the present document element
    // again to move it to the end is refused.
    if ((t == ntElement_Node && DocumentElement()) ||
        (t == ntDocument_Type_Decl_Node && (DocumentElement() || DoctypeDecl())))
        throw EHierarchy_Request_Err(u"Hierarchy request error.");
    // The fragment is checked as a whole here, before the base method moves any of its children.
    if (t == ntDocument_Fragment_Node) CheckFragmentInsert(newChild, nullptr, nullptr);
    return TDomNode::AppendChild(newChild);
}

TDomNode* TDomCustomDocument::InsertBefore(TDomNode* newChild, TDomNode* refChild) {
    if (!newChild) throw ENot_Supported_Err(u"Not supported error.");
    Integer refPos = ChildIndexOrEnd(refChild);
    if (newChild->NodeType() == ntElement_Node) {
        if (DocumentElement()) throw EHierarchy_Request_Err(u"Hierarchy request error.");
        // The doctype must end up in front of the element. With a comment at 0 and the doctype at
        // 1, inserting before the doctype gives refPos 1 and is refused; inserting at the end
        // gives refPos 2 and passes.
        if (TDomDocumentTypeDecl* d = DoctypeDecl(); d && IndexOfChild(d) >= refPos)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
    } else if (newChild->NodeType() == ntDocument_Type_Decl_Node) {
        // The reverse case: a doctype may go directly before the element, where both positions are
        // equal, but not behind it.
        if (TDomElement* e = DocumentElement(); e && IndexOfChild(e) < refPos)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
        if (DoctypeDecl()) throw EHierarchy_Request_Err(u"Hierarchy request error.");
    } else if (newChild->NodeType() == ntDocument_Fragment_Node) {
        CheckFragmentInsert(newChild, refChild, nullptr);
    }
    return TDomNode::InsertBefore(newChild, refChild);
}

// Applies the same order rules as InsertBefore, except that the node being replaced does not count
// as present.
TDomNode* TDomCustomDocument::ReplaceChild(TDomNode* newChild, TDomNode* oldChild) {
    if (!newChild || !oldChild) throw ENot_Supported_Err(u"Not supported error.");
    Integer oldPos = IndexOfChild(oldChild);
    if (newChild->NodeType() == ntElement_Node) {
        // A second element is allowed only when it takes the place of the first.
        if (TDomElement* e = DocumentElement(); e && e != oldChild)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
        // When the old child is the doctype itself the positions are equal, so an element may
        // replace it.
        if (TDomDocumentTypeDecl* d = DoctypeDecl(); d && IndexOfChild(d) > oldPos)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
    } else if (newChild->NodeType() == ntDocument_Type_Decl_Node) {
        if (TDomDocumentTypeDecl* d = DoctypeDecl(); d && d != oldChild)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
        if (TDomElement* e = DocumentElement(); e && IndexOfChild(e) < oldPos)
            throw EHierarchy_Request_Err(u"Hierarchy request error.");
    } else if (newChild->NodeType() == ntDocument_Fragment_Node) {
        CheckFragmentInsert(newChild, nullptr, oldChild);
    }
    return TDomNode::ReplaceChild(newChild, oldChild);
}

namespace {
// Runs every step even when an earlier one raises (so that iterators always follow the tree);
// the first exception is raised at the end.
class TStepRunner {
public:
    // Keeps the first exception and drops any later one, so the steps after a failure still run.
    template <class F> void Run(F f) {
        try {
            f();
        } catch (...) {
            if (!fFirst) fFirst = std::current_exception();
        }
    }
    // Has to end every sequence of steps; without it a caught exception would be lost.
    void Finish() {
        if (fFirst) std::rethrow_exception(fFirst);
    }

private:
    std::exception_ptr fFirst;
};
} // namespace

// FModified is set before the handlers run, so they already see the document as modified. The
// document's own handler comes before the implementation's.
void TDomCustomDocument::DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr) {
    if (FDestroying) return;
    FModified = true;
    TStepRunner r;
    if (OnAttrModified) r.Run([&] { OnAttrModified(this, modifiedNode, attrChange, relatedAttr); });
    if (FDOMImpl) r.Run([&] { FDOMImpl->DoAttrModified(modifiedNode, attrChange, relatedAttr); });
    r.Finish();
}

namespace {
// Both steps of a notification, where the document has a handler (apart: the common case stays short).
template <class Event> [[gnu::noinline]] void NotifyInTwoSteps(TDomCustomDocument* doc, const Event& event,
                                                               TDomNode* node, void (TDomImplementation::*step)(TDomNode*)) {
    TStepRunner r;
    r.Run([&] { event(doc, node); });
    // Fetched only after the handler has run, so the step goes to the implementation the document
    // has at that moment.
    if (TDomImplementation* impl = doc->DomImplementation()) r.Run([&] { (impl->*step)(node); });
    r.Finish();
}
} // namespace

void TDomCustomDocument::DoCharacterDataModified(TDomNode* node) {
    if (FDestroying) return;
    FModified = true;
    // sent for every node of a load: without a handler of the document there is only one step
    if (!OnCharacterDataModified) {
        // A single step needs no runner: its exception goes straight to the caller, with no later
        // step to protect.
        if (FDOMImpl) FDOMImpl->DoCharacterDataModified(node);
        return;
    }
    NotifyInTwoSteps(this, OnCharacterDataModified, node, &TDomImplementation::DoCharacterDataModified);
}

void TDomCustomDocument::DoNodeClearing(TDomNode* node) {
    if (FDestroying) return;
    FModified = true;
    TStepRunner r;
    if (OnNodeClearing) r.Run([&] { OnNodeClearing(this, node); });
    if (FDOMImpl) r.Run([&] { FDOMImpl->DoNodeClearing(node); });
    // Each iterator is a step of its own, so an exception from a handler or from one iterator does
    // not keep the others from following the tree.
    for (auto& it : FCreatedNodeIterators) r.Run([&] { it->HandleNodeEvent(node, TDomNodeEvent::Clearing); });
    r.Finish();
}

void TDomCustomDocument::DoNodeInserted(TDomNode* node) {
    if (FDestroying) return;
    FModified = true;
    // sent for every node of a load: without a handler of the document there is only one step
    if (!OnNodeInserted) {
        if (FDOMImpl) FDOMImpl->DoNodeInserted(node);
        return;
    }
    NotifyInTwoSteps(this, OnNodeInserted, node, &TDomImplementation::DoNodeInserted);
}

// The iterators come last but are told even when a handler raised, because otherwise they could
// stay on a node that leaves the tree.
void TDomCustomDocument::DoNodeRemoving(TDomNode* node) {
    if (FDestroying) return;
    FModified = true;
    TStepRunner r;
    if (OnNodeRemoving) r.Run([&] { OnNodeRemoving(this, node); });
    if (FDOMImpl) r.Run([&] { FDOMImpl->DoNodeRemoving(node); });
    for (auto& it : FCreatedNodeIterators) r.Run([&] { it->HandleNodeEvent(node, TDomNodeEvent::Removing); });
    r.Finish();
}

// The base knows no declarations, so every attribute is plain character data. TDomDocument asks
// its validation agent instead.
TXmlDataType TDomCustomDocument::GetAttributeDataType(const String&, const String&) { return AS_STRING_DATATYPE; }

// Resolves references without a DTD: character references and the predefined entities only. The
// data type is ignored, so runs of spaces are not collapsed. Whenever it stops early, value stays
// empty, since it is filled only at the end.
void TDomCustomDocument::NormalizeAttributeValue(const String& literalValue, TXmlDataType, String& value,
                                                 TXmlErrorType& error) {
    value.clear();
    error = ET_NONE;
    TUtilsCustomWideStr buf;
    for (const TXmlAttrValueToken& t : XmlTokenizeAttrValue(literalValue)) {
        if (t.Error != ET_NONE) {
            if (IsFatalErrorType(t.Error)) {
                error = t.Error;
                return;
            }
            // A non-fatal problem does not stop the work. One for which IsErrorType holds is kept;
            // anything less gives way to a later problem.
            if (!IsErrorType(error)) error = t.Error;
        }
        switch (t.TokenKind) {
        case TXmlAttrValueToken::CharRef: {
            String ch;
            try {
                // The token holds only the part between the opening and the semicolon, so the
                // reference is put together again for the conversion.
                ch = XmlCharRefToStr(u"&#" + t.Value + u";");
            } catch (const EConvertError&) {
                error = ET_INVALID_CHAR_REF;
                return;
            }
            if (ch == u"<") {
                error = ET_LT_IN_ATTRIBUTE_VALUE;
                return;
            }
            buf.AddWideString(ch);
            break;
        }
        case TXmlAttrValueToken::EntityRef: {
            Char c = XmlRules::PredefinedEntityChar(t.Value);
            // A zero character means that the name is not a predefined entity; there are no
            // declarations here to look further in.
            if (!c) {
                error = ET_UNDEFINED_ENTITY_VC;
                return;
            }
            buf.AddWideChar(c);
            break;
        }
        case TXmlAttrValueToken::Text:
            // A white space character written literally becomes a space, so a tab turns into a
            // blank. The same tab written as &#9; comes in as a character reference and stays a
            // tab.
            buf.AddWideString(t.Value.size() == 1 && XmlRules::IsXmlWhiteSpace(t.Value[0]) ? String(u" ") : t.Value);
            break;
        }
    }
    value = buf.Value();
}

namespace {
// Nodes made without namespaces can be copied only into a TDomDocument, those with namespaces only
// into a TDomDocumentNS. The other kind of document raises here instead of getting a node it does
// not fit.
TDomDocument* AsDocument(TDomCustomDocument* d) {
    auto* r = dynamic_cast<TDomDocument*>(d);
    if (!r) throw EInvalidCast(u"Invalid class typecast");
    return r;
}
TDomDocumentNS* AsDocumentNS(TDomCustomDocument* d) {
    auto* r = dynamic_cast<TDomDocumentNS*>(d);
    if (!r) throw EInvalidCast(u"Invalid class typecast");
    return r;
}
} // namespace

// The unique_ptr holds the copy until it is complete, so an exception part-way frees it. The
// result has no parent yet; the caller takes it over.
TDomNode* TDomCustomDocument::CopyNode(TDomNode* node, bool deep) {
    if (!node) throw ENot_Supported_Err(u"Not supported error.");
    std::unique_ptr<TDomNode> copy;
    auto copyChildren = [&] {
        if (!deep) return;
        for (TDomNode* c = node->FirstChild(); c; c = c->NextSibling()) {
            // Goes through ImportNode rather than CopyNode, so that user data handlers run for the
            // descendants too.
            std::unique_ptr<TDomNode> cc(ImportNode(c, true));
            copy->AppendChild(cc.get());
            // Given up only after the append succeeded; if that raises, the child is still freed
            // here.
            cc.release();
        }
    };
    switch (node->NodeType()) {
    // The new reference is left without children even for a deep copy; TDomDocument fills it from
    // its own declarations.
    case ntEntity_Reference_Node: copy.reset(TDomEntityReference::Create(this, node->NodeName())); break;
    case ntElement_Node: {
        TDomElement* e = node->IsNamespaceNode()
                             ? TDomElement::CreateNS(AsDocumentNS(this), node->NamespaceURI(), node->NodeName())
                             : TDomElement::Create(AsDocument(this), node->NodeName());
        copy.reset(e);
        TDomNamedNodeMap* attrs = node->Attributes();
        // Attributes belong to the element, so they are copied even when deep is false.
        for (Integer i = 0; i < attrs->Length(); ++i) {
            auto* a = static_cast<TDomAttr*>(attrs->Item(i));
            // Defaulted attributes come from the source document's declarations and are not
            // carried over.
            if (!a->Specified()) continue;
            std::unique_ptr<TDomNode> ac(ImportNode(a, true));
            auto* attr = static_cast<TDomAttr*>(ac.get());
            if (e->IsNamespaceNode())
                e->SetAttributeNodeNS(attr);
            else
                e->SetAttributeNode(attr);
            ac.release();
        }
        copyChildren();
        break;
    }
    case ntAttribute_Node: {
        TDomAttr* a = node->IsNamespaceNode()
                          ? TDomAttr::CreateNS(AsDocumentNS(this), node->NamespaceURI(), node->NodeName(), true)
                          : TDomAttr::Create(AsDocument(this), node->NodeName(), true);
        copy.reset(a);
        a->StoreNodeValue(node->NodeValue());
        break;
    }
    case ntText_Node: {
        TDomText* t = TDomText::Create(this);
        copy.reset(t);
        t->StoreNodeValue(node->NodeValue());
        // TextIsElementContentWhitespace depends on this flag, so a copy without it could be
        // judged differently from its source.
        t->SetCharRefGenerated(static_cast<TDomText*>(node)->CharRefGenerated());
        break;
    }
    case ntCDATA_Section_Node:
        copy.reset(TDomCDATASection::Create(this));
        copy->StoreNodeValue(node->NodeValue());
        break;
    case ntComment_Node:
        copy.reset(TDomComment::Create(this));
        copy->StoreNodeValue(node->NodeValue());
        break;
    case ntProcessing_Instruction_Node:
        copy.reset(TDomProcessingInstruction::Create(this, node->NodeName()));
        copy->StoreNodeValue(node->NodeValue());
        break;
    case ntDocument_Fragment_Node:
        copy.reset(TDomDocumentFragment::Create(this));
        copyChildren();
        break;
    default: throw ENot_Supported_Err(u"Not supported error.");
    }
    return copy.release();
}

// The handlers are called on the source node once its copy is complete. In a deep import those of
// attributes and children therefore run before those of their parent.
TDomNode* TDomCustomDocument::ImportNode(TDomNode* importedNode, bool deep) {
    TDomNode* copy = CopyNode(importedNode, deep);
    if (copy) importedNode->CallUserDataHandlers(OT_NODE_IMPORTED, importedNode, copy);
    return copy;
}

// Frees the iterators marked invalid; pointers callers still hold to them must not be used
// afterwards.
void TDomCustomDocument::ClearInvalidNodeIterators() {
    std::erase_if(FCreatedNodeIterators, [](const std::unique_ptr<TDomNodeIterator>& it) { return it->Invalid(); });
}

namespace {
// Only this document tells its iterators and walkers of removals and of its end: a root of another
// document (or a node that no document owns) would leave them holding freed nodes.
void CheckOwnRoot(const TDomCustomDocument* doc, const TDomNode* root) {
    if (root && !TraversableIn(root, doc)) throw EWrong_Document_Err(u"Wrong document error.");
}
} // namespace

// The document owns the iterator and the caller only borrows it. It lives until
// ClearInvalidNodeIterators drops it, the document is cleared or it is destroyed.
TDomNodeIterator* TDomCustomDocument::CreateNodeIterator(TDomNode* root, TDomWhatToShow whatToShow,
                                                         TDomNodeFilter* nodeFilter, bool entityReferenceExpansion) {
    CheckOwnRoot(this, root);
    FCreatedNodeIterators.push_back(
        std::make_unique<TDomNodeIterator>(root, whatToShow, nodeFilter, entityReferenceExpansion));
    return FCreatedNodeIterators.back().get();
}

TDomTreeWalker* TDomCustomDocument::CreateTreeWalker(TDomNode* root, TDomWhatToShow whatToShow,
                                                     TDomNodeFilter* nodeFilter, bool entityReferenceExpansion) {
    CheckOwnRoot(this, root);
    FCreatedTreeWalkers.push_back(
        std::make_unique<TDomTreeWalker>(root, whatToShow, nodeFilter, entityReferenceExpansion));
    return FCreatedTreeWalkers.back().get();
}

// Frees the walker and sets the caller's pointer to null; a null pointer is accepted. A walker
// that this document did not make raises and leaves the pointer as it was.
void TDomCustomDocument::FreeTreeWalker(TDomTreeWalker*& treeWalker) {
    if (!treeWalker) return;
    for (auto it = FCreatedTreeWalkers.begin(); it != FCreatedTreeWalkers.end(); ++it)
        if (it->get() == treeWalker) {
            FCreatedTreeWalkers.erase(it);
            treeWalker = nullptr;
            return;
        }
    throw EWrong_Document_Err(u"Wrong document error.");
}

// ---- TDomDocument ----

TDomDocument::TDomDocument(TDomImplementation* aOwner) : TDomCustomDocument(aOwner) {
    FValidationAgent = std::make_unique<TDtdValidationAgent>(this);
}

TDomDocument* TDomDocument::Create(TDomImplementation* aOwner) { return Register(new TDomDocument(aOwner)); }

// BeginDestroy runs while the node lists and the agent still exist, because destroy handlers and
// dying nodes may still reach them. The base destructor would come too late for that.
TDomDocument::~TDomDocument() {
    BeginDestroy();
    FCreatedElementsNodeLists.clear();
    FValidationAgent.reset();
}

// Pointers obtained from GetElementsByTagName end here.
void TDomDocument::DoBeforeClear() {
    TDomCustomDocument::DoBeforeClear();
    FCreatedElementsNodeLists.clear();
}

void TDomDocument::NormalizeAttributeValue(const String& literalValue, TXmlDataType dataType, String& value,
                                           TXmlErrorType& error) {
    value.clear();
    FValidationAgent->NormalizeAttributeValue(literalValue, dataType, value, error);
}

TXmlDataType TDomDocument::GetAttributeDataType(const String& elementName, const String& attributeName) {
    return FValidationAgent->GetAttributeDataType(elementName, attributeName);
}

// Completes the entity references the base leaves empty. As ImportNode calls this virtually,
// references deep inside a copied subtree are expanded too.
TDomNode* TDomDocument::CopyNode(TDomNode* node, bool deep) {
    TDomNode* copy = TDomCustomDocument::CopyNode(node, deep);
    if (copy->NodeType() == ntEntity_Reference_Node)
        FValidationAgent->ExpandEntityReference(static_cast<TDomEntityReference*>(copy));
    return copy;
}

TDomElement* TDomDocument::GetElementById(const String& elementId) {
    Integer i = FValidationAgent->IDs().IndexOf(elementId);
    // The result is also null when the object stored under the ID is not an element.
    return i < 0 ? nullptr : dynamic_cast<TDomElement*>(FValidationAgent->IDs().Objects(i));
}

// True for blank text in an element declared to contain only elements. With list declared as
// (item+), the line breaks between the items qualify; a blank written as &#32; does not.
bool TDomDocument::TextIsElementContentWhitespace(const TDomText* text) {
    if (!text || text->CharRefGenerated() || !XmlRules::IsXmlWhiteSpaceOnly(text->Data())) return false;
    // Text that came from an entity reference belongs to the element around it, however many
    // references are nested.
    TDomNode* p = text->ParentNode();
    while (p && p->NodeType() == ntEntity_Reference_Node) p = p->ParentNode();
    if (!p || p->NodeType() != ntElement_Node) return false;
    TDtdElementDecl* decl = FValidationAgent->FindElementDecl(p->NodeName());
    return decl && decl->ContentType() == DTD_ELEMENT_CONTENTTYPE;
}

// Replaces the defaulted attributes in the whole subtree by those of the present declarations. The
// result is false as soon as one element in it is namespace-aware.
bool TDomDocument::PrepareAttributesOf(TDomNode* node) {
    bool own = true;
    if (node->NodeType() == ntElement_Node) {
        auto* e = static_cast<TDomElement*>(node);
        TDomNamedNodeMap* attrs = e->Attributes();
        // Backwards, because each deletion shrinks the map and moves the later items down.
        for (Integer i = attrs->Length() - 1; i >= 0; --i) {
            auto* a = static_cast<TDomAttr*>(attrs->Item(i));
            if (!a->Specified()) delete a; // leaves the element with its removal notification
        }
        FValidationAgent->AddDefaultAttributes(e);
        own = !e->IsNamespaceNode();
    }
    bool result = own;
    // The walk goes on after a false result, since the remaining elements still need their
    // attributes.
    for (TDomNode* c = node->FirstChild(); c; c = c->NextSibling())
        if (!PrepareAttributesOf(c)) result = false;
    return result;
}

// A document without an element has nothing to prepare and counts as successful.
bool TDomDocument::PrepareAttributes() {
    TDomElement* e = DocumentElement();
    return e ? PrepareAttributesOf(e) : true;
}

// Makes one list per tag name and returns the same one on later calls. It belongs to the document
// and must not be freed by the caller.
TDomNodeList* TDomDocument::GetElementsByTagName(const String& tagName) {
    for (auto& l : FCreatedElementsNodeLists)
        if (static_cast<TDomElementsNodeList*>(l.get())->QueryName() == tagName) return l.get();
    FCreatedElementsNodeLists.push_back(std::make_unique<TDomElementsNodeList>(tagName, this));
    return FCreatedElementsNodeLists.back().get();
}

// ---- TDomDocumentNS ----

TDomDocumentNS::TDomDocumentNS(TDomImplementation* aOwner)
    : TDomCustomDocument(aOwner), FIDs(std::make_unique<TUtilsWideStringList>()) {
    // GetElementById searches with Find, which relies on the sorted order. An ID that is already
    // there is ignored.
    FIDs->SetSorted(true);
    FIDs->SetDuplicates(TDuplicates::dupIgnore);
}

TDomDocumentNS* TDomDocumentNS::Create(TDomImplementation* aOwner) { return Register(new TDomDocumentNS(aOwner)); }

// Same order as in TDomDocument: the ID list and the node lists must outlast BeginDestroy.
TDomDocumentNS::~TDomDocumentNS() {
    BeginDestroy();
    FCreatedElementsNodeListNSs.clear();
    FIDs.reset();
}

void TDomDocumentNS::DoBeforeClear() {
    TDomCustomDocument::DoBeforeClear();
    FCreatedElementsNodeListNSs.clear();
}

TDomElement* TDomDocumentNS::GetElementById(const String& elementId) {
    Integer i;
    // The index is meaningful only when Find returns true.
    if (!FIDs->Find(elementId, i)) return nullptr;
    return dynamic_cast<TDomElement*>(FIDs->Objects(i));
}

// A list is reused only when both the URI and the local name match; it lives until the document is
// cleared or destroyed.
TDomNodeList* TDomDocumentNS::GetElementsByTagNameNS(const String& namespaceURI, const String& localName) {
    for (auto& l : FCreatedElementsNodeListNSs) {
        auto* x = static_cast<TDomElementsNodeListNS*>(l.get());
        if (x->QueryNamespaceURI() == namespaceURI && x->QueryLocalName() == localName) return l.get();
    }
    FCreatedElementsNodeListNSs.push_back(std::make_unique<TDomElementsNodeListNS>(namespaceURI, localName, this));
    return FCreatedElementsNodeListNSs.back().get();
}

// ---- TDomDocumentXPath ----

TDomDocumentXPath* TDomDocumentXPath::Create(TDomImplementation* aOwner) {
    return Register(new TDomDocumentXPath(aOwner));
}

namespace {
// Is also accepts derived classes, which the exact comparison in BeforeAddOwnedObject does not.
// Any other kind raises, with its class name in the message.
[[gnu::noinline]] void CheckXPathDocumentKind(TCustomOwnedObject* obj) {
    if (obj->Is<TDomElement>() || obj->Is<TDomText>() || obj->Is<TDomAttr>() || obj->Is<TDomDocumentFragment>() ||
        obj->Is<TDomProcessingInstruction>() || obj->Is<TDomComment>() || obj->Is<TDomEntityReference>() ||
        obj->Is<TDomDocumentTypeDecl>())
        return;
    throw ENot_Supported_Err(u"Not supported error: " + obj->ClassName());
}
} // namespace

void TDomDocumentXPath::BeforeAddOwnedObject(TCustomOwnedObject* obj) {
    // the kinds a load makes by the million first, by their exact class (the same type record within
    // one program; where it is not, the full check below answers)
    const std::type_info* kind = &typeid(*obj);
    // Comparing addresses costs almost nothing. A mismatch proves nothing, so it leads to the full
    // check and not to a refusal.
    if (kind == &typeid(TDomElement) || kind == &typeid(TDomText)) return;
    CheckXPathDocumentKind(obj);
}
