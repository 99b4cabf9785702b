/*
 * Evaluates report expressions whose names come from call parameters, a business object, a dataset
 * or a field list. A call first stores its data in the evaluator through a binding object, then
 * runs an inherited evaluation, and the binding is undone on scope exit, also when the evaluation
 * raises. Meanwhile the name providers registered in the constructors read that data back through
 * small adapters that point at the evaluator. A provider answers false for a name it cannot
 * resolve, and otherwise fills the result. Since the bound data sits in fields of the evaluator,
 * one evaluator can serve just one call at a time.
 */
#include "expressions/uEvalObj.h"

#include "backend/uData.h"
#include "business/iBusinessObjects.h"
#include "controls/iDataSet.h"
#include "expressions/iQRReportChannels.h"
#include "persist/uParams.h"
#include "persist/uParamsScalar.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uClasses.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uGenericsCollections.h"
#include "system/uQxCOMObjects.h"

namespace {

// Raised with the full dotted name when the head of the path is an integer parameter that cannot
// hold a whole 64-bit handle.
const Char* const STryObjectAsInteger = u"Try evaluate object as integer on 64b. platform";

// Turns a missing interface into an exception, so callers can use the returned pointer without
// testing it.
template <class I> IPtr<I> MustSupport(const IPtr<IInterface>& AObject) {
    IPtr<I> result = Supports<I>(AObject);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

// The parameter data type that a dataset field type stands for, for messages (as the datasets map them).
TQxDataType FieldTypeDataType(TFieldType AType) {
    // FieldDataToResult asks for this only after its own cases have failed, so the types it
    // converts itself, such as ftString or ftInteger, need no entry here. A type missing from both
    // lists is reported as dtUnknown.
    switch (AType) {
    case ftLargeint: return dtInt64;
    case ftWideMemo: return dtMemo;
    case ftAutoInc: return dtAutoInc;
    case ftBytes: return dtBytes;
    case ftBlob: return dtBlob;
    case ftGraphic: return dtGraphic;
    case ftFmtMemo: return dtFmtMemo;
    case ftTypedBinary: return dtTypedBinary;
    case ftCursor: return dtCursor;
    default: return dtUnknown;
    }
}

// Fills a new field parameter of a business object; the parameter is freed when the call raises.
std::unique_ptr<TQxParameter> FieldValue(IQxBusinessData* AData, const String& AFieldName) {
    // The new parameter belongs to the caller. When the object creates none, nothing is read and
    // the null result tells the caller that the name is not a field.
    std::unique_ptr<TQxParameter> param(AData->CreateFieldParamRec(AFieldName));
    if (param) AData->GetFieldValueRec(param.get(), TQxDataTypes(), false);
    return param;
}

} // namespace

// ---- Parameters provider ------------------------------------------------------------------------------------

bool TQxParametersEvaluator::TQxParametersCalculateVariable::CalculateVariable(const String& AName,
                                                                              TQREvResult& AResult) {
    // The adapter is queried on each lookup rather than its data being remembered, because the
    // parameters behind it change from call to call.
    IPtr<IQxParametersAdapter> adapter = MustSupport<IQxParametersAdapter>(fAdapter);
    TQxParameters* params = adapter->GetVariables();
    if (!params) return false;
    bool owned = false;
    // AName may be a plain parameter name or a dotted path. The owned flag tells whether the
    // parameter found belongs to a parameter list or was created for this lookup.
    TQxParameter* param = FindParameter(params, AName, owned);
    if (!param) return false;
    // Frees a parameter that was created for this lookup once the result has been built from it.
    // One that belongs to a list leaves keep empty and stays with its list.
    std::unique_ptr<TQxParameter> keep(owned ? param : nullptr);
    AResult = ParameterToResult(param);
    return true;
}

// Tries the whole name first, so a parameter literally called A.B wins over field B of parameter
// A. Otherwise the name is split at its first dot: Order.Customer.Name gives the head Order and
// the tail Customer.Name, and the type of the head decides how the tail is looked up. AOwned
// becomes true only when the result was created for the caller, who must then free it.
TQxParameter* TQxParametersEvaluator::TQxParametersCalculateVariable::FindParameter(TQxParameters* AParams,
                                                                                    const String& AName,
                                                                                    bool& AOwned) {
    // Reset before the first return, so a failed lookup or a parameter found in a list is not
    // taken for one the caller must free.
    AOwned = false;
    if (!AParams) return nullptr;
    if (TQxParameter* whole = AParams->ParamByName(AName)) return whole;
    const size_t dot = AName.find(u'.');
    // Without a dot there is no path left to follow, and a leading dot would leave an empty head.
    if (dot == String::npos || dot == 0) return nullptr;
    const String head = AName.substr(0, dot);
    const String tail = AName.substr(dot + 1);
    TQxParameter* headParam = AParams->ParamByName(head);
    if (!headParam) return nullptr;
    // An object or a handle takes the whole rest of the path as one field name, while a nested
    // list is searched again one level at a time.
    switch (headParam->DataType()) {
    case dtObject: {
        TObject* instance = headParam->AsObject();
        if (!instance) return nullptr; // holds no object: not a name this provider resolves
        return ObjectFieldParameter(instance, tail, AOwned);
    }
    case dtInteger: {
        auto* integer = dynamic_cast<TQxIntegerParameter*>(headParam);
        // RaiseEvalError has to leave by exception, because the next statement uses integer
        // without another test.
        if (!integer || !integer->IsFullInt64()) TQxQREvaluator::RaiseEvalError(AName, STryObjectAsInteger);
        // the number is an object's handle, looked up among the live objects, never an address
        TObject* instance = TObject::QxFromHandle(integer->GetAsFullInt64());
        // No live object has this handle, for instance because it has been freed meanwhile, so the
        // name counts as unresolved rather than as an error.
        if (!instance) return nullptr;
        return ObjectFieldParameter(instance, tail, AOwned);
    }
    // Other types are treated as a nested list: with the head Order and the tail Customer.Name the
    // search starts over for Customer.Name within Order. A parameter without a list ends at the
    // null test on entry.
    default: return FindParameter(headParam->AsList(), tail, AOwned);
    }
}

// Reads one field of a live object into a new parameter. An object of the wrong kind or without
// business data raises, whereas an unknown field returns null and lets the lookup fail quietly.
TQxParameter* TQxParametersEvaluator::TQxParametersCalculateVariable::ObjectFieldParameter(TObject* AInstance,
                                                                                           const String& AFieldName,
                                                                                           bool& AOwned) {
    auto* com = dynamic_cast<TQxCOMObject*>(AInstance);
    if (!com) throw EInvalidCast(u"Invalid class typecast");
    IPtr<IQxBusinessData> data = MustSupport<IQxBusinessData>(IPtr<IInterface>(static_cast<IQxInstance*>(com)));
    std::unique_ptr<TQxParameter> param = FieldValue(data.get(), AFieldName);
    // Ownership is passed on as a raw pointer, so the flag must be set whenever that pointer is
    // not null; CalculateVariable frees the parameter by it.
    if (param) AOwned = true;
    return param.release();
}

// ---- Object evaluator -----------------------------------------------------------------------------------------

class TQxObjectEvaluator::TQxObjectAdapter : public TQxInterfacedObject, public TQxObjectEvaluator::IQxObjectAdapter {
    QX_CLASS(TQxObjectAdapter, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, TQxObjectEvaluator::IQxObjectAdapter, TQxQREvaluator::IQxAdapter)
public:
    // Created once in the evaluator's constructor. Its getters read the evaluator's fields at the
    // moment they are called, which is how a provider registered once sees the data of the current
    // call.
    explicit TQxObjectAdapter(TQxObjectEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
    bool GetDateAsString() override { return fEvaluator->DateAsString(); }
    IPtr<IQxBusinessObject> GetBusinessObject() override { return fEvaluator->fBusinessObject; }
    IPtr<IQxDataSetToEvaluator> GetDataSet() override { return fEvaluator->fDataSet; }

private:
    TQxObjectEvaluator* fEvaluator; // the evaluator holds the providers, which hold this adapter
};

// The counterpart of TQxObjectAdapter for the parameters provider: it hands out the parameter list
// bound at the moment, or null when the running call has none.
class TQxObjectEvaluator::TQxParametersAdapter : public TQxInterfacedObject,
                                                 public TQxParametersEvaluator::IQxParametersAdapter {
    QX_CLASS(TQxParametersAdapter, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, TQxParametersEvaluator::IQxParametersAdapter, TQxQREvaluator::IQxAdapter)
public:
    explicit TQxParametersAdapter(TQxObjectEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
    bool GetDateAsString() override { return fEvaluator->DateAsString(); }
    TQxParameters* GetVariables() override { return fEvaluator->fVariables; }

private:
    // A plain back pointer that keeps nothing alive; the adapter must not be used after the
    // evaluator is gone.
    TQxObjectEvaluator* fEvaluator;
};

// Looks the name up in the bound business object or, when none is bound, in the bound dataset.
// With neither bound the name is left unresolved.
bool TQxObjectEvaluator::TQxObjectCalculateVariable::CalculateVariable(const String& AName, TQREvResult& AResult) {
    IPtr<IQxObjectAdapter> adapter = MustSupport<IQxObjectAdapter>(fAdapter);
    if (IPtr<IQxBusinessObject> object = adapter->GetBusinessObject()) {
        IPtr<IQxBusinessData> data = MustSupport<IQxBusinessData>(object);
        std::unique_ptr<TQxParameter> param = FieldValue(data.get(), AName);
        // A bound object decides alone: a field it does not know ends the lookup here, and a
        // dataset bound at the same time is not asked.
        if (!param) return false;
        AResult = ParameterToResult(param.get());
        return true;
    }
    if (IPtr<IQxDataSetToEvaluator> dataSet = adapter->GetDataSet()) {
        const TFieldToEvaluatorData d = dataSet->GetFieldToEvaluatorData(AName);
        // ftUnknown is how the dataset says that it has no such field. A known field of a type
        // that cannot be converted goes on and becomes an error result instead.
        if (d.DataType == ftUnknown) return false;
        AResult = FieldDataToResult(d);
        return true;
    }
    return false;
}

// Picks the member of AData that matches the field type: strings, GUIDs and memos use DataString,
// small integers DataInt, and floating, currency and BCD values DataDouble.
TQREvResult TQxObjectEvaluator::TQxObjectCalculateVariable::FieldDataToResult(const TFieldToEvaluatorData& AData) {
    switch (AData.DataType) {
    case ftString:
    case ftVarBytes:
    case ftMemo:
    case ftWideString:
    case ftGuid: return TQREvResult::Str(AData.DataString);
    case ftSmallint:
    case ftInteger:
    case ftWord: return TQREvResult::Int(AData.DataInt);
    case ftBoolean: return TQREvResult::Bool(AData.DataBoolean);
    case ftFloat:
    case ftCurrency:
    case ftBCD: return TQREvResult::Double(AData.DataDouble);
    case ftDate:
    case ftTime:
    case ftDateTime:
        // Dates are numbers by default, so that expressions can calculate with them. With
        // DateAsString on, the text prepared by the dataset is used, which is what the
        // WithDateTimeOption calls rely on.
        if (fAdapter && fAdapter->GetDateAsString()) return TQREvResult::Str(AData.DataString);
        return TQREvResult::Double(AData.DataDouble);
    // The field exists, so the lookup still counts as successful and the error element names its
    // type. A ftBlob field, for example, is reported under the name of dtBlob.
    default:
        return TQREvResult::Error(Format(SQxEvalUnknownDataType, {QxDataTypeName(FieldTypeDataType(AData.DataType))}));
    }
}

// Binds the data of one call and sets every binding it stored back to nil when the call ends.
class TQxObjectEvaluator::TBinding {
public:
    // Takes pointers to the arguments so that two cases stay apart: a null pointer leaves that
    // binding untouched, while a pointer to a nil value binds nil. EvalObject passes null for the
    // parameters and so keeps those that an outer overload has bound.
    TBinding(TQxObjectEvaluator* AEvaluator, const IPtr<IQxBusinessObject>* AObject,
             const IPtr<IQxDataSetToEvaluator>* ADataSet, TQxParameters* const* AParams)
        : fEvaluator(AEvaluator), fObject(AObject != nullptr), fDataSet(ADataSet != nullptr), fParams(AParams != nullptr) {
        if (AObject) fEvaluator->fBusinessObject = *AObject;
        if (ADataSet) fEvaluator->fDataSet = *ADataSet;
        if (AParams) fEvaluator->fVariables = *AParams;
    }
    // Stores nil rather than an earlier value, so bindings do not stack. Overloads that call one
    // another must therefore each bind a different field, as the ones taking AParams do: they bind
    // the parameters and leave the object to the inner call.
    ~TBinding() {
        if (fObject) fEvaluator->fBusinessObject = nullptr;
        if (fDataSet) fEvaluator->fDataSet = nullptr;
        if (fParams) fEvaluator->fVariables = nullptr;
    }
    // A copy would clear the bindings a second time, possibly in the middle of a call.
    TBinding(const TBinding&) = delete;
    TBinding& operator=(const TBinding&) = delete;

private:
    TQxObjectEvaluator* fEvaluator;
    bool fObject, fDataSet, fParams;
};

namespace {

// DateAsString on for one call, restored afterwards.
class TDateAsString {
public:
    // The old setting is read before the body switches the option on, so an evaluator that already
    // had it on keeps it after the call.
    explicit TDateAsString(TQxQREvaluator* AEvaluator) : fEvaluator(AEvaluator), fSaved(AEvaluator->DateAsString()) {
        fEvaluator->SetDateAsString(true);
    }
    ~TDateAsString() { fEvaluator->SetDateAsString(fSaved); }
    TDateAsString(const TDateAsString&) = delete;
    TDateAsString& operator=(const TDateAsString&) = delete;

private:
    TQxQREvaluator* fEvaluator;
    bool fSaved;
};

} // namespace

// Registers one provider for parameters and one for the object or dataset. Both stay registered
// for the evaluator's whole life and answer false while nothing is bound for them.
TQxObjectEvaluator::TQxObjectEvaluator() {
    RegisterVariableEvaluator(MakeIntf<IQxCalculateVariable, TQxParametersEvaluator::TQxParametersCalculateVariable>(
        MakeIntf<IQxAdapter, TQxParametersAdapter>(this)));
    RegisterVariableEvaluator(
        MakeIntf<IQxCalculateVariable, TQxObjectCalculateVariable>(MakeIntf<IQxAdapter, TQxObjectAdapter>(this)));
}

TQxObjectEvaluator::~TQxObjectEvaluator() = default;

// A class derived from this one needs its own override, or its new instances would be plain
// TQxObjectEvaluator objects.
std::unique_ptr<TQREvaluator> TQxObjectEvaluator::NewInstance() const { return std::make_unique<TQxObjectEvaluator>(); }

// Also takes over whatever the source has bound at that moment, so a copy made in the middle of a
// call can resolve the same names.
void TQxObjectEvaluator::Assign(const TQREvaluator& ASource) {
    TQxQREvaluator::Assign(ASource);
    if (const auto* source = dynamic_cast<const TQxObjectEvaluator*>(&ASource)) {
        fBusinessObject = source->fBusinessObject;
        fDataSet = source->fDataSet;
        // Only the pointer is copied: the parameter list still belongs to the caller of the source
        // and must outlive its use by the copy. The copied value is dropped when a call on the
        // copy binds parameters of its own.
        fVariables = source->fVariables;
    }
}

// Evaluates against parameters alone. The object and dataset bindings are left as they are,
// normally nil.
TQxEvalConditionResult TQxObjectEvaluator::EvalCondition(TQxParameters* AParams, const String& ACondition) {
    // The binding must be a named local: an unnamed temporary would end with this statement, and
    // the evaluation below would find nothing bound.
    TBinding b(this, nullptr, nullptr, &AParams);
    return TQREvaluator::EvalCondition(ACondition);
}

// Binds both sources, so a condition may mix parameters with fields of the object. A nil AObject
// is bound as nil, and names are then looked up in the parameters alone unless a dataset is still
// bound.
TQxEvalConditionResult TQxObjectEvaluator::EvalCondition(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                                         const String& ACondition) {
    TBinding b(this, &AObject, nullptr, &AParams);
    return TQREvaluator::EvalCondition(ACondition);
}

TQxEvalConditionResult TQxObjectEvaluator::EvalCondition(const IPtr<IQxDataSetToEvaluator>& ADataSet,
                                                         TQxParameters* AParams, const String& ACondition) {
    TBinding b(this, nullptr, &ADataSet, &AParams);
    // The qualified name picks the inherited one-argument form, which parses and evaluates the
    // text; the overloads of this class only add the binding.
    return TQREvaluator::EvalCondition(ACondition);
}

// The result is complete before b is destroyed, so the inherited call can still reach the object
// while it formats the value.
TQxEvalDisplayResult TQxObjectEvaluator::EvalDisplay(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                                     const String& AExpression, const String& AFloatMask) {
    TBinding b(this, &AObject, nullptr, &AParams);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

TQxEvalDisplayResult TQxObjectEvaluator::EvalDisplay(const IPtr<IQxDataSetToEvaluator>& ADataSet,
                                                     TQxParameters* AParams, const String& AExpression,
                                                     const String& AFloatMask) {
    TBinding b(this, nullptr, &ADataSet, &AParams);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

// As EvalDisplay, but with DateAsString on for this one call. Locals are destroyed in reverse
// order, so the option is restored first and the bindings are cleared after it.
TQxEvalDisplayResult TQxObjectEvaluator::EvalDisplayWithDateTimeOption(const IPtr<IQxBusinessObject>& AObject,
                                                                       TQxParameters* AParams,
                                                                       const String& AExpression,
                                                                       const String& AFloatMask) {
    TBinding b(this, &AObject, nullptr, &AParams);
    TDateAsString d(this);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

// For a dataset the option works through FieldDataToResult: a ftDate field arrives in the
// expression as its text instead of as a number, so arithmetic on such a field does not see a date
// value here.
TQxEvalDisplayResult TQxObjectEvaluator::EvalDisplayWithDateTimeOption(const IPtr<IQxDataSetToEvaluator>& ADataSet,
                                                                       TQxParameters* AParams,
                                                                       const String& AExpression,
                                                                       const String& AFloatMask) {
    TBinding b(this, nullptr, &ADataSet, &AParams);
    TDateAsString d(this);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

// AOutParams is handed to the inherited call and is not bound, so names in the expression are not
// looked up in it.
TQxEvalQRAExecutiveResult TQxObjectEvaluator::EvalQRAExecutive(const IPtr<IQxBusinessObject>& AObject,
                                                               TQxParameters* AParams, const String& AExpression,
                                                               TQxParameter* AOutParams) {
    TBinding b(this, &AObject, nullptr, &AParams);
    return TQxQREvaluator::EvalQRAExecutive(AExpression, AOutParams);
}

// Binds object and parameters just as EvalCondition does; the amount itself is worked out by the
// inherited call.
TQxEvalAmountResult TQxObjectEvaluator::EvalAmount(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                                   const String& AExpression) {
    TBinding b(this, &AObject, nullptr, &AParams);
    return TQxQREvaluator::EvalAmount(AExpression);
}

// APar and AErrList are passed through to the inherited call. Neither becomes a source of names;
// those are the object and AParams.
void TQxObjectEvaluator::FieldsMultiChange(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                           const String& AExpression, const TQxBusinessFieldDescRecord* AFieldDef,
                                           TQxParameter* APar, TStringList* AErrList) {
    TBinding b(this, &AObject, nullptr, &AParams);
    TQxQREvaluator::FieldsMultiChange(AExpression, AFieldDef, APar, AErrList);
}

// Binds the object alone and leaves the parameters as they are. This lets the overloads with
// AParams bind the parameters first and then call the form without them, as EvalObjectAsString
// does.
TQREvResult TQxObjectEvaluator::EvalObject(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return Eval(AExpr);
}

TQREvResult TQxObjectEvaluator::EvalObjectExcept(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalExcept(AExpr);
}

String TQxObjectEvaluator::EvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                              const String& AFloatMask) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsString(AExpr, AFloatMask);
}

// Two bindings are nested here: this one holds the parameters and the inner call adds the object.
// The inner one ends first and clears just the object, so the parameters stay bound for the whole
// evaluation.
String TQxObjectEvaluator::EvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                              const String& AExpr, const String& AFloatMask) {
    TBinding b(this, nullptr, nullptr, &AParams);
    return EvalObjectAsString(AObject, AExpr, AFloatMask);
}

// ADefault is passed on as it is. The binding works as in the calls without a default, and it is
// the inherited call that decides when the default applies.
String TQxObjectEvaluator::EvalObjectAsStringDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                 const String& ADefault, const String& AFloatMask) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsStringDef(AExpr, ADefault, AFloatMask);
}

Int64 TQxObjectEvaluator::EvalObjectAsInteger(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsInteger(AExpr);
}

Extended TQxObjectEvaluator::EvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsFloat(AExpr);
}

bool TQxObjectEvaluator::EvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsBoolean(AExpr);
}

