// Expressions fed as the compiler feeds them (operands and operator words in source order, then Finalize)
// over real script variables, procedures and registered host classes.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "scripting/uFsExpression.h"

namespace {

// Builds expression trees token by token over live script variables, procedures and sets, then
// checks the computed value, the static type or the position of a type error. The small class
// hierarchy serves the run-time class test, while the fixture's helpers wrap symbols in
// designators, feed the tokens in source order and finalize the tree. A tree is finalized before
// its type or value is read. After that it reads its variables afresh at evaluation, so several
// tests change a variable and evaluate the same tree again.
class TAnimal : public TObject {
    QX_CLASS(TAnimal, TObject)
};
class TDog : public TAnimal {
    QX_CLASS(TDog, TAnimal)
};
class TPuppy : public TDog { // no script class of its own
    QX_CLASS(TPuppy, TDog)
};
// A second branch below TObject, so that an object can be live and of a registered class and still
// fail the test against TAnimal.
class TStone : public TObject {
    QX_CLASS(TStone, TObject)
};

// One token: a constant, an operator word, or a designator of one symbol.
struct TTok {
    // Selects which of the other fields Build reads; the makers below leave the remaining ones
    // empty or null.
    enum { Const, Oper, Sym } Kind;
    Variant Value;
    String Word;
    // Borrowed: Build wraps it in a new designator for each token, so one variable may occur
    // several times in an expression.
    TfsCustomVariable* Ref = nullptr;
};
// The three makers let a case table read like its expression: {C(1), O(u"+"), C(2)} stands for 1 +
// 2.
TTok C(const Variant& V) { return TTok{TTok::Const, V, String(), nullptr}; }
TTok O(const String& W) { return TTok{TTok::Oper, Variant(), W, nullptr}; }
TTok S(TfsCustomVariable* R) { return TTok{TTok::Sym, Variant(), String(), R}; }

// Turns a one-dimensional variant array into text for comparison. The order of the elements
// counts, Null is spelled out so that it differs from an empty string, and bounds 0..-1 give an
// empty list because the loop never starts.
std::vector<String> Elements(const Variant& A) {
    std::vector<String> r;
    for (Integer i = VarArrayLowBound(A, 1); i <= VarArrayHighBound(A, 1); ++i) {
        const Variant e = VarArrayGet(A, {i});
        r.push_back(VarIsNull(e) ? String(u"Null") : VarToStr(e));
    }
    return r;
}

class FsExpression : public ScriptFixture {
protected:
    // Gives the variable its value, adds it to the script and returns the same pointer, so a test
    // can change the value between evaluations. ATypeName is needed for class variables, as in the
    // test of the "is" operator.
    TfsVariable* Var(const String& AName, TfsVarType ATyp, const Variant& AValue, const String& ATypeName = String()) {
        auto* v = new TfsVariable(AName, ATyp, ATypeName);
        v->SetValue(AValue);
        fScript->Add(AName, v);
        return v;
    }
    // Wraps one symbol in a designator of a single item. The item is added before Finalize, and
    // callers must use the returned pointer, because the shortening step decides which designator
    // stands for the symbol.
    TfsDesignator* Designator(TfsCustomVariable* ARef) {
        auto* d = new TfsDesignator(fScript.get());
        auto* item = new TfsDesignatorItem();
        item->SetRef(ARef);
        d->Add(item);
        d->Finalize();
        return fsShortDesignator(d);
    }
    // Tokens are at positions 1:1, 1:2, ... so that an error position names its token.
    TfsExpression* Build(const std::vector<TTok>& ATokens, String* AErrorPos = nullptr) {
        auto* e = new TfsExpression(fScript.get());
        // Stored before the first token is fed, so an expression whose building throws, as with
        // the unknown operator "**", is still freed.
        fOwned.emplace_back(e);
        Integer col = 1;
        for (const TTok& t : ATokens) {
            // Set before the token is added, so that the token carries its own position. In I = S
            // the operator is the second token and is reported as 1:2.
            e->SetSourcePos(Format(u"1:%d", {col++}));
            switch (t.Kind) {
            case TTok::Const: e->AddConst(t.Value); break;
            case TTok::Oper: e->AddOperator(t.Word); break;
            case TTok::Sym: e->AddDesignator(Designator(t.Ref)); break;
            }
        }
        // A type mismatch comes back as a position and an empty string means that the types fit.
        // Without AErrorPos a mismatch fails the test, yet the expression is still returned.
        const String pos = e->Finalize();
        if (AErrorPos)
            *AErrorPos = pos;
        else
            EXPECT_EQ(pos, String()) << "type error";
        return e;
    }
    // Makes a set from constants. An empty Variant becomes a null item, which separates the ends
    // of a range: 3, empty, 5 means 3..5.
    TfsSetExpression* Set(const std::vector<Variant>& AItems) {
        auto* s = new TfsSetExpression();
        for (const Variant& v : AItems) {
            if (v.IsEmpty()) {
                s->Add(nullptr);
                continue;
            }
            // Each element is an expression of its own and is finalized here, before it goes into
            // the set. It is handed to the set and must not also be put into fOwned.
            auto* e = new TfsExpression(fScript.get());
            e->AddConst(v);
            e->Finalize();
            s->Add(e);
        }
        return s;
    }
    // Joins two sets with one operator. It feeds the expression directly because TTok has no kind
    // for a set, and it expects the types to fit.
    TfsExpression* SetExpr(const std::vector<Variant>& ALeft, const String& AOp, const std::vector<Variant>& ARight) {
        auto* e = new TfsExpression(fScript.get());
        fOwned.emplace_back(e);
        e->AddSet(Set(ALeft));
        e->AddOperator(AOp);
        e->AddSet(Set(ARight));
        EXPECT_EQ(e->Finalize(), String());
        return e;
    }
    // Enters the class under its name twice, once among the script's symbols and once among its
    // registered classes. The program is set before either step. The test registers an ancestor
    // before its descendants.
    TfsClassVariable* AddClass(TClass AClass, const String& AAncestor) {
        auto* c = new TfsClassVariable(AClass, AAncestor);
        c->SetProgram(fScript.get());
        fScript->Add(c->Name(), c);
        fScript->AddRegisteredClass(c->Name(), c);
        return c;
    }

