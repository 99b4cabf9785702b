// Scripts compiled from Pascal source through the script's own entry points (Compile, Run, GetILCode,
// SetILCode, Evaluate, Modify, CallFunction): the parser and the compiler together.
#include <gtest/gtest.h>

#include <fstream>

#include "FsCompilerFixture.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uFsCalls.h"
#include "scripting/uFsEvents.h"

namespace {

// A host component whose event a script can set: a test clicks it from C++ and sees whether the
// script procedure ran.
class TClicker : public TComponent {
    QX_CLASS(TClicker, TComponent)
    QX_PUBLISHED
public:
    using TComponent::TComponent;
    TNotifyEvent OnClick;
    void Click() { OnClick(this); }
};

// Runs the script procedure installed on a notify event, with the sender.
class TScriptNotify : public TfsCustomEvent {
    QX_CLASS(TScriptNotify, TfsCustomEvent)
public:
    using TfsCustomEvent::TfsCustomEvent;
    // Names the event type this bridge serves, the same type as TClicker::OnClick.
    static String GetTypeName() { return u"TNotifyEvent"; }
    // The part that gets called is Event, bound to this object's DoEvent; Code merely receives the
    // address of a static function with a different signature. As the event holds this object, the
    // object has to live as long as the event is installed.
    TMethod GetMethod() override {
        TMethod m;
        m.Code = reinterpret_cast<const void*>(&TScriptNotify::GetTypeName);
        m.Data = this;
        m.Event = TNotifyEvent(this, &TScriptNotify::DoEvent);
        return m;
    }
    void DoEvent(TObject* Sender) {
        // The sender is stored in the first parameter as a handle before GetValue runs the
        // procedure, so the procedure needs at least one parameter. With the handle in place a
        // script can compare Sender with a variable that holds the same object.
        FHandler->GetParam(0)->SetValue(Variant(static_cast<Int64>(Sender->QxHandle())));
        FHandler->GetValue();
    }
};

} // namespace

const TPublishedInfo* TClicker::QxPublishedInfo() {
    // The published name has to match the one given to AddEvent in the tests, since both stand for
    // the same OnClick.
    return QxPublish<TClicker>(
        [](TPublisher<TClicker>& p) { p.Property(u"OnClick", &TClicker::OnClick, &TClicker::OnClick); });
}

