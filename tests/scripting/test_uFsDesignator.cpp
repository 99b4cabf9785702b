// Designators built as the compiler builds them (one item per name with its argument expressions, then
// Finalize and, for the short kinds, Borrow into the kind's class) over real script symbols and registered
// host classes; set constructors.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptFixture.h"
#include "scripting/uFsDesignator.h"
#include "scripting/uScriptingContext.h"

namespace {

// Runs designators, the compiled form of names such as Rex.Friend.Name, by reading and writing
// them and checking results, accessor counts, errors and the call stack. Most tests put variables
// or procedures into fScript, or register TPet through PetClass, and pass a list of items to Make,
// which finalizes the chain and returns its short form if there is one. Objects travel between
// items as 64-bit handles. The fixture's counters show which accessors ran, and
// CurrentScriptingContext shows whether calls left entries behind. Late binding and set
// constructors are tested at the end with designators and expressions built by hand.
class TPet : public TObject {
    QX_CLASS(TPet, TObject)
public:
    String Name;
    TPet* Friend = nullptr;
};

// A constant argument with its source text (the compiler's expressions come with the expressions unit).
class TConstExpression : public TfsCustomExpression {
    QX_CLASS(TConstExpression, TfsCustomExpression)
public:
    // The value is fixed here, so reading the expression computes nothing.
    TConstExpression(const Variant& AValue, const String& ASource = String())
        : TfsCustomExpression(String(), fvtVariant, String()), fSource(ASource) {
        FValue = AValue;
    }
    String GetSource() const override { return fSource; }

private:
    String fSource;
};

// The elements of a one-dimensional array as text, "Null" for a Null element.
std::vector<String> Elements(const Variant& A) {
    std::vector<String> r;
    // An empty array has an upper bound below its lower one, so the loop does not run and the
    // result is empty.
    for (Integer i = VarArrayLowBound(A, 1); i <= VarArrayHighBound(A, 1); ++i) {
        const Variant e = VarArrayGet(A, {i});
        // Null gets a word of its own so that it cannot be mistaken for an element holding an
        // empty text.
        r.push_back(VarIsNull(e) ? String(u"Null") : VarToStr(e));
    }
    return r;
}

// One name of a chain. Args holds the index or call arguments written after it and is empty for a
// plain name; Ref is only referred to, so it has to outlive the designator.
struct TItemSpec {
    TfsCustomVariable* Ref;
    std::vector<Variant> Args;
};

class FsDesignator : public ScriptFixture {
protected:
    // ATypeName matters for objects: a fvtClass variable names its class here, as Rex does with
    // TPet. The variable is handed to the script, and the pointer returned lets a test look at the
    // value behind a designator.
    TfsVariable* Var(const String& AName, TfsVarType ATyp, const Variant& AValue, const String& ATypeName = String()) {
        auto* v = new TfsVariable(AName, ATyp, ATypeName);
        v->SetValue(AValue);
        fScript->Add(AName, v);
        return v;
    }
    // A finalized designator, in its short form where the kind has one.
    TfsDesignator* Make(const std::vector<TItemSpec>& AItems) {
        auto* d = new TfsDesignator(fScript.get());
        Integer pos = 1;
        for (const TItemSpec& spec : AItems) {
            auto* item = new TfsDesignatorItem();
            item->SetRef(spec.Ref);
            // Items are numbered from 1, so the first is at "1:1" and the second at "1:2". The
            // call stack test looks for "(1:1)" because each of its calls has a single item.
            item->SetSourcePos(Format(u"1:%d", {pos++}));
            for (const Variant& a : spec.Args) item->Add(new TConstExpression(a));
            d->Add(item);
        }
        // Has to come after the last Add, since the type and kind of the whole chain are worked
        // out from its items.
        d->Finalize();
        // The short form may be another object than d, so only the returned pointer is stored and
        // used from here on.
        TfsDesignator* result = fsShortDesignator(d);
        fOwned.emplace_back(result);
        return result;
    }
    // The accessors capture the fixture and count their runs, which lets a test tell how often a
    // chain really touched the object. The class must be set up before a test asks it for members.
    TfsClassVariable* PetClass() {
        auto* c = new TfsClassVariable(&TPet::StaticClassInfo(), u"TObject");
        c->SetProgram(fScript.get());
        fScript->Add(c->Name(), c);
        fScript->AddRegisteredClass(c->Name(), c);
        c->AddProperty(
            u"Name", u"String",
            [this](TObject* AInstance, TClass, const String&) {
                ++fGets;
                return Variant(static_cast<TPet*>(AInstance)->Name);
            },
            [this](TObject* AInstance, TClass, const String&, const Variant& AValue) {
                ++fSets;
                static_cast<TPet*>(AInstance)->Name = AValue.AsString();
            });
        // An object is passed to the script as its handle, with 0 for none. The setter only
        // counts: writing Friend does not change the pet.
        c->AddProperty(
            u"Friend", u"TPet",
            [this](TObject* AInstance, TClass, const String&) {
                ++fGets;
                TPet* f = static_cast<TPet*>(AInstance)->Friend;
                return f ? Variant(static_cast<Int64>(f->QxHandle())) : Variant(Int64(0));
            },
            [this](TObject*, TClass, const String&, const Variant&) { ++fSets; });
        // The result does not depend on the argument, which is just recorded in fLastArg. The pet
        // must have a Friend, because its handle is taken without a check.
        c->AddMethod(u"function FriendOf(A: Integer): TPet",
                     [this](TObject* AInstance, TClass, const String&, Variant& AParams) {
                         ++fCalls;
                         fLastArg = VarArrayGet(AParams, {0});
                         return Variant(static_cast<Int64>(static_cast<TPet*>(AInstance)->Friend->QxHandle()));
                     });
        return c;
    }

