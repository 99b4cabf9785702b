// The host's registrations on a script: types, constants, enumerations and sets, classes under their own or a
// scripting name, global methods, objects and components, the attributes that may hide them and the final
// check of types that were not known at registration.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptFixture.h"
#include "platform/rtl/StrUtils.h"
#include "scripting/uFsRegistration.h"

namespace {

class TBase : public TObject {
    QX_CLASS(TBase, TObject)
};
class TDerived : public TBase {
    QX_CLASS(TDerived, TBase)
};
class TOther : public TObject {
    QX_CLASS(TOther, TObject)
};
// Plays the host's data-module class: the component test registers it first, and TPaymentsModule
// then finds its ancestor by this name.
class TDataModule : public TComponent {
    QX_CLASS(TDataModule, TComponent)
public:
    using TComponent::TComponent;
};
class TPaymentsModule : public TDataModule {
    QX_CLASS(TPaymentsModule, TDataModule)
public:
    using TDataModule::TDataModule;
};

// The macro supplies the type information from which AddEnumType takes the names, so the names in
// the macro have to match the enumerators.
enum TRate { rtDaily, rtMonthly, rtYearly };
QX_TYPEINFO_ENUM(TRate, rtDaily, rtMonthly, rtYearly)

// A deprecated mark that counts how many are alive, to see that refused marks are freed.
class TCountedSA : public TDeprecatedSA {
    QX_CLASS(TCountedSA, TDeprecatedSA)
public:
    static int Alive;
    // Each mark built raises the count and each one freed lowers it, so a count back at 0 means
    // that registration freed all it was given.
    TCountedSA() : TDeprecatedSA(u"x", u"") { ++Alive; }
    ~TCountedSA() override { --Alive; }
};
int TCountedSA::Alive = 0;

// Hides deprecated and malfunctioning items but lets experimental ones through, so one context can
// show both outcomes.
class THidingService : public TInterfacedObject, public IQxTalmyrScriptingACe {
    QX_CLASS(THidingService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTalmyrScriptingACe)
public:
    bool GetHideDeprecated() override { return true; }
    bool GetHideMalfunction() override { return true; }
    bool GetHideExperimental() override { return false; }
};

// A handler with the signature that method registration expects. The tests only register it, so
// the empty Variant it returns is not looked at.
Variant Nothing(TObject*, TClass, const String&, Variant&) { return Variant(); }

// Only E and its descendants are caught; an exception of another class goes on and fails the test.
// When nothing is raised the marker text comes back, which equals none of the expected messages.
template <class E> String MessageOf(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<nothing raised>";
}

class FsRegistration : public ScriptFixture {
protected:
    // The service goes into a new child context and not into the top one, because another test
    // connects the script to the top context and expects the service to be missing there.
    void ConnectHidingService() {
        IPtr<IQxApplicationContextInternals> top = Supports<IQxApplicationContextInternals>(GetTopAppContext());
        fChild = top->CreateChildContext();
        // The object is cast to the interface it is registered under before it is wrapped, so the
        // pointer stored with the IID is the one for that interface.
        Supports<IQxApplicationContextInternals>(fChild)->RegisterExtension(
            IQxTalmyrScriptingACe::IID,
            IPtr<IInterface>(static_cast<IQxTalmyrScriptingACe*>(new THidingService())));
        fScript->ConnectToAppContext(fChild);
    }
    // The script is disconnected from its context before the base fixture tears down. The check
    // covers a test that ends without a script.
    void TearDown() override {
        if (fScript) fScript->ConnectToAppContext(nullptr);
        ScriptFixture::TearDown();
    }
    // Holds the child context for the whole test, since ConnectHidingService would otherwise drop
    // its own reference on return.
    IPtr<IQxApplicationContext> fChild;
};

TEST(ScriptingAttributes, TextsOfEachKind) {
    using T = TCustomProblematicSA;
    // Three constructor forms are covered. An empty description gives the standard sentence about
    // an item, and one of the caller's own is kept as it is. With an item type, the sentence
    // starts with that type's caption and ends with the recommended substitution, or with the
    // remark that none is defined.
    struct Case {
        std::function<TCustomProblematicSA*()> make;
        const char16_t* description;
        const char16_t* substitution;
    } cases[] = {
        {[] { return new TDeprecatedSA(u"", u"1.0"); }, u"Položka je zastaralá a je určená na zrušenie.", u""},
        {[] { return new TMalfunctionSA(u"Vlastný", u"1.0", u"Iná"); }, u"Vlastný", u"Iná"},
        {[] { return new TExperimentalSA(u"", u""); },
         u"Položka je experimentálne a rozhranie môže byť v budúcej verzii zmenené.", u""},
        {[] { return new TDeprecatedSA(T::smtMethod, u"NewCall"); },
         u"Metóda je zastaralá a je určená na zrušenie. Odporúčaná náhrada: NewCall.",
         u"Odporúčaná náhrada: NewCall."},
        {[] { return new TMalfunctionSA(T::smtProp); },
         u"Properta je nefunkčná a je určená na zrušenie. Odporúčaná náhrada: nie je definovaná.",
         u"Odporúčaná náhrada: nie je definovaná."},
        {[] { return new TExperimentalSA(T::smtClass, u"TNew", u"2.0"); },
         u"Trieda je experimentálne a rozhranie môže byť v budúcej verzii zmenené. Odporúčaná náhrada: TNew.",
         u"Odporúčaná náhrada: TNew."},
    };
    // The mark is made inside the loop and owned by the unique_ptr, so each one is freed before
    // the next is built.
    for (const Case& c : cases) {
        std::unique_ptr<TCustomProblematicSA> a(c.make());
        EXPECT_EQ(a->Description(), String(c.description));
        EXPECT_EQ(a->RecomendedSubstitution(), String(c.substitution));
    }
    // The last pair casts 9, which is none of the named item types, and expects the general
    // caption "Položka" instead of a failure.
    const std::pair<T::TScriptingItemType, const char16_t*> captions[] = {
        {T::smtConst, u"Konštanta"}, {T::smtType, u"Typ"},         {T::smtProc, u"Procedúra"},
        {T::smtFunc, u"Funkcia"},    {T::smtMethod, u"Metóda"},    {T::smtProp, u"Properta"},
        {T::smtClass, u"Trieda"},    {T::TScriptingItemType(9), u"Položka"}};
    for (const auto& [type, caption] : captions) EXPECT_EQ(T::GetItemTypeCaption(type), String(caption));
}

TEST_F(FsRegistration, TypesAndConstants) {
    fScript->AddType(u"TAmount", fvtFloat, u"money");
    fScript->AddType(u"TAmount", fvtString, u"again"); // a visible name: nothing, no error
    // Registered as TAmount and found as tamount: names are compared without regard to case.
    ASSERT_TRUE(fScript->Find(u"tamount"));
    EXPECT_EQ(fScript->Find(u"TAmount")->Typ(), fvtFloat);
    EXPECT_EQ(fScript->Find(u"TAmount")->Description(), u"money");

    // The value arrives as the text "42" but the declared type is Integer, so the stored value has
    // to come out as an integer variant and not as a string.
    fScript->AddConst(u"MaxRows", u"Integer", Variant(u"42"));
    TfsCustomVariable* c = fScript->Find(u"MaxRows");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsReadOnly());
    EXPECT_EQ(c->Typ(), fvtInt);
    EXPECT_EQ(c->GetValue().VType(), varInteger); // written through the typed setter
    // The duplicate is found although the case differs, and the message repeats the spelling of
    // the refused call, not that of the first registration.
    EXPECT_EQ(MessageOf<ERegistrationDuplicityConstantError>([&] { fScript->AddConst(u"maxrows", u"Integer", 1); }),
              u"Konštanta maxrows je už zaregistrovaná.");
    // Constants and variables share one set of names, so a variable cannot take the name of a
    // constant. The error class differs from the one for a duplicate constant.
    EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { fScript->AddVariable(u"MaxRows", u"Integer", 1); }),
              u"Globálna premenná MaxRows je už zaregistrovaná.");
    // An empty type name is refused outright, unlike an unknown one, which is accepted and left
    // for the final check. The refused constant leaves no item behind.
    EXPECT_THROW(fScript->AddConst(u"NoType", String(), 1), EAssertionFailed);
    EXPECT_FALSE(fScript->Find(u"NoType"));

    // a type registered only later is given by the final check
    fScript->AddConst(u"Rate", u"TRateValue", 2.5);
    // TRateValue is not registered yet, so the constant is accepted with fvtUnknown and waits for
    // the check to fill in its type.
    EXPECT_EQ(fScript->Find(u"Rate")->Typ(), fvtUnknown);
    fScript->AddType(u"TRateValue", fvtFloat);
    EXPECT_NO_THROW(fScript->CheckUnRegisteredTypes());
    EXPECT_EQ(fScript->Find(u"Rate")->Typ(), fvtFloat);
    EXPECT_NO_THROW(fScript->CheckUnRegisteredTypes()); // repaired entries stay and are repaired again
}

