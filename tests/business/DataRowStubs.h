// The operations of the host's business data and document rows, each raising, for doubles that answer only
// what a test asks (the business object's own are in StubBusinessObjectOn).
#pragma once

#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"

// Supplies member definitions, as macros, for test doubles of business data and of document rows.
// A double derives from the host interfaces and writes the macros in its class body, where each
// listed operation becomes an override whose whole body raises ENotImplemented. A test that
// reaches an operation its double doesn't answer therefore stops with an exception instead of
// going on with a made-up zero, null or false. To answer an operation, override it in a class
// derived from the one that holds the macro, since a second definition in the same class doesn't
// compile.
#define KB_NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }

// The word override makes the compiler compare each line with the interface: when a signature
// changes there, the double stops compiling until the line here is changed too. GetFieldDesc and
// FindFieldDesc each come twice, by Integer code and by String name. A derived double that
// overrides one of the pair hides the other for calls made through its own type, while calls
// through the interface still find both. The closing comment expands to nothing; it lets every
// operation line end in a backslash, so lines can be added or moved alike.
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

#define KB_STUB_DATA_ROW \
    IPtr<IQxBusinessMoniker> GetHeader() override KB_NOT_USED() \
    Integer GetPosition() override KB_NOT_USED() \
    Integer GetPositionInterval() override KB_NOT_USED() \
    void SetPosition(Integer) override KB_NOT_USED() \
    Integer GetHighestPosition() override KB_NOT_USED() \
    Core::Types::TFuncRef<IPtr<IQxBusinessMoniker>, bool> DecisionIgnoreRowPositionFunc() override KB_NOT_USED()
