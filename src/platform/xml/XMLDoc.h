// The platform's XML document class: a document bound to a DOM vendor, with a tree of node objects over
// the vendor's DOM. The vendor gives the DOM, the parser (IDOMPersist loads) and the serializer.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/rtl/NodePool.h"
#include "platform/xml/XMLIntf.h"

QX_EXCEPTION(EXMLDocError, Exception)

// A load that the vendor did not accept; the fields are those of the vendor's IDOMParseError.
class EDOMParseError : public EXMLDocError {
    QX_EXCEPTION_BODY(EDOMParseError, EXMLDocError)
public:
    Integer ErrorCode = 0;
    DOMString URL;
    DOMString Reason;
    DOMString SrcText;
    Integer Line = 0;
    Integer LinePos = 0;
    Integer FilePos = 0;
};

class TXMLDocument;
class TXMLNodeList;
class TXMLNode;

// Node objects by DOM key: open addressing without an allocation per entry (a document may hold
// millions of node objects).
class TXMLNodeIndex {
public:
    TXMLNode* Find(const void* key) const;
    void Put(const void* key, TXMLNode* node);
    // Removes the entry only while it still names Node.
    void Erase(const void* key, const TXMLNode* node);

private:
    struct TEntry {
        const void* Key = nullptr;
        TXMLNode* Node = nullptr;
    };
    size_t Slot(const void* key) const;
    void Grow();
    std::vector<TEntry> fEntries;
    size_t fCount = 0;
};

// One node of a document's tree. Holding a node keeps its document alive; the tree keeps the node
// objects, so navigating to the same node gives the same object while the tree is unchanged.
// Where the vendor offers IDOMNodeStructure, every answer of the tree is checked against the DOM
// (the items it names, not the whole list), so that a DOM changed behind the tree's back never gives
// a stale answer and the check costs no node interfaces.
class TXMLNode : public TInterfacedObject, public virtual IXMLNode {
    QX_CLASS(TXMLNode, TInterfacedObject)
public:
    QX_NODE_POOL_ALLOCATION
    TXMLNode(const IPtr<IDOMNode>& domNode, TXMLDocument* document);
    ~TXMLNode() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    Integer _AddRef() override;
    Integer _Release() override;

    IPtr<IXMLNodeList> AttributeNodes() override;
    IPtr<IXMLNodeList> ChildNodes() override;
    IPtr<IDOMNode> DOMNode() override { return fDOMNode; }
    IPtr<IXMLDocument> OwnerDocument() override;
    IPtr<IXMLNode> ParentNode() override;
    IPtr<IXMLNode> NextSibling() override;
    IPtr<IXMLNode> PreviousSibling() override;
    TNodeType NodeType() override { return fNodeType; }
    DOMString NodeName() override { return fDOMNode->get_nodeName(); }
    DOMString LocalName() override { return fDOMNode->get_localName(); }
    DOMString Prefix() override { return fDOMNode->get_prefix(); }
    DOMString NamespaceURI() override { return fDOMNode->get_namespaceURI(); }
    Variant NodeValue() override;
    void SetNodeValue(const Variant& value) override;
    DOMString Text() override;
    void SetText(const DOMString& value) override;
    DOMString XML() override;
    bool HasChildNodes() override { return fDOMNode->hasChildNodes(); }
    bool IsTextElement() override;
    bool IsNamespaceNode() override;
    Variant Attributes(const DOMString& attrName) override;
    void SetAttributes(const DOMString& attrName, const Variant& value) override;
    Variant GetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI) override;
    void SetAttributeNS(const DOMString& attrName, const DOMString& namespaceURI, const Variant& value) override;
    bool HasAttribute(const DOMString& name) override;
    bool HasAttribute(const DOMString& name, const DOMString& namespaceURI) override;
    IPtr<IXMLNode> AddChild(const DOMString& tagName, Integer index = -1) override;
    IPtr<IXMLNode> AddChild(const DOMString& tagName, const DOMString& namespaceURI, bool generatePrefix = false,
                            Integer index = -1) override;
    IPtr<IXMLNode> CloneNode(bool deep) override;
    void DeclareNamespace(const DOMString& prefix, const DOMString& uri) override;
    DOMString FindNamespaceURI(const DOMString& tagOrPrefix) override;
    IPtr<IXMLNode> FindNamespaceDecl(const DOMString& namespaceURI) override;
    void Normalize() override { fDOMNode->normalize(); }

    TXMLDocument* Document() const { return fDocument; }
    const void* Key() const { return fKey; }
    // The key of the DOM node while it lives (nil once it is gone, or without keys).
    const void* LiveKey() const { return fIdentity ? fIdentity->get_nodeKey() : nullptr; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IXMLNode>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }

