// Member helpers: declarations of registered methods, calls into host handlers, properties, indexed
// properties, array elements and owned components.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "platform/rtl/StrUtils.h"
#include "scripting/uARCVariants.h"

namespace {

// Exercises the helpers through which a script reaches host code. A method helper parses its
// declaration, gathers arguments in its parameter items, resolves the object from its parent value
// and calls a handler in one of two styles; property, array and component helpers offer the same
// GetValue and SetValue for their own kind of member. The tests set parameters and parent first,
// then read or write the value, and inspect what the handler saw. TAccount is the host object for
// these calls.
class TAccount : public TComponent {
    QX_CLASS(TAccount, TComponent)
public:
    using TComponent::TComponent;
    Integer Balance = 0;
};

// Adds nothing to the script fixture; it gives these tests their own suite name.
class FsHelpers : public ScriptFixture {};

// Parses declarations and renders each parameter list as one line of text, so that names, types,
// var marks and defaults are compared together.
TEST_F(FsHelpers, MethodDeclarations) {
    // Lets a default value name a script variable: R takes 7 from it. Missing is declared nowhere,
    // so Q simply stays a required parameter.
    fScript->AddVariable(u"DefaultRate", u"Integer", Variant(7));
    const struct {
        const char16_t* Syntax;
        const char16_t* Name;
        TfsVarType Typ;
        const char16_t* TypeName;
        const char16_t* Params; // name:type[:var][:opt=default] separated by blanks
        bool Macro;
    } cases[] = {
        {u"function Add(A, B: Integer): Integer", u"Add", fvtInt, u"Integer", u"A:Integer B:Integer", false},
        {u"procedure Log(const S: String; var N: Int64)", u"Log", fvtVariant, u"", u"S:String N:Int64:var",
         false},
        {u"FUNCTION Now: Extended", u"Now", fvtFloat, u"Extended", u"", false},
        {u"function Find(AOwner: TAccount): TAccount", u"Find", fvtClass, u"TAccount", u"AOwner:TAccount", false},
        {u"function Round(X: Extended; Digits: Integer = 2; Mode: String = 'half'): Extended", u"Round",
         fvtFloat, u"Extended", u"X:Extended Digits:Integer:opt=2 Mode:String:opt=half", false},
        {u"function Big(A: Int64 = 3000000000; B: Integer = -4; C: Extended = 1.5): Int64", u"Big", fvtInt64,
         u"Int64", u"A:Int64:opt=3000000000 B:Integer:opt=-4 C:Extended:opt=1.5", false},
        {u"procedure Pair(A, B: Integer = 1)", u"Pair", fvtVariant, u"", u"A:Integer B:Integer:opt=1", false},
        {u"function Rate(R: Integer = DefaultRate; Q: Integer = Missing): Integer", u"Rate", fvtInt, u"Integer",
         u"R:Integer:opt=7 Q:Integer", false},
        {u"macrofunction IIF(C: Boolean; A, B: Variant): Variant", u"IIF", fvtVariant, u"Variant",
         u"C:Boolean A:Variant B:Variant", true},
        {u"procedure Empty()", u"Empty", fvtVariant, u"", u"", false},
    };
    for (const auto& c : cases) {
        TfsMethodHelper m(c.Syntax, fScript.get());
        SCOPED_TRACE(ToUtf8(c.Syntax));
        EXPECT_EQ(m.Name(), c.Name);
        // The upper-case form matters because it is the name that handlers receive.
        EXPECT_EQ(m.UppercaseName(), UpperCase(c.Name));
        // A procedure has no result type: it reports fvtVariant together with an empty type name.
        EXPECT_EQ(m.Typ(), c.Typ);
        EXPECT_EQ(m.TypeName(), c.TypeName);
        EXPECT_EQ(m.IsMacro(), c.Macro);
        EXPECT_TRUE(m.IsReadOnly());
        String described;
        for (Integer i = 0; i < m.Count(); ++i) {
            TfsParamItem* p = m.GetParam(i);
            if (i) described += u" ";
            described += p->Name() + u":" + p->TypeName();
            if (p->IsVarParam()) described += u":var";
            // In a group such as A, B: Integer = 1 the default belongs to the last name only, so A
            // stays required.
            if (p->IsOptional()) described += u":opt=" + VarToStr(p->DefValue());
        }
        EXPECT_EQ(described, c.Params);
        // Without parameters there is no argument array at all, not an array of length zero.
        EXPECT_EQ(VarIsArray(m.VarArray()), m.Count() > 0);
    }
    // The bad forms are an empty text, a missing name, a parameter without a type, an unclosed
    // bracket, an unclosed string and a function without a result type. Each must fail in the
    // constructor, before a helper exists.
    for (const char16_t* bad : {u"", u"function", u"function F(A): Integer", u"function F(A: Integer",
                                u"function F(A: Integer = 'x): Integer", u"function F"})
        EXPECT_THROW(TfsMethodHelper(bad, fScript.get()), EConvertError) << ToUtf8(bad);
}

// In the old style the arguments travel in one variant array passed by reference. After the call
// the var parameters are copied back from it and the helper's own array is emptied.
TEST_F(FsHelpers, OldStyleCallPassesArgumentsAndCopiesVarParametersBack) {
    TfsMethodHelper m(u"function Transfer(Amount: Integer; var Fee: Integer): Boolean", fScript.get());
    TAccount account(nullptr);
    TObject* seenInstance = nullptr;
    String seenName;
    Variant seenArgs;
    m.OnCall = [&](TObject* AInstance, TClass, const String& AName, Variant& AParams) {
        seenInstance = AInstance;
        seenName = AName;
        // Kept as a copy, since the helper's array is set to Null after the call; the copy still
        // shows 100 for the amount.
        seenArgs = AParams;
        // Index 1 is Fee, the var parameter, so 15 must arrive in its parameter item.
        VarArrayPut(AParams, Variant(15), {1});
        return Variant(true);
    };
    m.GetParam(0)->SetValue(Variant(100));
    m.GetParam(1)->SetValue(Variant(1));
    // The object is passed as its handle; the helper turns it into the pointer that the handler
    // receives.
    m.SetParentValue(Variant(account.QxHandle()));
    EXPECT_TRUE(m.GetValue().AsBoolean());
    EXPECT_EQ(seenInstance, &account);
    EXPECT_EQ(seenName, u"TRANSFER");
    EXPECT_EQ(VarArrayGet(seenArgs, {0}).AsInteger(), 100);
    EXPECT_EQ(m.GetParam(1)->GetValue().AsInteger(), 15);
    // Amount is not a var parameter and keeps the value set before the call.
    EXPECT_EQ(m.GetParam(0)->GetValue().AsInteger(), 100);
    // The argument slots are cleared after each call, so the array does not hold on to values
    // between calls.
    EXPECT_TRUE(VarArrayGet(m.VarArray(), {0}).IsNull());
    EXPECT_TRUE(VarArrayGet(m.VarArray(), {1}).IsNull());

    // a class-level call: no object
    m.SetParentValue(Null());
    m.GetValue();
    EXPECT_EQ(seenInstance, nullptr);

    // a handler that puts another array in place of its arguments: the var parameter comes back from it
    // and it is emptied as the original would be
    m.OnCall = [&](TObject*, TClass, const String&, Variant& AParams) {
        AParams = VarArrayOf({Variant(1), Variant(u"seven"), Variant(3)});
        return Variant(false);
    };
    m.SetParentValue(Null());
    EXPECT_FALSE(m.GetValue().AsBoolean());
    EXPECT_EQ(m.GetParam(1)->GetValue().AsString(), u"seven");
    EXPECT_TRUE(VarArrayGet(m.VarArray(), {1}).IsNull());
    // Only the slots of declared parameters are emptied. The helper has two, so the third element
    // of the handler's own array stays 3.
    EXPECT_EQ(VarArrayGet(m.VarArray(), {2}).AsInteger(), 3);

    TfsMethodHelper none(u"procedure Ping", fScript.get());
    // Starts as 1, so finding Null afterwards proves that the handler ran and was given Null.
    Variant noArgs = Variant(1);
    none.OnCall = [&](TObject*, TClass, const String&, Variant& AParams) {
        noArgs = AParams;
        return Variant();
    };
    none.GetValue();
    EXPECT_TRUE(noArgs.IsNull());
    // With no handler assigned, the call does nothing and yields 0.
    TfsMethodHelper unhandled(u"procedure Nothing", fScript.get());
    EXPECT_EQ(unhandled.GetValue().AsInteger(), 0);
}

// The parent value is checked before the handler runs, so a stale or invented handle must end in
// an exception and never in a call with a wrong pointer.
TEST_F(FsHelpers, AValueThatNamesNoLiveObjectIsNeverTakenAsOne) {
    TfsMethodHelper m(u"procedure Touch", fScript.get());
    bool called = false;
    m.OnCall = [&](TObject*, TClass, const String&, Variant&) {
        called = true;
        return Variant();
    };
    Int64 gone;
    {
        TAccount a(nullptr);
        // The handle outlives its object, which is destroyed at the end of this block.
        gone = a.QxHandle();
    }
    // The handle of a destroyed object, a number that names no object, and a text of digits, which
    // must not be converted to a handle.
    for (const Variant& v : {Variant(gone), Variant(Int64(0x7fff0000)), Variant(u"12345")}) {
        m.SetParentValue(v);
        EXPECT_ANY_THROW(m.GetValue());
    }
    EXPECT_FALSE(called);

    // an ARC variant of an object that somebody else freed names the call in its message
    TfsVariable owner(u"Acc", fvtClass, u"TAccount");
    owner.SetSourceUnit(u"Main");
    owner.SetSourcePos(u"4:2");
    m.SetParentRef(&owner);
    auto* freed = new TAccount(nullptr);
    // The variant must be made while the object is alive; the plain delete that follows then frees
    // the object behind its back.
    m.SetParentValue(VarARCFromObject(freed));
    delete freed;
    try {
        m.GetValue();
        FAIL() << "a freed object was used";
    } catch (const EVariantARCUseAfterInstanceRelease& E) {
        EXPECT_NE(E.Message().find(u"\r\nunit: Main, pos: 4:2, expression: Acc.Touch (TAccount)"), String::npos)
            << ToUtf8(E.Message());
    }
    // Still false after both halves of the test: neither plain values nor the ARC variant reached
    // the handler.
    EXPECT_FALSE(called);
}

// In the new style the handler gets the helper itself and reads or writes parameters by index,
// with no argument array in its signature.
TEST_F(FsHelpers, NewStyleCallReadsArgumentsThroughTheHelper) {
    TfsMethodHelper m(u"function Fee(Amount: Integer; var Note: String): Integer", fScript.get());
    TfsVariable owner(u"Acc", fvtClass, u"TAccount");
    m.SetParentRef(&owner);
    m.OnCallNew = [](TObject*, TClass, const String& AName, TfsMethodHelper* ACaller) {
        EXPECT_EQ(AName, u"FEE");
        // Writing parameter 1 sets the var parameter Note, which the caller can read after the
        // call.
        ACaller->SetVParam(1, Variant(u"charged"));
        // Integer division: 250 / 100 gives 2.
        return Variant(ACaller->GetVParam(0).AsInteger() / 100);
    };
    m.GetParam(0)->SetValue(Variant(250));
    EXPECT_EQ(m.GetValue().AsInteger(), 2);
    EXPECT_EQ(m.GetParam(1)->GetValue().AsString(), u"charged");
    // The call records the parent's type name in the scripting context, which is why the owner is
    // attached first.
    EXPECT_EQ(CurrentScriptingContext()->LastNewType(), u"TAccount");
}

// An indexed property is a method helper whose reads and writes go to one handler, told apart by
// the suffix .GET or .SET of the name.
TEST_F(FsHelpers, IndexedPropertyReadsAndWrites) {
    auto* cls = new TfsClassVariable(&TAccount::StaticClassInfo(), String());
    cls->SetProgram(fScript.get());
    fScript->Add(u"TAccount", cls);
    std::vector<String> names;
    Variant lastArgs;
    cls->AddIndexProperty(u"Items", u"Integer", u"Variant",
                          TfsCallMethodEvent([&](TObject*, TClass, const String& AName, Variant& AParams) {
                              names.push_back(AName);
                              lastArgs = AParams;
                              return Variant(u"item");
                          }));
    // Members are found regardless of case. Find returns a more general type, and the cast holds
    // because AddIndexProperty registered this name as an indexed property.
    auto* items = static_cast<TfsMethodHelper*>(cls->Find(u"items"));
    ASSERT_NE(items, nullptr);
    TAccount a(nullptr);
    items->SetParentValue(Variant(a.QxHandle()));
    items->GetParam(0)->SetValue(Variant(3));
    EXPECT_EQ(items->GetValue().AsString(), u"item");
    // A write passes the indices first and the new value last, so the arguments become {3, "new"}
    // with high bound 1.
    items->SetValue(Variant(u"new"));
    EXPECT_EQ(names, (std::vector<String>{u"ITEMS.GET", u"ITEMS.SET"}));
    EXPECT_EQ(VarArrayHighBound(lastArgs, 1), 1);
    EXPECT_EQ(VarArrayGet(lastArgs, {0}).AsInteger(), 3);
    EXPECT_EQ(VarArrayGet(lastArgs, {1}).AsString(), u"new");

    Variant written;
    cls->AddIndexProperty(u"Cells", u"Integer, Integer", u"String",
                          TfsCallMethodNewEvent([&](TObject*, TClass, const String& AName, TfsMethodHelper* C) {
                              // With two indices Count() is 2, and the value being written sits
                              // one place after them, at parameter 2.
                              if (AName == u"CELLS.SET") written = C->GetVParam(C->Count());
                              return Variant();
                          }));
    auto* cells = static_cast<TfsMethodHelper*>(cls->Find(u"Cells"));
    cells->SetParentValue(Variant(a.QxHandle()));
    cells->SetValue(Variant(u"x"));
    EXPECT_EQ(written.AsString(), u"x");
    EXPECT_TRUE(cells->GetVParam(2).IsNull()); // only during the write

    TfsMethodHelper plain(u"function Plain: Integer", fScript.get());
    bool called = false;
    plain.OnCall = [&](TObject*, TClass, const String&, Variant&) {
        called = true;
        return Variant();
    };
    plain.SetValue(Variant(1)); // not an indexed property: nothing happens
    EXPECT_FALSE(called);
}

// Covers Boolean results, writes to a host object, the read-only flag and the text used in call
// stacks.
TEST_F(FsHelpers, PropertiesCallTheHostAndBooleansAreNormalised) {
    Variant hostValue = Variant(0);
    TfsPropertyHelper flag(u"Active", fvtBool, u"Boolean", fScript.get());
    flag.OnGetValue = [&](TObject*, TClass, const String& AName) {
        EXPECT_EQ(AName, u"ACTIVE");
        return hostValue;
    };
    // Whatever the host returns, a Boolean property yields a real Boolean: -1 and 1 both become
    // true, and Null or no value becomes false.
    const struct {
        Variant Host;
        bool Expected;
    } cases[] = {{Variant(0), false}, {Variant(-1), true}, {Variant(1), true}, {Variant(false), false},
                 {Null(), false}, {Unassigned(), false}}; // no value is no truth
    for (const auto& c : cases) {
        hostValue = c.Host;
        const Variant v = flag.GetValue();
        EXPECT_EQ(v.VType(), varBoolean);
        EXPECT_EQ(v.AsBoolean(), c.Expected);
    }

    TAccount a(nullptr);
    TfsPropertyHelper balance(u"Balance", fvtInt, u"Integer", fScript.get());
    balance.OnGetValueNew = [](TObject* I, TClass, const String&, TfsPropertyHelper*) {
        // The cast relies on the parent value naming a TAccount, which is set below before the
        // first read or write.
        return Variant(static_cast<TAccount*>(I)->Balance);
    };
    balance.OnSetValueNew = [](TObject* I, TClass, const String&, const Variant& V, TfsPropertyHelper*) {
        static_cast<TAccount*>(I)->Balance = V.AsInteger();
    };
    balance.SetParentValue(Variant(a.QxHandle()));
    balance.SetValue(Variant(40));
    EXPECT_EQ(a.Balance, 40);
    EXPECT_EQ(balance.GetValue().AsInteger(), 40);
    balance.SetIsReadOnly(true);
    // The write is dropped silently before it reaches the handler, so the balance stays 40.
    balance.SetValue(Variant(50));
    EXPECT_EQ(a.Balance, 40);
    // Without a parent reference the text starts with the property's type name; once the owner is
    // attached, the owner's name takes its place.
    EXPECT_EQ(balance.CallstackText(u"2:3"), u"Integer.Balance (2:3)");
    TfsVariable owner(u"Acc", fvtClass, u"TAccount");
    balance.SetParentRef(&owner);
    EXPECT_EQ(balance.CallstackText(u"2:3"), u"Acc.Balance (2:3)");
}

TEST_F(FsHelpers, ArrayElementsOfOneToThreeDimensions) {
    TfsVariable holder(u"A", fvtArray, u"Integer");
    // Points at the variable's own storage, so assigning through it swaps the array that the
    // helpers see through their parent reference.
    Variant* arr = holder.PValue();
    const struct {
        // Pairs of low and high bounds, one per dimension: {0, 2, 1, 3} is 0..2 by 1..3, and the
        // index {2, 1} lies on its edges.
        std::initializer_list<Integer> Bounds;
        std::initializer_list<Integer> Index;
    } cases[] = {{{0, 4}, {3}}, {{0, 2, 1, 3}, {2, 1}}, {{0, 1, 0, 1, 0, 1}, {1, 0, 1}}};
    for (const auto& c : cases) {
        *arr = VarArrayCreate(c.Bounds, varVariant);
        const Integer dims = static_cast<Integer>(c.Index.size());
        TfsArrayHelper h(String(), dims, fvtInt, u"Integer");
        h.SetParentRef(&holder);
        Integer k = 0;
        // One parameter item per dimension, filled from left to right, before any read or write.
        for (Integer i : c.Index) h.GetParam(k++)->SetValue(Variant(i));
        h.SetValue(Variant(77));
        // Checked in the array itself as well, so a helper that merely remembered the value would
        // fail.
        EXPECT_EQ(VarArrayGet(*arr, c.Index).AsInteger(), 77) << dims;
        EXPECT_EQ(h.GetValue().AsInteger(), 77) << dims;
    }
    *arr = VarArrayCreate({0, 1, 0, 1, 0, 1, 0, 1}, varVariant);
    TfsArrayHelper four(String(), 3, fvtInt, u"Integer");
    four.SetParentRef(&holder);
    for (Integer i = 0; i < 3; ++i) four.GetParam(i)->SetValue(Variant(0));
    // A fourth dimension is more than the helper handles: reading gives Null and writing is
    // ignored, neither throws.
    EXPECT_TRUE(four.GetValue().IsNull());
    four.SetValue(Variant(1)); // nothing happens

    // fewer indices than the array has dimensions: no index is made up
    *arr = VarArrayCreate({0, 1, 0, 1}, varVariant);
    TfsArrayHelper one(String(), 1, fvtInt, u"Integer");
    one.SetParentRef(&holder);
    one.GetParam(0)->SetValue(Variant(1));
    EXPECT_TRUE(one.GetValue().IsNull());
    one.SetValue(Variant(1));
    // The element that a made-up second index of 0 would have hit is still empty.
    EXPECT_TRUE(VarArrayGet(*arr, {1, 0}).IsEmpty());

    *arr = VarArrayCreate({0, 1}, varVariant);
    TfsArrayHelper outside(String(), 1, fvtInt, u"Integer");
    outside.SetParentRef(&holder);
    outside.GetParam(0)->SetValue(Variant(5));
    // An index beyond the bounds is an error, unlike a wrong number of dimensions, which is passed
    // over in silence.
    EXPECT_THROW(outside.GetValue(), EVariantError);
    EXPECT_THROW(outside.SetValue(Variant(1)), EVariantError);

    // A dimension count of -1 leaves the number open: three parameters are offered and just the
    // first is required.
    TfsArrayHelper open(String(), -1, fvtInt, u"Integer");
    EXPECT_EQ(open.Count(), 3);
    EXPECT_EQ(open.GetNumberOfRequiredParams(), 1);
}

// After a call the helper must let go of object arguments, or they would live until the next call
// replaced them.
TEST_F(FsHelpers, MethodReleasesObjectArgumentsAfterACall) {
    TfsMethodHelper m(u"procedure Keep(A: TAccount; B: Integer)", fScript.get());
    int freed = 0;
    // The release callback does the deleting, so the counter shows exactly when the last reference
    // went.
    m.GetParam(0)->SetValue(VarARCFromObjectWithRelease(new TAccount(nullptr), [&](TObject* o) {
        ++freed;
        delete o;
    }));
    m.GetParam(1)->SetValue(Variant(3));
    m.ClearARCVariables(u"9:9");
    EXPECT_EQ(freed, 1);
    // The object parameter becomes empty, while the plain integer beside it is left alone.
    EXPECT_TRUE(m.GetParam(0)->GetValue().IsEmpty());
    EXPECT_EQ(m.GetParam(1)->GetValue().AsInteger(), 3);
    // The name starts with a dot because this helper has no parent to put in front of it; 9:9 is
    // the position passed in.
    EXPECT_EQ(CountLogged("clear method helper .Keep (called from 9:9)"), 1u);
    // One reference was left when the parameter was logged, so clearing it runs the release
    // callback.
    EXPECT_EQ(CountLogged("  par A: TAccount, rc 1"), 1u);
}

// A default property replaced by a later registration of its name stays usable where it is still the
// default: on its class and on a descendant that took it over.
TEST_F(FsHelpers, AReplacedDefaultPropertyStaysUsable) {
    auto items = [](TObject*, TClass, const String&, Variant&) { return Variant(7); };
    const struct {
        const char* name;
        std::function<void(TfsClassVariable*)> replace;
    } cases[] = {
        {"registered again", [&](TfsClassVariable* c) {
             c->AddDefaultProperty(u"Items", u"Integer", u"Integer", TfsCallMethodEvent(items));
         }},
        {"a method of its name",
         [&](TfsClassVariable* c) { c->AddMethod(u"function Items(I: Integer): Integer", TfsCallMethodEvent(items)); }},
    };
    for (const auto& cs : cases) {
        // A new script for each case, so that the classes replaced in one do not carry over to the
        // next.
        TfsScript script;
        TfsClassVariable* base = script.AddClass(&TComponent::StaticClassInfo(), u"");
        base->AddDefaultProperty(u"Items", u"Integer", u"Integer", TfsCallMethodEvent(items));
        // Registered before the replacement, so that the descendant has already taken over the
        // base's first default property when that one is replaced.
        TfsClassVariable* derived = script.AddClass(&TAccount::StaticClassInfo(), u"TComponent");
        cs.replace(base);
        // The later registration takes the place of the old member of that name and does not add a
        // second one.
        EXPECT_EQ(base->MembersCount(), 1) << cs.name;
        for (TfsClassVariable* c : {base, derived}) {
            // Reading the name and type afterwards shows that both classes still refer to a usable
            // property.
            ASSERT_TRUE(c->DefProperty()) << cs.name;
            EXPECT_EQ(c->DefProperty()->Name(), u"Items") << cs.name;
            EXPECT_EQ(c->DefProperty()->TypeName(), u"Integer") << cs.name;
        }
    }
}

// The helper takes its name and type from the component and gives its handle as the value.
TEST_F(FsHelpers, ComponentMemberIsTheComponentsHandleWhileItLives) {
    TAccount form(nullptr);
    auto* child = new TAccount(&form);
    child->SetName(u"Savings");
    TfsComponentHelper h(child);
    EXPECT_EQ(h.Name(), u"Savings");
    EXPECT_EQ(h.TypeName(), u"TAccount");
    EXPECT_EQ(h.Typ(), fvtClass);
    EXPECT_EQ(h.GetValue().AsInt64(), child->QxHandle());
    delete child;
    // Once the component is gone the helper yields 0, the nil handle, so it must not read the
    // component through a kept pointer without checking that it lives.
    EXPECT_EQ(h.GetValue().AsInt64(), 0);
}

} // namespace
