// Key descriptions of business classes as the key definitions copy them, and the interfaces through
// which the business object model hands them out (it implements them; this layer only names them).
#pragma once

#include <vector>

#include "persist/uDataTypes.h"
#include "platform/rtl/Interfaces.h"

class TStrings;

struct TQxBusinessKeyDescRecord {
    String fName;
    String fDisplayName;
    String fExpressionFieldCode;
    String fExpression;
    String fSQL;
    String fJoinSQL;
    String fSimpleFilterCondition;
    String fOrderLinkID;
    bool fCheckClearKeyStructure = false;
    TQxDataType fDataType = TQxDataType(0);
    Integer fFlags = 0;
    Integer fMap = 0;
};

// The keys of a business class.
class IQxKeysStructure : public IInterface {
public:
    QX_INTERFACE_ID("{607D521F-009F-4F11-88A7-A568C4C6459A}")
    virtual Integer GetCount() = 0;
    virtual void FillNames(TStrings* AList, bool AAdditive) = 0;
    virtual bool FindDesc(const String& AName, TQxBusinessKeyDescRecord& ADesc) = 0;
    virtual IPtr<IQxKeysStructure> Clone() = 0;
    virtual bool IndexOfName(const String& AName, Integer& AIndex) = 0;
    virtual bool IsEmpty() = 0;
    // Valid while the structure lives.
    virtual const TQxBusinessKeyDescRecord* GetDesc(Integer Indx) = 0;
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
