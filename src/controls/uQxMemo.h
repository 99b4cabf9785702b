// The framework's memo: text pasted in place of the selection, the caret right after it with nothing
// selected. A memo bound to a field pastes only when its link could put the record in edit mode: text written
// into a control whose field cannot take it would be lost or shown as saved.
#pragma once

#include "controls/uQCLMemo.h"

class TQxMemo : public TQCLMemo {
    QX_CLASS(TQxMemo, TQCLMemo)
public:
    using TQCLMemo::TQCLMemo;
    // False: the bound record could not be edited and nothing changed.
    bool PasteText(const String& AText);
};

// The rule on the memo's text: AValue is the text (lines joined by CR LF), ASelStart and ASelLength its
// selection (0-based, as the control keeps them; out-of-range values are pulled into the text).
// False: nothing was changed.
bool QxMemoPasteText(TFieldDataLink* ALink, String& AValue, Integer& ASelStart, Integer& ASelLength,
                     const String& AText);

// Registers the library memo's style hook for the class (counted) and makes it known to streams.
void InitializeQxMemo();
void FinalizeQxMemo();
