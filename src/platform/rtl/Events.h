// Method pointers: an object and one of its member functions, called as an event handler.
// Two events are equal when they name the same object and the same member function, so lists of
// handlers can order and remove them by identity (which std::function cannot offer).
#pragma once

#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/rtl/Survival.h"
#include "platform/rtl/System.h"

// What every method pointer holds: the object and its member function's bytes, told apart by identity.
class TMethodPointer {
public:
    void* Data() const { return fData; }

protected:
    template <class C, class M> void Bind(C* target, M method) {
        static_assert(sizeof(method) <= sizeof(fCode), "member function pointer too large");
        fData = static_cast<void*>(target);
        std::memcpy(fCode, &method, sizeof(method));
    }
    template <class M> static M MethodOf(const unsigned char* code) {
        M method;
        std::memcpy(&method, code, sizeof(method));
        return method;
    }
    bool SameTarget(const TMethodPointer& o) const {
        return fData == o.fData && std::memcmp(fCode, o.fCode, sizeof(fCode)) == 0;
    }
    // The order of sorted handler lists: by the method's code address, then by the object (both signed),
    // then by the rest of the method pointer (the adjustment of the object, for equal ones).
    bool TargetBefore(const TMethodPointer& o) const {
        Int64 code, otherCode;
        std::memcpy(&code, fCode, sizeof(code));
        std::memcpy(&otherCode, o.fCode, sizeof(otherCode));
        if (code != otherCode) return code < otherCode;
        const auto data = static_cast<Int64>(reinterpret_cast<intptr_t>(fData));
        const auto otherData = static_cast<Int64>(reinterpret_cast<intptr_t>(o.fData));
        if (data != otherData) return data < otherData;
        return std::memcmp(fCode, o.fCode, sizeof(fCode)) < 0;
    }

    struct Probe {
        virtual ~Probe();
    };
    void* fData = nullptr;
    alignas(void*) unsigned char fCode[2 * sizeof(void (Probe::*)())] = {};
};

template <class... Args> class TMethodEvent : public TMethodPointer {
public:
    TMethodEvent() = default;
    TMethodEvent(std::nullptr_t) {}
    // TMethodEvent(this, &TFoo::Handler); the object may be of a class derived from the method's class.
    template <class O, class C>
    TMethodEvent(O* obj, void (C::*method)(Args...))
        requires std::is_convertible_v<O*, C*>
    {
        if (!obj || !method) return;
        Bind(static_cast<C*>(obj), method);
        fThunk = &Thunk<C>;
    }

    bool Assigned() const { return fThunk != nullptr; }
    explicit operator bool() const { return Assigned(); }
    // Calling an unassigned event does nothing, as an unset handler means "nobody listens".
    void operator()(Args... args) const {
        if (fThunk) fThunk(fData, fCode, static_cast<Args>(args)...);
    }

    bool operator==(const TMethodEvent& o) const { return fThunk == o.fThunk && SameTarget(o); }
    bool operator==(std::nullptr_t) const { return !Assigned(); }
    bool operator<(const TMethodEvent& o) const { return TargetBefore(o); }

private:
    using Thunk_t = void (*)(void*, const unsigned char*, Args...);

    template <class C> static void Thunk(void* data, const unsigned char* code, Args... args) {
        (static_cast<C*>(data)->*MethodOf<void (C::*)(Args...)>(code))(static_cast<Args>(args)...);
    }

    Thunk_t fThunk = nullptr;
};

// procedure(Sender: TObject) of object
using TNotifyEvent = TMethodEvent<TObject*>;

// Runs AAction with AEvent unassigned and gives the event back afterwards, also when AAction raises: an
// inherited handler whose event the caller has fired already.
template <class E, class F> void WithoutEvent(E& AEvent, F&& AAction) {
    struct TRestore {
        E& Event;
        E Saved;
        ~TRestore() { Event = Saved; }
    } restore{AEvent, AEvent};
    AEvent = E();
    AAction();
}
// The same for an event of AOwner, which AAction may free (a handler it runs): then nothing is given back.
template <class E, class F> void WithoutEvent(const TObject* AOwner, E& AEvent, F&& AAction) {
    const TSurvival owner(AOwner);
    struct TRestore {
        const TSurvival& Owner;
        E& Event;
        E Saved;
        ~TRestore() {
            if (Owner) Event = Saved;
        }
    } restore{owner, AEvent, AEvent};
    AEvent = E();
    AAction();
}
