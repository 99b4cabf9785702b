#include "driver/uKelvaraBankPropertiesDialog.h"

#include "persist/uParams.h"

TQxKelvaraBankPropertiesDialog::TQxKelvaraBankPropertiesDialog(TComponent* AOwner)
    : TQxCustomHBPropertiesDialog(AOwner), fValues(std::make_unique<TQxParameters>()) {
    SetName(u"KelvaraBankPropertiesDialog");
}

TQxKelvaraBankPropertiesDialog::~TQxKelvaraBankPropertiesDialog() = default;

void TQxKelvaraBankPropertiesDialog::LoadingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    fValues->Assign(AParams);
}

void TQxKelvaraBankPropertiesDialog::SavingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    AParams->Assign(fValues.get());
}
