#include "composite/uQxContainers.h"

#include <functional>

#include "composite/uQxMainMenu.h"
#include "controls/uHelperTWinControl.h"
#include "platform/rtl/Survival.h"

// Forgets a pinned part that is destroyed while pinned, so that the pin never reaches into freed memory.
class TQxPinWatch : public TComponent {
    QX_CLASS(TQxPinWatch, TComponent)
public:
    explicit TQxPinWatch(std::function<void(TComponent*)> AGone) : TComponent(nullptr), fGone(std::move(AGone)) {}
    void Watch(TComponent* AOld, TComponent* ANew) {
        if (AOld) AOld->RemoveFreeNotification(this);
        if (ANew) ANew->FreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        TComponent::Notification(AComponent, AOperation);
        if (AOperation == opRemove) fGone(AComponent);
    }

private:
    std::function<void(TComponent*)> fGone;
};

// A pin freed while listed leaves its list, which would otherwise reach it freed.
TQxCustomContainerPin::~TQxCustomContainerPin() {
    if (fHolder) fHolder->Release(this);
}

void TQxCustomContainerPin::ResetOnDestroy() {
    if (fResetDone) return;
    fResetDone = true;
    Reset();
}

void TQxCustomContainerPin::SetActive(bool Value) {
    if (Value == fActive) return;
    fActive = Value;
    ActiveChanged(Value);
}

void TQxCustomContainerPin::Reset() { SetActive(false); }

bool TQxCustomContainerPin::ContainsObject(TObject*) { return false; }

bool TQxCustomContainerPin::ContainsControl(TControl*) { return false; }

TQxContainerPinList::TQxContainerPinList(bool AAutoDelete) : fAutoDelete(AAutoDelete) {}

TQxContainerPinList::~TQxContainerPinList() {
    TQxContainerPinList::Reset(); // the list's own reset: a destructor reaches no override
    // Pins still listed belong to the owner (without AutoDelete); the list only forgets them.
    for (TQxCustomContainerPin* pin : fPins) pin->fHolder = nullptr;
    fPins.clear();
    fDestroying = true;
    ResetOnDestroy();
}

// A pin listed twice would be freed twice by an auto-deleting list; a list that holds itself, directly or through
// the lists it holds, would pass every call round without end and free itself.
bool TQxContainerPinList::Holds(const TQxCustomContainerPin* APin) const {
    if (APin == this) return true;
    for (TQxCustomContainerPin* pin : fPins) {
        if (pin == APin) return true;
        if (auto* list = dynamic_cast<TQxContainerPinList*>(pin); list && list->Holds(APin)) return true;
    }
    return false;
}

Integer TQxContainerPinList::Add(TQxCustomContainerPin* APin) {
    if (!APin) throw EListError(u"A pin list holds no nil pin");
    const auto* list = dynamic_cast<const TQxContainerPinList*>(APin);
    if (APin == this || (list && list->Holds(this))) throw EListError(u"A pin list cannot hold itself");
    // every listed pin knows its list, nested ones too
    if (APin->fHolder) throw EListError(u"The pin is in a list already");
    fPins.push_back(APin);
    APin->fHolder = this;
    return GetCount() - 1;
}

void TQxContainerPinList::Release(TQxCustomContainerPin* APin) {
    if (std::erase(fPins, APin) && APin) APin->fHolder = nullptr;
}

void TQxContainerPinList::Delete(Integer AIndex) {
    TQxCustomContainerPin* pin = GetPin(AIndex);
    fPins.erase(fPins.begin() + AIndex);
    pin->fHolder = nullptr;
    delete pin;
}

void TQxContainerPinList::DeleteAll() {
    while (!fPins.empty()) Delete(GetCount() - 1);
}

TQxCustomContainerPin* TQxContainerPinList::GetPin(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= GetCount()) throw EListError(u"List index out of bounds (" + IntToStr(AIndex) + u")");
    return fPins[static_cast<size_t>(AIndex)];
}

void TQxContainerPinList::Reset() {
    // a part moved back may run its handlers, which may free the list's owner and the list with it
    const TSurvival self(this);
    TQxCustomContainerPin::Reset();
    if (!self || fDestroying) return;
    if (fAutoDelete) {
        DeleteAll();
        return;
    }
    for (size_t i = 0; i < fPins.size(); ++i) {
        fPins[i]->Reset();
        if (!self) return;
    }
}

void TQxContainerPinList::ActiveChanged(bool AActive) {
    // as in Reset: a moved part's handlers may free the list
    const TSurvival self(this);
    for (size_t i = 0; i < fPins.size(); ++i) {
        fPins[i]->SetActive(AActive);
        if (!self) return;
    }
}

bool TQxContainerPinList::ContainsObject(TObject* AObject) {
    for (TQxCustomContainerPin* pin : fPins)
        if (pin->ContainsObject(AObject)) return true;
    return false;
}

