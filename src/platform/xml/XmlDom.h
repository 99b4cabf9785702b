// The platform's XML DOM unit: the DOM interfaces, the DOM exceptions and the registry of DOM vendors.
// A vendor implements the interfaces over its own engine; documents find it by its description.
//
// Only IDOMImplementation's GUID is the platform's well-known one; the other interface GUIDs of this
// unit are fixed values of our own.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/xml/ActiveX.h"

using DOMString = String;
using WordBool = bool;
using DOMNodeType = Word;

// W3C node type codes.
constexpr DOMNodeType ELEMENT_NODE = 1;
constexpr DOMNodeType ATTRIBUTE_NODE = 2;
constexpr DOMNodeType TEXT_NODE = 3;
constexpr DOMNodeType CDATA_SECTION_NODE = 4;
constexpr DOMNodeType ENTITY_REFERENCE_NODE = 5;
constexpr DOMNodeType ENTITY_NODE = 6;
constexpr DOMNodeType PROCESSING_INSTRUCTION_NODE = 7;
constexpr DOMNodeType COMMENT_NODE = 8;
constexpr DOMNodeType DOCUMENT_NODE = 9;
constexpr DOMNodeType DOCUMENT_TYPE_NODE = 10;
constexpr DOMNodeType DOCUMENT_FRAGMENT_NODE = 11;
constexpr DOMNodeType NOTATION_NODE = 12;

// W3C exception codes carried by DOMException.
constexpr Word INDEX_SIZE_ERR = 1;
constexpr Word HIERARCHY_REQUEST_ERR = 3;
constexpr Word WRONG_DOCUMENT_ERR = 4;
constexpr Word NOT_FOUND_ERR = 8;
constexpr Word NOT_SUPPORTED_ERR = 9;
constexpr Word NAMESPACE_ERR = 14;

// Errors of the DOM layer: misuse, unsupported members, vendor lookups.
class DOMException : public Exception {
    QX_EXCEPTION_BODY(DOMException, Exception)
public:
    Word code = 0;
};

class IDOMNode;
class IDOMNodeList;
class IDOMNamedNodeMap;
class IDOMDocument;
class IDOMDocumentType;
class IDOMElement;
class IDOMAttr;
class IDOMText;

class IDOMImplementation : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0E0-096E-11D4-83DA-00C04F60B2DD}")
    virtual WordBool hasFeature(const DOMString& feature, const DOMString& version) = 0;
    virtual IPtr<IDOMDocumentType> createDocumentType(const DOMString& qualifiedName, const DOMString& publicId,
                                                      const DOMString& systemId) = 0;
    virtual IPtr<IDOMDocument> createDocument(const DOMString& namespaceURI, const DOMString& qualifiedName,
                                              const IPtr<IDOMDocumentType>& doctype) = 0;
};

// The interfaces of the node kinds derive virtually from IDOMNode, so that one object can offer a kind
// interface beside the extension interfaces that derive from IDOMNode too.
class IDOMNode : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0E1-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_nodeName() = 0;
    virtual DOMString get_nodeValue() = 0;
    virtual void set_nodeValue(const DOMString& value) = 0;
    virtual DOMNodeType get_nodeType() = 0;
    virtual IPtr<IDOMNode> get_parentNode() = 0;
    virtual IPtr<IDOMNodeList> get_childNodes() = 0;
    virtual IPtr<IDOMNode> get_firstChild() = 0;
    virtual IPtr<IDOMNode> get_lastChild() = 0;
    virtual IPtr<IDOMNode> get_previousSibling() = 0;
    virtual IPtr<IDOMNode> get_nextSibling() = 0;
    virtual IPtr<IDOMNamedNodeMap> get_attributes() = 0;
    virtual IPtr<IDOMDocument> get_ownerDocument() = 0;
    virtual DOMString get_namespaceURI() = 0;
    virtual DOMString get_prefix() = 0;
    virtual DOMString get_localName() = 0;
    virtual IPtr<IDOMNode> insertBefore(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& refChild) = 0;
    virtual IPtr<IDOMNode> replaceChild(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& oldChild) = 0;
    virtual IPtr<IDOMNode> removeChild(const IPtr<IDOMNode>& childNode) = 0;
    virtual IPtr<IDOMNode> appendChild(const IPtr<IDOMNode>& newChild) = 0;
    virtual WordBool hasChildNodes() = 0;
    virtual IPtr<IDOMNode> cloneNode(WordBool deep) = 0;
    virtual void normalize() = 0;
    virtual WordBool supports(const DOMString& feature, const DOMString& version) = 0;
};

