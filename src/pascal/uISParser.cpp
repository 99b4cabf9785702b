/*
 * Builds a tree of named entities from Pascal source and answers code completion queries from it.
 * The grammar rules of TLxSimplePasPar are overridden so that a declaration opens an entity under
 * the active one, later rules give it a name and a type, and closing it makes its parent active
 * again. Parsing adds to the tree, so several modules share one root and are told apart by module
 * name. The queries resolve an identifier to a chain of types and then walk the tree for members
 * of those types. Their last answers are kept until the tree's version number changes.
 */
#include "pascal/uISParser.h"

#include <algorithm>
#include <unordered_set>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Graphics.h"
#include "system/uQRLMemoryStream.h"

const String sSpModuleLocal = u"-loc-";
const String sSpModuleSystem = u"-sys-";
const String sSpModuleReserved = u"-reserved-";

namespace {

const String kRootName = u"ROOT";
// Qualifiers nested deeper than this are not resolved (a dotted name of a script is never that long).
constexpr Integer kMaxQualifierDepth = 32;
// Ends the walk in TypeChain when types refer back to each other, and keeps the level within the
// two digits that a chain entry has for it.
constexpr Integer kMaxChainLevel = 19;

String Upper(const String& s) { return AnsiUpperCase(s); }

bool SameName(const String& a, const String& b) { return Upper(a) == Upper(b); }

// Gives the last two decimal digits: 7 becomes "07" and 123 becomes "23". The fixed width matters,
// because CompareByLevel and IsCorrectParentClass read the level by its position in the text.
String TwoDigits(Integer n) {
    String s;
    s += Char(u'0' + (n / 10) % 10);
    s += Char(u'0' + n % 10);
    return s;
}

// Leading, trailing and doubled dots leave no empty parts: "a..b." gives "a" and "b".
std::vector<String> NonEmptySegments(const String& AText) {
    std::vector<String> parts;
    size_t start = 0;
    while (start <= AText.size()) {
        const size_t dot = AText.find(u'.', start);
        const size_t end = dot == String::npos ? AText.size() : dot;
        if (end > start) parts.push_back(AText.substr(start, end - start));
        if (dot == String::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Depth-first in child order below AFrom; the visitor answers true to stop.
template <class F> bool WalkChildren(const TSpParEntity* AFrom, F&& AVisit) {
    // The loop runs over the live child list, so a visitor must not create, move or delete
    // entities.
    for (TSpParEntity* child : AFrom->KindPars()) {
        if (AVisit(child)) return true;
        if (WalkChildren(child, AVisit)) return true;
    }
    return false;
}

} // namespace

// Constructors and destructors do not count here, so IsLocalParam and the begin/end tracking in
// NextToken pass them over.
bool IsRoutineKind(TSpStatementType AKind) {
    return AKind == stFunction || AKind == stProcedure || AKind == stClassFunction || AKind == stClassProcedure;
}

// ---------------------------------------------------------------------------------------------------------
// TSpParEntity

namespace {
// An entity stands once in its parent's list; sought from the end, where children are appended and freed.
void TakeOutOf(TSpParEntities& AList, TSpParEntity* AEntity) {
    const auto it = std::find(AList.rbegin(), AList.rend(), AEntity);
    // The base of a reverse iterator points one element further on, hence the step first. In the
    // list a, b, c a hit on b has c as its base, and the next iterator's base is b.
    if (it != AList.rend()) AList.erase(std::next(it).base());
}
} // namespace

// An entity enters its parent's list at once and counts as unnamed until SetNameEnt gives it a
// name. One without a parent is a root and gets the fixed root name.
TSpParEntity::TSpParEntity(TSpParEntity* AParent) : fParent(AParent) {
    if (fParent) {
        fParent->fKindPars.push_back(this);
        ++fParent->fUnnamedChildren;
    } else fNameEnt = kRootName;
    Changed();
}

// An entity owns its children. They are deleted in the body and not left to the members'
// destruction, because each child's destructor still reaches into this entity's list and unnamed
// counter and climbs through it to the root.
TSpParEntity::~TSpParEntity() {
    if (fParent) {
        TakeOutOf(fParent->fKindPars, this);
        if (fNameEnt.empty()) --fParent->fUnnamedChildren;
        Changed();
    }
    while (!fKindPars.empty()) delete fKindPars.back(); // each child takes itself out of the list
}

// Only the root's counter is raised, so one number stands for the state of the whole tree.
// ForgetStaleAnswers compares it to find out whether kept answers still hold; a setter whose value
// affects those answers has to call this.
void TSpParEntity::Changed() {
    TSpParEntity* root = this;
    while (root->fParent) root = root->fParent;
    ++root->fTreeVersion;
}

uint64_t TSpParEntity::TreeVersion() const {
    const TSpParEntity* root = this;
    while (root->fParent) root = root->fParent;
    return root->fTreeVersion;
}

// Writing the parent moves the entity to the end of the new parent's list, even when it is the same one.
void TSpParEntity::SetParent(TSpParEntity* Value) {
    // The check climbs from the new parent to its root and comes before any change, so a refused
    // move leaves the tree as it was. A null parent passes and detaches the entity, which no tree
    // deletes from then on.
    for (const TSpParEntity* p = Value; p; p = p->fParent)
        if (p == this) throw EInvalidOperation(u"An entity cannot become a child of its own subtree");
    if (fParent) {
        TakeOutOf(fParent->fKindPars, this);
        if (fNameEnt.empty()) --fParent->fUnnamedChildren;
        // The old tree needs its new version now: once fParent is replaced, the call at the end
        // reaches only the new root.
        Changed();
    }
    fParent = Value;
    if (fParent) {
        fParent->fKindPars.push_back(this);
        if (fNameEnt.empty()) ++fParent->fUnnamedChildren;
    }
    Changed();
}

void TSpParEntity::SetStatementKind(TSpStatementType Value) {
    fStatementKind = Value;
    Changed();
}

void TSpParEntity::SetNameEnt(const String& Value) {
    // The counter moves only when the name changes between empty and filled: naming an unnamed
    // child takes one off, clearing a name adds one. HasUnnamedChild spares CreateNewEntity a
    // search, so the number has to stay exact.
    if (fParent && fNameEnt.empty() != Value.empty()) fParent->fUnnamedChildren += Value.empty() ? 1 : -1;
    fNameEnt = fParent ? Value : kRootName;
    Changed();
}

void TSpParEntity::SetTypeEnt(const String& Value) {
    fTypeEnt = Value;
    Changed();
}

void TSpParEntity::AppendTypeEnt(const String& Value) {
    fTypeEnt += Value;
    Changed();
}

void TSpParEntity::SetModuleName(const String& Value) {
    fModuleName = Value;
    Changed();
}

void TSpParEntity::SetParam(const String& Value) {
    fParam = Value;
    Changed();
}

// The entity keeps an icon object of its own and assigns the given one to it; null drops it. The
// tree version is not raised, since the kept query answers do not depend on icons.
void TSpParEntity::SetIcon(TIcon* Value) {
    if (!Value) {
        fIcon.reset();
        return;
    }
    if (Value == fIcon.get()) return;
    if (!fIcon) fIcon = std::make_unique<TIcon>();
    fIcon->Assign(Value);
}

// The root is at level 0 and its direct children are at level 1.
Integer TSpParEntity::Level() const {
    Integer level = 0;
    for (const TSpParEntity* p = fParent; p; p = p->fParent) ++level;
    return level;
}

bool TSpParEntity::IsLocalParam() const { return fParent && IsRoutineKind(fParent->fStatementKind); }

String TSpParEntity::NameWithParent() const {
    if (fParent && fParent->fStatementKind == stClass) return fParent->fNameEnt + u"." + fNameEnt;
    return fNameEnt;
}

String TSpParEntity::ParentClass() const {
    return (fParent && fParent->fStatementKind == stClass) ? fParent->fNameEnt : String();
}

// The root's name is left out: method Show of a top-level class TForm1 gives "TForm1.Show", and
// the root itself gives an empty text.
String TSpParEntity::FullPath() const {
    if (!fParent) return String();
    String path = fNameEnt;
    for (const TSpParEntity* p = fParent; p && p->fParent; p = p->fParent) path = p->fNameEnt + u"." + path;
    return path;
}

// The Param...Method functions cut up a heading held in fParam. "function Foo(a: Integer): String"
// yields "function" here, then "Foo", "a: Integer" and "String" from the three that follow.
// Without a blank the whole text is returned.
String TSpParEntity::ParamTypeMethod() const {
    const size_t blank = fParam.find(u' ');
    return blank == String::npos ? fParam : fParam.substr(0, blank);
}

String TSpParEntity::ParamNameMethod() const {
    const size_t open = fParam.find(u'(');
    if (open == String::npos) return String();
    const size_t blank = fParam.find(u' ');
    // The name runs from behind the first blank to the bracket. In "Foo(a: Integer)" the first
    // blank lies behind the bracket, so start is 7 and open is 3, and the result is empty.
    const size_t start = blank == String::npos ? 0 : blank + 1;
    return start < open ? fParam.substr(start, open - start) : String();
}

String TSpParEntity::ParamFormalParMethod() const {
    const size_t open = fParam.find(u'(');
    if (open == String::npos) return String();
    const size_t close = fParam.find(u')', open + 1);
    if (close == String::npos) return String();
    return fParam.substr(open + 1, close - open - 1);
}

String TSpParEntity::ParamResultMethod() const {
    if (!SameText(ParamTypeMethod(), u"function")) return String();
    const bool hasParams = fParam.find(u'(') != String::npos;
    // With a parameter list the search is for "):", because a bare colon would already match
    // inside the list, as in "(a: Integer)".
    const String mark = hasParams ? u"):" : u":";
    const size_t at = fParam.find(mark);
    if (at == String::npos) return String();
    return Trim(StringView(fParam).substr(at + mark.size()));
}

// Works in two passes. The first lists the formal parameter children of a routine; the second
// appends the type, or replaces the text when fParam holds a parameter list of its own. A function
// with a child S of type String and the result type Integer gives "(S: String): Integer", a
// variable of type Integer gives ": Integer". Constructors, destructors and class procedures
// appear only in the first pass and so get no type.
String TSpParEntity::Arguments() const {
    String text = u"(";
    bool any = false;
    switch (fStatementKind) {
    case stFunction: case stProcedure: case stConstructor: case stDestructor: case stClassFunction:
    case stClassProcedure:
        for (const TSpParEntity* child : fKindPars) {
            if (child->fStatementKind != stFormalParam) continue;
            if (any) text += u"; ";
            text += child->fNameEnt + u": " + child->fTypeEnt;
            any = true;
        }
        break;
    default: break;
    }
    if (any) text += u")";
    else text.clear();
    switch (fStatementKind) {
    case stFunction: case stProcedure: case stFormalParam: case stVar: case stType: case stConst: case stLocalVar:
    case stLocalType: case stLocalConst: case stClassFunction: case stProperty: case stIndexProperty: case stEnumVar:
    case stEnumSetVar: case stMethod: {
        const String formal = ParamFormalParMethod();
        if (!formal.empty()) {
            text = u"(" + formal + u")";
            const String result = ParamResultMethod();
            if (!result.empty()) text += u": " + result;
        } else if (!fTypeEnt.empty()) {
            text += u": " + fTypeEnt;
        }
        break;
    }
    default: break;
    }
    return text;
}

// The start line belongs to the routine, the end line does not. An end line of 0 means that the
// closing "end" has not been met, and the routine then reaches to the end of the text.
bool TSpParEntity::IsLocalParamAtLine(Integer ALine, const String& AModuleName) const {
    if (!fParent || !IsRoutineKind(fParent->fStatementKind)) return false;
    if (AModuleName != fModuleName) return false;
    if (ALine < fParent->fStartLineNumber) return false;
    return ALine < fParent->fEndLineNumber || fParent->fEndLineNumber == 0;
}

bool TSpParEntity::IsCorrectParentClass(const String& AClass, const String& AIdentifier, Integer& ALevel) const {
    ALevel = 0;
    if (!fParent) return false;
    if (fParent->fStatementKind == stClass) {
        const String chain = Upper(AClass);
        // The chain is the text made by TypeChain, two digits and a type name per entry, parted by
        // semicolons. In "00TA;01TB;02TC" the parent TB is found at index 7, and the digits at 5
        // and 6 give level 1. The test for digits also refuses a hit in the middle of a longer
        // name, such as "CONTROL;" within "TCONTROL;".
        const size_t at = chain.find(Upper(fParent->fNameEnt) + u";");
        // at is 0-based: the level's two digits stand right before the name
        if (at == String::npos || at < 2) return false;
        const Char d1 = chain[at - 2], d2 = chain[at - 1];
        if (d1 < u'0' || d1 > u'9' || d2 < u'0' || d2 > u'9') return false;
        ALevel = (d1 - u'0') * 10 + (d2 - u'0');
        return true;
    }
    ALevel = 1;
    // Children of anything but a class, such as a routine's parameters and locals, are reached by
    // the full path of their parent.
    return SameName(fParent->FullPath(), AIdentifier);
}

// ---------------------------------------------------------------------------------------------------------
// TSpPasPar

TSpPasPar::TSpPasPar()
    : fRootEntity(std::make_unique<TSpParEntity>(nullptr)), fLastResultList(std::make_unique<TStringList>()) {
    fRootEntity->SetStatementKind(stRoot);
}

TSpPasPar::~TSpPasPar() = default;

// No member may be touched after LoadUsedModules, because its event handler can destroy the
// parser. That is why the result waits in a local variable.
bool TSpPasPar::Parse(TStringList* AStrings, const String& AModuleName, bool AWithImplementation) {
    fWithImplementation = AWithImplementation;
    SetInterfaceOnly(!AWithImplementation);
    const bool result = ParseModule(AStrings, AModuleName);
    LoadUsedModules();
    return result;
}

// Resets the state of a single run but keeps the tree, so the entities of this module join those
// already there. A caller that parses a module again has to clear its old entities first, or
// CreateNewEntity will hand back the old ones by name.
bool TSpPasPar::ParseModule(TStringList* AStrings, const String& AModuleName) {
    QX_ASSERT(AStrings != nullptr);
    TQRLMemoryStream stream;
    const String text = AStrings->Text();
    if (!text.empty()) stream.WriteBuffer(text.data(), Int64(text.size() * sizeof(Char)));
    fActiveEntity = fRootEntity.get();
    fModuleName = AModuleName;
    fBeginLevel = 0;
    fMethodLevel = 0;
    // No real position is -1, so NextToken does not take the first token for one it has already
    // handled.
    fLastPos = -1;
    fWorkList.clear();
    Run(String(), &stream);
    return true;
}

void TSpPasPar::LoadUsedModules() {
    if (!OnGetUsesStreamEvent) return;
    // The count is taken before the loop, so uses entries that the loaded units append are not
    // followed in turn. The second condition guards the index in case the list has become shorter
    // meanwhile.
    const size_t count = fRootEntity->KindPars().size();
    TStringList lines;
    for (size_t i = 0; i < count && i < fRootEntity->KindPars().size(); ++i) {
        const TSpParEntity* entry = fRootEntity->KindPars()[i];
        if (entry->StatementKind() != stUses) continue;
        const String name = entry->NameEnt();
        if (IsModuleLoaded(name)) continue;
        lines.Clear();
        // the handler may free the parser (the editor whose completion form holds it)
        const TSurvival alive(this);
        OnGetUsesStreamEvent(name, &lines);
        if (!alive) return;
        // A text of fewer than two lines counts as no source and is not parsed.
        if (lines.Count() > 1) ParseModule(&lines, name);
    }
}

// An existing child with exactly this name, case included, is returned as it is: its kind, start
// line and module are not updated. Otherwise a new child is appended at the lexer's present place.
// The tree owns the result in both cases.
TSpParEntity* TSpPasPar::CreateNewEntity(TSpParEntity* AParent, TSpStatementType AStatementKind,
                                         const String& AName) {
    TSpParEntity* parent = AParent ? AParent : fRootEntity.get();
    // a declaration opens unnamed: without an unnamed sibling there is nothing to find
    if (!AName.empty() || parent->HasUnnamedChild())
        for (TSpParEntity* child : parent->KindPars())
            if (child->NameEnt() == AName) return child;
    auto* entity = new TSpParEntity(parent);
    entity->SetNameEnt(AName);
    entity->SetStatementKind(AStatementKind);
    entity->SetStartLineNumber(Lexer()->LineNumber() + 1);
    entity->SetTokenPos(Lexer()->LinePos());
    entity->SetModuleName(fModuleName);
    return entity;
}

// A module counts as loaded once a top-level entity carries its name. One that left no such entity
// is asked for again.
bool TSpPasPar::IsModuleLoaded(const String& AModuleName) const {
    for (const TSpParEntity* child : fRootEntity->KindPars())
        if (child->ModuleName() == AModuleName) return true;
    return false;
}

void TSpPasPar::ForgetActiveWithin(const TSpParEntity* AEntity) {
    // the active entity may lie deep below a top-level entity that goes (a text that ended inside a routine)
    for (const TSpParEntity* e = fActiveEntity; e; e = e->Parent())
        if (e == AEntity) {
            fActiveEntity = fRootEntity.get();
            return;
        }
}

void TSpPasPar::ClearEntitiesByModuleName(const String& AModuleName) {
    auto& children = fRootEntity->KindPars();
    // Deleting a child takes it out of this same list, so counting down keeps the indices still to
    // come valid. An empty module name clears everything below the root.
    for (size_t i = children.size(); i-- > 0;) {
        if (i >= children.size()) continue;
        TSpParEntity* child = children[i];
        if (AModuleName.empty() || child->ModuleName() == AModuleName) {
            ForgetActiveWithin(child);
            delete child;
        }
    }
    // The work list holds bare pointers to entities that may just have been deleted.
    fWorkList.clear();
}

void TSpPasPar::ClearEntitiesByUnitName(const String& AUnitName) {
    if (!AUnitName.empty()) {
        // The names are collected before anything is deleted, because clearing changes the list
        // being walked and can remove the uses entries themselves. The modules the unit uses go
        // first, then the unit.
        std::vector<String> used;
        for (const TSpParEntity* child : fRootEntity->KindPars())
            if (child->StatementKind() == stUses && child->ModuleName() == AUnitName) used.push_back(child->NameEnt());
        for (const String& name : used) ClearEntitiesByModuleName(name);
    }
    ClearEntitiesByModuleName(AUnitName);
}

void TSpPasPar::ClearEntitiesWithoutBasic() {
    auto& children = fRootEntity->KindPars();
    for (size_t i = children.size(); i-- > 0;) {
        TSpParEntity* child = children[i];
        if (child->ModuleName() != sSpModuleSystem && child->ModuleName() != sSpModuleReserved) {
            ForgetActiveWithin(child);
            delete child;
        }
    }
    fWorkList.clear();
}

// Selects by the kind stReserved and not by the module name, and looks at top-level entities only.
void TSpPasPar::ClearReserved() {
    auto& children = fRootEntity->KindPars();
    for (size_t i = children.size(); i-- > 0;) {
        TSpParEntity* child = children[i];
        if (child->StatementKind() == stReserved) {
            ForgetActiveWithin(child);
            delete child;
        }
    }
    fWorkList.clear();
}

// Reads a one-line heading without the lexer: a name, an optional bracketed list and an optional
// result type. "StringLen(S: String): Numeric" becomes the entity StringLen with the parameter
// text "(S: String)" and the type "Numeric". A heading must begin with the name; one that begins
// with a sign, a type word or "function " gives null and creates nothing.
TSpParEntity* TSpPasPar::CreateNewEntityByHeadFunc(const String& AModuleName, const String& AFuncStr) {
    enum { itProcedure = 0, itFunction = 1, itName = 9, itNumeric = 10, itString = 12, itBoolean = 13, itEnd = 14,
           itColon = 7 };
    String rest = AFuncStr;
    auto isSign = [](Char c) {
        return c == u'(' || c == u')' || c == u',' || c == u':' || c == u';' || c == u'<' || c == u'>';
    };
    // A word item must end where the word ends: "StringLen" is a name, not the type STRING.
    auto startsWithWord = [&](const String& s, const String& word) {
        if (s.size() < word.size() || Upper(s.substr(0, word.size())) != word) return false;
        if (s.size() == word.size()) return true;
        const Char next = s[word.size()];
        return isSign(next) || next == u' ' || next == u'\t';
    };
    auto readItem = [&](String& AText) -> int {
        rest = Trim(rest);
        if (rest.empty()) return itEnd;
        // Ten characters are the length of "PROCEDURE ", the longest prefix tested here.
        const String upper = Upper(rest.substr(0, 10));
        if (upper.rfind(u"PROCEDURE ", 0) == 0) {
            rest.erase(0, 10);
            return itProcedure;
        }
        if (upper.rfind(u"FUNCTION ", 0) == 0) {
            rest.erase(0, 9);
            return itFunction;
        }
        static const struct {
            const char16_t* Word;
            const char16_t* Text;
            int Kind;
        } kTypes[] = {{u"NUMERIC", u"Numeric", itNumeric},
                      {u"VARIABLE", u"Variable", itNumeric},
                      {u"STRING", u"String", itString},
                      {u"BOOLEAN", u"Boolean", itBoolean}};
        for (const auto& t : kTypes) {
            const String word = t.Word;
            if (startsWithWord(rest, word)) {
                AText = t.Text;
                rest.erase(0, word.size());
                return t.Kind;
            }
        }
        static const String signs = u"(),<>:;";
        // Runs parallel to the characters in signs: ":" stands at index 5 and gives 7, which is
        // itColon. A sign added to one list needs its number at the same index in the other.
        static const int signKinds[] = {2, 3, 4, 5, 6, 7, 8};
        const size_t sign = signs.find(rest[0]);
        if (sign != String::npos) {
            AText = rest.substr(0, 1);
            rest.erase(0, 1);
            return signKinds[sign];
        }
        size_t end = 0;
        while (end < rest.size() && !isSign(rest[end]) && rest[end] != u' ') ++end;
        AText = rest.substr(0, end);
        rest.erase(0, end);
        return itName;
    };
    String text;
    if (readItem(text) != itName) return nullptr;
    TSpParEntity* entity = CreateNewEntity(nullptr, stFunction, text);
    // The name may belong to an entity that was already there. Its module and parameter text are
    // then replaced by those of this heading.
    entity->SetModuleName(AModuleName);
    rest = Trim(rest);
    const size_t close = rest.find(u')');
    if (!rest.empty() && rest[0] == u'(' && close != String::npos && close > 0) {
        entity->SetParam(rest.substr(0, close + 1));
        rest.erase(0, close + 1);
    } else {
        entity->SetParam(String());
    }
    if (readItem(text) == itColon) {
        const int kind = readItem(text);
        // Only the types of the table above are stored by name; anything else behind the colon is
        // recorded as "TRUE".
        if (kind == itNumeric || kind == itString || kind == itBoolean) entity->SetTypeEnt(text);
        else entity->SetTypeEnt(u"TRUE");
    }
    return entity;
}

// --- overrides that build the tree ---

void TSpPasPar::CloseActive() {
    TSpParEntity* active = Active();
    SetActiveEntity(active->Parent());
}

void TSpPasPar::Expected(TptTokenKind Sym) {
    TSpParEntity* active = Active();
    // While a list of names is read inside a type, each expected token is added to the type text
    // before the base class goes on. Starting from "(", the names a and b make "(a, b"; the
    // comparison with "(" keeps a comma from standing before the first name.
    if (fStartIdentifierList && (active->StatementKind() == stType || active->StatementKind() == stLocalType)) {
        if (active->TypeEnt() != u"(") active->AppendTypeEnt(u", ");
        active->AppendTypeEnt(Lexer()->Token());
    }
    if (Sym == ptIdentifier) fInClass = false;
    TLxSimplePasPar::Expected(Sym);
}

void TSpPasPar::NextToken() {
    TLxSimplePasPar::NextToken();
    TLxPasLex* lexer = Lexer();
    // A second call at the same lexer position must not count a "begin" or "end" twice.
    if (lexer->RunPos() == fLastPos) return;
    const TptTokenKind tok = lexer->TokenID();
    if (tok == ptClass) fInClass = true;
    // Asked anew each time, because every CloseActive below changes the active entity and the
    // later tests have to see the new one.
    auto kind = [this] { return Active()->StatementKind(); };
    auto isLocalDecl = [&] { return kind() == stLocalVar || kind() == stLocalType || kind() == stLocalConst; };
    if (isLocalDecl() && (tok == ptBegin || tok == ptFunction || tok == ptProcedure)) CloseActive();
    if ((kind() == stVar || kind() == stType || kind() == stConst) && (tok == ptConst || tok == ptType || tok == ptVar))
        CloseActive();
    if (isLocalDecl() && (tok == ptConst || tok == ptType || tok == ptVar)) CloseActive();
    // Each of these words has an "end" of its own, so all three raise the level. The first one
    // also closes a declaration that is still open, since statements begin there.
    if (tok == ptBegin || tok == ptCase || tok == ptTry) {
        ++fBeginLevel;
        if (fBeginLevel == 1 && !IsRoutineKind(kind()) && Active()->Parent()) CloseActive();
    }
    if (IsRoutineKind(kind()) && tok == ptEnd) {
        TSpParEntity* routine = Active();
        // Only the "end" met at level 1 finishes the routine. For "begin begin end end" the level
        // goes 1, 2, 1, and the last "end" sets the end line, makes the parent active and brings
        // the level to 0. Until then the end line stays 0, which IsLocalParamAtLine reads as still
        // open.
        if (fBeginLevel == 1) routine->SetEndLineNumber(lexer->LineNumber() + 1);
        if (fBeginLevel == 1 && routine->Parent() && fMethodLevel > 0) {
            CloseActive();
            --fMethodLevel;
        }
        if (fBeginLevel > 0) --fBeginLevel;
    }
    fLastPos = lexer->RunPos();
}

void TSpPasPar::UsedUnitName() {
    CreateNewEntity(Active(), stUses, Lexer()->Token());
    // A unit may also be given as a string constant, which is accepted here without the base rule
    // for unit names.
    if (Tok() == ptStringConst) Expected(ptStringConst);
    else TLxSimplePasPar::UsedUnitName();
}

void TSpPasPar::TypeDeclaration() {
    // Kept for ClassType, which needs the name when it has to create the class as a separate
    // entity.
    fNameInTypeDecl = Lexer()->Token();
    TSpParEntity* active = Active();
    TSpParEntity* entity;
    // A type that follows another in the same section becomes its sibling and not its child. Below
    // a routine it is a local type.
    if (IsRoot(active)) entity = CreateNewEntity(active, stType, String());
    else if (active->StatementKind() == stType) entity = CreateNewEntity(active->Parent(), stType, String());
    else if (active->StatementKind() == stLocalType) entity = CreateNewEntity(active->Parent(), stLocalType, String());
    else entity = CreateNewEntity(active, stLocalType, String());
    SetActiveEntity(entity);
    TLxSimplePasPar::TypeDeclaration();
}

void TSpPasPar::TypeName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::TypeName();
}

void TSpPasPar::TypeKind() {
    // The ancestor list of a class stays its type: field types do not replace it.
    if (Active()->StatementKind() != stClass) Active()->SetTypeEnt(Lexer()->Token());
    TLxSimplePasPar::TypeKind();
}

void TSpPasPar::TypeId() {
    const String token = Lexer()->Token();
    if (Active()->StatementKind() != stClass) Active()->SetTypeEnt(token);
    // In "a, b: Integer" only b is active when the type arrives, while a waits in the list. Both
    // get the type here, and emptying the list keeps the next type from reaching them.
    for (TSpParEntity* waiting : fWorkList) waiting->SetTypeEnt(token);
    fWorkList.clear();
    TLxSimplePasPar::TypeId();
}

// Parameter and result types go through TypeId so that they are recorded and the waiting names are
// served as well.
void TSpPasPar::SimpleParameterType() { TypeId(); }
void TSpPasPar::ReturnType() { TypeId(); }

void TSpPasPar::IdentifierList() {
    fStartIdentifierList = true;
    try {
        TLxSimplePasPar::IdentifierList();
    } catch (...) {
        // The flag has to fall on an exception too, or Expected would go on adding tokens to the
        // type text of later declarations.
        fStartIdentifierList = false;
        throw;
    }
    fStartIdentifierList = false;
}

// The names of an enumeration are collected into its type text like an identifier list.
void TSpPasPar::EnumeratedTypeItem() {
    fStartIdentifierList = true;
    try {
        QualifiedIdentifier();
    } catch (...) {
        fStartIdentifierList = false;
        throw;
    }
    // Cleared before the value is read, so that of "a = 1" only the name goes into the type text.
    fStartIdentifierList = false;
    if (Tok() == ptEqual) {
        Expected(ptEqual);
        ConstantExpression();
    }
}

void TSpPasPar::ClassType() {
    // Only a "class" met inside the body marks a class method.
    fInClass = false;
    TSpParEntity* active = Active();
    TSpParEntity* cls;
    // A global type that proves to be a class is turned into one in place. Otherwise, as with a
    // local type, the class becomes a child of the active entity under the remembered name.
    if (active->StatementKind() == stType) {
        active->SetStatementKind(stClass);
        cls = active;
    } else {
        cls = CreateNewEntity(active, stClass, fNameInTypeDecl);
        SetActiveEntity(cls);
    }
    fNameInTypeDecl.clear();
    TLxSimplePasPar::ClassType();
    // Goes by cls and not by the active entity, which may be some member by now.
    SetActiveEntity(cls->Parent());
}

void TSpPasPar::QualifiedIdentifier() {
    TSpParEntity* active = Active();
    if (active->StatementKind() == stClass) {
        // Collects the ancestors while the class itself is active: TBase and then IFoo give
        // "TBase,IFoo".
        if (!active->TypeEnt().empty()) active->SetTypeEnt(active->TypeEnt() + u"," + Lexer()->Token());
        else if (Tok() != ptRoundClose) active->SetTypeEnt(Lexer()->Token());
    }
    TLxSimplePasPar::QualifiedIdentifier();
}

void TSpPasPar::ClassMethodHeading() {
    TSpStatementType kind = stUnknown;
    bool create = true;
    switch (Tok()) {
    case ptFunction: kind = fInClass ? stClassFunction : stFunction; break;
    case ptProcedure: kind = fInClass ? stClassProcedure : stProcedure; break;
    // "class constructor" is still a constructor: without its own entity its name would rename the class
    case ptConstructor: kind = stConstructor; break;
    case ptDestructor: kind = stDestructor; break;
    default: create = false; break;
    }
    if (create) {
        fInClass = false;
        // Created without a name, which a later rule such as FunctionMethodName fills in.
        // Overloads therefore stay separate entities, since CreateNewEntity finds only a sibling
        // that is still unnamed.
        SetActiveEntity(CreateNewEntity(Active(), kind, String()));
    }
    TLxSimplePasPar::ClassMethodHeading();
}

void TSpPasPar::ClassProperty() {
    SetActiveEntity(CreateNewEntity(Active(), stProperty, String()));
    TLxSimplePasPar::ClassProperty();
}

void TSpPasPar::PropertyName() {
    fInClass = false;
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::PropertyName();
}

void TSpPasPar::ClassMethodOrProperty() {
    TLxSimplePasPar::ClassMethodOrProperty();
    // Closes the entity that ClassMethodHeading or ClassProperty opened, so that the next member
    // is again added to the class.
    CloseActive();
}

void TSpPasPar::FunctionMethodName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::FunctionMethodName();
}

void TSpPasPar::ProcedureMethodName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::ProcedureMethodName();
}

