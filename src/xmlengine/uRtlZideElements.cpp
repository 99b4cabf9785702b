/*
 * Implements the text, attribute and element nodes of the document tree. Edits go through the base
 * node's storage and are then reported to the root document, if there is one. An element keeps its
 * attributes in a record made on first need, where a listing and the name map over it share the
 * same data, and its name in a record that other elements may share. Attributes point back to
 * their map, so adding, removing and destroying them has to keep both sides in step. Namespace
 * lookups and text normalization walk the tree in loops instead of recursing per level.
 */
#include "xmlengine/uRtlZideElements.h"

#include <algorithm>
#include <vector>

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideUtils.h"

using namespace XmlRules;

// ---- character data ----

TDomCharacterData::TDomCharacterData(TDomCustomDocument* aOwner) : TDomNode(aOwner) { FAllowedChildTypes = 0; }


// A node outside a document changes silently, as there is nobody to tell.
void TDomCharacterData::NotifyCharacterDataModified() {
    if (TDomCustomDocument* d = RootDocument()) d->DoCharacterDataModified(this);
}

// Notifies after the value is stored, so listeners see the new text and a refused write is not
// reported.
void TDomCharacterData::SetData(const String& value) {
    TDomNode::SetNodeValue(value);
    NotifyCharacterDataModified();
}

// The data operations read and change the stored text where it is: a copy of the whole text per call made a
// text read or grown in small pieces cost the square of its length.
Integer TDomCharacterData::Length() const { return static_cast<Integer>(StoredNodeValue().size()); }

// An offset equal to the length is allowed and gives an empty string; a count reaching past the
// end is cut by substr. On "hello", offset 3 with count 10 gives "lo", offset 5 gives an empty
// string and offset 6 throws.
String TDomCharacterData::SubstringData(Integer offset, Integer count) const {
    const String& d = StoredNodeValue();
    if (offset < 0 || offset > static_cast<Integer>(d.size()) || count < 0)
        throw EIndex_Size_Err(u"Index size error.");
    return d.substr(offset, count);
}

// Adds a piece to the stored value without joining the whole text, which keeps many small appends
// cheap. NormalizeSubtree relies on this when it merges long runs.
void TDomCharacterData::AppendData(const String& arg) {
    CheckNotReadonly();
    AppendNodeValue(arg);
}

// A replacement of zero characters. An offset equal to the length therefore appends, and the
// read-only and range checks are those of ReplaceData.
void TDomCharacterData::InsertData(Integer offset, const String& arg) { ReplaceData(offset, 0, arg); }

void TDomCharacterData::DeleteData(Integer offset, Integer count) { ReplaceData(offset, count, String()); }

// Both checks come before the text is touched, so a refused call changes nothing. With "abcdef",
// offset 4 and count 10, the count becomes 2 and the result is "abcd" followed by arg.
void TDomCharacterData::ReplaceData(Integer offset, Integer count, const String& arg) {
    CheckNotReadonly();
    const Integer len = Length();
    if (offset < 0 || offset > len || count < 0) throw EIndex_Size_Err(u"Index size error.");
    // Compared by subtraction because offset + count could overflow for a huge count; len - offset
    // cannot be negative after the check above.
    if (count > len - offset) count = len - offset;
    // Length joined any pieces into the stored text: it changes in place, then tells as a write of Data does
    FNodeValue.replace(static_cast<size_t>(offset), static_cast<size_t>(count), arg);
    NotifyCharacterDataModified();
}

TDomText* TDomText::Create(TDomCustomDocument* aOwner) { return QxNewNode<TDomText>(aOwner, aOwner); }
TDomText* TDomText::Create(TDomCustomDocument* aOwner, const String& data) {
    return QxNewNode<TDomText>(aOwner, aOwner, data);
}
TDomCDATASection* TDomCDATASection::Create(TDomCustomDocument* aOwner) {
    return QxNewNode<TDomCDATASection>(aOwner, aOwner);
}
TDomComment* TDomComment::Create(TDomCustomDocument* aOwner) { return QxNewNode<TDomComment>(aOwner, aOwner); }

// Only a TDomDocument can judge this; with another kind of root document, or none, the answer is
// false.
bool TDomText::IsElementContentWhitespace() const {
    if (auto* doc = dynamic_cast<TDomDocument*>(RootDocument())) return doc->TextIsElementContentWhitespace(this);
    return false;
}

