// Data protection of a dataset's fields: whether the user may see a field's value.
#pragma once

#include "controls/iDataSet.h"

// True when the dataset is nil or offers no data protection, else what the protection says.
bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField);
bool DataProtectionAccessibleByField(TDataSet* ADataSet, TField* AField);
