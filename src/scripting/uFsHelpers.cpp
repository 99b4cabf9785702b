/*
 * Exposes native properties, methods, arrays and events to scripts as variables, so that reading
 * or writing such a variable becomes a callback, an array access or a handler change on the object
 * named by its parent value. A method helper parses its declaration text once into parameters and
 * then passes arguments through one reusable Variant array; a count of running calls tells whether
 * that array is free or a nested call needs its own. An event helper keeps one observer per
 * instance, and each observer chains the handlers of different scripts. Parent values may be
 * borrowed bits, which have to be turned into owned references before the lender lets go of them.
 */
#include "scripting/uFsHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/VarArrayItems.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"
#include "system/uLogs.h"

namespace {

// Drops a dispatch interface without letting its release raise.
void DropDispatch(Variant& V) {
    // Other kinds of value are left to the Variant's own cleanup; only a COM release is caught
    // here, because this runs in a destructor, where an escaping exception would end the program.
    if (V.VType() != varDispatch && V.VType() != varUnknown) return;
    try {
        V = Null();
    } catch (...) {
        V.Data().VType = varNull; // the reference is dropped without being released
    }
}

// ---- the declaration parser of registered methods

class TDeclarationReader {
public:
    TDeclarationReader(const String& AText, bool AExtendedCharset) : s(AText), ext(AExtendedCharset) {}

    void SkipBlanks() {
        while (p < s.size() && (s[p] == u' ' || s[p] == u'\t' || s[p] == u'\r' || s[p] == u'\n')) ++p;
    }
    // Digits are refused as a first character. With the extended charset, codes 128 to 255 count
    // as letters in every position.
    bool IsIdentChar(Char c, bool AFirst) const {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_') return true;
        if (!AFirst && c >= u'0' && c <= u'9') return true;
        return ext && c >= 128 && c <= 255;
    }
    // Never answers an empty name: it raises instead, so callers need no check of their own.
    String Ident() {
        SkipBlanks();
        const size_t start = p;
        while (p < s.size() && IsIdentChar(s[p], p == start)) ++p;
        if (p == start) Fail(u"identifier expected");
        return s.substr(start, p - start);
    }
    // Moves past blanks even when the answer is false, but never consumes the character itself.
    bool Peek(Char c) {
        SkipBlanks();
        return p < s.size() && s[p] == c;
    }
    bool Accept(Char c) {
        if (!Peek(c)) return false;
        ++p;
        return true;
    }
    void Expect(Char c) {
        if (!Accept(c)) Fail(Format(u"'%s' expected", {String(1, c)}));
    }
    bool AtEnd() {
        SkipBlanks();
        return p >= s.size();
    }
    // A default value: a number, a quoted string or an identifier (answered as its name, AIsIdent set).
    Variant DefaultValue(bool& AIsIdent) {
        SkipBlanks();
        AIsIdent = false;
        if (p < s.size() && (s[p] == u'\'' || s[p] == u'"')) {
            // The string ends at the next quote of the same kind, and there is no escape: a
            // doubled quote ends the string at its first half.
            const Char q = s[p];
            const size_t start = p;
            ++p;
            while (p < s.size() && s[p] != q) ++p;
            if (p >= s.size()) Fail(u"unterminated string");
            ++p;
            // p now stands behind the closing quote. For 'ab' starting at 0, p is 4, so two
            // characters are taken from position 1.
            return Variant(s.substr(start + 1, p - start - 2));
        }
        const size_t start = p;
        if (p < s.size() && s[p] == u'-') ++p;
        if (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
            bool point = false;
            // Only one decimal point belongs to the number: 1.2.3 stops before the second point,
            // and the caller then fails on what follows.
            while (p < s.size() && ((s[p] >= u'0' && s[p] <= u'9') || (s[p] == u'.' && !point))) {
                if (s[p] == u'.') point = true;
                ++p;
            }
            const std::string text = ToUtf8(s.substr(start, p - start));
            if (point) return Variant(std::strtod(text.c_str(), nullptr));
            // strtoll reports overflow through errno but does not reset it on success, so a stale
            // ERANGE would reject a good number.
            errno = 0;
            const long long v = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE) Fail(u"number out of range");
            // The smallest fitting type is chosen: 2147483647 becomes an Integer, 2147483648 an
            // Int64.
            if (v < 2147483648LL && v >= -2147483648LL) return Variant(static_cast<Integer>(v));
            return Variant(static_cast<Int64>(v));
        }
        // Goes back over a minus sign that had no digit after it, so that Ident rejects it as no
        // identifier.
        p = start;
        AIsIdent = true;
        return Variant(Ident());
    }
    [[noreturn]] void Fail(const String& AWhat) const {
        throw EConvertError(Format(u"Invalid method declaration \"%s\": %s", {s, AWhat}));
    }
    const String& Text() const { return s; }

private:
    // A reference, not a copy: the text must outlive the reader, so a temporary must not be
    // passed.
    const String& s;
    bool ext;
    size_t p = 0;
};

