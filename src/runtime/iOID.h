// Object identifiers: 10 characters of base-36 digits and a site, made, incremented, checked and compared.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EOID, Exception)

class IQxApplicationContext;

class CFxOID {
public:
    CFxOID() = delete;

    static bool IsEmpty(const String& AID);
    static bool IsFull(const String& AID);
    static bool IsEmptyOrFull(const String& AID);
    static bool IsSystem(const String& AID);
    static String ToOID(Int64 AValue, const String& ASite);
    static Int64 ToInt(const String& AID);
    // The next identifier from character AOrder on (carry towards the higher digits); EOID when the
    // identifier space is exhausted or the order or length is wrong.
    static String Inc(const String& ACurrentOID, Integer AOrder, const String& AOIDInfix);
    static String CreateRandomOIDInSite(const String& ASite);
    static String CreateRandomOIDInSite(const String& ASite, const String& APosfix);
    // Site "01"; the context is not consulted.
    static String CreateRandomOID(const IPtr<IQxApplicationContext>& AAppContext);
    static String CreateRandomOID(const IPtr<IQxApplicationContext>& AAppContext, const String& APosfix);
    static bool IsValidLength(const String& AID);
    static bool IsZeroOrValidLength(const String& AID);
    static bool IsValid(const String& AID);
    static bool IsValid(const String& AID, const String& AOIDInfix, const String& ASite);
    static String GetCorrectWhenEmpty(const String& AID);
    static String Null() { return u"0000000000"; }
    static String Full() { return u"__________"; }
    // -1, 0, 1: ordinary identifiers by site, then by number from the highest digit; special ones after.
    static Integer Compare(const String& AFirst, const String& ASecond);
    static constexpr Integer Length = 10;
};