void TSpPasPar::ConstructorName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::ConstructorName();
}

void TSpPasPar::DestructorName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::DestructorName();
}

void TSpPasPar::FunctionMethodDeclaration() {
    while (!IsRoot(Active()) && !IsRoutineKind(Active()->StatementKind())) CloseActive();
    // Counts the routines that NextToken has to close at their "end". A routine declared inside
    // another stays a child of it, because the loop above stops at an open routine.
    ++fMethodLevel;
    SetActiveEntity(CreateNewEntity(Active(), stFunction, String()));
    TLxSimplePasPar::FunctionMethodDeclaration();
}

void TSpPasPar::ProcedureMethodDeclaration() {
    while (!IsRoot(Active()) && !IsRoutineKind(Active()->StatementKind())) CloseActive();
    ++fMethodLevel;
    SetActiveEntity(CreateNewEntity(Active(), stProcedure, String()));
    TLxSimplePasPar::ProcedureMethodDeclaration();
}

// A routine heading of a unit's interface is a routine of its own: without one, its name and parameters
// would land on the declaration before it (a constant renamed, parameters at the top level).
void TSpPasPar::ExportedHeading() {
    while (!IsRoot(Active())) CloseActive();
    TSpParEntity* routine = CreateNewEntity(Active(), Tok() == ptFunction ? stFunction : stProcedure, String());
    SetActiveEntity(routine);
    try {
        TLxSimplePasPar::ExportedHeading();
    } catch (...) {
        SetActiveEntity(routine->Parent());
        throw;
    }
    // A heading has no body, so no "end" would close it in NextToken. Going by the routine's own
    // parent works wherever the parameters have left the active entity.
    SetActiveEntity(routine->Parent());
}

