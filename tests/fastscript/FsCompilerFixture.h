// A script with the standard unit and the compiler installed, and a small writer of intermediate code
// for tests that state a program without source text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "platform/fastscript/uFsILParser.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "platform/rtl/Classes.h"
#include "scripting/ScriptingFixture.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsScript.h"

namespace il {

// Escapes one character at a time, so an ampersand that came in is escaped once and one that was
// put in is never seen again: a<b&c gives a&lt;b&amp;c. Text that is already escaped is escaped a
// second time. The apostrophe stays as it is because the builders below put every attribute value
// in double quotes.
inline String Esc(const String& A) {
    String r;
    for (Char c : A) {
        if (c == u'&')
            r += u"&amp;";
        else if (c == u'<')
            r += u"&lt;";
        else if (c == u'>')
            r += u"&gt;";
        else if (c == u'"')
            r += u"&quot;";
        else
            r += c;
    }
    return r;
}
// The result starts with its own space, so a caller can append it straight after an element name
// or another attribute. An empty position leaves the attribute out altogether instead of writing
// an empty one.
inline String At(const String& APos) {
    return APos.empty() ? String() : u" pos=\"" + APos + u"\"";
}
// Joins the parts in list order with nothing between them; an empty list gives an empty string, so
// a builder with no children still writes a well-formed element.
inline String Cat(std::initializer_list<String> AParts) {
    String r;
    for (const String& p : AParts) r += p;
    return r;
}

// Expressions: operands and operators in source order.
inline String Int(long long V) {
    // The type follows the range of the value: 2147483647 is written as int, 2147483648 as int64.
    // Both ends of the 32-bit range still count as int.
    return (V >= INT32_MIN && V <= INT32_MAX ? u"<const type=\"int\" value=\""
                                             : u"<const type=\"int64\" value=\"") +
           IntToStr(V) + u"\"/>";
}
inline String Str(const String& V) {
    return u"<const type=\"string\" value=\"" + Esc(V) + u"\"/>";
}
inline String Flt(const String& V) {
    // The number is passed as text and copied unchanged, so a test decides its exact spelling; no
    // conversion from a C++ double can alter it.
    return u"<const type=\"float\" value=\"" + V + u"\"/>";
}
inline String Bool(bool V) {
    return String(u"<const type=\"bool\" value=\"") + (V ? u"1" : u"0") + u"\"/>";
}
inline String Nil() {
    return u"<const type=\"null\" value=\"\"/>";
}
inline String Op(const String& AName, const String& APos = String()) {
    // Operators such as <> consist of markup characters, so the name has to go through Esc, unlike
    // the identifiers in N and NB.
    return u"<op name=\"" + Esc(AName) + u"\"" + At(APos) + u"/>";
}
inline String Expr(std::initializer_list<String> AParts, const String& APos = u"1:1") {
    // The position defaults to 1:1, while Op and N leave theirs out by default. A test that checks
    // an error position passes its own.
    return u"<expr" + At(APos) + u">" + Cat(AParts) + u"</expr>";
}
// A set constructor: expressions, with Range() between the bounds of a range.
inline String Set(std::initializer_list<String> AParts) {
    // The range 1..3 followed by 5 is written as Set({I(1), Range(), I(3), I(5)}): the marker
    // stands between its bounds and does not enclose them.
    return u"<set>" + Cat(AParts) + u"</set>";
}
inline String Range() {
    return u"<range/>";
}

// Designators.
inline String N(const String& AName, const String& APos = String()) {
    // The name is copied without escaping, so it must be a plain identifier.
    return u"<node name=\"" + AName + u"\"" + At(APos) + u"/>";
}
inline String NB(const String& AName, const String& ABr, std::initializer_list<String> AArgs,
                 const String& APos = String()) {
    // Like N, but the arguments become children of the node. ABr and the name are copied without
    // escaping.
    return u"<node name=\"" + AName + u"\" br=\"" + ABr + u"\"" + At(APos) + u">" + Cat(AArgs) + u"</node>";
}
inline String D(std::initializer_list<String> ANodes, const String& APos = u"1:1") {
    return u"<dsgn" + At(APos) + u">" + Cat(ANodes) + u"</dsgn>";
}
// A plain name as a designator and as an expression.
inline String DN(const String& AName, const String& APos = u"1:1") {
    // The one position goes to both the node and the designator around it, so an error gives the
    // same place whichever of the two it is taken from.
    return D({N(AName, APos)}, APos);
}
inline String V(const String& AName, const String& APos = u"1:1") {
    return Expr({DN(AName, APos)}, APos);
}
inline String I(long long AValue) {
    return Expr({Int(AValue)});
}
inline String S(const String& AValue) {
    return Expr({Str(AValue)});
}

// Statements.
inline String Assign(const String& ADsgn, const String& AExpr, const String& APos = u"1:1") {
    return u"<assign" + At(APos) + u">" + ADsgn + AExpr + u"</assign>";
}
inline String Let(const String& AName, const String& AExpr, const String& APos = u"1:1") {
    return Assign(DN(AName, APos), AExpr, APos);
}
inline String Call(const String& ADsgn, const String& APos = u"1:1") {
    return u"<call" + At(APos) + u">" + ADsgn + u"</call>";
}
inline String Block(std::initializer_list<String> AStmts, const String& APos = u"1:1") {
    return u"<compound" + At(APos) + u">" + Cat(AStmts) + u"</compound>";
}
inline String If(const String& ACond, const String& AThen, const String& AElse = String(),
                 const String& APos = u"1:1") {
    // An empty AElse leaves the else part out. To state an else branch that does nothing, pass
    // Block({}), which is not an empty string.
    return u"<if" + At(APos) + u">" + ACond + u"<then>" + AThen + u"</then>" +
           (AElse.empty() ? String() : u"<else>" + AElse + u"</else>") + u"</if>";
}
inline String While(const String& ACond, const String& ABody, const String& APos = u"1:1") {
    // Condition and body follow each other without wrappers, so their order is what tells them
    // apart. Several statements are grouped with Block first; Repeat takes a list instead and
    // wraps its condition.
    return u"<while" + At(APos) + u">" + ACond + ABody + u"</while>";
}
inline String Repeat(std::initializer_list<String> ABody, const String& ACond, const String& APos = u"1:1") {
    return u"<repeat" + At(APos) + u">" + Cat(ABody) + u"<until>" + ACond + u"</until></repeat>";
}
inline String For(const String& AVar, const String& AFrom, const String& ATo, const String& ABody,
                  bool ADown = false, const String& APos = u"1:1") {
    // Start value, end value and body are three unmarked children in this order. The loop variable
    // is an attribute, with the position of the whole statement, and the down attribute appears
    // only for a descending loop.
    return u"<for" + At(APos) + u" var=\"" + AVar + u"\" varpos=\"" + APos + u"\"" +
           (ADown ? u" down=\"1\"" : u"") + u">" + AFrom + ATo + ABody + u"</for>";
}
inline String Try(const String& AKind, std::initializer_list<String> ABody,
                  std::initializer_list<String> AHandler, const String& APos = u"1:1") {
    // AKind is copied into an attribute and decides what the handler part means; body and handler
    // are lists, and either may be empty.
    return u"<try" + At(APos) + u" kind=\"" + AKind + u"\"><body>" + Cat(ABody) + u"</body><handler>" +
           Cat(AHandler) + u"</handler></try>";
}
inline String Selector(const String& ASet, const String& AStmt) {
    return u"<selector>" + ASet + AStmt + u"</selector>";
}
inline String Case(const String& AExpr, std::initializer_list<String> ASelectors,
                   const String& AElse = String()) {
    // The selectors keep the order of the list, and the else part comes after them or is left out
    // when AElse is empty.
    return u"<case pos=\"1:1\">" + AExpr + Cat(ASelectors) +
           (AElse.empty() ? String() : u"<else>" + AElse + u"</else>") + u"</case>";
}
inline String With(const String& ADsgn, const String& AStmt, const String& APos = u"1:1") {
    return u"<with" + At(APos) + u">" + ADsgn + AStmt + u"</with>";
}
inline String Flow(const String& AKind, const String& APos = u"1:1") {
    // AKind is the element name itself, so Flow(u"break") gives a break element with a position
    // and no content.
    return u"<" + AKind + At(APos) + u"/>";
}

// Declarations.
inline String Var(const String& AName, const String& AType, const String& AInit = String(),
                  const String& APos = u"1:1") {
    // AInit goes between the tags as a finished expression such as I(5); left empty, the variable
    // is declared without a start value.
    return u"<var name=\"" + AName + u"\" type=\"" + AType + u"\"" + At(APos) + u">" + AInit + u"</var>";
}
inline String Array(const String& AOf, std::initializer_list<std::pair<long long, long long>> ADims) {
    String r = u"<array of=\"" + AOf + u"\">";
    // Each dimension holds two constant expressions, the lower and then the upper bound, both
    // taken as given: {{0, 1}, {0, 2}} writes two dimensions, one for 0..1 and one for 0..2.
    for (const auto& [lo, hi] : ADims) r += u"<dim>" + I(lo) + I(hi) + u"</dim>";
    return r + u"</array>";
}
inline String ArrayVar(const String& AName, const String& AArray) {
    // There is no type attribute here as there is in Var: the nested array element states the
    // type.
    return u"<var name=\"" + AName + u"\" pos=\"1:1\">" + AArray + u"</var>";
}
inline String Const(const String& AName, const String& AExpr) {
    return u"<const name=\"" + AName + u"\" pos=\"1:1\">" + AExpr + u"</const>";
}
inline String Type(const String& AName, const String& ADef) {
    return u"<type name=\"" + AName + u"\" pos=\"1:1\">" + ADef + u"</type>";
}
inline String Enum(std::initializer_list<String> ANames) {
    String r = u"<enum>";
    for (const String& n : ANames) r += u"<item name=\"" + n + u"\"/>";
    return r + u"</enum>";
}
inline String Param(const String& AName, const String& AType, bool AVar = false,
                    const String& ADefault = String()) {
    // The var attribute is written only for a parameter passed by reference. The default value is
    // an expression inside the element, as the start value is in Var.
    return u"<param name=\"" + AName + u"\" type=\"" + AType + u"\" pos=\"1:1\"" +
           (AVar ? u" var=\"1\"" : u"") + u">" + ADefault + u"</param>";
}
// A procedure (AResult empty) or function: parameters and local declarations, then the body's statements.
inline String Proc(const String& AName, const String& AResult, std::initializer_list<String> AParamsAndLocals,
                   std::initializer_list<String> ABody, const String& APos = u"1:1") {
    // The result attribute alone makes this a function. Parameters and locals share one list and
    // stand before the body, and the body's statements are wrapped in a compound here, so callers
    // pass them bare.
    return u"<procedure name=\"" + AName + u"\"" + At(APos) +
           (AResult.empty() ? String() : u" result=\"" + AResult + u"\"") + u">" + Cat(AParamsAndLocals) +
           u"<compound pos=\"1:1\">" + Cat(ABody) + u"</compound></procedure>";
}
inline String Program(std::initializer_list<String> ADecls, std::initializer_list<String> AMain) {
    return u"<program>" + Cat(ADecls) + u"<compound pos=\"1:1\">" + Cat(AMain) + u"</compound></program>";
}

} // namespace il

