// The component library's radio-button style hook: the platform's, registered for radio buttons by the style
// manager.
#pragma once

#include "platform/vcl/RadioButton.h"

class TQCLCustRadioButtonStyleHook : public TRadioButtonStyleHook {
    QX_CLASS(TQCLCustRadioButtonStyleHook, TRadioButtonStyleHook)
public:
    using TRadioButtonStyleHook::TRadioButtonStyleHook;
};
