// Keys typed into numeric edits: the Czech top row as digits, the comma and full stop as the decimal separator.
#pragma once

#include "platform/rtl/FormatSettings.h"

class CFxNumEditKeyFunc {
public:
    CFxNumEditKeyFunc() = delete;
    // é + ě š č ř ž ý á í become 0 to 9; any other key stays.
    static void CorrectCzechCharAsNumber(Char& AKey);
    // The comma and the full stop, less the thousand separator, become the decimal separator.
    static void CorrectDecimalSeparator(Char& AKey, const TFormatSettings& AFrmtSettings);
};
