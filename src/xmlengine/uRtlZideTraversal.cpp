/*
 * Steps through a DOM subtree in document order, showing only nodes that pass a type mask and an
 * optional filter. The tree walker keeps a tree-shaped view: its public moves hand the current
 * node to a search and commit only a hit. The iterator sees a flat list: it keeps a reference node
 * plus the side of it on which it stands, and tests candidates one after another. Both hold plain
 * node pointers, so NodeDestroying and HandleNodeEvent have to be called while the departing node
 * is still linked to its parent and siblings.
 */
#include "xmlengine/uRtlZideTraversal.h"

bool TraversableIn(const TDomNode* node, const TDomCustomDocument* doc) {
    return node->NodeType() != ntXPath_Namespace_Node && node->RootDocument() == doc;
}

// ---- tree walker ----

TDomTreeWalker::TDomTreeWalker(TDomNode* root, TDomWhatToShow whatToShow, TDomNodeFilter* nodeFilter,
                               bool entityReferenceExpansion)
    : FCurrentNode(root), FExpandEntityReferences(entityReferenceExpansion), FFilter(nodeFilter), FRoot(root),
      FWhatToShow(whatToShow) {
    // The initializers only copy the pointer, so this test still comes before its first use.
    if (!root) throw ENot_Supported_Err(u"Not supported error.");
    FDocument = root->RootDocument();
}

void TDomTreeWalker::CheckOwnNode(TDomNode* node) const {
    if (!node) throw ENot_Supported_Err(u"Not supported error.");
    // Only the root's document tells the walker of the nodes that go.
    if (!TraversableIn(node, FDocument)) throw EWrong_Document_Err(u"Wrong document error.");
}

void TDomTreeWalker::SetCurrentNode(TDomNode* node) {
    CheckOwnNode(node);
    // Only the document is checked, so the current node may lie outside the root. The upward
    // searches then end where a parent is missing.
    FCurrentNode = node;
}

void TDomTreeWalker::SetRoot(TDomNode* node) {
    CheckOwnNode(node);
    // The current node stays where it is. FDocument needs no update because the check admits only
    // nodes of the same document.
    FRoot = node;
}

TDomFilterResult TDomTreeWalker::Accept(TDomNode* node) {
    // The mask comes first, so the filter never sees a masked node. Such a node counts as skipped,
    // not rejected: with a mask of text nodes alone, the text inside elements is still found.
    if (!InWhatToShow(FWhatToShow, node->NodeType())) return filter_skip;
    return FFilter ? FFilter->AcceptNode(node) : filter_accept;
}

// Climbs to the nearest accepted ancestor. The root itself can be the answer, but nothing above it
// can.
TDomNode* TDomTreeWalker::FindParentNode(TDomNode* node) {
    while (node && node != FRoot) {
        TDomNode* p = node->ParentNode();
        if (!p) return nullptr;
        if (Accept(p) == filter_accept) return p;
        node = p;
    }
    return nullptr;
}

bool TDomTreeWalker::ChildrenShown(const TDomNode* node) const {
    return node->NodeType() != ntEntity_Reference_Node || FExpandEntityReferences;
}

// The search goes down through skipped children in a loop, not by calling itself for each: a deep run of
// skipped elements would otherwise take stack in proportion to its depth.
TDomNode* TDomTreeWalker::FindFirstChild(TDomNode* node) {
    if (!ChildrenShown(node)) return nullptr;
    TDomNode* c = node->FirstChild();
    while (c) {
        TDomFilterResult r = Accept(c);
        if (r == filter_accept) return c;
        // Only a skipped node is entered; a rejected one is passed over with its whole subtree.
        if (r == filter_skip && ChildrenShown(c) && c->FirstChild()) {
            c = c->FirstChild();
            continue;
        }
        // With no sibling left, the search climbs back out of the skipped nodes it entered. Under
        // node with children a (skipped, holding a rejected b) and c, it goes a, b, back to a,
        // then c.
        while (!c->NextSibling()) {
            c = c->ParentNode();
            // Back at the starting node its subtree is used up; climbing further would return
            // nodes that are not its descendants.
            if (!c || c == node) return nullptr;
        }
        c = c->NextSibling();
    }
    return nullptr;
}

// Mirror of FindFirstChild: it enters skipped children from their last child and moves backwards.
TDomNode* TDomTreeWalker::FindLastChild(TDomNode* node) {
    if (!ChildrenShown(node)) return nullptr;
    TDomNode* c = node->LastChild();
    while (c) {
        TDomFilterResult r = Accept(c);
        if (r == filter_accept) return c;
        if (r == filter_skip && ChildrenShown(c) && c->LastChild()) {
            c = c->LastChild();
            continue;
        }
        while (!c->PreviousSibling()) {
            c = c->ParentNode();
            if (!c || c == node) return nullptr;
        }
        c = c->PreviousSibling();
    }
    return nullptr;
}

