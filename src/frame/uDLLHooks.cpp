/*
 * Keeps one module-wide list of hook library handles and unloads them before the top application
 * context is disposed. The list exists only between InitializeDLLHooks() and FinalizeDLLHooks();
 * outside that span freeing does nothing.
 */
#include "frame/uDLLHooks.h"

#include "runtime/iGenericsCollectionsFactory.h"
#include "system/iAppContext.h"
#include "system/iQRLDllFunc.h"
#include "system/uInterfacedObjects.h"

namespace {
IPtr<IQxStrings<NativeUInt>> gHookLibraries;
} // namespace

void CFxDllHooks::FreeHookLibraries() {
    if (!gHookLibraries) return;
    const Integer count = gHookLibraries->GetCount();
    for (Integer i = 0; i < count; ++i) {
        const NativeUInt handle = gHookLibraries->GetDataValue(i);
        if (handle != 0) QRLDllFunc::FreeLibrary(handle);
    }
    // Emptying the list keeps a second call from freeing the same handles again.
    gHookLibraries->Clear();
}

IPtr<IQxStrings<NativeUInt>> HookLibraries() { return gHookLibraries; }

void ReleaseDLLHooksAndAppContext() {
    CFxDllHooks::FreeHookLibraries();
    if (IPtr<IQxApplicationContext> top = GetTopAppContext()) {
        IPtr<IQxDisposable> disposable = Supports<IQxDisposable>(top);
        if (disposable) disposable->Dispose();
    }
}

void InitializeDLLHooks() {
    if (gHookLibraries) return;
    gHookLibraries = CFxCollectionsFactory<NativeUInt>::NewStrings();
    CFxDllHooks::FreeHookLibraries();
}

// Drops only the list and unloads nothing, so FreeHookLibraries() has to run first.
void FinalizeDLLHooks() { gHookLibraries = nullptr; }