// Keeps the text before offset in this node and moves the rest to a new node placed right after
// it. Splitting "abcdef" at 2 leaves "ab" here and returns "cdef"; splitting at the length returns
// an empty node. Without a parent the new node is returned unattached.
TDomText* TDomText::SplitText(Integer offset) {
    CheckNotReadonly();
    Integer len = Length();
    if (offset < 0 || offset > len) throw EIndex_Size_Err(u"Index size error.");
    // A parent that refuses the new node must refuse before the data is cut, or the tail is lost.
    if (TDomNode* p = ParentNode(); p && p->IsReadonly())
        throw ENo_Modification_Allowed_Err(u"No modification allowed.");
    TDomText* n = TDomText::Create(OwnerDocument());
    try {
        n->SetData(Data().substr(offset));
        // Both halves come from the same text, so the new node takes over the mark that the text
        // came from character references.
        n->SetCharRefGenerated(FCharRefGenerated);
        DeleteData(offset, len - offset);
        if (TDomNode* p = ParentNode()) p->InsertBefore(n, NextSibling());
    } catch (...) {
        // Reached when any step after the creation fails; the caller never receives the node, so
        // it is destroyed here.
        delete n;
        throw;
    }
    return n;
}

// ---- attributes ----

TDomAttr::TDomAttr(TDomCustomDocument* aOwner, const String& name, bool spcfd)
    : TDomNode(aOwner), FNodeName(name), FSpecified(spcfd) {
    FAllowedChildTypes = 0;
}

// Makes an attribute without namespace data, yet still recognizes namespace declarations by their
// name. "xmlns:a" is marked as prefixed, while "xmlns:" and "xmlns:a:b" stay unmarked because what
// follows the first colon is not a name without colons.
TDomAttr* TDomAttr::Create(TDomDocument* aOwner, const String& name, bool spcfd) {
    if (!IsXmlName(name)) throw EInvalid_Character_Err(u"Invalid character error.");
    std::unique_ptr<TDomAttr> a(new TDomAttr(aOwner, name, spcfd));
    if (name == u"xmlns")
        a->FIsXmlnsDecl = NSDT_DEFAULT;
    else if (name.rfind(u"xmlns:", 0) == 0 && IsXmlNCName(StringView(name).substr(6)))
        a->FIsXmlnsDecl = NSDT_PREFIXED;
    // Until this point the unique_ptr frees the attribute if anything throws; from here on it is
    // handed to its owner.
    return TCustomOwnedObject::Adopt(aOwner, a.release());
}

// Two errors are told apart when the name cannot be split: "a:b:c" is a legal XML name but not a
// qualified one and gives a namespace error, while "1a" is no name at all and gives an invalid
// character error.
TDomAttr* TDomAttr::CreateNS(TDomDocumentNS* aOwner, const String& namespaceURI, const String& qualifiedName,
                             bool spcfd) {
    String prefix, local;
    if (!XmlSplitQualifiedName(qualifiedName, prefix, local)) {
        if (!IsXmlName(qualifiedName)) throw EInvalid_Character_Err(u"Invalid character error.");
        throw ENamespace_Err(u"Namespace error.");
    }
    std::unique_ptr<TDomAttr> a(new TDomAttr(aOwner, qualifiedName, spcfd));
    a->FIsNamespaceNode = true;
    a->FNamespaceURI = namespaceURI;
    a->FPrefix = prefix;
    a->FLocalName = local;
    a->FIsXmlnsDecl = prefix == u"xmlns" ? NSDT_PREFIXED : qualifiedName == u"xmlns" ? NSDT_DEFAULT : NSDT_NONE;
    return TCustomOwnedObject::Adopt(aOwner, a.release());
}

// In a sweep the destructor returns without unlinking the attribute from its map. That is only
// right if the element goes in the same sweep, so an attribute whose element has a different owner
// is refused; one with no element passes.
bool TDomAttr::NodeSweepable(const TCustomOwnedObject* owner) const {
    if (!TDomNode::NodeSweepable(owner)) return false;
    TDomNode* element = FOwnerMap ? FOwnerMap->OwnerNode() : nullptr;
    return !element || element->Owner() == owner;
}

