/*
 * Shows a tree of components as nodes whose data holds a component pointer, and keeps the two in
 * step. Load makes the root node; child nodes are built from a component's items when its node is
 * expanded. An add changes the components first and then the nodes. A move is checked in
 * DoNodeMoving, made on the nodes and then repeated on the components in DoNodeMoved, with
 * fMovedMethod, fMovedNode and fMovedToNode carrying the details between them. Handlers may free
 * the view or a component midway, so a TSurvival is taken before calling out and tested before
 * going on.
 */
#include "composite/uQxComponentTreeView.h"

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "runtime/uCoreUtils.h"
#include "system/uError.h"

TQxComponentTreeView::TQxComponentTreeView(TComponent* AOwner) : TQALVirtualStringTree(AOwner) {}

const TPublishedInfo* TQxComponentTreeView::QxPublishedInfo() {
    using T = TQxComponentTreeView;
    return QxPublish<T>([](TPublisher<T>& p) {
        p.Property(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
        p.Property(u"AfterAddComponent", &T::AfterAddComponent, &T::AfterAddComponent);
        p.Property(u"AfterCreateComponent", &T::AfterCreateComponent, &T::AfterCreateComponent);
        p.Property(u"OnNodeHasChildren", &T::OnNodeHasChildren, &T::OnNodeHasChildren);
        p.Property(u"OnNodeIsHidden", &T::OnNodeIsHidden, &T::OnNodeIsHidden);
    });
}

TQxHierarchicalComponent* TQxComponentTreeView::ComponentOf(PVirtualNode ANode) {
    auto** data = GetNodeData<TQxHierarchicalComponent*>(ANode);
    return data ? *data : nullptr;
}

void TQxComponentTreeView::SetComponent(PVirtualNode ANode, TQxHierarchicalComponent* AComponent) {
    if (auto** data = GetNodeData<TQxHierarchicalComponent*>(ANode)) {
        *data = AComponent;
        // The free notification is what brings the component's destruction to Notification, which
        // then deletes the node; without it the node would keep a dangling pointer.
        if (AComponent) AComponent->FreeNotification(this);
    }
}

void TQxComponentTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TQALVirtualStringTree::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent) return;
    // the component is being destroyed: only its address is compared
    if (static_cast<TComponent*>(fRootComponent) == AComponent) fRootComponent = nullptr;
    // The walk uses its own stack instead of recursion and starts at the tree's internal root,
    // which carries no component and is therefore never compared.
    std::vector<PVirtualNode> stack{RootNode()};
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        TQxHierarchicalComponent* shown = n != RootNode() ? ComponentOf(n) : nullptr;
        if (shown && static_cast<TComponent*>(shown) == AComponent) {
            // the nodes of a move in progress may be among those that go
            fMovedNode = nullptr;
            fMovedToNode = nullptr;
            DeleteNode(n);
            // The walk has to end here: DeleteNode has freed n, so its child links can no longer
            // be followed.
            return;
        }
        for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
}

// Uses the same stack walk as Notification. Null also comes back for a component whose parent node
// was never expanded, so it does not prove that the component is outside the tree.
PVirtualNode TQxComponentTreeView::NodeOf(TQxHierarchicalComponent* AComponent) {
    std::vector<PVirtualNode> stack{RootNode()};
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        if (n != RootNode() && ComponentOf(n) == AComponent) return n;
        for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
    return nullptr;
}

void TQxComponentTreeView::Load(TQxHierarchicalComponent* ARootComponent) {
    // the handlers of the nodes freed and made may free the view
    const TSurvival alive(this);
    Clear();
    if (!alive) return;
    // The size is set while the tree is empty and before AddChild, so that the root node is made
    // with room for the component pointer.
    SetNodeDataSize(sizeof(TQxHierarchicalComponent*));
    PVirtualNode node = AddChild(nullptr);
    SetComponent(node, ARootComponent);
    fRootComponent = ARootComponent;
    // the handler asked about the root's children is handed the root and may free it: its node goes with it
    const TSurvival rootAlive(ARootComponent);
    // AddChild ran before the node had a component. Initialising it again lets DoInitNode find the
    // component and decide whether the node can be expanded, which the SetExpanded below relies
    // on.
    ReinitNode(node, false);
    if (!alive) return;
    if (!ARootComponent || rootAlive) SetExpanded(node, true);
    if (alive) Invalidate();
}

