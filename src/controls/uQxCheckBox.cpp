#include "controls/uQxCheckBox.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

namespace {
Integer gInitCount = 0;
}

void InitializeQxCheckBox() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxCheckBox, TQCLCustCheckBoxStyleHook>();
    RegisterClass<TQxCheckBox>();
}

void FinalizeQxCheckBox() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxCheckBox, TQCLCustCheckBoxStyleHook>();
}
