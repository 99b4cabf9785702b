// Statement trees built as the compiler builds them, over real script variables and designators: control
// flow (break, continue, exit, termination), every loop kind, case, try..except and try..finally, and the rule
// that an exception is reported once, at the innermost statement it passes.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptFixture.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uFsExpression.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsStatements.h"
#include "scripting/uScriptingContext.h"

namespace {

// An expression whose value the test computes (the compiler's expressions come with the expressions unit).
class TFuncExpression : public TfsCustomExpression {
    QX_CLASS(TFuncExpression, TfsCustomExpression)
public:
    // The expression gets an empty name and type name, because the statements under test only ask
    // it for a value. The function is moved in and lives as long as the expression.
    explicit TFuncExpression(std::function<Variant()> AFunc)
        : TfsCustomExpression(String(), fvtVariant, String()), fFunc(std::move(AFunc)) {}
    // Runs the function again on each read and caches nothing, so a lambda that counts or throws
    // does so exactly when, and as often as, a statement evaluates the expression.
    Variant GetValue() override { return fFunc(); }

private:
    std::function<Variant()> fFunc;
};

// Gives each test a script with recording handlers and short builders for variables, designators,
// expressions and statements. The builders return raw pointers that a test links into a tree; the
// recorded positions and errors stay in execution order, so a test can compare whole lists.
class FsStatements : public ScriptFixture {
public:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Only the position is kept, as the order of positions is what the tests compare. Errors
        // are kept as position, space and message, for example "3:3 bad value".
        fScript->OnRunLine = fHandlers.RunLine(
            [this](TfsScript*, const String&, const String& APos) { fRunLines.push_back(APos); });
        fScript->OnError =
            fHandlers.Error([this](TfsScript*, const String&, const String& APos, const String& AMsg) {
                fErrors.push_back(APos + u" " + AMsg);
            });
        // The flag belongs to the scripting context and not to the fixture. If it were still set
        // from an earlier test, the first error of this one would not reach fErrors.
        CurrentScriptingContext()->SetErrorReported(false);
    }
    TFsScriptHandlers fHandlers;
    // Registers the variable in the script under its name and sets its starting value. A test that
    // needs the same name again must first call Remove and then delete the variable itself, as the
    // table-driven tests do after each case.
    TfsVariable* Var(const String& AName, const Variant& AValue) {
        auto* v = new TfsVariable(AName, fvtVariant, u"Variant");
        v->SetValue(AValue);
        fScript->Add(AName, v);
        return v;
    }
    // A designator of one variable in its short form, as the compiler leaves it.
    TfsDesignator* Designator(TfsCustomVariable* AVar) {
        // The item is added before Finalize, and the short form is taken last. Callers must use
        // only the pointer that fsShortDesignator returns, since it need not be d.
        auto* d = new TfsDesignator(fScript.get());
        auto* item = new TfsDesignatorItem();
        item->SetRef(AVar);
        d->Add(item);
        d->Finalize();
        return fsShortDesignator(d);
    }
    static TfsCustomExpression* Expr(std::function<Variant()> AFunc) { return new TFuncExpression(std::move(AFunc)); }
    static TfsCustomExpression* Const(const Variant& AValue) {
        // The value is captured by copy because the expression is read during Execute, when the
        // caller's argument may be long gone.
        return Expr([AValue] { return AValue; });
    }
    template <class S> S* Stmt(const String& APos) { return new S(fScript.get(), String(), APos); }
    TfsStatement* Code(std::function<void()> ACode) { return new TCodeStatement(fScript.get(), std::move(ACode)); }
    // AVar op= AValue
    template <class S = TfsAssignmentStmt> TfsAssignmentStmt* Assign(TfsCustomVariable* AVar, TfsCustomExpression* AValue,
                                                                     const String& APos = u"1:1") {
        // S picks the operator: plain assignment by default, or one of the plus, minus, mul and
        // div statements. Optimize comes last, once both the designator and the expression are in
        // place.
        auto* s = Stmt<S>(APos);
        s->SetDesignator(Designator(AVar));
        s->SetExpression(AValue);
        s->Optimize();
        return s;
    }
    // An increment is a call statement whose designator is the variable and whose modificator says
    // what to do: "+" adds one and "-" takes one away.
    TfsCallStmt* Increment(TfsCustomVariable* AVar, const String& AModificator = u"+") {
        auto* s = Stmt<TfsCallStmt>(u"1:1");
        s->SetDesignator(Designator(AVar));
        s->SetModificator(AModificator);
        return s;
    }
    static TfsCustomExpression* Raising(const String& AMessage) {
        // The throw happens when the expression is evaluated, not when the tree is built, so it
        // arises inside the running statement. The explicit return type is needed: a body that
        // only throws would deduce void, which does not fit std::function<Variant()>.
        return Expr([AMessage]() -> Variant { throw EConvertError(AMessage); });
    }
    // Adds to whatever the script's root statement already holds and executes all of it. A test
    // that runs a second tree calls Clear first, unless running the earlier statements again does
    // not matter.
    void Run(TfsStatement* ARoot) {
        fScript->Statement()->Add(ARoot);
        fScript->Statement()->Execute();
    }

