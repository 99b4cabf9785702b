/*
 * Turns script text into the objects of a TfsScript in two stages. MakeILScript has the Pascal
 * parser write an XML tree of intermediate code, or LoadILScript reads such a tree from a stream;
 * ParseILScript then checks it and lets TBuilder create the variables, procedures, statements and
 * expressions. fIL carries the tree between the stages, so one of the first two calls has to
 * succeed before ParseILScript. Errors travel through the builder as ECompileError and end as
 * SetError on the script. CompileDesignator uses the same builder later for a name that was
 * unknown while compiling.
 */
#include "platform/fastscript/uFsILParser.h"

#include <charconv>
#include <new>
#include <string>
#include <vector>

#include "platform/fastscript/uFsPascalParser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsDesignatorCalc.h"
#include "scripting/uFsExpression.h"
#include "scripting/uFsRegistration.h"
#include "scripting/uFsStatements.h"
#include "xmldoc/uXMLTree.h"

namespace {

using PEl = TQxXMLElement*;

const char16_t* const cInvalidIL = u"Invalid intermediate code";
// Deeper documents are refused before building: the builder recurses over the elements.
// A declared array is made while compiling: a bound on its size keeps a typing error from eating the memory.
constexpr Int64 cMaxArrayElements = Int64(1) << 24;
// ValidateDocument holds the depth of the document to this bound, and Enter holds the nesting of
// the builder's own calls to it. A call f(x) nests dsgn, node and expr, so 1000 nested calls take
// 3000 levels and 200 remain for the statements around them.
constexpr int cMaxElementDepth = 3200; // the parser nests 1000 calls f(f(...)) in 3000

// A compile error at a position; the unit is the builder's current one.
struct ECompileError {
    String Message;
    String Pos;
};

// Gives up the whole compile. ECompileError has no base class, so the handlers for Exception
// inside the builder let it pass on to the entry points. Being noreturn, it lets functions such as
// ConstValue end in a failing call without a result.
[[noreturn]] void Fail(const String& AMessage, const String& APos) {
    throw ECompileError{AMessage, APos};
}

// ---- the document's elements

String ElName(PEl E) {
    return E && E->Name ? String(E->Name) : String();
}

// A null element has an empty name and so matches no element name. Callers rely on that and pass
// FirstChild or the root of an empty tree without a test of their own.
bool IsEl(PEl E, const char16_t* AName) {
    return ElName(E) == AName;
}

// Null means the attribute is absent; an attribute without a value gives an empty text. HasAttr
// needs the difference, for example to tell a function from a procedure by the presence of its
// result attribute.
const Char* FindAttr(PEl E, const char16_t* AName) {
    for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next)
        if (a->Name && String(a->Name) == AName) return a->Value ? a->Value : u"";
    return nullptr;
}

// The decoded value, empty both for an absent and for an empty attribute. Where the two mean
// different things the caller asks HasAttr first.
String Attr(PEl E, const char16_t* AName) {
    const Char* v = FindAttr(E, AName);
    return v ? fsILDecodeText(v) : String();
}

bool HasAttr(PEl E, const char16_t* AName) {
    return FindAttr(E, AName) != nullptr;
}

// The child elements as a vector, so that the callers can check their number and order before they
// build from them by index. The elements still belong to the tree.
std::vector<PEl> Children(PEl E) {
    std::vector<PEl> result;
    for (PEl c = E->FirstChild; c; c = c->NextSibling) result.push_back(c);
    return result;
}

[[noreturn]] void Invalid(PEl E) {
    Fail(cInvalidIL, E ? Attr(E, u"pos") : String());
}

// The attributes each element may carry; anything else is no intermediate code of ours.
bool KnownAttributes(const String& AName, PEl E) {
    // The position attribute is accepted on each listed element and so stands in none of the rows.
    // The row for const serves two elements: a constant's declaration, which has a name, and a
    // literal inside an expression, which has a type and a value. A new element or attribute has
    // to be entered here, or ValidateDocument refuses the document before the builder sees it.
    static const std::vector<std::pair<String, std::vector<String>>> table = {
        {u"program", {u"name"}},
        {u"uses", {}},
        {u"unit", {u"name"}},
        {u"var", {u"name", u"type"}},
        {u"const", {u"name", u"type", u"value"}},
        {u"type", {u"name"}},
        {u"array", {u"of"}},
        {u"dim", {}},
        {u"enum", {}},
        {u"setof", {u"of", u"ofpos"}},
        {u"item", {u"name"}},
        {u"procedure", {u"name", u"result"}},
        {u"param", {u"name", u"type", u"var", u"const"}},
        {u"compound", {}},
        {u"assign", {}},
        {u"call", {}},
        {u"if", {}},
        {u"then", {}},
        {u"else", {}},
        {u"case", {}},
        {u"selector", {}},
        {u"repeat", {}},
        {u"until", {}},
        {u"while", {}},
        {u"for", {u"var", u"varpos", u"down"}},
        {u"try", {u"kind"}},
        {u"body", {}},
        {u"handler", {}},
        {u"break", {}},
        {u"continue", {}},
        {u"exit", {}},
        {u"with", {}},
        {u"dsgn", {}},
        {u"node", {u"name", u"br"}},
        {u"expr", {u"src"}},
        {u"set", {}},
        {u"range", {}},
        {u"op", {u"name"}},
    };
    for (const auto& [name, attrs] : table) {
        if (name != AName) continue;
        for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next) {
            const String an = a->Name ? String(a->Name) : String();
            if (an == u"pos") continue;
            bool ok = false;
            for (const String& k : attrs) ok = ok || k == an;
            if (!ok) return false;
        }
        return true;
    }
    return false;
}

// Walks the whole document without recursion: names, attributes and depth.
void ValidateDocument(PEl ARoot) {
    // The walk goes down to the first child, then to the next sibling, and climbs through Parent
    // when a list ends, so its own stack use does not grow with the depth it is there to limit.
    PEl e = ARoot;
    int depth = 0;
    while (e) {
        // The language lives in elements and attributes alone: text between tags may be spaces,
        // tabs and line ends from indenting, and anything else is refused.
        if (!KnownAttributes(ElName(e), e) || (e->Text && e->Text[0] && !String(e->Text).empty() &&
                                               String(e->Text).find_first_not_of(u" \t\r\n") != String::npos))
            Invalid(e);
        if (e->FirstChild) {
            // The root counts as depth 0, so an element at depth 3200 is accepted and a child
            // below it is not.
            if (++depth > cMaxElementDepth) Invalid(e);
            e = e->FirstChild;
            continue;
        }
        // Climbs until an element has a sibling left, taking back one level for each parent.
        // Stopping at the root keeps the walk inside the given element even if the root has
        // siblings.
        while (e && e != ARoot && !e->NextSibling) {
            e = e->Parent;
            --depth;
        }
        if (!e || e == ARoot) break;
        e = e->NextSibling;
    }
}

// ---- writing an element back as text (the source of a late-bound designator)

void EscapeInto(String& AOut, const String& AValue) {
    // Line ends and tabs are written as character references because an XML reader turns the raw
    // characters inside an attribute into spaces, which would change a string literal.
    for (Char c : AValue) {
        switch (c) {
        case u'&':
            AOut += u"&amp;";
            break;
        case u'<':
            AOut += u"&lt;";
            break;
        case u'>':
            AOut += u"&gt;";
            break;
        case u'"':
            AOut += u"&quot;";
            break;
        case u'\r':
            AOut += u"&#13;";
            break;
        case u'\n':
            AOut += u"&#10;";
            break;
        case u'\t':
            AOut += u"&#9;";
            break;
        default:
            AOut += c;
        }
    }
}

// The stored attribute values are copied without fsILDecodeText, so reading the text back gives
// elements with the same values, which Attr then decodes once. The recursion is bounded because
// the document passed ValidateDocument first.
void ElementText(PEl E, String& AOut) {
    AOut += u"<" + ElName(E);
    for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next) {
        AOut += u' ';
        if (a->Name) AOut += a->Name;
        AOut += u"=\"";
        EscapeInto(AOut, a->Value ? String(a->Value) : String());
        AOut += u"\"";
    }
    if (!E->FirstChild) {
        AOut += u"/>";
        return;
    }
    AOut += u">";
    for (PEl c = E->FirstChild; c; c = c->NextSibling) ElementText(c, AOut);
    AOut += u"</" + ElName(E) + u">";
}

// The stream is given the bytes of utf8, so that string has to live until loading is done. A text
// that cannot be read raises, and the callers turn that into their own error.
std::unique_ptr<TQxXMLTree> TreeFromText(const String& AText) {
    const std::string utf8 = ToUtf8(AText);
    TPointerStream stream(utf8.data(), static_cast<Int64>(utf8.size()));
    auto tree = std::make_unique<TQxXMLTree>();
    tree->LoadFromStream(&stream);
    return tree;
}

// Finding the root moves the tree's cursor, which is put back afterwards. The element returned
// belongs to the tree, so the tree has to be kept for as long as the builder walks it.
PEl RootOf(TQxXMLTree* ATree) {
    if (!ATree || ATree->IsEmpty()) return nullptr;
    const TQxXMLTreeBookmark saved = ATree->GetBookmark();
    ATree->GoToRootElement();
    const PEl root = ATree->GetBookmark().Element;
    ATree->SetBookmark(saved);
    return root;
}

// ---- literal values

bool ParseInt64(const String& AText, Int64& AValue) {
    std::string s = ToUtf8(AText);
    if (s.empty()) return false;
    bool neg = false;
    size_t i = 0;
    if (s[0] == '-') {
        neg = true;
        i = 1;
    }
    int base = 10;
    // A dollar sign, after the minus if there is one, switches to hexadecimal: '$1F' gives 31 and
    // '-$10' gives -16.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    UInt64 v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
    // The whole text has to be digits. Parsing into an unsigned type takes no sign, so '--5'
    // fails, as do a lone '-' or '$' and digits followed by anything else.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i == s.size()) return false;
    if (base == 16 && !neg) {
        AValue = static_cast<Int64>(v); // $FFFFFFFFFFFFFFFF is -1, as hex literals are bit patterns
        return true;
    }
    // The negative side reaches one further: '-9223372036854775808' passes while the same digits
    // without the sign are refused. Negating in the unsigned type first avoids the signed overflow
    // this number would cause.
    if (v > (neg ? UInt64(INT64_MAX) + 1 : UInt64(INT64_MAX))) return false;
    AValue = neg ? static_cast<Int64>(0 - v) : static_cast<Int64>(v);
    return true;
}

