// XPath expression nodes: or/and, comparisons, arithmetic, unary minus, union, path and filter
// expressions, primary expressions, literals, numbers, function calls and variable references.
#pragma once

#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

#define QX_XPATH_EXPR(Name, Base)                                                                           \
    class Name : public Base {                                                                              \
        QX_CLASS(Name, Base)                                                                                \
    public:                                                                                                 \
        using Base::Base;                                                                                   \
        TDomXPathCustomResult* Evaluate(TDomNode* contextNode, Integer contextPosition,                     \
                                        Integer contextSize) override;                                      \
    };

QX_XPATH_EXPR(TDomXPathExpr, TDomXPathSyntaxNode)
QX_XPATH_EXPR(TDomXPathOrExpr, TDomXPathSyntaxNode)
QX_XPATH_EXPR(TDomXPathAndExpr, TDomXPathSyntaxNode)

// Abstract levels: their context evaluation is the concrete classes'.
class TDomXPathEqualityExpr : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathEqualityExpr, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};
class TDomXPathRelationalExpr : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathRelationalExpr, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};
class TDomXPathAdditiveExpr : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathAdditiveExpr, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};
class TDomXPathMultiplicativeExpr : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathMultiplicativeExpr, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};

QX_XPATH_EXPR(TDomXPathIsEqualExpr, TDomXPathEqualityExpr)
QX_XPATH_EXPR(TDomXPathIsNotEqualExpr, TDomXPathEqualityExpr)
QX_XPATH_EXPR(TDomXPathLessThanExpr, TDomXPathRelationalExpr)
QX_XPATH_EXPR(TDomXPathLessThanOrEqualExpr, TDomXPathRelationalExpr)
QX_XPATH_EXPR(TDomXPathGreaterThanExpr, TDomXPathRelationalExpr)
QX_XPATH_EXPR(TDomXPathGreaterThanOrEqualExpr, TDomXPathRelationalExpr)
QX_XPATH_EXPR(TDomXPathPlusExpr, TDomXPathAdditiveExpr)
QX_XPATH_EXPR(TDomXPathMinusExpr, TDomXPathAdditiveExpr)
QX_XPATH_EXPR(TDomXPathMultiplyExpr, TDomXPathMultiplicativeExpr)
QX_XPATH_EXPR(TDomXPathDivExpr, TDomXPathMultiplicativeExpr)
QX_XPATH_EXPR(TDomXPathModExpr, TDomXPathMultiplicativeExpr)
QX_XPATH_EXPR(TDomXPathUnaryExpr, TDomXPathSyntaxNode)
QX_XPATH_EXPR(TDomXPathUnionExpr, TDomXPathSyntaxNode)
QX_XPATH_EXPR(TDomXPathFilterExpr, TDomXPathSyntaxNode)
QX_XPATH_EXPR(TDomXPathPrimaryExpr, TDomXPathSyntaxNode)

#undef QX_XPATH_EXPR

class TDomXPathStep;

class TDomXPathPathExpr : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathPathExpr, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    virtual bool AddStep(TDomXPathStep* step);
    TDomXPathCustomResult* Evaluate(TDomNode* contextNode, Integer contextPosition, Integer contextSize) override;

private:
    friend class TDomXPathSyntaxTree;
    // A step just made by the parser is linked from nowhere and closes no ring: it goes on without the walk
    // through its subtree (a step with thousands of predicates would pay for them again).
    bool AppendStep(TDomXPathStep* step, bool refuseRing);

    // the step AddStep appended last: the next one goes after it without walking the chain
    TDomXPathStep* FLastStep = nullptr;
};

class TDomXPathFunctionCall : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathFunctionCall, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    virtual String GetFunctionName() const { return FValue; }
    // Binds a core function for an unprefixed name of the library; raises EInvalid_Character_Err for a bad QName.
    virtual void SetFunctionName(const String& value);
    TDomXPathCustomResult* Evaluate(TDomNode* contextNode, Integer contextPosition, Integer contextSize) override;

    TDomXPathSyntaxNodeList& Arguments() { return FArguments; }
    String FunctionName() const { return GetFunctionName(); }
    TDomXPathFunction XPathFunction() const { return FXPathFunction; }

private:
    TDomXPathSyntaxNodeList FArguments;
    String FPrefix;
    String FLocalName;
    TDomXPathFunction FXPathFunction = nullptr;
};

class TDomXPathLiteral : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathLiteral, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathCustomResult* Evaluate();
};

class TDomXPathNumber : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathNumber, TDomXPathSyntaxNode)
public:
    TDomXPathNumber(TDomXPathSyntaxTree* aOwner, const String& value);
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathCustomResult* Evaluate();

private:
    double FNumber; // the text read once
};

class TDomXPathVariableReference : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathVariableReference, TDomXPathSyntaxNode)
public:
    // Splits the name; an invalid QName raises EInvalid_Character_Err.
    TDomXPathVariableReference(TDomXPathSyntaxTree* aOwner, const String& value);
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathCustomResult* Evaluate();

private:
    String FPrefix;
    String FLocalName;
};

// Marks a path that starts at the root.
class TDomXPathAbsoluteLocationPath : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathAbsoluteLocationPath, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};