private:
    friend class TXMLNodeList;
    friend class TXMLDocument;
    // The tree holds its nodes without counting the document.
    void TreeAddRef() { ++fTreeRefs; }
    void TreeRelease();
    void CheckElement(const char16_t* what);
    IPtr<IDOMElement> DOMElement();
    void DropTree();

    IPtr<IDOMNode> fDOMNode;
    // optional interfaces of fDOMNode's object (held by fDOMNode)
    IDOMNodeIdentity* fIdentity = nullptr;
    IDOMNodeStructure* fStructure = nullptr;
    TXMLDocument* fDocument;
    const void* fKey = nullptr;
    TNodeType fNodeType = ntReserved; // a DOM node keeps its kind
    Integer fTreeRefs = 0;
    TXMLNodeList* fOwnerList = nullptr; // the list that holds this node, if any
    Integer fIndex = -1;                // its place there
    std::unique_ptr<TXMLNodeList> fChildNodes;
    std::unique_ptr<TXMLNodeList> fAttributeNodes;
};

// The children or the attributes of a node, kept in step with the DOM: a change made to the DOM behind
// the list's back is noticed at the next access and the list is rebuilt, keeping the node objects of
// the nodes that stay.
class TXMLNodeList : public TInterfacedObject, public IXMLNodeList {
    QX_CLASS(TXMLNodeList, TInterfacedObject)
public:
    TXMLNodeList(TXMLNode* owner, bool attributes) : fOwner(owner), fAttributes(attributes) {}
    ~TXMLNodeList() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    // The list lives as long as its node: references to it count on the node.
    Integer _AddRef() override { return fOwner->_AddRef(); }
    Integer _Release() override { return fOwner->_Release(); }

    Integer Count() override;
    IPtr<IXMLNode> Nodes(Integer index) override;
    IPtr<IXMLNode> Nodes(const DOMString& name) override;
    IPtr<IXMLNode> First() override;
    IPtr<IXMLNode> Last() override;
    IPtr<IXMLNode> FindNode(const DOMString& nodeName) override;
    IPtr<IXMLNode> FindNode(const DOMString& localName, const DOMString& namespaceURI) override;
    IPtr<IXMLNode> FindSibling(const IPtr<IXMLNode>& node, Integer delta) override;
    Integer IndexOf(const IPtr<IXMLNode>& node) override;
    Integer IndexOf(const DOMString& name) override;
    Integer Add(const IPtr<IXMLNode>& node) override;
    void Insert(Integer index, const IPtr<IXMLNode>& node) override;
    Integer Delete(Integer index) override;
    Integer Delete(const DOMString& name) override;
    Integer Remove(const IPtr<IXMLNode>& node) override;
    IPtr<IXMLNode> ReplaceNode(const IPtr<IXMLNode>& oldNode, const IPtr<IXMLNode>& newNode) override;
    void Clear() override;
    IPtr<IXMLNode> Owner() override { return IPtr<IXMLNode>(fOwner); }

    bool IsAttributeList() const { return fAttributes; }
    TXMLNode* OwnerNode() const { return fOwner; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IXMLNodeList>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }

private:
    friend class TXMLNode;
    // The whole list made to match the DOM.
    void Sync();
    // The count made to match the DOM (the items are checked where they are used).
    void SyncCount();
    // Index is in range and its item is the DOM's node there (after a rebuild if needed).
    bool SyncItem(Integer index);
    // The DOM's node at Index is Node (False without the vendor's structure keys).
    bool Holds(Integer index, TXMLNode* node);
    // The node that follows (Delta 1) or precedes (-1) Node in the DOM, when the list knows it for sure.
    bool CheckedSibling(TXMLNode* node, Integer delta, TXMLNode*& sibling);
    void Rebuild(TXMLNode* candidate);
    void Renumber(size_t from);
    // Node stands in this list at the place its index says.
    bool Places(const TXMLNode* node) const;
    Integer DOMCount();
    IPtr<IDOMNode> DOMItem(Integer index);
    TXMLNode* NodeOf(const IPtr<IXMLNode>& node);
    void Attach(TXMLNode* node, Integer pos);
    void Detach(TXMLNode* node);

    TXMLNode* fOwner;
    bool fAttributes;
    bool fLoaded = false;
    std::vector<TXMLNode*> fItems;
};

// The XML document. Created without owner it is reference-counted and freed with its last reference
// (nodes count too); with an owner component the owner frees it.
class TXMLDocument : public TComponent, public virtual IXMLDocument {
    QX_CLASS(TXMLDocument, TComponent)
public:
    explicit TXMLDocument(TComponent* owner = nullptr);
    ~TXMLDocument() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override;
    Integer _Release() override;

