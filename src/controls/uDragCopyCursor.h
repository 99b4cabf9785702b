// The drag-copy cursor: the module's cursor "CAT_DRAG_COPY" in the screen's cursor table.
#pragma once

#include "platform/rtl/SysUtils.h"

// Its number in the screen's cursor table.
constexpr Integer crDragCopy = -23;

// Loads the cursor into the table; the finalisation destroys the cursor held there.
void InitializeDragCopyCursor();
void FinalizeDragCopyCursor();
