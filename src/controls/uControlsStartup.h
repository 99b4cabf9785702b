// The start-up functions of the component library's units, in one light header: the module's start-up runs
// them and the units' own headers cannot all be included together.
#pragma once

void InitializeQCLEdit();
void FinalizeQCLEdit();
void InitializeQCLFileNameEdit();
void FinalizeQCLFileNameEdit();
void InitializeQCLStringGrid();
void FinalizeQCLStringGrid();
void InitializeQCLToolBar();
void FinalizeQCLToolBar();
void InitializeQCLMemo();
void FinalizeQCLMemo();
void InitializeQCLCheckBox();
void FinalizeQCLCheckBox();
void InitializeQCLComboBox();
void FinalizeQCLComboBox();
void InitializeQCLRadioGroup();
void FinalizeQCLRadioGroup();
void InitializeQCLListBox();
void FinalizeQCLListBox();
void InitializeQCLTreeView();
void FinalizeQCLTreeView();
void InitializeQCLGroupBox();
void FinalizeQCLGroupBox();
void InitializeQCLComboButton();
void FinalizeQCLComboButton();
void InitializeQCLMultiAction();
void InitializeQCLActionListController();
void InitializeQxRadioGroup();
void FinalizeQxRadioGroup();
void InitializeQxMemo();
void FinalizeQxMemo();
void InitializeQxCheckBox();
void FinalizeQxCheckBox();
void InitializeQxComboBox();
void FinalizeQxComboBox();
void InitializeQxEdit();
void FinalizeQxEdit();
void InitializeQxDirectoryEdit();
void InitializeQxListBox();
void FinalizeQxListBox();
void InitializeQxMultiAction();
void InitializeQxActionListController();
void FinalizeQxActionListController();
// The component library's classes that no unit start-up registers: bases that forms name, and components
// made by their owners or by the dialogs.
void RegisterControlsClasses();
