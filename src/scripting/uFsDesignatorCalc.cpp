/*
 * Carries out the work for a single node of a designator expression, and converts between set
 * variants and bit masks. Arguments are evaluated into a temporary buffer and then written to the
 * symbol's parameters, a helper symbol receives the value of the node before it, and the symbol is
 * then read or assigned. The static functions keep no state of their own: everything passes
 * through the symbol, so values left in its parameters or parent persist until a cleaning step
 * empties them. Var parameters therefore have to be copied back before that cleaning.
 */
#include "scripting/uFsDesignatorCalc.h"

#include "scripting/uARCVariants.h"
#include "scripting/uFsCalls.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsScript.h"

namespace {

// A set object reference: a non-zero 64-bit integer (a handle) or an object variant that is not 0.
bool IsObjectReference(const Variant& V) {
    if (V.VType() == varInt64 || V.VType() == varUInt64) return V.AsInt64() != 0;
    if (VarIsARC(V)) return V.AsInt64() != 0;
    return false;
}

// The live object a reference names; nil when it names none.
TObject* LiveObject(const Variant& V) {
    if (VarIsARC(V)) {
        try {
            return VarARCInstance(V);
        } catch (const EVariantARCInvalidUse&) {
            return nullptr;
        }
    }
    // Any variant that is not an object variant is read as an integer handle, so callers test with
    // IsObjectReference first.
    return TObject::QxFromHandle(V.AsInt64());
}

// The assignment test of a type cast: the object must be of the class item's host class or below it.
bool ObjectFits(const Variant& V, TfsCustomVariable* Item, TfsScript* FProgram) {
    TObject* object = LiveObject(V);
    // A reference that names no live object fails the cast, even when there would be no host class
    // to test against.
    if (!object) return false;
    auto* cls = fsAs<TfsClassVariable>(Item);
    // An item that is not itself a class variable is resolved through its type name, which needs a
    // script; without one the cast is accepted below.
    if (!cls && FProgram) cls = FProgram->FindClass(Item->TypeName());
    if (!cls || !cls->ClassRef()) return true; // no host class to test against
    return object->InheritsFrom(*cls->ClassRef());
}

// Assigned, not moved: a move may not raise, so a release that raises would end the process instead of
// reaching the catch. Apart from the test below, which every call of every procedure makes for each
// parameter.
[[gnu::noinline]] void ReleaseValue(Variant& V) {
    if (V.VType() == varDispatch) {
        const Variant none = Null();
        try {
            V = none;
        } catch (...) {
            V.Data().VType = varNull; // the reference is dropped without its release
        }
    } else if (VarIsARC(V)) {
        const Variant none;
        try {
            V = none;
        } catch (...) {
            // a failing release must not hide the call's own error
        }
    }
}

inline void CleanValue(Variant& V) {
    if (V.VType() == varDispatch || VarIsARC(V)) [[unlikely]] ReleaseValue(V);
}

} // namespace

void TfsDesignatorNodes::SetDoNewInstance(TfsClassVariable* AItem) {
    // Sets the flag but never clears it; AssignValueToLastDesignatorNode clears it before each
    // read, so a request from an earlier evaluation does not linger.
    if (AItem->NewInstanceBeforeConstructor()) AItem->SetDoNewInstance(true);
}

void TfsDesignatorCalc::CalculateItemParams(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i,
                                           TfsScript* FProgram) {
    if (Item->Count() == 0) return;
    // The buffer is needed because an argument may call the same symbol. In f(1, f(2, 3)), writing
    // 1 straight into the first parameter would let the inner call replace it with 2 before the
    // outer call runs.
    TfsValueBuffer temp(Item->Count());
    CalculateParams(Item, temp, ADesignator, i);
    CopyCalculated(Item, ADesignator, i, temp, FProgram);
}

void TfsDesignatorCalc::CalculateParams(TfsCustomVariable* Item, TfsValueBuffer& Temp1,
                                        TfsDesignatorNodes* ADesignator, Integer Index) {
    // A macro's arguments are not evaluated here: it receives their source text, so any side
    // effects in them do not happen at this point.
    for (Integer k = 0; k < Item->Count(); ++k)
        Temp1[k] = Item->IsMacro() ? Variant(ADesignator->NodeArgumentSource(Index, k))
                                                        : ADesignator->NodeArgument(Index, k)->GetValue();
}

