/*
 * Stores script variables and runs script procedures, which are themselves variables whose value
 * is the result of a run. Every variable is also an owning item list; a procedure keeps its
 * parameters there. A write converts the value to the declared type, and a read may first pass
 * through a hook. String variables can grow in place: Append takes the text out of FStr, and
 * FBorrowed with FBorrowedLength lets reads still see the old value until it finishes. A procedure
 * owns a local script holding its body and its Result variable; each call resets Result, saves the
 * run flags, executes the body and puts the flags back on success and on failure alike.
 */
#include "scripting/uFsVariables.h"

#include <algorithm>
#include <typeinfo>

#include "platform/rtl/StrUtils.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsEvents.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"
#include "system/uLogs.h"

namespace {

// The text is made only when the log is there.
template <class F> void ARCDebug(const F& AText) {
    if (TQxCustomLog* log = ARCScriptingLog()) CFxLog::Log(log, llDebug, std::function<String()>(AText));
}

} // namespace


// ---- TfsItemList

TfsItemList::~TfsItemList() { TfsItemList::Clear(); }

void TfsItemList::Clear() {
    // an item's destructor may look at the list, so take the items out first
    std::vector<TObject*> items;
    items.swap(FItems);
    // FItems is already empty here, so a destructor that calls Remove on this list finds nothing
    // and cannot disturb the iteration.
    for (TObject* item : items) delete item;
}

String TfsItemList::CallstackText(const String&) { return String(); }

void TfsItemList::Add(TObject* Item) {
    // Checked before the push, so a refused item never enters the list.
    if (QxHoldsItselfBy(this, Item)) QxRaiseHoldsItself();
    FItems.push_back(Item);
}

void TfsItemList::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    for (TObject* item : FItems)
        if (const TQxObjectHolder* h = QxHolderOf(item)) AVisit(h);
}

// Takes out the first occurrence without deleting it, so the item is no longer the list's to free.
// An item that is not in the list is ignored.
void TfsItemList::Remove(TObject* Item) {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
}

void TfsItemList::RaiseIndexError(Integer Index) {
    throw EListError(Format(u"List index out of bounds (%d)", {Index}));
}

// ---- TfsCustomVariable

TfsCustomVariable::TfsCustomVariable(const String& AName, TfsVarType ATyp, const String& ATypeName)
    : FName(AName), FTyp(ATyp), FTypeName(ATypeName), FUppercaseName(AnsiUpperCase(AName)), FValue(Null()) {}

TfsCustomVariable::~TfsCustomVariable() = default;

Variant TfsCustomVariable::GetValuePointer() {
    // a stable token of the value's location that only this program reads back, never an address
    return Variant(static_cast<Int64>(QxHandle()));
}

void TfsCustomVariable::SetValue(const Variant& Value) {
    if (!FIsReadOnly) FValue = Value;
}

Variant TfsCustomVariable::GetValue() { return FValue; }

void TfsCustomVariable::ClearARCVariables(const String&) {}

// The cast is unchecked: this may only be called on a variable whose items are parameters.
TfsParamItem* TfsCustomVariable::GetParam(Integer Index) const { return static_cast<TfsParamItem*>(RawItem(Index)); }

String TfsCustomVariable::GetAliasName(TfsScript* AScript) const { return GetAliasNameOf(FValue, AScript); }

String TfsCustomVariable::GetAliasNameOf(const Variant& AValue, TfsScript* AScript) const {
    // A class value is read as an object handle, and the class name of the object found decides
    // the alias. No script, an empty or Null value, a zero handle, a handle without an object and
    // a class without an alias all end at the declared type name.
    if (FTyp == fvtClass && AScript && !AValue.IsNull() && !AValue.IsEmpty()) {
        Int64 handle = 0;
        try {
            handle = AValue.AsInt64();
        } catch (const Exception&) {
            // A value that does not convert to an integer is no handle; naming the type must not
            // fail because of it.
            return FTypeName;
        }
        if (handle != 0)
            if (TObject* obj = TObject::QxFromHandle(handle))
                if (TfsClassVariable* cls = AScript->FindAliasClass(obj->ClassName())) return cls->TypeName();
    }
    return FTypeName;
}

String TfsCustomVariable::GetFullTypeName() const {
    switch (FTyp) {
    case fvtInt: return u"Integer";
    case fvtBool: return u"Boolean";
    case fvtFloat: return u"Extended";
    case fvtChar: return u"Char";
    case fvtString: return u"String";
    case fvtClass: return FTypeName;
    case fvtArray: return u"Array";
    case fvtEnum: return FTypeName;
    case fvtInt64: return u"Int64";
    case fvtVariant:
    case fvtConstructor:
    case fvtUnknown: return u"Variant";
    }
    return u"Variant";
}

