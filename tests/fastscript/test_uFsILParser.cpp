// Programs stated as intermediate code, compiled into scripts and run: every statement kind, procedures,
// arrays, strings, sets, a registered host class, the compile errors with their positions, used units, the
// intermediate-code round trip and late binding.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "FsCompilerFixture.h"
#include "platform/rtl/StrUtils.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uFsDesignator.h"
#include "xmldoc/uXMLTree.h"

using namespace il;

namespace {

// Adds only a suite name to FsCompilerFixture. The tests work on the inherited fScript and replace
// it whenever a test needs a second program with none of the first one's names.
class FsILParser : public FsCompilerFixture {};

// One program of the run table. A case must declare a variable r, because the loop reads the
// result from it; Decls and Main may each hold several elements joined into one string.
struct TRunCase {
    const char* Name;
    String Decls; // declarations before the main block
    String Main;  // the main block's statements
    String Expected;
};

// A case is judged by the final text of r alone, so a wrong order or number of steps has to show
// there. That is why several loops append instead of adding: r := r * 10 + i turns 3, 2, 1 into
// 321, while a sum could not tell it from 1, 2, 3.
TEST_F(FsILParser, StatementKindsRunAsWritten) {
    const String r = u"r";
    // In the downto case i is still 1 after the loop, so 321 becomes 3211. The loop from 5 to 1
    // never runs and i keeps its 7. The repeat case skips n = 2 and 4 and adds 1 + 3 + 5. In the
    // except case 1 DIV 0 raises, so r := 1 is passed over. String indexes count from 1: abc
    // becomes aXc, and its third character is appended.
    const TRunCase cases[] = {
        {"precedence", Var(r, u"Integer"),
         Let(r, Expr({Int(1), Op(u"+"), Int(2), Op(u"*"), Op(u"("), Int(3), Op(u"-"), Int(1), Op(u")")})),
         u"5"},
        {"compound assignment in a loop", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(1), I(4), Let(r, Expr({DN(r), Op(u"+"), DN(u"i")}))), u"10"},
        {"for downto, variable keeps the last value", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(3), I(1), Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})), true) +
             Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})),
         u"3211"},
        {"for without iterations", Var(r, u"Integer") + Var(u"i", u"Integer"),
         Let(u"i", I(7)) + For(u"i", I(5), I(1), Let(r, I(1))) + Let(r, Expr({DN(r), Op(u"+"), DN(u"i")})),
         u"7"},
        {"if else", Var(r, u"String"),
         If(Expr({Int(2), Op(u">"), Int(3)}), Let(r, S(u"yes")), Let(r, S(u"no"))), u"no"},
        {"empty then", Var(r, u"Integer"),
         If(Expr({Bool(true)}), String(), Let(r, I(1))) + Let(r, Expr({DN(r), Op(u"+"), Int(2)})), u"2"},
        {"case with lists, ranges and else", Var(r, u"String") + Var(u"i", u"Integer"),
         For(u"i", I(1), I(6),
             Case(V(u"i"),
                  {Selector(Set({I(1), I(3)}), Let(r, Expr({DN(r), Op(u"+"), Str(u"a")}))),
                   Selector(Set({I(4), Range(), I(5)}), Let(r, Expr({DN(r), Op(u"+"), Str(u"b")})))},
                  Let(r, Expr({DN(r), Op(u"+"), Str(u"-")})))),
         u"a-abb-"},
        {"while with break", Var(r, u"Integer"),
         While(Expr({Bool(true)}), Block({Let(r, Expr({DN(r), Op(u"+"), Int(1)})),
                                          If(Expr({DN(r), Op(u"="), Int(3)}), Flow(u"break"))})),
         u"3"},
        {"repeat with continue still tests the condition", Var(r, u"Integer") + Var(u"n", u"Integer"),
         Repeat({Let(u"n", Expr({DN(u"n"), Op(u"+"), Int(1)})),
                 If(Expr({DN(u"n"), Op(u"MOD"), Int(2), Op(u"="), Int(0)}), Flow(u"continue")),
                 Let(r, Expr({DN(r), Op(u"+"), DN(u"n")}))},
                Expr({DN(u"n"), Op(u">="), Int(5)})),
         u"9"},
        {"try except catches", Var(r, u"Integer"),
         Try(u"except", {Let(r, Expr({Int(1), Op(u"DIV"), Int(0)})), Let(r, I(1))}, {Let(r, I(7))}), u"7"},
        {"try finally runs the handler", Var(r, u"Integer"),
         Try(u"finally", {Let(r, I(1))}, {Let(r, Expr({DN(r), Op(u"*"), Int(10)}))}), u"10"},
        {"not, and, or, xor", Var(r, u"Boolean"),
         Let(r, Expr({Op(u"NOT"), Bool(false), Op(u"AND"), Op(u"("), Bool(false), Op(u"OR"), Bool(true),
                      Op(u")"), Op(u"XOR"), Bool(false)})),
         u"True"},
        {"unary minus and real division", Var(r, u"Extended"),
         Let(r, Expr({Op(u"UNMINUS"), Int(7), Op(u"/"), Int(2)})), u"-3.5"},
        {"int64 arithmetic", Var(r, u"Int64"), Let(r, Expr({Int(4000000000LL), Op(u"*"), Int(2)})),
         u"8000000000"},
        {"set membership", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(0), I(6),
             If(Expr({DN(u"i"), Op(u"IN"), Set({I(1), I(3), Range(), I(5)})}),
                Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})))),
         u"1345"},
        {"string characters", Var(r, u"String"),
         Let(r, S(u"abc")) + Assign(D({NB(r, u"[", {I(2)})}), S(u"X")) +
             Let(r, Expr({DN(r), Op(u"+"), D({NB(r, u"[", {I(3)})})})),
         u"aXcc"},
        {"constants and enumerations",
         Const(u"cBase", I(40)) + Type(u"TColor", Enum({u"clRed", u"clGreen"})) + Var(u"c", u"TColor") +
             Var(r, u"Integer"),
         Let(u"c", V(u"clGreen")) +
             If(Expr({DN(u"c"), Op(u"="), DN(u"clGreen")}), Let(r, Expr({DN(u"cBase"), Op(u"+"), Int(2)}))),
         u"42"},
        {"initial values", Var(r, u"Integer", I(5)) + Var(u"s", u"String", S(u"x")),
         Let(r, Expr({DN(r), Op(u"*"), Int(2)})), u"10"},
        {"nil in a variant", Var(r, u"Variant"),
         Let(r, I(1)) + Let(r, Expr({Nil()})) +
             If(Expr({DN(r), Op(u"="), Nil()}), String(), Let(r, S(u"wrong"))),
         u""},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fScript = NewScript();
        Run(Program({c.Decls}, {c.Main}));
        EXPECT_EQ(ToUtf8(Get(r)), ToUtf8(c.Expected));
    }
}

