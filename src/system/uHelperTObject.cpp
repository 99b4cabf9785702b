/*
 * Both conversions forward straight to QRLScriptingVariants and keep no state here.
 */
#include "system/uHelperTObject.h"

Variant TObjectHelper::ToARCScriptingInstance(TObject* AObject) { return QRLScriptingVariants::FromObject(AObject); }

// AARCFreeProc is passed on unchecked, even when empty.
Variant TObjectHelper::ToARCScriptingInstance(TObject* AObject, const TARCFreeProc& AARCFreeProc) {
    return QRLScriptingVariants::FromObjectWithRelease(AObject, AARCFreeProc);
}
