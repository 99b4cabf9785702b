// Host business objects made of the framework's COM objects, as the field extensions reach them: the
// macros give every operation of an interface that raises, so that a double answers only what a test asks.
#pragma once

#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "system/uQxCOMObjects.h"

// Lets a test build host business objects, their data, monikers and document rows without
// implementing the wide interfaces behind them. Each stub macro is written in the body of a
// double's class and fills one group of operations with overrides that raise ENotImplemented; the
// double, or a class derived from it, then gives real answers for the few calls under test. The
// macros add no fields, constructors or access specifiers, so state and set-up stay with the
// double and the members take the access in force where the macro is written. Code under test
// normally reaches them through the interfaces, by virtual call.
#define KB_NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }

// IEntity and IQxBusinessObject.
#define KB_STUB_BUSINESS_OBJECT \
    IPtr<IInterface> GetObject() override KB_NOT_USED() \
    Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>> GetLoadOps(const String&) override KB_NOT_USED() \
    bool SupportsEntityLoad() override KB_NOT_USED() \
    TQxBusinessObjectStates GetState() override KB_NOT_USED() \
    String GetOID() override KB_NOT_USED() \
    Integer GetVersion() override KB_NOT_USED() \
    String GetDisplayName() override KB_NOT_USED() \
    String GetDisplayTypeName() override KB_NOT_USED() \
    String GetDisplayNameForSort() override KB_NOT_USED() \
    bool GetValidated() override KB_NOT_USED() \
    bool GetSoftValidated() override KB_NOT_USED() \
    bool GetIsCorrected() override KB_NOT_USED() \
    bool IsFieldChange(Integer ACode) override KB_NOT_USED() \
    bool IsFieldChange(const String& AFieldName) override KB_NOT_USED() \
    bool IsFieldChange(const std::vector<Integer>& ACodes) override KB_NOT_USED() \
    bool IsFieldChange(const std::vector<String>& AFieldNames) override KB_NOT_USED() \
    void GetValidateErrors(TStrings* AStrings) override KB_NOT_USED() \
    String GetValidateTextErrors() override KB_NOT_USED() \
    Core::Types::TVec<TValidationRec> GetValidations() override KB_NOT_USED() \
    void ClearValidateErrors() override KB_NOT_USED() \
    String GetErrorMsg(String& ErrorFld) override KB_NOT_USED() \
    bool GetExplicitTransaction() override KB_NOT_USED() \
    void SetExplicitTransaction(bool Value) override KB_NOT_USED() \
    void New() override KB_NOT_USED() \
    void NewWithoutIdentity() override KB_NOT_USED() \
    void Save() override KB_NOT_USED() \
    void Delete() override KB_NOT_USED() \
    void MarkForDelete() override KB_NOT_USED() \
    void Refresh() override KB_NOT_USED() \
    void Load(const String& AOID, TQxParameters* AData) override KB_NOT_USED() \
    bool Test(const String& AOID) override KB_NOT_USED() \
    void BeginUpdate() override KB_NOT_USED() \
    void EndUpdate(bool ACallSetUpdateOnFinalEnd) override KB_NOT_USED() \
    bool Validate() override KB_NOT_USED() \
    bool Validate(bool AValidateAll) override KB_NOT_USED() \
    bool SoftValidate() override KB_NOT_USED() \
    void Correct() override KB_NOT_USED() \
    bool SoftDelete() override KB_NOT_USED() \
    bool CanDelete() override KB_NOT_USED() \
    IPtr<IQxBusinessMoniker> CreateMoniker() override KB_NOT_USED() \
    void PopulateKeys(TStrings* AKeys, const IPtr<IQxKeysDefinition>& ADefinition) override KB_NOT_USED() \
    void BindToMaster(TQxCOMObject* AObject) override KB_NOT_USED() \
    void UnbindFromMaster(TQxCOMObject* AObject) override KB_NOT_USED() \
    void Assign(const IPtr<IQxBusinessObject>& ASource) override KB_NOT_USED() \
    void FakeAssign(const IPtr<IQxBusinessObject>& ASource) override KB_NOT_USED() \
    void Prefill() override KB_NOT_USED() \
    IPtr<IQxBusinessObject> Clone() override KB_NOT_USED() \
    TGUID GetSecurityID() override KB_NOT_USED() \
    TGUID GetDefaultDynSourceID() override KB_NOT_USED() \
    bool CanModifyField(Integer AFieldCode) override KB_NOT_USED() \
    bool CanModifyField(const String& AFieldName) override KB_NOT_USED() \
    bool CanUpdateField(Integer AFieldCode) override KB_NOT_USED() \
    bool CanUpdateField(const String& AFieldName) override KB_NOT_USED() \
    void BeginModifyFields() override KB_NOT_USED() \
    void EndModifyFields() override KB_NOT_USED() \
    void DwarfSave(Integer ADwarfCode) override KB_NOT_USED() \
    void Invalidate() override KB_NOT_USED() \
    bool NeedSave() override KB_NOT_USED() \
    bool NeedValidate() override KB_NOT_USED() \
    void SetUserFieldByName(const String& AName, TQxParameter* AValue) override KB_NOT_USED() \
    void GetUserFieldByName(const String& AName, TQxParameter* AValue) override KB_NOT_USED() \
    bool CanGetUserDefinedFields() override KB_NOT_USED() \
    String UserDataTableName() override KB_NOT_USED() \
    String HistoryDataTableName() override KB_NOT_USED() \
    bool DifferentFromOriginal(Integer AFieldCode) override KB_NOT_USED() \
    bool DifferentFromOriginal(const String& AFieldName) override KB_NOT_USED() \
    bool CanAssignRow() override KB_NOT_USED() \
    void GetOriginalValue(const String& AFieldName, String& AResult) override KB_NOT_USED() \
    void GetOriginalValue(const String& AFieldName, Double& AResult) override KB_NOT_USED() \
    void GetOriginalValue(const String& AFieldName, Integer& AResult) override KB_NOT_USED() \
    void GetOriginalValue(const String& AFieldName, bool& AResult) override KB_NOT_USED() \
    void GetOriginalDateTimeValue(const String& AFieldName, TDateTime& AResult) override KB_NOT_USED() \
    void GetOriginalValues(TStrings* AFields, TQxParameters* AValues) override KB_NOT_USED() \
    void CopyFieldValueFrom(const IPtr<IQxBusinessObject>& ASource, const String& AFieldName) override KB_NOT_USED() \
    void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, TStrings* AFieldNames, bool AOnlyModifiable) override KB_NOT_USED() \
    void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, const std::vector<String>& AFieldNames, bool AOnlyModifiable) override KB_NOT_USED() \
    void CopyUserFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, bool AOnlyReplicateable, bool AOnlyImportable) override KB_NOT_USED() \
    bool IsSameUserFieldValues(const IPtr<IQxBusinessObject>& ACompare) override KB_NOT_USED() \
    String GetFieldValueAsString(const String& AFieldName) override KB_NOT_USED() \
    Integer GetFieldValueAsInteger(const String& AFieldName) override KB_NOT_USED() \
    Double GetFieldValueAsFloat(const String& AFieldName) override KB_NOT_USED() \
    TDateTime GetFieldValueAsDateTime(const String& AFieldName) override KB_NOT_USED() \
    TDateTime GetFieldValueAsDateTime(Integer AFieldCode) override KB_NOT_USED() \
    bool GetFieldValueAsBoolean(const String& AFieldName) override KB_NOT_USED() \
    TBytes GetFieldValueAsBytes(const String& AFieldName) override KB_NOT_USED() \
    void SetFieldValueAsString(const String& AFieldName, const String& AValue) override KB_NOT_USED() \
    void SetFieldValueAsInteger(const String& AFieldName, Integer AValue) override KB_NOT_USED() \
    void SetFieldValueAsFloat(const String& AFieldName, Double AValue) override KB_NOT_USED() \
    void SetFieldValueAsDateTime(const String& AFieldName, TDateTime AValue) override KB_NOT_USED() \
    void SetFieldValueAsBoolean(const String& AFieldName, bool AValue) override KB_NOT_USED() \
    void SetFieldValueAsBytes(const String& AFieldName, const TBytes& AValue) override KB_NOT_USED() \
    bool HasField(const String& AFieldName) override KB_NOT_USED() \
    bool UsingField(const String& AFieldName) override KB_NOT_USED() \
    void MarkAsInvalid(const String& AMsg) override KB_NOT_USED() \
    bool SupportsHidden() override KB_NOT_USED() \
    /* end */

