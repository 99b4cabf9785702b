// Business-object and object-space doubles for object paths: the object answers one field of a given type.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "business/BusinessStubs.h"
#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "business/uManagedCache.h"
#include "persist/uParams.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Stands in for a business object and its data at once, so a path evaluation can describe a field
// and then read it from the same instance. A test sets Path, Type and Fill first:
// GetFieldDescription checks the asked name against Path and answers Type, and GetFieldValues
// hands the requested parameter to Fill. The rest of the data interface throws ENotImplemented, so
// an evaluation that reaches further stops with an exception instead of going on with an invented
// value.
class PathObject : public StubBusinessObject, public IQxBusinessData {
    QX_CLASS(PathObject, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxBusinessData)
public:
    explicit PathObject(const String& AOID) : OID(AOID) {}
    String OID;
    TQxBusinessObjectStates State = 0;
    // Text unless the test says otherwise. It has to suit what Fill writes, because the
    // description and the value are answered by separate calls and nothing here compares them.
    TQxDataType Type = dtString;
    // The one field name this object accepts. It is compared as a whole, so for a path of several
    // parts it holds exactly the text that is asked for.
    String Path;
    String GetOID() override { return OID; }
// Expands to a complete method body, which is why the declarations that use it end without a
// semicolon. The name is undefined again after the class and does not leak into the files that
// include this header.
#define NOT_USED(...) { throw ENotImplemented(u"not used by the expressions"); }
    TQxBusinessObjectStates GetState() override { return State; }
    Integer GetCount() override NOT_USED()
    Integer GetUserFieldCount() override NOT_USED()
    void GetFieldNames(TStrings* AList) override NOT_USED()
    void GetUserFieldNames(TStrings* AList, bool AAditive) override NOT_USED()
    TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) override {
        // A wrong name is recorded as a failure, but the description is still returned and the
        // evaluation runs on. An ASSERT would not compile here, since it returns without a value.
        EXPECT_EQ(AFldName, Path);
        TQxBusinessFieldDescRecord d;
        // Only the data type is set; the other members keep what the record's own construction
        // gives them.
        d.DataType = Type;
        return d;
    }
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* AFldNames, TQxFieldsSource AKind) override NOT_USED()
    TQxParameter* CreateFieldParamRec(const String& AFieldName) override NOT_USED()
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes, bool AIgnoreDataProtection) override NOT_USED()
    void SetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes) override NOT_USED()
    void GetFields(TStrings* AList, TQxParameters* AData) override NOT_USED()
    void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) override {
        // The values must be requested with data protection in force; a caller that asks to ignore
        // it fails the test.
        EXPECT_FALSE(AIgnoreDataProtection);
        // Only the parameter at index 0 is filled, so the caller asks for one field at a time. An
        // unset Fill throws std::bad_function_call.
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

// Answers one prepared Object for whatever class and identifier is loaded, and records the calls
// so that a test can tell how often and with what the evaluation came here.
class PathObjectSpace : public StubObjectSpace {
    QX_CLASS(PathObjectSpace, StubObjectSpace)
public:
    // Counts attempts, not successes: it goes up before the failing and missing identifiers are
    // sorted out.
    int Loads = 0;
    TGUID LastClass{};
    // The identifier of the last load that got as far as answering Object. After a load of
    // "FAILFAILFA", Loads and LastClass have moved on while this still holds the earlier
    // identifier.
    String LastOID;
    IPtr<IQxBusinessObject> Object;
    IPtr<IQxBusinessObject> Dummy; // what GetDummyObject answers

    IPtr<IQxBusinessObject> Load(const TGUID& AClass, const String& AOID, bool ACallTest, TQxSupportsBOCaching ACaching) override {
        ++Loads;
        LastClass = AClass;
        EXPECT_FALSE(ACallTest);
        EXPECT_EQ(ACaching, sbocEnable);
        // One identifier fails by exception and the next one by an empty answer, so both ways of
        // not getting an object can be tested.
        if (AOID == u"FAILFAILFA") throw EAbort(u"load failed");
        if (AOID == u"MISSINGMIS") return {};
        LastOID = AOID;
        return Object;
    }
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override { return Dummy; }

#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }
#undef NOT_USED
};

#pragma GCC diagnostic pop