void TfsDesignatorCalc::CopyCalculated(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i,
                                       const TfsValueBuffer& Temp1, TfsScript* FProgram) {
    for (Integer k = 0; k < Item->Count(); ++k) {
        const Variant& slot = Temp1[k];
        TfsCustomVariable* arg = ADesignator->NodeArgument(i, k);
        // The check applies to a class-typed argument holding a set reference, passed to a
        // class-typed item that is neither a method helper nor has a RefItem. Nil and plain values
        // skip it and are written as they are.
        if (arg->Typ() == fvtClass && IsObjectReference(slot) && Item->Typ() == fvtClass &&
            !Item->Is<TfsMethodHelper>() && !Item->RefItem() && !ObjectFits(slot, Item, FProgram))
            throw Exception(Format(u"Invalid scripting classes type cast %s to %s.",
                                   {arg->GetAliasNameOf(slot, FProgram), Item->TypeName().empty() ? Item->Name() : Item->TypeName()}));
        // Check and write alternate per argument, so an exception at argument k leaves parameters
        // 0 to k-1 already overwritten.
        Item->Params(k)->SetValue(slot);
    }
}

void TfsDesignatorCalc::CopyValueAndVarRefence(TfsCustomVariable* Item, const Variant& Val, TfsCustomVariable* Ref,
                                               TfsScript* FProgram) {
    // Symbols that are not helpers have no parent to receive, and are left untouched.
    if (auto* helper = fsAs<TfsCustomHelper>(Item)) HandParent(helper, Val, Ref, FProgram);
}

void TfsDesignatorCalc::HandParent(TfsCustomHelper* AHelper, const Variant& Val, TfsCustomVariable* Ref,
                                   TfsScript* FProgram) {
    AHelper->SetParentRef(Ref);
    if (AHelper->Is<TfsArrayHelper>()) {
        // For an array helper the value goes into the variable Ref points to, not into the helper;
        // with a null Ref it is dropped.
        if (Ref) *Ref->PValue() = Val;
    } else {
        AHelper->SetParentValue(Val);
    }
    AHelper->SetProg(FProgram);
}

void TfsDesignatorCalc::HandParent(TfsCustomHelper* AHelper, Variant&& Val, TfsCustomVariable* Ref,
                                   TfsScript* FProgram) {
    AHelper->SetParentRef(Ref);
    // told by its own class record: no class derives from the array helper
    if (&AHelper->ClassInfo() == &TfsArrayHelper::StaticClassInfo()) {
        if (Ref) *Ref->PValue() = Val;
    } else {
        AHelper->TakeParentValue(Val);
    }
    AHelper->SetProg(FProgram);
}

void TfsDesignatorCalc::AssignValueToLastDesignatorNode(bool Flag, Integer i, Integer Count, TfsCustomVariable* Item,
                                                        const Variant& AValue, bool NeedResult,
                                                        TfsDesignatorNodes* ADesignator, Variant& Val) {
    const bool last = i + 1 == Count;
    // On a write, the last node is assigned and Val keeps its previous content. Earlier nodes are
    // still read, since their values lead to the next one: in a.b.c := 5, a and b are read and c
    // is set.
    if (Flag && last) {
        Item->SetValue(AValue);
        return;
    }
    // A node in the middle always needs its result, even if the caller discards the final one.
    Item->SetNeedResult(NeedResult || !last);
    if (auto* cls = fsAs<TfsClassVariable>(Item)) cls->SetDoNewInstance(false);
    // The flag must be set before GetValue below, which is where the class item is evaluated. The
    // test on last keeps i + 1 within the nodes.
    if (Item->Typ() == fvtClass && !last && ADesignator->NodeRef(i + 1)->Typ() == fvtConstructor) {
        auto* cls = fsAs<TfsClassVariable>(Item);
        if (!cls) throw EInvalidCast(u"Invalid class typecast");
        ADesignator->SetDoNewInstance(cls);
    }
    Val = Item->GetValue();
}