// Without a script, or for a name the script does not know, the type is taken to be a class.
TfsVarType KindOf(TfsScript* AScript, const String& ATypeName) {
    TfsCustomVariable* v = AScript ? AScript->Find(ATypeName) : nullptr;
    return v ? v->Typ() : fvtClass;
}

} // namespace

// ---- TfsCustomHelper

TfsCustomHelper::~TfsCustomHelper() {
    // The lent state has to be dealt with before the value is dropped, since a lent value's
    // reference belongs to someone else.
    ForgetLentParent();
    DropDispatch(FParentValue);
}

// Turns a borrowed parent value into an owned one. Does nothing if the value is already owned, so
// it may be called repeatedly.
void TfsCustomHelper::KeepParentValue() {
    if (!FParentLent) return;
    // The copy takes a reference of its own while the lender's is still valid.
    Variant own = FParentValue;
    // The borrowed bits are blanked raw. An ordinary assignment would release a reference that the
    // lender still counts as its own.
    FParentValue.Data() = TVarData{};
    FParentLent = false;
    FParentValue = std::move(own);
}

// ---- TfsLentParent

constinit thread_local TfsLentParent* TfsLentParent::fTop = nullptr;

// Secures the lent value in the place that uses it: in the helper if there is one, otherwise in
// fOwned. fKept makes a second call harmless in the latter case.
void TfsLentParent::Keep() {
    if (fHelper) {
        fHelper->KeepParentValue();
    } else if (!fKept) {
        // A bare view of the lender's bits. Copying it takes a new reference, and blanking it
        // afterwards stops its destructor from releasing the lender's.
        Variant lent;
        lent.Data() = fBits;
        fOwned = lent;
        lent.Data() = TVarData{};
        fKept = true;
    }
}

// Walks this thread's chain of lent parents from the top down through fPrev; the chain is
// thread-local, so other threads' lendings are not reached.
void TfsLentParent::KeepEach() {
    for (TfsLentParent* p = fTop; p; p = p->fPrev) p->Keep();
}

String TfsCustomHelper::CallstackText(const String& ASourcePos) { return CallstackTextOf(FParentRef, ASourcePos); }

// With parent Edit1, name Text and position 3:5 the result is "Edit1.Text (3:5)"; without a parent
// the type name takes the parent's place.
String TfsCustomHelper::CallstackTextOf(TfsCustomVariable* AParent, const String& ASourcePos) const {
    return Format(u"%0:s.%1:s (%2:s)", {AParent ? AParent->Name() : FTypeName, FName, ASourcePos});
}

// Resolves a script value to an object. An ARC variant carries its instance; other values are read
// as an object handle, where 0 means nil. Going through the handle lookup makes a handle of a
// destroyed object raise instead of yielding a dangling pointer.
TObject* fsObjectOfValue(const Variant& V, bool ANullIsNil) {
    if (ANullIsNil && (V.IsNull() || V.IsEmpty())) return nullptr;
    if (VarIsARC(V)) return VarARCInstance(V);
    const Int64 handle = V.AsInt64();
    if (handle == 0) return nullptr;
    TObject* obj = TObject::QxFromHandle(handle);
    if (!obj) throw EInvalidPointer(Format(u"The value %d names no live object", {handle}));
    return obj;
}

TObject* TfsCustomHelper::InstanceOf(bool ANullIsNil) const { return fsObjectOfValue(FParentValue, ANullIsNil); }

// ---- TfsPropertyHelper

TfsPropertyHelper::TfsPropertyHelper(const String& AName, TfsVarType ATyp, const String& ATypeName,
                                     TfsScript* AProgram)
    : TfsCustomHelper(AName, ATyp, ATypeName) {
    FProgram = AProgram;
    if (ATyp == fvtArray) {
        // The type name leads to a script variable whose own TypeName is the element type; if it
        // is not found, the element type name is empty.
        TfsCustomVariable* arrayType = AProgram ? AProgram->Find(ATypeName) : nullptr;
        const String elementTypeName = arrayType ? arrayType->TypeName() : String();
        FValue = VarArrayCreate({0, 0}, varVariant);
        // A nameless one-dimensional array helper stands for the indexed element, so that Prop[i]
        // takes one index.
        FRefItem = new TfsArrayHelper(String(), 1, KindOf(AProgram, elementTypeName), elementTypeName);
    }
}

TfsPropertyHelper::~TfsPropertyHelper() {
    // The constructor creates FRefItem only for array properties, so FTyp must keep its value
    // until here for the delete to match.
    if (FTyp == fvtArray) delete FRefItem;
}