TDomAttr::~TDomAttr() {
    if (Swept()) return; // the element and its map go in the same sweep
    // The qualified call names the function of this class directly, without virtual dispatch, as
    // suits a destructor.
    if (TDomElement* e = TDomAttr::OwnerElement()) {
        bool ro = e->IsReadonly();
        // Destruction must succeed on a read-only element too, so the flag is lifted for the
        // removal and put back afterwards.
        e->SetReadOnly(false);
        try {
            e->RemoveAttributeNode(this);
        } catch (...) {
            // a destructor must not throw; the map link is cut below in any case
        }
        e->SetReadOnly(ro);
    }
    // Covers the cases in which the link is still there: the removal above threw, or the map
    // belongs to a node that is not an element.
    if (FOwnerMap) FOwnerMap->DetachItem(this);
}

// Null also when the map belongs to another kind of node, so an attribute can be in a map and
// still have no owner element.
TDomElement* TDomAttr::OwnerElement() const {
    if (!FOwnerMap) return nullptr;
    TDomNode* o = FOwnerMap->OwnerNode();
    return o && o->NodeType() == ntElement_Node ? static_cast<TDomElement*>(o) : nullptr;
}

// The type depends on the pair of element name and attribute name, so without an element or a
// document it falls back to a plain string.
TXmlDataType TDomAttr::DataType() const {
    TDomCustomDocument* d = RootDocument();
    TDomElement* e = OwnerElement();
    if (d && e) return d->GetAttributeDataType(e->NodeName(), NodeName());
    return AS_STRING_DATATYPE;
}

// Returns the value normalized by the document according to DataType, while NodeValue gives the
// stored text. Without a document the stored text is returned as it is. Warnings are tolerated;
// any more serious result throws.
String TDomAttr::Value() const {
    TDomCustomDocument* d = RootDocument();
    if (!d) return NodeValue();
    String v;
    TXmlErrorType err = ET_NONE;
    d->NormalizeAttributeValue(NodeValue(), DataType(), v, err);
    if (!IsWarningType(err)) throw EConvertError(u"Attribute value normalization failed.");
    return v;
}

void TDomAttr::NotifyOwnerElement(TDomAttrChange attrChange) {
    if (TDomElement* e = OwnerElement()) e->DoAttrModified(e, attrChange, this);
}

// Reports a modification to the owner element each time. Code that fills a new attribute calls
// TDomNode::SetNodeValue instead, so that only the addition is reported.
void TDomAttr::SetNodeValue(const String& value) {
    TDomNode::SetNodeValue(value);
    NotifyOwnerElement(AC_MODIFICATION);
}

// Rebuilds the node name from prefix and local part: prefix "b" on "a:item" gives "b:item", and an
// empty prefix gives "item".
void TDomAttr::SetPrefix(const String& value) {
    if (value.empty()) {
        FPrefix.clear();
        // a node made without namespaces has no local part: it keeps its name
        if (!FLocalName.empty() && FNodeName != FLocalName) {
            FNodeName = FLocalName;
            // The map finds its items by name, so it has to be told whenever the name of an item
            // changes.
            if (FOwnerMap) FOwnerMap->ItemRenamed();
        }
        return;
    }
    CheckNotReadonly();
    if (!IsXmlName(value)) throw EInvalid_Character_Err(u"Invalid character error.");
    if (!IsXmlNCName(value)) throw ENamespace_Err(u"Namespace error.");
    FPrefix = value;
    FNodeName = value + u":" + FLocalName;
    if (FOwnerMap) FOwnerMap->ItemRenamed();
}

// An attribute without a prefix is in no namespace, as the default declaration does not apply to
// attributes; hence the empty result. Other prefixes are looked up from the owner element upwards.
String TDomAttr::LookupNamespaceURI(const String& aPrefix) const {
    if (aPrefix.empty()) return String();
    if (TDomElement* e = OwnerElement()) return e->LookupNamespaceURI(aPrefix);
    return TDomNode::LookupNamespaceURI(aPrefix);
}

// ---- elements ----

TDomElement::TDomElement(TDomCustomDocument* aOwner, TDomElementNamePtr name)
    : TDomNode(aOwner), FName(std::move(name)) {
    FAllowedChildTypes = DOM_CONTENT_CHILD_TYPES;
    FIsNamespaceNode = FName->NamespaceAware;
}

