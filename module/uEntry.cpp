// The library's own load and unload. This object is linked after every unit of the module, so the load
// function runs after the units' static initialisers.
#include <cstdlib>
#include <thread>

#include "platform/rtl/Interaction.h"
#include "system/uLogs.h"
#include "uStartup.h"

namespace {

// The project's attach and detach run inside the load and unload: what they raise is logged here and goes
// no further.
template <class F> void Guarded(const char16_t* AStep, F&& AWork) noexcept {
    try {
        AWork();
    } catch (const Exception& e) {
        try {
            CFxLog::Log(GetSysLog(), llException, Format(u"%s failed: %s: %s", {AStep, e.ClassName(), e.Message()}));
        } catch (...) {
        }
    } catch (...) {
        try {
            CFxLog::Log(GetSysLog(), llException, Format(u"%s failed", {AStep}));
        } catch (...) {
        }
    }
}

void DetachAndFinalize() {
    Guarded(u"PROCESS_DETACH", [] { NotifyModuleDetach(); });
    FinalizeModuleUnits();
}

// At process exit the exiting thread's thread-local data is already gone, and some finalisations run
// thread-end procedures on the calling thread: they run on a thread of their own.
void KelvaraBankExit() {
    try {
        std::thread(&DetachAndFinalize).join();
    } catch (...) {
        // no thread to be had: the process ends anyway
    }
}

__attribute__((constructor)) void KelvaraBankLoad() {
    try {
        // KB_INTERACTIVE=1: a person at the terminal answers the module's questions
        InitializeConsoleInteraction();
        InitializeModuleUnits();
    } catch (...) {
        // the module stays loaded; without a driver object every export answers its failure value
        return;
    }
    Guarded(u"PROCESS_ATTACH", [] { RunModuleEntry(); });
    // At process exit the units' static objects are destroyed before the library's destructor runs;
    // registered now, after they were made, the finalisations run before they go.
    std::atexit(&KelvaraBankExit);
}

// Unloading with dlclose: the finalisations run before the static objects go (after an exit-time run
// this does nothing).
__attribute__((destructor)) void KelvaraBankDestroy() { DetachAndFinalize(); }

} // namespace
