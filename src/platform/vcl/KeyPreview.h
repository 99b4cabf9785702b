// With KeyPreview a form sees a typed character before the focused control does, as it sees a key going
// down: its KeyPress may change the character or swallow it (0). A character is shown to the form once, also
// when the control hands it on to a part of its own (a combo box to its edit part).
#pragma once

#include "platform/vcl/Controls.h"

// Shows Key to Control's form when the form previews keys; lasts while the control handles the character.
class TTypedCharPreview {
public:
    TTypedCharPreview(TWinControl* AControl, Char& AKey);
    ~TTypedCharPreview();
    TTypedCharPreview(const TTypedCharPreview&) = delete;
    TTypedCharPreview& operator=(const TTypedCharPreview&) = delete;

private:
    TWinControl* fOuter;
};

// Shows a key going down (ADown) or up to Control's form when the form previews keys; answers whether the
// control goes on with it: not when the form swallowed it (0) or its handlers freed the control.
bool FormPreviewsKey(TWinControl* AControl, Word& AKey, bool ADown);