#define KB_STUB_BUSINESS_DATA \
    Integer GetCount() override KB_NOT_USED() \
    Integer GetUserFieldCount() override KB_NOT_USED() \
    void GetFieldNames(TStrings* AList) override KB_NOT_USED() \
    void GetUserFieldNames(TStrings* AList, bool AAditive) override KB_NOT_USED() \
    TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) override KB_NOT_USED() \
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* AFldNames, TQxFieldsSource AKind) override KB_NOT_USED() \
    TQxParameter* CreateFieldParamRec(const String& AFieldName) override KB_NOT_USED() \
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes, bool AIgnoreDataProtection) override KB_NOT_USED() \
    void SetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes) override KB_NOT_USED() \
    void GetFields(TStrings* AList, TQxParameters* AData) override KB_NOT_USED() \
    void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) override KB_NOT_USED() \
    void GetFieldEnumerationValues(Integer ACode, TStrings* ANames, TStrings* AValues) override KB_NOT_USED() \
    void SetFieldValues(TQxParameters* AParams) override KB_NOT_USED() \
    void SetHistoryFieldValuesToDate(TDateTime ADate, TQxParameters* AParams) override KB_NOT_USED() \
    TGUID GetFieldClassID(const String& AFieldName) override KB_NOT_USED() \
    IPtr<IQxBusinessMoniker> ResolveReference(Integer ACode) override KB_NOT_USED() \
    IPtr<IQxBusinessMonikerCollection> ResolveCollectionReference(Integer ACode) override KB_NOT_USED() \
    IPtr<IQxBusinessMonikerCollection> ResolveLoadedCollectionReference(Integer ACode) override KB_NOT_USED() \
    Integer GetFieldCode(const String& AName) override KB_NOT_USED() \
    void SaveChangesToParameters(TQxParameters* AParams, Integer AOperation) override KB_NOT_USED() \
    void SaveToXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) override KB_NOT_USED() \
    void LoadFromXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) override KB_NOT_USED() \
    void SaveToXMLStream(TStream* AStream) override KB_NOT_USED() \
    void LoadFromXMLStream(TStream* AStream) override KB_NOT_USED() \
    void SaveToXMLFile(const String& AFileName) override KB_NOT_USED() \
    void LoadFromXMLFile(const String& AFileName) override KB_NOT_USED() \
    bool IsCollectionLoaded(Integer ACode) override KB_NOT_USED() \
    bool IsCollectionUpdated(Integer ACode) override KB_NOT_USED() \
    PQxBusinessFieldDescRecord GetFieldDesc(Integer ACode) override KB_NOT_USED() \
    PQxBusinessFieldDescRecord GetFieldDesc(const String& AFldName) override KB_NOT_USED() \
    bool FindFieldDesc(Integer AFldCode, PQxBusinessFieldDescRecord& AFldDesc) override KB_NOT_USED() \
    bool FindFieldDesc(const String& AFldName, PQxBusinessFieldDescRecord& AFldDesc) override KB_NOT_USED() \
    String GetFieldAsString(TQxParameter* AParam, Integer ACode) override KB_NOT_USED() \
    void SetFieldsFromTemplate(TQxParameters* AParams) override KB_NOT_USED() \
    TGUID GetExtraFieldsCLSID() override KB_NOT_USED() \
    TGUID GetGeneratorCLSID() override KB_NOT_USED() \
    bool IsDifferentExtraFieldsCLSID() override KB_NOT_USED() \
    void GetMultiChangeableFields(const IPtr<IQxFieldsStructure>& AFields, bool ANormalFields, bool AUserFields) override KB_NOT_USED() \
    TQxEditMethod GetFieldEditMethod(Integer ACode, TStrings* AEnumeration) override KB_NOT_USED() \
    void CorrectFields(TStrings* AList) override KB_NOT_USED() \
    IPtr<IQxBusinessMonikerCollection> GetLoadedCollectionMonikerForFieldCode(Integer ACode) override KB_NOT_USED() \
    bool ExcludeDisabledFields(TQxParameters* AParamsAll, IPtr<IRc<TQxParameters>>& AParamsEnabled, bool AWrite, bool AIgnoreDataProtection) override KB_NOT_USED() \
    void FillValuesFromEnabledFields(TQxParameters* AParamsAll, TQxParameters* AParamsEnabled, TQxDataProtectionDisabledFieldsFillMode ADisabledFieldsFillMode) override KB_NOT_USED() \
    Core::Types::TVec<Integer> FieldDependsOn(Integer AFldCode) override KB_NOT_USED() \
    /* end */

