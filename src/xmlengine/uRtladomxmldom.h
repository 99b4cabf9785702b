// The DOM vendor adapter: the platform's DOM interfaces over the XML engine, registered as the DOM
// vendor "QxZIDE XML v4". Vendor, implementation, parse-error record, live-wrapper registry, node
// wrappers, node lists, named node maps and the document wrapper.
//
// Wrappers never dangle: each wrapper watches the life of its engine node (and the load generation of
// its engine document); using a wrapper whose node was freed, or whose document was loaded again,
// raises DOMException instead of touching freed memory. Wrappers refer to their wrapper document through
// a shared link that the document clears when it goes, so a wrapper that outlives its document wrapper
// behaves as a wrapper without wrapper document.
#pragma once

#include <functional>
#include <memory>

#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideDocuments.h"

class TXmlToDomParser;
class TXmlDomBuilder;
class TXmlStandardDomReader;
class TXmlNamespaceSignalGenerator;
class TXmlWFTestHandler;
class TDirectDocReader;
class TXPathExpression;
class TDomToXmlParser;
class TDomXPathCustomResult;
class TDomError;

inline const String SQxZideDOMVendor = u"QxZIDE XML v4";

// The adapter's own interface: the engine node behind a node wrapper.
class Iox4DOMNodeRef : public IInterface {
public:
    QX_INTERFACE_ID("{4D898FD5-1F65-44E9-9E27-A28026311F94}")
    virtual TDomNode* GetNativeNode() = 0;
};

struct TParseErrorInfo {
    Integer errorCode = 0;
    String errorCodeStr;
    String url;
    String reason;
    String srcText;
    Integer line = 0;
    Integer linePos = 0;
    Integer filePos = 0;
};
using PParseErrorInfo = TParseErrorInfo*;

class Tox4DOMNode;
class Tox4DOMDocument;
class Tox4DOMImplementation;

// Life of an engine node as wrappers see it: cleared when the node is freed; documents count loads.
using TOx4NodeLife = TDomNodeLife;
using TOx4Life = std::shared_ptr<TOx4NodeLife>;
// The life record of an engine node (made on first request; the node's destruction clears it).
TOx4Life Ox4LifeOf(TDomNode* node);

// What a wrapper checks before it touches its engine objects.
struct TOx4Guard {
    TOx4Life Node;
    TOx4Life Doc;
    UInt64 Generation = 0;
    // The node's own life and, for nodes of a document, that document's load generation.
    static TOx4Guard Of(TDomNode* node);
    bool Valid() const;
    // Raises DOMException "The node no longer exists (freed or its document reloaded)".
    void Check() const;
};

// Shared, clearable reference from wrappers to their wrapper document.
struct TOx4DocLink {
    Tox4DOMDocument* Doc = nullptr;
};
using TOx4DocLinkPtr = std::shared_ptr<TOx4DocLink>;

// Common base of the adapter's objects: reference counted.
class Tox4DOMInterface : public TInterfacedObject {
    QX_CLASS(Tox4DOMInterface, TInterfacedObject)
public:
    // The node interfaces derive virtually from IDOMNode, so an interface pointer need not start with
    // its IInterface part: count on the object itself.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        *obj = nullptr;
        if (!GetInterface(iid, obj)) return E_NOINTERFACE;
        _AddRef();
        return S_OK;
    }
};

class Tox4DOMImplementation : public Tox4DOMInterface, public IDOMImplementation {
    QX_CLASS(Tox4DOMImplementation, Tox4DOMInterface)
    QX_INTERFACES(Tox4DOMInterface, IDOMImplementation)
public:
    Tox4DOMImplementation();
    ~Tox4DOMImplementation() override;

    WordBool hasFeature(const DOMString& feature, const DOMString& version) override;
    IPtr<IDOMDocumentType> createDocumentType(const DOMString& qualifiedName, const DOMString& publicId,
                                              const DOMString& systemId) override;
    IPtr<IDOMDocument> createDocument(const DOMString& namespaceURI, const DOMString& qualifiedName,
                                      const IPtr<IDOMDocumentType>& doctype) override;