void TSpPasPar::FunctionProcedureName() {
    Active()->SetNameEnt(Lexer()->Token());
    TLxSimplePasPar::FunctionProcedureName();
}

void TSpPasPar::ParameterNameList() {
    TSpParEntity* active = Active();
    // A new group, as after the semicolon in "a: Byte; b: Word", starts beside the last parameter
    // and not below it. FormalParameterList closes the last one.
    TSpParEntity* parent = active->StatementKind() == stFormalParam ? active->Parent() : active;
    SetActiveEntity(CreateNewEntity(parent, stFormalParam, String()));
    TLxSimplePasPar::ParameterNameList();
}

// The first name of a list goes to the entity its declaration opened. For each further name the
// entity so far is put on the work list to wait for its type, and a sibling becomes active. After
// "a, b" the list holds a and b is active, which is the state TypeId expects.
void TSpPasPar::NameOrSibling(TSpStatementType ASiblingKind) {
    TSpParEntity* active = Active();
    if (!active->NameEnt().empty() && !IsRoot(active)) {
        fWorkList.push_back(active);
        SetActiveEntity(CreateNewEntity(active->Parent(), ASiblingKind, Lexer()->Token()));
    } else {
        active->SetNameEnt(Lexer()->Token());
    }
}

void TSpPasPar::ParameterName() {
    NameOrSibling(stFormalParam);
    TLxSimplePasPar::ParameterName();
}

