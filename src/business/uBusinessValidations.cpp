/*
 * Gathers named parameters together with what they depend on: a set of field codes and two flags
 * raised according to a kind. The typed Add forms come down to Param, which gets the parameter
 * from the list and raises the flags; the other forms first work out a kind, record codes or run a
 * procedure that adds more. The list, the set and the flags sit behind shared holders, so copies
 * of a record see each other's additions, while Create from a source makes an independent one. The
 * comparer tells whether two records count as equal.
 */
#include "business/uBusinessValidations.h"

#include <algorithm>

#include "business/iBusinessObjects.h"
#include "persist/uParams.h"
#include "persist/uParamsScalar.h"
#include "platform/rtl/Hash.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// The flag lives in a holder instead of a plain bool, so that raising it in one copy of a record
// shows in the others. Each call makes a new holder, which also matters to the comparer.
IPtr<IRc<TQxBooleanParameter>> NewFlag(bool AValue) {
    auto* flag = new TQxBooleanParameter();
    flag->SetAsBoolean(AValue);
    return TRc<TQxBooleanParameter>::New(flag);
}

// Gives pkRelated only for a bound, non-null moniker whose object reports a change in the given
// fields; a missing moniker or object means pkUnrelated. The object is asked for only after the
// null and binding tests. A template, so that field names and field codes share one rule.
template <class TFields>
TQxBOFieldRollParamKind MonikerKind(const IPtr<IQxBusinessMoniker>& ADependOn, const TFields& AFields) {
    if (!ADependOn || ADependOn->GetIsNull() || !ADependOn->GetBinded()) return pkUnrelated;
    const IPtr<IQxBusinessObject> object = ADependOn->GetBusinessObject();
    return object && object->IsFieldChange(AFields) ? pkRelated : pkUnrelated;
}

} // namespace

TQxBOFieldRollParams::TQxBOFieldRollParams()
    : InternalParams(TRc<TQxParameters>::New(new TQxParameters())),
      InternalDependsOn(CFxHashSetFactory<Integer>::New()),
      RelatedFilter(NewFlag(false)),
      ExistFilter(NewFlag(false)) {}

TQxBOFieldRollParams TQxBOFieldRollParams::Create(const TQxBOFieldRollParams& ASource) {
    // Starts without holders, as all four are replaced below.
    TQxBOFieldRollParams result{TNoInit{}};
    result.InternalParams = TRc<TQxParameters>::New(ASource.Params()->Clone());
    result.InternalDependsOn = CFxHashSetFactory<Integer>::New();
    ASource.InternalDependsOn->Each([&](const Integer& ACode) { result.InternalDependsOn->Add(ACode); });
    // New holders carry over the values only, so raising a flag in the copy leaves the source
    // alone. It also makes the copy unequal to its source for the comparer.
    result.RelatedFilter = NewFlag(ASource.IsRelatedFilter());
    result.ExistFilter = NewFlag(ASource.IsExistFilter());
    return result;
}

void TQxBOFieldRollParams::SetForeignInternalParams(TQxParameters* AInternalParams) {
    QX_ASSERT(AInternalParams != nullptr);
    // The empty deleter leaves ownership with the caller: the list must outlive this record and
    // its copies. Parameters added before this call stay in the previous list.
    InternalParams = TRc<TQxParameters>::New(AInternalParams, [](TQxParameters*) {});
}

// The flags only go up; no method here lowers them again, so one related parameter marks the whole
// record.
void TQxBOFieldRollParams::SetRelatedFilter() { RelatedFilter->Get()->SetAsBoolean(true); }
void TQxBOFieldRollParams::SetExistFilter() { ExistFilter->Get()->SetAsBoolean(true); }
bool TQxBOFieldRollParams::IsRelatedFilter() const { return RelatedFilter->Get()->AsBoolean(); }
bool TQxBOFieldRollParams::IsExistFilter() const { return ExistFilter->Get()->AsBoolean(); }
TQxParameters* TQxBOFieldRollParams::Params() const { return InternalParams->Get(); }

IPtr<IEqualityComparer<TQxBOFieldRollParams>> TQxBOFieldRollParams::EqualityComparer() {
    return MakeIntf<IEqualityComparer<TQxBOFieldRollParams>, TEC>();
}

// pkRelated raises both flags, pkUnrelated only the exist flag, and any other kind neither.
void TQxBOFieldRollParams::SetFlags(TQxBOFieldRollParamKind AKind) {
    if (AKind == pkRelated) SetRelatedFilter();
    if (AKind == pkRelated || AKind == pkUnrelated) SetExistFilter();
}

TQxParameter* TQxBOFieldRollParams::Param(TQxDataType ADataType, const String& AParamName,
                                          TQxBOFieldRollParamKind AKind) {
    // The parameter first: a type the list refuses leaves the flags as they were.
    TQxParameter* param = Params()->GetOrCreateParam(ADataType, AParamName);
    SetFlags(AKind);
    return param;
}

