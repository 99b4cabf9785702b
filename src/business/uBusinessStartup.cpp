/*
 * Brings up the units of the business layer in one fixed order and takes them down in exactly the
 * reverse order.
 */
#include "business/uBusinessStartup.h"

#include "backend/uDBFunc.h"
#include "business/aClassesCaptions.h"
#include "business/aFieldKindCaptions.h"
#include "business/aOperationCaptions.h"
#include "business/aScriptingDataTypes.h"
#include "business/uBOLinkManager.h"
#include "business/uStructureManager.h"
#include "persist/uKeyDescriptions.h"

namespace {
// Key SQL fragments are stored in the running platform's dialect.
String PrepareKeySQL(const String& ASQL) { return PrepareSQLForCurrentPlatform(ASQL, false); }
} // namespace

void InitializeBusiness() {
    InitializeaScriptingDataTypes();
    InitializeaFieldKindCaptions();
    InitializeaClassesCaptions();
    InitializeaOperationCaptions();
    // Set before the two managers start and cleared only after both are finalized, so the preparer
    // is in place for as long as either of them runs.
    SetKeySQLPreparer(&PrepareKeySQL);
    InitializeuStructureManager();
    InitializeuBOLinkManager();
}

void FinalizeBusiness() {
    FinalizeuBOLinkManager();
    FinalizeuStructureManager();
    SetKeySQLPreparer(nullptr);
    FinalizeaOperationCaptions();
    FinalizeaClassesCaptions();
    FinalizeaFieldKindCaptions();
    FinalizeaScriptingDataTypes();
}
