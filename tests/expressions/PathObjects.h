// Business-object and object-space doubles for object paths: the object answers one field of a given type.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "business/uManagedCache.h"
#include "persist/uParams.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class PathObject : public TInterfacedObject, public IQxBusinessObject, public IQxBusinessData {
    QX_CLASS(PathObject, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessObject, IEntity, IQxBusinessData)
public:
    explicit PathObject(const String& AOID) : OID(AOID) {}
    String OID;
    TQxBusinessObjectStates State = 0;
    TQxDataType Type = dtString;
    String Path;
    String GetOID() override { return OID; }
#define NOT_USED(...) { throw ENotImplemented(u"not used by the expressions"); }
    IPtr<IInterface> GetObject() override NOT_USED()
    Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>> GetLoadOps(const String&) override NOT_USED()
    bool SupportsEntityLoad() override NOT_USED()
    TQxBusinessObjectStates GetState() override { return State; }
    Integer GetVersion() override NOT_USED()
    String GetDisplayName() override NOT_USED()
    String GetDisplayTypeName() override NOT_USED()
    String GetDisplayNameForSort() override NOT_USED()
    bool GetValidated() override NOT_USED()
    bool GetSoftValidated() override NOT_USED()
    bool GetIsCorrected() override NOT_USED()
    bool IsFieldChange(Integer) override NOT_USED()
    bool IsFieldChange(const String&) override NOT_USED()
    bool IsFieldChange(const std::vector<Integer>&) override NOT_USED()
    bool IsFieldChange(const std::vector<String>&) override NOT_USED()
    void GetValidateErrors(TStrings*) override NOT_USED()
    String GetValidateTextErrors() override NOT_USED()
    Core::Types::TVec<TValidationRec> GetValidations() override NOT_USED()
    void ClearValidateErrors() override NOT_USED()
    String GetErrorMsg(String&) override NOT_USED()
    bool GetExplicitTransaction() override NOT_USED()
    void SetExplicitTransaction(bool) override NOT_USED()
    void New() override NOT_USED()
    void NewWithoutIdentity() override NOT_USED()
    void Save() override NOT_USED()
    void Delete() override NOT_USED()
    void MarkForDelete() override NOT_USED()
    void Refresh() override NOT_USED()
    void Load(const String&, TQxParameters*) override NOT_USED()
    bool Test(const String&) override NOT_USED()
    void BeginUpdate() override NOT_USED()
    void EndUpdate(bool) override NOT_USED()
    bool Validate() override NOT_USED()
    bool Validate(bool) override NOT_USED()
    bool SoftValidate() override NOT_USED()
    void Correct() override NOT_USED()
    bool SoftDelete() override NOT_USED()
    bool CanDelete() override NOT_USED()
    IPtr<IQxBusinessMoniker> CreateMoniker() override NOT_USED()
    void PopulateKeys(TStrings*, const IPtr<IQxKeysDefinition>&) override NOT_USED()
    void BindToMaster(TQxCOMObject*) override NOT_USED()
    void UnbindFromMaster(TQxCOMObject*) override NOT_USED()
    void Assign(const IPtr<IQxBusinessObject>&) override NOT_USED()
    void FakeAssign(const IPtr<IQxBusinessObject>&) override NOT_USED()
    void Prefill() override NOT_USED()
    IPtr<IQxBusinessObject> Clone() override NOT_USED()
    TGUID GetSecurityID() override NOT_USED()
    TGUID GetDefaultDynSourceID() override NOT_USED()
    bool CanModifyField(Integer) override NOT_USED()
    bool CanModifyField(const String&) override NOT_USED()
    bool CanUpdateField(Integer) override NOT_USED()
    bool CanUpdateField(const String&) override NOT_USED()
    void BeginModifyFields() override NOT_USED()
    void EndModifyFields() override NOT_USED()
    void DwarfSave(Integer) override NOT_USED()
    void Invalidate() override NOT_USED()
    bool NeedSave() override NOT_USED()
    bool NeedValidate() override NOT_USED()
    void SetUserFieldByName(const String&, TQxParameter*) override NOT_USED()
    void GetUserFieldByName(const String&, TQxParameter*) override NOT_USED()
    bool CanGetUserDefinedFields() override NOT_USED()
    String UserDataTableName() override NOT_USED()
    String HistoryDataTableName() override NOT_USED()
    bool DifferentFromOriginal(Integer) override NOT_USED()
    bool DifferentFromOriginal(const String&) override NOT_USED()
    bool CanAssignRow() override NOT_USED()
    void GetOriginalValue(const String&, String&) override NOT_USED()
    void GetOriginalValue(const String&, Double&) override NOT_USED()
    void GetOriginalValue(const String&, Integer&) override NOT_USED()
    void GetOriginalValue(const String&, bool&) override NOT_USED()
    void GetOriginalDateTimeValue(const String&, TDateTime&) override NOT_USED()
    void GetOriginalValues(TStrings*, TQxParameters*) override NOT_USED()
    void CopyFieldValueFrom(const IPtr<IQxBusinessObject>&, const String&) override NOT_USED()
    void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>&, TStrings*, bool) override NOT_USED()
    void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>&, const std::vector<String>&, bool) override NOT_USED()
    void CopyUserFieldValuesFrom(const IPtr<IQxBusinessObject>&, bool, bool) override NOT_USED()
    bool IsSameUserFieldValues(const IPtr<IQxBusinessObject>&) override NOT_USED()
    String GetFieldValueAsString(const String&) override NOT_USED()
    Integer GetFieldValueAsInteger(const String&) override NOT_USED()
    Double GetFieldValueAsFloat(const String&) override NOT_USED()
    TDateTime GetFieldValueAsDateTime(const String&) override NOT_USED()
    TDateTime GetFieldValueAsDateTime(Integer) override NOT_USED()
    bool GetFieldValueAsBoolean(const String&) override NOT_USED()
    TBytes GetFieldValueAsBytes(const String&) override NOT_USED()
    void SetFieldValueAsString(const String&, const String&) override NOT_USED()
    void SetFieldValueAsInteger(const String&, Integer) override NOT_USED()
    void SetFieldValueAsFloat(const String&, Double) override NOT_USED()
    void SetFieldValueAsDateTime(const String&, TDateTime) override NOT_USED()
    void SetFieldValueAsBoolean(const String&, bool) override NOT_USED()
    void SetFieldValueAsBytes(const String&, const TBytes&) override NOT_USED()
    bool HasField(const String&) override NOT_USED()
    bool UsingField(const String&) override NOT_USED()
    void MarkAsInvalid(const String&) override NOT_USED()
    bool SupportsHidden() override NOT_USED()
    Integer GetCount() override NOT_USED()
    Integer GetUserFieldCount() override NOT_USED()
    void GetFieldNames(TStrings* AList) override NOT_USED()
    void GetUserFieldNames(TStrings* AList, bool AAditive) override NOT_USED()
    TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) override {
        EXPECT_EQ(AFldName, Path);
        TQxBusinessFieldDescRecord d;
        d.DataType = Type;
        return d;
    }
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* AFldNames, TQxFieldsSource AKind) override NOT_USED()
    TQxParameter* CreateFieldParamRec(const String& AFieldName) override NOT_USED()
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes, bool AIgnoreDataProtection) override NOT_USED()
    void SetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes) override NOT_USED()
    void GetFields(TStrings* AList, TQxParameters* AData) override NOT_USED()
    void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) override {
        EXPECT_FALSE(AIgnoreDataProtection);
        Fill(AParams->Params(0));
    }
    void GetFieldEnumerationValues(Integer ACode, TStrings* ANames, TStrings* AValues) override NOT_USED()
    void SetFieldValues(TQxParameters* AParams) override NOT_USED()
    void SetHistoryFieldValuesToDate(TDateTime ADate, TQxParameters* AParams) override NOT_USED()
    TGUID GetFieldClassID(const String& AFieldName) override NOT_USED()
    IPtr<IQxBusinessMoniker> ResolveReference(Integer ACode) override NOT_USED()
    IPtr<IQxBusinessMonikerCollection> ResolveCollectionReference(Integer ACode) override NOT_USED()
    IPtr<IQxBusinessMonikerCollection> ResolveLoadedCollectionReference(Integer ACode) override NOT_USED()
    Integer GetFieldCode(const String& AName) override NOT_USED()
    void SaveChangesToParameters(TQxParameters* AParams, Integer AOperation) override NOT_USED()
    void SaveToXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) override NOT_USED()
    void LoadFromXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) override NOT_USED()
    void SaveToXMLStream(TStream* AStream) override NOT_USED()
    void LoadFromXMLStream(TStream* AStream) override NOT_USED()
    void SaveToXMLFile(const String& AFileName) override NOT_USED()
    void LoadFromXMLFile(const String& AFileName) override NOT_USED()
    bool IsCollectionLoaded(Integer ACode) override NOT_USED()
    bool IsCollectionUpdated(Integer ACode) override NOT_USED()
    PQxBusinessFieldDescRecord GetFieldDesc(Integer ACode) override NOT_USED()
    PQxBusinessFieldDescRecord GetFieldDesc(const String& AFldName) override NOT_USED()
    bool FindFieldDesc(Integer AFldCode, PQxBusinessFieldDescRecord& AFldDesc) override NOT_USED()
    bool FindFieldDesc(const String& AFldName, PQxBusinessFieldDescRecord& AFldDesc) override NOT_USED()
    String GetFieldAsString(TQxParameter* AParam, Integer ACode) override NOT_USED()
    void SetFieldsFromTemplate(TQxParameters* AParams) override NOT_USED()
    TGUID GetExtraFieldsCLSID() override NOT_USED()
    TGUID GetGeneratorCLSID() override NOT_USED()
    bool IsDifferentExtraFieldsCLSID() override NOT_USED()
    TQxEditMethod GetFieldEditMethod(Integer ACode, TStrings* AEnumeration) override NOT_USED()
    void CorrectFields(TStrings* AList) override NOT_USED()
    IPtr<IQxBusinessMonikerCollection> GetLoadedCollectionMonikerForFieldCode(Integer ACode) override NOT_USED()
    Core::Types::TVec<Integer> FieldDependsOn(Integer AFldCode) override NOT_USED()
    void GetMultiChangeableFields(const IPtr<IQxFieldsStructure>&, bool, bool) override NOT_USED()
    bool ExcludeDisabledFields(TQxParameters*, IPtr<IRc<TQxParameters>>&, bool, bool) override NOT_USED()
    void FillValuesFromEnabledFields(TQxParameters*, TQxParameters*, TQxDataProtectionDisabledFieldsFillMode) override
        NOT_USED()
    std::function<void(TQxParameter*)> Fill;
};
#undef NOT_USED

