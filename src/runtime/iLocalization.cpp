/*
 * Gives the two-letter code of a localisation kind, alone or inside the error text.
 */
#include "runtime/iLocalization.h"

namespace {
// Indexed by the value of TKind, so the order must stay Czech, Slovak, Swiss and a new kind needs
// an entry here.
const char16_t* const kKindCodes[] = {u"CZ", u"SK", u"CH"};
}

String CFxLocalization::KindCode(TKind kind) { return kKindCodes[static_cast<int>(kind)]; }

String CFxLocalization::KindCode() { return KindCode(Kind()); }

String CFxLocalization::UnknownKindMessage() {
    return Format(u"Unknown national localization %0:s", {KindCode()});
}
