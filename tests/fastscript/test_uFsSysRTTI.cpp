// The standard unit registered into a root script and called as compiled scripts call it: designators over
// the registered items with argument expressions (variables for var parameters), statements for try..except.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FsCompilerFixture.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLMessageBox.h"
#include "scripting/ScriptFixture.h"
#include "scripting/uFsDesignator.h"
#include "scripting/uFsExpression.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsRegistration.h"
#include "scripting/uFsStatements.h"

namespace {

// An argument: a constant, or a variable (what a var parameter needs).
struct TArg {
    // The constructors are implicit so that a braced list such as {u"abcdef", 2, 3} becomes a
    // vector of TArg. The char16_t pointer needs its own overload: without it a string literal
    // would pick bool, because a built-in pointer conversion beats a user-defined one to Variant.
    TArg(const Variant& AValue) : Value(AValue) {}
    TArg(bool AValue) : Value(AValue) {}
    TArg(int AValue) : Value(AValue) {}
    TArg(double AValue) : Value(AValue) {}
    TArg(const char16_t* AValue) : Value(String(AValue)) {}
    // Value stays unset here; a non-null Var is what tells Designator to build a reference instead
    // of a constant. A TfsVariable* also lands here, since a conversion to a base pointer is
    // preferred to one to bool.
    TArg(TfsCustomVariable* AVar) : Var(AVar) {}
    Variant Value;
    TfsCustomVariable* Var = nullptr;
};

// One step of a designator chain: a symbol and the arguments given to it. The list {{sl, {}},
// {add, {u"b"}}} stands for sl.Add('b').
struct TLink {
    TfsCustomVariable* Ref;
    std::vector<TArg> Args;
};

// Gives braces a Variant array type, for open array and set arguments inside the tables.
Variant Arr(std::initializer_list<Variant> AValues) { return VarArrayOf(AValues); }

// Builds designators by hand, without compiling source, so a failure here points at the registered
// items or the designator and not at the parser. Call, Get and Set all go through Designator; Sym
// and Member supply the symbols for its links.
class FsSysRTTI : public ScriptingFixture {
protected:
    void SetUp() override {
        ScriptingFixture::SetUp();
        fScript = std::make_unique<TfsScript>();
        RegisterSysRTTI(fScript.get());
    }
    // The script goes first and the base fixture last, the reverse of SetUp.
    void TearDown() override {
        fScript.reset();
        ScriptingFixture::TearDown();
    }

    // Turns the links into a finalized designator that the caller owns. The pointer to keep is the
    // one fsShortDesignator returns, which need not be d.
    TfsDesignator* Designator(const std::vector<TLink>& ALinks) {
        auto* d = new TfsDesignator(fScript.get());
        for (const TLink& link : ALinks) {
            auto* item = new TfsDesignatorItem();
            item->SetRef(link.Ref);
            item->SetSourcePos(u"1:1");
            // left-out optional parameters take their defaults, as the compiler fills them in
            for (Integer k = 0; k < link.Ref->Count(); ++k) {
                // The loop runs over the declared parameters, not over the given arguments, so
                // each parameter gets an expression. Copy('abcdef', 5) fills the third one from
                // its DefValue, and an argument beyond the declared count would be ignored.
                auto* e = new TfsExpression(fScript.get());
                const size_t i = static_cast<size_t>(k);
                // A variable becomes a nested one-link designator, built by the same method, so
                // that a var parameter has something to write back to. A constant expression would
                // lose the new value.
                if (i < link.Args.size() && link.Args[i].Var)
                    e->AddDesignator(Designator({{link.Args[i].Var, {}}}));
                else
                    e->AddConst(i < link.Args.size() ? link.Args[i].Value : link.Ref->Params(k)->DefValue());
                e->Finalize();
                item->Add(e);
            }
            d->Add(item);
        }
        d->Finalize();
        return fsShortDesignator(d);
    }
    // Evaluating the chain is what performs a call, so a method with side effects runs once per
    // Get. The designator lives only for this evaluation; the result is returned by value.
    Variant Get(const std::vector<TLink>& ALinks) {
        std::unique_ptr<TfsDesignator> d(Designator(ALinks));
        return d->GetValue();
    }
    // Assigns through the last link, which therefore has to be writable: a property, or an indexed
    // one with its index as the argument.
    void Set(const std::vector<TLink>& ALinks, const Variant& AValue) {
        std::unique_ptr<TfsDesignator> d(Designator(ALinks));
        d->SetValue(AValue);
    }
    // A missing name is recorded as a failure but the null is still returned, so callers must pass
    // names that are registered. The message shows which name was not found.
    TfsCustomVariable* Sym(const String& AName) {
        TfsCustomVariable* v = fScript->Find(AName);
        EXPECT_NE(v, nullptr) << ToUtf8(AName);
        return v;
    }
    // A chain of a single link: a library function called by name, with no object in front of it.
    Variant Call(const String& AName, std::vector<TArg> AArgs = {}) { return Get({{Sym(AName), std::move(AArgs)}}); }
    // The class named here is where the member is looked up, not the class of the object it is
    // applied to: the tests take Count from TStrings and ClassName from TObject and use both on a
    // TStringList variable.
    TfsCustomVariable* Member(const String& AClass, const String& AName) {
        TfsClassVariable* c = fScript->FindClass(AClass);
        EXPECT_NE(c, nullptr) << ToUtf8(AClass);
        TfsCustomVariable* m = c ? c->Find(AName) : nullptr;
        EXPECT_NE(m, nullptr) << ToUtf8(AName);
        return m;
    }
    // The variable belongs to the script and goes with Clear, so the returned pointer must not be
    // used after that.
    TfsVariable* Var(const String& AName, const String& AType, const Variant& AValue) {
        return static_cast<TfsVariable*>(fScript->AddVariable(AName, AType, AValue));
    }
    // A script statement that runs host code.
    TfsStatement* Code(std::function<void()> ACode) { return new TCodeStatement(fScript.get(), std::move(ACode)); }

