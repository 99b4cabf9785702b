// The vocabulary through which the framework talks to the host's object spaces and business objects:
// enumerations, validation records and the interfaces the host implements.
#pragma once

#include <vector>

#include "backend/Backend.Db.Types.h"
#include "platform/rtl/Events.h"
#include "persist/uDataTypes.h"
#include "runtime/Core.Types.h"
#include "runtime/iGenericsCollections.h"
#include "runtime/Rc.h"

// Names alone are enough for the signatures below, but code that uses one of these types must
// include its full declaration. GetFieldDescription, for one, returns TQxBusinessFieldDescRecord
// by value, so its callers need the complete record.
class TStrings;
class TStream;
class TInterfaceList;
class TQxParameter;
class TQxParameters;
class TQxCOMObject;
class TQxCustomRowBuffer;
class IQxApplicationContext;
class IQxKeysDefinition;
class IQxInterfaceList;
class IQxXMLDOMDocument;
class IQxFieldsStructure;
class IConnectionItem;
struct TQxBusinessFieldDescRecord;
using PQxBusinessFieldDescRecord = TQxBusinessFieldDescRecord*;
template <class K, class V> class IQxManagedCache;
// The fixed underlying type makes the enumeration usable by value before its enumerators are
// known. It must stay the same as in the full definition, or the two declarations conflict.
enum TQALJWTAlgorithmId : uint8_t;
using TQxDataTypes = uint32_t; // as persist/uParams.h declares it

// Each state's ordinal is its bit number in TQxBusinessObjectStates, so reordering the states
// changes the meaning of every mask. Five states take bits 0 to 4; the byte has room for eight.
enum TQxBusinessObjectState : uint8_t { osNew, osUpdated, osInvalid, osDeleted, osMarkForDelete };
using TQxBusinessObjectStates = uint8_t; // one bit per state
// QxState(osNew) is 1 and QxState(osDeleted) is 1 << 3 = 8, so a mask of both is 9. A ninth state
// would give 1 << 8 = 256, which the cast to one byte turns into 0.
constexpr TQxBusinessObjectStates QxState(TQxBusinessObjectState AState) { return TQxBusinessObjectStates(1u << AState); }

enum TQxValidate : uint8_t { vkFindExact, vkList, vkLookUp, vkFindPart, vkPrefill, vkCorrectSelected };
// Scoped: the window library has a pmNone of its own (TPopupMode).
enum class TQxPrefillingMethod : uint8_t { pmNone, pmOnlyIfOne };
enum TQxEditMethod : uint8_t { emDefault, emCombo, emVertical, emHorizontal, emRoll, emDirectory, emCheckListBox };
// The values run from 0 to 8 in the order written, so a state inserted in the middle renumbers
// those after it.
enum TQxPMSystemState : uint8_t {
    pmssNotSet,
    pmssPlanned,
    pmssInPreparation,
    pmssFinished,
    pmssAnnulled,
    pmssSent,
    pmssApproved,
    pmssUnspecified,
    pmssConfirmed
};
enum TQxJWTSettingArea : uint8_t { jtsaAPILogin, jtsaExternalAPILogin };
// These ordinals are bit numbers too, but QxState does not serve them: a mask has to be built as 1
// << type. Passing an enumerator directly compiles and means something else;
// oscPersistActionExecute would be 0, an empty mask.
enum TQxObjecSpaceCachingType : uint8_t {
    oscPersistActionExecute,
    oscBussinesObjectLoadData,
    oscInstanceLoadedBusinessObject
};
using TQxObjecSpaceCachingTypes = uint8_t; // one bit per caching type
// A bool does not convert to this enumeration, so a call to Load or BOLoad that swaps ACallTest
// and ASupportsBOCaching is rejected by the compiler when the first is a bool.
enum TQxSupportsBOCaching : uint8_t { sbocDisable, sbocEnable };
// TQxTransactionType is the backend's (backend/Backend.Types.h).
enum TQxFieldsSource : uint8_t { fsFixed, fsUser, fsBoth };
// Decides which part of a TValidationRec is filled. The enumerators share the surrounding scope
// with those of TQxValidate, which also start with vk, so a new name must be unique across both.
enum TValidationKind : uint8_t { vkField, vkObjectField, vkCollectionField };
// The caller of FillValuesFromEnabledFields picks one of these to say what becomes of the fields
// that were held back.
enum TQxDataProtectionDisabledFieldsFillMode : uint8_t { dpfmIgnore, dpfmClear, dpfmAnonymize };

// Refused access to protected data; callers catch it by class and show its message.
QX_EXCEPTION(EDataProtection, Exception)
QX_EXCEPTION(EDataProtection_CannotRead, EDataProtection)

class IQxObjectSpace;
// The interfaces refer to one another in a circle, for example an object creates its moniker and a
// moniker gives its object, so their names have to be known first.
class IQxBusinessObject;
class IQxBusinessMoniker;
class IQxBusinessClass;
class IQxBusinessMonikerCollection;
class IQxBusinessMonikerEnumerator;
class IQxObjectSpaceCache;
class IQxDataRow;

// Components ask their owner for an object space.
using TQxOnGetObjectSpaceEvent = TMethodEvent<TObject*, IPtr<IQxObjectSpace>&>;

// The details of one failing field, held by value in the leaf of a validation tree.
struct TValidationInfo {
    Integer fFieldCode = 0;
    String fDescription;  // the failure text
    String fDisplayLabel; // the field's caption
    String fCLSID;        // packed class of a link field; empty when the field has no class
    static TValidationInfo New(Integer AFieldCode, const String& ADescription, const String& ADisplayLabel,
                               const String& ACLSID);
};

