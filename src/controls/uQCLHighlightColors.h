// The colours that highlight things: the component being edited, a validation mark, the grouping bands of
// grids and three signal colours, from the style manager's named colours.
#pragma once

#include "platform/vcl/Graphics.h"

class CFxHighlightColors {
public:
    CFxHighlightColors() = delete;
    static TColor Highlight();
    // The style's highlight while the style services are enabled (no style manager asked), else the named one.
    static TColor Validation();
    static TColor GroupingColor();
    static TColor GridDynamicGroupingColor();
    // 0 green, 1 yellow, 2 red; anything else white.
    static TColor SCMSuppliersColors(Integer AColorType);
};
