// Business objects whose fields are a table of values: one a business-object double, one a framework COM
// object (what an object parameter holds). A field named "Secret" is refused by data protection.
#pragma once

#include <functional>
#include <map>

#include "PathObjects.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "system/uQxCOMObjects.h"

// Stands in for the field storage of a business object. A field is registered with Add, after
// which Create makes an empty parameter of its type and Fill puts the value into it.
struct FieldTable {
    struct Field {
        TQxDataType Type;
        // Runs on every Fill, so a callback that captures outside state gives the value current at
        // that moment, not the one at registration.
        std::function<void(TQxParameter*)> Set;
    };
    // Keys are upper-cased names. An entry inserted directly under a mixed-case key would never be
    // found by Create or Fill.
    std::map<String, Field> Items;
    // Counts only the parameters really made: asking for a known field twice and an unknown one
    // once leaves 2.
    int Created = 0;

    // Field names are matched without regard to case, as the business layer does.
    void Add(const String& AName, TQxDataType AType, std::function<void(TQxParameter*)> ASet) {
        // A name added again replaces the earlier entry, even in another case: after "Name" and
        // "NAME" one field remains, with the second type and callback.
        Items[AnsiUpperCase(AName)] = Field{AType, std::move(ASet)};
    }
    // Returns nullptr for an unknown name. The new parameter carries the name as the caller
    // spelled it, not the upper-cased key, and the table keeps no pointer to it.
    TQxParameter* Create(const String& AName) {
        auto it = Items.find(AnsiUpperCase(AName));
        if (it == Items.end()) return nullptr;
        ++Created;
        return TQxParameter::CreateFromDataType(it->second.Type, AName);
    }
    void Fill(TQxParameter* AParam, bool AIgnoreDataProtection) {
        // A request to bypass data protection marks the test as failed, but the expectation is not
        // fatal, so the filling still goes on.
        EXPECT_FALSE(AIgnoreDataProtection);
        // Tested before the table is consulted, so the refusal comes whether or not such a field
        // was added, and its callback is never run.
        if (AnsiUpperCase(AParam->Name()) == u"SECRET") throw EDataProtection_CannotRead(u"Údaj je chránený");
        // at throws std::out_of_range for a name that was never added, while Create answers the
        // same name with nullptr.
        Items.at(AnsiUpperCase(AParam->Name())).Set(AParam);
    }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Expands to a complete function body, which is why the declarations using it end without a
// semicolon. A body that only throws needs no return value, so it fits any return type, and an
// unexpected call ends in an exception instead of a made-up answer.
#define NOT_USED(...) { throw ENotImplemented(u"not used by the evaluators"); }

// A business object that loads: each load of an identifier is counted and the fields follow the loaded OID.
class FieldsObject : public PathObject {
    QX_CLASS(FieldsObject, PathObject)
public:
    FieldsObject() : PathObject(String()) {}
    // A callback that captures this object can read OID when it runs, so after another Load the
    // same field can yield a different value.
    FieldTable Fields;
    int Loads = 0;
    void Load(const String& AOID, TQxParameters*) override {
        // Repeated loads of the same identifier count too: loading A, A and B gives 3 and leaves
        // OID at B. The parameters argument is ignored.
        ++Loads;
        OID = AOID;
    }
    // the path object's own answers are not asked of a loading object
    TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) override NOT_USED()
    TQxParameter* CreateFieldParamRec(const String& AFieldName) override { return Fields.Create(AFieldName); }
    // The data types argument is ignored. A refusal raised by Fill passes through to the caller.
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes, bool AIgnoreDataProtection) override {
        Fields.Fill(AParam, AIgnoreDataProtection);
    }
    void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) override NOT_USED()
};

// Answers only the two calls needed to read a field by name, CreateFieldParamRec and
// GetFieldValueRec; the other overrides throw. An evaluator that begins to use another member
// needs a real body for it here.
class FieldsCOMObject : public TQxCOMObject, public IQxBusinessData {
    QX_CLASS(FieldsCOMObject, TQxCOMObject)
    QX_INTERFACES(TQxCOMObject, IQxBusinessData)
public:
    // Belongs to this object alone, so fields and the Created count are not shared with a
    // FieldsObject in the same test.
    FieldTable Fields;
    // The fields cannot be counted or listed through the interface, so a caller has to know the
    // name it asks for.
    Integer GetCount() override NOT_USED()
    Integer GetUserFieldCount() override NOT_USED()
    void GetFieldNames(TStrings* AList) override NOT_USED()
    void GetUserFieldNames(TStrings* AList, bool AAditive) override NOT_USED()
    // the path object's own answers are not asked of a loading object
    TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) override NOT_USED()
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* AFldNames, TQxFieldsSource AKind) override NOT_USED()
    TQxParameter* CreateFieldParamRec(const String& AFieldName) override { return Fields.Create(AFieldName); }
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes, bool AIgnoreDataProtection) override {
        Fields.Fill(AParam, AIgnoreDataProtection);
    }
    // Values flow one way: they come from the table's callbacks, and writing throws even for a
    // field that was added.
    void SetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes) override NOT_USED()
    void GetFields(TStrings* AList, TQxParameters* AData) override NOT_USED()
    void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) override NOT_USED()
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
};

#undef NOT_USED
#pragma GCC diagnostic pop