// OnGetValue takes precedence over OnGetValueNew; with neither set the property reads as Null. A
// null parent is passed to the handler as a nil instance.
Variant TfsPropertyHelper::GetValue() {
    // the handler's answer is the result itself, not moved into it
    Variant result = OnGetValue      ? OnGetValue(InstanceOf(true), FClassRef, FUppercaseName)
                     : OnGetValueNew ? OnGetValueNew(InstanceOf(true), FClassRef, FUppercaseName, this)
                                     : Null();
    // Booleans are normalised whatever the handler answered: Null or empty becomes false, and a
    // number such as 5 becomes true because it differs from 0.
    if (FTyp == fvtBool) {
        if (result.IsNull() || result.IsEmpty())
            result = Variant(false);
        else
            result = Variant(!(result == Variant(0)));
    }
    return result;
}

void TfsPropertyHelper::SetValue(const Variant& Value) {
    // Writing a read-only property is silently ignored; no error reaches the script.
    if (FIsReadOnly) return;
    if (OnSetValue)
        OnSetValue(InstanceOf(false), FClassRef, FUppercaseName, Value);
    else if (OnSetValueNew)
        OnSetValueNew(InstanceOf(false), FClassRef, FUppercaseName, Value, this);
}

// ---- TfsMethodHelper

TfsMethodHelper::TfsMethodHelper(const String& Syntax, TfsScript* Script)
    : TfsCustomHelper(String(), fvtInt, String()), FSyntax(Syntax), FVarArray(Null()) {
    FProgram = Script;
    TDeclarationReader r(Syntax, Script && Script->ExtendedCharset());
    String keyword = r.Ident();
    // The prefix is joined to the keyword: "macrofunction" sets FIsMacro and leaves "function". A
    // keyword other than "function" is handled as a procedure.
    if (keyword.size() >= 5 && SameText(keyword.substr(0, 5), u"macro")) {
        FIsMacro = true;
        keyword = keyword.substr(5);
    }
    const bool isFunc = SameText(keyword, u"function");
    FName = r.Ident();
    FUppercaseName = AnsiUpperCase(FName);
    FCallName = FUppercaseName;
    // The parameters stay in smart pointers until the whole text has been parsed, so a syntax
    // error halfway frees those already built.
    std::vector<std::unique_ptr<TfsParamItem>> params;
    if (r.Accept(u'(')) {
        if (!r.Accept(u')')) {
            for (;;) {
                bool isVar = false;
                String first = r.Ident();
                if (SameText(first, u"var")) {
                    isVar = true;
                    first = r.Ident();
                } else if (SameText(first, u"const")) {
                    first = r.Ident();
                }
                std::vector<String> names{first};
                while (r.Accept(u',')) names.push_back(r.Ident());
                r.Expect(u':');
                const String typeName = r.Ident();
                Variant def = Null();
                if (r.Accept(u'=')) {
                    bool isIdent = false;
                    def = r.DefaultValue(isIdent);
                    if (isIdent) {
                        // An identifier is resolved once, here, and its present value becomes the
                        // default; later changes of that variable have no effect. An unknown name
                        // gives Null, which leaves the parameter required.
                        TfsCustomVariable* v = Script ? Script->Find(def.AsString()) : nullptr;
                        def = v ? v->GetValue() : Null();
                    }
                }
                for (size_t i = 0; i < names.size(); ++i) {
                    // In a group only the last name gets the default: "a, b: Integer = 5" makes a
                    // required and b optional with 5.
                    const bool last = i + 1 == names.size();
                    const bool optional = last && !def.IsNull();
                    auto item = std::make_unique<TfsParamItem>(names[i], KindOf(Script, typeName), typeName,
                                                               optional, isVar);
                    if (last) item->SetDefValue(def);
                    params.push_back(std::move(item));
                }
                if (r.Accept(u')')) break;
                r.Expect(u';');
            }
        }
    }
    if (isFunc) {
        // The result type is the text after the last colon, so those of the parameters are passed
        // over: "function F(a: Integer): String;" gives "String" once the semicolon is trimmed.
        const size_t colon = Syntax.rfind(u':');
        if (colon == String::npos) r.Fail(u"result type expected");
        String typeName = Trim(Syntax.substr(colon + 1));
        while (!typeName.empty() && (typeName.back() == u';' || typeName.back() == u' ')) typeName.pop_back();
        if (typeName.empty()) r.Fail(u"result type expected");
        FTypeName = typeName;
        FTyp = KindOf(Script, typeName);
    } else {
        FTyp = fvtVariant;
        FTypeName = String();
    }
    FIsReadOnly = true;
    for (auto& p : params) Add(p.release());
    // One slot per parameter, with bounds 0 to Count() - 1. Without parameters FVarArray stays
    // Null, and that is what the handler receives.
    if (Count() > 0) FVarArray = VarArrayCreate({0, Count() - 1}, varVariant);
}

TfsMethodHelper::~TfsMethodHelper() { FVarArray = Null(); }