    std::vector<String> fRunLines;
    std::vector<String> fErrors;
};

TEST_F(FsStatements, AssignmentsCallsAndIncrements) {
    struct Case {
        std::function<TfsAssignmentStmt*(FsStatements*, TfsVariable*)> make;
        Variant start;
        Variant expected;
    } cases[] = {
        {[](FsStatements* t, TfsVariable* v) { return t->Assign(v, Const(7)); }, Variant(1), Variant(7)},
        {[](FsStatements* t, TfsVariable* v) { return t->Assign<TfsAssignPlusStmt>(v, Const(7)); }, Variant(1), Variant(8)},
        {[](FsStatements* t, TfsVariable* v) { return t->Assign<TfsAssignPlusStmt>(v, Const(u"b")); }, Variant(u"a"),
         Variant(u"ab")},
        {[](FsStatements* t, TfsVariable* v) { return t->Assign<TfsAssignMinusStmt>(v, Const(7)); }, Variant(1), Variant(-6)},
        {[](FsStatements* t, TfsVariable* v) { return t->Assign<TfsAssignMulStmt>(v, Const(7)); }, Variant(3), Variant(21)},
        {[](FsStatements* t, TfsVariable* v) { return t->Assign<TfsAssignDivStmt>(v, Const(2)); }, Variant(3), Variant(1.5)},
    };
    for (const Case& c : cases) {
        TfsVariable* v = Var(u"X", c.start);
        // The statement is executed directly and never joins the script's tree, so the unique_ptr
        // has to free it.
        std::unique_ptr<TfsAssignmentStmt> s(c.make(this, v));
        s->Execute();
        EXPECT_TRUE(v->GetValue() == c.expected) << ToUtf8(VarToStr(v->GetValue()));
        fScript->Remove(v);
        delete v;
    }
    TfsVariable* i = Var(u"I", 5);
    TfsStatement* root = Stmt<TfsStatement>(u"");
    root->Add(Increment(i));
    root->Add(Increment(i));
    root->Add(Increment(i, u"-"));
    root->Add(Increment(i, u"*")); // no such modification: nothing
    Run(root);
    // 5 + 1 + 1 - 1 = 6, with the "*" leaving the value alone.
    EXPECT_EQ(i->GetValue().AsInteger(), 6);

    // an element's index is evaluated once for the increment: A[Next]++ where Next counts its calls
    auto* arr = new TfsVariable(u"A", fvtArray, u"TArr");
    arr->SetValue(VarArrayOf({Variant(10), Variant(20), Variant(30)}));
    arr->SetRefItem(new TfsArrayHelper(String(), 1, fvtInt, u"Integer"));
    // Both the array variable and the second designator item refer to this helper. The test holds
    // it here so that it lives through the run and is freed at the end.
    std::unique_ptr<TfsCustomVariable> helper(arr->RefItem());
    fScript->Add(u"A", arr);
    int calls = 0;
    auto* d = new TfsDesignator(fScript.get());
    auto* whole = new TfsDesignatorItem();
    whole->SetRef(arr);
    d->Add(whole);
    // The second item stands for one element: it refers to the array's helper and carries the
    // index expression as its argument.
    auto* element = new TfsDesignatorItem();
    element->SetRef(arr->RefItem());
    // The first evaluation gives index 1. If the index were evaluated again for the store, 20
    // would be read from element 1 and 21 written to element 2, giving 10, 20, 21 instead of 10,
    // 21, 30.
    element->Add(Expr([&] { return Variant(++calls); }));
    d->Add(element);
    d->Finalize();
    auto* inc = Stmt<TfsCallStmt>(u"1:1");
    inc->SetDesignator(fsShortDesignator(d));
    inc->SetModificator(u"+");
    Run(inc);
    EXPECT_EQ(calls, 1);
    const Variant a = arr->GetValue();
    EXPECT_EQ(VarArrayGet(a, {0}), Variant(10));
    EXPECT_EQ(VarArrayGet(a, {1}), Variant(21));
    EXPECT_EQ(VarArrayGet(a, {2}), Variant(30));
}