namespace {

// One program of a table. Name appears in the trace of a failure, and Expected is compared with r
// converted to text, whatever the type of r.
struct TSourceCase {
    const char* Name;
    const char16_t* Source;
    const char* Expected; // the value of r afterwards
};

// Starts from Pascal text, where the base fixture's Load starts from intermediate code, so parser
// and compiler are both exercised.
class FsCompileSource : public FsCompilerFixture {
protected:
    // Works on whatever script fScript holds at the moment; a test that replaces fScript needs no
    // other change. False leaves the message and position in the script.
    bool Compile(const String& ASource) {
        fScript->SetText(ASource);
        return fScript->Compile();
    }
    void RunSource(const String& ASource) {
        // The fatal check leaves only this function. In a table loop the comparison of r still
        // follows, so a program that does not compile can report two failures.
        ASSERT_TRUE(Compile(ASource)) << ToUtf8(fScript->ErrorMsg()) << " at " << ToUtf8(fScript->ErrorPos());
        fScript->Execute();
    }
    // each case in a new script: r holds its expected value after the run
    template <size_t N>
    void RunCases(const TSourceCase (&ACases)[N]) {
        // TBox is not registered here; tables whose programs use it have a loop of their own. The
        // trace names the failing case, since all cases share the same assertion line.
        for (const TSourceCase& c : ACases) {
            SCOPED_TRACE(c.Name);
            fScript = NewScript();
            RunSource(c.Source);
            EXPECT_EQ(ToUtf8(Get(u"r")), c.Expected);
        }
    }
};

// Many of these programs read r before they assign it and so rely on globals starting at zero or
// empty. Two traces: in "sets" the values 1, 3, 4, 5, 7 and 8 add up to 28. In "nested procedures
// and exit" k goes 0, 1, 10 in the first call of Inner, then 11 in the second, where exit skips
// the multiplication.
TEST_F(FsCompileSource, ProgramsRunFromSource) {
    // In "case, while, repeat" the while loop adds 1 twice, 10 twice and 100 twice for i from 1 to
    // 6, which is 222, and breaks at 7. The repeat loop then counts down from 6 to 0 and adds 1000
    // for each value except 5, where continue skips the addition but the until condition is still
    // tested: 222 + 6000 = 6222.
    const TSourceCase cases[] = {
        {"arithmetic", u"var r: Integer; begin r := 1 + 2 * 3 - 8 div 4 mod 3 end.", "5"},
        {"real and int64", u"var r: Extended; i: Int64; begin i := 3000000000 * 2; r := i / 4 end.",
         "1500000000"},
        {"strings", u"var r: String; begin r := 'ab'; r := r + 'c'#33; r[1] := 'X'; r := r + r[2] end.",
         "Xbc!b"},
        {"sets", u"var r, i: Integer; begin for i := 0 to 9 do if i in [1, 3..5, 7..8] then r := r + i end.",
         "28"},
        {"arrays",
         u"type TSq = array[1..3] of Integer; var a: TSq; m: array[0..1, 0..1] of Integer; r, i: Integer;\n"
         u"begin for i := 1 to 3 do a[i] := i * i; for i := 1 to 3 do r := r + a[i];\n"
         u"m[1, 0] := 100; m[1][1] := 1000; r := r + m[1, 0] + m[1, 1] end.",
         "1114"},
        {"array results and local arrays",
         u"type TA = array[0..2] of Integer; function Make(n: Integer): TA; var t: array of Integer;\n"
         u"begin SetLength(t, 2); t[1] := n; Result[0] := t[1] * 2 end;\n"
         u"var a: TA; r: Integer; begin a := Make(4); r := a[0]; a := Make(5); r := r * 100 + a[0] end.",
         "810"},
        {"case, while, repeat",
         u"var r, i: Integer; begin i := 0;\n"
         u"while True do begin i := i + 1; if i > 6 then break;\n"
         u"  case i of 1, 2: r := r + 1; 3..4: r := r + 10; else r := r + 100 end end;\n"
         u"repeat i := i - 1; if i = 5 then continue; r := r + 1000 until i = 0 end.",
         "6222"},
        {"recursion and forward calls",
         u"var r: Integer; function Run: Integer; begin Result := Fact(10) end;\n"
         u"function Fact(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - "
         u"1) end;\n"
         u"begin r := Run end.",
         "3628800"},
        {"var and default parameters",
         u"procedure Add(var x: Integer; d: Integer = 2); begin x := x + d end; var r: Integer;\n"
         u"begin Add(r); Add(r, 5) end.",
         "7"},
        {"nested procedures and exit",
         u"function Outer: Integer; var k: Integer;\n"
         u"  procedure Inner; begin k := k + 1; if k > 2 then exit; k := k * 10 end;\n"
         u"begin k := 0; Inner; Inner; Result := k end; var r: Integer; begin r := Outer end.",
         "11"},
        {"enumerations and constants",
         u"type TColor = (clRed, clGreen, clBlue); const cOffset = 40; var c: TColor; r: Integer;\n"
         u"begin c := clBlue; if c = clBlue then r := cOffset + 2 end.",
         "42"},
        {"try except and finally",
         u"var r: Integer; begin try try r := 1 div r finally r := r + 1 end except r := r + 10 end end.",
         "11"},
        {"host class",
         u"var b: TBox; r: Integer; begin b := TBox.Create(5); b.Value := b.Value + 1; b[1] := 3;\n"
         u"with b do r := Value + Items[1] + Add(10) end.",
         "25"},
        {"run-time library",
         u"var r: String; n: Integer; a: array of Integer; l: TStringList;\n"
         u"begin n := 5; Inc(n); Inc(n, 10); r := IntToStr(n) + Copy('abcdef', 2, 3);\n"
         u"SetLength(a, 3); a[2] := 7; n := n + Length(a) + a[2]; r := r + IntToStr(n);\n"
         u"try RaiseException('boom') except if Pos('boom', ExceptionMessage) = 1 then r := r + 'boom' end;\n"
         u"l := TStringList.Create; l.Add('x'); l.Add('y'); r := r + l[1] + IntToStr(l.Count); l.Free end.",
         "16bcd26boomy2"},
        {"is and class casts",
         u"var b: TBox; o: TObject; r: String; begin b := TBox.Create(4); o := b;\n"
         u"if (o is TBox) and not (o is TStringList) then r := IntToStr(TBox(o).Value) end.",
         "4"},
        {"nil",
         u"var b: TBox; r: String; begin if b = nil then r := 'nil'; b := TBox.Create(1); if b <> nil then r "
         u":= r + '+' end.",
         "nil+"},
        {"an index read through the same array",
         u"var m: array[0..1, 0..2] of Integer; r: Integer; begin m[0, 0] := 2; m[1, 2] := 7; m[1, 0] := 5;\n"
         u"r := m[1, m[0, 0]] end.",
         "7"},
        {"class arguments: a descendant, nil and the class itself",
         u"var r: Integer; procedure P(o: TObject; b: TBox); begin if o is TBox then r := r + 1;\n"
         u"if b = nil then r := r + 10 end; var x: TBox; begin x := TBox.Create(1); P(x, nil); P(nil, x) end.",
         "11"},
        {"a set type over an enumeration",
         u"type TC = (cA, cB, cC); TS = set of TC; var s: TS; r: Integer;\n"
         u"begin if not (cA in s) then r := 1; s := [cA, cC]; if cC in s then r := r + 10;\n"
         u"s := s + [cB]; if cB in s then r := r + 100; s := s - [cA]; if not (cA in s) then r := r + 1000 end.",
         "1111"},
        {"a registered set grows by union",
         u"var f: TReplaceFlags; r: String; begin f := [rfReplaceAll]; f := f + [rfIgnoreCase];\n"
         u"r := StringReplace('aAa', 'a', '-', f) end.",
         "---"},
        {"a registered set starts empty, globally and in a procedure",
         u"var f: TReplaceFlags; r: Integer;\n"
         u"procedure P; var g: TReplaceFlags; begin if not (rfIgnoreCase in g) then r := r + 100;\n"
         u"g := g + [rfIgnoreCase]; if rfIgnoreCase in g then r := r + 1000 end;\n"
         u"begin if not (rfReplaceAll in f) then r := 1; f := f + [rfReplaceAll]; if rfReplaceAll in f then\n"
         u"r := r + 10; P end.",
         "1111"},
        {"host exception caught by the script",
         u"var b: TBox; r: Integer; begin b := TBox.Create(1); try b.Fail('no'); r := 1 except r := 2 end "
         u"end.",
         "2"},
    };
    // Not RunCases, because some of the programs need TBox, which has to be registered before the
    // source is compiled.
    for (const TSourceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fScript = NewScript();
        RegisterBox(fScript.get());
        RunSource(c.Source);
        EXPECT_EQ(ToUtf8(Get(u"r")), c.Expected);
    }
}

// Positions are row:column, both counted from 1, and point at the offending part, not at the start
// of the statement. In "begin r := 'a' end" the string starts at column 12 and is reported there,
// while an assignment to a constant is reported at its target, column 7.
TEST_F(FsCompileSource, ErrorsFromSourceHaveRowAndColumn) {
    // Two positions are worth noting: for 1 + F the constant declaration is reported at F, column
    // 15, not at the 1 where the expression begins. A missing argument is reported at the name of
    // the procedure or array, because there is no argument to point to.
    const struct {
        const char16_t* Source;
        const char* Message;
        const char* Pos;
    } cases[] = {
        {u"begin\n  x := 1\nend.", "Unknown identifier: x", "2:3"},
        {u"var r: Integer;\nbegin\n  r := end.", "Expression expected", "3:8"},
        {u"var r: Integer;\nbegin r := 'a' end.", "Incompatible types", "2:12"},
        {u"procedure P(a: Integer); begin end;\nbegin P end.", "Not enough actual parameters", "2:7"},
        {u"const C = 1;\nbegin C := 2 end.", "Variable expected", "2:7"},
        {u"var b: TBox;\nbegin b.Name := 'x' end.", "Variable expected", "2:7"},
        {u"function F: Integer; begin end;\nconst C = 1 + F;", "Constant expression expected", "2:15"},
        {u"var a: array[0..1, 0..1] of Integer; r: Integer;\nbegin r := a[1] end.",
         "Not enough actual parameters", "2:12"},
        {u"var a: array[0..100000000] of Integer;", "Constant out of range", "1:8"},
        {u"procedure P(b: TBox); begin end;\nvar l: TStringList;\nbegin P(l) end.", "Incompatible types", "3:9"},
        {u"procedure P(b: TBox); begin end;\nbegin P(1) end.", "Incompatible types", "2:9"},
        {u"type TS = set of TNone;", "Unknown identifier: TNone", "1:18"},
        {u"type TS = set of Integer;", "Incompatible types", "1:18"},
        {u"type TS = set of TReplaceFlags;", "Incompatible types", "1:18"},
    };
    // Each source gets a new script, so an error message left by the case before cannot make the
    // next one pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Source));
        fScript = NewScript();
        RegisterBox(fScript.get());
        EXPECT_FALSE(Compile(c.Source));
        EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), c.Message);
        EXPECT_EQ(ToUtf8(fScript->ErrorPos()), c.Pos);
    }
}

// The rows are: 1 var, 2 procedure, 3 begin, 4 r := 1, 5 end, 6 begin, 7 P, 8 blank, 9 if, 10 r :=
// 2, 11 end. Only rows where a statement starts count, so begin, end, declarations and the blank
// row are absent, while both the if and the statement under it are present.
TEST_F(FsCompileSource, ExecutableLinesAreTheStatementsRows) {
    ASSERT_TRUE(Compile(u"var r: Integer;\nprocedure P;\nbegin\n  r := 1\nend;\nbegin\n  P;\n\n  if r = 1 "
                        u"then\n    r := 2\nend."));
    std::vector<Integer> lines;
    for (Integer i = 1; i <= 11; ++i)
        if (fScript->IsExecutableLine(i)) lines.push_back(i);
    EXPECT_EQ(lines, (std::vector<Integer>{4, 7, 9, 10}));
}

// The error is raised two levels down, in Deep, and passes through the finally part of the main
// program before it reaches the host.
TEST_F(FsCompileSource, RunTimeErrorsCarryTheCallStackAndReachTheHost) {
    TFsScriptHandlers handlers;
    RegisterBox(fScript.get());
    String reported;
    // The handler appends, so a second report of the same error, for example from the outer level,
    // would show up as a longer string.
    fScript->OnError = handlers.Error(
        [&](TfsScript*, const String&, const String& APos, const String&) { reported += APos + u";"; });
    ASSERT_TRUE(Compile(u"procedure Deep(b: TBox);\nbegin\n  b.Fail('broken')\nend;\n"
                        u"var b: TBox;\nbegin\n  b := TBox.Create(1);\n  try\n    Deep(b)\n  finally\n    "
                        u"b.Value := 2\n  end\nend."));
    try {
        fScript->Execute();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        const std::string m = ToUtf8(e.Message());
        // rfind with start 0 can match only at the beginning, which makes it a prefix test. The
        // message begins with the host's own text and the call stack comes after it.
        EXPECT_EQ(m.rfind("broken", 0), 0u) << m;
        EXPECT_NE(m.find("scripting callstack:"), std::string::npos) << m;
    }
    EXPECT_EQ(ToUtf8(reported), "3:3;"); // once, where it was raised
    // The box was created with 1; the 2 proves that the finally part ran although the error went
    // on to the host.
    EXPECT_EQ(fBoxes.at(0)->Value, 2);
}

