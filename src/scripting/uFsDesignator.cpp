#include "scripting/uFsDesignator.h"

#include <memory>
#include <utility>
#include <vector>

#include "scripting/uARCVariants.h"
#include "scripting/uFsCalls.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsExpression.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"

namespace {

const String cCallstackMarker = u"scripting callstack:";

// Only the innermost designator adds the call stack: an outer one finds the marker already.
void AppendCallstack(Exception& E, TScriptingContext* ACtx) {
    if (E.Message().find(cCallstackMarker) != String::npos) return;
    E.SetMessage(E.Message() + u"\r\n\r\n" + cCallstackMarker + u"\r\n" + ACtx->Callstack());
}

// Whether a parameter of AItem is a var parameter: its arguments are read as var targets.
bool AnyVarParam(TfsCustomVariable* AItem) {
    if (auto* proc = fsAs<TfsProcVariable>(AItem)) return proc->HasVarParams();
    for (Integer k = 0; k < AItem->Count(); ++k)
        if (AItem->Params(k)->IsVarParam()) return true;
    return false;
}

// The designator that a var argument names, nil for a plain variable (nothing to remember for it).
TfsDesignator* VarArgumentDesignator(TfsCustomVariable* AArg) {
    auto* e = dynamic_cast<TfsExpression*>(AArg);
    auto* node = e ? dynamic_cast<TfsDesignatorNode*>(e->Root()) : nullptr;
    if (!node || node->Designator()->Is<TfsVariableDesignator>()) return nullptr;
    return node->Designator();
}

// The var arguments of one call, read once: where each pointed, by argument position.
using TfsVarTargets = std::vector<TfsVarTarget>;

// Reads the arguments of AItem into ATemp; ATargets (sized to the count) remembers where each var argument
// pointed.
void ReadArguments(TfsCustomVariable* AItem, TfsDesignatorItem* di, Integer ACount, Variant* ATemp,
                   TfsVarTargets& ATargets) {
    ATargets.resize(static_cast<size_t>(ACount));
    for (Integer k = 0; k < ACount; ++k) {
        TfsDesignator* d = AItem->Params(k)->IsVarParam() ? VarArgumentDesignator(di->Arg(k)) : nullptr;
        ATemp[k] = d ? d->ReadVarTarget(ATargets[static_cast<size_t>(k)]) : di->Arg(k)->GetValue();
    }
}

// Writes a var parameter's value back into its argument, where the call read it.
void WriteVarArgument(TfsCustomExpression* AArg, const TfsVarTargets* ATargets, Integer k, const Variant& AValue) {
    const size_t at = static_cast<size_t>(k);
    const TfsVarTarget* target = ATargets && at < ATargets->size() ? &(*ATargets)[at] : nullptr;
    if (target && target->Designator && !AArg->IsReadOnly())
        target->Designator->WriteVarTarget(*target, AValue);
    else
        AArg->SetValue(AValue);
}

// A call of a procedure that runs already: the running activation's variables, kept aside, and what the
// call wrote into its var parameters. That reaches the arguments only once the variables are back, or their
// restore would overwrite it (an argument is often one of them, and an index in it is read with the running
// activation's values).
struct TRecursiveCall {
    TQxTempVariables Saved;
    std::vector<std::pair<Integer, Variant>> VarBack;
    TfsVarTargets Targets;
};

// A method called again while its handler runs (the handler called back into the script): the parameters of
// the call under way, given back when this call ends. Out of line: the common call never needs it.
[[gnu::noinline]] std::unique_ptr<std::vector<Variant>> SaveRunningArguments(TfsCustomHelper* AHelper) {
    auto* method = fsAs<TfsMethodHelper>(static_cast<TObject*>(AHelper));
    if (!method || !method->CallRunning()) return nullptr;
    auto saved = std::make_unique<std::vector<Variant>>();
    for (Integer k = 0; k < method->Count(); ++k) saved->push_back(*method->Params(k)->PValue());
    return saved;
}

void GiveRunningArgumentsBack(TfsCustomHelper* AHelper, std::vector<Variant>& ASaved) {
    for (size_t k = 0; k < ASaved.size(); ++k) *AHelper->Params(static_cast<Integer>(k))->PValue() = std::move(ASaved[k]);
}

// Gives the running activation its variables back, then the arguments of the var parameters their values;
// a failure leaves the call's call-stack entry popped. Out of line: the common call's end stays short.
[[gnu::noinline]] void EndRecursiveCall(TfsScript* AProgram, TfsProcVariable* AProc, TRecursiveCall& ACall,
                                        TfsDesignatorItem* AItem, TScriptingContext* ACtx) {
    try {
        AProgram->RestoreProcVariables(AProc, &ACall.Saved);
        for (auto& [k, value] : ACall.VarBack) WriteVarArgument(AItem->Arg(k), &ACall.Targets, k, value);
    } catch (Exception& e) {
        AppendCallstack(e, ACtx);
        ACtx->PopCallstack();
        throw;
    } catch (...) {
        ACtx->PopCallstack();
        throw;
    }
}

} // namespace

