/*
 * Focuses a field either directly on the form or, when none is shown, by activating the frame
 * first and hiding it again if that was in vain.
 */
#include "composite/uFrameBehavior.h"

#include "platform/vcl/Forms.h"

void TQxFrameBehavior::FocusControl(const IPtr<IQxFrame>&, const IPtr<IQxFrame>& AFrame, TDataSource* ADataSource,
                                    const String& AFieldName, bool& AFocused) {
    AFrame->FocusControl(ADataSource, AFieldName, AFocused);
}

void TQxFrameBehavior::FocusByActivation(const IPtr<IQxFrame>& Sender, TDataSource* ADataSource,
                                         const String& AFieldName, bool& AFocused) {
    if (AFocused) return;
    Sender->Activate();
    // Taken after Activate, so a focus change caused by showing the form does not count as
    // success.
    TWinControl* before = Screen()->ActiveControl();
    try {
        Sender->FocusControl(ADataSource, AFieldName, AFocused);
    } catch (...) {
        if (Screen()->ActiveControl() == before) Sender->Deactivate();
        throw;
    }
    if (Screen()->ActiveControl() == before) Sender->Deactivate();
}
