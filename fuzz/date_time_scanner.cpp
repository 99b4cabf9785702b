// Typed dates and times of any shape, read by formats of any shape in both modes: the scanner answers a
// value or False, never crashes, hangs or builds an impossible date. The input is a format and a text
// separated by U+0001, UTF-16LE; byte 0 picks the mode.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "composite/uQxDateTimeScanner.h"
#include "system/QALPcre.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4 * 1024) return 0;
    static const bool loaded = (InitializePCRE(), true);
    (void)loaded;
    String text((size - 1) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * 2);
    const size_t split = text.find(u'\x01');
    const String format = split == String::npos ? String(u"dd.MM.yyyy hh:nn:ss") : text.substr(0, split);
    const String typed = split == String::npos ? text : text.substr(split + 1);
    const auto option = (data[0] & 1) ? dtsoExact : dtsoOrder;
    try {
        TQxDateTimeScanner scanner(format, option);
        TDateTime value = 0;
        if (scanner.Scan(typed, value) && !std::isfinite(value)) __builtin_trap();
        (void)TQxDateTimeScanner::ConvertDateTimeFormat(typed, format, option);
    } catch (const Exception&) {
        // a format the tokenizer cannot read raises the framework's errors
    }
    return 0;
}
