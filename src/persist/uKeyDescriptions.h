// Key descriptions of business classes as the key definitions copy them, and the interfaces through
// which the business object model hands them out (it implements them; this layer only names them).
#pragma once

#include <vector>

#include "persist/uDataTypes.h"
#include "platform/rtl/Interfaces.h"
#include "runtime/iKeyDataTypes.h"

class TStrings;


// Key flags, one bit each (16 bits).
enum TQxBusinessKeyFlag : uint8_t {
    kfDefault,
    kfInternal,
    kfIndexed,
    kfUnique,
    kfImmutable,
    kfDefaultTextKey,
    kfForSearch,
    kfNotForCombo,
    kfNoSQLFragment,
    kfWhisperer,
    kfDoNotCreateCrossTableIndex
};
using TQxBusinessKeyFlags = uint16_t;
constexpr TQxBusinessKeyFlags QxKeyFlag(TQxBusinessKeyFlag AFlag) { return TQxBusinessKeyFlags(1u << AFlag); }
// A set of the action range 0..7: one bit each.
using TQxBusinessKeyActionMap = uint8_t;

// Turns a key's SQL fragment into the running database's dialect. The business object model fills it at
// start-up (the dialect macros live in a later layer); until then the text is stored as given.
using TQxKeySQLPreparer = String (*)(const String& ASQL);
void SetKeySQLPreparer(TQxKeySQLPreparer APreparer);

// One business key of a class. A new record is cleared.
struct TQxBusinessKeyDescRecord {
    String fName;
    String fDisplayName;
    Integer fExpressionFieldCode = 0;
    String fExpression;
    String fSQL;
    String fJoinSQL;
    String fSimpleFilterCondition;
    String fOrderLinkID;
    Integer fCheckClearKeyStructure = 2147483647;
    TQxKeyDataType DataType = ktUnknown;
    TQxBusinessKeyFlags Flags = 0;
    TQxBusinessKeyActionMap Map = 0;

    void Clear();
    // The built-in identifier key "ID".
    void InitializeIDKey();
    void InitializeExpressionFieldCode(Integer AValue) { fExpressionFieldCode = AValue; }
    // Names and captions keep their first 30 characters.
    void SetName(const String& AValue);
    void SetDisplayName(const String& AValue);
    // Stores the fragment in the running platform's dialect.
    void SetSQL(const String& AValue);
    bool HasFlag(TQxBusinessKeyFlag AFlag) const { return (Flags & QxKeyFlag(AFlag)) != 0; }
};
using PQxBusinessKeyDescRecord = TQxBusinessKeyDescRecord*;

// What every structure answers: whether it was filled by cloning, and its packed class id.
class IQxStructure : public IInterface {
public:
    QX_INTERFACE_ID("{31D7AE8C-5738-4D5C-B3B0-2F27E3EDE573}")
    virtual bool GetCloned() = 0;
    virtual String GetClsid() = 0;
};

// The keys of a business class.
class IQxKeysStructure : public IQxStructure {
public:
    QX_INTERFACE_ID("{607D521F-009F-4F11-88A7-A568C4C6459A}")
    virtual Integer GetCount() = 0;
    virtual void FillNames(TStrings* AList, bool AAdditive) = 0;
    // ADesc points to the stored record.
    virtual bool FindDesc(const String& AName, PQxBusinessKeyDescRecord& ADesc) = 0;
    virtual IPtr<IQxKeysStructure> Clone() = 0;
    virtual bool IndexOfName(const String& AName, Integer& AIndex) = 0;
    virtual bool IsEmpty() = 0;
    // Valid while the structure lives.
    virtual PQxBusinessKeyDescRecord GetDesc(Integer Indx) = 0;
};

// What a business object answers about its keys: the structure of the keys named.
class IQxBusinessKeys : public IInterface {
public:
    QX_INTERFACE_ID("{A5F0BD80-262C-11D2-950D-0000E8D78F59}")
    virtual IPtr<IQxKeysStructure> GetKeysStructure(TStrings* AKeyNames) = 0;
};

// The part of the object space that the key definitions use: the prototype business object of a class.
class IQxDummyObjectSource : public IInterface {
public:
    QX_INTERFACE_ID("{3E0C6F41-58D2-4B7A-9C0E-7D1A2B3C4D5E}")
    virtual IPtr<IInterface> GetDummyObject(const TGUID& AClsid) = 0;
};

// An ordered list that owns copies of its records.
class TQxKeyDescriptions : public TObject {
    QX_CLASS(TQxKeyDescriptions, TObject)
public:
    Integer Add(const TQxBusinessKeyDescRecord& AItem);
    void Assign(const TQxKeyDescriptions* ASource);
    void Assign(const IPtr<IQxKeysStructure>& ASource);
    void Clear() { fItems.clear(); }
    Integer GetCount() const { return static_cast<Integer>(fItems.size()); }
    // A copy; EListError outside the list.
    TQxBusinessKeyDescRecord GetItem(Integer AIndex) const;
    // The first record with that name (expression), ignoring case; -1 when none.
    Integer IndexOfName(const String& AKeyName) const;
    Integer IndexOfExpression(const String& AKeyExpression) const;

private:
    std::vector<TQxBusinessKeyDescRecord> fItems;
};