TEST_F(FsStatements, BreakInsideAnIfEndsTheLoop) {
    TfsVariable* i = Var(u"I", 0);
    int afterIf = 0;
    auto* loop = Stmt<TfsWhileStmt>(u"1:1");
    // The condition never turns false, so the break is the only way out of the loop.
    loop->SetCondition(Const(true));
    loop->Add(Increment(i));
    auto* cond = Stmt<TfsIfStmt>(u"2:1");
    cond->SetCondition(Expr([i] { return Variant(i->GetValue().AsInteger() == 3); }));
    cond->Add(Stmt<TfsBreakStmt>(u"3:1"));
    loop->Add(cond);
    loop->Add(Code([&] { ++afterIf; }));
    Run(loop);
    EXPECT_EQ(i->GetValue().AsInteger(), 3);
    // Passes with I = 1 and I = 2 reach the counter. In the third pass the break leaves the if and
    // also skips the rest of the loop body, so the count stays at 2.
    EXPECT_EQ(afterIf, 2);
    EXPECT_FALSE(fScript->BreakCalled());
}

// Every loop kind, alone and nested in every kind: "I += 1; if I = 2 then continue; if I = 4 then break;
// Seen += 1". The loop clears the flag it handled, so that the statements after it run.
TEST_F(FsStatements, EveryLoopLeftByBreakOrContinueGoesOnAfterIt) {
    // kKinds is the number of kinds, used as the loop bound below. The names array has to keep the
    // same order, as it is indexed by these values.
    enum TKind { kWhile, kRepeat, kDoWhile, kFor, kDownFor, kBasicFor, kCFor, kKinds };
    const char* const names[] = {"while", "repeat", "do-while", "for", "for downto", "Basic for", "C for"};
    // a loop of the kind that runs until its body breaks (ALoopVar counts for the counting kinds)
    auto makeLoop = [this](TKind AKind, TfsVariable* ALoopVar) -> TfsStatement* {
        switch (AKind) {
        case kWhile: {
            auto* l = Stmt<TfsWhileStmt>(u"1:1");
            l->SetCondition(Const(true));
            return l;
        }
        case kRepeat:
        case kDoWhile: {
            auto* l = Stmt<TfsRepeatStmt>(u"1:1");
            // A repeat ends when its condition is true and a do-while when it is false. Repeat
            // therefore gets a constant false and do-while a constant true, so that neither ends
            // by itself.
            l->SetInverseCondition(AKind == kDoWhile);
            l->SetCondition(Const(AKind == kDoWhile));
            return l;
        }
        case kFor:
        case kDownFor: {
            auto* l = Stmt<TfsForStmt>(u"1:1");
            l->SetDown(AKind == kDownFor);
            l->SetBeginValue(Const(AKind == kDownFor ? 10 : 1));
            l->SetEndValue(Const(AKind == kDownFor ? 1 : 10));
            l->SetVariable(ALoopVar);
            return l;
        }
        case kBasicFor: {
            auto* l = Stmt<TfsVbForStmt>(u"1:1");
            l->SetBeginValue(Const(1));
            l->SetEndValue(Const(10));
            l->SetVariable(ALoopVar);
            return l;
        }
        default: {
            // Neither the first nor the second statement is filled, so this loop has only its
            // constant condition and leaves ALoopVar unused.
            auto* l = Stmt<TfsCppForStmt>(u"1:1");
            l->SetExpression(Const(true));
            return l;
        }
        }
    };
    TfsVariable* i = Var(u"I", 0);
    TfsVariable* seen = Var(u"Seen", 0);
    TfsVariable* outerVar = Var(u"O", 0);
    TfsVariable* innerVar = Var(u"V", 0);
    // the body above, into ALoop
    auto fillBody = [&](TfsStatement* ALoop) {
        ALoop->Add(Increment(i));
        for (auto [at, flag] : {std::pair<int, TfsStatement*>{2, Stmt<TfsContinueStmt>(u"3:1")},
                                std::pair<int, TfsStatement*>{4, Stmt<TfsBreakStmt>(u"4:1")}}) {
            auto* cond = Stmt<TfsIfStmt>(u"2:1");
            // The init-capture makes a plain copy of the structured binding, which C++17 does not
            // allow to be captured by name. The copy is also needed because the expression is
            // evaluated after this iteration has ended.
            cond->SetCondition(Expr([i, at = at] { return Variant(i->GetValue().AsInteger() == at); }));
            cond->Add(flag);
            ALoop->Add(cond);
        }
        ALoop->Add(Increment(seen));
    };
    auto check = [&](int AInner, int AAfterInner, int AAfter, int AExpectedInner, int AExpectedAfterInner) {
        EXPECT_EQ(i->GetValue().AsInteger(), 4);
        EXPECT_EQ(seen->GetValue().AsInteger(), 2 * AExpectedInner); // I = 1 and I = 3 of each run
        EXPECT_EQ(AInner, AExpectedInner);
        EXPECT_EQ(AAfterInner, AExpectedAfterInner);
        EXPECT_EQ(AAfter, 1);
        EXPECT_FALSE(fScript->BreakCalled());
        EXPECT_FALSE(fScript->ContinueCalled());
    };
    for (int inner = 0; inner < kKinds; ++inner) {
        SCOPED_TRACE(names[inner]);
        i->SetValue(0);
        seen->SetValue(0);
        int runs = 0, after = 0;
        TfsStatement* loop = makeLoop(static_cast<TKind>(inner), innerVar);
        fillBody(loop);
        fScript->Statement()->Add(Code([&] { ++runs; }));
        fScript->Statement()->Add(loop);
        fScript->Statement()->Add(Code([&] { ++after; }));
        fScript->Statement()->Execute();
        // With a single loop there is no statement between an inner and an outer one, so runs
        // fills both places.
        check(runs, runs, after, 1, 1);
        // The code statements hold references to the counters of this iteration. Clearing the tree
        // drops them before the counters go out of scope and keeps them out of the next Execute.
        fScript->Statement()->Clear();
        // nested: the outer loop of every kind runs the inner one twice and breaks after the second run
        for (int outer = 0; outer < kKinds; ++outer) {
            SCOPED_TRACE(names[outer]);
            i->SetValue(0);
            seen->SetValue(0);
            // If the inner loop left its break flag set, the outer loop would end in its first
            // pass with innerRuns = 1 and afterInner = 0. The expected 2 and 2 show that the flag
            // was used up by the inner loop alone.
            int innerRuns = 0, afterInner = 0, afterOuter = 0;
            // The outer loop counts in its own variable, so an inner counting loop cannot change
            // how many passes the outer one makes.
            TfsStatement* outerLoop = makeLoop(static_cast<TKind>(outer), outerVar);
            outerLoop->Add(Assign(i, Const(0)));
            outerLoop->Add(Code([&] { ++innerRuns; }));
            TfsStatement* innerLoop = makeLoop(static_cast<TKind>(inner), innerVar);
            fillBody(innerLoop);
            outerLoop->Add(innerLoop);
            outerLoop->Add(Code([&] { ++afterInner; }));
            auto* stop = Stmt<TfsIfStmt>(u"6:1");
            stop->SetCondition(Expr([&] { return Variant(afterInner == 2); }));
            stop->Add(Stmt<TfsBreakStmt>(u"7:1"));
            outerLoop->Add(stop);
            fScript->Statement()->Add(outerLoop);
            fScript->Statement()->Add(Code([&] { ++afterOuter; }));
            fScript->Statement()->Execute();
            check(innerRuns, afterInner, afterOuter, 2, 2);
            fScript->Statement()->Clear();
        }
    }
}

