// Calling into scripts: functions with arguments, re-entrant calls, var parameters, released object values,
// and expressions evaluated and assigned through the compiler that is registered.
#include <gtest/gtest.h>

#include <regex>

#include "ScriptFixture.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uFsCalls.h"

namespace {

// A host object whose destruction the tests watch.
class TWatched : public TObject {
    // Counts destructions upwards, so a test can tell how many of its objects are gone after each
    // step. The counter must outlive the objects.
    QX_CLASS(TWatched, TObject)
public:
    explicit TWatched(int* ADestroyed) : fDestroyed(ADestroyed) {}
    ~TWatched() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

// Stands in for the front end, which another unit provides: it reads the two wrapper texts with an operand
// that is a number, a name the script sees, or a product of two such operands, and builds the wrapper
// function as the compiler would. Anything else is a compile error. It records the texts it was given.
std::vector<String> gCompiled;

class TWrapperCompiler : public TfsCustomCompiler {
    QX_CLASS(TWrapperCompiler, TfsCustomCompiler)
public:
    using TfsCustomCompiler::TfsCustomCompiler;
    bool SelectLanguage(const String&) override { return true; }
    // Only recognises the text and leaves the result in fFunc, fRead and fTarget; ParseILScript
    // builds the function from them afterwards. A false result goes with an error set on the
    // program, whose text Evaluate and Modify then return as their value.
    bool MakeILScript(const String& Text) override {
        gCompiled.push_back(Text);
        const std::string t = ToUtf8(Text);
        std::smatch m;
        static const std::regex eval(R"(^function fsEvaluateFUNC: Variant; begin Result := (.*) end; begin end\.\r\n$)");
        static const std::regex modify(
            R"(^function __modify__: Variant; begin (\w+) := (\w+); Result := (\w+); end; begin end\.\r\n$)");
        // The pattern accepts any operand text, so Valid decides. For "2 *" the wrapper matches
        // but the operand does not, and control falls through to the compile error below.
        if (std::regex_match(t, m, eval) && Valid(m[1])) {
            fFunc = u"fsEvaluateFUNC";
            fRead = FromUtf8(m[1].str());
            return true;
        }
        // Each side of the assignment must be a single word, so "X := Y" passes while "X := 1 +"
        // ends in the compile error.
        if (std::regex_match(t, m, modify) && Valid(m[2])) {
            fFunc = u"__modify__";
            fTarget = FromUtf8(m[1].str());
            fRead = FromUtf8(m[2].str());
            return true;
        }
        // An empty text is accepted as an empty program. fFunc stays empty, ParseILScript adds
        // nothing, and a caller looking for the wrapper function finds none.
        if (t.empty()) return true;
        FProgram->SetError(u"Expression expected", u"1:40", String());
        return false;
    }
    // Adds the wrapper function to the program with a host lambda as its body. The lambda copies
    // the texts and doesn't capture the compiler, so it can run after the compiler is gone.
    void ParseILScript() override {
        if (fFunc.empty()) return;
        auto* f = new TfsProcVariable(fFunc, fvtVariant, String(), FProgram, true);
        TfsScript* local = f->Prog();
        const String read = fRead, target = fTarget;
        f->Prog()->Statement()->Add(new TCodeStatement(local, [f, local, read, target] {
            // Reports a line as a compiled statement would. The tests that expect evaluation to go
            // untraced need this call, or there would be nothing to suppress.
            local->DoRunLine(String(), u"1:1");
            // The assignment comes first and the result is read back from the target, so Modify
            // answers what the variable really holds after any conversion.
            if (!target.empty()) local->Find(target)->SetValue(Operand(local, read));
            f->RefItem()->SetValue(target.empty() ? Product(local, read) : local->Find(target)->GetValue());
        }));
        FProgram->Add(fFunc, f);
    }
    void SaveILScript(TStream*, bool) override {}
    bool LoadILScript(TStream*) override { return false; }

private:
    // Accepts one word, or two words joined by exactly " * ". The helpers below depend on this: it
    // rules out empty operands and more than one product.
    static bool Valid(const std::string& AExpr) { return std::regex_match(AExpr, std::regex(R"(\w+( \* \w+)?)")); }
    // The first character decides: a digit means an integer, anything else a name. Names are
    // looked up from the wrapper's own script when the body runs, and must exist, since the result
    // of Find is used at once.
    static Variant Operand(TfsScript* AScript, const String& AText) {
        if (AText[0] >= u'0' && AText[0] <= u'9') return Variant(std::stoi(ToUtf8(AText)));
        return AScript->Find(AText)->GetValue();
    }
    static Variant Product(TfsScript* AScript, const String& AText) {
        const size_t star = AText.find(u" * ");
        if (star == String::npos) return Operand(AScript, AText);
        // For "Key * G" the star text is found at 3, so the left operand is the first three
        // characters, "Key", and the right one starts at 6, "G".
        return Operand(AScript, AText.substr(0, star)) * Operand(AScript, AText.substr(star + 3));
    }
    // An empty fFunc means there is no function to build. An empty fTarget tells an evaluation
    // from a modification.
    String fFunc, fRead, fTarget;
};

class FsCalls : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The list is global and outlives a test, so it is emptied for the checks that look at the
        // last text or search through the list.
        gCompiled.clear();
    }
    void TearDown() override {
        // The registration is global too. Without this reset the next test would start with the
        // wrapper compiler, and the check for evaluation without a compiler would fail.
        RegisterScriptCompiler(nullptr);
        ScriptFixture::TearDown();
    }
    static void UseWrapperCompiler() {
        RegisterScriptCompiler([](TfsScript* s) -> TfsCustomCompiler* { return new TWrapperCompiler(s); });
    }
    // function Add(A, B: Integer): Integer
    TfsProcVariable* AddAdder() {
        // The body asks for its parameters only when it runs, so they can be added after the
        // procedure is made. Their order of adding gives the indexes 0 and 1.
        TfsProcVariable* f = AddProc(u"Add", fvtInt, u"Integer", true, [](TfsProcVariable* p) {
            p->RefItem()->SetValue(p->Params(0)->GetValue() + p->Params(1)->GetValue());
        });
        AddParam(f, u"A", fvtInt);
        AddParam(f, u"B", fvtInt);
        return f;
    }
};

