// The steps of one designator node over real script symbols: a small designator gives its nodes (each a
// symbol with argument expressions, here variables of the script), as the designator of a compiled script
// does; the set masks.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uFsCalls.h"
#include "scripting/uFsDesignatorCalc.h"
#include "scripting/uFsHelpers.h"

namespace {

// Drives the single steps of TfsDesignatorCalc one at a time: filling an item's parameters,
// handing a member its object, reading or writing a node, copying var parameters back, releasing
// held references and saving a procedure's locals. The symbols are built by hand and entered in
// the fixture's script. The nodes go into fDesignator, which a step asks by node index, so Nodes
// has to be refilled before a step that looks at other items. Most checks plant a marker value
// first, so that a write, or its absence, becomes visible. The last two tests need no designator:
// they cover pointer variables and the conversion between sets and bit masks.
class TAnimal : public TObject {
    QX_CLASS(TAnimal, TObject)
};
class TDog : public TAnimal {
    QX_CLASS(TDog, TAnimal)
};
class TCar : public TObject {
    QX_CLASS(TCar, TObject)
};

// Args and Sources run in parallel: Args[i] yields the value of argument i, Sources[i] its text in
// the script. Both need an entry for an argument that a step may ask for in either form.
struct TNode {
    TfsCustomVariable* Ref;
    std::vector<TfsCustomVariable*> Args;
    std::vector<String> Sources;
};

class TTestDesignator : public TfsDesignatorNodes {
public:
    std::vector<TNode> Nodes;
    Integer NodeCount() const override { return static_cast<Integer>(Nodes.size()); }
    TfsCustomVariable* NodeRef(Integer ANode) const override { return Nodes.at(ANode).Ref; }
    // at() checks the range, so a step that asks for an argument the test did not set up throws
    // instead of reading past the vector.
    TfsCustomVariable* NodeArgument(Integer ANode, Integer AArg) const override { return Nodes.at(ANode).Args.at(AArg); }
    String NodeArgumentSource(Integer ANode, Integer AArg) const override { return Nodes.at(ANode).Sources.at(AArg); }
};

class FsDesignatorCalc : public ScriptFixture {
protected:
    TfsVariable* Var(const String& AName, TfsVarType ATyp, const Variant& AValue, const String& ATypeName = String()) {
        auto* v = new TfsVariable(AName, ATyp, ATypeName);
        v->SetValue(AValue);
        fScript->Add(AName, v);
        return v;
    }
    // The class is entered twice under the same name, once as an ordinary symbol and once as a
    // registered class. Its program is set before either.
    TfsClassVariable* AddClass(TClass AClass, const String& AAncestor) {
        auto* c = new TfsClassVariable(AClass, AAncestor);
        c->SetProgram(fScript.get());
        fScript->Add(c->Name(), c);
        fScript->AddRegisteredClass(c->Name(), c);
        return c;
    }
    TTestDesignator fDesignator;
};

TEST_F(FsDesignatorCalc, ArgumentsAsValuesOrAsSourceText) {
    TFsScriptHandlers handlers;
    std::vector<Variant> seen;
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [&](TfsProcVariable* self) {
        seen = {self->Params(0)->GetValue(), self->Params(1)->GetValue()};
    });
    AddParam(p, u"A", fvtInt);
    AddParam(p, u"B", fvtString);
    TfsVariable* a = Var(u"X", fvtInt, Variant(3));
    TfsVariable* b = Var(u"S", fvtString, Variant(u"text"));
    // the second argument reads the first parameter: it must still be as before the call
    b->SetOnGetVarValue(handlers.GetVarValue(
        [&](const String&, TfsVarType, const Variant&) { return p->Params(0)->GetValue(); }));
    // The marker -1 shows the order of the work: S is evaluated through its handler while A still
    // holds -1, so B receives the text "-1". Had A been stored before S was read, B would get "3".
    p->Params(0)->SetValue(Variant(-1));
    fDesignator.Nodes = {{p, {a, b}, {u"X + 0", u"S"}}};
    TfsDesignatorCalc::CalculateItemParams(p, &fDesignator, 0, fScript.get());
    EXPECT_EQ(p->Params(0)->GetValue(), Variant(3));
    EXPECT_EQ(p->Params(1)->GetValue(), Variant(u"-1"));

