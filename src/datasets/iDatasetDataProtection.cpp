/*
 * Asks a dataset for its protection interface by dynamic_cast, which yields null for a null
 * dataset too, so both cases count as accessible.
 */
#include "datasets/iDatasetDataProtection.h"

bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField) {
    auto* p = dynamic_cast<IQxDatasetDataProtection*>(ADataSet);
    return !p || p->Accessible(AFieldName, AObjectLinkField);
}

bool DataProtectionAccessibleByField(TDataSet* ADataSet, TField* AField) {
    auto* p = dynamic_cast<IQxDatasetDataProtection*>(ADataSet);
    return !p || p->AccessibleByField(AField);
}
