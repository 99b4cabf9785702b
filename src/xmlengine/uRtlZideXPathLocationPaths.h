// Location steps of XPath: the step chain, the thirteen axes, node tests and predicates. Each is a set
// filter: it takes over the node-set it receives and returns a node-set.
#pragma once

#include <memory>

#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

class TDomXPathStep : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathStep, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    using TDomXPathSyntaxNode::Evaluate;
    virtual bool AddStep(TDomXPathStep* step);
    virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult);
    // The same as Evaluate of a set holding only ContextNode (not nil), without making that set.
    TDomXPathNodeSetResult* EvaluateFrom(TDomNode* contextNode);

private:
    friend class TDomXPathPathExpr;
    // AddStep; the parser's path expression skips the ring walk for the step it has just made
    bool AppendStep(TDomXPathStep* step, bool refuseRing);
};

class TDomXPathCustomAxisName : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathCustomAxisName, TDomXPathSyntaxNode)
public:
    TDomXPathCustomAxisName(TDomXPathSyntaxTree* aOwner, const String& value) : TDomXPathSyntaxNode(aOwner, value) {}
    using TDomXPathSyntaxNode::Evaluate;
    // A new set with the axis nodes of ContextNode in the axis's order (empty for nil).
    virtual TDomXPathNodeSetResult* CollectAxisNodes(TDomNode* contextNode) = 0;
    virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult);
    TDomXPathAxisType AxisType() const { return FAxisType; }
    TDomNodeType PrincipalNodeType() const { return FPrincipalNodeType; }

    // Appends the axis nodes of ContextNode to an empty set of the axis's direction.
    virtual void CollectAxisNodesInto(TDomXPathNodeSetResult& set, TDomNode* contextNode) = 0;
    // Axis, node test and predicates for one context node, merged into R. Scratch is a spare set
    // that the call may use and hand back, so that a step does not make a set per context node.
    void EvaluateOne(TDomNode* contextNode, TDomXPathNodeSetResult& r,
                     std::unique_ptr<TDomXPathNodeSetResult>& scratch);
    // Axis, node test and predicates for one context node: a set of the axis's direction.
    TDomXPathNodeSetResult* Filter(TDomNode* contextNode, std::unique_ptr<TDomXPathNodeSetResult>& scratch);
    // True for descendant-or-self::node() without predicates (the expansion of "//").
    bool IsPlainDescendantOrSelf() const;

protected:
    TDomXPathAxisType FAxisType = XPATH_FORWARD_AXIS;
    TDomNodeType FPrincipalNodeType = ntElement_Node;
};

#define QX_XPATH_AXIS(Name, Axis, Principal)                                                                \
    class Name : public TDomXPathCustomAxisName {                                                           \
        QX_CLASS(Name, TDomXPathCustomAxisName)                                                             \
    public:                                                                                                 \
        Name(TDomXPathSyntaxTree* aOwner, const String& value) : TDomXPathCustomAxisName(aOwner, value) {   \
            FAxisType = Axis;                                                                               \
            FPrincipalNodeType = Principal;                                                                 \
        }                                                                                                   \
        TDomXPathNodeSetResult* CollectAxisNodes(TDomNode* contextNode) override;                           \
        void CollectAxisNodesInto(TDomXPathNodeSetResult& set, TDomNode* contextNode) override;             \
    };

QX_XPATH_AXIS(TDomXPathAxisNameAncestor, XPATH_REVERSE_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameAncestorOrSelf, XPATH_REVERSE_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameAttribute, XPATH_FORWARD_AXIS, ntAttribute_Node)
QX_XPATH_AXIS(TDomXPathAxisNameChild, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameDescendant, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameDescendantOrSelf, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameFollowing, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameFollowingSibling, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameNamespace, XPATH_FORWARD_AXIS, ntXPath_Namespace_Node)
QX_XPATH_AXIS(TDomXPathAxisNameParent, XPATH_FORWARD_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNamePreceding, XPATH_REVERSE_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNamePrecedingSibling, XPATH_REVERSE_AXIS, ntElement_Node)
QX_XPATH_AXIS(TDomXPathAxisNameSelf, XPATH_FORWARD_AXIS, ntElement_Node)

#undef QX_XPATH_AXIS

class TDomXPathNodeTest : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathNodeTest, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult,
                                             TDomNodeType principalNodeType);
};

class TDomXPathNameTest : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathNameTest, TDomXPathSyntaxNode)
public:
    // Splits the name; an invalid QName raises EInvalid_Character_Err.
    TDomXPathNameTest(TDomXPathSyntaxTree* aOwner, const String& value);
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult,
                                             TDomNodeType principalNodeType);
    const String& Prefix() const { return FPrefix; }
    const String& LocalName() const { return FLocalName; }

private:
    String FPrefix;
    String FLocalName;
};

#define QX_XPATH_NODE_TYPE_TEST(Name)                                                                       \
    class Name : public TDomXPathSyntaxNode {                                                               \
        QX_CLASS(Name, TDomXPathSyntaxNode)                                                                 \
    public:                                                                                                 \
        using TDomXPathSyntaxNode::TDomXPathSyntaxNode;                                                     \
        using TDomXPathSyntaxNode::Evaluate;                                                                \
        virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult);                \
    };

QX_XPATH_NODE_TYPE_TEST(TDomXPathNodeTypeComment)
QX_XPATH_NODE_TYPE_TEST(TDomXPathNodeTypeText)
QX_XPATH_NODE_TYPE_TEST(TDomXPathNodeTypePI)

#undef QX_XPATH_NODE_TYPE_TEST

// node(): the node test passes the set through.
class TDomXPathNodeTypeNode : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathNodeTypeNode, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
};

class TDomXPathPredicate : public TDomXPathSyntaxNode {
    QX_CLASS(TDomXPathPredicate, TDomXPathSyntaxNode)
public:
    using TDomXPathSyntaxNode::TDomXPathSyntaxNode;
    using TDomXPathSyntaxNode::Evaluate;
    virtual TDomXPathNodeSetResult* Evaluate(TDomXPathNodeSetResult* oldSnapshotResult);
};
