// A tree view of hierarchical components: each node carries one component, the component tree is the model
// and the nodes follow it. Components are added, deleted and moved by commands or by dragging nodes inside
// the tree, within the rules the components themselves give.
#pragma once

#include "composite/uQALVirtualStringTree.h"
#include "system/uHierarchicalComponent.h"

enum TQxMoveDirection : uint8_t { mdUp, mdDown, mdLeft, mdRight };

using TQxAfterAddComponentEvent = TMethodEvent<TCustomVirtualStringTree*, PVirtualNode&>;
using TQxAfterCreateComponentEvent = TMethodEvent<TCustomVirtualStringTree*, TQxHierarchicalComponent*&>;
using TQxComponentTreeViewNodeTestEvent = TMethodEvent<TCustomVirtualStringTree*, TQxHierarchicalComponent*, bool&>;

class TQxComponentTreeView : public TQALVirtualStringTree {
    QX_CLASS(TQxComponentTreeView, TQALVirtualStringTree)
    QX_PUBLISHED
public:
    explicit TQxComponentTreeView(TComponent* AOwner = nullptr);

    void Load(TQxHierarchicalComponent* ARootComponent);
    PVirtualNode AddComponentToNode(PVirtualNode ANode, TClass AClass);
    PVirtualNode AddComponentToFocusedNode(TClass AClass);
    void DeleteFocusedNode();
    bool MoveFocusedNode(TQxMoveDirection ADirection);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue) { fReadOnly = AValue; }
    TQxHierarchicalComponent* RootComponent() const { return fRootComponent; }
    TClass LastInsertedClass() const { return fLastInsertedClass; }
    bool NodeMoved() const { return fNodeMoved; }
    TQxHierarchicalComponent* ComponentOf(PVirtualNode ANode);
    // The node that carries a component (searched among the nodes made so far).
    PVirtualNode NodeOf(TQxHierarchicalComponent* AComponent);

    TQxAfterAddComponentEvent AfterAddComponent;
    TQxAfterCreateComponentEvent AfterCreateComponent;
    TQxComponentTreeViewNodeTestEvent OnNodeHasChildren;
    TQxComponentTreeViewNodeTestEvent OnNodeIsHidden;

protected:
    virtual void DoAfterAddComponent(PVirtualNode& ANode);
    virtual void DoAfterCreateComponent(TQxHierarchicalComponent*& AComponent);
    void DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates) override;
    void DoInitChildren(PVirtualNode ANode, Cardinal& AChildCount) override;
    Integer DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, Integer AColumn, bool& AGhosted,
                            Integer& AIndex) override;
    void DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText) override;
    bool DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget) override;
    void DoNodeMoved(PVirtualNode ANode) override;
    void InternalConnectNode(PVirtualNode ANode, PVirtualNode ADestination, TVTNodeAttachMode AMode) override;
    bool DoDragAllowed(PVirtualNode ANode, Integer AColumn) override;
    void DoDragDrop(TObject* ASource, const std::vector<String>& AFormats, TPoint APoint, Integer& AEffect,
                    TDropMode AMode) override;
    // A component freed from outside takes its node (and the nodes below) along.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void SetComponent(PVirtualNode ANode, TQxHierarchicalComponent* AComponent);
    bool IsHidden(TQxHierarchicalComponent* AComponent);
    Integer VisibleChildCount(TQxHierarchicalComponent* AComponent);
    void MoveNode(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode);

    TQxHierarchicalComponent* fRootComponent = nullptr;
    TClass fLastInsertedClass = nullptr;
    PVirtualNode fMovedNode = nullptr;
    PVirtualNode fMovedToNode = nullptr;
    TVTNodeAttachMode fMovedMethod = amNoWhere;
    bool fReadOnly = false;
    bool fNodeMoved = false;
};
