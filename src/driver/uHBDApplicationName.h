// The host program's name as the module knows it: set at start-up, after the bank driver's unit.
#pragma once

#include "platform/rtl/SysUtils.h"

// The file name part of the host program's path.
String& ApplicationName();

// Sets ApplicationName and the frame's UpperApplicationName (the same in upper case, in the user's locale).
void InitializeHBDApplicationName();
void FinalizeHBDApplicationName();
