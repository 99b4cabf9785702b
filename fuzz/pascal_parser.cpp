// Script text of any shape: the completion parser answers with its entities or a syntax error, and the
// completion queries answer over whatever tree it built. Byte 0 bit 0: the rest is UTF-16LE instead of
// Latin-1; bit 1: parse the implementation too.
#include <cstdint>
#include <cstring>

#include "pascal/uISParser.h"
#include "platform/rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const uint8_t flags = data[0];
    String text;
    if (flags & 1) {
        text.resize((size - 1) / 2);
        if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * 2);
    } else {
        text.assign(data + 1, data + size);
    }
    TSpPasPar parser;
    TStringList lines;
    lines.SetTextStr(text);
    try {
        parser.Parse(&lines, u"-loc-", (flags & 2) != 0);
    } catch (const ESyntaxError&) {
    }
    TStringList result;
    parser.CorrrectCompletion(u"", u"", u"", u"-loc-", 3, true, &result);
    const String first = result.Count() > 0 ? result.Get(0) : String(u"x");
    parser.CorrrectCompletion(u"a", first, u"", u"-loc-", 5, false, &result);
    parser.GetParameters(first + u".a", 2);
    parser.CorrectTextForNameFull(first + u".b.c");
    parser.IsTypeCompatible(first, u"Integer");
    return 0;
}
