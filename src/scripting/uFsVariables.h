// The symbols of the script interpreter: the owning item list, the base symbol, variables, parameters and
// script procedures. Values travel as Variants; an object travels as its handle (TObject::QxHandle) or as an
// ARC variant, never as an address.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Generics.h"
#include "platform/rtl/MethodFunctions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "scripting/uScriptingAttributes.h"

class TfsScript;

// A downcast through the class records: dynamic_cast compares type names, which costs too much on the
// interpreter's hot path. Nil for nil or an object of another class.
template <class T> T* fsAs(TObject* AObject) {
    return AObject && AObject->Is<T>() ? static_cast<T*>(AObject) : nullptr;
}

enum TfsVarType : uint8_t {
    fvtInt,
    fvtBool,
    fvtFloat,
    fvtChar,
    fvtString,
    fvtClass,
    fvtArray,
    fvtVariant,
    fvtEnum,
    fvtConstructor,
    fvtInt64,
    fvtUnknown
};

struct TfsTypeRec {
    TfsVarType Typ = fvtInt;
    String TypeName;
};

// (VarName, VarTyp, OldValue): the variable's value
using TfsGetVariableValueEvent = TMethodFunction<Variant, const String&, TfsVarType, const Variant&>;

// Owns its items: Clear and the destructor free them. It refuses an item that is the list itself or holds it.
class TfsItemList : public TObject, public TQxObjectHolder {
    QX_CLASS(TfsItemList, TObject)
public:
    TfsItemList() = default;
    ~TfsItemList() override;
    TfsItemList(const TfsItemList&) = delete;
    TfsItemList& operator=(const TfsItemList&) = delete;

    virtual void Clear();
    virtual String CallstackText(const String& ASourcePos);
    virtual void Add(TObject* Item);
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;
    // Takes the item out without freeing it.
    void Remove(TObject* Item);
    TObject* RawItem(Integer Index) const {
        if (static_cast<size_t>(Index) >= FItems.size()) RaiseIndexError(Index);
        return FItems[static_cast<size_t>(Index)];
    }

protected:
    [[noreturn]] static void RaiseIndexError(Integer Index);
    std::vector<TObject*> FItems;
};

class TfsParamItem;

// The base of every named thing of a script; its items are its parameters in declaration order.
class TfsCustomVariable : public TfsItemList {
    QX_CLASS(TfsCustomVariable, TfsItemList)
public:
    TfsCustomVariable(const String& AName, TfsVarType ATyp, const String& ATypeName);
    ~TfsCustomVariable() override;

    virtual Variant GetValuePointer();
    virtual void SetValue(const Variant& Value);
    virtual Variant GetValue();
    virtual void ClearARCVariables(const String& ASourcePos);

    Variant Value() { return GetValue(); }
    Variant ValuePointer() { return GetValuePointer(); }
    // The stored value itself, bypassing typed writes and hooks.
    Variant* PValue() { return &FValue; }

    TfsParamItem* GetParam(Integer Index) const;
    TfsParamItem* Params(Integer Index) const { return GetParam(Index); }
    String GetAliasName(TfsScript* AScript) const;
    // GetAliasName for AValue as the symbol's value: an expression's value is the one already computed.
    String GetAliasNameOf(const Variant& AValue, TfsScript* AScript) const;
    String GetFullTypeName() const;
    Integer GetNumberOfRequiredParams() const;
    TScriptingAttribute* GetAttribute(Integer AIndex) const;
    Integer AttributeCount() const { return fAttributeList.Count(); }
    // The list takes the attributes over.
    void AddAttributes(const TScriptingAttributes& AAttributes);

    const String& Name() const { return FName; }
    TfsVarType Typ() const { return FTyp; }
    void SetTyp(TfsVarType Value) { FTyp = Value; }
    const String& TypeName() const { return FTypeName; }
    void SetTypeName(const String& Value) { FTypeName = Value; }
    const String& UppercaseName() const { return FUppercaseName; }
    bool IsReadOnly() const { return FIsReadOnly; }
    void SetIsReadOnly(bool Value) { FIsReadOnly = Value; }
    bool IsMacro() const { return FIsMacro; }
    void SetIsMacro(bool Value) { FIsMacro = Value; }
    bool NeedResult() const { return FNeedResult; }
    void SetNeedResult(bool Value) { FNeedResult = Value; }
    TfsCustomVariable* RefItem() const { return FRefItem; }
    void SetRefItem(TfsCustomVariable* Value) { FRefItem = Value; }
    const String& SourcePos() const { return FSourcePos; }
    void SetSourcePos(const String& Value) { FSourcePos = Value; }
    const String& SourceUnit() const { return FSourceUnit; }
    void SetSourceUnit(const String& Value) { FSourceUnit = Value; }
    TObject* AddedBy() const { return FAddedBy; }
    void SetAddedBy(TObject* Value) { FAddedBy = Value; }
    const Variant& InitValue() const { return fInitValue; }
    void SetInitValue(const Variant& Value) { fInitValue = Value; }
    const TfsGetVariableValueEvent& OnGetVarValue() const { return FOnGetVarValue; }
    void SetOnGetVarValue(TfsGetVariableValueEvent Value) { FOnGetVarValue = std::move(Value); }
    const String& Description() const { return fDescription; }
    void SetDescription(const String& Value) { fDescription = Value; }

protected:
    TObject* FAddedBy = nullptr;
    bool FIsMacro = false;
    bool FIsReadOnly = false;
    String FName;
    bool FNeedResult = true;
    TfsCustomVariable* FRefItem = nullptr;
    String FSourcePos;
    String FSourceUnit;
    TfsVarType FTyp;
    String FTypeName;
    String FUppercaseName;
    Variant FValue;
    Variant fInitValue;
    TfsGetVariableValueEvent FOnGetVarValue;
    String fDescription;
    TScriptingAttributeList fAttributeList;
};