TEST_F(FsCompileSource, ATypeCastErrorNamesTheClassOfTheObject) {
    // the argument is an expression: its class is the one of the object it gave, and it is computed once
    const struct {
        const char* Name;
        const char16_t* Cast;
    } cases[] = {{"a variable", u"TBox(o)"}, {"a function", u"TBox(Make)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fScript = NewScript();
        RegisterBox(fScript.get());
        // The object is a TStringList held in a TObject variable, so the script compiles and the
        // cast can fail only at run time.
        ASSERT_TRUE(Compile(String(u"var o: TObject; b: TBox; n: Integer;\n"
                                   u"function Make: TObject; begin n := n + 1; Result := o end;\n"
                                   u"begin o := TStringList.Create; b := ") +
                            c.Cast + u" end."));
        try {
            fScript->Execute();
            // ADD_FAILURE instead of FAIL, which would return from the test: the check of n and
            // the remaining case still run.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            const std::string m = ToUtf8(e.Message());
            EXPECT_EQ(m.rfind("Invalid scripting classes type cast TStringList to TBox.", 0), 0u) << m;
        }
        // Only the function case counts in n. A value of 2 would mean that Make was called a
        // second time just to name the class in the message. Wrapping the literal in a String
        // makes this a comparison of texts, not of pointers.
        EXPECT_EQ(ToUtf8(Get(u"n")), c.Cast == String(u"TBox(Make)") ? "1" : "0");
    }
}

// The same source goes two ways, once through intermediate code into another script and once
// directly, and both must give the same r. The texts contain the quote, ampersand and angle
// brackets that XML treats specially, so a mistake in escaping would change the result.
TEST_F(FsCompileSource, IntermediateCodeRoundTrip) {
    const String source =
        u"type TA = array[0..4] of String; var a: TA; r: String; i: Integer;\n"
        u"function Tag(s: String; n: Integer = 3): String; begin Result := '<' + s + '>' end;\n"
        u"begin for i := 0 to 4 do a[i] := Tag('x&\"y'); for i := 4 downto 0 do r := r + a[i] end.";
    fScript->SetText(source);
    TBytesStream il;
    ASSERT_TRUE(fScript->GetILCode(&il)) << ToUtf8(fScript->ErrorMsg());
    const TBytes bytes = il.Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml"); // UTF-8
    // A script that only wrote its code must hold as many items as one that was just made;
    // otherwise a later Compile would meet declarations left over from here.
    EXPECT_EQ(fScript->Count(), NewScript()->Count()); // GetILCode builds nothing
    // After writing, the stream stands at its end; it has to go back to the start before it can be
    // read.
    il.SetPosition(0);
    std::unique_ptr<TfsScript> fresh = NewScript();
    ASSERT_TRUE(fresh->SetILCode(&il)) << ToUtf8(fresh->ErrorMsg());
    fresh->Execute();
    RunSource(source);
    EXPECT_EQ(ToUtf8(VarToStr(fresh->GetVariable(u"r"))), ToUtf8(Get(u"r")));
    EXPECT_EQ(ToUtf8(Get(u"r")), "<x&\"y><x&\"y><x&\"y><x&\"y><x&\"y>");
    // Compile with a stream writes the code too, also for a failing text
    fresh = NewScript();
    fresh->SetText(u"begin x := 1 end.");
    TBytesStream failed;
    // The text parses but x is not declared, so the failure comes from the compiler, after the
    // parser has produced its code. That is why the stream is not empty.
    EXPECT_FALSE(fresh->Compile(&failed));
    EXPECT_GT(failed.Size(), 0);
}

// The steps build on each other: x is 6 after the run, Modify makes it 7, and ModifyScriptValue
// makes it 9.
TEST_F(FsCompileSource, EvaluateModifyAndCallFunction) {
    RunSource(
        u"var x: Integer; function Twice(n: Integer): Integer; begin Result := n * 2 end; begin x := 6 end.");
    EXPECT_EQ(ToUtf8(VarToStr(fScript->Evaluate(u"x * 7"))), "42");
    EXPECT_FALSE(fScript->EvaluteRiseError());
    // A faulty expression does not throw; its message comes back as if it were the value. Only
    // EvaluteRiseError tells the two apart, and the successful call before shows the flag as
    // false.
    EXPECT_EQ(ToUtf8(VarToStr(fScript->Evaluate(u"x +"))), "Expression expected");
    EXPECT_TRUE(fScript->EvaluteRiseError());
    // Modify evaluates the new value in the script, 6 + 1, and returns what the variable holds
    // afterwards.
    EXPECT_EQ(ToUtf8(VarToStr(fScript->Modify(u"x", u"x + 1"))), "7");
    EXPECT_EQ(ToUtf8(VarToStr(ModifyScriptValue(fScript.get(), u"x", Variant(String(u"9"))))), "9");
    EXPECT_EQ(ToUtf8(VarToStr(fScript->CallFunction(u"Twice", VarArrayOf({Variant(21)})))), "42");
    // The name a exists only for this evaluation: Twice(1) is 2, and with the 9 stored before the
    // sum is 11.
    EXPECT_EQ(
        ToUtf8(VarToStr(EvaluateScriptWithValues(fScript.get(), u"Twice(a) + x", {{u"a", Variant(1)}}))),
        "11");
}

// Two sources of units in one program: Greeting comes from the host's handler, Tools.pas from a
// file in a folder on the include path.
TEST_F(FsCompileSource, UnitsFromTheHostAndTheIncludePath) {
    TFsScriptHandlers handlers;
    {
        // The inner block closes the stream, and so writes the file out completely, before the
        // compiler reads it.
        std::ofstream f(fDir / "Tools.pas", std::ios::binary);
        f << "function Triple(n: Integer): Integer; begin Result := n * 3 end;";
    }
    fScript->IncludePath().push_back(FromUtf8(fDir.string()));
    // For a name it does not know the handler leaves AText as it is, and so leaves 'Tools.pas' to
    // be found as a file.
    fScript->OnGetUnit = handlers.GetUnit([](TfsScript*, const String& AName, String& AText) {
        if (SameText(AName, u"Greeting"))
            AText = u"const Hello = 'hi';\nfunction Greet: String; begin Result := Hello + '!' end;";
        if (SameText(AName, u"Bad")) AText = u"procedure P;\nbegin\n  Q\nend;";
    });
    RunSource(
        u"uses Greeting, 'Tools.pas'; var r: String; n: Integer; begin r := Greet; n := Triple(14) end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "hi!");
    EXPECT_EQ(ToUtf8(Get(u"n")), "42");

    fScript = NewScript();
    // This handler answers every name with the same text, which has its error on row 3.
    fScript->OnGetUnit = handlers.GetUnit(
        [](TfsScript*, const String&, String& AText) { AText = u"procedure P;\nbegin\n  Q\nend;"; });
    EXPECT_FALSE(Compile(u"uses Bad; begin end."));
    EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), "Unknown identifier: Q");
    // Row and column count within the unit's own text: Q stands on its third row, while the main
    // program has only one. The position is therefore of use only together with ErrorUnit.
    EXPECT_EQ(ToUtf8(fScript->ErrorPos()), "3:3");
    EXPECT_EQ(ToUtf8(fScript->ErrorUnit()), "Bad");
}

