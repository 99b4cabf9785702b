#include "system/uHierarchicalComponent.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"
#include "system/uError.h"

namespace {
[[noreturn]] void BadIndex() { throw QxError(1753, u"Chybný index pre určenie položky", esSerious); }
[[noreturn]] void ListIndexError(Integer index) {
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}
} // namespace

TQxHierarchicalComponent::TQxHierarchicalComponent(TComponent* AOwner) : TComponent(AOwner) {}

TQxHierarchicalComponent::~TQxHierarchicalComponent() {
    BeginDestroy();
    if (fParent) fParent->Remove(this);
    TQxHierarchicalComponent::Clear();
    fItems.reset();
}

bool TQxHierarchicalComponent::IsWithin(const TQxHierarchicalComponent* ANode) const {
    for (const TQxHierarchicalComponent* n = this; n; n = n->fParent)
        if (n == ANode) return true;
    return false;
}

void TQxHierarchicalComponent::LeaveParent() {
    if (fParent) fParent->Remove(this);
}

void TQxHierarchicalComponent::Insert(Integer Index, TQxHierarchicalComponent* Item) {
    QX_ASSERT(Item != nullptr);
    if (Item->fParent) throw QxError(1754, u"Položku nie je možné opakovane vložiť", esSerious);
    // a node under itself or under its own subtree would close a ring that no destruction ends
    QX_ASSERT(!IsWithin(Item));
    if (!fItems) fItems = std::make_unique<std::vector<TQxHierarchicalComponent*>>();
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    // told before anything changes, so that a refusal leaves the tree as it was
    Item->ParentChanging(this);
    fItems->insert(fItems->begin() + Index, Item);
    Item->fParent = this;
    Item->ParentChanged();
}

void TQxHierarchicalComponent::Delete(Integer Index) {
    if (Index < 0 || !fItems || Index >= Count()) BadIndex();
    TQxHierarchicalComponent* item = (*fItems)[static_cast<size_t>(Index)];
    item->ParentChanging(nullptr);
    fItems->erase(fItems->begin() + Index);
    item->fParent = nullptr;
    item->ParentChanged();
}

void TQxHierarchicalComponent::Remove(TQxHierarchicalComponent* Item) {
    const Integer i = IndexOf(Item);
    if (i == -1) throw QxError(1755, u"Položka nebola nájdená", esSerious);
    Delete(i);
}

Integer TQxHierarchicalComponent::IndexOf(TQxHierarchicalComponent* Item) const {
    if (!fItems) return -1;
    auto it = std::find(fItems->begin(), fItems->end(), Item);
    return it == fItems->end() ? -1 : static_cast<Integer>(it - fItems->begin());
}

TQxHierarchicalComponent* TQxHierarchicalComponent::GetItem(Integer Index) const {
    if (!fItems) BadIndex();
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return (*fItems)[static_cast<size_t>(Index)];
}

Integer TQxHierarchicalComponent::ItemIndex() const { return fParent ? fParent->IndexOf(const_cast<TQxHierarchicalComponent*>(this)) : -1; }

void TQxHierarchicalComponent::SetItemIndex(Integer Value) {
    if (!fParent) return;
    TQxHierarchicalComponent* parent = fParent;
    Value = std::clamp<Integer>(Value, 0, parent->Count() - 1);
    const Integer old = ItemIndex();
    if (Value == old) return;
    // moved within the list: the parent stays, so nothing is told and nothing can refuse half-way (taken out
    // and put back, a node refusing the parent it has would be left detached)
    auto& items = *parent->fItems;
    if (Value < old)
        std::rotate(items.begin() + Value, items.begin() + old, items.begin() + old + 1);
    else
        std::rotate(items.begin() + old, items.begin() + old + 1, items.begin() + Value + 1);
}

void TQxHierarchicalComponent::ParentChanging(TQxHierarchicalComponent*) {}

void TQxHierarchicalComponent::ParentChanged() {}

void TQxHierarchicalComponent::Clear() {
    // Each child is detached before it goes, while its own ParentChanging can still be reached (its
    // destructor would reach only this class's).
    while (Count() > 0) {
        std::unique_ptr<TQxHierarchicalComponent> child(fItems->back());
        Delete(Count() - 1);
    }
}

namespace {
struct TAcceptsParentRegistry {
    std::mutex Lock;
    std::unordered_map<TClass, TQxAcceptsParentQuery> Queries;
};
TAcceptsParentRegistry& AcceptsParentRegistry() {
    static TAcceptsParentRegistry registry;
    return registry;
}
} // namespace

void TQxHierarchicalComponent::RegisterAcceptsParent(TClass AClass, TQxAcceptsParentQuery AQuery) {
    TAcceptsParentRegistry& r = AcceptsParentRegistry();
    const std::lock_guard<std::mutex> guard(r.Lock);
    if (AQuery) r.Queries[AClass] = AQuery;
    else r.Queries.erase(AClass);
}