// ---- TfsDesignator

TfsDesignator::TfsDesignator(TfsScript* AProgram)
    : TfsCustomVariable(String(), fvtInt64, String()), FMainProg(AProgram), FProgram(AProgram) {
    for (TfsScript* s = AProgram; s; s = s->Parent())
        if (s->MainProg()) {
            FMainProg = s;
            break;
        }
    if (AProgram && FMainProg) AProgram->SetUseClassLateBinding(FMainProg->UseClassLateBinding());
}

TfsDesignator::~TfsDesignator() = default;

void TfsDesignator::Finalize() {
    const Integer n = Count();
    if (n == 0) return;
    TfsCustomVariable* last = GetItem(n - 1)->Ref();
    if (!last) return;
    FTyp = last->Typ();
    FTypeName = last->TypeName();
    if (FTyp == fvtConstructor) {
        // a constructor call gives an object of its class
        FTyp = fvtClass;
        if (n > 1 && GetItem(n - 2)->Ref()) FTypeName = GetItem(n - 2)->Ref()->TypeName();
    }
    FIsReadOnly = last->IsReadOnly();
    TfsCustomVariable* first = GetItem(0)->Ref();
    FKind = dkOther;
    // a parameter read in the procedure's body is a plain slot too
    if (n == 1 && first && (first->Is<TfsVariable>() || (first->Is<TfsParamItem>() && GetItem(0)->Count() == 0))) {
        FKind = dkVariable;
        FRefItem = first;
    } else if (n == 2 && first && first->Is<TfsStringVariable>() && GetItem(1)->Count() > 0) {
        FKind = dkStringArray;
        FRefItem = first;
        FRef1 = GetItem(1)->GetItem(0);
    } else if (n == 2 && first && first->Is<TfsVariable>() && first->Typ() == fvtArray && first->RefItem()) {
        FKind = dkArray;
        FRefItem = first;
        FRef1 = first->RefItem();
        FRef2 = GetItem(1);
    }
}

void TfsDesignator::Borrow(TfsDesignator* ADesignator) {
    FItems.swap(ADesignator->FItems);
    FKind = ADesignator->FKind;
    FRef1 = ADesignator->FRef1;
    FRef2 = ADesignator->FRef2;
    FTyp = ADesignator->FTyp;
    FTypeName = ADesignator->FTypeName;
    FIsReadOnly = ADesignator->FIsReadOnly;
    FRefItem = ADesignator->FRefItem;
}

void TfsDesignator::SetDoNewInstance(TfsClassVariable* Item) {
    if (Item->NewInstanceBeforeConstructor()) Item->SetDoNewInstance(true);
}

