// The framework's combo button: linked to a framework multi action, a click runs the clicked item through the
// action (measured there), unless the user gave the button a handler of its own.
#pragma once

#include "controls/uQCLCustComboButton.h"

class TQxComboButton : public TQCLComboButton {
    QX_CLASS(TQxComboButton, TQCLComboButton)
public:
    using TQCLComboButton::TQCLComboButton;
    void DoClick(TObject* Sender, Integer Index) override;
};

// Registers the button's style hook and makes the class known to streams (counted).
void InitializeQxComboButton();
void FinalizeQxComboButton();
