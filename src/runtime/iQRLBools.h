// The framework's flag booleans stored as text: "A" (áno) and "N" (nie).
#pragma once

#include "platform/rtl/System.h"

class QRLBool {
public:
    // True only for the one letter "A" in either case; no trimming.
    static bool ToBool(const String& value);
    static String ToStr(bool value) { return value ? u"A" : u"N"; }
};
