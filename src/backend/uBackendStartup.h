// The backend's classes by class name, for the module's start-up.
#pragma once

// Makes the descriptor classes whose properties are published known by class name.
void RegisterDescriptorClasses();