    // Owns the expressions, so tests can hold plain pointers to them and build one inside an
    // EXPECT line without freeing it.
    std::vector<std::unique_ptr<TfsExpression>> fOwned;
};

// Each row is chosen so that a wrong grouping changes the result. 8 - 3 - 2 must be (8 - 3) - 2 =
// 3, where grouping from the right would give 7.
TEST_F(FsExpression, PrecedenceBracketsAndGrouping) {
    TfsVariable* a = Var(u"A", fvtBool, Variant(false));
    TfsVariable* b = Var(u"B", fvtBool, Variant(false));
    const struct {
        const char* Text;
        std::vector<TTok> Tokens;
        Variant Expected;
    } cases[] = {
        {"1 + 2 * 3", {C(1), O(u"+"), C(2), O(u"*"), C(3)}, Variant(7)},
        {"(1 + 2) * 3", {O(u"("), C(1), O(u"+"), C(2), O(u")"), O(u"*"), C(3)}, Variant(9)},
        {"8 - 3 - 2", {C(8), O(u"-"), C(3), O(u"-"), C(2)}, Variant(3)},
        {"2 * (3 + 4) - 1", {C(2), O(u"*"), O(u"("), C(3), O(u"+"), C(4), O(u")"), O(u"-"), C(1)}, Variant(13)},
        {"((1 + 2)) * 3", {O(u"("), O(u"("), C(1), O(u"+"), C(2), O(u")"), O(u")"), O(u"*"), C(3)}, Variant(9)},
        {"-2 * 3 + 10", {O(u"unminus"), C(2), O(u"*"), C(3), O(u"+"), C(10)}, Variant(4)},
        {"10 - -2", {C(10), O(u"-"), O(u"unminus"), C(2)}, Variant(12)},
        {"7 div 2 + 7 mod 3", {C(7), O(u"div"), C(2), O(u"+"), C(7), O(u"mod"), C(3)}, Variant(4)},
        {"1 shl 4 shr 2", {C(1), O(u"shl"), C(4), O(u"shr"), C(2)}, Variant(4)},
        {"5 xor 1", {C(5), O(u"xor"), C(1)}, Variant(4)},
        {"1 + 2 = 3", {C(1), O(u"+"), C(2), O(u"="), C(3)}, Variant(true)},
        // NOT takes a only: (not a) and b is false, not (a and b) would be true
        {"not a and b", {O(u"not"), S(a), O(u"and"), S(b)}, Variant(false)},
        {"not (a and b)", {O(u"not"), O(u"("), S(a), O(u"and"), S(b), O(u")")}, Variant(true)},
        // the prefix words in any case: the compiler passes them upper-cased
        {"NOT a AND b", {O(u"NOT"), S(a), O(u"AND"), S(b)}, Variant(false)},
        {"10 - UNMINUS 2 * 3", {C(10), O(u"-"), O(u"UNMINUS"), C(2), O(u"*"), C(3)}, Variant(16)},
        {"6 or 3", {C(6), O(u"or"), C(3)}, Variant(7)},
        {"6 and 3", {C(6), O(u"and"), C(3)}, Variant(2)},
    };
    // Some rows traced: 1 shl 4 shr 2 is 16 shr 2 = 4; 7 div 2 + 7 mod 3 is 3 + 1 = 4; 10 -
    // UNMINUS 2 * 3 is 10 - (-6) = 16. On integers "and", "or" and "xor" work on bits, so 6 and 3
    // is 2.
    for (const auto& c : cases) EXPECT_EQ(Build(c.Tokens)->GetValue(), c.Expected) << c.Text;
}

// Covers both outcomes of Finalize: an accepted expression gets a result type, a rejected one
// gives the position of the operator that does not fit.
TEST_F(FsExpression, TypesAndRejectedOperators) {
    TfsVariable* i = Var(u"I", fvtInt, Variant(7));
    TfsVariable* big = Var(u"Big", fvtInt64, Variant(Int64(7)));
    TfsVariable* s = Var(u"S", fvtString, Variant(u"x"));
    TfsVariable* f = Var(u"F", fvtFloat, Variant(1.5));
    TfsVariable* a = Var(u"A", fvtBool, Variant(true));
    TfsVariable* arr = Var(u"Arr", fvtArray, VarArrayOf({Variant(1)}));
    const struct {
        const char* Text;
        std::vector<TTok> Tokens;
        const char16_t* ErrorPos; // empty: accepted
        // Compared in accepted rows only; in rejected rows it is a filler.
        TfsVarType Typ;
    } cases[] = {
        {"I / 2", {S(i), O(u"/"), C(2)}, u"", fvtFloat},
        {"Big / I", {S(big), O(u"/"), S(i)}, u"", fvtFloat},
        {"I + F", {S(i), O(u"+"), S(f)}, u"", fvtFloat},
        {"Big * F", {S(big), O(u"*"), S(f)}, u"", fvtFloat},
        {"I div 2", {S(i), O(u"div"), C(2)}, u"", fvtInt},
        {"I < 3", {S(i), O(u"<"), C(3)}, u"", fvtBool},
        {"S + 'y'", {S(s), O(u"+"), C(u"y")}, u"", fvtString},
        {"A or A", {S(a), O(u"or"), S(a)}, u"", fvtBool},
        {"Arr = Arr", {S(arr), O(u"="), S(arr)}, u"", fvtBool},
        // rejected at the position of the first operator that does not fit
        {"I = S", {S(i), O(u"="), S(s)}, u"1:2", fvtInt},
        {"1 + (I > S)", {C(1), O(u"+"), O(u"("), S(i), O(u">"), S(s), O(u")")}, u"1:5", fvtInt},
        {"S - S", {S(s), O(u"-"), S(s)}, u"1:2", fvtString},
        {"A + A", {S(a), O(u"+"), S(a)}, u"1:2", fvtBool},
        {"Arr + Arr", {S(arr), O(u"+"), S(arr)}, u"1:2", fvtArray},
        {"A < I", {S(a), O(u"<"), S(i)}, u"1:2", fvtBool},
    };
    for (const auto& c : cases) {
        String pos;
        // Passing &pos makes Build hand the error position back instead of failing the test.
        TfsExpression* e = Build(c.Tokens, &pos);
        // The inner misfit is the one reported: in 1 + (I > S) the brackets count as tokens, so
        // ">" is the fifth and the result is 1:5, not the 1:2 of the plus sign.
        EXPECT_EQ(pos, String(c.ErrorPos)) << c.Text;
        if (pos.empty()) {
            EXPECT_EQ(e->Typ(), c.Typ) << c.Text;
        }
    }
    // The slash gives a float even for two integers, unlike div: 7 / 2 is 3.5.
    TfsExpression* half = Build({C(7), O(u"/"), C(2)});
    EXPECT_EQ(half->Typ(), fvtFloat);
    EXPECT_EQ(half->GetValue(), Variant(3.5));
    // errors of the Variant operations pass to the caller
    EXPECT_THROW(Build({C(1), O(u"div"), C(0)})->GetValue(), Exception);
    // An unknown operator word throws while the expression is being built, so no GetValue is
    // needed here.
    EXPECT_THROW(Build({C(1), O(u"**")}), Exception);
}

// Counts the calls of a script function on the right of a Boolean operator to show when that
// operand is skipped.
TEST_F(FsExpression, BooleanOrAndAndStopEarly) {
    TfsVariable* a = Var(u"A", fvtBool, Variant(true));
    int calls = 0;
    TfsProcVariable* f = AddProc(u"F", fvtBool, String(), true, [&](TfsProcVariable* self) {
        ++calls;
        // A script function returns its result by storing it in its own result item, not through
        // the C++ lambda.
        self->RefItem()->SetValue(Variant(true));
    });
    // Both trees are built once and evaluated for A true and then false. With A true, "or" leaves
    // F alone and "and" calls it, making one call; with A false the roles swap and "or" makes the
    // second call.
    TfsExpression* orExpr = Build({S(a), O(u"or"), S(f)});
    TfsExpression* andExpr = Build({S(a), O(u"and"), S(f)});
    EXPECT_EQ(orExpr->GetValue(), Variant(true));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(andExpr->GetValue(), Variant(true));
    EXPECT_EQ(calls, 1);
    a->SetValue(Variant(false));
    EXPECT_EQ(andExpr->GetValue(), Variant(false));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(orExpr->GetValue(), Variant(true));
    EXPECT_EQ(calls, 2);
}

// Set operators yield variant arrays, whose element order the first checks rely on, while "=" and
// "<>" compare the contents without regard to order.
TEST_F(FsExpression, SetArithmeticAndMembership) {
    const Variant range; // an empty slot marks a range separator
    // The 3 is in both sets but appears once in the union.
    EXPECT_EQ(Elements(SetExpr({Variant(1), Variant(3)}, u"+", {Variant(3), Variant(4)})->GetValue()),
              (std::vector<String>{u"1", u"3", u"4"}));
    EXPECT_EQ(Elements(SetExpr({Variant(1), Variant(3)}, u"-", {Variant(3), Variant(4)})->GetValue()),
              (std::vector<String>{u"1"}));
    EXPECT_EQ(Elements(SetExpr({Variant(1), Variant(3)}, u"*", {Variant(3), Variant(4)})->GetValue()),
              (std::vector<String>{u"3"}));
    EXPECT_EQ(SetExpr({Variant(1), Variant(3)}, u"=", {Variant(3), Variant(1)})->GetValue(), Variant(true));
    EXPECT_EQ(SetExpr({Variant(1), Variant(3)}, u"<>", {Variant(3), Variant(1)})->GetValue(), Variant(false));
    EXPECT_EQ(SetExpr({Variant(1)}, u"<>", {Variant(3)})->GetValue(), Variant(true));
    const Variant empty = SetExpr({Variant(1)}, u"-", {Variant(1)})->GetValue();
    // An empty set result is an array with high bound -1, not Null.
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);