// Makes the value of a literal element. The type decides how the text is read, and a text that
// does not fit its type makes the document invalid instead of giving a zero.
Variant ConstValue(PEl E) {
    const String type = Attr(E, u"type");
    const String value = Attr(E, u"value");
    if (type == u"string") return Variant(value);
    if (type == u"bool") {
        if (value == u"1") return Variant(true);
        if (value == u"0") return Variant(false);
        Invalid(E);
    }
    if (type == u"int" || type == u"int64") {
        Int64 v = 0;
        if (!ParseInt64(value, v)) Invalid(E);
        // An int outside 32 bits, such as 3000000000, becomes a 64-bit value rather than an error.
        // A literal marked int64 stays 64 bits wide even when it is as small as 5.
        if (type == u"int" && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<Integer>(v));
        return Variant(static_cast<long long>(v));
    }
    if (type == u"float") {
        const std::string s = ToUtf8(value);
        double d = 0;
        // Reading with from_chars does not depend on the locale: the decimal separator is a point
        // on each system. The text has to be used up to its end, so '1.5x' is refused.
        const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) Invalid(E);
        return Variant(d);
    }
    Invalid(E);
}

// ---- items of the compiler's own

// A declared array type: the element type is its TypeName (procedure results rely on that), the bounds are
// kept for the variables declared with it.
class TfsArrayTypeItem : public TfsTypeVariable {
    QX_CLASS(TfsArrayTypeItem, TfsTypeVariable)
public:
    TfsArrayTypeItem(const String& AName, const String& AElementType,
                     std::vector<std::pair<Integer, Integer>> ABounds)
        : TfsTypeVariable(AName, fvtArray, AElementType), Bounds(std::move(ABounds)) {}
    std::vector<std::pair<Integer, Integer>> Bounds; // empty: a dynamic array
};

// An array variable: it owns the element helper that its designators index through.
class TfsArrayVariableItem : public TfsVariable {
    QX_CLASS(TfsArrayVariableItem, TfsVariable)
public:
    using TfsVariable::TfsVariable;
    // NewArrayVariable gives each array a helper of its own. Designators merely refer to it
    // through SetRef, so it is freed here, with the variable.
    ~TfsArrayVariableItem() override { delete FRefItem; }
};

// One character of the string value of the item before it (the first is 1); writing replaces that character
// and writes the string back through that item. An index outside the string raises a range error.
class TfsStringCharHelper : public TfsCustomHelper {
    QX_CLASS(TfsStringCharHelper, TfsCustomHelper)
public:
    TfsStringCharHelper() : TfsCustomHelper(u"#char", fvtChar, u"Char") {
        auto* index = new TfsParamItem(u"Index", fvtInt, u"Integer", false, false);
        Add(index);
    }
    Variant GetValue() override {
        const String s = FParentValue.AsString();
        // FParentValue holds the string reached so far in the designator. Position turns the
        // script's index, counted from 1, into an offset from 0 and raises when it is out of
        // range.
        return Variant(String(1, s[Position(s)]));
    }
    void SetValue(const Variant& Value) override {
        String s = FParentValue.AsString();
        const size_t i = Position(s);
        const String v = Value.AsString();
        // An empty value has no character to write and raises the same range error as a bad index.
        // Of a longer value the first character is taken.
        if (v.empty()) throw ERangeError(u"Range check error");
        s[i] = v[0];
        FParentValue = Variant(s);
        // The changed copy has to be handed back to the item before, or the assignment would be
        // lost: with s = 'abc', s[2] := 'X' builds 'aXc' and sets it through FParentRef.
        if (FParentRef) FParentRef->SetValue(FParentValue);
    }

private:
    size_t Position(const String& S) {
        const Int64 i = GetParam(0)->GetValue().AsInt64();
        // The index is compared as a 64-bit number before the cast to size_t, so a negative one
        // cannot turn into a huge offset. An empty string has no valid index.
        if (i < 1 || i > static_cast<Int64>(S.size())) throw ERangeError(u"Range check error");
        return static_cast<size_t>(i - 1);
    }
};

// A script identifier cannot begin with '#', so these names never collide with declared ones.
// Designator also refuses any item it finds under such a name, should a document spell it out.
const char16_t* const cNilItem = u"#nil";
const char16_t* const cCharItem = u"#char";
const char16_t* const cArrayItem = u"#array";

// A class counts as callable, so that brackets after its name are taken as arguments by
// AddArguments, as for a procedure, and not refused as brackets after a plain value.
bool IsCallable(TfsCustomVariable* AItem) {
    return AItem->Is<TfsProcVariable>() || AItem->Is<TfsMethodHelper>() || AItem->Is<TfsClassVariable>();
}

// Anything that is no value: the registered type names, enumerations, classes and declared array types.
bool IsTypeItem(TfsCustomVariable* AItem) {
    // a registered enumeration is found as the variable that carries its name
    if (AItem->Is<TfsVariable>() && AItem->Typ() == fvtEnum && SameText(AItem->Name(), AItem->TypeName()))
        return true;
    return !(AItem->Is<TfsVariable>() || AItem->Is<TfsProcVariable>() || AItem->Is<TfsParamItem>() ||
             AItem->Is<TfsCustomHelper>() || AItem->Is<TfsCustomExpression>());
}