// Nested in the same way as EvalObjectAsString: parameters here, the object in the inner overload.
bool TQxObjectEvaluator::EvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                             const String& AExpr) {
    TBinding b(this, nullptr, nullptr, &AParams);
    return EvalObjectAsBoolean(AObject, AExpr);
}

TDateTime TQxObjectEvaluator::EvalObjectAsDateTime(const IPtr<IQxBusinessObject>& AObject, const String& AExpr) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsDateTime(AExpr);
}

// The Def forms that follow differ just in the result type; each binds the object and hands the
// default to its inherited counterpart.
Int64 TQxObjectEvaluator::EvalObjectAsIntegerDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                 Int64 ADefault) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsIntegerDef(AExpr, ADefault);
}

Extended TQxObjectEvaluator::EvalObjectAsFloatDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                  Extended ADefault) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsFloatDef(AExpr, ADefault);
}

bool TQxObjectEvaluator::EvalObjectAsBooleanDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                bool ADefault) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsBooleanDef(AExpr, ADefault);
}

TDateTime TQxObjectEvaluator::EvalObjectAsDateTimeDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                      TDateTime ADefault) {
    TBinding b(this, &AObject, nullptr, nullptr);
    return EvalAsDateTimeDef(AExpr, ADefault);
}

// Both outputs get a defined value before anything can fail. AError must not be the same string as
// AExpr, because it is cleared before the expression is read.
bool TQxObjectEvaluator::TryEvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                bool& AResult, String& AError) {
    AResult = false;
    AError.clear();
    TBinding b(this, &AObject, nullptr, nullptr);
    return TryEvalAsBoolean(AExpr, AResult, AError);
}

