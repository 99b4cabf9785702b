// The framework's check box: the library's check box under the framework's name and its registered hook.
#pragma once

#include "controls/uQCLCheckBox.h"

class TQxCheckBox : public TQCLCheckBox {
    QX_CLASS(TQxCheckBox, TQCLCheckBox)
public:
    using TQCLCheckBox::TQCLCheckBox;
};

// Registers the check box's style hook and makes the class known to streams (counted).
void InitializeQxCheckBox();
void FinalizeQxCheckBox();
