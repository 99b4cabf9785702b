/*
 * Answers questions about enumerations, published properties and class attributes, mostly by
 * passing them straight to the platform's type information. The attribute test on an interface
 * first finds the object behind it and then asks that object's class.
 */
#include "system/uRTTI.h"

String CFxRTTI::EnumName(PTypeInfo ATypeInfo, Integer AIx) { return GetEnumName(ATypeInfo, AIx); }

bool CFxRTTI::HasProp(TObject* AInstance, const String& AName) { return IsPublishedProp(AInstance, AName); }

Variant CFxRTTI::GetPropValue(TObject* AInstance, const String& AName) { return ::GetPropValue(AInstance, AName); }

void CFxRTTI::SetPropValue(TObject* AInstance, const String& AName, const Variant& AValue) {
    ::SetPropValue(AInstance, AName, AValue);
}

bool CFxRTTI::HasAttribute(TClass AClassType, TClass AAttribute) {
    if (!AClassType || !AAttribute) return false;
    // The test is on kinship, so an attribute of a descendant class matches too; the first match
    // ends the search.
    for (const TCustomAttribute* a : GetAttributes(AClassType))
        if (a->InheritsFrom(*AAttribute)) return true;
    return false;
}

bool CFxRTTI::HasAttribute(const IPtr<IInterface>& AClassType, TClass AAttribute) {
    QX_ASSERT(AClassType);
    // the framework's interfaced objects derive from TInterfacedObject: that is the object behind
    auto* obj = dynamic_cast<TObject*>(AClassType.get());
    QX_ASSERT(obj != nullptr);
    return HasAttribute(obj->ClassType(), AAttribute);
}
