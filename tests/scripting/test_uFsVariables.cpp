// Script symbols: typed variables, parameters, and script procedures run through their local scripts.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uARCVariants.h"

namespace {

// Counts living instances through an int that belongs to the test, so that int must outlive each
// instance. The constructor raises it and the destructor lowers it, which turns the release of a
// reference into a number that can be checked.
class TLive : public TObject {
    QX_CLASS(TLive, TObject)
public:
    explicit TLive(int* ALive) : fLive(ALive) { ++*fLive; }
    ~TLive() override { --*fLive; }

private:
    int* fLive;
};

class FsVariables : public ScriptFixture {};

TEST_F(FsVariables, FullTypeNameOfEveryKind) {
    const struct {
        TfsVarType Typ;
        const char16_t* Expected;
    } cases[] = {{fvtInt, u"Integer"},   {fvtBool, u"Boolean"},   {fvtFloat, u"Extended"},
                 {fvtChar, u"Char"},     {fvtString, u"String"},  {fvtClass, u"TMyClass"},
                 {fvtArray, u"Array"},   {fvtVariant, u"Variant"}, {fvtEnum, u"TMyClass"},
                 {fvtConstructor, u"Variant"}, {fvtInt64, u"Int64"}, {fvtUnknown, u"Variant"}};
    // The variable gets TMyClass as its type name whatever its kind, so the table separates the
    // kinds that report that name (class and enum) from those that answer with a fixed one.
    // Constructor and unknown kinds fall back to Variant.
    for (const auto& c : cases) {
        TfsCustomVariable v(u"x", c.Typ, u"TMyClass");
        EXPECT_EQ(v.GetFullTypeName(), c.Expected) << int(c.Typ);
    }
}

TEST_F(FsVariables, WritesConvertByKind) {
    // The kind of the variable decides the stored type. An Integer variable turns "12" into 12 but
    // keeps 2^40 as varInt64, since it does not fit in 32 bits, and an unassigned value becomes 0.
    // A Char variable does not cut "ab" down to one character.
    const struct {
        TfsVarType Typ;
        Variant Written;
        TVarType StoredType;
        Variant Stored;
    } cases[] = {
        {fvtInt, Variant(u"12"), varInteger, Variant(12)},
        {fvtInt, Variant(Int64(1) << 40), varInt64, Variant(Int64(1) << 40)},
        {fvtVariant, Variant(u"12"), varUString, Variant(u"12")},
        {fvtBool, Variant(1), varBoolean, Variant(true)},
        {fvtFloat, Variant(u"2.5"), varDouble, Variant(2.5)},
        {fvtString, Variant(42), varUString, Variant(u"42")},
        {fvtInt64, Variant(7), varInt64, Variant(Int64(7))},
        {fvtChar, Variant(u"ab"), varUString, Variant(u"ab")},
        {fvtInt, Unassigned(), varInteger, Variant(0)},
    };
    for (const auto& c : cases) {
        TfsVariable v(u"x", c.Typ, String());
        v.SetValue(c.Written);
        const Variant got = v.GetValue();
        // The type is checked apart from the value, so that a right number held in a wrong variant
        // type is noticed too.
        EXPECT_EQ(got.VType(), c.StoredType) << int(c.Typ);
        EXPECT_TRUE(got == c.Stored) << int(c.Typ);
    }
    // Text that is no number raises, where "12" in the table above was converted.
    TfsVariable bad(u"x", fvtInt, String());
    EXPECT_THROW(bad.SetValue(Variant(u"twelve")), EVariantError);
}

TEST_F(FsVariables, ReadOnlyVariableIgnoresWritesAndArcValuesStayArc) {
    TfsVariable c(u"c", fvtInt, String());
    c.SetValue(Variant(5));
    c.SetIsReadOnly(true);
    // The write is dropped without an exception, so a caller gets no sign that 5 stayed in place.
    c.SetValue(Variant(6));
    EXPECT_EQ(c.GetValue().AsInteger(), 5);

    int live = 0;
    // The integer kinds are included because they convert ordinary values; an ARC value has to
    // pass through unconverted, or the reference to the object would be lost. Once SetValue
    // returns, the variable holds the one reference, so live is 1 during a pass and back to 0 when
    // v is destroyed.
    for (TfsVarType t : {fvtInt, fvtInt64, fvtClass}) {
        TfsVariable v(u"o", t, String());
        v.SetValue(VarARCFromObject(new TLive(&live)));
        EXPECT_TRUE(VarIsARC(v.GetValue())) << int(t);
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0); // the last reference went with each variable
}

TEST_F(FsVariables, ReadHookAnswersUnlessItAnswersNull) {
    TFsScriptHandlers handlers;
    Variant answer = Null();
    String seenName;
    Variant seenOld;
    // Captures by reference, so assigning answer between two reads changes what the next read
    // returns without installing the hook again.
    auto hook = [&](const String& AName, TfsVarType, const Variant& AOld) {
        seenName = AName;
        seenOld = AOld;
        return answer;
    };
    TfsVariable v(u"Amount", fvtInt, String());
    v.SetValue(Variant(3));
    v.SetOnGetVarValue(handlers.GetVarValue(hook));
    // The answer is still Null here, so the stored 3 is returned. The hook has run all the same,
    // as the name and old value it recorded show.
    EXPECT_EQ(v.GetValue().AsInteger(), 3);
    EXPECT_EQ(seenName, u"Amount");
    EXPECT_EQ(seenOld.AsInteger(), 3);
    answer = Variant(99);
    EXPECT_EQ(v.GetValue().AsInteger(), 99);

    TfsStringVariable s(u"Text", fvtString, String());
    s.SetValue(Variant(17));
    s.SetOnGetVarValue(handlers.GetVarValue(hook));
    answer = Null();
    EXPECT_EQ(s.GetValue().AsString(), u"17");
    // The hook is handed the value as stored: 17 had already become text when it was written.
    EXPECT_EQ(seenOld.AsString(), u"17");
    answer = Variant(u"live");
    EXPECT_EQ(s.GetValue().AsString(), u"live");
    s.SetIsReadOnly(true); // a string variable does not look at it
    s.SetValue(Variant(u"x"));
    // Read through Str(), because the hook is still installed and GetValue() would answer "live".
    EXPECT_EQ(s.Str(), u"x");
}

TEST_F(FsVariables, ParametersAttributesAndNames) {
    TfsCustomVariable f(u"Zľava", fvtInt, String());
    // The first flag makes a parameter optional and the second makes it a var parameter. Of the
    // three, B is the optional one, which leaves A and C as the two required parameters.
    f.Add(new TfsParamItem(u"A", fvtInt, String(), false, false));
    f.Add(new TfsParamItem(u"B", fvtInt, String(), true, false));
    f.Add(new TfsParamItem(u"C", fvtString, String(), false, true));
    EXPECT_EQ(f.GetNumberOfRequiredParams(), 2);
    EXPECT_TRUE(f.GetParam(2)->IsVarParam());
    EXPECT_TRUE(f.GetParam(1)->DefValue().IsNull());
    // Uppercasing has to cover letters outside ASCII, here ľ to Ľ.
    EXPECT_EQ(f.UppercaseName(), u"ZĽAVA");
    EXPECT_TRUE(f.GetValue().IsNull());
    EXPECT_TRUE(f.NeedResult());

    f.AddAttributes({new TScriptingAttribute(u"first", u"1.0"), new TScriptingAttribute(u"second", u"")});
    EXPECT_EQ(f.AttributeCount(), 2);
    EXPECT_EQ(f.GetAttribute(1)->Description(), u"second");
    // Two attributes give the valid indexes 0 and 1; the first index past either end raises
    // instead of returning null.
    EXPECT_THROW(f.GetAttribute(2), EArgumentOutOfRangeException);
    EXPECT_THROW(f.GetAttribute(-1), EArgumentOutOfRangeException);
}

TEST_F(FsVariables, FunctionResultStartsEmptyOnEveryCall) {
    const struct {
        TfsVarType Typ;
        Variant Set;
        Variant Empty;
    } cases[] = {{fvtInt, Variant(5), Variant(0)},
                 {fvtString, Variant(u"x"), Variant(u"")},
                 {fvtBool, Variant(true), Variant(false)}};
    for (const auto& c : cases) {
        int calls = 0;
        // The number of the kind is part of the name, so each pass adds a procedure with a name of
        // its own. The body sets the result on its first run and leaves it alone on the second,
        // where a value left over from the first call would show. It refers to calls, which lives
        // for this pass, so the procedure must not be run later.
        TfsProcVariable* f = AddProc(u"F" + IntToStr(c.Typ), c.Typ, String(), true, [&](TfsProcVariable* p) {
            if (++calls == 1) p->RefItem()->SetValue(c.Set);
        });
        EXPECT_TRUE(f->GetValue() == c.Set);
        const Variant second = f->GetValue();
        EXPECT_TRUE(second == c.Empty) << int(c.Typ);
        EXPECT_EQ(f->RefItem()->Name(), u"Result");
        // The result is an ordinary variable of the procedure's local script, found there without
        // regard to case.
        EXPECT_EQ(f->Prog()->FindLocal(u"result"), f->RefItem());
    }
    // With false for the result flag no result variable is made: RefItem is null, the call yields
    // Null, and GetValuePointer gives the procedure's name instead.
    TfsProcVariable* proc = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable*) {});
    EXPECT_EQ(proc->RefItem(), nullptr);
    EXPECT_TRUE(proc->GetValue().IsNull());
    EXPECT_TRUE(proc->IsReadOnly());
    EXPECT_EQ(proc->GetValuePointer().AsString(), u"P");
}