void TSpPasPar::FormalParameterList() {
    TLxSimplePasPar::FormalParameterList();
    if (Active()->StatementKind() == stFormalParam) CloseActive();
}

// Decides by the active entity: at the root a global declaration opens, beside an open one of the
// same sort a sibling, and anywhere else, as in a routine, a local child.
void TSpPasPar::OpenDeclaration(TSpStatementType AGlobal, TSpStatementType ALocal) {
    TSpParEntity* active = Active();
    TSpParEntity* entity;
    if (IsRoot(active)) entity = CreateNewEntity(active, AGlobal, String());
    else if (active->StatementKind() == AGlobal) entity = CreateNewEntity(active->Parent(), AGlobal, String());
    else if (active->StatementKind() == ALocal) entity = CreateNewEntity(active->Parent(), ALocal, String());
    else entity = CreateNewEntity(active, ALocal, String());
    SetActiveEntity(entity);
}

void TSpPasPar::VarDeclaration() {
    OpenDeclaration(stVar, stLocalVar);
    TLxSimplePasPar::VarDeclaration();
}

void TSpPasPar::VarName() {
    TSpParEntity* active = Active();
    // The parent decides the kind of a further name: directly below the root it is global, deeper
    // down it is local.
    NameOrSibling(active->Parent() && !IsRoot(active->Parent()) ? stLocalVar : stVar);
    TLxSimplePasPar::VarName();
}

