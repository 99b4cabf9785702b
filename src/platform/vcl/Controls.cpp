#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TControl::QxPublishedInfo() {
    return QxPublish<TControl>([](TPublisher<TControl>& p) {
        p.Property(u"Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    });
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    BeginDestroy();
    while (!fControls.empty()) delete fControls.back(); // each child leaves the list as it goes
    SetParent(nullptr);
}

TControl* TControl::Controls(Integer index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fControls[static_cast<size_t>(index)];
}

void TControl::SetParent(TControl* value) {
    if (value == fParent) return;
    for (TControl* p = value; p; p = p->fParent)
        if (p == this) throw EInvalidOperation(u"Control cannot have itself as parent");
    if (fParent) {
        auto& list = fParent->fControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    fParent = value;
    if (fParent) fParent->fControls.push_back(this);
}

void TControl::SetEnabled(bool value) { fEnabled = value; }

void TControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TControl* c : fControls)
        if (c->Owner() == root) proc(c);
}

void TControl::SetParentComponent(TComponent* value) {
    if (value && value->Is<TControl>()) SetParent(static_cast<TControl*>(value));
}

void TControl::SetChildOrder(TComponent* child, Integer order) {
    auto it = std::find(fControls.begin(), fControls.end(), child);
    if (it == fControls.end()) return;
    TControl* c = *it;
    fControls.erase(it);
    order = std::clamp<Integer>(order, 0, ControlCount());
    fControls.insert(fControls.begin() + order, c);
}