TEST_F(FsStatements, ContinueInARepeatStillReadsTheCondition) {
    for (bool inverse : {false, true}) {
        TfsVariable* i = Var(u"I", 0);
        int rest = 0, conditions = 0;
        auto* loop = Stmt<TfsRepeatStmt>(u"1:1");
        loop->SetInverseCondition(inverse); // do..while ends when the condition is false
        loop->SetCondition(Expr([&, i, inverse] {
            ++conditions;
            // Comparing with inverse flips the result for do..while. At I = 4 the repeat reads
            // true and the do..while reads false, and both mean stop.
            return Variant((i->GetValue().AsInteger() >= 4) != inverse);
        }));
        loop->Add(Increment(i));
        loop->Add(Stmt<TfsContinueStmt>(u"2:1"));
        loop->Add(Code([&] { ++rest; }));
        Run(loop);
        EXPECT_EQ(i->GetValue().AsInteger(), 4);
        // One evaluation for each of the four passes, although each pass ends in a continue. If
        // continue skipped the condition, nothing would ever end this loop.
        EXPECT_EQ(conditions, 4);
        EXPECT_EQ(rest, 0);
        EXPECT_FALSE(fScript->ContinueCalled());
        fScript->Statement()->Clear();
        fScript->Remove(i);
        delete i;
    }
}

