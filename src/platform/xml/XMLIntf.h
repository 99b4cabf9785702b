// The platform's XML document interfaces: documents and nodes over a DOM of some vendor.
// Interface GUIDs of this unit are fixed values of our own.
#pragma once

#include <initializer_list>

#include "platform/xml/XmlDom.h"

// Kept out of this header: the string lists bring the generic containers along.
class TStrings;
class TStringList;

// Node kinds; the ordinals are the W3C node type codes.
enum TNodeType : Integer {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

enum TNodeOption : Integer { doNodeAutoCreate, doNodeAutoIndent, doAttrNull, doAutoPrefix, doNamespaceDecl, doAutoSave };
enum TParseOption : Integer { poResolveExternals, poValidateOnParse, poPreserveWhiteSpace, poAsyncLoad };

// Encodings that the text loaders may be told; the DOM vendors detect the encoding themselves.
enum TXMLEncodingType : Integer {
    xetUnknown,
    xetUCS_4BE,
    xetUCS_4LE,
    xetUCS_4Order2134,
    xetUCS_4Order3412,
    xetUTF_16BE,
    xetUTF_16LE,
    xetUTF_8,
    xetUCS_4Like,
    xetUTF_16BELike,
    xetUTF_16LELike,
    xetUTF_8Like,
    xetEBCDICLike
};

// A small set of enumeration values (the platform's "set of").
template <class E> class TXmlSet {
public:
    constexpr TXmlSet() = default;
    constexpr TXmlSet(std::initializer_list<E> items) {
        for (E e : items) fBits |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (fBits & Bit(e)) != 0; }
    constexpr TXmlSet& Include(E e) {
        fBits |= Bit(e);
        return *this;
    }
    constexpr TXmlSet& Exclude(E e) {
        fBits &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr bool operator==(const TXmlSet&) const = default;

private:
    static constexpr uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
    uint32_t fBits = 0;
};

using TNodeOptions = TXmlSet<TNodeOption>;
using TParseOptions = TXmlSet<TParseOption>;

class IXMLNode;
class IXMLNodeList;
class IXMLDocument;

class IXMLNodeList : public IInterface {
public:
    QX_INTERFACE_ID("{6C4C7B21-5E3A-4A0D-9C9D-3E1F0A6B7C01}")
    virtual Integer Count() = 0;
    // Raises EListError "List index out of bounds (%d)" for an index outside the list.
    virtual IPtr<IXMLNode> Nodes(Integer index) = 0;
    // By name (FindNode); a missing node is added as a child when the document has doNodeAutoCreate,
    // otherwise EXMLDocError "Node "%s" not found".
    virtual IPtr<IXMLNode> Nodes(const DOMString& name) = 0;
    virtual IPtr<IXMLNode> First() = 0;
    virtual IPtr<IXMLNode> Last() = 0;
    // The first node whose node name, or else whose local name, is Name (exact comparison); nil if none.
    virtual IPtr<IXMLNode> FindNode(const DOMString& nodeName) = 0;
    virtual IPtr<IXMLNode> FindNode(const DOMString& localName, const DOMString& namespaceURI) = 0;
    virtual IPtr<IXMLNode> FindSibling(const IPtr<IXMLNode>& node, Integer delta) = 0;
    virtual Integer IndexOf(const IPtr<IXMLNode>& node) = 0;
    virtual Integer IndexOf(const DOMString& name) = 0;
    // Adds at the end; answers the index. A node that stands elsewhere in the tree is moved.
    virtual Integer Add(const IPtr<IXMLNode>& node) = 0;
    // Index -1 adds at the end.
    virtual void Insert(Integer index, const IPtr<IXMLNode>& node) = 0;
    // Answer the position the node had, or -1.
    virtual Integer Delete(Integer index) = 0;
    virtual Integer Delete(const DOMString& name) = 0;
    virtual Integer Remove(const IPtr<IXMLNode>& node) = 0;
    // Puts NewNode in place of OldNode; answers OldNode.
    virtual IPtr<IXMLNode> ReplaceNode(const IPtr<IXMLNode>& oldNode, const IPtr<IXMLNode>& newNode) = 0;
    virtual void Clear() = 0;
    virtual IPtr<IXMLNode> Owner() = 0;
};

class IXMLNode : public IInterface {
public:
    QX_INTERFACE_ID("{6C4C7B21-5E3A-4A0D-9C9D-3E1F0A6B7C02}")
    virtual IPtr<IXMLNodeList> AttributeNodes() = 0;
    virtual IPtr<IXMLNodeList> ChildNodes() = 0;
    virtual IPtr<IDOMNode> DOMNode() = 0;
    virtual IPtr<IXMLDocument> OwnerDocument() = 0;
    virtual IPtr<IXMLNode> ParentNode() = 0;
    virtual IPtr<IXMLNode> NextSibling() = 0;
    virtual IPtr<IXMLNode> PreviousSibling() = 0;

    virtual TNodeType NodeType() = 0;
    virtual DOMString NodeName() = 0;
    virtual DOMString LocalName() = 0;
    virtual DOMString Prefix() = 0;
    virtual DOMString NamespaceURI() = 0;
    // Text, CDATA, comment, processing-instruction and attribute nodes: their value. An element: its text
    // when it is a text element, otherwise Null. Any other node: Null.
    virtual Variant NodeValue() = 0;
    virtual void SetNodeValue(const Variant& value) = 0;
    // An element: the text of its one text or CDATA child, empty without children; an element with other
    // content raises EXMLDocError 'Element "%s" does not contain a single text node'. Other nodes: value.
    virtual DOMString Text() = 0;
    // An element with other children than one text node raises the same error; otherwise its content
    // becomes one text node.
    virtual void SetText(const DOMString& value) = 0;
    // The node and its subtree as XML text (the vendor's serializer).
    virtual DOMString XML() = 0;

    virtual bool HasChildNodes() = 0;
    virtual bool IsTextElement() = 0;
    virtual bool IsNamespaceNode() = 0;

    // Attribute by name: its value; an absent one gives Null with doAttrNull, empty text otherwise.
    virtual Variant Attributes(const DOMString& attrName) = 0;
    // Sets the attribute; Null removes it. A prefixed name takes the namespace bound to its prefix.
    virtual void SetAttributes(const DOMString& attrName, const Variant& value) = 0;
    virtual Variant GetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI) = 0;
    virtual void SetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI, const Variant& value) = 0;
    virtual bool HasAttribute(const DOMString& name) = 0;
    virtual bool HasAttribute(const DOMString& name, const DOMString& namespaceURI) = 0;

