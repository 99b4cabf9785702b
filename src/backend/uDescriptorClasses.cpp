// The descriptor classes known by class name: their published properties are what a descriptor exports and
// what scripts reach by name.
#include "backend/uBackendStartup.h"

#include "backend/uDescriptors.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRollDescriptors.h"
#include "platform/rtl/TypInfo.h"

void RegisterDescriptorClasses() {
    RegisterClass<TQxVersionStreamedDescriptor>();
    RegisterClass<TQxClassDescriptor>();
    RegisterClass<TQxDefRollDescriptor>();
}
