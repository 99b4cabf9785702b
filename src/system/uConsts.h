// The framework's shared constant tables: captions that follow the module's language and fixed technical
// names, each indexed from 0. Filled by the unit's initialisation and released by its finalisation.
#pragma once

#include <array>

#include "platform/rtl/System.h"

extern std::array<String, 3> QxFolderNames;              // "Reports", "Exports", "UserDefinedForms"
extern std::array<String, 9> QxDataTypeCaptions;         // "Text" ... "Dlhý text"
extern std::array<String, 3> QxStatementFileActions;     // what happens to a statement file after an import
extern std::array<String, 52> QxFieldTypeNames;          // "ftUnknown" ... "ftSingle"
extern std::array<String, 5> QxTaxCorrectionKinds;       // "Neurčený" ...
extern std::array<String, 1> QxUndeterminedTaxCorrectionKind;
extern std::array<String, 7> QxTaxCorrectionCodes;       // "", "KOEF" ... "ONP46"
extern std::array<String, 5> QxTaxCorrectionCodes2;      // "", "KOEF", "DPH0", "ODP0", "ONP"
extern std::array<String, 5> QxReportingKinds;           // "Nevykazovať" ...
extern std::array<String, 4> QxReportingKinds2;          // "Nedefinované" ...

// Built at start-up from pieces: a fixed login name and an identifier of hexadecimal digits and hyphens
// (kept twice), 13 characters each.
extern String QxFixedLoginName;
extern String QxFixedIdentifier;
extern String QxFixedIdentifier2;

void InitializeuConsts();
void FinalizeuConsts();
