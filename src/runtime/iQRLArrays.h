// The length of an array argument.
#pragma once

#include <initializer_list>
#include <span>

#include "platform/rtl/SysUtils.h"

class QRLArray {
public:
    static Integer Length(std::span<const Byte> aArray) { return Count(aArray.size()); }
    static Integer Length(std::span<const Integer> aArray) { return Count(aArray.size()); }
    static Integer Length(std::span<const String> aArray) { return Count(aArray.size()); }
    static Integer Length(std::span<const TVarRec> aArray) { return Count(aArray.size()); }
    static Integer Length(std::span<TObject* const> aArray) { return Count(aArray.size()); }
    // Double and TDateTime are the same type here.
    static Integer Length(std::span<const Double> aArray) { return Count(aArray.size()); }
    static Integer Length(std::span<const bool> aArray) { return Count(aArray.size()); }
    // Bookmarks are byte arrays.
    static Integer Length(std::span<const TBytes> aArray) { return Count(aArray.size()); }
    // A literal open array: {a, b, c}.
    template <class T> static Integer Length(std::initializer_list<T> aArray) { return Count(aArray.size()); }
    // A dynamic byte array; an empty (null) one gives 0.
    static Integer Length(const TBytes& aArray) { return Count(aArray.size()); }

private:
    static Integer Count(size_t n) { return static_cast<Integer>(n); }
};
