// Owned objects and owned trees: an object frees every object it owns; a tree node keeps ordered
// children with sibling links. The owner and the parent of a node are separate relations.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/NodePool.h"
#include "platform/rtl/SysUtils.h"

// Errors of the tree base (mapped to other classes by derived trees).
QX_EXCEPTION(ETreeError, Exception)
QX_EXCEPTION(ETreeHierarchyRequestError, ETreeError)
QX_EXCEPTION(ETreeNoModificationAllowedError, ETreeError)
QX_EXCEPTION(ETreeNotAssignedError, ETreeError)
QX_EXCEPTION(ETreeNotFoundError, ETreeError)
QX_EXCEPTION(ETreeWrongOwnerError, ETreeError)

enum class TTreeErrorKind { HierarchyRequest, NoModificationAllowed, NotAssigned, NotFound, WrongOwner };

class TCustomOwnedObject : public TPersistent {
    QX_CLASS(TCustomOwnedObject, TPersistent)
public:
    // Trees are made and freed node by node in their millions.
    QX_NODE_POOL_ALLOCATION
    TCustomOwnedObject() = default;
    TCustomOwnedObject(const TCustomOwnedObject&) = delete;
    TCustomOwnedObject& operator=(const TCustomOwnedObject&) = delete;
    // Destroys every owned object (last to first), then leaves the owner's list.
    ~TCustomOwnedObject() override {
        if (fOwned) DestroyOwnedObjects();
        if (fOwner) LeaveOwner();
    }

    TCustomOwnedObject* Owner() const { return fOwner; }
    Integer OwnedObjectCount() const { return fOwned ? fOwned->Count : 0; }
    // Owned objects in order of joining (for inspection and tests).
    std::vector<TCustomOwnedObject*> OwnedObjects() const;

    // Takes over Obj as owned; it leaves its previous owner. The hook may refuse it.
    virtual void TakeOver(TCustomOwnedObject* obj);
    // Destroys every owned object.
    virtual void Clear();

    // Hands a newly made object to its owner (nil: none); frees it when the owner refuses it.
    template <class T> static T* Adopt(TCustomOwnedObject* owner, T* obj) {
        std::unique_ptr<T> guard(obj);
        if (owner) owner->TakeOver(obj);
        return guard.release();
    }

protected:
    // Called before an object joins the owned list (may raise to refuse it).
    virtual void BeforeAddOwnedObject(TCustomOwnedObject* obj) { (void)obj; }
    void DestroyOwnedObjects();
    // Frees every owned object in one pass, last first, where each of them may go so (SweepableBy): none
    // then leaves its owner, its parent or its siblings one by one, as the whole set goes. Returns false,
    // having done nothing, where one of them may not.
    bool SweepOwnedObjects();
    // Whether this object may go in a sweep of its owner Owner: only nodes may (see TCustomOwnedNode).
    virtual bool SweepableBy(const TCustomOwnedObject* owner) const {
        (void)owner;
        return false;
    }
    void LeaveOwner();

private:
    void Link(TCustomOwnedObject* obj) {
        if (!fOwned) MakeOwnedList();
        TOwnedList& list = *fOwned;
        obj->fOwner = this;
        obj->fOwnedPrev = list.Last;
        obj->fOwnedNext = nullptr;
        (list.Last ? list.Last->fOwnedNext : list.First) = obj;
        list.Last = obj;
        ++list.Count;
    }
    void MakeOwnedList();
    struct TOwnedList {
        TCustomOwnedObject* First = nullptr;
        TCustomOwnedObject* Last = nullptr;
        Integer Count = 0;
    };
    TCustomOwnedObject* fOwner = nullptr;
    TCustomOwnedObject* fOwnedPrev = nullptr;
    TCustomOwnedObject* fOwnedNext = nullptr;
    // Made when the object first takes one over: of the millions of nodes of a tree, only the document
    // owns any, and the others stay smaller without it.
    std::unique_ptr<TOwnedList> fOwned;
};

class TCustomOwnedNode : public TCustomOwnedObject {
    QX_CLASS(TCustomOwnedNode, TCustomOwnedObject)
public:
    TCustomOwnedNode() = default;
    // Unlinks from the parent (no hooks), destroys owned objects and children.
    ~TCustomOwnedNode() override {
        // in a sweep the parent, the siblings and the children go as well (or have gone)
        if (!FSwept) LeaveTree();
    }

    // Takes over Node and its whole subtree as owned, after detaching it from its parent.
    virtual void TakeOverNode(TCustomOwnedNode* node);
    void Clear() override;