    // Expressions, designators and statements are built with a raw pointer to this script, so it
    // has to outlive them.
    std::unique_ptr<TfsScript> fScript;
};

// The first line of an error (the designator adds the scripting call stack below it).
std::string FirstLine(const Exception& E) {
    // Without a line break find gives npos, and substr then returns the whole message.
    const String m = E.Message();
    return ToUtf8(m.substr(0, m.find(u"\r\n")));
}

// Checks the type table, then what Clear, a repeated registration and ClearRTTI each do to the
// registered items, using the item count as the measure.
TEST_F(FsSysRTTI, TypesAreRegisteredWithTheirKindsAndSurviveClear) {
    const std::pair<const char16_t*, TfsVarType> types[] = {
        {u"Integer", fvtInt},     {u"Boolean", fvtBool},       {u"String", fvtString},   {u"Extended", fvtFloat},
        {u"Char", fvtChar},       {u"Variant", fvtVariant},    {u"Int64", fvtInt64},     {u"Array", fvtArray},
        {u"Constructor", fvtConstructor}, {u"Byte", fvtInt},   {u"Cardinal", fvtInt},    {u"LongInt", fvtInt},
        {u"Double", fvtFloat},    {u"Currency", fvtFloat},     {u"TDateTime", fvtFloat}, {u"Real", fvtFloat},
        {u"WideString", fvtString}, {u"AnsiString", fvtString}, {u"UnicodeString", fvtString}};
    // Several names share one kind: Byte, Cardinal and LongInt all have to resolve to fvtInt, as
    // Integer does.
    for (const auto& [name, kind] : types) EXPECT_EQ(fScript->TypeOfName(name), kind) << ToUtf8(name);
    // a constructor's result has the kind the designator relies on
    EXPECT_EQ(Member(u"TStringList", u"Create")->Typ(), fvtConstructor);
    // Both facts matter to the later tests: Inc can change its argument only because the first
    // parameter is an integer passed by reference.
    EXPECT_EQ(Sym(u"Inc")->Params(0)->Typ(), fvtInt);
    EXPECT_TRUE(Sym(u"Inc")->Params(0)->IsVarParam());

    // the script's own items go with Clear, the standard unit stays; a second registration adds nothing
    const Integer count = fScript->Count();
    // The count was taken before this variable is added, so an equal count after Clear shows that
    // Mine went and that nothing of the standard unit went with it.
    Var(u"Mine", u"Integer", 1);
    fScript->Clear();
    EXPECT_EQ(fScript->Count(), count);
    EXPECT_NE(fScript->FindClass(u"TStringList"), nullptr);
    EXPECT_NO_THROW(RegisterSysRTTI(fScript.get()));
    EXPECT_EQ(fScript->Count(), count);
    EXPECT_EQ(fScript->AddedBy(), nullptr);
    // Unlike Clear, this removes the standard unit as well. Registering afterwards has to bring
    // back the same number of items, so the check that makes a second registration do nothing must
    // depend on what the script holds at that moment.
    fScript->ClearRTTI();
    EXPECT_EQ(fScript->Count(), 0);
    EXPECT_EQ(fScript->FindClass(u"TObject"), nullptr);
    RegisterSysRTTI(fScript.get());
    EXPECT_EQ(fScript->Count(), count);
}

TEST_F(FsSysRTTI, FunctionsGiveTheirResults) {
    // The clock checks at the end compare with the running time, so a fixed time must not be in
    // force.
    ClearFixedNow();
    // Rounding sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    // Trunc drops the fraction towards zero, so -2.7 gives -2. A result too large for 32 bits,
    // such as Round(1e12), comes back as Int64.
    struct TCase {
        const char16_t* Name;
        // Sets are passed as arrays of ordinals. For StringReplace an empty set changes the first
        // match only, so 'a-b-C' gives 'a+b-C'; {0} changes every match; {0, 1} also ignores case,
        // so 'aXbxc' gives 'a_b_c'.
        std::vector<TArg> Args;
        Variant Expected;
    };
    // Strings count from 1 and arrays from 0: Low and High of 'abc' are 1 and 3, of a two-element
    // array 0 and 1. Copy past the end gives an empty string and Pos gives 0 when nothing is
    // found. The digit count of IntToHex is a minimum, so 255 with 4 digits is '00FF' while -1
    // with 1 digit still shows all eight.
    const TCase cases[] = {
        {u"IntToStr", {42}, u"42"},
        {u"IntToStr", {Variant(Int64(5000000000))}, u"5000000000"},
        {u"StrToInt", {u"-17"}, -17},
        {u"StrToIntDef", {u"x", 5}, 5},
        {u"FloatToStr", {2.5}, u"2.5"},
        {u"StrToFloat", {u"2.25"}, 2.25},
        {u"BoolToStr", {true}, u"-1"},
        {u"BoolToStr", {true, true}, u"True"},
        {u"IntToHex", {255, 4}, u"00FF"},
        {u"IntToHex", {-1, 1}, u"FFFFFFFF"},
        {u"Format", {u"%d-%s-%.2f-%s", Arr({7, u"a", 1.5, true})}, u"7-a-1.50-True"},
        {u"Format", {u"%5s|", u"ab"}, u"   ab|"},
        {u"VarToStr", {Null()}, u""},
        {u"VarIsNull", {Null()}, true},
        {u"Length", {u"abc"}, 3},
        {u"Length", {Arr({1, 2, 3, 4})}, 4},
        {u"Length", {Null()}, 0},
        {u"Copy", {u"abcdef", 2, 3}, u"bcd"},
        {u"Copy", {u"abcdef", 5}, u"ef"},
        {u"Copy", {u"abc", 9, 1}, u""},
        {u"Pos", {u"cd", u"abcdef"}, 3},
        {u"Pos", {u"x", u"abc"}, 0},
        {u"UpperCase", {u"čaj a Šťava"}, u"ČAJ A ŠŤAVA"},
        {u"LowerCase", {u"ŽLTÝ"}, u"žltý"},
        {u"Trim", {u"  x y \t"}, u"x y"},
        {u"StringReplace", {u"a-b-C", u"-", u"+", Arr({0})}, u"a+b+C"},
        {u"StringReplace", {u"a-b-C", u"-", u"+", Arr({})}, u"a+b-C"},
        {u"StringReplace", {u"aXbxc", u"x", u"_", Arr({0, 1})}, u"a_b_c"},
        {u"Chr", {65}, u"A"},
        {u"Ord", {u"A"}, 65},
        {u"Ord", {true}, 1},
        {u"Round", {2.5}, 2},
        {u"Round", {3.5}, 4},
        {u"Round", {-2.5}, -2},
        {u"Round", {1e12}, Variant(Int64(1000000000000))},
        {u"Trunc", {-2.7}, -2},
        {u"Int", {2.7}, 2.0},
        {u"Frac", {2.75}, 0.75},
        {u"Abs", {-3}, 3},
        {u"Abs", {-2.5}, 2.5},
        {u"Sqrt", {9.0}, 3.0},
        {u"Sin", {0.0}, 0.0},
        {u"Cos", {0.0}, 1.0},
        {u"Max", {3, 7}, 7},
        {u"Min", {u"b", u"a"}, u"a"},
        {u"Odd", {3}, true},
        {u"Odd", {-4}, false},
        {u"Low", {Arr({1, 2})}, 0},
        {u"High", {Arr({1, 2})}, 1},
        {u"Low", {u"abc"}, 1},
        {u"High", {u"abc"}, 3},
        {u"FormatDateTime", {u"yyyy-mm-dd", EncodeDate(2024, 2, 29)}, u"2024-02-29"},
        {u"EncodeDate", {2024, 2, 29}, EncodeDate(2024, 2, 29)},
    };
    // The trace adds the function's name to a failure, since all cases share one assertion.
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Name));
        const Variant r = Call(c.Name, c.Args);
        EXPECT_TRUE(VarSameValue(r, c.Expected)) << ToUtf8(VarToStr(r)) << " vs " << ToUtf8(VarToStr(c.Expected));
    }
    const double now = Call(u"Now").AsDouble();
    // Times are counted in days, so 1.0 / 24 / 60 allows one minute between the two readings of
    // the clock.
    EXPECT_NEAR(now, Now(), 1.0 / 24 / 60);
    EXPECT_EQ(Call(u"Date").AsDouble(), std::floor(Call(u"Now").AsDouble()));
    // Without an argument Random gives a fraction from 0 up to but not including 1; with 10 it
    // gives a whole number from 0 to 9. Only the ranges can be checked.
    const double r = Call(u"Random").AsDouble();
    EXPECT_TRUE(r >= 0 && r < 1);
    const Integer n = Call(u"Random", {10}).AsInteger();
    EXPECT_TRUE(n >= 0 && n < 10);
}