// Later is not declared anywhere when the program is compiled. The order matters: the option is
// set before Compile, and the variable is added after it but before Execute.
TEST_F(FsCompileSource, LateBindingKeepsUnknownNamesForTheFirstUse) {
    RegisterBox(fScript.get());
    fScript->SetUseClassLateBinding(true);
    ASSERT_TRUE(Compile(u"var r: Variant; begin Later.Value := 41; r := Later.Add(1) end."));
    TBox box;
    // The object belongs to the test and lives on its stack; the script knows it only by handle.
    fScript->AddVariable(u"Later", u"TBox", Variant(static_cast<Int64>(box.QxHandle())));
    fScript->Execute();
    // The write reached the host object itself. Add then returns 41 + 1 and leaves Value alone, so
    // the box keeps 41 while r is 42.
    EXPECT_EQ(box.Value, 41);
    EXPECT_EQ(ToUtf8(Get(u"r")), "42");
}

// The main block either installs or removes the handler, depending on off, so the same compiled
// program is run twice to do both.
TEST_F(FsCompileSource, ScriptProceduresHandleHostEvents) {
    auto* cls = new TfsClassVariable(&TClicker::StaticClassInfo(), u"TComponent");
    cls->SetProgram(fScript.get());
    fScript->Add(cls->Name(), cls);
    fScript->AddRegisteredClass(cls->Name(), cls);
    // Ties the event to TScriptNotify, which turns a script procedure into something the component
    // can call.
    cls->AddEvent(u"OnClick", fsEventClassOf<TScriptNotify>());
    TClicker button(nullptr);
    fScript->AddVariable(u"Button", u"TClicker", Variant(static_cast<Int64>(button.QxHandle())));
    // Clicked counts only if Sender equals Button, so the test also covers the handle that DoEvent
    // passes. A bare procedure name on the right of an event assignment is the procedure itself,
    // not a call.
    RunSource(u"var clicks: Integer; off: Boolean;\n"
              u"procedure Clicked(Sender: TObject); begin if Sender = Button then clicks := clicks + 1 end;\n"
              u"begin if off then Button.OnClick := nil else Button.OnClick := Clicked end.");
    EXPECT_EQ(ToUtf8(Get(u"clicks")), "0"); // installing does not call it
    button.Click();
    button.Click();
    EXPECT_EQ(ToUtf8(Get(u"clicks")), "2");
    // The second run takes the branch that assigns nil. The main block does not reset clicks and a
    // new run keeps the globals, so the count stays at 2 and a third click must not raise it.
    fScript->SetVariable(u"off", true);
    fScript->Execute();
    button.Click();
    EXPECT_EQ(ToUtf8(Get(u"clicks")), "2");
}

// Checks the refusal on both levels: SelectLanguage says no for another language, and Compile
// fails for a syntax type that is not supported even though the text is a valid Pascal program.
TEST_F(FsCompileSource, OtherLanguagesAreRefused) {
    TfsILParser compiler(fScript.get());
    EXPECT_TRUE(compiler.SelectLanguage(u"pascalscript"));
    EXPECT_FALSE(compiler.SelectLanguage(u"C++Script"));
    fScript->SetSyntaxType(u"BasicScript");
    EXPECT_FALSE(Compile(u"begin end."));
    EXPECT_FALSE(fScript->ErrorMsg().empty());
}

} // namespace

TEST_F(FsCompileSource, RecursionStopsAtTheConfiguredNumberOfFrames) {
    // a limit of 50 allows 51 frames: the running program holds one, each active call another
    ASSERT_TRUE(Compile(u"var n, depth: Integer;\nprocedure Down(k: Integer);\nbegin\n  depth := k;\n"
                        u"  if k < n then Down(k + 1)\nend;\nbegin\n  Down(1)\nend."));
    // n is set from the host between compiling and running. The main block does not assign it, so
    // the value survives into the run and one compiled program serves all three depths.
    fScript->SetVariable(u"n", Variant(50));
    fScript->Execute();
    EXPECT_EQ(ToUtf8(Get(u"depth")), "50");
    fScript->SetVariable(u"n", Variant(51));
    try {
        fScript->Execute();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(ToUtf8(e.Message()).rfind("Scripting callstack overflow(max 50)", 0), 0u) << ToUtf8(e.Message());
    }
    // Each call writes depth first thing. The 51st is refused before its first statement runs, so
    // the value is still the one written by the 50th.
    EXPECT_EQ(ToUtf8(Get(u"depth")), "50");
    // the frames are given back: the same script runs again afterwards
    fScript->SetVariable(u"n", Variant(10));
    // If the aborted run had left its frames behind, even ten calls would exceed the limit here.
    fScript->Execute();
    EXPECT_EQ(ToUtf8(Get(u"depth")), "10");
}

TEST_F(FsCompileSource, TextsXmlCannotHoldSurviveTheIntermediateCode) {
    // #0, control characters, a stray control character in the source and the code's own escape mark
    const String source = String(u"var r: String; begin r := 'a'#0'b'#1#25'c' + #$E000 +\x19 'd' end.");
    // There is a single Char(25) here, the one written as #25. The raw control character between
    // the plus sign and 'd' stands outside a string, so it is read over like a blank and adds
    // nothing.
    const String expected = String(u"a") + Char(0) + u"b" + Char(1) + Char(25) + u"c" + Char(0xE000) + u"d";
    // First the direct way from source, then the way through intermediate code, so that a failure
    // shows which of the two lost a character.
    RunSource(source);
    EXPECT_EQ(Get(u"r"), expected);
    TBytesStream il;
    ASSERT_TRUE(fScript->GetILCode(&il)) << ToUtf8(fScript->ErrorMsg());
    il.SetPosition(0);
    std::unique_ptr<TfsScript> fresh = NewScript();
    ASSERT_TRUE(fresh->SetILCode(&il)) << ToUtf8(fresh->ErrorMsg());
    fresh->Execute();
    EXPECT_EQ(VarToStr(fresh->GetVariable(u"r")), expected);
}

TEST_F(FsCompileSource, SharedHelpersKeepNothingOfAFreedScript) {
    // The standard unit's members serve every child script; an error inside a call's arguments writes the
    // call stack while the outer member has not been entered yet, and a script freed before must not be read.
    const String source =
        u"var l: TStringList; r: String;\nbegin\n  l := TStringList.Create;\n"
        u"  try l.Add(IntToStr(StrToInt('x'))) except r := ExceptionMessage end;\n"
        u"  l.Add('x');\n  r := r + '|' + l[0];\n  l.Free\nend.";
    // Each round frees its child at the end, so the second and third rounds run with members that
    // an already freed script has used. One round alone would not show a leftover reference.
    for (int round = 0; round < 3; ++round) {
        auto child = std::make_unique<TfsScript>();
        // The child does not register the standard unit itself; it finds TStringList and the
        // functions in its parent.
        child->SetParent(fScript.get());
        child->SetText(source);
        ASSERT_TRUE(child->Compile()) << ToUtf8(child->ErrorMsg());
        child->Execute();
        const std::string r = ToUtf8(VarToStr(child->GetVariable(u"r")));
        EXPECT_NE(r.find("scripting callstack:"), std::string::npos) << r;
        // The failing call is on row 4 of the source. StrToInt raises while the argument of Add is
        // still being computed, yet the stack already lists Add.
        EXPECT_NE(r.find(".Add (4:"), std::string::npos) << r; // the outer call, named by its own object
        // The first Add never took place, so l[0] is the 'x' added after the error. This also
        // shows that the script went on normally after its except part.
        EXPECT_EQ(r.substr(r.size() - 2), "|x") << r;
    }
}

