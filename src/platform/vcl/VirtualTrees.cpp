#include "platform/vcl/VirtualTrees.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"

QX_DEFINE_ENUM_TYPEINFO(TCheckImageKind, ckSystemDefault)

const Char* const CF_VIRTUALTREE = u"Virtual Tree Data";

// ---- header -----------------------------------------------------------------------------------------------------

TVirtualTreeColumn* TVTHeader::Column(Integer AIndex) {
    return AIndex >= 0 && AIndex < ColumnCount() ? fColumns[size_t(AIndex)].get() : nullptr;
}

TVirtualTreeColumn* TVTHeader::AddColumn(const String& AText, Integer AWidth) {
    auto column = std::make_unique<TVirtualTreeColumn>();
    column->Text = AText;
    column->Width = AWidth;
    fColumns.push_back(std::move(column));
    fTree->Invalidate();
    return fColumns.back().get();
}

void TVTHeader::ClearColumns() {
    fColumns.clear();
    SortColumn = -1;
    fTree->Invalidate();
}

std::vector<Integer> TVTHeader::VisibleColumns() const {
    std::vector<Integer> result;
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i]->Visible()) result.push_back(Integer(i));
    return result;
}

void TVTHeader::SetSort(Integer AColumn, TSortDirection ADirection) {
    SortColumn = AColumn;
    SortDirection = ADirection;
    // the comparing handler may free the tree, the header with it
    TBaseVirtualTree* tree = fTree;
    const TSurvival alive(tree);
    if (AColumn >= 0) tree->SortTree(AColumn, ADirection);
    if (alive) tree->Invalidate();
}

// ---- colours ----------------------------------------------------------------------------------------------------

TVTColors::TVTColors(TBaseVirtualTree* AOwner) : fOwner(AOwner), fColors(size_t(cVTColorCount), clNone) {}

TColor TVTColors::GetColor(Integer AIndex) {
    if (AIndex < 0 || AIndex >= cVTColorCount) return clNone;
    if (fColors[size_t(AIndex)] != clNone) return fColors[size_t(AIndex)];
    switch (AIndex) {
    case cDisabledColor: return clBtnShadow;
    case cDropMarkColor: return clHighlight;
    case cDropTargetColor: return clHighlight;
    case cFocusedSelectionColor: return clHighlight;
    case cGridLineColor: return clBtnFace;
    case cTreeLineColor: return clBtnShadow;
    case cUnfocusedSelectionColor: return clBtnFace;
    case cBorderColor: return clBtnFace;
    case cHotColor: return clWindowText;
    case cFocusedSelectionBorderColor: return clHighlight;
    case cUnfocusedSelectionBorderColor: return clBtnFace;
    case cDropTargetBorderColor: return clHighlight;
    case cSelectionRectangleBlendColor: return clHighlight;
    case cSelectionRectangleBorderColor: return clHighlight;
    case cHeaderHotColor: return clBtnShadow;
    case cSelectionTextColor: return clHighlightText;
    case cUnfocusedColor: return clBtnText;
    default: return clNone;
    }
}

// ---- tree -------------------------------------------------------------------------------------------------------

const TPublishedInfo* TBaseVirtualTree::QxPublishedInfo() {
    return QxPublish<TBaseVirtualTree>([](TPublisher<TBaseVirtualTree>& p) {
        // made with a colour of its own and a tab stop: only other settings are written
        p.Property(u"Color", &TBaseVirtualTree::Color, &TBaseVirtualTree::SetColor).Default(clWindow).Stored(&TBaseVirtualTree::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TBaseVirtualTree::ParentColor, &TBaseVirtualTree::SetParentColor).Default(false);
        p.Property(u"TabStop", &TBaseVirtualTree::TabStop, &TBaseVirtualTree::SetTabStop).Default(true);
    });
}

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner) : TCustomControl(AOwner), fRoot(std::make_unique<TVirtualNode>()) {
    fRoot->States = VNState(vsInitialized) | VNState(vsExpanded) | VNState(vsVisible);
    SetColor(clWindow);
    SetTabStop(true);
}

void TBaseVirtualTree::SetImageList(TCustomImageList*& AField, TCustomImageList* AValue) {
    if (AField == AValue) return;
    TCustomImageList* old = AField;
    AField = AValue;
    // the same list may serve as both images and state images: it is let go when neither holds it
    if (old && old != fImages && old != fStateImages) old->RemoveFreeNotification(this);
    if (AValue) AValue->FreeNotification(this);
    Invalidate();
}

void TBaseVirtualTree::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent) return;
    if (static_cast<TComponent*>(fImages) == AComponent) fImages = nullptr;
    if (static_cast<TComponent*>(fStateImages) == AComponent) fStateImages = nullptr;
}

TBaseVirtualTree::~TBaseVirtualTree() {
    // the descendants' hooks are gone here: free the nodes without them
    std::vector<PVirtualNode> stack;
    for (PVirtualNode n = fRoot->FirstChild; n;) {
        PVirtualNode next = n->NextSibling;
        stack.push_back(n);
        n = next;
    }
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
        delete n;
    }
    fRoot->FirstChild = fRoot->LastChild = nullptr;
}

TVTColors* TBaseVirtualTree::Colors() {
    if (!fColors) fColors = CreateColors();
    return fColors.get();
}

TStringTreeOptions* TBaseVirtualTree::TreeOptions() {
    if (!fOptions) fOptions = CreateOptions();
    return fOptions.get();
}

std::unique_ptr<TVTColors> TBaseVirtualTree::CreateColors() { return std::make_unique<TVTColors>(this); }
std::unique_ptr<TStringTreeOptions> TBaseVirtualTree::CreateOptions() { return std::make_unique<TStringTreeOptions>(); }

const TPublishedInfo* TStringTreeOptions::QxPublishedInfo() {
    using T = TStringTreeOptions;
    return QxPublish<T>([](TPublisher<T>& p) {
        p.Property(u"PaintOptions", &T::PaintOptionSet, &T::SetPaintOptionSet)
            .Default(TVTPaintOptions::FromBits(DefaultPaintOptions));
        p.Property(u"SelectionOptions", &T::SelectionOptionSet, &T::SetSelectionOptionSet)
            .Default(TVTSelectionOptions());
        p.Property(u"MiscOptions", &T::MiscOptionSet, &T::SetMiscOptionSet)
            .Default(TVTMiscOptions::FromBits(DefaultMiscOptions));
    });
}

void TStringTreeOptions::Assign(TPersistent* ASource) {
    if (auto* o = dynamic_cast<TStringTreeOptions*>(ASource)) {
        Assign(*o);
        return;
    }
    TPersistent::Assign(ASource);
}

void TBaseVirtualTree::SetNodeDataSize(Integer AValue) {
    const Integer old = fNodeDataSize;
    fNodeDataSize = std::max(AValue, 0);
    // A larger size is made as each node's data is asked for: made for every node at once, a large value
    // (INT_MAX) took gigabytes a node. A smaller one cuts what the nodes hold now, so that the bytes a later
    // growth makes are zeroed; straight through the links, and no handler asked on the way.
    if (fNodeDataSize >= old) return;
    std::vector<PVirtualNode> stack{fRoot.get()};
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        if (n->Data.size() > size_t(fNodeDataSize)) n->Data.resize(size_t(fNodeDataSize));
        for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
}

uint8_t* TBaseVirtualTree::NodeData(PVirtualNode ANode) {
    if (!ANode || ANode == fRoot.get() || fNodeDataSize == 0) return nullptr;
    if (ANode->Data.size() < size_t(fNodeDataSize)) ANode->Data.resize(size_t(fNodeDataSize), 0);
    return ANode->Data.data();
}

