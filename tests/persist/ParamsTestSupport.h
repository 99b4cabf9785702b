// Set-up of the parameter tests: the registry of parameter classes, the ANSI encoding, pinned locale.
#pragma once

#include <memory>

#include "persist/uParamsBinary.h"
#include "persist/uParamsScalar.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/uQRLMemoryStream.h"

namespace params_test {

// The static initialiser registers the encodings and then the parameter classes once per program,
// so every test can call this first at no cost.
inline void InitParams() {
    static const bool done = [] {
        InitializeQRLEncodings();
        InitializeuParamsStream();
        return true;
    }();
    (void)done;
}

// Bytes 0A FF give "0A FF"; an empty array gives an empty string.
inline std::string Hex(const TBytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        if (!s.empty()) s += ' ';
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

inline TBytes Save(TQxParameter* p) { return p->SaveToBytes(); }

// The cast is unchecked, so it relies on New creating an object of the very class passed to it.
template <class T> T* Add(TQxParameters* list, const String& name) {
    auto* p = static_cast<T*>(list->New(T::StaticPersistentClass(), name));
    return p;
}

} // namespace params_test
