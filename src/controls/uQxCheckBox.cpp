/*
 * Counts start-ups for the check box: after two Initialize calls the hook goes at the second
 * Finalize, and a Finalize with no start-up before it does nothing.
 */
#include "controls/uQxCheckBox.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

namespace {
Integer gQxCheckBoxInitCount = 0;
}

void InitializeQxCheckBox() {
    if (gQxCheckBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxCheckBox, TQCLCustCheckBoxStyleHook>();
    RegisterClass<TQxCheckBox>();
}

void FinalizeQxCheckBox() {
    if (gQxCheckBoxInitCount == 0 || --gQxCheckBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxCheckBox, TQCLCustCheckBoxStyleHook>();
}