// One node of a validation tree. Read fKind first: a vkField node has its details in fInfo and no
// children, the other two kinds have children in fItems and a default fInfo. An error in a row of
// a collection can thus be a collection node holding an object node, which holds the field node.
struct TValidationRec {
    String fField;
    // A default-made record counts as an object node without a name or children, so code that
    // fills a record by hand must set the kind itself.
    TValidationKind fKind = vkObjectField;
    TValidationInfo fInfo;
    // The record contains a vector of its own type while it is still being defined, so TVec has to
    // accept an incomplete element type.
    Core::Types::TVec<TValidationRec> fItems;

    // AField, ADescription and ADisplayLabel are neighbouring strings, so a mixed-up order
    // compiles without complaint. The class is given as a GUID and stored in packed form.
    static TValidationRec NewField(Integer AFieldCode, const String& AField, const String& ADescription,
                                   const String& ADisplayLabel, const TGUID& ACLSID);
    // Differs from NewCollectionField only in the kind it stores; both copy AItems into the node.
    static TValidationRec NewObjectField(const String& AField, const Core::Types::TVec<TValidationRec>& AItems);
    static TValidationRec NewCollectionField(const String& AField, const Core::Types::TVec<TValidationRec>& AItems);
};

// The filter a moniker enumerator applies: true keeps the moniker.
using TQxBusinessMonikerFilter = std::function<bool(const IPtr<IQxBusinessMoniker>&)>;

// The part of an object space that creates objects. It has an identity of its own, yet a pointer
// to IQxObjectSpace converts to it without a query because that interface derives from it.
class IQxObjectSpaceCommonServices : public IInterface {
public:
    QX_INTERFACE_ID("{4ADA26E0-ACF9-11D1-950D-0000E8D78F59}")
    virtual bool GetInTransaction() = 0;
    // The class id is accepted in two forms, as a GUID and as packed text; the argument's type
    // selects the overload. The dummy-object calls of IQxObjectSpace follow the same pattern.
    virtual IPtr<IQxBusinessObject> CreateObject(const TGUID& ACLSID) = 0;
    virtual IPtr<IQxBusinessObject> CreateObject(const String& APackedClsid) = 0;
    virtual IPtr<IQxBusinessClass> CreateClassObject(const TGUID& clsid) = 0;
};

// The entry point to connection, transactions, caches and stored objects. The virtual members are
// a binary contract: after adding, removing or reordering one, implementers and callers must be
// rebuilt together, or a call lands in the wrong slot. The same holds for the other interfaces
// here.
class IQxObjectSpace : public IQxObjectSpaceCommonServices {
public:
    QX_INTERFACE_ID("{72FC3660-AC39-11D1-950D-0000E8D78F59}")
    virtual IPtr<IConnectionItem> GetConnection() = 0;
    virtual String GetConnectionName() = 0;
    virtual IPtr<IQxBusinessClass> GetBusinessClass(const TGUID& ACLSID) = 0;
    // A caller that starts a transaction has to finish it with Commit or RollBack on each way out,
    // including the one taken by an exception. GetInTransaction of the base interface tells
    // whether one is running.
    virtual void StartTransaction(TQxTransactionType ATransactionType) = 0;
    virtual void Commit() = 0;
    virtual void RollBack() = 0;
    virtual void Open(const TGUID& AConnection, const String& APassphrase, bool AIsSupporting) = 0;
    virtual void OpenInServiceMode(const TGUID& AConnection) = 0;
    // ACachingTypes is a mask: oscPersistActionExecute together with
    // oscInstanceLoadedBusinessObject is 1 | 4 = 5. The work is handed over as a callable, and the
    // second overload exists for work that reports a bool.
    virtual void UseCache(TQxObjecSpaceCachingTypes ACachingTypes, const Core::Types::TProcRef<>& AProc) = 0;
    virtual bool UseCache(TQxObjecSpaceCachingTypes ACachingTypes, const Core::Types::TFuncRef0<bool>& AProc) = 0;
    virtual IPtr<IQxObjectSpaceCache> GetCache() = 0;
    // Unlike UseCache, this pair does not receive the work as a callable, so the caller itself
    // must reach the stop call, also when the work throws.
    virtual void DeprecatedStartBussinesObjectLoadDataCaching() = 0;
    virtual void DeprecatedStopBussinesObjectLoadDataCaching() = 0;
    // Suspension is a state of its own beside the caching switch, which is why GetQueryCaching and
    // GetQueryCachingSuspended are asked separately. Each suspension needs its resume, on failure
    // paths too.
    virtual void SuspendQueryCaching() = 0;
    virtual void ResumeQueryCaching() = 0;
    virtual bool GetQueryCaching() = 0;
    virtual bool GetQueryCachingSuspended() = 0;
    virtual IPtr<IQxManagedCache<String, TActionResult>> GetQueryCache() = 0;
    virtual bool GetBussinesObjectLoadDataCaching() = 0;
    virtual bool GetBussinesObjectCaching() = 0;
    virtual bool TableExists(const String& AName) = 0;
    virtual bool TableColumnExists(const String& ATableName, const String& ATableColumnName) = 0;
    virtual bool ProcedureExists(const String& AName) = 0;
    virtual bool TriggerExists(const String& AName) = 0;
    // The caller supplies the list that receives the names; the same goes for the procedures and
    // triggers.
    virtual void GetTables(TStrings* AList) = 0;
    virtual void GetProcedures(TStrings* AList) = 0;
    virtual void GetTriggers(TStrings* AList) = 0;
    virtual String GetPrimaryKey(const String& ATableName) = 0;
    virtual void ClearDummyBusinessObject(const TGUID& AClsid) = 0;
    virtual void ClearDummyBusinessObject(const String& APackedClsid) = 0;
    // Lets a caller ask about a class without having the id of a stored object. GetPersistClassId
    // relies on this: it takes the dummy and queries it for IQxPersistClassInfo.
    virtual IPtr<IQxBusinessObject> GetDummyObject(const TGUID& AClsid) = 0;
    virtual IPtr<IQxBusinessObject> GetDummyObject(const String& APackedClsid) = 0;
    virtual IPtr<IInterface> GetHasScriptCache(const TGUID& ACLSID) = 0; // IQxBusinessObjectHasScriptCache
    virtual void ClearHasScriptCache() = 0;
    virtual IPtr<IQxApplicationContext> GetAppContext() = 0;
    virtual IPtr<IQxBusinessObject> Load(const TGUID& ACLSID, const String& AOID, bool ACallTest,
                                         TQxSupportsBOCaching ASupportsBOCaching) = 0;
    // The three forms suit callers for whom a missing object is an ordinary outcome. They differ
    // in how it is reported: by the returned pointer alone, by a bool beside the pointer, or by a
    // bool with an error text as well.
    virtual IPtr<IQxBusinessObject> LoadWhenExists(const TGUID& ACLSID, const String& AOID) = 0;
    virtual bool LoadWhenExists(const TGUID& ACLSID, const String& AOID, IPtr<IQxBusinessObject>& AResult) = 0;
    virtual bool LoadWhenExists(const TGUID& ACLSID, const String& AOID, IPtr<IQxBusinessObject>& AResult,
                                String& AErrorTxt) = 0;
    virtual IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID& ACLSID, const String& AOID,
                                                        bool AUseCompanyCache) = 0;
};