    virtual TCustomOwnedNode* AppendChildNode(TCustomOwnedNode* newChild);
    virtual TCustomOwnedNode* InsertChildNodeBefore(TCustomOwnedNode* newChild, TCustomOwnedNode* refChild);
    virtual TCustomOwnedNode* RemoveChildNode(TCustomOwnedNode* oldChild);
    virtual TCustomOwnedNode* ReplaceChildNode(TCustomOwnedNode* newChild, TCustomOwnedNode* oldChild);

    virtual Integer ChildCount() const { return static_cast<Integer>(Items().size()); }
    virtual TCustomOwnedNode* FirstChild() const { return FFirstChild; }
    virtual TCustomOwnedNode* LastChild() const { return FLastChild; }
    virtual TCustomOwnedNode* NextSibling() const { return FNextSibling; }
    virtual TCustomOwnedNode* Parent() const { return FParent; }
    virtual TCustomOwnedNode* PreviousSibling() const { return FPreviousSibling; }
    virtual bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool value) { FReadOnly = value; }
    // True when Node is the parent or an ancestor of the parent.
    virtual bool IsAncestor(const TCustomOwnedNode* node) const;
    virtual bool HasChildren() const { return FFirstChild != nullptr; }
    virtual Integer IndexOfChild(const TCustomOwnedNode* node) const;

    // The children in order, for access by index. The sibling links are the tree; the list is made on the
    // first request (most nodes are never asked) and kept up to date from then on.
    const std::vector<TCustomOwnedNode*>& Items() const;

    // Frees the given nodes as delete would, each still linked to its parent and siblings while it goes;
    // each parent's child list is compacted once for all of them, where freeing many children one by one
    // would shift the list for each. Nodes in document order: they are freed last first, so that a node
    // listed after its ancestor goes before it.
    static void DestroyNodes(const std::vector<TCustomOwnedNode*>& nodes);

protected:
    // A node may go in a sweep of its owner when it owns nothing, its parent and its children are the owner
    // or go with it, and the class finds nothing against it (NodeSweepable).
    bool SweepableBy(const TCustomOwnedObject* owner) const final;
    virtual bool NodeSweepable(const TCustomOwnedObject* owner) const {
        (void)owner;
        return true;
    }
    // True while the node goes in a sweep: it must not touch the other nodes, which may be gone already.
    bool Swept() const { return FSwept; }
    // SweepOwnedObjects for a node whose children are all its own: they go in the sweep as well.
    bool SweepOwnedNodes();
    friend class TCustomOwnedObject;

    virtual void DoAfterInsert(TCustomOwnedNode* child) { (void)child; }
    virtual void DoAfterClear() {}
    virtual void DoAfterRemove(TCustomOwnedNode* child) { (void)child; }
    virtual void DoBeforeInsert(TCustomOwnedNode* child) { (void)child; }
    virtual void DoBeforeClear() {}
    virtual void DoBeforeRemove(TCustomOwnedNode* child) { (void)child; }
    [[noreturn]] virtual void RaiseTreeError(TTreeErrorKind kind);

    // Link and unlink without checks or hooks.
    void LinkChild(TCustomOwnedNode* child, TCustomOwnedNode* before);
    // LinkChild at the end: the common case, without an index list to keep, needs no call.
    void LinkLastChild(TCustomOwnedNode* child) {
        if (FItems) {
            LinkChild(child, nullptr);
            return;
        }
        child->FParent = this;
        child->FPreviousSibling = FLastChild;
        child->FNextSibling = nullptr;
        child->FLeftItems = false;
        (FLastChild ? FLastChild->FNextSibling : FFirstChild) = child;
        FLastChild = child;
    }
    static void Unlink(TCustomOwnedNode* child);
    void DestroyChildren();

    // The node's own list (made now if need be): its address stays the same for the node's life.
    std::vector<TCustomOwnedNode*>& EnsureItems() const;

    TCustomOwnedNode* FFirstChild = nullptr;
    TCustomOwnedNode* FLastChild = nullptr;
    mutable std::unique_ptr<std::vector<TCustomOwnedNode*>> FItems;
    TCustomOwnedNode* FNextSibling = nullptr;
    TCustomOwnedNode* FParent = nullptr;
    TCustomOwnedNode* FPreviousSibling = nullptr;
    bool FReadOnly = false;

private:
    // Set by DestroyNodes: the parent's child list no longer holds the node.
    bool FLeftItems = false;
    bool FSwept = false;
    void CheckInsert(TCustomOwnedNode* newChild);
    void LeaveTree();
};