    // 4 in [3..5], and in a variant array 3, Null, 5
    const struct {
        Integer Value;
        bool In;
    } cases[] = {{4, true}, {3, true}, {5, true}, {2, false}, {6, false}};
    // The same range in array form, where Null does the work of the null item in a set expression.
    TfsVariable* arr = Var(u"Arr", fvtVariant, VarArrayOf({Variant(3), Null(), Variant(5)}));
    TfsVariable* x = Var(u"X", fvtInt, Variant(0));
    auto* inSet = new TfsExpression(fScript.get());
    fOwned.emplace_back(inSet);
    inSet->AddDesignator(Designator(x));
    inSet->AddOperator(u"in");
    inSet->AddSet(Set({Variant(3), range, Variant(5)}));
    EXPECT_EQ(inSet->Finalize(), String());
    EXPECT_EQ(inSet->Typ(), fvtBool);
    // The right operand is a variable, so the array is looked up at evaluation and can be replaced
    // later without building the tree again.
    TfsExpression* inArray = Build({S(x), O(u"in"), S(arr)});
    for (const auto& c : cases) {
        x->SetValue(Variant(c.Value));
        EXPECT_EQ(inSet->GetValue(), Variant(c.In)) << c.Value;
        EXPECT_EQ(inArray->GetValue(), Variant(c.In)) << c.Value;
    }
    // An array without elements is a valid right operand and contains nothing.
    arr->SetValue(VarArrayCreate({0, -1}, varVariant));
    EXPECT_EQ(inArray->GetValue(), Variant(false));
}