void TfsDesignator::CompileLateBinding() {
    // the source goes whatever the compilation gives: the next use works on the items as they are
    const String source = std::move(FLateBindingXmlSource);
    FLateBindingXmlSource.clear();
    std::unique_ptr<TfsCustomCompiler> compiler = CreateScriptCompiler(FProgram);
    if (!compiler) throw Exception(u"No script compiler is registered");
    std::unique_ptr<TfsDesignator> compiled(compiler->CompileDesignator(source));
    if (!compiled) throw Exception(u"Late-bound designator could not be compiled");
    Borrow(compiled.get());
}

Variant TfsDesignator::GetValue() {
    ResolveLateBinding();
    return DoCalcOf<false>(Null(), false, nullptr);
}

void TfsDesignator::SetValue(const Variant& Value) {
    ResolveLateBinding();
    DoCalcOf<false>(Value, true, nullptr);
}

// ---- TfsDesignatorItem

TfsNodeKind TfsDesignatorItem::KindOf(TfsCustomVariable* ARef) {
    if (!ARef) return TfsNodeKind::Unknown;
    if (ARef->Is<TfsDesignator>()) return TfsNodeKind::Designator;
    if (ARef->Is<TfsProcVariable>()) return TfsNodeKind::Proc;
    if (ARef->Is<TfsCustomHelper>()) return TfsNodeKind::Helper;
    if (ARef->Is<TfsClassVariable>()) return TfsNodeKind::Class;
    return TfsNodeKind::Other;
}

bool TfsDesignatorItem::AnyVarParam() const { return FRef && ::AnyVarParam(FRef); }

void TfsDesignatorItem::Classify() {
    FNodeKind = KindOf(FRef);
    FHostKind = TfsHostKind::None;
    if (!FRef) return;
    // told by the class records themselves: a derived class may read or call otherwise
    const TClassInfo* cls = &FRef->ClassInfo();
    if (cls == &TfsVariable::StaticClassInfo()) FHostKind = TfsHostKind::Variable;
    else if (cls == &TfsMethodHelper::StaticClassInfo()) FHostKind = TfsHostKind::Method;
    else if (cls == &TfsPropertyHelper::StaticClassInfo()) FHostKind = TfsHostKind::Property;
}

// The arguments of a call that has var parameters, or whose arguments are handed in or kept: apart from
// CalcNode, so that the common call stays small enough for the compiler to keep its value moves inline.
namespace {

[[gnu::noinline]] void ReadCallArguments(TfsDesignator* self, Integer i, TfsDesignatorItem* di, Integer argc,
                                         TfsValueBuffer& temp, std::unique_ptr<TfsVarTargets>& targets,
                                         const TfsNodeArgs* AArgs) {
    TfsCustomVariable* item = di->Ref();
    if (AArgs && AArgs->In)
        for (Integer k = 0; k < argc; ++k) temp[k] = (*AArgs->In)[static_cast<size_t>(k)];
    else if (item->IsMacro())
        TfsDesignatorCalc::CalculateParams(item, temp, self, i);
    else if (di->VarArgs()) {
        targets = std::make_unique<TfsVarTargets>();
        ReadArguments(item, di, argc, &temp[0], *targets);
    } else
        for (Integer k = 0; k < argc; ++k) temp[k] = di->Arg(k)->GetValue();
    if (AArgs && AArgs->Out) AArgs->Out->assign(&temp[0], &temp[0] + argc);
}

// What a call wrote into its var parameters, back into the arguments: where they pointed when read, or,
// for a call of a running procedure, once its variables are back.
[[gnu::noinline]] void WriteBackVarArguments(TfsDesignator* self, Integer i, TfsDesignatorItem* di, Integer argc,
                                             std::unique_ptr<TfsVarTargets>& targets, TRecursiveCall* recursive) {
    TfsCustomVariable* item = di->Ref();
    if (recursive) {
        for (Integer k = 0; k < argc; ++k)
            if (item->Params(k)->IsVarParam()) recursive->VarBack.emplace_back(k, item->Params(k)->GetValue());
        if (targets) recursive->Targets = std::move(*targets);
    } else if (targets && !targets->empty()) {
        for (Integer k = 0; k < argc; ++k)
            if (item->Params(k)->IsVarParam())
                WriteVarArgument(di->Arg(k), targets.get(), k, item->Params(k)->GetValue());
    } else {
        TfsDesignatorCalc::CopyBackVarParams(item, self, i);
    }
}

} // namespace