    // For a macro the same call passes the source text, even to A, which is declared as an
    // integer: "X + 0" arrives unconverted and is not evaluated to 3.
    p->SetIsMacro(true);
    TfsDesignatorCalc::CalculateItemParams(p, &fDesignator, 0, fScript.get());
    EXPECT_EQ(p->Params(0)->GetValue(), Variant(u"X + 0"));
    EXPECT_EQ(p->Params(1)->GetValue(), Variant(u"S"));

    // an item without parameters is left alone
    TfsVariable* plain = Var(u"Plain", fvtInt, Variant(1));
    // Args is empty here, so fetching an argument would throw from at() and fail the check below.
    fDesignator.Nodes = {{plain, {}, {}}};
    EXPECT_NO_THROW(TfsDesignatorCalc::CalculateItemParams(plain, &fDesignator, 0, fScript.get()));
}

TEST_F(FsDesignatorCalc, TypeCastsOfObjects) {
    // A cast such as TDog(O) is calculated like a call with one argument: the class variable
    // brings its own Params(0), without an AddParam by the test.
    TfsClassVariable* dogClass = AddClass(&TDog::StaticClassInfo(), u"TAnimal");
    AddClass(&TCar::StaticClassInfo(), String());
    TDog dog;
    TCar car;
    TfsVariable* arg = Var(u"O", fvtClass, Variant(dog.QxHandle()), u"TObject");
    fDesignator.Nodes = {{dogClass, {arg}, {u"O"}}};
    TfsDesignatorCalc::CalculateItemParams(dogClass, &fDesignator, 0, fScript.get());
    EXPECT_EQ(dogClass->Params(0)->GetValue(), Variant(dog.QxHandle()));

    // The kind of number decides. An Int64 is taken as an object handle, so 123456789 is looked up
    // and raises, while 0 is nil and passes. The plain integer 5 is not taken for a handle and
    // passes too.
    struct Case {
        const char* name;
        Variant value;
        bool raises;
    } cases[] = {
        {"a car is no dog", Variant(car.QxHandle()), true},
        {"an object variant of a car", Variant(), true},
        {"nil passes", Variant(Int64(0)), false},
        {"a number that names no object", Variant(Int64(123456789)), true},
        {"an integer is no object reference", Variant(5), false},
    };
    // The counted variant keeps the heap car alive while the loop runs. It is filled into the
    // second row here, because that row was declared with an empty value.
    Variant carARC = VarARCFromObject(new TCar);
    cases[1].value = carARC;
    for (const Case& c : cases) {
        arg->SetValue(c.value);
        // The marker proves that a refused cast raises before it touches the parameter.
        dogClass->Params(0)->SetValue(Variant(u"before"));
        if (!c.raises) {
            EXPECT_NO_THROW(TfsDesignatorCalc::CalculateItemParams(dogClass, &fDesignator, 0, fScript.get())) << c.name;
            continue;
        }
        try {
            TfsDesignatorCalc::CalculateItemParams(dogClass, &fDesignator, 0, fScript.get());
            ADD_FAILURE() << c.name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), String(u"Exception")) << c.name;
            // The expected message names the real class of an object that was found, TCar for both
            // the handle and the counted variant. For 123456789 there is no object to ask, so
            // TObject is expected, the type name O was declared with.
            const String alias = VarIsARC(c.value) || c.value == Variant(car.QxHandle()) ? u"TCar" : u"TObject";
            EXPECT_EQ(e.Message(), u"Invalid scripting classes type cast " + alias + u" to TDog.") << c.name;
        }
        EXPECT_EQ(dogClass->Params(0)->GetValue(), Variant(u"before")) << c.name; // nothing written
    }
}

TEST_F(FsDesignatorCalc, MembersGetTheirObjectAndScript) {
    TfsVariable* obj = Var(u"Obj", fvtClass, Variant(Int64(7)), u"TDog");
    TfsPropertyHelper prop(u"Name", fvtString, String(), fScript.get());
    TfsDesignatorCalc::CopyValueAndVarRefence(&prop, Variant(Int64(7)), obj, fScript.get());
    EXPECT_EQ(prop.ParentRef(), obj);
    EXPECT_EQ(prop.ParentValue(), Variant(Int64(7)));
    EXPECT_EQ(prop.Prog(), fScript.get());

    // an array element accessor reads the array from its parent's own storage
    TfsVariable* arr = Var(u"Arr", fvtArray, Null());
    TfsArrayHelper element(String(), 1, fvtInt, u"Integer");
    const Variant values = VarArrayOf({Variant(10), Variant(20)});
    // The array variable starts as Null, yet index 1 reads 20 below: the passed values have gone
    // into the variable itself, and the accessor's own ParentValue stays empty.
    TfsDesignatorCalc::CopyValueAndVarRefence(&element, values, arr, fScript.get());
    EXPECT_EQ(element.ParentRef(), arr);
    EXPECT_TRUE(element.ParentValue().IsEmpty());
    element.Params(0)->SetValue(Variant(1));
    EXPECT_EQ(element.GetValue(), Variant(20));

    // other items are left alone
    TfsDesignatorCalc::CopyValueAndVarRefence(obj, Variant(1), arr, fScript.get());
    EXPECT_EQ(obj->GetValue(), Variant(Int64(7)));
}