// The budget belongs to the scripting context and not to a script, so replacing fScript does not
// renew it.
TEST_F(FsCompileSource, AStepBudgetEndsEndlessScriptsThatCatchTheirErrors) {
    TScriptingContext* ctx = CurrentScriptingContext();
    // Turns the budget off on every way out of the test, including the early return of FAIL, so
    // that later tests in the same process are not limited.
    struct TNoBudget {
        TScriptingContext* Ctx;
        ~TNoBudget() { Ctx->SetStepBudget(-1); }
    } noBudget{ctx};
    // Three kinds of endless or very long loop. The first catches every error inside the loop and
    // starts again, so an ordinary exception could not end it. The second never ends because F
    // leaves its result at False, and its loop body is empty. The third has an empty body too, so
    // steps must be counted per pass and not only per statement.
    const char16_t* sources[] = {
        (u"var n: Integer;\nbegin\n  while true do\n    try\n      while true do n := n + 1\n    except\n"
         u"      n := 0\n    end\nend."),
        u"function F: Boolean;\nbegin\nend;\nbegin\n  repeat until F()\nend.",
        u"var n: Integer;\nbegin\n  for n := 1 to 2000000000 do ;\nend.",
    };
    for (const char16_t* source : sources) {
        SCOPED_TRACE(ToUtf8(source));
        fScript = NewScript();
        // Set anew for each program, since the one before used its budget up.
        ctx->SetStepBudget(1000);
        ASSERT_TRUE(Compile(source)) << ToUtf8(fScript->ErrorMsg());
        try {
            fScript->Execute();
            FAIL() << "no exception";
        } catch (const EScriptingStepLimit& e) {
            EXPECT_EQ(ToUtf8(e.Message()).rfind("Scripting step limit reached", 0), 0u) << ToUtf8(e.Message());
        }
        // An index of -1 means no frames are left: the abort has to release the frames of the main
        // program and of F on its way out.
        EXPECT_EQ(ctx->FrameStackTop(), -1);
    }
    // without a budget the same kind of loop ends by itself
    ctx->SetStepBudget(-1);
    fScript = NewScript();
    // 5000 passes are well above the former budget of 1000, so the run would fail if the limit
    // were still in force.
    RunSource(u"var n, i: Integer;\nbegin\n  for i := 1 to 5000 do n := n + 1\nend.");
    EXPECT_EQ(ToUtf8(Get(u"n")), "5000");
}

// Two neighbouring cases pin down the order of reading. In r + W() + r the first r is read before
// W changes it, which gives ab, w and then Q. In r + W() alone r is read after the call, which
// gives Qw. When a piece raises, r must not keep the part already joined: it is still ab, without
// the c.
TEST_F(FsCompileSource, AppendingToAStringGivesWhatTheFullExpressionGives) {
    // s := s + ... appends in place; pieces that read or write s, raise or are no strings keep the meaning
    const TSourceCase cases[] = {
        {"pieces", u"var r: String; begin r := 'ab'; r := r + 'c' + IntToStr(1); r := r + '!' end.", "abc1!"},
        {"a piece reads s", u"var r: String; begin r := 'ab'; r := r + r + 'x' end.", "ababx"},
        {"a piece writes s",
         u"var r: String; function W: String; begin r := 'Q'; Result := 'w' end;\n"
         u"begin r := 'ab'; r := r + W() + r end.",
         "abwQ"},
        {"s := s + x reads s after x",
         u"var r: String; function W: String; begin r := 'Q'; Result := 'w' end;\nbegin r := 'ab'; r := r + W() end.",
         "Qw"},
        {"a piece raises", u"var r: String; begin r := 'ab'; try r := r + 'c' + IntToStr(StrToInt('x')) except end end.",
         "ab"},
        {"a piece writes s and raises",
         u"var r: String; function W: String; begin r := 'Q'; RaiseException('no') end;\n"
         u"begin r := 'ab'; try r := r + 'c' + W() except end end.",
         "Q"},
        {"a character of s while appending", u"var r: String; begin r := 'ab'; r := r + r[2] + 'c' end.", "abbc"},
        {"a number piece", u"var r: String; v: Variant; begin r := '1'; v := 2; r := r + v end.", "3"},
        {"a number piece in a chain", u"var r: String; v: Variant; begin r := '1'; v := 2; r := r + '0' + v end.",
         "12"},
    };
    // In the last two programs the types decide: '1' + 2 with a numeric variant is the sum 3, but
    // '1' + '0' is joined to 10 first, and adding 2 then gives 12.
    RunCases(cases);
}

// In the first case F(5, 3) doubles its own copy of a to 10, and 7 mod 5 is 2; F(1, 1) gives 1, so
// r is 20 + 1. In "negative div and mod truncate" -7 div 2 is -3 and the remainder is -1, so r is
// -30 - 1. In "a call among the operands" n is read as 0, F gives 1 and the last n already reads
// 1: 0 + 10 + 1.
TEST_F(FsCompileSource, IntegerArithmeticGivesWhatTheVariantOperationsGive) {
    TFsScriptHandlers handlers;
    // integer reads and arithmetic are computed natively; whatever leaves 32 bits, divides by zero or is no
    // integer goes on as the variant operations do
    const TSourceCase cases[] = {
        {"parameters read and written",
         u"function F(a, b: Integer): Integer; begin a := a * 2; Result := (a - b) mod 5 end;\n"
         u"var r: Integer; begin r := F(5, 3) * 10 + F(1, 1) end.",
         "21"},
        {"a sum leaves 32 bits", u"var r: Int64; a: Integer; begin a := 2147483647; r := a + 1 end.", "2147483648"},
        {"a product leaves 32 bits", u"var r: Variant; a: Integer; begin a := 2000000000; r := a * 3 end.",
         "6000000000"},
        {"negating the smallest integer", u"var r: Int64; a: Integer; begin a := -2147483647 - 1; r := -a end.",
         "2147483648"},
        {"div by zero raises",
         u"var r, a: Integer; begin a := 0; r := 5; try r := 7 div a except r := -1 end end.", "-1"},
        {"mod by zero raises",
         u"var r, a: Integer; begin a := 0; r := 5; try r := 7 mod a except r := -2 end end.", "-2"},
        {"negative div and mod truncate", u"var r, a: Integer; begin a := -7; r := (a div 2) * 10 + a mod 2 end.",
         "-31"},
        {"int64 operands", u"var r, a: Int64; begin a := 3000000000; r := a + 1 end.", "3000000001"},
        {"a float operand", u"var r: Extended; a: Integer; begin a := 3; r := a + 0.5 end.", "3.5"},
        {"a call among the operands",
         u"var r, n: Integer; function F: Integer; begin n := n + 1; Result := n end;\n"
         u"begin n := 0; r := n + F() * 10 + n end.",
         "11"},
    };
    RunCases(cases);
    // a read hook still answers for the variable inside integer expressions
    fScript = NewScript();
    // Null stands for no answer and leaves the other variables to their stored values.
    fScript->OnGetVarValue = handlers.GetVarValue([](const String& AName, TfsVarType, const Variant&) {
        return AName == u"a" ? Variant(100) : Null();
    });
    fScript->AddVariable(u"a", u"Integer", Variant(1));
    RunSource(u"var r: Integer; begin r := a * 2 + 1 end.");
    // 100 * 2 + 1; the stored 1 would give 3, so the result shows that the hook was asked.
    EXPECT_EQ(ToUtf8(Get(u"r")), "201");
}

