// The start-up of the module: every unit's initialisation in one explicit order, the finalisations in
// reverse. The library runs it when it is loaded and unloaded; test fixtures may run it too.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// One unit's start-up work; either function may be missing.
struct TQxUnitStartup {
    const char16_t* Unit;
    void (*Initialize)();
    void (*Finalize)();
};

// The units in the order they initialise.
const std::vector<TQxUnitStartup>& ModuleUnits();

// Initialises every unit in order. Calls are counted: only the first does the work. When a unit fails,
// the units already initialised are finalised again and the failure passes on.
void InitializeModuleUnits();
// Finalises in reverse order once the last InitializeModuleUnits is matched.
void FinalizeModuleUnits();