// Created on first use, so an element without attributes or tag-name lists carries no record. It
// can be called on a const element, and from then on the record stays.
TDomElement::TAttributeRecord& TDomElement::Record() const {
    if (!FRecord) FRecord = std::make_unique<TAttributeRecord>();
    return *FRecord;
}

// Reads the attributes without creating a record; elements that have none share one empty vector.
const std::vector<TCustomOwnedNode*>& TDomElement::AttributeListing() const {
    static const std::vector<TCustomOwnedNode*> none;
    return FRecord ? FRecord->Listing : none;
}

// The map works directly on the Listing of the record, so both views always show the same
// attributes. The record must not be moved or replaced while the map exists, as the map holds the
// address of that Listing.
TDomNamedNodeMap* TDomElement::Attributes() const {
    TAttributeRecord& r = Record();
    if (!r.Map)
        r.Map = std::make_unique<TDomNamedNodeMap>(const_cast<TDomElement*>(this), &r.Listing, ShowOf(ntAttribute_Node),
                                                   FIsNamespaceNode);
    return r.Map.get();
}

TDomElement* TDomElement::Create(TDomDocument* aOwner, const String& tagName) {
    // a name found in the document's table was checked when it was made
    TDomElementNamePtr name = aOwner ? aOwner->FindElementName(false, String(), tagName) : nullptr;
    // Name checking happens only when the table has no entry, or when there is no owner and thus
    // no table. The new record is then added, so the next element with this tag name shares it.
    if (!name) {
        if (!IsXmlName(tagName)) throw EInvalid_Character_Err(u"Invalid character error.");
        TDomElementName n;
        n.NodeName = tagName;
        name = TDomElementNamePtr::Make(std::move(n));
        if (aOwner) aOwner->AddElementName(name);
    }
    return QxNewNode<TDomElement>(aOwner, aOwner, std::move(name));
}

TDomElement* TDomElement::CreateNS(TDomDocumentNS* aOwner, const String& namespaceURI, const String& qualifiedName) {
    // The first argument keeps namespace-aware names apart from those made by Create, so an equal
    // tag name made both ways does not share a record.
    TDomElementNamePtr name = aOwner ? aOwner->FindElementName(true, namespaceURI, qualifiedName) : nullptr;
    if (!name) {
        String prefix, local;
        if (!XmlSplitQualifiedName(qualifiedName, prefix, local)) {
            if (IsXmlName(qualifiedName)) throw ENamespace_Err(u"Namespace error.");
            throw EInvalid_Character_Err(u"Invalid character error.");
        }
        // These three checks tie prefix and URI together. The namespace for declarations is
        // refused for elements, a prefix needs a URI, and "xml" goes only with its own URI:
        // "xml:a" with another URI fails, and so does "b:a" with the XML URI.
        if (prefix == u"xmlns" || namespaceURI == XMLNS_NAMESPACE_URI) throw ENamespace_Err(u"Namespace error.");
        if (namespaceURI.empty() && !prefix.empty()) throw ENamespace_Err(u"Namespace error.");
        if ((prefix == u"xml") != (namespaceURI == XML_NAMESPACE_URI)) throw ENamespace_Err(u"Namespace error.");
        TDomElementName n;
        n.NamespaceAware = true;
        n.NodeName = qualifiedName;
        n.NamespaceURI = namespaceURI;
        n.Prefix = prefix;
        n.LocalName = local;
        name = TDomElementNamePtr::Make(std::move(n));
        if (aOwner) aOwner->AddElementName(name);
    }
    return QxNewNode<TDomElement>(aOwner, aOwner, std::move(name));
}

TDomElement::~TDomElement() {
    // in a sweep the attributes go on their own
    if (!Swept()) {
        // Removal of attributes must not be refused while the element is being destroyed, so the
        // read-only flag is dropped for good.
        SetReadOnly(false);
        RemoveAllAttributes(true);
    }
    // The tag-name lists were built on this element, so they are released here, before its members
    // and base are torn down. This is done in a sweep as well.
    if (FRecord) FRecord->Lists = TCreatedLists();
}

