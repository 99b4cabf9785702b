// The framework's control box: the library's box of action controls under the framework's name.
#pragma once

#include "controls/uQCLControlBox.h"

class TQxControlBox : public TQCLControlBox {
    QX_CLASS(TQxControlBox, TQCLControlBox)
public:
    using TQCLControlBox::TQCLControlBox;
};