// The identifier of the host's script cache of a business class (its operations are the host's).
class IQxBusinessObjectHasScriptCache : public IInterface {
public:
    // The interface adds no members, so a holder can do no more with it than recognise it and pass
    // it on.
    QX_INTERFACE_ID("{2B403BE7-EF25-4ADF-807C-C2B17AC4E538}")
};

// A cache belonging to an object space, reached through its GetCache. It serves two kinds of
// content: interfaces made by a caller's factory, and business objects.
class IQxObjectSpaceCache : public IInterface {
public:
    QX_INTERFACE_ID("{BF5BE72B-D1BD-457F-A598-DF4A2945EFA5}")
    using TFactory = Core::Types::TFuncRef<IPtr<IQxObjectSpace>, IPtr<IInterface>>;
    // The factory receives the object space as an argument, so it need not capture one. The result
    // is a plain IInterface, and the caller has to query it for the interface it really wants.
    virtual IPtr<IInterface> GetInterface(const TGUID& AID, const TFactory& AFunc) = 0;
    virtual IPtr<IInterface> GetInterface(const TGUID& AID, const IPtr<IRc<TQxParameters>>& AParams,
                                          const TFactory& AFunc) = 0;
    // Takes the same AID and AParams pair as the parameterised GetInterface, so code that drops an
    // entry needs the parameters it was requested with.
    virtual void RemoveCache(const TGUID& AID, const IPtr<IRc<TQxParameters>>& AParams) = 0;
    virtual IPtr<IQxBusinessObject> BOLoad(const TGUID& ACLSID, const String& AOID, bool ACallTest,
                                           TQxSupportsBOCaching ASupportsBOCaching) = 0;
    // Reports a change of one object; the overload below takes a class id for changes that are not
    // tied to a single object at hand.
    virtual void NotifyBOChange(const IPtr<IQxBusinessObject>& ABusinessObject) = 0;
    virtual void NotifyBOChange(const TGUID& AClassID) = 0;
    virtual void Clear() = 0;
};

// Has the same single member as IQxObtainObjectSpace but another identity, so a query for one does
// not find the other. A class that derives from both can serve them with one GetObjectSpace.
class IQxObjectSpaceKeeper : public IInterface {
public:
    QX_INTERFACE_ID("{87DD040E-E48B-4617-99FB-17D64826A04C}")
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
};

// The opposite direction of the keeper: the object space is pushed into the implementer, which
// gives no way here to read it back.
class IQxObjectSpaceInjection : public IInterface {
public:
    QX_INTERFACE_ID("{76DA7494-D83E-4AFA-B058-995BA1626C75}")
    virtual void SetObjectSpace(const IPtr<IQxObjectSpace>& AValue) = 0;
};

class IQxObtainObjectSpace : public IInterface {
public:
    QX_INTERFACE_ID("{1D5369F3-63B6-4FCA-A904-583464D2595F}")
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
};

