// A handler for any event, for the check that a handler may free its object: the handler's object tells the
// check which event called it, whatever the event's parameters, and the check frees what the case says.
#pragma once

#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/MethodFunctions.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"

class TEventCheck {
public:
    enum TMode { mOff, mRecord, mFree } Mode = mOff;
    std::vector<int> Hits; // recording: how often each event ran during the step
    size_t Armed = 0;      // freeing: the event whose handler frees
    int FreeAt = 1;        // at which of its firings the armed handler frees or raises (it may on a later one)
    int Firings = 0;       // how often the armed event ran so far
    TComponent* Victim = nullptr;
    TSurvival VictimAlive{nullptr}; // a victim beside the object may have gone before the handler runs
    bool Fired = false;
    bool Raise = false; // recording: the armed event's handler raises, once, as a user's handler may
    // the component the event hands its handler besides the object (an action, a field, an item, a column):
    // recording, whether each event handed one; freeing, whether the case frees it instead of the victim
    std::vector<bool> Handed;
    bool FreeHanded = false;
    void Hit(size_t AIndex, TComponent* AHanded = nullptr) {
        if (Mode == mRecord && AIndex < Hits.size()) {
            ++Hits[AIndex];
            if (AHanded && AIndex < Handed.size()) Handed[AIndex] = true;
        }
        if (Mode == mRecord && Raise && AIndex == Armed && !Fired && ++Firings >= FreeAt) {
            Fired = true;
            throw Exception(u"The handler refused");
        }
        if (Mode != mFree || AIndex != Armed || Fired || ++Firings < FreeAt) return;
        Fired = true;
        TComponent* victim = FreeHanded ? AHanded : VictimAlive ? Victim : nullptr;
        Victim = nullptr;
        delete victim;
    }
};

// The first component among an event's arguments that is not the object whose event it is.
template <class A> TComponent* HandedComponent(TComponent* AObject, const A& AArg) {
    // (a pointer to a class the event's header only declares converts to nothing here)
    if constexpr (std::is_pointer_v<A> && std::is_convertible_v<A, const TObject*>) {
        auto* c = dynamic_cast<TComponent*>(const_cast<TObject*>(static_cast<const TObject*>(AArg)));
        return c != AObject ? c : nullptr;
    } else {
        return nullptr;
    }
}

class TTarget : public TObject {
public:
    TTarget(TEventCheck* ACheck, size_t AIndex, TComponent* AObject = nullptr)
        : fCheck(ACheck), fIndex(AIndex), fObject(AObject) {}
    template <class... A> void Run(A... AArgs) {
        TComponent* handed = nullptr;
        ((handed = handed ? handed : HandedComponent(fObject, AArgs)), ...);
        if (fCheck) fCheck->Hit(fIndex, handed);
    }
    void SetObject(TComponent* AObject) { fObject = AObject; }
    // an event that asks for an answer gets the type's empty one
    template <class R, class... A> R Answer(A... AArgs) {
        Run(AArgs...);
        return R();
    }

private:
    TEventCheck* fCheck;
    size_t fIndex;
    TComponent* fObject;
};

template <class E> struct TBinder;
template <class... A> struct TBinder<TMethodEvent<A...>> {
    static TMethodEvent<A...> Make(TTarget* ATarget) { return TMethodEvent<A...>(ATarget, &TTarget::template Run<A...>); }
};
template <class R, class... A> struct TBinder<TMethodFunction<R, A...>> {
    static TMethodFunction<R, A...> Make(TTarget* ATarget) {
        return TMethodFunction<R, A...>(ATarget, &TTarget::template Answer<R, A...>);
    }
};
template <class E> E Bound(TTarget* ATarget) { return TBinder<E>::Make(ATarget); }

// A published event property takes a handler of exactly its own type: each of the types is tried in turn.
// The type a property took (or that it took none of these) is remembered: each type it refuses costs a
// raised error, and the check sets the same properties case after case.
template <class... E> struct TEventTypes {
    static bool Set(TObject* AObject, PPropInfo AProp, TTarget* ATarget) {
        static std::unordered_map<PPropInfo, size_t> taken; // the type's place; sizeof...(E): none
        if (auto known = taken.find(AProp); known != taken.end()) {
            size_t i = 0;
            if (((i++ == known->second && SetOne<E>(AObject, AProp, ATarget)) || ...)) return true;
            if (known->second == sizeof...(E)) return false;
        }
        size_t i = 0;
        const bool set = ((SetOne<E>(AObject, AProp, ATarget) || (++i, false)) || ...);
        taken[AProp] = i;
        return set;
    }
    template <class One> static bool SetOne(TObject* AObject, PPropInfo AProp, TTarget* ATarget) {
        TMethod m;
        m.Code = ATarget;
        m.Data = ATarget;
        m.Event = Bound<One>(ATarget);
        try {
            SetMethodProp(AObject, AProp, m);
        } catch (const EPropertyConvertError&) {
            return false;
        }
        return true;
    }
};

// The handler set on a published event property; false when its type is none the project declares.
bool SetFreeingHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget);
bool SetTreeOrGridHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget);
inline bool SetAnyHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget) {
    return SetFreeingHandler(AObject, AProp, ATarget) || SetTreeOrGridHandler(AObject, AProp, ATarget);
}
