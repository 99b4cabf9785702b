/*
 * Turns a Variant into text through the runtime library's VarToStr.
 */
#include "platform/rtl/Variants.h"
#include "runtime/iQRLStrings.h"

// The leading :: is needed: unqualified, the name would find this member and recurse.
String QRLString::VarToStr(const Variant& V) { return ::VarToStr(V); }
