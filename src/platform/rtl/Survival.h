// Whether an object outlived a call that may free it (a user's handler that closes the form, say): taken
// before the call, asked after it. It holds the object's handle, never its address; of no object it answers
// False.
#pragma once

#include <vector>

#include "platform/rtl/System.h"

class TSurvival {
public:
    explicit TSurvival(const TObject* AObject) : fHandle(AObject ? AObject->QxHandle() : 0) {}
    // True while the object lives.
    explicit operator bool() const { return TObject::QxFromHandle(fHandle) != nullptr; }

private:
    Int64 fHandle;
};

// An object taken before handlers run, with its survival check: a handler may free it.
template <class T> struct TKept {
    T* Object;
    TSurvival Alive;
};

// The objects of a list as it is now, each with its survival check: a handler may change the list or free any.
template <class T, class U> std::vector<TKept<T>> Kept(const std::vector<U*>& AObjects) {
    std::vector<TKept<T>> kept;
    kept.reserve(AObjects.size());
    for (T* o : AObjects) kept.push_back({o, TSurvival(o)});
    return kept;
}
