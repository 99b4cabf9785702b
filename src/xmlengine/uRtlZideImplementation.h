// The DOM implementation (document group, error decisions, resources) and the engine's component base.
#pragma once

#include "platform/rtl/Classes.h"
#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideNodes.h"

class TDomCustomDocument;
class TDomXPathCustomResult;
class TDomXPathSyntaxNode;
class TXPathExpression;

// Base of every engine component; tells the engine's version.
class TDomBaseComponent : public TComponent {
    QX_CLASS(TDomBaseComponent, TComponent)
public:
    explicit TDomBaseComponent(TComponent* aOwner = nullptr) : TComponent(aOwner) {}
    String ZIDEVersion() const { return u"5.1.6"; }
};

// Finds external resources (entities, DTD subsets); the application supplies concrete resolvers.
class TCustomResourceResolver : public TDomBaseComponent {
    QX_CLASS(TCustomResourceResolver, TDomBaseComponent)
public:
    explicit TCustomResourceResolver(TComponent* aOwner = nullptr) : TDomBaseComponent(aOwner) {}
    // A stream with the resource's bytes that the caller frees, or nil; may rewrite the identifiers.
    virtual TStream* ResolveResource(const String& aBaseURI, String& publicId, String& systemId) = 0;
};

// XPath extension events (their value types belong to the XPath part of the engine).
using TDomRequestXPathFunctionResultEvent =
    // (namespaceURI, localName, contextNode, contextPosition, contextSize, unevaluated arguments, out value)
    TMethodEvent<const String&, const String&, TDomNode*, Integer, Integer, std::vector<TDomXPathSyntaxNode*>*,
                 TDomXPathCustomResult*&>;
// (the expression component that asks, namespaceURI, localName, out value)
using TDomRequestXPathVariableEvent =
    TMethodEvent<TXPathExpression*, const String&, const String&, TDomXPathCustomResult*&>;

// While one lives, the documents an implementation lets go (freed or cleared) are kept, and freed when none
// lives any more: a handler may free the implementation while a document of it is still changed or read.
class TDomDocumentsKept {
public:
    TDomDocumentsKept();
    ~TDomDocumentsKept();
    TDomDocumentsKept(const TDomDocumentsKept&) = delete;
    TDomDocumentsKept& operator=(const TDomDocumentsKept&) = delete;
};

class TDomImplementation : public TDomBaseComponent {
    QX_CLASS(TDomImplementation, TDomBaseComponent)
    QX_PUBLISHED
public:
    explicit TDomImplementation(TComponent* aOwner = nullptr);
    ~TDomImplementation() override;

    virtual void DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr);
    virtual void DoCharacterDataModified(TDomNode* node);
    virtual void DoError(TObject* sender, TDomError* error, bool& go);
    virtual void DoNodeClearing(TDomNode* node);
    virtual void DoNodeInserted(TDomNode* node);
    virtual void DoNodeRemoving(TDomNode* node);
    virtual void DoRequestXPathFunctionResult(const String& namespaceURI, const String& localName,
                                              TDomNode* contextNode, Integer contextPosition, Integer contextSize,
                                              std::vector<TDomXPathSyntaxNode*>* arguments,
                                              TDomXPathCustomResult*& value);
    virtual void DoRequestXPathVariable(TXPathExpression* sender, const String& namespaceURI,
                                        const String& localName, TDomXPathCustomResult*& value);
    virtual TDomNodeList* Documents() const { return FDocuments.get(); }
    virtual void SetResourceResolver(TCustomResourceResolver* value);
    virtual void Clear();
    virtual void DisableErrorEvents();
    virtual void EnableErrorEvents();
    virtual bool HandleError(TObject* sender, TDomError* error);
    virtual TStream* ResolveResourceAsStream(const String& aBaseURI, String& publicId, String& systemId);
    virtual void ResolveResourceAsWideString(const String& aBaseURI, String& publicId, String& systemId, String& s,
                                             TXmlErrorType& error);

    TCustomResourceResolver* ResourceResolver() const { return FResourceResolver; }
    bool ErrorEventsDisabled() const { return FErrorReportLevel != 0; }

    TDomAttrModifiedEvent OnAttrModified;
    TDomNotifyNodeEvent OnCharacterDataModified;
    TDomErrorEvent OnError;
    TDomNotifyNodeEvent OnNodeClearing;
    TDomNotifyNodeEvent OnNodeInserted;
    TDomNotifyNodeEvent OnNodeRemoving;
    TDomRequestXPathFunctionResultEvent OnRequestXPathFunctionResult;
    TDomRequestXPathVariableEvent OnRequestXPathVariable;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDomCustomDocument;
    void AddDocument(TDomCustomDocument* doc);
    void RemoveDocument(TDomCustomDocument* doc);
    // A document an implementation let go while one of its handlers ran was freed by its holder after all.
    static void ForgetLetGoDocument(TDomCustomDocument* doc);

    Word FErrorReportLevel = 0;
    TCustomResourceResolver* FResourceResolver = nullptr;
    std::unique_ptr<TDomNodeList> FDocuments;
    std::vector<TCustomOwnedNode*> FOwnedDocumentsList;
};
