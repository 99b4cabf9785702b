/*
 * Derives default display formats for field descriptions and orders key values that are held as
 * text. Formats go from the field's data type through MakeNumericDisplayFormat to
 * MakeNumericDisplayFormatEx, which does the building. Comparisons by data type start in
 * CfxBusinessKeyTyped, which settles text, GUIDs and booleans itself and hands the rest, mapped to
 * a key type, to CfxBusinessKey. Text that does not parse as a number counts as 0 there instead of
 * raising, so a sort does not stop at a bad key.
 */
#include "business/uBusinessDescriptions.h"

#include <cmath>

#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLRegEx.h"

const String DefaultDisplayFormat = u"<Default>";

// Assigning a fresh record keeps the member initializers as the one place for defaults: Size
// returns to -1 and the format to "<Default>".
void TQxBusinessFieldDescRecord::Clear() { *this = TQxBusinessFieldDescRecord(); }

void TQxBusinessFieldDescRecord::SetDisplayLabel(const String& AValue) { fDisplayLabel = AValue.substr(0, 100); }
void TQxBusinessFieldDescRecord::SetDisplayHint(const String& AValue) { fDisplayHint = AValue.substr(0, 100); }
void TQxBusinessFieldDescRecord::SetDisplayFormat(const String& AValue) { fDisplayFormat = AValue.substr(0, 100); }

// Overwrites whatever format is set, without testing for "<Default>"; that decision is the
// caller's. A float of size 10 and precision 2 gets "#######0,.00", while types not listed get an
// empty format.
void TQxBusinessFieldDescRecord::InitDefaultDisplayFormat(const TFormatSettings& ASettings) {
    switch (DataType) {
    case dtSmallint:
    case dtInteger:
    case dtWord:
        // Enumeration values are codes, so they get a bare "0" without the thousands separator
        // that the comma in the other formats asks for.
        SetDisplayFormat(HasKind(fkEnumeration) ? String(u"0") : MakeNumericDisplayFormat(Size, 0));
        break;
    case dtFloat:
    case dtCurrency:
    case dtBCD: SetDisplayFormat(MakeNumericDisplayFormat(Size, Precision)); break;
    case dtDate:
    case dtTime:
    case dtDateTime: SetDisplayFormat(ASettings.ShortDateFormat); break;
    default: fDisplayFormat.clear(); break;
    }
}

bool IsBaseFieldCode(Integer ACode) { return ACode < 800000; }
// Codes from 1000000 up are neither base nor extra, so one test is not the negation of the other.
bool IsExtraFieldCode(Integer ACode) { return ACode >= 800000 && ACode <= 999999; }

TAlignment FieldAlignmentToAlignment(TQxFieldAlignment AAlignment) {
    switch (AAlignment) {
    case faRightJustify: return taRightJustify;
    case faCenter: return taCenter;
    default: return taLeftJustify;
    }
}

String MakeNumericDisplayFormat(Integer AWidth, Integer ADecimals) {
    return MakeNumericDisplayFormatEx(AWidth, ADecimals, ADecimals, false);
}

String MakeNumericDisplayFormatEx(Integer AWidth, Integer ADecimals, Integer AMinDecimals, bool AExtend) {
    QX_ASSERT(ADecimals >= AMinDecimals);
    String decimals;
    if (ADecimals > 0) {
        decimals = u"." + String(static_cast<size_t>(std::max(AMinDecimals, 0)), u'0');
        // Extending fills up with optional digits to nine decimals in total. With ADecimals 4 and
        // AMinDecimals 2 that makes seven '#' after ".00", against two without extending.
        const Integer hashes = AExtend ? std::max(ADecimals, 9) - AMinDecimals : ADecimals - AMinDecimals;
        if (hashes > 0) decimals += String(static_cast<size_t>(hashes), u'#');
    }
    // A double has at most 309 integer digits: more optional digits format alike, and a width read from a
    // field's definition (up to INT_MAX) must not build a text of gigabytes.
    constexpr int64_t cMaxLeadingDigits = 330;
    // The width counts digits: 10 with 2 decimals leaves 7 optional ones before the fixed "0". The
    // subtraction runs in 64 bits so that extreme widths cannot overflow, and a result of zero or
    // less adds no '#'.
    const int64_t lead = std::min<int64_t>(int64_t(AWidth) - ADecimals - 1, cMaxLeadingDigits);
    String result;
    if (lead > 0) result = String(static_cast<size_t>(lead), u'#');
    return result + u"0," + decimals;
}

bool CFxStructure::ValidateNameForSQL(const String& AName) {
    // The whole text, not one of its lines: a name with a line break is no SQL name.
    return QRLRegEx::Match(AName, u"\\A[a-zA-Z_][0-9a-zA-Z_$]*\\z");
}

