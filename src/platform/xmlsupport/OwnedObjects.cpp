/*
 * Keeps two separate relations among objects: ownership, a doubly linked list that decides who
 * frees an object, and the tree, made of parent and sibling links. TakeOver changes the owner and
 * leaves tree links alone; the child methods change tree links and leave the owner alone. Public
 * child operations check first, then call the hooks around Unlink and LinkChild, which do the bare
 * pointer work. An optional index list per node mirrors the sibling links and must change together
 * with them. Destruction goes one by one, each object unlinking itself, or as a sweep that drops
 * all links at once after checking that this is possible.
 */
#include "platform/xmlsupport/OwnedObjects.h"

#include <algorithm>
#include <unordered_set>

std::vector<TCustomOwnedObject*> TCustomOwnedObject::OwnedObjects() const {
    std::vector<TCustomOwnedObject*> r;
    for (TCustomOwnedObject* o = fOwned ? fOwned->First : nullptr; o; o = o->fOwnedNext) r.push_back(o);
    return r;
}

// Unlinks in constant time through the object's own neighbour links; at either end of the list the
// owner's First or Last is moved instead. The object is not freed, so whoever calls this decides
// what becomes of it.
void TCustomOwnedObject::LeaveOwner() {
    TCustomOwnedObject* o = fOwner;
    if (!o) return;
    TOwnedList& list = *o->fOwned;
    (fOwnedPrev ? fOwnedPrev->fOwnedNext : list.First) = fOwnedNext;
    (fOwnedNext ? fOwnedNext->fOwnedPrev : list.Last) = fOwnedPrev;
    fOwnedPrev = fOwnedNext = nullptr;
    fOwner = nullptr;
    --list.Count;
}

void TCustomOwnedObject::MakeOwnedList() { fOwned = std::make_unique<TOwnedList>(); }

void TCustomOwnedObject::TakeOver(TCustomOwnedObject* obj) {
    if (!obj || obj->fOwner == this) return;
    // an object just made (no owner, owns nothing) has nothing to leave and cannot own this one
    if (!obj->fOwner && obj != this && (!obj->fOwned || !obj->fOwned->First)) {
        // The hook runs before any link changes, so a refusal by exception leaves the object as it
        // was, here and on the longer path below.
        BeforeAddOwnedObject(obj);
        Link(obj);
        return;
    }
    // an object that owns this one (or is this one) would be freed twice
    for (TCustomOwnedObject* o = this; o; o = o->fOwner)
        if (o == obj) throw ETreeHierarchyRequestError(u"Hierarchy request error.");
    BeforeAddOwnedObject(obj);
    obj->LeaveOwner();
    Link(obj);
}

void TCustomOwnedObject::DestroyOwnedObjects() {
    // Freeing one object may free others (a node frees its children): always take the current last.
    if (!fOwned) return;
    while (TCustomOwnedObject* o = fOwned->Last) {
        // Leaving first means the list already ends at the previous object while this one is being
        // destroyed, and its destructor finds no owner left to leave.
        o->LeaveOwner();
        delete o;
    }
}

void TCustomOwnedObject::Clear() { DestroyOwnedObjects(); }

bool TCustomOwnedObject::SweepOwnedObjects() {
    if (!fOwned) return true;
    // Checked first, as a whole: a refusal must leave everything as it was.
    for (TCustomOwnedObject* o = fOwned->First; o; o = o->fOwnedNext)
        if (!o->SweepableBy(this)) return false;
    // Every object is a node that owns nothing, whose parent and children go too (or are this object).
    // Unlinked from the list as a whole, each goes without unlinking itself.
    TCustomOwnedObject* o = fOwned->Last;
    // The list is emptied before the first delete, so the owner no longer reaches objects that are
    // on their way out.
    fOwned->First = fOwned->Last = nullptr;
    fOwned->Count = 0;
    while (o) {
        // Read before the links are cleared and the object is freed, as the walk could not go on
        // otherwise.
        TCustomOwnedObject* prev = o->fOwnedPrev;
        o->fOwner = o->fOwnedPrev = o->fOwnedNext = nullptr;
        // The cast holds because the base SweepableBy answers false, so anything that passed the
        // check above is a node. The flag makes the node's destructor skip LeaveTree, which would
        // touch a parent or children already freed.
        static_cast<TCustomOwnedNode*>(o)->FSwept = true;
        delete o;
        o = prev;
    }
    return true;
}

