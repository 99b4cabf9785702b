// Names and captions of the data types that scripts exchange with the scripting web interface.
#pragma once

#include <array>

#include "platform/rtl/System.h"

// Row 0 the single forms, row 1 the array forms; columns: small number, integer, date and time,
// double-precision decimal, large decimal, string, business object.
using TQxScriptingDataTypeTable = std::array<std::array<String, 7>, 2>;

extern const String ScriptingNamespace;
// Type names: constants.
const TQxScriptingDataTypeTable& ScriptingDataTypeNames();
// Captions: resource texts, filled by the unit's initialisation.
extern TQxScriptingDataTypeTable ScriptingDataTypeCaptions;

void InitializeaScriptingDataTypes();
void FinalizeaScriptingDataTypes();
