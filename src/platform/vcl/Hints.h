// Hints: the short hint (the part of Hint before "|") of the control the mouse rests on, when the control's
// ShowHint holds, shows in a small window of its own under the pointer after a pause; it goes when the
// mouse leaves the control, a button or a key is pressed, or after a while. The window's caption is the text.
#pragma once

#include "platform/vcl/Controls.h"

// The control under the mouse changed (nil: none).
void HintMouseControl(TControl* AControl);
// A button or a key was pressed: the hint goes, and comes again only when the mouse enters a control anew.
void CancelHint();
// The control is going: no hint is shown for it any more.
void HintControlGone(TControl* AControl);
// The window that shows a hint now, nil when none shows.
TCustomControl* ShownHintWindow();
// The extended style of a window that never takes the activation nor the keyboard (the hint's).
constexpr Cardinal WS_EX_NOACTIVATE = 0x08000000;
// The pauses: before a hint shows, and how long it stays (ms).
constexpr Cardinal cHintPause = 500;
constexpr Cardinal cHintHidePause = 5000;
