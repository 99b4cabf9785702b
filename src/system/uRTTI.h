// The business layers' questions to the run-time type information: enumeration names, published
// properties as variants by name, and class attributes.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/TypInfo.h"

class CFxRTTI {
public:
    CFxRTTI() = delete;

    // The identifier of ordinal AIx of the enumeration.
    static String EnumName(PTypeInfo ATypeInfo, Integer AIx);
    // True when the instance's class publishes a property of that name, of any kind.
    static bool HasProp(TObject* AInstance, const String& AName);
    // Enumerations and sets come back as their identifiers; EPropertyError for an unpublished name.
    static Variant GetPropValue(TObject* AInstance, const String& AName);
    static void SetPropValue(TObject* AInstance, const String& AName, const Variant& AValue);
    // True when one of the attributes declared on the class is an AAttribute (or of a descendant).
    static bool HasAttribute(TClass AClassType, TClass AAttribute);
    // The same for the class of the object behind the interface (an object of the framework).
    static bool HasAttribute(const IPtr<IInterface>& AClassType, TClass AAttribute);
};