// The loop variable keeps its value after a Break: the first case leaves at i = 2 and computes 20.
// In "for downto and continue" only 5, 3 and 1 are appended, giving 531 and then 5310. In "repeat
// and continue" the skipped passes still test the until condition; 3 and 4 are added, and 7
// becomes 70.
TEST_F(FsCompileSource, LoopsLeftByBreakGoOnWithTheRestOfTheBlock) {
    const TSourceCase cases[] = {
        {"for", u"var i, r: Integer; begin for i := 1 to 3 do if i = 2 then Break; r := i * 10 end.", "20"},
        {"for downto and continue",
         u"var i, r: Integer; begin for i := 5 downto 1 do begin if i mod 2 = 0 then Continue; r := r * 10 + i end;\n"
         u"r := r * 10 end.",
         "5310"},
        {"repeat", u"var i, r: Integer; begin repeat i := i + 1; if i = 3 then Break until False; r := i end.", "3"},
        {"repeat and continue",
         u"var i, r: Integer; begin repeat i := i + 1; if i < 3 then Continue; r := r + i until i = 4; r := r * 10 end.",
         "70"},
        {"while", u"var i, r: Integer; begin while True do begin i := i + 1; if i = 5 then Break end; r := i end.",
         "5"},
        {"nested loops",
         u"var i, j, r: Integer; begin for i := 1 to 3 do begin\n"
         u"  j := 0; repeat j := j + 1; if j = 2 then Break; r := r + 1 until False;\n"
         u"  while True do begin if i = 2 then Break; r := r + 1000; Break end;\n"
         u"  for j := 1 to 9 do begin if j > 1 then Break; r := r + 10 end\n"
         u"end; r := r + 100 end.",
         "2133"},
        {"in a procedure",
         u"var r: Integer; procedure P; var k: Integer; begin for k := 1 to 5 do if k = 2 then Break; r := k end;\n"
         u"begin P; r := r + 1 end.",
         "3"},
        {"in a function after its result",
         u"function F: Integer; var k: Integer; begin Result := 0; repeat k := k + 1; if k > 4 then Break;\n"
         u"Result := Result + k until False; Result := Result * 2 end; var r: Integer; begin r := F end.",
         "20"},
    };
    // In "nested loops" each of the three outer passes adds 1 from the repeat and 10 from the
    // inner for. The while adds 1000 in passes 1 and 3 only, and the final statement adds 100: 3 +
    // 30 + 2000 + 100 = 2133. A Break that reached beyond its own loop would lose some of these.
    RunCases(cases);
}

TEST_F(FsCompileSource, IntegerDivisionByZeroIsTheIntegerError) {
    // a handler tells the integer error from the floating-point one by its class
    RunSource(u"var r: String; z, i: Integer; i6: Int64; f: Extended;\n"
              u"begin z := 0; i6 := 0;\n"
              u"try i := 7 div z except r := ExceptionClassName + ' ' + ExceptionMessage end;\n"
              u"try i := 7 mod z except r := r + ', ' + ExceptionClassName end;\n"
              u"try i6 := 3000000000 div i6 except r := r + ', ' + ExceptionClassName end;\n"
              u"try f := 7 / z except r := r + ', ' + ExceptionClassName end end.");
    // div and mod give the integer class for both Integer and Int64 operands. The slash is a
    // floating-point division even when both operands are integers, hence the other class for the
    // last one.
    EXPECT_EQ(ToUtf8(Get(u"r")), "EDivByZero Division by zero, EDivByZero, EDivByZero, EZeroDivide");
}

// A recursive call uses the same parameters and locals again, so they are saved and put back
// around it, but a var parameter has to keep what the inner call wrote. In "a local of the caller
// as the argument" mine comes back as 1, 3 and 8 on the way out, and c is 1 * 2 + 1, 3 * 2 + 2 and
// finally 8 * 2 + 3 = 19.
TEST_F(FsCompileSource, RecursionKeepsWhatANestedCallWroteIntoAVarParameter) {
    const TSourceCase cases[] = {
        {"an accumulator",
         u"procedure Acc(var total: Integer; n: Integer); begin if n > 0 then begin total := total + n;\n"
         u"Acc(total, n - 1) end end; var r: Integer; begin Acc(r, 4) end.",
         "10"},
        {"a local of the caller as the argument",
         u"procedure Count(n: Integer; var c: Integer); var mine: Integer;\n"
         u"begin if n = 0 then begin c := 1; Exit end; mine := 0; Count(n - 1, mine); c := mine * 2 + n end;\n"
         u"var r: Integer; begin Count(3, r) end.",
         "19"},
        {"value parameters come back, the var parameter keeps the nested writes",
         u"procedure P(n: Integer; var log: String); begin if n > 0 then begin P(n - 1, log);\n"
         u"log := log + IntToStr(n) end end; var r: String; begin P(3, r) end.",
         "123"},
        {"an element indexed by the caller's parameter",
         u"var a: array[0..3] of Integer; r: String; k: Integer;\n"
         u"procedure Tri(var x: Integer; k: Integer); begin x := k * 10; if k > 0 then Tri(a[k - 1], k - 1) end;\n"
         u"begin Tri(a[3], 3); for k := 0 to 3 do r := r + IntToStr(a[k]) + ' ' end.",
         "0 10 20 30 "},
        {"quicksort",
         u"type TArr = array[0..7] of Integer;\n"
         u"procedure Sort(var a: TArr; lo, hi: Integer); var i, j, p, t: Integer;\n"
         u"begin i := lo; j := hi; p := a[(lo + hi) div 2];\n"
         u"  repeat while a[i] < p do i := i + 1; while a[j] > p do j := j - 1;\n"
         u"    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; i := i + 1; j := j - 1 end\n"
         u"  until i > j;\n"
         u"  if lo < j then Sort(a, lo, j); if i < hi then Sort(a, i, hi) end;\n"
         u"var a: TArr; r: String; k: Integer;\n"
         u"begin a[0] := 5; a[1] := 3; a[2] := 8; a[3] := 1; a[4] := 9; a[5] := 2; a[6] := 7; a[7] := 4;\n"
         u"Sort(a, 0, 7); for k := 0 to 7 do r := r + IntToStr(a[k]) end.",
         "12345789"},
        {"locals and the result of a function as before",
         u"function Fib(n: Integer): Integer; var a, b: Integer;\n"
         u"begin if n < 2 then Result := n else begin a := Fib(n - 1); b := Fib(n - 2); Result := a + b end end;\n"
         u"var r: Integer; begin r := Fib(12) end.",
         "144"},
    };
    // In "an element indexed by the caller's parameter" the index k - 1 is computed with the
    // caller's k, while the callee has a k of its own. The result must still land in the element
    // chosen before the call: a[2] gets 20, a[1] gets 10 and a[0] gets 0.
    RunCases(cases);
}

