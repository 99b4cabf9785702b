// A handler of any event that frees its victim at one firing of the event (the first, the second, ...) and only
// counts the ones before: later firings run inside other calls far more often than the first. The test then
// sees the victim gone, and the sanitizer that nothing touched it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "platform/rtl/Events.h"

template <class T>
struct TFreeingAtFiring : TObject {
    TFreeingAtFiring(T** AVictim, Integer AFiring) : Victim(AVictim), Firing(AFiring) {}
    T** Victim;
    Integer Firing;
    Integer Fired = 0;

    template <class... Args> void Fire(Args...) {
        if (++Fired != Firing || !*Victim) return;
        delete *Victim;
        *Victim = nullptr;
    }
    // The handler as the event takes it: freer.Handler<TGetEditEvent>().
    template <class E> E Handler() { return HandlerOf(static_cast<E*>(nullptr)); }

private:
    template <class... Args> TMethodEvent<Args...> HandlerOf(TMethodEvent<Args...>*) {
        return TMethodEvent<Args...>(this, &TFreeingAtFiring::Fire<Args...>);
    }
};

// A work whose handler frees the object, or its form, at each of the handler's firings in turn: the work goes no
// further into what was freed (the sanitizer sees every touch).
struct TFreeingWork {
    const char* Name;
    std::function<void()> Run;
};
// Each work once with a handler that only counts its firings, then once per firing and victim with a handler that
// frees the victim there. AMake makes the form and the object anew (into AObject and AForm); ASet puts the handler
// (of the event type E) on the object.
template <class E, class T, class F>
void FreeAtEachFiring(const std::vector<TFreeingWork>& AWorks, const std::function<void()>& AMake, T*& AObject,
                      F*& AForm, const std::type_identity_t<std::function<void(T*, E)>>& ASet) {
    for (const TFreeingWork& w : AWorks) {
        AMake();
        TObject* none = nullptr;
        TFreeingAtFiring<TObject> counter(&none, 0);
        ASet(AObject, counter.template Handler<E>());
        w.Run();
        ASet(AObject, E());
        EXPECT_GE(counter.Fired, 1) << w.Name << ": the work does not fire the handler";
        for (const bool freesForm : {false, true})
            for (Integer at = 1; at <= counter.Fired; ++at) {
                SCOPED_TRACE(testing::Message() << w.Name << (freesForm ? ", the form" : ", the object") << " at " << at);
                AMake();
                TObject* victim = freesForm ? static_cast<TObject*>(AForm) : AObject;
                TFreeingAtFiring<TObject> freer(&victim, at);
                ASet(AObject, freer.template Handler<E>());
                w.Run();
                EXPECT_EQ(victim, nullptr) << "the handler fired " << freer.Fired << " times";
                if (victim) {
                    ASet(AObject, E());
                    continue;
                }
                if (freesForm) AForm = nullptr;
                AObject = nullptr;
            }
    }
}
