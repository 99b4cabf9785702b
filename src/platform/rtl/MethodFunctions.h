// Method pointers that answer a value ("function ... of object"): an object and one of its member functions,
// published like the procedure events (TMethodEvent) and compared by identity the same way.
#pragma once

#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/rtl/TypInfo.h"

template <class R, class... Args> class TMethodFunction {
public:
    TMethodFunction() = default;
    TMethodFunction(std::nullptr_t) {}
    // TMethodFunction<R, A>(this, &TFoo::Handler); the object may be of a class derived from the method's.
    template <class O, class C>
    TMethodFunction(O* obj, R (C::*method)(Args...)) requires std::is_convertible_v<O*, C*> {
        static_assert(sizeof(method) <= sizeof(fCode), "member function pointer too large");
        if (!obj || !method) return;
        C* target = obj;
        fData = static_cast<void*>(target);
        std::memcpy(fCode, &method, sizeof(method));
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
    void* Data() const { return fData; }

    bool operator==(const TMethodFunction& o) const {
        return fThunk == o.fThunk && fData == o.fData && std::memcmp(fCode, o.fCode, sizeof(fCode)) == 0;
    }
    bool operator==(std::nullptr_t) const { return !Assigned(); }

private:
    struct Probe {
        virtual ~Probe();
    };
    using Thunk_t = R (*)(void*, const unsigned char*, Args...);

    template <class C> static R Thunk(void* data, const unsigned char* code, Args... args) {
        R (C::*method)(Args...);
        std::memcpy(&method, code, sizeof(method));
        return (static_cast<C*>(data)->*method)(static_cast<Args>(args)...);
    }

    void* fData = nullptr;
    alignas(void*) unsigned char fCode[2 * sizeof(void(Probe::*)())] = {};
    Thunk_t fThunk = nullptr;
};

// Published as method properties, as the procedure events are.
template <class R, class... A> struct QxIsMethod<TMethodFunction<R, A...>> : std::true_type {};
