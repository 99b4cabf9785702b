// The Slovak texts that count deleted or marked records, shared by the grids.
#pragma once

#include "platform/rtl/SysUtils.h"

class TComponent;

String DeletedRecordsText(Integer ACount);
String DeleteRecordsQuestion(Integer ACount);
void ShowDeletedRecordsInfo(Integer ACount, TComponent* AParentForm);