    // Adds a child element (Index -1: at the end). Without a namespace URI the name's own prefix is
    // resolved at this node (FindNamespaceURI); a prefix that is bound nowhere raises EXMLDocError.
    virtual IPtr<IXMLNode> AddChild(const DOMString& tagName, Integer index = -1) = 0;
    virtual IPtr<IXMLNode> AddChild(const DOMString& tagName, const DOMString& namespaceURI,
                                    bool generatePrefix = false, Integer index = -1) = 0;
    virtual IPtr<IXMLNode> CloneNode(bool deep) = 0;
    // Adds the declaration xmlns:prefix (xmlns for an empty prefix) to this element.
    virtual void DeclareNamespace(const DOMString& prefix, const DOMString& uri) = 0;
    // The namespace URI bound, at this node, to the prefix of TagOrPrefix: a qualified name gives the
    // prefix before its colon, a name without colon stands for the empty prefix (the default
    // namespace). Empty when nothing is bound.
    virtual DOMString FindNamespaceURI(const DOMString& tagOrPrefix) = 0;
    // The declaration attribute that binds the URI, at this node or above; nil if none.
    virtual IPtr<IXMLNode> FindNamespaceDecl(const DOMString& namespaceURI) = 0;
    virtual void Normalize() = 0;
};

// A list of nodes of one kind kept by a node (the platform's data-binding collections).
class IXMLNodeCollection : public virtual IXMLNode {
public:
    QX_INTERFACE_ID("{6C4C7B21-5E3A-4A0D-9C9D-3E1F0A6B7C03}")
    virtual Integer Count() = 0;
    virtual IPtr<IXMLNode> Nodes(Integer index) = 0;
    virtual void Delete(Integer index) = 0;
    virtual Integer Remove(const IPtr<IXMLNode>& node) = 0;
    virtual void Clear() = 0;
};

