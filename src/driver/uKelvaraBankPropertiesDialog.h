// The bank driver's properties dialog. Without a window system its "controls" are the settings it was
// loaded with; whoever drives the process confirms or cancels it, and a confirmed dialog writes every
// setting back, so confirming never loses a key.
#pragma once

#include <memory>

#include "driver/uHBPropertiesDialog.h"

class TQxKelvaraBankPropertiesDialog : public TQxCustomHBPropertiesDialog {
    QX_CLASS(TQxKelvaraBankPropertiesDialog, TQxCustomHBPropertiesDialog)
public:
    explicit TQxKelvaraBankPropertiesDialog(TComponent* AOwner);
    ~TQxKelvaraBankPropertiesDialog() override;

    void LoadingProperties(TQxParameters* AParams) override;
    void SavingProperties(TQxParameters* AParams) override;

    // The edited settings.
    TQxParameters* Values() const { return fValues.get(); }

private:
    std::unique_ptr<TQxParameters> fValues;
};
