/*
 * Looks a published property up by name and hands the record found to the platform routine for its
 * kind. Every access repeats the lookup, so no record outlives a call and nothing is kept between
 * calls. The Boolean pair rests on the ordinal pair, while the conversions for the scripting layer
 * go straight to TObjectHelper.
 */
#include "system/iQRLProperties.h"

#include "system/uHelperTObject.h"

// A missing property reads like an empty one through the getters, so this is the way to tell the
// two apart. A null object fails the assertion before the lookup.
bool QRLProperty::HasProperty(TObject* TestedObject, const String& PropertyName) {
    QX_ASSERT(TestedObject != nullptr);
    // every class of ours carries type information (a class record); the platform's second check holds
    return ::GetPropInfo(TestedObject, PropertyName) != nullptr;
}

Integer QRLProperty::GetOrdProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    // The leading :: is needed: a plain GetOrdProp would find this class's member, which takes a
    // name instead of a record. The cast keeps the low 32 bits, so a property value of 4294967301
    // reads as 5.
    return p ? static_cast<Integer>(::GetOrdProp(TestedObject, p)) : 0;
}

void QRLProperty::SetOrdProp(TObject* TestedObject, const String& PropertyName, Integer Value) {
    // Nothing tells the caller that the name was unknown; one who must know asks HasProperty
    // first.
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetOrdProp(TestedObject, p, Value);
}

TObject* QRLProperty::GetObjectProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    return p ? ::GetObjectProp(TestedObject, p) : nullptr;
}

void QRLProperty::SetObjectProp(TObject* TestedObject, const String& PropertyName, TObject* Value) {
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetObjectProp(TestedObject, p, Value);
}

String QRLProperty::GetStrProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    return p ? ::GetStrProp(TestedObject, p) : String();
}

void QRLProperty::SetStrProp(TObject* TestedObject, const String& PropertyName, const String& Value) {
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetStrProp(TestedObject, p, Value);
}

bool QRLProperty::GetBooleanProp(TObject* TestedObject, const String& PropertyName) {
    // An unpublished name gives 0 from GetOrdProp and so false.
    return GetOrdProp(TestedObject, PropertyName) != 0;
}

void QRLProperty::SetBooleanProp(TObject* TestedObject, const String& PropertyName, bool Value) {
    // Stores exactly 1 or 0, which GetBooleanProp reads back as true or false.
    SetOrdProp(TestedObject, PropertyName, Value ? 1 : 0);
}

String QRLProperty::GetEnumProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    return p ? ::GetEnumProp(TestedObject, p) : String();
}

void QRLProperty::SetEnumProp(TObject* TestedObject, const String& PropertyName, const String& Value) {
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetEnumProp(TestedObject, p, Value);
}

Double QRLProperty::GetFloatProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    return p ? ::GetFloatProp(TestedObject, p) : 0;
}

void QRLProperty::SetFloatProp(TObject* TestedObject, const String& PropertyName, Double Value) {
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetFloatProp(TestedObject, p, Value);
}

TMethod QRLProperty::GetMethodProp(TObject* TestedObject, const String& PropertyName) {
    PPropInfo p = ::GetPropInfo(TestedObject, PropertyName);
    // An unknown name gives a default-constructed TMethod.
    return p ? ::GetMethodProp(TestedObject, p) : TMethod();
}

void QRLProperty::SetMethodProp(TObject* TestedObject, const String& PropertyName, const TMethod& Value) {
    if (PPropInfo p = ::GetPropInfo(TestedObject, PropertyName)) ::SetMethodProp(TestedObject, p, Value);
}

NativeInt QRLProperty::ToScriptingInstance(TObject* AObject) { return TObjectHelper::ToScriptingInstance(AObject); }

NativeInt QRLProperty::QxToNativeInt(TObject* AObject) { return TObjectHelper::QxToNativeInt(AObject); }

void* QRLProperty::ToPointer(TObject* AObject) { return TObjectHelper::ToPointer(AObject); }

Variant QRLProperty::ToARCScriptingInstance(TObject* AObject) { return TObjectHelper::ToARCScriptingInstance(AObject); }

Variant QRLProperty::ToARCScriptingInstance(TObject* AObject, const TARCFreeProc& AARCFreeProc) {
    return TObjectHelper::ToARCScriptingInstance(AObject, AARCFreeProc);
}

// A constant: neither the system locale nor a setting is consulted.
String CFxUserLang::UserLanguage() { return u"cs"; }
