// Start-up of the units of this library that the forms library's dialogs reach through what they install. One
// light header: the units' own headers cannot all be included together.
#pragma once

// Makes the navigator known by its class name (the selection dialogs make it so).
void InitializeQxDBNavigator();
// Gives the modal dialogs the roll combo edits' routines for their "RollComboEdits" settings.
void InitializeQxCustRollComboEdit();
void FinalizeQxCustRollComboEdit();