// The outputs are reset here and again by the inner overload; the first reset covers the stretch
// before that call. The parameters are bound here and the object inside.
bool TQxObjectEvaluator::TryEvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                                const String& AExpr, bool& AResult, String& AError) {
    AResult = false;
    AError.clear();
    TBinding b(this, nullptr, nullptr, &AParams);
    return TryEvalObjectAsBoolean(AObject, AExpr, AResult, AError);
}

// Gives 0 and an empty error text as the starting state, so a caller that ignores the return value
// still reads a defined number.
bool TQxObjectEvaluator::TryEvalObjectAsInteger(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                Int64& AResult, String& AError) {
    AResult = 0;
    AError.clear();
    TBinding b(this, &AObject, nullptr, nullptr);
    return TryEvalAsInteger(AExpr, AResult, AError);
}

bool TQxObjectEvaluator::TryEvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                              Extended& AResult, String& AError) {
    AResult = 0;
    AError.clear();
    TBinding b(this, &AObject, nullptr, nullptr);
    return TryEvalAsFloat(AExpr, AResult, AError);
}

// Parameters are bound here, and the object is bound by the overload called at the end.
bool TQxObjectEvaluator::TryEvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                              const String& AExpr, Extended& AResult, String& AError) {
    AResult = 0;
    AError.clear();
    TBinding b(this, nullptr, nullptr, &AParams);
    return TryEvalObjectAsFloat(AObject, AExpr, AResult, AError);
}