// Sets up three ways to fail: A names a type that is never registered, B names one registered as
// fvtUnknown, and Gone has a good type but no item of that name.
TEST_F(FsRegistration, FinalCheckListsEveryFailureInOneError) {
    fScript->AddVariable(u"A", u"TMissing", Variant());
    fScript->AddType(u"TBroken", fvtUnknown);
    fScript->AddVariable(u"B", u"TBroken", Variant());
    fScript->AddType(u"TLater", fvtInt);
    // Only the pair of names is noted here and no item called Gone is added, so the check resolves
    // TLater and then finds nothing to give it to.
    fScript->AddUnRegisteredType(u"Gone", u"TLater");
    // The check goes on past the first failure and raises once, with one line for each entry in
    // the order they were noted. The spacing before each dash is part of the compared text.
    const String msg = MessageOf<ETypeRegistrationError>([&] { fScript->CheckUnRegisteredTypes(); });
    EXPECT_EQ(msg, u"Zlyhala registrácia týchto položiek skriptovania: "
                   u"A [type=TMissing]  - chýba registrácia typu\r\n"
                   u"B [type=TBroken]   - typ je zaregistrovaný, ale nemá správne nastavené vlastnosti\r\n"
                   u"Gone [type=TLater]   - typ je zaregistrovaný, ale nepodarilo sa spätne dohľadať položku\r\n");
}