// Each call gets the variable itself, and the checks read the variable afterwards. The steps build
// on each other: the string left by one call is the input of the next.
TEST_F(FsSysRTTI, VarParametersComeBackIntoTheVariables) {
    TfsVariable* s = Var(u"S", u"String", u"abcdef");
    // Positions count from 1, so three characters from position 2 are 'bcd' and 'aef' remains. In
    // the next call the count of 100 is cut to what is left after position 3.
    Call(u"Delete", {s, 2, 3});
    EXPECT_EQ(s->GetValue().AsString(), u"aef");
    Call(u"Delete", {s, 3, 100});
    EXPECT_EQ(s->GetValue().AsString(), u"ae");
    Call(u"Delete", {s, 0, 1}); // outside the string: nothing
    EXPECT_EQ(s->GetValue().AsString(), u"ae");
    // The text goes in before the given position: 'a' + 'XY' + 'e'. A position past the end, as 99
    // below, appends.
    Call(u"Insert", {u"XY", s, 2});
    EXPECT_EQ(s->GetValue().AsString(), u"aXYe");
    Call(u"Insert", {u"!", s, 99});
    EXPECT_EQ(s->GetValue().AsString(), u"aXYe!");

    TfsVariable* i = Var(u"I", u"Integer", 5);
    // The left-out step defaults to 1. The value runs 5, 6, 16, then 15 and -5 through the two Dec
    // calls.
    Call(u"Inc", {i});
    EXPECT_EQ(i->GetValue().AsInteger(), 6);
    Call(u"Inc", {i, 10});
    EXPECT_EQ(i->GetValue().AsInteger(), 16);
    Call(u"Dec", {i});
    Call(u"Dec", {i, 20});
    EXPECT_EQ(i->GetValue().AsInteger(), -5);

    Call(u"SetLength", {s, 2});
    EXPECT_EQ(s->GetValue().AsString(), u"aX");
    TfsVariable* a = Var(u"A", u"Variant", Arr({1, 2}));
    // Growing must keep the old elements, which is why index 1 is read back as 2 afterwards.
    Call(u"SetLength", {a, 4});
    EXPECT_EQ(Call(u"Length", {a}).AsInteger(), 4);
    EXPECT_EQ(VarArrayGet(a->GetValue(), {1}).AsInteger(), 2);
    Call(u"SetLength", {a, 0});
    EXPECT_EQ(Call(u"Length", {a}).AsInteger(), 0);
    // A variable that holds no array yet gets a new one: length 3, so High is 2.
    TfsVariable* fresh = Var(u"B", u"Variant", Null());
    Call(u"SetLength", {fresh, 3});
    EXPECT_EQ(Call(u"High", {fresh}).AsInteger(), 2);

    TfsVariable* y = Var(u"Y", u"Word", 0);
    TfsVariable* m = Var(u"M", u"Word", 0);
    TfsVariable* d = Var(u"D", u"Word", 0);
    Call(u"DecodeDate", {EncodeDate(2023, 12, 31), y, m, d});
    // The three parts are folded into one number, 2023 * 10000 + 12 * 100 + 31 = 20231231, so
    // parts written to the wrong variables would show up as well.
    EXPECT_EQ(y->GetValue().AsInteger() * 10000 + m->GetValue().AsInteger() * 100 + d->GetValue().AsInteger(),
              20231231);
}

TEST_F(FsSysRTTI, BadArgumentsRaiseClearErrors) {
    TfsVariable* s = Var(u"S", u"String", u"abc");
    // Expects an error from each call. A null Message means that only the exception class is
    // checked.
    struct TCase {
        const char16_t* Name;
        std::vector<TArg> Args;
        const TClassInfo* Class;
        const char* Message;
    };
    // 2023 is not a leap year, so 29 February is refused. 65537 + 2023 is 67560, which cut to 16
    // bits would be the valid year 2024, so this case shows that the year is checked before it is
    // narrowed. INT64_MIN has no positive counterpart in 64 bits, so Abs overflows.
    const TCase cases[] = {
        {u"StrToInt", {u"12z"}, &EConvertError::StaticClassInfo(), "'12z' is not a valid integer value"},
        {u"StrToFloat", {u"1,2,3"}, &EConvertError::StaticClassInfo(), nullptr},
        {u"Chr", {70000}, &ERangeError::StaticClassInfo(), "Range check error"},
        {u"Ord", {u"ab"}, &EConvertError::StaticClassInfo(), nullptr},
        {u"Ord", {2.5}, &EConvertError::StaticClassInfo(), nullptr},
        {u"Sqrt", {-1.0}, &EInvalidOp::StaticClassInfo(), "Invalid floating point operation"},
        {u"Round", {1e300}, &EInvalidOp::StaticClassInfo(), nullptr},
        {u"Trunc", {std::nan("")}, &EInvalidOp::StaticClassInfo(), nullptr},
        {u"EncodeDate", {2023, 2, 29}, &EConvertError::StaticClassInfo(), "Invalid argument to date encode"},
        {u"EncodeDate", {65537 + 2023, 1, 1}, &EConvertError::StaticClassInfo(), nullptr},
        {u"SetLength", {s, -1}, &ERangeError::StaticClassInfo(), nullptr},
        {u"SetLength", {s, 1 << 30}, &EOutOfMemory::StaticClassInfo(), nullptr},
        {u"High", {5}, &EConvertError::StaticClassInfo(), nullptr},
        {u"Format", {u"%d", Arr({u"x"})}, &EConvertError::StaticClassInfo(), nullptr},
        {u"Format", {u"%s %s", Arr({u"x"})}, &EConvertError::StaticClassInfo(), nullptr},
        {u"IntToHex", {1, 100000}, &ERangeError::StaticClassInfo(), nullptr},
        {u"Abs", {Variant(INT64_MIN)}, &EIntOverflow::StaticClassInfo(), nullptr},
        {u"RaiseException", {u"Platba zamietnutá"}, &Exception::StaticClassInfo(), "Platba zamietnutá"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Name));
        try {
            Call(c.Name, c.Args);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The handler takes any Exception, so the class names are compared to require the
            // exact class and not merely a descendant of it.
            EXPECT_STREQ(ToUtf8(e.ClassName()).c_str(), ToUtf8(c.Class->Name).c_str());
            if (c.Message) {
                EXPECT_EQ(FirstLine(e), c.Message);
            }
            // the designator names the call
            EXPECT_NE(e.Message().find(u"scripting callstack:"), String::npos);
        }
    }
    // Two of the cases tried to resize this string; a refused SetLength must leave it as it was.
    EXPECT_EQ(s->GetValue().AsString(), u"abc");
}