// A single object with its life cycle, validation and field access. Field descriptions, parameter
// transfer and XML belong to IQxBusinessData, which is not a base of this interface, so they have
// to be reached by a query.
class IQxBusinessObject : public IEntity {
public:
    // The result is a mask, so test it with & QxState(osDeleted) rather than comparing for
    // equality; other bits may be set beside the one of interest.
    QX_INTERFACE_ID("{CA2D6CE2-A9E3-11D1-950D-0000E8D78F59}")
    virtual TQxBusinessObjectStates GetState() = 0;
    virtual String GetOID() = 0;
    virtual Integer GetVersion() = 0;
    virtual String GetDisplayName() = 0;
    virtual String GetDisplayTypeName() = 0;
    virtual String GetDisplayNameForSort() = 0;
    virtual bool GetValidated() = 0;
    virtual bool GetSoftValidated() = 0;
    virtual bool GetIsCorrected() = 0;
    // Fields can be named by code or by name, singly or as a vector. Codes and names cannot be
    // mixed within one call.
    virtual bool IsFieldChange(Integer ACode) = 0;
    virtual bool IsFieldChange(const String& AFieldName) = 0;
    virtual bool IsFieldChange(const std::vector<Integer>& ACodes) = 0;
    virtual bool IsFieldChange(const std::vector<String>& AFieldNames) = 0;
    virtual void GetValidateErrors(TStrings* AStrings) = 0;
    virtual String GetValidateTextErrors() = 0;
    // Gives the failures as a tree of TValidationRec, for callers that need the field and class of
    // each failure; the two calls above give text.
    virtual Core::Types::TVec<TValidationRec> GetValidations() = 0;
    virtual void ClearValidateErrors() = 0;
    // The message is the result, while the field comes back through ErrorFld, so the caller has to
    // pass a String variable and not a constant.
    virtual String GetErrorMsg(String& ErrorFld) = 0;
    virtual bool GetExplicitTransaction() = 0;
    virtual void SetExplicitTransaction(bool Value) = 0;
    virtual void New() = 0;
    virtual void NewWithoutIdentity() = 0;
    virtual void Save() = 0;
    virtual void Delete() = 0;
    virtual void MarkForDelete() = 0;
    virtual void Refresh() = 0;
    virtual void Load(const String& AOID, TQxParameters* AData) = 0;
    virtual bool Test(const String& AOID) = 0;
    // Each BeginUpdate needs its EndUpdate, also when the changes in between throw.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate(bool ACallSetUpdateOnFinalEnd) = 0;
    virtual bool Validate() = 0;
    virtual bool Validate(bool AValidateAll) = 0;
    virtual bool SoftValidate() = 0;
    virtual void Correct() = 0;
    virtual bool SoftDelete() = 0;
    virtual bool CanDelete() = 0;
    virtual IPtr<IQxBusinessMoniker> CreateMoniker() = 0;
    virtual void PopulateKeys(TStrings* AKeys, const IPtr<IQxKeysDefinition>& ADefinition) = 0;
    // AObject is a plain pointer and takes no reference, so the argument does not keep the master
    // alive. Unbind with the same object that was bound.
    virtual void BindToMaster(TQxCOMObject* AObject) = 0;
    virtual void UnbindFromMaster(TQxCOMObject* AObject) = 0;
    virtual void Assign(const IPtr<IQxBusinessObject>& ASource) = 0;
    virtual void FakeAssign(const IPtr<IQxBusinessObject>& ASource) = 0;
    virtual void Prefill() = 0;
    virtual IPtr<IQxBusinessObject> Clone() = 0;
    virtual TGUID GetSecurityID() = 0;
    virtual TGUID GetDefaultDynSourceID() = 0;
    virtual bool CanModifyField(Integer AFieldCode) = 0;
    virtual bool CanModifyField(const String& AFieldName) = 0;
    virtual bool CanUpdateField(Integer AFieldCode) = 0;
    virtual bool CanUpdateField(const String& AFieldName) = 0;
    // Another pair that the caller must close itself, since nothing here ends it on leaving a
    // scope.
    virtual void BeginModifyFields() = 0;
    virtual void EndModifyFields() = 0;
    virtual void DwarfSave(Integer ADwarfCode) = 0;
    virtual void Invalidate() = 0;
    virtual bool NeedSave() = 0;
    virtual bool NeedValidate() = 0;
    // Setting and getting both work on a parameter supplied by the caller; when getting, AValue is
    // the place where the value arrives.
    virtual void SetUserFieldByName(const String& AName, TQxParameter* AValue) = 0;
    virtual void GetUserFieldByName(const String& AName, TQxParameter* AValue) = 0;
    virtual bool CanGetUserDefinedFields() = 0;
    virtual String UserDataTableName() = 0;
    virtual String HistoryDataTableName() = 0;
    virtual bool DifferentFromOriginal(Integer AFieldCode) = 0;
    virtual bool DifferentFromOriginal(const String& AFieldName) = 0;
    virtual bool CanAssignRow() = 0;
    // The type of the variable passed selects the overload, and a non-const reference allows no
    // conversion: a Double variable picks the Double form, whereas a 64-bit integer variable
    // matches none of the four.
    virtual void GetOriginalValue(const String& AFieldName, String& AResult) = 0;
    virtual void GetOriginalValue(const String& AFieldName, Double& AResult) = 0;
    virtual void GetOriginalValue(const String& AFieldName, Integer& AResult) = 0;
    virtual void GetOriginalValue(const String& AFieldName, bool& AResult) = 0;
    // The date-time overload (a date-time is a double here, so it carries its own name).
    virtual void GetOriginalDateTimeValue(const String& AFieldName, TDateTime& AResult) = 0;
    virtual void GetOriginalValues(TStrings* AFields, TQxParameters* AValues) = 0;
    virtual void CopyFieldValueFrom(const IPtr<IQxBusinessObject>& ASource, const String& AFieldName) = 0;
    // The names can come as a string list or, in the next overload, as a vector; the remaining
    // arguments are the same.
    virtual void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, TStrings* AFieldNames,
                                     bool AOnlyModifiable) = 0;
    virtual void CopyFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, const std::vector<String>& AFieldNames,
                                     bool AOnlyModifiable) = 0;
    virtual void CopyUserFieldValuesFrom(const IPtr<IQxBusinessObject>& ASource, bool AOnlyReplicateable,
                                         bool AOnlyImportable) = 0;
    virtual bool IsSameUserFieldValues(const IPtr<IQxBusinessObject>& ACompare) = 0;
    // The typed accessors address a field by name and fix the value's type in the method name.
    // Among them only the date-time read also has a form that takes a field code.
    virtual String GetFieldValueAsString(const String& AFieldName) = 0;
    virtual Integer GetFieldValueAsInteger(const String& AFieldName) = 0;
    virtual Double GetFieldValueAsFloat(const String& AFieldName) = 0;
    virtual TDateTime GetFieldValueAsDateTime(const String& AFieldName) = 0;
    virtual TDateTime GetFieldValueAsDateTime(Integer AFieldCode) = 0;
    virtual bool GetFieldValueAsBoolean(const String& AFieldName) = 0;
    virtual TBytes GetFieldValueAsBytes(const String& AFieldName) = 0;
    virtual void SetFieldValueAsString(const String& AFieldName, const String& AValue) = 0;
    virtual void SetFieldValueAsInteger(const String& AFieldName, Integer AValue) = 0;
    virtual void SetFieldValueAsFloat(const String& AFieldName, Double AValue) = 0;
    virtual void SetFieldValueAsDateTime(const String& AFieldName, TDateTime AValue) = 0;
    virtual void SetFieldValueAsBoolean(const String& AFieldName, bool AValue) = 0;
    virtual void SetFieldValueAsBytes(const String& AFieldName, const TBytes& AValue) = 0;
    virtual bool HasField(const String& AFieldName) = 0;
    virtual bool UsingField(const String& AFieldName) = 0;
    virtual void MarkAsInvalid(const String& AMsg) = 0;
    virtual bool SupportsHidden() = 0;
};