TEST_F(FsRegistration, EnumerationsAndSets) {
    // The names are numbered from 0 in the order of the list, so stNew is 0 and stDone is 1.
    fScript->AddEnum(u"TState", u"stNew, stDone", u"states");
    TfsCustomVariable* t = fScript->Find(u"TState");
    ASSERT_TRUE(t);
    EXPECT_EQ(String(t->ClassName()), u"TfsVariable"); // the later of the two equal names
    EXPECT_EQ(t->Typ(), fvtEnum);
    // Each name of the list becomes a read-only item of its own whose type name is the
    // enumeration.
    for (const auto& [name, value] : {std::pair{u"stNew", 0}, std::pair{u"stDone", 1}}) {
        TfsCustomVariable* e = fScript->Find(name);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->IsReadOnly());
        EXPECT_EQ(e->TypeName(), u"TState");
        EXPECT_EQ(e->GetValue().AsInteger(), value);
    }
    // The order of these rows matters. The TKind row adds kA and then stops at stNew. The next row
    // adds TFlags and fA and then stops at the kA left behind. The last row is refused because
    // that failed attempt already left TFlags registered.
    const std::pair<std::function<void()>, const char16_t*> refused[] = {
        {[&] { fScript->AddEnum(u"TState", u"x"); }, u"Enumeračný typ TState je už zaregistrovaný."},
        {[&] { fScript->AddEnum(u"TKind", u"kA, stNew, kB"); },
         u"Identifikátor stNew je už zaregistrovaný a do enumeračného typu TKind ho už nie je možné pridať."},
        {[&] { fScript->AddEnumSet(u"TState", u"y"); }, u"Množina TState je už zaregistrovaná."},
        {[&] { fScript->AddEnumSet(u"TFlags", u"fA, kA"); },
         u"Identifikátor kA je už zaregistrovaný a do množiny TFlags ho už nie je možné pridať."},
        {[&] { fScript->AddEnumSetEx(u"TFlags", u"TState"); }, u"Množina TFlags je už zaregistrovaná."},
    };
    for (const auto& [action, message] : refused)
        EXPECT_EQ(MessageOf<ERegistrationDuplicityError>(action), String(message));
    EXPECT_TRUE(fScript->Find(u"kA"));  // names before the duplicate stay
    EXPECT_FALSE(fScript->Find(u"kB")); // names after it never come
    // fA was added before its list ran into kA, so it stays too, with the value 0 of the first
    // name.
    EXPECT_EQ(fScript->Find(u"fA")->GetValue().AsInteger(), 0);

    fScript->AddEnumSetEx(u"TStates", u"TState", u"set of states");
    // This form refers to an enumeration by its name instead of bringing a list of names, and it
    // is kept as an item of its own class.
    auto* ex = dynamic_cast<TfsEnumSetExVariable*>(fScript->Find(u"TStates"));
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->EnumName(), u"TState");

    // The names come from the type information, and the list gives one description for each of
    // them in the same order.
    fScript->AddEnumType(QxTypeInfo(static_cast<TRate*>(nullptr)), u"Rates", {u"denne", u"mesačne", u"ročne"});
    EXPECT_EQ(fScript->Find(u"rtYearly")->GetValue().AsInteger(), 2);
    // Find returns the later of two items with equal names, as seen with TState above. The list is
    // therefore walked and the enumeration's own item is picked by its class.
    bool found = false;
    for (Integer i = 0; i < fScript->Count(); ++i)
        if (auto* e = dynamic_cast<TfsEnumVariable*>(fScript->GetItem(i)); e && e->Name() == u"TRate") {
            found = true;
            EXPECT_EQ(e->Names(), u"rtDaily, rtMonthly, rtYearly");
            // The heading is followed by one line per value, built as name, description and
            // number, for example "rtMonthly - mesačne(1)".
            EXPECT_EQ(e->Description(), u"Rates\r\nrtDaily - denne(0)\r\nrtMonthly - mesačne(1)\r\n"
                                        u"rtYearly - ročne(2)\r\n");
        }
    EXPECT_TRUE(found);
    // One description for three values is refused, because the two lists are matched by position.
    EXPECT_THROW(fScript->AddEnumType(QxTypeInfo(static_cast<TRate*>(nullptr)), u"", {u"one"}), EAssertionFailed);
    // an enumeration that does not start at 0: its names are counted from its minimum, not read past the end
    TTypeInfo sub;
    // The two names stand for the values 1 and 2, so the name at index 0 belongs to MinValue and
    // the expected line is "sOne - jeden(1)".
    sub.Kind = tkEnumeration;
    sub.Name = u"TSub";
    sub.MinValue = 1;
    sub.MaxValue = 2;
    sub.Names = {u"sOne", u"sTwo"};
    fScript->AddEnumType(&sub, u"Sub", {u"jeden", u"dva"});
    String described;
    for (Integer i = 0; i < fScript->Count(); ++i)
        if (auto* e = dynamic_cast<TfsEnumVariable*>(fScript->GetItem(i)); e && e->Name() == u"TSub")
            described = e->Description();
    EXPECT_EQ(described, u"Sub\r\nsOne - jeden(1)\r\nsTwo - dva(2)\r\n");
}