    // Keeps the designators alive until the fixture is destroyed, so tests can use the raw
    // pointers that Make returns.
    std::vector<std::unique_ptr<TfsDesignator>> fOwned;
    int fGets = 0;
    int fSets = 0;
    int fCalls = 0;
    Variant fLastArg;
};

TEST_F(FsDesignator, ChainReadsEachItemAndWritesOnlyTheLast) {
    TfsClassVariable* cls = PetClass();
    TPet rex, bella;
    rex.Friend = &bella;
    bella.Name = u"Bella";
    TfsVariable* obj = Var(u"Rex", fvtClass, Variant(static_cast<Int64>(rex.QxHandle())), u"TPet");

    TfsDesignator* d = Make({{obj, {}}, {cls->Find(u"Friend"), {}}, {cls->Find(u"Name"), {}}});
    EXPECT_EQ(d->Kind(), dkOther);
    EXPECT_EQ(d->Typ(), fvtString);
    EXPECT_EQ(d->GetValue(), Variant(u"Bella"));
    // Friend and Name are each read once; neither getter runs a second time for one read of the
    // chain.
    EXPECT_EQ(fGets, 2);

    fGets = 0;
    d->SetValue(Variant(u"Luna"));
    EXPECT_EQ(bella.Name, u"Luna"); // the setter got the friend, read through the getter before it
    EXPECT_EQ(rex.Name, u"");
    // A write reads every item but the last: Friend is fetched to find the object, while Name is
    // set without being read first.
    EXPECT_EQ(fGets, 1);
    EXPECT_EQ(fSets, 1);

    // a method's object result is the next property's object
    TfsDesignator* m = Make({{obj, {}}, {cls->Find(u"FriendOf"), {Variant(5)}}, {cls->Find(u"Name"), {}}});
    EXPECT_EQ(m->GetValue(), Variant(u"Luna"));
    EXPECT_EQ(fCalls, 1);
    EXPECT_EQ(fLastArg, Variant(5));
    // The top index is -1 when the stack is empty, so the method call inside the chain has removed
    // its own entry.
    EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), -1);
}

TEST_F(FsDesignator, ErrorCarriesTheCallStackOnceInnermostFirst) {
    // P1 calls P2 calls P3, which raises
    TfsDesignator* callP2 = nullptr;
    // The procedures must exist before the designators that call them, yet their bodies need those
    // designators. The bodies therefore capture these pointers by reference, and they are filled
    // in before the first call.
    TfsDesignator* callP3 = nullptr;
    TfsProcVariable* p3 =
        AddProc(u"P3", fvtInt, String(), false, [](TfsProcVariable*) { throw EConvertError(u"bad value"); });
    TfsProcVariable* p2 = AddProc(u"P2", fvtInt, String(), false, [&](TfsProcVariable*) { callP3->GetValue(); });
    TfsProcVariable* p1 = AddProc(u"P1", fvtInt, String(), false, [&](TfsProcVariable*) { callP2->GetValue(); });
    callP3 = Make({{p3, {}}});
    callP2 = Make({{p2, {}}});
    TfsDesignator* callP1 = Make({{p1, {}}});
    try {
        callP1->GetValue();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        const std::string msg = ToUtf8(e.Message());
        // The original message stays at the very start, followed by a blank line and the header.
        EXPECT_EQ(msg.rfind("bad value\r\n\r\nscripting callstack:\r\n", 0), 0u) << msg;
        // First and last position are equal, so the header occurs once even though the error
        // passes through three calls on its way out.
        EXPECT_EQ(msg.find("scripting callstack:"), msg.rfind("scripting callstack:"));
        // each line: the frame that was running, then the call
        const size_t a = msg.find(" P3 (1:1)"), b = msg.find(" P2 (1:1)"), c = msg.find(" P1 (1:1)");
        ASSERT_NE(a, std::string::npos);
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 6) << msg; // two blank-line breaks, header, three calls
    }
    TScriptingContext* ctx = CurrentScriptingContext();
    // Both stacks have to be empty after an error too; entries left behind would show up in the
    // next call's trace.
    EXPECT_EQ(ctx->CallstackTop(), -1);
    EXPECT_EQ(ctx->FrameStackTop(), -1);
    // P1 was left by an exception, and its mark as running must be cleared all the same.
    EXPECT_FALSE(p1->Executing());
}