    void FreeDocument(TDomDocument*& doc);
    void FreeDocument(TDomDocumentXPath*& doc);
    void InitParserAgent();
    WordBool loadFromStream(TStream* stream, Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError);
    WordBool loadxml(const String& value, Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError);
    void ParseErrorHandler(TObject* sender, TDomError* error, bool& go);

    TDomImplementation* NativeDOMImpl() const { return FNativeDOMImpl; }
    TXPathExpression* Xpath() const { return FXpath; }
    // Documents without DTD are loaded in one pass (on by default); off, every load takes two.
    bool SinglePassLoad() const { return FSinglePassLoad; }
    void SetSinglePassLoad(bool value) { FSinglePassLoad = value; }

private:
    void LookupXPathNamespaceURI(TXPathExpression* sender, const String& prefix, String& uri);
    static void CheckPrefixesBound(TDomNode* doc, TParseErrorInfo& parseError);
    // makeSource gives the source anew each time it is called; rewind says whether it can give it again
    // after it was read (a stream that cannot seek cannot).
    WordBool Load(Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError,
                  const std::function<class TXmlInputSource*()>& makeSource, const std::function<bool()>& rewind);
    enum class TDirectLoad { Loaded, Redo };
    TDirectLoad LoadDirect(Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError,
                           const std::function<class TXmlInputSource*()>& makeSource);

    TDomImplementation* FNativeDOMImpl = nullptr;
    TXmlToDomParser* FParser = nullptr;
    TXmlDomBuilder* FBuilder = nullptr;
    TXmlStandardDomReader* FReader = nullptr;
    TXmlNamespaceSignalGenerator* FNSGen = nullptr;
    // the single pass: source straight to the namespace generator
    TDirectDocReader* FDirectReader = nullptr;
    TXmlWFTestHandler* FDirectWFTest = nullptr;
    bool FSinglePassLoad = true;
    TXPathExpression* FXpath = nullptr;
    PParseErrorInfo FParseError = nullptr;
    // the record FParseError points to stays valid while its document wrapper lives
    std::weak_ptr<bool> FParseErrorOwner;
};

// The vendor object that the platform lists.
class Tox4DOMImplementationFactory : public TDOMVendor {
    QX_CLASS(Tox4DOMImplementationFactory, TDOMVendor)
public:
    String Description() override { return SQxZideDOMVendor; }
    IPtr<IDOMImplementation> DOMImplementation() override;
};

// Registers the vendor and creates the live-wrapper registry; Finalize undoes it. Counted: nested
// calls are allowed.
void InitializeRtladomxmldom();
void FinalizeRtladomxmldom();

// Extension point: own prefix bindings for XPath expressions (context node, prefix, URI in and out).
using TXPathNamespaceLookupHook = std::function<void(const IPtr<IDOMNode>& contextNode, const String& prefix,
                                                     String& uri)>;
extern TXPathNamespaceLookupHook XPathNamespaceLookupHook;

// The live-wrapper registry (wrappers evaluating XPath expressions).
void AddLiveWrapper(Tox4DOMNode* wrapper);
Tox4DOMNode* FindLiveWrapper(TDomNode* nativeNode);
void RemoveLiveWrapper(Tox4DOMNode* wrapper);

// ---------------------------------------------------------------------------------------------------------
// Node wrappers

