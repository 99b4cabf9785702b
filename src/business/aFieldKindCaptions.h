// Captions of the field kinds and of the ways a parameter value is entered.
#pragma once

#include <array>

#include "platform/rtl/System.h"

// Number, short text, date and time, binary data, long text, logical value.
extern std::array<String, 6> FieldKindCaptions;
// 0 by choosing a value, 1 by typing an expression.
extern std::array<String, 2> ParamValueEntryCaptions;

void InitializeaFieldKindCaptions();
void FinalizeaFieldKindCaptions();
