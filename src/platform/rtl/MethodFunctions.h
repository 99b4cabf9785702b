// Method pointers that answer a value ("function ... of object"): an object and one of its member functions,
// published like the procedure events (TMethodEvent) and compared by identity the same way.
#pragma once

#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/rtl/Events.h"
#include "platform/rtl/TypInfo.h"

template <class R, class... Args> class TMethodFunction : public TMethodPointer {
public:
    TMethodFunction() = default;
    TMethodFunction(std::nullptr_t) {}
    // TMethodFunction<R, A>(this, &TFoo::Handler); the object may be of a class derived from the method's.
    template <class O, class C>
    TMethodFunction(O* obj, R (C::*method)(Args...)) requires std::is_convertible_v<O*, C*> {
        if (!obj || !method) return;
        Bind(static_cast<C*>(obj), method);
        fThunk = &Thunk<C>;
    }

    bool Assigned() const { return fThunk != nullptr; }
    explicit operator bool() const { return Assigned(); }
    // An unassigned function answers the value-initialised result; callers test Assigned first where
    // "nobody answers" differs from that.
    R operator()(Args... args) const {
        if (!fThunk) return R();
        return fThunk(fData, fCode, static_cast<Args>(args)...);
    }

    bool operator==(const TMethodFunction& o) const { return fThunk == o.fThunk && SameTarget(o); }
    bool operator==(std::nullptr_t) const { return !Assigned(); }

private:
    using Thunk_t = R (*)(void*, const unsigned char*, Args...);

    template <class C> static R Thunk(void* data, const unsigned char* code, Args... args) {
        return (static_cast<C*>(data)->*MethodOf<R (C::*)(Args...)>(code))(static_cast<Args>(args)...);
    }

    Thunk_t fThunk = nullptr;
};

// Published as method properties, as the procedure events are.
template <class R, class... A> struct QxIsMethod<TMethodFunction<R, A...>> : std::true_type {};
