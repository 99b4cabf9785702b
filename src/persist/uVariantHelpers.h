// CFxVariant: variant argument arrays, and conversions between texts and variants by parameter data type.
#pragma once

#include "persist/uDataTypes.h"
#include "platform/rtl/Variants.h"
#include "system/uHelperTObject.h"

class CFxVariant : public TObject {
    QX_CLASS(CFxVariant, TObject)
public:
    // Null when AParams is no array; otherwise a new array 0..H-1 of AParams' elements 1..H (H its
    // upper bound; AParams is taken as starting at 0).
    static Variant DeleteFirstFromArray(const Variant& AParams);
    // A new array with AValue first, followed by AParams' elements 0..H (AValue alone for no array).
    static Variant InsertIntoArray(const Variant& AParams, const Variant& AValue);
    // Converts AVariant to the variant type of ADataType (not for dtUnknown), then parses AData by the
    // type AVariant has. Never raises: any failure gives False.
    static bool StrToVar(const String& AData, Variant& AVariant, TQxDataType ADataType);
    // "[a,b,c]" for an array of variants, else the variant's text.
    static String VariantToString(const Variant& AVariant);

    // The object conversions for scripts, as TObjectHelper gives them for this object.
    NativeInt ToScriptingInstance() const { return TObjectHelper::ToScriptingInstance(this); }
    NativeInt QxToNativeInt() const { return TObjectHelper::QxToNativeInt(this); }
    void* ToPointer() { return TObjectHelper::ToPointer(this); }
    Variant ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(this); }
    Variant ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc) {
        return TObjectHelper::ToARCScriptingInstance(this, AARCFreeProc);
    }
};
