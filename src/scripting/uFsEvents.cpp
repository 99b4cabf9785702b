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

// Custom events that a refusing setter left installed on a live object after their observer let them go: they
// run no procedure and lead nowhere, and are freed once the object no longer calls them.
struct TDetachedEvent {
    TfsCustomEvent* Event;
    TObject* Instance;
    Int64 InstanceHandle;
    String EventName;
};
std::vector<TDetachedEvent>& DetachedEvents() {
    static auto* detached = new std::vector<TDetachedEvent>; // outlives the static destructors
    return *detached;
}

bool StillCalls(const TDetachedEvent& D) {
    if (TObject::QxFromHandle(D.InstanceHandle) != D.Instance) return false;
    try {
        PPropInfo prop = GetPropInfo(D.Instance, D.EventName);
        return prop && GetMethodProp(D.Instance, prop).Data == D.Event;
    } catch (...) {
        return true; // cannot tell: kept
    }
}

void FreeDetachedNoLongerCalled() {
    std::vector<TDetachedEvent> all;
    {
        std::lock_guard<std::mutex> lock(gLiveEventsLock);
        if (DetachedEvents().empty()) return;
        all.swap(DetachedEvents());
    }
    std::vector<TDetachedEvent> kept;
    for (TDetachedEvent& d : all)
        if (StillCalls(d))
            kept.push_back(std::move(d));
        else
            delete d.Event;
    std::lock_guard<std::mutex> lock(gLiveEventsLock);
    for (TDetachedEvent& d : kept) DetachedEvents().push_back(std::move(d));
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
    for (TfsCustomEvent* e : LiveEvents()) {
        if (e->fOriginal.Data == this) e->fOriginal = fOriginal;
        // an event left without procedure on its object leads to the one after this one instead
        if (e->fNext == this) e->fNext = fNext;
    }
}

void TfsCustomEvent::SetNext(TfsCustomEvent* Value) {
    for (const TfsCustomEvent* e = Value; e; e = e->fNext)
        if (e == this) throw Exception(u"A custom event cannot lead back to itself");
    fNext = Value;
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
    if (!fEvents.empty() && InstanceAlive()) {
        TfsCustomEvent* first = fEvents.front().second;
        try {
            PPropInfo prop = GetPropInfo(fInstance, fEventName);
            if (prop && GetMethodProp(fInstance, prop).Data == first) SetMethodProp(fInstance, prop, first->Original());
        } catch (...) {
            // the host's setter refused: the object still calls the first event, which stays without procedure
            Detach(0, false); // the events after it go with the observer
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
    FreeDetachedNoLongerCalled();
}

void TQxFsObserver::AddCustomEvent(const String& AScriptID, TfsCustomEvent* AEvent) {
    fEvents.emplace_back(AScriptID, AEvent);
    AEvent->fObserver = this;
    // one installed over an event left without procedure: that one goes, and hands on its earlier handler
    FreeDetachedNoLongerCalled();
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

void TQxFsObserver::Detach(size_t Index, bool ALeadOn) {
    TfsCustomEvent* e = fEvents[Index].second;
    if (Index > 0) fEvents[Index - 1].second->SetNext(e->fNext);
    fEvents.erase(fEvents.begin() + static_cast<std::ptrdiff_t>(Index));
    e->fObserver = nullptr;
    e->FHandler = nullptr;
    if (!ALeadOn || Index > 0 || !e->fNext) {
        e->fNext = nullptr;
    } else {
        // the object still calls it first: it goes on leading to the events after it (each one's end relinks
        // it), and the next one holds the handler from before the chain, so that it never runs twice
        e->fOriginal = TMethod();
    }
    std::lock_guard<std::mutex> lock(gLiveEventsLock);
    DetachedEvents().push_back({e, fInstance, fInstanceHandle, fEventName});
}

void TQxFsObserver::RemoveAt(size_t Index, bool AReleased) {
    TfsCustomEvent* removed = fEvents[Index].second;
    TfsCustomEvent* next = Index + 1 < fEvents.size() ? fEvents[Index + 1].second : nullptr;
    if (Index > 0) {
        fEvents[Index - 1].second->SetNext(next);
    } else {
        const TMethod method = next ? next->GetMethod() : removed->Original();
        bool refused = false;
        if (!AReleased) {
            SetEventMethod(method); // a refusal leaves the chain as it was
        } else {
            try {
                // the host may have put another handler there meanwhile: that one stays
                PPropInfo prop = InstanceAlive() ? GetPropInfo(fInstance, fEventName) : nullptr;
                if (prop && GetMethodProp(fInstance, prop).Data == removed) SetMethodProp(fInstance, prop, method);
            } catch (...) {
                refused = true; // its procedure is going all the same
            }
        }
        if (next) next->SetOriginal(removed->Original());
        if (refused) {
            // the object still calls it: it stays, without procedure, until the object no longer does
            Detach(Index, true);
            return;
        }
    }
    fEvents.erase(fEvents.begin() + static_cast<std::ptrdiff_t>(Index));
    delete removed;
    FreeDetachedNoLongerCalled();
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
