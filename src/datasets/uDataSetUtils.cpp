/*
 * Turns a field's current value into a parameter, posts a dataset with soft validation switched
 * off for that one post, and maps data types to field types. FieldToParameter leaves the choice of
 * parameter and the conversion of bytes to the static methods of TQxCustomDataSet. The two type
 * functions serve the building of field definitions and have to agree about which types carry a
 * size.
 */
#include "datasets/uDataSetUtils.h"

#include <algorithm>

#include "datasets/uDataDataSet.h"
#include "persist/uParams.h"
#include "platform/rtl/Survival.h"

TQxParameter* FieldToParameter(TField* AField) {
    std::unique_ptr<TQxParameter> p(TQxCustomDataSet::CreateParameterForFieldType(AField->DataType(), AField->FieldName()));
    if (!p) return nullptr;
    // A blob has no fixed-size buffer; the conversion streams it from the field, so null is
    // passed.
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
    // A flag that is already set also takes the plain path, otherwise restore would clear an
    // option that was there before the call.
    if (!ANoSoftValidate || !data || data->Options().Contains(doNoSoftValidate)) {
        ADataSet->Post();
        return;
    }
    TQxDataDataSetOptions options = data->Options();
    options.Include(doNoSoftValidate);
    data->SetOptions(options);
    // the post's handlers may free the dataset: its options went with it
    const TSurvival alive(data);
    // The options are read afresh, so changes made by handlers during the post survive and only
    // the flag is taken out.
    auto restore = [data, &alive] {
        if (!alive) return;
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

TFieldType FieldTypeOfDataType(TQxDataType ADataType) {
    switch (ADataType) {
    case dtString: return ftWideString;
    case dtSmallint: return ftSmallint;
    case dtInteger: return ftInteger;
    case dtWord: return ftWord;
    case dtBoolean: return ftBoolean;
    case dtFloat: return ftFloat;
    case dtCurrency: return ftCurrency;
    case dtBCD: return ftBCD;
    case dtDate: return ftDate;
    case dtTime: return ftTime;
    case dtDateTime: return ftDateTime;
    case dtAutoInc: return ftAutoInc;
    case dtGraphic: return ftGraphic;
    case dtFmtMemo: return ftFmtMemo;
    case dtTypedBinary: return ftTypedBinary;
    case dtCursor: return ftCursor;
    // Three data types share ftBlob, so the mapping cannot be reversed:
    // CreateParameterForFieldType turns ftBlob into dtBlob.
    case dtBytes:
    case dtVarBytes:
    case dtBlob: return ftBlob;
    case dtMemo: return ftWideMemo;
    case dtInt64: return ftLargeint;
    default: return ftUnknown;
    }
}

bool FieldTypeTakesNoSize(TFieldType AType) {
    switch (AType) {
    case ftUnknown:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint: return true;
    default: return false;
    }
}
