/*
 * Hashes a run of bytes into 32 bits through three words of state. HashLittle adds twelve bytes at
 * a time and stirs them with Mix; the last one to twelve bytes go through Final, which gathers the
 * result in c. Nothing is kept between calls, so a running hash passes the previous result as
 * AInitVal.
 */
#include "platform/rtl/Hash.h"

namespace {

// k must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c; a ^= Rot(c, 4); c += b;
    b -= a; b ^= Rot(a, 6); a += c;
    c -= b; c ^= Rot(b, 8); b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4); b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

inline uint32_t Word32(const uint8_t* k) {
    return uint32_t(k[0]) | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16) | (uint32_t(k[3]) << 24);
}

} // namespace

// Byte by byte, so that the result does not depend on alignment or byte order.
uint32_t THashBobJenkins::HashLittle(const void* AData, Cardinal ALength, uint32_t AInitVal) {
    const auto* k = static_cast<const uint8_t*>(AData);
    uint32_t length = ALength;
    uint32_t a, b, c;
    a = b = c = 0xDEADBEEFu + length + AInitVal;
    // A full last block is left for the switch, so 24 bytes make one round here and leave 12, not
    // 0.
    while (length > 12) {
        a += Word32(k);
        b += Word32(k + 4);
        c += Word32(k + 8);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    switch (length) {
    case 12: c += uint32_t(k[11]) << 24; [[fallthrough]];
    case 11: c += uint32_t(k[10]) << 16; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 8; [[fallthrough]];
    case 9: c += k[8]; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    // Reached for empty input alone, so AData is then never read.
    case 0: return c;
    }
    Final(a, b, c);
    return c;
}