class PathObjectSpace : public TInterfacedObject, public IQxObjectSpace {
    QX_CLASS(PathObjectSpace, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxObjectSpace, IQxObjectSpaceCommonServices)
public:
    int Loads = 0;
    TGUID LastClass{};
    String LastOID;
    IPtr<IQxBusinessObject> Object;
    IPtr<IQxBusinessObject> Dummy; // what GetDummyObject answers

    IPtr<IQxBusinessObject> Load(const TGUID& AClass, const String& AOID, bool ACallTest, TQxSupportsBOCaching ACaching) override {
        ++Loads;
        LastClass = AClass;
        EXPECT_FALSE(ACallTest);
        EXPECT_EQ(ACaching, sbocEnable);
        if (AOID == u"FAILFAILFA") throw EAbort(u"load failed");
        if (AOID == u"MISSINGMIS") return {};
        LastOID = AOID;
        return Object;
    }
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override { return Dummy; }

#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }
    bool GetInTransaction() override NOT_USED()
    IPtr<IQxBusinessObject> CreateObject(const TGUID&) override NOT_USED()
    IPtr<IQxBusinessObject> CreateObject(const String&) override NOT_USED()
    IPtr<IQxBusinessClass> CreateClassObject(const TGUID&) override NOT_USED()
    IPtr<IConnectionItem> GetConnection() override NOT_USED()
    String GetConnectionName() override NOT_USED()
    IPtr<IQxBusinessClass> GetBusinessClass(const TGUID&) override NOT_USED()
    void StartTransaction(TQxTransactionType) override NOT_USED()
    void Commit() override NOT_USED()
    void RollBack() override NOT_USED()
    void Open(const TGUID&, const String&, bool) override NOT_USED()
    void OpenInServiceMode(const TGUID&) override NOT_USED()
    void UseCache(TQxObjecSpaceCachingTypes, const Core::Types::TProcRef<>&) override NOT_USED()
    bool UseCache(TQxObjecSpaceCachingTypes, const Core::Types::TFuncRef0<bool>&) override NOT_USED()
    IPtr<IQxObjectSpaceCache> GetCache() override NOT_USED()
    void DeprecatedStartBussinesObjectLoadDataCaching() override NOT_USED()
    void DeprecatedStopBussinesObjectLoadDataCaching() override NOT_USED()
    void SuspendQueryCaching() override NOT_USED()
    void ResumeQueryCaching() override NOT_USED()
    bool GetQueryCaching() override NOT_USED()
    bool GetQueryCachingSuspended() override NOT_USED()
    IPtr<IQxManagedCache<String, TActionResult>> GetQueryCache() override NOT_USED()
    bool GetBussinesObjectLoadDataCaching() override NOT_USED()
    bool GetBussinesObjectCaching() override NOT_USED()
    bool TableExists(const String&) override NOT_USED()
    bool TableColumnExists(const String&, const String&) override NOT_USED()
    bool ProcedureExists(const String&) override NOT_USED()
    bool TriggerExists(const String&) override NOT_USED()
    void GetTables(TStrings*) override NOT_USED()
    void GetProcedures(TStrings*) override NOT_USED()
    void GetTriggers(TStrings*) override NOT_USED()
    String GetPrimaryKey(const String&) override NOT_USED()
    void ClearDummyBusinessObject(const TGUID&) override NOT_USED()
    void ClearDummyBusinessObject(const String&) override NOT_USED()
    IPtr<IQxBusinessObject> GetDummyObject(const String&) override NOT_USED()
    IPtr<IInterface> GetHasScriptCache(const TGUID&) override NOT_USED()
    void ClearHasScriptCache() override NOT_USED()
    IPtr<IQxApplicationContext> GetAppContext() override NOT_USED()
    IPtr<IQxBusinessObject> LoadWhenExists(const TGUID&, const String&) override NOT_USED()
    bool LoadWhenExists(const TGUID&, const String&, IPtr<IQxBusinessObject>&) override NOT_USED()
    bool LoadWhenExists(const TGUID&, const String&, IPtr<IQxBusinessObject>&, String&) override NOT_USED()
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID&, const String&, bool) override NOT_USED()
#undef NOT_USED
};

#pragma GCC diagnostic pop