class Tox4DOMNode : public Tox4DOMInterface,
                    public virtual IDOMNodeEx,
                    public IDOMNodeSelect,
                    public Iox4DOMNodeRef,
                    public IDOMNodeIdentity,
                    public IDOMNodeStructure,
                    public IDOMChildText,
                    public IDOMChildWriter {
    QX_CLASS(Tox4DOMNode, Tox4DOMInterface)
    QX_INTERFACES(Tox4DOMInterface, IDOMNode, IDOMNodeEx, IDOMNodeSelect, Iox4DOMNodeRef, IDOMNodeIdentity,
                  IDOMNodeStructure, IDOMChildText, IDOMChildWriter)
public:
    QX_NODE_POOL_ALLOCATION
    Tox4DOMNode(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument);
    ~Tox4DOMNode() override;

    // IDOMNode
    DOMString get_nodeName() override;
    DOMString get_nodeValue() override;
    void set_nodeValue(const DOMString& value) override;
    DOMNodeType get_nodeType() override;
    IPtr<IDOMNode> get_parentNode() override;
    IPtr<IDOMNodeList> get_childNodes() override;
    IPtr<IDOMNode> get_firstChild() override;
    IPtr<IDOMNode> get_lastChild() override;
    IPtr<IDOMNode> get_previousSibling() override;
    IPtr<IDOMNode> get_nextSibling() override;
    IPtr<IDOMNamedNodeMap> get_attributes() override;
    IPtr<IDOMDocument> get_ownerDocument() override;
    DOMString get_namespaceURI() override;
    DOMString get_prefix() override;
    DOMString get_localName() override;
    IPtr<IDOMNode> insertBefore(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& refChild) override;
    IPtr<IDOMNode> replaceChild(const IPtr<IDOMNode>& newChild, const IPtr<IDOMNode>& oldChild) override;
    IPtr<IDOMNode> removeChild(const IPtr<IDOMNode>& childNode) override;
    IPtr<IDOMNode> appendChild(const IPtr<IDOMNode>& newChild) override;
    WordBool hasChildNodes() override;
    IPtr<IDOMNode> cloneNode(WordBool deep) override;
    void normalize() override;
    WordBool supports(const DOMString& feature, const DOMString& version) override;
    // IDOMNodeEx
    DOMString get_text() override;
    DOMString get_xml() override;
    void set_text(const DOMString& value) override;
    void transformNode(const IPtr<IDOMNode>& stylesheet, DOMString& output) override;
    void transformNode(const IPtr<IDOMNode>& stylesheet, const IPtr<IDOMDocument>& output) override;
    // IDOMNodeSelect
    IPtr<IDOMNode> selectNode(const DOMString& nodePath) override;
    IPtr<IDOMNodeList> selectNodes(const DOMString& nodePath) override;
    // Iox4DOMNodeRef
    TDomNode* GetNativeNode() override;
    // IDOMNodeIdentity
    const void* get_nodeKey() override;
    // IDOMNodeStructure
    const void* get_parentKey() override;
    const void* get_previousSiblingKey() override;
    const void* get_nextSiblingKey() override;
    Integer get_itemCount(WordBool attributes) override;
    const void* get_itemKey(WordBool attributes, Integer index) override;
    // IDOMChildText
    WordBool childText(const DOMString& name, TNameMatch match, DOMString& text) override;
    void childTexts(const DOMString* names, Integer count, TNameMatch match, DOMString* texts,
                    WordBool* found) override;
    WordBool groupTexts(const DOMString& group, const DOMString* names, Integer count, TNameMatch match,
                        DOMString* texts, WordBool* found) override;
    IPtr<IDOMNode> findChild(const DOMString& name, TNameMatch match, Integer position) override;
    // IDOMChildWriter
    WordBool appendElementWithText(const DOMString& tagName, const DOMString& text) override;

    // The engine node after the life check.
    TDomNode* NativeNode() const;
    // Nil when the wrapper belongs to no document (or its document wrapper is gone).
    Tox4DOMDocument* WrapperDocument() const { return FWrapperDocument ? FWrapperDocument->Doc : nullptr; }
    const TOx4DocLinkPtr& WrapperDocumentLink() const { return FWrapperDocument; }
    void SetOwnAndLaterFreeNativeNode(bool value) { FOwnAndLaterFreeNativeNode = value; }
    TDomToXmlParser* CreateSerializer();
    void CheckAlive() const { FGuard.Check(); }
    // The engine node without the life check (registry lookups compare it only).
    TDomNode* RawNativeNode() const { return FNativeNode; }

protected:
    friend class Tox4DOMNodeList;
    friend class Tox4DOMNamedNodeMap;
    friend class Tox4DOMDocument;
    IPtr<IDOMNode> Wrap(TDomNode* node);
    void DeclareInsertedNamespace(TDomNode* n);
    IPtr<IDOMNodeList> MakeXPathList();
    bool PrepareXPath(const DOMString& nodePath, TXPathExpression*& xpath);

    TDomNode* FNativeNode;
    TOx4DocLinkPtr FWrapperDocument;
    TOx4Guard FGuard;
    class Tox4DOMNodeList* FChildNodes = nullptr;         // cache; the list clears it when it goes
    class Tox4DOMNamedNodeMap* FAttributes = nullptr;     // cache; the map clears it when it goes
    IPtr<IDOMDocument> FOwnerDocument;
    bool FOwnAndLaterFreeNativeNode = false;
    IPtr<IDOMNodeList> FXpathNodeListCopy;
};

