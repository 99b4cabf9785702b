// Member helpers of script classes: the symbols through which a script reads and writes host properties,
// calls host methods, reaches owned components and array elements. The designator hands a helper the object
// (ParentValue: the object's handle or an ARC variant) and the running script before each call.
#pragma once

#include <functional>

#include "scripting/uFsEvents.h"
#include "scripting/uFsVariables.h"

class TComponent;
class TfsPropertyHelper;
class TfsMethodHelper;

// The object a script value names: nil for Null or empty (when ANullIsNil) and for 0, the instance of an ARC
// variant (a released one raises its invalid-use error), else the live object of a handle; a number that
// names no live object raises EInvalidPointer.
TObject* fsObjectOfValue(const Variant& V, bool ANullIsNil = true);

class TfsCustomHelper : public TfsCustomVariable {
    QX_CLASS(TfsCustomHelper, TfsCustomVariable)
public:
    using TfsCustomVariable::TfsCustomVariable;
    ~TfsCustomHelper() override;
    String CallstackText(const String& ASourcePos) override;
    // The call-stack text of a call of this member on AParent (nil: the member's type name).
    String CallstackTextOf(TfsCustomVariable* AParent, const String& ASourcePos) const;

    TfsCustomVariable* ParentRef() const { return FParentRef; }
    void SetParentRef(TfsCustomVariable* Value) { FParentRef = Value; }
    const Variant& ParentValue() const { return FParentValue; }
    void SetParentValue(const Variant& Value) {
        ForgetLentParent();
        FParentValue = Value;
    }
    void TakeParentValue(Variant& Value) {
        ForgetLentParent();
        FParentValue = std::move(Value);
    }
    // The object of a variable, without its count raised: the variable keeps it for the call, as no script
    // code runs meanwhile (script code that starts makes the helper count it, see TfsLentParent).
    void LendParentValue(const TVarData& ABits) {
        // inline: every host member called on a variable's object passes here; a value of its own goes first
        if (!FParentLent && !Variant::IsPlainCode(FParentValue.VType())) FParentValue = Variant();
        FParentValue.Data() = ABits;
        FParentLent = true;
    }
    // Counts a lent object as the helper's own.
    void KeepParentValue();
    // Forgets a lent object: it was never counted, so nothing is released.
    void DropLentParent() { ForgetLentParent(); }
    bool ParentLent() const { return FParentLent; }
    // The object value for the clean-up after a call; a lent value is forgotten first.
    Variant& OwnParentValue() {
        ForgetLentParent();
        return FParentValue;
    }
    TfsScript* Prog() const { return FProgram; }
    void SetProg(TfsScript* Value) { FProgram = Value; }

protected:
    // The object of the call: nil for Null (when ANullIsNil), else the live object the value names.
    // An ARC variant of a released object raises its invalid-use error; a number that names no live
    // object raises EInvalidPointer.
    TObject* InstanceOf(bool ANullIsNil) const;

    TfsCustomVariable* FParentRef = nullptr;
    Variant FParentValue;
    TfsScript* FProgram = nullptr;

private:
    // a lent value is dropped without its release: it was never counted
    void ForgetLentParent() {
        if (!FParentLent) return;
        FParentValue.Data() = TVarData{};
        FParentLent = false;
    }
    bool FParentLent = false;
};