TEST_F(FsCalls, FunctionsByNameWithArguments) {
    TfsProcVariable* add = AddAdder();
    fScript->SetScriptID(u"UnitA");
    // The function was added as "Add" and is found as "add", so script names ignore letter case.
    EXPECT_EQ(fScript->CallFunction(u"add", VarArrayOf({Variant(2), Variant(40)})), Variant(42));
    EXPECT_EQ(add->SourceUnit(), u"UnitA"); // an empty unit takes the script's identity
    add->SetSourceUnit(u"Own");
    EXPECT_EQ(fScript->CallFunction2(add, VarArrayOf({Variant(1), Variant(1)})), Variant(2));
    EXPECT_EQ(add->SourceUnit(), u"Own");
    EXPECT_FALSE(add->Executing());

    // what is no procedure, and nil, answer Null
    fScript->AddVariable(u"V", u"Integer", Variant(1));
    EXPECT_TRUE(fScript->CallFunction(u"V", Null()).IsNull());
    EXPECT_TRUE(fScript->CallFunction(u"Missing", Null()).IsNull());
    EXPECT_TRUE(fScript->CallFunction2(nullptr, Null()).IsNull());

    // a procedure answers Null; a value that is no array passes no arguments
    int runs = 0;
    AddProc(u"Tick", fvtInt, String(), false, [&](TfsProcVariable*) { ++runs; });
    EXPECT_TRUE(fScript->CallFunction(u"Tick", Variant(5)).IsNull());
    EXPECT_EQ(runs, 1);

    // from a nested script the global one is found only when asked for
    TfsScript* local = add->Prog();
    EXPECT_TRUE(local->CallFunction(u"Add", VarArrayOf({Variant(1), Variant(2)})).IsNull());
    EXPECT_EQ(local->CallFunction(u"Add", VarArrayOf({Variant(1), Variant(2)}), true), Variant(3));

    // more arguments than parameters
    EXPECT_THROW(fScript->CallFunction(u"Add", VarArrayOf({Variant(1), Variant(2), Variant(3)})), EListError);
}

TEST_F(FsCalls, ReentrantCallKeepsTheRunningActivationsVariables) {
    int depth = 0;
    Variant seenX, seenA, seenResult, inner;
    TfsProcVariable* f = AddProc(u"F", fvtInt, u"Integer", true, [&](TfsProcVariable* p) {
        TfsCustomVariable* x = p->Prog()->FindLocal(u"X");
        // The first activation sees depth 0 and makes the nested call; the second sees 1 and
        // returns. Without the counter the function would call itself without end.
        if (depth++ == 0) {
            x->SetValue(Variant(1));
            p->RefItem()->SetValue(Variant(100));
            // a host event while the function runs calls it again
            inner = fScript->CallFunction(u"F", VarArrayOf({Variant(20)}));
            // The nested call has by now written 2 to X, 20 to A and 20 to the result, in the same
            // variable objects. Reading 1, 10 and 100 here shows that its start saved the outer
            // values and its end put them back.
            seenX = x->GetValue();
            seenA = p->Params(0)->GetValue();
            seenResult = p->RefItem()->GetValue();
        } else {
            x->SetValue(Variant(2));
            p->RefItem()->SetValue(p->Params(0)->GetValue());
        }
    });
    AddParam(f, u"A", fvtInt);
    AddLocal(f, u"X", fvtInt);
    EXPECT_EQ(fScript->CallFunction(u"F", VarArrayOf({Variant(10)})), Variant(100));
    EXPECT_EQ(inner, Variant(20));
    EXPECT_EQ(seenX, Variant(1));
    EXPECT_EQ(seenA, Variant(10));
    EXPECT_EQ(seenResult, Variant(100));
}

