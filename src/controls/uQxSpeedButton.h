// The framework's speed button: the library's speed button under the framework's name, the base of the
// navigator's buttons.
#pragma once

#include "controls/uQCLSpeedButton.h"

class TQxSpeedButton : public TQCLSpeedButton {
    QX_CLASS(TQxSpeedButton, TQCLSpeedButton)
public:
    using TQCLSpeedButton::TQCLSpeedButton;
};