TEST_F(FsRegistration, ClassesUnderTheirOwnAndAScriptingName) {
    // The last argument comes back from NewInstanceBeforeConstructor, which is checked below to be
    // false.
    TfsClassVariable* base = fScript->AddClass(&TBase::StaticClassInfo(), u"", u"base", false);
    base->AddDefaultProperty(u"Items", u"Integer", u"Integer", TfsCallMethodEvent(Nothing));
    // The ancestor is given by its scripting name, so TBase has to be registered before this call.
    TfsClassVariable* derived = fScript->AddClass(&TDerived::StaticClassInfo(), u"TBase");
    EXPECT_EQ(fScript->FindClass(u"TDerived"), derived);
    EXPECT_EQ(derived->Prog(), fScript.get());
    EXPECT_FALSE(base->NewInstanceBeforeConstructor());
    EXPECT_EQ(derived->DefProperty(), base->DefProperty()); // taken over from the ancestor
    // A class registered under its own name is found through the alias lookup as well.
    EXPECT_EQ(fScript->FindAliasClass(u"TDerived"), derived);

    // The self-ancestor check compares the host class name without regard to case, so TOTHER is
    // refused for TOther even under the scripting name TScriptOther. The TScriptDerived row shows
    // that a host class is registered once: a new scripting name does not help when the class is
    // already known.
    const std::pair<std::function<void()>, const char16_t*> refused[] = {
        {[&] { fScript->AddClass(&TBase::StaticClassInfo(), u"TObject"); },
         u"Skriptingová trieda TBase(TObject) je už zaregistrovaná."},
        {[&] { fScript->AddClass(&TOther::StaticClassInfo(), u"tother"); },
         u"Skriptingová trieda TOther je definovaná ako potomok samého seba."},
        {[&] { fScript->AddClass(&TOther::StaticClassInfo(), u"TScriptOther", u"TOTHER", TScriptingAttributes{}); },
         u"Skriptingová trieda TOther je definovaná ako potomok samého seba."},
        {[&] { fScript->AddClass(&TOther::StaticClassInfo(), u"TBase", u"", TScriptingAttributes{}); },
         u"Skriptingová trieda TBase() je už zaregistrovaná."},
        {[&] { fScript->AddClass(&TDerived::StaticClassInfo(), u"TScriptDerived", u"TBase", TScriptingAttributes{}); },
         u"Kormit trieda TDerived je už v skriptingu zaregistrovaná a pod skriptingovým názvom "
         u"TScriptDerived(TBase) ju nie je možné znova pridať."},
        {[&] { fScript->ConnectKormitToScriptigClass(&TBase::StaticClassInfo(), derived); },
         u"Kormit trieda TBase je už v skriptingu zaregistrovaná."},
    };
    // None of the refused rows may leave TOther registered, because it is added successfully right
    // below.
    for (const auto& [action, message] : refused)
        EXPECT_EQ(MessageOf<ERegistrationDuplicityError>(action), String(message));

    // a host class known to scripts by another name
    TfsClassVariable* other = fScript->AddClass(&TOther::StaticClassInfo(), u"TScriptOther", u"", TScriptingAttributes{}, u"other");
    // Scripts find the class only by its scripting name. The host name gives nothing in Find and
    // leads to the same item through FindAliasClass.
    EXPECT_EQ(fScript->FindClass(u"TScriptOther"), other);
    EXPECT_FALSE(fScript->Find(u"TOther"));
    EXPECT_EQ(fScript->FindAliasClass(u"TOther"), other);
    EXPECT_EQ(other->TypeName(), u"TScriptOther");
    EXPECT_EQ(other->Description(), u"other");

    // a missing ancestor is a fault of the registration order, yet the class stays
    TfsScript fresh;
    // Uses a script of its own, so the registration that raises but stays does not mix with the
    // classes above.
    EXPECT_THROW(fresh.AddClass(&TDerived::StaticClassInfo(), u"TNowhere"), EAssertionFailed);
    ASSERT_TRUE(fresh.FindClass(u"TDerived"));
    // Links a further host class to an existing scripting class. TBase has no item here, yet its
    // alias lookup leads to the item of TDerived.
    fresh.ConnectKormitToScriptigClass(&TBase::StaticClassInfo(), fresh.FindClass(u"TDerived"));
    EXPECT_EQ(fresh.FindAliasClass(u"TBase"), fresh.FindClass(u"TDerived"));
}