// The result starts at 0, which is itself a valid date value; use the return value to tell success
// from failure.
bool TQxObjectEvaluator::TryEvalObjectAsDateTime(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                                 TDateTime& AResult, String& AError) {
    AResult = 0;
    AError.clear();
    TBinding b(this, &AObject, nullptr, nullptr);
    return TryEvalAsDateTime(AExpr, AResult, AError);
}

// Here the result is a string too, so neither AResult nor AError may be the variable that holds
// AExpr: both are cleared before the expression is evaluated.
bool TQxObjectEvaluator::TryEvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                                               String& AResult, String& AError, const String& AFloatMask) {
    AResult.clear();
    AError.clear();
    TBinding b(this, &AObject, nullptr, nullptr);
    return TryEvalAsString(AExpr, AResult, AError, AFloatMask);
}

bool TQxObjectEvaluator::TryEvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                               const String& AExpr, String& AResult, String& AError,
                                               const String& AFloatMask) {
    AResult.clear();
    AError.clear();
    TBinding b(this, nullptr, nullptr, &AParams);
    return TryEvalObjectAsString(AObject, AExpr, AResult, AError, AFloatMask);
}

// ---- Field list -------------------------------------------------------------------------------------------------

TQxFieldListItem::TQxFieldListItem(const String& AName, const String& ADescription, TQxDataType ADataType,
                                   bool AObjectLink, const TGUID& AClassID)
    : fDataType(ADataType), fObjectLink(AObjectLink), fClassID(AClassID), fDescription(ADescription), fName(AName),
      fValue(TQxParameter::CreateFromDataType(ADataType, AName)) {}

