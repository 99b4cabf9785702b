// The product system this build belongs to.
#pragma once

#include <cstdint>

constexpr uint8_t ActualSystemID = 0;
