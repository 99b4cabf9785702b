// Helpers on the platform's encoding class.
#pragma once

#include "platform/rtl/Encoding.h"

struct TEncodingHelper {
    // The text encoded with Encoding and decoded back: what survives that code page.
    static String RoundTrip(const TEncoding* encoding, const String& text);
    // The text in Unicode normalisation form C; raises Exception "Chyba pri normalizácii reťazca, kód: %d".
    static String NormalizeNFC(const String& text);
};
