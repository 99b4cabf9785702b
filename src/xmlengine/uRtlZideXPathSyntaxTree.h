// The compiled form of one XPath expression: an operator-precedence parser builds a tree of syntax
// nodes, owned by this object, which evaluates it against the expression component's context node.
#pragma once

#include "xmlengine/uRtlZideXPathExpressions.h"
#include "xmlengine/uRtlZideXPathLocationPaths.h"
#include "xmlengine/uRtlZideXPathTokenizer.h"

// The deepest nesting an expression may have, in levels of its text: one for each parenthesis around a
// subexpression, each function call's argument list and each predicate that encloses a point of the text;
// operator chains, the steps of a path and a list of predicates are no nesting. Prepare refuses a deeper
// expression with EXPath_Invalid_Expression_Err. Everything that the evaluation nests without such a level is
// evaluated in a loop, so the evaluation's recursion (XPathSyntaxDepth) stays within a bounded multiple of
// the levels, and the limit keeps it off the end of the stack.
constexpr Integer cXPathMaxNesting = 1000;

// The nesting of the expression below Root in levels of its text, as cXPathMaxNesting counts them.
Integer XPathNestingLevels(TDomXPathSyntaxNode* Root);
// The depth to which the evaluation of Root recurses: one for each operand, argument, predicate and
// parenthesis (a parenthesis or a function call takes about a dozen), none for what is evaluated in a loop
// (the next operator of a chain, step of a path, predicate of a list, minus sign).
Integer XPathSyntaxDepth(TDomXPathSyntaxNode* Root);

class TDomXPathSyntaxTree : public TCustomOwnedObject {
    QX_CLASS(TDomXPathSyntaxTree, TCustomOwnedObject)
public:
    explicit TDomXPathSyntaxTree(TXPathExpression* aOwner) : FOwnerXPathExpression(aOwner) {}

    // Destroys every syntax node of the tree.
    void Clear() override;
    // The node class of a token (nil for the end of text and invalid tokens).
    virtual TDomXPathSyntaxNode* CreateSyntaxNode(TDomXPathTokenType symbol, const String& value);
    virtual TDomNode* GetContextNode() const;
    virtual bool GetIsPrepared() const { return FRootExpr != nullptr; }
    // The root's value for the context node (position 1, size 1); the caller owns it.
    virtual TDomXPathCustomResult* Evaluate();
    // False for text that is no complete expression; exceptions of node creation pass on.
    // False for text that is no expression; EXPath_Invalid_Expression_Err for one nested deeper than
    // cXPathMaxNesting.
    virtual bool Prepare(const String& expression);

    String LookupNamespaceURI(const String& aPrefix) const;
    TXPathExpression* OwnerXPathExpression() const { return FOwnerXPathExpression; }
    TDomXPathExpr* RootExpr() const { return FRootExpr; }
    TDomNode* ContextNode() const { return GetContextNode(); }
    bool IsPrepared() const { return GetIsPrepared(); }

private:
    bool ApplyRules(TDomXPathSyntaxNode*& head, TDomXPathSyntaxNodeStack& stack, TDomXPathTokenizer& tokenizer);
    template <class T> T* New(TDomXPathSyntaxNode* left = nullptr, TDomXPathSyntaxNode* right = nullptr);

    TXPathExpression* FOwnerXPathExpression;
    TDomXPathExpr* FRootExpr = nullptr;
};
