// Texts typed into the multi-line grid's number and duration cells: a duration reads as a finite, non-negative
// number of seconds or is refused, and a number text is normalised without crashing. The input is UTF-16LE.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "grids/uQxMultiGridTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * 1024) return 0;
    String text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    double seconds = -1;
    if (ParseDurationText(text, seconds) && (!std::isfinite(seconds) || seconds < 0)) __builtin_trap();
    const String normal = NormalizeFloatText(text);
    if (normal.empty()) __builtin_trap();
    return 0;
}
