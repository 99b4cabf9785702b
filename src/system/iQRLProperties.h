// Published properties of an object by name, one accessor per kind. A property that the object's class
// does not publish is no error: getters give the kind's empty value and setters do nothing, so the same
// call serves objects of unrelated classes.
#pragma once

#include "platform/rtl/TypInfo.h"
#include "system/iQRLScriptingVariants.h"

class QRLProperty {
public:
    QRLProperty() = delete;

    // TestedObject must be given (assertion failure otherwise).
    static bool HasProperty(TObject* TestedObject, const String& PropertyName);
    // Ordinal, enumeration, set, character and Boolean properties, truncated to 32 bits.
    static Integer GetOrdProp(TObject* TestedObject, const String& PropertyName);
    static void SetOrdProp(TObject* TestedObject, const String& PropertyName, Integer Value);
    static TObject* GetObjectProp(TObject* TestedObject, const String& PropertyName);
    static void SetObjectProp(TObject* TestedObject, const String& PropertyName, TObject* Value);
    static String GetStrProp(TObject* TestedObject, const String& PropertyName);
    static void SetStrProp(TObject* TestedObject, const String& PropertyName, const String& Value);
    static bool GetBooleanProp(TObject* TestedObject, const String& PropertyName);
    static void SetBooleanProp(TObject* TestedObject, const String& PropertyName, bool Value);
    static String GetEnumProp(TObject* TestedObject, const String& PropertyName);
    static void SetEnumProp(TObject* TestedObject, const String& PropertyName, const String& Value);
    static Double GetFloatProp(TObject* TestedObject, const String& PropertyName);
    static void SetFloatProp(TObject* TestedObject, const String& PropertyName, Double Value);
    static TMethod GetMethodProp(TObject* TestedObject, const String& PropertyName);
    static void SetMethodProp(TObject* TestedObject, const String& PropertyName, const TMethod& Value);

    // The object as the scripting layer exchanges it (the extension functions of TObjectHelper).
    static NativeInt ToScriptingInstance(TObject* AObject);
    static NativeInt QxToNativeInt(TObject* AObject);
    static void* ToPointer(TObject* AObject);
    static Variant ToARCScriptingInstance(TObject* AObject);
    static Variant ToARCScriptingInstance(TObject* AObject, const TARCFreeProc& AARCFreeProc);
};

class CFxUserLang {
public:
    CFxUserLang() = delete;
    // The user's language code: always "cs".
    static String UserLanguage();
};