// Stands for an object by its class and OID, so that code can pass a reference around and ask for
// the object itself later through GetBusinessObject.
class IQxBusinessMoniker : public IInterface {
public:
    QX_INTERFACE_ID("{C8AE0621-B1B5-11D1-950D-0000E8D78F59}")
    virtual bool GetConnected() = 0;
    // Accepts a plain IInterface, so the signature does not guarantee that the argument is an
    // object space; the implementer has to query for it.
    virtual void ConnectToObjectSpace(const IPtr<IInterface>& AObjectSpace) = 0;
    // Connected, bound, null and loaded are four separate questions of this interface. Ask the one
    // that matters instead of deriving it from another.
    virtual bool GetBinded() = 0;
    virtual String GetOID() = 0;
    virtual IPtr<IQxBusinessObject> GetBusinessObject() = 0;
    virtual TGUID GetCLSID() = 0;
    virtual bool GetIsNull() = 0;
    virtual String GetDisplayName() = 0;
    virtual TQxBusinessObjectStates GetState() = 0;
    virtual String GetName() = 0;
    virtual void SetName(const String& AValue) = 0;
    virtual void Unbind() = 0;
    virtual void Save() = 0;
    virtual IPtr<IEntityValues> GetEntityValues() = 0;
    virtual void SetEntityValues(const IPtr<IEntityValues>& AValues) = 0;
    virtual bool IsLoaded() = 0;
};

// Adds only an identity to the generic list. TQxListOfMonikers::New returns this type, whereas
// GetBusinesMonikerList of a collection returns the generic one, which does not convert to this
// type implicitly.
class IQxListOfMonikers : public IQxList<IPtr<IQxBusinessMoniker>> {
public:
    QX_INTERFACE_ID("{192FE827-0F19-4608-8D9F-DB3D9043F26F}")
};

// The framework's list of monikers, TQxListOfMonikers, is declared in business/uListOfMonikers.h.

class IQxNotPositionedDataRow : public IQxBusinessObject {
public:
    // The header is handed out as a moniker, so getting the header object is a second step through
    // GetBusinessObject.
    QX_INTERFACE_ID("{EEA9B7A0-4C8F-11D2-9912-00E0ED0111A9}")
    virtual IPtr<IQxBusinessMoniker> GetHeader() = 0;
};

// A row that also has a place in an order. Through its bases it is a full business object, so a
// row pointer can be passed wherever an IQxBusinessObject is expected.
class IQxDataRow : public IQxNotPositionedDataRow {
public:
    QX_INTERFACE_ID("{36982361-40EE-11D2-9706-00A0245A4537}")
    virtual Integer GetPosition() = 0;
    virtual Integer GetPositionInterval() = 0;
    virtual void SetPosition(Integer AValue) = 0;
    virtual Integer GetHighestPosition() = 0;
    // Returns the predicate and not an answer: the caller applies it to each moniker in question,
    // and true or false comes from that later call.
    virtual Core::Types::TFuncRef<IPtr<IQxBusinessMoniker>, bool> DecisionIgnoreRowPositionFunc() = 0;
};

// Loads by class and OID like IQxObjectSpaceCache::BOLoad, but without a caching argument per
// call.
class IQxBusinessObjectLoadCache : public IInterface {
public:
    QX_INTERFACE_ID("{A17342DB-042D-4207-B7A4-26280F211150}")
    virtual IPtr<IQxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest) = 0;
    virtual void ClearLoadedBusinessObjects() = 0;
};