// The steps of one node; the kind of its symbol was decided once, so that nothing here tests classes.
void TfsDesignator::CalcNode(TScriptingContext* ACtx, Integer i, Integer n, TfsDesignatorItem* di, TfsNodeKind kind,
                             const Variant& AValue, bool AFlag, Variant& val, TfsCustomVariable*& prev,
                             TfsLentParent* ALent, const TfsNodeArgs* AArgs) {
    TfsCustomVariable* item = di->Ref();
    const String& pos = di->SourcePos();
    // The entry names the node through this designator, which outlives it: a shared helper's own
    // parent may still be another call's (or a freed script's) while the arguments are computed.
    ACtx->PushCallstack(this, i);
    // A helper serves every script that reaches its class: its call state is this call's only, and
    // what an outer call had is given back however this one ends.
    auto* helper = kind == TfsNodeKind::Helper ? static_cast<TfsCustomHelper*>(item) : nullptr;
    TfsCustomVariable* const savedParentRef = helper ? helper->ParentRef() : nullptr;
    TfsScript* const savedProg = helper ? helper->Prog() : nullptr;
    auto* proc = kind == TfsNodeKind::Proc ? static_cast<TfsProcVariable*>(item) : nullptr;
    std::unique_ptr<TRecursiveCall> recursive;
    if (proc && proc->Executing() && FProgram) {
        recursive = std::make_unique<TRecursiveCall>();
        FProgram->SaveProcVariables(proc, &recursive->Saved);
    }
    std::unique_ptr<std::vector<Variant>> runningArgs;
    if (helper && helper->Count() > 0) runningArgs = SaveRunningArguments(helper);
    auto finish = [&]() __attribute__((always_inline)) {
        if (proc) TfsDesignatorCalc::CleanProcValues(proc);
        if (helper) TfsDesignatorCalc::CleanHelperParent(helper);
        if (recursive) EndRecursiveCall(FProgram, proc, *recursive, di, ACtx);
        if (helper) {
            helper->SetParentRef(savedParentRef);
            helper->SetProg(savedProg);
            if (runningArgs) [[unlikely]]
                GiveRunningArgumentsBack(helper, *runningArgs);
        }
        ACtx->PopCallstack();
    };
    auto clearOnError = [&] {
        try {
            item->ClearARCVariables(pos);
        } catch (...) {
            // the call's own error is the one to report
        }
        finish();
    };
    // where the var arguments pointed when they were read: written back there (made only for such a call)
    std::unique_ptr<TfsVarTargets> targets;
    try {
        const Integer argc = item->Count();
        // var parameters, or arguments handed in or kept: the steps for them stay out of every other call
        const bool special = argc > 0 && (AArgs || di->VarArgs());
        if (argc > 0) {
            // every argument first, then the parameters: an argument may read a parameter of the same symbol
            TfsValueBuffer temp(argc);
            if (special) [[unlikely]]
                ReadCallArguments(this, i, di, argc, temp, targets, AArgs);
            else if (item->IsMacro())
                TfsDesignatorCalc::CalculateParams(item, temp, this, i);
            else
                for (Integer k = 0; k < argc; ++k) temp[k] = di->Arg(k)->GetValue();
            if (item->Typ() == fvtClass)
                TfsDesignatorCalc::CopyCalculated(item, this, i, temp, FProgram); // with the type-cast test
            else
                for (Integer k = 0; k < argc; ++k) item->Params(k)->TakeValue(temp[k]);
        }
        // the object goes to the member as it is: its count is not raised and lowered again for the call
        if (ALent && helper) ALent->HandTo(helper, prev, FProgram);
        else if (helper) TfsDesignatorCalc::HandParent(helper, std::move(val), prev, FProgram);
        prev = item;
        const bool last = i + 1 == n;
        if (AFlag && last) {
            item->SetValue(AValue);
        } else {
            item->SetNeedResult(FNeedResult || !last);
            if (kind == TfsNodeKind::Class) static_cast<TfsClassVariable*>(item)->SetDoNewInstance(false);
            if (item->Typ() == fvtClass && !last && GetItem(i + 1)->Ref()->Typ() == fvtConstructor) {
                if (kind != TfsNodeKind::Class) throw EInvalidCast(u"Invalid class typecast");
                SetDoNewInstance(static_cast<TfsClassVariable*>(item));
            }
            val = item->GetValue();
        }
        if (special) [[unlikely]]
            WriteBackVarArguments(this, i, di, argc, targets, recursive.get());
    } catch (Exception& e) {
        AppendCallstack(e, ACtx);
        clearOnError();
        throw;
    } catch (...) {
        clearOnError();
        throw;
    }
    try {
        item->ClearARCVariables(pos);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// A host member runs no script code of its own: no recursion to guard, no procedure to clean. When the method's
// handler can take the arguments directly (see TfsMethodHelper::CallWithArguments) and no log of releases is
// on, the parameters, their copy-back and their clean-up have nothing to do and are skipped; errors, their
// texts and the call-stack entry are CalcNode's.
void TfsDesignator::CallHostMember(TScriptingContext* ACtx, Integer i, Integer n, TfsDesignatorItem* di,
                                   TfsCustomHelper* helper, bool AMethod, Variant& val, TfsCustomVariable*& prev,
                                   TfsLentParent& ALent) {
    ACtx->PushCallstack(this, i);
    TfsCustomVariable* const savedParentRef = helper->ParentRef();
    TfsScript* const savedProg = helper->Prog();
    std::unique_ptr<std::vector<Variant>> runningArgs;
    if (AMethod && static_cast<TfsMethodHelper*>(helper)->CallRunning()) [[unlikely]]
        runningArgs = SaveRunningArguments(helper);
    // inlined: the lambdas are the common path of every host call
    auto finish = [&]() __attribute__((always_inline)) {
        if (helper->ParentLent())
            helper->DropLentParent();
        else
            TfsDesignatorCalc::CleanHelperParent(helper);
        helper->SetParentRef(savedParentRef);
        helper->SetProg(savedProg);
        if (runningArgs) [[unlikely]]
            GiveRunningArgumentsBack(helper, *runningArgs);
        ACtx->PopCallstack();
    };
    bool direct = false;
    try {
        const Integer argc = helper->Count();
        const bool last = i + 1 == n;
        auto handOver = [&]() __attribute__((always_inline)) {
            ALent.HandTo(helper, prev, FProgram);
            prev = helper;
            helper->SetNeedResult(FNeedResult || !last);
            if (helper->Typ() == fvtClass && !last && GetItem(i + 1)->Ref()->Typ() == fvtConstructor)
                throw EInvalidCast(u"Invalid class typecast");
        };
        if (argc == 0) {
            handOver();
            if (!AMethod) {
                val = static_cast<TfsPropertyHelper*>(helper)->TfsPropertyHelper::GetValue();
                direct = true; // a property's clean-up has nothing to do
            } else if (!ARCScriptingLog()) {
                direct = static_cast<TfsMethodHelper*>(helper)->CallWithArguments(nullptr, 0, val);
            }
            if (!direct) val = helper->GetValue();
        } else {
            // every argument first, then the call: an argument may call the same member
            auto call = [&](Variant* AArgs) __attribute__((always_inline)) {
                handOver();
                if (AMethod && !ARCScriptingLog())
                    direct = static_cast<TfsMethodHelper*>(helper)->CallWithArguments(AArgs, argc, val);
                if (!direct) {
                    for (Integer k = 0; k < argc; ++k) helper->Params(k)->TakeValue(AArgs[k]);
                    val = helper->GetValue();
                    TfsDesignatorCalc::CopyBackVarParams(helper, this, i);
                }
            };
            if (argc == 1) { // the common case without a buffer
                Variant arg = di->Arg(0)->GetValue();
                call(&arg);
            } else {
                TfsValueBuffer temp(argc);
                for (Integer k = 0; k < argc; ++k) temp[k] = di->Arg(k)->GetValue();
                call(&temp[0]);
            }
        }
    } catch (Exception& e) {
        AppendCallstack(e, ACtx);
        try {
            helper->ClearARCVariables(di->SourcePos());
        } catch (...) {
            // the call's own error is the one to report
        }
        finish();
        throw;
    } catch (...) {
        try {
            helper->ClearARCVariables(di->SourcePos());
        } catch (...) {
        }
        finish();
        throw;
    }
    if (!direct) {
        try {
            helper->ClearARCVariables(di->SourcePos());
        } catch (...) {
            finish();
            throw;
        }
    }
    finish();
}

template <bool ABinding>
Variant TfsDesignator::DoCalcOf(const Variant& AValue, bool AFlag, TfsVarTarget* ABind) {
    Variant val = Null();
    TfsCustomVariable* prev = nullptr;
    TScriptingContext* ctx = CurrentScriptingContext();
    const Integer n = Count();
    for (Integer i = 0; i < n; ++i) {
        auto* di = static_cast<TfsDesignatorItem*>(FItems[static_cast<size_t>(i)]);
        const TfsNodeKind kind = di->NodeKind();
        if (kind == TfsNodeKind::Unknown) throw Exception(u"Designator item without a symbol");
        if (kind == TfsNodeKind::Designator) {
            auto* nested = static_cast<TfsDesignator*>(di->Ref());
            val = nested->GetValue();
            prev = nested;
            continue;
        }
        TfsCustomVariable* item = di->Ref();
        if (ABinding && i + 1 == n) {
            // the last node of a var argument: what it is called on and its arguments are kept
            ABind->Designator = this;
            ABind->Parent = val;
            ABind->Prev = prev;
            const TfsNodeArgs keep{&ABind->Args, nullptr};
            CalcNode(ctx, i, n, di, kind, AValue, AFlag, val, prev, nullptr, &keep);
            continue;
        }
        // "v.Member(...)" on a variable holding a counted object, with a host property or method: the member
        // gets the object lent from the variable (see TfsLentParent), one count pair fewer per call.
        if (!ABinding && kind == TfsNodeKind::Other && i + 1 < n && di->HostKind() == TfsHostKind::Variable &&
            item->Count() == 0 && !item->OnGetVarValue() && VarIsARC(*item->PValue())) {
            auto* next = static_cast<TfsDesignatorItem*>(FItems[static_cast<size_t>(i + 1)]);
            TfsCustomVariable* member = next->Ref();
            const TfsHostKind memberKind = next->HostKind();
            const bool method = memberKind == TfsHostKind::Method;
            // a constructor after an object variable goes the general way, which refuses it
            if ((method && member->Typ() != fvtConstructor) || memberKind == TfsHostKind::Property) {
                item->SetNeedResult(true);
                TfsLentParent lent(*item->PValue());
                prev = item;
                ++i;
                // a write, a macro's source arguments, a property with indices and var arguments go the
                // general way
                if ((AFlag && i + 1 == n) || member->IsMacro() || (!method && member->Count() > 0) ||
                    (member->Count() > 0 && next->VarArgs()))
                    CalcNode(ctx, i, n, next, TfsNodeKind::Helper, AValue, AFlag, val, prev, &lent);
                else
                    CallHostMember(ctx, i, n, next, static_cast<TfsCustomHelper*>(member), method, val, prev, lent);
                continue;
            }
        }
        // The object before a member ("l" of "l.Add(...)"): a plain variable is only read, so the steps of a
        // call (parameters, clean-ups of a member or procedure) have nothing to do for it.
        if (kind == TfsNodeKind::Other && i + 1 < n && di->HostKind() == TfsHostKind::Variable &&
            item->Count() == 0 && !(item->Typ() == fvtClass && GetItem(i + 1)->Ref()->Typ() == fvtConstructor)) {
            ctx->PushCallstack(this, i);
            try {
                item->SetNeedResult(true);
                val = item->GetValue();
            } catch (Exception& e) {
                AppendCallstack(e, ctx);
                ctx->PopCallstack();
                throw;
            } catch (...) {
                ctx->PopCallstack();
                throw;
            }
            ctx->PopCallstack();
            prev = item;
            continue;
        }
        CalcNode(ctx, i, n, di, kind, AValue, AFlag, val, prev);
    }
    return val;
}

Variant TfsDesignator::ReadVarTarget(TfsVarTarget& ATarget) {
    ResolveLateBinding();
    return DoCalcOf<true>(Null(), false, &ATarget);
}

void TfsDesignator::WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value) {
    const Integer n = Count();
    if (!ATarget.Designator || n == 0) {
        SetValue(Value);
        return;
    }
    auto* di = GetItem(n - 1);
    Variant val = ATarget.Parent;
    TfsCustomVariable* prev = ATarget.Prev;
    const TfsNodeArgs given{nullptr, &ATarget.Args};
    CalcNode(CurrentScriptingContext(), n - 1, n, di, di->NodeKind(), Value, true, val, prev, nullptr, &given);
}

String TfsDesignator::CallstackEntryText(Integer AIndex) {
    TfsDesignatorItem* di = GetItem(AIndex);
    TfsCustomVariable* item = di->Ref();
    if (auto* helper = fsAs<TfsCustomHelper>(item))
        return helper->CallstackTextOf(AIndex > 0 ? GetItem(AIndex - 1)->Ref() : nullptr, di->SourcePos());
    return item->CallstackText(di->SourcePos());
}

// ---- the short designators

TfsDesignator* fsShortDesignator(TfsDesignator* ADesignator) {
    TfsDesignator* result = nullptr;
    switch (ADesignator->Kind()) {
    case dkVariable: result = new TfsVariableDesignator(ADesignator->Program()); break;
    case dkStringArray: result = new TfsStringDesignator(ADesignator->Program()); break;
    case dkArray: result = new TfsArrayDesignator(ADesignator->Program()); break;
    case dkOther: return ADesignator;
    }
    result->Borrow(ADesignator);
    delete ADesignator;
    return result;
}

Variant TfsVariableDesignator::GetValue() { return FRefItem->GetValue(); }

void TfsVariableDesignator::SetValue(const Variant& Value) { FRefItem->SetValue(Value); }

Integer TfsStringDesignator::Index(const Variant& AIndex, const String& AStr) {
    const Integer index = AIndex.AsInteger();
    if (index < 1 || index > static_cast<Integer>(AStr.size())) throw ERangeError(u"Range check error");
    return index;
}

Variant TfsStringDesignator::GetValue() {
    const String s = FRefItem->GetValue().AsString();
    return Variant(String(1, s[static_cast<size_t>(Index(FRef1->GetValue(), s) - 1)]));
}

void TfsStringDesignator::Write(const Variant& AIndex, const Variant& Value) {
    const String text = Value.AsString();
    if (auto* sv = fsAs<TfsStringVariable>(FRefItem)) {
        const Integer index = Index(AIndex, sv->Str());
        if (text.empty()) throw ERangeError(u"Range check error");
        sv->Str()[static_cast<size_t>(index - 1)] = text[0];
        return;
    }
    String s = FRefItem->GetValue().AsString();
    const Integer index = Index(AIndex, s);
    if (text.empty()) throw ERangeError(u"Range check error");
    s[static_cast<size_t>(index - 1)] = text[0];
    FRefItem->SetValue(Variant(s));
}

void TfsStringDesignator::SetValue(const Variant& Value) { Write(FRef1->GetValue(), Value); }

Variant TfsStringDesignator::ReadVarTarget(TfsVarTarget& ATarget) {
    ATarget.Designator = this;
    ATarget.Args.assign(1, FRef1->GetValue());
    const String s = FRefItem->GetValue().AsString();
    return Variant(String(1, s[static_cast<size_t>(Index(ATarget.Args[0], s) - 1)]));
}

void TfsStringDesignator::WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value) {
    if (ATarget.Args.empty()) SetValue(Value);
    else Write(ATarget.Args[0], Value);
}