// Gives direct access to the elements of FVarArray. A null answer sends GetValue to element-wise
// access and makes CallWithArguments decline before the call.
Variant* TfsMethodHelper::ArgumentSlots(Integer ACount) { return VarArrayVariantItems(FVarArray, ACount); }

// Resolves the object to call on. A missing parent reference only leaves blanks in the extended
// error text.
TObject* TfsMethodHelper::CallInstance(bool ANullIsNil) const {
    try {
        return InstanceOf(ANullIsNil);
    } catch (EVariantARCInvalidUse& E) {
        const String unit = FParentRef ? FParentRef->SourceUnit() : String();
        const String pos = FParentRef ? FParentRef->SourcePos() : String();
        const String name = FParentRef ? FParentRef->Name() : String();
        const String type = FParentRef ? FParentRef->TypeName() : String();
        // the same error, of its own class, names the call
        E.SetMessage(Format(u"%0:s\r\nunit: %1:s, pos: %2:s, expression: %3:s.%4:s (%5:s)",
                            {E.Message(), unit, pos, name, FName, type}));
        throw;
    }
}

namespace {
// Counts in a destructor so that a throwing handler lowers the count too; a count left above zero
// would send every later OnCall through the nested path.
struct TCallCounter {
    Integer& Count;
    explicit TCallCounter(Integer& ACount) : Count(ACount) { ++Count; }
    ~TCallCounter() { --Count; }
};
} // namespace

// Runs the call with the values now in the parameters. OnCall gets them as an array, while
// OnCallNew gets this helper and fetches them itself.
Variant TfsMethodHelper::GetValue() {
    const String& name = FCallName;
    if (OnCall && fCallsRunning > 0) {
        // called again while a call runs (its handler called back into the script): the running call's
        // arguments stay in FVarArray
        const Integer n = Count();
        // A separate array for this nested call. Filling FVarArray here would overwrite arguments
        // the outer handler may still be reading.
        Variant args = n > 0 ? VarArrayCreate({0, n - 1}, varVariant) : Null();
        for (Integer i = 0; i < n; ++i) VarArrayPut(args, GetParam(i)->ValueRef(), {i});
        TObject* instance = CallInstance(true);
        TCallCounter running(fCallsRunning);
        Variant result = OnCall(instance, FClassRef, name, args);
        // Only var parameters are copied back, from the array the handler was given, so its
        // changes reach the caller.
        for (Integer i = 0; i < n; ++i)
            if (GetParam(i)->IsVarParam()) GetParam(i)->SetValue(VarArrayGet(args, {i}));
        return result;
    }
    if (OnCall) {
        const Integer n = Count();
        if (Variant* slots = ArgumentSlots(n))
            for (Integer i = 0; i < n; ++i) {
                // a string given by value is handed over: the parameter gets it anew on every call
                TfsParamItem* param = GetParam(i);
                // The exact class is compared, not a base, because a derived item may do more when
                // its value is read. For a plain by-value string the move saves a copy and leaves
                // the parameter without its value until the next call sets it.
                if (!param->IsVarParam() && !param->IsReadOnly() &&
                    &param->ClassInfo() == &TfsParamItem::StaticClassInfo() &&
                    param->PValue()->VType() == varUString)
                    slots[i] = std::move(*param->PValue());
                else
                    slots[i] = param->ValueRef();
            }
        else
            for (Integer i = 0; i < n; ++i) VarArrayPut(FVarArray, GetParam(i)->ValueRef(), {i});
        TObject* instance = CallInstance(true);
        Variant result;
        {
            TCallCounter running(fCallsRunning);
            result = OnCall(instance, FClassRef, name, FVarArray);
        }
        // the handler may have replaced the array: it is looked at again
        if (Variant* slots = ArgumentSlots(n)) {
            for (Integer i = 0; i < n; ++i) {
                if (GetParam(i)->IsVarParam()) GetParam(i)->SetValue(slots[i]);
                // Emptied after every call, since the array lives as long as the helper and would
                // otherwise keep the arguments and the objects they refer to alive.
                slots[i] = Null();
            }
        } else {
            for (Integer i = 0; i < n; ++i) {
                if (GetParam(i)->IsVarParam()) GetParam(i)->SetValue(VarArrayGet(FVarArray, {i}));
                VarArrayPut(FVarArray, Null(), {i});
            }
        }
        return result;
    }
    if (OnCallNew) {
        TObject* instance = CallInstance(true);
        // Set before the handler runs, so that it can be read during the call; without a parent
        // reference the helper's own type name is used.
        CurrentScriptingContext()->SetLastNewType(FParentRef ? FParentRef->TypeName() : FTypeName);
        TCallCounter running(fCallsRunning);
        return OnCallNew(instance, FClassRef, name, this);
    }
    // With no handler assigned a call answers 0, not Null.
    return Variant(0);
}