// Run comes first and calls procedures declared after it, so names must resolve regardless of
// order. Fib sets its result in two ways: through Result when x < 2, otherwise by assigning to its
// own name, where Fib without brackets is the result and Fib with an argument is a call.
TEST_F(FsILParser, ProceduresTakeValueVarAndDefaultParameters) {
    // Fib is called before its declaration and recurses; Twice changes its var parameter; Add fills its
    // default
    Run(Program(
        {Var(u"f", u"Integer"), Var(u"s1", u"Integer"), Var(u"s2", u"Integer"), Var(u"n", u"Integer"),
         Proc(u"Run", String(), {},
              {Let(u"f", Expr({D({NB(u"Fib", u"(", {I(10)})})})),
               Let(u"s1", Expr({D({NB(u"Add", u"(", {I(1), I(2)})})})),
               Let(u"s2", Expr({D({NB(u"Add", u"(", {I(5)})})})), Call(D({NB(u"Twice", u"(", {V(u"n")})}))}),
         Proc(u"Add", u"Integer", {Param(u"a", u"Integer"), Param(u"b", u"Integer", false, I(100))},
              {Let(u"Result", Expr({DN(u"a"), Op(u"+"), DN(u"b")}))}),
         Proc(u"Fib", u"Integer", {Param(u"x", u"Integer")},
              {If(Expr({DN(u"x"), Op(u"<"), Int(2)}), Let(u"Result", V(u"x")),
                  Let(u"Fib", Expr({D({NB(u"Fib", u"(", {Expr({DN(u"x"), Op(u"-"), Int(1)})})}), Op(u"+"),
                                    D({NB(u"Fib", u"(", {Expr({DN(u"x"), Op(u"-"), Int(2)})})})})))}),
         Proc(u"Twice", String(), {Param(u"v", u"Integer", true)},
              {Let(u"v", Expr({DN(u"v"), Op(u"+"), Int(21)})),
               Let(u"v", Expr({DN(u"v"), Op(u"*"), Int(2)}))})},
        {Call(DN(u"Run"))}));
    EXPECT_EQ(ToUtf8(Get(u"f")), "55");
    EXPECT_EQ(ToUtf8(Get(u"s1")), "3");
    // The omitted b takes its default: 5 + 100.
    EXPECT_EQ(ToUtf8(Get(u"s2")), "105");
    // n starts at 0 and Twice changes it in place: (0 + 21) * 2. Passing a copy would leave it at
    // 0.
    EXPECT_EQ(ToUtf8(Get(u"n")), "42");
}

