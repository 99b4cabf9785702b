// Small services of the dataset layer: a field's value as a parameter, posting a dataset without soft
// validation, and the module-wide grid settings.
#pragma once

#include "persist/uDataTypes.h"
#include "platform/db/DB.h"
#include "runtime/iQRLMessageBox.h"

class TQxParameter;

// A new parameter of the field's name and type holding the field's current value (nil for field types
// without a parameter type); the caller owns it.
TQxParameter* FieldToParameter(TField* AField);
// Posts a dataset that is editing; with ANoSoftValidate a data dataset skips soft validation meanwhile.
void PostDataSet(TDataSet* ADataSet, TQxForm* AParentForm, Integer AReserved, bool ANoSoftValidate);
// Whether grids draw vertical lines, and their row-height mode.
bool GetGridsLineOption();
uint8_t GetGridRowHeightMode();

// The dataset field type that shows a value of a data type (ftUnknown where none does).
TFieldType FieldTypeOfDataType(TQxDataType ADataType);
// Whether fields of the type are defined without a size.
bool FieldTypeTakesNoSize(TFieldType AType);