void TfsArrayDesignator::PrepareHelper(const std::vector<Variant>* AIndices, std::vector<Variant>* AKeep) {
    auto* helper = static_cast<TfsCustomHelper*>(FRef1);
    // every index first: an index may read the same array through the same helper
    const Integer n = FRef2->Count();
    TfsValueBuffer indices(n);
    for (Integer k = 0; k < n; ++k)
        indices[k] = AIndices ? (*AIndices)[static_cast<size_t>(k)] : FRef2->GetItem(k)->GetValue();
    if (AKeep && n > 0) AKeep->assign(&indices[0], &indices[0] + n);
    helper->SetParentRef(FRefItem);
    const Variant& arr = *FRefItem->PValue();
    const Integer dims = VarArrayDimCount(arr);
    for (Integer k = 0; k < n; ++k) {
        const Variant& index = indices[k];
        if (k < helper->Count()) helper->Params(k)->SetValue(index);
        // an element outside the array is a range error, not a stray read or write
        if (k < dims) {
            const Integer i = index.AsInteger();
            if (i < VarArrayLowBound(arr, k + 1) || i > VarArrayHighBound(arr, k + 1))
                throw EVariantRangeCheckError(u"Range check error");
        }
    }
}

Variant TfsArrayDesignator::GetValue() {
    PrepareHelper();
    return FRef1->GetValue();
}