TEST_F(FsILParser, NestedProceduresExitAndLocals) {
    // Inner works on k, a local of the enclosing Outer. Its exit ends Inner alone and skips k :=
    // -100. The exit inside the try leaves Outer, but only after the finally handler has run, and
    // skips Result := -1.
    Run(Program(
        {Var(u"r", u"Integer"),
         Proc(u"Outer", u"Integer",
              {Var(u"k", u"Integer"),
               Proc(u"Inner", String(), {},
                    {Let(u"k", Expr({DN(u"k"), Op(u"+"), Int(5)})), Flow(u"exit"), Let(u"k", I(-100))})},
              {Let(u"k", I(1)), Call(DN(u"Inner")), Call(DN(u"Inner")), Let(u"Result", V(u"k")),
               Try(u"finally", {Flow(u"exit")}, {Let(u"Result", Expr({DN(u"Result"), Op(u"*"), Int(2)}))}),
               Let(u"Result", I(-1))})},
        {Let(u"r", Expr({DN(u"Outer")}))}));
    // k goes 1, 6, 11, and the handler doubles the result. 11 would mean that exit had bypassed
    // the handler, -1 that it had not left Outer.
    EXPECT_EQ(ToUtf8(Get(u"r")), "22");
}

TEST_F(FsILParser, ArraysWithDeclaredBounds) {
    // g[i, 0] and g[i][1] are two spellings of a two-dimensional access; the second uses a
    // further, nameless index node. Indexes are relative to the declared low bound, so a[6] is the
    // second of the three elements 5 to 7.
    Run(Program({Type(u"TGrid", Array(u"Integer", {{1, 3}, {0, 1}})), Var(u"g", u"TGrid"),
                 ArrayVar(u"a", Array(u"String", {{5, 7}})), Var(u"i", u"Integer"), Var(u"r", u"String"),
                 Proc(u"Sum", u"Integer", {Var(u"j", u"Integer")},
                      {For(u"j", I(1), I(3),
                           Let(u"Result",
                               Expr({DN(u"Result"), Op(u"+"), D({NB(u"g", u"[", {V(u"j"), I(0)})}), Op(u"+"),
                                     D({NB(u"g", u"[", {V(u"j")}), NB(String(), u"[", {I(1)})})})))})},
                {For(u"i", I(1), I(3),
                     Block({Assign(D({NB(u"g", u"[", {V(u"i"), I(0)})}), V(u"i")),
                            Assign(D({NB(u"g", u"[", {V(u"i")}), NB(String(), u"[", {I(1)})}),
                                   Expr({DN(u"i"), Op(u"*"), Int(10)}))})),
                 Assign(D({NB(u"a", u"[", {I(6)})}), S(u"six")),
                 Let(u"r", Expr({D({NB(u"a", u"[", {I(5)})}), Op(u"+"), D({NB(u"a", u"[", {I(6)})})})),
                 Let(u"i", Expr({D({NB(u"Sum", u"(", {})})}))}));
    // a[5] starts empty; Sum = (1+2+3) + (10+20+30)
    EXPECT_EQ(ToUtf8(Get(u"r")), "six");
    EXPECT_EQ(ToUtf8(Get(u"i")), "66");
}