// The item owns the value its constructor created. The parameter pointers handed out by Add and
// AddObjectLink therefore end with the item.
TQxFieldListItem::~TQxFieldListItem() { delete fValue; }

// Maps each field name to its item. The list holds plain pointers and does not free the items;
// Clear does that.
struct TQxFieldList::TItems {
    IPtr<IQxStrings<TQxFieldListItem*>> List;
};

TQxFieldList::TQxFieldList() : fItems(std::make_unique<TItems>()) {
    fItems->List = MakeIntf<IQxStrings<TQxFieldListItem*>, TQxStrings<TQxFieldListItem*>>();
    // Sorted order means that positions follow the names, not the order of insertion, so an index
    // obtained before an insertion may point to another item afterwards. With dupError a second
    // item of the same name is refused.
    fItems->List->SetSorted(true);
    fItems->List->SetDuplicates(dupError);
}

// The items have to be freed by hand, since destroying the string list alone would leave them
// allocated.
TQxFieldList::~TQxFieldList() { Clear(); }

// Takes ownership of AItem at once, so the item is freed on any failure. Returns the item's value
// for the caller to fill; that parameter stays the property of the list.
TQxParameter* TQxFieldList::Insert(TQxFieldListItem* AItem) {
    std::unique_ptr<TQxFieldListItem> item(AItem);
    const Integer index = fItems->List->AddData(item->Name(), item.get()); // a duplicate raises, the item goes
    // The item is given up to the list only after checking that the list really stores this very
    // pointer. Otherwise the item is freed here and null is returned.
    return fItems->List->GetDataValue(index) == item.get() ? item.release()->Value() : nullptr;
}