void TSpPasPar::ConstantDeclaration() {
    OpenDeclaration(stConst, stLocalConst);
    TLxSimplePasPar::ConstantDeclaration();
}

void TSpPasPar::ConstantName() {
    TSpParEntity* active = Active();
    NameOrSibling(active->Parent() && !IsRoot(active->Parent()) ? stLocalConst : stConst);
    TLxSimplePasPar::ConstantName();
}

void TSpPasPar::ConstantValue() {
    // Keeps only the token at which the value starts.
    Active()->SetValueEnt(Lexer()->Token());
    TLxSimplePasPar::ConstantValue();
}

void TSpPasPar::ImplementationSection() {
    if (fWithImplementation) TLxSimplePasPar::ImplementationSection();
}

// ---------------------------------------------------------------------------------------------------------
// Completion queries

void TSpPasPar::ForgetStaleAnswers() {
    // The kept completion list holds bare entity pointers, so it must be dropped before use
    // whenever the tree has changed. Both caching queries call this before they look at their last
    // answer.
    const uint64_t version = fRootEntity->TreeVersion();
    if (version == fAnswersVersion) return;
    fAnswersVersion = version;
    fHasLastCompletion = false;
    fLastResultList->Clear();
    fLastParamRec = TSpLastParamRec();
}