TEST_F(FsILParser, IndexOutsideStringOrArrayRaises) {
    // A bad index is a run-time error here, so the program must load. The value of i picks the
    // access: 0 takes a[3], one past the bounds 0 to 2, any other value takes s[3], one past the
    // end of ab.
    ASSERT_TRUE(
        Load(Program({ArrayVar(u"a", Array(u"Integer", {{0, 2}})), Var(u"s", u"String", S(u"ab")),
                      Var(u"x", u"Variant"), Var(u"i", u"Integer")},
                     {If(Expr({DN(u"i"), Op(u"="), Int(0)}), Let(u"x", Expr({D({NB(u"a", u"[", {I(3)})})})),
                         Let(u"x", Expr({D({NB(u"s", u"[", {I(3)})})})))})));
    EXPECT_ANY_THROW(fScript->Execute());
    // Runs the same compiled script again after the exception, now through the string branch.
    fScript->SetVariable(u"i", 1);
    EXPECT_ANY_THROW(fScript->Execute());
}

TEST_F(FsILParser, RegisteredClassPropertiesMethodsConstructorAndDefaultProperty) {
    RegisterBox(fScript.get());
    // Value goes from 5 to 6, and b[2] := 10 reaches Items through the default property. r is
    // taken before the with block doubles Value, hence 6 + 10. At the end b passes through a
    // Variant and is cast back with TBox(v), which must still give the same object.
    Run(Program({Var(u"b", u"TBox"), Var(u"v", u"Variant"), Var(u"r", u"Integer"), Var(u"s", u"String"),
                 Var(u"c", u"Integer")},
                {Let(u"b", Expr({D({N(u"TBox"), NB(u"Create", u"(", {I(5)})})})),
                 Assign(D({N(u"b"), N(u"Value")}), Expr({D({N(u"b"), N(u"Value")}), Op(u"+"), Int(1)})),
                 Assign(D({NB(u"b", u"[", {I(2)})}), I(10)),
                 Let(u"r", Expr({D({N(u"b"), NB(u"Add", u"(", {Expr({D({NB(u"b", u"[", {I(2)})})})})})})),
                 With(DN(u"b"),
                      Block({Let(u"Value", Expr({DN(u"Value"), Op(u"*"), Int(2)})), Let(u"s", V(u"Name"))})),
                 Let(u"v", V(u"b")), Let(u"c", Expr({D({NB(u"TBox", u"(", {V(u"v")}), N(u"Value")})}))}));
    ASSERT_EQ(fBoxes.size(), 1u);
    EXPECT_EQ(fConstructedMagic, 42); // the constructor got a constructed instance
    EXPECT_EQ(fBoxes[0]->Value, 12);
    EXPECT_EQ(fBoxes[0]->Items[2], 10);
    EXPECT_EQ(ToUtf8(Get(u"r")), "16");
    EXPECT_EQ(ToUtf8(Get(u"s")), "box");
    EXPECT_EQ(ToUtf8(Get(u"c")), "12");
}

// A program that must not load, with the exact message and the row:column the script has to
// report.
struct TErrorCase {
    const char* Name;
    String IL;
    String Message;
    String Pos;
};