// A node a call goes on with after handlers that may delete it (a user's, or a descendant's that drops the node
// with the object it shows): it reads false once the node went, or the tree with it.
class TBaseVirtualTree::TNodeKept {
public:
    TNodeKept(TBaseVirtualTree* ATree, PVirtualNode ANode) : fTree(ATree), fTreeAlive(ATree), fNode(ANode) {
        fTree->fKept.push_back(&fNode);
    }
    TNodeKept(const TNodeKept&) = delete;
    TNodeKept& operator=(const TNodeKept&) = delete;
    ~TNodeKept() {
        if (!fTreeAlive) return;
        // the keepers go in the order opposite to their coming: the last is found at once
        auto& kept = fTree->fKept;
        kept.erase(std::find(kept.rbegin(), kept.rend(), &fNode).base() - 1);
    }
    explicit operator bool() const { return fTreeAlive && fNode; }
    // The node, nil once it went.
    PVirtualNode Node() const { return fTreeAlive ? fNode : nullptr; }
    void Keep(PVirtualNode ANode) { fNode = ANode; }

private:
    TBaseVirtualTree* fTree;
    TSurvival fTreeAlive;
    PVirtualNode fNode;
};

// The nodes walks go on with after handlers that may delete or move them, found under a parent each: one that
// went reads as gone, and one no longer under the parent it was found under is passed by. Taken last first; a
// freeing asks each such list in hand about each node it frees, not each node about each list.
class TBaseVirtualTree::TNodesKept {
public:
    explicit TNodesKept(TBaseVirtualTree* ATree) : fTree(ATree), fTreeAlive(ATree) { fTree->fNodesKept.push_back(this); }
    TNodesKept(const TNodesKept&) = delete;
    TNodesKept& operator=(const TNodesKept&) = delete;
    ~TNodesKept() {
        if (!fTreeAlive) return;
        auto& lists = fTree->fNodesKept;
        lists.erase(std::find(lists.rbegin(), lists.rend(), this).base() - 1);
    }
    // AParent's children (those with children of their own only, or all), to be taken first to last.
    void AddChildren(PVirtualNode AParent, bool ABranchesOnly = false) {
        for (PVirtualNode c = AParent->LastChild; c; c = c->PrevSibling) {
            if (ABranchesOnly && !c->FirstChild) continue;
            fEntries.push_back({c, AParent, kNone});
            if (fIndexed) Index(fEntries.size() - 1);
        }
    }
    // The next node still there and under the parent it was found under; nil once none is left or the tree went.
    PVirtualNode Take() {
        while (fTreeAlive && !fEntries.empty()) {
            const TEntry e = fEntries.back();
            fEntries.pop_back();
            if (!e.Node) continue;
            if (fIndexed) {
                if (e.Earlier == kNone) fIndex.erase(e.Node);
                else fIndex[e.Node] = e.Earlier;
            }
            if (e.Node->Parent == e.Parent) return e.Node;
        }
        return nullptr;
    }
    void Forget(PVirtualNode ANode) {
        // the index is made at the first freeing: walks that free nothing pay nothing for it
        if (!fIndexed) {
            fIndexed = true;
            for (size_t i = 0; i < fEntries.size(); ++i)
                if (fEntries[i].Node) Index(i);
        }
        const auto at = fIndex.find(ANode);
        if (at == fIndex.end()) return;
        for (size_t i = at->second; i != kNone; i = fEntries[i].Earlier) fEntries[i].Node = nullptr;
        fIndex.erase(at);
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    struct TEntry {
        PVirtualNode Node;   // nil once freed
        PVirtualNode Parent; // the one it was found under
        size_t Earlier;      // the same node's place found before, kNone for none
    };
    // A node found again under another parent before it was taken: the place found first stays too.
    void Index(size_t AAt) {
        const auto [at, fresh] = fIndex.try_emplace(fEntries[AAt].Node, AAt);
        if (!fresh) {
            fEntries[AAt].Earlier = at->second;
            at->second = AAt;
        }
    }
    TBaseVirtualTree* fTree;
    TSurvival fTreeAlive;
    std::vector<TEntry> fEntries;
    std::unordered_map<PVirtualNode, size_t> fIndex; // each node's latest place, once made
    bool fIndexed = false;
};

// The walks over a node's children whose handlers may delete or move them: each child the node had once, one
// that went or moved into another parent left, one moved among its siblings not done twice nor passed by.
template <class F> bool TBaseVirtualTree::ForEachChildHad(PVirtualNode ANode, F ADo) {
    const TNodeKept node(this, ANode);
    TNodesKept children(this);
    children.AddChildren(ANode);
    while (PVirtualNode c = children.Take()) {
        ADo(c);
        if (!node) return false;
    }
    return static_cast<bool>(node);
}

// The same over the nodes under ANode, parents first and each branch whole before the next, without a call per
// level: each node's children are the ones it has once ADo did it; with ABranchesOnly, those that had children
// when they were found.
template <class F> bool TBaseVirtualTree::ForEachUnder(PVirtualNode ANode, F ADo, bool ABranchesOnly) {
    const TNodeKept node(this, ANode);
    TNodesKept pending(this);
    pending.AddChildren(ANode, ABranchesOnly);
    while (PVirtualNode n = pending.Take()) {
        const TNodeKept done(this, n);
        ADo(n);
        if (!node) return false;
        if (done) pending.AddChildren(n, ABranchesOnly);
    }
    return static_cast<bool>(node);
}

PVirtualNode TBaseVirtualTree::MakeNode() {
    auto* node = new TVirtualNode();
    node->States = VNState(vsVisible);
    return node;
}

void TBaseVirtualTree::RenumberChildren(PVirtualNode AParent) {
    Cardinal i = 0;
    for (PVirtualNode c = AParent->FirstChild; c; c = c->NextSibling) c->Index = i++;
    AParent->ChildCount = i;
}

void TBaseVirtualTree::SetChildCount(PVirtualNode ANode, Cardinal AValue) {
    if (!ANode) ANode = fRoot.get();
    if (Deleting(ANode)) return;
    // the handlers of the children deleted may delete the node itself, or free the tree
    const TNodeKept parent(this, ANode);
    while (ANode->ChildCount > AValue) {
        DeleteNode(ANode->LastChild);
        if (!parent) return;
    }
    while (ANode->ChildCount < AValue) {
        PVirtualNode node = MakeNode();
        InternalConnectNode(node, ANode, amAddChildLast);
    }
    if (AValue > 0) ANode->States |= VNState(vsHasChildren);
    if (ANode != fRoot.get()) ANode->States |= VNState(vsInitialized);
    Invalidate();
}

Cardinal TBaseVirtualTree::ChildCount(PVirtualNode ANode) {
    if (!ANode) ANode = fRoot.get();
    const TNodeKept node(this, ANode);
    InitChildren(ANode);
    return node ? ANode->ChildCount : 0;
}

void TBaseVirtualTree::InitNode(PVirtualNode ANode) {
    if (!ANode || ANode == fRoot.get() || (ANode->States & VNState(vsInitialized))) return;
    ANode->States |= VNState(vsInitialized);
    TVirtualNodeInitStates init = 0;
    // the handler may free the tree, or delete the node: the callers ask the same check
    const TNodeKept node(this, ANode);
    DoInitNode(ANode->Parent == fRoot.get() ? nullptr : ANode->Parent, ANode, init);
    if (!node) return;
    if (init & VNInit(ivsHasChildren)) ANode->States |= VNState(vsHasChildren);
    if (init & VNInit(ivsDisabled)) ANode->States |= VNState(vsDisabled);
    if (init & VNInit(ivsSelected)) SetSelected(ANode, true);
    if (node && (init & VNInit(ivsExpanded))) SetExpanded(ANode, true);
}

Cardinal TBaseVirtualTree::InitChildren(PVirtualNode ANode) {
    if (!ANode) return 0;
    const TNodeKept node(this, ANode);
    InitNode(ANode);
    if (!node || !(ANode->States & VNState(vsHasChildren)) || ANode->ChildCount > 0) return 0;
    Cardinal count = 0;
    DoInitChildren(ANode, count);
    if (!node || ANode->ChildCount > 0) return 0;
    if (count == 0) ANode->States &= ~VNState(vsHasChildren);
    else SetChildCount(ANode, count);
    return node ? ANode->ChildCount : 0;
}

void TBaseVirtualTree::DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates) {
    if (OnInitNode) OnInitNode(this, AParent, ANode, AInitStates);
}

void TBaseVirtualTree::DoInitChildren(PVirtualNode ANode, Cardinal& AChildCount) {
    if (OnInitChildren) OnInitChildren(this, ANode, AChildCount);
}

