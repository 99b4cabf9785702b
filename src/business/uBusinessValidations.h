// Roll parameters of a business field: the named, typed parameters that a field's roll query uses, the codes
// of the fields the roll depends on, and whether the parameters filter the roll and relate it to the current
// object's changes. Grids and roll forms make the record, the business object fills it, the roll reads it.
#pragma once

#include <vector>

#include "persist/uDataTypes.h"
#include "platform/rtl/Generics.h"
#include "runtime/Core.Types.h"
#include "runtime/Rc.h"

class TQxParameter;
class TQxParameters;
class TQxBooleanParameter;
class IQxBusinessMoniker;
template <class T> class IQxHashSet;

enum TQxBOFieldRollParamKind : uint8_t { pkRelated, pkUnrelated, pkNonFilter };

// A value record of four shared members: a copy shares them with the record it was copied from (a flag set
// through one copy is seen through all); Clone makes a record that shares nothing.
struct TQxBOFieldRollParams {
    class TEC;
    using TParamsProc = Core::Types::TProcRef<TQxBOFieldRollParams&>;
    using TKindFunc = Core::Types::TFuncRef0<TQxBOFieldRollParamKind>;

    IPtr<IRc<TQxParameters>> InternalParams;
    IPtr<IQxHashSet<Integer>> InternalDependsOn;
    IPtr<IRc<TQxBooleanParameter>> RelatedFilter; // the parameters relate the roll to the object's changes
    IPtr<IRc<TQxBooleanParameter>> ExistFilter;   // the parameters filter the roll

    // The parameterless Create: an own empty list, no codes, both flags false.
    TQxBOFieldRollParams();
    static TQxBOFieldRollParams Create() { return TQxBOFieldRollParams(); }
    // An own copy of the source's list and codes, new flag holders with the source's values.
    static TQxBOFieldRollParams Create(const TQxBOFieldRollParams& ASource);
    TQxBOFieldRollParams Clone() const { return Create(*this); }

    // The list becomes the caller's: the record never frees it, so it must outlive the record's use.
    void SetForeignInternalParams(TQxParameters* AInternalParams);
    void SetRelatedFilter();
    void SetExistFilter();
    bool IsRelatedFilter() const;
    bool IsExistFilter() const;
    TQxParameters* Params() const;

    static IPtr<IEqualityComparer<TQxBOFieldRollParams>> EqualityComparer();

    // ---- a parameter with a kind: pkRelated sets both flags, pkUnrelated the exist flag, pkNonFilter none
    void Add(const String& AParamName, const String& AValue, TQxBOFieldRollParamKind AKind);
    void Add(const String& AParamName, const Char* AValue, TQxBOFieldRollParamKind AKind) {
        Add(AParamName, String(AValue), AKind);
    }
    void Add(const String& AParamName, Integer AValue, TQxBOFieldRollParamKind AKind, TQxDataType AParamType);
    // TDateTime is a double here, so the date-time forms carry their type in the name.
    void AddDateTime(const String& AParamName, TDateTime AValue, TQxBOFieldRollParamKind AKind);
    void Add(const String& AParamName, Double AValue, TQxBOFieldRollParamKind AKind);
    void Add(const String& AParamName, bool AValue, TQxBOFieldRollParamKind AKind, TQxDataType AParamType);
    void Add(const String& AParamName, TObject* AValue, TQxBOFieldRollParamKind AKind);
    void Add(const String& AParamName, const TGUID& AValue, TQxBOFieldRollParamKind AKind);
    // The parameter of that type and name (an existing one of the name is kept); its value is the caller's.
    TQxParameter* Add(TQxDataType ADataType, const String& AParamName, TQxBOFieldRollParamKind AKind);

    // ---- the codes are added to the dependencies, then the parameter with pkUnrelated
    void Add(const String& AParamName, const String& AValue, const std::vector<Integer>& ADependsOn);
    void Add(const String& AParamName, const Char* AValue, const std::vector<Integer>& ADependsOn) {
        Add(AParamName, String(AValue), ADependsOn);
    }
    void Add(const String& AParamName, bool AValue, const std::vector<Integer>& ADependsOn, TQxDataType AParamType);
    void Add(const String& AParamName, TObject* AValue, const std::vector<Integer>& ADependsOn);
    void AddDateTime(const String& AParamName, TDateTime AValue, const std::vector<Integer>& ADependsOn);
    void Add(const String& AParamName, Integer AValue, const std::vector<Integer>& ADependsOn);
    void Add(const String& AParamName, Double AValue, const std::vector<Integer>& ADependsOn);
    void Add(const String& AParamName, const TGUID& AValue, const std::vector<Integer>& ADependsOn);

    // ---- the kind from a moniker: pkRelated when its object is loaded and changed in one of AFields
    void Add(const String& AParamName, const String& AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
             const std::vector<Integer>& AFields);
    void Add(const String& AParamName, const String& AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
             const std::vector<String>& AFields);
    void Add(const String& AParamName, bool AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
             const std::vector<String>& AFields);
    void Add(const String& AParamName, Integer AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
             const std::vector<String>& AFields);
    void Add(const String& AParamName, TObject* AValue, const IPtr<IQxBusinessMoniker>& ADependOn,
             const std::vector<String>& AFields);

    // ---- a procedure that adds the parameters itself
    void Add(const TParamsProc& AParams, TQxBOFieldRollParamKind AKind);
    // The codes are added, no flag is set.
    void Add(const TParamsProc& AParams, const std::vector<Integer>& ADependsOn);
    void Add(const TParamsProc& AParams, const TKindFunc& AFuncKind);
    void Add(const TParamsProc& AParams, const IPtr<IQxBusinessMoniker>& ADependOn, const std::vector<String>& AFields);
    void Add(const TParamsProc& AParams, const IPtr<IQxBusinessMoniker>& ADependOn, const std::vector<Integer>& AFields);

    // pkRelated when the moniker refers to a loaded object that reports a change of one of the fields.
    static TQxBOFieldRollParamKind KindFromMoniker(const IPtr<IQxBusinessMoniker>& ADependOn,
                                                   const std::vector<String>& AFields);
    static TQxBOFieldRollParamKind KindFromMoniker(const IPtr<IQxBusinessMoniker>& ADependOn,
                                                   const std::vector<Integer>& AFields);

private:
    struct TNoInit {};
    explicit TQxBOFieldRollParams(TNoInit) {}
    TQxParameter* Param(TQxDataType ADataType, const String& AParamName, TQxBOFieldRollParamKind AKind);
    void AddDependencies(const std::vector<Integer>& ADependsOn);
    void SetFlags(TQxBOFieldRollParamKind AKind);
};

// Equal records have the same parameters, the same dependency codes and the same two flag holders (copies of
// one record are equal, a clone is not).
class TQxBOFieldRollParams::TEC : public TInterfacedObject, public IEqualityComparer<TQxBOFieldRollParams> {
    QX_CLASS(TEC, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEqualityComparer<TQxBOFieldRollParams>)
public:
    bool Equals(const TQxBOFieldRollParams& Left, const TQxBOFieldRollParams& Right) override;
    Integer GetHashCode(const TQxBOFieldRollParams& Value) override;
};

class QxBOFieldRollParams {
public:
    QxBOFieldRollParams() = delete;
    static TQxBOFieldRollParams New() { return TQxBOFieldRollParams::Create(); }
    // The record works on the caller's list and never frees it.
    static TQxBOFieldRollParams New(TQxParameters* AInternalParams);
};
