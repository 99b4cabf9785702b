/*
 * Builds variant argument arrays and converts between texts and variants. StrToVar works in two
 * steps: it casts the variant to the type VarTypeOfDataType picks, then ParseInto reads the text
 * by whatever type the variant has by then, so that type is all that links the two steps. The
 * array functions fill a new array from index 0 and leave their input as it was.
 */
#include "persist/uVariantHelpers.h"

#include "runtime/iDateTime.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"

namespace {

// The variant type that belongs to a data type; 0 for none (no conversion).
TVarType VarTypeOfDataType(TQxDataType t) {
    switch (t) {
    case dtString: case dtMemo: return varString;
    case dtSmallint: return varSmallint;
    case dtInteger: return varInteger;
    case dtWord: return varWord;
    case dtBoolean: return varBoolean;
    case dtFloat: return varDouble;
    case dtCurrency: return varCurrency;
    case dtDate: case dtTime: case dtDateTime: return varDate;
    default: return varEmpty;
    }
}

// The type AVariant holds on entry picks the parser, and its old value is not used. AVariant is
// replaced after its text has been read, so a failed parse leaves it alone. The shorter integer
// types share one parser and come out holding an Integer.
bool ParseInto(const String& AData, Variant& AVariant) {
    switch (VarType(AVariant)) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: {
        Integer i = 0;
        if (!QRLString::TryStrToInt(AData, i)) return false;
        AVariant = Variant(i);
        return true;
    }
    case varSingle: case varDouble: {
        double d = 0;
        if (!QRLFloat::TryStrToFloat(AData, d)) return false;
        AVariant = Variant(d);
        return true;
    }
    case varCurrency:
        AVariant = VarFromCurrency(QRLString::StrToCurr(AData));
        return true;
    case varDate: {
        TDateTime d = 0;
        if (!CFxDateTime::TryStrToDateTime(AData, d)) return false;
        AVariant = VarFromDateTime(d);
        return true;
    }
    case varBoolean:
        AVariant = Variant(QRLString::StrToBool(AData));
        return true;
    case varInt64:
        AVariant = Variant(QRLString::StrToInt64(AData));
        return true;
    case varStrArg: case varString:
        AVariant = Variant(AData);
        return true;
    default:
        return false;
    }
}

} // namespace

Variant CFxVariant::DeleteFirstFromArray(const Variant& AParams) {
    if (!VarIsArray(AParams)) return Null();
    const Integer high = VarArrayHighBound(AParams, 1);
    Variant result = VarArrayCreate({0, high - 1}, varVariant);
    // With elements [a, b, c] the upper bound is 2: the result runs 0..1, b goes to 0 and c to 1.
    for (Integer i = 1; i <= high; ++i) VarArrayPut(result, VarArrayGet(AParams, {i}), {i - 1});
    return result;
}

Variant CFxVariant::InsertIntoArray(const Variant& AParams, const Variant& AValue) {
    if (!VarIsArray(AParams)) {
        Variant result = VarArrayCreate({0, 0}, varVariant);
        VarArrayPut(result, AValue, {0});
        return result;
    }
    const Integer high = VarArrayHighBound(AParams, 1);
    // With [b, c] the upper bound is 1, so the result runs 0..2: AValue at 0, b at 1, c at 2.
    Variant result = VarArrayCreate({0, high + 1}, varVariant);
    VarArrayPut(result, AValue, {0});
    for (Integer i = 0; i <= high; ++i) VarArrayPut(result, VarArrayGet(AParams, {i}), {i + 1});
    return result;
}

bool CFxVariant::StrToVar(const String& AData, Variant& AVariant, TQxDataType ADataType) {
    try {
        if (ADataType != dtUnknown) {
            const TVarType target = VarTypeOfDataType(ADataType);
            // varEmpty stands for "no conversion": the variant then keeps its own type, and the
            // text is parsed by that one.
            if (target != varEmpty) VarCast(AVariant, AVariant, target);
        }
    } catch (...) {
        return false;
    }
    try {
        return ParseInto(AData, AVariant);
    } catch (...) {
        return false;
    }
}

String CFxVariant::VariantToString(const Variant& AVariant) {
    // The type must match exactly: an array of bytes, for instance, is handed to VarToStr as a
    // whole.
    if (VarType(AVariant) != (varArray | varVariant)) return QRLString::VarToStr(AVariant);
    String result = u"[";
    const Integer low = VarArrayLowBound(AVariant, 1), high = VarArrayHighBound(AVariant, 1);
    for (Integer i = low; i <= high; ++i) {
        if (i > low) result += u',';
        result += QRLString::VarToStr(VarArrayGet(AVariant, {i}));
    }
    return result + u"]";
}
