/*
 * Passes the inherited character verdict through the check shared with TQxEdit, and registers the
 * class.
 */
#include "controls/uQxDirectoryEdit.h"

#include "controls/uQxEdit.h"
#include "platform/rtl/TypInfo.h"

bool TQxDirectoryEdit::IsValidChar(Char AKey) {
    return QxEditIsValidChar(this, TQCLDirectoryEdit::IsValidChar(AKey), AKey);
}

void InitializeQxDirectoryEdit() { RegisterClass<TQxDirectoryEdit>(); }
