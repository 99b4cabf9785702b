// Screen positions in a grid, summed from cell extents.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/rtl/System.h"

// A cell extent may be as large as an integer, and the cells' extents are summed into positions: the sum is
// taken in 64 bits and kept within a bound far beyond any screen, with room left for the line and edge widths
// added to a position afterwards, so a huge cell puts what follows it out of view instead of at a negative place.
inline constexpr Integer kGridPositionLimit = 1 << 30;

inline Integer GridPosition(int64_t value) {
    return static_cast<Integer>(std::clamp<int64_t>(value, -kGridPositionLimit, kGridPositionLimit));
}

// Position plus a cell's extent and the line after it.
inline Integer GridAdvance(Integer position, Integer extent, Integer line = 0) {
    return GridPosition(int64_t(position) + extent + line);
}
