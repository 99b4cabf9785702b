/*
 * Gives TQxButton its action link, a TQCLActionLink, and registers it for styling and streaming;
 * nothing here counts repeated calls.
 */
#include "composite/uQxButton.h"

#include "controls/uQCLAction.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

std::unique_ptr<TControlActionLink> TQxButton::CreateActionLink() { return std::make_unique<TQCLActionLink>(this); }

void InitializeQxButton() {
    TCustomStyleEngine::RegisterStyleHook<TQxButton, TQCLButtonStyleHook>();
    RegisterClass<TQxButton>();
}

void FinalizeQxButton() { TCustomStyleEngine::UnRegisterStyleHook<TQxButton, TQCLButtonStyleHook>(); }