// ---- TCustomOwnedNode ----

void TCustomOwnedNode::LeaveTree() {
    // Runs from the node's destructor, while its child links still exist: owned objects may be
    // children of this node and unlink themselves from it as they go. DestroyChildren then frees
    // the children that have another owner.
    Unlink(this);
    DestroyOwnedObjects();
    DestroyChildren();
}

bool TCustomOwnedNode::SweepableBy(const TCustomOwnedObject* owner) const {
    if (OwnedObjectCount() != 0) return false;
    // Accepts a node without a parent, one directly below the owner, or one whose parent has the
    // same owner and so goes too.
    if (FParent && FParent != owner && FParent->Owner() != owner) return false;
    // a child taken over by another owner stays after the sweep: it must not keep a parent that went
    for (const TCustomOwnedNode* c = FFirstChild; c; c = c->FNextSibling)
        if (c->Owner() != owner) return false;
    return NodeSweepable(owner);
}

// The children are checked before the sweep starts, so a false result means nothing was changed.
// After a successful sweep the child links point to freed nodes, which is why they are reset
// without being followed.
bool TCustomOwnedNode::SweepOwnedNodes() {
    for (const TCustomOwnedNode* c = FFirstChild; c; c = c->FNextSibling)
        if (c->Owner() != this) return false;
    if (!SweepOwnedObjects()) return false;
    FFirstChild = FLastChild = nullptr;
    if (FItems) FItems->clear();
    return true;
}

void TCustomOwnedNode::DestroyChildren() {
    // Each child unlinks itself as its destruction ends, so that it is still in place while it goes.
    while (TCustomOwnedNode* c = FLastChild) delete c;
}

// A node with neither children nor a list answers with a shared empty vector, which saves an
// allocation. That reference does not follow children added later; EnsureItems gives the node's
// own list.
const std::vector<TCustomOwnedNode*>& TCustomOwnedNode::Items() const {
    static const std::vector<TCustomOwnedNode*> kNone;
    if (!FItems && !FFirstChild) return kNone;
    return EnsureItems();
}

std::vector<TCustomOwnedNode*>& TCustomOwnedNode::EnsureItems() const {
    if (!FItems) {
        FItems = std::make_unique<std::vector<TCustomOwnedNode*>>();
        // Counted in a first walk so that the list is allocated once at the right size.
        size_t count = 0;
        for (TCustomOwnedNode* c = FFirstChild; c; c = c->FNextSibling) ++count;
        FItems->reserve(count);
        for (TCustomOwnedNode* c = FFirstChild; c; c = c->FNextSibling) FItems->push_back(c);
    }
    return *FItems;
}

void TCustomOwnedNode::RaiseTreeError(TTreeErrorKind kind) {
    switch (kind) {
    case TTreeErrorKind::HierarchyRequest: throw ETreeHierarchyRequestError(u"Hierarchy request error.");
    case TTreeErrorKind::NoModificationAllowed: throw ETreeNoModificationAllowedError(u"No modification allowed.");
    case TTreeErrorKind::NotAssigned: throw ETreeNotAssignedError(u"Node not specified.");
    case TTreeErrorKind::NotFound: throw ETreeNotFoundError(u"Node not found.");
    case TTreeErrorKind::WrongOwner: throw ETreeWrongOwnerError(u"Wrong owner.");
    }
    // Reached only with a value outside the enumeration; the method must not return, as callers go
    // on to use the pointers it has rejected.
    throw ETreeError(u"Tree error.");
}

// The walk starts at the parent, so a node is not its own ancestor; callers that must exclude the
// node itself compare it separately.
bool TCustomOwnedNode::IsAncestor(const TCustomOwnedNode* node) const {
    if (!node) return false;
    for (const TCustomOwnedNode* p = FParent; p; p = p->FParent)
        if (p == node) return true;
    return false;
}