// A shortcut past the parameter items: the values go straight into the array. False means that
// nothing was called and AArgs is untouched, so the caller can still set the parameters and use
// GetValue. It declines while another call runs, because FVarArray is then in use.
bool TfsMethodHelper::CallWithArguments(Variant* AArgs, Integer ACount, Variant& AResult) {
    if (!OnCall || FIsMacro || ACount != Count() || fCallsRunning > 0) return false;
    Variant* slots = nullptr;
    if (ACount > 0) {
        slots = ArgumentSlots(ACount);
        if (!slots) return false;
        for (Integer i = 0; i < ACount; ++i) {
            // what the parameter's own steps would change or what a release would see goes the long way
            const TfsParamItem* param = GetParam(i);
            const TVarType type = AArgs[i].VType();
            if (param->IsVarParam() || param->IsReadOnly() || &param->ClassInfo() != &TfsParamItem::StaticClassInfo() ||
                !(Variant::IsPlainCode(type) || type == varUString))
                return false;
        }
        // Moving starts only after every argument has passed the checks above; a refusal halfway
        // would otherwise leave the caller with emptied values. From here on AArgs no longer holds
        // its strings.
        for (Integer i = 0; i < ACount; ++i) slots[i] = std::move(AArgs[i]);
    }
    TObject* instance = CallInstance(true);
    {
        TCallCounter running(fCallsRunning);
        AResult = OnCall(instance, FClassRef, FCallName, FVarArray);
    }
    // as GetValue: the handler may have replaced the array
    if (ACount > 0) {
        if ((slots = ArgumentSlots(ACount)))
            for (Integer i = 0; i < ACount; ++i) slots[i] = Null();
        else
            for (Integer i = 0; i < ACount; ++i) VarArrayPut(FVarArray, Null(), {i});
    }
    return true;
}

// Writes an indexed property: the handler is called under the method's name with ".SET" added.
// Without FIndexMethod the write is ignored.
void TfsMethodHelper::SetValue(const Variant& Value) {
    if (!FIndexMethod) return;
    const String name = FUppercaseName + u".SET";
    if (OnCall) {
        // One element more than there are parameters: with two indexes the bounds are 0 to 2, and
        // the new value sits in element 2.
        Variant args = VarArrayCreate({0, Count()}, varVariant);
        for (Integer i = 0; i < Count(); ++i) VarArrayPut(args, GetParam(i)->GetValue(), {i});
        VarArrayPut(args, Value, {Count()});
        OnCall(CallInstance(false), FClassRef, name, args);
    } else if (OnCallNew) {
        // Null but while a write runs whose handler wrote through this property again: that one's value
        const Variant running = fCallsRunning > 0 ? FSetValue : Null();
        // OnCallNew receives no array, so the value waits here, where GetVParam hands it out under
        // the index Count().
        FSetValue = Value;
        try {
            TCallCounter calls(fCallsRunning);
            OnCallNew(CallInstance(false), FClassRef, name, this);
        } catch (...) {
            // The earlier value is put back on failure as well as on success, or an outer write
            // still running would read the inner write's value.
            FSetValue = running;
            throw;
        }
        FSetValue = running;
    }
}

Variant TfsMethodHelper::GetVParam(Integer Index) {
    // The position just behind the parameters stands for the value being written: with two
    // parameters, index 2.
    if (Index == Count()) return FSetValue;
    return GetParam(Index)->GetValue();
}

void TfsMethodHelper::SetVParam(Integer Index, const Variant& Value) { GetParam(Index)->SetValue(Value); }

// Releases the ARC references still held by the parameters. Each parameter has its own try block,
// so one failing release does not stop the rest.
void TfsMethodHelper::ClearARCVariables(const String& ASourcePos) {
    TQxCustomLog* log = ARCScriptingLog();
    if (log)
        CFxLog::Log(log, llDebug, [&] {
            return Format(u"clear method helper %0:s.%1:s (called from %2:s)",
                          {FParentRef ? FParentRef->TypeName() : FTypeName, FName, ASourcePos});
        });
    for (Integer i = 0; i < Count(); ++i) {
        try {
            if (!VarIsARC(GetParam(i)->ValueRef())) continue;
            Variant v = GetVParam(i);
            if (log)
                CFxLog::Log(log, llDebug, [&] {
                    // v holds a reference of its own, which is subtracted: a count of 3 is logged
                    // as 2.
                    return Format(u"  par %0:s: %1:s, rc %2:d",
                                  {GetParam(i)->Name(), GetParam(i)->TypeName(), VarARCRefCount(v) - 1});
                });
            // The local copy goes first, so that clearing the parameter gives up its reference
            // last and any destruction this causes happens there.
            v = Unassigned();
            SetVParam(i, Unassigned());
        } catch (...) {
            // a failing release must not hide the call's own outcome
        }
    }
}

// ---- TfsComponentHelper

TfsComponentHelper::TfsComponentHelper(TComponent* Component)
    : TfsCustomHelper(Component->Name(), fvtClass, Component->ClassName()), FComponent(Component->QxHandle()) {}

