// The module's hook libraries (auxiliary shared libraries unloaded with the module) and the shutdown step
// that frees them and disposes the process-wide top application context.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

template <class T> class IQxStrings;

class CFxDllHooks {
public:
    CFxDllHooks() = delete;
    // Frees every library of the list whose handle is not 0, in list order, then empties the list.
    static void FreeHookLibraries();
};

// The list: a library's name with its handle as the line's data (0 = none); nil outside the unit's
// start-up. Whatever loads a hook library adds it here.
IPtr<IQxStrings<NativeUInt>> HookLibraries();

// Frees the hook libraries, then disposes the top application context (which stays in place).
void ReleaseDLLHooksAndAppContext();

void InitializeDLLHooks();
void FinalizeDLLHooks();
