// The field and key structure of a business class: registration with checks, lookups and filtered clones.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "business/uBusinessDescriptions.h"
#include "system/uInterfacedObjects.h"

class TStrings;

// The clone filter (16 bytes of plain data); all zero passes every field.
struct TQxStructureCloneFldCodesRecord {
    Integer FromCode = 0;
    Integer ToCode = 0;
};
struct TQxStructureCloneRecord {
    TQxBusinessFieldKinds IncludedKinds = 0; // when not empty, a field passes only with all of these
    TQxBusinessFieldKinds ExcludedKinds = 0; // when not empty, a field with all of these is dropped
    TQxStructureCloneFldCodesRecord FldCodes; // when either is set: FromCode <= code < ToCode
    void Clear() { *this = TQxStructureCloneRecord(); }
    bool operator==(const TQxStructureCloneRecord& o) const {
        return IncludedKinds == o.IncludedKinds && ExcludedKinds == o.ExcludedKinds &&
               FldCodes.FromCode == o.FldCodes.FromCode && FldCodes.ToCode == o.FldCodes.ToCode;
    }
};
using PQxStructureCloneRecord = TQxStructureCloneRecord*;
static_assert(sizeof(TQxStructureCloneRecord) == 16);

class IQxStructureDefinition : public IInterface {
public:
    QX_INTERFACE_ID("{C690F76A-2C03-40B4-8C79-73D42DC369E1}")
    virtual void RegisterField(const TQxBusinessFieldDescRecord* ADesc) = 0;
    virtual void UnregisterField(Integer ACode) = 0;
    virtual void RegisterKey(const TQxBusinessKeyDescRecord* ADesc) = 0;
    virtual bool TryRegisterKey(const TQxBusinessKeyDescRecord* ADesc) = 0;
    virtual void UnregisterKey(const String& AKeyName) = 0;
};

class IQxFieldsStructure : public IQxStructure {
public:
    QX_INTERFACE_ID("{1BD330D3-B6ED-45EA-98FB-8C3FB8637A12}")
    virtual bool FindCode(const String& AName, Integer& ACode) = 0;
    virtual bool FindDescByName(const String& AName, PQxBusinessFieldDescRecord& ADesc) = 0;
    virtual Integer GetCount() = 0;
    virtual Integer GetExtraFldCount() = 0;
    virtual PQxBusinessFieldDescRecord GetDesc(Integer Indx) = 0;
    virtual void FillNames(TStrings* AList, bool AAdditive) = 0;
    virtual IPtr<IQxFieldsStructure> Clone(const TQxStructureCloneRecord* AFilter) = 0;
    virtual TQxStructureCloneRecord EmptyFilter() = 0;
    virtual TQxBusinessFieldDescArray CreateArray() = 0;
    virtual bool GetHasUniqueCodes() = 0;
    virtual bool IsEmpty() = 0;
};

class IQxBOFieldsStructure : public IQxFieldsStructure {
public:
    QX_INTERFACE_ID("{764A3B20-951D-45BF-9ACA-39C7F0D27B59}")
    virtual bool FindDesc(Integer ACode, PQxBusinessFieldDescRecord& ADesc) = 0;
    virtual bool HasField(Integer ACode) = 0;
    virtual bool GetHasHistoryField() = 0;
};

class IQxFieldsStructureCloneServices : public IInterface {
public:
    QX_INTERFACE_ID("{06547D79-ED86-45D7-8641-0EF3521A942B}")
    virtual void AddAllFields(const IPtr<IQxFieldsStructure>& ASource) = 0;
    virtual bool AddField(const IPtr<IQxFieldsStructure>& ASource, const String& AName, const String& ANewName) = 0;
    virtual Integer AddFieldDesc(const TQxBusinessFieldDescRecord* ADesc, const String& ANewName) = 0;
    virtual void AddFields(const TQxBusinessFieldDescArray& AFields) = 0;
};

class IQxKeysStructureCloneServices : public IInterface {
public:
    QX_INTERFACE_ID("{E8E508E8-E3D3-441A-AFBC-451B2310CE9E}")
    // The source's records are referred to, not copied; those of a structure of this module stay valid here
    // when the source drops them.
    virtual void AddAllKeys(const IPtr<IQxKeysStructure>& ASource) = 0;
    virtual bool AddKey(const IPtr<IQxKeysStructure>& ASource, const String& AName) = 0;
    virtual Integer AddKeyDesc(const TQxBusinessKeyDescRecord* ADesc) = 0;
};

