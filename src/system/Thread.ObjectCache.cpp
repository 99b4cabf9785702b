/*
 * Gives each thread its own object slots and frees them from the thread-end registry or, where
 * that never runs, from the destructor of the thread-local holder.
 */
#include "system/Thread.ObjectCache.h"

#include <utility>

#include "platform/rtl/SysUtils.h"
#include "system/Thread.Vars.h"

namespace {
struct TSlots {
    TObject* Slot[ThreadObjectSlotCount] = {};
    void Free() {
        // The slot is already null when its object's destructor runs, and a second Free finds
        // nothing to delete.
        for (TObject*& s : Slot) delete std::exchange(s, nullptr);
    }
    ~TSlots() { Free(); } // threads that never run the registry
};
thread_local TSlots tSlots;
} // namespace

TObject*& ThreadObjectSlot(Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && AIndex < ThreadObjectSlotCount);
    return tSlots.Slot[AIndex];
}

void FreeThreadObjectSlots() { tSlots.Free(); }

void InitializeThreadObjectCache() { RegisterThreadFinalizeProc(FreeThreadObjectSlots); }

void FinalizeThreadObjectCache() { UnregisterThreadFinalizeProc(FreeThreadObjectSlots); }
