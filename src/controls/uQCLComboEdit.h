// The combo edit: the buttoned edit with its button shown from the start, base of the framework's combo edits.
#pragma once

#include "controls/uQCLEdit.h"

class TQCLCustComboEdit : public TQCLCustButtonedEdit {
    QX_CLASS(TQCLCustComboEdit, TQCLCustButtonedEdit)
public:
    explicit TQCLCustComboEdit(TComponent* AOwner = nullptr);
    // Runs the whole click (ButtonClick); inside a click it is the default one, the popup toggle.
    void DoButtonClick() override;
    void ButtonClick() override;
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void SetDefaultButtonImages() override;

private:
    bool fInButtonClick = false;
};
