/*
 * Checks the script parser TSpPasPar, which turns source text into a tree of TSpParEntity nodes
 * and answers completion queries from that tree. The first tests build entities by hand to fix
 * ownership, order and derived texts; the next ones parse text and look the results up under the
 * root; the last ones ask for names, type chains and parameters at a given line. Parsing adds to
 * the tree already there, so a test that needs an empty one clears it by module, unit or kind.
 * Source lines are counted from 1, and several expectations depend on the exact line layout of
 * their text.
 */
#include <chrono>

#include "PascalTestSupport.h"
#include "pascal/uISParser.h"
#include "platform/vcl/Graphics.h"

namespace {

// Looks at direct children only and compares names case-sensitively; the first match wins and
// nullptr means none. The parent itself must not be null, so a nested lookup relies on the inner
// one succeeding.
TSpParEntity* Child(const TSpParEntity* parent, const String& name) {
    for (TSpParEntity* c : parent->KindPars())
        if (c->NameEnt() == name) return c;
    return nullptr;
}

// The lines are released on return, so later queries work from the tree alone. Calls on one parser
// add up: a second text joins the entities of the first, told apart by module name.
void ParseInto(TSpPasPar& p, const String& text, const String& module = sSpModuleLocal, bool impl = true) {
    auto lines = Lines(text);
    p.Parse(lines.get(), module, impl);
}

// Copies the keys out, so the result stays valid when the same list is filled again by the next
// query.
std::vector<String> Keys(const TStringList& list) {
    std::vector<String> keys;
    for (Integer i = 0; i < list.Count(); ++i) keys.push_back(list.Get(i));
    return keys;
}

} // namespace

TEST(ScriptEntities, OwnershipAndParents) {
    TSpParEntity root(nullptr);
    EXPECT_EQ(root.NameEnt(), u"ROOT");
    // An entity without a parent is the root, and its name is fixed: the assignment is ignored.
    root.SetNameEnt(u"Other");
    EXPECT_EQ(root.NameEnt(), u"ROOT");
    // The parent given to the constructor takes ownership, which is why these entities are created
    // with new and mostly never deleted here. Deleting one by hand is allowed and also takes it
    // out of its parent's list.
    auto* a = new TSpParEntity(&root);
    auto* b = new TSpParEntity(&root);
    auto* x = new TSpParEntity(a);
    new TSpParEntity(x);
    // Moves x together with its child. The level counts steps from the root: b is at 1, so x is at
    // 2.
    x->SetParent(b);
    EXPECT_TRUE(a->KindPars().empty());
    ASSERT_EQ(b->KindPars().size(), 1u);
    EXPECT_EQ(x->Level(), 2);
    delete b; // takes x and its child along
    ASSERT_EQ(root.KindPars().size(), 1u);
    EXPECT_EQ(root.KindPars()[0], a);
    // Becoming one's own parent would cut the entity off from the root and make a loop of owners,
    // so it is refused with an exception.
    EXPECT_THROW(a->SetParent(a), EInvalidOperation);
}

TEST(ScriptEntities, WritingTheParentAppendsEvenToTheSameParent) {
    TSpParEntity root(nullptr);
    auto* a = new TSpParEntity(&root);
    auto* b = new TSpParEntity(&root);
    auto* c = new TSpParEntity(&root);
    // The version has to change even though the same three children remain, because their order is
    // different afterwards.
    const uint64_t version = root.TreeVersion();
    a->SetParent(&root);
    // Traced from a, b, c: writing a's parent gives b, c, a, and writing c's then gives b, a, c.
    // The entity is taken out first and then appended, so it does not appear twice.
    EXPECT_EQ(root.KindPars(), (TSpParEntities{b, c, a}));
    EXPECT_NE(root.TreeVersion(), version);
    c->SetParent(&root);
    EXPECT_EQ(root.KindPars(), (TSpParEntities{b, a, c}));
    EXPECT_EQ(a->Parent(), &root);
}