void TQxBOFieldRollParams::AddDependencies(const std::vector<Integer>& ADependsOn) {
    // The codes form a set, so adding 5, 5 and 7 leaves two entries.
    for (Integer code : ADependsOn) InternalDependsOn->Add(code);
}

// ---- with a kind

void TQxBOFieldRollParams::Add(const String& AParamName, const String& AValue, TQxBOFieldRollParamKind AKind) {
    Param(dtString, AParamName, AKind)->SetAsString(AValue);
}

void TQxBOFieldRollParams::Add(const String& AParamName, Integer AValue, TQxBOFieldRollParamKind AKind,
                               TQxDataType AParamType) {
    // The parameter's type comes from the caller and may differ from the value's own; the integer
    // setter is used either way.
    Param(AParamType, AParamName, AKind)->SetAsInteger(AValue);
}

void TQxBOFieldRollParams::AddDateTime(const String& AParamName, TDateTime AValue, TQxBOFieldRollParamKind AKind) {
    Param(dtDateTime, AParamName, AKind)->SetAsDateTime(AValue);
}

void TQxBOFieldRollParams::Add(const String& AParamName, Double AValue, TQxBOFieldRollParamKind AKind) {
    Param(dtFloat, AParamName, AKind)->SetAsFloat(AValue);
}

void TQxBOFieldRollParams::Add(const String& AParamName, bool AValue, TQxBOFieldRollParamKind AKind,
                               TQxDataType AParamType) {
    Param(AParamType, AParamName, AKind)->SetAsBoolean(AValue);
}

void TQxBOFieldRollParams::Add(const String& AParamName, TObject* AValue, TQxBOFieldRollParamKind AKind) {
    Param(dtObject, AParamName, AKind)->SetAsObject(AValue);
}

void TQxBOFieldRollParams::Add(const String& AParamName, const TGUID& AValue, TQxBOFieldRollParamKind AKind) {
    Param(dtGuid, AParamName, AKind)->SetAsGuid(AValue);
}

TQxParameter* TQxBOFieldRollParams::Add(TQxDataType ADataType, const String& AParamName,
                                        TQxBOFieldRollParamKind AKind) {
    // Sets no value; the returned parameter is for the caller to fill.
    return Param(ADataType, AParamName, AKind);
}

// ---- with dependencies

void TQxBOFieldRollParams::Add(const String& AParamName, const String& AValue, const std::vector<Integer>& ADependsOn) {
    // The codes carry the dependency here, so the parameter itself goes in as pkUnrelated: the
    // exist flag is raised, the related flag is not touched.
    AddDependencies(ADependsOn);
    Add(AParamName, AValue, pkUnrelated);
}

void TQxBOFieldRollParams::Add(const String& AParamName, bool AValue, const std::vector<Integer>& ADependsOn,
                               TQxDataType AParamType) {
    // The caller's type may be refused: the codes count only with the parameter made.
    Add(AParamName, AValue, pkUnrelated, AParamType);
    AddDependencies(ADependsOn);
}

void TQxBOFieldRollParams::Add(const String& AParamName, TObject* AValue, const std::vector<Integer>& ADependsOn) {
    AddDependencies(ADependsOn);
    Add(AParamName, AValue, pkUnrelated);
}

void TQxBOFieldRollParams::AddDateTime(const String& AParamName, TDateTime AValue,
                                       const std::vector<Integer>& ADependsOn) {
    AddDependencies(ADependsOn);
    AddDateTime(AParamName, AValue, pkUnrelated);
}

void TQxBOFieldRollParams::Add(const String& AParamName, Integer AValue, const std::vector<Integer>& ADependsOn) {
    AddDependencies(ADependsOn);
    Add(AParamName, AValue, pkUnrelated, dtInteger);
}

void TQxBOFieldRollParams::Add(const String& AParamName, Double AValue, const std::vector<Integer>& ADependsOn) {
    AddDependencies(ADependsOn);
    Add(AParamName, AValue, pkUnrelated);
}

void TQxBOFieldRollParams::Add(const String& AParamName, const TGUID& AValue, const std::vector<Integer>& ADependsOn) {
    AddDependencies(ADependsOn);
    Add(AParamName, AValue, pkUnrelated);
}

// ---- kind from a moniker

TQxBOFieldRollParamKind TQxBOFieldRollParams::KindFromMoniker(const IPtr<IQxBusinessMoniker>& ADependOn,
                                                              const std::vector<String>& AFields) {
    // Public access to the same decision the moniker forms of Add use.
    return MonikerKind(ADependOn, AFields);
}

TQxBOFieldRollParamKind TQxBOFieldRollParams::KindFromMoniker(const IPtr<IQxBusinessMoniker>& ADependOn,
                                                              const std::vector<Integer>& AFields) {
    return MonikerKind(ADependOn, AFields);
}