// A set type the host registered with the names of its elements: its name is found as a variable that
// carries it, like an enumeration's; the set item registered under the same name tells them apart.
bool IsRegisteredSetType(const TfsScript* AScope, const String& AName) {
    for (const TfsScript* s = AScope; s; s = s->Parent()) {
        // A search for the first item not below the name. It relies on the items of a script being
        // in AnsiCompareText order, and it must land on the first of several equal names because
        // the loop after it looks through the entire run.
        Integer lo = 0, hi = s->Count();
        while (lo < hi) {
            const Integer mid = lo + (hi - lo) / 2;
            if (AnsiCompareText(s->ItemName(mid), AName) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == s->Count() || AnsiCompareText(s->ItemName(lo), AName) != 0) continue;
        // the nearest scope that has the name decides
        for (Integer i = lo; i < s->Count() && AnsiCompareText(s->ItemName(i), AName) == 0; ++i)
            if (fsAs<TfsEnumSetVariable>(s->GetItem(i))) return true;
        return false;
    }
    return false;
}

// ---- the builder

struct TWith {
    // The pair for one open with: Class tells whether a name is a member, and Variable is then
    // placed before that member as the object it belongs to.
    TfsVariable* Variable;
    TfsClassVariable* Class;
};

// Walks the elements and creates the script's objects from them. fProgram stays the same, while
// fScope moves to a procedure's own script for the time its body is built. Used units are built by
// the same object, so that fUnits and the with counter cover the compile as a whole.
class TBuilder {
public:
    explicit TBuilder(TfsScript* AProgram) : fProgram(AProgram), fScope(AProgram) {}

    // The whole document into the script; errors are written into the script.
    void Build(PEl ARoot);
    // One designator element; raises Exception with the error's message.
    TfsDesignator* BuildLateDesignator(PEl ADsgn);

private:
    friend class TScopeGuard;
    void Program(PEl E);
    void Uses(PEl E);
    void LoadUnit(const String& AName, const String& APos);
    void Declarations(PEl AOwner);
    void DeclareVar(PEl E);
    void DeclareConst(PEl E);
    void DeclareType(PEl E);
    TfsProcVariable* DeclareProc(PEl E);
    void BuildProcBody(PEl E, TfsProcVariable* AProc);
    void CheckNew(const String& AName, PEl E);
    std::vector<std::pair<Integer, Integer>> ArrayBounds(PEl AArray);
    TfsCustomVariable* NewArrayVariable(const String& AName, const String& ATypeName,
                                        const String& AElementType,
                                        const std::vector<std::pair<Integer, Integer>>& ABounds,
                                        bool ADynamic);

    void Statements(PEl AOwner, TfsStatement* AParent, size_t AFirst = 0);
    void Statement(PEl E, TfsStatement* AParent);
    void Assignment(PEl E, TfsStatement* AParent);
    std::unique_ptr<TfsExpression> EventHandler(TfsDesignator* ATarget, PEl AExpr);
    void ForLoop(PEl E, TfsStatement* AParent);
    void With(PEl E, TfsStatement* AParent);

    std::unique_ptr<TfsExpression> Expression(PEl E);
    std::unique_ptr<TfsExpression> Condition(PEl E);
    std::unique_ptr<TfsSetExpression> SetConstructor(PEl E);
    std::unique_ptr<TfsDesignator> Designator(PEl E, bool ATarget);
    void AddArguments(TfsDesignatorItem* AItem, TfsCustomVariable* ASym, PEl ANode, size_t AFirstArg);
    void AddIndex(TfsDesignator* AD, TfsCustomVariable*& APrev, TfsVarType& ATyp, String& ATypeName,
                  PEl ANode);
    TfsCustomVariable* SharedItem(const char16_t* AName);
    Variant ConstantOf(PEl AExpr);
    void Stamp(TfsStatement* AStmt, PEl E);
    String Pos(PEl E) {
        const String p = Attr(E, u"pos");
        // Remembers the last position that was not empty. ParseILScript reports it for an error
        // raised at an element that has no position of its own.
        if (!p.empty()) fPos = p;
        return p;
    }
    TfsStatement* NewStmt(TfsStatement* AStmt, TfsStatement* AParent) {
        // The statement is held here until the parent has taken it, so a failing Add does not leak
        // it. Afterwards the parent owns it and the returned pointer is for filling it in.
        std::unique_ptr<TfsStatement> s(AStmt);
        AParent->Add(s.get());
        return s.release();
    }
    void Enter(PEl E) {
        // Counts up one level; the caller places a TDepthGuard right after it to count down on
        // leaving. When the limit is hit the count is left raised, which does no harm because the
        // error ends the compile.
        if (++fDepth > cMaxElementDepth) Fail(u"Expression too complex", Attr(E, u"pos"));
    }

    TfsScript* fProgram;
    TfsScript* fScope;
    String fUnit;
    String fPos;
    int fDepth = 0;
    // The open with statements, outermost first. Designator searches them from the back, so the
    // innermost one that has a name wins.
    std::vector<TWith> fWith;
    std::vector<String> fUnits; // used units taken already (or being taken)
    // Only ever counts up, so each with gets a hidden name not used before by this builder, also
    // after earlier ones have closed.
    Integer fWithCount = 0;
    bool fResolving = false; // compiling a late-bound designator: nothing is put off again
    int fConstant = 0;       // > 0: the expression is computed while compiling

public:
    const String& Unit() const { return fUnit; }
    const String& CurrentPos() const { return fPos; }
};

// Compiling a value computed while compiling (constants, initial values, defaults, bounds).
struct TConstGuard {
    // A counter instead of a flag, so that leaving an inner constant leaves the outer one in
    // force. The destructor also counts down when an error passes through.
    explicit TConstGuard(int& ADepth) : fDepth(ADepth) { ++fDepth; }
    ~TConstGuard() { --fDepth; }
    int& fDepth;
};

struct TDepthGuard {
    // Takes back what Enter added. It does not count up itself, so it belongs directly after a
    // call of Enter and nowhere else.
    explicit TDepthGuard(int& ADepth) : fDepth(ADepth) {}
    ~TDepthGuard() { --fDepth; }
    int& fDepth;
};

void TBuilder::Build(PEl ARoot) {
    if (!IsEl(ARoot, u"program")) Invalid(ARoot);
    Program(ARoot);
}

void TBuilder::Program(PEl E) {
    // Used units come first because the declarations below look their names up in the same program
    // scope; a type of a unit would be unknown if the order were reversed.
    for (PEl c : Children(E))
        if (IsEl(c, u"uses")) Uses(c);
    Declarations(E);
    for (PEl c : Children(E)) {
        if (!IsEl(c, u"compound")) continue;
        Pos(c);
        // the statements of a used unit's main block run before the program's own
        Statements(c, fScope->Statement());
    }
}

void TBuilder::Uses(PEl E) {
    for (PEl u : Children(E)) {
        if (!IsEl(u, u"unit") || !HasAttr(u, u"name")) Invalid(u);
        LoadUnit(Attr(u, u"name"), Pos(u));
    }
}

// The first handler along the script chain.
template <class F> TfsGetUnitEvent FirstHandler(TfsScript* AScript, F AGet) {
    // The event is returned as a copy, empty when no script up the chain has one. LoadUnit tests
    // it in the same condition that fetches it.
    for (TfsScript* s = AScript; s; s = s->Parent())
        if (const TfsGetUnitEvent& h = AGet(s)) return h;
    return {};
}

String ReadTextFile(const String& AFileName) {
    TMemoryStream m;
    m.LoadFromFile(AFileName);
    std::string bytes(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
    // A UTF-8 byte order mark is dropped, as it would otherwise reach the parser as the first
    // character of the unit.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return FromUtf8(bytes);
}

// The intermediate code of a Pascal text, or nil with the parser's error (message, position, unit) set.
std::unique_ptr<TQxXMLTree> PascalToIL(TfsScript* AScript, const String& AText, const String& AUnitName,
                                       String& AError, String& APos, String& AUnit);

// Looks for a unit in a fixed order: ready intermediate code from OnGetILUnit, source text from
// OnGetUnit, then a file on the include path. Pascal source is parsed to a tree first, and both
// kinds are built into the program alike. An empty text from a handler means it does not know the
// unit.
void TBuilder::LoadUnit(const String& AName, const String& APos) {
    for (const String& u : fUnits)
        if (SameText(u, AName)) return;
    // The name is entered before the unit is built. If A uses B and B uses A, the second request
    // for A finds it here and returns, where otherwise the two would load each other without end.
    fUnits.push_back(AName);
    std::unique_ptr<TQxXMLTree> tree;
    String text;
    if (TfsGetUnitEvent h =
            FirstHandler(fProgram, [](TfsScript* s) -> const TfsGetUnitEvent& { return s->OnGetILUnit; }))
        h(fProgram, AName, text);
    if (!text.empty()) {
        try {
            tree = TreeFromText(text);
        } catch (const Exception&) {
            Fail(cInvalidIL, String());
        }
    } else {
        if (TfsGetUnitEvent h =
                FirstHandler(fProgram, [](TfsScript* s) -> const TfsGetUnitEvent& { return s->OnGetUnit; }))
            h(fProgram, AName, text);
        if (text.empty()) {
            bool found = false;
            // The directories are tried in order, and in each the bare name goes before the name
            // with the .pas ending. An empty entry adds nothing in front, so the name is looked up
            // as it stands.
            for (const String& dir : fProgram->IncludePath()) {
                const String base = dir.empty() ? String() : IncludeTrailingPathDelimiter(dir);
                for (const String& name : {AName, AName + u".pas"}) {
                    if (!FileExists(base + name)) continue;
                    text = ReadTextFile(base + name);
                    found = true;
                    break;
                }
                if (found) break;
            }
            // A flag and not the text decides, so an empty file counts as found and goes to the
            // parser, which then judges it.
            if (!found) Fail(Format(u"Unit '%s' not found", {AName}), APos);
        }
        String error, pos, unit;
        tree = PascalToIL(fProgram, text, AName, error, pos, unit);
        if (!tree) {
            // ParseILScript asks the builder for the unit of an error, so the unit the parser
            // named has to be in place before failing.
            fUnit = unit.empty() ? AName : unit;
            Fail(error, pos);
        }
    }
    PEl root = RootOf(tree.get());
    const String saved = fUnit;
    const String savedPos = fPos;
    // The unit and position are put back only after success. On an error they stay at the place
    // inside this unit, which is what the error report should name.
    fUnit = AName;
    if (!IsEl(root, u"program")) Fail(cInvalidIL, String());
    // The tree of a unit was not part of the document checked by ParseILScript, so it needs its
    // own check before the recursive building starts.
    ValidateDocument(root);
    TfsScript* scope = fScope;
    // A unit's declarations go into the program itself, where its users can find them.
    fScope = fProgram;
    Program(root);
    fScope = scope;
    fUnit = saved;
    fPos = savedPos;
}

// Only the current scope is searched, so a local name may hide one of the program. Names are
// compared by the scope's own lookup, and the position reported is that of the second declaration.
void TBuilder::CheckNew(const String& AName, PEl E) {
    if (AName.empty()) Invalid(E);
    // the standard unit's names may be declared again: the script's own declaration hides them
    TfsCustomVariable* known = fScope->FindLocal(AName);
    if (known && known->AddedBy() != TfsScript::RTTIAddedBy())
        Fail(Format(u"Identifier redeclared: %s", {AName}), Attr(E, u"pos"));
}

void TBuilder::Declarations(PEl AOwner) {
    // headers first, so that a procedure may be called before its declaration
    std::vector<std::pair<PEl, TfsProcVariable*>> procs;
    // Constants, types and procedure headers are entered in document order in this first pass, so
    // a type has to stand before its use by another type or header. Variables wait for the second
    // pass and are unknown to the constants.
    for (PEl c : Children(AOwner)) {
        Pos(c);
        if (IsEl(c, u"const"))
            DeclareConst(c);
        else if (IsEl(c, u"type"))
            DeclareType(c);
        else if (IsEl(c, u"procedure"))
            procs.emplace_back(c, DeclareProc(c));
        else if (!IsEl(c, u"var") && !IsEl(c, u"uses") && !IsEl(c, u"compound") && !IsEl(c, u"param"))
            Invalid(c);
    }
    // Both passes meet the procedures in the same order, so counting them pairs each body with the
    // header made for it.
    size_t next = 0;
    for (PEl c : Children(AOwner)) {
        // Variables and bodies are built as they stand, so a body knows the variables before it
        // but not those after it, while it can call procedures from either side.
        if (IsEl(c, u"var")) {
            Pos(c);
            DeclareVar(c);
        } else if (IsEl(c, u"procedure")) {
            BuildProcBody(c, procs[next++].second);
        }
    }
}

// Computes the bounds of each dimension while compiling. No dimensions give an empty list, which
// stands for a dynamic array.
std::vector<std::pair<Integer, Integer>> TBuilder::ArrayBounds(PEl AArray) {
    std::vector<std::pair<Integer, Integer>> bounds;
    for (PEl d : Children(AArray)) {
        if (!IsEl(d, u"dim")) Invalid(d);
        const std::vector<PEl> ex = Children(d);
        if (ex.size() != 2) Invalid(AArray);
        const Variant lo = ConstantOf(ex[0]);
        const Variant hi = ConstantOf(ex[1]);
        Integer l = 0, h = 0;
        try {
            l = lo.AsInteger();
            h = hi.AsInteger();
        } catch (const Exception&) {
            Fail(u"Incompatible types", Attr(ex[0], u"pos"));
        }
        // An upper bound one below the lower is accepted as an empty dimension, such as 1..0.
        // Anything lower, such as 5..1, is an error.
        if (h < l - 1) Fail(u"Incompatible types", Attr(ex[1], u"pos"));
        bounds.emplace_back(l, h);
    }
    // Three is the limit because NewArrayVariable creates and fills arrays of up to three
    // dimensions.
    if (bounds.size() > 3) Fail(u"Incompatible types", Attr(AArray, u"pos"));
    Int64 elements = 1;
    for (const auto& [l, h] : bounds) {
        // The test inside the loop keeps the product small: at most 2^24 before a step, times a
        // length of at most 2^32, stays within 2^56 and cannot overflow. An array of 4096 by 4096
        // is exactly 2^24 elements and passes; one more row is refused.
        elements *= Int64(h) - l + 1;
        if (elements > cMaxArrayElements) Fail(u"Constant out of range", Attr(AArray, u"pos"));
    }
    return bounds;
}

// The starting value of a type. An empty variant means the type has no zero of its own, and the
// callers test for that with IsEmpty and leave their value alone.
Variant ZeroOf(TfsVarType AKind) {
    switch (AKind) {
    case fvtInt:
        return Variant(0);
    case fvtInt64:
        return Variant(0LL);
    case fvtFloat:
        return Variant(0.0);
    case fvtBool:
        return Variant(false);
    case fvtString:
    case fvtChar:
        return Variant(String());
    default:
        return Variant();
    }
}

TfsCustomVariable* TBuilder::NewArrayVariable(const String& AName, const String& ATypeName,
                                              const String& AElementType,
                                              const std::vector<std::pair<Integer, Integer>>& ABounds,
                                              bool ADynamic) {
    // Elements without a declared type are variants. A named one has to be known at this point;
    // fPos is the position to report because no element is at hand.
    TfsVarType elemKind = fvtVariant;
    if (!AElementType.empty()) {
        TfsCustomVariable* t = fScope->Find(AElementType);
        if (!t) Fail(Format(u"Unknown identifier: %s", {AElementType}), fPos);
        elemKind = t->Typ();
    }
    auto v = std::make_unique<TfsArrayVariableItem>(AName, fvtArray, ATypeName);
    const Integer dims = ADynamic ? 1 : static_cast<Integer>(ABounds.size());
    // The helper gets the number of dimensions and the element type; AddIndex puts it into
    // designators and takes the type of an indexed value from it. A dynamic array has one
    // dimension.
    v->SetRefItem(new TfsArrayHelper(String(), dims, elemKind, AElementType));
    Variant a;
    if (ADynamic) {
        // Bounds of 0 to -1 make an array of length 0.
        a = VarArrayCreate({0, -1}, varVariant);
    } else {
        // From here on there has to be at least one dimension, so callers pass ADynamic whenever
        // the bounds are empty.
        const auto& b = ABounds;
        if (b.size() == 1)
            a = VarArrayCreate({b[0].first, b[0].second}, varVariant);
        else if (b.size() == 2)
            a = VarArrayCreate({b[0].first, b[0].second, b[1].first, b[1].second}, varVariant);
        else
            a = VarArrayCreate({b[0].first, b[0].second, b[1].first, b[1].second, b[2].first, b[2].second},
                               varVariant);
        const Variant zero = ZeroOf(elemKind);
        if (!zero.IsEmpty()) {
            // A dimension the array lacks counts as length 1, so one triple loop serves all three
            // ranks. For [1..2, 5..7] i runs 1 to 2, j 0 to 2 and k stays 0: six elements, the
            // first at {1, 5}, the last at {2, 7}.
            const Integer d1 = b.size() > 1 ? b[1].second - b[1].first + 1 : 1;
            const Integer d2 = b.size() > 2 ? b[2].second - b[2].first + 1 : 1;
            for (Integer i = b[0].first; i <= b[0].second; ++i)
                for (Integer j = 0; j < d1; ++j)
                    for (Integer k = 0; k < d2; ++k) {
                        if (b.size() == 1)
                            VarArrayPut(a, zero, {i});
                        else if (b.size() == 2)
                            VarArrayPut(a, zero, {i, b[1].first + j});
                        else
                            VarArrayPut(a, zero, {i, b[1].first + j, b[2].first + k});
                    }
        }
    }
    *v->PValue() = a;
    v->SetInitValue(a);
    return v.release();
}

// The variable stays in a unique_ptr until the scope takes it on the last line, so an error on the
// way frees it. Being entered last also means that its initial value cannot refer to the variable
// itself.
void TBuilder::DeclareVar(PEl E) {
    const String name = Attr(E, u"name");
    CheckNew(name, E);
    const std::vector<PEl> kids = Children(E);
    PEl init = nullptr;
    PEl array = nullptr;
    for (PEl k : kids) {
        if (IsEl(k, u"expr") && !init)
            init = k;
        else if (IsEl(k, u"array") && !array)
            array = k;
        else
            Invalid(k);
    }
    std::unique_ptr<TfsCustomVariable> v;
    if (array) {
        // The type is given either by name in the attribute or by an array element, never by both.
        if (HasAttr(E, u"type")) Invalid(E);
        const bool dynamic = !array->FirstChild;
        v.reset(NewArrayVariable(name, u"Array", Attr(array, u"of"),
                                 dynamic ? decltype(ArrayBounds(array))() : ArrayBounds(array), dynamic));
    } else {
        const String type = Attr(E, u"type");
        if (type.empty()) Invalid(E);
        TfsCustomVariable* t = fScope->Find(type);
        if (!t || !IsTypeItem(t)) Fail(Format(u"Unknown identifier: %s", {type}), Attr(E, u"pos"));
        // A named array type stores its element type as TypeName, so that goes in as the element
        // type, and the name of the type becomes the variable's own type name.
        if (auto* at = dynamic_cast<TfsArrayTypeItem*>(t)) {
            v.reset(NewArrayVariable(name, at->Name(), at->TypeName(), at->Bounds, at->Bounds.empty()));
        } else if (t->Typ() == fvtArray) {
            // An array type that was not declared in the script has no known bounds or element
            // type, so the variable is a dynamic array of variants.
            v.reset(NewArrayVariable(name, type, String(), {}, true));
        } else if (t->Typ() == fvtString) {
            v = std::make_unique<TfsStringVariable>(name, fvtString, type);
        } else {
            // Classes and enumerations take the type name kept by the item found, which can differ
            // from the name written, so that later comparisons and FindClass see one name for one
            // type.
            const String typeName = t->Typ() == fvtClass || t->Typ() == fvtEnum ? t->TypeName() : type;
            v = std::make_unique<TfsVariable>(name, t->Typ(), typeName.empty() ? type : typeName);
            // numbers, Booleans and strings start at their zero; objects and variants at Null
            if (const Variant zero = ZeroOf(t->Typ()); !zero.IsEmpty()) v->SetValue(zero);
            // a set starts empty, so that IN answers false before the first assignment
            if (t->Is<TfsEnumSetExVariable>() || (t->Typ() == fvtEnum && IsRegisteredSetType(fScope, type)))
                v->SetValue(MaskToSetVariant(0));
        }
    }
    v->SetSourcePos(Attr(E, u"pos"));
    v->SetSourceUnit(fUnit);
    if (init) {
        if (v->Typ() == fvtArray) Fail(u"Incompatible types", Attr(init, u"pos"));
        // The initial value is computed once, now, and stored. The guard makes Designator refuse
        // procedures and methods in it, as no script code is to run while compiling.
        TConstGuard constant(fConstant);
        std::unique_ptr<TfsExpression> ex = Expression(init);
        if (!fsTypesCompatible(fScope, TfsTypeRec{v->Typ(), v->TypeName()},
                               TfsTypeRec{ex->Typ(), ex->TypeName()}))
            Fail(u"Incompatible types", Attr(init, u"pos"));
        v->SetValue(ex->GetValue());
    }
    fScope->Add(name, v.release());
}

Variant TBuilder::ConstantOf(PEl AExpr) {
    if (!IsEl(AExpr, u"expr")) Invalid(AExpr);
    TConstGuard constant(fConstant);
    std::unique_ptr<TfsExpression> ex = Expression(AExpr);
    return ex->GetValue();
}

// The value is computed here and kept in a read-only variable. Without a declared type the
// constant takes the kind and type name of its expression; with one, the expression has to be
// compatible with it.
void TBuilder::DeclareConst(PEl E) {
    const String name = Attr(E, u"name");
    CheckNew(name, E);
    const std::vector<PEl> kids = Children(E);
    if (kids.size() != 1 || !IsEl(kids[0], u"expr")) Invalid(E);
    TConstGuard constant(fConstant);
    std::unique_ptr<TfsExpression> ex = Expression(kids[0]);
    TfsVarType kind = ex->Typ();
    String typeName = ex->TypeName();
    if (HasAttr(E, u"type")) {
        typeName = Attr(E, u"type");
        TfsCustomVariable* t = fScope->Find(typeName);
        if (!t || !IsTypeItem(t)) Fail(Format(u"Unknown identifier: %s", {typeName}), Attr(E, u"pos"));
        kind = t->Typ();
        if (!fsTypesCompatible(fScope, TfsTypeRec{kind, typeName}, TfsTypeRec{ex->Typ(), ex->TypeName()}))
            Fail(u"Incompatible types", Attr(kids[0], u"pos"));
    }
    // A plain literal may have no type name. A temporary item of the same kind is asked for the
    // full name, so that the constant is never entered without one.
    if (typeName.empty()) typeName = TfsCustomVariable(String(), kind, String()).GetFullTypeName();
    auto v = std::make_unique<TfsVariable>(name, kind, typeName);
    v->SetValue(ex->GetValue());
    // Designator tests this mark: an assignment to the constant, or to a character of a string
    // constant, fails with 'Variable expected'.
    v->SetIsReadOnly(true);
    v->SetSourcePos(Attr(E, u"pos"));
    v->SetSourceUnit(fUnit);
    fScope->Add(name, v.release());
}

// Enters a declared array, enumeration or set type under its name. An enumeration adds its
// elements to the same scope as well, so they can be used without the type's name.
void TBuilder::DeclareType(PEl E) {
    const String name = Attr(E, u"name");
    CheckNew(name, E);
    const std::vector<PEl> kids = Children(E);
    if (kids.size() != 1) Invalid(E);
    PEl t = kids[0];
    if (IsEl(t, u"array")) {
        const String of = Attr(t, u"of");
        if (!of.empty() && !fScope->Find(of)) Fail(Format(u"Unknown identifier: %s", {of}), Attr(t, u"pos"));
        fScope->Add(name, new TfsArrayTypeItem(name, of, ArrayBounds(t)));
    } else if (IsEl(t, u"enum")) {
        std::vector<String> names;
        for (PEl item : Children(t)) {
            if (!IsEl(item, u"item")) Invalid(item);
            const String n = Attr(item, u"name");
            // CheckNew sees what the scope holds already. The elements are not entered until the
            // list is complete, so repeats within the list need the separate test below.
            CheckNew(n, HasAttr(item, u"pos") ? item : E);
            for (const String& seen : names)
                if (SameText(seen, n)) Fail(Format(u"Identifier redeclared: %s", {n}), Attr(E, u"pos"));
            names.push_back(n);
        }
        String list;
        for (const String& n : names) list += (list.empty() ? u"" : u",") + n;
        fScope->Add(name, new TfsEnumVariable(name, list));
        for (size_t i = 0; i < names.size(); ++i) {
            // The elements are read-only values numbered from 0 in the order written: for (red,
            // green, blue) red is 0 and blue is 2. Their type name is that of the enumeration.
            auto* v = new TfsVariable(names[i], fvtEnum, name);
            *v->PValue() = Variant(static_cast<Integer>(i));
            v->SetIsReadOnly(true);
            fScope->Add(names[i], v);
        }
    } else if (IsEl(t, u"setof")) {
        const String of = Attr(t, u"of");
        const String ofPos = HasAttr(t, u"ofpos") ? Attr(t, u"ofpos") : Attr(t, u"pos");
        TfsCustomVariable* e = fScope->Find(of);
        if (!e || !IsTypeItem(e)) Fail(Format(u"Unknown identifier: %s", {of}), ofPos);
        // the elements are bit numbers of one mask: only an enumeration's values are that
        if (e->Typ() != fvtEnum || !SameText(e->Name(), e->TypeName()) || e->Is<TfsEnumSetExVariable>() ||
            e->Is<TfsEnumSetVariable>() || IsRegisteredSetType(fScope, of))
            Fail(u"Incompatible types", ofPos);
        fScope->Add(name, new TfsEnumSetExVariable(name, e->TypeName()));
    } else {
        Invalid(t);
    }
}

TfsProcVariable* TBuilder::DeclareProc(PEl E) {
    const String name = Attr(E, u"name");
    CheckNew(name, E);
    // The presence of the attribute makes a function; an empty type name is then looked up and
    // refused as unknown.
    const bool isFunc = HasAttr(E, u"result");
    TfsVarType kind = fvtVariant;
    String resultType;
    if (isFunc) {
        resultType = Attr(E, u"result");
        TfsCustomVariable* t = fScope->Find(resultType);
        if (!t || !IsTypeItem(t)) Fail(Format(u"Unknown identifier: %s", {resultType}), Attr(E, u"pos"));
        kind = t->Typ();
        if (kind == fvtClass || kind == fvtEnum)
            resultType = t->TypeName().empty() ? resultType : t->TypeName();
    }
    // The procedure gets the current scope as parent, so its body can see the names around it. The
    // item is entered before its parameters and long before its body, which allows it to call
    // itself.
    auto* proc = new TfsProcVariable(name, kind, resultType, fScope, isFunc);
    proc->SetSourcePos(Attr(E, u"pos"));
    proc->SetSourceUnit(fUnit);
    fScope->Add(name, proc);
    for (PEl p : Children(E)) {
        if (!IsEl(p, u"param")) continue;
        Pos(p);
        const String pname = Attr(p, u"name");
        const String ptype = Attr(p, u"type");
        if (pname.empty() || ptype.empty()) Invalid(p);
        // Parameters are checked in the procedure's own script alone, so one may carry the name of
        // a global variable and hide it.
        if (proc->Prog()->FindLocal(pname))
            Fail(Format(u"Identifier redeclared: %s", {pname}), Attr(p, u"pos"));
        TfsCustomVariable* t = fScope->Find(ptype);
        if (!t || !IsTypeItem(t)) Fail(Format(u"Unknown identifier: %s", {ptype}), Attr(p, u"pos"));
        const bool isVar = Attr(p, u"var") == u"1";
        PEl def = p->FirstChild;
        if (def && (!IsEl(def, u"expr") || def->NextSibling)) Invalid(p);
        const String typeName = t->Typ() == fvtClass || t->Typ() == fvtEnum ? t->TypeName() : ptype;
        auto param = std::make_unique<TfsParamItem>(pname, t->Typ(), typeName.empty() ? ptype : typeName,
                                                    def != nullptr, isVar);
        if (def) {
            // A var parameter writes back into the caller's variable, and a default value offers
            // none, so the two exclude each other.
            if (isVar) Invalid(p);
            param->SetDefValue(ConstantOf(def));
        }
        param->SetSourcePos(Attr(p, u"pos"));
        param->SetSourceUnit(fUnit);
        // One object goes to two places: the procedure's list, which AddArguments checks calls
        // against, and the script of its body, where statements find it by name.
        proc->Add(param.get());
        proc->Prog()->Add(pname, param.release());
    }
    return proc;
}

void TBuilder::BuildProcBody(PEl E, TfsProcVariable* AProc) {
    TfsScript* scope = fScope;
    std::vector<TWith> with;
    // The body starts with no open with, and the surrounding ones return afterwards; an outer with
    // would otherwise offer its members inside the procedure.
    with.swap(fWith);
    fScope = AProc->Prog();
    // The body's own constants, types, variables and nested procedures are entered first, into the
    // procedure's script. Nested procedures come back to this method with that script as their
    // scope.
    Declarations(E);
    for (PEl c : Children(E))
        if (IsEl(c, u"compound")) {
            Pos(c);
            Statements(c, fScope->Statement());
        }
    fScope = scope;
    fWith.swap(with);
}

// ---- statements

// Every statement's row is an executable line of its unit (of the main script, whatever procedure holds it).
void TBuilder::Stamp(TfsStatement*, PEl E) {
    fProgram->AddCodeLine(fUnit, Attr(E, u"pos"));
}

// Adds the children from AFirst on to the parent. A while passes 1 to step over its condition, and
// a case selector does so to step over its set.
void TBuilder::Statements(PEl AOwner, TfsStatement* AParent, size_t AFirst) {
    const std::vector<PEl> kids = Children(AOwner);
    // a with binds its object for the rest of the list it stands in, and no further
    const size_t withDepth = fWith.size();
    for (size_t i = AFirst; i < kids.size(); ++i) Statement(kids[i], AParent);
    fWith.resize(withDepth);
}

// Builds one statement and what it holds. The shape of the element is checked first, then the
// parts such as conditions are compiled, and then the statement is attached to the parent.
// Compound blocks and the inner lists call back into Statements.
void TBuilder::Statement(PEl E, TfsStatement* AParent) {
    Enter(E);
    TDepthGuard guard(fDepth);
    const String pos = Pos(E);
    const String name = ElName(E);
    const std::vector<PEl> kids = Children(E);
    if (name == u"compound") {
        auto* s = NewStmt(new TfsStatement(fScope, fUnit, pos), AParent);
        Statements(E, s);
    } else if (name == u"assign") {
        Assignment(E, AParent);
    } else if (name == u"call") {
        if (kids.size() != 1 || !IsEl(kids[0], u"dsgn")) Invalid(E);
        std::unique_ptr<TfsDesignator> d = Designator(kids[0], false);
        auto* s = static_cast<TfsCallStmt*>(NewStmt(new TfsCallStmt(fScope, fUnit, pos), AParent));
        s->SetDesignator(d.release());
        Stamp(s, E);
    } else if (name == u"if") {
        if (kids.empty() || !IsEl(kids[0], u"expr") || kids.size() > 3) Invalid(E);
        std::unique_ptr<TfsExpression> cond = Condition(kids[0]);
        auto* s = static_cast<TfsIfStmt*>(NewStmt(new TfsIfStmt(fScope, fUnit, pos), AParent));
        s->SetCondition(cond.release());
        Stamp(s, E);
        for (size_t i = 1; i < kids.size(); ++i) {
            // The then part has to follow the condition directly and the else part has to be last.
            // An else without a then is accepted, as both may be the second child.
            if (IsEl(kids[i], u"then") && i == 1)
                Statements(kids[i], s);
            else if (IsEl(kids[i], u"else") && i == kids.size() - 1)
                Statements(kids[i], s->ElseStmt());
            else
                Invalid(kids[i]);
        }
    } else if (name == u"case") {
        if (kids.empty() || !IsEl(kids[0], u"expr")) Invalid(E);
        std::unique_ptr<TfsExpression> cond = Expression(kids[0]);
        auto* s = static_cast<TfsCaseStmt*>(NewStmt(new TfsCaseStmt(fScope, fUnit, pos), AParent));
        s->SetCondition(cond.release());
        Stamp(s, E);
        for (size_t i = 1; i < kids.size(); ++i) {
            PEl k = kids[i];
            if (IsEl(k, u"selector")) {
                // A selector starts with the set of its values; its statements are the children
                // after that. A missing child fails the name test, so no null reaches
                // SetConstructor.
                PEl set = k->FirstChild;
                if (!IsEl(set, u"set")) Invalid(k);
                std::unique_ptr<TfsSetExpression> se = SetConstructor(set);
                auto* sel =
                    static_cast<TfsCaseSelector*>(NewStmt(new TfsCaseSelector(fScope, fUnit, Pos(k)), s));
                sel->SetSetExpression(se.release());
                Statements(k, sel, 1);
            } else if (IsEl(k, u"else") && i == kids.size() - 1) {
                Statements(k, s->ElseStmt());
            } else {
                Invalid(k);
            }
        }
    } else if (name == u"repeat") {
        if (kids.empty() || !IsEl(kids.back(), u"until")) Invalid(E);
        PEl until = kids.back();
        if (!until->FirstChild || until->FirstChild->NextSibling) Invalid(until);
        auto* s = static_cast<TfsRepeatStmt*>(NewStmt(new TfsRepeatStmt(fScope, fUnit, pos), AParent));
        Stamp(s, E);
        const size_t withDepth = fWith.size();
        // The last child is the until element and is left out of the body. Its condition is
        // compiled after the loop body, in the order of the source.
        for (size_t i = 0; i + 1 < kids.size(); ++i) Statement(kids[i], s);
        fWith.resize(withDepth);
        s->SetCondition(Condition(until->FirstChild).release());
    } else if (name == u"while") {
        if (kids.empty() || !IsEl(kids[0], u"expr") || kids.size() > 2) Invalid(E);
        std::unique_ptr<TfsExpression> cond = Condition(kids[0]);
        auto* s = static_cast<TfsWhileStmt*>(NewStmt(new TfsWhileStmt(fScope, fUnit, pos), AParent));
        s->SetCondition(cond.release());
        Stamp(s, E);
        Statements(E, s, 1);
    } else if (name == u"for") {
        ForLoop(E, AParent);
    } else if (name == u"try") {
        const String kind = Attr(E, u"kind");
        // Both parts are required, also when they hold no statements, and the kind has to be one
        // of the two words.
        if (kids.size() != 2 || !IsEl(kids[0], u"body") || !IsEl(kids[1], u"handler") ||
            (kind != u"except" && kind != u"finally"))
            Invalid(E);
        auto* s = static_cast<TfsTryStmt*>(NewStmt(new TfsTryStmt(fScope, fUnit, pos), AParent));
        s->SetIsExcept(kind == u"except");
        Stamp(s, E);
        Statements(kids[0], s);
        Statements(kids[1], s->ExceptStmt());
    } else if (name == u"break" || name == u"continue" || name == u"exit") {
        if (!kids.empty()) Invalid(E);
        TfsStatement* s = name == u"break" ? static_cast<TfsStatement*>(new TfsBreakStmt(fScope, fUnit, pos))
                          : name == u"continue"
                              ? static_cast<TfsStatement*>(new TfsContinueStmt(fScope, fUnit, pos))
                              : static_cast<TfsStatement*>(new TfsExitStmt(fScope, fUnit, pos));
        Stamp(NewStmt(s, AParent), E);
    } else if (name == u"with") {
        With(E, AParent);
    } else {
        Invalid(E);
    }
}

// obj.OnEvent := Proc installs the procedure by its name, obj.OnEvent := nil removes this script's handler:
// the procedure is not called. Nil for anything else.
std::unique_ptr<TfsExpression> TBuilder::EventHandler(TfsDesignator* ATarget, PEl AExpr) {
    if (ATarget->Count() == 0) return nullptr;
    // The last item decides: for Button.OnClick it is the event. Whatever does not qualify gives
    // nil, and Assignment then compiles the right side as an ordinary expression.
    TfsCustomVariable* last = ATarget->GetItem(ATarget->Count() - 1)->Ref();
    if (!last || !last->Is<TfsEventHelper>()) return nullptr;
    PEl operand = AExpr->FirstChild;
    if (!operand || operand->NextSibling) return nullptr;
    String handler;
    if (IsEl(operand, u"const") && Attr(operand, u"type") == u"null") {
        // The text '0' stands for no handler here. A procedure's name cannot begin with a digit,
        // so the two cases cannot be confused.
        handler = u"0";
    } else if (IsEl(operand, u"dsgn") && operand->FirstChild && !operand->FirstChild->NextSibling &&
               IsEl(operand->FirstChild, u"node") && !HasAttr(operand->FirstChild, u"br")) {
        // Just a single name without brackets means the procedure itself. P(1) is a call and a.P a
        // member, and both take the ordinary path.
        const String name = Attr(operand->FirstChild, u"name");
        auto* proc = dynamic_cast<TfsProcVariable*>(fScope->Find(name));
        if (!proc) return nullptr;
        handler = proc->Name();
    } else {
        return nullptr;
    }
    // The handler's name becomes a constant string expression, so the assignment statement needs
    // no case for events.
    auto ex = std::make_unique<TfsExpression>(fScope);
    ex->SetSource(Attr(AExpr, u"src"));
    ex->SetSourcePos(Pos(AExpr));
    ex->AddConst(Variant(handler));
    ex->Finalize();
    return ex;
}

void TBuilder::Assignment(PEl E, TfsStatement* AParent) {
    const std::vector<PEl> kids = Children(E);
    if (kids.size() != 2 || !IsEl(kids[0], u"dsgn") || !IsEl(kids[1], u"expr")) Invalid(E);
    const String pos = Attr(E, u"pos");
    // The target is built first and as a target, which turns a function's own name into its result
    // and refuses read-only items. EventHandler looks at it before the right side is compiled.
    std::unique_ptr<TfsDesignator> d = Designator(kids[0], true);
    std::unique_ptr<TfsExpression> ex = EventHandler(d.get(), kids[1]);
    if (!ex) ex = Expression(kids[1]);
    if (!fsTypesCompatible(fScope, TfsTypeRec{d->Typ(), d->TypeName()},
                           TfsTypeRec{ex->Typ(), ex->TypeName()}))
        Fail(u"Incompatible types", Attr(kids[1], u"pos"));
    // The answer may name an arithmetic operator, as for x := x + 1; the statement class that
    // combines the old value with the expression is used then. Any other answer gives a plain
    // assignment. The target has to be asked about before it is handed over to the statement.
    const String op = ex->Optimize(d.get());
    TfsAssignmentStmt* s;
    if (op == u"+")
        s = new TfsAssignPlusStmt(fScope, fUnit, pos);
    else if (op == u"-")
        s = new TfsAssignMinusStmt(fScope, fUnit, pos);
    else if (op == u"*")
        s = new TfsAssignMulStmt(fScope, fUnit, pos);
    else if (op == u"/")
        s = new TfsAssignDivStmt(fScope, fUnit, pos);
    else
        s = new TfsAssignmentStmt(fScope, fUnit, pos);
    NewStmt(s, AParent);
    s->SetDesignator(d.release());
    s->SetExpression(ex.release());
    s->Optimize();
    Stamp(s, E);
}

void TBuilder::ForLoop(PEl E, TfsStatement* AParent) {
    const std::vector<PEl> kids = Children(E);
    if (kids.size() < 2 || kids.size() > 3 || !IsEl(kids[0], u"expr") || !IsEl(kids[1], u"expr")) Invalid(E);
    const String varName = Attr(E, u"var");
    String varPos = Attr(E, u"varpos");
    if (varPos.empty()) varPos = Attr(E, u"pos");
    if (varName.empty()) Invalid(E);
    TfsCustomVariable* v = fScope->Find(varName);
    if (!v) Fail(Format(u"Unknown identifier: %s", {varName}), varPos);
    // The counter has to be a writable variable or parameter of an ordinal, 64-bit or variant
    // type. A float or string counter is refused with the same message as a constant.
    if (!(v->Is<TfsVariable>() || v->Is<TfsParamItem>()) || v->IsReadOnly() ||
        !(v->Typ() == fvtInt || v->Typ() == fvtInt64 || v->Typ() == fvtVariant || v->Typ() == fvtEnum))
        Fail(u"Variable expected", varPos);
    std::unique_ptr<TfsExpression> lo = Expression(kids[0]);
    std::unique_ptr<TfsExpression> hi = Expression(kids[1]);
    // Both limits are tested against Integer, whatever the type of the counter is.
    const TfsTypeRec intType{fvtInt, u"Integer"};
    if (!fsTypesCompatible(fScope, intType, TfsTypeRec{lo->Typ(), lo->TypeName()}))
        Fail(u"Incompatible types", Attr(kids[0], u"pos"));
    if (!fsTypesCompatible(fScope, intType, TfsTypeRec{hi->Typ(), hi->TypeName()}))
        Fail(u"Incompatible types", Attr(kids[1], u"pos"));
    auto* s = static_cast<TfsForStmt*>(NewStmt(new TfsForStmt(fScope, fUnit, Attr(E, u"pos")), AParent));
    s->SetBeginValue(lo.release());
    s->SetEndValue(hi.release());
    s->SetDown(Attr(E, u"down") == u"1");
    // The loop writes the counter through the item found above; it is referred to and still
    // belongs to its scope.
    s->SetVariable(v);
    Stamp(s, E);
    const size_t withDepth = fWith.size();
    // The body is a single optional statement, a compound when there are several. Without one the
    // loop still runs its counter.
    if (kids.size() == 3) Statement(kids[2], s);
    fWith.resize(withDepth);
}

void TBuilder::With(PEl E, TfsStatement* AParent) {
    const std::vector<PEl> kids = Children(E);
    if (kids.empty() || kids.size() > 2 || !IsEl(kids[0], u"dsgn")) Invalid(E);
    const String pos = Attr(E, u"pos");
    std::unique_ptr<TfsDesignator> d = Designator(kids[0], false);
    // The object's class has to be known now, as names in the body are looked up in it while
    // compiling. A variant holding an object is therefore refused here.
    TfsClassVariable* cls = d->Typ() == fvtClass ? fScope->FindClass(d->TypeName()) : nullptr;
    if (!cls) Fail(u"Incompatible types", Attr(kids[0], u"pos"));
    // the body reaches the object through a variable no identifier can name
    const String hidden = u"#with" + IntToStr(++fWithCount);
    auto* var = new TfsVariable(hidden, fvtClass, cls->TypeName());
    // The variable is entered in the scope where the with stands, so each procedure has its own.
    // With a first with around Caption := 'a', the body compiles to #with1.Caption, and the with
    // statement placed before it sets #with1.
    fScope->Add(hidden, var);
    auto* s = static_cast<TfsWithStmt*>(NewStmt(new TfsWithStmt(fScope, fUnit, pos), AParent));
    s->SetDesignator(d.release());
    s->SetVariable(var);
    // The pair is open just while the body is compiled, so statements after it no longer see the
    // object's members.
    fWith.push_back(TWith{var, cls});
    // the body follows the with statement in the same list
    if (kids.size() == 2) Statement(kids[1], AParent);
    fWith.pop_back();
}

// ---- expressions

std::unique_ptr<TfsExpression> TBuilder::Condition(PEl E) {
    std::unique_ptr<TfsExpression> ex = Expression(E);
    if (!fsTypesCompatible(fScope, TfsTypeRec{fvtBool, u"Boolean"}, TfsTypeRec{ex->Typ(), ex->TypeName()}))
        Fail(u"Incompatible types", Attr(E, u"pos"));
    return ex;
}

// Feeds the operands and operators, which stand in source order, to the expression tree one by
// one. Finalize then closes the tree and checks the types; priorities are not looked at here.
std::unique_ptr<TfsExpression> TBuilder::Expression(PEl E) {
    if (!IsEl(E, u"expr")) Invalid(E);
    Enter(E);
    TDepthGuard guard(fDepth);
    const String pos = Pos(E);
    auto ex = std::make_unique<TfsExpression>(fScope);
    ex->SetSource(Attr(E, u"src"));
    ex->SetSourcePos(pos);
    // operand / operator order is checked here, so that the tree is never fed a broken sequence
    bool wantOperand = true;
    // For a * (b + c) the flag goes false after a, true after *, the bracket opens one level, b
    // clears the flag, + sets it, c clears it and the closing bracket returns the count to 0.
    // Ending without a wanted operand and with no open bracket is what makes it complete.
    int open = 0;
    for (PEl c = E->FirstChild; c; c = c->NextSibling) {
        const String n = ElName(c);
        if (n == u"const" || n == u"dsgn" || n == u"set") {
            if (!wantOperand) Invalid(c);
            wantOperand = false;
            if (n == u"const") {
                if (Attr(c, u"type") == u"null") {
                    // Nil has no literal form in the tree, so it enters as a designator of one
                    // item that refers to the shared read-only Null.
                    auto d = std::make_unique<TfsDesignator>(fScope);
                    auto* item = new TfsDesignatorItem();
                    d->Add(item);
                    item->SetRef(SharedItem(cNilItem));
                    item->SetSourcePos(pos);
                    d->Finalize();
                    ex->AddDesignator(fsShortDesignator(d.release()));
                } else {
                    ex->AddConst(ConstValue(c));
                }
            } else if (n == u"dsgn") {
                ex->AddDesignator(Designator(c, false).release());
            } else {
                ex->AddSet(SetConstructor(c).release());
            }
            continue;
        }
        if (n != u"op") Invalid(c);
        const String op = UpperCase(Attr(c, u"name"));
        static const char16_t* const binary[] = {u"+",  u"-",   u"*",   u"/",   u"DIV", u"MOD", u"AND",
                                                 u"OR", u"XOR", u"SHL", u"SHR", u"=",   u"<>",  u"<",
                                                 u">",  u"<=",  u">=",  u"IN",  u"IS"};
        bool isBinary = false;
        for (const char16_t* b : binary) isBinary = isBinary || op == b;
        // Prefix operators and an opening bracket stand where an operand is expected and leave it
        // expected, so NOT NOT a is accepted.
        if (op == u"(" || op == u"NOT" || op == u"UNMINUS") {
            if (!wantOperand) Invalid(c);
            if (op == u"(") ++open;
        } else if (op == u")") {
            // A closing bracket needs an operand before it and an open bracket to match, which
            // rules out both '()' and 'a)'.
            if (wantOperand || open == 0) Invalid(c);
            --open;
        } else if (isBinary) {
            if (wantOperand) Invalid(c);
            wantOperand = true;
        } else {
            Invalid(c);
        }
        const String opPos = Attr(c, u"pos");
        // The tree takes its position at the moment an operator is added, so a type error from
        // Finalize can point at that operator. The expression's own position is set again right
        // after.
        ex->SetSourcePos(opPos.empty() ? pos : opPos);
        // the tree takes the lower-case words of the prefix operators
        ex->AddOperator(op == u"NOT" ? String(u"not") : op == u"UNMINUS" ? String(u"unminus") : op);
        ex->SetSourcePos(pos);
    }
    if (wantOperand || open != 0) {
        // An empty expression is reported as an error of the script's author; a broken sequence,
        // such as 'a +' or '(a', means a malformed document.
        if (!E->FirstChild) Fail(u"Expression expected", pos);
        Invalid(E);
    }
    // The result is the position of the operator whose types do not fit, or empty when all is
    // well.
    const String errPos = ex->Finalize();
    if (!errPos.empty()) Fail(u"Incompatible types", errPos);
    return ex;
}

std::unique_ptr<TfsSetExpression> TBuilder::SetConstructor(PEl E) {
    if (!IsEl(E, u"set")) Invalid(E);
    Pos(E);
    auto set = std::make_unique<TfsSetExpression>();
    set->SetSourcePos(Attr(E, u"pos"));
    // a range separator stands between two elements, and one range does not run into the next
    bool wantExpr = true;
    bool afterRange = false;
    bool rangeEnd = false;
    for (PEl c = E->FirstChild; c; c = c->NextSibling) {
        if (IsEl(c, u"expr")) {
            set->Add(Expression(c).release());
            // Remembers that this element closed a range, so that 3..5..7 is refused at the second
            // separator.
            rangeEnd = afterRange;
            afterRange = false;
            wantExpr = false;
        } else if (IsEl(c, u"range")) {
            if (wantExpr || rangeEnd || !c->NextSibling || !IsEl(c->NextSibling, u"expr")) Invalid(c);
            // A null entry between two expressions marks a range: [1, 3..5] is stored as 1, 3,
            // null, 5.
            set->Add(nullptr);
            afterRange = true;
            wantExpr = true;
        } else {
            Invalid(c);
        }
    }
    return set;
}

TfsCustomVariable* TBuilder::SharedItem(const char16_t* AName) {
    // Made at the first use and then found by name. The item is added to the program and not to
    // the current scope, so that all procedures share one.
    if (TfsCustomVariable* v = fScope->Find(AName)) return v;
    TfsCustomVariable* item;
    if (String(AName) == cNilItem) {
        auto* v = new TfsVariable(AName, fvtVariant, u"Variant");
        *v->PValue() = Null();
        v->SetIsReadOnly(true);
        item = v;
    } else if (String(AName) == cCharItem) {
        item = new TfsStringCharHelper();
    } else {
        // an element of any array value: one index required, two more optional
        auto* h = new TfsArrayHelper(AName, -1, fvtVariant, u"Variant");
        for (Integer i = 1; i < h->Count(); ++i) h->GetParam(i)->SetDefValue(Variant(0));
        item = h;
    }
    fProgram->Add(AName, item);
    return item;
}

void TBuilder::AddArguments(TfsDesignatorItem* AItem, TfsCustomVariable* ASym, PEl ANode, size_t AFirstArg) {
    const std::vector<PEl> args = Children(ANode);
    // AFirstArg may not exceed the number of children, as the subtraction is unsigned.
    const size_t given = args.size() - AFirstArg;
    const size_t count = static_cast<size_t>(ASym->Count());
    const String pos = Attr(ANode, u"pos");
    if (given > count) Fail(u"Too many actual parameters", pos);
    for (size_t k = 0; k < count; ++k) {
        TfsParamItem* param = ASym->GetParam(static_cast<Integer>(k));
        // A left-out optional parameter is filled with its default as a constant expression, so a
        // finished call has one expression for each parameter. The first missing one without a
        // default is an error.
        if (k >= given) {
            if (!param->IsOptional()) Fail(u"Not enough actual parameters", pos);
            auto ex = std::make_unique<TfsExpression>(fScope);
            ex->SetSourcePos(pos);
            ex->AddConst(param->DefValue());
            ex->Finalize();
            AItem->Add(ex.release());
            continue;
        }
        PEl a = args[AFirstArg + k];
        std::unique_ptr<TfsExpression> ex = Expression(a);
        // A var parameter needs something to write to: the tree's root has to be a lone designator
        // that is not read-only. So x passes, while x + 1 and a constant do not.
        if (param->IsVarParam() && (!ex->Root() || !ex->Root()->Is<TfsDesignatorNode>() || ex->IsReadOnly()))
            Fail(u"Variable expected", Attr(a, u"pos"));
        const TfsVarType pk = param->Typ();
        // an object argument must be of the parameter's class or a descendant, as in an assignment
        if (pk != fvtVariant && pk != fvtUnknown && pk != fvtConstructor &&
            !fsTypesCompatible(fScope, TfsTypeRec{pk, param->TypeName()},
                               TfsTypeRec{ex->Typ(), ex->TypeName()}))
            Fail(u"Incompatible types", Attr(a, u"pos"));
        AItem->Add(ex.release());
    }
}

// An index written after a value: a string's character, an array's element, an object's default property.
void TBuilder::AddIndex(TfsDesignator* AD, TfsCustomVariable*& APrev, TfsVarType& ATyp, String& ATypeName,
                        PEl ANode) {
    const String pos = Attr(ANode, u"pos");
    const std::vector<PEl> args = Children(ANode);
    if (args.empty()) Fail(u"Expression expected", pos);
    // a further bracket of an array variable's element takes the next dimension
    if (AD->Count() > 0) {
        TfsDesignatorItem* last = AD->GetItem(AD->Count() - 1);
        // For a two-dimensional m, m[1][2] arrives as two index nodes. The first leaves the item
        // with 1 of 2 indexes, and the second is added to the same item, as if m[1, 2] had been
        // written. The type already is that of the element, so nothing else changes. The shared
        // item is excluded because its spare indexes are filled at once.
        if (last->Ref() && last->Ref()->Is<TfsArrayHelper>() && last->Count() < last->Ref()->Count() &&
            String(last->Ref()->Name()) != cArrayItem) {
            if (static_cast<size_t>(last->Count()) + args.size() > static_cast<size_t>(last->Ref()->Count()))
                Fail(u"Too many actual parameters", pos);
            for (PEl a : args) last->Add(Expression(a).release());
            return;
        }
    }
    TfsCustomVariable* sym = nullptr;
    bool flag = false;
    if (ATyp == fvtString || ATyp == fvtChar) {
        sym = SharedItem(cCharItem);
    } else if (ATyp == fvtArray) {
        // The array's own helper knows its element type but is used only when the array variable
        // is the sole item so far. An array reached any other way goes through the shared helper,
        // and its elements are variants.
        if (APrev && APrev->Is<TfsVariable>() && APrev->RefItem() && APrev->RefItem()->Is<TfsArrayHelper>() &&
            AD->Count() == 1)
            sym = APrev->RefItem();
        else
            sym = SharedItem(cArrayItem);
    } else if (ATyp == fvtClass) {
        // An object takes an index through its class's default property; a class without one
        // leaves sym null and fails below.
        TfsClassVariable* cls = fScope->FindClass(ATypeName);
        if (cls) sym = cls->DefProperty();
        flag = true;
    } else if (ATyp == fvtVariant) {
        sym = SharedItem(cArrayItem);
    }
    if (!sym) Fail(u"Incompatible types", pos);
    auto* item = new TfsDesignatorItem();
    AD->Add(item);
    item->SetRef(sym);
    item->SetSourcePos(pos);
    item->SetFlag(flag);
    // Fewer indexes than dimensions are accepted for now, since another bracket may follow.
    // Designator counts them at the end.
    if (sym->Is<TfsArrayHelper>() && String(sym->Name()) != cArrayItem) {
        if (args.size() > static_cast<size_t>(sym->Count())) Fail(u"Too many actual parameters", pos);
        for (PEl a : args) item->Add(Expression(a).release());
    } else {
        AddArguments(item, sym, ANode, 0);
    }
    // The caller goes on from the element: a later node of the same designator is looked up in
    // this type.
    APrev = sym;
    ATyp = sym->Typ();
    ATypeName = sym->TypeName();
}

// Resolves a chain such as a.b[1].c from left to right. prev, typ and typeName describe the value
// reached so far; the first name is looked up in the open withs and the scope, and each later one
// in the class of the value before it. A target designator gets further checks for being writable.
std::unique_ptr<TfsDesignator> TBuilder::Designator(PEl E, bool ATarget) {
    if (!IsEl(E, u"dsgn") || !E->FirstChild) Invalid(E);
    Enter(E);
    TDepthGuard guard(fDepth);
    const String pos = Pos(E);
    auto d = std::make_unique<TfsDesignator>(fScope);
    d->SetSourcePos(pos);
    TfsCustomVariable* prev = nullptr;
    TfsVarType typ = fvtUnknown;
    String typeName;
    bool first = true;
    for (PEl node = E->FirstChild; node; node = node->NextSibling) {
        if (!IsEl(node, u"node")) Invalid(node);
        const String name = Attr(node, u"name");
        const String br = Attr(node, u"br");
        const String npos = Pos(node);
        if (!br.empty() && br != u"[" && br != u"(") Invalid(node);
        // A node without a name is an index after the value reached so far, as the second bracket
        // of m[1][2]. It cannot come first and must have a bracket.
        if (name.empty()) {
            if (first || br.empty()) Invalid(node);
            AddIndex(d.get(), prev, typ, typeName, node);
            continue;
        }
        TfsCustomVariable* sym = nullptr;
        if (first) {
            first = false;
            for (size_t w = fWith.size(); w-- > 0 && !sym;) {
                // Once a member is found, the hidden variable of that with becomes the first item
                // and the member is added after it below. The loop stops there, so neither an
                // outer with nor the scope is asked.
                if (TfsCustomHelper* m = fWith[w].Class->Find(name)) {
                    auto* item = new TfsDesignatorItem();
                    d->Add(item);
                    item->SetRef(fWith[w].Variable);
                    item->SetSourcePos(npos);
                    sym = m;
                }
            }
            if (!sym) {
                sym = fScope->Find(name);
                if (!sym || String(sym->Name()).starts_with(u"#")) {
                    bool late = false;
                    // Late binding applies if a script up the chain allows it. It is ruled out for
                    // constants, which need their value now, and while resolving, where a name
                    // still unknown has to be an error.
                    for (TfsScript* s = fScope; s && !late && !fResolving && fConstant == 0; s = s->Parent())
                        late = s->UseClassLateBinding();
                    if (!late) Fail(Format(u"Unknown identifier: %s", {name}), npos);
                    // kept as source: the name may be known when the designator is first used
                    auto lateD = std::make_unique<TfsDesignator>(fScope);
                    lateD->SetSourcePos(pos);
                    String xml;
                    // The whole designator is kept, from its first node, and what was built so far
                    // is dropped. Its type is Variant, so the surrounding expression can be
                    // compiled without knowing the real one.
                    ElementText(E, xml);
                    lateD->SetLateBindingXmlSource(xml);
                    lateD->SetTyp(fvtVariant);
                    lateD->SetTypeName(u"Variant");
                    return lateD;
                }
                // assigning to a function's name inside it sets its result
                if (ATarget && br.empty() && !node->NextSibling)
                    if (auto* proc = dynamic_cast<TfsProcVariable*>(sym); proc && proc->IsFunc())
                        for (TfsScript* s = fScope; s; s = s->Parent())
                            if (s == proc->Prog()) {
                                // Holds when the current scope lies within that function, nested
                                // procedures included. F := 1 then writes the result, whereas F[1]
                                // or F.x as a target, or F elsewhere, still means the function
                                // itself.
                                sym = proc->RefItem();
                                break;
                            }
            }
        } else {
            // Only a value of class type has named members, so a name after a number or a variant
            // is reported as unknown.
            TfsClassVariable* cls = typ == fvtClass ? fScope->FindClass(typeName) : nullptr;
            if (!cls && typ == fvtClass) cls = fScope->FindAliasClass(typeName);
            if (cls) sym = cls->Find(name);
            if (!sym) Fail(Format(u"Unknown identifier: %s", {name}), npos);
        }
        // nothing runs while compiling: a value computed then calls no procedure or method
        if (fConstant > 0 && (sym->Is<TfsProcVariable>() || sym->Is<TfsMethodHelper>()))
            Fail(u"Constant expression expected", npos);
        auto* item = new TfsDesignatorItem();
        d->Add(item);
        item->SetRef(sym);
        item->SetSourcePos(npos);
        const bool callable = IsCallable(sym);
        if (callable) {
            // A name without brackets goes through here too when parameters are declared: defaults
            // are filled in, and a missing required one is reported, instead of a call without its
            // arguments.
            if (!br.empty() || sym->Count() > 0) AddArguments(item, sym, node, 0);
        } else if (br == u"(") {
            Fail(u"Too many actual parameters", npos);
        }
        prev = sym;
        typ = sym->Typ();
        typeName = sym->TypeName();
        // The value of a constructor is an object of the class named before it, and not of the
        // class that declares the constructor: TChild.Create has the type TChild even if Create
        // comes from an ancestor.
        if (typ == fvtConstructor) {
            typ = fvtClass;
            if (d->Count() > 1 && d->GetItem(d->Count() - 2)->Ref())
                typeName = d->GetItem(d->Count() - 2)->Ref()->TypeName();
        }
        // For a plain value the bracket on a named node is an index: a[1] is one node, handled as
        // the name a followed by the index.
        if (!callable && br == u"[") AddIndex(d.get(), prev, typ, typeName, node);
    }
    // an array variable's element takes one index per dimension
    for (Integer i = 0; i < d->Count(); ++i) {
        // This waits until the whole chain is read because m[1][2] gathers its indexes over
        // several nodes.
        TfsDesignatorItem* item = d->GetItem(i);
        if (item->Ref() && item->Ref()->Is<TfsArrayHelper>() && String(item->Ref()->Name()) != cArrayItem &&
            item->Count() < item->Ref()->GetNumberOfRequiredParams())
            Fail(u"Not enough actual parameters", item->SourcePos());
    }
    d->Finalize();
    if (ATarget) {
        if (d->IsReadOnly()) Fail(u"Variable expected", pos);
        // a character or element written into something read-only
        for (Integer i = 1; i < d->Count(); ++i) {
            TfsCustomVariable* r = d->GetItem(i)->Ref();
            TfsCustomVariable* before = d->GetItem(i - 1)->Ref();
            // The designator may count as writable because its last item is. For s[1] with a
            // constant s the item before the index is the read-only one, and writing the character
            // would change the constant.
            if (r && (r->Is<TfsStringCharHelper>() || r->Is<TfsArrayHelper>()) && before &&
                before->IsReadOnly() && !before->Is<TfsDesignator>())
                Fail(u"Variable expected", pos);
        }
    }
    if (d->Kind() == dkOther) return d;
    // The other kinds are exchanged for the short form made by fsShortDesignator, which takes over
    // the full one. The position is set again because the short form may be another object.
    std::unique_ptr<TfsDesignator> shortForm(fsShortDesignator(d.release()));
    shortForm->SetSourcePos(pos);
    return shortForm;
}

TfsDesignator* TBuilder::BuildLateDesignator(PEl ADsgn) {
    // Stops a name that is still unknown from being put off once more, which would hand back
    // another unresolved designator instead of an error.
    fResolving = true;
    try {
        ValidateDocument(ADsgn);
        return Designator(ADsgn, false).release();
    } catch (const ECompileError& e) {
        // ECompileError is known to this builder alone, while the caller expects an Exception. The
        // position is dropped, and the message is passed on.
        throw Exception(e.Message);
    }
}

// ---- the Pascal parser

std::unique_ptr<TQxXMLTree> PascalToIL(TfsScript* AScript, const String& AText, const String& AUnitName,
                                       String& AError, String& APos, String& AUnit) {
    auto tree = std::make_unique<TQxXMLTree>();
    TfsPascalParser parser(tree.get(), AScript->Macros(), AScript->IncludePath(), AScript->ExtendedCharset());
    // The tree is handed out only after a complete parse; a half-filled one is freed here. The
    // three error texts are set on failure and otherwise left as they were.
    if (parser.Parse(AText, AUnitName)) return tree;
    AError = parser.ErrorMsg();
    APos = parser.ErrorPos();
    AUnit = parser.ErrorUnit();
    return nullptr;
}

} // namespace

// ---- TfsILParser

TfsILParser::TfsILParser(TfsScript* AProgram) : TfsCustomCompiler(AProgram) {}

TfsILParser::~TfsILParser() = default;

// Only PascalScript is accepted, in any letter case. The answer is remembered, and MakeILScript
// refuses to compile until a known language has been selected.
bool TfsILParser::SelectLanguage(const String& ALanguage) {
    fPascal = SameText(ALanguage, u"PascalScript");
    return fPascal;
}

bool TfsILParser::MakeILScript(const String& Text) {
    // The old tree goes first, so that after a failure ParseILScript cannot build the script from
    // the text before.
    fIL.reset();
    if (!fPascal) {
        FProgram->SetError(Format(u"Unknown syntax type: %s", {FProgram->SyntaxType()}), String(), String());
        return false;
    }
    try {
        String error, pos, unit;
        fIL = PascalToIL(FProgram, Text, String(), error, pos, unit);
        if (!fIL) {
            FProgram->SetError(error.empty() ? String(cInvalidIL) : error, pos, unit);
            return false;
        }
        return true;
    } catch (const Exception& e) {
        FProgram->SetError(e.Message(), String(), String());
    } catch (const std::bad_alloc&) {
        FProgram->SetError(u"Out of memory", String(), String());
    } catch (...) {
        // No exception leaves this method: whatever was raised becomes an error text on the script
        // and the result false.
        FProgram->SetError(cInvalidIL, String(), String());
    }
    fIL.reset();
    return false;
}

void TfsILParser::ParseILScript() {
    PEl root = RootOf(fIL.get());
    // The builder stands outside the try block so that the handlers can still ask it for the unit
    // and position it had reached.
    TBuilder builder(FProgram);
    try {
        // Without a tree from the first stage the root is null, which is reported like a malformed
        // document.
        if (!root) Fail(cInvalidIL, String());
        ValidateDocument(root);
        builder.Build(root);
    } catch (const ECompileError& e) {
        // an element without a position is reported where the walk was
        FProgram->SetError(e.Message, e.Pos.empty() ? builder.CurrentPos() : e.Pos, builder.Unit());
    } catch (const Exception& e) {
        FProgram->SetError(e.Message(), builder.CurrentPos(), builder.Unit());
    } catch (const std::bad_alloc&) {
        FProgram->SetError(u"Out of memory", builder.CurrentPos(), builder.Unit());
    } catch (...) {
        FProgram->SetError(cInvalidIL, builder.CurrentPos(), builder.Unit());
    }
}

void TfsILParser::SaveILScript(TStream* AStream, bool AAutoIndent) {
    // Without a tree or a stream nothing is written and no error is set.
    if (!fIL || fIL->IsEmpty() || !AStream) return;
    fIL->SetIndented(AAutoIndent);
    try {
        fIL->SaveToStream(AStream, u"UTF-8");
    } catch (const Exception& e) {
        // a stream that cannot be written fails the call instead of leaving it
        FProgram->SetError(e.Message(), String(), String());
    }
}

bool TfsILParser::LoadILScript(TStream* AStream) {
    fIL.reset();
    try {
        auto tree = std::make_unique<TQxXMLTree>();
        tree->LoadFromStream(AStream);
        // Only the root is checked here. The elements below it are validated by ParseILScript, so
        // success does not yet mean that the document will compile.
        if (!IsEl(RootOf(tree.get()), u"program")) {
            FProgram->SetError(cInvalidIL, String(), String());
            return false;
        }
        // The tree is kept only once its root has been accepted; after a failed load fIL is empty,
        // as it was reset on entry.
        fIL = std::move(tree);
        return true;
    } catch (...) {
        // no document of ours
    }
    FProgram->SetError(cInvalidIL, String(), String());
    return false;
}

// Compiles the source stored by Designator for a late-bound name and returns the designator for
// the caller to own. Unlike the methods above it raises an Exception on failure and sets no error
// on the script.
TfsDesignator* TfsILParser::CompileDesignator(const String& AILSource) {
    std::unique_ptr<TQxXMLTree> tree;
    try {
        tree = TreeFromText(AILSource);
    } catch (const Exception&) {
        throw Exception(cInvalidIL);
    }
    PEl root = RootOf(tree.get());
    if (!IsEl(root, u"dsgn")) throw Exception(cInvalidIL);
    // A fresh builder starts in the scope of the program it is given and with no open with, so the
    // name is looked up from there.
    TBuilder builder(FProgram);
    return builder.BuildLateDesignator(root);
}

// Registers the function that creates a compiler for a script. Until this has run, no TfsILParser
// is available through the registration.
void InitializeFsCompiler() {
    RegisterScriptCompiler(
        [](TfsScript* AProgram) -> TfsCustomCompiler* { return new TfsILParser(AProgram); });
}

void FinalizeFsCompiler() {
    // An empty factory replaces the one registered above, so no compiler is created after this
    // call.
    RegisterScriptCompiler(TfsCompilerFactory());
}