TEST_F(FsRegistration, HiddenRegistrationsLeaveNothingVisibleAndFreeTheirMarks) {
    // The context is connected first, because the marks are judged while an item is being
    // registered.
    ConnectHidingService();
    // The counter is static and shared by the whole run, so it starts from a known 0.
    TCountedSA::Alive = 0;
    // Each mark is handed over with new and the test keeps no pointer to it, so the registration
    // has to free it even when the item is hidden.
    fScript->AddMethod(u"procedure Old", TfsCallMethodEvent(Nothing), TScriptingAttributes{new TCountedSA()}, u"misc");
    fScript->AddConst(u"OldConst", u"Integer", 1, TScriptingAttributes{new TCountedSA()});
    fScript->AddEnumSet(u"TOldSet", u"osA", TScriptingAttributes{new TMalfunctionSA(u"", u"")});
    TfsClassVariable* placeholder = fScript->AddClass(&TBase::StaticClassInfo(), u"", TScriptingAttributes{new TCountedSA()});
    // Three counted marks were handed over so far, for the method, the constant and the class. The
    // mark of the set is of another class and is not counted.
    EXPECT_EQ(TCountedSA::Alive, 0);
    // Hiding a set hides its names too, so osA must be missing together with TOldSet.
    for (const char16_t* name : {u"Old", u"OldConst", u"TOldSet", u"osA", u"TBase"}) EXPECT_FALSE(fScript->Find(name));
    ASSERT_TRUE(placeholder);
    // The caller still gets a usable class item, bound to TObject and not to TBase, so code that
    // goes on adding members needs no null check.
    EXPECT_EQ(placeholder->ClassRef(), &TObject::StaticClassInfo());
    EXPECT_FALSE(fScript->FindClass(u"TBase"));
    placeholder->AddMethod(u"procedure Later", TfsCallMethodEvent(Nothing)); // the host may go on
    // members of types registered later or never: nobody sees them, the final check does not ask for them
    auto none = [](TObject*, TClass, const String&) { return Variant(); };
    // Neither type is known at this moment. On a visible item the missing TNeverType would make
    // the final check raise.
    placeholder->AddProperty(u"Amount", u"TLaterType", none);
    placeholder->AddProperty(u"Gone", u"TNeverType", none);
    fScript->AddType(u"TLaterType", fvtFloat);
    EXPECT_NO_THROW(fScript->CheckUnRegisteredTypes());
    // The form with a scripting name behaves alike: it returns an item, but the host class does
    // not become known through its alias.
    TfsClassVariable* hiddenAlias =
        fScript->AddClass(&TOther::StaticClassInfo(), u"TScriptOther", u"", TScriptingAttributes{new TCountedSA()});
    EXPECT_NE(hiddenAlias, nullptr);
    EXPECT_FALSE(fScript->FindAliasClass(u"TOther"));

    // marks the service does not hide are attached
    fScript->AddMethod(u"function Fresh(A: Integer): Integer", TfsCallMethodEvent(Nothing),
                       TScriptingAttributes{new TExperimentalSA(u"", u"")}, u"math");
    TfsCustomVariable* fresh = fScript->Find(u"Fresh");
    ASSERT_TRUE(fresh);
    // The service does not hide experimental items, so the method is registered normally and
    // carries its mark.
    EXPECT_EQ(fresh->AttributeCount(), 1);
    EXPECT_EQ(static_cast<TfsMethodHelper*>(fresh)->Category(), u"math");
    EXPECT_EQ(fresh->Description(), u"Fresh"); // no description: the name
    TCountedSA::Alive = 0;
}