void TQxBOFieldRollParams::Add(const String& AParamName, const String& AValue,
                               const IPtr<IQxBusinessMoniker>& ADependOn, const std::vector<Integer>& AFields) {
    // The kind is settled at the moment of the call; a later change in the moniker's object does
    // not alter the flags.
    Add(AParamName, AValue, KindFromMoniker(ADependOn, AFields));
}

void TQxBOFieldRollParams::Add(const String& AParamName, const String& AValue,
                               const IPtr<IQxBusinessMoniker>& ADependOn, const std::vector<String>& AFields) {
    Add(AParamName, AValue, KindFromMoniker(ADependOn, AFields));
}

void TQxBOFieldRollParams::Add(const String& AParamName, bool AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) {
    Add(AParamName, AValue, KindFromMoniker(ADependOn, AFields), dtBoolean);
}

void TQxBOFieldRollParams::Add(const String& AParamName, Integer AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) {
    Add(AParamName, AValue, KindFromMoniker(ADependOn, AFields), dtInteger);
}

void TQxBOFieldRollParams::Add(const String& AParamName, TObject* AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) {
    Add(AParamName, AValue, KindFromMoniker(ADependOn, AFields));
}

// ---- procedures

void TQxBOFieldRollParams::Add(const TParamsProc& AParams, TQxBOFieldRollParamKind AKind) {
    // The flags are raised even if the procedure adds nothing. The procedure works on this same
    // record and its own calls can raise more: pkUnrelated here with a pkRelated parameter inside
    // ends with both flags up.
    SetFlags(AKind);
    AParams(*this);
}

void TQxBOFieldRollParams::Add(const TParamsProc& AParams, const std::vector<Integer>& ADependsOn) {
    // The codes count for the record as a whole, not for single parameters the procedure adds.
    AddDependencies(ADependsOn);
    AParams(*this);
}

// The kind function runs first, as an argument, so it decides before the procedure has added
// anything.
void TQxBOFieldRollParams::Add(const TParamsProc& AParams, const TKindFunc& AFuncKind) { Add(AParams, AFuncKind()); }

void TQxBOFieldRollParams::Add(const TParamsProc& AParams, const IPtr<IQxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) {
    Add(AParams, KindFromMoniker(ADependOn, AFields));
}

void TQxBOFieldRollParams::Add(const TParamsProc& AParams, const IPtr<IQxBusinessMoniker>& ADependOn,
                               const std::vector<Integer>& AFields) {
    Add(AParams, KindFromMoniker(ADependOn, AFields));
}

// ---- comparer

bool TQxBOFieldRollParams::TEC::Equals(const TQxBOFieldRollParams& Left, const TQxBOFieldRollParams& Right) {
    // With equal counts, testing one direction is enough: {1, 2} and {2, 3} both have two codes,
    // but 1 is missing on the right. Each runs through the whole set; once a code is missing, the
    // remaining lookups are skipped.
    if (!Left.Params()->IsSame(Right.Params(), ckBasic)) return false;
    if (Left.InternalDependsOn->GetCount() != Right.InternalDependsOn->GetCount()) return false;
    bool same = true;
    Left.InternalDependsOn->Each([&](const Integer& ACode) { same = same && Right.InternalDependsOn->Contains(ACode); });
    // The flags are compared by holder, not by value: two records built separately are unequal
    // even when their parameters, codes and flag values agree.
    return same && Left.RelatedFilter.get() == Right.RelatedFilter.get() &&
           Left.ExistFilter.get() == Right.ExistFilter.get();
}

Integer TQxBOFieldRollParams::TEC::GetHashCode(const TQxBOFieldRollParams& Value) {
    THashBobJenkins hash;
    Value.Params()->UpdateHash(hash);
    std::vector<Integer> codes = Value.InternalDependsOn->ToArray();
    // The set promises no order, so the codes are sorted first; otherwise equal records could hash
    // differently.
    std::sort(codes.begin(), codes.end());
    for (Integer code : codes) hash.Update(&code, sizeof(code));
    // one byte of each holder's reference: equal records share their holders
    for (const void* holder : {static_cast<const void*>(Value.RelatedFilter.get()),
                               static_cast<const void*>(Value.ExistFilter.get())}) {
        // Taken from an address, so the hash holds only within the running process and must not be
        // stored.
        const auto low = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(holder));
        hash.Update(&low, 1);
    }
    return hash.HashAsInteger();
}

// The record's own fresh list is replaced at once, so later Add calls write straight into the
// caller's list, which the caller still owns and must keep alive.
TQxBOFieldRollParams QxBOFieldRollParams::New(TQxParameters* AInternalParams) {
    TQxBOFieldRollParams result = TQxBOFieldRollParams::Create();
    result.SetForeignInternalParams(AInternalParams);
    return result;
}
