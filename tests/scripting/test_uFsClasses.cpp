// Script classes: member registration, replacement, constructors, indexed and default properties, ancestors,
// type casts and instances made before a constructor, attributes that hide members.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptFixture.h"

namespace {

// Checks how a class variable takes in the members of a host class and how a script's lookups then
// reach them. Each test makes one or more TfsClassVariable objects, mostly through AddClass, adds
// members with small handlers, then reads them back by name or by index. The fixture's fScript
// ties the tests' steps together: type names, ancestors and the scripting service are reached
// through it. It must therefore be set on the class variable, and connected to any application
// context, before members are added. Two static counters, TDerived::Made and
// TCountedAttribute::Alive, show how many objects were made or are still living.
class TBase : public TObject {
    QX_CLASS(TBase, TObject)
};
class TDerived : public TBase {
    QX_CLASS(TDerived, TBase)
public:
    // Grows with each TDerived built in the process and is not reset here, so a test that compares
    // it with a fixed number depends on no other test having built one.
    static int Made;
    TDerived() { ++Made; }
};
int TDerived::Made = 0;

// Answers the three questions about hiding with fixed values: deprecated members are hidden,
// malfunctioning and experimental ones stay visible. The attribute test needs one answer of each
// sort to tell a hidden member from a kept one.
class TScriptingService : public TInterfacedObject, public IQxTalmyrScriptingACe {
    QX_CLASS(TScriptingService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTalmyrScriptingACe)
public:
    bool GetHideDeprecated() override { return true; }
    bool GetHideMalfunction() override { return false; }
    bool GetHideExperimental() override { return false; }
};

// Fills the handler argument where a test looks only at how the member was registered; its empty
// result is not examined.
Variant Nothing(TObject*, TClass, const String&, Variant&) { return Variant(); }

class FsClasses : public ScriptFixture {
protected:
    // An empty AAncestor means no ancestor. The variable is entered twice, under its name in the
    // script and in the list of registered classes. No test deletes the pointer it gets back.
    TfsClassVariable* AddClass(TClass AClass, const String& AAncestor) {
        auto* c = new TfsClassVariable(AClass, AAncestor);
        // Comes before any member is added: a property with an unknown type, for example, is noted
        // in the script's UnRegisteredTypes, which the variable reaches through its program.
        c->SetProgram(fScript.get());
        fScript->Add(c->Name(), c);
        fScript->AddRegisteredClass(c->Name(), c);
        return c;
    }
    // Walks the class's own members by index, so two members of one name would both be counted,
    // while Find stops at the first.
    static Integer CountNamed(TfsClassVariable* C, const String& AName) {
        Integer n = 0;
        for (Integer i = 0; i < C->MembersCount(); ++i)
            if (C->GetMembers(i)->Name() == AName) ++n;
        return n;
    }
};

TEST_F(FsClasses, AMemberRegisteredAgainReplacesOnlyItsOwnKind) {
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    EXPECT_EQ(c->Name(), u"TBase");
    EXPECT_EQ(c->TypeName(), u"TBase");
    EXPECT_EQ(c->Typ(), fvtClass);
    // Names are compared without regard to case, so Total and TOTAL are one method. The second
    // declaration replaces the first with its description and parameter list, which is why one
    // member with one parameter remains.
    c->AddMethod(u"function Total: Integer", TfsCallMethodEvent(Nothing), u"first");
    c->AddMethod(u"function TOTAL(A: Integer): Integer", TfsCallMethodEvent(Nothing), u"second");
    ASSERT_EQ(c->MembersCount(), 1);
    EXPECT_EQ(c->GetMembers(0)->Description(), u"second");
    EXPECT_EQ(c->GetMembers(0)->Count(), 1);
    // A property is another kind of member than a method, so it is added beside the method Total
    // and the count becomes 2. The next property, total, replaces this one and leaves the method
    // alone, so the count stays 2.
    c->AddProperty(u"Total", u"Integer", [](TObject*, TClass, const String&) { return Variant(1); });
    EXPECT_EQ(c->MembersCount(), 2);
    c->AddProperty(u"total", u"String", [](TObject*, TClass, const String&) { return Variant(2); });
    EXPECT_EQ(c->MembersCount(), 2);
    EXPECT_EQ(c->Find(u"TOTAL")->Is<TfsMethodHelper>(), true); // the first member of the name
    // Both forms of AddEvent register the same kind of member, so the later one wins whichever
    // form it uses. The second also gives the event's original name, by which the test knows which
    // one remained.
    c->AddEvent(u"OnChange", TfsEventClass(nullptr));
    c->AddEvent(u"OnChange", u"OnChanged", nullptr, {});
    EXPECT_EQ(CountNamed(c, u"OnChange"), 1);
    EXPECT_EQ(static_cast<TfsEventHelper*>(c->Find(u"onchange"))->OriginalName(), u"OnChanged");
    // A class method is kept as an ordinary method helper; its category and its reference to the
    // class set it apart.
    c->AddClassMethod(u"function Count: Integer", TfsCallMethodEvent(Nothing));
    EXPECT_EQ(static_cast<TfsMethodHelper*>(c->Find(u"Count"))->Category(), u"class");
    EXPECT_EQ(static_cast<TfsMethodHelper*>(c->Find(u"Count"))->ClassRef(), &TBase::StaticClassInfo());
}

TEST_F(FsClasses, EveryConstructorOverloadRegistersACreateFunction) {
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    // Two handler types, each with and without attributes, give four ways to register the same
    // declaration. All of them have to end in the same member.
    const std::function<void()> overloads[] = {
        [&] { c->AddConstructor(u"constructor Create(AOwner: TComponent)", TfsCallMethodEvent(Nothing)); },
        [&] {
            c->AddConstructor(u"constructor Create(AOwner: TComponent)",
                              TfsCallMethodNewEvent([](TObject*, TClass, const String&, TfsMethodHelper*) {
                                  return Variant();
                              }));
        },
        [&] { c->AddConstructor(u"constructor Create(AOwner: TComponent)", TfsCallMethodEvent(Nothing), TScriptingAttributes{}); },
        [&] {
            c->AddConstructor(u"constructor Create(AOwner: TComponent)",
                              TfsCallMethodNewEvent([](TObject*, TClass, const String&, TfsMethodHelper*) {
                                  return Variant();
                              }),
                              TScriptingAttributes{});
        },
    };
    for (const auto& add : overloads) {
        add();
        // Each round replaces the Create of the round before, so the count is 1 after the first
        // overload and still 1 after the fourth.
        ASSERT_EQ(c->MembersCount(), 1);
        auto* m = static_cast<TfsMethodHelper*>(c->Find(u"Create"));
        // The declaration is rewritten as a function whose result type is Constructor, and the
        // value type fvtConstructor goes with that result. Parameters are carried over unchanged.
        EXPECT_EQ(m->Syntax(), u"function Create(AOwner: TComponent): Constructor");
        EXPECT_EQ(m->Typ(), fvtConstructor);
        EXPECT_EQ(m->TypeName(), u"Constructor");
        EXPECT_EQ(m->GetParam(0)->Name(), u"AOwner");
    }
}

TEST_F(FsClasses, IndexAndDefaultProperties) {
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    // The parameter text is a comma-separated list of types, and the parameters are named by
    // position. "Integer,String" becomes p0: Integer and p1: String, an empty text gives empty
    // parentheses, and spaces around a type are dropped.
    const struct {
        const char16_t* Params;
        bool ReadOnly;
        const char16_t* Syntax;
    } cases[] = {{u"Integer,String", true, u"function Items(p0: Integer; p1: String): Variant"},
                 {u"", false, u"function Items(): Variant"},
                 {u" Integer ", false, u"function Items(p0: Integer): Variant"}};
    for (const auto& cs : cases) {
        // Registering Items again replaces it, because an indexed property is stored as a method
        // helper of that name. Read-only therefore follows the latest call: true in the first
        // round, false in the next two.
        c->AddIndexProperty(u"Items", cs.Params, u"Variant", TfsCallMethodEvent(Nothing), cs.ReadOnly);
        auto* m = static_cast<TfsMethodHelper*>(c->Find(u"Items"));
        EXPECT_EQ(m->Syntax(), cs.Syntax);
        EXPECT_TRUE(m->IndexMethod());
        EXPECT_EQ(m->IsReadOnly(), cs.ReadOnly);
        EXPECT_EQ(c->MembersCount(), 1);
    }
    // Indexed properties alone do not make a default one; that takes AddDefaultProperty, which
    // both registers the member and points DefProperty at it.
    EXPECT_EQ(c->DefProperty(), nullptr);
    c->AddDefaultProperty(u"Lines", u"Integer", u"String", TfsCallMethodEvent(Nothing), false);
    EXPECT_EQ(c->DefProperty(), c->Find(u"Lines"));
    // The empty type name is what gets this refused. The assertion comes before the member is
    // entered, so Cells cannot be found afterwards.
    EXPECT_THROW(c->AddDefaultProperty(u"Cells", u"Integer", u"", TfsCallMethodEvent(Nothing), false,
                                       TScriptingAttributes{new TExperimentalSA(u"new", u"")}),
                 EAssertionFailed);
    EXPECT_EQ(c->Find(u"Cells"), nullptr);
}

TEST_F(FsClasses, PropertyTypes) {
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    auto get = [](TObject*, TClass, const String&) { return Variant(); };
    try {
        // The message has to carry the property's name, since a host registering many members has
        // little else to find the wrong call by. Only part of the text is compared, so words
        // around it may differ.
        c->AddProperty(u"Name", u"", get);
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_NE(E.Message().find(u"Premenná \"Name\" nemá definovaný typ."), String::npos);
    }
    EXPECT_EQ(c->Find(u"Name"), nullptr);
    // A type that is not known yet is no error. The property is registered as fvtUnknown, and the
    // script notes the pair "TBase.Owner" and "TNotYetKnown", the member qualified by its class.
    c->AddProperty(u"Owner", u"TNotYetKnown", get);
    EXPECT_EQ(c->Find(u"Owner")->Typ(), fvtUnknown);
    ASSERT_EQ(fScript->UnRegisteredTypes().size(), 1u);
    EXPECT_EQ(fScript->UnRegisteredTypes()[0].first, u"TBase.Owner");
    EXPECT_EQ(fScript->UnRegisteredTypes()[0].second, u"TNotYetKnown");
    // Whether a setter was passed decides read-only: Size has one and is writable, Owner was added
    // with a getter alone.
    c->AddProperty(u"Size", u"Int64", get, [](TObject*, TClass, const String&, const Variant&) {});
    EXPECT_EQ(c->Find(u"Size")->Typ(), fvtInt64);
    EXPECT_FALSE(c->Find(u"Size")->IsReadOnly());
    EXPECT_TRUE(c->Find(u"Owner")->IsReadOnly());
    // This getter also receives the property helper. A null setter counts as none, and the value
    // can be read here without giving the helper an object.
    c->AddPropertyEx(u"Text", u"String",
                     [](TObject*, TClass, const String&, TfsPropertyHelper*) { return Variant(u"t"); }, nullptr);
    EXPECT_TRUE(c->Find(u"Text")->IsReadOnly());
    EXPECT_EQ(c->Find(u"Text")->GetValue().AsString(), u"t");

    // The type has to be in the script before the property names it. The property then gets an
    // array helper with the element type as its RefItem, and its own value starts as an array with
    // upper bound 0.
    AddType(u"TNames", fvtArray, u"String");
    c->AddProperty(u"Names", u"TNames", get);
    TfsCustomHelper* names = c->Find(u"Names");
    EXPECT_EQ(names->Typ(), fvtArray);
    ASSERT_NE(dynamic_cast<TfsArrayHelper*>(names->RefItem()), nullptr);
    EXPECT_EQ(names->RefItem()->Typ(), fvtString);
    EXPECT_EQ(VarArrayHighBound(*names->PValue(), 1), 0);
}

TEST_F(FsClasses, MembersAreFoundThroughAncestors) {
    TfsClassVariable* base = AddClass(&TBase::StaticClassInfo(), String());
    TfsClassVariable* derived = AddClass(&TDerived::StaticClassInfo(), u"TBase");
    base->AddMethod(u"procedure Save", TfsCallMethodEvent(Nothing));
    derived->AddMethod(u"procedure Load", TfsCallMethodEvent(Nothing));
    // The same pointer comes back: an inherited member is not copied into the descendant but found
    // in the ancestor, which is looked up by its name in the script.
    EXPECT_EQ(derived->Find(u"save"), base->Find(u"Save"));
    EXPECT_NE(derived->Find(u"Load"), nullptr);
    // The search goes upwards only, so a base class does not see what its descendant adds.
    EXPECT_EQ(base->Find(u"Load"), nullptr);
    EXPECT_EQ(derived->Find(u"Missing"), nullptr);

    // An ancestor name the script does not know ends the search quietly with nullptr instead of
    // raising an error.
    TfsClassVariable* orphan = AddClass(&TDerived::StaticClassInfo(), u"TUnknown");
    EXPECT_EQ(orphan->Find(u"Save"), nullptr);
    // host data that loops ends the search
    auto* a = new TfsClassVariable(&TBase::StaticClassInfo(), u"LoopB");
    auto* b = new TfsClassVariable(&TBase::StaticClassInfo(), u"LoopA");
    a->SetProgram(fScript.get());
    b->SetProgram(fScript.get());
    // The names used here differ from the variables' own class name, because the ancestor is
    // looked up by the script's name. From LoopA the search goes to LoopB and back to LoopA, and
    // it must stop there for this test to finish.
    fScript->Add(u"LoopA", a);
    fScript->Add(u"LoopB", b);
    EXPECT_EQ(a->Find(u"Nowhere"), nullptr);
}

TEST_F(FsClasses, TypeCastsAndInstancesBeforeAConstructor) {
    TfsClassVariable* c = AddClass(&TDerived::StaticClassInfo(), String());
    EXPECT_EQ(c->Count(), 1); // the type cast's argument
    EXPECT_TRUE(c->GetParam(0)->IsOptional());
    EXPECT_TRUE(c->GetValue().IsNull());
    c->GetParam(0)->SetValue(Variant(42));
    // Reading uses the argument up: the first GetValue returns 42 and the next one is Null again,
    // so a cast's argument cannot leak into a later use of the class name.
    EXPECT_EQ(c->GetValue().AsInteger(), 42);
    EXPECT_TRUE(c->GetValue().IsNull());

    EXPECT_TRUE(c->NewInstanceBeforeConstructor());
    c->SetDoNewInstance(true);
    EXPECT_TRUE(c->GetValue().IsNull()); // no virtual constructor: the constructor's handler makes it
    // Owns the objects the procedure below makes, since it hands out raw pointers and the class
    // variable's value is only a handle.
    std::vector<std::unique_ptr<TObject>> made;
    c->SetNewInstanceProc([&] {
        made.push_back(std::make_unique<TDerived>());
        return made.back().get();
    });
    const Variant v = c->GetValue();
    ASSERT_EQ(made.size(), 1u);
    // The value is the object's handle as a 64-bit integer, and QxFromHandle turns it back into
    // the object.
    EXPECT_EQ(TObject::QxFromHandle(v.AsInt64()), made[0].get());
    // One instance in all: the read before the procedure was set made none, and the read after it
    // made exactly one.
    EXPECT_EQ(TDerived::Made, 1);

    // a published component class is made by its own virtual constructor
    auto* scripts = new TfsClassVariable(&TfsScript::StaticClassInfo(), String());
    fScript->Add(u"TfsScript", scripts);
    scripts->SetDoNewInstance(true);
    // The instance made by the read belongs to the caller, so it goes straight into a smart
    // pointer.
    std::unique_ptr<TObject> made2(TObject::QxFromHandle(scripts->GetValue().AsInt64()));
    ASSERT_NE(made2, nullptr);
    EXPECT_TRUE(made2->Is<TfsScript>());
    EXPECT_EQ(static_cast<TfsScript*>(made2.get())->SyntaxType(), u"PascalScript");
}

TEST_F(FsClasses, AttributesThatTheServiceHidesRegisterNothing) {
    // The service is registered in a child context and not in the top one, which is shared.
    // Another test relies on the top context having no such service.
    IPtr<IQxApplicationContextInternals> top = Supports<IQxApplicationContextInternals>(GetTopAppContext());
    IPtr<IQxApplicationContext> child = top->CreateChildContext();
    // The cast picks the interface's own part of the object, and the smart pointer then holds the
    // reference to the service.
    Supports<IQxApplicationContextInternals>(child)->RegisterExtension(
        IQxTalmyrScriptingACe::IID, IPtr<IInterface>(static_cast<IQxTalmyrScriptingACe*>(new TScriptingService())));
    // Connected before anything is added, because hiding is decided while a member is being
    // registered.
    fScript->ConnectToAppContext(child);
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    // Methods, properties and events each go through the check: three deprecated members leave the
    // count at 0.
    c->AddMethod(u"procedure Old", TfsCallMethodEvent(Nothing), TScriptingAttributes{new TDeprecatedSA(u"old", u"")});
    c->AddProperty2(u"Legacy", u"Integer", TScriptingAttributes{new TDeprecatedSA(u"old", u"")},
                    [](TObject*, TClass, const String&) { return Variant(); });
    c->AddEvent(u"OnOld", nullptr, TScriptingAttributes{new TDeprecatedSA(u"old", u"")});
    EXPECT_EQ(c->MembersCount(), 0);
    // The service does not hide experimental members, so this one is registered and keeps its
    // attribute.
    c->AddMethod(u"procedure Fresh", TfsCallMethodEvent(Nothing), TScriptingAttributes{new TExperimentalSA(u"new", u"")});
    ASSERT_NE(c->Find(u"Fresh"), nullptr);
    EXPECT_EQ(c->Find(u"Fresh")->AttributeCount(), 1);
    // a procedure's local script asks its parents' context
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable*) {});
    EXPECT_TRUE(p->Prog()->GetScriptingACe());
    // The fixture's script outlives the local child context, so the connection is dropped while
    // that context still exists.
    fScript->ConnectToAppContext(nullptr);
}

