/*
 * A whole button click runs whether it starts at ButtonClick or DoButtonClick: the first runs the
 * inherited click under fInButtonClick, and the second enters it only while that flag is clear.
 * Entering the control selects the text unless the left mouse button is down.
 */
#include "controls/uQCLComboEdit.h"

TQCLCustComboEdit::TQCLCustComboEdit(TComponent* AOwner) : TQCLCustButtonedEdit(AOwner) {
    Button()->SetVisible(true);
    Button()->SetEnabled(true);
}

void TQCLCustComboEdit::ButtonClick() {
    // Only the outermost call clears the flag, also on an exception, so a nested click cannot end
    // the outer one's state.
    const bool outer = !fInButtonClick;
    fInButtonClick = true;
    try {
        TQCLCustButtonedEdit::ButtonClick();
    } catch (...) {
        if (outer) fInButtonClick = false;
        throw;
    }
    if (outer) fInButtonClick = false;
}

void TQCLCustComboEdit::DoButtonClick() {
    if (fInButtonClick) TQCLCustButtonedEdit::DoButtonClick();
    else ButtonClick();
}

void TQCLCustComboEdit::CreateParams(TCreateParams& Params) {
    TQCLCustButtonedEdit::CreateParams(Params);
    Params.Style |= ES_MULTILINE;
}

void TQCLCustComboEdit::SetDefaultButtonImages() {
    TQCLCustButtonedEdit::SetDefaultButtonImages();
    Button()->SetImageIndex(2);
    Button()->SetDisabledImageIndex(0);
    Button()->SetHotImageIndex(4);
    Button()->SetPressedImageIndex(4);
}

void TQCLCustComboEdit::Dispatch(TMessage& message) {
    if (message.Msg == CM_ENTER && AutoSelect() && !ControlState().Contains(csLButtonDown)) SelectAll();
    TQCLCustButtonedEdit::Dispatch(message);
}