// WrapNativeNode and friends.
IPtr<IDOMNode> WrapNativeNode(TDomNode* node, Tox4DOMDocument* wrapperDocument, bool own);
TDomNode* NativeNodeOf(const IPtr<IDOMNode>& node);
IPtr<IDOMNodeList> WrapNativeNodeList(TDomNodeList* list, Tox4DOMNode* ownerWrapper);
IPtr<IDOMNodeList> WrapXPathResult(TXPathExpression* xpath, Tox4DOMNode* ownerWrapper);
IPtr<IDOMNamedNodeMap> WrapNativeNamedNodeMap(TDomNamedNodeMap* map, Tox4DOMNode* ownerWrapper);

class Tox4DOMNodeList : public Tox4DOMInterface, public IDOMNodeList {
    QX_CLASS(Tox4DOMNodeList, Tox4DOMInterface)
    QX_INTERFACES(Tox4DOMInterface, IDOMNodeList)
public:
    Tox4DOMNodeList(TDomNodeList* aNativeNodeList, Tox4DOMNode* aWrapperOwnerNode);
    Tox4DOMNodeList(TXPathExpression* anXpath, Tox4DOMNode* aWrapperOwnerNode);
    ~Tox4DOMNodeList() override;
    IPtr<IDOMNode> get_item(Integer index) override;
    Integer get_length() override;
    TDomNodeList* NativeNodeList() const { return FNativeNodeList; }

private:
    friend class Tox4DOMNode;
    friend class Tox4DOMElement;
    TDomNodeList* FNativeNodeList = nullptr;
    // A copy of another value than a node-set (its string form is what the list shows).
    std::unique_ptr<TDomXPathCustomResult> FNativeXpathNodeSet;
    // A copy of a node-set: the nodes, with namespace nodes replaced by copies of the list's own, so
    // that neither the expression's next result nor a freed document leaves the list with freed nodes.
    bool FIsNodeSet = false;
    std::vector<TDomNode*> FSetNodes;
    std::vector<std::unique_ptr<TDomNode>> FOwnedNamespaceNodes;
    TOx4DocLinkPtr FWrapperDocument;
    TOx4Guard FGuard;                       // the node or document the engine list belongs to
    Tox4DOMNode* FCacheOwner = nullptr;     // the wrapper whose child-list cache this is
    IPtr<IDOMNode> FCacheOwnerRef;          // keeps that wrapper alive while the list lives
};