TSpParEntity* TSpPasPar::FindEntityByName(TSpParEntity* AParent, const String& AName, Integer ALine) {
    if (AName.empty()) return nullptr;
    TSpParEntity* parent = AParent ? AParent : fRootEntity.get();
    const String name = Upper(AName);
    for (TSpParEntity* child : parent->KindPars()) {
        if (Upper(child->NameEnt()) == name) return child;
        // Looks into a routine only when ALine lies within it, both ends included. Passing -1 as
        // the line keeps the search among the direct children. The first hit in child order wins,
        // so an outer name standing before the routine hides a local one.
        if ((child->StatementKind() == stFunction || child->StatementKind() == stProcedure) &&
            child->StartLineNumber() <= ALine && ALine <= child->EndLineNumber()) {
            if (TSpParEntity* found = FindEntityByName(child, AName, ALine)) return found;
        }
    }
    return nullptr;
}

bool TSpPasPar::IsTypeCompatible(const String& AName, const String& AType) {
    // Follows the type links; a type that names itself, directly or through others, ends the walk.
    std::unordered_set<String> seen;
    String name = Upper(AName);
    const String type = Upper(AType);
    for (;;) {
        if (name == type) return true;
        if (!seen.insert(name).second) return false;
        const TSpParEntity* entity = FindEntityByName(nullptr, name, -1);
        if (!entity) return false;
        const String typeEnt = Upper(entity->TypeEnt());
        if (typeEnt.empty() || typeEnt == type) return typeEnt == type;
        name = typeEnt;
    }
}

