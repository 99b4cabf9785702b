/*
 * Text other than the flag letter, even empty or unexpected, reads as false instead of failing.
 */
#include "runtime/iQRLBools.h"

#include "runtime/iQRLStrings.h"

bool QRLBool::ToBool(const String& value) { return QRLString::Same(value, u"A", false); }
