// The public events of the module's own classes, set by the freeing check as their published ones are: event
// members (a method pointer or a function) and events set through a member function.
#pragma once

#include <functional>

#include "FreeingCheck.h"
#include "FreeingHandler.h"

// A handler kept as a function: the check's target runs for it, as for a method pointer.
template <class R, class... A> struct TBinder<std::function<R(A...)>> {
    static std::function<R(A...)> Make(TTarget* ATarget) {
        return [ATarget](A... AArgs) -> R {
            ATarget->Run(AArgs...);
            return R();
        };
    }
};

namespace freeing {

template <class C, class E> TUnpublished Member(const char16_t* AClass, const char16_t* AName, E C::*AMember) {
    return {AClass, AName, [AMember](TComponent* AObject, TTarget* ATarget) {
                static_cast<C*>(AObject)->*AMember = Bound<E>(ATarget);
            }};
}
template <class C, class E>
TUnpublished Setter(const char16_t* AClass, const char16_t* AName, void (C::*ASetter)(const E&)) {
    return {AClass, AName, [ASetter](TComponent* AObject, TTarget* ATarget) {
                (static_cast<C*>(AObject)->*ASetter)(Bound<E>(ATarget));
            }};
}

} // namespace freeing

// KB_MEMBER(TClass, OnEvent): a public event member; KB_SETTER(TClass, OnEvent): one set through SetOnEvent.
#define KB_MEMBER(C, M) ::freeing::Member(u## #C, u## #M, &C::M)
#define KB_SETTER(C, M) ::freeing::Setter(u## #C, u## #M, &C::Set##M)