TEST(ScriptEntities, IconIsTheEntitysOwnCopy) {
    TSpParEntity root(nullptr);
    auto* e = new TSpParEntity(&root);
    EXPECT_EQ(e->Icon(), nullptr);
    // Stays the caller's object. The entity copies it, so changing or destroying it later does not
    // affect the entity.
    TIcon given;
    given.SetSize(5, 3);
    e->SetIcon(&given);
    TIcon* own = e->Icon();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &given);
    EXPECT_EQ(own->Width(), 5);
    EXPECT_EQ(own->Height(), 3);
    // a second icon is copied into the same object; the given one can go
    {
        TIcon other;
        other.SetSize(2, 2);
        e->SetIcon(&other);
    }
    // The address stays the same across the second assignment, so a pointer obtained earlier now
    // shows the new picture, 2 wide instead of 5.
    EXPECT_EQ(e->Icon(), own);
    EXPECT_EQ(own->Width(), 2);
    // Source and target are one object here; dropping the old icon before copying would lose the
    // picture.
    e->SetIcon(own); // its own icon: nothing changes
    EXPECT_EQ(e->Icon()->Width(), 2);
    e->SetIcon(nullptr);
    EXPECT_EQ(e->Icon(), nullptr);
}

TEST(ScriptEntities, DerivedTexts) {
    TSpParEntity root(nullptr);
    auto* proc = new TSpParEntity(&root);
    proc->SetStatementKind(stProcedure);
    proc->SetNameEnt(u"P");
    for (auto [name, type] : {std::pair{u"x", u"Integer"}, {u"y", u"Integer"}, {u"s", u"String"}}) {
        auto* param = new TSpParEntity(proc);
        param->SetStatementKind(stFormalParam);
        param->SetNameEnt(name);
        param->SetTypeEnt(type);
    }
    // Built from the children of kind stFormalParam as "name: type", joined with "; " inside one
    // pair of brackets.
    EXPECT_EQ(proc->Arguments(), u"(x: Integer; y: Integer; s: String)");
    // The full path names the enclosing routine but not the root, while NameWithParent leaves the
    // routine out. For a member of a class, further down, it does put the class in front.
    EXPECT_EQ(proc->KindPars()[0]->FullPath(), u"P.x");
    EXPECT_EQ(proc->KindPars()[0]->NameWithParent(), u"x");

    auto* bare = new TSpParEntity(&root);
    bare->SetStatementKind(stProcedure);
    // A procedure without parameters gives an empty text, not an empty pair of brackets.
    EXPECT_EQ(bare->Arguments(), u"");

    auto* var = new TSpParEntity(&root);
    var->SetStatementKind(stVar);
    var->SetTypeEnt(u"Integer");
    EXPECT_EQ(var->Arguments(), u": Integer");

    auto* fn = new TSpParEntity(&root);
    fn->SetStatementKind(stFunction);
    // This function has no parameter children, so its parts are cut out of the heading text: the
    // leading word, the name, what stands between the brackets, and what follows the last colon.
    fn->SetParam(u"function Foo(a: Integer): Boolean");
    EXPECT_EQ(fn->ParamTypeMethod(), u"function");
    EXPECT_EQ(fn->ParamNameMethod(), u"Foo");
    EXPECT_EQ(fn->ParamFormalParMethod(), u"a: Integer");
    EXPECT_EQ(fn->ParamResultMethod(), u"Boolean");
    EXPECT_EQ(fn->Arguments(), u"(a: Integer): Boolean");
    // The parts follow the new heading at once. A procedure has no result, and the "Boolean" of
    // the earlier heading must not linger.
    fn->SetParam(u"procedure Foo(a: Integer)");
    EXPECT_EQ(fn->ParamResultMethod(), u"");

    auto* cls = new TSpParEntity(&root);
    cls->SetStatementKind(stClass);
    cls->SetNameEnt(u"C");
    auto* m = new TSpParEntity(cls);
    m->SetNameEnt(u"M");
    EXPECT_EQ(m->NameWithParent(), u"C.M");
    EXPECT_EQ(m->ParentClass(), u"C");
    EXPECT_EQ(m->ResultText(), u"M");
}