Integer TCustomOwnedNode::IndexOfChild(const TCustomOwnedNode* node) const {
    // The parent link settles membership at once, so a search starts only for a real child.
    // Without an index list the siblings are counted and no list is made.
    if (!node || node->FParent != this) return -1;
    if (FItems) {
        auto it = std::find(FItems->begin(), FItems->end(), node);
        return it == FItems->end() ? -1 : static_cast<Integer>(it - FItems->begin());
    }
    Integer i = 0;
    for (const TCustomOwnedNode* c = FFirstChild; c; c = c->FNextSibling, ++i)
        if (c == node) return i;
    return -1;
}

void TCustomOwnedNode::Unlink(TCustomOwnedNode* child) {
    TCustomOwnedNode* p = child->FParent;
    if (!p) return;
    // FLeftItems is set when DestroyNodes has already taken the child out of the list, which
    // spares a useless search.
    if (p->FItems && !child->FLeftItems) {
        // searched from the end: children are mostly removed and destroyed last first
        auto& items = *p->FItems;
        auto rit = std::find(items.rbegin(), items.rend(), child);
        // A reverse iterator's base lies one element further on, hence the step. In [a, b, c] with
        // b found, rit.base() is at c and next(rit).base() is at b.
        if (rit != items.rend()) items.erase(std::next(rit).base());
    }
    (child->FPreviousSibling ? child->FPreviousSibling->FNextSibling : p->FFirstChild) = child->FNextSibling;
    (child->FNextSibling ? child->FNextSibling->FPreviousSibling : p->FLastChild) = child->FPreviousSibling;
    child->FParent = child->FNextSibling = child->FPreviousSibling = nullptr;
    child->FLeftItems = false;
}

// Each node may be listed once, since the last loop deletes every entry. Between the compaction
// and the deletes, a parent's index list lacks nodes that its sibling links still hold.
void TCustomOwnedNode::DestroyNodes(const std::vector<TCustomOwnedNode*>& nodes) {
    if (nodes.empty()) return;
    // Sibling links come undone in constant time; only the index lists need one pass each.
    std::unordered_set<TCustomOwnedNode*> parents;
    for (TCustomOwnedNode* n : nodes)
        if (n->FParent && n->FParent->FItems) parents.insert(n->FParent);
    if (!parents.empty()) {
        std::unordered_set<TCustomOwnedNode*> doomed(nodes.begin(), nodes.end());
        for (TCustomOwnedNode* p : parents) {
            auto& items = *p->FItems;
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](TCustomOwnedNode* c) {
                                           if (!doomed.count(c)) return false;
                                           c->FLeftItems = true;
                                           return true;
                                       }),
                        items.end());
        }
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
}

// Expects a child that is already unlinked, otherwise its former neighbours would keep pointing to
// it. With before null the child goes to the end.
void TCustomOwnedNode::LinkChild(TCustomOwnedNode* child, TCustomOwnedNode* before) {
    TCustomOwnedNode* prev = before ? before->FPreviousSibling : FLastChild;
    if (FItems) {
        auto it = before ? std::find(FItems->begin(), FItems->end(), before) : FItems->end();
        FItems->insert(it, child);
    }
    child->FParent = this;
    child->FPreviousSibling = prev;
    child->FNextSibling = before;
    child->FLeftItems = false;
    (prev ? prev->FNextSibling : FFirstChild) = child;
    (before ? before->FPreviousSibling : FLastChild) = child;
}

