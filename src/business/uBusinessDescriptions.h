// Descriptions of the fields and keys of business classes, numeric display formats and the comparison of
// key values by key type. The key record itself is shared with the key definitions (persist).
#pragma once

#include <vector>

#include "persist/uDataTypes.h"
#include "persist/uKeyDescriptions.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interfaces.h"

class TQxParameter;

enum TQxBusinessFieldKind : uint8_t {
    fkPersistent,
    fkObjectLink,
    fkObjectCollection,
    fkReplicatable,
    fkOwned,
    fkObjectValidate,
    fkAutoRO,
    fkDoNotIterateDA,
    fkNotUserEdit,
    fkUseInDynSQL,
    fkHistory,
    fkForcedField,
    fkOwner,
    fkImportable,
    fkNotForBevel,
    fkCurrency,
    fkInCurrency,
    fkInLocalCurrency,
    fkCurrRate,
    fkRefCurrRate,
    fkMultiChangeable,
    fkUDFCaseSensitive,
    fkDurationInS,
    fkAnsiCaseSensitive,
    fkEnumeration,
    fkDataProtectionUnable,
    fkAutoWO,
    fkAPIAdminOnlyAccess,
    fkAPINoAccess,
    fkSharedPicture,
    fkAPIPersistent
};
using TQxBusinessFieldKinds = uint32_t; // one bit per kind
constexpr TQxBusinessFieldKinds QxFieldKind(TQxBusinessFieldKind AKind) { return TQxBusinessFieldKinds(1u) << AKind; }

enum TQxFieldAlignment : uint8_t { faDefault, faLeftJustify, faRightJustify, faCenter };

extern const String DefaultDisplayFormat; // "<Default>": the structure derives the format

// One field of a business class. A new record is cleared.
struct TQxBusinessFieldDescRecord {
    String fDisplayLabel;
    String fDisplayHint;
    String fDisplayFormat = DefaultDisplayFormat;
    String Name;
    Integer Code = 0;
    TQxBusinessFieldKinds Kind = 0;
    TQxDataType DataType = dtUnknown;
    Integer Size = -1;
    Integer Precision = 0;
    Integer DisplayWidth = 1;
    String ValidChars;
    TGUID CLSID;
    TQxFieldAlignment Alignment = faDefault;
    Double MinValueFloat = 0;
    Double MaxValueFloat = 0;
    Double MinValueInteger = 0;
    Double MaxValueInteger = 0;
    Integer PosIndex = 0;
    bool ShowTime = false;
    IPtr<IInterface> UserFieldDef2;

    void Clear();
    void InitDefaultDisplayFormat(const TFormatSettings& ASettings);
    bool HasKind(TQxBusinessFieldKind AKind) const { return (Kind & QxFieldKind(AKind)) != 0; }
    // Captions, hints and formats keep their first 100 characters.
    void SetDisplayLabel(const String& AValue);
    void SetDisplayHint(const String& AValue);
    void SetDisplayFormat(const String& AValue);
};
using PQxBusinessFieldDescRecord = TQxBusinessFieldDescRecord*;
using TQxBusinessFieldDescArray = std::vector<TQxBusinessFieldDescRecord>;

// Codes below 800000 are fixed fields, 800000 to 999999 extra (user-defined) ones.
bool IsBaseFieldCode(Integer ACode);
bool IsExtraFieldCode(Integer ACode);
TAlignment FieldAlignmentToAlignment(TQxFieldAlignment AAlignment);
String MakeNumericDisplayFormat(Integer AWidth, Integer ADecimals);
String MakeNumericDisplayFormatEx(Integer AWidth, Integer ADecimals, Integer AMinDecimals, bool AExtend);

class CFxStructure {
public:
    CFxStructure() = delete;
    static void ClearFieldStructure(TQxBusinessFieldDescRecord& AField) { AField.Clear(); }
    static void ClearKeyStructure(TQxBusinessKeyDescRecord& AKey) { AKey.Clear(); }
    // A letter or underscore, then letters, digits, underscores and dollar signs.
    static bool ValidateNameForSQL(const String& AName);
};

// Key comparison; every result is negative, zero or positive.
class CfxBusinessKey {
public:
    CfxBusinessKey() = delete;
    static Integer Compare(TQxKeyDataType DataType, const String& Key1, const String& Key2);
    // Numeric and date keys: empty keys sort after all others.
    static Integer CompareTakeIntoAccountKeyType(const String& AString1, const String& AString2,
                                                 TQxKeyDataType AKeyDataType);
};

class CfxBusinessKeyTyped {
public:
    CfxBusinessKeyTyped() = delete;
    static Integer Compare(TQxDataType ADataType, const String& AString1, const String& AString2);
    static Integer CompareParameterWithString(TQxParameter* AParam, const String& AString);
    static TQxKeyDataType KeyDataTypeFromDataType(TQxDataType DT);
    static TQxDataType DataTypeFromKeyDataType(TQxKeyDataType DT);
};
