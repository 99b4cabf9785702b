/*
 * Computes a table-driven CRC over raw bytes or over UTF-16 text, one byte per step.
 */
#include "profiler/iJclCrc32.h"

#include <array>

namespace {

constexpr std::array<Cardinal, 256> MakeTable() {
    std::array<Cardinal, 256> t{};
    for (Cardinal i = 0; i < 256; ++i) {
        Cardinal r = i << 24;
        for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        t[i] = r;
    }
    return t;
}

constexpr std::array<Cardinal, 256> kTable = MakeTable();

// The new byte enters at the low end of the register and needs four more steps to reach the table
// index. That is why both functions feed four closing bytes: the seed, or zeros for text.
inline Cardinal Feed(Cardinal reg, uint8_t byte) { return (reg << 8) ^ kTable[reg >> 24] ^ byte; }

} // namespace

Cardinal ComputeCrc32(const void* AData, size_t ACount, Cardinal ASeed) {
    Cardinal reg = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(AData);
    for (size_t i = 0; i < ACount; ++i) reg = Feed(reg, p[i]);
    for (int shift = 24; shift >= 0; shift -= 8) reg = Feed(reg, uint8_t(ASeed >> shift));
    return reg;
}

Cardinal ComputeCrc32OfText(StringView AText) {
    Cardinal reg = 0xFFFFFFFFu;
    for (Char c : AText) {
        reg = Feed(reg, uint8_t(c & 0xFF));
        reg = Feed(reg, uint8_t(c >> 8));
    }
    for (int i = 0; i < 4; ++i) reg = Feed(reg, 0);
    return reg;
}