TEST_F(FsDesignator, ShortFormsGiveTheSameValuesWithoutCallStackEntries) {
    TfsVariable* n = Var(u"N", fvtInt, Variant(41));
    auto* s = new TfsStringVariable(u"S", fvtString, String());
    s->SetValue(Variant(u"abc"));
    fScript->Add(u"S", s);
    TfsVariable* arr = Var(u"A", fvtArray, VarArrayOf({Variant(10), Variant(20), Variant(30)}));
    // Gives the array its element helper, of one dimension and type Integer. Indexing items refer
    // to this helper, as in the array designator further down.
    arr->SetRefItem(new TfsArrayHelper(String(), 1, fvtInt, u"Integer"));
    // The test frees the element helper itself, so it is taken into a smart pointer at once.
    std::unique_ptr<TfsCustomVariable> helper(arr->RefItem());

    // One plain variable without arguments becomes a TfsVariableDesignator that reads and writes
    // the variable directly.
    TfsDesignator* dn = Make({{n, {}}});
    ASSERT_TRUE(dn->Is<TfsVariableDesignator>());
    EXPECT_EQ(dn->RefItem(), n);
    dn->SetValue(Variant(42));
    EXPECT_EQ(dn->GetValue(), Variant(42));
    // a parameter read in a procedure's body is a plain slot too
    TfsParamItem param(u"X", fvtInt, String(), false, false);
    TfsDesignator* dp = Make({{&param, {}}});
    ASSERT_TRUE(dp->Is<TfsVariableDesignator>());
    dp->SetValue(Variant(7));
    EXPECT_EQ(param.GetValue(), Variant(7));

    // the character of a string: read one, write the first character of what is written
    TfsDesignator* ds = Make({{s, {}}, {s, {Variant(2)}}});
    // The string stands twice in the chain, first as itself and then with the index. Characters
    // count from 1, so index 2 of "abc" is "b".
    ASSERT_TRUE(ds->Is<TfsStringDesignator>());
    EXPECT_EQ(ds->GetValue(), Variant(u"b"));
    // Just one character is replaced: writing "XY" at index 1 takes the X, drops the Y and leaves
    // "Xbc".
    TfsDesignator* ds1 = Make({{s, {}}, {s, {Variant(1)}}});
    ds1->SetValue(Variant(u"XY"));
    EXPECT_EQ(s->GetValue(), Variant(u"Xbc"));

    // Here the index counts from 0, so 1 selects the second element, 20.
    TfsDesignator* da = Make({{arr, {}}, {arr->RefItem(), {Variant(1)}}});
    ASSERT_TRUE(da->Is<TfsArrayDesignator>());
    EXPECT_EQ(da->GetValue(), Variant(20));
    da->SetValue(Variant(21));
    // Read from the variable itself, to show that the write reached its array and not a copy held
    // by the designator.
    EXPECT_EQ(VarArrayGet(arr->GetValue(), {1}), Variant(21));

    // no entries are left behind, and the short forms push none
    EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), -1);
    TfsProcVariable* p = AddProc(u"Peek", fvtInt, String(), false, [](TfsProcVariable*) {
        EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), 0); // only the call of Peek itself
    });
    // The expectation on the stack sits in Peek's body, so it is checked only because this call
    // runs it.
    Make({{p, {}}})->GetValue();
}

