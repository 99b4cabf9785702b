// The framework's directory edit: the library's folder edit with the framework edit's character check.
#pragma once

#include "controls/uQCLFileNameEdit.h"

class TQxDirectoryEdit : public TQCLDirectoryEdit {
    QX_CLASS(TQxDirectoryEdit, TQCLDirectoryEdit)
public:
    using TQCLDirectoryEdit::TQCLDirectoryEdit;
    bool IsValidChar(Char AKey) override;
};

void InitializeQxDirectoryEdit();
