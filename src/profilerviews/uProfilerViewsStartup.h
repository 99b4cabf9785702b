// The start-up functions of the profiler's views, in a light header for the module's start-up.
#pragma once

void InitializeProfilerViews();
void FinalizeProfilerViews();