TEST_F(FsDesignator, IndexOutsideStringOrArrayIsARangeError) {
    auto* s = new TfsStringVariable(u"S", fvtString, String());
    s->SetValue(Variant(u"abc"));
    fScript->Add(u"S", s);
    TfsVariable* arr = Var(u"A", fvtArray, VarArrayOf({Variant(10), Variant(20)}));
    arr->SetRefItem(new TfsArrayHelper(String(), 1, fvtInt, u"Integer"));
    std::unique_ptr<TfsCustomVariable> helper(arr->RefItem());
    // For "abc" the valid indexes are 1 to 3, so 0 and 4 lie just outside. For the array of two
    // they are 0 and 1, so -1 and 2 do.
    const struct {
        bool IsString;
        Integer Index;
    } cases[] = {{true, 0}, {true, 4}, {true, -1}, {false, -1}, {false, 2}, {false, 100}};
    for (const auto& c : cases) {
        TfsDesignator* d = c.IsString ? Make({{s, {}}, {s, {Variant(c.Index)}}})
                                      : Make({{arr, {}}, {arr->RefItem(), {Variant(c.Index)}}});
        if (c.IsString) {
            // Strings and arrays raise different error classes, so a handler for one does not
            // serve the other. Reading and writing check the index alike.
            EXPECT_THROW(d->GetValue(), ERangeError) << c.Index;
            EXPECT_THROW(d->SetValue(Variant(u"Z")), ERangeError) << c.Index;
        } else {
            EXPECT_THROW(d->GetValue(), EVariantRangeCheckError) << c.Index;
            EXPECT_THROW(d->SetValue(Variant(u"Z")), EVariantRangeCheckError) << c.Index;
        }
    }
    // a character is written from the first character of the text: an empty text has none
    EXPECT_THROW(Make({{s, {}}, {s, {Variant(1)}}})->SetValue(Variant(u"")), ERangeError);
    // the element helper reached through a long designator checks the index too
    TfsVariable* plain = Var(u"P", fvtArray, VarArrayOf({Variant(1)}));
    // This helper was never set as the array's own RefItem, and the chain stays in its long form,
    // so the check tested here is the helper's own.
    TfsArrayHelper element(String(), 1, fvtInt, u"Integer");
    TfsDesignator* viaHelper = Make({{plain, {}}, {&element, {Variant(3)}}});
    EXPECT_EQ(viaHelper->Kind(), dkOther);
    EXPECT_THROW(viaHelper->GetValue(), EVariantRangeCheckError);
    EXPECT_THROW(viaHelper->SetValue(Variant(2)), EVariantRangeCheckError);
    // None of the refused writes changed anything: the index is checked before a value is stored.
    EXPECT_EQ(s->GetValue(), Variant(u"abc"));
    EXPECT_EQ(Elements(arr->GetValue()), (std::vector<String>{u"10", u"20"}));
}

TEST_F(FsDesignator, ConstructorCallGivesAnObjectOfItsClass) {
    TfsClassVariable* cls = PetClass();
    // Lives on the stack, since items refer to their symbol without taking it over.
    TfsCustomVariable ctor(u"Create", fvtConstructor, String());
    auto* d = new TfsDesignator(fScript.get());
    fOwned.emplace_back(d);
    // Built by hand so that the long form itself is examined, without going through
    // fsShortDesignator.
    for (TfsCustomVariable* ref : {static_cast<TfsCustomVariable*>(cls), &ctor}) {
        auto* item = new TfsDesignatorItem();
        item->SetRef(ref);
        d->Add(item);
    }
    d->Finalize();
    // The last item's own type is fvtConstructor, but the designator as a whole reports an object
    // of the class named before it.
    EXPECT_EQ(d->Typ(), fvtClass);
    EXPECT_EQ(d->TypeName(), cls->TypeName());
    EXPECT_EQ(d->Kind(), dkOther);
}

TEST_F(FsDesignator, AConstructorCalledOnAnObjectVariableIsAnInvalidCast) {
    // only a class name may stand before a constructor: an object that a variable holds is never made again
    TfsClassVariable* cls = PetClass();
    int made = 0;
    // If the handler ever ran on a held object, it would rename it to "new", so a name still
    // "kept" shows the object was not touched.
    cls->AddConstructor(u"constructor Create", [&](TObject* AInstance, TClass, const String&, Variant&) {
        ++made;
        if (AInstance) static_cast<TPet*>(AInstance)->Name = u"new";
        return Variant(AInstance ? static_cast<Int64>(AInstance->QxHandle()) : Int64(0));
    });
    TPet held;
    held.Name = u"kept";
    // This variant holds a counted reference and has to outlive the plain pointer taken from it on
    // the next line.
    Variant counted = VarARCFromObject(new TPet);
    auto* countedPet = static_cast<TPet*>(VarARCInstance(counted));
    countedPet->Name = u"kept";
    const struct {
        const char* Name;
        Variant Value;
        TPet* Pet;
    } cases[] = {{"a handle", Variant(static_cast<Int64>(held.QxHandle())), &held},
                 {"a counted object", counted, countedPet},
                 {"nil", Variant(Int64(0)), nullptr}};
    Integer k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own variable, Pet0 to Pet2, because they all go into the same script.
        TfsVariable* v = Var(u"Pet" + IntToStr(k++), fvtClass, c.Value, u"TPet");
        TfsDesignator* d = Make({{v, {}}, {cls->Find(u"Create"), {}}});
        // The cast fails for nil as well, so it is the variable's place in the chain that counts
        // and not what it holds.
        EXPECT_THROW(d->GetValue(), EInvalidCast);
        EXPECT_EQ(made, 0);
        if (c.Pet) {
            EXPECT_EQ(c.Pet->Name, u"kept");
        }
    }
}

