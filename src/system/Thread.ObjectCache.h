// Five per-thread object slots; the objects are freed at the thread's end.
#pragma once

#include "platform/rtl/System.h"

constexpr Integer ThreadObjectSlotCount = 5;

// The calling thread's slot AIndex (0..4); the slot owns the object put into it.
TObject*& ThreadObjectSlot(Integer AIndex);
// Thread-end procedure: clears every slot, first to last, and frees what it held.
void FreeThreadObjectSlots();

void InitializeThreadObjectCache();
void FinalizeThreadObjectCache();
