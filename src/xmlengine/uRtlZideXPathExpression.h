// The XPath expression component: holds the expression text and the context node, compiles the text
// once, evaluates it and hands out the result.
#pragma once

#include <memory>

#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

class TXPathExpression : public TDomBaseComponent {
    QX_CLASS(TXPathExpression, TDomBaseComponent)
    QX_PUBLISHED
public:
    explicit TXPathExpression(TComponent* aOwner = nullptr);
    ~TXPathExpression() override;

    // Nil or a node of an XPath document; anything else raises ENot_Supported_Err.
    virtual void SetContextNode(TDomNode* value);
    virtual void SetExpression(const String& value);
    // Compiles (once) and evaluates; every failure answers false and leaves no result.
    virtual bool Evaluate();
    virtual bool HasNodeSetResult() const;
    // Compiles once per text; exceptions of the compiler pass on and leave the state unknown.
    virtual bool Prepare();
    virtual TDomXPathAxisType ResultAxisType() const;
    virtual bool ResultAsBoolean() const;
    virtual double ResultAsNumber() const;
    virtual String ResultAsWideString() const;
    virtual TDomNode* ResultNode(Integer index) const;
    virtual Integer ResultLength() const;

    // Resolves a prefix through the context node, then through OnLookupNamespaceURI.
    String LookupNamespaceURI(const String& aPrefix);

    const String& Expression() const { return FExpression; }
    TDomNode* ContextNode() const { return FContextNode; }
    TDomTrinarean IsValid() const { return FIsValid; }
    TDomXPathSyntaxTree* SyntaxTree() const { return FSyntaxTree.get(); }
    // The result object of the last successful evaluation (owned by this component), nil otherwise.
    TDomXPathCustomResult* XPathResult() const { return FXPathResult.get(); }

    TDomXPathLookupNamespaceURIEvent OnLookupNamespaceURI;

private:
    TDomNode* FContextNode = nullptr;
    TDomTrinarean FIsValid = T_UNKNOWN;
    String FExpression;
    std::unique_ptr<TDomXPathSyntaxTree> FSyntaxTree;
    std::unique_ptr<TDomXPathCustomResult> FXPathResult;
};

// Fills in the node base's evaluation shortcuts (EvaluateToBoolean ...); start-up of the XPath part.
void InitializeRtlZideXPath();
void FinalizeRtlZideXPath();
