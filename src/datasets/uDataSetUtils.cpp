#include "datasets/uDataSetUtils.h"

#include <algorithm>

#include "datasets/uDataDataSet.h"
#include "persist/uParams.h"

TQxParameter* FieldToParameter(TField* AField) {
    std::unique_ptr<TQxParameter> p(TQxCustomDataSet::CreateParameterForFieldType(AField->DataType(), AField->FieldName()));
    if (!p) return nullptr;
    if (AField->IsBlob()) {
        TQxCustomDataSet::FieldDataToParameter(p.get(), AField, nullptr);
        return p.release();
    }
    // a null field gives the zero value of its type
    TBytes buffer(static_cast<size_t>(std::max(AField->DataSize(), 1)), 0);
    AField->GetData(buffer.data(), true);
    TQxCustomDataSet::FieldDataToParameter(p.get(), AField, buffer.data());
    return p.release();
}

void PostDataSet(TDataSet* ADataSet, TQxForm* AParentForm, Integer AReserved, bool ANoSoftValidate) {
    (void)AParentForm;
    (void)AReserved;
    QX_ASSERT(ADataSet);
    if (!IsEditMode(ADataSet->State())) return;
    auto* data = dynamic_cast<TQxDataDataSet*>(ADataSet);
    if (!ANoSoftValidate || !data || data->Options().Contains(doNoSoftValidate)) {
        ADataSet->Post();
        return;
    }
    TQxDataDataSetOptions options = data->Options();
    options.Include(doNoSoftValidate);
    data->SetOptions(options);
    auto restore = [data] {
        TQxDataDataSetOptions o = data->Options();
        o.Exclude(doNoSoftValidate);
        data->SetOptions(o);
    };
    try {
        ADataSet->Post();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

bool GetGridsLineOption() {
    return false;
}

uint8_t GetGridRowHeightMode() {
    return 0;
}