// A forward header is complete in itself: in "a body without its header's parameters" the later
// body uses x and d from the header, and the default of 5 comes from there as well, so Twice gives
// 5 + 1. In the nested case A and B call each other with 3, 2, 1 and 0 and write abab.
TEST_F(FsCompileSource, StringListsSortAndForwardDeclarations) {
    const TSourceCase cases[] = {
        {"Sort",
         u"var l: TStringList; r: String; begin l := TStringList.Create; l.Add('pear'); l.Add('Apple');\n"
         u"l.Add('fig'); l.Sort; r := l.CommaText; l.Free end.",
         "Apple,fig,pear"},
        {"mutual recursion",
         u"function IsOdd(n: Integer): Boolean; forward;\n"
         u"function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1) end;\n"
         u"function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1) end;\n"
         u"var r: String; begin if IsEven(10) and IsOdd(7) and not IsEven(3) then r := 'ok' end.",
         "ok"},
        {"a body without its header's parameters",
         u"procedure Add(var x: Integer; d: Integer = 5); forward;\n"
         u"procedure Twice(var x: Integer); begin Add(x); Add(x, 1) end;\n"
         u"procedure Add; begin x := x + d end; var r: Integer; begin Twice(r) end.",
         "6"},
        {"nested in a procedure, called from the main block",
         u"var r: String; procedure Outer; var depth: Integer; procedure B(n: Integer); forward;\n"
         u"  procedure A(n: Integer); begin r := r + 'a'; if n > 0 then B(n - 1) end;\n"
         u"  procedure B(n: Integer); begin r := r + 'b'; if n > 0 then A(n - 1) end;\n"
         u"begin A(3) end; begin Outer end.",
         "abab"},
    };
    RunCases(cases);
    // An unsatisfied forward is reported at the name in its header: column 11 for a declaration at
    // the start of a row. In the last case a P with a body exists, but outside Q, so the one
    // announced inside Q stays unsatisfied and is reported at column 24.
    const struct {
        const char16_t* Source;
        const char* Message;
        const char* Pos;
    } errors[] = {
        {u"procedure P; forward;\nbegin end.", "Unsatisfied forward or external declaration: 'P'", "1:11"},
        {u"procedure P(a: Integer); forward;\nprocedure P(a: String); begin end;\nbegin end.",
         "Declaration of 'P' differs from previous declaration", "2:11"},
        {u"function F: Integer; forward;\nprocedure F; begin end;\nbegin end.",
         "Declaration of 'F' differs from previous declaration", "2:11"},
        {u"procedure P; forward;\nprocedure P; forward;\nbegin end.", "Identifier redeclared: P", "2:11"},
        {u"procedure P; forward;\nprocedure P; begin end;\nprocedure P; begin end;\nbegin end.",
         "Identifier redeclared: P", "3:1"},
        {u"procedure Q; procedure P; forward; begin end;\nprocedure P; begin end;\nbegin end.",
         "Unsatisfied forward or external declaration: 'P'", "1:24"},
    };
    // None of these programs uses TBox, so a plain new script is enough.
    for (const auto& c : errors) {
        SCOPED_TRACE(ToUtf8(c.Source));
        fScript = NewScript();
        EXPECT_FALSE(Compile(c.Source));
        EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), c.Message);
        EXPECT_EQ(ToUtf8(fScript->ErrorPos()), c.Pos);
    }
    // the intermediate code holds the procedure once, declared where its body stands
    fScript = NewScript();
    fScript->SetText(u"function F(n: Integer): Integer; forward; function G: Integer; begin Result := F(2) end;\n"
                     u"function F; begin Result := n * 21 end; var r: Integer; begin r := G end.");
    TBytesStream il;
    ASSERT_TRUE(fScript->GetILCode(&il)) << ToUtf8(fScript->ErrorMsg());
    const TBytes bytes = il.Bytes();
    const std::string text(bytes.begin(), bytes.end());
    size_t procedures = 0;
    // The search text includes the opening bracket, so closing tags, which have a slash after it,
    // are not counted. Starting again at at + 1 keeps the loop moving past each hit.
    for (size_t at = text.find("<procedure"); at != std::string::npos; at = text.find("<procedure", at + 1))
        ++procedures;
    // F and G. A forward header written out as a declaration of its own would make it three.
    EXPECT_EQ(procedures, 2u);
    il.SetPosition(0);
    std::unique_ptr<TfsScript> fresh = NewScript();
    ASSERT_TRUE(fresh->SetILCode(&il)) << ToUtf8(fresh->ErrorMsg());
    fresh->Execute();
    // G calls F before the body of F has been seen, and 2 * 21 shows that the call is bound
    // correctly after reloading too.
    EXPECT_EQ(ToUtf8(VarToStr(fresh->GetVariable(u"r"))), "42");
}

// A Break without a loop ends the procedure or program it stands in, and must leave nothing behind
// that stops the next run. In the first case the first call leaves r at 1; the second gives 2 +
// 100 and the third 103 + 100 = 203.
TEST_F(FsCompileSource, ABreakOutsideAnyLoopEndsWithItsRun) {
    const TSourceCase cases[] = {
        {"the next calls of the procedure run whole",
         u"var r: Integer; procedure P; begin r := r + 1; if r = 1 then Break; r := r + 100 end;\n"
         u"begin P; P; P end.",
         "203"},
        {"continue alike",
         u"var r: Integer; procedure P; begin r := r + 1; if r = 1 then Continue; r := r + 100 end;\n"
         u"begin P; P end.",
         "102"},
        {"a nested call from a finally part with a break pending: the loop still ends",
         u"var r: Integer; procedure P(n: Integer); var i: Integer;\n"
         u"begin for i := 1 to 3 do try if i = 2 then Break; r := r + 1 finally if n > 0 then P(n - 1) end;\n"
         u"r := r + 100 end; begin P(1) end.",
         "303"},
    };
    // In the last case P(0) adds 1 and 100 each time it is called. P(1) adds 1 and calls it, which
    // gives 102; at i = 2 it breaks and calls it again from the finally part, which gives 203;
    // then it adds its own 100. If the nested call cleared the pending Break, the loop would go on
    // to i = 3 and the result would be larger.
    RunCases(cases);
    // the main program's next run runs every statement again
    fScript = NewScript();
    RunSource(u"var r: Integer; begin r := r + 1; if r = 1 then Break; r := r + 100 end.");
    EXPECT_EQ(ToUtf8(Get(u"r")), "1");
    // r keeps its value between runs, so this time it becomes 2, the Break is not reached and 100
    // is added.
    fScript->Execute();
    EXPECT_EQ(ToUtf8(Get(u"r")), "102");
}

// The finally part has two or more statements in each case, since a pending Break could wrongly
// stop it after the first. In "break" pass 1 adds 100 + 11, pass 2 only 11, and 122 * 2 is 244. In
// "continue" the third pass runs too: 111 + 11 + 111 = 233.
TEST_F(FsCompileSource, AFinallyPartRunsWholeWhenABreakOrContinueIsPending) {
    const TSourceCase cases[] = {
        {"break",
         u"var i, r: Integer; begin for i := 1 to 3 do try if i = 2 then Break; r := r + 100\n"
         u"finally r := r + 1; r := r + 10 end; r := r * 2 end.",
         "244"},
        {"continue",
         u"var i, r: Integer; begin for i := 1 to 3 do try if i = 2 then Continue; r := r + 100\n"
         u"finally r := r + 1; r := r + 10 end end.",
         "233"},
        {"break in a procedure, the finally part calling it again",
         u"var r: Integer; procedure P(n: Integer); var i: Integer;\n"
         u"begin for i := 1 to 3 do try if i = 2 then Break finally r := r + 1; if n > 0 then P(n - 1); r := r + 10 end\n"
         u"end; begin P(1) end.",
         "66"},
    };
    // In the procedure case P(0) adds 11 in each of its two passes, 22 in all. P(1) also makes two
    // passes, each adding 1, those 22 and 10, which gives 66.
    RunCases(cases);
}

