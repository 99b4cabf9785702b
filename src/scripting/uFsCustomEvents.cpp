/*
 * Keeps the chain of script handlers on one event property of one host object and repairs it when
 * a script's handler goes. List order is chain order: each event's next pointer leads to the
 * following line, and the first event has its method in the property and holds the original
 * handler. When an observed component is destroyed, its notifier tells the observer, which only
 * puts itself on the delete list.
 */
#include "scripting/uFsCustomEvents.h"

TQxFsObserver::TQxFsObserver(TObject* AInstance, const String& AEventName, TObject* AEventHelper,
                             TStrings* ADeleteList)
    : TStringList(false), fInstance(AInstance), fEventName(AEventName), fEventHelper(AEventHelper),
      fDeleteList(ADeleteList) {
    SetCaseSensitive(false);
}

TQxFsObserver::~TQxFsObserver() {
    for (Integer i = 0; i < Count(); ++i) {
        delete Event(i);
        SetObjects(i, nullptr);
    }
    // The notifier belongs to the component and may outlive this observer; with its back pointer
    // cleared, its destructor calls nobody.
    if (fDestroyNotifier) fDestroyNotifier->fObServer = nullptr;
    fDestroyNotifier = nullptr;
}

TfsCustomEvent* TQxFsObserver::CustomEvent(const String& AScriptID) const {
    const Integer i = IndexOf(AScriptID);
    return i < 0 ? nullptr : Event(i);
}

TfsCustomEvent* TQxFsObserver::LastEvent() const { return Count() == 0 ? nullptr : Event(Count() - 1); }

void TQxFsObserver::SetEventProperty(const TMethod& AMethod) {
    SetMethodProp(fInstance, FindPropInfo(fInstance, fEventName), AMethod);
}

void TQxFsObserver::DeleteCustomEvent(const String& AScriptID) {
    const Integer i = IndexOf(AScriptID);
    if (i < 0) return;
    TfsCustomEvent* removed = Event(i);
    if (i > 0) {
        // Of events 0, 1 and 2, removing 1 links 0 to 2; removing the last ends the chain with
        // null.
        Event(i - 1)->SetNext(i + 1 < Count() ? Event(i + 1) : nullptr);
    } else if (Count() == 1) {
        SetEventProperty(removed->Original());
    } else {
        TfsCustomEvent* second = Event(1);
        // the property first, so that a failing write leaves the chain as it was
        SetEventProperty(second->GetMethod());
        second->SetOriginal(removed->Original());
    }
    SetObjects(i, nullptr);
    Delete(i);
    delete removed;
}

void TQxFsObserver::InstanceDestroyed() {
    // The notifier is being destroyed, so the observer's destructor must not write to it later.
    fDestroyNotifier = nullptr;
    if (fDeleteList) fDeleteList->AddObject(String(), this);
}

TQxFsObServerDestroyNotify* TQxFsObserver::AttachDestroyNotifier(const String& AName) {
    TComponent* owner = dynamic_cast<TComponent*>(fInstance);
    if (!owner) return nullptr;
    if (fDestroyNotifier) return fDestroyNotifier;
    auto* notifier = new TQxFsObServerDestroyNotify(owner, this);
    if (!owner->FindComponent(AName)) {
        try {
            notifier->SetName(AName);
        } catch (const Exception&) {
            // a name that is no identifier: the notifier works without one
        }
    }
    fDestroyNotifier = notifier;
    return notifier;
}

TQxFsObServerDestroyNotify::~TQxFsObServerDestroyNotify() {
    if (TQxFsObserver* observer = fObServer) {
        fObServer = nullptr;
        observer->InstanceDestroyed();
    }
}