// Sits at namespace scope so that the handler below can fill it without capturing anything.
std::vector<String> gShown;

TEST_F(FsSysRTTI, ShowMessageGoesThroughTheDialogServices) {
    // With no services registered the call has to fail with an exception, so this must come before
    // RegisterDialogServices.
    EXPECT_THROW(Call(u"ShowMessage", {u"no dialogs yet"}), EInvalidOperation);
    TQxDialogServices services;
    // The three handlers other than ShowSimpleMessage record nothing, so a message sent through
    // one of them would be missing from gShown and fail the comparison.
    services.ShowModal = [](TQxForm*, TQxForm*) { return 0; };
    services.Show = [](const String&, const String&, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons, Integer,
                       QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) { return 0; };
    services.ShowMessage = [](const String&, const String&, QRLMessageBox::TMsgDlgType, bool, TQxForm*, Integer) {};
    services.ShowSimpleMessage = [](const String& AText, TQxForm*) { gShown.push_back(AText); };
    // The services are a local object registered by address, so they are unregistered again before
    // the test ends.
    RegisterDialogServices(&services);
    Call(u"ShowMessage", {42});
    Call(u"ShowMessage", {u"Hotovo"});
    RegisterDialogServices(nullptr);
    EXPECT_EQ(gShown, (std::vector<String>{u"42", u"Hotovo"}));
}

// Follows one list from its construction to its release, through its methods, its properties and
// its default property.
TEST_F(FsSysRTTI, StringListsMadeByScriptsAreOwnedByTheirVariables) {
    TfsVariable* sl = Var(u"SL", u"TStringList", Null());
    TfsClassVariable* cls = fScript->FindClass(u"TStringList");
    // The chain of class and constructor is TStringList.Create; the variable receives a counted
    // reference and is the only holder of the new object.
    sl->SetValue(Get({{cls, {}}, {Member(u"TStringList", u"Create"), {}}}));
    ASSERT_TRUE(VarIsARC(sl->GetValue()));
    // A borrowed pointer, valid only while the variable still holds the object.
    auto* list = dynamic_cast<TStringList*>(VarARCInstance(sl->GetValue()));
    ASSERT_NE(list, nullptr);
    // Kept as a number so that the release can be checked at the end without touching the pointer,
    // which is dead by then.
    const Int64 handle = list->QxHandle();

    TfsCustomVariable* add = Member(u"TStringList", u"Add");
    // Add returns the index of the new line, 0 for the first. With 'c' added and 'a' inserted at 0
    // the list becomes a, b, c.
    EXPECT_EQ(Get({{sl, {}}, {add, {u"b"}}}).AsInteger(), 0);
    Get({{sl, {}}, {add, {u"c"}}});
    Get({{sl, {}}, {Member(u"TStrings", u"Insert"), {0, u"a"}}});
    EXPECT_EQ(Get({{sl, {}}, {Member(u"TStrings", u"Count"), {}}}).AsInteger(), 3);
    EXPECT_EQ(Get({{sl, {}}, {Member(u"TStrings", u"IndexOf"), {u"c"}}}).AsInteger(), 2);
    EXPECT_EQ(Get({{sl, {}}, {Member(u"TStrings", u"CommaText"), {}}}).AsString(), u"a,b,c");
    // the default property
    TfsCustomHelper* strings = cls->DefProperty();
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(Get({{sl, {}}, {strings, {1}}}).AsString(), u"b");
    Set({{sl, {}}, {strings, {1}}}, Variant(u"B"));
    Get({{sl, {}}, {Member(u"TStrings", u"Delete"), {0}}});
    EXPECT_EQ(Get({{sl, {}}, {Member(u"TStrings", u"Text"), {}}}).AsString(), u"B\r\nc\r\n");
    Set({{sl, {}}, {Member(u"TStrings", u"Text"), {}}}, Variant(u"z\r\ny\r\nx"));
    // Turning Sorted on reorders the lines already present: z, y, x becomes x, y, z.
    Set({{sl, {}}, {Member(u"TStringList", u"Sorted"), {}}}, Variant(true));
    EXPECT_EQ(list->CommaText(), u"x,y,z");
    // The list has three lines at this point, so index 7 is out of range.
    EXPECT_THROW(Get({{sl, {}}, {strings, {7}}}), EStringListError);
    EXPECT_EQ(Get({{sl, {}}, {Member(u"TObject", u"ClassName"), {}}}).AsString(), u"TStringList");
    // ClassName works on the class itself as well as on an object of it.
    EXPECT_EQ(Get({{cls, {}}, {Member(u"TObject", u"ClassName"), {}}}).AsString(), u"TStringList");

    // the last variable that names it releases it
    sl->SetValue(Null());
    EXPECT_EQ(TObject::QxFromHandle(handle), nullptr);
}