void TBaseVirtualTree::DoFreeNode(PVirtualNode ANode) {
    if (OnFreeNode) OnFreeNode(this, ANode);
}

Integer TBaseVirtualTree::DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, Integer AColumn, bool& AGhosted,
                                          Integer& AIndex) {
    AIndex = -1;
    if (OnGetImageIndex) OnGetImageIndex(this, ANode, AKind, AColumn, AGhosted, AIndex);
    return AIndex;
}

Integer TBaseVirtualTree::DoCompare(PVirtualNode ANode1, PVirtualNode ANode2, Integer AColumn) {
    Integer result = 0;
    if (OnCompareNodes) OnCompareNodes(this, ANode1, ANode2, AColumn, result);
    return result;
}

void TBaseVirtualTree::ValidateNode(PVirtualNode ANode) { InitNode(ANode); }

void TBaseVirtualTree::ReinitNode(PVirtualNode ANode, bool ARecursive) {
    if (!ANode) return;
    // the handlers of the nodes initialised again may free the tree or delete the nodes
    const TNodeKept node(this, ANode);
    if (ANode != fRoot.get()) {
        ANode->States &= ~VNState(vsInitialized);
        InitNode(ANode);
        if (!node) return;
    }
    const auto again = [this](PVirtualNode n) {
        n->States &= ~VNState(vsInitialized);
        InitNode(n);
    };
    if (ARecursive && !ForEachUnder(ANode, again)) return;
    Invalidate();
}

namespace {
// Numbers the children from AFrom on (nil: none to number) after their previous sibling: a child added or taken
// away moves only those behind it, so that adding children one by one does not cost their count squared.
void RenumberFrom(PVirtualNode AFrom) {
    Cardinal i = AFrom && AFrom->PrevSibling ? AFrom->PrevSibling->Index + 1 : 0;
    for (PVirtualNode c = AFrom; c; c = c->NextSibling) c->Index = i++;
}
} // namespace

void TBaseVirtualTree::Unlink(PVirtualNode ANode) {
    PVirtualNode parent = ANode->Parent;
    if (!parent) return;
    PVirtualNode next = ANode->NextSibling;
    if (ANode->PrevSibling) ANode->PrevSibling->NextSibling = ANode->NextSibling;
    else parent->FirstChild = ANode->NextSibling;
    if (ANode->NextSibling) ANode->NextSibling->PrevSibling = ANode->PrevSibling;
    else parent->LastChild = ANode->PrevSibling;
    ANode->Parent = ANode->PrevSibling = ANode->NextSibling = nullptr;
    RenumberFrom(next);
    --parent->ChildCount;
    ChildrenChanged(parent);
}

void TBaseVirtualTree::ChildrenChanged(PVirtualNode AParent) {
    ++fStructureChanges;
    for (TSortUnderWay& s : fSorts)
        if (s.Node == AParent) ++s.Changes;
}

void TBaseVirtualTree::InternalConnectNode(PVirtualNode ANode, PVirtualNode ADestination, TVTNodeAttachMode AMode) {
    PVirtualNode parent = nullptr, before = nullptr; // insert into parent before "before" (nil: last)
    switch (AMode) {
    case amInsertBefore:
        parent = ADestination->Parent;
        before = ADestination;
        break;
    case amInsertAfter:
        parent = ADestination->Parent;
        before = ADestination->NextSibling;
        break;
    case amAddChildFirst:
        parent = ADestination;
        before = ADestination->FirstChild;
        break;
    case amAddChildLast:
        parent = ADestination;
        break;
    case amNoWhere:
        return;
    }
    if (!parent) return;
    ANode->Parent = parent;
    ANode->NextSibling = before;
    ANode->PrevSibling = before ? before->PrevSibling : parent->LastChild;
    if (ANode->PrevSibling) ANode->PrevSibling->NextSibling = ANode;
    else parent->FirstChild = ANode;
    if (before) before->PrevSibling = ANode;
    else parent->LastChild = ANode;
    parent->States |= VNState(vsHasChildren);
    RenumberFrom(ANode);
    ++parent->ChildCount;
    ChildrenChanged(parent);
}

PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode AParent) {
    if (!AParent) AParent = fRoot.get();
    // nothing goes into a node being freed: its free would not reach the new one
    if (Deleting(AParent)) return nullptr;
    PVirtualNode node = MakeNode();
    InternalConnectNode(node, AParent, amAddChildLast);
    Invalidate();
    return node;
}

PVirtualNode TBaseVirtualTree::InsertNode(PVirtualNode ANode, TVTNodeAttachMode AMode) {
    if (!ANode || AMode == amNoWhere || Deleting(ANode)) return nullptr;
    if (ANode == fRoot.get() && (AMode == amInsertBefore || AMode == amInsertAfter)) return nullptr;
    PVirtualNode node = MakeNode();
    InternalConnectNode(node, ANode, AMode);
    Invalidate();
    return node;
}

void TBaseVirtualTree::AdjustSelectionCount(PVirtualNode ANode, bool ARemoving) {
    if (ARemoving && (ANode->States & VNState(vsSelected)) && fSelectedCount > 0) --fSelectedCount;
}

bool TBaseVirtualTree::FreeNode(PVirtualNode ANode) {
    // children first, without recursion
    std::vector<PVirtualNode> order{ANode};
    for (size_t i = 0; i < order.size(); ++i)
        for (PVirtualNode c = order[i]->FirstChild; c; c = c->NextSibling) order.push_back(c);
    // the node was taken out of the tree: a handler that frees the tree leaves its nodes here to free, and one
    // that raises leaves the others to be freed all the same, the error going on to the caller afterwards
    const TSurvival alive(this);
    std::exception_ptr raised;
    // all of them are marked before the first handler: one that deletes or moves a node of the subtree leaves
    // it to this call, which frees it once
    for (PVirtualNode n : order) n->States |= VNState(vsDeleting);
    // the selected ones leave the count at once, as they left the tree: a handler's new selection, or its
    // clearing, counts the tree's nodes only, and the states of the nodes to be freed stay for their handlers
    for (PVirtualNode n : order) AdjustSelectionCount(n, true);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        PVirtualNode n = *it;
        if (n->States & VNState(vsInitialized)) {
            try {
                DoFreeNode(n);
            } catch (...) {
                if (!raised) raised = std::current_exception();
            }
        }
        if (!alive) break;
        if (n == fFocusedNode) fFocusedNode = nullptr;
        if (n == fDropTargetNode) fDropTargetNode = nullptr;
        if (n == fDragNode) fDragNode = nullptr;
    }
    if (alive) {
        for (PVirtualNode* kept : fKept)
            if (Deleting(*kept) && std::find(order.begin(), order.end(), *kept) != order.end()) *kept = nullptr;
        for (TNodesKept* list : fNodesKept)
            for (PVirtualNode n : order) list->Forget(n);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) delete *it;
    if (raised) std::rethrow_exception(raised);
    return static_cast<bool>(alive);
}

bool TBaseVirtualTree::Deleting(PVirtualNode ANode) {
    return ANode && (ANode->States & VNState(vsDeleting));
}

void TBaseVirtualTree::DeleteNode(PVirtualNode ANode) {
    if (!ANode || ANode == fRoot.get() || Deleting(ANode)) return;
    PVirtualNode parent = ANode->Parent;
    Unlink(ANode);
    // the parent's state first: the node's handlers may raise or free the tree
    if (parent && parent != fRoot.get() && parent->ChildCount == 0) parent->States &= ~VNState(vsHasChildren);
    if (!FreeNode(ANode)) return;
    Invalidate();
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode ANode) {
    if (!ANode) ANode = fRoot.get();
    if (Deleting(ANode)) return;
    // the children's handlers may delete the node itself
    const TNodeKept node(this, ANode);
    while (ANode->FirstChild) {
        PVirtualNode c = ANode->FirstChild;
        Unlink(c);
        if (!FreeNode(c) || !node) return;
    }
    Invalidate();
}

void TBaseVirtualTree::Clear() {
    const TSurvival alive(this);
    DeleteChildren(fRoot.get());
    if (!alive) return;
    fFocusedNode = nullptr;
    fSelectedCount = 0;
    fOffsetY = 0;
}