// A business object of its own that holds token settings, so the state, validation and saving
// members of the base apply to it as well.
class IQxJWTSetting : public IQxBusinessObject {
public:
    QX_INTERFACE_ID("{64DFF110-79BE-4A1B-8443-DD69BF575DB3}")
    virtual TQxJWTSettingArea GetArea() = 0;
    virtual bool GetAllowAccessToken() = 0;
    // The private key has two pairs of accessors, one for the stored form and one for the
    // decrypted form. Do not feed the result of one getter to the setter of the other pair, and
    // keep the decrypted text out of logs and messages.
    virtual String GetPrivateKey() = 0;
    virtual String GetPrivateKeyDecrypted() = 0;
    virtual Integer GetAccessExpiration() = 0;
    virtual String GetIssuer() = 0;
    virtual bool GetAllowRefreshToken() = 0;
    virtual Integer GetRefreshExpiration() = 0;
    virtual String GetPublicKey() = 0;
    virtual String GetAudience() = 0;
    virtual TQALJWTAlgorithmId GetAlgoritm() = 0;
    virtual void SetArea(TQxJWTSettingArea AValue) = 0;
    virtual void SetAllowAccessToken(bool AValue) = 0;
    virtual void SetPrivateKey(const String& AValue) = 0;
    virtual void SetPrivateKeyDecrypted(const String& AValue) = 0;
    virtual void SetAccessExpiration(Integer AValue) = 0;
    virtual void SetIssuer(const String& AValue) = 0;
    virtual void SetAllowRefreshToken(bool AValue) = 0;
    virtual void SetRefreshExpiration(Integer AValue) = 0;
    virtual void SetPublicKey(const String& AValue) = 0;
    virtual void SetAudience(const String& AValue) = 0;
    virtual void SetAlgoritm(TQALJWTAlgorithmId AValue) = 0;
};

// The class information every business object answers; the field extensions know it as IQxBOClassInfo.
class IQxPersistClassInfo : public IInterface {
public:
    QX_INTERFACE_ID("{4ADA26E1-ACF9-11D1-950D-0000E8D78F59}")
    // The class's display name: the host's; the module does not read it.
    virtual String GetPersistClassName() = 0;
    // The object space the object works in (it offers the company cache).
    virtual IPtr<IInterface> GetObjectSpaceIntf() = 0;
    // This is the id that the GUID overload of CFxDynammicSqlClass::GetObjectVersion expects for
    // finding the table. Someone who has only a business class id gets it through
    // GetPersistClassId.
    virtual TGUID GetPersistClsid() = 0;
};
using IQxBOClassInfo = IQxPersistClassInfo;

// Answers questions about a whole class, such as its ids and count, so no object has to be loaded;
// single objects are named by OID.
class IQxBusinessClass : public IInterface {
public:
    QX_INTERFACE_ID("{CA2D6CE3-A9E3-11D1-950D-0000E8D78F59}")
    virtual Integer ObjectCount() = 0;
    virtual String GetObjectDisplayName(const String& AOID) = 0;
    virtual TGUID GetSecurityID() = 0;
    virtual void AllOIDs(TStrings* AList) = 0;
    virtual String GetDisplayTypeName() = 0;
};

