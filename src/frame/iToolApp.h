// The exceptions of a tool project: no log, no application context.
#pragma once

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EToolApp, Exception)
QX_EXCEPTION(ELogInstanceIsNil, EToolApp)
QX_EXCEPTION(EAppContextIsNil, EToolApp)

extern const char16_t* const SLogInstanceIsNil; // "Logovanie nie je dostupné! Text správy:\r\n%s"
extern const char16_t* const SAppContextIsNil;  // "Aplikačný kontext nie je dostupný!"