// The positions are set by hand on chosen elements, so the cases show which element gets the
// blame. An unknown member in a call at 2:5 is reported at its own node, 2:7, and a type clash at
// the operator, 4:9, not at the expression's 4:7. An unbalanced bracket, by contrast, is reported
// at the whole expression.
TEST_F(FsILParser, CompileErrorsNameTheirPosition) {
    const String p = u"<program>";
    const String q = u"</program>";
    const TErrorCase cases[] = {
        {"unknown identifier", Program({}, {Let(u"x", I(1), u"3:5")}), u"Unknown identifier: x", u"3:5"},
        {"unknown member", Program({Var(u"b", u"TBox")}, {Call(D({N(u"b"), N(u"Nope", u"2:7")}), u"2:5")}),
         u"Unknown identifier: Nope", u"2:7"},
        {"incompatible operator",
         Program({Var(u"i", u"Integer")}, {Let(u"i", Expr({Int(1), Op(u"+", u"4:9"), Str(u"a")}, u"4:7"))}),
         u"Incompatible types", u"4:9"},
        {"incompatible assignment", Program({Var(u"i", u"Integer")}, {Let(u"i", Expr({Str(u"a")}, u"2:6"))}),
         u"Incompatible types", u"2:6"},
        {"condition not boolean", Program({}, {If(Expr({Int(1)}, u"5:4"), String())}), u"Incompatible types",
         u"5:4"},
        {"assignment to a constant", Program({Const(u"C", I(1))}, {Let(u"C", I(2), u"6:1")}),
         u"Variable expected", u"6:1"},
        {"assignment to a read-only property",
         Program({Var(u"b", u"TBox")}, {Assign(D({N(u"b"), N(u"Name")}, u"7:2"), S(u"x"))}),
         u"Variable expected", u"7:2"},
        {"for over a constant",
         Program({Const(u"C", I(1))}, {For(u"C", I(1), I(2), String(), false, u"8:3")}), u"Variable expected",
         u"8:3"},
        {"var argument not a variable",
         Program({Proc(u"P", String(), {Param(u"v", u"Integer", true)}, {})},
                 {Call(D({NB(u"P", u"(", {Expr({Int(1)}, u"9:9")})}))}),
         u"Variable expected", u"9:9"},
        {"too few arguments",
         Program({Proc(u"P", String(), {Param(u"a", u"Integer")}, {})}, {Call(D({N(u"P", u"3:3")}))}),
         u"Not enough actual parameters", u"3:3"},
        {"too many arguments",
         Program({Proc(u"P", String(), {}, {})}, {Call(D({NB(u"P", u"(", {I(1)}, u"3:4")}))}),
         u"Too many actual parameters", u"3:4"},
        {"redeclared", Program({Var(u"a", u"Integer"), Var(u"A", u"String", String(), u"2:5")}, {}),
         u"Identifier redeclared: A", u"2:5"},
        {"unknown type", Program({Var(u"a", u"TNothing", String(), u"1:9")}, {}),
         u"Unknown identifier: TNothing", u"1:9"},
        {"unknown element", p + u"<goto pos=\"2:2\"/>" + q, u"Invalid intermediate code", u"2:2"},
        {"unknown attribute", p + u"<var name=\"a\" type=\"Integer\" color=\"red\" pos=\"1:2\"/>" + q,
         u"Invalid intermediate code", u"1:2"},
        {"operator without operand",
         Program({Var(u"i", u"Integer")}, {Let(u"i", Expr({Int(1), Op(u"+", u"1:4")}))}),
         u"Invalid intermediate code", u"1:1"},
        {"unbalanced bracket",
         Program({Var(u"i", u"Integer")}, {Let(u"i", Expr({Op(u"("), Int(1)}, u"2:3"))}),
         u"Invalid intermediate code", u"2:3"},
        {"not a program", u"<dsgn/>", u"Invalid intermediate code", u""},
        {"unit not found", u"<program><uses><unit name=\"Missing\" pos=\"1:6\"/></uses></program>",
         u"Unit 'Missing' not found", u"1:6"},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fScript = NewScript();
        // Two cases declare a TBox variable; without the class they would fail on the type name
        // and not on the point they test.
        RegisterBox(fScript.get());
        EXPECT_FALSE(Load(c.IL));
        EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), ToUtf8(c.Message));
        EXPECT_EQ(ToUtf8(fScript->ErrorPos()), ToUtf8(c.Pos));
        EXPECT_EQ(ToUtf8(fScript->ErrorUnit()), "");
    }
}

// The sanitizers' redzones make every frame several times a release build's: the deepest document the
// parser accepts is loaded on a stack sized for that, as a host's thread would give a release build.
void OnIlParserLargeStack(const std::function<void()>& AWork) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, size_t(256) << 20);
    pthread_t thread;
    auto body = [](void* AArg) -> void* {
        (*static_cast<const std::function<void()>*>(AArg))();
        return nullptr;
    };
    // AWork travels by address, which stays valid because the join below holds this function until
    // the thread has ended. As the caller waits meanwhile, the work can use fScript without a
    // lock. The const_cast only serves the void* parameter; body reads the pointer back as const.
    ASSERT_EQ(::pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&AWork)), 0);
    ::pthread_attr_destroy(&attr);
    ::pthread_join(thread, nullptr);
}

