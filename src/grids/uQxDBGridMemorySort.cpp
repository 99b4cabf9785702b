// The memory dataset's side of the title menu, apart because its header and the object datasets' each
// declare an interface of the same name.
#include "datasets/uQALMemoryData.h"

bool QxGridIsMemoryDataset(TDataSet* ADataSet) { return dynamic_cast<TQxMemoryDataset*>(ADataSet) != nullptr; }

#include "datasets/uDataSetUtils.h"
#include "expressions/uEvalObj.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLGuids.h"

namespace {
bool IsClassIDInQxDBGridMemorySort(const String& APacked) {
    return !Trim(APacked).empty() && QRLGuid::IsValidPackedGUID(APacked) && !QRLGuid::IsNull(APacked);
}
}  // namespace

// One variable per field of the memory dataset's current row: an object link where the dataset or the
// column names a business class for the field, else a plain variable of the field's type. False when the
// dataset's question for a field's class freed the dataset: the list then stops half filled.
bool QxGridFillMemoryFieldList(TDataSet* ADataSet, TQxFieldList* AList, const String& AFieldName,
                               const String& ABusinessObjectCLSID) {
    auto* mem = dynamic_cast<TQxMemoryDataset*>(ADataSet);
    if (!mem) return true;
    const TSurvival alive(mem);
    for (Integer i = 0; i < mem->FieldCount(); ++i) {
        TField* f = mem->Fields()->Fields(i);
        std::unique_ptr<TQxParameter> value(FieldToParameter(f));
        const String cls = mem->GetCLSIDForField(f->FieldName());
        if (!alive) return false;
        TQxParameter* target = nullptr;
        if (IsClassIDInQxDBGridMemorySort(cls))
            target = AList->AddObjectLink(f->DisplayName(), f->DisplayName(), QRLGuid::Unpack(cls));
        else if (SameText(f->FieldName(), AFieldName) && IsClassIDInQxDBGridMemorySort(ABusinessObjectCLSID))
            target = AList->AddObjectLink(f->DisplayName(), f->DisplayName(), QRLGuid::Unpack(ABusinessObjectCLSID));
        else if (value)
            target = AList->Add(f->DisplayName(), f->DisplayName(), value->DataType());
        if (!target || !value) continue;
        if (target->DataType() == value->DataType()) target->Assign(value.get());
        else target->SetAsString(f->AsString());
    }
    return true;
}