TEST_F(FsSysRTTI, FreeLeavesNoDanglingReference) {
    TfsVariable* a = Var(u"A", u"TStringList", Null());
    TfsVariable* b = Var(u"B", u"TStringList", Null());
    a->SetValue(Get({{fScript->FindClass(u"TStringList"), {}}, {Member(u"TStringList", u"Create"), {}}}));
    // Both variables now refer to one object, so Free through the first has to be noticed through
    // the second.
    b->SetValue(a->GetValue());
    const Int64 handle = VarARCInstance(a->GetValue())->QxHandle();
    Get({{a, {}}, {Member(u"TObject", u"Free"), {}}});
    EXPECT_EQ(TObject::QxFromHandle(handle), nullptr);
    // the other reference reads as released, not as memory
    EXPECT_THROW(Get({{b, {}}, {Member(u"TStrings", u"Count"), {}}}), EVariantARCUseAfterInstanceRelease);
    // Clearing variables whose object has already been released must not release it a second time.
    a->SetValue(Null());
    b->SetValue(Null());
    // Free of nil does nothing; a member of nil is an error, not a crash
    TfsVariable* none = Var(u"N", u"TStringList", Null());
    EXPECT_NO_THROW(Get({{none, {}}, {Member(u"TObject", u"Free"), {}}}));
    EXPECT_THROW(Get({{none, {}}, {Member(u"TStrings", u"Count"), {}}}), EInvalidPointer);
    // the host's objects are not the script's to free
    TComponent host(nullptr);
    TfsCustomVariable* h = fScript->AddObject(u"Host", &host);
    EXPECT_THROW(Get({{h, {}}, {Member(u"TObject", u"Free"), {}}}), EInvalidOperation);
    TfsVariable* handed = Var(u"Handed", u"TComponent", QRLScriptingVariants::FromObject(&host));
    // PValue gives access to the value stored in the variable, so the call acts on that value
    // itself. After it, Free through this variable is refused in the same way as for an object
    // added with AddObject.
    VarARCExpropriate(*handed->PValue());
    EXPECT_THROW(Get({{handed, {}}, {Member(u"TObject", u"Free"), {}}}), EInvalidOperation);
    handed->SetValue(Null());
    // a number that names no object
    TfsVariable* forged = Var(u"F", u"TStringList", Variant(Int64(123456789)));
    EXPECT_THROW(Get({{forged, {}}, {Member(u"TStrings", u"Count"), {}}}), EInvalidPointer);
    // an abstract class has no constructor of its own
    EXPECT_THROW(Get({{fScript->FindClass(u"TStrings"), {}}, {Member(u"TObject", u"Create"), {}}}),
                 EInvalidOperation);
}

// The form owns the two components made with it as owner and deletes them, which is why they are
// created with new and not deleted here.
TEST_F(FsSysRTTI, ComponentsOfTheHostAndOfTheScript) {
    TComponent form(nullptr);
    form.SetName(u"Form1");
    auto* edit = new TComponent(&form);
    edit->SetName(u"Edit1");
    auto* button = new TComponent(&form);
    button->SetName(u"Button1");
    TfsCustomVariable* f = fScript->AddObject(u"Form1", &form);

    EXPECT_EQ(Get({{f, {}}, {Member(u"TComponent", u"ComponentCount"), {}}}).AsInteger(), 2);
    TfsCustomVariable* components = Member(u"TComponent", u"Components");
    TfsCustomVariable* name = Member(u"TComponent", u"Name");
    // Objects returned to the script are compared by handle. Components are numbered from 0 in the
    // order of creation, so index 1 is the button and index 2 is already out of range.
    EXPECT_EQ(Get({{f, {}}, {components, {1}}}).AsInt64(), button->QxHandle());
    EXPECT_THROW(Get({{f, {}}, {components, {2}}}), EListError);
    const Variant found = Get({{f, {}}, {Member(u"TComponent", u"FindComponent"), {u"Edit1"}}});
    EXPECT_EQ(found.AsInt64(), edit->QxHandle());
    EXPECT_TRUE(Get({{f, {}}, {Member(u"TComponent", u"FindComponent"), {u"Nothing"}}}).IsNull());
    TfsVariable* e = Var(u"E", u"TComponent", found);
    EXPECT_EQ(Get({{e, {}}, {Member(u"TComponent", u"Owner"), {}}}).AsInt64(), form.QxHandle());
    // Sets the property through a script variable and checks it on the host's own pointer, which
    // shows that the variable refers to the component and not to a copy.
    Set({{e, {}}, {Member(u"TComponent", u"Tag"), {}}}, Variant(42));
    EXPECT_EQ(edit->Tag, 42);
    Set({{e, {}}, {name, {}}}, Variant(u"Edit2"));
    EXPECT_EQ(edit->Name(), u"Edit2");

    // a component the script makes with an owner belongs to the owner; without one, to the script
    TfsClassVariable* cls = fScript->FindClass(u"TComponent");
    TfsCustomVariable* create = Member(u"TComponent", u"Create");
    TfsVariable* owned = Var(u"Owned", u"TComponent", Null());
    // The form is passed as the owner through its script variable, so its count goes from 2 to 3.
    owned->SetValue(Get({{cls, {}}, {create, {f}}}));
    EXPECT_EQ(form.ComponentCount(), 3);
    const Int64 ownedHandle = VarARCInstance(owned->GetValue())->QxHandle();
    // Dropping the only script reference must leave the owned component alive, because the form
    // still has it.
    owned->SetValue(Null());
    EXPECT_NE(TObject::QxFromHandle(ownedHandle), nullptr);
    TfsVariable* loose = Var(u"Loose", u"TComponent", Null());
    loose->SetValue(Get({{cls, {}}, {create, {Null()}}}));
    const Int64 looseHandle = VarARCInstance(loose->GetValue())->QxHandle();
    loose->SetValue(Null());
    EXPECT_EQ(TObject::QxFromHandle(looseHandle), nullptr);
    // the owner must be a component
    TfsVariable* list = Var(u"L", u"TStringList", Null());
    list->SetValue(Get({{fScript->FindClass(u"TStringList"), {}}, {Member(u"TStringList", u"Create"), {}}}));
    // A list is not a component, so the constructor refuses it. The count stays at 3, the third
    // being the component created with an owner above.
    EXPECT_THROW(Get({{cls, {}}, {create, {list}}}), EInvalidCast);
    EXPECT_EQ(form.ComponentCount(), 3);
}

TEST_F(FsSysRTTI, ExceptionObjects) {
    TfsVariable* e = Var(u"E", u"Exception", Null());
    e->SetValue(Get({{fScript->FindClass(u"Exception"), {}}, {Member(u"Exception", u"Create"), {u"Chyba"}}}));
    EXPECT_EQ(Get({{e, {}}, {Member(u"Exception", u"Message"), {}}}).AsString(), u"Chyba");
    // The new message is set through the script property and read back from the C++ object below.
    Set({{e, {}}, {Member(u"Exception", u"Message"), {}}}, Variant(u"Iná"));
    EXPECT_EQ(Get({{e, {}}, {Member(u"TObject", u"ClassName"), {}}}).AsString(), u"Exception");
    EXPECT_EQ(static_cast<Exception*>(VarARCInstance(e->GetValue()))->Message(), u"Iná");
}

