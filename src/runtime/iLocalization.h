// The build's national localisation: this build is Slovak, its ANSI code page 1250.
#pragma once

#include <bitset>

#include "platform/rtl/SysUtils.h"

class CFxLocalization {
public:
    enum TKind { lkCzech, lkSlovak, lkSwitzer };
    using TKindSet = std::bitset<3>;

    static TKind Kind() { return lkSlovak; }
    // Two-letter code of the build's kind: "SK".
    static String KindCode();
    static String KindCode(TKind kind);
    // The text for a choice on Kind that meets none of the known kinds.
    static String UnknownKindMessage();
    // The code page of the default ANSI encoding.
    static Integer CodePage() { return 1250; }
};