TEST(ScriptParser, VariablesParametersAndTypes) {
    TSpPasPar p;
    ParseInto(p, u"var a, b, c: Integer;\n"
                 u"type TColor = (Red, Green, Blue);\n"
                 u"procedure P(x, y: Integer; s: String);\n"
                 u"var l1, l2: Double;\n"
                 u"begin\n"
                 u"  if x > 0 then begin y := 1 end;\n"
                 u"  case x of 1: ; end;\n"
                 u"  try except end;\n"
                 u"end;\n");
    const TSpParEntity* root = p.RootEntity();
    for (const char16_t* n : {u"a", u"b", u"c"}) {
        const TSpParEntity* v = Child(root, n);
        ASSERT_TRUE(v) << ToUtf8(n);
        EXPECT_EQ(v->StatementKind(), stVar);
        EXPECT_EQ(v->TypeEnt(), u"Integer");
    }
    const TSpParEntity* color = Child(root, u"TColor");
    ASSERT_TRUE(color);
    EXPECT_EQ(color->StatementKind(), stType);
    // The stored type text stops before the closing bracket; the names are joined with a comma and
    // a blank.
    EXPECT_EQ(color->TypeEnt(), u"(Red, Green, Blue");
    const TSpParEntity* proc = Child(root, u"P");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->StatementKind(), stProcedure);
    // Three parameters and two local variables are the least expected, and both sorts are children
    // of the routine. Arguments must still list the parameters only, which the next line checks.
    ASSERT_GE(proc->KindPars().size(), 5u);
    EXPECT_EQ(proc->Arguments(), u"(x: Integer; y: Integer; s: String)");
    EXPECT_EQ(Child(proc, u"l1")->StatementKind(), stLocalVar);
    EXPECT_EQ(Child(proc, u"l2")->TypeEnt(), u"Double");
    EXPECT_EQ(proc->StartLineNumber(), 3);
    EXPECT_EQ(proc->EndLineNumber(), 9); // begin/case/try blocks inside do not close it early
}

TEST(ScriptParser, ClassesAndTheirMembers) {
    TSpPasPar p;
    ParseInto(p, u"type TFoo = class(TBase, IBar)\n"
                 u"  FField: Integer;\n"
                 u"  class function CF: Integer;\n"
                 u"  function F: Integer;\n"
                 u"  constructor Create;\n"
                 u"  property Size: Integer read FField;\n"
                 u"end;\n"
                 u"TPlain = class\n"
                 u"  function G: String;\n"
                 u"end;\n"
                 u"procedure TFoo.Bar;\n"
                 u"begin end;\n");
    const TSpParEntity* root = p.RootEntity();
    const TSpParEntity* foo = Child(root, u"TFoo");
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->StatementKind(), stClass);
    // The ancestors are joined with a bare comma, although the source has a blank after it.
    EXPECT_EQ(foo->TypeEnt(), u"TBase,IBar"); // a field's type does not replace the ancestors
    // The word "class" applies to one heading only: CF is a class function, and F on the next line
    // is an ordinary one again.
    EXPECT_EQ(Child(foo, u"CF")->StatementKind(), stClassFunction);
    EXPECT_EQ(Child(foo, u"F")->StatementKind(), stFunction);
    EXPECT_EQ(Child(foo, u"F")->TypeEnt(), u"Integer");
    EXPECT_EQ(Child(foo, u"Create")->StatementKind(), stConstructor);
    EXPECT_EQ(Child(foo, u"Size")->StatementKind(), stProperty);
    // a plain method of a class without ancestors is no class method
    EXPECT_EQ(Child(Child(root, u"TPlain"), u"G")->StatementKind(), stFunction);
    // The body of TFoo.Bar is filed under its bare method name at the root, not among the children
    // of TFoo.
    const TSpParEntity* bar = Child(root, u"Bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->StatementKind(), stProcedure);
}