Integer TfsCustomVariable::GetNumberOfRequiredParams() const {
    Integer n = 0;
    for (Integer i = 0; i < Count(); ++i)
        if (!GetParam(i)->IsOptional()) ++n;
    return n;
}

TScriptingAttribute* TfsCustomVariable::GetAttribute(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= fAttributeList.Count())
        throw EArgumentOutOfRangeException(u"Argument out of range");
    return fAttributeList[AIndex];
}

void TfsCustomVariable::AddAttributes(const TScriptingAttributes& AAttributes) {
    // Null entries are dropped here, so GetAttribute does not hand out a null added this way.
    for (TScriptingAttribute* a : AAttributes)
        if (a) fAttributeList.Add(a);
}

// ---- TfsVariable

void TfsVariable::SetValue(const Variant& Value) {
    if (FIsReadOnly) return;
    switch (FTyp) {
    case fvtInt:
        // Wider integers and ARC values are kept as they come: forcing them through AsInteger
        // would squeeze an Int64 into 32 bits.
        if (Value.VType() == varInteger || VarIsARC(Value) || Value.VType() == varInt64 || Value.VType() == varUInt64)
            FValue = Value;
        else
            FValue = Variant(Value.AsInteger());
        break;
    case fvtBool:
        if (Value.VType() == varBoolean)
            FValue = Value;
        else
            FValue = Variant(Value.AsBoolean());
        break;
    case fvtFloat:
        if (Value.VType() == varDouble)
            FValue = Value;
        else
            FValue = Variant(Value.AsDouble());
        break;
    case fvtString: FValue = Variant(Value.AsString()); break;
    case fvtInt64:
        if (VarIsARC(Value))
            FValue = Value;
        else
            FValue = Variant(Value.AsInt64());
        break;
    default: FValue = Value; break;
    }
}

Variant TfsVariable::GetValue() {
    if (FOnGetVarValue) {
        Variant v = FOnGetVarValue(FName, FTyp, FValue);
        // Null from the hook means "no replacement", so a hook cannot make the variable read as
        // Null; the stored value is returned instead.
        if (!v.IsNull()) return v;
    }
    return FValue;
}

// ---- TfsStringVariable

Variant TfsStringVariable::GetValuePointer() { return Variant(static_cast<Int64>(QxHandle())); }

bool fsIsStringVariant(const Variant& V) {
    const TVarType t = V.VType();
    return t == varString || t == varUString || t == varOleStr;
}

void TfsStringVariable::SetValue(const Variant& Value) {
    FBorrowed = nullptr; // written while pieces are appended: this is the value now
    FStr = Value.AsString();
}

// Hands out a reference that may be written through, so during an Append the old text is first
// copied back into FStr. Clearing FBorrowed then tells Append that its borrowed text no longer
// stands for the variable.
String& TfsStringVariable::Str() {
    if (FBorrowed) {
        FStr = FBorrowed->substr(0, FBorrowedLength);
        FBorrowed = nullptr;
    }
    return FStr;
}

Variant TfsStringVariable::GetValue() {
    // The borrowed text may already have grown, so only its first FBorrowedLength characters are
    // the value.
    Variant value = FBorrowed ? Variant(FBorrowed->substr(0, FBorrowedLength)) : Variant(FStr);
    if (FOnGetVarValue) {
        Variant v = FOnGetVarValue(FName, FTyp, value);
        if (!v.IsNull()) return v;
    }
    return value;
}