// A plain field has no linked class, hence the empty class ID and the false link flag.
TQxParameter* TQxFieldList::Add(const String& AName, const String& ADescription, TQxDataType ADataType) {
    return Insert(new TQxFieldListItem(AName, ADescription, ADataType, false, TGUID{}));
}

// A link is kept as a string field whose value is the OID of the linked object. When an expression
// asks for link.field, the evaluator loads the object of class AClassID with that OID.
TQxParameter* TQxFieldList::AddObjectLink(const String& AName, const String& ADescription, const TGUID& AClassID) {
    return Insert(new TQxFieldListItem(AName, ADescription, dtString, true, AClassID));
}

// The pointers are copied out and the list is emptied before the items are deleted, so the list
// does not hold a freed item at any moment.
void TQxFieldList::Clear() {
    const std::vector<TQxFieldListItem*> items = fItems->List->ToDataValuesArray();
    fItems->List->Clear();
    for (TQxFieldListItem* item : items) delete item;
}

Integer TQxFieldList::IndexOfName(const String& AName) {
    Integer index = -1;
    // The index counts only when Find succeeds; a miss gives -1 whatever Find has left in the
    // variable.
    return fItems->List->Find(AName, index) ? index : -1;
}

// AIndex must lie between 0 and Count() - 1. Callers holding a result of IndexOfName have to rule
// out -1 first.
TQxFieldListItem* TQxFieldList::GetItems(Integer AIndex) { return fItems->List->GetDataValue(AIndex); }

Integer TQxFieldList::Count() { return fItems->List->GetCount(); }

// Makes a deep copy: each item is created anew with a value of its own, so the two lists can be
// changed and freed independently. A null source just empties this list.
void TQxFieldList::Assign(TQxFieldList* AList) {
    // Without this test, assigning a list to itself would clear the very items it is about to
    // copy.
    if (AList == this) return;
    Clear();
    if (!AList) return;
    for (Integer i = 0; i < AList->Count(); ++i) {
        TQxFieldListItem* source = AList->GetItems(i);
        // The list was just emptied and the names within the source are unique, so the insertion
        // does not meet a duplicate.
        TQxParameter* value = Insert(new TQxFieldListItem(source->Name(), source->Description(), source->DataType(),
                                                          source->ObjectLink(), source->ClassID()));
        // The constructor creates the value from type and name alone; its content has to be copied
        // separately.
        value->Assign(source->Value());
    }
}

// ---- Field-list evaluator -----------------------------------------------------------------------------------------