class Tox4DOMNamedNodeMap : public Tox4DOMInterface, public IDOMNamedNodeMap {
    QX_CLASS(Tox4DOMNamedNodeMap, Tox4DOMInterface)
    QX_INTERFACES(Tox4DOMInterface, IDOMNamedNodeMap)
public:
    Tox4DOMNamedNodeMap(TDomNamedNodeMap* aNativeNamedNodeMap, Tox4DOMNode* aWrapperOwnerNode);
    ~Tox4DOMNamedNodeMap() override;
    IPtr<IDOMNode> get_item(Integer index) override;
    Integer get_length() override;
    IPtr<IDOMNode> getNamedItem(const DOMString& name) override;
    IPtr<IDOMNode> setNamedItem(const IPtr<IDOMNode>& arg) override;
    IPtr<IDOMNode> removeNamedItem(const DOMString& name) override;
    IPtr<IDOMNode> getNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) override;
    IPtr<IDOMNode> setNamedItemNS(const IPtr<IDOMNode>& arg) override;
    IPtr<IDOMNode> removeNamedItemNS(const DOMString& namespaceURI, const DOMString& localName) override;
    TDomNamedNodeMap* NativeNamedNodeMap() const;

private:
    friend class Tox4DOMNode;
    friend class Tox4DOMDocumentType;
    void Check() const;
    IPtr<IDOMNode> Wrap(TDomNode* node);
    TDomNamedNodeMap* FNativeNamedNodeMap;
    Tox4DOMNode* FWrapperOwnerNode;
    IPtr<IDOMNode> FOwnerRef; // keeps the owner wrapper (and what it owns) alive
    bool FIsCache = false;
};

// Typed wrappers.
class Tox4DOMCharacterData : public Tox4DOMNode, public virtual IDOMCharacterData {
    QX_CLASS(Tox4DOMCharacterData, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMCharacterData)
public:
    using Tox4DOMNode::Tox4DOMNode;
    DOMString get_data() override;
    void set_data(const DOMString& data) override;
    Integer get_length() override;
    DOMString substringData(Integer offset, Integer count) override;
    void appendData(const DOMString& data) override;
    void insertData(Integer offset, const DOMString& data) override;
    void deleteData(Integer offset, Integer count) override;
    void replaceData(Integer offset, Integer count, const DOMString& data) override;
    TDomCharacterData* NativeCharacterData() const;
};

class Tox4DOMText : public Tox4DOMCharacterData, public virtual IDOMText {
    QX_CLASS(Tox4DOMText, Tox4DOMCharacterData)
    QX_INTERFACES(Tox4DOMCharacterData, IDOMText)
public:
    using Tox4DOMCharacterData::Tox4DOMCharacterData;
    IPtr<IDOMText> splitText(Integer offset) override;
};

class Tox4DOMComment : public Tox4DOMCharacterData, public virtual IDOMComment {
    QX_CLASS(Tox4DOMComment, Tox4DOMCharacterData)
    QX_INTERFACES(Tox4DOMCharacterData, IDOMComment)
public:
    using Tox4DOMCharacterData::Tox4DOMCharacterData;
};

class Tox4DOMCDATASection : public Tox4DOMText, public virtual IDOMCDATASection {
    QX_CLASS(Tox4DOMCDATASection, Tox4DOMText)
    QX_INTERFACES(Tox4DOMText, IDOMCDATASection)
public:
    using Tox4DOMText::Tox4DOMText;
};

class Tox4DOMAttr : public Tox4DOMNode, public virtual IDOMAttr {
    QX_CLASS(Tox4DOMAttr, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMAttr)
public:
    using Tox4DOMNode::Tox4DOMNode;
    DOMString get_name() override;
    WordBool get_specified() override;
    DOMString get_value() override;
    void set_value(const DOMString& value) override;
    IPtr<IDOMElement> get_ownerElement() override;
    TDomAttr* NativeAttribute() const;
};

