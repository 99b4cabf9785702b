// Scripts built through the tree API: a main script with the standard type names, and a statement that runs
// a piece of host code as a procedure body (the statement kinds of a compiled program stand on the same
// base).
#pragma once

#include <functional>

#include "ScriptingFixture.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsScript.h"

class TCodeStatement : public TfsStatement {
    QX_CLASS(TCodeStatement, TfsStatement)
public:
    TCodeStatement(TfsScript* AProgram, std::function<void()> ACode)
        : TfsStatement(AProgram, String(), u"1:1"), fCode(std::move(ACode)) {}
    void Execute() override { fCode(); }

private:
    std::function<void()> fCode;
};

class ScriptFixture : public ScriptingFixture {
protected:
    void SetUp() override {
        ScriptingFixture::SetUp();
        fScript = std::make_unique<TfsScript>();
        const std::pair<const char16_t*, TfsVarType> types[] = {
            {u"Integer", fvtInt},   {u"Boolean", fvtBool}, {u"Extended", fvtFloat},   {u"Char", fvtChar},
            {u"String", fvtString}, {u"Variant", fvtVariant}, {u"Int64", fvtInt64},
            {u"Constructor", fvtConstructor}};
        for (const auto& [name, typ] : types) AddType(name, typ, String());
    }
    void TearDown() override {
        fScript.reset();
        ScriptingFixture::TearDown();
    }
    void AddType(const String& AName, TfsVarType ATyp, const String& ATypeName) {
        fScript->Add(AName, new TfsCustomVariable(AName, ATyp, ATypeName));
    }
    // A procedure of the main script whose body runs ABody.
    TfsProcVariable* AddProc(const String& AName, TfsVarType ATyp, const String& ATypeName, bool AIsFunc,
                             std::function<void(TfsProcVariable*)> ABody) {
        auto* p = new TfsProcVariable(AName, ATyp, ATypeName, fScript.get(), AIsFunc);
        p->Prog()->Statement()->Add(new TCodeStatement(p->Prog(), [p, ABody] { ABody(p); }));
        fScript->Add(AName, p);
        return p;
    }
    // A value parameter (or var parameter) named in the local script too, as the compiler does.
    static TfsParamItem* AddParam(TfsProcVariable* AProc, const String& AName, TfsVarType ATyp,
                                  bool AIsVar = false) {
        auto* item = new TfsParamItem(AName, ATyp, String(), false, AIsVar);
        AProc->Add(item);
        AProc->Prog()->Add(AName, item);
        return item;
    }
    static TfsVariable* AddLocal(TfsProcVariable* AProc, const String& AName, TfsVarType ATyp,
                                 const String& ATypeName = String()) {
        auto* v = new TfsVariable(AName, ATyp, ATypeName);
        AProc->Prog()->Add(AName, v);
        return v;
    }

    std::unique_ptr<TfsScript> fScript;
};