// The generic, description-driven access to an object's fields, for code that learns the fields at
// run time. Most calls exchange TQxParameter values instead of typed ones.
class IQxBusinessData : public IInterface {
public:
    QX_INTERFACE_ID("{4ADA26F7-ACF9-11D1-950D-0000E8D78F59}")
    virtual Integer GetCount() = 0;
    virtual Integer GetUserFieldCount() = 0;
    virtual void GetFieldNames(TStrings* AList) = 0;
    virtual void GetUserFieldNames(TStrings* AList, bool AAditive) = 0;
    virtual TQxBusinessFieldDescRecord GetFieldDescription(const String& AFldName) = 0;
    virtual IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* AFldNames, TQxFieldsSource AKind) = 0;
    // Returns a raw pointer where other results are counted, so nothing releases the parameter
    // automatically.
    virtual TQxParameter* CreateFieldParamRec(const String& AFieldName) = 0;
    // ForbiddenTypes is a mask of data types, not a single type. Reading lets the caller set data
    // protection aside; SetFieldValueRec has no such switch.
    virtual void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes, bool AIgnoreDataProtection) = 0;
    virtual void SetFieldValueRec(TQxParameter* AParam, TQxDataTypes ForbiddenTypes) = 0;
    virtual void GetFields(TStrings* AList, TQxParameters* AData) = 0;
    virtual void GetFieldValues(TQxParameters* AParams, bool AIgnoreDataProtection) = 0;
    virtual void GetFieldEnumerationValues(Integer ACode, TStrings* ANames, TStrings* AValues) = 0;
    virtual void SetFieldValues(TQxParameters* AParams) = 0;
    virtual void SetHistoryFieldValuesToDate(TDateTime ADate, TQxParameters* AParams) = 0;
    virtual TGUID GetFieldClassID(const String& AFieldName) = 0;
    // The three resolving calls take a field code, so a caller that has only the name converts it
    // with GetFieldCode first. A link to one object yields a moniker, a collection field yields a
    // moniker collection.
    virtual IPtr<IQxBusinessMoniker> ResolveReference(Integer ACode) = 0;
    virtual IPtr<IQxBusinessMonikerCollection> ResolveCollectionReference(Integer ACode) = 0;
    virtual IPtr<IQxBusinessMonikerCollection> ResolveLoadedCollectionReference(Integer ACode) = 0;
    virtual Integer GetFieldCode(const String& AName) = 0;
    virtual void SaveChangesToParameters(TQxParameters* AParams, Integer AOperation) = 0;
    // Saving and loading come in pairs for three carriers: a document, a stream and a file. A
    // change to one side of a pair has to be matched on the other.
    virtual void SaveToXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) = 0;
    virtual void LoadFromXMLDocument(const IPtr<IQxXMLDOMDocument>& ADocument) = 0;
    virtual void SaveToXMLStream(TStream* AStream) = 0;
    virtual void LoadFromXMLStream(TStream* AStream) = 0;
    virtual void SaveToXMLFile(const String& AFileName) = 0;
    virtual void LoadFromXMLFile(const String& AFileName) = 0;
    virtual bool IsCollectionLoaded(Integer ACode) = 0;
    virtual bool IsCollectionUpdated(Integer ACode) = 0;
    // Hands out a pointer where GetFieldDescription returns a copy, so a write through the result
    // changes the described record itself.
    virtual PQxBusinessFieldDescRecord GetFieldDesc(Integer ACode) = 0;
    virtual PQxBusinessFieldDescRecord GetFieldDesc(const String& AFldName) = 0;
    // For codes or names that may be unknown: the bool tells whether AFldDesc may be used.
    virtual bool FindFieldDesc(Integer AFldCode, PQxBusinessFieldDescRecord& AFldDesc) = 0;
    virtual bool FindFieldDesc(const String& AFldName, PQxBusinessFieldDescRecord& AFldDesc) = 0;
    virtual String GetFieldAsString(TQxParameter* AParam, Integer ACode) = 0;
    virtual void SetFieldsFromTemplate(TQxParameters* AParams) = 0;
    virtual TGUID GetExtraFieldsCLSID() = 0;
    virtual TGUID GetGeneratorCLSID() = 0;
    virtual bool IsDifferentExtraFieldsCLSID() = 0;
    virtual void GetMultiChangeableFields(const IPtr<IQxFieldsStructure>& AFields, bool ANormalFields,
                                          bool AUserFields) = 0;
    virtual TQxEditMethod GetFieldEditMethod(Integer ACode, TStrings* AEnumeration) = 0;
    virtual void CorrectFields(TStrings* AList) = 0;
    virtual IPtr<IQxBusinessMonikerCollection> GetLoadedCollectionMonikerForFieldCode(Integer ACode) = 0;
    // The enabled fields arrive in a counted parameter set through AParamsEnabled.
    // FillValuesFromEnabledFields is the way back, taking both sets as plain pointers, so the
    // counted set must still be held during that call.
    virtual bool ExcludeDisabledFields(TQxParameters* AParamsAll, IPtr<IRc<TQxParameters>>& AParamsEnabled,
                                       bool AWrite, bool AIgnoreDataProtection) = 0;
    virtual void FillValuesFromEnabledFields(TQxParameters* AParamsAll, TQxParameters* AParamsEnabled,
                                             TQxDataProtectionDisabledFieldsFillMode ADisabledFieldsFillMode) = 0;
    virtual Core::Types::TVec<Integer> FieldDependsOn(Integer AFldCode) = 0;
};

class IQxBusinessMonikerEnumerator : public IInterface {
public:
    QX_INTERFACE_ID("{ACA79AB1-DC02-4EC8-8506-2D189FABC0B6}")
    // Moves to the next moniker that passes the filter; false at the end.
    virtual bool MoveNext() = 0;
    // Call MoveNext first and read the current moniker only after it returned true; a loop has the
    // form while (MoveNext()) with GetCurrent inside.
    virtual IPtr<IQxBusinessMoniker> GetCurrent() = 0;
};