// Only the forms that take attributes, and the plain forms that forward to them, ask for the service.
TEST_F(FsRegistration, ContextWithoutTheServiceRefusesEvenUnmarkedRegistrations) {
    // The top context has no scripting service, so a registration that asks for it fails even with
    // an empty set of marks.
    fScript->ConnectToAppContext(GetTopAppContext());
    const struct {
        // The last field says whether the call is expected to ask for the service. AddEnumSet and
        // AddMethod do so even without marks in the call, while AddConst, AddVariable, AddEnum and
        // AddClass in their plain forms do not.
        const char16_t* name;
        std::function<void()> action;
        bool asks;
    } cases[] = {
        {u"C", [&] { fScript->AddConst(u"C", u"Integer", 1, TScriptingAttributes{}); }, true},
        {u"TSet", [&] { fScript->AddEnumSet(u"TSet", u"sA"); }, true},
        {u"Proc", [&] { fScript->AddMethod(u"procedure Proc", TfsCallMethodEvent(Nothing)); }, true},
        {u"TBase", [&] { fScript->AddClass(&TBase::StaticClassInfo(), u"", TScriptingAttributes{}); }, true},
        {u"TScriptOther",
         [&] { fScript->AddClass(&TOther::StaticClassInfo(), u"TScriptOther", u"", TScriptingAttributes{}); }, true},
        {u"PlainConst", [&] { fScript->AddConst(u"PlainConst", u"Integer", 1); }, false},
        {u"Var", [&] { fScript->AddVariable(u"Var", u"Integer", 1); }, false},
        {u"TEnum", [&] { fScript->AddEnum(u"TEnum", u"eA"); }, false},
        {u"TDerived", [&] { fScript->AddClass(&TDerived::StaticClassInfo(), u""); }, false},
    };
    // The base Exception is caught because only the refusal matters here, not its class or text.
    for (const auto& c : cases) {
        bool raised = false;
        try {
            c.action();
        } catch (const Exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.asks) << ToUtf8(c.name);
        // A refused registration must leave no item under its name, and an accepted one must leave
        // it findable. Both outcomes follow from the same flag.
        EXPECT_EQ(fScript->Find(c.name) != nullptr, !c.asks) << ToUtf8(c.name);
    }
}

