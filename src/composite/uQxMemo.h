// The framework memo's paste: the pasted text replaces the selection, and the caret ends right after it
// with nothing selected. A memo bound to a field pastes only when its link could put the record in edit
// mode: text written into a control whose field cannot take it would be lost or shown as saved.
#pragma once

#include "platform/rtl/SysUtils.h"

class TFieldDataLink;

// AValue is the memo's text (lines joined by CR LF), ASelStart and ASelLength its selection (0-based, as
// the control keeps them; out-of-range values are pulled into the text). False: nothing was changed.
bool QxMemoPasteText(TFieldDataLink* ALink, String& AValue, Integer& ASelStart, Integer& ASelLength,
                     const String& AText);