class IDOMNodeList : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0E2-096E-11D4-83DA-00C04F60B2DD}")
    virtual IPtr<IDOMNode> get_item(Integer index) = 0;
    virtual Integer get_length() = 0;
};

class IDOMNamedNodeMap : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0E3-096E-11D4-83DA-00C04F60B2DD}")
    virtual IPtr<IDOMNode> get_item(Integer index) = 0;
    virtual Integer get_length() = 0;
    virtual IPtr<IDOMNode> getNamedItem(const DOMString& name) = 0;
    virtual IPtr<IDOMNode> setNamedItem(const IPtr<IDOMNode>& arg) = 0;
    virtual IPtr<IDOMNode> removeNamedItem(const DOMString& name) = 0;
    virtual IPtr<IDOMNode> getNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
    virtual IPtr<IDOMNode> setNamedItemNS(const IPtr<IDOMNode>& arg) = 0;
    virtual IPtr<IDOMNode> removeNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
};

class IDOMCharacterData : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0E4-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_data() = 0;
    virtual void set_data(const DOMString& data) = 0;
    virtual Integer get_length() = 0;
    virtual DOMString substringData(Integer offset, Integer count) = 0;
    virtual void appendData(const DOMString& data) = 0;
    virtual void insertData(Integer offset, const DOMString& data) = 0;
    virtual void deleteData(Integer offset, Integer count) = 0;
    virtual void replaceData(Integer offset, Integer count, const DOMString& data) = 0;
};

class IDOMAttr : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0E5-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_name() = 0;
    virtual WordBool get_specified() = 0;
    virtual DOMString get_value() = 0;
    virtual void set_value(const DOMString& value) = 0;
    virtual IPtr<IDOMElement> get_ownerElement() = 0;
};

class IDOMElement : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0E6-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_tagName() = 0;
    virtual DOMString getAttribute(const DOMString& name) = 0;
    virtual void setAttribute(const DOMString& name, const DOMString& value) = 0;
    virtual void removeAttribute(const DOMString& name) = 0;
    virtual IPtr<IDOMAttr> getAttributeNode(const DOMString& name) = 0;
    virtual IPtr<IDOMAttr> setAttributeNode(const IPtr<IDOMAttr>& newAttr) = 0;
    virtual IPtr<IDOMAttr> removeAttributeNode(const IPtr<IDOMAttr>& oldAttr) = 0;
    virtual IPtr<IDOMNodeList> getElementsByTagName(const DOMString& name) = 0;
    virtual DOMString getAttributeNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
    virtual void setAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName,
                                const DOMString& value) = 0;
    virtual void removeAttributeNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
    virtual IPtr<IDOMAttr> getAttributeNodeNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
    virtual IPtr<IDOMAttr> setAttributeNodeNS(const IPtr<IDOMAttr>& newAttr) = 0;
    virtual IPtr<IDOMNodeList> getElementsByTagNameNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
    virtual WordBool hasAttribute(const DOMString& name) = 0;
    virtual WordBool hasAttributeNS(const DOMString& namespaceURI, const DOMString& localName) = 0;
};

class IDOMText : public virtual IDOMCharacterData {
public:
    QX_INTERFACE_ID("{2BF4C0E7-096E-11D4-83DA-00C04F60B2DD}")
    virtual IPtr<IDOMText> splitText(Integer offset) = 0;
};