TEST_F(FsCalls, VarParametersComeBackAndFailuresPassOut) {
    // procedure Swap(var A, B: Integer)
    TfsProcVariable* swap = AddProc(u"Swap", fvtInt, String(), false, [](TfsProcVariable* p) {
        // The first value is kept before it is overwritten; otherwise both parameters would end up
        // with the second one.
        const Variant a = p->Params(0)->GetValue();
        p->Params(0)->SetValue(p->Params(1)->GetValue());
        p->Params(1)->SetValue(a);
    });
    AddParam(swap, u"A", fvtInt, true);
    AddParam(swap, u"B", fvtInt, true);
    Variant params = VarArrayOf({Variant(1), Variant(2)});
    // CallFunction1 takes the array by reference and writes the var parameters back into it, so
    // {1, 2} becomes {2, 1}.
    EXPECT_TRUE(fScript->CallFunction1(u"Swap", params).IsNull());
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(2));
    EXPECT_EQ(VarArrayGet(params, {1}), Variant(1));
    // CallFunction leaves the caller's array alone
    fScript->CallFunction(u"Swap", params);
    // The array still holds {2, 1} from the call before; a second write-back would have turned it
    // into {1, 2}.
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(2));

    TfsProcVariable* bad = AddProc(u"Bad", fvtInt, String(), false, [](TfsProcVariable* p) {
        // The parameter is changed before the exception, so a copy back on the failing path would
        // show up as 99 in the caller's array.
        p->Params(0)->SetValue(Variant(99));
        throw EConvertError(u"broken");
    });
    AddParam(bad, u"A", fvtInt, true);
    Variant one = VarArrayOf({Variant(1)});
    EXPECT_THROW(fScript->CallFunction1(u"Bad", one), EConvertError);
    EXPECT_EQ(VarArrayGet(one, {0}), Variant(1)); // not copied back
    EXPECT_FALSE(bad->Executing());
    // The frame of the failed call has to be popped while the exception passes, which puts the top
    // back at -1. A frame left behind would burden later calls on this thread's context.
    EXPECT_EQ(CurrentScriptingContext()->FrameStackTop(), -1);
}

TEST_F(FsCalls, ErrorReportedFlagIsClearedByTheFirstEntryPoints) {
    AddAdder();
    TScriptingContext* ctx = CurrentScriptingContext();
    const Variant args = VarArrayOf({Variant(1), Variant(2)});
    // CallFunction1 needs an array it can write to, so it gets its own copy and the constant one
    // serves the other calls.
    Variant mutableArgs = args;
    struct Case {
        const char* name;
        std::function<void()> call;
        bool clears;
    } cases[] = {
        {"CallFunction", [&] { fScript->CallFunction(u"Add", args); }, true},
        {"CallFunction2", [&] { fScript->CallFunction2(static_cast<TfsProcVariable*>(fScript->Find(u"Add")), args); }, true},
        // no clearing of its own, but the procedure's body (a compound statement) starts by clearing it
        {"CallFunction1", [&] { fScript->CallFunction1(u"Add", mutableArgs); }, true},
    };
    for (const Case& c : cases) {
        // The flag is raised again before each call, so a case can't pass because an earlier one
        // cleared it.
        ctx->SetErrorReported(true);
        c.call();
        EXPECT_EQ(ctx->ErrorReported(), !c.clears) << c.name;
    }
    ctx->SetErrorReported(false);
}

