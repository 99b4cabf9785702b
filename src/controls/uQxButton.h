// The framework's push button: the library's button under its own registered style hook.
#pragma once

#include "controls/uQCLButton.h"

class TQxButton : public TQCLButton {
    QX_CLASS(TQxButton, TQCLButton)
public:
    using TQCLButton::TQCLButton;

protected:
    // The library's link, which shows the action's shortcut in the hint.
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
};

// Registers the button's style hook and makes the class known to streams (counted).
void InitializeQxButton();
void FinalizeQxButton();