TEST_F(FsRegistration, GlobalMethodsObjectsAndComponents) {
    // The two declarations differ only in their types and category. The category shows which of
    // them the lookup returns.
    fScript->AddMethod(u"function Twice(A: Integer): Integer", TfsCallMethodEvent(Nothing), u"math", u"twice");
    fScript->AddMethod(u"function Twice(A: String): String", TfsCallMethodEvent(Nothing), u"text");
    auto* m = dynamic_cast<TfsMethodHelper*>(fScript->Find(u"Twice"));
    ASSERT_TRUE(m); // no duplicate check: the later one is found
    EXPECT_EQ(m->Category(), u"text");
    EXPECT_EQ(m->Count(), 1);

    TBase obj;
    // TBase is not registered in this test: AddObject takes the type name from the object's class
    // and does not need the class to be known.
    TfsCustomVariable* v = fScript->AddObject(u"Host", &obj, u"host object");
    EXPECT_EQ(v->TypeName(), u"TBase");
    EXPECT_EQ(v->GetValue().AsInt64(), obj.QxHandle()); // a handle, never the address
    // The handle leads back to the same object, which is how a value held by the script is turned
    // into a pointer again.
    EXPECT_EQ(TObject::QxFromHandle(v->GetValue().AsInt64()), &obj);

    // a plain component of an unregistered class: nothing at all
    TComponent plain(nullptr);
    plain.SetName(u"Plain");
    // Contrast with the module below: no known class fits here, so neither a variable nor a class
    // appears and no error is raised.
    fScript->AddComponent(&plain);
    EXPECT_FALSE(fScript->Find(u"Plain"));
    EXPECT_FALSE(fScript->FindClass(u"TComponent"));

    // a data module: its class is registered under the host's data-module class, its owned components become members
    fScript->AddClass(&TDataModule::StaticClassInfo(), u"");
    TPaymentsModule module(nullptr);
    module.SetName(u"Payments");
    // The module owns this component and frees it. It has to be created and named before AddForm,
    // which reads the owned components and uses their names for the members.
    auto* child = new TComponent(&module);
    child->SetName(u"Batch");
    // One call registers the class TPaymentsModule, adds its owned components as members and adds
    // the variable Payments for the module itself.
    fScript->AddForm(&module, u"module");
    TfsClassVariable* cls = fScript->FindClass(u"TPaymentsModule");
    ASSERT_TRUE(cls);
    // The ancestor is the registered TDataModule, so scripts see the module's class below the
    // class the host added.
    EXPECT_EQ(cls->Ancestor(), u"TDataModule");
    EXPECT_TRUE(cls->Find(u"Batch"));
    ASSERT_TRUE(fScript->Find(u"Payments"));
    EXPECT_EQ(TObject::QxFromHandle(fScript->Find(u"Payments")->GetValue().AsInt64()), &module);
}

} // namespace