void TCustomOwnedNode::CheckInsert(TCustomOwnedNode* newChild) {
    if (!newChild) RaiseTreeError(TTreeErrorKind::NotAssigned);
    // The second case lets a node that owns its own tree, such as a root, take its nodes as direct
    // children.
    if (newChild->Owner() != Owner() && newChild->Owner() != this) RaiseTreeError(TTreeErrorKind::WrongOwner);
    // a node without children is nobody's ancestor: the walk up is needed only for a subtree
    if (newChild == this || (newChild->FFirstChild && IsAncestor(newChild)))
        RaiseTreeError(TTreeErrorKind::HierarchyRequest);
    if (ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    // Inserting a child that has a parent also takes it away from there, so that parent must be
    // changeable too.
    if (newChild->FParent && newChild->FParent->ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
}

TCustomOwnedNode* TCustomOwnedNode::AppendChildNode(TCustomOwnedNode* newChild) {
    CheckInsert(newChild);
    DoBeforeInsert(newChild);
    // A child that already has a parent is moved. It is detached after DoBeforeInsert, so a hook
    // that raises leaves it in its old place, and before linking, so that appending the present
    // last child works.
    Unlink(newChild);
    LinkLastChild(newChild);
    DoAfterInsert(newChild);
    return newChild;
}

TCustomOwnedNode* TCustomOwnedNode::InsertChildNodeBefore(TCustomOwnedNode* newChild, TCustomOwnedNode* refChild) {
    CheckInsert(newChild);
    if (newChild == refChild) RaiseTreeError(TTreeErrorKind::HierarchyRequest);
    if (refChild && refChild->FParent != this) RaiseTreeError(TTreeErrorKind::NotFound);
    DoBeforeInsert(newChild);
    Unlink(newChild);
    // The position is worked out after the unlinking. Moving a before c in a, b, c first leaves b,
    // c and then gives b, a, c.
    LinkChild(newChild, refChild);
    DoAfterInsert(newChild);
    return newChild;
}

TCustomOwnedNode* TCustomOwnedNode::RemoveChildNode(TCustomOwnedNode* oldChild) {
    if (!oldChild) RaiseTreeError(TTreeErrorKind::NotAssigned);
    if (ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    if (oldChild->FParent != this) RaiseTreeError(TTreeErrorKind::NotFound);
    DoBeforeRemove(oldChild);
    // Only the tree links go; the removed node keeps its owner, which still frees it.
    Unlink(oldChild);
    DoAfterRemove(oldChild);
    return oldChild;
}

TCustomOwnedNode* TCustomOwnedNode::ReplaceChildNode(TCustomOwnedNode* newChild, TCustomOwnedNode* oldChild) {
    if (!newChild || !oldChild) RaiseTreeError(TTreeErrorKind::NotAssigned);
    if (newChild->Owner() != Owner() && newChild->Owner() != this) RaiseTreeError(TTreeErrorKind::WrongOwner);
    if (newChild == this || IsAncestor(newChild)) RaiseTreeError(TTreeErrorKind::HierarchyRequest);
    if (ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    if (newChild->FParent && newChild->FParent->ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    if (oldChild->FParent != this) RaiseTreeError(TTreeErrorKind::NotFound);
    // Replacing a node by itself passes all checks but changes nothing and calls no hooks.
    if (newChild == oldChild) return oldChild;
    if (newChild->FParent) {
        // the new child leaves its parent (possibly this node) first
        DoBeforeRemove(newChild);
        Unlink(newChild);
        DoAfterRemove(newChild);
    }
    // Taken only once the new child has left its old place, because it may be the next sibling
    // itself. Replacing a by b in a, b, c: b leaves, after is c, a leaves, and b is linked before
    // c, giving b, c.
    TCustomOwnedNode* after = oldChild->FNextSibling;
    DoBeforeRemove(oldChild);
    Unlink(oldChild);
    DoAfterRemove(oldChild);
    DoBeforeInsert(newChild);
    LinkChild(newChild, after);
    DoAfterInsert(newChild);
    return oldChild;
}

void TCustomOwnedNode::TakeOverNode(TCustomOwnedNode* node) {
    if (!node) RaiseTreeError(TTreeErrorKind::NotAssigned);
    Unlink(node);
    // An explicit stack keeps deep trees from exhausting the call stack. Children are popped last
    // first, so a node with children a and b joins the owned list as node, b, a.
    std::vector<TCustomOwnedNode*> stack{node};
    while (!stack.empty()) {
        TCustomOwnedNode* n = stack.back();
        stack.pop_back();
        TakeOver(n);
        for (TCustomOwnedNode* c = n->FFirstChild; c; c = c->FNextSibling) stack.push_back(c);
    }
}

void TCustomOwnedNode::Clear() {
    if (ReadOnly()) RaiseTreeError(TTreeErrorKind::NoModificationAllowed);
    DoBeforeClear();
    // Owned children unlink themselves while being freed, so DestroyChildren meets only those with
    // another owner. The remove hooks are not called for single children; the two clear hooks
    // stand for the whole step.
    DestroyOwnedObjects();
    DestroyChildren();
    DoAfterClear();
}
