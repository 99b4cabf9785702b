// Programs stated as intermediate code, compiled into scripts and run: every statement kind, procedures,
// arrays, strings, sets, a registered host class, the compile errors with their positions, used units, the
// intermediate-code round trip and late binding.
#include <gtest/gtest.h>

#include "FsCompilerFixture.h"
#include "scripting/uFsDesignator.h"
#include "xmldoc/uXMLTree.h"

using namespace il;

namespace {

class FsILParser : public FsCompilerFixture {};

struct TRunCase {
    const char* Name;
    String Decls; // declarations before the main block
    String Main;  // the main block's statements
    String Expected;
};

TEST_F(FsILParser, StatementKindsRunAsWritten) {
    const String r = u"r";
    const TRunCase cases[] = {
        {"precedence", Var(r, u"Integer"),
         Let(r, Expr({Int(1), Op(u"+"), Int(2), Op(u"*"), Op(u"("), Int(3), Op(u"-"), Int(1), Op(u")")})), u"5"},
        {"compound assignment in a loop", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(1), I(4), Let(r, Expr({DN(r), Op(u"+"), DN(u"i")}))), u"10"},
        {"for downto, variable keeps the last value", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(3), I(1), Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})), true) +
             Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})),
         u"3211"},
        {"for without iterations", Var(r, u"Integer") + Var(u"i", u"Integer"),
         Let(u"i", I(7)) + For(u"i", I(5), I(1), Let(r, I(1))) + Let(r, Expr({DN(r), Op(u"+"), DN(u"i")})), u"7"},
        {"if else", Var(r, u"String"),
         If(Expr({Int(2), Op(u">"), Int(3)}), Let(r, S(u"yes")), Let(r, S(u"no"))), u"no"},
        {"empty then", Var(r, u"Integer"), If(Expr({Bool(true)}), String(), Let(r, I(1))) + Let(r, Expr({DN(r), Op(u"+"), Int(2)})), u"2"},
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
         Let(r, Expr({Op(u"NOT"), Bool(false), Op(u"AND"), Op(u"("), Bool(false), Op(u"OR"), Bool(true), Op(u")"),
                      Op(u"XOR"), Bool(false)})),
         u"True"},
        {"unary minus and real division", Var(r, u"Extended"), Let(r, Expr({Op(u"UNMINUS"), Int(7), Op(u"/"), Int(2)})),
         u"-3.5"},
        {"int64 arithmetic", Var(r, u"Int64"), Let(r, Expr({Int(4000000000LL), Op(u"*"), Int(2)})), u"8000000000"},
        {"set membership", Var(r, u"Integer") + Var(u"i", u"Integer"),
         For(u"i", I(0), I(6),
             If(Expr({DN(u"i"), Op(u"IN"), Set({I(1), I(3), Range(), I(5)})}),
                Let(r, Expr({DN(r), Op(u"*"), Int(10), Op(u"+"), DN(u"i")})))),
         u"1345"},
        {"string characters", Var(r, u"String"),
         Let(r, S(u"abc")) + Assign(D({NB(r, u"[", {I(2)})}), S(u"X")) +
             Let(r, Expr({DN(r), Op(u"+"), D({NB(r, u"[", {I(3)})})})),
         u"aXcc"},
        {"constants and enumerations", Const(u"cBase", I(40)) + Type(u"TColor", Enum({u"clRed", u"clGreen"})) +
                                           Var(u"c", u"TColor") + Var(r, u"Integer"),
         Let(u"c", V(u"clGreen")) +
             If(Expr({DN(u"c"), Op(u"="), DN(u"clGreen")}), Let(r, Expr({DN(u"cBase"), Op(u"+"), Int(2)}))),
         u"42"},
        {"initial values", Var(r, u"Integer", I(5)) + Var(u"s", u"String", S(u"x")),
         Let(r, Expr({DN(r), Op(u"*"), Int(2)})), u"10"},
        {"nil in a variant", Var(r, u"Variant"), Let(r, I(1)) + Let(r, Expr({Nil()})) +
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

TEST_F(FsILParser, ProceduresTakeValueVarAndDefaultParameters) {
    // Fib is called before its declaration and recurses; Twice changes its var parameter; Add fills its default
    Run(Program(
        {Var(u"f", u"Integer"), Var(u"s1", u"Integer"), Var(u"s2", u"Integer"), Var(u"n", u"Integer"),
         Proc(u"Run", String(), {},
              {Let(u"f", Expr({D({NB(u"Fib", u"(", {I(10)})})})),
               Let(u"s1", Expr({D({NB(u"Add", u"(", {I(1), I(2)})})})),
               Let(u"s2", Expr({D({NB(u"Add", u"(", {I(5)})})})),
               Call(D({NB(u"Twice", u"(", {V(u"n")})}))}),
         Proc(u"Add", u"Integer", {Param(u"a", u"Integer"), Param(u"b", u"Integer", false, I(100))},
              {Let(u"Result", Expr({DN(u"a"), Op(u"+"), DN(u"b")}))}),
         Proc(u"Fib", u"Integer", {Param(u"x", u"Integer")},
              {If(Expr({DN(u"x"), Op(u"<"), Int(2)}), Let(u"Result", V(u"x")),
                  Let(u"Fib", Expr({D({NB(u"Fib", u"(", {Expr({DN(u"x"), Op(u"-"), Int(1)})})}), Op(u"+"),
                                    D({NB(u"Fib", u"(", {Expr({DN(u"x"), Op(u"-"), Int(2)})})})})))}),
         Proc(u"Twice", String(), {Param(u"v", u"Integer", true)},
              {Let(u"v", Expr({DN(u"v"), Op(u"+"), Int(21)})), Let(u"v", Expr({DN(u"v"), Op(u"*"), Int(2)}))})},
        {Call(DN(u"Run"))}));
    EXPECT_EQ(ToUtf8(Get(u"f")), "55");
    EXPECT_EQ(ToUtf8(Get(u"s1")), "3");
    EXPECT_EQ(ToUtf8(Get(u"s2")), "105");
    EXPECT_EQ(ToUtf8(Get(u"n")), "42");
}

TEST_F(FsILParser, NestedProceduresExitAndLocals) {
    Run(Program({Var(u"r", u"Integer"),
                 Proc(u"Outer", u"Integer", {Var(u"k", u"Integer"),
                                             Proc(u"Inner", String(), {},
                                                  {Let(u"k", Expr({DN(u"k"), Op(u"+"), Int(5)})), Flow(u"exit"),
                                                   Let(u"k", I(-100))})},
                      {Let(u"k", I(1)), Call(DN(u"Inner")), Call(DN(u"Inner")), Let(u"Result", V(u"k")),
                       Try(u"finally", {Flow(u"exit")}, {Let(u"Result", Expr({DN(u"Result"), Op(u"*"), Int(2)}))}),
                       Let(u"Result", I(-1))})},
                {Let(u"r", Expr({DN(u"Outer")}))}));
    EXPECT_EQ(ToUtf8(Get(u"r")), "22");
}

TEST_F(FsILParser, ArraysWithDeclaredBounds) {
    Run(Program({Type(u"TGrid", Array(u"Integer", {{1, 3}, {0, 1}})), Var(u"g", u"TGrid"),
                 ArrayVar(u"a", Array(u"String", {{5, 7}})), Var(u"i", u"Integer"), Var(u"r", u"String"),
                 Proc(u"Sum", u"Integer", {Var(u"j", u"Integer")},
                      {For(u"j", I(1), I(3),
                           Let(u"Result", Expr({DN(u"Result"), Op(u"+"), D({NB(u"g", u"[", {V(u"j"), I(0)})}), Op(u"+"),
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
    ASSERT_TRUE(Load(Program({ArrayVar(u"a", Array(u"Integer", {{0, 2}})), Var(u"s", u"String", S(u"ab")),
                              Var(u"x", u"Variant"), Var(u"i", u"Integer")},
                             {If(Expr({DN(u"i"), Op(u"="), Int(0)}), Let(u"x", Expr({D({NB(u"a", u"[", {I(3)})})})),
                                 Let(u"x", Expr({D({NB(u"s", u"[", {I(3)})})})))})));
    EXPECT_ANY_THROW(fScript->Execute());
    fScript->SetVariable(u"i", 1);
    EXPECT_ANY_THROW(fScript->Execute());
}

} // namespace