TEST_F(FsStatements, PascalForRunsAFixedNumberOfTimes) {
    // The cases cover empty ranges in both directions, a body that overwrites the counter, and
    // ranges touching both limits of Integer. With 2147483647 as the end value, the loop has to
    // stop without stepping past it, or the counter would overflow.
    struct Case {
        Integer from, to;
        bool down, assignTen;
        std::vector<Integer> seen;
        // The variable's value once the loop is over. It starts at -7, so -7 here means that an
        // empty range never stores to it; otherwise the last value passed stays, as in 3 downto 1,
        // which leaves 1.
        Integer after;
    } cases[] = {
        {5, 1, false, false, {}, -7},
        {1, 3, false, true, {1, 2, 3}, 10}, // the body's own store is the last one
        {3, 1, true, false, {3, 2, 1}, 1},
        {1, 3, true, false, {}, -7},
        {2147483646, 2147483647, false, false, {2147483646, 2147483647}, 2147483647},
        {-2147483647 - 1, -2147483647, false, false, {-2147483647 - 1, -2147483647}, -2147483647},
    };
    for (const Case& c : cases) {
        TfsVariable* v = Var(u"V", -7);
        std::vector<Integer> seen;
        auto* loop = Stmt<TfsForStmt>(u"1:1");
        loop->SetBeginValue(Const(c.from));
        loop->SetEndValue(Const(c.to));
        loop->SetDown(c.down);
        loop->SetVariable(v);
        loop->Add(Code([&, v] { seen.push_back(v->GetValue().AsInteger()); }));
        // This store comes after the value is recorded. The passes still see 1, 2, 3, so the loop
        // neither counts on from the 10 nor ends because of it.
        if (c.assignTen) loop->Add(Assign(v, Const(10)));
        Run(loop);
        EXPECT_EQ(seen, c.seen) << c.from << ".." << c.to;
        EXPECT_EQ(v->GetValue().AsInteger(), c.after) << c.from << ".." << c.to;
        fScript->Statement()->Clear();
        fScript->Remove(v);
        delete v;
    }
}

TEST_F(FsStatements, BasicForStepsAndAStepOfZeroRunsUntilABreak) {
    struct Case {
        Variant from, to, step; // Null step: none given
        std::vector<String> seen;
    } cases[] = {
        {Variant(1), Variant(2), Variant(0.5), {u"1", u"1.5", u"2"}},
        {Variant(3), Variant(1), Variant(-1), {u"3", u"2", u"1"}},
        {Variant(1), Variant(3), Null(), {u"1", u"2", u"3"}},
        {Variant(3), Variant(1), Null(), {}},
    };
    for (const Case& c : cases) {
        TfsVariable* v = Var(u"V", 0);
        std::vector<String> seen;
        auto* loop = Stmt<TfsVbForStmt>(u"1:1");
        loop->SetBeginValue(Const(c.from));
        loop->SetEndValue(Const(c.to));
        // With no step set the loop counts up by one: 1 to 3 gives three passes and 3 to 1 gives
        // none. Counting down takes an explicit negative step.
        if (!VarIsNull(c.step)) loop->SetStep(Const(c.step));
        loop->SetVariable(v);
        // Values are compared as text, so that whole and fractional counters fit one list: with a
        // step of 0.5 the passes read 1, 1.5 and 2, the end value included.
        loop->Add(Code([&, v] { seen.push_back(VarToStr(v->GetValue())); }));
        Run(loop);
        EXPECT_EQ(seen, c.seen);
        fScript->Statement()->Clear();
        fScript->Remove(v);
        delete v;
    }
    // a step of 0 keeps the counter where it is: the loop runs until its break, and the statements after
    // it run
    TfsVariable* v = Var(u"V", 0);
    int iterations = 0;
    bool after = false;
    auto* loop = Stmt<TfsVbForStmt>(u"4:2");
    loop->SetBeginValue(Const(1));
    loop->SetEndValue(Const(2));
    loop->SetStep(Const(0));
    loop->SetVariable(v);
    loop->Add(Code([&] {
        // Turns a missed break into a failing test instead of a run that never ends.
        if (++iterations > 100) throw Exception(u"the break was missed");
    }));
    auto* stop = Stmt<TfsIfStmt>(u"5:3");
    stop->SetCondition(Expr([&] { return Variant(iterations == 4); }));
    stop->Add(Stmt<TfsBreakStmt>(u"5:20"));
    loop->Add(stop);
    fScript->Statement()->Add(loop);
    fScript->Statement()->Add(Code([&] { after = true; }));
    fScript->Statement()->Execute();
    EXPECT_EQ(iterations, 4);
    EXPECT_EQ(v->GetValue().AsInteger(), 1);
    EXPECT_TRUE(after);
    EXPECT_FALSE(fScript->BreakCalled());
    EXPECT_TRUE(fErrors.empty());
}

