#include "scripting/uFsEvents.h"

#include <mutex>
#include <unordered_set>

#include "platform/rtl/StrUtils.h"
#include "scripting/uFsHelpers.h"

namespace {
// Every custom event alive, so that a procedure being freed finds the events that would still run it.
std::mutex gLiveEventsLock;
std::unordered_set<TfsCustomEvent*>& LiveEvents() {
    static auto* live = new std::unordered_set<TfsCustomEvent*>; // outlives the static destructors
    return *live;
}
} // namespace

TfsCustomEvent::TfsCustomEvent(TObject* AObject, TfsProcVariable* AHandler) : FHandler(AHandler), FInstance(AObject) {
    std::lock_guard<std::mutex> lock(gLiveEventsLock);
    LiveEvents().insert(this);
}

TfsCustomEvent::~TfsCustomEvent() {
    std::lock_guard<std::mutex> lock(gLiveEventsLock);
    LiveEvents().erase(this);
    // An event hooked over this one by another event member (another script's registration of the class)
    // took this one's method as the handler before it: it leads to the handler before this one instead.
    for (TfsCustomEvent* e : LiveEvents())
        if (e->fOriginal.Data == this) e->fOriginal = fOriginal;
}

void TfsCustomEvent::HandlerGone(const TfsProcVariable* AHandler) {
    std::vector<TfsCustomEvent*> bound;
    {
        std::lock_guard<std::mutex> lock(gLiveEventsLock);
        for (TfsCustomEvent* e : LiveEvents())
            if (e->FHandler == AHandler) bound.push_back(e);
    }
    for (TfsCustomEvent* e : bound) {
        {
            // releasing one may have freed another through the host's setter
            std::lock_guard<std::mutex> lock(gLiveEventsLock);
            if (!LiveEvents().contains(e)) continue;
        }
        if (e->fObserver)
            e->fObserver->ReleaseEvent(e);
        else
            e->FHandler = nullptr;
    }
}

TQxFsObserver::~TQxFsObserver() {
    // left alone, the event property would call a freed custom event the next time the object fires it
    if (!fEvents.empty() && fInstance && TObject::QxFromHandle(fInstanceHandle) == fInstance) {
        TfsCustomEvent* first = fEvents.front().second;
        try {
            PPropInfo prop = GetPropInfo(fInstance, fEventName);
            if (prop && GetMethodProp(fInstance, prop).Data == first) SetMethodProp(fInstance, prop, first->Original());
        } catch (...) {
            // the host's setter refused: the observer goes all the same
        }
    }
    std::vector<std::pair<String, TfsCustomEvent*>> events;
    events.swap(fEvents);
    for (auto& e : events) delete e.second;
    if (fDestroyNotifier) {
        // still owned by a live object: it would stay there for nothing and keep its name taken
        TQxFsObServerDestroyNotify* notifier = fDestroyNotifier;
        fDestroyNotifier = nullptr;
        notifier->fObServer = nullptr;
        delete notifier;
    }
}

void TQxFsObserver::AddCustomEvent(const String& AScriptID, TfsCustomEvent* AEvent) {
    fEvents.emplace_back(AScriptID, AEvent);
    AEvent->fObserver = this;
}

TfsCustomEvent* TQxFsObserver::CustomEvent(const String& AScriptID) const {
    for (const auto& e : fEvents)
        if (AnsiSameText(e.first, AScriptID)) return e.second;
    return nullptr;
}

bool TQxFsObserver::InstanceAlive() const {
    return fInstance && TObject::QxFromHandle(fInstanceHandle) == fInstance;
}

void TQxFsObserver::SetEventMethod(const TMethod& AMethod) {
    if (!InstanceAlive()) return;
    PPropInfo prop = GetPropInfo(fInstance, fEventName);
    if (prop) SetMethodProp(fInstance, prop, AMethod);
}

void TQxFsObserver::RemoveAt(size_t Index, bool AReleased) {
    TfsCustomEvent* removed = fEvents[Index].second;
    TfsCustomEvent* next = Index + 1 < fEvents.size() ? fEvents[Index + 1].second : nullptr;
    if (Index > 0) {
        fEvents[Index - 1].second->SetNext(next);
    } else {
        if (next) next->SetOriginal(removed->Original());
        const TMethod method = next ? next->GetMethod() : removed->Original();
        if (!AReleased) {
            SetEventMethod(method);
        } else {
            try {
                // the host may have put another handler there meanwhile: that one stays
                PPropInfo prop = InstanceAlive() ? GetPropInfo(fInstance, fEventName) : nullptr;
                if (prop && GetMethodProp(fInstance, prop).Data == removed) SetMethodProp(fInstance, prop, method);
            } catch (...) {
                // the host's setter refused: the event goes all the same, its procedure is going
            }
        }
    }
    fEvents.erase(fEvents.begin() + static_cast<std::ptrdiff_t>(Index));
    delete removed;
}

void TQxFsObserver::DeleteCustomEvent(const String& AScriptID) {
    for (size_t i = 0; i < fEvents.size(); ++i)
        if (AnsiSameText(fEvents[i].first, AScriptID)) return RemoveAt(i, false);
}

void TQxFsObserver::ReleaseEvent(TfsCustomEvent* AEvent) {
    for (size_t i = 0; i < fEvents.size(); ++i)
        if (fEvents[i].second == AEvent) return RemoveAt(i, true);
}

void TQxFsObserver::InstanceDestroyed() {
    fDestroyNotifier = nullptr;
    fInstance = nullptr; // never touched again
    if (fEventHelper) fEventHelper->ScheduleDelete(this);
}

TQxFsObServerDestroyNotify::~TQxFsObServerDestroyNotify() {
    if (fObServer) {
        TQxFsObserver* o = fObServer;
        fObServer = nullptr;
        o->InstanceDestroyed();
    }
}
