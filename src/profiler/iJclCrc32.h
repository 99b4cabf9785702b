// The 32-bit CRC of the profiler's method ids (polynomial 0x04C11DB7, most significant bit first, no
// reflection, no final inversion; the seed's four bytes are fed after the data).
#pragma once

#include <cstddef>

#include "platform/rtl/System.h"

Cardinal ComputeCrc32(const void* AData, size_t ACount, Cardinal ASeed);
// Over the text's UTF-16LE code units, seed 0.
Cardinal ComputeCrc32OfText(StringView AText);