void TfsArrayDesignator::SetValue(const Variant& Value) {
    PrepareHelper();
    FRef1->SetValue(Value);
}

Variant TfsArrayDesignator::ReadVarTarget(TfsVarTarget& ATarget) {
    ATarget.Designator = this;
    PrepareHelper(nullptr, &ATarget.Args);
    return FRef1->GetValue();
}

void TfsArrayDesignator::WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value) {
    PrepareHelper(ATarget.Args.size() == static_cast<size_t>(FRef2->Count()) ? &ATarget.Args : nullptr);
    FRef1->SetValue(Value);
}

// ---- TfsSetExpression

Variant TfsSetExpression::GetValue() {
    Variant result = VarArrayCreate({0, Count() - 1}, varVariant);
    for (Integer i = 0; i < Count(); ++i) {
        TfsCustomExpression* e = GetItem(i);
        VarArrayPut(result, e ? e->GetValue() : Null(), {i});
    }
    return result;
}

bool TfsSetExpression::Check(const Variant& Value) {
    bool result = false;
    Integer i = 0;
    while (i < Count()) {
        TfsCustomExpression* e = GetItem(i);
        if (i == Count() - 1 || GetItem(i + 1) != nullptr) {
            result = e && Value == e->GetValue();
            ++i;
        } else {
            // a range: the item, the separator, the upper bound
            TfsCustomExpression* upper = i + 2 < Count() ? GetItem(i + 2) : nullptr;
            result = e && upper && Value >= e->GetValue() && Value <= upper->GetValue();
            i += 3;
        }
        if (result) break;
    }
    return result;
}