// A compiler whose intermediate form of a designator is the name of one variable.
class TNameCompiler : public TfsCustomCompiler {
public:
    using TfsCustomCompiler::TfsCustomCompiler;
    // Shared by all instances, because the compiler object is made by the registered factory and
    // the test has no pointer to it.
    static inline int Compiled = 0;
    bool SelectLanguage(const String&) override { return true; }
    bool MakeILScript(const String&) override { return false; }
    void ParseILScript() override {}
    void SaveILScript(TStream*, bool) override {}
    bool LoadILScript(TStream*) override { return false; }
    TfsDesignator* CompileDesignator(const String& AILSource) override {
        // Counted before the lookup, so a compilation that fails is counted too.
        ++Compiled;
        TfsCustomVariable* v = FProgram->Find(AILSource);
        if (!v) throw Exception(u"Unknown identifier: " + AILSource);
        auto* d = new TfsDesignator(FProgram);
        auto* item = new TfsDesignatorItem();
        item->SetRef(v);
        d->Add(item);
        d->Finalize();
        return d;
    }
};

TEST_F(FsDesignator, LateBindingCompilesOnceAtFirstUse) {
    // The factory is registered without naming a script, so it lasts beyond fScript and is taken
    // away again at the end of the test.
    RegisterScriptCompiler([](TfsScript* AProgram) { return new TNameCompiler(AProgram); });
    TNameCompiler::Compiled = 0;
    TfsVariable* v = Var(u"V", fvtInt, Variant(7));
    auto* d = new TfsDesignator(fScript.get());
    fOwned.emplace_back(d);
    d->SetLateBindingXmlSource(u"V");
    // The first read compiles the source and keeps the result; the write after it uses the same
    // items, so Compiled stays at 1.
    EXPECT_EQ(d->GetValue(), Variant(7));
    d->SetValue(Variant(8));
    EXPECT_EQ(v->GetValue(), Variant(8));
    EXPECT_EQ(TNameCompiler::Compiled, 1);
    EXPECT_TRUE(d->LateBindingXmlSource().empty());

    // a failing compilation reaches the reader; the source is dropped all the same
    auto* bad = new TfsDesignator(fScript.get());
    fOwned.emplace_back(bad);
    bad->SetLateBindingXmlSource(u"Missing");
    EXPECT_THROW(bad->GetValue(), Exception);
    EXPECT_TRUE(bad->LateBindingXmlSource().empty());
    EXPECT_EQ(bad->GetValue(), Null()); // no items: nothing to read
    // One compilation for V and one for Missing. The second read of the failed designator did not
    // try again, because its source was already gone.
    EXPECT_EQ(TNameCompiler::Compiled, 2);
    RegisterScriptCompiler(nullptr);
}

TEST_F(FsDesignator, SetConstructorValueAndMembership) {
    // [1, 3..5]
    TfsSetExpression set;
    // A null entry marks a range between its neighbours: 3, null, 5 stands for 3..5. In the set's
    // value that place shows as Null.
    set.Add(new TConstExpression(Variant(1)));
    set.Add(new TConstExpression(Variant(3)));
    set.Add(nullptr);
    set.Add(new TConstExpression(Variant(5)));
    EXPECT_EQ(Elements(set.GetValue()), (std::vector<String>{u"1", u"3", u"Null", u"5"}));
    const struct {
        Integer Value;
        bool In;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, false}, {0, false}};
    // 4 belongs to the set though it is not listed, since it lies between 3 and 5, while 2 lies
    // between two separate entries and does not.
    for (const auto& c : cases) EXPECT_EQ(set.Check(Variant(c.Value)), c.In) << c.Value;

    // With no elements the value is an array with upper bound -1, and even 0 is not a member.
    TfsSetExpression empty;
    EXPECT_FALSE(empty.Check(Variant(0)));
    EXPECT_EQ(VarArrayHighBound(empty.GetValue(), 1), -1);
}

} // namespace