QX_EXCEPTION(EQxStructure, Exception)
QX_EXCEPTION(EQxInvalidKeyStructure, EQxStructure)
QX_EXCEPTION(EQxInvalidKeyName, EQxStructure)

// The field and key interfaces share operation names with different meanings; each side answers through
// its own adapter.
class TQxFieldsStructureSide : public IQxBOFieldsStructure {
public:
    Integer GetCount() final { return FieldsGetCount(); }
    PQxBusinessFieldDescRecord GetDesc(Integer Indx) final { return FieldsGetDesc(Indx); }
    void FillNames(TStrings* AList, bool AAdditive) final { FieldsFillNames(AList, AAdditive); }
    bool IsEmpty() final { return FieldsIsEmpty(); }

protected:
    virtual Integer FieldsGetCount() = 0;
    virtual PQxBusinessFieldDescRecord FieldsGetDesc(Integer Indx) = 0;
    virtual void FieldsFillNames(TStrings* AList, bool AAdditive) = 0;
    virtual bool FieldsIsEmpty() = 0;
};

class TQxKeysStructureSide : public IQxKeysStructure {
public:
    Integer GetCount() final { return KeysGetCount(); }
    PQxBusinessKeyDescRecord GetDesc(Integer Indx) final { return KeysGetDesc(Indx); }
    void FillNames(TStrings* AList, bool AAdditive) final { KeysFillNames(AList, AAdditive); }
    bool IsEmpty() final { return KeysIsEmpty(); }

protected:
    virtual Integer KeysGetCount() = 0;
    virtual PQxBusinessKeyDescRecord KeysGetDesc(Integer Indx) = 0;
    virtual void KeysFillNames(TStrings* AList, bool AAdditive) = 0;
    virtual bool KeysIsEmpty() = 0;
};