TEST_F(FsStatements, CppForAndCase) {
    TfsVariable* i = Var(u"I", -1);
    TfsVariable* sum = Var(u"Sum", 0);
    auto* loop = Stmt<TfsCppForStmt>(u"1:1");
    loop->FirstStmt()->Add(Assign(i, Const(0)));
    loop->SetExpression(Expr([i] { return Variant(i->GetValue().AsInteger() < 6); }));
    loop->SecondStmt()->Add(Increment(i));
    // case I of 0, 2..3: Sum += 1; 5: Sum += 100 else Sum += 10 end
    auto* cs = Stmt<TfsCaseStmt>(u"2:1");
    cs->SetCondition(Expr([i] { return i->GetValue(); }));
    auto* first = Stmt<TfsCaseSelector>(u"2:5");
    first->SetSetExpression(new TfsSetExpression());
    first->SetExpression()->Add(Const(0));
    first->SetExpression()->Add(Const(2));
    // A null entry marks a range between the entry before it and the one after it, so 0, 2, null,
    // 3 reads as 0, 2..3.
    first->SetExpression()->Add(nullptr);
    first->SetExpression()->Add(Const(3));
    first->Add(Assign<TfsAssignPlusStmt>(sum, Const(1)));
    auto* second = Stmt<TfsCaseSelector>(u"2:9");
    second->SetSetExpression(new TfsSetExpression());
    second->SetExpression()->Add(Const(5));
    second->Add(Assign<TfsAssignPlusStmt>(sum, Const(100)));
    cs->Add(first);
    cs->Add(second);
    cs->ElseStmt()->Add(Assign<TfsAssignPlusStmt>(sum, Const(10)));
    loop->Add(cs);
    Run(loop);
    EXPECT_EQ(i->GetValue().AsInteger(), 6);
    EXPECT_EQ(sum->GetValue().AsInteger(), 3 + 100 + 20); // 0,2,3 / 5 / 1,4
}

TEST_F(FsStatements, TryExceptGivesTheHandlerTheExceptionReportedOnce) {
    TfsVariable* x = Var(u"X", 0);
    // as a compiled script has them
    Var(u"ExceptionClassName", Variant(String()));
    Var(u"ExceptionMessage", Variant(String()));
    String seenClass, seenMessage;
    auto* t = Stmt<TfsTryStmt>(u"1:1");
    // This switch makes ExceptStmt a handler. The tests that leave it unset get a finally part in
    // the same place.
    t->SetIsExcept(true);
    t->Add(Assign(x, Const(1), u"2:3"));
    // The exception comes while the value is being computed, before the store, so X keeps the 1 of
    // the statement before, and the one after is skipped.
    t->Add(Assign(x, Raising(u"bad value"), u"3:3"));
    t->Add(Assign(x, Const(2), u"4:3"));
    t->ExceptStmt()->Add(Code([&] {
        seenClass = VarToStr(fScript->GetVariable(u"ExceptionClassName"));
        seenMessage = VarToStr(fScript->GetVariable(u"ExceptionMessage"));
    }));
    Run(t);
    EXPECT_EQ(x->GetValue().AsInteger(), 1);
    EXPECT_EQ(seenClass, u"EConvertError");
    EXPECT_EQ(seenMessage, u"bad value");
    // The position is that of the failing assignment, not the 1:1 of the try around it, and there
    // is no second entry.
    EXPECT_EQ(fErrors, (std::vector<String>{u"3:3 bad value"}));
    EXPECT_FALSE(CurrentScriptingContext()->ErrorReported()); // caught: a later error is reported again
    // the handler's exception stays readable after the handler
    EXPECT_EQ(VarToStr(fScript->GetVariable(u"ExceptionClassName")), u"EConvertError");
    EXPECT_EQ(VarToStr(fScript->GetVariable(u"ExceptionMessage")), u"bad value");
}