TEST_F(FsVariables, ArrayFunctionStartsWithOneUnassignedElement) {
    AddType(u"TIntArray", fvtArray, u"Integer");
    Variant seen;
    TfsProcVariable* f = AddProc(u"Numbers", fvtArray, u"TIntArray", true, [&](TfsProcVariable* p) {
        // Taken before the body assigns its own array, so seen holds what the call itself
        // prepared.
        seen = p->RefItem()->GetValue();
        Variant a = VarArrayOf({Variant(1), Variant(2)});
        p->RefItem()->SetValue(a);
    });
    auto* helper = dynamic_cast<TfsArrayHelper*>(f->RefItem()->RefItem());
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->Typ(), fvtInt);
    // The result variable carries the element type of TIntArray, not the name of the array type.
    EXPECT_EQ(f->RefItem()->TypeName(), u"Integer");
    // The first round leaves a result of two elements. The second must again start from a single
    // unassigned one; if the old array were kept, the upper bound of seen would be 1.
    for (int round = 0; round < 2; ++round) {
        const Variant result = f->GetValue();
        ASSERT_EQ(VarArrayDimCount(seen), 1);
        EXPECT_EQ(VarArrayLowBound(seen, 1), 0);
        EXPECT_EQ(VarArrayHighBound(seen, 1), 0);
        EXPECT_TRUE(VarArrayGet(seen, {0}).IsEmpty());
        EXPECT_EQ(VarArrayHighBound(result, 1), 1);
    }
}

