/*
 * Builds the less common DOM nodes: processing instructions, doctype declarations, entity
 * references, fragments and XPath namespace nodes. Creation goes through static Create functions;
 * those for processing instructions, entity references and namespace nodes check their text first,
 * so a rejected call throws before any node exists. The constructors then only copy strings and
 * set the child-type and read-only fields inherited from TDomNode. Later data changes to a
 * processing instruction are reported to its root document, while a namespace node turns to its
 * owner element for document and prefix lookups.
 */
#include "xmlengine/uRtlZideOtherNodes.h"

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideUtils.h"

using namespace XmlRules;

TDomProcessingInstruction::TDomProcessingInstruction(TDomCustomDocument* aOwner, const String& targ)
    : TDomNode(aOwner), FTarget(targ) {
    FAllowedChildTypes = 0;
}

TDomProcessingInstruction* TDomProcessingInstruction::Create(TDomCustomDocument* aOwner, const String& targ) {
    // Setting bit 0x20 folds ASCII upper case to lower, so "XML" and "Xml" match too: 'X' is 0x58,
    // and 0x58 | 0x20 is 0x78, 'x'. The size test comes first to keep the indexing in range, and
    // lets longer targets such as "xml-stylesheet" through.
    bool isXml = targ.size() == 3 && (targ[0] | 0x20) == u'x' && (targ[1] | 0x20) == u'm' && (targ[2] | 0x20) == u'l';
    if (!IsXmlName(targ) || isXml) throw EInvalid_Character_Err(u"Invalid character error.");
    // The first aOwner is QxNewNode's own parameter; the arguments after it are forwarded to the
    // constructor.
    return QxNewNode<TDomProcessingInstruction>(aOwner, aOwner, targ);
}

void TDomProcessingInstruction::NotifyCharacterDataModified() {
    // Without a root document there is nobody to tell, so the change goes unreported.
    if (TDomCustomDocument* d = RootDocument()) d->DoCharacterDataModified(this);
}

void TDomProcessingInstruction::SetData(const String& value) {
    // The value is stored before the notification, so the document's handler already sees the new
    // data.
    TDomNode::SetNodeValue(value);
    NotifyCharacterDataModified();
}

TDomDocumentTypeDecl::TDomDocumentTypeDecl(TDomCustomDocument* aOwner, const String& doctypeName,
                                           const String& pubId, const String& sysId, const String& intSubset)
    : TDomNode(aOwner), FInternalSubset(intSubset), FNodeName(doctypeName), FPublicId(pubId), FSystemId(sysId) {
    FAllowedChildTypes = 0;
}

TDomDocumentTypeDecl* TDomDocumentTypeDecl::Create(TDomCustomDocument* aOwner, const String& doctypeName,
                                                   const String& pubId, const String& sysId,
                                                   const String& intSubset) {
    return QxNewNode<TDomDocumentTypeDecl>(aOwner, aOwner, doctypeName, pubId, sysId, intSubset);
}

TDomDocumentFragment* TDomDocumentFragment::Create(TDomCustomDocument* aOwner) {
    return QxNewNode<TDomDocumentFragment>(aOwner, aOwner);
}

TDomEntityReference::TDomEntityReference(TDomCustomDocument* aOwner, const String& name)
    : TDomNode(aOwner), FNodeName(name) {
    FAllowedChildTypes = DOM_CONTENT_CHILD_TYPES;
    // Set after the base constructor has run; the node is read-only although it accepts content
    // child types.
    FReadOnly = true;
}

TDomEntityReference* TDomEntityReference::Create(TDomCustomDocument* aOwner, const String& name) {
    if (!IsXmlName(name)) throw EInvalid_Character_Err(u"Invalid character error.");
    return QxNewNode<TDomEntityReference>(aOwner, aOwner, name);
}

TDomDocumentFragment::TDomDocumentFragment(TDomCustomDocument* aOwner) : TDomNode(aOwner) {
    FAllowedChildTypes = DOM_CONTENT_CHILD_TYPES;
}

TDomXPathNamespace::TDomXPathNamespace(TCustomOwnedObject* aOwnerSet, TDomElement* aOwnerElement,
                                       const String& aNamespaceUri, const String& aPrefix)
    : TDomNode(aOwnerSet), FNamespaceURI(aNamespaceUri), FOwnerElement(aOwnerElement), FPrefix(aPrefix) {
    FAllowedChildTypes = 0;
    FReadOnly = true;
}

TDomXPathNamespace* TDomXPathNamespace::Create(TCustomOwnedObject* aOwnerSet, TDomElement* aOwnerElement,
                                               const String& aNamespaceUri, const String& aPrefix) {
    // An empty prefix stands for the default namespace and skips the name check.
    if (!aPrefix.empty() && !IsXmlNCName(aPrefix)) throw EInvalid_Character_Err(u"Invalid character error.");
    if (aPrefix == u"xmlns" && aNamespaceUri != XMLNS_NAMESPACE_URI) throw ENamespace_Err(u"Namespace error.");
    // Only an empty prefix may go with an empty URI: ("", "") passes, ("p", "") throws.
    if (!aPrefix.empty() && aNamespaceUri.empty()) throw ENamespace_Err(u"Namespace error.");
    if (aPrefix == u"xml" && aNamespaceUri != XML_NAMESPACE_URI) throw ENamespace_Err(u"Namespace error.");
    return QxNewNode<TDomXPathNamespace>(aOwnerSet, aOwnerSet, aOwnerElement, aNamespaceUri, aPrefix);
}

TDomCustomDocument* TDomXPathNamespace::OwnerDocument() const {
    // Owner() is the node-set here, so the document has to be reached through the element; without
    // an element the result is null.
    return FOwnerElement ? FOwnerElement->OwnerDocument() : nullptr;
}

String TDomXPathNamespace::LookupNamespaceURI(const String& aPrefix) const {
    if (FOwnerElement) return FOwnerElement->LookupNamespaceURI(aPrefix);
    return TDomNode::LookupNamespaceURI(aPrefix);
}
