// The fuzz targets' entry points in the test build's one replay program (the table is made by the build).
#pragma once

#include <cstddef>
#include <cstdint>

struct TFuzzReplayTarget {
    const char* Name;
    int (*Run)(const uint8_t* AData, size_t ASize);
};
extern const TFuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;