bool TQxComponentTreeView::IsHidden(TQxHierarchicalComponent* AComponent) {
    bool hidden = false;
    if (OnNodeIsHidden) OnNodeIsHidden(this, AComponent, hidden);
    return hidden;
}

// Counts the items that IsHidden lets through: three items with one hidden give 2. Without an
// OnNodeHasChildren handler the items alone decide; a handler that answers false gives 0 without
// looking at them. Zero is also the answer when the view or the component died on the way, so
// callers must test survival before they trust it.
Integer TQxComponentTreeView::VisibleChildCount(TQxHierarchicalComponent* AComponent) {
    // the handlers may free the view (and the components it shows): the callers ask whether it lives
    const TSurvival alive(this), componentAlive(AComponent);
    bool hasChildren = true;
    if (OnNodeHasChildren) OnNodeHasChildren(this, AComponent, hasChildren);
    if (!alive || !componentAlive || !hasChildren) return 0;
    Integer count = 0;
    for (Integer i = 0; i < AComponent->Count(); ++i) {
        const bool hidden = IsHidden(AComponent->GetItem(i));
        if (!alive || !componentAlive) return 0;
        if (!hidden) ++count;
    }
    return count;
}

void TQxComponentTreeView::DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates) {
    const TSurvival alive(this);
    TQALVirtualStringTree::DoInitNode(AParent, ANode, AInitStates);
    if (!alive) return;
    // the children are made again from the component when the node is expanded
    while (ANode->FirstChild) {
        DeleteNode(ANode->FirstChild);
        if (!alive) return;
    }
    if (TQxHierarchicalComponent* component = ComponentOf(ANode)) {
        // a component freed by the handler asked about its children takes its node along
        const TSurvival componentAlive(component);
        const bool hasChildren = VisibleChildCount(component) > 0;
        // Only the flag is set here; the child nodes themselves wait for DoInitChildren.
        if (alive && componentAlive) SetHasChildren(ANode, hasChildren);
    }
}

void TQxComponentTreeView::DoInitChildren(PVirtualNode ANode, Cardinal& AChildCount) {
    const TSurvival alive(this);
    TQALVirtualStringTree::DoInitChildren(ANode, AChildCount);
    if (!alive) return;
    TQxHierarchicalComponent* component = ComponentOf(ANode);
    if (!component) return;
    // the handler asked about the children may free the component (it is handed it)
    const TSurvival componentAlive(component);
    // Asked again although DoInitNode did so already, because the items or the handlers' answers
    // may have changed since. If nothing is visible now, the flag set earlier is taken back.
    const Integer visible = VisibleChildCount(component);
    if (!alive || !componentAlive) return;
    if (visible == 0) {
        SetHasChildren(ANode, false);
        AChildCount = 0;
        return;
    }
    // the handlers are handed the children and may free them: each goes with its node, the others still come
    std::vector<std::pair<TQxHierarchicalComponent*, TSurvival>> children;
    // The items are listed up front with a survival mark each, since a child freed by a handler
    // would change Count and shift the indexes under a loop that calls GetItem directly.
    for (Integer i = 0; i < component->Count(); ++i)
        children.emplace_back(component->GetItem(i), TSurvival(component->GetItem(i)));
    for (const auto& [child, childAlive] : children) {
        if (!childAlive) continue;
        const bool hidden = IsHidden(child);
        if (!alive || !componentAlive) return;
        if (hidden || !childAlive) continue;
        PVirtualNode node = AddChild(ANode);
        // Marking the node initialised by hand keeps DoInitNode from running for it later, so its
        // vsHasChildren flag has to be worked out here as well.
        node->States |= VNState(vsInitialized);
        SetComponent(node, child);
        const bool hasChildren = VisibleChildCount(child) > 0;
        if (!alive || !componentAlive) return;
        if (hasChildren) node->States |= VNState(vsHasChildren);
    }
    // The nodes exist already, so the count reported is what really hangs under ANode, without the
    // children that were hidden or freed.
    AChildCount = ANode->ChildCount;
}

