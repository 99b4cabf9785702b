// A key held down comes again as key-downs marked as repeats (bit 30 of lParam): a control that acts once per
// press handles those with a flag set, so that its key handler can tell them from the press.
#pragma once

#include "platform/vcl/Controls.h"

inline bool IsKeyRepeat(const TMessage& AMessage) {
    return AMessage.Msg == WM_KEYDOWN && (AMessage.LParam & (LPARAM(1) << 30));
}

// Runs AHandle with ARepeating set, cleared again however it ends.
template <class F>
void HandleKeyRepeat(bool& ARepeating, F&& AHandle) {
    ARepeating = true;
    try {
        AHandle();
    } catch (...) {
        ARepeating = false;
        throw;
    }
    ARepeating = false;
}