class Tox4DOMElement : public Tox4DOMNode, public virtual IDOMElement {
    QX_CLASS(Tox4DOMElement, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMElement)
public:
    using Tox4DOMNode::Tox4DOMNode;
    DOMString get_tagName() override;
    DOMString getAttribute(const DOMString& name) override;
    void setAttribute(const DOMString& name, const DOMString& value) override;
    void removeAttribute(const DOMString& name) override;
    IPtr<IDOMAttr> getAttributeNode(const DOMString& name) override;
    IPtr<IDOMAttr> setAttributeNode(const IPtr<IDOMAttr>& newAttr) override;
    IPtr<IDOMAttr> removeAttributeNode(const IPtr<IDOMAttr>& oldAttr) override;
    IPtr<IDOMNodeList> getElementsByTagName(const DOMString& name) override;
    DOMString getAttributeNS(const DOMString& namespaceURI, const DOMString& localName) override;
    void setAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName, const DOMString& value) override;
    void removeAttributeNS(const DOMString& namespaceURI, const DOMString& localName) override;
    IPtr<IDOMAttr> getAttributeNodeNS(const DOMString& namespaceURI, const DOMString& localName) override;
    IPtr<IDOMAttr> setAttributeNodeNS(const IPtr<IDOMAttr>& newAttr) override;
    IPtr<IDOMNodeList> getElementsByTagNameNS(const DOMString& namespaceURI, const DOMString& localName) override;
    WordBool hasAttribute(const DOMString& name) override;
    WordBool hasAttributeNS(const DOMString& namespaceURI, const DOMString& localName) override;
    void normalize() override;
    TDomElement* NativeElement() const;

private:
    void CheckNamespaceAware() const;
    IPtr<IDOMAttr> WrapAttr(TDomNode* attr);
};

class Tox4DOMProcessingInstruction : public Tox4DOMNode, public virtual IDOMProcessingInstruction {
    QX_CLASS(Tox4DOMProcessingInstruction, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMProcessingInstruction)
public:
    using Tox4DOMNode::Tox4DOMNode;
    DOMString get_target() override;
    DOMString get_data() override;
    void set_data(const DOMString& value) override;
    TDomProcessingInstruction* NativeProcessingInstruction() const;
};

class Tox4DOMEntityReference : public Tox4DOMNode, public virtual IDOMEntityReference {
    QX_CLASS(Tox4DOMEntityReference, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMEntityReference)
public:
    using Tox4DOMNode::Tox4DOMNode;
};

class Tox4DOMDocumentFragment : public Tox4DOMNode, public virtual IDOMDocumentFragment {
    QX_CLASS(Tox4DOMDocumentFragment, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMDocumentFragment)
public:
    using Tox4DOMNode::Tox4DOMNode;
};

class Tox4DOMDocumentTypeChildren;

class Tox4DOMDocumentType : public Tox4DOMNode, public virtual IDOMDocumentType {
    QX_CLASS(Tox4DOMDocumentType, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMDocumentType)
public:
    Tox4DOMDocumentType(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument);
    ~Tox4DOMDocumentType() override;
    DOMString get_name() override;
    IPtr<IDOMNamedNodeMap> get_entities() override;
    IPtr<IDOMNamedNodeMap> get_notations() override;
    DOMString get_publicId() override;
    DOMString get_systemId() override;
    DOMString get_internalSubset() override;
    IPtr<IDOMNodeList> get_childNodes() override;
    WordBool hasChildNodes() override;
    // the children are those of get_childNodes
    Integer get_itemCount(WordBool attributes) override;
    const void* get_itemKey(WordBool attributes, Integer index) override;
    TDomDocumentTypeDecl* NativeDocumentType() const;

private:
    friend class Tox4DOMDocumentTypeChildren;
    friend class Tox4DOMNamedNodeMap;
    Tox4DOMDocumentTypeChildren* FWrapperDocumentTypeChildren = nullptr; // cache; cleared by the list
    Tox4DOMNamedNodeMap* FEntities = nullptr;                           // caches; cleared by the maps
    Tox4DOMNamedNodeMap* FNotations = nullptr;
    std::vector<TCustomOwnedNode*> FDummyEntitiesList;
    std::unique_ptr<TDomNamedNodeMap> FDummyEntities;
    std::vector<TCustomOwnedNode*> FDummyNotationsList;
    std::unique_ptr<TDomNamedNodeMap> FDummyNotations;
};