TEST_F(FsVariables, FailingBodyLeavesStateAsBefore) {
    TFsScriptHandlers handlers;
    fScript->SetMainProg(true);
    std::vector<String> stacks;
    fScript->OnCallStackChange =
        handlers.CallStack([&](TfsScript*, const String& AText) { stacks.push_back(AText); });
    TfsScript* runningInside = nullptr;
    bool executingInside = false;
    // The running state is recorded inside the body, because it has been restored by the time the
    // exception reaches the test.
    TfsProcVariable* f = AddProc(u"Fail", fvtInt, String(), true, [&](TfsProcVariable* p) {
        runningInside = fScript->ProgRunning();
        executingInside = p->Executing();
        throw Exception(u"boom");
    });
    f->SetSourceUnit(u"Main");
    f->SetSourcePos(u"3:5");
    TScriptingContext* ctx = CurrentScriptingContext();
    // The depth before the call is the reference for the check afterwards: the frame must be
    // popped on the way out of an exception as well.
    const Integer frames = ctx->FrameStackTop();
    EXPECT_THROW(f->GetValue(), Exception);
    EXPECT_EQ(runningInside, f->Prog());
    EXPECT_TRUE(executingInside);
    EXPECT_FALSE(f->Executing());
    EXPECT_EQ(fScript->ProgRunning(), nullptr);
    EXPECT_EQ(ctx->FrameStackTop(), frames);
    EXPECT_FALSE(f->Prog()->IsRunning());
    // One notice comes on entry, with name, unit and position, and one with empty text when the
    // call is left, even though it is left by an exception.
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0], u"Fail Main\t3:5\r\n");
    EXPECT_EQ(stacks[1], u"");
    EXPECT_TRUE(fScript->CallStackLines().empty());
}