// Moves the text out and appends to it, which avoids copying s for each piece. With s = "ab" and
// pieces "c" and "d", the text grows to "abc" and "abcd", while a read of s during the second
// piece still gives "ab" because FBorrowedLength stays 2.
void TfsStringVariable::Append(const std::vector<TfsAppendPart>& AParts, bool AReadAfter) {
    String acc = std::move(FStr);
    FStr.clear();
    FBorrowed = &acc;
    FBorrowedLength = acc.size();
    struct TGiveBack {
        TfsStringVariable* Self;
        String& Acc;
        ~TGiveBack() {
            // Does its work when a piece throws: the text is cut back to the old length and
            // returned, so a failed append leaves s unchanged. On the normal way out FBorrowed is
            // already null.
            if (!Self->FBorrowed) return; // written meanwhile: that value stays
            Acc.resize(Self->FBorrowedLength);
            Self->FStr = std::move(Acc);
            Self->FBorrowed = nullptr;
        }
    } giveBack{this, acc};
    Variant general;
    bool isGeneral = false;
    Variant v;
    for (const TfsAppendPart& part : AParts) {
        v = part.Value->GetValue();
        if (!isGeneral && fsIsStringVariant(v)) {
            acc += v.AsString();
            continue;
        }
        // The first piece that is not a string switches to Variant arithmetic for the rest,
        // starting from the text gathered so far. After "ab" and "c", the number 5 gives "abc5" if
        // the piece is marked StrCat; otherwise the Variant + decides.
        if (!isGeneral) {
            general = Variant(acc);
            isGeneral = true;
        }
        general = part.StrCat && fsIsStringVariant(general) ? Variant(general.AsString() + VarToStr(v)) : general + v;
    }
    // Example: s is "a", and evaluating x sets s to "b" and returns "c"; the result is "bc".
    if (AReadAfter && !FBorrowed) {
        // the one piece wrote s: it is added to that value, as "s := s + x" reads s after x
        SetValue(Variant(FStr) + v);
        return;
    }
    // Must precede the move below, or the give-back would resize the moved-from text and overwrite
    // the new value. Without AReadAfter, a write to s made by a piece is lost here, since s counts
    // as read before the pieces.
    FBorrowed = nullptr;
    if (isGeneral)
        SetValue(general);
    else
        FStr = std::move(acc);
}

// ---- TfsParamItem

TfsParamItem::TfsParamItem(const String& AName, TfsVarType ATyp, const String& ATypeName, bool AIsOptional,
                           bool AIsVarParam)
    : TfsCustomVariable(AName, ATyp, ATypeName), FDefValue(Null()), FIsOptional(AIsOptional),
      FIsVarParam(AIsVarParam) {}

// ---- TfsProcVariable

TfsProcVariable::TfsProcVariable(const String& AName, TfsVarType ATyp, const String& ATypeName, TfsScript* AParent,
                                 bool AIsFunc)
    : TfsCustomVariable(AName, ATyp, ATypeName), FIsFunc(AIsFunc), FProgram(new TfsScript(nullptr)) {
    // The inherited SetValue does nothing on a read-only variable, so an assignment cannot
    // overwrite the procedure.
    FIsReadOnly = true;
    FProgram->SetParent(AParent);
    if (AParent) FProgram->SetUseClassLateBinding(AParent->UseClassLateBinding());
    if (!FIsFunc) return;
    TfsVariable* result;
    // For an array result ATypeName names the array type, whose own TypeName is the element type.
    // Result gets that element type, a one-dimensional helper as its RefItem and a one-element
    // array with bounds 0 to 0.
    if (ATyp == fvtArray) {
        TfsCustomVariable* arrayType = FProgram->Find(ATypeName);
        const String elementTypeName = arrayType ? arrayType->TypeName() : String();
        result = new TfsVariable(u"Result", fvtArray, elementTypeName);
        TfsCustomVariable* elementType = FProgram->Find(elementTypeName);
        result->SetRefItem(
            new TfsArrayHelper(String(), 1, elementType ? elementType->Typ() : fvtClass, elementTypeName));
        result->SetValue(VarArrayCreate({0, 0}, varVariant));
    } else {
        result = new TfsVariable(u"Result", ATyp, ATypeName);
    }
    FProgram->Add(u"Result", result);
    FRefItem = result;
}

TfsProcVariable::~TfsProcVariable() {
    TfsCustomEvent::HandlerGone(this);
    // The constructor made this helper for an array result. It is freed before the local script,
    // through which Result was registered.
    if (FRefItem && FRefItem->RefItem() && FRefItem->RefItem()->Is<TfsArrayHelper>()) {
        delete FRefItem->RefItem();
        FRefItem->SetRefItem(nullptr);
    }
    // the parameters are ours; the local script only names them
    for (TObject* p : FItems) {
        // Runs backwards because a removal shifts the later entries down. The parameters stay in
        // FItems, and the base list deletes them afterwards.
        for (Integer i = FProgram->Count() - 1; i >= 0; --i)
            if (FProgram->GetItem(i) == p) FProgram->Remove(p);
    }
    delete FProgram;
}

Variant TfsProcVariable::GetValuePointer() { return Variant(FName); }

void TfsProcVariable::Add(TObject* Item) {
    TfsCustomVariable::Add(Item);
    // A new parameter may change the answer, so the cached one is discarded; -1 means not yet
    // determined.
    FHasVarParams = -1;
}