TEST_F(FsCompileSource, AVarArgumentIsEvaluatedOnceAndWrittenWhereItWasRead) {
    // Next counts its calls: the write-back after the call must not call it again
    const String next = u"var n: Integer; function Next: Integer; begin n := n + 1; Result := n end;\n";
    // The counter in the result shows a second evaluation at once. In the first case n is 1 and
    // a[1] is 5, which gives 150; computing the index again for the write-back would make n 2 and
    // put the 5 into a[2], which gives 205. In "in a recursion" the calls write 3, 2 and 1 into
    // a[1], a[2] and a[3] with n at 3: 3321.
    const TSourceCase cases[] = {
        {"an array element, a script procedure",
         u"procedure Add(var x: Integer; d: Integer); begin x := x + d end; var a: array[0..3] of Integer; r: Integer;\n"
         u"begin Add(a[Next], 5); r := n * 100 + a[1] * 10 + a[2] end.",
         "150"},
        {"an array element, a standard procedure",
         u"var a: array[0..3] of Integer; r: Integer; begin Inc(a[Next], 7); r := n * 100 + a[1] * 10 + a[2] end.",
         "170"},
        {"a character of a string",
         u"procedure Up(var c: String); begin c := 'X' end; var s: String; r: String;\n"
         u"begin s := 'abc'; Up(s[Next]); r := IntToStr(n) + s end.",
         "1Xbc"},
        {"an indexed property of an object",
         u"procedure Add(var x: Integer; d: Integer); begin x := x + d end; var b: TBox; r: Integer;\n"
         u"begin b := TBox.Create(0); Add(b[Next], 4); r := n * 100 + b[1] * 10 + b[2] end.",
         "140"},
        {"a property of an object a function gives",
         u"var b: TBox; r: Integer; function Box: TBox; begin n := n + 1; Result := b end;\n"
         u"begin b := TBox.Create(3); Inc(Box.Value, 2); r := n * 100 + b.Value end.",
         "105"},
        {"in a recursion",
         u"var a: array[0..3] of Integer; r: Integer;\n"
         u"procedure Mark(var x: Integer; k: Integer); begin x := k; if k > 1 then Mark(a[Next], k - 1) end;\n"
         u"begin Mark(a[Next], 3); r := n * 1000 + a[1] * 100 + a[2] * 10 + a[3] end.",
         "3321"},
    };
    for (const TSourceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fScript = NewScript();
        RegisterBox(fScript.get());
        // The declarations of n and Next go in front, so each program of the table can use them as
        // if it had declared them.
        RunSource(next + c.Source);
        EXPECT_EQ(ToUtf8(Get(u"r")), c.Expected);
    }
}

// Every member is registered, compiled against, registered again under the same name and only then
// used by the running program.
TEST_F(FsCompileSource, AMemberRegisteredAgainKeepsACompiledProgramWorking) {
    // the program compiled before names the members it was compiled with; they stay until the class goes
    TfsClassVariable* box = RegisterBox(fScript.get());
    auto* clicker = new TfsClassVariable(&TClicker::StaticClassInfo(), u"TComponent");
    clicker->SetProgram(fScript.get());
    fScript->Add(clicker->Name(), clicker);
    fScript->AddRegisteredClass(clicker->Name(), clicker);
    clicker->AddEvent(u"OnClick", fsEventClassOf<TScriptNotify>());
    TClicker button(nullptr);
    fScript->AddVariable(u"Button", u"TClicker", Variant(static_cast<Int64>(button.QxHandle())));
    ASSERT_TRUE(Compile(u"var r, clicks: Integer; b: TBox;\n"
                        u"procedure Clicked(Sender: TObject); begin clicks := clicks + 1 end;\n"
                        u"begin b := TBox.Create(3); r := b.Value; Button.OnClick := Clicked end."));
    // The new reader always answers 77, so the 3 expected below proves that the compiled program
    // still reads through the member it was compiled with.
    box->AddProperty(u"Value", u"Integer", [](TObject*, TClass, const String&) { return Variant(77); });
    clicker->AddEvent(u"OnClick", fsEventClassOf<TScriptNotify>());
    fScript->Execute();
    EXPECT_EQ(ToUtf8(Get(u"r")), "3");
    button.Click();
    // The second AddEvent comes before Execute, so the event is installed through the member that
    // has been replaced; it must still reach Clicked, exactly once.
    EXPECT_EQ(ToUtf8(Get(u"clicks")), "1");
}

// Trace: Twice(r, 1) starts with X = 5, then Inner calls Twice(q, 0), which turns 100 into 200,
// and only then does the outer call read its X. It must still find 5 and write 10 to r. If both
// calls shared one set of arguments, it would find those of the inner call.
TEST_F(FsCompileSource, AMethodCalledAgainFromItsOwnHandlerKeepsTheRunningCallsArguments) {
    // the handler calls back into the script, which calls the same method: the outer call's arguments and
    // its var parameter stay its own, with either kind of handler
    for (const bool newHandler : {false, true}) {
        SCOPED_TRACE(newHandler ? "new handler" : "old handler");
        fScript = NewScript();
        TfsClassVariable* box = RegisterBox(fScript.get());
        TfsScript* script = fScript.get();
        const String syntax = u"procedure Twice(var X: Integer; Depth: Integer)";
        // The two branches register the same behaviour with the two handler types; the explicit
        // TfsCallMethodNewEvent selects the one that works on the method helper instead of a
        // variant array.
        if (newHandler)
            box->AddMethod(syntax, TfsCallMethodNewEvent([script](TObject*, TClass, const String&, TfsMethodHelper* AHelper) {
                               // The nested call is made before X is read, so it has the chance to
                               // overwrite the argument. Depth 0 in Inner ends the recursion after
                               // one level.
                               if (AHelper->GetVParam(1).AsInteger() > 0) script->CallFunction(u"Inner", Variant(), true);
                               AHelper->SetVParam(0, Variant(AHelper->GetVParam(0).AsInteger() * 2));
                               return Variant();
                           }));
        else
            box->AddMethod(syntax, [script](TObject*, TClass, const String&, Variant& AParams) {
                if (VarArrayGet(AParams, {1}).AsInteger() > 0) script->CallFunction(u"Inner", Variant(), true);
                // Writing to index 0 of the array is how this kind of handler hands back a var
                // parameter; the other kind uses SetVParam.
                VarArrayPut(AParams, Variant(VarArrayGet(AParams, {0}).AsInteger() * 2), {0});
                return Variant();
            });
        RunSource(u"var r, q: Integer; b: TBox; procedure Inner; begin b.Twice(q, 0) end;\n"
                  u"begin b := TBox.Create(1); r := 5; q := 100; b.Twice(r, 1) end.");
        EXPECT_EQ(ToUtf8(Get(u"r")), "10");
        EXPECT_EQ(ToUtf8(Get(u"q")), "200");
    }
}

TEST_F(FsCompileSource, ACallIntoARunningProcedureThatFailsGivesTheRunningCallItsVariablesBack) {
    // a host handler calls the running procedure again, the inner call fails and the handler goes on: the
    // running call goes on with its own parameter and local
    const struct {
        const char* name;
        // Each entry calls P while P is already running and has to fail: with n = 0 the division
        // raises, and the last entry passes more arguments than P declares.
        std::function<void(TfsScript*)> call;
    } cases[] = {
        {"CallFunction", [](TfsScript* s) { s->CallFunction(u"P", VarArrayOf({Variant(0)}), true); }},
        {"CallFunction1",
         [](TfsScript* s) {
             Variant args = VarArrayOf({Variant(0)});
             s->CallFunction1(u"P", args, true);
         }},
        {"CallFunction2",
         [](TfsScript* s) {
             s->CallFunction2(static_cast<TfsProcVariable*>(s->Find(u"P")), VarArrayOf({Variant(0)}));
         }},
        {"too many arguments", [](TfsScript* s) { s->CallFunction(u"P", VarArrayOf({Variant(0), Variant(0)}), true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fScript = NewScript();
        TfsClassVariable* box = RegisterBox(fScript.get());
        TfsScript* script = fScript.get();
        box->AddMethod(u"procedure Fire", [script, &c](TObject*, TClass, const String&, Variant&) {
            // The check also swallows the exception, so Fire returns normally and the outer P goes
            // on after its call.
            EXPECT_ANY_THROW(c.call(script));
            return Variant();
        });
        // P(1) sets loc to 11 and calls Fire. The inner P(0) sets loc to 10 and fails at 1 div 0.
        // The outer call must then compute 11 * 100 + 1 = 1101; with the values of the failed call
        // still in place it would be 1000.
        RunSource(u"var r: Integer; b: TBox;\n"
                  u"procedure P(n: Integer); var loc: Integer;\n"
                  u"begin loc := n + 10; if n = 0 then loc := 1 div n; if n = 1 then b.Fire; r := loc * 100 + n end;\n"
                  u"begin b := TBox.Create(1); P(1) end.");
        EXPECT_EQ(ToUtf8(Get(u"r")), "1101");
    }
}