// The left operand holds an object's handle as a number, and the answer depends on the object's
// actual class, not on the variable's declared type TAnimal.
TEST_F(FsExpression, IsTestsTheRunTimeClass) {
    AddClass(&TAnimal::StaticClassInfo(), u"TObject");
    TfsClassVariable* dogClass = AddClass(&TDog::StaticClassInfo(), u"TAnimal");
    TfsClassVariable* stoneClass = AddClass(&TStone::StaticClassInfo(), u"TObject");
    TfsClassVariable* animalClass = fScript->FindClass(u"TAnimal");
    TPuppy puppy;
    TStone stone;
    // Zero is the nil handle, for which "is" gives false and does not throw.
    TfsVariable* x = Var(u"X", fvtClass, Variant(Int64(0)), u"TAnimal");
    TfsExpression* isAnimal = Build({S(x), O(u"is"), S(animalClass)});
    TfsExpression* isDog = Build({S(x), O(u"is"), S(dogClass)});
    TfsExpression* isStone = Build({S(x), O(u"is"), S(stoneClass)});
    EXPECT_EQ(isAnimal->Typ(), fvtBool);
    EXPECT_EQ(isAnimal->GetValue(), Variant(false)); // nil
    x->SetValue(Variant(static_cast<Int64>(puppy.QxHandle())));
    EXPECT_EQ(isAnimal->GetValue(), Variant(true)); // the puppy's nearest script class is TDog, whose ancestor is TAnimal
    EXPECT_EQ(isDog->GetValue(), Variant(true));
    EXPECT_EQ(isStone->GetValue(), Variant(false));
    x->SetValue(Variant(static_cast<Int64>(stone.QxHandle())));
    EXPECT_EQ(isAnimal->GetValue(), Variant(false));
    EXPECT_EQ(isStone->GetValue(), Variant(true));
    // a number that names no live object is no object
    x->SetValue(Variant(Int64(0x7fff0000)));
    EXPECT_EQ(isStone->GetValue(), Variant(false));

    TfsVariable* n = Var(u"N", fvtInt, Variant(1));
    String ignored;
    // The finalize result is taken and left unchecked, since what matters here is the exception
    // from GetValue.
    TfsExpression* wrong = Build({S(n), O(u"is"), S(dogClass)}, &ignored);
    try {
        wrong->GetValue();
        // FAIL returns from the test and throws nothing, so the catch block below cannot swallow
        // it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Cannot use the \"is\" operator for variable named \"N\", which is not a class-type.");
    }
}