// Follows three objects through one call. The value argument is also held by obj, the var argument
// by byRef, and the local's object by the local alone. The call's cleanup therefore destroys only
// the local's object, and the count is 1. The other two go when the block ends, which makes 3.
TEST_F(FsCalls, ObjectValuesOfTheCallAreReleased) {
    int destroyed = 0;
    Variant kept;
    TfsProcVariable* take = AddProc(u"Take", fvtInt, String(), false, [&](TfsProcVariable* p) {
        EXPECT_EQ(VarARCInstance(p->Params(0)->GetValue())->ClassName(), String(u"TWatched"));
    });
    AddParam(take, u"O", fvtClass);
    AddParam(take, u"R", fvtVariant, true);
    TfsVariable* local = AddLocal(take, u"L", fvtVariant);
    {
        Variant obj = VarARCFromObject(new TWatched(&destroyed));
        local->SetValue(VarARCFromObject(new TWatched(&destroyed)));
        Variant byRef = VarARCFromObject(new TWatched(&destroyed));
        fScript->CallFunction(u"Take", VarArrayOf({obj, byRef}));
        EXPECT_TRUE(take->Params(0)->GetValue().IsEmpty()); // the value parameter's copy is released
        EXPECT_TRUE(local->GetValue().IsEmpty());            // and the local's object is freed
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(VarIsARC(take->Params(1)->GetValue())); // a var parameter's value is the caller's
        // The parameter still shares the record with byRef. Unless it is emptied here, the object
        // would outlive the block and the final count would be 2.
        take->Params(1)->SetValue(Unassigned());
    }
    EXPECT_EQ(destroyed, 3);
}

// With two entries named X the lowest index wins, so the answer is 0 and not 2. Unlike the
// script's own names, these are compared with letter case, and a missing name gives -1.
TEST_F(FsCalls, TempVariablesFindNamesExactly) {
    TQxTempVariables t;
    t.Add(new TQxVariableDescriptor(u"X", Variant(1)));
    t.Add(new TQxVariableDescriptor(u"Result", Variant(2)));
    t.Add(new TQxVariableDescriptor(u"X", Variant(3)));
    EXPECT_EQ(t.IndexOfVarName(u"X"), 0);
    EXPECT_EQ(t.IndexOfVarName(u"Result"), 1);
    EXPECT_EQ(t.IndexOfVarName(u"x"), -1);
    EXPECT_EQ(t.IndexOfVarName(u"Y"), -1);
}

TEST_F(FsCalls, EvaluateAnswersValuesOrTheCompilersError) {
    // without any compiler: its error, flagged
    Variant noCompiler = fScript->Evaluate(u"2 * 3");
    EXPECT_TRUE(VarIsStr(noCompiler));
    EXPECT_TRUE(fScript->EvaluteRiseError());

    // Registered only now, because the check above needs a script that finds no compiler.
    UseWrapperCompiler();
    EXPECT_EQ(fScript->Evaluate(u"2 * 3"), Variant(6));
    EXPECT_FALSE(fScript->EvaluteRiseError());
    EXPECT_EQ(gCompiled.back(), u"function fsEvaluateFUNC: Variant; begin Result := 2 * 3 end; begin end.\r\n");
    // The compiler's message comes back as an ordinary string value. Only EvaluteRiseError tells
    // it from an expression whose result is a string, so callers have to read the flag as well.
    EXPECT_EQ(fScript->Evaluate(u"2 *"), Variant(u"Expression expected"));
    EXPECT_TRUE(fScript->EvaluteRiseError());

    // the wrappers of the other syntaxes, letter case ignored
    const std::pair<const char16_t*, const char16_t*> wrappers[] = {
        {u"c++script", u"Variant fsEvaluateFUNC() { return 1; } {}\r\n"},
        {u"BasicScript", u"function fsEvaluateFUNC\r\nreturn 1\r\nend function\r\n"},
        {u"JScript", u"function fsEvaluateFUNC() { return (1); }\r\n"},
    };
    for (const auto& [syntax, text] : wrappers) {
        fScript->SetSyntaxType(syntax);
        fScript->Evaluate(u"1");
        EXPECT_EQ(gCompiled.back(), text) << ToUtf8(syntax);
    }
    fScript->SetSyntaxType(u"Unknown");
    EXPECT_TRUE(fScript->Evaluate(u"1").IsNull()); // nothing compiled, no function
}

TEST_F(FsCalls, EvaluateWithValuesNeverCompilesTheData) {
    UseWrapperCompiler();
    fScript->AddVariable(u"G", u"Integer", Variant(7));
    // Key is known only for this evaluation and G comes from the script: 6 * 7 gives 42.
    EXPECT_EQ(EvaluateScriptWithValues(fScript.get(), u"Key * G", {{u"Key", Variant(6)}}), Variant(42));
    EXPECT_EQ(EvaluateScriptWithValues(fScript.get(), u"G", {{u"G", Variant(1)}}), Variant(1)); // before globals
    // Pasted into the source, this text would close a string and add a call to Halt. Handed over
    // as the value of Key it must come back unchanged, and the compiled texts hold only the name
    // Key.
    const String data = u"x'); Halt('";
    EXPECT_EQ(EvaluateScriptWithValues(fScript.get(), u"Key", {{u"Key", Variant(data)}}), Variant(data));
    EXPECT_FALSE(fScript->EvaluteRiseError());
    for (const String& text : gCompiled) EXPECT_EQ(text.find(u"Halt"), String::npos);
    EXPECT_EQ(EvaluateScriptWithValues(fScript.get(), u"Key *", {{u"Key", Variant(1)}}), Variant(u"Expression expected"));
    EXPECT_TRUE(fScript->EvaluteRiseError());
}