TEST_F(FsSysRTTI, RaiseExceptionIsCaughtByTheScriptOrReachesTheHost) {
    // try RaiseException('outer') except try RaiseException('inner') except end; <read> end
    std::vector<String> seen;
    // Runs inside the handlers, while the script executes, and notes the class and the first five
    // characters of the message. The text of a conversion error starts with a quote, so those five
    // are 'inne with the quote included.
    auto read = [&] { seen.push_back(fScript->GetVariable(u"ExceptionClassName").AsString() + u": " +
                                     fScript->GetVariable(u"ExceptionMessage").AsString().substr(0, 5)); };
    // The tree is built by hand: the outer handler holds the inner try followed by a read, and the
    // inner handler holds a read of its own. The inner read therefore runs first.
    auto* outer = new TfsTryStmt(fScript.get(), String(), u"1:1");
    outer->SetIsExcept(true);
    outer->Add(Code([&] { Call(u"RaiseException", {u"outer"}); }));
    auto* inner = new TfsTryStmt(fScript.get(), String(), u"2:1");
    inner->SetIsExcept(true);
    // The inner error comes from StrToInt, so its class differs from that of the outer one and the
    // two cannot be confused in the variables.
    inner->Add(Code([&] { Call(u"StrToInt", {u"inner"}); }));
    inner->ExceptStmt()->Add(Code(read));
    outer->ExceptStmt()->Add(inner);
    outer->ExceptStmt()->Add(Code(read));
    fScript->Statement()->Add(outer);
    fScript->Execute();
    // the variables hold the last exception caught, also in the outer handler after an inner one
    EXPECT_EQ(seen, (std::vector<String>{u"EConvertError: 'inne", u"EConvertError: 'inne"}));

    // without a handler the exception reaches the host
    fScript->Clear();
    // There is no try around this statement, so the exception passes out of Execute.
    fScript->Statement()->Add(Code([&] { Call(u"RaiseException", {u"to the host"}); }));
    try {
        fScript->Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(FirstLine(e), "to the host");
    }
}

// ---- from source

// The fixture's script carries the standard unit.
class FsSysRTTISource : public FsCompilerFixture {
protected:
    void RunSource(const String& ASource) {
        fScript->SetText(ASource);
        // The assertion leaves only this helper: after a compile error the script is not run, but
        // the calling test goes on to its own checks.
        ASSERT_TRUE(fScript->Compile()) << ToUtf8(fScript->ErrorMsg()) << " at " << ToUtf8(fScript->ErrorPos());
        fScript->Execute();
    }
};

TEST_F(FsSysRTTISource, ExpressionsCallTheLibrary) {
    // These go through the compiler, so left-out parameters and set constants are resolved from
    // source. Round(2.5) + Round(3.5) + Trunc(-2.7) is 2 + 4 - 2 = 4, and BoolToStr without its
    // second argument gives '-1', hence 'True-1'.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"IntToStr(6 * 7) + '!'", u"42!"},
        {u"Copy('abcdef', 2, 3) + Copy('abc', 2)", u"bcdbc"},
        {u"UpperCase('čaj') + LowerCase('ÁB')", u"ČAJáb"},
        {u"Format('%d/%s/%.1f', [7, 'x', 2.5])", u"7/x/2.5"},
        {u"Round(2.5) + Round(3.5) + Trunc(-2.7)", u"4"},
        {u"Length('abc') * 10 + Pos('c', 'abc')", u"33"},
        {u"StringReplace('a-b-c', '-', '+', [rfReplaceAll])", u"a+b+c"},
        {u"Chr(Ord('A') + 1)", u"B"},
        {u"Max(3, 7) - Min(3, 7)", u"4"},
        {u"FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 2, 29))", u"2024-02-29"},
        {u"BoolToStr(Odd(3), True) + BoolToStr(VarIsNull(Null))", u"True-1"},
        {u"StrToIntDef('z', -1) + StrToInt('12')", u"11"},
        {u"Trim('  a ') + FloatToStr(Sqrt(2.25))", u"a1.5"},
    };
    for (const auto& [expr, expected] : cases) {
        SCOPED_TRACE(ToUtf8(expr));
        const Variant r = fScript->Evaluate(expr);
        // An evaluation error is reported by this flag and not by an exception, so it is checked
        // apart from the value.
        EXPECT_FALSE(fScript->EvaluteRiseError()) << ToUtf8(VarToStr(r));
        EXPECT_EQ(ToUtf8(VarToStr(r)), ToUtf8(expected));
    }
}