// Stricter than a test of the element alone. User data rules a sweep out, and so does an attribute
// with a different owner: it would survive the sweep and keep pointing at the map of a destroyed
// element.
bool TDomElement::NodeSweepable(const TCustomOwnedObject* owner) const {
    if (UserDataRecord()) return false;
    if (FRecord)
        for (TCustomOwnedNode* a : FRecord->Listing)
            if (a->Owner() != owner) return false;
    return true;
}

void TDomElement::RemoveAllAttributes(bool destroy) {
    // Takes the front item anew each time, because every removal shortens the listing and would
    // invalidate an iterator over it.
    while (FRecord && !FRecord->Listing.empty()) {
        auto* a = static_cast<TDomAttr*>(FRecord->Listing.front());
        RemoveAttributeNode(a); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the element's own; no descendant overrides it
        // Deleted only after it was unlinked, so its destructor does not have to remove it from
        // the element again. Without destroy the attributes are just detached.
        if (destroy) delete a;
    }
}

void TDomElement::DoBeforeClear() {
    // replaces the node base's hook: no node-clearing notification for elements
    RemoveAllAttributes(true);
}

void TDomElement::DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr) {
    if (TDomCustomDocument* d = RootDocument()) d->DoAttrModified(modifiedNode, attrChange, relatedAttr);
}

TDomAttr* TDomElement::GetAttributeNode(const String& name) const {
    // the map's namespace rule holds without attributes too
    if (AttributeListing().empty() && !FIsNamespaceNode) return nullptr;
    // Reached by an empty namespace-aware element too, which creates the record and map so that
    // the map can apply its rule for this kind of lookup.
    return static_cast<TDomAttr*>(Attributes()->GetNamedItem(name));
}

TDomAttr* TDomElement::GetAttributeNodeNS(const String& namespaceURI, const String& localName) const {
    // The mirror image of GetAttributeNode: here the shortcut is for namespace-aware elements, and
    // a plain element goes on to the map even when it has no attributes.
    if (AttributeListing().empty() && FIsNamespaceNode) return nullptr;
    return static_cast<TDomAttr*>(Attributes()->GetNamedItemNS(namespaceURI, localName));
}

bool TDomElement::HasAttribute(const String& name) const { return GetAttributeNode(name) != nullptr; }

bool TDomElement::HasAttributeNS(const String& namespaceURI, const String& localName) const {
    return GetAttributeNodeNS(namespaceURI, localName) != nullptr;
}

// Resolves the references in the stored text but does not normalize by data type as
// GetAttributeNormalizedValue does. A missing attribute and an empty one both give an empty
// string; HasAttribute tells them apart.
String TDomElement::GetAttributeLiteralValue(const String& name) const {
    TDomAttr* a = GetAttributeNode(name);
    return a ? XmlResolveReferences(a->NodeValue()) : String();
}

String TDomElement::GetAttributeNSLiteralValue(const String& namespaceURI, const String& localName) const {
    TDomAttr* a = GetAttributeNodeNS(namespaceURI, localName);
    return a ? XmlResolveReferences(a->NodeValue()) : String();
}

namespace {
// Turns every standard exception from normalization into one EConvertError, so callers have a
// single type to handle. A null attribute gives an empty string.
String NormalizedValueOf(const TDomAttr* a) {
    if (!a) return String();
    try {
        return a->Value();
    } catch (const std::exception&) {
        throw EConvertError(u"Literal attribute value cannot be resolved.");
    }
}
} // namespace

String TDomElement::GetAttributeNormalizedValue(const String& name) const {
    return NormalizedValueOf(GetAttributeNode(name));
}

String TDomElement::GetAttributeNSNormalizedValue(const String& namespaceURI, const String& localName) const {
    return NormalizedValueOf(GetAttributeNodeNS(namespaceURI, localName));
}

// Lists are kept per name, so asking twice for "item" returns the same object. The element owns
// them: the caller must not delete the result, and it does not outlive the element.
TDomNodeList* TDomElement::GetElementsByTagName(const String& name) {
    auto& lists = CreatedLists().ByName;
    for (auto& l : lists)
        if (static_cast<TDomElementsNodeList*>(l.get())->QueryName() == name) return l.get();
    lists.push_back(std::make_unique<TDomElementsNodeList>(name, this));
    return lists.back().get();
}

