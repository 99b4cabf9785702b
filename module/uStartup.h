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

// The module's DLL procedure (the type of frame/uDLLProject.h): the entry routine may install one (a DLL
// project does); the unload calls it with DLL_PROCESS_DETACH before the finalisations.
using TDLLProc = void (*)(Integer AReason);
TDLLProc& ModuleDllProc();
// The module's entry routine, run by the load after the unit initialisations: it hands the driver's project
// class to the DLL project runner, which starts the project at once. A failing start raises (the project has
// logged it and is disposed); the exports keep working without a project.
void RunModuleEntry();
// Calls the installed DLL procedure with DLL_PROCESS_DETACH, once per run of the entry routine.
void NotifyModuleDetach();
