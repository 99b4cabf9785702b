// Texts typed into the multi-line grid's number and duration cells, read before any field sees them.
#pragma once

#include "platform/rtl/System.h"

// Reads a duration typed as hours:minutes:seconds (blanks count as zeros) into seconds. False for a text
// that is no duration: a part that is no number, a negative part, minutes above 59 or seconds above 59.99,
// or more than three parts.
bool ParseDurationText(const String& AText, double& ASeconds);
// Blanks trimmed, thousand separators removed, "." and "," taken as the decimal separator; "" gives "0".
String NormalizeFloatText(const String& AText);