TDomNodeList* TDomElement::GetElementsByTagNameNS(const String& namespaceURI, const String& localName) {
    auto& lists = CreatedLists().ByNameNS;
    for (auto& l : lists) {
        auto* x = static_cast<TDomElementsNodeListNS*>(l.get());
        // URI and local name must both match, since the same local name in two namespaces needs
        // two lists.
        if (x->QueryNamespaceURI() == namespaceURI && x->QueryLocalName() == localName) return l.get();
    }
    lists.push_back(std::make_unique<TDomElementsNodeListNS>(namespaceURI, localName, this));
    return lists.back().get();
}

// The notice is sent only after the map has let the attribute go, so a refused removal is not
// reported. The attribute is returned and not freed.
TDomAttr* TDomElement::RemoveAttributeNode(TDomAttr* oldAttr) {
    Attributes()->RemoveItem(oldAttr);          // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the element's own; no descendant overrides it
    DoAttrModified(this, AC_REMOVAL, oldAttr); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the element's own; no descendant overrides it
    return oldAttr;
}

// A missing attribute is an error here, unlike in the getters. The removed node is not destroyed
// by this call.
void TDomElement::RemoveAttribute(const String& name) {
    TDomAttr* a = GetAttributeNode(name);
    if (!a) throw ENot_Found_Err(u"Node not found error.");
    RemoveAttributeNode(a);
}

void TDomElement::RemoveAttributeNS(const String& namespaceURI, const String& localName) {
    TDomAttr* a = GetAttributeNodeNS(namespaceURI, localName);
    if (!a) throw ENot_Found_Err(u"Node not found error.");
    RemoveAttributeNode(a);
}

// The result tells what happened: null when an existing attribute got the new value, the new node
// when one was added. A caller must not take null for a failure, as failures throw.
TDomAttr* TDomElement::SetAttribute(const String& name, const String& value) {
    CheckNotReadonly();
    if (TDomAttr* a = GetAttributeNode(name)) {
        a->SetNodeValue(value);
        return nullptr;
    }
    auto* doc = dynamic_cast<TDomDocument*>(RootDocument());
    if (!doc) throw EInvalidCast(u"Invalid class typecast");
    TDomAttr* a = TDomAttr::Create(doc, name, true);
    try {
        // Uses the base setter directly. The attribute is not yet in the map, and listeners get
        // one addition notice below instead of a modification as well.
        a->TDomNode::SetNodeValue(value);
        Attributes()->AddItem(a);
    } catch (...) {
        // The map did not take the attribute, so nothing else refers to it and it is destroyed
        // before the error goes on.
        delete a;
        throw;
    }
    DoAttrModified(this, AC_ADDITION, a);
    return a;
}

TDomAttr* TDomElement::SetAttributeNS(const String& namespaceURI, const String& qualifiedName, const String& value) {
    CheckNotReadonly();
    String prefix, local;
    if (!XmlSplitQualifiedName(qualifiedName, prefix, local)) {
        if (IsXmlName(qualifiedName)) throw ENamespace_Err(u"Namespace error.");
        throw EInvalid_Character_Err(u"Invalid character error." + qualifiedName);
    }
    // Looks for URI and local name and ignores the prefix. Setting "b:x" where "a:x" exists in the
    // same namespace therefore renames that attribute to "b:x" and changes its value, instead of
    // adding a second one.
    if (TDomAttr* a = GetAttributeNodeNS(namespaceURI, local)) {
        // checked first, so that a failure leaves the attribute unchanged
        if (a->IsReadonly()) throw ENo_Modification_Allowed_Err(u"No modification allowed error.");
        a->SetPrefix(prefix);
        a->SetNodeValue(value);
        return nullptr;
    }
    auto* doc = dynamic_cast<TDomDocumentNS*>(RootDocument());
    if (!doc) throw EInvalidCast(u"Invalid class typecast");
    TDomAttr* a = TDomAttr::CreateNS(doc, namespaceURI, qualifiedName, true);
    try {
        a->TDomNode::SetNodeValue(value);
        Attributes()->AddItem(a);
    } catch (...) {
        delete a;
        throw;
    }
    DoAttrModified(this, AC_ADDITION, a);
    return a;
}