class IDOMComment : public virtual IDOMCharacterData {
public:
    QX_INTERFACE_ID("{2BF4C0E8-096E-11D4-83DA-00C04F60B2DD}")
};

class IDOMCDATASection : public virtual IDOMText {
public:
    QX_INTERFACE_ID("{2BF4C0E9-096E-11D4-83DA-00C04F60B2DD}")
};

class IDOMDocumentType : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0EA-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_name() = 0;
    virtual IPtr<IDOMNamedNodeMap> get_entities() = 0;
    virtual IPtr<IDOMNamedNodeMap> get_notations() = 0;
    virtual DOMString get_publicId() = 0;
    virtual DOMString get_systemId() = 0;
    virtual DOMString get_internalSubset() = 0;
};

class IDOMNotation : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0EB-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_publicId() = 0;
    virtual DOMString get_systemId() = 0;
};

class IDOMEntity : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0EC-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_publicId() = 0;
    virtual DOMString get_systemId() = 0;
    virtual DOMString get_notationName() = 0;
};

class IDOMEntityReference : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0ED-096E-11D4-83DA-00C04F60B2DD}")
};

class IDOMProcessingInstruction : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0EE-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_target() = 0;
    virtual DOMString get_data() = 0;
    virtual void set_data(const DOMString& value) = 0;
};

class IDOMDocumentFragment : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0EF-096E-11D4-83DA-00C04F60B2DD}")
};

class IDOMDocument : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0F0-096E-11D4-83DA-00C04F60B2DD}")
    virtual IPtr<IDOMDocumentType> get_doctype() = 0;
    virtual IPtr<IDOMImplementation> get_domImplementation() = 0;
    virtual IPtr<IDOMElement> get_documentElement() = 0;
    virtual void set_documentElement(const IPtr<IDOMElement>& element) = 0;
    virtual IPtr<IDOMElement> createElement(const DOMString& tagName) = 0;
    virtual IPtr<IDOMDocumentFragment> createDocumentFragment() = 0;
    virtual IPtr<IDOMText> createTextNode(const DOMString& data) = 0;
    virtual IPtr<IDOMComment> createComment(const DOMString& data) = 0;
    virtual IPtr<IDOMCDATASection> createCDATASection(const DOMString& data) = 0;
    virtual IPtr<IDOMProcessingInstruction> createProcessingInstruction(const DOMString& target,
                                                                        const DOMString& data) = 0;
    virtual IPtr<IDOMAttr> createAttribute(const DOMString& name) = 0;
    virtual IPtr<IDOMEntityReference> createEntityReference(const DOMString& name) = 0;
    virtual IPtr<IDOMNodeList> getElementsByTagName(const DOMString& tagName) = 0;
    virtual IPtr<IDOMNode> importNode(const IPtr<IDOMNode>& importedNode, WordBool deep) = 0;
    virtual IPtr<IDOMElement> createElementNS(const DOMString& namespaceURI, const DOMString& qualifiedName) = 0;
    virtual IPtr<IDOMAttr> createAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName) = 0;
    virtual IPtr<IDOMNodeList> getElementsByTagNameNS(const DOMString& namespaceURI,
                                                      const DOMString& localName) = 0;
    virtual IPtr<IDOMElement> getElementById(const DOMString& elementId) = 0;
};

// Text, serialized XML and transformation of a node.
class IDOMNodeEx : public virtual IDOMNode {
public:
    QX_INTERFACE_ID("{2BF4C0F1-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_text() = 0;
    virtual DOMString get_xml() = 0;
    virtual void set_text(const DOMString& value) = 0;
    virtual void transformNode(const IPtr<IDOMNode>& stylesheet, DOMString& output) = 0;
    virtual void transformNode(const IPtr<IDOMNode>& stylesheet, const IPtr<IDOMDocument>& output) = 0;
};

// XPath selection from a node.
class IDOMNodeSelect : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F2-096E-11D4-83DA-00C04F60B2DD}")
    virtual IPtr<IDOMNode> selectNode(const DOMString& nodePath) = 0;
    virtual IPtr<IDOMNodeList> selectNodes(const DOMString& nodePath) = 0;
};