TEST_F(FsSysRTTISource, VarParametersAndDynamicArrays) {
    // The string goes 'abcdef', 'aef', 'aXYef' and the number 5, 6, 16, 14. The array part is its
    // length 3, its High 2 and the element 7, written together as 327.
    RunSource(u"var s, r: String; i: Integer; a: array of Integer; y, m, d: Word;\n"
              u"begin\n"
              u"  s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2);\n"
              u"  i := 5; Inc(i); Inc(i, 10); Dec(i, 2);\n"
              u"  SetLength(a, 3); a[2] := 7;\n"
              u"  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);\n"
              u"  r := s + '|' + IntToStr(i) + '|' + IntToStr(Length(a)) + IntToStr(High(a)) + IntToStr(a[2]) + '|' +\n"
              u"       IntToStr(d)\n"
              u"end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "aXYef|14|327|29");
}

TEST_F(FsSysRTTISource, StringListsAndComponentsFromAScript) {
    TComponent form(nullptr);
    form.SetName(u"Form1");
    (new TComponent(&form))->SetName(u"Edit1");
    (new TComponent(&form))->SetName(u"Button1");
    // Has to come before the compilation, since the source refers to Form1 by name.
    fScript->AddObject(u"Form1", &form);
    // The list goes b, a, then c in front, then C in place of c; sorting ignores case and gives a,
    // b, C. IndexOf('b') is therefore 1. The form has two components during the loop and three
    // once the script has made its own.
    RunSource(u"var sl: TStringList; c: TComponent; r: String; i: Integer;\n"
              u"begin\n"
              u"  sl := TStringList.Create;\n"
              u"  try\n"
              u"    sl.Add('b'); sl.Add('a'); sl.Insert(0, 'c'); sl[0] := 'C'; sl.Sorted := True;\n"
              u"    for i := 0 to sl.Count - 1 do r := r + sl[i];\n"
              u"    r := r + IntToStr(sl.IndexOf('b')) + sl.CommaText + sl.ClassName + '|';\n"
              u"  finally\n"
              u"    sl.Free;\n"
              u"  end;\n"
              u"  for i := 0 to Form1.ComponentCount - 1 do r := r + Form1.Components[i].Name + ';';\n"
              u"  Form1.FindComponent('Edit1').Tag := 7;\n"
              u"  c := TComponent.Create(Form1); c.Name := 'Made';\n"
              u"  r := r + IntToStr(Form1.ComponentCount) + c.Owner.Name;\n"
              u"  sl := TStringList.Create; sl.Add('freed with the variable')\n"
              u"end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "abC1a,b,CTStringList|Edit1;Button1;3Form1");
    EXPECT_EQ(form.FindComponent(u"Edit1")->Tag, 7);
    // The component was created with the form as owner, so it is still there after the script has
    // ended.
    ASSERT_NE(form.FindComponent(u"Made"), nullptr);
}

// A string handed to a host method again and again, from a constant, a variable and a var parameter's
// neighbour: every call gets it, and the variable keeps its own.
TEST_F(FsSysRTTISource, StringArgumentsReachEveryCallOfAHostMethod) {
    // Three rounds add k, v and v with the round's number. The extra 'v' inserted at index 1 moves
    // everything after the first k by one, so 'v2' ends up at index 6.
    RunSource(u"var sl: TStringList; s, r: String; i: Integer;\n"
              u"begin\n"
              u"  sl := TStringList.Create;\n"
              u"  s := 'v';\n"
              u"  for i := 1 to 3 do begin sl.Add('k'); sl.Add(s); sl.Add(s + IntToStr(i)) end;\n"
              u"  sl.Insert(1, s);\n"
              u"  r := sl.CommaText + '|' + s + '|' + IntToStr(sl.IndexOf('v2'));\n"
              u"  sl.Free\n"
              u"end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "k,v,v,v1,k,v,v2,k,v,v3|v|6");
}

// Script code that runs while a host method works on an object (from the method's handler, or in one of its
// arguments) may assign the variable the object came from: the object lives until the call ends, the call
// works on it, and it goes when the call is over.
TEST_F(FsSysRTTISource, AnObjectLivesThroughACallThatReassignsItsVariable) {
    // Filled by the host method below, so that the release of the first list can be checked once
    // the script is done.
    Int64 old = 0;
    fScript->FindClass(u"TStringList")
        ->AddMethod(u"function RunThenAdd(Name: String): Integer",
                    TfsCallMethodEvent([this, &old](TObject* Instance, TClass, const String&, Variant& Params) {
                        auto* list = static_cast<TStrings*>(Instance);
                        old = list->QxHandle();
                        // Runs the script procedure named by the argument. Swap gives the variable
                        // l a new list, yet the pointer in hand is used again right afterwards, so
                        // the call itself must be keeping the old list alive.
                        fScript->CallFunction(VarArrayGet(Params, {0}).AsString(), Null());
                        list->Add(u"after");
                        return Variant(list->Count());
                    }));
    // RunThenAdd works on the old list, with 'old' and 'after', so it returns 2 while l already
    // holds 'new'. In l.Add(SwapAndGive) the object is fixed before the argument runs, so 'given'
    // goes to the list that k still names. The second such call has no other holder, so its list
    // disappears and l shows only 'new'.
    RunSource(u"var l, k: TStringList; r: String; n: Integer;\n"
              u"procedure Swap; begin l := TStringList.Create; l.Add('new') end;\n"
              u"function SwapAndGive: String; begin Swap; Result := 'given' end;\n"
              u"begin\n"
              u"  l := TStringList.Create; l.Add('old');\n"
              u"  n := l.RunThenAdd('Swap');\n"
              u"  r := IntToStr(n) + l.CommaText;\n"
              u"  k := l; l.Add(SwapAndGive);\n"
              u"  r := r + '|' + k.CommaText + '|' + l.CommaText;\n"
              u"  l.Add(SwapAndGive);\n"
              u"  r := r + '|' + l.CommaText;\n"
              u"  k.Free; l.Free\n"
              u"end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "2new|new,given|new|new");
    EXPECT_EQ(TObject::QxFromHandle(old), nullptr);
}

// Compiles and runs ASource in AScript; a compile error fails the test with its message.
void RunSourceIn(TfsScript* AScript, const String& ASource) {
    // Takes the script as a parameter so that the checks below can run under both fixtures.
    AScript->SetText(ASource);
    ASSERT_TRUE(AScript->Compile()) << ToUtf8(AScript->ErrorMsg()) << " at " << ToUtf8(AScript->ErrorPos());
    AScript->Execute();
}

// Host methods called on a variable's object with every kind of argument: plain values reach the handler
// directly, a var parameter comes back, an object argument is released after the call, a handler that
// replaces its argument array leaves the next call working, and a call of the same method inside an
// argument does not disturb the outer call's arguments.
void CheckHostMethodArguments(TfsScript* S) {
    TfsClassVariable* cls = S->FindClass(u"TStringList");
    // The handler receives all five arguments in one array, indexed from 0 in the order of
    // declaration.
    cls->AddMethod(u"function Join(A: Integer; B: Double; C: String; D: Boolean; E: Variant): String",
                   TfsCallMethodEvent([](TObject*, TClass, const String&, Variant& P) {
                       String r;
                       for (Integer i = 0; i < 5; ++i) r += VarToStr(VarArrayGet(P, {i})) + u";";
                       return Variant(r);
                   }));
    cls->AddMethod(u"function Bump(var S: String; N: Integer): Integer",
                   TfsCallMethodEvent([](TObject*, TClass, const String&, Variant& P) {
                       // Writing to element 0 is how a handler returns a var parameter: the
                       // caller's variable goes from 'a' to 'a+'. The result is separate, 21 * 2 =
                       // 42.
                       VarArrayPut(P, Variant(VarArrayGet(P, {0}).AsString() + u"+"), {0});
                       return Variant(VarArrayGet(P, {1}).AsInteger() * 2);
                   }));
    cls->AddMethod(u"function Shrink(S: String): String", TfsCallMethodEvent([](TObject*, TClass, const String&, Variant& P) {
                       const String s = VarArrayGet(P, {0}).AsString();
                       // Replaces the whole argument array with one of another size. The second
                       // Shrink call in the script shows that the member does not go on using it.
                       P = VarArrayCreate({0, 2}, varVariant); // the handler's own array now
                       return Variant(s + u"!");
                   }));
    Int64 held = 0;
    cls->AddMethod(u"function Hold(O: TObject): Integer",
                   TfsCallMethodEvent([&held](TObject*, TClass, const String&, Variant& P) {
                       // Only the handle leaves the handler, so this does not keep the object
                       // alive.
                       held = fsObjectOfValue(VarArrayGet(P, {0}))->QxHandle();
                       return Variant(1);
                   }));
    // Null joins as an empty text, hence the two semicolons after True. In the nested Add the
    // inner call stores 'y' and returns 0, so the outer one stores '10' and the list reads y,10.
    // Setting o to nil drops the last script reference to the object given to Hold.
    RunSourceIn(S, u"var l, o: TStringList; s, r: String; n: Integer;\n"
              u"begin\n"
              u"  l := TStringList.Create;\n"
              u"  r := l.Join(7, 2.5, 'x', True, Null) + '|';\n"
              u"  s := 'a'; n := l.Bump(s, 21); r := r + s + IntToStr(n) + '|';\n"
              u"  r := r + l.Shrink('b') + l.Shrink('c') + l.Join(1, 0, '', False, 'v') + '|';\n"
              u"  l.Add(IntToStr(l.Add('y') + 10)); r := r + l.CommaText + '|';\n"
              u"  o := TStringList.Create; n := l.Hold(o); o := nil;\n"
              u"  l.Free\n"
              u"end.");
    EXPECT_EQ(ToUtf8(VarToStr(S->GetVariable(u"r"))), "7;2.5;x;True;;|a+42|b!c!1;0;;False;v;|y,10|");
    // the object was the argument's only while the call ran
    EXPECT_NE(held, 0);
    EXPECT_EQ(TObject::QxFromHandle(held), nullptr);
}

// A host member that fails on a variable's object: the error names the call and its position, the script
// catches it, the member works on the next object, and no call-stack entry is left behind.
void CheckFailingHostCall(TfsScript* S) {
    S->FindClass(u"TStringList")
        ->AddMethod(u"function Check(N: Integer): Integer",
                    TfsCallMethodEvent([](TObject* Instance, TClass, const String&, Variant& P) {
                        const Integer n = VarArrayGet(P, {0}).AsInteger();
                        // A negative number is the trigger for the failure; other numbers return
                        // the line count plus N.
                        if (n < 0) throw EListError(u"záporné číslo");
                        return Variant(static_cast<TStrings*>(Instance)->Count() + n);
                    }));
    // The list b has one line, so Check(5) gives 6, and the empty list a gives 0 with Check(0),
    // together '60'. Using a again after its failed call shows that the member still works on it.
    RunSourceIn(S, u"var a, b: TStringList; r: String;\n"
              u"begin\n"
              u"  a := TStringList.Create; b := TStringList.Create; b.Add('1');\n"
              u"  try a.Check(-1) except r := ExceptionClassName + ':' + Copy(ExceptionMessage, 1, 13) end;\n"
              u"  r := r + '|' + IntToStr(b.Check(5)) + IntToStr(a.Check(0));\n"
              u"  a.Free; b.Free\n"
              u"end.");
    EXPECT_EQ(ToUtf8(VarToStr(S->GetVariable(u"r"))), "EListError:záporné číslo|60");
    // -1 means an empty call stack. An entry left by the failed call would also appear in the
    // errors of later calls.
    EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), -1);
    // The same failure without a handler. The call stands on the fourth line of this source, which
    // is the 4 expected in the position below; the column is left open.
    S->SetText(u"var c: TStringList;\nbegin\n  c := TStringList.Create;\n  c.Check(-2)\nend.");
    ASSERT_TRUE(S->Compile()) << ToUtf8(S->ErrorMsg());
    try {
        S->Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        const std::string msg = ToUtf8(e.Message());
        EXPECT_EQ(FirstLine(e), "záporné číslo");
        // the entry of the call: the object's variable, the member and where it stands
        EXPECT_NE(msg.find("scripting callstack:"), std::string::npos) << msg;
        EXPECT_NE(msg.find("c.Check (4:"), std::string::npos) << msg;
    }
    EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), -1);
}