TDomNode* TDomTreeWalker::FindNextSibling(TDomNode* node) {
    while (node && node != FRoot) {
        TDomNode* s = node->NextSibling();
        while (s) {
            TDomFilterResult r = Accept(s);
            if (r == filter_accept) return s;
            // A skipped sibling is stood in for by its first visible descendant, if it has one.
            if (r == filter_skip)
                if (TDomNode* n = FindFirstChild(s)) return n;
            s = s->NextSibling();
        }
        TDomNode* p = node->ParentNode();
        // An accepted parent, or the root, closes the visible level. Any other parent is
        // transparent, so the search goes on among that parent's own siblings. The filter is asked
        // again about the same nodes, so its answers have to be consistent.
        if (!p || p == FRoot || Accept(p) == filter_accept) return nullptr;
        node = p;
    }
    return nullptr;
}

TDomNode* TDomTreeWalker::FindPreviousSibling(TDomNode* node) {
    while (node && node != FRoot) {
        TDomNode* s = node->PreviousSibling();
        while (s) {
            TDomFilterResult r = Accept(s);
            if (r == filter_accept) return s;
            // Going backwards, the last visible descendant of a skipped sibling is the nearest
            // one.
            if (r == filter_skip)
                if (TDomNode* n = FindLastChild(s)) return n;
            s = s->PreviousSibling();
        }
        TDomNode* p = node->ParentNode();
        if (!p || p == FRoot || Accept(p) == filter_accept) return nullptr;
        node = p;
    }
    return nullptr;
}

TDomNode* TDomTreeWalker::FindNextNode(TDomNode* node) {
    TDomNode* c = FindFirstChild(node);
    // Siblings of the root lie outside the walk, so only its children count.
    if (node == FRoot) return c;
    if (!c) c = FindNextSibling(node);
    // Climbs through visible ancestors until one has a next sibling. In root(a(b), c) with all
    // accepted, b has neither child nor sibling, so the step goes up to a and returns c.
    while (!c) {
        node = FindParentNode(node);
        if (!node) break;
        c = FindNextSibling(node);
    }
    return c;
}

TDomNode* TDomTreeWalker::FindPreviousNode(TDomNode* node) {
    if (node == FRoot) return nullptr;
    // The predecessor is the deepest last visible descendant of the previous sibling, or the
    // visible parent if there is no such sibling. In root(a(b), c) the step from c finds a, then
    // b.
    TDomNode* s = FindPreviousSibling(node);
    if (!s) return FindParentNode(node);
    while (TDomNode* l = FindLastChild(s)) s = l;
    return s;
}

TDomNode* TDomTreeWalker::Move(TDomNode* result) {
    // A failed move leaves the current node alone, so a loop over NextNode ends with the walker on
    // the last node shown.
    if (result) FCurrentNode = result;
    return result;
}

TDomNode* TDomTreeWalker::ParentNode() { return FCurrentNode ? Move(FindParentNode(FCurrentNode)) : nullptr; }
TDomNode* TDomTreeWalker::FirstChild() { return FCurrentNode ? Move(FindFirstChild(FCurrentNode)) : nullptr; }
TDomNode* TDomTreeWalker::LastChild() { return FCurrentNode ? Move(FindLastChild(FCurrentNode)) : nullptr; }
TDomNode* TDomTreeWalker::PreviousSibling() {
    return FCurrentNode ? Move(FindPreviousSibling(FCurrentNode)) : nullptr;
}
TDomNode* TDomTreeWalker::NextSibling() { return FCurrentNode ? Move(FindNextSibling(FCurrentNode)) : nullptr; }
TDomNode* TDomTreeWalker::NextNode() { return FCurrentNode ? Move(FindNextNode(FCurrentNode)) : nullptr; }
TDomNode* TDomTreeWalker::PreviousNode() {
    return FCurrentNode ? Move(FindPreviousNode(FCurrentNode)) : nullptr;
}

void TDomTreeWalker::NodeDestroying(TDomNode* node) {
    auto inside = [node](TDomNode* n) { return n && (n == node || n->HasAsAncestor(node)); };
    // The root is tested first: falling back to a root that is itself going would leave a dangling
    // pointer.
    if (inside(FRoot)) {
        FRoot = nullptr;
        FCurrentNode = nullptr;
    } else if (inside(FCurrentNode)) {
        FCurrentNode = FRoot;
    }
}

// ---- node iterator ----

TDomNodeIterator::TDomNodeIterator(TDomNode* root, TDomWhatToShow whatToShow, TDomNodeFilter* nodeFilter,
                                   bool entityReferenceExpansion)
    : FRoot(root), FReferenceNode(root), FWhatToShow(whatToShow), FExpandEntityReferences(entityReferenceExpansion),
      FFilter(nodeFilter) {
    // The position starts before the root, so the first NextNode offers the root itself.
    if (!root) throw ENot_Supported_Err(u"Not supported error.");
}