Integer TQxComponentTreeView::DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, Integer AColumn, bool& AGhosted,
                                              Integer& AIndex) {
    const TSurvival alive(this);
    TQALVirtualStringTree::DoGetImageIndex(ANode, AKind, AColumn, AGhosted, AIndex);
    if (!alive) return AIndex;
    // Only the first column, or a tree without columns (-1), takes its image from the component;
    // other columns keep what the inherited call chose.
    if (AColumn != -1 && AColumn != 0) return AIndex;
    TQxHierarchicalComponent* component = ComponentOf(ANode);
    if (!component) AIndex = -1;
    else if (AKind == ikNormal || AKind == ikSelected) AIndex = component->GetImageIndex();
    else if (AKind == ikState) AIndex = component->GetStateIndex();
    else AIndex = -1;
    return AIndex;
}

void TQxComponentTreeView::DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText) {
    const TSurvival alive(this);
    TQALVirtualStringTree::DoGetText(ANode, AColumn, ATextType, AText);
    // The display name replaces the inherited text only when there is no column; for real columns
    // the text from the inherited call stands.
    if (alive && AColumn == -1)
        if (TQxHierarchicalComponent* component = ComponentOf(ANode)) AText = component->GetDisplayName();
}

void TQxComponentTreeView::DoAfterCreateComponent(TQxHierarchicalComponent*& AComponent) {
    if (AfterCreateComponent) AfterCreateComponent(this, AComponent);
}

void TQxComponentTreeView::DoAfterAddComponent(PVirtualNode& ANode) {
    const TSurvival alive(this);
    if (AfterAddComponent) AfterAddComponent(this, ANode);
    if (!alive) return;
    TQxHierarchicalComponent* component = ComponentOf(ANode);
    if (!component) return;
    TQxHierarchicalComponentClassArray classes;
    component->AppendChildComponents(classes);
    // AddComponentToNode calls back into this method, so every child added may bring children of
    // its own. The recursion ends at a component that appends no classes.
    for (TClass cls : classes) {
        AddComponentToNode(ANode, cls);
        if (!alive) return;
    }
    if (!classes.empty()) {
        // Each nested add moved focus and selection to its own node; they are brought back to the
        // node the children were added under.
        ClearSelection();
        SetFocusedNode(ANode);
        if (alive) SetSelected(ANode, true);
    }
}

