// The picture of the platform's radio buttons under the component library's style: the glyph, the caption
// in the style's colours, emphasised while the button is focused, checked or under the mouse, and the focus
// rectangle. The style manager's radio-button hook paints through it once the library started.
#pragma once

#include "platform/vcl/Controls.h"

class TCanvas;

// The glyph box and the caption box of a radio button's layout.
TRect QCLRadioButtonGlyphRect(TWinControl* AButton);
TRect QCLRadioButtonCaptionRect(TWinControl* AButton, TCanvas* ACanvas);

// Hands the painter to the radio-button hook (counted).
void InitializeQCLRadioButton();
void FinalizeQCLRadioButton();
