// The dataset library's classes by class name, for the module's start-up.
#pragma once

// Makes the framework datasets known by class name (forms and scripts create them).
void RegisterDatasetClasses();
