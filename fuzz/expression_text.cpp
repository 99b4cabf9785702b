// Expression texts as a user types them (UTF-16LE): comments stripped, statements taken one by one with
// ";" and normalised. Every round must consume text, and no result may hold more than the text it came from
// plus the keywords' blanks.
#include <cstdint>
#include <cstring>

#include "expressions/uQRExprText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    String text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    SecondDotPos(text);
    String stripped = text;
    StripBraceComments(stripped);
    if (stripped.size() > text.size()) __builtin_trap();
    String rest = stripped;
    for (int round = 0; !rest.empty() && round < 1000; ++round) {
        const size_t before = rest.size();
        String copy = rest;
        const String normal = NormalizeStatement(copy, u';');
        if (normal.size() > 3 * before + 8) __builtin_trap();
        TakeStatement(rest, u';');
        if (rest.size() >= before) __builtin_trap();
    }
    return 0;
}
