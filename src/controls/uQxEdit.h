// The framework's edit: a character is typed only when the linked field accepts it and, for a framework
// dataset, when the dataset's own character check for the field does.
#pragma once

#include "controls/uQCLEdit.h"

class TQxEdit : public TQCLEdit {
    QX_CLASS(TQxEdit, TQCLEdit)
public:
    using TQCLEdit::TQCLEdit;
    bool IsValidChar(Char AKey) override;
};

// The check of both edits: AInherited is the field's own verdict.
bool QxEditIsValidChar(TQCLCustEdit* AEdit, bool AInherited, Char AKey);

// Registers the edit's style hook and makes the class known to streams (counted).
void InitializeQxEdit();
void FinalizeQxEdit();
