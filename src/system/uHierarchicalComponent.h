// Components that form a tree (ordered children, each with its parent; a node owns its subtree) and take
// part in component streams, and a holder that refers to a component without owning it.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/TypInfo.h"

class TQxHierarchicalComponent;
using TQxHierarchicalComponentClassArray = std::vector<TClass>;
// A class's own answer whether its instances may be children of AParent.
using TQxAcceptsParentQuery = bool (*)(TQxHierarchicalComponent* AParent);

class TQxHierarchicalComponent : public TComponent {
    QX_CLASS(TQxHierarchicalComponent, TComponent)
public:
    explicit TQxHierarchicalComponent(TComponent* AOwner = nullptr);
    ~TQxHierarchicalComponent() override;

    // QxError 1754 for a node that already has a parent; EListError for an index outside 0..Count.
    void Insert(Integer Index, TQxHierarchicalComponent* Item);
    void Add(TQxHierarchicalComponent* Item) { Insert(Count(), Item); }
    // Detaches the child without freeing it; QxError 1753 for an invalid index.
    void Delete(Integer Index);
    // QxError 1755 when Item is not a child.
    void Remove(TQxHierarchicalComponent* Item);
    Integer IndexOf(TQxHierarchicalComponent* Item) const;
    // QxError 1753 without children; EListError out of range.
    TQxHierarchicalComponent* GetItem(Integer Index) const;
    Integer Count() const { return fItems ? static_cast<Integer>(fItems->size()) : 0; }
    TQxHierarchicalComponent* Parent() const { return fParent; }
    Integer ItemIndex() const;
    // Clamped to the parent's children; nothing without a parent.
    void SetItemIndex(Integer Value);

    virtual void ParentChanging(TQxHierarchicalComponent* ANewParent);
    virtual void ParentChanged();
    // Frees the children, last first.
    virtual void Clear();
    virtual String GetDisplayName() = 0;
    // Asked of the class, not of the instance: a tree asks it before it makes a component to add, and makes
    // none when refused. A class that restricts its parents declares a static AcceptsParent of its own; its
    // registration (RegisterClass or RegisterHierarchicalClass) records it. A class without a recorded answer
    // answers as its nearest ancestor that has one (this class: any parent).
    bool CanAcceptParent(TQxHierarchicalComponent* AParent) const { return ClassCanAcceptParent(ClassType(), AParent); }
    static bool AcceptsParent(TQxHierarchicalComponent*) { return true; }
    static bool ClassCanAcceptParent(TClass AClass, TQxHierarchicalComponent* AParent);
    static void RegisterAcceptsParent(TClass AClass, TQxAcceptsParentQuery AQuery);
    // RegisterClass<C> calls it: C's AcceptsParent, its own or inherited by name from an ancestor that may not
    // be registered, is recorded unless it is this class's (which leaves an answer recorded for an ancestor).
    template <class C> static void QxClassRegistered() {
        if (&C::AcceptsParent != &TQxHierarchicalComponent::AcceptsParent)
            RegisterAcceptsParent(&C::StaticClassInfo(), &C::AcceptsParent);
    }
    virtual Integer GetImageIndex();
    virtual void AppendChildComponents(TQxHierarchicalComponentClassArray& AClassArray);
    virtual bool CanChangePosition();
    virtual bool CanMove(TQxHierarchicalComponent* ANewParent);
    virtual bool CanDelete();
    virtual Integer GetStateIndex();

    // Copies the subtree of another node (children made by their classes' virtual constructors).
    void Assign(TPersistent* ASource) override;

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, Integer order) override;
    void SetParentComponent(TComponent* value) override;
    TComponent* GetParentComponent() const override { return fParent; }
    bool HasParent() const override { return fParent != nullptr; }

protected:
    // Detaches the node from its parent. A descendant whose ParentChanging must hear its own end calls
    // it first in its destructor: from this class's destructor only this class's ParentChanging is reached.
    void LeaveParent();

private:
    // True when this node is ANode or lies in its subtree.
    bool IsWithin(const TQxHierarchicalComponent* ANode) const;
    std::unique_ptr<std::vector<TQxHierarchicalComponent*>> fItems;
    TQxHierarchicalComponent* fParent = nullptr;
};

// Makes a hierarchical class known by name together with its class-level answer of CanAcceptParent (as
// RegisterClass does).
template <class C> void RegisterHierarchicalClass() { RegisterClass<C>(); }

using TQxFreeNotifyEvent = TMethodEvent<TObject*, TComponent*>;

// Refers to a component without owning it: learns when it goes, and keeps its name and class (for an
// unnamed control those of the nearest named control around it).
class TQxComponentHolder : public TComponent {
    QX_CLASS(TQxComponentHolder, TComponent)
public:
    explicit TQxComponentHolder(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TQxComponentHolder() override;

    TComponent* Component() const { return fComponent; }
    void SetComponent(TComponent* Value);
    const String& ComponentName() const { return fComponentName; }
    TClass ComponentClass() const { return fComponentClass; }
    TQxFreeNotifyEvent OnFreeNotify;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TComponent* fComponent = nullptr;
    String fComponentName;
    TClass fComponentClass = nullptr;
};