TEST(ScriptParser, ClassConstructorsAndDestructorsAreMembers) {
    TSpPasPar p;
    ParseInto(p, u"type TFoo = class(TBase)\n"
                 u"  class constructor Create;\n"
                 u"  class destructor Done;\n"
                 u"  procedure After;\n"
                 u"end;\n");
    const TSpParEntity* foo = Child(p.RootEntity(), u"TFoo");
    ASSERT_TRUE(foo); // the class keeps its name
    // If "class constructor" were read as the start of a new class, or closed the current one
    // early, the method behind it would end up at the root.
    EXPECT_FALSE(Child(p.RootEntity(), u"After"));
    // The kinds are the ordinary constructor and destructor kinds; the word "class" in front of
    // them makes no difference here.
    const struct {
        const char16_t* Name;
        TSpStatementType Kind;
    } cases[] = {{u"Create", stConstructor}, {u"Done", stDestructor}, {u"After", stProcedure}};
    for (const auto& c : cases) {
        const TSpParEntity* m = Child(foo, c.Name);
        ASSERT_TRUE(m) << ToUtf8(c.Name);
        EXPECT_EQ(m->StatementKind(), c.Kind) << ToUtf8(c.Name);
    }
}

TEST(ScriptParser, RoutinesOfAUnitsInterfaceAreRoutines) {
    const char16_t* unit = u"unit U;\n"
                           u"interface\n"
                           u"const K = 'x';\n"
                           u"function F(a: Integer): Boolean;\n"
                           u"procedure P(s: String);\n"
                           u"var after: Integer;\n"
                           u"implementation\n"
                           u"end.\n";
    // Runs the same unit with the implementation flag off and on. The declarations of the
    // interface part must come out alike both times.
    for (const bool impl : {false, true}) {
        TSpPasPar p;
        ParseInto(p, unit, u"U", impl);
        const TSpParEntity* root = p.RootEntity();
        ASSERT_TRUE(Child(root, u"K")) << impl; // the constant keeps its name
        EXPECT_EQ(Child(root, u"K")->StatementKind(), stConst);
        // A parameter found at the root would mean that the heading was read as loose variables
        // instead of a function.
        EXPECT_FALSE(Child(root, u"a")) << impl;
        const struct {
            const char16_t* Name;
            TSpStatementType Kind;
            const char16_t* Arguments;
        } cases[] = {{u"F", stFunction, u"(a: Integer): Boolean"}, {u"P", stProcedure, u"(s: String)"}};
        for (const auto& c : cases) {
            const TSpParEntity* r = Child(root, c.Name);
            ASSERT_TRUE(r) << ToUtf8(c.Name);
            EXPECT_EQ(r->StatementKind(), c.Kind);
            EXPECT_EQ(r->Arguments(), c.Arguments);
        }
        // The headings have no bodies, so the variable after P shows that the routine was closed:
        // it sits at the root as stVar, not inside P as a local one.
        ASSERT_TRUE(Child(root, u"after"));
        EXPECT_EQ(Child(root, u"after")->StatementKind(), stVar);
    }
}

TEST(ScriptParser, UsesEntriesAndUsedModules) {
    // Stands in for the host that delivers the text of used modules. A name it does not know
    // leaves the lines untouched, so that module adds nothing.
    struct Supplier : TObject {
        int Calls = 0;
        void Supply(const String& name, TStrings* lines) {
            ++Calls;
            // Two lines on purpose: a module that consists of a single line is ignored, as the one
            // below shows.
            if (name == u"Lib") lines->SetTextStr(u"procedure LibProc(a: Integer);\nbegin end;\n");
            if (name == u"One") lines->SetTextStr(u"var OneLine: Integer;");
        }
    } supplier;
    // Created after the supplier, so it is destroyed first; its event handler points at the
    // supplier, which has to outlive it.
    TSpPasPar p;
    p.OnGetUsesStreamEvent = TSpGetUsesStreamEvent(&supplier, &Supplier::Supply);
    ParseInto(p, u"program X; uses Lib, One, 'quoted.pas'; begin end.");
    const TSpParEntity* root = p.RootEntity();
    EXPECT_EQ(Child(root, u"Lib")->StatementKind(), stUses);
    // A quoted entry keeps its quotation marks as part of the entity name.
    EXPECT_TRUE(Child(root, u"'quoted.pas'"));
    ASSERT_TRUE(Child(root, u"LibProc"));
    EXPECT_EQ(Child(root, u"LibProc")->ModuleName(), u"Lib");
    EXPECT_FALSE(Child(root, u"OneLine")); // a module of one line is ignored
    EXPECT_TRUE(p.IsModuleLoaded(u"Lib"));
    // One request for each entry of the uses clause, counting the ignored one and the quoted one.
    EXPECT_EQ(supplier.Calls, 3);
    p.ClearEntitiesByModuleName(u"Lib");
    EXPECT_FALSE(Child(root, u"LibProc"));
}