// The outcome of a document's last load.
class IDOMParseError : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F3-096E-11D4-83DA-00C04F60B2DD}")
    virtual Integer get_errorCode() = 0;
    virtual DOMString get_url() = 0;
    virtual DOMString get_reason() = 0;
    virtual DOMString get_srcText() = 0;
    virtual Integer get_line() = 0;
    virtual Integer get_linepos() = 0;
    virtual Integer get_filepos() = 0;
};

// Called with the load state of an asynchronous load.
using TAsyncEventHandler = std::function<void(TObject* sender, Integer asyncLoadState)>;

// Loading and saving a document.
class IDOMPersist : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F4-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_xml() = 0;
    virtual Integer asyncLoadState() = 0;
    virtual WordBool load(const Variant& source) = 0;
    virtual WordBool loadFromStream(TStream* stream) = 0;
    virtual WordBool loadxml(const DOMString& value) = 0;
    virtual void save(const Variant& destination) = 0;
    virtual void saveToStream(TStream* stream) = 0;
    virtual void set_OnAsyncLoad(TObject* sender, const TAsyncEventHandler& eventHandler) = 0;
    virtual WordBool loadFromStream(const IPtr<IStream>& stream) = 0;
    virtual void saveToStream(const IPtr<IStream>& stream) = 0;
};

// Options of the next load.
class IDOMParseOptions : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F5-096E-11D4-83DA-00C04F60B2DD}")
    virtual WordBool get_async() = 0;
    virtual WordBool get_preserveWhiteSpace() = 0;
    virtual WordBool get_resolveExternals() = 0;
    virtual WordBool get_validate() = 0;
    virtual void set_async(WordBool value) = 0;
    virtual void set_preserveWhiteSpace(WordBool value) = 0;
    virtual void set_resolveExternals(WordBool value) = 0;
    virtual void set_validate(WordBool value) = 0;
};

// The values of the XML declaration.
class IDOMXMLProlog : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F6-096E-11D4-83DA-00C04F60B2DD}")
    virtual DOMString get_Encoding() = 0;
    virtual DOMString get_Standalone() = 0;
    virtual DOMString get_Version() = 0;
    virtual void set_Encoding(const DOMString& value) = 0;
    virtual void set_Standalone(const DOMString& value) = 0;
    virtual void set_Version(const DOMString& value) = 0;
};

// Identity of the node behind a node interface. Vendors hand out a new interface object per navigation;
// the document classes use this key to recognise the same node again. Vendors that do not offer it are
// served too, with less precise caches.
class IDOMNodeIdentity : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F7-096E-11D4-83DA-00C04F60B2DD}")
    virtual const void* get_nodeKey() = 0;
};

// The surroundings of a node as keys (those of IDOMNodeIdentity), answered without node interfaces, so
// that the document classes can check their caches against the DOM cheaply. Optional.
class IDOMNodeStructure : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F8-096E-11D4-83DA-00C04F60B2DD}")
    virtual const void* get_parentKey() = 0;
    virtual const void* get_previousSiblingKey() = 0;
    virtual const void* get_nextSiblingKey() = 0;
    // The children, or the attributes (an element's; none for other nodes).
    virtual Integer get_itemCount(WordBool attributes) = 0;
    // nil outside the range.
    virtual const void* get_itemKey(WordBool attributes, Integer index) = 0;
};