void TfsDesignatorCalc::CopyBackVarParams(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i) {
    // Run this before CleanProcValues, which empties parameters holding dispatch or object
    // variants.
    for (Integer k = 0; k < Item->Count(); ++k)
        if (Item->Params(k)->IsVarParam()) ADesignator->NodeArgument(i, k)->SetValue(Item->Params(k)->GetValue());
}

void TfsDesignatorCalc::CleanDispatchParams(TfsCustomVariable* Item) {
    if (auto* proc = fsAs<TfsProcVariable>(Item)) CleanProcValues(proc);
}

void TfsDesignatorCalc::CleanProcValues(TfsProcVariable* AProc) {
    for (Integer k = 0; k < AProc->Count(); ++k) CleanValue(*AProc->Params(k)->PValue());
    // A function's result variable is cleaned too, so its value must have been fetched beforehand.
    if (AProc->IsFunc() && AProc->RefItem()) CleanValue(*AProc->RefItem()->PValue());
}

void TfsDesignatorCalc::CleanDispatchVariables(TfsCustomVariable* Item) {
    if (auto* helper = fsAs<TfsCustomHelper>(Item)) CleanHelperParent(helper);
}

void TfsDesignatorCalc::CleanHelperParent(TfsCustomHelper* AHelper) {
    if (AHelper->ParentLent()) { // nothing to release: the variable still counts it
        Variant none;
        AHelper->TakeParentValue(none);
        return;
    }
    CleanValue(AHelper->OwnParentValue());
}

void TfsDesignatorCalc::SaveLocalVariables(TfsCustomVariable* Item, TfsScript* FProgram, TQxTempVariables* mTempVars) {
    auto* proc = fsAs<TfsProcVariable>(Item);
    // Saving matters for recursion: a procedure already executing would otherwise have its
    // variables overwritten by the inner call.
    if (proc && proc->Executing()) FProgram->SaveProcVariables(proc, mTempVars);
}

Variant TfsPointerVariable::GetValue() {
    if (!fProg) return Null();
    // The name is looked up on every read, so a changed stored value takes effect at once.
    TfsCustomVariable* item = fProg->Find(VarToStr(FValue));
    return item ? item->GetValuePointer() : Null();
}

Integer SetVariantToMask(const Variant& V) {
    if (VarIsArray(V)) {
        uint32_t mask = 0;
        for (Integer i = VarArrayLowBound(V, 1); i <= VarArrayHighBound(V, 1); ++i) {
            // Elements are combined with OR, so {1, 3, 3} gives 2 | 8 = 10; adding would count the
            // repeated 3 twice.
            const Integer e = VarArrayGet(V, {i}).AsInteger();
            // a set holds an element once, however often it is listed
            if (e >= 0 && e < 32) mask |= uint32_t(1) << e;
        }
        return static_cast<Integer>(mask);
    }
    // Going through unsigned types keeps the low 32 bits without a range check: 4294967301 (2^32 +
    // 5) becomes 5, and -1 sets every bit.
    if (VarIsNumeric(V)) return static_cast<Integer>(static_cast<uint32_t>(static_cast<UInt64>(V.AsInt64())));
    return 0;
}

Variant MaskToSetVariant(Integer Mask) {
    // Unsigned, so that bit 31 of a negative mask is tested like the others. A mask of 10 yields
    // the elements 1 and 3.
    const auto bits = static_cast<uint32_t>(Mask);
    std::vector<Integer> elements;
    for (Integer n = 0; n < 32; ++n)
        if (bits & (uint32_t(1) << n)) elements.push_back(n);
    // The upper bound is the count minus one, so a mask of 0 asks for bounds 0 to -1, an array
    // without elements.
    Variant result = VarArrayCreate({0, static_cast<Integer>(elements.size()) - 1}, varVariant);
    for (size_t k = 0; k < elements.size(); ++k) VarArrayPut(result, Variant(elements[k]), {static_cast<Integer>(k)});
    return result;
}
