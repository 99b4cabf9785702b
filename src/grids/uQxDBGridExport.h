// The data grid's spreadsheet export: helpers open to tests.
#pragma once

#include "platform/rtl/SysUtils.h"

// A grid display format as the spreadsheet file's number format: "@" (text) for none; "#,##0" with thousands
// separators, else "0"; and as many mandatory decimals as the format has zeros after its point.
String ConvertDisplayFormatToExcelFormat(const String& ADisplayFormat);
// Whether a person can look at the spreadsheet now: nobody drives the process, a display is there, no CI run.
bool SpreadsheetViewerAvailable();