PVirtualNode TQxComponentTreeView::AddComponentToNode(PVirtualNode ANode, TClass AClass) {
    QX_ASSERT_MSG(ANode != nullptr, u"base\\lib\\cmpl\\uQxComponentTreeView");
    QX_ASSERT_MSG(AClass != nullptr, u"base\\lib\\cmpl\\uQxComponentTreeView");
    if (fReadOnly) return nullptr;
    TQxHierarchicalComponent* parent = ComponentOf(ANode);
    // the class answers before anything is made: a refused add creates nothing
    if (!TQxHierarchicalComponent::ClassCanAcceptParent(AClass, parent))
        throw QxError(2603,
                      Format(u"Triedu %s nie je možné zaradiť do triedy %s!",
                             {String(AClass->Name), parent ? parent->ClassName() : String()}),
                      esSerious);
    // the handlers on the way may free the view: the new component is its root's then, or freed here
    const TSurvival alive(this);
    // Expanding must come before the new component joins its parent. The child nodes are built
    // from the parent's items, so expanding afterwards would already make a node for the new
    // component, and the AddChild below would make a second one.
    SetExpanded(ANode, true);
    if (!alive) return nullptr;
    auto* component = dynamic_cast<TQxHierarchicalComponent*>(CreateComponent(AClass, fRootComponent));
    const TSurvival made(component);
    // The handler receives the pointer by reference and may clear it or put another component in
    // its place. This copy tells the cases apart, because the survival mark covers only the
    // component created here.
    TQxHierarchicalComponent* const created = component;
    DoAfterCreateComponent(component);
    if (!alive) {
        if (made && !component->Owner() && !component->Parent()) delete component;
        return nullptr;
    }
    // the handler may free the component it was handed: nothing is added then
    if (!component || (component == created && !made)) return nullptr;
    parent->Add(component);
    PVirtualNode node = AddChild(ANode);
    node->States |= VNState(vsInitialized);
    SetComponent(node, component);
    // The flags are set directly because the child nodes are in place; initialising ANode again
    // would delete them in DoInitNode.
    ANode->States |= VNState(vsHasChildren) | VNState(vsExpanded);
    ClearSelection();
    SetFocusedNode(node);
    if (!alive) return nullptr;
    SetSelected(node, true);
    if (!alive) return nullptr;
    fLastInsertedClass = AClass;
    DoAfterAddComponent(node);
    return alive ? node : nullptr;
}

PVirtualNode TQxComponentTreeView::AddComponentToFocusedNode(TClass AClass) {
    QX_ASSERT_MSG(AClass != nullptr, u"base\\lib\\cmpl\\uQxComponentTreeView");
    if (fReadOnly || !FocusedNode()) return nullptr;
    return AddComponentToNode(FocusedNode(), AClass);
}

void TQxComponentTreeView::DeleteFocusedNode() {
    PVirtualNode node = FocusedNode();
    // A node directly under the internal root is the one Load made for the root component, and it
    // cannot be deleted from here.
    if (fReadOnly || !node || node->Parent == RootNode()) return;
    TQxHierarchicalComponent* component = ComponentOf(node);
    if (!component || !component->CanDelete()) return;
    // The node goes first, while its component still exists. When the component is then destroyed,
    // Notification finds no node for it and leaves the tree alone.
    DeleteNode(node);
    delete component;
}

void TQxComponentTreeView::InternalConnectNode(PVirtualNode ANode, PVirtualNode ADestination, TVTNodeAttachMode AMode) {
    fMovedMethod = AMode;
    TQALVirtualStringTree::InternalConnectNode(ANode, ADestination, AMode);
}

bool TQxComponentTreeView::DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget) {
    bool allowed = false;
    TQxHierarchicalComponent* moved = ComponentOf(ANode);
    TQxHierarchicalComponent* target = ComponentOf(ATarget);
    if (moved && target && moved->CanChangePosition()) {
        // Beside the target the new parent is the target's parent, otherwise it is the target
        // itself. Placing a node before or after the root component gives a null parent, and the
        // move is refused.
        TQxHierarchicalComponent* newParent =
            fMovedMethod == amInsertBefore || fMovedMethod == amInsertAfter ? target->Parent() : target;
        // CanAcceptParent is asked only when the parent changes; reordering under the same parent
        // needs just CanMove.
        allowed = newParent && moved->CanMove(newParent) &&
                  (newParent == moved->Parent() || moved->CanAcceptParent(newParent));
        fMovedNode = ANode;
        fMovedToNode = ATarget;
    }
    fNodeMoved = allowed;
    return allowed;
}

void TQxComponentTreeView::DoNodeMoved(PVirtualNode ANode) {
    if (!fMovedNode || !fMovedToNode || ANode != fMovedNode) return;
    TQxHierarchicalComponent* moved = ComponentOf(ANode);
    TQxHierarchicalComponent* target = ComponentOf(fMovedToNode);
    if (!moved || !target) return;
    // The component is taken out before the target's index is read, so the index fits the
    // shortened list. With items A, B, C, moving A after C leaves B, C; C is at 1, A goes in at 2
    // and the result is B, C, A.
    if (moved->Parent()) moved->Parent()->Remove(moved);
    switch (fMovedMethod) {
    case amInsertBefore: target->Parent()->Insert(target->ItemIndex(), moved); break;
    case amInsertAfter: target->Parent()->Insert(target->ItemIndex() + 1, moved); break;
    case amAddChildFirst: target->Insert(0, moved); break;
    case amAddChildLast: target->Add(moved); break;
    default: break;
    }
}