// A declared variable or constant: typed writes and the host's read hook.
class TfsVariable : public TfsCustomVariable {
    QX_CLASS(TfsVariable, TfsCustomVariable)
public:
    using TfsCustomVariable::TfsCustomVariable;
    void SetValue(const Variant& Value) override;
    Variant GetValue() override;
};

// A string variant of any of the three string codes.
bool fsIsStringVariant(const Variant& V);

// A piece that "s := s + a + b" appends: its expression, and whether its operator is the string
// concatenation (else the plus of the variant operations).
struct TfsAppendPart {
    TfsCustomVariable* Value;
    bool StrCat;
};

// Keeps its value as a native string.
class TfsStringVariable : public TfsVariable {
    QX_CLASS(TfsStringVariable, TfsVariable)
public:
    using TfsVariable::TfsVariable;
    Variant GetValuePointer() override;
    void SetValue(const Variant& Value) override;
    Variant GetValue() override;
    String& Str();
    // "s := s + a + b" without copying s: the pieces are computed in order while s reads as it did before
    // (a piece that writes s is overruled by the assignment, as it would be), and string pieces are
    // appended in place; from a piece that is no string on, the variant operations go on. AReadAfter:
    // the value appended to is the one s has after the pieces were computed ("s := s + x" computes x first).
    void Append(const std::vector<TfsAppendPart>& AParts, bool AReadAfter);

private:
    String FStr;
    // While pieces are computed: the buffer whose first FBorrowedLength characters are the value.
    String* FBorrowed = nullptr;
    size_t FBorrowedLength = 0;
};

class TfsParamItem : public TfsCustomVariable {
    QX_CLASS(TfsParamItem, TfsCustomVariable)
public:
    TfsParamItem(const String& AName, TfsVarType ATyp, const String& ATypeName, bool AIsOptional,
                 bool AIsVarParam);
    const Variant& DefValue() const { return FDefValue; }
    void SetDefValue(const Variant& Value) { FDefValue = Value; }
    bool IsOptional() const { return FIsOptional; }
    bool IsVarParam() const { return FIsVarParam; }
    // SetValue that takes AValue over instead of copying it (a string or an object's count stays as it is).
    void TakeValue(Variant& AValue) {
        if (&ClassInfo() != &StaticClassInfo()) SetValue(AValue);
        else if (!FIsReadOnly) FValue = std::move(AValue);
    }
    // The value GetValue answers, without a copy.
    const Variant& ValueRef() {
        if (&ClassInfo() == &StaticClassInfo()) return FValue;
        fValueCopy = GetValue();
        return fValueCopy;
    }

private:
    Variant FDefValue;
    Variant fValueCopy; // what ValueRef answers for a class that reads its value otherwise
    bool FIsOptional;
    bool FIsVarParam;
};

// A script procedure or function: runs the body of its own local script.
class TfsProcVariable : public TfsCustomVariable {
    QX_CLASS(TfsProcVariable, TfsCustomVariable)
public:
    TfsProcVariable(const String& AName, TfsVarType ATyp, const String& ATypeName, TfsScript* AParent,
                    bool AIsFunc = true);
    ~TfsProcVariable() override;

    Variant GetValuePointer() override;
    Variant GetValue() override;
    void ClearARCVariables(const String& ASourcePos) override;
    String CallstackText(const String& ASourcePos) override;

    bool Executing() const { return FExecuting; }
    bool IsFunc() const { return FIsFunc; }
    TfsScript* Prog() const { return FProgram; }
    void Add(TObject* Item) override;
    // Whether a parameter is a var parameter (decided once the parameters are added).
    bool HasVarParams();

private:
    void ResetResult();
    bool FExecuting = false;
    int8_t FHasVarParams = -1;
    // The value a fresh activation's Result starts with, made once by the Result's own typed write.
    bool FResultStartKnown = false;
    TfsVarType FResultStartTyp = fvtUnknown;
    Variant FResultStart;
    bool FIsFunc;
    TfsScript* FProgram;
};

TVarType VarARCType();
// VarARCType's answer, kept by the ARC variants' start and end: read inline on every test of a value.
extern TVarType gFsARCVarType;
// Whether V is an ARC variant (a script-owned object); the custom code is asked only of a custom value.
inline bool VarIsARC(const Variant& V) {
    const TVarType t = V.VType();
    if (t < CFirstUserType || t > varTypeMask) return false;
    const TVarType arc = gFsARCVarType;
    return arc != 0 && t == arc;
}
