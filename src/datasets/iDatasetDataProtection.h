// Data protection of a dataset's fields: whether the user may see a field's value.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"

class IQxDatasetDataProtection : public IInterface {
public:
    QX_INTERFACE_ID("{A54437EE-83C5-4434-924E-74373704A03A}")
    virtual bool Accessible(const String& AFieldName, const String& AObjectLinkField) = 0;
    virtual bool AccessibleByField(TField* AField) = 0;
};

// True when the dataset is nil or offers no data protection, else what the protection says.
bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField);
bool DataProtectionAccessibleByField(TDataSet* ADataSet, TField* AField);