// Reading one value below a node without node interfaces, for readers that want only the text. Optional.
class IDOMChildText : public IInterface {
public:
    QX_INTERFACE_ID("{2BF4C0F9-096E-11D4-83DA-00C04F60B2DD}")
    // Whether a child's node name stands for the name asked for.
    using TNameMatch = bool (*)(const DOMString& nodeName, const DOMString& name);
    // The first child whose node name matches: a text child's value, or the values of the child's own
    // text and CDATA children joined. False when no child matches.
    virtual WordBool childText(const DOMString& name, TNameMatch match, DOMString& text) = 0;
    // childText for each of count names in one pass: found[i] its result, texts[i] its text (left as it
    // was when nothing matches).
    virtual void childTexts(const DOMString* names, Integer count, TNameMatch match, DOMString* texts,
                            WordBool* found) = 0;
    // childTexts of the first child whose node name matches group; False, with nothing read, when there
    // is none or it has no children.
    virtual WordBool groupTexts(const DOMString& group, const DOMString* names, Integer count, TNameMatch match,
                                DOMString* texts, WordBool* found) = 0;
    // The position-th child (counted from 1) whose node name matches; nil when there are fewer.
    virtual IPtr<IDOMNode> findChild(const DOMString& name, TNameMatch match, Integer position) = 0;
};

// Writing one element with its text below a node without node interfaces, for writers that add a child
// and leave it. Optional.
class IDOMChildWriter : public IInterface {
public:
    QX_INTERFACE_ID("{9A12E00D-2B4B-41AD-A848-CA2B4286FDFC}")
    // Below an element without a default namespace in scope: appends an element named tagName (no
    // namespace) whose only child is a text node holding text (also when text is empty), and answers true.
    // Answers false and changes nothing elsewhere (other nodes, or a default namespace that the new element
    // would have to join). Raises as createElement and appendChild do for a bad name or a read-only node.
    virtual WordBool appendElementWithText(const DOMString& tagName, const DOMString& text) = 0;
};

// A DOM vendor: a named source of DOM implementations.
class TDOMVendor : public TObject {
    QX_CLASS(TDOMVendor, TObject)
public:
    virtual String Description() = 0;
    virtual IPtr<IDOMImplementation> DOMImplementation() = 0;
};

// The registered vendors, in registration order. Process-wide and locked.
class TDOMVendorList : public TObject {
    QX_CLASS(TDOMVendorList, TObject)
public:
    Integer Count() const;
    TDOMVendor* Vendors(Integer index) const;
    // The vendor with that description (exact comparison), or nil.
    TDOMVendor* Find(const String& vendorName) const;
};

// Name of the vendor that new documents use when none is set; empty means the first registered one.
extern String DefaultDOMVendor;

// Raises DOMException when a vendor with the same description is registered already.
void RegisterDOMVendor(TDOMVendor* vendor);
// Takes the vendor out of the list; nothing when it is not registered. The list does not free it.
void UnRegisterDOMVendor(TDOMVendor* vendor);
// The vendor of that description; for an empty name DefaultDOMVendor, or the first registered vendor.
// Raises DOMException "No matching DOM Vendor: "%s"" when there is none.
TDOMVendor* GetDOMVendor(const String& vendorDesc);
TDOMVendorList& DOMVendors();

// Raises DOMException 'Property or Method "%s" is not supported by DOM Vendor "%s"'.
[[noreturn]] void DOMVendorNotSupported(const String& propOrMethod, const String& vendorName);

// Qualified names: "p:name" has the prefix "p" and the local name "name".
bool IsPrefixed(const DOMString& name);
DOMString ExtractPrefix(const DOMString& qualifiedName);
DOMString ExtractLocalName(const DOMString& qualifiedName);
DOMString MakeNodeName(const DOMString& prefix, const DOMString& localName);

// The namespace names that Namespaces in XML fixes for the prefixes xml and xmlns.
extern const DOMString SXMLNamespaceURI;   // "http://www.w3.org/XML/1998/namespace"
extern const DOMString SXMLNSNamespaceURI; // "http://www.w3.org/2000/xmlns/"