// A constructor after a property that reads an object: no class to construct.
void CheckConstructorAfterAnObjectProperty(TfsScript* S) {
    // The component is made without an owner, so m.Owner yields nil and there is no class to call
    // Create on. The 22 characters copied are exactly the length of the expected message.
    RunSourceIn(S, u"var m: TComponent; e: String;\n"
                   u"begin\n"
                   u"  m := TComponent.Create(nil);\n"
                   u"  try m.Owner.Create(nil) except e := ExceptionClassName + ':' + Copy(ExceptionMessage, 1, 22) end;\n"
                   u"  m.Free\n"
                   u"end.");
    EXPECT_EQ(ToUtf8(VarToStr(S->GetVariable(u"e"))), "EInvalidCast:Invalid class typecast");
    EXPECT_EQ(CurrentScriptingContext()->CallstackTop(), -1);
}

// Host calls where releases are logged (every call goes through the parameters) and where no log is kept
// (plain arguments reach the handler directly): the same results, errors and clean-ups.
TEST_F(FsSysRTTISource, HostMethodsOnAVariablesObjectGetTheirArguments) { CheckHostMethodArguments(fScript.get()); }
TEST_F(FsSysRTTISource, AFailingHostCallNamesItselfAndLeavesTheMemberReady) { CheckFailingHostCall(fScript.get()); }
TEST_F(FsSysRTTISource, AConstructorAfterAnObjectPropertyIsRefused) { CheckConstructorAfterAnObjectProperty(fScript.get()); }

// Starts the scripting parts one by one instead of using the shared fixtures, so that no release
// log exists and the same checks take the direct path for plain arguments.
class FsHostCallsWithoutLog : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeScriptingContext();
        InitializeARCVariants();
        InitializeFsCompiler();
        fScript = std::make_unique<TfsScript>();
        RegisterSysRTTI(fScript.get());
        // If a log were present, these tests would only repeat the ones above, so the setup stops
        // here.
        ASSERT_EQ(ARCScriptingLog(), nullptr);
    }
    // The script is released while the scripting parts still exist; these are then finalized in
    // the reverse order of their initialization.
    void TearDown() override {
        fScript.reset();
        FinalizeFsCompiler();
        FinalizeARCVariants();
        FinalizeScriptingContext();
    }
    std::unique_ptr<TfsScript> fScript;
};

TEST_F(FsHostCallsWithoutLog, HostMethodsOnAVariablesObjectGetTheirArguments) { CheckHostMethodArguments(fScript.get()); }
TEST_F(FsHostCallsWithoutLog, AFailingHostCallNamesItselfAndLeavesTheMemberReady) { CheckFailingHostCall(fScript.get()); }
TEST_F(FsHostCallsWithoutLog, AConstructorAfterAnObjectPropertyIsRefused) {
    CheckConstructorAfterAnObjectProperty(fScript.get());
}

TEST_F(FsSysRTTISource, RaiseExceptionIsCaughtInTheScriptAndReachesTheHost) {
    // The first message is 23 characters long, so Copy takes all of it and leaves out any text
    // after it. The last raise stands outside every try and ends the run.
    fScript->SetText(u"var r: String;\n"
                     u"begin\n"
                     u"  try RaiseException('Nedostatok prostriedkov') except\n"
                     u"    r := ExceptionClassName + ':' + Copy(ExceptionMessage, 1, 23)\n"
                     u"  end;\n"
                     u"  try StrToInt('abc') except r := r + '|' + ExceptionClassName end;\n"
                     u"  RaiseException('to the host')\n"
                     u"end.");
    ASSERT_TRUE(fScript->Compile()) << ToUtf8(fScript->ErrorMsg());
    try {
        fScript->Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(FirstLine(e), "to the host");
    }
    // The variables keep their values after the script was ended by an exception, so the results
    // of both handlers can still be read.
    EXPECT_EQ(ToUtf8(Get(u"r")), "Exception:Nedostatok prostriedkov|EConvertError");
}

} // namespace
