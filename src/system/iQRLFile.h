// The exception of the runtime library's file helpers.
#pragma once

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EQRLFile, Exception)