TEST_F(FsStatements, AnExceptionThroughTryFinallyIsReportedOnce) {
    TfsVariable* x = Var(u"X", 0);
    int finallyRan = 0;
    auto* t = Stmt<TfsTryStmt>(u"1:1");
    t->Add(Assign(x, Raising(u"broken"), u"2:3"));
    t->ExceptStmt()->Add(Code([&] { ++finallyRan; }));
    t->ExceptStmt()->Add(Assign(x, Const(5), u"5:3"));
    // The if gives the exception one more statement to pass on its way out. A repeated report
    // would show up as a second entry in fErrors.
    auto* outer = Stmt<TfsIfStmt>(u"0:1");
    outer->SetCondition(Const(true));
    outer->Add(t);
    try {
        Run(outer);
        FAIL() << "the exception must pass on";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"broken");
    }
    EXPECT_EQ(finallyRan, 1);
    // The finally part runs to its end while the exception is pending: the store at 5:3 happens,
    // and "broken" still goes on to the caller.
    EXPECT_EQ(x->GetValue().AsInteger(), 5);
    EXPECT_EQ(fErrors, (std::vector<String>{u"2:3 broken"}));

    // an error of the finally part itself is a new one: reported where it arose, once
    fErrors.clear();
    fScript->Statement()->Clear();
    // The first exception left the script, so the flag is put back by hand as in SetUp; the next
    // tree must start with nothing reported.
    CurrentScriptingContext()->SetErrorReported(false);
    auto* t2 = Stmt<TfsTryStmt>(u"1:1");
    t2->Add(Assign(x, Raising(u"first"), u"2:3"));
    t2->ExceptStmt()->Add(Assign(x, Raising(u"second"), u"5:3"));
    // This checks only the type, which both exceptions share. It is the list in fErrors that shows
    // the second one arising and being reported although the first had been reported already.
    EXPECT_THROW(Run(t2), EConvertError);
    EXPECT_EQ(fErrors, (std::vector<String>{u"2:3 first", u"5:3 second"}));
}

TEST_F(FsStatements, ExitAndBreakAcrossAFinallyPart) {
    // exit inside try..finally: the whole finally part runs, then the procedure is left
    TfsVariable* x = Var(u"X", 0);
    int after = 0;
    auto* t = Stmt<TfsTryStmt>(u"1:1");
    t->Add(Stmt<TfsExitStmt>(u"2:3"));
    t->Add(Code([&] { ++after; }));
    t->ExceptStmt()->Add(Increment(x));
    // Two statements are needed: if the pending exit stopped the finally part as it stops other
    // statements, X would not reach 2.
    t->ExceptStmt()->Add(Increment(x));
    fScript->Statement()->Add(t);
    fScript->Statement()->Add(Code([&] { ++after; }));
    fScript->Statement()->Execute();
    EXPECT_EQ(x->GetValue().AsInteger(), 2);
    // Zero covers both counters: the statement after the exit within the try and the one after the
    // whole try.
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(fScript->ExitCalled());
    // The exit flag is still set after Execute, so it has to be cleared before the script runs
    // another tree.
    fScript->SetExitCalled(false);
    fScript->Statement()->Clear();

    // a pending break runs the whole finally part, then ends the loop
    x->SetValue(0);
    int passes = 0;
    auto* loop = Stmt<TfsWhileStmt>(u"1:1");
    loop->SetCondition(Const(true));
    loop->Add(Code([&] { ++passes; }));
    auto* t2 = Stmt<TfsTryStmt>(u"2:1");
    t2->Add(Stmt<TfsBreakStmt>(u"3:1"));
    t2->ExceptStmt()->Add(Increment(x));
    t2->ExceptStmt()->Add(Increment(x));
    loop->Add(t2);
    Run(loop);
    EXPECT_EQ(x->GetValue().AsInteger(), 2);
    // The condition is constantly true, so a single pass shows that the break survived the finally
    // part and still reached the loop.
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(fScript->BreakCalled());
}

