// Loading script files into a memory stream as UTF-16 text.
#pragma once

#include "system/uQRLMemoryStream.h"

class TEncoding;

class TQRLMemoryStreamHelper {
public:
    // Reads the whole file (others may read it meanwhile) and appends it converted to UTF-16 little-endian.
    static void LoadFromFileAsUnicode(TQRLMemoryStream& AThis, const String& AFileName,
                                      const TEncoding* ASourceEncoding);
    // Reads from the stream's position to its end and appends the text converted from ASourceEncoding to
    // UTF-16 little-endian at the memory stream's position.
    static void LoadFromStreamAsUnicode(TQRLMemoryStream& AThis, TStream* AStream, const TEncoding* ASourceEncoding);
    // A script file as UTF-16: by its byte-order mark (which is dropped), as UTF-8 when the bytes are valid
    // UTF-8, else in AFallbackEncoding.
    static void LoadScriptFile(TQRLMemoryStream& AThis, const String& AFileName, const TEncoding* AFallbackEncoding);
};

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(const TBytes& ABytes);