void TQxComponentTreeView::MoveNode(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
    // the attach mode is known before the move is checked
    fMovedMethod = AMode;
    // Cleared first, so that a move that never gets as far as DoNodeMoving does not report the
    // outcome of an earlier one.
    fNodeMoved = false;
    MoveTo(ANode, ATarget, AMode);
}

bool TQxComponentTreeView::MoveFocusedNode(TQxMoveDirection ADirection) {
    bool result = false;
    PVirtualNode node = FocusedNode();
    TQxHierarchicalComponent* component = ComponentOf(node);
    if (!fReadOnly && node && component && component->CanChangePosition()) {
        switch (ADirection) {
        case mdUp:
            if (PVirtualNode prev = node->PrevSibling) {
                MoveNode(node, prev, amInsertBefore);
                result = fNodeMoved;
            }
            break;
        case mdDown:
            if (PVirtualNode next = node->NextSibling) {
                MoveNode(node, next, amInsertAfter);
                result = fNodeMoved;
            }
            break;
        case mdLeft:
            // Level 0 is the root component's node and level 1 its children. Moving a level 1 node
            // out would place it beside the root, so only deeper nodes may go left.
            if (GetNodeLevel(node) > 1) {
                MoveNode(node, node->Parent, amInsertAfter);
                result = fNodeMoved;
            }
            break;
        case mdRight:
            // Moving right makes the node the last child of the sibling above it; a first child
            // has no such sibling and stays.
            if (PVirtualNode prev = node->PrevSibling) {
                MoveNode(node, prev, amAddChildLast);
                result = fNodeMoved;
            }
            break;
        }
        ClearSelection();
        SetSelected(node, true);
        SetFocusedNode(node);
    }
    // The message covers every refusal alike: a read-only view, no focused node, no neighbour in
    // that direction, or a move that DoNodeMoving turned down.
    if (!result)
        ShowMsg(u"Upozornenie", u"Požadovaný presun nie je možné vykonať.", QRLMessageBox::mdWarning, ParentForm(),
                false, 0);
    return result;
}

bool TQxComponentTreeView::DoDragAllowed(PVirtualNode ANode, Integer) {
    // The root component's node cannot be dragged, since every other node hangs below it.
    return !fReadOnly && ComponentOf(ANode) && ComponentOf(ANode) != fRootComponent;
}

void TQxComponentTreeView::DoDragDrop(TObject* ASource, const std::vector<String>& AFormats, TPoint APoint,
                                      Integer& AEffect, TDropMode AMode) {
    (void)APoint;
    PVirtualNode target = DropTargetNode();
    if (ASource != this || AFormats.empty() || !target) return;
    AEffect = 2;
    // A drop that is not above, on or below a node gives amNoWhere. On the root's node the mode is
    // then replaced: a drop above it becomes its first child, any other drop its last child.
    TVTNodeAttachMode mode = AMode == dmAbove    ? amInsertBefore
                             : AMode == dmOnNode ? amAddChildLast
                             : AMode == dmBelow  ? amInsertAfter
                                                 : amNoWhere;
    // nothing can be placed beside the root
    if (ComponentOf(target) == fRootComponent) mode = mode == amInsertBefore ? amAddChildFirst : amAddChildLast;
    if (std::find(AFormats.begin(), AFormats.end(), String(CF_VIRTUALTREE)) != AFormats.end()) {
        // Set before ProcessDrop because DoNodeMoving takes no mode of its own and reads this
        // field to find the new parent.
        fMovedMethod = mode;
        ProcessDrop(this, target, mode);
    }
}