// AName must come in upper case, as the entity names are raised before the comparison; on a hit it
// is replaced by the found entity's type in upper case, ready for the next step of a chain. Mode 1
// takes only names local to the routine around ALine, mode 0 only names that are not local to a
// routine, and -1 takes both. A type filter further demands that the parent be compatible with
// that type.
TSpParEntity* TSpPasPar::SearchForType(String& AName, const String& ATypeFilter, Integer AMode, Integer ALine,
                                       const String& AModule) {
    TSpParEntity* result = nullptr;
    const String name = AName;
    WalkChildren(fRootEntity.get(), [&](TSpParEntity* e) {
        if (Upper(e->NameEnt()) != name) return false;
        if (!ATypeFilter.empty() && !(e->Parent() && IsTypeCompatible(ATypeFilter, e->Parent()->NameEnt())))
            return false;
        bool taken = true;
        if (AMode == 1) taken = e->IsLocalParamAtLine(ALine, AModule);
        else if (AMode == 0) taken = !e->IsLocalParam();
        if (!taken) return false;
        result = e;
        return true;
    });
    if (result) AName = Upper(result->TypeEnt());
    return result;
}

String TSpPasPar::GetTypeChain(String& AChain, const String& AIdentifier, const String& AModuleName, Integer ALine,
                               String& AType) {
    return TypeChain(AChain, AIdentifier, AModuleName, ALine, AType, 0);
}

// Writes the types reached from an identifier, nearest first, each behind its two-digit level. For
// a variable Edit1 of type TEdit, with TEdit derived from TControl and TControl without an
// ancestor, the chain is "00TEdit;01TControl;02". It stays empty when the identifier is not found.
String TSpPasPar::TypeChain(String& AChain, const String& AIdentifier, const String& AModuleName, Integer ALine,
                            String& AType, Integer ADepth) {
    AChain.clear();
    AType.clear();
    if (AIdentifier.empty() || ADepth > kMaxQualifierDepth) return AChain;
    const String module = AModuleName.empty() ? sSpModuleLocal : AModuleName;
    String u = Upper(AIdentifier);
    TSpParEntity* found;
    if (u.find(u'.') == String::npos) {
        // Names local to the routine around the line come before global ones, so a parameter hides
        // a global of the same name.
        found = SearchForType(u, String(), 1, ALine, module);
        if (!found) found = SearchForType(u, String(), 0, ALine, module);
    } else {
        for (size_t dot = u.find(u'.'); dot != String::npos; dot = u.find(u'.')) u = u.substr(dot + 1, 255);
        // For "Form1.Edit1.Text" the part "Form1.Edit1" is resolved by recursion, and its type
        // limits the search for "TEXT" to matching parents. If it has no type, the filter is empty
        // and the first entity of that name is taken.
        const String qualifier = AIdentifier.substr(0, AIdentifier.rfind(u'.'));
        String qualifierChain, qualifierType;
        TypeChain(qualifierChain, qualifier, sSpModuleLocal, ALine, qualifierType, ADepth + 1);
        found = SearchForType(u, qualifierType, -1, ALine, module);
    }
    if (!found) return AChain;
    Integer level;
    if (found->StatementKind() == stClass) {
        // A class is its own level 0 and its ancestor text level 1, so the loop goes on at 2. Any
        // other entity starts with its type at level 0.
        AChain = u"00" + found->NameEnt() + u";01" + found->TypeEnt();
        level = 2;
        AType = found->NameEnt();
    } else {
        AChain = u"00" + found->TypeEnt();
        level = 1;
        AType = found->TypeEnt();
    }
    while (found && !u.empty() && level <= kMaxChainLevel) {
        found = SearchForType(u, String(), -1, ALine, module);
        if (found) AChain += u";" + TwoDigits(level) + found->TypeEnt();
        ++level;
    }
    return AChain;
}

// Subtracts the leading levels: "02Left" against "00Caption" gives 2. A key without two leading
// digits compares as equal, and the stable sort then keeps the order of the tree.
Integer TSpPasPar::CompareByLevel(const String& AKey1, const String& AKey2) {
    auto level = [](const String& k, Integer& n) {
        if (k.size() < 2 || k[0] < u'0' || k[0] > u'9' || k[1] < u'0' || k[1] > u'9') return false;
        n = (k[0] - u'0') * 10 + (k[1] - u'0');
        return true;
    };
    Integer a, b;
    if (!level(AKey1, a) || !level(AKey2, b)) return 0;
    return a - b;
}