bool TBaseVirtualTree::IsAncestorOrSelf(PVirtualNode AMaybeAncestor, PVirtualNode ANode) const {
    for (PVirtualNode n = ANode; n; n = n->Parent)
        if (n == AMaybeAncestor) return true;
    return false;
}

void TBaseVirtualTree::MoveTo(PVirtualNode ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
    if (!ASource || !ATarget || ASource == fRoot.get() || AMode == amNoWhere) return;
    // a node being freed goes nowhere, and nothing goes into it
    if (Deleting(ASource) || Deleting(ATarget)) return;
    // a node cannot go into itself or its own subtree, nor beside the hidden root
    if (IsAncestorOrSelf(ASource, ATarget)) return;
    if (ATarget == fRoot.get() && (AMode == amInsertBefore || AMode == amInsertAfter)) return;
    // the handlers may free the tree
    const TSurvival alive(this);
    if (!DoNodeMoving(ASource, ATarget) || !alive) return;
    PVirtualNode oldParent = ASource->Parent;
    Unlink(ASource);
    if (oldParent != fRoot.get() && oldParent->ChildCount == 0) {
        oldParent->States &= ~VNState(vsHasChildren);
        oldParent->States &= ~VNState(vsExpanded);
    }
    InternalConnectNode(ASource, ATarget, AMode);
    if (AMode == amAddChildFirst || AMode == amAddChildLast) ATarget->States |= VNState(vsExpanded);
    DoNodeMoved(ASource);
    if (alive) Invalidate();
}

bool TBaseVirtualTree::DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget) {
    bool allowed = true;
    if (OnNodeMoving) OnNodeMoving(this, ANode, ATarget, allowed);
    return allowed;
}

void TBaseVirtualTree::DoNodeMoved(PVirtualNode ANode) {
    if (OnNodeMoved) OnNodeMoved(this, ANode);
}

Cardinal TBaseVirtualTree::TotalCount() {
    return CountWalked(false);
}

// ---- navigation

// The walks initialise the nodes they reach, whose handlers may free the tree or delete nodes: they answer
// nil once the tree or the node they stand on went, and their callers ask whether the tree lives before they
// touch it again.

