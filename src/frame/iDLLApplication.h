// The exceptions of the DLL application object.
#pragma once

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EDLLApplication, Exception)
// Spelled so, and a class of its own beside the DLL project's ENotImplemented.
QX_EXCEPTION(ENotImplmented, EDLLApplication)
