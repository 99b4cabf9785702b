// Documents: the root of a tree and the owner of every node made for it.
#pragma once

#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideOtherNodes.h"

// A document is itself a tree node that sits at level and index zero, and the shared base adds the
// editing overrides, change notifications, element-name table and traversal objects. Two families
// build on it: one keeps a validation agent and looks elements up by tag name, the other looks
// them up by namespace URI and local name, with an XPath variant derived from it. Constructors are
// protected, so outside code obtains documents through the static Create functions. Teardown has a
// fixed order: BeginDestroy comes first in a concrete destructor, while the members of that class
// still exist.
class TDomImplementation;
class TDomNodeIterator;
class TDomTreeWalker;
class TDomNodeFilter;
class TDtdValidationAgent;

// Holds a plain pointer back to its document, null until a derived class sets it, as there is no
// public setter.
class TDomAbstractView : public TObject {
    QX_CLASS(TDomAbstractView, TObject)
public:
    TDomCustomDocument* Document() const { return FDocument; }

protected:
    TDomCustomDocument* FDocument = nullptr;
};

class TDomCustomDocument : public TDomNode {
    QX_CLASS(TDomCustomDocument, TDomNode)
public:
    ~TDomCustomDocument() override;

    String NodeName() const override { return u"#document"; }
    Integer AbsoluteIndex() const override { return 0; }
    String BaseUri() const override;
    Integer Level() const override { return 0; }
    TDomNodeType NodeType() const override { return ntDocument_Node; }
    // The method is const but callers need a document they can change, hence the cast.
    TDomCustomDocument* RootDocument() const override { return const_cast<TDomCustomDocument*>(this); }
    // A document has no value to change: the assignment is ignored silently and raises nothing.
    void SetNodeValue(const String&) override {}
    TDomNode* AppendChild(TDomNode* newChild) override;
    TDomNode* InsertBefore(TDomNode* newChild, TDomNode* refChild) override;
    TDomNode* ReplaceChild(TDomNode* newChild, TDomNode* oldChild) override;

    // Returns nothing: the normalized text and the outcome both come back through the reference
    // parameters.
    virtual void NormalizeAttributeValue(const String& literalValue, TXmlDataType dataType, String& value,
                                         TXmlErrorType& error);
    virtual void DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr);
    virtual void DoCharacterDataModified(TDomNode* node);
    virtual void DoNodeClearing(TDomNode* node);
    virtual void DoNodeInserted(TDomNode* node);
    virtual void DoNodeRemoving(TDomNode* node);
    virtual TXmlDataType GetAttributeDataType(const String& elementName, const String& attributeName);
    virtual TDomDocumentTypeDecl* DoctypeDecl() const;
    virtual TDomElement* DocumentElement() const;
    virtual TDomNode* CopyNode(TDomNode* node, bool deep);
    virtual void ClearInvalidNodeIterators();
    // The raw pointer returned is not the caller's to delete, since created iterators are held in
    // FCreatedNodeIterators.
    virtual TDomNodeIterator* CreateNodeIterator(TDomNode* root, TDomWhatToShow whatToShow,
                                                 TDomNodeFilter* nodeFilter, bool entityReferenceExpansion);
    virtual TDomTreeWalker* CreateTreeWalker(TDomNode* root, TDomWhatToShow whatToShow, TDomNodeFilter* nodeFilter,
                                             bool entityReferenceExpansion);
    // Takes the pointer by reference, so the caller's own variable can be changed. Deleting a
    // walker directly instead would leave its unique_ptr in FCreatedTreeWalkers to free it again.
    virtual void FreeTreeWalker(TDomTreeWalker*& treeWalker);
    virtual TDomElement* GetElementById(const String& elementId) = 0;
    virtual TDomNode* ImportNode(TDomNode* importedNode, bool deep);

    TDomAbstractView* DefaultView() const { return FDefaultView; }
    const String& DocumentUri() const { return FDocumentUri; }
    // Only stores the text; FModified stays as it was, as with the encoding, standalone and
    // version setters.
    void SetDocumentUri(const String& v) { FDocumentUri = v; }
    TDomImplementation* DomImplementation() const { return FDOMImpl; }
    const String& InputEncoding() const { return FInputEncoding; }
    void SetInputEncoding(const String& v) { FInputEncoding = v; }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    const String& XmlEncoding() const { return FXmlEncoding; }
    void SetXmlEncoding(const String& v) { FXmlEncoding = v; }
    TDomStandalone XmlStandalone() const { return FXmlStandalone; }
    void SetXmlStandalone(TDomStandalone v) { FXmlStandalone = v; }
    const String& XmlVersion() const { return FXmlVersion; }
    void SetXmlVersion(const String& v) { FXmlVersion = v; }
    // A node of this document is being destroyed: iterators and walkers let go of it.
    void NodeDestroying(TDomNode* node);
    // True while the document is being destroyed: no notification is sent then.
    bool Destroying() const { return FDestroying; }
    // The table of element names shared by the document's elements (nil: not there yet).
    TDomElementNamePtr FindElementName(bool namespaceAware, const String& namespaceURI, const String& nodeName) const;
    // After FindElementName gives nil, a name added here can be shared by later elements.
    void AddElementName(const TDomElementNamePtr& name);

    TDomAttrModifiedEvent OnAttrModified;
    TDomNotifyNodeEvent OnCharacterDataModified;
    TDomNotifyNodeEvent OnNodeClearing;
    TDomNotifyNodeEvent OnNodeInserted;
    TDomNotifyNodeEvent OnNodeRemoving;