// The children of a document type wrapper: its entities followed by its notations.
class Tox4DOMDocumentTypeChildren : public TInterfacedObject, public IDOMNodeList {
    QX_CLASS(Tox4DOMDocumentTypeChildren, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IDOMNodeList)
public:
    explicit Tox4DOMDocumentTypeChildren(Tox4DOMDocumentType* owner);
    ~Tox4DOMDocumentTypeChildren() override;
    IPtr<IDOMNode> get_item(Integer index) override;
    Integer get_length() override;

private:
    Tox4DOMDocumentType* FWrapperOwnerDocumentType;
    IPtr<IDOMNode> FOwnerRef;
};

// A namespace node of an XPath result, on its own copy of the node.
class Tox4DOMXPathNamespace : public Tox4DOMNode {
    QX_CLASS(Tox4DOMXPathNamespace, Tox4DOMNode)
public:
    Tox4DOMXPathNamespace(TDomNode* aNativeNode, Tox4DOMDocument* aWrapperDocument);
    ~Tox4DOMXPathNamespace() override;
    DOMString get_nodeName() override;
    DOMString get_nodeValue() override;
    void set_nodeValue(const DOMString& value) override;
    DOMString get_namespaceURI() override;
    DOMString get_prefix() override;
    DOMString get_localName() override;
    TDomXPathNamespace* NativeXPathNamespace() const;

private:
    TDomXPathNamespace* FNativeXPathNamespaceNode = nullptr;
    TOx4Guard FOwnerElementGuard;
};

// ---------------------------------------------------------------------------------------------------------
// Document wrapper

// IDOMPersist and IDOMNodeEx both name get_xml; this slot gives IDOMPersist's its own implementation.
class Tox4DOMPersistSlot : public IDOMPersist {
public:
    DOMString get_xml() final { return PersistXml(); }

protected:
    ~Tox4DOMPersistSlot() = default;
    virtual DOMString PersistXml() = 0;
};

