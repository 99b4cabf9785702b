#include "scripting/uFsCalls.h"

#include <memory>

#include "platform/rtl/StrUtils.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"

namespace {

const char16_t* const cEvaluateFunc = u"fsEvaluateFUNC";
const char16_t* const cModifyFunc = u"__modify__";
// The variable through which ModifyScriptValue hands its value over; no source text carries it.
const char16_t* const cModifyValueVar = u"__modify_value__";

bool IsSavedVariable(TObject* AItem) { return AItem->Is<TfsVariable>() || AItem->Is<TfsParamItem>(); }

// Calls AProc with the elements of AParams; with ACopyBack, every parameter's value goes back into its
// element afterwards. Variables of an activation running further up are saved and restored around it.
Variant CallProc(TfsScript* AScript, TfsProcVariable* AProc, Variant& AParams, bool ACopyBack) {
    TQxTempVariables saved;
    const bool running = AProc->Executing();
    if (running) AScript->SaveProcVariables(AProc, &saved);
    // the activation running further up gets its variables back also when this call fails: a host that
    // catches the error goes on with it
    auto giveBack = [&] {
        if (running && AProc->Executing()) AScript->RestoreProcVariables(AProc, &saved);
    };
    const bool isArray = VarIsArray(AParams);
    Variant result;
    try {
        if (isArray)
            for (Integer i = 0; i <= VarArrayHighBound(AParams, 1); ++i)
                AProc->Params(i)->SetValue(VarArrayGet(AParams, {i}));
        if (AProc->SourceUnit().empty()) AProc->SetSourceUnit(AScript->ScriptID());
        try {
            result = AProc->GetValue();
        } catch (...) {
            if (cScriptARCVariants) {
                try {
                    AProc->ClearARCVariables(AProc->SourcePos());
                } catch (...) {
                    // the call's own error is the one to report
                }
            }
            throw;
        }
        if (cScriptARCVariants) AProc->ClearARCVariables(AProc->SourcePos());
        if (ACopyBack && isArray)
            for (Integer i = 0; i <= VarArrayHighBound(AParams, 1); ++i)
                VarArrayPut(AParams, AProc->Params(i)->GetValue(), {i});
    } catch (...) {
        try {
            giveBack();
        } catch (...) {
            // the call's own error is the one to report
        }
        throw;
    }
    giveBack();
    return result;
}

TfsScript* NearestWith(TfsScript* AScript, bool (*AHas)(TfsScript*)) {
    for (TfsScript* s = AScript; s; s = s->Parent())
        if (AHas(s)) return s;
    return nullptr;
}

// Takes a handler off a script for the life of the guard and puts it back however the guard ends.
template <class H> class THandlerAside {
public:
    THandlerAside(TfsScript* AScript, H TfsScript::*AField) : fScript(AScript), fField(AField) {
        if (fScript) fSaved = std::exchange(fScript->*fField, H());
    }
    ~THandlerAside() {
        if (fScript) fScript->*fField = std::move(fSaved);
    }
    THandlerAside(const THandlerAside&) = delete;
    THandlerAside& operator=(const THandlerAside&) = delete;

private:
    TfsScript* fScript;
    H TfsScript::*fField;
    H fSaved;
};

// The script in which Evaluate and Modify compile: a child of the running procedure's local script, or
// of AScript when nothing runs, so that it sees that procedure's variables and every global.
std::unique_ptr<TfsScript> TemporaryScript(TfsScript* AScript, bool ACopyGetVarValue) {
    auto temp = std::make_unique<TfsScript>(nullptr);
    TfsScript* parent = AScript->ProgRunning() ? AScript->ProgRunning() : AScript;
    temp->SetParent(parent);
    if (ACopyGetVarValue) temp->OnGetVarValue = parent->OnGetVarValue;
    temp->SetSyntaxType(AScript->SyntaxType());
    return temp;
}

// Compiles ATemp and reads its function AFunc; a compile error answers its message (AFailed set).
Variant CompileAndCall(TfsScript* ATemp, const String& AFunc, bool& AFailed) {
    AFailed = false;
    if (!ATemp->Compile()) {
        AFailed = true;
        return Variant(ATemp->ErrorMsg());
    }
    TfsCustomVariable* func = ATemp->FindLocal(AFunc);
    return func ? func->GetValue() : Null();
}

String ModifyText(const String& ASyntaxType, const String& AExpression, const String& AValue) {
    if (!AnsiSameText(ASyntaxType, u"PascalScript")) return String();
    return u"function __modify__: Variant; begin " + AExpression + u" := " + AValue + u"; Result := " +
           AExpression + u"; end; begin end.";
}

Variant DoModify(TfsScript* AScript, const String& AExpression, const String& AValueText, const Variant* AValue) {
    std::unique_ptr<TfsScript> temp = TemporaryScript(AScript, false);
    THandlerAside<TfsRunLineEvent> lines(NearestWith(AScript, [](TfsScript* s) { return bool(s->OnRunLine); }),
                                         &TfsScript::OnRunLine);
    THandlerAside<TfsErrorEvent> errors(NearestWith(AScript, [](TfsScript* s) { return bool(s->OnError); }),
                                        &TfsScript::OnError);
    if (AValue) {
        auto* holder = new TfsVariable(cModifyValueVar, fvtVariant, String());
        holder->SetValue(*AValue);
        temp->Add(cModifyValueVar, holder);
    }
    temp->SetText(ModifyText(AScript->SyntaxType(), AExpression, AValueText));
    bool failed = false;
    return CompileAndCall(temp.get(), cModifyFunc, failed);
}

} // namespace