// Only the handle is stored, so a component destroyed in the meantime yields null instead of a
// dangling pointer.
TComponent* TfsComponentHelper::Component() const {
    TObject* obj = TObject::QxFromHandle(FComponent);
    return obj ? static_cast<TComponent*>(obj) : nullptr;
}

// A destroyed component reads as 0, which fsObjectOfValue turns into nil.
Variant TfsComponentHelper::GetValue() { return Variant(Component() ? FComponent : Int64(0)); }

// ---- TfsArrayHelper

TfsArrayHelper::TfsArrayHelper(const String& AName, Integer DimCount, TfsVarType Typ, const String& TypeName)
    : TfsCustomHelper(AName, Typ, TypeName) {
    // -1 stands for an array whose dimensions are not known beforehand: the first index is
    // required, the second and third are optional. Otherwise exactly DimCount indexes are
    // required.
    if (DimCount == -1) {
        Add(new TfsParamItem(u"", fvtInt64, String(), false, false));
        Add(new TfsParamItem(u"", fvtInt64, String(), true, false));
        Add(new TfsParamItem(u"", fvtInt64, String(), true, false));
    } else {
        for (Integer i = 0; i < DimCount; ++i) Add(new TfsParamItem(u"", fvtInt64, String(), false, false));
    }
}

Variant TfsArrayHelper::GetValue() {
    try {
        return ReadElement();
    } catch (const EVariantBadIndexError&) {
        // an index outside the array: a range error that is still a variant error
        throw EVariantRangeCheckError(u"Range check error");
    }
}

void TfsArrayHelper::SetValue(const Variant& Value) {
    try {
        WriteElement(Value);
    } catch (const EVariantBadIndexError&) {
        throw EVariantRangeCheckError(u"Range check error");
    }
}

Variant TfsArrayHelper::ReadElement() {
    if (!FParentRef) return Null();
    // Refers to the parent's own Variant, which avoids copying the whole array to read one
    // element.
    const Variant& arr = *FParentRef->PValue();
    const Integer dims = VarArrayDimCount(arr);
    // The array's own dimension count decides how many indexes are used: a one-dimensional array
    // uses only the first of three parameters. A value that is no array, or an array with more
    // dimensions than parameters, reads as Null.
    if (dims < 1 || dims > 3 || dims > Count()) return Null();
    const Integer i0 = GetParam(0)->GetValue().AsInteger();
    if (dims == 1) return VarArrayGet(arr, {i0});
    const Integer i1 = GetParam(1)->GetValue().AsInteger();
    if (dims == 2) return VarArrayGet(arr, {i0, i1});
    return VarArrayGet(arr, {i0, i1, GetParam(2)->GetValue().AsInteger()});
}

void TfsArrayHelper::WriteElement(const Variant& Value) {
    if (!FParentRef) return;
    // Has to be a reference: the element is changed inside the parent's variable, and a copy would
    // lose the write.
    Variant& arr = *FParentRef->PValue();
    const Integer dims = VarArrayDimCount(arr);
    // The cases that read as Null are ignored when written.
    if (dims < 1 || dims > 3 || dims > Count()) return;
    const Integer i0 = GetParam(0)->GetValue().AsInteger();
    if (dims == 1) return VarArrayPut(arr, Value, {i0});
    const Integer i1 = GetParam(1)->GetValue().AsInteger();
    if (dims == 2) return VarArrayPut(arr, Value, {i0, i1});
    VarArrayPut(arr, Value, {i0, i1, GetParam(2)->GetValue().AsInteger()});
}

// ---- TfsEventHelper

struct TfsEventHelper::TWatch {
    // Set to null by the helper's destructor. The free notification shares this record and may
    // fire later, so it tests this before using the helper.
    TfsEventHelper* Helper;
    // A handle, not a pointer, so that it can be checked whether the object can still be found
    // when the notification arrives.
    Int64 Instance;
};

TfsEventHelper::TfsEventHelper(const String& Name, const String& AOriginalName, TfsEventClass AEvent)
    : TfsCustomHelper(Name, fvtString, String()), FEvent(AEvent), fOriginalName(AOriginalName) {}

TfsEventHelper::~TfsEventHelper() {
    // The watches are cut off first, so that an object freed while the observers are being deleted
    // cannot call back into this half-destroyed helper.
    for (auto& w : fWatches) w->Helper = nullptr;
    RemovePending();
    std::vector<std::pair<String, TQxFsObserver*>> observers;
    // The list is emptied before the deletes, so code reached from an observer's destructor finds
    // no entry for it here.
    observers.swap(FObservers);
    for (auto& o : observers) delete o.second;
}

Variant TfsEventHelper::GetValue() { return Variant(String()); }

namespace {
// The object's handle as text, or "0" for nil.
String ObjectKey(const TObject* AObject) { return IntToStr(AObject ? AObject->QxHandle() : 0); }
} // namespace