// The node a walk reaches from AFrom through AStep, initialised; one its handler deleted leaves the walk to
// the node then in its place.
PVirtualNode TBaseVirtualTree::InitReached(PVirtualNode AFrom, PVirtualNode TVirtualNode::*AStep) {
    const TNodeKept from(this, AFrom);
    for (PVirtualNode n = AFrom->*AStep; n; n = from ? AFrom->*AStep : nullptr) {
        if (n->States & VNState(vsInitialized)) return n;
        const TNodeKept reached(this, n);
        InitNode(n);
        if (reached) return n;
    }
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode ANode) {
    if (!ANode) ANode = fRoot.get();
    const TNodeKept node(this, ANode);
    InitChildren(ANode);
    return node ? InitReached(ANode, &TVirtualNode::FirstChild) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetLastChild(PVirtualNode ANode) {
    if (!ANode) ANode = fRoot.get();
    const TNodeKept node(this, ANode);
    InitChildren(ANode);
    return node ? InitReached(ANode, &TVirtualNode::LastChild) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetFirst() { return GetFirstChild(fRoot.get()); }

PVirtualNode TBaseVirtualTree::GetNextSibling(PVirtualNode ANode) {
    return ANode ? InitReached(ANode, &TVirtualNode::NextSibling) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousSibling(PVirtualNode ANode) {
    return ANode ? InitReached(ANode, &TVirtualNode::PrevSibling) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode ANode) {
    if (!ANode) return nullptr;
    const TNodeKept node(this, ANode);
    if (PVirtualNode child = GetFirstChild(ANode)) return child;
    if (!node) return nullptr;
    for (PVirtualNode n = ANode; n && n != fRoot.get(); n = n->Parent) {
        const TNodeKept kept(this, n);
        if (PVirtualNode s = GetNextSibling(n)) return s;
        if (!kept) return nullptr;
    }
    return nullptr;
}

bool TBaseVirtualTree::IsVisible(PVirtualNode ANode) const {
    if (!ANode || !(ANode->States & VNState(vsVisible))) return false;
    for (PVirtualNode p = ANode->Parent; p && p != fRoot.get(); p = p->Parent)
        if (!(p->States & VNState(vsExpanded)) || !(p->States & VNState(vsVisible))) return false;
    return true;
}

void TBaseVirtualTree::SetVisibleNode(PVirtualNode ANode, bool AValue) {
    if (!ANode) return;
    if (AValue) ANode->States |= VNState(vsVisible);
    else ANode->States &= ~VNState(vsVisible);
    Invalidate();
}

PVirtualNode TBaseVirtualTree::GetFirstVisible() {
    for (PVirtualNode n = GetFirst(); n; n = GetNextSibling(n))
        if (n->States & VNState(vsVisible)) return n;
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode ANode) {
    if (!ANode) return nullptr;
    const TNodeKept node(this, ANode);
    if ((ANode->States & VNState(vsExpanded)) && (ANode->States & VNState(vsHasChildren)))
        for (PVirtualNode c = GetFirstChild(ANode); c; c = GetNextSibling(c))
            if (c->States & VNState(vsVisible)) return c;
    if (!node) return nullptr;
    // a sibling reached is initialised too: a handler that deletes the node walked from ends the walk
    for (PVirtualNode n = ANode; n && n != fRoot.get(); n = n->Parent) {
        const TNodeKept kept(this, n);
        for (PVirtualNode s = GetNextSibling(n); s; s = GetNextSibling(s))
            if (s->States & VNState(vsVisible)) return s;
        if (!kept) return nullptr;
    }
    return nullptr;
}

Cardinal TBaseVirtualTree::CountWalked(bool AVisibleOnly) {
    const auto first = AVisibleOnly ? &TBaseVirtualTree::GetFirstVisible : &TBaseVirtualTree::GetFirst;
    const auto step = AVisibleOnly ? &TBaseVirtualTree::GetNextVisible : &TBaseVirtualTree::GetNext;
    const TSurvival alive(this);
    // a node deleted, added or moved under the walk loses its place, was counted already or is passed by: the
    // count starts again over what is there, whose nodes are initialised by now
    for (;;) {
        const Cardinal changes = fStructureChanges;
        // the children the tree makes for the node the walk stands on come next: no change to what was counted
        Cardinal ahead = 0;
        PVirtualNode start = (this->*first)();
        if (!alive) return 0;
        TNodeKept n(this, start);
        Cardinal count = 0;
        while (n) {
            ++count;
            if (!AVisibleOnly || Expanded(n.Node())) ahead += InitChildren(n.Node());
            PVirtualNode next = n ? (this->*step)(n.Node()) : nullptr;
            if (!alive) return 0;
            if (!n) break;
            if (!next) {
                if (fStructureChanges == changes + ahead) return count;
                break;
            }
            n.Keep(next);
        }
        if (count == 0) return 0;
    }
}

Cardinal TBaseVirtualTree::VisibleCount() {
    return CountWalked(true);
}

Cardinal TBaseVirtualTree::GetNodeLevel(PVirtualNode ANode) const {
    Cardinal level = 0;
    for (PVirtualNode p = ANode ? ANode->Parent : nullptr; p && p != fRoot.get(); p = p->Parent) ++level;
    return level;
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode ANode, bool AValue) {
    if (!ANode) return;
    if (AValue) ANode->States |= VNState(vsHasChildren);
    else {
        ANode->States &= ~VNState(vsHasChildren);
        const TSurvival alive(this);
        DeleteChildren(ANode);
        if (!alive) return;
    }
    Invalidate();
}

void TBaseVirtualTree::SetExpanded(PVirtualNode ANode, bool AValue) {
    if (!ANode || ANode == fRoot.get()) return;
    if (AValue == Expanded(ANode)) return;
    // the handlers, and those of the children made here, may free the tree
    const TSurvival alive(this);
    const TNodeKept node(this, ANode);
    if (AValue) {
        InitChildren(ANode);
        if (!node || !(ANode->States & VNState(vsHasChildren))) return;
        ANode->States |= VNState(vsExpanded);
        if (OnExpanded) OnExpanded(this, ANode);
    } else {
        ANode->States &= ~VNState(vsExpanded);
        if (OnCollapsed) OnCollapsed(this, ANode);
    }
    if (alive) Invalidate();
}

void TBaseVirtualTree::FullExpand() {
    const TSurvival alive(this);
    for (PVirtualNode n = GetFirst(); n && alive;) {
        // a node its handlers deleted loses the walk its place: it goes over what is left again, expanded by
        // now
        const TNodeKept kept(this, n);
        SetExpanded(n, true);
        PVirtualNode next = kept ? GetNext(n) : nullptr;
        if (!alive) return;
        n = next ? next : kept ? nullptr : GetFirst();
    }
}

// ---- selection

void TBaseVirtualTree::SetFocusedNode(PVirtualNode ANode) {
    // a node being freed takes no focus: its free may have let the focus go already
    if (ANode == fFocusedNode || Deleting(ANode)) return;
    fFocusedNode = ANode;
    // the handlers of the parents opened and of the focus may free the tree; those of the parents may delete
    // them with the node: the focus goes nowhere then
    const TSurvival self(this);
    if (ANode) {
        const TNodeKept node(this, ANode);
        for (PVirtualNode p = ANode->Parent; p && p != fRoot.get(); p = p->Parent) {
            SetExpanded(p, true);
            if (!node) return;
        }
    }
    if (OnFocusChanged) {
        OnFocusChanged(this, ANode, fFocusedColumn);
        if (!self) return;
    }
    Invalidate();
}

void TBaseVirtualTree::SetSelected(PVirtualNode ANode, bool AValue) {
    // a node being freed keeps its state: its free may have taken it off the count already
    if (!ANode || ANode == fRoot.get() || AValue == Selected(ANode) || Deleting(ANode)) return;
    if (AValue) {
        if (!(TreeOptions()->SelectionOptions & Opt(toMultiSelect))) ClearSelection();
        ANode->States |= VNState(vsSelected);
        ++fSelectedCount;
    } else {
        ANode->States &= ~VNState(vsSelected);
        --fSelectedCount;
    }
    if (OnChange) {
        // the handler may free the tree
        const TSurvival self(this);
        OnChange(this, ANode);
        if (!self) return;
    }
    Invalidate();
}

void TBaseVirtualTree::ClearSelection() {
    if (fSelectedCount == 0) return;
    std::vector<PVirtualNode> stack{fRoot.get()};
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        n->States &= ~VNState(vsSelected);
        for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
    fSelectedCount = 0;
    Invalidate();
}

std::vector<PVirtualNode> TBaseVirtualTree::GetSortedSelection() {
    std::vector<PVirtualNode> result;
    if (fSelectedCount == 0) return result;
    std::vector<PVirtualNode> stack;
    for (PVirtualNode c = fRoot->LastChild; c; c = c->PrevSibling) stack.push_back(c);
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        if (n->States & VNState(vsSelected)) result.push_back(n);
        for (PVirtualNode c = n->LastChild; c; c = c->PrevSibling) stack.push_back(c);
    }
    return result;
}

void TBaseVirtualTree::SetCheckState(PVirtualNode ANode, TCheckState AValue) {
    if (!ANode || ANode->CheckState == AValue) return;
    ANode->CheckState = AValue;
    if (OnChecked) {
        // the handler may free the tree
        const TSurvival self(this);
        OnChecked(this, ANode);
        if (!self) return;
    }
    Invalidate();
}

void TBaseVirtualTree::SetCheckType(PVirtualNode ANode, TCheckType AValue) {
    if (!ANode) return;
    ANode->CheckType = AValue;
    Invalidate();
}

// ---- sorting

void TBaseVirtualTree::Sort(PVirtualNode ANode, Integer AColumn, TSortDirection ADirection) {
    if (!ANode) ANode = fRoot.get();
    if (ANode->ChildCount < 2) return;
    // the handlers of the nodes initialised may delete or move them, or the node: the sort orders the children
    // left; those of the nodes compared may free the tree: the sort then ends untouched
    const TSurvival alive(this);
    if (!ForEachChildHad(ANode, [this](PVirtualNode c) { InitNode(c); })) return;
    std::vector<PVirtualNode> children;
    for (PVirtualNode c = ANode->FirstChild; c; c = c->NextSibling) children.push_back(c);
    if (children.size() < 2) return;
    // a compare handler that deletes, moves or reorders one of the children, adds one, or deletes the node
    // leaves the children as the tree then has them: the sort asks no more and links nothing (it holds the nodes
    // as they were); changes elsewhere (a compared node's children made, say) leave the sort going
    const TNodeKept node(this, ANode);
    const size_t entry = fSorts.size();
    fSorts.push_back({ANode, 0});
    struct TSortEnds {
        TBaseVirtualTree* Tree;
        const TSurvival& Alive;
        ~TSortEnds() {
            if (Alive) Tree->fSorts.pop_back(); // nested sorts end before this one
        }
    } const ends{this, alive};
    bool ended = false;
    std::stable_sort(children.begin(), children.end(), [&](PVirtualNode a, PVirtualNode b) {
        if (ended) return false;
        const Integer r = DoCompare(a, b, AColumn);
        if (!alive || !node || fSorts[entry].Changes) {
            ended = true;
            return false;
        }
        return ADirection == sdAscending ? r < 0 : r > 0;
    });
    if (ended) return;
    ANode->FirstChild = children.front();
    ANode->LastChild = children.back();
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->PrevSibling = i ? children[i - 1] : nullptr;
        children[i]->NextSibling = i + 1 < children.size() ? children[i + 1] : nullptr;
    }
    RenumberChildren(ANode);
    ChildrenChanged(ANode);
    Invalidate();
}

// The sorts' handlers may delete or move the branches still to be sorted, or free the tree.
void TBaseVirtualTree::SortTree(Integer AColumn, TSortDirection ADirection, bool) {
    const TSurvival alive(this);
    Sort(fRoot.get(), AColumn, ADirection);
    if (alive) ForEachUnder(fRoot.get(), [&](PVirtualNode n) { Sort(n, AColumn, ADirection); }, true);
}

void TBaseVirtualTree::EndUpdate() {
    if (fUpdateCount > 0 && --fUpdateCount == 0) {
        const TSurvival alive(this);
        UpdateScrollBars();
        if (alive) Invalidate();
    }
}

void TBaseVirtualTree::SetTopOffset(Integer AValue) {
    const TSurvival alive(this);
    const Integer rows = RowHeightTotal();
    if (!alive) return;
    const Integer value = std::max(0, std::min(AValue, std::max(0, rows - RowAreaHeight())));
    if (value == fOffsetY) return;
    fOffsetY = value;
    UpdateScrollBars();
    if (alive) Invalidate();
}

void TBaseVirtualTree::SetLeftOffset(Integer AValue) {
    const Integer value = std::max(0, std::min(AValue, std::max(0, ColumnWidthTotal() - ClientWidth())));
    if (value == fOffsetX) return;
    fOffsetX = value;
    const TSurvival alive(this);
    UpdateScrollBars();
    if (alive) Invalidate();
}

Integer TBaseVirtualTree::ColumnWidthTotal() {
    Integer total = 0;
    for (Integer c : fHeader.VisibleColumns()) total += fHeader.Column(c)->Width;
    return total;
}

Integer TBaseVirtualTree::RowAreaHeight() {
    return std::max(0, ClientHeight() - (fHeader.Visible() ? fHeader.Height : 0));
}

void TBaseVirtualTree::DoShowScrollBar(Integer ABar, bool AShow) {
    ShowScrollBar(Handle(), ABar, AShow);
    OnShowScrollBar(this, ABar, AShow);
}

void TBaseVirtualTree::UpdateScrollBars() {
    if (!HandleAllocated() || fUpdatingBars || fUpdateCount > 0) return;
    fUpdatingBars = true;
    // the OnShowScrollbar may free the tree: its callers ask a survival check of their own
    const TSurvival alive(this);
    // a handler that raises leaves the bars to be settled the next time
    struct TSettling {
        TBaseVirtualTree* Tree;
        const TSurvival& Alive;
        ~TSettling() {
            if (Alive) Tree->fUpdatingBars = false;
        }
    } settling{this, alive};
    // showing one bar narrows the client for the other: settle in two rounds
    for (int round = 0; round < 2; ++round) {
        const Integer rows = RowHeightTotal();
        if (!alive) return;
        const Integer columns = fHeader.ColumnCount() > 0 ? ColumnWidthTotal() : 0;
        DoShowScrollBar(SB_VERT, rows > RowAreaHeight());
        if (!alive) return;
        DoShowScrollBar(SB_HORZ, columns > ClientWidth());
        if (!alive) return;
    }
    const Integer rowsTotal = RowHeightTotal();
    if (!alive) return;
    fOffsetY = std::max(0, std::min(fOffsetY, std::max(0, rowsTotal - RowAreaHeight())));
    fOffsetX = std::max(0, std::min(fOffsetX, std::max(0, ColumnWidthTotal() - ClientWidth())));
    // only a change is written: writing redraws the frame, and painting comes here
    auto setBar = [this](Integer ABar, Integer AMax, Integer APage, Integer APos) {
        SCROLLINFO now;
        now.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (GetScrollInfo(Handle(), ABar, now) && now.nMin == 0 && now.nMax == AMax && Integer(now.nPage) == APage &&
            now.nPos == APos)
            return;
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMax = AMax;
        si.nPage = Cardinal(APage);
        si.nPos = APos;
        SetScrollInfo(Handle(), ABar, si, true);
    };
    setBar(SB_VERT, std::max(0, rowsTotal - 1), RowAreaHeight(), fOffsetY);
    setBar(SB_HORZ, std::max(0, ColumnWidthTotal() - 1), ClientWidth(), fOffsetX);
}

void TBaseVirtualTree::ScrollBy(Integer ABar, Integer ACode, Integer APos) {
    const bool vert = ABar == SB_VERT;
    const Integer current = vert ? fOffsetY : fOffsetX;
    const Integer line = vert ? fDefaultNodeHeight : 16;
    const Integer page = std::max(line, vert ? RowAreaHeight() : ClientWidth());
    Integer next = current;
    switch (ACode) {
    case SB_LINEUP: next = current - line; break;
    case SB_LINEDOWN: next = current + line; break;
    case SB_PAGEUP: next = current - page; break;
    case SB_PAGEDOWN: next = current + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // the message carries 16 bits only; the bar's track position has them all
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        next = HandleAllocated() && GetScrollInfo(Handle(), ABar, si) && si.nTrackPos != current ? si.nTrackPos : APos;
        break;
    }
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = std::numeric_limits<Integer>::max() / 2; break;
    default: return;
    }
    if (vert) SetTopOffset(next);
    else SetLeftOffset(next);
}

