// The process-wide table of operation captions: the Slovak caption of every known business operation,
// keyed by the packed text of the operation's GUID, so that a permission failure can name the operation.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "runtime/iLocalization.h"

class TStrings;

// The caption of an operation that the table does not know.
String UndefinedOperationCaption();

// When the table exists: the operation's line gets ACaption (an empty caption removes the line).
void AddOperationCaption(const TGUID& AGuid, const String& ACaption);
// The operation's caption; "Nedefinované" when it has none or the table does not exist.
String GetOperationCaption(const TGUID& AGuid);
// Registers every row for the build's localization and edition (an unknown localization is an assertion
// failure). Without the table nothing is registered.
void FillOperationCaptions();
void FillOperationCaptions(CFxLocalization::TKind AKind, bool AIsQz5);

// The table's lines "packed GUID=caption" in registration order; nil while the table does not exist.
const TStrings* OperationCaptions();

// Reference-counted: the first call makes and fills the table, the last finalisation frees it.
void InitializeaOperationCaptions();
void InitializeaOperationCaptions(CFxLocalization::TKind AKind, bool AIsQz5);
void FinalizeaOperationCaptions();
