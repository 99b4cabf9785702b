#include "scripting/uFsEvents.h"

#include "platform/rtl/StrUtils.h"
#include "scripting/uFsHelpers.h"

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
    if (fDestroyNotifier) fDestroyNotifier->fObServer = nullptr;
}

TfsCustomEvent* TQxFsObserver::CustomEvent(const String& AScriptID) const {
    for (const auto& e : fEvents)
        if (AnsiSameText(e.first, AScriptID)) return e.second;
    return nullptr;
}

void TQxFsObserver::SetEventMethod(const TMethod& AMethod) {
    if (!fInstance) return;
    PPropInfo prop = GetPropInfo(fInstance, fEventName);
    if (prop) SetMethodProp(fInstance, prop, AMethod);
}

void TQxFsObserver::DeleteCustomEvent(const String& AScriptID) {
    size_t i = 0;
    while (i < fEvents.size() && !AnsiSameText(fEvents[i].first, AScriptID)) ++i;
    if (i == fEvents.size()) return;
    TfsCustomEvent* removed = fEvents[i].second;
    if (i > 0) {
        fEvents[i - 1].second->SetNext(i + 1 < fEvents.size() ? fEvents[i + 1].second : nullptr);
    } else if (fEvents.size() == 1) {
        SetEventMethod(removed->Original());
    } else {
        TfsCustomEvent* second = fEvents[1].second;
        second->SetOriginal(removed->Original());
        SetEventMethod(second->GetMethod());
    }
    fEvents.erase(fEvents.begin() + static_cast<std::ptrdiff_t>(i));
    delete removed;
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
