// The start-up functions of this library's units, in one light header: the units' own headers cannot all be
// included together (their enumerations share names), and the module's start-up needs them all.
#pragma once

// Makes the navigator known by its class name (the selection dialogs make it so).
void InitializeQxDBNavigator();
// Gives the modal dialogs the roll combo edits' routines for their "RollComboEdits" settings.
void InitializeQxCustRollComboEdit();
void FinalizeQxCustRollComboEdit();
// Makes TQxFrameController the frame controller of every modal dialog.
void InitializeFrameController();
void FinalizeFrameController();
// Style hooks and class registrations of the framework controls.
void InitializeQxButton();
void FinalizeQxButton();
void RegisterQxLabel();
void InitializeQxPageControl();
void FinalizeQxPageControl();
void InitializeQxStringGrid();
void FinalizeQxStringGrid();
void InitializeQALVirtualStringTree();
void FinalizeQALVirtualStringTree();
// The composite controls that no unit start-up registers: the roll popup list and the component tree.
void RegisterCompositeClasses();
// Lets the business-object datasets mark bound controls read-only the framework's way (colours, tab stops).
void InitializeCtlFunc();
void FinalizeCtlFunc();