TEST_F(FsILParser, DeepOrBrokenDocumentsGiveAnError) {
    // F(F(...F(1)...)): three elements per call
    auto nested = [](int ADepth) {
        String open, close;
        for (int i = 0; i < ADepth; ++i) {
            open += u"<expr pos=\"1:1\"><dsgn pos=\"1:1\"><node name=\"F\" br=\"(\">";
            close += u"</node></dsgn></expr>";
        }
        // F returns x + 1, so the result counts the calls really made: 1 + ADepth.
        return Program({Var(u"r", u"Integer"), Proc(u"F", u"Integer", {Param(u"x", u"Integer")},
                                                    {Let(u"Result", Expr({DN(u"x"), Op(u"+"), Int(1)}))})},
                       {Let(u"r", open + I(1) + close)});
    };
    OnIlParserLargeStack([&] {
        // 900 calls are 2700 nested elements and must still run; 1100 calls are 3300 and must be
        // refused with an ordinary error. The accepted depth therefore ends somewhere between the
        // two.
        Run(nested(900));
        EXPECT_EQ(ToUtf8(Get(u"r")), "901");
        fScript = NewScript();
        EXPECT_FALSE(Load(nested(1100)));
        EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), "Invalid intermediate code");
    });
    EXPECT_FALSE(Load(u"<program><compound"));
    EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), "Invalid intermediate code");
}

TEST_F(FsILParser, UsedUnitsComeFromTheHostAndCarryTheirName) {
    TFsScriptHandlers handlers;
    // The main block sets counter to 100 and Bump returns it raised by one, so the final 102
    // proves both that the block ran first and that Bump ran twice.
    const String unitIL = Program(
        {Var(u"counter", u"Integer"),
         Proc(u"Bump", u"Integer", {},
              {Let(u"counter", Expr({DN(u"counter"), Op(u"+"), Int(1)})), Let(u"Result", V(u"counter"))})},
        {Let(u"counter", I(100))});
    String asked;
    fScript->OnGetILUnit = handlers.GetILUnit([&](TfsScript*, const String& AName, String& AText) {
        asked += AName + u";";
        if (SameText(AName, u"Counters")) AText = unitIL;
        if (SameText(AName, u"Broken")) AText = Program({}, {Let(u"nothing", I(1), u"4:2")});
    });
    String lines;
    fScript->OnRunLine = handlers.RunLine([&](TfsScript*, const String& AUnit, const String& APos) {
        lines += (AUnit.empty() ? String(u"main") : AUnit) + u"@" + APos + u";";
    });
    // a unit named twice is taken once; its main block runs before the program's
    Run(u"<program><uses><unit name=\"Counters\"/><unit name=\"counters\"/></uses>" + Var(u"r", u"Integer") +
        u"<compound>" + Call(DN(u"Bump")) + Let(u"r", Expr({DN(u"Bump")})) + u"</compound></program>");
    EXPECT_EQ(ToUtf8(Get(u"r")), "102");
    // The two names differ only in letter case and count as one unit, so the host is asked once.
    EXPECT_EQ(ToUtf8(asked), "Counters;");
    // In order: the unit's counter := 100, the program's call followed by the two statements of
    // Bump, then the assignment to r followed by the same two. The unit name switches back to main
    // after each call.
    EXPECT_EQ(ToUtf8(lines),
              "Counters@1:1;main@1:1;Counters@1:1;Counters@1:1;main@1:1;Counters@1:1;Counters@1:1;");

    // Now a unit that does not compile: the error must name the unit, and the position belongs to
    // the unit's text, not to the program using it.
    fScript = NewScript();
    fScript->OnGetILUnit = handlers.GetILUnit([&](TfsScript*, const String&, String& AText) {
        AText = Program({}, {Let(u"nothing", I(1), u"4:2")});
    });
    EXPECT_FALSE(Load(u"<program><uses><unit name=\"Broken\"/></uses></program>"));
    EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), "Unknown identifier: nothing");
    EXPECT_EQ(ToUtf8(fScript->ErrorPos()), "4:2");
    EXPECT_EQ(ToUtf8(fScript->ErrorUnit()), "Broken");
}