// The objects behind a collection field, kept as monikers and addressed by index, OID, key or
// position. Entries marked as deleted can still be among them, which is why many calls have a
// variant or an argument about deleted ones.
class IQxBusinessMonikerCollection : public IInterface {
public:
    QX_INTERFACE_ID("{A4CB9D40-2883-11D2-950D-0000E8D78F59}")
    virtual IPtr<IQxBusinessMonikerEnumerator> GetEnumerator(const TQxBusinessMonikerFilter& AFilter) = 0;
    virtual bool GetConnected() = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
    virtual void ConnectToObjectSpace(const IPtr<IInterface>& AObjectSpace) = 0;
    virtual TGUID GetCLSID() = 0;
    virtual void Unbind(Integer Index) = 0;
    virtual void UnbindAll() = 0;
    virtual void Save(Integer Index) = 0;
    virtual void SaveAll() = 0;
    virtual void DeleteAll() = 0;
    virtual void MarkForDeleteAll() = 0;
    // Use this count to bound a loop over Index. With 5 entries of which 2 are deleted,
    // GetCountOfNotDeleted gives 3, and a loop stopping there would miss entries.
    virtual Integer GetCount() = 0;
    virtual Integer GetCountOfNotDeleted() = 0;
    virtual bool GetExistsNotDeleted() = 0;
    virtual Integer AddOID(const String& AOID) = 0;
    virtual Integer AddObject(const IPtr<IQxBusinessObject>& AObject) = 0;
    virtual Integer AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) = 0;
    // Hands back the new object itself, while the other adding calls, apart from its variant
    // without identity, return an Integer.
    virtual IPtr<IQxBusinessObject> AddNewObject() = 0;
    virtual IPtr<IQxBusinessObject> AddNewObjectWithoutIdentity() = 0;
    virtual Integer AddRecord(TQxCustomRowBuffer* ABuffer) = 0;
    virtual Integer AddEntityValues(const IPtr<IEntityValues>& AValues) = 0;
    virtual Integer AddParams(TQxParameters* AParams) = 0;
    virtual Integer AddInstance(TQxCOMObject* AInstance) = 0;
    virtual Integer IndexOfOID(const String& AOID) = 0;
    virtual Integer IndexOfObject(const IPtr<IQxBusinessObject>& AObject) = 0;
    virtual Integer IndexOfMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) = 0;
    virtual void Remove(Integer Index) = 0;
    virtual void RemoveAll() = 0;
    virtual Integer GetLastSender() = 0;
    virtual IPtr<IQxBusinessObject> GetBusinessObjectByOID(const String& AOID) = 0;
    virtual IPtr<IQxBusinessMoniker> GetFirstBusinessMoniker() = 0;
    virtual IPtr<IQxBusinessMoniker> GetLastBusinessMoniker() = 0;
    virtual IPtr<IQxBusinessObject> GetFirstBusinessObject() = 0;
    virtual IPtr<IQxBusinessObject> GetLastBusinessObject() = 0;
    // A failure is reported in three forms: texts in AErrors, an index in AErrorIndex and records
    // in AValidations. The last two are references, so the caller needs variables for them.
    virtual bool ValidateAll(bool AValidateAll, TStrings* AErrors, Integer& AErrorIndex,
                             Core::Types::TVec<TValidationRec>& AValidations) = 0;
    virtual void Clear() = 0;
    // The same kind of definition that IQxBusinessObject::PopulateKeys takes to produce an
    // object's keys.
    virtual void SetKeysDefinition(const IPtr<IQxKeysDefinition>& AKeysDefinition) = 0;
    virtual IPtr<IQxKeysDefinition> GetKeysDefinition() = 0;
    virtual bool GetHasAnyNotDeletedRow() = 0;
    virtual void DisableUnique() = 0;
    virtual void FillBusinesObjectList(const IPtr<IQxInterfaceList>& AList) = 0;
    virtual void FillBusinesObjectListByPosition(TInterfaceList* AList, bool AWithDeleted) = 0;
    virtual void FillBusinesMonikerListByKey(const String& AKey, TInterfaceList* AList, bool AWithDeleted) = 0;
    virtual IPtr<IQxList<IPtr<IQxBusinessMoniker>>> GetBusinesMonikerList(bool AWithDeleted) = 0;
    virtual IPtr<IQxList<IPtr<IQxBusinessObject>>> GetBusinesObjectList(bool AWithDeleted) = 0;
    // Do not leave out AWithDeleted after a literal key: the call would still compile, because a
    // pointer converts to bool, and would reach the overload without a key.
    virtual IPtr<IQxList<IPtr<IQxBusinessObject>>> GetBusinesObjectList(const String& AKey, bool AWithDeleted) = 0;
    // The result is typed as IQxDataRow, so positions can be read without a further query; the
    // moniker variant below gives references instead.
    virtual IPtr<IQxList<IPtr<IQxDataRow>>> GetBusinesObjectListByPosition(bool AWithDeleted) = 0;
    virtual IPtr<IQxList<IPtr<IQxBusinessMoniker>>> GetBusinessMonikerListByPosition(bool AWithDeleted) = 0;
    virtual IPtr<IQxDataRow> GetFirstPositionedRow(bool AWithDeleted) = 0;
    // From here on, several getters repeat those of IQxBusinessMoniker with an index, sparing the
    // caller the step through GetBusinessMoniker.
    virtual String GetOID(Integer Index) = 0;
    virtual bool GetBinded(Integer Index) = 0;
    virtual IPtr<IQxBusinessObject> GetBusinessObject(Integer Index) = 0;
    virtual bool GetIsNull(Integer index) = 0;
    virtual String GetDisplayName(Integer Index) = 0;
    virtual IPtr<IQxBusinessMoniker> GetBusinessMoniker(Integer AIndex) = 0;
    // TMaybe keeps "no query set" apart from a query pointer that is null, so test for presence
    // before taking the value.
    virtual Core::Types::TMaybe<IPtr<IEntityQuery>> GetEntityQuery() = 0;
    virtual void SetEntityQuery(const Core::Types::TMaybe<IPtr<IEntityQuery>>& AValue) = 0;
    virtual bool IsChange() = 0;
    virtual bool IsAnyBinded() = 0;
};

// The persistent class that stores objects of AClassId, read from the class's dummy object.
TGUID GetPersistClassId(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId);

// A business object's field-access check under data protection: may the user reach and change the field of a
// path (a field name, or a field name, "." and a text field name)? After a protected link changed, the object
// evaluates its protection again. One declaration under its identity: two would call each other's slots.
class IQxFieldPathAccessCheck : public IInterface {
public:
    QX_INTERFACE_ID("{BA56D23B-141D-4B2E-AFDF-E62AD086AD5F}")
    virtual bool CanAccessFieldPath(const String& AFieldPath) = 0;
    // An answer obtained from CanAccessFieldPath before this call may no longer hold afterwards,
    // so ask again.
    virtual void ReevaluateProtection() = 0;
};