void TBaseVirtualTree::Resize() {
    // the OnResize may free the tree
    const TSurvival alive(this);
    TCustomControl::Resize();
    if (alive) UpdateScrollBars();
}

Integer TBaseVirtualTree::ColumnResizeEdgeAt(Integer X, Integer Y) {
    if (!fHeader.Visible() || Y < 0 || Y >= fHeader.Height || !(fHeader.Options & HdrOpt(hoColumnResize)))
        return -1;
    Integer x = -fOffsetX;
    for (Integer c : fHeader.VisibleColumns()) {
        x += fHeader.Column(c)->Width;
        if (X >= x - 3 && X <= x + 3) return (fHeader.Column(c)->Options & ColOpt(coResizable)) ? c : -1;
    }
    return -1;
}

// ---- geometry and painting

Integer TBaseVirtualTree::RowHeightTotal() {
    // the rows reached are initialised, and their handlers may free the tree
    const TSurvival alive(this);
    const Cardinal rows = VisibleCount();
    return alive ? Integer(rows) * fDefaultNodeHeight : 0;
}

PVirtualNode TBaseVirtualTree::GetNodeAt(Integer X, Integer Y) {
    (void)X;
    const Integer top = fHeader.Visible() ? fHeader.Height : 0;
    if (Y < top) return nullptr;
    Integer y = top - fOffsetY;
    for (PVirtualNode n = GetFirstVisible(); n; n = GetNextVisible(n)) {
        if (Y >= y && Y < y + fDefaultNodeHeight) return n;
        y += fDefaultNodeHeight;
    }
    return nullptr;
}

TRect TBaseVirtualTree::GetDisplayRect(PVirtualNode ANode) {
    Integer y = (fHeader.Visible() ? fHeader.Height : 0) - fOffsetY;
    for (PVirtualNode n = GetFirstVisible(); n; n = GetNextVisible(n)) {
        if (n == ANode) return TRect(0, y, ClientWidth(), y + fDefaultNodeHeight);
        y += fDefaultNodeHeight;
    }
    return TRect();
}

TDropMode TBaseVirtualTree::DropModeAt(PVirtualNode ANode, Integer AY) {
    if (!ANode) return dmNowhere;
    const TRect r = GetDisplayRect(ANode);
    const Integer quarter = std::max(1, r.Height() / 4);
    if (AY < r.Top + quarter) return dmAbove;
    if (AY >= r.Bottom - quarter) return dmBelow;
    return dmOnNode;
}

void TBaseVirtualTree::PrepareButtonBitmaps(TBitmap*, TBitmap*, TBitmap*, TBitmap*) {}

void TBaseVirtualTree::PrepareButtons() {
    if (fButtonsPrepared) return;
    fButtonsPrepared = true;
    auto make = [](bool plus) {
        auto bm = std::make_unique<TBitmap>();
        bm->SetSize(9, 9);
        TCanvas* c = bm->Canvas();
        c->Brush()->SetColor(clWindow);
        c->FillRect(TRect(0, 0, 9, 9));
        c->Pen()->SetColor(clBtnShadow);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(0, 0, 9, 9);
        c->Pen()->SetColor(clWindowText);
        c->MoveTo(2, 4);
        c->LineTo(7, 4);
        if (plus) {
            c->MoveTo(4, 2);
            c->LineTo(4, 7);
        }
        return bm;
    };
    fPlusBM = make(true);
    fMinusBM = make(false);
    fHotPlusBM = make(true);
    fHotMinusBM = make(false);
    PrepareButtonBitmaps(fPlusBM.get(), fMinusBM.get(), fHotPlusBM.get(), fHotMinusBM.get());
}

void TBaseVirtualTree::DoPaintNode(TCanvas* ACanvas, PVirtualNode ANode, const TRect& ARect, Integer AColumn) {
    // the text's and the paint's handlers may free the tree and its canvas: the caller asks after
    const TSurvival alive(this);
    const String text = DoGetNodeText(ANode, AColumn);
    if (!alive) return;
    if (OnPaintText) OnPaintText(this, ACanvas, ANode, AColumn, ttNormal);
    if (!alive) return;
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->TextOut(ARect.Left + 2, ARect.Top + (ARect.Height() - ACanvas->TextHeight(u"W")) / 2, text);
}

