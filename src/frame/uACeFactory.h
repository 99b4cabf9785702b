// Creation and registration of the frame's services: each service class offers a creation function that
// the registering code can hold, and registration puts a new service under its interface's GUID.
#pragma once

#include "system/uAppContext.h"

// Makes a new service object, answered as its IInterface.
using TQxACeCreateFunc = IPtr<IInterface> (*)();

template <class T> IPtr<IInterface> NewACe() { return MakeIntf<IQxDisposable, T>(); }

// Registers a new service made by ACreate under AGuid in AContext.
void RegisterACe(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid, TQxACeCreateFunc ACreate);