TEST_F(FsDesignatorCalc, LastNodeIsWrittenOthersAreRead) {
    TfsVariable* v = Var(u"V", fvtInt, Variant(1));
    Variant val(u"unchanged");
    // Node 1 of 2 is the last and the writing flag is on, so the text "12" is stored, converted to
    // the variable's integer type, and val is not touched.
    TfsDesignatorCalc::AssignValueToLastDesignatorNode(true, 1, 2, v, Variant(u"12"), false, &fDesignator, val);
    EXPECT_EQ(v->GetValue(), Variant(12));
    EXPECT_EQ(val, Variant(u"unchanged"));
    // not the last one (or not writing): it is read and needs its result
    TfsDesignatorCalc::AssignValueToLastDesignatorNode(true, 0, 2, v, Variant(99), false, &fDesignator, val);
    EXPECT_EQ(val, Variant(12));
    EXPECT_TRUE(v->NeedResult());
    // With writing off even the last node is read. NeedResult follows the position: set for node 0
    // of 2 above, cleared again here.
    TfsDesignatorCalc::AssignValueToLastDesignatorNode(false, 1, 2, v, Variant(99), false, &fDesignator, val);
    EXPECT_FALSE(v->NeedResult());

    // a class followed by a constructor asks for a new instance first
    TfsClassVariable* dogClass = AddClass(&TDog::StaticClassInfo(), u"TAnimal");
    TfsCustomVariable ctor(u"Create", fvtConstructor, u"TDog");
    fDesignator.Nodes = {{dogClass, {}, {}}, {&ctor, {}, {}}};
    // Starting from true makes the reset visible: the step copies the setting of
    // NewInstanceBeforeConstructor into DoNewInstance, first false, then true.
    dogClass->SetDoNewInstance(true);
    dogClass->SetNewInstanceBeforeConstructor(false);
    TfsDesignatorCalc::AssignValueToLastDesignatorNode(false, 0, 2, dogClass, Null(), true, &fDesignator, val);
    EXPECT_FALSE(dogClass->DoNewInstance());
    dogClass->SetNewInstanceBeforeConstructor(true);
    int made = 0;
    // Returning nullptr is enough, since the test counts how often an instance is asked for and
    // uses none.
    dogClass->SetNewInstanceProc([&]() -> TObject* {
        ++made;
        return nullptr;
    });
    TfsDesignatorCalc::AssignValueToLastDesignatorNode(false, 0, 2, dogClass, Null(), true, &fDesignator, val);
    EXPECT_TRUE(dogClass->DoNewInstance());
    EXPECT_EQ(made, 1);
    // a class-typed item of another kind before a constructor
    TfsVariable* objVar = Var(u"Obj", fvtClass, Variant(Int64(0)), u"TDog");
    // The step sees the constructor in node 1 and then treats node 0 as a class variable. Being of
    // type fvtClass does not make a TfsVariable one, so the cast raises.
    fDesignator.Nodes = {{objVar, {}, {}}, {&ctor, {}, {}}};
    EXPECT_THROW(TfsDesignatorCalc::AssignValueToLastDesignatorNode(false, 0, 2, objVar, Null(), true, &fDesignator, val),
                 EInvalidCast);
}

