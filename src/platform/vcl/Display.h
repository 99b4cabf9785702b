// The screen: when the process has a display, the visual library shows each visible top-level window as a
// window there (through SDL2, loaded at run time) and turns the display's input into the platform's
// messages. Painting never depends on it: the windows show the pictures that the library paints anyway.
#pragma once

#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"

// The display went away while a question waited for its answer.
QX_EXCEPTION(EDisplayLost, ENonInteractive)

// Whether the process shows its windows on a display. Decided once, on first use: a display is used when
// DISPLAY or WAYLAND_DISPLAY is set, KB_DISPLAY is not "0", SDL2 loads and its video starts.
bool DisplayActive();
// The display's monitors, work areas and DPI replace the assumed screen's before anyone measures it (the
// first dialog of a run is placed on them, the first font is made at that DPI). The display is the main
// thread's: on another thread, and while the display opens, the screen stays as it is.
void KnowDisplay();
// The choice in words, for the log and the host.
String DisplayChoice();
// The same choice for a process that shows no windows itself (a host that loads the module, which makes
// its own): the display is opened and closed again.
bool ProbeDisplay(String& AChoice);
// The display went away after it was chosen: questions are cancelled from then on.
bool DisplayLost();

// A shown form's modal loop on the display: the other top-level windows of the thread disabled, waiting
// for events, messages and timers; the form's modal result. Raises EDisplayLost when the display goes.
TModalResult RunModalOnDisplay(TCustomForm* form);

// A box with a text and buttons (modal result, caption; from the left) in a window; the clicked button's
// result. Closing the window answers Cancel, whatever the buttons.
Integer AskButtonsOnDisplay(const String& caption, const String& text,
                            const std::vector<std::pair<Integer, String>>& buttons, size_t defaultIndex);

class TPopupMenu;
// Shows a popup menu as a window at a screen point and runs it until an item is clicked (then the item's
// Click), Escape, or a click elsewhere; false when there is no display.
bool ShowPopupOnDisplay(TPopupMenu* menu, const TPoint& at);

// Asks a question of the interaction layer in a window (a message box, a choice, a list or a text); false
// when there is no display to ask on.
bool AskOnDisplay(const TInteractionQuestion& AQuestion, String* AText, Integer& AResult);