// Each constructor adds one to Alive and each destructor takes one off, so 0 after a call means
// that every attribute handed over was freed.
class TCountedAttribute : public TScriptingAttribute {
    QX_CLASS(TCountedAttribute, TScriptingAttribute)
public:
    static int Alive;
    TCountedAttribute() : TScriptingAttribute(u"", u"") { ++Alive; }
    ~TCountedAttribute() override { --Alive; }
};
int TCountedAttribute::Alive = 0;

TEST_F(FsClasses, ADeclarationThatCannotBeReadFreesItsAttributes) {
    // the caller handed the attributes over: a refused member frees them as a hidden one does
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    auto newStyle = [](TObject*, TClass, const String&, TfsMethodHelper*) { return Variant(); };
    // Each entry point gets a declaration it cannot parse: a missing name, a bare keyword, or a
    // result type left out after the colon. Both handler types are tried for methods and
    // constructors.
    const struct {
        const char* name;
        std::function<void(const TScriptingAttributes&)> add;
    } cases[] = {
        {"method", [&](const TScriptingAttributes& a) { c->AddMethod(u"function (", TfsCallMethodEvent(Nothing), a); }},
        {"method, new handler",
         [&](const TScriptingAttributes& a) { c->AddMethod(u"procedure", TfsCallMethodNewEvent(newStyle), a); }},
        {"class method",
         [&](const TScriptingAttributes& a) { c->AddClassMethod(u"function F: ", TfsCallMethodEvent(Nothing), a); }},
        {"constructor",
         [&](const TScriptingAttributes& a) { c->AddConstructor(u"constructor (", TfsCallMethodEvent(Nothing), a); }},
        {"constructor, new handler",
         [&](const TScriptingAttributes& a) { c->AddConstructor(u"constructor", TfsCallMethodNewEvent(newStyle), a); }},
    };
    for (const auto& cs : cases) {
        // Set back for each case, so that attributes left over from one case do not fail the ones
        // after it.
        TCountedAttribute::Alive = 0;
        // Two attributes are passed because freeing only the first would still leave Alive at 1.
        EXPECT_THROW(cs.add(TScriptingAttributes{new TCountedAttribute, new TCountedAttribute}), EConvertError)
            << cs.name;
        EXPECT_EQ(TCountedAttribute::Alive, 0) << cs.name;
        EXPECT_EQ(c->MembersCount(), 0) << cs.name;
    }
}

