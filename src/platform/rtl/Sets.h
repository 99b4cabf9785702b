// The platform's sets ("set of" an enumeration) as a small value type.
#pragma once

#include <cstdint>
#include <initializer_list>

// A set of an enumeration's values (the platform's "set of"), elements with ordinals 0 to 31.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) Include(e);
    }
    static constexpr TSet FromBits(uint32_t bits) {
        TSet s;
        s.fBits = bits;
        return s;
    }
    constexpr uint32_t Bits() const { return fBits; }
    constexpr bool Contains(E e) const { return (fBits & Bit(e)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr TSet& Include(E e) {
        fBits |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        fBits &= ~Bit(e);
        return *this;
    }
    constexpr TSet operator+(TSet o) const { return FromBits(fBits | o.fBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(fBits & o.fBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(fBits & ~o.fBits); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr uint32_t Bit(E e) {
        const auto n = static_cast<uint32_t>(e);
        return n < 32 ? uint32_t(1) << n : 0;
    }
    uint32_t fBits = 0;
};
