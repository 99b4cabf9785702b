#include "grids/uQxColExtender.h"

#include "platform/db/DB.h"

void TQxColExtender::Assign(TPersistent* Source) {
    if (auto* other = dynamic_cast<TQxColExtender*>(Source)) {
        fSettings = other->fSettings;
        return;
    }
    TPersistent::Assign(Source);
}

String TQxColExtender::GetProperDBMeaning() const {
    return fSettings.FieldName.empty() ? fSettings.Expression : fSettings.FieldName;
}

String TQxColExtender::GetDisplayValueAsString(TDataSet* ADataSet) {
    if (!ADataSet || fSettings.FieldName.empty()) return String();
    TField* f = ADataSet->FindField(fSettings.FieldName);
    return f ? f->DisplayText() : String();
}
