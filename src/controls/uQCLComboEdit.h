// The combo edit: the buttoned edit with its button shown from the start, base of the framework's combo edits.
#pragma once

#include "controls/uQCLEdit.h"

class TQCLCustComboEdit : public TQCLCustButtonedEdit {
    QX_CLASS(TQCLCustComboEdit, TQCLCustButtonedEdit)
public:
    explicit TQCLCustComboEdit(TComponent* AOwner = nullptr);
    void DoButtonClick() override { ButtonClick(); }
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void SetDefaultButtonImages() override;
};