// Derived document interfaces derive virtually from IXMLDocument, as TXMLDocument does, so that a
// class derived from TXMLDocument implements them with TXMLDocument's members.
class IXMLDocument : public IInterface {
public:
    QX_INTERFACE_ID("{6C4C7B21-5E3A-4A0D-9C9D-3E1F0A6B7C04}")
    virtual bool Active() = 0;
    // Activating binds the document to its vendor and makes an empty DOM document, then loads the XML
    // lines or the file when one is set. Deactivating drops the DOM document and every node.
    virtual void SetActive(bool value) = 0;
    virtual Integer AsyncLoadState() = 0;
    virtual IPtr<IXMLNodeList> ChildNodes() = 0;
    virtual IPtr<IXMLNode> DocumentElement() = 0;
    virtual void SetDocumentElement(const IPtr<IXMLNode>& value) = 0;
    virtual IPtr<IDOMDocument> DOMDocument() = 0;
    virtual void SetDOMDocument(const IPtr<IDOMDocument>& value) = 0;
    virtual TDOMVendor* DOMVendor() = 0;
    // Only while inactive (EXMLDocError otherwise).
    virtual void SetDOMVendor(TDOMVendor* value) = 0;
    virtual DOMString Encoding() = 0;
    virtual void SetEncoding(const DOMString& value) = 0;
    virtual DOMString FileName() = 0;
    virtual void SetFileName(const DOMString& value) = 0;
    virtual IPtr<IXMLNode> Node() = 0;
    virtual DOMString NodeIndentStr() = 0;
    virtual void SetNodeIndentStr(const DOMString& value) = 0;
    virtual TNodeOptions Options() = 0;
    virtual void SetOptions(TNodeOptions value) = 0;
    virtual TParseOptions ParseOptions() = 0;
    virtual void SetParseOptions(TParseOptions value) = 0;
    virtual DOMString StandAlone() = 0;
    virtual void SetStandAlone(const DOMString& value) = 0;
    virtual DOMString Version() = 0;
    virtual void SetVersion(const DOMString& value) = 0;
    // The document as lines of XML text (while active: the vendor's text of the DOM document).
    virtual TStrings* XML() = 0;
    virtual void SetXML(TStrings* value) = 0;

    virtual IPtr<IXMLNode> AddChild(const DOMString& tagName) = 0;
    virtual IPtr<IXMLNode> AddChild(const DOMString& tagName, const DOMString& namespaceURI) = 0;
    virtual IPtr<IXMLNode> CreateElement(const DOMString& tagOrData, const DOMString& namespaceURI) = 0;
    // Element: AddlData is the namespace URI; attribute: its value; processing instruction: its data;
    // text, CDATA, comment, entity reference: NameOrData is the data or name. Other kinds raise
    // EXMLDocError "Invalid node type".
    virtual IPtr<IXMLNode> CreateNode(const DOMString& nameOrData, TNodeType nodeType = ntElement,
                                      const DOMString& addlData = DOMString()) = 0;
    virtual bool IsEmptyDoc() = 0;
    // Loads raise EDOMParseError with the vendor's parse error when the text is not accepted.
    virtual void LoadFromFile(const DOMString& fileName) = 0;
    virtual void LoadFromStream(TStream* stream, TXMLEncodingType encodingType = xetUnknown) = 0;
    virtual void LoadFromXML(const DOMString& xml) = 0;
    virtual void Refresh() = 0;
    virtual void Resync() = 0;
    virtual void SaveToFile(const DOMString& fileName) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    virtual void SaveToXML(DOMString& xml) = 0;
};
