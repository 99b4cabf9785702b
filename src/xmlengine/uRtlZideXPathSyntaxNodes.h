// The syntax-node model of compiled XPath expressions: the node base, the parser's stack, the token
// markers and the extension types (prefix lookup, core functions).
#pragma once

#include <vector>

#include "xmlengine/uRtlZideXPathResults.h"

class TDomXPathSyntaxNode;
class TDomXPathSyntaxTree;
class TXPathExpression;

using TDomXPathSyntaxNodeList = std::vector<TDomXPathSyntaxNode*>;

// (Sender, APrefix, var ANamespaceURI)
using TDomXPathLookupNamespaceURIEvent = TMethodEvent<TXPathExpression*, const String&, String&>;

// A core function: gets its arguments unevaluated and returns a new result that the caller owns.
using TDomXPathFunction = TDomXPathCustomResult* (*)(TDomNode* contextNode, Integer contextPosition,
                                                     Integer contextSize, const TDomXPathSyntaxNodeList& arguments);

// Raises EXPath_Type_Err "XPath type error.".
[[noreturn]] void XPathRaiseTypeError();

// Every syntax node is owned by its syntax tree; Left and Right only link nodes.
class TDomXPathSyntaxNode : public TCustomOwnedObject {
    QX_CLASS(TDomXPathSyntaxNode, TCustomOwnedObject)
public:
    TDomXPathSyntaxNode(TDomXPathSyntaxTree* aOwner, const String& value);

    virtual TDomXPathSyntaxTree* GetOwnerSyntaxTree() const;
    // Context evaluation of the expression nodes; any other node raises the type error.
    virtual TDomXPathCustomResult* Evaluate(TDomNode* contextNode, Integer contextPosition, Integer contextSize);
    String LookupNamespaceURI(const String& aPrefix) const;

    TDomXPathSyntaxNode* Left() const { return FLeft; }
    // A link to a node that leads back here is refused: evaluating the ring would never end.
    void SetLeft(TDomXPathSyntaxNode* v);
    TDomXPathSyntaxNode* Right() const { return FRight; }
    void SetRight(TDomXPathSyntaxNode* v);
    const String& Value() const { return FValue; }
    TDomXPathSyntaxTree* OwnerSyntaxTree() const { return GetOwnerSyntaxTree(); }

protected:
    friend class TDomXPathSyntaxTree; // links the nodes it has just made
    // Raises EHierarchy_Request_Err when a link from this node to v would close a ring.
    void RefuseRing(const TDomXPathSyntaxNode* v) const;

    TDomXPathSyntaxNode* FLeft = nullptr;
    TDomXPathSyntaxNode* FRight = nullptr;
    String FValue;
};

// Whether a node (which may be missing) is of the class T.
template <class T> bool IsA(const TDomXPathSyntaxNode* n) { return n && n->Is<T>(); }

// Creates a syntax node of class T owned by the tree.
template <class T> T* XPathNewSyntaxNode(TDomXPathSyntaxTree* tree, const String& value = String());

class TDomXPathSyntaxNodeStack : public TObject {
    QX_CLASS(TDomXPathSyntaxNodeStack, TObject)
public:
    TDomXPathSyntaxNodeStack() = default;
    ~TDomXPathSyntaxNodeStack() override;
    TDomXPathSyntaxNodeStack(const TDomXPathSyntaxNodeStack&) = delete;
    TDomXPathSyntaxNodeStack& operator=(const TDomXPathSyntaxNodeStack&) = delete;

    virtual Integer GetLength() const { return static_cast<Integer>(FNodeList.size()); }
    // Destroys every node still on the stack.
    virtual void Clear();
    virtual TDomXPathSyntaxNode* Peek(Integer offset) const;
    virtual TDomXPathSyntaxNode* Pop();
    virtual void Push(TDomXPathSyntaxNode* node);
    Integer Length() const { return GetLength(); }

private:
    std::vector<TDomXPathSyntaxNode*> FNodeList;
};

#define QX_XPATH_MARKER(Name)                                                                               \
    class Name : public TDomXPathSyntaxNode {                                                               \
        QX_CLASS(Name, TDomXPathSyntaxNode)                                                                 \
    public:                                                                                                 \
        using TDomXPathSyntaxNode::TDomXPathSyntaxNode;                                                     \
    };

// Token markers: live on the parser's stack until a reduction consumes them.
QX_XPATH_MARKER(TDomXPathLeftParenthesis)
QX_XPATH_MARKER(TDomXPathRightParenthesis)
QX_XPATH_MARKER(TDomXPathLeftSquareBracket)
QX_XPATH_MARKER(TDomXPathRightSquareBracket)
QX_XPATH_MARKER(TDomXPathSingleDot)
QX_XPATH_MARKER(TDomXPathDoubleDot)
QX_XPATH_MARKER(TDomXPathCommercialAt)
QX_XPATH_MARKER(TDomXPathComma)
QX_XPATH_MARKER(TDomXPathDoubleColon)
QX_XPATH_MARKER(TDomXPathSlashOperator)
QX_XPATH_MARKER(TDomXPathShefferStrokeOperator)
QX_XPATH_MARKER(TDomXPathPlusOperator)
QX_XPATH_MARKER(TDomXPathMinusOperator)
QX_XPATH_MARKER(TDomXPathMultiplyOperator)
QX_XPATH_MARKER(TDomXPathDivOperator)
QX_XPATH_MARKER(TDomXPathModOperator)
QX_XPATH_MARKER(TDomXPathAndOperator)
QX_XPATH_MARKER(TDomXPathOrOperator)
QX_XPATH_MARKER(TDomXPathIsEqualOperator)
QX_XPATH_MARKER(TDomXPathIsNotEqualOperator)
QX_XPATH_MARKER(TDomXPathLessThanOperator)
QX_XPATH_MARKER(TDomXPathLessThanOrEqualOperator)
QX_XPATH_MARKER(TDomXPathGreaterThanOperator)
QX_XPATH_MARKER(TDomXPathGreaterThanOrEqualOperator)
QX_XPATH_MARKER(TDomXPathFunctionName)

#undef QX_XPATH_MARKER

template <class T> T* XPathNewSyntaxNode(TDomXPathSyntaxTree* tree, const String& value) {
    return new T(tree, value); // the node joins the tree as it is made
}
