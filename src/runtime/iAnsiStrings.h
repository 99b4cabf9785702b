// TQxAnsiString: the framework's byte string of code page 1250 (defined with the platform's byte strings).
#pragma once

#include "platform/rtl/Encoding.h"
