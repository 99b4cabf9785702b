// Tree walkers and node iterators (DOM Level 2 Traversal).
#pragma once

#include "xmlengine/uRtlZideNodes.h"

// Application-defined filter of walkers and iterators.
class TDomNodeFilter : public TObject {
    QX_CLASS(TDomNodeFilter, TObject)
public:
    virtual TDomFilterResult AcceptNode(TDomNode* n) = 0;
};

// Whether Doc tells its walkers and iterators of Node's removal and end: Node is Doc or one of its
// nodes. Namespace nodes belong to the node sets that made them, which tell nobody.
bool TraversableIn(const TDomNode* node, const TDomCustomDocument* doc);

class TDomTreeWalker : public TObject {
    QX_CLASS(TDomTreeWalker, TObject)
public:
    TDomTreeWalker(TDomNode* root, TDomWhatToShow whatToShow, TDomNodeFilter* nodeFilter,
                   bool entityReferenceExpansion);

    TDomNode* CurrentNode() const { return FCurrentNode; }
    bool ExpandEntityReferences() const { return FExpandEntityReferences; }
    TDomNodeFilter* Filter() const { return FFilter; }
    TDomNode* Root() const { return FRoot; }
    TDomWhatToShow WhatToShow() const { return FWhatToShow; }

    virtual void SetCurrentNode(TDomNode* node);
    virtual void SetExpandEntityReferences(bool value) { FExpandEntityReferences = value; }
    virtual void SetFilter(TDomNodeFilter* value) { FFilter = value; }
    virtual void SetRoot(TDomNode* node);
    virtual void SetWhatToShow(TDomWhatToShow value) { FWhatToShow = value; }

    virtual TDomNode* ParentNode();
    virtual TDomNode* FirstChild();
    virtual TDomNode* LastChild();
    virtual TDomNode* PreviousSibling();
    virtual TDomNode* NextSibling();
    virtual TDomNode* NextNode();
    virtual TDomNode* PreviousNode();
    // The node (with its subtree) is being destroyed: a current node inside it falls back to the root,
    // a root inside it leaves the walker without nodes (every move answers nil).
    void NodeDestroying(TDomNode* node);

protected:
    virtual TDomNode* FindFirstChild(TDomNode* node);
    virtual TDomNode* FindLastChild(TDomNode* node);
    virtual TDomNode* FindNextNode(TDomNode* node);
    virtual TDomNode* FindNextSibling(TDomNode* node);
    virtual TDomNode* FindParentNode(TDomNode* node);
    virtual TDomNode* FindPreviousNode(TDomNode* node);
    virtual TDomNode* FindPreviousSibling(TDomNode* node);
    TDomFilterResult Accept(TDomNode* node);
    // Whether the walker may look at the node's children (not those of an entity reference kept unexpanded).
    bool ChildrenShown(const TDomNode* node) const;
    TDomNode* Move(TDomNode* result);
    void CheckOwnNode(TDomNode* node) const;

    TDomNode* FCurrentNode;
    bool FExpandEntityReferences;
    TDomNodeFilter* FFilter;
    TDomNode* FRoot;
    TDomWhatToShow FWhatToShow;
    // The document of the root: the walker's nodes belong to it.
    TDomCustomDocument* FDocument = nullptr;
};

enum class TDomNodeEvent { Clearing, Removing };

class TDomNodeIterator : public TObject {
    QX_CLASS(TDomNodeIterator, TObject)
public:
    TDomNodeIterator(TDomNode* root, TDomWhatToShow whatToShow, TDomNodeFilter* nodeFilter,
                     bool entityReferenceExpansion);

    // The document reports a node about to be removed or to lose its children.
    virtual void HandleNodeEvent(TDomNode* node, TDomNodeEvent kind);
    virtual void Detach();
    virtual TDomNode* NextNode();
    virtual TDomNode* PreviousNode();

    bool ExpandEntityReferences() const { return FExpandEntityReferences; }
    TDomNodeFilter* Filter() const { return FFilter; }
    TDomNode* Root() const { return FRoot; }
    TDomWhatToShow WhatToShow() const { return FWhatToShow; }
    TDomNode* ReferenceNode() const { return FReferenceNode; }
    TDomPosition Position() const { return FPosition; }
    bool Invalid() const { return FInvalid; }

protected:
    virtual TDomNode* FindNextNode(TDomNode* node) const;
    virtual TDomNode* FindPreviousNode(TDomNode* node) const;
    bool Accepted(TDomNode* node);
    bool InRoot(const TDomNode* node) const;
    void Invalidate();

    TDomNode* FRoot;
    TDomNode* FReferenceNode;
    TDomPosition FPosition = posBefore;
    TDomWhatToShow FWhatToShow;
    bool FExpandEntityReferences;
    TDomNodeFilter* FFilter;
    bool FInvalid = false;
};