namespace {

Integer Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Empty and unreadable keys become 0 and so compare equal to "0".
Integer KeyToInt(const String& S) {
    if (S.empty()) return 0;
    try {
        return QRLString::StrToInt(S);
    } catch (const Exception&) {
        return 0;
    }
}

double KeyToFloat(const String& S) {
    double v = 0;
    // NaN is no number and would equal every key, so that keys no longer order: it counts as 0.
    if (S.empty() || !QRLFloat::TryStrToFloat(S, v) || std::isnan(v)) return 0;
    return v;
}

// Whole tokens only: a part of a word ("NO" inside "ANO") and the empty text are not true.
bool KeyIsTrue(const String& S) {
    static const char16_t* const kTrue[] = {u"A", u"ANO", u"Y", u"YES", u"T", u"TRUE", u"1", u"+"};
    // Upper-casing makes the match ignore case, so "yes" counts as true. Blanks are not trimmed,
    // so " YES" does not.
    const String upper = CFxString::Upper(S);
    for (const auto* t : kTrue)
        if (upper == t) return true;
    return false;
}

} // namespace

Integer CfxBusinessKey::Compare(TQxKeyDataType DataType, const String& Key1, const String& Key2) {
    switch (DataType) {
    case ktString: return QRLString::CompareTextWithStringSort(Key1, Key2, true);
    case ktASCIIString: return CompareText(Key1, Key2);
    case ktInteger: {
        const Integer a = KeyToInt(Key1), b = KeyToInt(Key2);
        // Compared, not subtracted: 2147483647 minus -1 would overflow and turn the order round.
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case ktFloat:
    // Date keys are compared as numbers too, so a date written out as text does not parse and
    // counts as 0.
    case ktDateTime:
    // Currency keys are amounts written as numbers.
    case ktCurrency: return Sign(KeyToFloat(Key1), KeyToFloat(Key2));
    // Keys of unknown type sort as locale text, so that sorting by them stays an order.
    case ktUnknown:
    default: return QRLString::CompareTextWithStringSort(Key1, Key2, true);
    }
}

Integer CfxBusinessKey::CompareTakeIntoAccountKeyType(const String& AString1, const String& AString2,
                                                      TQxKeyDataType AKeyDataType) {
    switch (AKeyDataType) {
    case ktUnknown: return QRLString::CompareTextWithStringSort(AString1, AString2, true);
    case ktInteger:
    case ktFloat:
    case ktDateTime:
        // Empty keys are settled before Compare, which would read them as 0 and place them between
        // -5 and 5. Two empty keys must be equal, or the order would contradict itself when the
        // arguments are swapped.
        if (AString1.empty() && AString2.empty()) return 0;
        if (AString1.empty()) return 1;
        if (AString2.empty()) return -1;
        return Compare(AKeyDataType, AString1, AString2);
    default: return Compare(AKeyDataType, AString1, AString2);
    }
}

Integer CfxBusinessKeyTyped::Compare(TQxDataType ADataType, const String& AString1, const String& AString2) {
    switch (ADataType) {
    case dtString:
    case dtGuid: return QRLString::CompareTextWithStringSort(AString1, AString2, true);
    case dtBoolean: {
        const bool a = KeyIsTrue(AString1), b = KeyIsTrue(AString2);
        if (a == b) return 0;
        // True sorts before false: "A" against "N" gives -1, and "yes" against "1" gives 0. Text
        // outside the list of true words, the empty one included, counts as false.
        return a ? -1 : 1;
    }
    default:
        return CfxBusinessKey::CompareTakeIntoAccountKeyType(AString1, AString2, KeyDataTypeFromDataType(ADataType));
    }
}

Integer CfxBusinessKeyTyped::CompareParameterWithString(TQxParameter* AParam, const String& AString) {
    // A missing parameter sorts before any string.
    if (!AParam) return -1;
    return Compare(AParam->GetDataType(), AParam->GetAsString(), AString);
}

TQxKeyDataType CfxBusinessKeyTyped::KeyDataTypeFromDataType(TQxDataType DT) {
    switch (DT) {
    case dtString: return ktString;
    case dtSmallint:
    case dtInteger:
    case dtWord: return ktInteger;
    case dtFloat:
    case dtBCD: return ktFloat;
    case dtCurrency: return ktCurrency;
    case dtDate:
    case dtTime:
    case dtDateTime: return ktDateTime;
    default: return ktUnknown;
    }
}

// Not an exact inverse of KeyDataTypeFromDataType: dtSmallint comes back as dtInteger, dtBCD as
// dtFloat and dtDate as dtDateTime.
TQxDataType CfxBusinessKeyTyped::DataTypeFromKeyDataType(TQxKeyDataType DT) {
    switch (DT) {
    case ktString:
    case ktASCIIString: return dtString;
    case ktInteger: return dtInteger;
    case ktFloat: return dtFloat;
    case ktCurrency: return dtCurrency;
    case ktDateTime: return dtDateTime;
    default: return dtUnknown;
    }
}
