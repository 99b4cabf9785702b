// The library's own load and unload. This object is linked after every unit of the module, so the load
// function runs after the units' static initialisers.
#include <cstdlib>
#include <thread>

#include "uStartup.h"

namespace {

// At process exit the exiting thread's thread-local data is already gone, and some finalisations run
// thread-end procedures on the calling thread: they run on a thread of their own.
void KelvaraBankExit() {
    try {
        std::thread(&FinalizeModuleUnits).join();
    } catch (...) {
        // no thread to be had: the process ends anyway
    }
}

__attribute__((constructor)) void KelvaraBankLoad() {
    try {
        InitializeModuleUnits();
    } catch (...) {
        // the module stays loaded; without a driver object every export answers its failure value
        return;
    }
    // At process exit the units' static objects are destroyed before the library's destructor runs;
    // registered now, after they were made, the finalisations run before they go.
    std::atexit(&KelvaraBankExit);
}

// Unloading with dlclose: the finalisations run before the static objects go (after an exit-time run
// this does nothing).
__attribute__((destructor)) void KelvaraBankDestroy() { FinalizeModuleUnits(); }

} // namespace
