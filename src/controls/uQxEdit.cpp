/*
 * Lets the linked dataset have a say in which characters may be typed, and registers the edit's
 * hook and class under a start-up count.
 */
#include "controls/uQxEdit.h"

#include "controls/iDataSet.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

bool QxEditIsValidChar(TQCLCustEdit* AEdit, bool AInherited, Char AKey) {
    // The dataset can narrow the inherited verdict but not widen it: a refused character stays
    // refused, and an edit without a bound link skips the dataset.
    if (!AInherited || !TComponentHelper::IsDataLinkBound(AEdit, AEdit->DataLink())) return AInherited;
    if (auto* check = dynamic_cast<IQxValidationCharObject*>(AEdit->DataLink()->DataSet()))
        return check->IsValidChar(AEdit->DataLink()->FieldName(), AKey);
    return AInherited;
}

bool TQxEdit::IsValidChar(Char AKey) { return QxEditIsValidChar(this, TQCLEdit::IsValidChar(AKey), AKey); }

namespace {
Integer gQxEditInitCount = 0;
}

void InitializeQxEdit() {
    if (gQxEditInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxEdit, TQCLCustEditStyleHook>();
    RegisterClass<TQxEdit>();
}

void FinalizeQxEdit() {
    if (gQxEditInitCount == 0 || --gQxEditInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxEdit, TQCLCustEditStyleHook>();
}
