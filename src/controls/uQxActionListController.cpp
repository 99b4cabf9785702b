/*
 * Tells the inherited controller which class to use for each kind of control, by overriding its
 * class getters. The initialise function registers the controller and its control classes, leaving
 * the button and combo button to their own initialisers.
 */
#include "controls/uQxActionListController.h"

#include "controls/uQCLCheckBox.h"
#include "controls/uQxButton.h"
#include "controls/uQxComboButton.h"
#include "controls/uQxControlBox.h"
#include "controls/uQxPanel.h"
#include "platform/rtl/TypInfo.h"

TClass TQxActionListController::GetControlBoxClass() { return &TQxControlBox::StaticClassInfo(); }
TClass TQxActionListController::GetButtonClass() { return &TQxButton::StaticClassInfo(); }
TClass TQxActionListController::GetCheckBoxClass() { return &TQxCheckBox::StaticClassInfo(); }
TClass TQxActionListController::GetPanelClass() { return &TQxPanel::StaticClassInfo(); }
TClass TQxActionListController::GetComboButtonClass() { return &TQxComboButton::StaticClassInfo(); }

void InitializeQxActionListController() {
    InitializeQxButton();
    InitializeQxComboButton();
    RegisterClass<TQxActionListController>();
    RegisterClass<TQxControlBox>();
    RegisterClass<TQxCheckBox>();
    RegisterClass<TQxPanel>();
}

// Undoes the two nested initialisers in reverse order, so each call here must match one initialise
// call.
void FinalizeQxActionListController() {
    FinalizeQxComboButton();
    FinalizeQxButton();
}