Integer TfsEventHelper::IndexOfObserver(const String& AKey) const {
    for (size_t i = 0; i < FObservers.size(); ++i)
        if (FObservers[i].first == AKey) return static_cast<Integer>(i);
    return -1;
}

// Only notes the observer; it is deleted at the next RemovePending. This lets an observer be
// scheduled while its own code is still running. Noting it twice has no effect.
void TfsEventHelper::ScheduleDelete(TQxFsObserver* AObserver) {
    if (std::find(FDeleteList.begin(), FDeleteList.end(), AObserver) == FDeleteList.end())
        FDeleteList.push_back(AObserver);
}

void TfsEventHelper::RemovePending() {
    std::vector<TQxFsObserver*> pending;
    pending.swap(FDeleteList);
    for (TQxFsObserver* o : pending) {
        // Searched by address without touching the object: an observer that has already left
        // FObservers is skipped and not deleted again.
        auto it = std::find_if(FObservers.begin(), FObservers.end(), [&](const auto& e) { return e.second == o; });
        if (it != FObservers.end()) {
            FObservers.erase(it);
            delete o;
        }
    }
}

String TfsEventHelper::EventPropertyName() const {
    return Trim(fOriginalName).empty() ? FName : fOriginalName;
}

// Finds or creates the one observer of an instance. Scheduled deletions are carried out first, so
// that an observer about to disappear is not handed out.
TQxFsObserver* TfsEventHelper::GetObserver(TObject* Instance, const Variant& AInstanceValue) {
    RemovePending();
    const String key = ObjectKey(Instance);
    const Integer i = IndexOfObserver(key);
    if (i >= 0) return FObservers[static_cast<size_t>(i)].second;
    auto* observer = new TQxFsObserver(Instance, this);
    // Decides how the end of the object is noticed: a component gets a notifier, an ARC value a
    // free observer. An object that is neither gets no notification here.
    if (auto* component = dynamic_cast<TComponent*>(Instance)) {
        auto* notifier = new TQxFsObServerDestroyNotify(component, observer);
        // names are unique among the component's own: the same event of another registration of the class
        // may watch the object already, and its notifier keeps the name
        const String name = u"ObServerDestroyNotifier_" + FName;
        if (!component->FindComponent(name)) notifier->SetName(name);
        observer->SetDestroyNotifier(notifier);
    } else if (VarIsARC(AInstanceValue)) {
        auto watch = std::make_shared<TWatch>(TWatch{this, Instance ? Instance->QxHandle() : 0});
        fWatches.push_back(watch);
        // the record owns the notification; it reaches this helper only while the helper lives
        VarARCNewFreeObserver(AInstanceValue, [watch](TObject*) {
            if (watch->Helper)
                if (TObject* obj = TObject::QxFromHandle(watch->Instance)) watch->Helper->DropEventsForInstance(obj);
        });
    }
    observer->SetEventName(EventPropertyName());
    FObservers.emplace_back(key, observer);
    return observer;
}

// Removes the observer from both lists before deleting it, so that no later RemovePending comes
// across the freed pointer.
void TfsEventHelper::DropEventsForInstance(const TObject* AInstance) {
    const Integer i = IndexOfObserver(ObjectKey(AInstance));
    if (i < 0) return;
    TQxFsObserver* o = FObservers[static_cast<size_t>(i)].second;
    FObservers.erase(FObservers.begin() + i);
    std::erase(FDeleteList, o);
    delete o;
}

bool TfsEventHelper::ExistObserverForInstance(const TObject* Instance) const {
    return IndexOfObserver(ObjectKey(Instance)) >= 0;
}

// Only the key under which the observer is found changes; the observer object itself is not
// touched.
void TfsEventHelper::ChangeObServerInstance(const TObject* AOldInstance, const TObject* ANewInstance) {
    const Integer i = IndexOfObserver(ObjectKey(AOldInstance));
    if (i >= 0) FObservers[static_cast<size_t>(i)].first = ObjectKey(ANewInstance);
}

void TfsEventHelper::ClearAllCustomEvents() {
    RemovePending();
    // Removes the events but keeps the observers. Going from the last key to the first keeps the
    // remaining indexes valid while entries disappear.
    for (auto& e : FObservers)
        for (Integer k = e.second->Count() - 1; k >= 0; --k) e.second->DeleteCustomEvent(e.second->Key(k));
}

String TfsEventHelper::KeyOfScript() const {
    // procedures below one script of depth two share its key
    std::vector<TfsScript*> chain;
    for (TfsScript* s = FProgram; s; s = s->Parent()) chain.push_back(s);
    // The chain runs from this script up to the root, so size - 3 is the ancestor two levels below
    // the root. With five scripts in the chain that is index 2, and a script one level higher,
    // with a chain of four, gets the same ancestor at index 1. Chains of up to three use the
    // script itself.
    TfsScript* key = chain.size() <= 3 ? FProgram : chain[chain.size() - 3];
    return ObjectKey(key);
}