Integer TQxTempVariables::IndexOfVarName(const String& AName) const {
    for (Integer i = 0; i < Count(); ++i)
        if (Items(i)->Name == AName) return i;
    return -1;
}

void TfsScript::SaveProcVariables(TfsProcVariable* AProc, TQxTempVariables* ATemp) {
    TfsScript* local = AProc->Prog();
    for (Integer i = 0; i < local->Count(); ++i) {
        TObject* item = local->GetItem(i);
        if (!IsSavedVariable(item)) continue;
        auto* v = static_cast<TfsCustomVariable*>(item);
        ATemp->Add(new TQxVariableDescriptor(v->Name(), v->GetValue()));
    }
}

void TfsScript::RestoreProcVariables(TfsProcVariable* AProc, TQxTempVariables* ATemp) {
    TfsScript* local = AProc->Prog();
    for (Integer i = 0; i < local->Count(); ++i) {
        TObject* item = local->GetItem(i);
        if (!IsSavedVariable(item)) continue;
        auto* v = static_cast<TfsCustomVariable*>(item);
        const Integer k = ATemp->IndexOfVarName(v->Name());
        if (k >= 0) v->SetValue(ATemp->Items(k)->Value);
    }
}

Variant TfsScript::CallFunction(const String& Name, const Variant& Params, bool sGlobal) {
    CurrentScriptingContext()->SetErrorReported(false);
    auto* proc = dynamic_cast<TfsProcVariable*>(sGlobal ? Find(Name) : FindLocal(Name));
    if (!proc) return Null();
    Variant params = Params;
    return CallProc(this, proc, params, false);
}

Variant TfsScript::CallFunction1(const String& Name, Variant& Params, bool sGlobal) {
    auto* proc = dynamic_cast<TfsProcVariable*>(sGlobal ? Find(Name) : FindLocal(Name));
    if (!proc) return Null();
    return CallProc(this, proc, Params, true);
}

Variant TfsScript::CallFunction2(TfsProcVariable* Func, const Variant& Params) {
    CurrentScriptingContext()->SetErrorReported(false);
    if (!Func) return Null();
    Variant params = Params;
    return CallProc(this, Func, params, false);
}

Variant TfsScript::Evaluate(const String& Expression) { return EvaluateScriptWithValues(this, Expression, {}); }

Variant TfsScript::Modify(const String& Expression, const String& Value) {
    TfsLentParent::KeepAll(); // the host may set a variable whose object a running member has lent
    return DoModify(this, Expression, Value, nullptr);
}

Variant EvaluateScriptWithValues(TfsScript* AScript, const String& AExpression, const TScriptValues& AValues) {
    AScript->SetEvaluteRiseError(false);
    std::unique_ptr<TfsScript> temp = TemporaryScript(AScript, true);
    THandlerAside<TfsRunLineEvent> lines(NearestWith(AScript, [](TfsScript* s) { return bool(s->OnRunLine); }),
                                         &TfsScript::OnRunLine);
    for (const auto& [name, value] : AValues) {
        auto* holder = new TfsVariable(name, fvtVariant, String());
        holder->SetValue(value);
        temp->Add(name, holder);
    }
    const String& syntax = AScript->SyntaxType();
    String text;
    if (AnsiSameText(syntax, u"PascalScript"))
        text = u"function fsEvaluateFUNC: Variant; begin Result := " + AExpression + u" end; begin end.";
    else if (AnsiSameText(syntax, u"C++Script"))
        text = u"Variant fsEvaluateFUNC() { return " + AExpression + u"; } {}";
    else if (AnsiSameText(syntax, u"BasicScript"))
        text = u"function fsEvaluateFUNC\r\nreturn " + AExpression + u"\r\nend function";
    else if (AnsiSameText(syntax, u"JScript"))
        text = u"function fsEvaluateFUNC() { return (" + AExpression + u"); }";
    temp->SetText(text);
    bool failed = false;
    Variant result = CompileAndCall(temp.get(), cEvaluateFunc, failed);
    if (failed) AScript->SetEvaluteRiseError(true);
    return result;
}

Variant ModifyScriptValue(TfsScript* AScript, const String& AExpression, const Variant& AValue) {
    return DoModify(AScript, AExpression, cModifyValueVar, &AValue);
}