class Tox4DOMDocument : public Tox4DOMNode,
                        public virtual IDOMDocument,
                        public IDOMParseOptions,
                        public Tox4DOMPersistSlot,
                        public IDOMParseError,
                        public IDOMXMLProlog {
    QX_CLASS(Tox4DOMDocument, Tox4DOMNode)
    QX_INTERFACES(Tox4DOMNode, IDOMDocument, IDOMParseOptions, IDOMPersist, IDOMParseError, IDOMXMLProlog)
public:
    Tox4DOMDocument(Tox4DOMImplementation* aWrapperDOMImpl, TDomDocumentXPath* aNativeDoc, bool docIsOwned);
    ~Tox4DOMDocument() override;

    // IDOMDocument
    IPtr<IDOMDocumentType> get_doctype() override;
    IPtr<IDOMImplementation> get_domImplementation() override;
    IPtr<IDOMElement> get_documentElement() override;
    void set_documentElement(const IPtr<IDOMElement>& element) override;
    IPtr<IDOMElement> createElement(const DOMString& tagName) override;
    IPtr<IDOMDocumentFragment> createDocumentFragment() override;
    IPtr<IDOMText> createTextNode(const DOMString& data) override;
    IPtr<IDOMComment> createComment(const DOMString& data) override;
    IPtr<IDOMCDATASection> createCDATASection(const DOMString& data) override;
    IPtr<IDOMProcessingInstruction> createProcessingInstruction(const DOMString& target,
                                                                const DOMString& data) override;
    IPtr<IDOMAttr> createAttribute(const DOMString& name) override;
    IPtr<IDOMEntityReference> createEntityReference(const DOMString& name) override;
    IPtr<IDOMNodeList> getElementsByTagName(const DOMString& tagName) override;
    IPtr<IDOMNode> importNode(const IPtr<IDOMNode>& importedNode, WordBool deep) override;
    IPtr<IDOMElement> createElementNS(const DOMString& namespaceURI, const DOMString& qualifiedName) override;
    IPtr<IDOMAttr> createAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName) override;
    IPtr<IDOMNodeList> getElementsByTagNameNS(const DOMString& namespaceURI, const DOMString& localName) override;
    IPtr<IDOMElement> getElementById(const DOMString& elementId) override;
    // IDOMParseOptions
    WordBool get_async() override { return false; }
    WordBool get_preserveWhiteSpace() override { return true; }
    WordBool get_resolveExternals() override { return false; }
    WordBool get_validate() override { return false; }
    void set_async(WordBool value) override;
    void set_preserveWhiteSpace(WordBool value) override { FPreserveWhitespace = value; }
    void set_resolveExternals(WordBool value) override;
    void set_validate(WordBool value) override;
    // IDOMPersist (get_xml of IDOMPersist is PersistXml; see below)
    Integer asyncLoadState() override { return 0; }
    WordBool load(const Variant& source) override;
    WordBool loadFromStream(TStream* stream) override;
    WordBool loadxml(const DOMString& value) override;
    void save(const Variant& destination) override;
    void saveToStream(TStream* stream) override;
    void set_OnAsyncLoad(TObject* sender, const TAsyncEventHandler& eventHandler) override;
    WordBool loadFromStream(const IPtr<IStream>& stream) override;
    void saveToStream(const IPtr<IStream>& stream) override;
    // IDOMParseError
    Integer get_errorCode() override { return FParseError.errorCode; }
    DOMString get_url() override { return FParseError.url; }
    DOMString get_reason() override { return FParseError.reason; }
    DOMString get_srcText() override { return FParseError.srcText; }
    Integer get_line() override { return FParseError.line; }
    Integer get_linepos() override { return FParseError.linePos; }
    Integer get_filepos() override { return FParseError.filePos; }
    // IDOMXMLProlog
    DOMString get_Encoding() override;
    DOMString get_Standalone() override;
    DOMString get_Version() override;
    void set_Encoding(const DOMString& value) override;
    void set_Standalone(const DOMString& value) override;
    void set_Version(const DOMString& value) override;

    // IDOMPersist's text: no declaration, no byte-order mark (IDOMNodeEx's get_xml is the node's).
    DOMString PersistXml() override;
    using Tox4DOMNode::get_xml;

    Tox4DOMImplementation* WrapperDOMImpl() const { return FWrapperDOMImpl; }
    TDomDocumentXPath* NativeDocument() const;
    bool DeclareNamespaces() const { return FDeclareNamespaces; }
    void SetDeclareNamespaces(bool value) { FDeclareNamespaces = value; }
    bool PreserveWhitespace() const { return FPreserveWhitespace; }
    void RemoveWhitespaceTextNodes();
    const TParseErrorInfo& ParseError() const { return FParseError; }
    // Life of this wrapper's parse-error record, for the implementation that fills it.
    std::shared_ptr<bool> ParseErrorLife() const { return FParseErrorLife; }
    // A load is about to clear the engine document: wrappers of its nodes become invalid.
    void BumpGeneration();

private:
    Tox4DOMImplementation* FWrapperDOMImpl;
    bool FDocIsOwned;
    TParseErrorInfo FParseError;
    std::shared_ptr<bool> FParseErrorLife = std::make_shared<bool>(true);
    bool FDeclareNamespaces = true;
    bool FPreserveWhitespace = true;
    IPtr<IDOMElement> FDocumentElement;
    TDomElement* FNativeDocumentElement = nullptr;
};

// The platform stream over a COM stream.
class TDOMIStreamAdapter : public TStream {
    QX_CLASS(TDOMIStreamAdapter, TStream)
public:
    explicit TDOMIStreamAdapter(const IPtr<IStream>& stream) : FStream(stream) {}
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;

private:
    IPtr<IStream> FStream;
};