class TQxFieldListEvaluator::TQxFieldListAdapter : public TQxInterfacedObject,
                                                   public TQxFieldListEvaluator::IQxFieldListAdapter {
    QX_CLASS(TQxFieldListAdapter, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, TQxFieldListEvaluator::IQxFieldListAdapter, TQxQREvaluator::IQxAdapter)
public:
    // Like the adapters above it reads the evaluator's fields on each call, so it sees the field
    // list bound at that moment.
    explicit TQxFieldListAdapter(TQxFieldListEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
    bool GetDateAsString() override { return fEvaluator->DateAsString(); }
    TQxFieldList* GetVariables() override { return fEvaluator->fVariables; }
    TQxSortedInterfaceList* GetObjects() override { return fEvaluator->fObjects; }
    IPtr<IQxObjectSpace> ObjectSpace() override { return fEvaluator->GetObjectSpace(); }
    bool LoadCaching() override { return fEvaluator->fLoadCaching; }

private:
    TQxFieldListEvaluator* fEvaluator;
};

// Resolves a plain name to the value of a field, and link.field to a field of the object the link
// refers to. Customer.Name finds the item Customer, loads the object whose OID that item holds and
// reads its field Name.
bool TQxFieldListEvaluator::TQxFieldListCalculateVariable::CalculateVariable(const String& AName,
                                                                            TQREvResult& AResult) {
    IPtr<IQxFieldListAdapter> adapter = MustSupport<IQxFieldListAdapter>(fAdapter);
    TQxFieldList* variables = adapter->GetVariables();
    if (!variables) return false; // no list bound: not a name of this provider
    const size_t dot = AName.find(u'.');
    // Unlike the parameters provider, this one does not try a dotted name as a whole, so a field
    // whose own name contains a dot after its first character is not found.
    if (dot == String::npos || dot == 0) {
        const Integer i = variables->IndexOfName(AName);
        if (i < 0) return false;
        AResult = ParameterToResult(variables->GetItems(i)->Value());
        return true;
    }
    const String head = AName.substr(0, dot);
    // Everything after the first dot goes to the linked object as one field name: for
    // Customer.Address.City that is Address.City.
    const String tail = AName.substr(dot + 1);
    const Integer i = variables->IndexOfName(head);
    // A name such as Customer. with nothing after the dot is refused here, before any object is
    // created or loaded.
    if (i < 0 || StrIsBlank(tail)) return false;
    TQxFieldListItem* item = variables->GetItems(i);
    IPtr<IQxBusinessData> data = GetLinkedObject(item->ClassID(), item->Value()->AsString());
    std::unique_ptr<TQxParameter> param = FieldValue(data.get(), tail);
    if (!param) return false;
    AResult = ParameterToResult(param.get());
    return true;
}

// Keeps one object per class and loads it with the wanted OID. Two links to the same class share
// that object, so an expression reading a field of each reloads it in between; the caller must
// take its value before asking for the next object.
IPtr<IQxBusinessData> TQxFieldListEvaluator::TQxFieldListCalculateVariable::GetLinkedObject(const TGUID& AClassID,
                                                                                          const String& AOID) {
    IPtr<IQxFieldListAdapter> adapter = MustSupport<IQxFieldListAdapter>(fAdapter);
    TQxSortedInterfaceList* objects = adapter->GetObjects();
    // The key is the class ID alone, without the OID, which keeps the cache at one entry per
    // class.
    const String key = QRLGuid::Pack(AClassID);
    IPtr<IInterface> cached = objects->FindObject(key);
    if (!cached) {
        // The object space is needed only when a class is used for the first time; afterwards the
        // object comes from the cache.
        IPtr<IQxBusinessObject> created = adapter->ObjectSpace()->CreateObject(AClassID);
        cached = created;
        objects->Add(key, cached);
    }
    IPtr<IQxBusinessObject> object = MustSupport<IQxBusinessObject>(cached);
    // With caching on, an object that already holds the wanted OID is used as it is, so later
    // changes in storage are not noticed. With caching off, it is loaded afresh on each access.
    if (!adapter->LoadCaching() || object->GetOID() != AOID) object->Load(AOID, nullptr);
    return MustSupport<IQxBusinessData>(cached);
}

// Binds the caller's list for one call and never frees it; an owned list is kept and comes back afterwards.
class TQxFieldListEvaluator::TBinding {
public:
    // Remembers the earlier list only if the evaluator owns it; a list that was merely borrowed is
    // replaced by nil when the call ends.
    TBinding(TQxFieldListEvaluator* AEvaluator, TQxFieldList* AFields)
        : fEvaluator(AEvaluator), fSaved(AEvaluator->fOwnsVariables ? AEvaluator->fVariables : nullptr) {
        // fOwnsVariables is not changed, so during the call it speaks of the saved list and not of
        // the bound one. SetVariables and Assign must not run on this evaluator until the binding
        // has ended, because they free the current list by that flag.
        fEvaluator->fVariables = AFields;
    }
    ~TBinding() { fEvaluator->fVariables = fSaved; }
    TBinding(const TBinding&) = delete;
    TBinding& operator=(const TBinding&) = delete;

private:
    TQxFieldListEvaluator* fEvaluator;
    TQxFieldList* fSaved;
};

// fObjects is the cache of linked objects, which the evaluator creates here and frees in its
// destructor. It outlives the single call, so linked objects are reused between evaluations.
TQxFieldListEvaluator::TQxFieldListEvaluator() : fObjects(new TQxSortedInterfaceList(dupError)) {
    RegisterVariableEvaluator(
        MakeIntf<IQxCalculateVariable, TQxFieldListCalculateVariable>(MakeIntf<IQxAdapter, TQxFieldListAdapter>(this)));
}

TQxFieldListEvaluator::~TQxFieldListEvaluator() {
    delete fObjects;
    fObjects = nullptr;
    // A borrowed list belongs to the caller and is left alone.
    if (fOwnsVariables) delete fVariables;
    fVariables = nullptr;
}

std::unique_ptr<TQREvaluator> TQxFieldListEvaluator::NewInstance() const {
    return std::make_unique<TQxFieldListEvaluator>();
}

// Frees the old list only if it was owned and does not touch fOwnsVariables. The flag must still
// describe the old list on entry, so whoever sets a new list has to update the flag afterwards, as
// Assign does.
void TQxFieldListEvaluator::SetVariables(TQxFieldList* Value) {
    // Setting the current list again must not free it.
    if (Value == fVariables) return;
    if (fOwnsVariables) delete fVariables;
    fVariables = Value;
}

// Copies the list in the way the source holds it: an owned list is duplicated, while a borrowed
// one is shared by pointer and must outlive both evaluators' use of it.
void TQxFieldListEvaluator::Assign(const TQREvaluator& ASource) {
    TQxQREvaluator::Assign(ASource);
    const auto* source = dynamic_cast<const TQxFieldListEvaluator*>(&ASource);
    if (!source) return;
    fLoadCaching = source->fLoadCaching;
    if (source->fOwnsVariables) {
        // The copy is held by a smart pointer until it is complete, so it is freed if copying an
        // item raises, and the current list is still in place then.
        auto copy = std::make_unique<TQxFieldList>();
        copy->Assign(source->fVariables);
        SetVariables(copy.release());
        fOwnsVariables = true;
    } else {
        SetVariables(source->fVariables);
        fOwnsVariables = false;
    }
    // The cached objects themselves are shared, not duplicated: a load done by one evaluator
    // changes what the other finds in its cache. The OID test in GetLinkedObject looks at the
    // object itself and so notices such a change.
    for (Integer i = 0; i < source->fObjects->GetCount(); ++i)
        fObjects->Add(source->fObjects->GetItem(i), source->fObjects->GetObject(i));
}

// Finds the object space through the name of the report channel. GetLinkedObject asks for it only
// when a class is not cached yet, so expressions on plain fields work without a channel, while
// links need one that has an object space.
IPtr<IQxObjectSpace> TQxFieldListEvaluator::GetObjectSpace() {
    IPtr<IQxReportChannel> channel = FindReportChannel(ReportChannel());
    QX_ASSERT(channel != nullptr);
    IPtr<IQxObjectSpace> space = ChannelObjectSpace(channel);
    QX_ASSERT(space != nullptr);
    return space;
}

// AFields is borrowed for this call and replaces the evaluator's own list completely; names are
// not looked up in both.
TQxEvalConditionResult TQxFieldListEvaluator::EvalCondition(TQxFieldList* AFields, const String& ACondition) {
    TBinding b(this, AFields);
    return TQREvaluator::EvalCondition(ACondition);
}

TQxEvalDisplayResult TQxFieldListEvaluator::EvalDisplay(TQxFieldList* AFields, const String& AExpression,
                                                        const String& AFloatMask) {
    TBinding b(this, AFields);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

// Turns DateAsString on for this call only. The provider sees the option through the adapter, and
// it is restored before the list is.
TQxEvalDisplayResult TQxFieldListEvaluator::EvalDisplayWithDateTimeOption(TQxFieldList* AFields,
                                                                          const String& AExpression,
                                                                          const String& AFloatMask) {
    TBinding b(this, AFields);
    TDateAsString d(this);
    return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}

// The remaining calls follow this pattern: bind the list, run the inherited evaluation for the
// wanted result type, and restore the list when b is destroyed. A null AFields leaves the provider
// without fields, so it resolves nothing.
TQREvResult TQxFieldListEvaluator::EvalFields(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return Eval(AExpr);
}

TQREvResult TQxFieldListEvaluator::EvalFieldsExcept(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return EvalExcept(AExpr);
}

String TQxFieldListEvaluator::EvalFieldsAsString(TQxFieldList* AFields, const String& AExpr, const String& AFloatMask) {
    TBinding b(this, AFields);
    return EvalAsString(AExpr, AFloatMask);
}

// The default is passed to the inherited call; a list bound for the call is released in the same
// way whether the value or the default comes back.
String TQxFieldListEvaluator::EvalFieldsAsStringDef(TQxFieldList* AFields, const String& AExpr, const String& ADefault,
                                                    const String& AFloatMask) {
    TBinding b(this, AFields);
    return EvalAsStringDef(AExpr, ADefault, AFloatMask);
}

Int64 TQxFieldListEvaluator::EvalFieldsAsInteger(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return EvalAsInteger(AExpr);
}

Extended TQxFieldListEvaluator::EvalFieldsAsFloat(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return EvalAsFloat(AExpr);
}

bool TQxFieldListEvaluator::EvalFieldsAsBoolean(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return EvalAsBoolean(AExpr);
}

TDateTime TQxFieldListEvaluator::EvalFieldsAsDateTime(TQxFieldList* AFields, const String& AExpr) {
    TBinding b(this, AFields);
    return EvalAsDateTime(AExpr);
}

Int64 TQxFieldListEvaluator::EvalFieldsAsIntegerDef(TQxFieldList* AFields, const String& AExpr, Int64 ADefault) {
    TBinding b(this, AFields);
    return EvalAsIntegerDef(AExpr, ADefault);
}

Extended TQxFieldListEvaluator::EvalFieldsAsFloatDef(TQxFieldList* AFields, const String& AExpr, Extended ADefault) {
    TBinding b(this, AFields);
    return EvalAsFloatDef(AExpr, ADefault);
}

bool TQxFieldListEvaluator::EvalFieldsAsBooleanDef(TQxFieldList* AFields, const String& AExpr, bool ADefault) {
    TBinding b(this, AFields);
    return EvalAsBooleanDef(AExpr, ADefault);
}

TDateTime TQxFieldListEvaluator::EvalFieldsAsDateTimeDef(TQxFieldList* AFields, const String& AExpr,
                                                         TDateTime ADefault) {
    TBinding b(this, AFields);
    return EvalAsDateTimeDef(AExpr, ADefault);
}

// Unlike the TryEvalObject calls, the TryEvalFields calls do not reset AResult and AError
// themselves; both are first written by the inherited call.
bool TQxFieldListEvaluator::TryEvalFieldsAsBoolean(TQxFieldList* AFields, const String& AExpr, bool& AResult,
                                                   String& AError) {
    TBinding b(this, AFields);
    return TryEvalAsBoolean(AExpr, AResult, AError);
}

bool TQxFieldListEvaluator::TryEvalFieldsAsInteger(TQxFieldList* AFields, const String& AExpr, Int64& AResult,
                                                   String& AError) {
    TBinding b(this, AFields);
    return TryEvalAsInteger(AExpr, AResult, AError);
}

bool TQxFieldListEvaluator::TryEvalFieldsAsFloat(TQxFieldList* AFields, const String& AExpr, Extended& AResult,
                                                 String& AError) {
    TBinding b(this, AFields);
    return TryEvalAsFloat(AExpr, AResult, AError);
}

bool TQxFieldListEvaluator::TryEvalFieldsAsDateTime(TQxFieldList* AFields, const String& AExpr, TDateTime& AResult,
                                                    String& AError) {
    TBinding b(this, AFields);
    return TryEvalAsDateTime(AExpr, AResult, AError);
}

// AFloatMask is passed through unchanged, as in EvalFieldsAsString; the binding plays no part in
// the formatting.
bool TQxFieldListEvaluator::TryEvalFieldsAsString(TQxFieldList* AFields, const String& AExpr, String& AResult,
                                                  String& AError, const String& AFloatMask) {
    TBinding b(this, AFields);
    return TryEvalAsString(AExpr, AResult, AError, AFloatMask);
}