TEST_F(FsCalls, EvaluateDuringARunSeesTheRunningProcedureUntraced) {
    TFsScriptHandlers handlers;
    UseWrapperCompiler();
    fScript->AddVariable(u"G", u"Integer", Variant(7));
    // The body gives Local its value and then reports a line, so the handler below runs while P is
    // still active and its local can be seen.
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable* self) {
        self->Prog()->FindLocal(u"Local")->SetValue(Variant(5));
        self->Prog()->DoRunLine(u"Unit", u"3:1");
    });
    AddLocal(p, u"Local", fvtInt);
    std::vector<Variant> seen;
    int lines = 0;
    fScript->OnRunLine = handlers.RunLine([&](TfsScript*, const String&, const String&) {
        ++lines;
        // The wrapper function reports a line of its own. If the handler stayed attached during
        // the evaluation, it would be entered again from here and evaluate without end, so
        // Evaluate has to detach it and put it back.
        seen.push_back(fScript->Evaluate(u"Local * G"));
    });
    fScript->Statement()->Add(new TCodeStatement(fScript.get(), [&] { fScript->CallFunction(u"P", Null()); }));
    fScript->Execute();
    EXPECT_EQ(lines, 1); // the evaluation's own line is not traced
    ASSERT_EQ(seen.size(), 1u);
    // Local is 5 in the running P and G is 7 in the main script, so the expression reaches both
    // scopes and gives 35.
    EXPECT_EQ(seen[0], Variant(35));
    EXPECT_TRUE(static_cast<bool>(fScript->OnRunLine)); // the handler is back
}

TEST_F(FsCalls, ModifyAssignsSourceAndModifyScriptValueAssignsValues) {
    TFsScriptHandlers handlers;
    UseWrapperCompiler();
    TfsCustomVariable* x = fScript->AddVariable(u"X", u"Variant", Variant(1));
    fScript->AddVariable(u"Y", u"Integer", Variant(9));
    int errors = 0, lines = 0;
    fScript->OnError =
        handlers.Error([&](TfsScript*, const String&, const String&, const String&) { ++errors; });
    fScript->OnRunLine = handlers.RunLine([&](TfsScript*, const String&, const String&) { ++lines; });

    // Y is read as a name in the source, so X receives its value 9. The same text given to
    // ModifyScriptValue would be stored as a string.
    EXPECT_EQ(fScript->Modify(u"X", u"Y"), Variant(9)); // the value is source text: the name Y
    EXPECT_EQ(x->GetValue(), Variant(9));
    EXPECT_EQ(gCompiled.back(), u"function __modify__: Variant; begin X := Y; Result := X; end; begin end.\r\n");

    // data a host forwards is assigned as it is, never compiled
    const String data = u"Y; Halt";
    EXPECT_EQ(ModifyScriptValue(fScript.get(), u"X", Variant(data)), Variant(data));
    EXPECT_EQ(x->GetValue(), Variant(data));
    for (const String& text : gCompiled) EXPECT_EQ(text.find(u"Halt"), String::npos);

    // The flag starts as false so that the failing Modify below would be noticed if it raised it.
    fScript->SetEvaluteRiseError(false);
    EXPECT_EQ(fScript->Modify(u"X", u"1 +"), Variant(u"Expression expected"));
    EXPECT_FALSE(fScript->EvaluteRiseError()); // Modify leaves the flag alone
    // Modify failed once and still did not call OnError; the message was only returned. The line
    // count is 0 although the wrapper body reported a line, so both handlers were detached during
    // the call.
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(static_cast<bool>(fScript->OnError));
    EXPECT_TRUE(static_cast<bool>(fScript->OnRunLine));

    fScript->SetSyntaxType(u"BasicScript"); // only Pascal is modified
    EXPECT_TRUE(fScript->Modify(u"X", u"2").IsNull());
    // X still holds the data assigned earlier, so neither the failed Modify nor the one in the
    // other syntax touched it.
    EXPECT_EQ(x->GetValue(), Variant(data));
}

} // namespace