TDomAttr* TDomElement::SetAttributeNode(TDomAttr* newAttr) {
    // Has to be read before the map call, because afterwards the attribute belongs to this element
    // in any case. An attribute that already had an element causes no addition notice.
    bool hadOwner = newAttr && newAttr->OwnerElement();
    auto* old = static_cast<TDomAttr*>(Attributes()->SetNamedItem(newAttr));
    if (!hadOwner) DoAttrModified(this, AC_ADDITION, newAttr);
    return old;
}

TDomAttr* TDomElement::SetAttributeNodeNS(TDomAttr* newAttr) {
    // Same order as in SetAttributeNode, with the lookup of a replaced attribute done by namespace
    // and local name.
    bool hadOwner = newAttr && newAttr->OwnerElement();
    auto* old = static_cast<TDomAttr*>(Attributes()->SetNamedItemNS(newAttr));
    if (!hadOwner) DoAttrModified(this, AC_ADDITION, newAttr);
    return old;
}

void TDomElement::SetPrefix(const String& value) {
    CheckNotReadonly();
    const String& uri = FName->NamespaceURI;
    // An element in the XML namespace accepts no prefix but "xml". Any other element may take
    // neither "xml" nor "xmlns", and without a namespace URI only an empty prefix is accepted.
    if (uri == XML_NAMESPACE_URI) {
        if (value != u"xml") throw ENamespace_Err(u"Namespace error.");
    } else if ((uri.empty() && !value.empty()) || value == u"xml" || value == u"xmlns") {
        throw ENamespace_Err(u"Namespace error.");
    }
    // Works on a copy because other elements may use the same name record. If one of two "a:item"
    // elements gets prefix "b", it becomes "b:item" and the other stays "a:item".
    TDomElementName n = *FName;
    if (value.empty()) {
        n.Prefix.clear();
        if (!n.LocalName.empty()) n.NodeName = n.LocalName;
    } else {
        if (!IsXmlName(value)) throw EInvalid_Character_Err(u"Invalid character error.");
        if (!IsXmlNCName(value)) throw ENamespace_Err(u"Namespace error.");
        n.Prefix = value;
        n.NodeName = value + u":" + n.LocalName;
    }
    // the shared record stays as it is for the other elements
    FName = TDomElementNamePtr::Make(std::move(n));
}

// Looks at this element's own attributes only; the callers do the climbing. An empty prefix asks
// for the default declaration, so "xmlns" answers for an empty prefix and "xmlns:p" for "p".
const TDomAttr* TDomElement::FindXmlnsDecl(const String& aPrefix) const {
    for (TCustomOwnedNode* n : AttributeListing()) {
        auto* a = static_cast<const TDomAttr*>(n);
        if (aPrefix.empty()) {
            if (a->IsXmlnsDecl() == NSDT_DEFAULT) return a;
        } else if (a->IsXmlnsDecl() == NSDT_PREFIXED) {
            // attributes made without namespaces carry the declared prefix after "xmlns:"
            String local = a->IsNamespaceNode() ? a->LocalName() : a->NodeName().substr(6);
            if (local == aPrefix) return a;
        }
    }
    return nullptr;
}

// Both go up the ancestor elements in a loop: the depth of the tree is the input's.
String TDomElement::LookupNamespaceURI(const String& aPrefix) const {
    for (const TDomElement* e = this;;) {
        // The nearest declaration wins even if its value is empty, so an inner xmlns="" hides an
        // outer default namespace.
        if (const TDomAttr* a = e->FindXmlnsDecl(aPrefix)) return a->NodeValue();
        TDomNode* p = e->ParentNode();
        // The topmost element passes the question to the base class. The qualified call is needed:
        // a virtual one would come back to this function and never end.
        if (!p || p->NodeType() != ntElement_Node) return e->TDomNode::LookupNamespaceURI(aPrefix);
        e = static_cast<const TDomElement*>(p);
    }
}

bool TDomElement::HasNamespaceURI(const String& aPrefix) const {
    for (const TDomElement* e = this;;) {
        // Asks only whether a declaration exists, so one with an empty value counts too, which the
        // URI returned by LookupNamespaceURI could not show.
        if (e->FindXmlnsDecl(aPrefix)) return true;
        TDomNode* p = e->ParentNode();
        if (!p || p->NodeType() != ntElement_Node) return e->TDomNode::HasNamespaceURI(aPrefix);
        e = static_cast<const TDomElement*>(p);
    }
}