TEST_F(FsDesignatorCalc, VarParametersGoBackAndValuesAreCleaned) {
    TfsProcVariable* p = AddProc(u"P", fvtVariant, u"Variant", true, [](TfsProcVariable*) {});
    // The last argument makes A a var parameter and B a value parameter. After the copy back X
    // holds A's 10, while Y keeps its 2 although B holds 20.
    AddParam(p, u"A", fvtInt, true);
    AddParam(p, u"B", fvtInt, false);
    TfsVariable* x = Var(u"X", fvtInt, Variant(1));
    TfsVariable* y = Var(u"Y", fvtInt, Variant(2));
    fDesignator.Nodes = {{p, {x, y}, {u"X", u"Y"}}};
    p->Params(0)->SetValue(Variant(10));
    p->Params(1)->SetValue(Variant(20));
    TfsDesignatorCalc::CopyBackVarParams(p, &fDesignator, 0);
    EXPECT_EQ(x->GetValue(), Variant(10));
    EXPECT_EQ(y->GetValue(), Variant(2));

    int destroyed = 0;
    // The destructor raises the counter, so it tells exactly when the last reference to an object
    // has been dropped.
    struct TWatched : TObject {
        int* d;
        explicit TWatched(int* AD) : d(AD) {}
        ~TWatched() override { ++*d; }
    };
    p->Params(0)->SetValue(VarARCFromObject(new TWatched(&destroyed)));
    p->Params(1)->SetValue(Variant(5));
    *p->RefItem()->PValue() = VarARCFromObject(new TWatched(&destroyed));
    // Two objects go, the one in parameter A and the one in the function's result. B's plain 5
    // holds no reference and has to survive.
    TfsDesignatorCalc::CleanDispatchParams(p);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(p->Params(0)->GetValue().IsEmpty());
    EXPECT_EQ(p->Params(1)->GetValue(), Variant(5));
    EXPECT_TRUE(p->RefItem()->PValue()->IsEmpty());

    TfsPropertyHelper prop(u"Name", fvtString, String(), fScript.get());
    prop.SetParentValue(VarARCFromObject(new TWatched(&destroyed)));
    TfsDesignatorCalc::CleanDispatchVariables(&prop);
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(prop.ParentValue().IsEmpty());
    // A bare handle number is not a counted reference, so cleaning must leave it in place, unlike
    // the counted object before it.
    prop.SetParentValue(Variant(Int64(4)));
    TfsDesignatorCalc::CleanDispatchVariables(&prop);
    EXPECT_EQ(prop.ParentValue(), Variant(Int64(4)));
    TfsDesignatorCalc::CleanDispatchParams(x); // not a procedure: nothing
}

// An automation reference whose first release raises.
class TFailingRelease : public IInterface {
public:
    Integer Releases = 0;
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    // The count is a constant because the object lives on the test's stack and is never freed
    // through its references.
    Integer _AddRef() override { return 2; }
    Integer _Release() override {
        // The counter goes up before the throw, so the failed release is counted as well. A second
        // release would not raise, but it would show as 2.
        if (++Releases == 1) throw Exception(u"release failed");
        return 1;
    }
};

// The value's reference is taken over without a count of its own: the interface does not count.
Variant DispatchOf(TFailingRelease& AIntf) {
    Variant v;
    v.Data().VType = varDispatch;
    // The pointer is written straight into the variant's data, which bypasses _AddRef. Whoever
    // holds the value afterwards owes the one release.
    v.Data().VUnknown = &AIntf;
    return v;
}

TEST_F(FsDesignatorCalc, AReleaseThatRaisesIsSwallowedAndTheReferenceDropped) {
    TfsProcVariable* p = AddProc(u"P", fvtVariant, u"Variant", true, [](TfsProcVariable*) {});
    AddParam(p, u"A", fvtVariant);
    TfsPropertyHelper prop(u"Name", fvtString, String(), fScript.get());
    const struct {
        const char* name;
        // The holder returns a reference to the live storage, so the test plants the interface and
        // later inspects the same place that the cleaning step works on.
        std::function<Variant&()> holder;
        std::function<void()> clean;
    } cases[] = {
        {"a parameter", [&]() -> Variant& { return *p->Params(0)->PValue(); },
         [&] { TfsDesignatorCalc::CleanDispatchParams(p); }},
        {"a function's result", [&]() -> Variant& { return *p->RefItem()->PValue(); },
         [&] { TfsDesignatorCalc::CleanDispatchParams(p); }},
        {"a member's object", [&]() -> Variant& { return prop.OwnParentValue(); },
         [&] { TfsDesignatorCalc::CleanDispatchVariables(&prop); }},
    };
    for (const auto& c : cases) {
        // The interface dies at the end of each round. A holder that still pointed to it would
        // later release a dead object, which is why the reference must be dropped even though its
        // release raised.
        TFailingRelease intf;
        c.holder() = DispatchOf(intf);
        EXPECT_NO_THROW(c.clean()) << c.name;
        // After a release that raised the holder is Null, whereas the ordinary cleaning in the
        // test above leaves an empty value.
        EXPECT_TRUE(c.holder().IsNull()) << c.name;
        EXPECT_EQ(intf.Releases, 1) << c.name; // dropped: never released again
    }
}

