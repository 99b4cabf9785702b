// A handler of any event that frees its victim at one firing of the event (the first, the second, ...) and only
// counts the ones before: later firings run inside other calls far more often than the first. The test then
// sees the victim gone, and the sanitizer that nothing touched it afterwards.
#pragma once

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