namespace {

// Text nodes merged into the first of their run, in reverse document order: they go together, last first as
// merging from the end frees them, so that the child list is compacted once, not shifted for each. They leave
// the tree without a removing notification.
void DestroyMerged(std::vector<TCustomOwnedNode*>& AMerged) {
    // The nodes were collected from the last to the first, so reversing puts them in document
    // order for DestroyNodes.
    std::reverse(AMerged.begin(), AMerged.end());
    TCustomOwnedNode::DestroyNodes(AMerged);
}

} // namespace

// Each run of adjacent text nodes is found from its end, as an element's children are visited from the last; its
// first node takes the others' data as appended pieces, joined once when read (taken from the end, each merge
// copied the whole merged tail again). The subtree is walked with a stack of its own, not by each child's
// Normalize calling its children's: a deep tree took stack per level.
void NormalizeSubtree(TDomNode* AStart) {
    // One level of the walk. Only frames of elements merge text; frames of other nodes, such as a
    // document, serve to reach the elements below them.
    struct TFrame {
        TDomNode* Node = nullptr;
        bool Element = false;
        bool Started = false;
        TDomNode* Next = nullptr;  // the child to visit next
        std::vector<TCustomOwnedNode*> Merged;
    };
    std::vector<TFrame> stack;
    auto push = [&stack](TDomNode* n) {
        TFrame f;
        f.Node = n;
        f.Element = n->NodeType() == ntElement_Node;
        stack.push_back(std::move(f));
    };
    push(AStart);
    try {
        while (!stack.empty()) {
            // This reference becomes invalid as soon as push grows the stack. Each branch
            // therefore stores f.Next before it pushes and then continues without touching f
            // again.
            TFrame& f = stack.back();
            if (!f.Started) {
                f.Started = true;
                // Elements are walked backwards, as runs of text are found from their end; other
                // nodes are walked forwards.
                f.Next = f.Element ? f.Node->LastChild() : f.Node->FirstChild();
            }
            TDomNode* c = f.Next;
            if (!c) {
                if (f.Element) {
                    // Merged nodes are destroyed only after all children were visited. Until then
                    // they stay linked as siblings, so the walk can still step across them.
                    DestroyMerged(f.Merged);
                    for (TCustomOwnedNode* a : static_cast<TDomElement*>(f.Node)->AttributeListing())
                        static_cast<TDomNode*>(a)->Normalize();
                }
                stack.pop_back();
                continue;
            }
            if (!f.Element) {
                f.Next = c->NextSibling();
                push(c);
                continue;
            }
            TDomNode* prev = c->PreviousSibling();
            f.Next = prev;
            if (c->NodeType() != ntText_Node) {
                push(c);
                continue;
            }
            // Goes back from c to the start of its text run. With children A, "x", "y", "z", B and
            // c at "z", first becomes "x" and the next child to visit becomes A.
            TDomNode* first = c;
            while (prev && prev->NodeType() == ntText_Node) {
                first = prev;
                prev = prev->PreviousSibling();
            }
            f.Next = prev;
            if (first != c) {
                auto* t = static_cast<TDomText*>(first);
                // Appends in document order up to and including c, so "x", "y", "z" become "xyz"
                // in the first node. One merged part that came from character references is enough
                // to mark the whole.
                for (TDomNode* n = first->NextSibling();; n = n->NextSibling()) {
                    auto* m = static_cast<TDomText*>(n);
                    t->AppendData(m->Data());
                    if (m->CharRefGenerated()) t->SetCharRefGenerated(true);
                    if (n == c) break;
                }
                // Collects the emptied-out part of the run from its end, here "z" and then "y";
                // the first node stays out, as it holds the joined text.
                for (TDomNode* n = c; n != first; n = n->PreviousSibling()) f.Merged.push_back(n);
            }
        }
    } catch (...) {
        // the runs merged before a refusal keep their data in one node only, at every level
        while (!stack.empty()) {
            // Unfinished frames never reach the normal clean-up above, so their collected nodes
            // are destroyed here before the error goes on. Otherwise text already joined would
            // appear twice in the tree.
            DestroyMerged(stack.back().Merged);
            stack.pop_back();
        }
        throw;
    }
}

void TDomElement::Normalize() { NormalizeSubtree(this); }