TEST_F(FsDesignatorCalc, SaveLocalVariablesOnlyOfARunningProcedure) {
    TQxTempVariables saved;
    bool insideSaved = false;
    TfsProcVariable* p = AddProc(u"P", fvtInt, u"Integer", true, [&](TfsProcVariable* self) {
        // This call runs inside the procedure's body, where its locals are live. The list is
        // declared outside, so the saved names can still be checked after the procedure has ended.
        TfsDesignatorCalc::SaveLocalVariables(self, fScript.get(), &saved);
        insideSaved = saved.Count() > 0;
    });
    AddLocal(p, u"L", fvtInt);
    // The procedure is not running yet, so the same call saves nothing.
    TfsDesignatorCalc::SaveLocalVariables(p, fScript.get(), &saved);
    EXPECT_EQ(saved.Count(), 0);
    // Reading the value runs the procedure, and with it the save in its body. Both the declared
    // local L and the function's Result must then be listed.
    p->GetValue();
    EXPECT_TRUE(insideSaved);
    EXPECT_GE(saved.IndexOfVarName(u"L"), 0);
    EXPECT_GE(saved.IndexOfVarName(u"Result"), 0);
}

TEST_F(FsDesignatorCalc, PointerVariableNamesAnItem) {
    TfsVariable* target = Var(u"Target", fvtInt, Variant(1));
    TfsPointerVariable ptr(u"Ptr", fvtVariant, String());
    // The variable stores a name and looks it up on reading, ignoring case: "target" finds Target.
    // The result is the pointer to that item's value, not the value 1 itself.
    ptr.SetValue(Variant(u"target"));
    EXPECT_TRUE(ptr.GetValue().IsNull()); // no script
    ptr.SetProg(fScript.get());
    EXPECT_EQ(ptr.GetValue(), target->GetValuePointer());
    ptr.SetValue(Variant(u"Nobody"));
    // An unknown name gives Null rather than an exception.
    EXPECT_TRUE(ptr.GetValue().IsNull());
}

// Element n of a set corresponds to bit n of the mask, so the set of 0 and 2 gives 1 + 4 = 5.
TEST(SetMasks, BothWays) {
    struct Case {
        Variant set;
        // The mask is signed, so element 31 alone turns it negative. The table therefore writes
        // that value as a cast from unsigned.
        Integer mask;
    } cases[] = {
        {VarArrayOf({Variant(0), Variant(2)}), 5},
        {VarArrayOf({}), 0},
        {VarArrayOf({Variant(31)}), Integer(0x80000000u)},
        {VarArrayOf({Variant(3), Variant(3)}), 8},           // listed twice, still one element
        {VarArrayOf({Variant(32), Variant(-1), Variant(1)}), 2}, // no bit outside 0..31
        {Variant(Int64(0x100000007)), 7},                    // a number is a mask: its low 32 bits
        {Variant(u"x"), 0},
        {Null(), 0},
    };
    // An array has no text form, so the failure message falls back to the word "array" for those
    // rows.
    for (const Case& c : cases) EXPECT_EQ(SetVariantToMask(c.set), c.mask) << ToUtf8(VarToStrDef(c.set, u"array"));

    // Going back, the elements come in ascending order in a zero-based array: 5 gives 0 at index 0
    // and 2 at index 1.
    const Variant five = MaskToSetVariant(5);
    ASSERT_EQ(VarArrayLowBound(five, 1), 0);
    ASSERT_EQ(VarArrayHighBound(five, 1), 1);
    EXPECT_EQ(VarArrayGet(five, {0}), Variant(0));
    EXPECT_EQ(VarArrayGet(five, {1}), Variant(2));
    // The empty set is still an array, one with no elements, hence the high bound of -1.
    EXPECT_EQ(VarArrayHighBound(MaskToSetVariant(0), 1), -1);
    // -1 has all 32 bits set, so the array runs from 0 to 31 and the sign bit must count as
    // element 31. Converting it back has to give -1 again.
    const Variant all = MaskToSetVariant(-1);
    EXPECT_EQ(VarArrayHighBound(all, 1), 31);
    EXPECT_EQ(VarArrayGet(all, {31}), Variant(31));
    EXPECT_EQ(SetVariantToMask(all), -1);
}

} // namespace
