/*
 * Replaces a memo's selection with given text. PasteText copies text and selection out of the
 * control, lets QxMemoPasteText change the copies, and writes them back only on success.
 */
#include "controls/uQxMemo.h"

#include <algorithm>

#include "platform/db/DBCtrls.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

bool QxMemoPasteText(TFieldDataLink* ALink, String& AValue, Integer& ASelStart, Integer& ASelLength,
                     const String& AText) {
    const bool bound = ALink && ALink->DataSource() && !ALink->FieldName().empty();
    // Asked before the text changes, so a refusal leaves everything as it was. A link without a
    // data source or field name counts as unbound and skips this.
    if (bound && !ALink->Edit()) return false;
    const Integer length = static_cast<Integer>(AValue.size());
    const Integer start = std::clamp(ASelStart, 0, length);
    const Integer count = std::clamp(ASelLength, 0, length - start);
    // With "abcdef", start 2, length 3 and "XY" pasted, the text becomes "abXYf" and the caret
    // goes to 4.
    AValue = AValue.substr(0, size_t(start)) + AText + AValue.substr(size_t(start + count));
    ASelStart = start + static_cast<Integer>(AText.size());
    ASelLength = 0;
    return true;
}

bool TQxMemo::PasteText(const String& AText) {
    String text = Text();
    Integer start = SelStart(), length = SelLength();
    if (!QxMemoPasteText(DataLink(), text, start, length, AText)) return false;
    SetText(text);
    SetSelStart(start);
    SetSelLength(0);
    return true;
}

namespace {
Integer gQxMemoInitCount = 0;
}

void InitializeQxMemo() {
    if (gQxMemoInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxMemo, TQCLCustMemoStyleHook>();
    RegisterClass<TQxMemo>();
}

void FinalizeQxMemo() {
    if (gQxMemoInitCount == 0 || --gQxMemoInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxMemo, TQCLCustMemoStyleHook>();
}
