// The framework's action-list controller: builds the framework's controls (button, check box, separator panel,
// combo button, and the box for the actions kept apart) from an action list.
#pragma once

#include "controls/uQCLActionListController.h"

class TQxActionListController : public TQCLActionListController {
    QX_CLASS(TQxActionListController, TQCLActionListController)
public:
    using TQCLActionListController::TQCLActionListController;
    TClass GetControlBoxClass() override;
    TClass GetButtonClass() override;
    TClass GetCheckBoxClass() override;
    TClass GetPanelClass() override;
    TClass GetComboButtonClass() override;
};

// Makes the controller and the classes it builds known to the class registry, and registers their hooks.
void InitializeQxActionListController();
void FinalizeQxActionListController();
