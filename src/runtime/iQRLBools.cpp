#include "runtime/iQRLBools.h"

namespace {
// Case folded only in a-z, as the text helpers' case-insensitive Same does.
bool SameAscii(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        Char x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x -= 32;
        if (y >= u'a' && y <= u'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}
} // namespace

bool QRLBool::ToBool(const String& value) { return SameAscii(value, u"A"); }