// The object of "v.Member(...)" read from the variable v without its count raised, from before the member's
// arguments until the member's call ends. Any script code that starts on this thread meanwhile (a script
// function in an argument, a script event the host raises) could assign v and free the object: KeepAll,
// called where script code starts, counts every lent object first, so it lives until the call ends.
class TfsLentParent {
public:
    // inline, as HandTo: one pair of them per host call on a variable's object
    explicit TfsLentParent(const Variant& ASource) : fBits(ASource.Data()), fPrev(fTop) { fTop = this; }
    [[gnu::always_inline]] ~TfsLentParent() {
        // the helper is cleaned by the call itself; one still holding the lent value forgets it here
        if (fHelper && fHelper->ParentLent()) {
            Variant none;
            fHelper->TakeParentValue(none);
        }
        fTop = fPrev;
    }
    TfsLentParent(const TfsLentParent&) = delete;
    TfsLentParent& operator=(const TfsLentParent&) = delete;
    // Gives the object to the member (lent, or counted when it had to be kept).
    void HandTo(TfsCustomHelper* AHelper, TfsCustomVariable* ARef, TfsScript* AProgram) {
        AHelper->SetParentRef(ARef);
        if (fKept) {
            AHelper->TakeParentValue(fOwned);
        } else {
            AHelper->LendParentValue(fBits);
            fHelper = AHelper;
        }
        AHelper->SetProg(AProgram);
    }
    // checked inline: every call of a script function passes here
    static void KeepAll() {
        if (fTop) KeepEach();
    }

private:
    static void KeepEach();
    void Keep();
    static constinit thread_local TfsLentParent* fTop;
    TVarData fBits;
    Variant fOwned;
    bool fKept = false;
    TfsCustomHelper* fHelper = nullptr;
    TfsLentParent* fPrev;
};

using TfsGetValueEvent = std::function<Variant(TObject* Instance, TClass ClassType, const String& PropName)>;
using TfsSetValueEvent =
    std::function<void(TObject* Instance, TClass ClassType, const String& PropName, const Variant& Value)>;
using TfsGetValueNewEvent = std::function<Variant(TObject* Instance, TClass ClassType, const String& PropName,
                                                  TfsPropertyHelper* Caler)>;
using TfsSetValueNewEvent = std::function<void(TObject* Instance, TClass ClassType, const String& PropName,
                                               const Variant& Value, TfsPropertyHelper* Caller)>;
using TfsCallMethodEvent =
    std::function<Variant(TObject* Instance, TClass ClassType, const String& MethodName, Variant& Params)>;
using TfsCallMethodNewEvent = std::function<Variant(TObject* Instance, TClass ClassType, const String& MethodName,
                                                    TfsMethodHelper* Caller)>;

class TfsPropertyHelper : public TfsCustomHelper {
    QX_CLASS(TfsPropertyHelper, TfsCustomHelper)
public:
    TfsPropertyHelper(const String& AName, TfsVarType ATyp, const String& ATypeName, TfsScript* AProgram);
    ~TfsPropertyHelper() override;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;

    TClass ClassRef() const { return FClassRef; }
    void SetClassRef(TClass Value) { FClassRef = Value; }
    TfsGetValueEvent OnGetValue;
    TfsSetValueEvent OnSetValue;
    TfsGetValueNewEvent OnGetValueNew;
    TfsSetValueNewEvent OnSetValueNew;

private:
    TClass FClassRef = nullptr;
};

class TfsMethodHelper : public TfsCustomHelper {
    QX_CLASS(TfsMethodHelper, TfsCustomHelper)
public:
    // Builds the helper from a declaration such as "function Add(A, B: Integer; var C: String = 'x'): Integer".
    // Raises EConvertError for a declaration that cannot be read.
    TfsMethodHelper(const String& Syntax, TfsScript* Script);
    ~TfsMethodHelper() override;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;
    void ClearARCVariables(const String& ASourcePos) override;

    // The call with ACount arguments taken over from AArgs into the handler's array instead of going
    // through the parameters (GetValue's steps otherwise): for an OnCall handler, parameters that are
    // plain, none a var parameter, and arguments that release nothing. False, having done nothing, when
    // the method does not allow it.
    bool CallWithArguments(Variant* AArgs, Integer ACount, Variant& AResult);
    Variant GetVParam(Integer Index);
    void SetVParam(Integer Index, const Variant& Value);

    const String& Category() const { return FCategory; }
    void SetCategory(const String& Value) { FCategory = Value; }
    TClass ClassRef() const { return FClassRef; }
    void SetClassRef(TClass Value) { FClassRef = Value; }
    bool IndexMethod() const { return FIndexMethod; }
    void SetIndexMethod(bool Value) {
        FIndexMethod = Value;
        FCallName = Value ? FUppercaseName + u".GET" : FUppercaseName;
    }
    const String& Syntax() const { return FSyntax; }
    const Variant& VarArray() const { return FVarArray; }
    TfsCallMethodEvent OnCall;
    TfsCallMethodNewEvent OnCallNew;