TEST_F(FsVariables, ReenteredProcedureStaysExecutingUntilTheOuterCallEnds) {
    std::vector<bool> executingAfterInner;
    TfsProcVariable* f = AddProc(u"Rec", fvtInt, String(), true, [&](TfsProcVariable* p) {
        TfsParamItem* n = p->GetParam(0);
        const Integer depth = n->GetValue().AsInteger();
        p->RefItem()->SetValue(Variant(depth));
        // N carries the depth: the calls run with 1, 2 and 3, and the third does not call again.
        // Two inner calls therefore return to a body that is still running, and each must find
        // Executing true. A plain flag cleared at the end of the inner call would give false.
        if (depth < 3) {
            n->SetValue(Variant(depth + 1));
            p->GetValue();
            executingAfterInner.push_back(p->Executing());
        }
    });
    AddParam(f, u"N", fvtInt)->SetValue(Variant(1));
    f->GetValue();
    EXPECT_EQ(executingAfterInner, (std::vector<bool>{true, true}));
    EXPECT_FALSE(f->Executing());
}

class FsVariablesLimit : public FsVariables {
protected:
    // Sets the limit to 7, so that the overflow comes after a few nested calls.
    std::string ClientSettings() const override { return "ScriptingStackCount=7\n"; }
};

TEST_F(FsVariablesLimit, AStackLimitOfNAllowsNPlusOneFrames) {
    Integer deepest = 0;
    Integer depth = 0;
    TfsProcVariable* f = AddProc(u"Deep", fvtInt, String(), false, [&](TfsProcVariable* p) {
        ++depth;
        deepest = std::max(deepest, depth);
        // Lowers depth while the overflow unwinds and passes the exception on, so that each level
        // is left as the error goes through it.
        try {
            p->GetValue();
        } catch (...) {
            --depth;
            throw;
        }
        --depth;
    });
    EXPECT_THROW(f->GetValue(), EScriptingStackOverflow);
    // With a limit of 7 eight bodies are entered; the ninth call raises before its body runs. The
    // top of -1 below shows that all eight frames were popped again.
    EXPECT_EQ(deepest, 8);
    EXPECT_EQ(CurrentScriptingContext()->FrameStackTop(), -1);
    EXPECT_FALSE(f->Executing());
}