// A host class for scripts.
class TBox : public TObject {
    QX_CLASS(TBox, TObject)
public:
    Integer Magic = 42; // set only by the constructor: a box that was never constructed has 0
    Integer Value = 0;
    // Four slots, indexes 0 to 3; the handler registered in RegisterBox brings every index into
    // that range.
    Integer Items[4] = {};
};

class FsCompilerFixture : public ScriptingFixture {
protected:
    // The compiler is installed before the first script is made, and TearDown undoes the steps in
    // reverse order.
    void SetUp() override {
        ScriptingFixture::SetUp();
        InitializeFsCompiler();
        fScript = NewScript();
    }
    void TearDown() override {
        // The script goes first, while the compiler and the base fixture are still set up. The
        // boxes go last because script variables refer to them by handle.
        fScript.reset();
        FinalizeFsCompiler();
        ScriptingFixture::TearDown();
        fBoxes.clear();
    }
    // A main script with the standard unit.
    static std::unique_ptr<TfsScript> NewScript() {
        // The caller owns the result. Tests that run several programs assign a new script to
        // fScript for each one, so no globals or errors carry over.
        auto s = std::make_unique<TfsScript>();
        RegisterSysRTTI(s.get());
        return s;
    }
    // Compiles the intermediate code into AScript (the fixture's script by default).
    static bool Load(TfsScript* AScript, const String& AIL) {
        // The code is handed over as UTF-8 bytes in a stream that lives only for this call. On
        // false, the script's ErrorMsg and ErrorPos say what was wrong.
        const std::string utf8 = ToUtf8(AIL);
        TBytesStream stream(TBytes(utf8.begin(), utf8.end()));
        return AScript->SetILCode(&stream);
    }
    bool Load(const String& AIL) { return Load(fScript.get(), AIL); }
    // Compiles and runs; a compile error fails the test with its message.
    void Run(const String& AIL) {
        // A failed ASSERT returns from Run only: Execute is skipped, but the calling test goes on
        // with its next statement.
        ASSERT_TRUE(Load(AIL)) << ToUtf8(fScript->ErrorMsg()) << " at " << ToUtf8(fScript->ErrorPos());
        fScript->Execute();
    }
    // Everything is compared as text, so an Integer 42 and a string '42' look the same to a test.
    String Get(const String& AName) { return VarToStr(fScript->GetVariable(AName)); }