// Fills the list with the entities that fit the filter and answers true only when an accepted name
// equals the whole filter. The list's objects are entities owned by the tree, so they are good
// only until those entities are deleted. AType takes part only in recognising a repeated question.
bool TSpPasPar::CorrrectCompletion(const String& AFilter, const String& AIdentifier, const String& AType,
                                   const String& AModuleName, Integer ALine, bool AFindAtBegin,
                                   TStringList* AResultList) {
    QX_ASSERT(AResultList != nullptr);
    ForgetStaleAnswers();
    TSpLastParamRec& last = fLastParamRec;
    if (fHasLastCompletion && last.Filter == AFilter && last.Identifier == AIdentifier && last.LastType == AType &&
        last.ModuleName == AModuleName && last.Line == ALine && last.FindAtBegin == AFindAtBegin) {
        AResultList->Assign(fLastResultList.get());
        return last.LastResult;
    }
    AResultList->Clear();
    String chain, chainType;
    GetTypeChain(chain, AIdentifier, AModuleName, ALine, chainType);
    const String filter = Upper(AFilter);
    bool result = false;
    std::vector<std::pair<String, TSpParEntity*>> entries;
    std::unordered_set<String> keys;
    WalkChildren(fRootEntity.get(), [&](TSpParEntity* e) {
        const String name = Upper(e->NameEnt());
        const bool namePasses = filter.empty() || (AFindAtBegin ? name.rfind(filter, 0) == 0
                                                                : name.find(filter) != String::npos);
        if (!namePasses) return false;
        Integer level = 0;
        // With an identifier, members of the types in its chain are offered. Without one, it is
        // the top-level names and the locals of the routine around the line.
        const bool accepted = !AIdentifier.empty() ? e->IsCorrectParentClass(chain, AIdentifier, level)
                                                   : (e->IsFirstLevel() || e->IsLocalParamAtLine(ALine, AModuleName));
        if (!accepted || e->StatementKind() == stUses) return false;
        // The key shown is an optional blank for a local, the level if there is a chain, and the
        // name. Member Caption of a level 1 ancestor becomes "01Caption". Equal keys, as from
        // overloads, are listed once, with the first entity met.
        String key = e->IsLocalParamAtLine(ALine, AModuleName) ? String(u" ") : String();
        if (!chain.empty()) key += TwoDigits(level);
        key += e->NameEnt();
        if (keys.insert(Upper(key)).second) entries.emplace_back(key, e);
        if (name == filter) result = true;
        // Never stops the walk, as all matches are wanted.
        return false;
    });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return CompareByLevel(a.first, b.first) < 0; });
    for (const auto& [key, entity] : entries) AResultList->AddObject(key, entity);
    last.Filter = AFilter;
    last.Identifier = AIdentifier;
    last.LastType = AType;
    last.ModuleName = AModuleName;
    last.Line = ALine;
    last.FindAtBegin = AFindAtBegin;
    last.LastResult = result;
    fLastResultList->Assign(AResultList);
    fHasLastCompletion = true;
    return result;
}

// With a stored heading only the text between its brackets is returned; otherwise Arguments builds
// it, brackets and type included.
String TSpPasPar::ParameterText(const TSpParEntity* AEntity) const {
    return AEntity->Param().empty() ? AEntity->Arguments() : AEntity->ParamFormalParMethod();
}

String TSpPasPar::GetParameters(const String& AFullName, Integer ALine) {
    if (AFullName.empty()) return String();
    ForgetStaleAnswers();
    const String name = Upper(AFullName);
    // The record is shared with CorrrectCompletion, but each query uses fields of its own. An
    // empty LastFullname means that no answer is kept.
    TSpLastParamRec& last = fLastParamRec;
    if (!last.LastFullname.empty() && name == last.LastFullname && ALine == last.LastY) return last.LastResultParams;
    String result;
    const std::vector<String> parts = NonEmptySegments(name);
    if (parts.size() < 2) {
        if (const TSpParEntity* e = FindEntityByName(nullptr, name, ALine)) result = ParameterText(e);
    } else {
        String chain, chainType;
        // Only the last two segments count: of "A.B.C" the chain is that of B, and C is the member
        // sought.
        GetTypeChain(chain, parts[parts.size() - 2], sSpModuleLocal, ALine, chainType);
        const String& member = parts.back();
        size_t best = String::npos;
        WalkChildren(fRootEntity.get(), [&](TSpParEntity* e) {
            if (Upper(e->NameEnt()) != member || !e->Parent()) return false;
            const size_t at = chain.find(e->Parent()->NameEnt()); // exact, as stored in the chain
            // The earliest place in the chain is the nearest type. In "00TEdit;01TControl;02" a
            // Show of TEdit is found at 2 and one of TControl at 10, so TEdit's parameters are
            // returned wherever the two stand in the tree. Among equals the first one met stays.
            if (at != String::npos && at + 1 < 255 && (best == String::npos || at < best)) {
                best = at;
                result = ParameterText(e);
            }
            return false;
        });
    }
    last.LastFullname = name;
    last.LastY = ALine;
    last.LastResultParams = result;
    return result;
}

// Replaces each segment but the last by the type of the first entity of that name that has a type
// and is not a class. With Form1 of type TForm1 and Edit1 of type TEdit, "Form1.Edit1.Text"
// becomes "TForm1.TEdit.Text". Segments without such an entity stay as written, and empty ones
// disappear.
String TSpPasPar::CorrectTextForNameFull(const String& AText) {
    std::vector<String> parts = NonEmptySegments(AText);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const String segment = Upper(parts[i]);
        String type;
        WalkChildren(fRootEntity.get(), [&](TSpParEntity* e) {
            if (e->StatementKind() == stClass || Upper(e->NameEnt()) != segment || e->TypeEnt().empty()) return false;
            type = e->TypeEnt();
            return true;
        });
        if (!type.empty()) parts[i] = type;
    }
    String result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) result += u".";
        result += parts[i];
    }
    return result;
}