#define KB_STUB_BUSINESS_MONIKER \
    bool GetConnected() override KB_NOT_USED() \
    void ConnectToObjectSpace(const IPtr<IInterface>& AObjectSpace) override KB_NOT_USED() \
    bool GetBinded() override KB_NOT_USED() \
    String GetOID() override KB_NOT_USED() \
    IPtr<IQxBusinessObject> GetBusinessObject() override KB_NOT_USED() \
    TGUID GetCLSID() override KB_NOT_USED() \
    bool GetIsNull() override KB_NOT_USED() \
    String GetDisplayName() override KB_NOT_USED() \
    TQxBusinessObjectStates GetState() override KB_NOT_USED() \
    String GetName() override KB_NOT_USED() \
    void SetName(const String& AValue) override KB_NOT_USED() \
    void Unbind() override KB_NOT_USED() \
    void Save() override KB_NOT_USED() \
    IPtr<IEntityValues> GetEntityValues() override KB_NOT_USED() \
    void SetEntityValues(const IPtr<IEntityValues>& AValues) override KB_NOT_USED() \
    bool IsLoaded() override KB_NOT_USED() \
    /* end */

#define KB_STUB_DATA_ROW \
    IPtr<IQxBusinessMoniker> GetHeader() override KB_NOT_USED() \
    Integer GetPosition() override KB_NOT_USED() \
    Integer GetPositionInterval() override KB_NOT_USED() \
    void SetPosition(Integer) override KB_NOT_USED() \
    Integer GetHighestPosition() override KB_NOT_USED() \
    Core::Types::TFuncRef<IPtr<IQxBusinessMoniker>, bool> DecisionIgnoreRowPositionFunc() override KB_NOT_USED()