bool TDomNodeIterator::Accepted(TDomNode* node) {
    if (!InWhatToShow(FWhatToShow, node->NodeType())) return false;
    // Reject and skip mean the same here: the searches never ask the filter, so the children of a
    // refused node are still visited.
    return !FFilter || FFilter->AcceptNode(node) == filter_accept;
}

bool TDomNodeIterator::InRoot(const TDomNode* node) const {
    return node && (node == FRoot || node->HasAsAncestor(FRoot));
}

// Both searches stop at the root: going on beyond it showed the filter nodes outside the root and made each
// step at the end of the subtree walk the rest of the document.
TDomNode* TDomNodeIterator::FindNextNode(TDomNode* node) const {
    bool expand = node->NodeType() != ntEntity_Reference_Node || FExpandEntityReferences;
    if (expand && node->HasChildNodes()) return node->FirstChild();
    while (node && node != FRoot) {
        if (TDomNode* s = node->NextSibling()) return s;
        node = node->ParentNode();
    }
    return nullptr;
}

TDomNode* TDomNodeIterator::FindPreviousNode(TDomNode* node) const {
    if (node == FRoot) return nullptr;
    if (TDomNode* s = node->PreviousSibling()) {
        // The descent refuses the same entity reference children as FindNextNode; otherwise the
        // two directions would list different nodes.
        while (s->HasChildNodes() && (s->NodeType() != ntEntity_Reference_Node || FExpandEntityReferences))
            s = s->LastChild();
        return s;
    }
    return node->ParentNode();
}

void TDomNodeIterator::Invalidate() {
    FInvalid = true;
    FRoot = nullptr;
    FReferenceNode = nullptr;
}

void TDomNodeIterator::Detach() {
    FReferenceNode = nullptr;
    // Unlike Invalidate, this keeps FRoot, so Root still answers after a detach.
    FInvalid = true;
}

// Changing direction returns the same node again: after a and b, PreviousNode gives b, then a.
TDomNode* TDomNodeIterator::NextNode() {
    if (FInvalid) throw EInvalid_State_Err(u"Invalid state error.");
    // the position changes only when no filter raised
    TDomNode* c = FPosition == posBefore ? FReferenceNode : FindNextNode(FReferenceNode);
    while (c && !Accepted(c)) c = FindNextNode(c);
    // This happens even when nothing is found: the reference stays on the last node, and
    // PreviousNode returns to it.
    FPosition = posAfter;
    // the search stays inside the root, so no candidate needs the walk up to it (a step per level)
    if (c) FReferenceNode = c;
    return c;
}

TDomNode* TDomNodeIterator::PreviousNode() {
    if (FInvalid) throw EInvalid_State_Err(u"Invalid state error.");
    // the position changes only when no filter raised
    TDomNode* c = FPosition == posAfter ? FReferenceNode : FindPreviousNode(FReferenceNode);
    while (c && !Accepted(c)) c = FindPreviousNode(c);
    FPosition = posBefore;
    if (c) FReferenceNode = c;
    return c;
}

void TDomNodeIterator::HandleNodeEvent(TDomNode* node, TDomNodeEvent kind) {
    if (FInvalid || !node || !FReferenceNode) return;
    bool contains = FReferenceNode == node || FReferenceNode->HasAsAncestor(node);
    if (kind == TDomNodeEvent::Clearing) {
        // the node keeps itself, only its descendants go
        if (FReferenceNode != node && contains) {
            // Standing after the emptied node, NextNode goes on with whatever follows it.
            FReferenceNode = node;
            FPosition = posAfter;
        }
        // Clearing the root itself keeps the iterator usable; clearing an ancestor takes the root
        // away.
        if (FRoot != node && FRoot->HasAsAncestor(node)) Invalidate();
        return;
    }
    if (FRoot == node || FRoot->HasAsAncestor(node)) {
        Invalidate();
        return;
    }
    if (!contains) return;
    // The reference moves out of the removed subtree, in the direction that neither skips nor repeats.
    if (TDomNode* next = node->NextSibling(); next && InRoot(next)) {
        FReferenceNode = next;
        // This is the gap the removed subtree leaves: NextNode offers the sibling, PreviousNode
        // what came ahead of the removed node.
        FPosition = posBefore;
        return;
    }
    // The node is a last child here, so the place before it is its previous sibling's deepest last
    // descendant, or its parent.
    TDomNode* prev = FindPreviousNode(node);
    if (prev && InRoot(prev)) {
        FReferenceNode = prev;
        FPosition = posAfter;
        return;
    }
    Invalidate();
}