protected:
    // While this constructor runs the object still counts as a TDomCustomDocument, even when a
    // derived class is being built, which is why Register is a separate, later step.
    explicit TDomCustomDocument(TDomImplementation* aOwner);
    // Registers the new document with its implementation (after construction, when the class is known).
    template <class T> static T* Register(T* doc);
    void DoBeforeClear() override;
    void FreeIteratorsAndWalkers();
    // Destroys every owned node while the document is intact; called first by the concrete destructors.
    void BeginDestroy();
    Integer ChildIndexOrEnd(TDomNode* refChild) const;
    // Refuses a fragment whose children the document would not take all, before any of them moves.
    void CheckFragmentInsert(TDomNode* fragment, TDomNode* refChild, TDomNode* oldChild);

    // The iterator type is only forward declared here, so the destructor must be defined where
    // that type is complete; defaulting it in this header would not compile.
    std::vector<std::unique_ptr<TDomNodeIterator>> FCreatedNodeIterators;
    std::vector<std::unique_ptr<TDomTreeWalker>> FCreatedTreeWalkers;
    TDomAbstractView* FDefaultView = nullptr;
    String FDocumentUri;
    TDomImplementation* FDOMImpl = nullptr;
    String FInputEncoding;
    bool FModified = false;
    String FSystemId;
    String FXmlEncoding;
    // Keeps "nothing stated" distinct from an explicit choice.
    TDomStandalone FXmlStandalone = STANDALONE_UNSPECIFIED;
    String FXmlVersion;
    bool FDestroying = false;

private:
    struct TElementNameTable;
    std::unique_ptr<TElementNameTable> FElementNames;

    friend class TDomImplementation;
};

class TDomDocument : public TDomCustomDocument {
    QX_CLASS(TDomDocument, TDomCustomDocument)
public:
    static TDomDocument* Create(TDomImplementation* aOwner);
    // Must start with BeginDestroy: once the body ends, the agent and the node lists go, and
    // virtual calls reach only the base versions.
    ~TDomDocument() override;

    void NormalizeAttributeValue(const String& literalValue, TXmlDataType dataType, String& value,
                                 TXmlErrorType& error) override;
    TXmlDataType GetAttributeDataType(const String& elementName, const String& attributeName) override;
    TDomNode* CopyNode(TDomNode* node, bool deep) override;
    TDomElement* GetElementById(const String& elementId) override;

    virtual bool TextIsElementContentWhitespace(const TDomText* text);
    virtual bool PrepareAttributesOf(TDomNode* node);
    virtual TDomNodeList* GetElementsByTagName(const String& tagName);
    virtual bool PrepareAttributes();

    // Null when there is no agent; otherwise the document keeps ownership and the pointer must not
    // outlive it.
    TDtdValidationAgent* ValidationAgent() const { return FValidationAgent.get(); }

protected:
    explicit TDomDocument(TDomImplementation* aOwner);
    void DoBeforeClear() override;
    std::vector<std::unique_ptr<TDomNodeList>> FCreatedElementsNodeLists;
    // Declared after the node lists, so it is destroyed before them.
    std::unique_ptr<TDtdValidationAgent> FValidationAgent;
};

// Does not override NormalizeAttributeValue or GetAttributeDataType, so the base behaviour applies
// to both.
class TDomDocumentNS : public TDomCustomDocument {
    QX_CLASS(TDomDocumentNS, TDomCustomDocument)
public:
    static TDomDocumentNS* Create(TDomImplementation* aOwner);
    ~TDomDocumentNS() override;

    TDomElement* GetElementById(const String& elementId) override;
    virtual TDomNodeList* GetElementsByTagNameNS(const String& namespaceURI, const String& localName);

    const TUtilsWideStringList& IDs() const { return *FIDs; }
    // Replaces the contents but keeps the list object, so a reference obtained from IDs() stays
    // valid and shows the new entries.
    void SetIDs(const TUtilsWideStringList& value) { FIDs->Assign(value); }

protected:
    explicit TDomDocumentNS(TDomImplementation* aOwner);
    void DoBeforeClear() override;
    std::vector<std::unique_ptr<TDomNodeList>> FCreatedElementsNodeListNSs;
    std::unique_ptr<TUtilsWideStringList> FIDs;
};

// Has no destructor of its own because it adds no data. A member added here would already be gone
// when the inherited destructor runs, so it would need a destructor that calls BeginDestroy first.
class TDomDocumentXPath : public TDomDocumentNS {
    QX_CLASS(TDomDocumentXPath, TDomDocumentNS)
public:
    static TDomDocumentXPath* Create(TDomImplementation* aOwner);

protected:
    explicit TDomDocumentXPath(TDomImplementation* aOwner) : TDomDocumentNS(aOwner) {}
    // Receives the general owned-object type, so an implementation has to find out for itself what
    // kind of object is arriving.
    void BeforeAddOwnedObject(TCustomOwnedObject* obj) override;
};