TEST_F(FsVariables, ReleasesScriptOwnedObjectsAfterACall) {
    int live = 0;
    AddType(u"TIntArray", fvtArray, u"Integer");
    TfsProcVariable* f = AddProc(u"Work", fvtInt, String(), false, [](TfsProcVariable*) {});
    f->SetSourceUnit(u"Main");
    f->SetSourcePos(u"10:1");
    TfsVariable* local = AddLocal(f, u"Obj", fvtClass, u"TLive");
    TfsParamItem* byValue = AddParam(f, u"A", fvtClass);
    TfsParamItem* byRef = AddParam(f, u"B", fvtClass, true);
    TfsVariable* arr = AddLocal(f, u"Arr", fvtArray, u"Integer");
    // The initial value has one element. Clearing puts the array back to it, so the upper bound
    // goes from 2 to 0.
    arr->SetInitValue(VarArrayOf({Variant(0)}));
    arr->SetValue(VarArrayOf({Variant(1), Variant(2), Variant(3)}));
    local->SetValue(VarARCFromObject(new TLive(&live)));
    byValue->SetValue(VarARCFromObject(new TLive(&live)));
    Variant callerOwned = VarARCFromObject(new TLive(&live));
    byRef->SetValue(callerOwned);
    // Drops the test's own reference, which leaves the var parameter with the last one. If
    // clearing released that parameter too, live would fall to 0 instead of 1.
    callerOwned = Unassigned();
    ASSERT_EQ(live, 3);

    // The argument is the position of the caller; 10:1 is the procedure's own. The log line shows
    // both.
    f->ClearARCVariables(u"20:4");
    EXPECT_EQ(live, 1); // the var parameter's object belongs to the caller
    EXPECT_TRUE(VarIsARC(byRef->GetValue()));
    EXPECT_TRUE(local->GetValue().IsEmpty());
    EXPECT_EQ(VarArrayHighBound(arr->GetValue(), 1), 0);
    EXPECT_EQ(CountLogged("clear procedure Main.Work (10:1, called from 20:4)"), 1u);
    EXPECT_EQ(CountLogged("  var Obj: TLive, rc 1"), 1u);
    EXPECT_EQ(CountLogged("  var(array) Arr: Integer"), 1u);
    EXPECT_EQ(f->CallstackText(u"20:4"), u"Work (20:4)");
}

TEST_F(FsVariables, ReleaseReachesVariablesAddedAfterEarlierCalls) {
    // the list of releasable variables is made once: a variable added later must still be released
    int live = 0;
    TfsProcVariable* f = AddProc(u"Work", fvtInt, String(), false, [](TfsProcVariable*) {});
    TfsVariable* first = AddLocal(f, u"First", fvtClass, u"TLive");
    first->SetValue(VarARCFromObject(new TLive(&live)));
    f->ClearARCVariables(u"1:1");
    ASSERT_EQ(live, 0);
    TfsVariable* later = AddLocal(f, u"Later", fvtClass, u"TLive");
    later->SetValue(VarARCFromObject(new TLive(&live)));
    first->SetValue(VarARCFromObject(new TLive(&live)));
    ASSERT_EQ(live, 2);
    f->ClearARCVariables(u"1:1");
    EXPECT_EQ(live, 0);
    // Remove takes the variable out of the local script and the test then deletes it itself. The
    // next clearing must not reach it through a list made earlier.
    f->Prog()->Remove(later);
    delete later;
    first->SetValue(VarARCFromObject(new TLive(&live)));
    f->ClearARCVariables(u"1:1");
    EXPECT_EQ(live, 0);
}

TEST_F(FsVariables, AliasNameFollowsTheObjectsRegisteredClass) {
    // The class is registered under its real name TLive but carries the type name TScriptLive, so
    // the alias can be told apart from both the class name and the declared type.
    auto* cls = new TfsClassVariable(&TLive::StaticClassInfo(), String());
    cls->SetTypeName(u"TScriptLive");
    fScript->Add(u"TScriptLive", cls);
    fScript->AddRegisteredClass(u"TLive", cls);
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable*) {});

    int live = 0;
    TLive obj(&live);
    TfsVariable v(u"o", fvtClass, u"TObject");
    EXPECT_EQ(v.GetAliasName(fScript.get()), u"TObject");
    // A handle of 0 stands for no object, so the declared type name is returned, as for a variable
    // never written.
    v.SetValue(Variant(Int64(0)));
    EXPECT_EQ(v.GetAliasName(fScript.get()), u"TObject");
    v.SetValue(Variant(obj.QxHandle()));
    EXPECT_EQ(v.GetAliasName(p->Prog()), u"TScriptLive"); // found from a procedure's local script
    // The same handle in an Integer variable is just a number: the kind of the variable decides
    // whether an object is looked up.
    TfsVariable n(u"n", fvtInt, u"Integer");
    n.SetValue(Variant(obj.QxHandle()));
    EXPECT_EQ(n.GetAliasName(fScript.get()), u"Integer");
}

} // namespace
