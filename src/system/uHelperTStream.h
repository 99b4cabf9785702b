// Strings with a 32-bit little-endian length prefix, at the stream's position:
// UTF-16 (the count of code units, then the code units) and UTF-8 (the count of bytes, then the bytes).
#pragma once

#include "platform/rtl/Classes.h"

struct TStreamHelper {
    TStreamHelper() = delete;
    static void WriteString(TStream* AStream, const String& AText);
    // A stored length <= 0 gives the empty text; a short stream raises EReadError.
    static String ReadString(TStream* AStream);
    static void WriteUTF8String(TStream* AStream, const String& AText);
    static String ReadUTF8String(TStream* AStream);
};