// One text operand is enough to join, so "a" and 1 give "a1"; two numbers are added, giving 3 and
// not "12". The operator word is accepted in either case.
TEST_F(FsExpression, StrCatJoinsTextOrAdds) {
    TfsVariable* one = Var(u"One", fvtVariant, Variant(1));
    EXPECT_EQ(Build({C(u"a"), O(u"strcat"), S(one)})->GetValue(), Variant(u"a1"));
    EXPECT_EQ(Build({C(1), O(u"STRCAT"), C(2)})->GetValue(), Variant(3));
}

// Optimize receives the target of an assignment. If the expression combines that target with one
// other operand in a suitable way, it returns the operator and keeps only the other operand;
// otherwise it returns a blank and the value stays as it was.
TEST_F(FsExpression, OptimizeTurnsAssignmentsIntoCompoundOnes) {
    TfsVariable* v = Var(u"V", fvtInt, Variant(10));
    TfsVariable* s = Var(u"S", fvtString, Variant(u"b"));
    // These designators are separate objects from those inside the expressions, so the target has
    // to be recognised by its symbol, not by the designator's address.
    std::unique_ptr<TfsDesignator> dv(Designator(v));
    std::unique_ptr<TfsDesignator> ds(Designator(s));
    const struct {
        const char* Text;
        std::vector<TTok> Tokens;
        TfsDesignator* Target;
        const char16_t* Result;
        // An empty Variant marks a row that must not be reduced.
        Variant Remaining; // the value left when reduced
    } cases[] = {
        {"V := V - 1", {S(v), O(u"-"), C(1)}, dv.get(), u"-", Variant(1)},
        {"V := V / 4", {S(v), O(u"/"), C(4)}, dv.get(), u"/", Variant(4)},
        {"V := 2 * V", {C(2), O(u"*"), S(v)}, dv.get(), u"*", Variant(2)},
        {"V := 3 + V", {C(3), O(u"+"), S(v)}, dv.get(), u"+", Variant(3)},
        {"V := 1 - V", {C(1), O(u"-"), S(v)}, dv.get(), u" ", Variant()},
        {"V := V div 2", {S(v), O(u"div"), C(2)}, dv.get(), u" ", Variant()},
        {"S := 'a' + S", {C(u"a"), O(u"+"), S(s)}, ds.get(), u" ", Variant()},
    };
    for (const auto& c : cases) {
        TfsExpression* e = Build(c.Tokens);
        // Read before Optimize, which may cut the tree down. With V = 10, V - 1 gives 9 here and 1
        // afterwards, the amount to subtract. The target may stand on the right for "+" and "*" on
        // numbers, but not for 1 - V or 'a' + S, where the order matters.
        const Variant before = e->GetValue();
        EXPECT_EQ(e->Optimize(c.Target), String(c.Result)) << c.Text;
        EXPECT_EQ(e->GetValue(), c.Remaining.IsEmpty() ? before : c.Remaining) << c.Text;
    }
}