    bool Active() override { return static_cast<bool>(fDOMDocument); }
    void SetActive(bool value) override;
    Integer AsyncLoadState() override;
    IPtr<IXMLNodeList> ChildNodes() override;
    IPtr<IXMLNode> DocumentElement() override;
    void SetDocumentElement(const IPtr<IXMLNode>& value) override;
    IPtr<IDOMDocument> DOMDocument() override { return fDOMDocument; }
    void SetDOMDocument(const IPtr<IDOMDocument>& value) override;
    TDOMVendor* DOMVendor() override { return fDOMVendor; }
    void SetDOMVendor(TDOMVendor* value) override;
    DOMString Encoding() override;
    void SetEncoding(const DOMString& value) override;
    DOMString FileName() override { return fFileName; }
    void SetFileName(const DOMString& value) override { fFileName = value; }
    IPtr<IXMLNode> Node() override;
    DOMString NodeIndentStr() override { return fNodeIndentStr; }
    void SetNodeIndentStr(const DOMString& value) override { fNodeIndentStr = value; }
    TNodeOptions Options() override { return fOptions; }
    void SetOptions(TNodeOptions value) override { fOptions = value; }
    TParseOptions ParseOptions() override { return fParseOptions; }
    void SetParseOptions(TParseOptions value) override { fParseOptions = value; }
    DOMString StandAlone() override;
    void SetStandAlone(const DOMString& value) override;
    DOMString Version() override;
    void SetVersion(const DOMString& value) override;
    TStrings* XML() override;
    void SetXML(TStrings* value) override;
    IPtr<IXMLNode> AddChild(const DOMString& tagName) override;
    IPtr<IXMLNode> AddChild(const DOMString& tagName, const DOMString& namespaceURI) override;
    IPtr<IXMLNode> CreateElement(const DOMString& tagOrData, const DOMString& namespaceURI) override;
    IPtr<IXMLNode> CreateNode(const DOMString& nameOrData, TNodeType nodeType = ntElement,
                              const DOMString& addlData = DOMString()) override;
    bool IsEmptyDoc() override;
    void LoadFromFile(const DOMString& fileName) override;
    void LoadFromStream(TStream* stream, TXMLEncodingType encodingType = xetUnknown) override;
    void LoadFromXML(const DOMString& xml) override;
    void Refresh() override;
    void Resync() override;
    void SaveToFile(const DOMString& fileName) override;
    void SaveToStream(TStream* stream) override;
    void SaveToXML(DOMString& xml) override;

    // Raises EXMLDocError "No active document" while inactive.
    void CheckActive();
    // The key of a DOM node (nil when the vendor does not offer one).
    static const void* KeyOf(const IPtr<IDOMNode>& node);
    // The node object of a DOM node found by navigation: the living one of the same node, or a new one.
    IPtr<IXMLNode> NodeFor(const IPtr<IDOMNode>& domNode);

protected:
    virtual bool GetInterface(const TGUID& iid, void** obj);

private:
    friend class TXMLNode;
    friend class TXMLNodeList;
    void CreateDOMDocument();
    void ReleaseNodes();
    void ApplyParseOptions();
    IPtr<IDOMPersist> Persist();
    IPtr<IDOMXMLProlog> Prolog();
    template <class F> void RunLoad(F load);

    std::atomic<Integer> fRefCount{0};
    // every node object of this document by its DOM key, so that a node moved behind the tree's back
    // keeps its object
    TXMLNodeIndex fNodesByKey;
    TDOMVendor* fDOMVendor = nullptr;
    IPtr<IDOMImplementation> fDOMImplementation;
    IPtr<IDOMDocument> fDOMDocument;
    TXMLNode* fDocumentNode = nullptr;
    TNodeOptions fOptions{doNodeAutoCreate, doAttrNull, doAutoPrefix, doNamespaceDecl};
    TParseOptions fParseOptions;
    DOMString fFileName;
    DOMString fNodeIndentStr = u"  ";
    std::unique_ptr<TStringList> fXMLStrings;
};

// A new reference-counted document without owner; with a file name it is loaded from that file.
IPtr<IXMLDocument> NewXMLDocument(const DOMString& version = u"1.0");
IPtr<IXMLDocument> LoadXMLDocument(const DOMString& fileName);
IPtr<IXMLDocument> LoadXMLData(const DOMString& xmlData);

// The XML text read again and written with one node a line and nested indentation (two blanks).
DOMString FormatXMLData(const DOMString& xmlData);
