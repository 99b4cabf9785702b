// The drop-down lists of the grids' editors are top-level windows (uVclGridsEditList.cpp, uVclDBGridsEdit.cpp).
#pragma once

#include "platform/vcl/Windows.h"

// A drop-down list's window does not go with its editor's (the grid given another parent makes its windows anew),
// and its control forgets it: left, it would take messages for the control after the control went. Destroyed as the
// control makes its next window.
inline void DestroyForgottenPopup(HWND& APopupWnd) {
    const HWND old = APopupWnd;
    APopupWnd = 0;
    if (old && IsWindow(old)) DestroyWindow(old);
}