TEST_F(FsClasses, WithoutTheServiceInAConnectedContextRegistrationFails) {
    // The top context has no scripting service. That differs from a script with no context at all,
    // for which registration simply goes through.
    fScript->ConnectToAppContext(GetTopAppContext());
    TfsClassVariable* c = AddClass(&TBase::StaticClassInfo(), String());
    EXPECT_ANY_THROW(c->AddMethod(u"procedure A", TfsCallMethodEvent(Nothing)));
    // an indexed property is a method too: it is not registered past the missing service either
    EXPECT_ANY_THROW(c->AddIndexProperty(u"Items", u"Integer", u"Integer", TfsCallMethodEvent(Nothing), true));
    EXPECT_ANY_THROW(c->AddDefaultProperty(u"Cells", u"Integer", u"Integer", TfsCallMethodEvent(Nothing), true));
    EXPECT_EQ(c->MembersCount(), 0);
    // The refused default property must not leave DefProperty set, as it would point to a member
    // that was never entered.
    EXPECT_EQ(c->DefProperty(), nullptr);
    fScript->ConnectToAppContext(nullptr);
    // The same declaration that failed above now succeeds, so the failure came from the connection
    // and not from the text.
    c->AddMethod(u"procedure A", TfsCallMethodEvent(Nothing));
    EXPECT_NE(c->Find(u"A"), nullptr);
}

} // namespace