void TBaseVirtualTree::PaintTree(TCanvas* ACanvas, const TRect& AClip) {
    (void)AClip;
    PrepareButtons();
    TVTColors* colors = Colors();
    const bool focused = Focused();
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(Color());
    ACanvas->FillRect(ClientRect());
    std::vector<Integer> columns = fHeader.VisibleColumns();
    const bool noColumns = fHeader.ColumnCount() == 0;
    if (noColumns) columns = {-1};
    auto columnWidth = [&](Integer c) { return c < 0 ? ClientWidth() : fHeader.Column(c)->Width; };
    Integer y = -fOffsetY;
    if (fHeader.Visible()) y += fHeader.Height;
    // the handlers asked for each row (its initialisation, image, text) may free the tree, or delete the row:
    // the walk ends there, the deletion paints the tree again
    const TSurvival alive(this);
    TNodeKept row(this, nullptr);
    for (PVirtualNode n = GetFirstVisible(); n; n = row ? GetNextVisible(n) : nullptr) {
        row.Keep(n);
        if (y >= ClientHeight()) break;
        if (y + fDefaultNodeHeight > 0) {
            const bool selected = Selected(n);
            const bool dropTarget = n == fDropTargetNode;
            Integer x = noColumns ? 0 : -fOffsetX;
            for (size_t ci = 0; ci < columns.size(); ++ci) {
                const Integer column = columns[ci];
                TRect cell(x, y, x + columnWidth(column), y + fDefaultNodeHeight);
                Integer left = cell.Left;
                const bool mainColumn = ci == 0;
                if (mainColumn) {
                    const Integer level = Integer(GetNodeLevel(n)) + ((TreeOptions()->PaintOptions & Opt(toShowRoot)) ? 1 : 0);
                    left += level * fIndent;
                    if ((TreeOptions()->PaintOptions & Opt(toShowButtons)) && HasChildren(n)) {
                        TBitmap* glyph = Expanded(n) ? fMinusBM.get() : fPlusBM.get();
                        ACanvas->Draw(left - fIndent + (fIndent - glyph->Width()) / 2,
                                      y + (fDefaultNodeHeight - glyph->Height()) / 2, glyph);
                    }
                    if ((TreeOptions()->MiscOptions & Opt(toCheckSupport)) && n->CheckType != ctNone) {
                        const TRect box(left + 2, y + (fDefaultNodeHeight - 13) / 2, left + 15,
                                        y + (fDefaultNodeHeight - 13) / 2 + 13);
                        const bool checked = n->CheckState == csCheckedNormal || n->CheckState == csCheckedPressed;
                        DrawFrameControl(ACanvas->Handle(), box, DFC_BUTTON,
                                         (n->CheckType == ctRadioButton ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) |
                                             (checked ? DFCS_CHECKED : 0));
                        left += 17;
                    }
                    bool ghosted = false;
                    Integer index = -1;
                    if (fStateImages) {
                        DoGetImageIndex(n, ikState, column, ghosted, index);
                        if (!row) break;
                        if (index >= 0 && fStateImages) {
                            fStateImages->Draw(ACanvas, left, y + (fDefaultNodeHeight - fStateImages->Height()) / 2, index);
                            left += fStateImages->Width() + 2;
                        }
                    }
                    if (fImages) {
                        index = -1;
                        DoGetImageIndex(n, selected ? ikSelected : ikNormal, column, ghosted, index);
                        if (!row) break;
                        if (index >= 0 && fImages) {
                            fImages->Draw(ACanvas, left, y + (fDefaultNodeHeight - fImages->Height()) / 2, index);
                            left += fImages->Width() + 2;
                        }
                    }
                }
                TRect textRect(left, y, cell.Right, cell.Bottom);
                ACanvas->Font()->Assign(Font());
                if (selected && (mainColumn || (TreeOptions()->SelectionOptions & Opt(toFullRowSelect)))) {
                    ACanvas->Brush()->SetStyle(bsSolid);
                    ACanvas->Brush()->SetColor(colors->GetColor(focused ? cFocusedSelectionColor : cUnfocusedSelectionColor));
                    ACanvas->FillRect(mainColumn ? textRect : cell);
                    ACanvas->Font()->SetColor(colors->GetColor(focused ? cSelectionTextColor : cUnfocusedColor));
                } else if (dropTarget && mainColumn) {
                    ACanvas->Brush()->SetStyle(bsSolid);
                    ACanvas->Brush()->SetColor(colors->GetColor(cDropTargetColor));
                    ACanvas->FillRect(textRect);
                    ACanvas->Font()->SetColor(colors->GetColor(cSelectionTextColor));
                } else if (n->States & VNState(vsDisabled)) {
                    ACanvas->Font()->SetColor(colors->GetColor(cDisabledColor));
                }
                DoPaintNode(ACanvas, n, textRect, column);
                if (!row) break;
                if (TreeOptions()->PaintOptions & Opt(toShowVertGridLines)) {
                    ACanvas->Pen()->SetColor(colors->GetColor(cGridLineColor));
                    ACanvas->MoveTo(cell.Right - 1, cell.Top);
                    ACanvas->LineTo(cell.Right - 1, cell.Bottom);
                }
                x = cell.Right;
            }
            if (!row) break;
            if (TreeOptions()->PaintOptions & Opt(toShowHorzGridLines)) {
                ACanvas->Pen()->SetColor(colors->GetColor(cGridLineColor));
                ACanvas->MoveTo(0, y + fDefaultNodeHeight - 1);
                ACanvas->LineTo(ClientWidth(), y + fDefaultNodeHeight - 1);
            }
            if (dropTarget && (fLastDropMode == dmAbove || fLastDropMode == dmBelow)) {
                ACanvas->Pen()->SetColor(colors->GetColor(cDropMarkColor));
                const Integer markY = fLastDropMode == dmAbove ? y : y + fDefaultNodeHeight - 1;
                ACanvas->MoveTo(0, markY);
                ACanvas->LineTo(ClientWidth(), markY);
            }
        }
        y += fDefaultNodeHeight;
    }
    if (!alive) return;
    if (fHeader.Visible()) {
        Integer x = -fOffsetX;
        for (Integer c : fHeader.VisibleColumns()) {
            TVirtualTreeColumn* column = fHeader.Column(c);
            const TRect r(x, 0, x + column->Width, fHeader.Height);
            ACanvas->Brush()->SetStyle(bsSolid);
            ACanvas->Brush()->SetColor(clBtnFace);
            ACanvas->FillRect(r);
            ACanvas->Pen()->SetColor(colors->GetColor(cBorderColor) == clBtnFace ? clBtnShadow : colors->GetColor(cBorderColor));
            ACanvas->MoveTo(r.Right - 1, r.Top);
            ACanvas->LineTo(r.Right - 1, r.Bottom);
            ACanvas->MoveTo(r.Left, r.Bottom - 1);
            ACanvas->LineTo(r.Right, r.Bottom - 1);
            ACanvas->Font()->Assign(Font());
            ACanvas->Brush()->SetStyle(bsClear);
            ACanvas->TextOut(r.Left + 4, (fHeader.Height - ACanvas->TextHeight(u"W")) / 2, column->Text);
            if (c == fHeader.SortColumn && (fHeader.Options & HdrOpt(hoShowSortGlyphs))) {
                const Integer ax = r.Right - 12, ay = fHeader.Height / 2;
                ACanvas->Brush()->SetStyle(bsSolid);
                ACanvas->Brush()->SetColor(clBtnShadow);
                if (fHeader.SortDirection == sdAscending)
                    ACanvas->Polygon({TPoint(ax, ay + 2), TPoint(ax + 8, ay + 2), TPoint(ax + 4, ay - 2)});
                else
                    ACanvas->Polygon({TPoint(ax, ay - 2), TPoint(ax + 8, ay - 2), TPoint(ax + 4, ay + 2)});
            }
            x = r.Right;
        }
    }
}

void TBaseVirtualTree::Paint() {
    // structure changes reach the bars here at the latest; a bar that came or went repaints once more
    const TSurvival alive(this);
    UpdateScrollBars();
    if (alive) PaintTree(Canvas(), ClientRect());
}

// ---- mouse and keys

bool TBaseVirtualTree::DoDragAllowed(PVirtualNode ANode, Integer AColumn) {
    bool allowed = false;
    if (OnDragAllowed) OnDragAllowed(this, ANode, AColumn, allowed);
    return allowed;
}

bool TBaseVirtualTree::DoDragOver(TObject* ASource, TPoint APoint, TDropMode AMode) {
    bool accept = ASource == this;
    if (OnDragOver) OnDragOver(this, ASource, APoint, AMode, accept);
    return accept;
}

void TBaseVirtualTree::DoDragDrop(TObject* ASource, const std::vector<String>& AFormats, TPoint APoint,
                                  Integer& AEffect, TDropMode AMode) {
    if (OnDragDrop) OnDragDrop(this, ASource, AFormats, APoint, AEffect, AMode);
}

void TBaseVirtualTree::ProcessDrop(TBaseVirtualTree* ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
    if (!ASource || !ATarget || AMode == amNoWhere || ASource != this) return;
    std::vector<PVirtualNode> nodes = ASource->GetSortedSelection();
    if (nodes.empty() && ASource->fDragNode) nodes.push_back(ASource->fDragNode);
    // inserting after a node keeps the dragged nodes' order by going backwards
    if (AMode == amInsertAfter || AMode == amAddChildFirst) std::reverse(nodes.begin(), nodes.end());
    for (PVirtualNode n : nodes) MoveTo(n, ATarget, AMode);
}

