// The data types by which keys are compared and the flags of a key search, shared by the key-string
// lists, the business model's key descriptions and the data collections.
#pragma once

#include <cstdint>
#include <initializer_list>

// Key data type (one byte).
enum TQxKeyDataType : uint8_t { ktUnknown, ktString, ktASCIIString, ktInteger, ktFloat, ktCurrency, ktDateTime };
enum TQxSeekFlag { sfPartial, sfApprox };
struct TQxSeekFlags {
    uint8_t Bits = 0;
    TQxSeekFlags() = default;
    TQxSeekFlags(std::initializer_list<TQxSeekFlag> AMembers) {
        for (auto m : AMembers) Bits |= static_cast<uint8_t>(1u << m);
    }
    bool Contains(TQxSeekFlag m) const { return (Bits >> m) & 1u; }
    void Exclude(TQxSeekFlag m) { Bits &= static_cast<uint8_t>(~(1u << m)); }
};