// The value is the name of a script procedure to attach, or "0" to detach the one this script
// attached. Each script key has at most one event per instance, so attaching again replaces the
// handler.
void TfsEventHelper::SetValue(const Variant& Value) {
    TObject* instance = InstanceOf(false);
    if (!instance) throw EInvalidPointer(Format(u"Event %s of nil", {FName}));
    const String propName = EventPropertyName();
    PPropInfo prop = GetPropInfo(instance, propName);
    if (!prop || !prop->GetMethod)
        throw EPropertyError(Format(u"%s has no event %s", {String(instance->ClassName()), propName}));
    const TMethod current = GetMethodProp(instance, prop);
    const String text = VarToStr(Value);
    const String key = KeyOfScript();
    if (text != u"0") {
        auto* handler = dynamic_cast<TfsProcVariable*>(FProgram ? FProgram->Find(text) : nullptr);
        if (!handler) throw Exception(u"Event handler must be a procedure");
        if (!FEvent) throw EInvalidOperation(Format(u"Event %s has no event class", {FName}));
        TQxFsObserver* observer = GetObserver(instance, FParentValue);
        auto create = [&] {
            std::unique_ptr<TfsCustomEvent> ev(FEvent->Create(instance, handler));
            // The first event of the chain takes over whatever handler the property had before, so
            // that it is not lost when the property is overwritten below.
            if (observer->Count() == 0) ev->SetOriginal(current);
            return ev;
        };
        auto add = [&](std::unique_ptr<TfsCustomEvent> ev) {
            if (observer->Count() > 0) observer->LastEvent()->SetNext(ev.get());
            observer->AddCustomEvent(key, ev.release());
        };
        // The property is written only when it is empty or the observer has no events yet.
        // Otherwise an event is already installed, and further ones are reached through its chain.
        if (!current.Code || !current.Data || observer->Count() == 0) {
            std::unique_ptr<TfsCustomEvent> ev = create();
            // installed first: a setter that refuses leaves the chain as it was
            SetMethodProp(instance, prop, ev->GetMethod());
            add(std::move(ev));
        } else if (TfsCustomEvent* existing = observer->CustomEvent(key)) {
            // This script already has an event in the chain; only its handler is exchanged, so its
            // place in the order stays.
            existing->SetHandler(handler);
        } else {
            add(create());
        }
    } else if (current.Code && current.Data) {
        // Looked up directly and not through GetObserver, which would create an observer merely to
        // detach from it.
        const Integer i = IndexOfObserver(ObjectKey(instance));
        if (i >= 0) {
            TQxFsObserver* observer = FObservers[static_cast<size_t>(i)].second;
            if (observer->CustomEvent(key)) observer->DeleteCustomEvent(key);
        }
    }
}

// ---- TfsUniqueItemList

TfsUniqueItemList::~TfsUniqueItemList() { TfsUniqueItemList::Clear(); }

// Deletes the replaced items too, after the current ones; this is where their kept lifetime ends.
void TfsUniqueItemList::Clear() {
    TfsItemList::Clear();
    std::vector<TObject*> replaced;
    replaced.swap(fReplaced);
    for (TObject* item : replaced) delete item;
}

// Replaced items are reported as well, since the list still owns them and they can still hold
// other objects.
void TfsUniqueItemList::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    TfsItemList::EachHeldHolder(AVisit);
    for (TObject* item : fReplaced)
        if (const TQxObjectHolder* h = QxHolderOf(item)) AVisit(h);
}

// Adds an item; an earlier one of the same kind and name, compared without case, leaves the list
// but stays alive in fReplaced until Clear, so pointers already taken to it remain valid.
void TfsUniqueItemList::Add(TObject* Item) {
    if (QxHoldsItselfBy(this, Item)) QxRaiseHoldsItself();
    // A property, a method and an event may share a name side by side. Items of other kinds never
    // replace anything.
    auto sameKind = [](TObject* a, TObject* b) {
        if (a->Is<TfsPropertyHelper>()) return b->Is<TfsPropertyHelper>();
        if (a->Is<TfsMethodHelper>()) return b->Is<TfsMethodHelper>();
        if (a->Is<TfsEventHelper>()) return b->Is<TfsEventHelper>();
        return false;
    };
    if (auto* v = dynamic_cast<TfsCustomVariable*>(Item)) {
        for (size_t i = 0; i < FItems.size(); ++i) {
            auto* other = static_cast<TfsCustomVariable*>(FItems[i]);
            if (sameKind(Item, other) && AnsiSameText(other->Name(), v->Name())) {
                FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
                fReplaced.push_back(other);
                break;
            }
        }
    }
    // A replacement goes to the end and does not take the old item's position.
    FItems.push_back(Item);
}