bool TQxHierarchicalComponent::ClassCanAcceptParent(TClass AClass, TQxHierarchicalComponent* AParent) {
    TQxAcceptsParentQuery query = &TQxHierarchicalComponent::AcceptsParent;
    {
        TAcceptsParentRegistry& r = AcceptsParentRegistry();
        const std::lock_guard<std::mutex> guard(r.Lock);
        for (TClass c = AClass; c; c = c->Parent)
            if (auto it = r.Queries.find(c); it != r.Queries.end()) {
                query = it->second;
                break;
            }
    }
    // the answer may itself ask other classes: it runs outside the lock
    return query(AParent);
}

Integer TQxHierarchicalComponent::GetImageIndex() { return -1; }

void TQxHierarchicalComponent::AppendChildComponents(TQxHierarchicalComponentClassArray& AClassArray) {
    AClassArray.clear();
}

bool TQxHierarchicalComponent::CanChangePosition() { return true; }

bool TQxHierarchicalComponent::CanMove(TQxHierarchicalComponent*) { return true; }

bool TQxHierarchicalComponent::CanDelete() { return true; }

Integer TQxHierarchicalComponent::GetStateIndex() { return -1; }

void TQxHierarchicalComponent::Assign(TPersistent* ASource) {
    if (!ASource || !ASource->Is<TQxHierarchicalComponent>()) {
        TComponent::Assign(ASource);
        return;
    }
    auto* source = static_cast<TQxHierarchicalComponent*>(ASource);
    if (source == this) return;
    // Clear would free a source inside this subtree while it is copied (and while a descendant's Assign
    // still reads it afterwards); a source around this node would take in each copy made and never end
    QX_ASSERT(!source->IsWithin(this) && !IsWithin(source));
    Clear();
    for (Integer i = 0; i < source->Count(); ++i) {
        TQxHierarchicalComponent* from = source->GetItem(i);
        std::unique_ptr<TComponent> made(CreateComponent(from->ClassType(), nullptr));
        QX_ASSERT(made->Is<TQxHierarchicalComponent>());
        auto* item = static_cast<TQxHierarchicalComponent*>(made.get());
        Add(item);
        made.release(); // the tree owns it now
        item->Assign(from);
    }
}

void TQxHierarchicalComponent::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (Integer i = 0; i < Count(); ++i) proc((*fItems)[static_cast<size_t>(i)]);
}

void TQxHierarchicalComponent::SetChildOrder(TComponent* child, Integer order) {
    if (child && child->Is<TQxHierarchicalComponent>()) static_cast<TQxHierarchicalComponent*>(child)->SetItemIndex(order);
}

void TQxHierarchicalComponent::SetParentComponent(TComponent* value) {
    // refused before this node leaves its parent: a ring would be left detached and never freed
    if (value && value->Is<TQxHierarchicalComponent>())
        QX_ASSERT(!static_cast<TQxHierarchicalComponent*>(value)->IsWithin(this));
    TQxHierarchicalComponent* const oldParent = fParent;
    const Integer oldIndex = ItemIndex();
    if (fParent) fParent->Remove(this);
    if (!value || !value->Is<TQxHierarchicalComponent>()) return;
    try {
        static_cast<TQxHierarchicalComponent*>(value)->Add(this);
    } catch (...) {
        // refused by the new parent's side: back in its place rather than detached and lost
        if (oldParent && !fParent) oldParent->Insert(oldIndex, this);
        throw;
    }
}

// ---- TQxComponentHolder

TQxComponentHolder::~TQxComponentHolder() {
    BeginDestroy();
    SetComponent(nullptr);
}

void TQxComponentHolder::SetComponent(TComponent* Value) {
    if (Value == fComponent) return;
    if (fComponent) RemoveFreeNotification(fComponent);
    fComponentName.clear();
    fComponent = Value;
    fComponentClass = nullptr;
    if (!Value) return;
    Value->FreeNotification(this);
    fComponentName = Value->Name();
    fComponentClass = Value->ClassType();
    if (Value->Is<TControl>()) {
        for (TControl* c = static_cast<TControl*>(Value); fComponentName.empty() && c->Parent();) {
            c = c->Parent();
            fComponentName = c->Name();
            fComponentClass = c->ClassType();
        }
    }
}

void TQxComponentHolder::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent && AComponent == fComponent) {
        const TSurvival alive(this);
        OnFreeNotify(this, AComponent);
        if (!alive) return; // the handler freed this holder
        // a handler that handed the holder another component keeps it
        if (fComponent == AComponent) fComponent = nullptr;
    }
    TComponent::Notification(AComponent, Operation);
}