class TQxStructure : public TQxInterfacedObject,
                     public TQxFieldsStructureSide,
                     public IQxKeysStructureCloneServices,
                     public IQxFieldsStructureCloneServices,
                     public TQxKeysStructureSide,
                     public IQxStructureDefinition {
    QX_CLASS(TQxStructure, TQxInterfacedObject)
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxInterfacedObject::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TQxInterfacedObject::_AddRef(); }
    Integer _Release() override { return TQxInterfacedObject::_Release(); }

    TQxStructure();
    ~TQxStructure() override;

    // IQxStructure
    bool GetCloned() override { return DoGetCloned(); }
    String GetClsid() override { return DoGetClsid(); }
    // IQxStructureDefinition
    void RegisterField(const TQxBusinessFieldDescRecord* ADesc) override;
    void UnregisterField(Integer ACode) override;
    void RegisterKey(const TQxBusinessKeyDescRecord* ADesc) override;
    bool TryRegisterKey(const TQxBusinessKeyDescRecord* ADesc) override;
    void UnregisterKey(const String& AKeyName) override;
    // IQxFieldsStructure, IQxBOFieldsStructure
    bool FindCode(const String& AName, Integer& ACode) override;
    bool FindDescByName(const String& AName, PQxBusinessFieldDescRecord& ADesc) override;
    Integer GetExtraFldCount() override { return fExtraFieldCount; }
    IPtr<IQxFieldsStructure> Clone(const TQxStructureCloneRecord* AFilter) override;
    TQxStructureCloneRecord EmptyFilter() override { return TQxStructureCloneRecord(); }
    TQxBusinessFieldDescArray CreateArray() override;
    bool GetHasUniqueCodes() override { return fHasUniqueCodes; }
    bool FindDesc(Integer ACode, PQxBusinessFieldDescRecord& ADesc) override;
    bool HasField(Integer ACode) override;
    bool GetHasHistoryField() override { return fHasHistoryField; }
    // IQxKeysStructure
    bool FindDesc(const String& AName, PQxBusinessKeyDescRecord& ADesc) override;
    IPtr<IQxKeysStructure> Clone() override;
    bool IndexOfName(const String& AName, Integer& AIndex) override;
    // Clone services
    void AddAllFields(const IPtr<IQxFieldsStructure>& ASource) override;
    bool AddField(const IPtr<IQxFieldsStructure>& ASource, const String& AName, const String& ANewName) override;
    Integer AddFieldDesc(const TQxBusinessFieldDescRecord* ADesc, const String& ANewName) override;
    void AddFields(const TQxBusinessFieldDescArray& AFields) override;
    void AddAllKeys(const IPtr<IQxKeysStructure>& ASource) override;
    bool AddKey(const IPtr<IQxKeysStructure>& ASource, const String& AName) override;
    Integer AddKeyDesc(const TQxBusinessKeyDescRecord* ADesc) override;

    // The structure's virtual operations.
    virtual void AfterClone(TQxStructure* AClone, const String& AKey, const TQxStructureCloneRecord& AFilter, bool ANew);
    // The clone to fill (ANew) or a cached one; the caller takes the first reference.
    virtual TQxStructure* CreateClone(const TQxStructureCloneRecord& AFilter, String& AKey, bool& ANew);
    virtual bool DoGetCloned() { return fCloned; }
    virtual String DoGetClsid() { return String(); }
    virtual void Clear();
    virtual void CheckFieldName(const TQxBusinessFieldDescRecord& ADesc);

    IPtr<IQxStructure> AsStructure() { return IPtr<IQxStructure>(static_cast<IQxFieldsStructure*>(this)); }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    Integer FieldsGetCount() override { return static_cast<Integer>(fFieldDescriptors.size()); }
    PQxBusinessFieldDescRecord FieldsGetDesc(Integer Indx) override;
    void FieldsFillNames(TStrings* AList, bool AAdditive) override;
    bool FieldsIsEmpty() override { return fFieldDescriptors.empty() && fKeyDescriptors.empty(); }
    Integer KeysGetCount() override { return static_cast<Integer>(fKeyDescriptors.size()); }
    PQxBusinessKeyDescRecord KeysGetDesc(Integer Indx) override;
    void KeysFillNames(TStrings* AList, bool AAdditive) override;
    // True when there is no key.
    bool KeysIsEmpty() override { return fKeyDescriptors.empty(); }

    void CheckNewKey(const TQxBusinessKeyDescRecord& ADesc);
    void CheckKey(const TQxBusinessKeyDescRecord& ADesc);
    void PrepareField(TQxBusinessFieldDescRecord& ADesc);
    Integer IndexField(PQxBusinessFieldDescRecord ADesc);
    Integer IndexKey(PQxBusinessKeyDescRecord ADesc);
    void RebuildFieldIndexes();
    void RebuildKeyIndexes();
    // Drops this structure's hold on a record it no longer lists.
    void ReleaseFieldRecord(PQxBusinessFieldDescRecord ADesc);
    bool PassesFilter(const TQxBusinessFieldDescRecord& ADesc, const TQxStructureCloneRecord& AFilter) const;

    std::vector<PQxBusinessFieldDescRecord> fFieldDescriptors;
    // Shared with the clones that refer to them, so that a record removed here stays valid in a clone.
    std::vector<std::shared_ptr<TQxBusinessFieldDescRecord>> fOwnedFieldDescriptors;
    // The records of the source structure that this clone refers to.
    std::vector<std::shared_ptr<TQxBusinessFieldDescRecord>> fKeptFieldDescriptors;
    Integer fExtraFieldCount = 0;
    std::unordered_map<Integer, Integer> fFieldCodes;
    std::unordered_map<String, Integer> fFieldNames;
    std::vector<PQxBusinessKeyDescRecord> fKeyDescriptors;
    // Shared with the structures that took them over by reference (AddAllKeys).
    std::vector<std::shared_ptr<TQxBusinessKeyDescRecord>> fOwnedKeyDescriptors;
    // The records of another structure that this one refers to.
    std::vector<std::shared_ptr<TQxBusinessKeyDescRecord>> fKeptKeyDescriptors;
    std::unordered_map<String, Integer> fKeyNames;
    bool fCloned = false;
    bool fHasUniqueCodes = true;
    bool fHasHistoryField = false;
    TFormatSettings fSettings;
};

// A structure for classes not yet registered: fixed fields may carry user prefixes.
class TQxNewStructure : public TQxStructure {
    QX_CLASS(TQxNewStructure, TQxStructure)
public:
    void CheckFieldName(const TQxBusinessFieldDescRecord&) override {}
};

// A filtered clone; it keeps its source (whose records it refers to) alive.
class TQxClonedStructure : public TQxStructure {
    QX_CLASS(TQxClonedStructure, TQxStructure)
public:
    explicit TQxClonedStructure(const IPtr<IQxStructure>& ASource) : fSourceStructure(ASource) {}
    bool DoGetCloned() override { return true; }
    String DoGetClsid() override { return fSourceStructure ? fSourceStructure->GetClsid() : String(); }

private:
    IPtr<IQxStructure> fSourceStructure;
};