    // TBox: Value, Name (read-only), Add(x), Fail(text) raising text, constructor Create(AValue) and the
    // default property Items[i].
    TfsClassVariable* RegisterBox(TfsScript* AScript) {
        // Returns the class so that a test can add further members. The handlers capture the
        // fixture, so the script must not outlive it.
        auto* c = new TfsClassVariable(&TBox::StaticClassInfo(), u"TObject");
        c->SetProgram(AScript);
        AScript->Add(c->Name(), c);
        AScript->AddRegisteredClass(c->Name(), c);
        // The fixture owns the boxes and the script gets a plain pointer. Holding them by
        // unique_ptr keeps each address the same when the vector grows with a later Create.
        c->SetNewInstanceProc([this]() -> TObject* {
            fBoxes.push_back(std::make_unique<TBox>());
            return fBoxes.back().get();
        });
        c->AddProperty(
            u"Value", u"Integer",
            [](TObject* AInstance, TClass, const String&) {
                return Variant(static_cast<TBox*>(AInstance)->Value);
            },
            [](TObject* AInstance, TClass, const String&, const Variant& AValue) {
                static_cast<TBox*>(AInstance)->Value = AValue.AsInteger();
            });
        // No setter is passed, which makes the property read-only: assigning to it is the compile
        // error "Variable expected".
        c->AddProperty(u"Name", u"String",
                       [](TObject*, TClass, const String&) { return Variant(String(u"box")); });
        // Arguments arrive as one variant array, the first at index 0. The sum is returned and
        // Value stays unchanged.
        c->AddMethod(u"function Add(X: Integer): Integer", [](TObject* AInstance, TClass, const String&,
                                                              Variant& AParams) {
            return Variant(static_cast<TBox*>(AInstance)->Value + VarArrayGet(AParams, {0}).AsInteger());
        });
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void.
        c->AddMethod(u"procedure Fail(AText: String)",
                     [](TObject*, TClass, const String&, Variant& AParams) -> Variant {
                         throw Exception(VarArrayGet(AParams, {0}).AsString());
                     });
        c->AddConstructor(u"constructor Create(AValue: Integer)",
                          [this](TObject* AInstance, TClass, const String&, Variant& AParams) {
                              auto* box = static_cast<TBox*>(AInstance);
                              fConstructedMagic = box ? box->Magic : -1;
                              box->Value = VarArrayGet(AParams, {0}).AsInteger();
                              // An object travels through a Variant as its handle in an Int64; the
                              // tests pass their own objects to scripts in the same form.
                              return Variant(static_cast<Int64>(box->QxHandle()));
                          });
        // One handler serves reading and writing. The name ITEMS.SET marks a write, and the new
        // value then follows the index in AParams.
        c->AddDefaultProperty(u"Items", u"Integer", u"Integer",
                              [](TObject* AInstance, TClass, const String& AName, Variant& AParams) {
                                  auto* box = static_cast<TBox*>(AInstance);
                                  // The mask keeps the index within 0..3 whatever the script
                                  // passes: 5 becomes 1 and -1 becomes 3.
                                  const Integer i = VarArrayGet(AParams, {0}).AsInteger() & 3;
                                  if (AName == u"ITEMS.SET") {
                                      box->Items[i] = VarArrayGet(AParams, {1}).AsInteger();
                                      return Variant();
                                  }
                                  return Variant(box->Items[i]);
                              });
        return c;
    }

    // Boxes in the order the scripts created them, so a test finds the first one at index 0.
    std::vector<std::unique_ptr<TBox>> fBoxes;
    // Magic as the script's constructor saw it: 42 shows that the C++ constructor had run on the
    // object before the script's Create reached it.
    Integer fConstructedMagic = 0;
    // Declared after fBoxes, so it is also destroyed before them if TearDown did not get that far.
    std::unique_ptr<TfsScript> fScript;
};