TEST(ScriptParser, SameNameReusesTheEntity) {
    TSpPasPar p;
    ParseInto(p, u"var A, A, a: Integer;");
    const auto& kids = p.RootEntity()->KindPars();
    // Entities are matched case-sensitively when they are created: the two A share one entity, and
    // the small a gets its own. The completion queries, in contrast, ignore case.
    EXPECT_EQ(std::count_if(kids.begin(), kids.end(), [](auto* e) { return e->NameEnt() == u"A"; }), 1);
    EXPECT_TRUE(Child(p.RootEntity(), u"a"));
}

// Every declaration opens as an entity without a name, which is first sought among its siblings: with none of
// them unnamed the search is skipped, so many declarations in one scope no longer cost the square of their number
// (20,000 variables: tens of seconds). An unnamed sibling is still found and reused.
TEST(ScriptParser, ManyDeclarationsCostInProportionToTheirNumber) {
    String text;
    for (int i = 0; i < 20000; ++i) text += u"var v" + IntToStr(i) + u": Integer;\n";
    TSpPasPar p;
    // The text is built and split into lines before the clock starts, so only Parse is measured.
    // The limit is elapsed time, not processor time.
    auto lines = Lines(text);
    const auto start = std::chrono::steady_clock::now();
    p.Parse(lines.get(), sSpModuleLocal, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ASSERT_EQ(p.RootEntity()->KindPars().size(), 20000u);
    EXPECT_EQ(p.RootEntity()->KindPars().back()->NameEnt(), u"v19999");
    // the unnamed ones are counted through naming, moving and freeing
    TSpParEntity* unnamed = p.CreateNewEntity(nullptr, stVar, String());
    // The second request differs in kind and still gets the same entity, because the empty name
    // alone decides the match.
    EXPECT_EQ(p.CreateNewEntity(nullptr, stConst, String()), unnamed);
    unnamed->SetNameEnt(u"named");
    TSpParEntity* fresh = p.CreateNewEntity(nullptr, stVar, String());
    EXPECT_NE(fresh, unnamed);
    TSpParEntity* holder = p.CreateNewEntity(nullptr, stType, u"Holder");
    // Follow the number of unnamed entities in the outer scope: it was 1, fell to 0 on naming,
    // rose to 1 with fresh, and falls to 0 as fresh moves to the holder, whose own number becomes
    // 1. The request below must therefore find fresh there.
    fresh->SetParent(holder);
    EXPECT_EQ(p.CreateNewEntity(holder, stVar, String()), fresh);
    TSpParEntity* again = p.CreateNewEntity(nullptr, stVar, String());
    EXPECT_NE(again, fresh);
    // Freeing an unnamed entity has to lower the number again, and taking a name away on the next
    // line raises it. A number that ran too low would skip the search and create a duplicate
    // instead of returning the existing entity.
    delete again;
    unnamed->SetNameEnt(String());
    EXPECT_EQ(p.CreateNewEntity(nullptr, stVar, String()), unnamed);
}

TEST(ScriptParser, UnfinishedTextKeepsWhatWasBuilt) {
    TSpPasPar p;
    auto lines = Lines(u"var x: Integer;\nprocedure P(a: Integer);\nbegin\n  x := ");
    EXPECT_THROW(p.Parse(lines.get(), sSpModuleLocal, true), ESyntaxError);
    EXPECT_TRUE(Child(p.RootEntity(), u"x"));
    // Zero means that the end of the routine was never reached. The entities built before the
    // exception stay in the tree and can still be queried.
    EXPECT_EQ(Child(p.RootEntity(), u"P")->EndLineNumber(), 0);
}

// A text that ends inside a routine leaves the active entity deep in the tree; clearing the tree takes the
// active entity back to the root instead of leaving it on a freed entity.
TEST(ScriptParser, ClearingTakesTheActiveEntityBackToTheRoot) {
    // The lambdas capture nothing, so each converts to a plain function pointer and three
    // different clearing calls fit in one table.
    const struct {
        const char* Name;
        void (*Clear)(TSpPasPar&);
    } cases[] = {
        {"by module", [](TSpPasPar& p) { p.ClearEntitiesByModuleName(String()); }},
        {"by unit", [](TSpPasPar& p) { p.ClearEntitiesByUnitName(sSpModuleLocal); }},
        {"without basic", [](TSpPasPar& p) { p.ClearEntitiesWithoutBasic(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSpPasPar p;
        // The text stops in the middle of a second local variable, so the entity being built is a
        // child of P.
        auto lines = Lines(u"procedure P;\nvar a: Integer;\n  b");
        EXPECT_THROW(p.Parse(lines.get(), sSpModuleLocal, true), ESyntaxError);
        // These two conditions make sure the active entity really lies at least two levels down;
        // otherwise the check after clearing would prove nothing.
        ASSERT_NE(p.GetActiveEntity(), p.RootEntity());
        ASSERT_NE(p.GetActiveEntity()->Parent(), p.RootEntity());
        c.Clear(p);
        EXPECT_TRUE(p.RootEntity()->KindPars().empty());
        EXPECT_EQ(p.GetActiveEntity(), p.RootEntity());
    }
}

// The names of an enumeration are appended to its type text in place: a copy of the whole text per name made a
// long enumeration cost the square of its length (12,000 names: tens of seconds).
TEST(ScriptParser, ALongEnumerationCostsInProportionToItsLength) {
    String text = u"type TMany = (";
    for (int i = 0; i < 12000; ++i) text += u"e" + IntToStr(i) + u", ";
    text += u"eLast);";
    TSpPasPar p;
    auto lines = Lines(text);
    const auto start = std::chrono::steady_clock::now();
    p.Parse(lines.get(), sSpModuleLocal, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    TSpParEntity* many = Child(p.RootEntity(), u"TMany");
    ASSERT_TRUE(many);
    // The two checks look at both ends of the text: the first names with the opening bracket, and
    // the last names in their right order.
    EXPECT_TRUE(many->TypeEnt().starts_with(u"(e0, e1, e2"));
    EXPECT_TRUE(many->TypeEnt().ends_with(u", e11999, eLast"));
}

TEST(ScriptParser, ClearingByKind) {
    TSpPasPar p;
    ParseInto(p, u"var a: Integer;", u"M1");
    ParseInto(p, u"var b: Integer;", sSpModuleSystem);
    auto* reserved = p.CreateNewEntity(nullptr, stReserved, u"begin");
    reserved->SetModuleName(sSpModuleReserved);
    // Takes away only the reserved word. The two variables stay, as the next steps rely on them.
    p.ClearReserved();
    EXPECT_FALSE(Child(p.RootEntity(), u"begin"));
    // Removes the entity of module M1 and keeps the one of the system module.
    p.ClearEntitiesWithoutBasic();
    EXPECT_FALSE(Child(p.RootEntity(), u"a"));
    EXPECT_TRUE(Child(p.RootEntity(), u"b"));
    // An empty module name matches every module, so even the system entity goes.
    p.ClearEntitiesByModuleName(u"");
    EXPECT_TRUE(p.RootEntity()->KindPars().empty());
}

TEST(ScriptParser, EntityFromAOneLineHeader) {
    TSpPasPar p;
    TSpParEntity* f = p.CreateNewEntityByHeadFunc(u"-sys-", u"MyFunc(a: Integer): String");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->NameEnt(), u"MyFunc");
    // The heading is split at its brackets and its colon: the parameters keep their brackets, and
    // the type is what follows the colon.
    EXPECT_EQ(f->Param(), u"(a: Integer)");
    EXPECT_EQ(f->TypeEnt(), u"String");
    EXPECT_EQ(f->ModuleName(), u"-sys-");
    EXPECT_EQ(p.CreateNewEntityByHeadFunc(u"-sys-", u"Other(a): Integer")->TypeEnt(), u"TRUE");
    // A text that begins with the keyword "procedure" is not accepted in this form and gives
    // nullptr, so callers have to check the result.
    EXPECT_EQ(p.CreateNewEntityByHeadFunc(u"-sys-", u"procedure X"), nullptr);
    // the type words count only as whole words
    TSpParEntity* len = p.CreateNewEntityByHeadFunc(u"-sys-", u"StringLen(s): Numeric");
    ASSERT_TRUE(len);
    EXPECT_EQ(len->NameEnt(), u"StringLen");
    EXPECT_EQ(len->TypeEnt(), u"Numeric");
    // With neither brackets nor a colon the whole text is the name, even though it begins with a
    // type word.
    EXPECT_EQ(p.CreateNewEntityByHeadFunc(u"-sys-", u"NumericValue")->NameEnt(), u"NumericValue");
}

// --- completion queries ---

namespace {
const char16_t* kClasses = u"type TBase = class\n"
                           u"  procedure BaseProc;\n"
                           u"  procedure Shared(a: Integer);\n"
                           u"end;\n"
                           u"TFoo = class(TBase)\n"
                           u"  procedure FooProc;\n"
                           u"  procedure Shared(b: String);\n"
                           u"end;\n"
                           u"var x: TFoo;\n"
                           u"function IntToStr(i: Integer): String;\n"
                           u"var loc: Integer;\n"
                           u"begin\n"
                           u"  loc := i;\n"
                           u"end;\n"
                           u"procedure Other;\n"
                           u"var hidden: Integer;\n"
                           u"begin\n"
                           u"end;\n";
}

TEST(Completion, NamesAtALine) {
    TSpPasPar p;
    ParseInto(p, kClasses);
    TStringList list;
    p.CorrrectCompletion(u"", u"", u"", sSpModuleLocal, 13, true, &list);
    const auto keys = Keys(list);
    // Local variables carry a leading blank in their key, which sorts them ahead of the global
    // names. The variable of the other routine must be missing under either spelling.
    EXPECT_TRUE(std::count(keys.begin(), keys.end(), u" loc"));
    EXPECT_FALSE(std::count(keys.begin(), keys.end(), u" hidden"));
    EXPECT_FALSE(std::count(keys.begin(), keys.end(), u"hidden"));
    EXPECT_TRUE(std::count(keys.begin(), keys.end(), u"TFoo"));

    // The flag chooses how the text is matched: false finds it anywhere in a name, so "str" finds
    // IntToStr, and true only at the beginning, so the same text finds nothing. Case is ignored in
    // both.
    p.CorrrectCompletion(u"str", u"", u"", sSpModuleLocal, 13, false, &list);
    const auto anywhere = Keys(list);
    EXPECT_TRUE(std::count(anywhere.begin(), anywhere.end(), u"IntToStr"));
    p.CorrrectCompletion(u"str", u"", u"", sSpModuleLocal, 13, true, &list);
    // The list still held the previous answer, so a count of zero also shows that each query
    // empties it first.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(p.CorrrectCompletion(u"inttostr", u"", u"", sSpModuleLocal, 13, true, &list));
}

TEST(Completion, MembersOfTheClassChainInOrder) {
    TSpPasPar p;
    ParseInto(p, kClasses);
    String chain, type;
    p.GetTypeChain(chain, u"x", sSpModuleLocal, 20, type);
    // Each link is a two-digit depth followed by a class name. The chain ends with a depth that
    // has no name, here 02, because TBase has no ancestor.
    EXPECT_EQ(chain, u"00TFoo;01TBase;02");
    EXPECT_EQ(type, u"TFoo");
    TStringList list;
    p.CorrrectCompletion(u"", u"x", u"", sSpModuleLocal, 20, true, &list);
    const auto keys = Keys(list);
    // Two members from each class. Shared appears once for TFoo and once for TBase; the overridden
    // one is not dropped. The depth at the front of the key sorts the class's own members before
    // the inherited ones.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].substr(0, 2), u"00");
    EXPECT_EQ(keys[3].substr(0, 2), u"01");
    EXPECT_EQ(p.GetParameters(u"x.Shared", 20), u"(b: String)"); // the own class before the ancestor
    EXPECT_EQ(p.GetParameters(u"IntToStr", 20), u"(i: Integer): String");
    // The variable in front of the dot is replaced by the name of its class.
    EXPECT_EQ(p.CorrectTextForNameFull(u"x.FooProc"), u"TFoo.FooProc");
}

TEST(Completion, RememberedAnswersAreForgottenWhenTheTreeChanges) {
    TSpPasPar p;
    ParseInto(p, u"var alpha: Integer;");
    TStringList list;
    p.CorrrectCompletion(u"al", u"", u"", sSpModuleLocal, 1, true, &list);
    // The objects in the list are plain pointers into the tree. Once the tree is cleared they must
    // not be followed until the next query has filled the list again.
    ASSERT_EQ(list.Count(), 1);
    p.ClearEntitiesByModuleName(u""); // frees the entity the remembered list pointed to
    ParseInto(p, u"var alpine, alto: Integer;");
    // Exactly the same arguments as before, so a remembered answer would be used if the change of
    // the tree went unnoticed. Now alpine and alto match.
    p.CorrrectCompletion(u"al", u"", u"", sSpModuleLocal, 1, true, &list);
    EXPECT_EQ(list.Count(), 2);
    for (Integer i = 0; i < list.Count(); ++i)
        EXPECT_NE(static_cast<TSpParEntity*>(list.GetObject(i))->NameEnt(), u"alpha");
    EXPECT_EQ(p.GetParameters(u"alto", 1), u": Integer");
    p.ClearEntitiesByModuleName(u"");
    // The parameter query must forget as well: the same question gave ": Integer" two lines
    // earlier.
    EXPECT_EQ(p.GetParameters(u"alto", 1), u"");
}

TEST(Completion, FindAndCompatibility) {
    TSpPasPar p;
    ParseInto(p, u"type TA = TB; TB = TA; TC = TD; TD = class end;\nvar X: X;\nprocedure P;\nvar inner: Integer;\nbegin\nend;");
    // TA leads to TB and TB back to TA, so following the aliases must stop once a name comes round
    // again.
    EXPECT_FALSE(p.IsTypeCompatible(u"TA", u"TZ")); // a cycle ends
    EXPECT_FALSE(p.IsTypeCompatible(u"X", u"Y"));    // a type that names itself
    // TC is an alias of the class TD. The comparison ignores case.
    EXPECT_TRUE(p.IsTypeCompatible(u"TC", u"td"));
    EXPECT_EQ(p.FindEntityByName(nullptr, u"inner", 0), nullptr);
    ASSERT_TRUE(p.FindEntityByName(nullptr, u"inner", 5));
    String chain, type;
    p.GetTypeChain(chain, u"nothing", sSpModuleLocal, 1, type);
    EXPECT_EQ(chain, u"");
    // A long name followed by 10,001 dots in a row and one more letter. The path leads nowhere,
    // and the query must come back with an empty chain.
    p.GetTypeChain(chain, String(200, u'a') + u"." + String(10000, u'.') + u"b", sSpModuleLocal, 1, type);
    EXPECT_EQ(chain, u"");
}
