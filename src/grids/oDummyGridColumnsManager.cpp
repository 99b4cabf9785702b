/*
 * Creates the dummy manager's layout lists and layouts on first request and keeps them, so later
 * calls return the same objects.
 */
#include "grids/oDummyGridColumnsManager.h"

IPtr<IQxGridLayouts> TQxDummyGridColumnsManager::GetLayouts() {
    if (!fLayouts) fLayouts = IPtr<IQxGridLayouts>(new TQxDummyGridLayouts());
    return fLayouts;
}

IPtr<IQxGridLayouts> TQxDummyGridColumnsManager::GetVolatileLayouts() {
    if (!fVolatileLayouts) fVolatileLayouts = IPtr<IQxGridLayouts>(new TQxDummyGridLayouts());
    return fVolatileLayouts;
}

IPtr<IQxGridLayout> TQxDummyGridColumnsManager::Made(IPtr<IQxGridLayout>& ASlot) {
    // ASlot refers to the manager's own member, so the layout made here stays there.
    if (!ASlot) ASlot = GetLayouts()->New();
    return ASlot;
}
