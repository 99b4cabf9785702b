/*
 * Registers the button's style hook and class on the first start-up call and drops the hook on the
 * last matching shutdown call, and gives the button its action link.
 */
#include "controls/uQxButton.h"

#include "controls/uQCLAction.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

std::unique_ptr<TControlActionLink> TQxButton::CreateActionLink() { return std::make_unique<TQCLActionLink>(this); }

namespace {
Integer gInitCount = 0;
}

void InitializeQxButton() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxButton, TQCLButtonStyleHook>();
    RegisterClass<TQxButton>();
}

void FinalizeQxButton() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxButton, TQCLButtonStyleHook>();
}
