// The XML engine's components by class name: forms and scripts create them and reach their published
// properties.
#pragma once

void RegisterRtlZideClasses();