bool TfsProcVariable::HasVarParams() {
    if (FHasVarParams < 0) {
        FHasVarParams = 0;
        for (Integer i = 0; i < Count(); ++i)
            if (auto* p = fsAs<TfsParamItem>(static_cast<TObject*>(FItems[static_cast<size_t>(i)])))
                if (p->IsVarParam()) FHasVarParams = 1;
    }
    return FHasVarParams != 0;
}

void TfsProcVariable::ResetResult() {
    if (FRefItem->Typ() == fvtArray) {
        // A fresh array for each call, so elements stored by the previous call do not show up in
        // the next one.
        FRefItem->SetValue(VarArrayCreate({0, 0}, varVariant));
        return;
    }
    // a plain variable's typed write of Unassigned gives the same value every time: made once
    if (FResultStartKnown && FResultStartTyp == FRefItem->Typ()) {
        *FRefItem->PValue() = FResultStart;
        return;
    }
    FRefItem->SetValue(Unassigned());
    // Only an exact TfsVariable qualifies, as a derived class may override SetValue. A read-only
    // one would have ignored the write, leaving a value that is not the start value.
    if (typeid(*FRefItem) == typeid(TfsVariable) && !FRefItem->IsReadOnly() && Variant::IsPlainCode(FRefItem->PValue()->VType())) {
        FResultStart = *FRefItem->PValue();
        FResultStartTyp = FRefItem->Typ();
        FResultStartKnown = true;
    }
}

Variant TfsProcVariable::GetValue() {
    TfsLentParent::KeepAll(); // script code starts: an object lent to a running member is counted
    // Saved rather than simply cleared at the end: when a recursive call returns, the outer one is
    // still executing.
    const bool wasExecuting = FExecuting;
    FExecuting = true;
    if (FIsFunc && FRefItem) ResetResult();
    // Climbs to the script that is marked as the main one; if the chain ends without one, the
    // running-script bookkeeping is skipped.
    TfsScript* mainProg = FProgram;
    while (mainProg && !mainProg->MainProg()) mainProg = mainProg->Parent();
    TfsScript* savedProgRunning = mainProg ? mainProg->ProgRunning() : nullptr;
    if (mainProg) mainProg->SetProgRunning(FProgram);
    // A break or continue outside any loop of the body ends with this run: the next call starts clean and an
    // activation further up (one in a finally part with a break pending) gets its own flags back.
    const bool breakCalled = FProgram->BreakCalled(), continueCalled = FProgram->ContinueCalled();
    FProgram->SetBreakCalled(false);
    FProgram->SetContinueCalled(false);
    FProgram->SetExitCalled(false);
    FProgram->SetTerminated(false);
    FProgram->SetIsRunning(true);

    TScriptingContext* ctx = CurrentScriptingContext();
    // Shared by both ways out. The call stack entry is pushed before the try and is popped
    // unconditionally, whereas the frame is popped only if its push succeeded. The exit flag is
    // cleared, not restored, so an exit in the body ends this procedure and not its caller.
    auto finish = [&](bool AFramePushed) {
        if (AFramePushed && ctx->FrameStackTop() >= 0) ctx->PopFrame();
        FProgram->PopCallStack();
        FProgram->SetBreakCalled(breakCalled);
        FProgram->SetContinueCalled(continueCalled);
        FProgram->SetExitCalled(false);
        FProgram->SetTerminated(false);
        FProgram->SetIsRunning(false);
        if (mainProg) mainProg->SetProgRunning(savedProgRunning);
        FExecuting = wasExecuting;
    };

    FProgram->PushCallStackOf(FName, FSourceUnit, FSourcePos);
    bool framePushed = false;
    try {
        // the frame names this procedure's own texts: they outlive the frame
        ctx->PushFrameOf(&FSourceUnit, &FSourcePos, &FName);
        framePushed = true;
        FProgram->Statement()->Execute();
    } catch (...) {
        finish(framePushed);
        throw;
    }
    finish(framePushed);
    // Read after the cleanup, so a read hook on Result runs with the caller's state back in place.
    // A procedure without a result answers Null.
    if (FIsFunc && FRefItem) return FRefItem->GetValue();
    return Null();
}

void TfsProcVariable::ClearARCVariables(const String& ASourcePos) {
    ARCDebug([&] {
        return Format(u"clear procedure %0:s.%1:s (%2:s, called from %3:s)",
                      {FSourceUnit, FName, FSourcePos, ASourcePos});
    });
    FProgram->ClearLocalARCVariables();
}

// For a procedure named Foo and position 12:3 this gives "Foo (12:3)"; the base list answers an
// empty text.
String TfsProcVariable::CallstackText(const String& ASourcePos) {
    return Format(u"%0:s (%1:s)", {FName, ASourcePos});
}