bool TQxContainerPinList::ContainsControl(TControl* AControl) {
    for (TQxCustomContainerPin* pin : fPins)
        if (pin->ContainsControl(AControl)) return true;
    return false;
}

TQxCustomMenuContainerPin::TQxCustomMenuContainerPin(TMenu* AHostMenu)
    : fHostMenu(AHostMenu), fWatch(std::make_unique<TQxPinWatch>([this](TComponent* AGone) {
          if (AGone == fMenu) {
              // The site's menu went while merged: the merger already stopped reaching into it.
              SetActive(false);
              fMenu = nullptr;
          }
      })) {}

TQxCustomMenuContainerPin::~TQxCustomMenuContainerPin() {
    if (fMenu) fWatch->Watch(fMenu, nullptr);
}

void TQxCustomMenuContainerPin::SetMenu(TMenu* Value) {
    if (Value == fMenu) return;
    SetActive(false);
    fWatch->Watch(fMenu, Value);
    fMenu = Value;
}

void TQxCustomMenuContainerPin::Reset() {
    const TSurvival self(this);
    TQxCustomContainerPin::Reset();
    if (self) SetMenu(nullptr);
}

namespace {
bool MenuContains(TMenuItem* AItem, TObject* AObject) {
    if (AItem == AObject) return true;
    for (Integer i = 0; i < AItem->Count(); ++i)
        if (MenuContains(AItem->Items(i), AObject)) return true;
    return false;
}
} // namespace

bool TQxCustomMenuContainerPin::ContainsObject(TObject* AObject) {
    return fMenu && AObject && MenuContains(fMenu->Items(), AObject);
}

TQxMenuContainerPin::TQxMenuContainerPin(TQxMainMenu* AHostMenu) : TQxCustomMenuContainerPin(AHostMenu) {}

TQxMenuContainerPin::~TQxMenuContainerPin() { ResetOnDestroy(); }

void TQxMenuContainerPin::ActiveChanged(bool AActive) {
    if (!fMenu) return;
    auto* host = static_cast<TQxMainMenu*>(fHostMenu);
    if (AActive)
        host->Merge(fMenu);
    else
        host->UnMerge(fMenu);  // its own merge, also when another site merged after it
}

TQxControlContainerPin::TQxControlContainerPin(TWinControl* AHostControl)
    : fHostControl(AHostControl), fWatch(std::make_unique<TQxPinWatch>([this](TComponent* AGone) {
          if (AGone == fControl) {
              fControl = nullptr;
              SetActive(false);
          }
          if (AGone == fParent) fParent = nullptr;
      })) {}

TQxControlContainerPin::~TQxControlContainerPin() {
    ResetOnDestroy();
    fWatch->Watch(fParent, nullptr);
}

void TQxControlContainerPin::SetControl(TControl* Value) {
    if (Value == fControl) return;
    SetActive(false);
    fWatch->Watch(fParent, nullptr);
    fParent = nullptr;
    fWatch->Watch(fControl, Value);
    fControl = Value;
    if (fControl) {
        fParent = fControl->ParentWin();
        fWatch->Watch(nullptr, fParent);
    }
}

void TQxControlContainerPin::Reset() {
    const TSurvival self(this);
    TQxCustomContainerPin::Reset();
    if (self) SetControl(nullptr);
}

namespace {
// Children first, the control itself last: each hears the notice, windowed ones lose their handle.
void ReleaseHandles(TControl* AControl) {
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        for (Integer i = 0; i < win->ControlCount(); ++i) ReleaseHandles(win->Controls(i));
        win->Perform(CM_QXRELEASEHANDLE, 0, 0);
        TWinControlHelper::DestroyHandleForRecreate(win);
    } else {
        AControl->Perform(CM_QXRELEASEHANDLE, 0, 0);
    }
}

bool ControlContains(TControl* AControl, TObject* AObject) {
    if (AControl == AObject) return true;
    if (auto* win = dynamic_cast<TWinControl*>(AControl))
        for (Integer i = 0; i < win->ControlCount(); ++i)
            if (ControlContains(win->Controls(i), AObject)) return true;
    return false;
}
} // namespace

void TQxControlContainerPin::ActiveChanged(bool AActive) {
    if (!fControl) return;
    if (AActive) {
        fControl->SetParent(fHostControl);
    } else if (TWinControl* parent = fParent) {
        // the part's handlers may free the pin (with its container) as the part goes back
        const TSurvival parentAlive(parent);
        fControl->SetParent(parent);
        if (parentAlive) ReleaseHandles(parent);
    } else {
        fControl->SetParent(nullptr);
    }
}

bool TQxControlContainerPin::ContainsObject(TObject* AObject) {
    return fControl && AObject && ControlContains(fControl, AObject);
}

bool TQxControlContainerPin::ContainsControl(TControl* AControl) { return ContainsObject(AControl); }
