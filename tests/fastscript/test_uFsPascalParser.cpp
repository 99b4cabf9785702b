/*
 * Feeds Pascal source texts to TfsPascalParser and compares the element tree it builds with the
 * expected intermediate code, written as compact text. ParseText covers the whole path, from the
 * source through Parse and Dump to either that text or an error with its position, using a new
 * tree and parser on each call. Body and E build on it and strip the fixed wrapping, so the tables
 * state just the statements or the expression. Some tests drive a parser directly, to use it again
 * after an error or to parse a lone expression. The include tests write real files to a temporary
 * directory first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "TestClock.h"
#include "platform/fastscript/uFsPascalParser.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "xmldoc/uXMLTree.h"

namespace {

// Compact text of a subtree: <name a="v" ...>children</name>; pos and src left out unless asked for.
std::string Dump(PQxXMLElement E, bool AWithPos) {
    // Name and Value are pointers that may be null; a null is written as empty text.
    std::string r = "<" + ToUtf8(E->Name ? String(E->Name) : String());
    // Attributes come out in the order of the list, so an expected text has to name them in the
    // order in which the parser adds them.
    for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next) {
        const String name = a->Name ? String(a->Name) : String();
        if (!AWithPos && (name == u"pos" || name == u"src" || name == u"varpos")) continue;
        r += " " + ToUtf8(name) + "=\"" + ToUtf8(a->Value ? String(a->Value) : String()) + "\"";
    }
    // An element without children is closed at once, which is why an empty branch reads <then/> in
    // the tables.
    if (!E->FirstChild) return r + "/>";
    r += ">";
    for (PQxXMLElement c = E->FirstChild; c; c = c->NextSibling) r += Dump(c, AWithPos);
    return r + "</" + ToUtf8(E->Name ? String(E->Name) : String()) + ">";
}

PQxXMLElement Root(TQxXMLTree& T) {
    // Moves the tree's own cursor to the root; a position held before the call is lost.
    T.GoToRootElement();
    return T.GetBookmark().Element;
}

// Outcome of one parse. Either IL or Error is filled, according to Ok, and the other stays empty.
struct TParsed {
    bool Ok;
    std::string IL;
    std::string Error; // "message @row:col [unit]"
};

// AExtended admits letters beyond ASCII in identifiers: čas is refused without it and accepted
// with it. AMacros are symbols defined from the start, and AIncludePath lists the directories
// searched for include files.
TParsed ParseText(const std::string& ASource, bool AWithPos = false, std::vector<String> AMacros = {},
                  std::vector<String> AIncludePath = {String()}, bool AExtended = false) {
    TQxXMLTree tree;
    // The parser builds into the tree, so the tree is declared first and outlives it.
    TfsPascalParser parser(&tree, AMacros, AIncludePath, AExtended);
    TParsed r;
    r.Ok = parser.Parse(FromUtf8(ASource));
    if (r.Ok)
        r.IL = Dump(Root(tree), AWithPos);
    else
        r.Error = ToUtf8(parser.ErrorMsg()) + " @" + ToUtf8(parser.ErrorPos()) +
                  (parser.ErrorUnit().empty() ? "" : " [" + ToUtf8(parser.ErrorUnit()) + "]");
    return r;
}

// The body of the main block, without the <program><compound> around it.
std::string Body(const std::string& AStatements) {
    // The prefix is six characters long, so the statements start at column 7.
    const TParsed p = ParseText("begin " + AStatements + " end.");
    if (!p.Ok) return "ERROR " + p.Error;
    const std::string head = "<program><compound>";
    const std::string tail = "</compound></program>";
    // rfind with position 0 tests for a prefix. Another shape, such as <compound/> for an empty
    // body, is returned whole, so a failed comparison shows what was really built.
    if (p.IL.rfind(head, 0) != 0) return p.IL;
    return p.IL.substr(head.size(), p.IL.size() - head.size() - tail.size());
}

std::string E(const std::string& AExpr) {
    // The expression is parsed as the right side of an assignment, whose fixed frame is then cut
    // off. An error text from Body lacks that frame and passes through unchanged.
    const std::string r = Body("x := " + AExpr);
    const std::string head = "<assign><dsgn><node name=\"x\"/></dsgn><expr>";
    if (r.rfind(head, 0) != 0) return r;
    return r.substr(head.size(), r.size() - head.size() - std::string("</expr></assign>").size());
}

// This and the two helpers below spell the expected elements for a constant, an operator and a
// plain name. They do not escape their text, just as Dump does not.
std::string C(const char* ATyp, const char* AValue) {
    return std::string("<const type=\"") + ATyp + "\" value=\"" + AValue + "\"/>";
}
std::string O(const char* AName) { return std::string("<op name=\"") + AName + "\"/>"; }
std::string D(const char* AName) { return std::string("<dsgn><node name=\"") + AName + "\"/></dsgn>"; }

// The parser does not apply precedence: operands, operators and brackets appear in source order,
// so 1 + 2 * 3 is a flat row of five elements. A unary minus becomes UNMINUS, and a unary plus
// leaves nothing behind.
TEST(FsPascalParser, ExpressionsAreTheOperandAndOperatorSequence) {
    // Constants take the smallest type that fits: 2147483647 is an int, 2147483648 an int64, and
    // twenty nines become a float. Hexadecimal digits give the bit pattern, so sixteen F are -1.
    // Neighbouring quoted parts and character codes join into one string: 'a'#9'b'#$41 is a, tab,
    // b, A. After a dot a keyword is an ordinary name, as in Obj.Free.End.
    struct Case {
        const char* Source;
        std::string IL;
    } cases[] = {
        {"1 + 2 * 3", C("int", "1") + O("+") + C("int", "2") + O("*") + C("int", "3")},
        {"-(a - +b) div 2", O("UNMINUS") + O("(") + D("a") + O("-") + D("b") + O(")") + O("DIV") + C("int", "2")},
        {"not a and (b or c) xor d", O("NOT") + D("a") + O("AND") + O("(") + D("b") + O("OR") + D("c") + O(")") +
                                         O("XOR") + D("d")},
        {"a mod b shl 1 shr 2 / 3", D("a") + O("MOD") + D("b") + O("SHL") + C("int", "1") + O("SHR") +
                                        C("int", "2") + O("/") + C("int", "3")},
        {"a <> b", D("a") + O("<>") + D("b")},
        {"(a <= b) = (c >= d)", O("(") + D("a") + O("<=") + D("b") + O(")") + O("=") + O("(") + D("c") + O(">=") +
                                    D("d") + O(")")},
        {"o is TFoo", D("o") + O("IS") + D("TFoo")},
        {"a < - - 1", D("a") + O("<") + O("UNMINUS") + O("UNMINUS") + C("int", "1")},
        {"2147483647", C("int", "2147483647")},
        {"2147483648", C("int64", "2147483648")},
        {"$7FFFFFFF + $ff", C("int", "2147483647") + O("+") + C("int", "255")},
        {"$FFFFFFFF", C("int64", "4294967295")},
        {"$FFFFFFFFFFFFFFFF", C("int64", "-1")},
        {"99999999999999999999", C("float", "1e+20")},
        {"1.5 + 2.5e3 + 1E-2", C("float", "1.5") + O("+") + C("float", "2500") + O("+") + C("float", "0.01")},
        {"'it''s'", C("string", "it's")},
        {"#13#10", C("string", "\r\n")},
        {"'a'#9'b'#$41", C("string", "a\tbA")},
        {"''", C("string", "")},
        {"#$1F600", C("string", "\xF0\x9F\x98\x80")},
        {"True or FALSE", C("bool", "1") + O("OR") + C("bool", "0")},
        {"nil", C("null", "")},
        {"@Handler", C("string", "Handler")},
        {"c in [1, 3..5, 'x']",
         D("c") + O("IN") +
             "<set><expr>" + C("int", "1") + "</expr><expr>" + C("int", "3") + "</expr><range/><expr>" +
             C("int", "5") + "</expr><expr>" + C("string", "x") + "</expr></set>"},
        {"[]", "<set/>"},
        {"a.b[1, 2].c(x)(y)[3]",
         "<dsgn><node name=\"a\"/><node name=\"b\" br=\"[\"><expr>" + C("int", "1") + "</expr><expr>" +
             C("int", "2") + "</expr></node><node name=\"c\" br=\"(\"><expr>" + D("x") +
             "</expr></node><node name=\"\" br=\"(\"><expr>" + D("y") + "</expr></node><node name=\"\" br=\"[\"><expr>" +
             C("int", "3") + "</expr></node></dsgn>"},
        {"f()", "<dsgn><node name=\"f\" br=\"(\"/></dsgn>"},
        {"Obj.Free.End", "<dsgn><node name=\"Obj\"/><node name=\"Free\"/><node name=\"End\"/></dsgn>"},
    };
    for (const Case& c : cases) EXPECT_EQ(E(c.Source), c.IL) << c.Source;
}

// Empty statements leave no element, so 4: ; yields a selector with just its set. An else belongs
// to the nearest if, with a, b.c nests two with elements, and Exit followed by a dot is a
// designator instead of the exit statement.
TEST(FsPascalParser, Statements) {
    struct Case {
        const char* Source;
        const char* IL;
    } cases[] = {
        {"P; Obj.M(1)", "<call><dsgn><node name=\"P\"/></dsgn></call><call><dsgn><node name=\"Obj\"/><node "
                        "name=\"M\" br=\"(\"><expr><const type=\"int\" value=\"1\"/></expr></node></dsgn></call>"},
        {"if a then else b := 1",
         "<if><expr><dsgn><node name=\"a\"/></dsgn></expr><then/><else><assign><dsgn><node name=\"b\"/></dsgn><expr>"
         "<const type=\"int\" value=\"1\"/></expr></assign></else></if>"},
        {"if a then if b then P else Q",
         "<if><expr><dsgn><node name=\"a\"/></dsgn></expr><then><if><expr><dsgn><node name=\"b\"/></dsgn></expr>"
         "<then><call><dsgn><node name=\"P\"/></dsgn></call></then><else><call><dsgn><node name=\"Q\"/></dsgn>"
         "</call></else></if></then></if>"},
        {"case x of 1, 2..3: P; 4: ; else Q; R; end",
         "<case><expr><dsgn><node name=\"x\"/></dsgn></expr><selector><set><expr><const type=\"int\" value=\"1\"/>"
         "</expr><expr><const type=\"int\" value=\"2\"/></expr><range/><expr><const type=\"int\" value=\"3\"/>"
         "</expr></set><call><dsgn><node name=\"P\"/></dsgn></call></selector><selector><set><expr><const "
         "type=\"int\" value=\"4\"/></expr></set></selector><else><call><dsgn><node name=\"Q\"/></dsgn></call><call>"
         "<dsgn><node name=\"R\"/></dsgn></call></else></case>"},
        {"repeat P; Break until True",
         "<repeat><call><dsgn><node name=\"P\"/></dsgn></call><break/><until><expr><const type=\"bool\" "
         "value=\"1\"/></expr></until></repeat>"},
        {"while a do Continue; exit",
         "<while><expr><dsgn><node name=\"a\"/></dsgn></expr><continue/></while><exit/>"},
        {"for i := 10 downto 1 do ; for j := 1 to 2 do P",
         "<for var=\"i\" down=\"1\"><expr><const type=\"int\" value=\"10\"/></expr><expr><const type=\"int\" "
         "value=\"1\"/></expr></for><for var=\"j\"><expr><const type=\"int\" value=\"1\"/></expr><expr><const "
         "type=\"int\" value=\"2\"/></expr><call><dsgn><node name=\"P\"/></dsgn></call></for>"},
        {"try P finally Q end; try except end",
         "<try kind=\"finally\"><body><call><dsgn><node name=\"P\"/></dsgn></call></body><handler><call><dsgn>"
         "<node name=\"Q\"/></dsgn></call></handler></try><try kind=\"except\"><body/><handler/></try>"},
        {"with a, b.c do P",
         "<with><dsgn><node name=\"a\"/></dsgn><with><dsgn><node name=\"b\"/><node name=\"c\"/></dsgn><call><dsgn>"
         "<node name=\"P\"/></dsgn></call></with></with>"},
        {"begin ; ; end; Exit.Foo := 1",
         "<compound/><assign><dsgn><node name=\"Exit\"/><node name=\"Foo\"/></dsgn><expr><const type=\"int\" "
         "value=\"1\"/></expr></assign>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Body(c.Source), c.IL) << c.Source;
}

TEST(FsPascalParser, DeclarationsAndPositions) {
    // One source line per literal, so the rows of the expected positions can be counted here. In
    // row 14 the comment {c} takes up columns 4 to 6, putting F at 10, and the tab counts as one
    // column, putting 'q' at 15. What follows the final END. is ignored, even an open quote.
    const TParsed p = ParseText("Program Demo;\n"
                                "uses Classes, 'lib.pas';\n"
                                "const N = 2; S: String = 'x';\n"
                                "type TA = array[1..N, 0..1] of Integer; TC = (clRed, clBlue);\n"
                                "var a: Integer = -1; b, c: array[0..1] of Char;\n"
                                "  d: array of String;\n"
                                "function F(var x: Integer; const s: String = ''; t, n: Integer): Boolean;\n"
                                "  var r: Extended;\n"
                                "  procedure Inner; begin end;\n"
                                "begin\n"
                                "  Result := x > 0\n"
                                "end;\n"
                                "BEGIN\n"
                                "  a{c}:= F(a,\t'q') ;\n"
                                "END.garbage ( '",
                                true);
    ASSERT_TRUE(p.Ok) << p.Error;
    const char* expected =
        "<program name=\"Demo\"><uses pos=\"2:1\"><unit name=\"Classes\" pos=\"2:6\"/><unit name=\"lib.pas\" "
        "pos=\"2:15\"/></uses>"
        "<const name=\"N\" pos=\"3:7\"><expr pos=\"3:11\" src=\"2\"><const type=\"int\" value=\"2\"/></expr></const>"
        "<const name=\"S\" pos=\"3:14\" type=\"String\"><expr pos=\"3:26\" src=\"'x'\"><const type=\"string\" "
        "value=\"x\"/></expr></const>"
        "<type name=\"TA\" pos=\"4:6\"><array pos=\"4:11\" of=\"Integer\"><dim><expr pos=\"4:17\" src=\"1\"><const "
        "type=\"int\" value=\"1\"/></expr><expr pos=\"4:20\" src=\"N\"><dsgn pos=\"4:20\"><node name=\"N\" "
        "pos=\"4:20\"/></dsgn></expr></dim><dim><expr pos=\"4:23\" src=\"0\"><const type=\"int\" value=\"0\"/></expr>"
        "<expr pos=\"4:26\" src=\"1\"><const type=\"int\" value=\"1\"/></expr></dim></array></type>"
        "<type name=\"TC\" pos=\"4:41\"><enum><item name=\"clRed\"/><item name=\"clBlue\"/></enum></type>"
        "<var name=\"a\" type=\"Integer\" pos=\"5:5\"><expr pos=\"5:18\" src=\"-1\"><op name=\"UNMINUS\" "
        "pos=\"5:18\"/><const type=\"int\" value=\"1\"/></expr></var>"
        "<var name=\"b\" pos=\"5:22\"><array pos=\"5:28\" of=\"Char\"><dim><expr pos=\"5:34\" src=\"0\"><const type=\"int\" value=\"0\"/></expr><expr pos=\"5:37\" src=\"1\"><const type=\"int\" value=\"1\"/></expr></dim></array></var>"
        "<var name=\"c\" pos=\"5:25\"><array pos=\"5:28\" of=\"Char\"><dim><expr pos=\"5:34\" src=\"0\"><const type=\"int\" value=\"0\"/></expr><expr pos=\"5:37\" src=\"1\"><const type=\"int\" value=\"1\"/></expr></dim></array></var>"
        "<var name=\"d\" pos=\"6:3\"><array pos=\"6:6\" of=\"String\"/></var>"
        "<procedure name=\"F\" pos=\"7:1\" result=\"Boolean\">"
        "<param name=\"x\" type=\"Integer\" pos=\"7:16\" var=\"1\"/>"
        "<param name=\"s\" type=\"String\" pos=\"7:34\" const=\"1\"><expr pos=\"7:46\" src=\"''\"><const "
        "type=\"string\" value=\"\"/></expr></param>"
        "<param name=\"t\" type=\"Integer\" pos=\"7:50\"/>"
        "<param name=\"n\" type=\"Integer\" pos=\"7:53\"/>"
        "<var name=\"r\" type=\"Extended\" pos=\"8:7\"/>"
        "<procedure name=\"Inner\" pos=\"9:3\"><compound pos=\"9:20\"/></procedure>"
        "<compound pos=\"10:1\"><assign pos=\"11:3\"><dsgn pos=\"11:3\"><node name=\"Result\" pos=\"11:3\"/></dsgn>"
        "<expr pos=\"11:13\" src=\"x &gt; 0\"><dsgn pos=\"11:13\"><node name=\"x\" pos=\"11:13\"/></dsgn><op "
        "name=\"&gt;\" pos=\"11:15\"/><const type=\"int\" value=\"0\"/></expr></assign></compound></procedure>"
        "<compound pos=\"13:1\"><assign pos=\"14:3\"><dsgn pos=\"14:3\"><node name=\"a\" pos=\"14:3\"/></dsgn>"
        "<expr pos=\"14:10\" src=\"F(a,\t'q')\"><dsgn pos=\"14:10\"><node name=\"F\" pos=\"14:10\" br=\"(\"><expr "
        "pos=\"14:12\" src=\"a\"><dsgn pos=\"14:12\"><node name=\"a\" pos=\"14:12\"/></dsgn></expr><expr "
        "pos=\"14:15\" src=\"'q'\"><const type=\"string\" value=\"q\"/></expr></node></dsgn></expr></assign>"
        "</compound></program>";
    // The dump does not escape: compare against the raw characters.
    std::string want = expected;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&gt;", ">"}}) {
        // Searching from the start each time still ends, because the replacement contains no
        // further match.
        for (size_t at; (at = want.find(from)) != std::string::npos;) want.replace(at, from.size(), to);
    }
    EXPECT_EQ(p.IL, want);
    // A unit text: declarations only.
    EXPECT_EQ(ParseText("procedure P; begin end;").IL,
              "<program><procedure name=\"P\"><compound/></procedure></program>");
    EXPECT_EQ(ParseText("").IL, "<program/>");
    // The byte order mark is skipped without taking a column, so x stands at 5.
    EXPECT_EQ(ParseText("\xEF\xBB\xBFvar x: Char;", true).IL,
              "<program><var name=\"x\" type=\"Char\" pos=\"1:5\"/></program>");
    // Keywords in any letter case; line ends of every kind count one row.
    EXPECT_EQ(ParseText("VaR x: Integer;\r\n\r\rbEgIn\nX := 1 EnD", true).IL,
              "<program><var name=\"x\" type=\"Integer\" pos=\"1:5\"/><compound pos=\"4:1\"><assign pos=\"5:1\">"
              "<dsgn pos=\"5:1\"><node name=\"X\" pos=\"5:1\"/></dsgn><expr pos=\"5:6\" src=\"1\"><const type=\"int\" "
              "value=\"1\"/></expr></assign></compound></program>");
}

// An error is placed at the token that does not fit: in begin x := 1 y := 2 the missing semicolon
// is reported at the y, column 14. At the end of the text it is the column after the last
// character. An unclosed string or comment is reported where it opens, since its end is nowhere to
// be found.
TEST(FsPascalParser, ErrorsStopAtTheOffendingToken) {
    // The range cases lie beyond what fits: $10000000000000000 is 2 to the power 64, #1114112 is
    // one past the last Unicode code point, and 1e999 exceeds a double.
    struct Case {
        const char* Source;
        const char* Error;
    } cases[] = {
        {"begin x := 1 y := 2 end.", "';' expected @1:14"},
        {"begin if x P end.", "'then' expected @1:12"},
        {"begin x := end.", "Expression expected @1:12"},
        {"begin x := (1 + 2; end.", "')' expected @1:18"},
        {"begin x := a[1; end.", "']' expected @1:15"},
        {"begin x := 'abc\n end.", "Unterminated string @1:12"},
        {"begin x := 'abc", "Unterminated string @1:12"},
        {"var 1: Integer;", "Identifier expected @1:5"},
        {"var a Integer;", "':' expected @1:7"},
        {"var a: begin", "Identifier expected @1:8"},
        {"begin\n  for 1 := 1 to 2 do ; end.", "Identifier expected @2:7"},
        {"begin for i = 1 to 2 do end.", "':=' expected @1:13"},
        {"begin for i := 1 upto 2 do end.", "'to' expected @1:18"},
        {"begin while x P; end.", "'do' expected @1:15"},
        {"begin repeat P; end.", "'until' expected @1:17"},
        {"begin try P; end.", "'except' expected @1:14"},
        {"begin case x 1: ; end end.", "'of' expected @1:14"},
        {"begin case x of 1 P; end end.", "':' expected @1:19"},
        {"begin 5 end.", "Statement expected @1:7"},
        {"begin x := 1", "'end' expected @1:13"},
        {"begin end x", "'.' expected @1:11"},
        {"x := 1;", "'begin' expected @1:1"},
        {"function F; begin end;", "':' expected @1:11"},
        {"procedure P; var x: Integer; x := 1;", "':' expected @1:32"},
        {"type T = Integer;", "'array' expected @1:10"},
        {"type T = array[1] of Integer;", "'..' expected @1:17"},
        {"begin x := 1 ? 2 end.", "';' expected @1:14"},
        {"begin x := $; end.", "Expression expected @1:12"},
        {"begin x := $10000000000000000 end.", "Constant out of range @1:12"},
        {"begin x := #1114112 end.", "Constant out of range @1:12"},
        {"begin x := 1e999 end.", "Constant out of range @1:12"},
        {"begin { x := 1 end.", "'}' expected @1:7"},
        {"begin\n (* x := 1 end.", "'*)' expected @2:2"},
        {"{$IFDEF A} begin end.", "'{$ENDIF}' expected @1:22"},
        {"{$ENDIF} begin end.", "Misplaced {$ENDIF} @1:1"},
        {"{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}", "Misplaced {$ELSE} @1:18"},
        {"{$I nowhere.inc}", "Unit 'nowhere.inc' not found @1:1"},
        {"begin x := a.; end.", "Identifier expected @1:14"},
        {"begin čas := 1 end.", "Statement expected @1:7"},
        {"begin x := @1 end.", "Identifier expected @1:13"},
        {"var a, b: Integer = 1;", "';' expected @1:19"},
        {"procedure P(a, b: Integer = 1); begin end;", "')' expected @1:27"},
    };
    for (const Case& c : cases) {
        const TParsed p = ParseText(c.Source);
        EXPECT_FALSE(p.Ok) << c.Source;
        EXPECT_EQ(p.Error, c.Error) << c.Source;
    }
    // The tree holds nothing after an error; the parser can be used again.
    TQxXMLTree tree;
    TfsPascalParser parser(&tree, {}, {String()}, true);
    // The second argument names the text being parsed and comes back as ErrorUnit.
    EXPECT_FALSE(parser.Parse(u"begin x := end.", u"Lib"));
    EXPECT_EQ(parser.ErrorUnit(), u"Lib");
    EXPECT_TRUE(tree.IsEmpty());
    // The same parser accepts the text that fails in the table above, because it was created with
    // the last argument true. A new parse also clears the old message.
    EXPECT_TRUE(parser.Parse(u"begin čas := 1 end."));
    EXPECT_EQ(parser.ErrorMsg(), u"");
}

TEST(FsPascalParser, DirectivesAndIncludes) {
    // Symbols ignore letter case: A is defined and a is tested.
    EXPECT_EQ(Body("{$DEFINE A}{$IFDEF a} P {$ELSE} Q {$ENDIF}"), "<call><dsgn><node name=\"P\"/></dsgn></call>");
    EXPECT_EQ(Body("{$IFNDEF A} P {$ELSE} Q {$ENDIF}"), "<call><dsgn><node name=\"P\"/></dsgn></call>");
    // Skipped text is not parsed, quotes in it end at the line, directives in comments of it are not taken.
    EXPECT_EQ(Body("{$IFDEF A} if ' ( {$ELSE}\n P {$ELSE} // {$ENDIF}\n Q {$ENDIF}"), "<call><dsgn><node name=\"Q\"/></dsgn></call>");
    // A is not defined, so the whole first part is skipped. The inner {$ELSE} still has to be
    // matched with {$IFDEF B}, or Q would be taken.
    EXPECT_EQ(Body("{$IFDEF A}{$IFDEF B} P {$ELSE} Q {$ENDIF}{$ELSE} R {$ENDIF}"),
              "<call><dsgn><node name=\"R\"/></dsgn></call>");
    // Both comment styles can carry directives and may be mixed within one conditional. {$I+} is a
    // switch, not an include of a file named +.
    EXPECT_EQ(Body("{$DEFINE X}{$UNDEF X}(*$IFDEF X*) P (*$ELSE*) Q {$ENDIF}{$R+}{$I+}"),
              "<call><dsgn><node name=\"Q\"/></dsgn></call>");
    // Predefined symbols.
    EXPECT_EQ(ParseText("{$IFDEF DEBUG}var x: Integer;{$ENDIF}", false, {u"Debug"}).IL,
              "<program><var name=\"x\" type=\"Integer\"/></program>");

    // The process id keeps test processes that run at the same time out of each other's files.
    const String dir = IncludeTrailingPathDelimiter(GetTempPath()) + u"fsparser_inc_" + IntToStr(getpid());
    ASSERT_TRUE(ForceDirectories(dir + u"/sub"));
    auto write = [&](const String& AName, const std::string& AText) {
        // The stream is a temporary, so the file is closed and complete when this statement ends.
        // Binary mode keeps the line ends as given.
        std::ofstream(ToUtf8(dir + u"/" + AName), std::ios::binary) << AText;
    };
    write(u"a.inc", "\xEF\xBB\xBF var \xC4\x8D: Integer;\n {$I sub/b.inc}");
    // c.inc lies in sub, while the include path holds only the parent directory, so it must be
    // found relative to the file that includes it.
    write(u"sub/b.inc", "var y: Integer; {$INCLUDE c.inc}");
    // The symbol defined here must still be known in the main text after both includes have ended.
    write(u"sub/c.inc", "{$DEFINE FROMC} var z: String = 'ž';");
    write(u"bad.inc", "{$IFDEF X}\nvar");
    write(u"err.inc", "var\n  q Integer;");
    write(u"loop.inc", "{$I loop.inc}");

    // Positions count within the file that holds the text: y is at 1:5 of sub/b.inc, while begin
    // is at 1:26 of the main text.
    TParsed p = ParseText("{$I a.inc}{$IFDEF FROMC} begin end.{$ENDIF}", true, {}, {dir}, true);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.IL, "<program><var name=\"č\" type=\"Integer\" pos=\"1:6\"/><var name=\"y\" type=\"Integer\" "
                    "pos=\"1:5\"/><var name=\"z\" type=\"String\" pos=\"1:21\"><expr pos=\"1:33\" src=\"'ž'\"><const "
                    "type=\"string\" value=\"ž\"/></expr></var><compound pos=\"1:26\"/></program>");
    EXPECT_EQ(ParseText("{$I err.inc}", false, {}, {dir}).Error, "':' expected @2:5 [err.inc]");
    // A conditional must end in the file that opened it; the {$ENDIF} in the main text does not
    // close the one in bad.inc. The position is the end of that file.
    EXPECT_EQ(ParseText("{$I bad.inc}{$ENDIF}", false, {}, {dir}).Error, "'{$ENDIF}' expected @2:4 [bad.inc]");
    // A file that includes itself is stopped by the nesting limit, and the error names the
    // include.
    EXPECT_EQ(ParseText("{$I loop.inc}", false, {}, {dir}).Error, "Nesting too deep @1:1 [loop.inc]");
    EXPECT_EQ(ParseText("{$I 'a.inc'}", false, {}, {String(), dir}, true).Ok, true);
}

TEST(FsPascalParser, DeepNestingIsAnErrorNotAStackOverflow) {
    // Repeats the opening text N times, then the middle, then the closing text: N = 2 with
    // brackets gives ((1)).
    auto nested = [](int N, const std::string& AOpen, const std::string& AMid, const std::string& AClose) {
        std::string s;
        for (int i = 0; i < N; ++i) s += AOpen;
        s += AMid;
        for (int i = 0; i < N; ++i) s += AClose;
        return s;
    };
    // 990 levels must still be accepted, so lowering the limit below that breaks these three. The
    // accepted trees are as deep, and Dump recurses through them too.
    EXPECT_TRUE(ParseText("begin x := " + nested(990, "(", "1", ")") + " end.").Ok);
    EXPECT_TRUE(ParseText("begin x := " + nested(990, "f(", "1", ")") + " end.").Ok);
    EXPECT_TRUE(ParseText("begin " + nested(990, "begin ", "", " end") + " end.").Ok);
    // Each kind of nesting has its own entry, because a limit checked in one construct does not
    // protect another. Some need no closing text, such as a row of minus signs or of if a then.
    const struct {
        std::string Source;
    } deep[] = {
        {"begin x := " + nested(100000, "(", "1", ")") + " end."},
        {"begin x := " + nested(100000, "-", "1", "") + " end."},
        {"begin x := " + nested(100000, "not ", "1", "") + " end."},
        {"begin x := " + nested(100000, "[", "1", "]") + " end."},
        {"begin x := " + nested(100000, "a[", "1", "]") + " end."},
        {"begin " + nested(100000, "begin ", "", " end") + " end."},
        {"begin " + nested(100000, "if a then ", "", "") + " end."},
        {"begin " + nested(100000, "while a do with b do ", "", "") + " end."},
        {nested(100000, "procedure P; ", "", "begin end;")},
    };
    for (const auto& d : deep) {
        const TParsed p = ParseText(d.Source);
        EXPECT_FALSE(p.Ok);
        // The first 16 characters are the whole message; the position after it is left open.
        EXPECT_EQ(p.Error.substr(0, 16), "Nesting too deep") << p.Error;
    }
}

TEST(FsPascalParser, LongSourceParsesInLinearTime) {
    std::string s = "var a: Integer;\nbegin\n";
    // 10000 lines of two statements, followed by a single expression of 20000 further additions.
    // That long chain is not nesting, so the depth limit must not apply to it.
    for (int i = 0; i < 10000; ++i) s += "  a := a + " + std::to_string(i) + " * (a - 1); P(a, 'x');\n";
    s += "x := 1";
    for (int i = 0; i < 20000; ++i) s += " + 1";
    s += "\nend.";
    // Measures the CPU time of this thread instead of elapsed time, so other work on the machine
    // hardly affects the bound below.
    const auto start = ThreadCpuTime();
    const TParsed p = ParseText(s);
    const auto ms = (ThreadCpuTime() - start).count();
    EXPECT_TRUE(p.Ok) << p.Error;
    EXPECT_LT(ms, 30000);
    // An unterminated comment in a long text ends the parse at once too.
    EXPECT_EQ(ParseText("begin {" + std::string(1000000, 'x')).Error, "'}' expected @1:7");
}

TEST(FsPascalParser, LoneExpressionAndDesignator) {
    TQxXMLTree tree;
    TfsPascalParser parser(&tree, {}, {String()}, false);
    // Here the root of the tree is the expr itself, without a program around it.
    ASSERT_TRUE(parser.ParseExpression(u"a.b + 1"));
    EXPECT_EQ(Dump(Root(tree), false), "<expr><dsgn><node name=\"a\"/><node name=\"b\"/></dsgn>" + O("+") +
                                           C("int", "1") + "</expr>");
    // Uses the same parser and tree again; the dump must show the designator alone, so the earlier
    // expression has to be gone.
    ASSERT_TRUE(parser.ParseDesignator(u"Items[0].Name"));
    EXPECT_EQ(Dump(Root(tree), false), "<dsgn><node name=\"Items\" br=\"[\"><expr>" + C("int", "0") +
                                           "</expr></node><node name=\"Name\"/></dsgn>");
    // The text must be one complete expression: the 2 at column 3 is left over, and that is an
    // error even though 1 alone would do.
    EXPECT_FALSE(parser.ParseExpression(u"1 2"));
    EXPECT_EQ(parser.ErrorMsg() + u"@" + parser.ErrorPos(), u"Expression expected@1:3");
    EXPECT_FALSE(parser.ParseDesignator(u"1"));
}

} // namespace