TEST_F(FsILParser, IntermediateCodeRoundTripRunsTheSameProgram) {
    // The initial value of s consists of the five characters that are special in XML, so it
    // survives only if saving escapes them and loading restores them.
    const String program = Program({Var(u"r", u"Integer"), Var(u"s", u"String", S(u"<&\"'>")),
                                    Proc(u"Sq", u"Integer", {Param(u"x", u"Integer")},
                                         {Let(u"Result", Expr({DN(u"x"), Op(u"*"), DN(u"x")}))})},
                                   {Let(u"r", Expr({D({NB(u"Sq", u"(", {I(12)})})}))});
    TfsILParser first(fScript.get());
    {
        const std::string utf8 = ToUtf8(program);
        TBytesStream in(TBytes(utf8.begin(), utf8.end()));
        ASSERT_TRUE(first.LoadILScript(&in));
    }
    TBytesStream saved;
    first.SaveILScript(&saved, true);
    // Writing leaves the stream at its end, so go back to the start before it is read.
    saved.SetPosition(0);
    // This script receives nothing but the saved bytes, so nothing can carry over from fScript.
    std::unique_ptr<TfsScript> fresh = NewScript();
    ASSERT_TRUE(fresh->SetILCode(&saved)) << ToUtf8(fresh->ErrorMsg());
    fresh->Execute();
    EXPECT_EQ(ToUtf8(VarToStr(fresh->GetVariable(u"r"))), "144");
    EXPECT_EQ(ToUtf8(VarToStr(fresh->GetVariable(u"s"))), "<&\"'>");
}

TEST_F(FsILParser, LateBoundDesignatorsResolveAtFirstUse) {
    // Later is not declared in the program. The first statement reads through it and the second
    // also writes, so both directions of an unresolved name are covered.
    const String program = Program(
        {Var(u"r", u"Variant")},
        {Let(u"r", Expr({D({N(u"Later", u"2:3"), N(u"Value")})})),
         Assign(D({N(u"Later"), N(u"Value")}), Expr({D({N(u"Later"), N(u"Value")}), Op(u"+"), Int(1)}))});
    RegisterBox(fScript.get());
    EXPECT_FALSE(Load(program));
    EXPECT_EQ(ToUtf8(fScript->ErrorMsg()), "Unknown identifier: Later");

    fScript = NewScript();
    RegisterBox(fScript.get());
    // Has to be set before Load, because compiling is the step that must leave the unknown name
    // open.
    fScript->SetUseClassLateBinding(true);
    ASSERT_TRUE(Load(program)) << ToUtf8(fScript->ErrorMsg());
    TBox box;
    box.Value = 41;
    // Later is added after the compile and before the run. The object is passed as its handle
    // inside a Variant, so the script changes this very box, which must stay alive until Execute
    // returns.
    fScript->AddVariable(u"Later", u"TBox", Variant(static_cast<Int64>(box.QxHandle())));
    fScript->Execute();
    EXPECT_EQ(ToUtf8(Get(u"r")), "41");
    EXPECT_EQ(box.Value, 42);

    // a name still unknown at the first use is that use's error
    fScript = NewScript();
    fScript->SetUseClassLateBinding(true);
    ASSERT_TRUE(Load(program));
    EXPECT_ANY_THROW(fScript->Execute());
}

TEST_F(FsILParser, ExceptionThroughTryFinallyIsReportedOnce) {
    TFsScriptHandlers handlers;
    int reports = 0;
    String where;
    fScript->OnError = handlers.Error([&](TfsScript*, const String&, const String& APos, const String&) {
        ++reports;
        where = APos;
    });
    // r starts at 0, so 1 DIV r fails while running, at 2:3. The handler statements and the try
    // have other positions, so blaming the wrong one would be noticed.
    ASSERT_TRUE(Load(Program({Var(u"r", u"Integer")},
                             {Try(u"finally", {Let(u"r", Expr({Int(1), Op(u"DIV"), DN(u"r")}), u"2:3")},
                                  {Let(u"r", I(5), u"3:3"), Let(u"r", I(6), u"4:3")}, u"1:1")})));
    EXPECT_ANY_THROW(fScript->Execute());
    // The exception passes through the try on its way out of Execute; that must not cause a second
    // report.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ToUtf8(where), "2:3");
    EXPECT_EQ(ToUtf8(Get(u"r")), "6");
}

} // namespace