bool TBaseVirtualTree::DropSelectionAt(TBaseVirtualTree* ATarget, Integer AX, Integer AY) {
    if (!ATarget) return false;
    // the nodes' handlers, the drag's and the moves' may free the target tree
    const TSurvival alive(ATarget);
    PVirtualNode target = ATarget->GetNodeAt(AX, AY);
    const TDropMode mode = alive && target ? ATarget->DropModeAt(target, AY) : dmNowhere;
    if (!alive) return false;
    ATarget->fDropTargetNode = target;
    ATarget->fLastDropMode = mode;
    const bool accepted = ATarget->DoDragOver(this, TPoint(AX, AY), mode);
    if (!alive) return false;
    if (accepted) {
        Integer effect = 2;
        ATarget->DoDragDrop(this, {String(CF_VIRTUALTREE)}, TPoint(AX, AY), effect, mode);
        if (!alive) return true;
    }
    ATarget->fDropTargetNode = nullptr;
    ATarget->fLastDropMode = dmNowhere;
    ATarget->Invalidate();
    return accepted;
}

void TBaseVirtualTree::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the OnMouseDown, or the OnEnter the focus brings, may free the tree
    const TSurvival alive(this);
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (!alive) return;
    if (CanFocus() && !Focused()) SetFocus();
    if (!alive) return;
    if (Button == mbLeft) {
        const Integer edge = ColumnResizeEdgeAt(X, Y);
        if (edge >= 0) {
            fResizeColumn = edge;
            fResizeStartX = X;
            fResizeStartWidth = fHeader.Column(edge)->Width;
            return;
        }
    }
    PVirtualNode node = GetNodeAt(X, Y);
    if (!alive) return;
    const Integer noColumnsShift = fHeader.ColumnCount() == 0 ? 0 : fOffsetX;
    if (!node) {
        // a click on the header sorts by its column
        if (alive && fHeader.Visible() && Y < fHeader.Height && Button == mbLeft) {
            Integer x = -fOffsetX;
            for (Integer c : fHeader.VisibleColumns()) {
                x += fHeader.Column(c)->Width;
                if (X < x) {
                    if (OnHeaderClick) OnHeaderClick(&fHeader, c);
                    break;
                }
            }
        }
        return;
    }
    X += noColumnsShift;
    const Integer level = Integer(GetNodeLevel(node)) + ((TreeOptions()->PaintOptions & Opt(toShowRoot)) ? 1 : 0);
    const Integer buttonLeft = (level - 1) * fIndent;
    if (HasChildren(node) && X >= buttonLeft && X < buttonLeft + fIndent) {
        SetExpanded(node, !Expanded(node));
        return;
    }
    if ((TreeOptions()->MiscOptions & Opt(toCheckSupport)) && node->CheckType != ctNone && X >= level * fIndent &&
        X < level * fIndent + 17) {
        SetCheckState(node, node->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
        return;
    }
    const bool ctrl = Shift & (1u << ssCtrl);
    if (ctrl && (TreeOptions()->SelectionOptions & Opt(toMultiSelect))) {
        SetSelected(node, !Selected(node));
    } else if (!Selected(node)) {
        ClearSelection();
        SetSelected(node, true);
    }
    if (!alive) return;
    SetFocusedNode(node);
    if (!alive) return;
    if (Button == mbLeft && DoDragAllowed(node, -1) && alive) {
        fDragNode = node;
        fDragStart = TPoint(X, Y);
        fDragging = false;
    }
}

void TBaseVirtualTree::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TCustomControl::MouseMove(Shift, X, Y);
    if (!alive) return;
    if (fResizeColumn >= 0) {
        if (TVirtualTreeColumn* column = fHeader.Column(fResizeColumn)) {
            column->Width = std::max(10, fResizeStartWidth + X - fResizeStartX);
            UpdateScrollBars();
            if (alive) Invalidate();
        }
        return;
    }
    if (!fDragNode) return;
    if (!fDragging && (std::abs(X - fDragStart.X) > 4 || std::abs(Y - fDragStart.Y) > 4)) fDragging = true;
    if (fDragging) {
        PVirtualNode target = GetNodeAt(X, Y);
        if (!alive) return;
        fDropTargetNode = target;
        const TDropMode mode = DropModeAt(fDropTargetNode, Y);
        if (!alive) return;
        fLastDropMode = mode;
        Invalidate();
    }
}

void TBaseVirtualTree::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (!alive) return;
    if (fResizeColumn >= 0) {
        fResizeColumn = -1;
        return;
    }
    if (fDragNode && fDragging) DropSelectionAt(this, X, Y);
    if (!alive) return;
    fDragNode = nullptr;
    fDragging = false;
}

void TBaseVirtualTree::KeyDown(Word& Key, TShiftState Shift) {
    // OnKeyDown, and the handlers of the selection and focus that follow, may free the tree
    const TSurvival self(this);
    TCustomControl::KeyDown(Key, Shift);
    if (!self) return;
    PVirtualNode node = fFocusedNode;
    PVirtualNode next = nullptr;
    switch (Key) {
    case VK_DOWN: next = node ? GetNextVisible(node) : GetFirstVisible(); break;
    case VK_UP: {
        // the rows walked over are initialised: a handler may delete the one remembered
        TNodeKept prev(this, nullptr);
        for (PVirtualNode n = GetFirstVisible(); n && n != node; n = GetNextVisible(n)) prev.Keep(n);
        next = node ? prev.Node() : GetFirstVisible();
        break;
    }
    case VK_HOME: next = GetFirstVisible(); break;
    case VK_END: {
        TNodeKept last(this, nullptr);
        for (PVirtualNode n = GetFirstVisible(); n; n = GetNextVisible(n)) last.Keep(n);
        next = last.Node();
        break;
    }
    case VK_RIGHT: if (node) SetExpanded(node, true); return;
    case VK_LEFT:
        if (node && Expanded(node)) SetExpanded(node, false);
        else if (node && node->Parent != fRoot.get()) next = node->Parent;
        break;
    case VK_SPACE:
        if (node && (TreeOptions()->MiscOptions & Opt(toCheckSupport)) && node->CheckType != ctNone)
            SetCheckState(node, node->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
        return;
    default: return;
    }
    // the nodes reached on the way may have had handlers that freed the tree
    if (!self) return;
    if (next) {
        ClearSelection();
        SetSelected(next, true);
        if (!self) return;
        SetFocusedNode(next);
        if (!self) return;
        // the focused row stays in view
        const TRect r = GetDisplayRect(next);
        const Integer top = fHeader.Visible() ? fHeader.Height : 0;
        if (!self) return;
        if (r.Top < top) SetTopOffset(fOffsetY - (top - r.Top));
        else if (r.Bottom > ClientHeight()) SetTopOffset(fOffsetY + r.Bottom - ClientHeight());
    }
}

void TBaseVirtualTree::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE: message.Result = DLGC_WANTARROWS; return;
    case WM_VSCROLL:
    case WM_HSCROLL:
        ScrollBy(message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, Integer(message.WParam & 0xFFFF),
                 Integer((message.WParam >> 16) & 0xFFFF));
        message.Result = 0;
        return;
    case WM_MOUSEWHEEL: {
        // three rows a notch, as the other scrolling controls
        if (WheelTakenByHandlers(message)) return;
        const auto delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
        SetTopOffset(fOffsetY - delta * 3 * fDefaultNodeHeight / 120);
        message.Result = 1;
        return;
    }
    default: break;
    }
    TCustomControl::Dispatch(message);
}

// ---- string tree ------------------------------------------------------------------------------------------------

void TCustomVirtualStringTree::DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText) {
    if (OnGetText) OnGetText(this, ANode, AColumn, ATextType, AText);
}

String TCustomVirtualStringTree::Text(PVirtualNode ANode, Integer AColumn) {
    String text;
    if (!ANode) return text;
    const TSurvival alive(this);
    InitNode(ANode);
    if (!alive) return text;
    DoGetText(ANode, AColumn, ttNormal, text);
    return text;
}

String TCustomVirtualStringTree::DoGetNodeText(PVirtualNode ANode, Integer AColumn) { return Text(ANode, AColumn); }
