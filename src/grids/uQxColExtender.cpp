#include "grids/uQxColExtender.h"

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
