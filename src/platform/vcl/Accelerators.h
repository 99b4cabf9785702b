// The accelerator of a caption: the character after its first single "&" ("&&" stands for "&" itself).
#pragma once

#include "platform/rtl/StrUtils.h"

// The accelerator of a caption ("&Nie": N); 0 when it has none.
inline Char AcceleratorOf(StringView ACaption) {
    for (size_t i = 0; i + 1 < ACaption.size(); ++i) {
        if (ACaption[i] != u'&') continue;
        if (ACaption[i + 1] != u'&') return ACaption[i + 1];
        ++i;
    }
    return 0;
}

// Whether AKey is the caption's accelerator, whatever the case of either.
inline bool IsAccel(Char AKey, StringView ACaption) {
    const Char accel = AcceleratorOf(ACaption);
    return accel != 0 && AnsiUpperCase(StringView(&accel, 1)) == AnsiUpperCase(StringView(&AKey, 1));
}

// The caption as shown: without its accelerator's "&" ("&&" shows as "&").
inline String WithoutAccelerator(StringView ACaption) {
    String out;
    for (size_t i = 0; i < ACaption.size(); ++i) {
        if (ACaption[i] == u'&' && i + 1 < ACaption.size()) ++i;
        out += ACaption[i];
    }
    return out;
}
