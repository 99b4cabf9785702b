/*
 * Routes the messages of windowed controls to style hooks kept in one map, keyed by control. A
 * message looks its control up, makes a hook on the first miss from the nearest registered class,
 * and runs it; notifications take hooks out again. The small engine object only forwards the
 * platform's virtual calls to the static methods. Initialize has to come first: without the map,
 * messages go unhandled and lookups find nothing.
 */
#include "styles/uStyleEngine.h"

#include <map>
#include <memory>

namespace {
// A hook let go while its handling runs (a handler in it freed the control) is freed when that handling returns.
struct TReleaseHook {
    void operator()(TStyleHook* hook) const { TStyleHook::Release(hook); }
};
using THooks = std::map<TComponent*, std::unique_ptr<TStyleHook, TReleaseHook>>;
THooks* gControlHooks = nullptr;
bool gFinalized = false;

struct TEngine : IStyleEngine {
    bool HandleMessage(TWinControl* control, TMessage& message) override {
        return TStyleEngine::HandleMessage(control, message);
    }
    void Notification(TStyleEngineNotification operation, void* data) override {
        TStyleEngine::Notification(operation, data);
    }
};
TEngine gEngine;
}  // namespace

bool TStyleEngine::HandleMessage(TWinControl* control, TMessage& message) {
    if (!gControlHooks || !control) return false;
    TStyleHook* hook = nullptr;
    auto it = gControlHooks->find(control);
    if (it != gControlHooks->end()) {
        hook = it->second.get();
    } else {
        // The walk goes from the control's own class towards its ancestors and stops before
        // TControl. When no class is registered nothing is stored, so the next message searches
        // again and sees later registrations.
        for (TClass c = control->ClassType(); c && c != &TControl::StaticClassInfo(); c = c->Parent) {
            const std::vector<TStyleHookClass>* list = TCustomStyleEngine::RegisteredHooks(c);
            if (!list) continue;
            // An empty list differs from no list: the class is known but has no hook left, which
            // is an error and not a reason to try the ancestor.
            if (list->empty())
                throw EStyleEngineException(u"A StyleHook class has not been registered for " + control->ClassName());
            hook = list->back().Factory(control);
            (*gControlHooks)[control].reset(hook);
            break;
        }
    }
    return hook && TStyleHook::Run(hook, message);
}

void TStyleEngine::Notification(TStyleEngineNotification operation, void* data) {
    // Late notifications, after the map is gone, are ignored.
    if (gFinalized) return;
    switch (operation) {
    case snControlDestroyed: ReleaseControlHook(static_cast<TWinControl*>(data)); break;
    case snStyleHookUnregistered: {
        auto* d = static_cast<TStyleHookUnregistered*>(data);
        ReleaseHooksOfClass(d->ControlClass, d->HookClass);
        break;
    }
    case snReleaseAllStyleHooks: ReleaseAllHooks(); break;
    }
}

void TStyleEngine::ReleaseControlHook(TWinControl* control) {
    if (!gControlHooks || !control) return;
    auto it = gControlHooks->find(control);
    if (it == gControlHooks->end()) return;
    for (Integer i = 0; i < control->ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(control->Controls(i))) ReleaseControlHook(child);
    // Erasing by key does no harm if releasing the children has already removed this entry.
    gControlHooks->erase(control);
}

void TStyleEngine::ReleaseHooksOfClass(TClass controlClass, TClass hookClass) {
    if (!gControlHooks) return;
    // Collected first, because ReleaseControlHook erases from the map and would invalidate the
    // loop's iterator. A control already released with its parent is simply not found later.
    std::vector<TWinControl*> found;
    for (auto& [component, hook] : *gControlHooks) {
        auto* win = dynamic_cast<TWinControl*>(component);
        if (win && win->InheritsFrom(*controlClass) && hook->InheritsFrom(*hookClass)) found.push_back(win);
    }
    for (TWinControl* c : found) ReleaseControlHook(c);
}

void TStyleEngine::ReleaseAllHooks() {
    if (gControlHooks) gControlHooks->clear();
}

TStyleHook* TStyleEngine::FindHook(TControl* control) {
    if (!gControlHooks) return nullptr;
    auto it = gControlHooks->find(control);
    return it == gControlHooks->end() ? nullptr : it->second.get();
}

void TStyleEngine::Initialize() {
    if (!gControlHooks) gControlHooks = new THooks();
    gFinalized = false;
    TCustomStyleEngine::SetEngine(&gEngine);
}

void TStyleEngine::Finalize() {
    ReleaseAllHooks();
    auto* hooks = gControlHooks;
    // Cleared before the delete, so a lookup made meanwhile sees no map.
    gControlHooks = nullptr;
    delete hooks;
    // Another engine installed since then is left in place.
    if (TCustomStyleEngine::Engine() == &gEngine) TCustomStyleEngine::SetEngine(nullptr);
    gFinalized = true;
}

bool TStyleEngine::Finalized() { return gFinalized; }

IStyleEngine* TStyleEngine::Engine() { return &gEngine; }

void TQxFriendlyCustomStyle::CallInitStyleAPI() { SetUpStyleApi(); }
void TQxFriendlyCustomStyle::CallFinalizeStyleAPI() { TearDownStyleApi(); }