    // A call of a handler is under way (the method is being called again from inside it).
    bool CallRunning() const { return fCallsRunning > 0; }

private:
    TObject* CallInstance(bool ANullIsNil) const;
    // The elements of FVarArray while it is the array of ACount arguments it was made as; nil otherwise.
    Variant* ArgumentSlots(Integer ACount);

    String FCategory;
    TClass FClassRef = nullptr;
    bool FIndexMethod = false;
    String FCallName; // the name the host's handler is given, made once
    Variant FSetValue;
    String FSyntax;
    Variant FVarArray;
    // calls of a handler under way: one called again from its handler gets its own array, and the designator
    // gives the running call its parameters back afterwards
    Integer fCallsRunning = 0;
};

// A component owned by a registered component, reached by its name.
class TfsComponentHelper : public TfsCustomHelper {
    QX_CLASS(TfsComponentHelper, TfsCustomHelper)
public:
    explicit TfsComponentHelper(TComponent* Component);
    Variant GetValue() override;
    TComponent* Component() const;

private:
    Int64 FComponent; // the component's handle: a freed component reads as nil
};

// An element of the array that its parent item holds; the index parameters select it.
class TfsArrayHelper : public TfsCustomHelper {
    QX_CLASS(TfsArrayHelper, TfsCustomHelper)
public:
    // DimCount -1: one required and two optional indices.
    TfsArrayHelper(const String& AName, Integer DimCount, TfsVarType Typ, const String& TypeName);
    // An index outside the array raises EVariantRangeCheckError.
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;

private:
    Variant ReadElement();
    void WriteElement(const Variant& Value);
};

// An event property of a class: scripts assign their procedures to an object's event.
class TfsEventHelper : public TfsCustomHelper {
    QX_CLASS(TfsEventHelper, TfsCustomHelper)
public:
    TfsEventHelper(const String& Name, const String& AOriginalName, TfsEventClass AEvent);
    ~TfsEventHelper() override;
    // Always the empty text.
    Variant GetValue() override;
    // The name of a procedure of the running script installs it, "0" removes this script's handler.
    void SetValue(const Variant& Value) override;

    TQxFsObserver* GetObserver(TObject* Instance, const Variant& AInstanceValue);
    void DropEventsForInstance(const TObject* AInstance);
    bool ExistObserver() const { return !FObservers.empty(); }
    bool ExistObserverForInstance(const TObject* Instance) const;
    void ChangeObServerInstance(const TObject* AOldInstance, const TObject* ANewInstance);
    void ClearAllCustomEvents();
    // An observer whose object is gone; freed at the next observer lookup.
    void ScheduleDelete(TQxFsObserver* AObserver);

    TfsEventClass Event() const { return FEvent; }
    const String& OriginalName() const { return fOriginalName; }
    TClass ClassRef() const { return FClassRef; }
    void SetClassRef(TClass Value) { FClassRef = Value; }

private:
    struct TWatch; // what an ARC free notification may still reach
    void RemovePending();
    Integer IndexOfObserver(const String& AKey) const;
    String EventPropertyName() const;
    String KeyOfScript() const;

    TClass FClassRef = nullptr;
    TfsEventClass FEvent;
    std::vector<std::pair<String, TQxFsObserver*>> FObservers; // key: the object's handle; owned
    std::vector<TQxFsObserver*> FDeleteList;
    std::vector<std::shared_ptr<TWatch>> fWatches;
    String fOriginalName;
};

// The members of a class: a property, method or event added again replaces the one of its kind and name.
class TfsUniqueItemList : public TfsItemList {
    QX_CLASS(TfsUniqueItemList, TfsItemList)
public:
    TfsUniqueItemList() = default;
    ~TfsUniqueItemList() override;
    void Clear() override;
    void Add(TObject* Item) override;
    TfsCustomHelper* GetItem(Integer Index) const { return static_cast<TfsCustomHelper*>(RawItem(Index)); }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;

private:
    // Replaced members are no longer found but go only with the list: a class's default property, its own
    // or one a descendant took over, may still be one of them, and a program compiled before calls them.
    std::vector<TObject*> fReplaced;
};