// An expression of one designator acts as that symbol: it can be identified, tested for being
// read-only and written to.
TEST_F(FsExpression, SingleItemsAndWritingThroughADesignator) {
    TfsVariable* v = Var(u"V", fvtInt, Variant(10));
    TfsExpression* one = Build({S(v)});
    EXPECT_EQ(one->SingleItem(), v);
    EXPECT_FALSE(one->IsReadOnly());
    one->SetValue(Variant(11));
    EXPECT_EQ(v->GetValue(), Variant(11));

    TfsExpression* constant = Build({C(5)});
    // A lone constant has no symbol behind it, so the root node itself is the single item.
    EXPECT_EQ(constant->SingleItem(), constant->Root());
    EXPECT_TRUE(constant->IsReadOnly());
    EXPECT_EQ(Build({S(v), O(u"+"), C(1)})->SingleItem(), nullptr);

    v->SetIsReadOnly(true);
    TfsExpression* ro = Build({S(v)});
    EXPECT_TRUE(ro->IsReadOnly());
    // Writing to a read-only expression is ignored without an error, so V keeps 11.
    ro->SetValue(Variant(99));
    EXPECT_EQ(v->GetValue(), Variant(11));
}

} // namespace

namespace {

TEST_F(FsExpression, LongChainsWorkAndTooDeepTreesAreRefused) {
    // 1 + 1 + ... groups from the left: the tree is as deep as the chain is long
    const auto chain = [this](Integer ATerms) {
        auto* e = new TfsExpression(fScript.get());
        fOwned.emplace_back(e);
        e->AddConst(Variant(1));
        // Starts at 1 because the first constant is already in place: ATerms constants are joined
        // by ATerms - 1 operators, and the sum equals ATerms.
        for (Integer i = 1; i < ATerms; ++i) {
            e->AddOperator(u"+");
            e->AddConst(Variant(1));
        }
        return e;
    };
    TfsExpression* ok = chain(1500);
    EXPECT_EQ(ok->Finalize(), String());
    EXPECT_EQ(ok->GetValue(), Variant(1500));
    // far too deep: a clear error, and freeing it does not exhaust the stack
    EXPECT_THROW(chain(20000)->Finalize(), Exception);
    // Frees the trees inside the test body, so that a failure while freeing the very deep one
    // shows up in this test.
    fOwned.clear();
}

} // namespace