TEST_F(FsStatements, TerminateAndRunLines) {
    TfsVariable* i = Var(u"I", 0);
    int second = 0;
    auto* loop = Stmt<TfsWhileStmt>(u"1:1");
    loop->SetCondition(Const(true));
    loop->Add(Increment(i));
    loop->Add(Code([&] {
        ++second;
        if (second == 2) fScript->Terminate();
    }));
    loop->Add(Increment(i));
    Run(loop);
    EXPECT_EQ(i->GetValue().AsInteger(), 3); // the statement after the terminating one never ran
    EXPECT_EQ(second, 2);
    fScript->SetTerminated(false);
    fScript->SetExitCalled(false);
    fScript->Statement()->Clear();

    // every kind tells the host its position before it runs; a pending exception comes out there
    fRunLines.clear();
    auto* cond = Stmt<TfsIfStmt>(u"7:1");
    cond->SetCondition(Const(true));
    cond->Add(Assign(i, Const(1), u"8:3"));
    cond->Add(Stmt<TfsExitStmt>(u"9:3"));
    Run(cond);
    EXPECT_EQ(fRunLines, (std::vector<String>{u"7:1", u"8:3", u"9:3"}));
    fScript->SetExitCalled(false);
    fScript->Statement()->Clear();

    fScript->SetCreateExceptionBeforeNextStatementExecute(u"stopped by host");
    EXPECT_THROW(Run(Assign(i, Const(2), u"11:1")), Exception);
    EXPECT_EQ(i->GetValue().AsInteger(), 1);
    EXPECT_EQ(fErrors, (std::vector<String>{u"11:1 stopped by host"}));
}

TEST_F(FsStatements, WithBindsTheObjectToItsHiddenVariable) {
    TfsVariable* source = Var(u"Source", 42);
    TfsVariable* hidden = Var(u"$with1", Null());
    auto* w = Stmt<TfsWithStmt>(u"1:1");
    w->SetDesignator(Designator(source));
    w->SetVariable(hidden);
    // Executing the statement reads the designator and stores its value in the given variable,
    // which goes from Null to 42.
    Run(w);
    EXPECT_EQ(hidden->GetValue().AsInteger(), 42);
    EXPECT_TRUE(fRunLines.empty()); // no run line of its own
}

TEST_F(FsStatements, AssignmentsOverCompiledExpressions) {
    // Sum := 0; for I := 1 to 4 do Sum := Sum + I * 2; Copy := Sum
    TfsVariable* i = Var(u"I", 0);
    TfsVariable* sum = Var(u"Sum", 0);
    TfsVariable* copy = Var(u"Copy", 0);
    auto expr = [this](std::function<void(TfsExpression*)> AFill) {
        auto* e = new TfsExpression(fScript.get());
        AFill(e);
        // Finalize has to come after the last operand and operator are added and before the
        // expression is used in a statement.
        EXPECT_EQ(e->Finalize(), String());
        return e;
    };
    auto* root = Stmt<TfsStatement>(u"");
    root->Add(Assign(sum, expr([](TfsExpression* e) { e->AddConst(0); })));
    auto* loop = Stmt<TfsForStmt>(u"2:1");
    loop->SetBeginValue(expr([](TfsExpression* e) { e->AddConst(1); }));
    loop->SetEndValue(expr([](TfsExpression* e) { e->AddConst(4); }));
    loop->SetVariable(i);
    // The operators are added in reading order, so the result depends on precedence. With I * 2
    // taken first the sum goes 2, 6, 12, 20; working from left to right it would go 2, 8, 22, 52.
    loop->Add(Assign(sum, expr([&](TfsExpression* e) {
        e->AddDesignator(Designator(sum));
        e->AddOperator(u"+");
        e->AddDesignator(Designator(i));
        e->AddOperator(u"*");
        e->AddConst(2);
    })));
    root->Add(loop);
    root->Add(Assign(copy, expr([&](TfsExpression* e) { e->AddDesignator(Designator(sum)); })));
    Run(root);
    EXPECT_EQ(sum->GetValue().AsInteger(), 20);
    EXPECT_EQ(copy->GetValue().AsInteger(), 20);
}

} // namespace
