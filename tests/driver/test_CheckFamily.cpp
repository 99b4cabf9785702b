// An object given itself or its family: every registered class, and every member that takes an object of its
// own kind or of a kind it holds, called with the object itself, its parent, its root, its child, its deepest
// descendant and nil. Each call does what it says (a copy of itself equals what it was) or refuses before
// anything changes; none runs without end or past the stack (each runs under the watchdog of CheckGuard.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "CheckFamilyChains.h"
#include "CheckFamilyFound.h"
#include "CheckFamilyHolders.h"
#include "CheckFamilyLines.h"
#include "CheckFamilyRings.h"
#include "CheckFamilyValues.h"
#include "CheckGuard.h"
#include "ModuleStartupFixture.h"
#include "RegisteredClasses.h"
#include "SourceScan.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Menus.h"
#include "styles/uSeStyleObjects.h"
#include "system/uHierarchicalComponent.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "datasets/uRowsDataSet.h"
#include "platform/xmlsupport/OwnedObjects.h"

namespace {

using namespace registered;

// ---- (a) every creatable registered class, through what every component has

// A small family of one class on a form: O1 > O2 > O3 > O4 where the class takes one of its kind as its
// parent (self O2, parent O1, child O3, deepest O4), else the object alone (self O1) under its form.
struct TComponentFamily {
    std::unique_ptr<TMade> Made;
    TComponent* Self = nullptr;
    TComponent* Parent = nullptr;
    TComponent* Child = nullptr;
    TComponent* Deepest = nullptr;
    TComponent* Root() const { return Made->Root(); }

    explicit TComponentFamily(TClass AClass) : Made(std::make_unique<TMade>(AClass)) {
        TComponent* o1 = Made->Object();
        Self = o1;
        Parent = o1->GetParentComponent();
        if (o1 == Root()) return;
        TComponent* last = o1;
        std::vector<TComponent*> chain{o1};
        for (const char16_t* name : {u"O2", u"O3", u"O4"}) {
            TComponent* next = nullptr;
            try {
                next = CreateComponent(AClass, Root());
                next->SetName(name);
                next->SetParentComponent(last);
            } catch (const Exception&) {
            }
            if (!next || next->GetParentComponent() != last) {
                delete next;
                break;
            }
            chain.push_back(next);
            last = next;
        }
        if (chain.size() < 4) {
            // no chain of its own kind: the object alone; what was made goes
            for (size_t i = chain.size(); i-- > 1;) delete chain[i];
            return;
        }
        Parent = chain[0];
        Self = chain[1];
        Child = chain[2];
        Deepest = chain[3];
    }
};

std::string Name(TComponent* AComponent) {
    if (!AComponent) return "nil";
    return AComponent->Name().empty() ? ToUtf8(AComponent->ClassName()) : ToUtf8(AComponent->Name());
}

// The places of the family's members: owner, parent, owned and child counts; "gone" for a freed one.
struct TPlaces {
    std::vector<std::pair<TComponent*, TSurvival>> Members;
    explicit TPlaces(const TComponentFamily& AFamily) {
        for (TComponent* c : {AFamily.Root(), AFamily.Parent, AFamily.Self, AFamily.Child, AFamily.Deepest})
            if (c) Members.emplace_back(c, TSurvival(c));
    }
    std::string Text() const {
        std::string out;
        for (const auto& [c, alive] : Members) {
            if (!alive) {
                out += "[gone]";
                continue;
            }
            Integer children = 0;
            c->GetChildren([&](TComponent*) { ++children; }, c->Owner() ? c->Owner() : c);
            out += "[" + Name(c) + " owner " + Name(c->Owner()) + ", parent " + Name(c->GetParentComponent()) +
                   ", owns " + std::to_string(c->ComponentCount()) + ", children " + std::to_string(children) +
                   "]";
        }
        return out;
    }
    // What is unsound whatever the call did: a ring of owners or parents, the object itself freed.
    std::string Unsound(TComponent* ASelf) const {
        for (const auto& [c, alive] : Members) {
            if (!alive) continue;
            int steps = 0;
            for (TComponent* p = c->GetParentComponent(); p && steps < 100; p = p->GetParentComponent()) ++steps;
            if (steps >= 100) return Name(c) + " is in a ring of parents";
            steps = 0;
            for (TComponent* p = c->Owner(); p && steps < 100; p = p->Owner()) ++steps;
            if (steps >= 100) return Name(c) + " is in a ring of owners";
        }
        for (const auto& [c, alive] : Members)
            if (c == ASelf && !alive) return "the object itself was freed";
        return {};
    }
};

// The published simple properties of the object, as text.
std::string State(TComponent* AObject) {
    std::string out;
    std::vector<TReach> props;
    try {
        Reach(AObject, String(), 0, props);
        for (const TReach& r : props) out += ToUtf8(r.Path) + "=" + ToUtf8(Value(AObject, r)) + ";";
    } catch (const Exception& e) {
        out += "<unreadable: " + ToUtf8(e.Message()) + ">";
    }
    return out;
}

std::string FirstDifference(const std::string& ABefore, const std::string& AAfter) {
    size_t i = 0;
    while (i < ABefore.size() && i < AAfter.size() && ABefore[i] == AAfter[i]) ++i;
    const size_t from = ABefore.rfind(';', i) == std::string::npos ? 0 : ABefore.rfind(';', i) + 1;
    auto cut = [&](const std::string& s) { return s.substr(std::min(from, s.size()), 100); };
    return "was '" + cut(ABefore) + "', now '" + cut(AAfter) + "'";
}

// What a call is to do: take effect soundly or refuse unchanged (kTakesOrRefuses), change nothing raised
// or not (kChangesNothing: a copy of itself, or a ring refused).
enum TExpect { kTakesOrRefuses, kChangesNothing };

using TArgOf = std::function<TComponent*(const TComponentFamily&)>;
using TCall = std::function<void(TComponent*, TComponent*)>;

struct TGenericCall {
    const char* Member;
    const char* Arg;
    TArgOf ArgOf;
    TCall Call;
    TExpect Expect;
};

std::string RunGeneric(TClass AClass, const TGenericCall& ACall) {
    auto fam = std::make_unique<TComponentFamily>(AClass);
    const bool needed = std::string(ACall.Arg) == "nil";
    TComponent* arg = ACall.ArgOf(*fam);
    if (!arg && !needed) return {};
    const TPlaces places(*fam);
    const std::string treeBefore = places.Text(), stateBefore = State(fam->Self);
    bool raised = false;
    try {
        ACall.Call(fam->Self, arg);
    } catch (const Exception&) {
        raised = true;
    }
    std::string what;
    if (std::string u = places.Unsound(fam->Self); !u.empty()) {
        what = u;
    } else {
        const std::string treeAfter = places.Text(), stateAfter = State(fam->Self);
        const bool unchanged = treeAfter == treeBefore && stateAfter == stateBefore;
        if ((raised || ACall.Expect == kChangesNothing) && !unchanged)
            what = std::string(raised ? "refused, yet " : "") +
                   (treeAfter != treeBefore ? "the tree changed: " + FirstDifference(treeBefore, treeAfter)
                                            : "the state changed: " + FirstDifference(stateBefore, stateAfter));
        else if (!raised && treeAfter != treeBefore && ACall.Member != std::string("SetParentComponent") &&
                 TSurvival(fam->Self) && fam->Self->GetParentComponent() != fam->Parent)
            what = "the object left its parent: " + FirstDifference(treeBefore, treeAfter);
    }
    // a family left unsound is not freed: freeing it would end the process and hide what was found
    if (!what.empty()) (void)fam.release();
    return what;
}

const TGenericCall kGenericCalls[] = {
    {"Assign", "self", [](const TComponentFamily& f) { return f.Self; },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kChangesNothing},
    {"Assign", "owner", [](const TComponentFamily& f) { return f.Self == f.Root() ? nullptr : f.Root(); },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kTakesOrRefuses},
    {"Assign", "parent", [](const TComponentFamily& f) { return f.Parent; },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kTakesOrRefuses},
    {"Assign", "child", [](const TComponentFamily& f) { return f.Child; },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kTakesOrRefuses},
    {"Assign", "deepest", [](const TComponentFamily& f) { return f.Deepest; },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kTakesOrRefuses},
    {"Assign", "nil", [](const TComponentFamily&) { return nullptr; },
     [](TComponent* s, TComponent* a) { s->Assign(a); }, kTakesOrRefuses},
    {"SetParentComponent", "self", [](const TComponentFamily& f) { return f.Self; },
     [](TComponent* s, TComponent* a) { s->SetParentComponent(a); }, kChangesNothing},
    {"SetParentComponent", "child", [](const TComponentFamily& f) { return f.Child; },
     [](TComponent* s, TComponent* a) { s->SetParentComponent(a); }, kChangesNothing},
    {"SetParentComponent", "deepest", [](const TComponentFamily& f) { return f.Deepest; },
     [](TComponent* s, TComponent* a) { s->SetParentComponent(a); }, kChangesNothing},
    {"SetParentComponent", "nil", [](const TComponentFamily&) { return nullptr; },
     [](TComponent* s, TComponent* a) { s->SetParentComponent(a); }, kTakesOrRefuses},
    {"InsertComponent", "self", [](const TComponentFamily& f) { return f.Self; },
     [](TComponent* s, TComponent* a) { s->InsertComponent(a); }, kChangesNothing},
    {"InsertComponent", "owner", [](const TComponentFamily& f) { return f.Self->Owner(); },
     [](TComponent* s, TComponent* a) { s->InsertComponent(a); }, kChangesNothing},
    {"InsertComponent", "nil", [](const TComponentFamily&) { return nullptr; },
     [](TComponent* s, TComponent* a) { s->InsertComponent(a); }, kChangesNothing},
};


// ---- (b) the members found in the headers that take an object of the class's own kind or one it holds

// A node of the hierarchical components, which are all abstract.
class TFamilyNode : public TQxHierarchicalComponent {
    QX_CLASS(TFamilyNode, TQxHierarchicalComponent)
public:
    using TQxHierarchicalComponent::TQxHierarchicalComponent;
    String GetDisplayName() override { return Name(); }
};

// A tree of five nodes in a line, root > parent > self > child > deepest, with the means to walk it.
template <class N> struct TLine {
    N* Root = nullptr;
    N* Parent = nullptr;
    N* Self = nullptr;
    N* Child = nullptr;
    N* Deepest = nullptr;
    std::function<std::vector<N*>(N*)> Kids;
    std::function<N*(N*)> Up;
    std::function<void()> Free;
    std::vector<std::pair<N*, TSurvival>> Made;

    void Remember() {
        for (N* n : {Root, Parent, Self, Child, Deepest}) Made.emplace_back(n, TSurvival(n));
    }
    // The shape under a node; "!" marks a child whose parent link points elsewhere, a ring or a runaway.
    std::string Shape(N* ANode, int ADepth, size_t& ACount, std::set<N*>* AReached = nullptr) const {
        if (ADepth > 40 || ++ACount > 2000) return "!runaway";
        if (AReached) AReached->insert(ANode);
        std::string out = "(";
        for (N* k : Kids(ANode)) {
            if (Up(k) != ANode) out += "!";
            out += Shape(k, ADepth + 1, ACount, AReached);
        }
        return out + ")";
    }
    std::string ShapeOf(N* ANode) const {
        size_t count = 0;
        return Shape(ANode, 0, count);
    }
    // The whole tree from the root, and where each of the five is: in it, out of it, or freed.
    std::string Text() const {
        std::set<N*> reached;
        size_t count = 0;
        std::string out = Shape(Root, 0, count, &reached);
        static const char* const kLabels[] = {"root", "parent", "self", "child", "deepest"};
        for (size_t i = 0; i < Made.size(); ++i) {
            const auto& [n, alive] = Made[i];
            out += std::string(" ") + kLabels[i] + (!alive ? " freed" : reached.count(n) ? "" : " out");
        }
        return out;
    }
    ~TLine() {
        if (Free) Free();
    }
};

// What a member is to do with its argument: change nothing (a copy of itself, a ring refused), move it
// (the tree stays whole), copy it (the object's subtree becomes the argument's as it was), or just end
// with a sound tree.
enum TDoes { kNothing, kMovesIt, kCopiesIt, kEndsSound };

template <class N> std::string Judge(TLine<N>& ALine, N* AArg, TDoes ADoes, const std::function<void()>& ACall) {
    const std::string before = ALine.Text();
    const std::string argShape = AArg ? ALine.ShapeOf(AArg) : std::string();
    bool raised = false;
    try {
        ACall();
    } catch (const Exception&) {
        raised = true;
    }
    const std::string after = ALine.Text();
    std::string what;
    if (after.find('!') != std::string::npos)
        what = "the tree is unsound: " + after;
    else if ((raised || ADoes == kNothing) && after != before)
        what = std::string(raised ? "refused, yet changed: " : "changed: ") + before + " -> " + after;
    else if (!raised && after.find("self freed") != std::string::npos)
        what = "the object itself was freed: " + after;
    else if (!raised && ADoes == kMovesIt && after.find(" out") != std::string::npos)
        what = "a node left the tree: " + before + " -> " + after;
    else if (!raised && ADoes == kCopiesIt && ALine.ShapeOf(ALine.Self) != argShape)
        what = "copied " + argShape + " as " + ALine.ShapeOf(ALine.Self);
    // a tree left unsound is not freed: freeing it would end the process and hide what was found
    if (!what.empty()) ALine.Free = nullptr;
    return what;
}

enum TWho { kSelf, kParent, kRoot, kChild, kDeepest, kNil };
const char* const kWhoNames[] = {"self", "parent", "root", "child", "deepest", "nil"};

template <class N> N* Who(const TLine<N>& ALine, TWho AWho) {
    switch (AWho) {
    case kSelf: return ALine.Self;
    case kParent: return ALine.Parent;
    case kRoot: return ALine.Root;
    case kChild: return ALine.Child;
    case kDeepest: return ALine.Deepest;
    default: return nullptr;
    }
}

// A row of the table: a class, its member, what it does with each argument (in the order of TWho).
template <class N> struct TRow {
    const char* Class;
    const char* Member;
    std::function<std::unique_ptr<TLine<N>>()> Make;
    std::function<void(TLine<N>&, N*)> Call;
    TDoes Does[6];
};

template <class N> void AddRows(std::vector<guarded::TCase>& ACases, const std::vector<TRow<N>>& ARows) {
    for (const TRow<N>& row : ARows)
        for (int w = kSelf; w <= kNil; ++w)
            ACases.push_back({std::string(row.Class) + "." + row.Member + "(" + kWhoNames[w] + ")", [row, w] {
                                  auto line = row.Make();
                                  N* arg = Who(*line, static_cast<TWho>(w));
                                  std::string what = Judge<N>(*line, arg, row.Does[w], [&] { row.Call(*line, arg); });
                                  if (!what.empty()) (void)line.release();
                                  return what;
                              }});
}

std::unique_ptr<TLine<TQxHierarchicalComponent>> HierarchicalLine() {
    auto l = std::make_unique<TLine<TQxHierarchicalComponent>>();
    TQxHierarchicalComponent** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TQxHierarchicalComponent* last = nullptr;
    for (auto* slot : slots) {
        *slot = new TFamilyNode(nullptr);
        if (last) last->Add(*slot);
        last = *slot;
    }
    l->Kids = [](TQxHierarchicalComponent* n) {
        std::vector<TQxHierarchicalComponent*> k;
        for (Integer i = 0; i < n->Count(); ++i) k.push_back(n->GetItem(i));
        return k;
    };
    l->Up = [](TQxHierarchicalComponent* n) { return n->Parent(); };
    l->Remember();
    l->Free = [p = l.get()] {
        for (auto& [n, alive] : p->Made)
            if (alive && !n->Parent()) delete n;
    };
    return l;
}

std::unique_ptr<TLine<TSeStyleObject>> StyleLine() {
    // the style units keep the classes a copy is made by; the module's start leaves them to the style files
    if (!FindStyleObjectClass(u"TSeStyleObject")) RegisterStyleObjectClasses();
    auto l = std::make_unique<TLine<TSeStyleObject>>();
    TSeStyleObject** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TSeStyleObject* last = nullptr;
    for (auto* slot : slots) last = *slot = new TSeStyleObject(last);
    l->Kids = [](TSeStyleObject* n) {
        std::vector<TSeStyleObject*> k;
        for (Integer i = 0; i < n->Count(); ++i)
            if (TSeStyleObject* o = n->GetObject(i)) k.push_back(o);
        return k;
    };
    l->Up = [](TSeStyleObject* n) { return dynamic_cast<TSeStyleObject*>(n->Owner()); };
    l->Remember();
    l->Free = [p = l.get()] {
        for (auto& [n, alive] : p->Made)
            if (alive && !n->Owner()) delete n;
    };
    return l;
}

std::unique_ptr<TLine<TMenuItem>> MenuLine() {
    auto l = std::make_unique<TLine<TMenuItem>>();
    TMenuItem** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TMenuItem* last = nullptr;
    for (auto* slot : slots) {
        *slot = new TMenuItem(nullptr);
        if (last) last->Add(*slot);
        last = *slot;
    }
    l->Kids = [](TMenuItem* n) {
        std::vector<TMenuItem*> k;
        for (Integer i = 0; i < n->Count(); ++i) k.push_back(n->Items(i));
        return k;
    };
    l->Up = [](TMenuItem* n) { return n->Parent(); };
    l->Remember();
    l->Free = [p = l.get()] {
        for (auto& [n, alive] : p->Made)
            if (alive && !n->Parent()) delete n;
    };
    return l;
}

// doc > e1 > self > child > deepest, all elements but the document.
std::unique_ptr<TLine<TDomNode>> DomLine() {
    auto l = std::make_unique<TLine<TDomNode>>();
    auto* impl = new TDomImplementation(nullptr);
    TDomDocument* doc = TDomDocument::Create(impl);
    l->Root = doc;
    TDomNode** slots[] = {&l->Parent, &l->Self, &l->Child, &l->Deepest};
    TDomNode* last = doc;
    for (auto* slot : slots) {
        *slot = TDomElement::Create(doc, u"e");
        last->AppendChild(*slot);
        last = *slot;
    }
    l->Kids = [](TDomNode* n) {
        std::vector<TDomNode*> k;
        for (TDomNode* c = n->FirstChild(); c && k.size() < 100; c = c->NextSibling()) k.push_back(c);
        return k;
    };
    l->Up = [](TDomNode* n) { return n->ParentNode(); };
    l->Remember();
    l->Free = [impl] { delete impl; };
    return l;
}

std::unique_ptr<TLine<TQxParameter>> ParamsLine() {
    auto l = std::make_unique<TLine<TQxParameter>>();
    TQxParameter** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TQxParameter* last = nullptr;
    for (auto* slot : slots) {
        *slot = new TQxParameters();
        if (last) last->Add(*slot);
        last = *slot;
    }
    l->Kids = [](TQxParameter* n) {
        std::vector<TQxParameter*> k;
        for (Integer i = 0; i < n->Count(); ++i) k.push_back(n->Member(i));
        return k;
    };
    l->Up = [](TQxParameter* n) { return static_cast<TQxParameter*>(n->Owner()); };
    l->Remember();
    l->Free = [p = l.get()] {
        for (auto& [n, alive] : p->Made)
            if (alive && !n->Owner()) delete n;
    };
    return l;
}

// A master/detail chain of datasets, each with its own source: root > parent > self > child > deepest,
// each the detail of the one before. The datasets are closed: the links are what is walked.
TDataSource* SourceOf(TDataSet* ADataSet) {
    return ADataSet ? static_cast<TDataSource*>(ADataSet->Owner()->FindComponent(u"S" + ADataSet->Name())) : nullptr;
}

std::unique_ptr<TLine<TDataSet>> DataSetLine() {
    auto l = std::make_unique<TLine<TDataSet>>();
    auto* holder = new TComponent(nullptr);
    TDataSet** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TDataSet* last = nullptr;
    int i = 0;
    for (auto* slot : slots) {
        auto* ds = new TQxObjectDataSet(holder);
        ds->SetName(u"D" + IntToStr(i++));
        auto* source = new TDataSource(holder);
        source->SetName(u"S" + ds->Name());
        source->SetDataSet(ds);
        if (last) ds->SetMasterSource(SourceOf(last));
        *slot = last = ds;
    }
    l->Up = [](TDataSet* n) { return n->DataSource() ? n->DataSource()->DataSet() : nullptr; };
    l->Kids = [p = l.get()](TDataSet* n) {
        std::vector<TDataSet*> k;
        for (auto& [m, alive] : p->Made)
            if (alive && p->Up(m) == n) k.push_back(m);
        return k;
    };
    l->Remember();
    l->Free = [holder] { delete holder; };
    return l;
}

TQxCustomDataSet* Detail(TDataSet* ADataSet) {
    return static_cast<TQxCustomDataSet*>(ADataSet);
}

// The nodes of "not not not not True" as the compiler makes them: root > parent > self > child > deepest,
// each the left operand of the one before.
std::unique_ptr<TLine<TfsExpressionNode>> ExpressionLine() {
    auto l = std::make_unique<TLine<TfsExpressionNode>>();
    auto* script = new TfsScript();
    auto* e = new TfsExpression(script);
    for (int i = 0; i < 4; ++i) e->AddOperator(u"not");
    e->AddConst(true);
    l->Root = e->Root();
    l->Parent = l->Root->Left();
    l->Self = l->Parent->Left();
    l->Child = l->Self->Left();
    l->Deepest = l->Child->Left();
    l->Kids = [](TfsExpressionNode* n) {
        std::vector<TfsExpressionNode*> k;
        for (TfsExpressionNode* c : {n->Left(), n->Right()})
            if (c) k.push_back(c);
        return k;
    };
    l->Up = [](TfsExpressionNode* n) { return n->Parent(); };
    l->Remember();
    l->Free = [p = l.get(), e, script] {
        // a node taken out of the tree is its caller's to free
        std::vector<TfsExpressionNode*> out;
        for (auto& [n, alive] : p->Made)
            if (alive && n != p->Root && (!n->Parent() || (n->Parent()->Left() != n && n->Parent()->Right() != n)))
                out.push_back(n);
        delete e;
        for (TfsExpressionNode* n : out) delete n;
        delete script;
    };
    return l;
}

// Scripts whose parents are root > parent > self > child > deepest.
std::unique_ptr<TLine<TfsScript>> ScriptLine() {
    auto l = std::make_unique<TLine<TfsScript>>();
    TfsScript** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TfsScript* last = nullptr;
    for (auto* slot : slots) {
        *slot = new TfsScript();
        (*slot)->SetParent(last);
        last = *slot;
    }
    l->Up = [](TfsScript* n) { return n->Parent(); };
    l->Kids = [p = l.get()](TfsScript* n) {
        std::vector<TfsScript*> k;
        for (auto& [m, alive] : p->Made)
            if (alive && m->Parent() == n) k.push_back(m);
        return k;
    };
    l->Remember();
    l->Free = [p = l.get()] {
        for (auto& [n, alive] : p->Made)
            if (alive) delete n;
    };
    return l;
}

// Nodes of the owned-tree base, all owned by one holder: root > parent > self > child > deepest.
std::unique_ptr<TLine<TCustomOwnedNode>> OwnedNodeLine() {
    auto l = std::make_unique<TLine<TCustomOwnedNode>>();
    auto* holder = new TCustomOwnedNode();
    TCustomOwnedNode** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TCustomOwnedNode* last = nullptr;
    for (auto* slot : slots) {
        *slot = TCustomOwnedObject::Adopt(holder, new TCustomOwnedNode());
        if (last) last->AppendChildNode(*slot);
        last = *slot;
    }
    l->Kids = [](TCustomOwnedNode* n) { return n->Items(); };
    l->Up = [](TCustomOwnedNode* n) { return n->Parent(); };
    l->Remember();
    l->Free = [holder] { delete holder; };
    return l;
}

// The groups of a content model, each the only sub-model of the one before; the top is in use by no
// declaration yet, as while a declaration is read.
std::unique_ptr<TLine<TDtdContentModel>> ContentModelLine() {
    auto l = std::make_unique<TLine<TDtdContentModel>>();
    auto* model = new TDtdModel();
    TDtdElementDecl* decl = nullptr;
    model->SetElementDecl(u"e", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, decl);
    TDtdContentModel** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TDtdContentModel* last = nullptr;
    for (auto* slot : slots) {
        *slot = decl->CreateContentModel(u"", DTD_SEQUENCE_CM);
        if (last) last->AppendSubModel(*slot);
        last = *slot;
    }
    l->Kids = [](TDtdContentModel* n) {
        std::vector<TDtdContentModel*> k;
        for (Integer i = 0; i < n->SubModels().Length() && i < 100; ++i)
            k.push_back(static_cast<TDtdContentModel*>(n->SubModels().Item(i)));
        return k;
    };
    // a model names no parent: the one of the five whose sub-models hold it
    l->Up = [p = l.get()](TDtdContentModel* n) -> TDtdContentModel* {
        for (auto& [m, alive] : p->Made)
            if (m->SubModels().IndexOf(n) >= 0) return m;
        return nullptr;
    };
    l->Remember();
    l->Free = [model] { delete model; };
    return l;
}

// Rows datasets, each the header of the next: root > parent > self > child > deepest, through their header
// sources. The datasets are closed: the links are what is walked.
std::unique_ptr<TLine<TDataSet>> HeaderLine() {
    auto l = std::make_unique<TLine<TDataSet>>();
    auto* holder = new TComponent(nullptr);
    TDataSet** slots[] = {&l->Root, &l->Parent, &l->Self, &l->Child, &l->Deepest};
    TDataSet* last = nullptr;
    int i = 0;
    for (auto* slot : slots) {
        auto* ds = new TQxNotPositionedRowsObjectDataSet(holder);
        ds->SetName(u"D" + IntToStr(i++));
        auto* source = new TDataSource(holder);
        source->SetName(u"S" + ds->Name());
        source->SetDataSet(ds);
        if (last) ds->SetHeaderSource(SourceOf(last));
        *slot = last = ds;
    }
    l->Up = [](TDataSet* n) {
        TDataSource* s = static_cast<TQxNotPositionedRowsObjectDataSet*>(n)->HeaderSource();
        return s ? s->DataSet() : nullptr;
    };
    l->Kids = [p = l.get()](TDataSet* n) {
        std::vector<TDataSet*> k;
        for (auto& [m, alive] : p->Made)
            if (alive && p->Up(m) == n) k.push_back(m);
        return k;
    };
    l->Remember();
    l->Free = [holder] { delete holder; };
    return l;
}

TQxNotPositionedRowsObjectDataSet* Rows(TDataSet* ADataSet) {
    return static_cast<TQxNotPositionedRowsObjectDataSet*>(ADataSet);
}

// What each argument does, in the order self, parent, root, child, deepest, nil.
#define DOES(a, b, c, d, e, f) {a, b, c, d, e, f}

std::vector<guarded::TCase> TableCases() {
    std::vector<guarded::TCase> cases;
    using H = TQxHierarchicalComponent;
    AddRows<H>(cases, {
        {"TQxHierarchicalComponent", "Add", HierarchicalLine, [](TLine<H>& l, H* a) { l.Self->Add(a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TQxHierarchicalComponent", "Insert", HierarchicalLine, [](TLine<H>& l, H* a) { l.Self->Insert(0, a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TQxHierarchicalComponent", "SetParentComponent", HierarchicalLine,
         [](TLine<H>& l, H* a) { l.Self->SetParentComponent(a); },
         DOES(kNothing, kMovesIt, kMovesIt, kNothing, kNothing, kEndsSound)},
        {"TQxHierarchicalComponent", "SetItemIndex", HierarchicalLine,
         [](TLine<H>& l, H* a) { l.Self->SetItemIndex(a ? a->ItemIndex() : -1); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TQxHierarchicalComponent", "Assign", HierarchicalLine, [](TLine<H>& l, H* a) { l.Self->Assign(a); },
         DOES(kNothing, kCopiesIt, kCopiesIt, kCopiesIt, kCopiesIt, kEndsSound)},
    });
    using S = TSeStyleObject;
    AddRows<S>(cases, {
        {"TSeStyleObject", "Add", StyleLine, [](TLine<S>& l, S* a) { l.Self->Add(a); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kMovesIt, kNothing)},
        {"TSeStyleObject", "Assign", StyleLine, [](TLine<S>& l, S* a) { l.Self->Assign(a); },
         DOES(kNothing, kEndsSound, kEndsSound, kEndsSound, kEndsSound, kEndsSound)},
        {"TSeStyleObject", "CreateCopy", StyleLine, [](TLine<S>& l, S* a) { l.Self->CreateCopy(a); },
         DOES(kEndsSound, kEndsSound, kEndsSound, kEndsSound, kEndsSound, kEndsSound)},
    });
    using M = TMenuItem;
    AddRows<M>(cases, {
        {"TMenuItem", "Add", MenuLine, [](TLine<M>& l, M* a) { l.Self->Add(a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TMenuItem", "Insert", MenuLine, [](TLine<M>& l, M* a) { l.Self->Insert(0, a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TMenuItem", "SetParentComponent", MenuLine, [](TLine<M>& l, M* a) { l.Self->SetParentComponent(a); },
         DOES(kNothing, kMovesIt, kMovesIt, kNothing, kNothing, kEndsSound)},
    });
    using D = TDomNode;
    AddRows<D>(cases, {
        {"TDomElement", "AppendChild", DomLine, [](TLine<D>& l, D* a) { l.Self->AppendChild(a); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kMovesIt, kNothing)},
        {"TDomElement", "InsertBefore", DomLine, [](TLine<D>& l, D* a) { l.Self->InsertBefore(a, l.Child); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kMovesIt, kNothing)},
        {"TDomElement", "ReplaceChild", DomLine, [](TLine<D>& l, D* a) { l.Self->ReplaceChild(a, l.Child); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kEndsSound, kNothing)},
        {"TDomElement", "RemoveChild", DomLine, [](TLine<D>& l, D* a) { l.Self->RemoveChild(a); },
         DOES(kNothing, kNothing, kNothing, kEndsSound, kNothing, kNothing)},
        {"TDomDocument", "AppendChild", DomLine, [](TLine<D>& l, D* a) { l.Root->AppendChild(a); },
         DOES(kEndsSound, kMovesIt, kNothing, kEndsSound, kEndsSound, kNothing)},
    });
    using P = TQxParameter;
    AddRows<P>(cases, {
        {"TQxParameters", "Add", ParamsLine, [](TLine<P>& l, P* a) { l.Self->Add(a); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kMovesIt, kNothing)},
        {"TQxParameters", "Assign", ParamsLine, [](TLine<P>& l, P* a) { l.Self->Assign(a); },
         DOES(kNothing, kCopiesIt, kCopiesIt, kCopiesIt, kCopiesIt, kEndsSound)},
    });
    using DS = TDataSet;
    AddRows<DS>(cases, {
        {"TQxCustomDataSet", "SetMasterSource", DataSetLine,
         [](TLine<DS>& l, DS* a) { Detail(l.Self)->SetMasterSource(SourceOf(a)); },
         DOES(kNothing, kNothing, kMovesIt, kNothing, kNothing, kEndsSound)},
        {"TQxMasterDataLink", "SetDataSource", DataSetLine,
         [](TLine<DS>& l, DS* a) { Detail(l.Self)->MasterLink()->SetDataSource(SourceOf(a)); },
         DOES(kNothing, kNothing, kMovesIt, kNothing, kNothing, kEndsSound)},
        {"TDataSource", "SetDataSet", DataSetLine, [](TLine<DS>& l, DS* a) { SourceOf(l.Parent)->SetDataSet(a); },
         DOES(kNothing, kNothing, kMovesIt, kNothing, kNothing, kEndsSound)},
    });
    using X = TfsExpressionNode;
    AddRows<X>(cases, {
        {"TfsExpressionNode", "ReplaceChild", ExpressionLine, [](TLine<X>& l, X* a) { l.Self->ReplaceChild(l.Child, a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kEndsSound, kEndsSound)},
        {"TfsExpressionNode", "AddChild", ExpressionLine, [](TLine<X>& l, X* a) { l.Self->AddChild(a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kMovesIt, kNothing)},
        {"TfsExpressionNode", "RemoveChild", ExpressionLine, [](TLine<X>& l, X* a) { l.Self->RemoveChild(a); },
         DOES(kNothing, kNothing, kNothing, kEndsSound, kNothing, kNothing)},
    });
    using SC = TfsScript;
    AddRows<SC>(cases, {
        {"TfsScript", "SetParent", ScriptLine, [](TLine<SC>& l, SC* a) { l.Self->SetParent(a); },
         DOES(kNothing, kNothing, kMovesIt, kNothing, kNothing, kEndsSound)},
    });
    using ON = TCustomOwnedNode;
    AddRows<ON>(cases, {
        {"TCustomOwnedNode", "AppendChildNode", OwnedNodeLine, [](TLine<ON>& l, ON* a) { l.Self->AppendChildNode(a); },
         DOES(kNothing, kNothing, kNothing, kMovesIt, kMovesIt, kNothing)},
        {"TCustomOwnedNode", "InsertChildNodeBefore", OwnedNodeLine,
         [](TLine<ON>& l, ON* a) { l.Self->InsertChildNodeBefore(a, l.Child); },
         DOES(kNothing, kNothing, kNothing, kNothing, kMovesIt, kNothing)},
        {"TCustomOwnedNode", "ReplaceChildNode", OwnedNodeLine,
         [](TLine<ON>& l, ON* a) { l.Self->ReplaceChildNode(a, l.Child); },
         DOES(kNothing, kNothing, kNothing, kNothing, kEndsSound, kNothing)},
    });
    using CM = TDtdContentModel;
    AddRows<CM>(cases, {
        {"TDtdContentModel", "AppendSubModel", ContentModelLine, [](TLine<CM>& l, CM* a) { l.Self->AppendSubModel(a); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
        {"TDtdContentModel", "InsertBeforeSubModel", ContentModelLine,
         [](TLine<CM>& l, CM* a) { l.Self->InsertBeforeSubModel(a, l.Child); },
         DOES(kNothing, kNothing, kNothing, kNothing, kNothing, kNothing)},
    });
    AddRows<DS>(cases, {
        {"TQxNotPositionedRowsObjectDataSet", "SetHeaderSource", HeaderLine,
         [](TLine<DS>& l, DS* a) { Rows(l.Self)->SetHeaderSource(SourceOf(a)); },
         DOES(kNothing, kNothing, kMovesIt, kNothing, kNothing, kEndsSound)},
    });
    using namespace family_lines;
    const TTextRow textRows[] = {
        {"TBaseVirtualTree", "MoveTo(amAddChildLast)", [] { return VirtualTreeLine(false); },
         {tNothing, tNothing, tMovesIt, tNothing, tNothing, tNothing}},
        {"TBaseVirtualTree", "MoveTo(amInsertBefore)", [] { return VirtualTreeLine(true); },
         {tNothing, tMovesIt, tNothing, tNothing, tNothing, tNothing}},
        {"IXMLNode", "ChildNodes.Add", [] { return XmlLine(false); },
         {tNothing, tNothing, tNothing, tNothing, tMovesIt, tNothing}},
        {"IXMLNode", "ChildNodes.Insert", [] { return XmlLine(true); },
         {tNothing, tNothing, tNothing, tNothing, tMovesIt, tNothing}},
        {"IQxValueList", "Add", [] { return ValueListLine(false); },
         {tNothing, tNothing, tNothing, tEndsSound, tEndsSound, tEndsSound}},
        {"IQxValueList", "Assign", [] { return ValueListLine(true); },
         {tNothing, tEndsSound, tEndsSound, tEndsSound, tEndsSound, tEndsSound}},
        {"IQxDataTreeNode", "Assign", DataTreeLine, {tNothing, tEndsSound, tEndsSound, tEndsSound, tEndsSound, tNothing}},
        {"TSpParEntity", "SetParent", EntityLine, {tNothing, tNothing, tMovesIt, tNothing, tNothing, tEndsSound}},
        {"IQxMethodStatistics", "Merge", [] { return StatisticsLine(0); },
         {tNothing, tEndsSound, tEndsSound, tEndsSound, tEndsSound, tNothing}},
        {"IQxMethodStatistics", "MergeChild", [] { return StatisticsLine(1); },
         {tEndsSound, tEndsSound, tEndsSound, tNothing, tEndsSound, tNothing}},
        {"IQxMethodStatistics", "MergeChildren", [] { return StatisticsLine(2); },
         {tNothing, tEndsSound, tEndsSound, tEndsSound, tEndsSound, tNothing}},
    };
    std::vector<TTextRow> allTextRows(std::begin(textRows), std::end(textRows));
    for (TTextRow& row : ChainRows()) allTextRows.push_back(std::move(row));
    for (const TTextRow& row : allTextRows)
        for (int w = kSelf; w <= kNil; ++w)
            cases.push_back({std::string(row.Class) + "." + row.Member + "(" + kWhoNames[w] + ")", [row, w] {
                                 auto line = row.Make();
                                 std::string what = JudgeText(*line, w, row.Does[w]);
                                 if (!what.empty()) (void)line.release();
                                 return what;
                             }});
    cases.push_back({"TQxMenuMerger.Merge(self), undone", [] {
                         auto line = MenuMergeLine();
                         std::string what = JudgeText(*line, kSelf, tNothing);
                         if (!what.empty()) (void)line.release();
                         return what;
                     }});
    for (const TFlatRow& row : FlatRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : FoundFlatRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : FieldLinkRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : StructureRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : DataSetAssignRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : DocumentRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : PinListRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : ManagedCacheRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : RowBufferRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : DataCollectionRows()) cases.push_back({row.Name, row.Run});
    for (const TFlatRow& row : FormAboveRows()) cases.push_back({row.Name, row.Run});
    for (guarded::TCase& c : HolderCases()) cases.push_back(std::move(c));
    // copies of themselves, one maker each
    for (const TAssignMaker& maker : AssignMakers()) cases.push_back({maker.Name, maker.Run});
    // string lists given themselves: a copy of itself is itself; added to itself, the lines twice or refused
    for (const char* member : {"Assign", "AddStrings"})
        cases.push_back({std::string("TStringList.") + member + "(self)", [member] {
                             TStringList l;
                             l.Add(u"a");
                             l.Add(u"b=c");
                             const String before = l.Text();
                             try {
                                 if (std::string(member) == "Assign") l.Assign(&l);
                                 else l.AddStrings(l);
                             } catch (const Exception&) {
                                 return l.Text() == before ? std::string() : "refused, yet changed";
                             }
                             const String want = std::string(member) == "Assign" ? before : before + before;
                             return l.Text() == want ? std::string() : "gave '" + ToUtf8(l.Text()) + "'";
                         }});
    return cases;
}

// Members of the kind that the check does not drive, and why.
const char* const kNotDriven[] = {
    "IQxBusinessObject.Assign, FakeAssign: the project implements no business object; the host's objects do, "
    "and the assign extension they call only hands the source to the host's assign functions",
    "TBaseVirtualTree.CopyTo: the tree has no such member (MoveTo is driven)",
    "TCustomOwnedNode.LinkChild: a protected link without checks or hooks by design; its only callers, "
    "AppendChildNode, InsertChildNodeBefore and ReplaceChildNode, check first and are driven",
    "IQxFrameController.Add(IQxFrame): a frame's form comes from the host's component factory and the project "
    "implements no frame form, so no real frame can be made here (a frame added twice is refused by its name)",
    "TfsCustomHelper.SetParentRef: the variable a member is called on, set by the designator for one call and "
    "read one step (its name, type and value); no walk follows it from helper to helper, so it forms no ring",
    "IQxGridLayout.Assign: its only implementation is the dummy columns manager's layout, whose Assign does nothing",
    "TQxContainer.SetOwner: a container has no owner of its kind; its buckets' SetOwner is driven",
    "TQxBasicCollection, TQxBucket: the marshaller saves neither (buckets and collections are no serialisable "
    "objects); a bucket given its own collection is driven (SetOwner)",
};


// Found by the check and mended by another change under way: kept out of the verdict until it lands.
const std::set<std::string> kFamilyMendedElsewhere = {
};

// ---- (d) the members that put a value or an object into an object, as the sources list them

// Bases that every class shares: a parameter of one of them takes any object, which makes no family.
const std::set<std::string> kRoots = {"TObject", "IInterface", "IUnknown", "TPersistent", "TInterfacedObject",
                                      "TComponent"};

// A class frees what it holds when its own code does or a base's does; a root's own freeing (a component freeing
// what it owns) is walked over every registered class and passes on to no class.
bool FreesHeld(const source_scan::TSources& s, const std::string& AClass) {
    for (const std::string& b : s.WithBases(AClass)) {
        const auto c = s.Classes.find(b);
        if (!kRoots.count(b) && c != s.Classes.end() && c->second.FreesHeld) return true;
    }
    return false;
}

// The class and the bases whose members put its items: up to a root or a base that frees what it holds itself
// (whose members are its own).
std::vector<std::string> HoldingBases(const source_scan::TSources& s, const std::string& AClass) {
    std::vector<std::string> out = {AClass};
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = s.Classes.find(out[i]);
        if (c == s.Classes.end()) continue;
        for (const std::string& b : c->second.Bases)
            if (!kRoots.count(b) && !FreesHeld(s, b) && std::find(out.begin(), out.end(), b) == out.end())
                out.push_back(b);
    }
    return out;
}

// Members of the classes that free what they hold taking any object (a root) or the template's items: given the
// container itself or one that holds it, they would make it hold itself. As "Class::Member", with what it takes.
std::map<std::string, std::string> HeldPutMembers() {
    const source_scan::TSources& s = source_scan::Sources();
    std::map<std::string, std::string> out;
    for (const auto& [cls, c] : s.Classes) {
        if (!FreesHeld(s, cls)) continue;
        for (const std::string& from : HoldingBases(s, cls)) {
            const source_scan::TSourceClass& f = s.Classes.at(from);
            for (const auto& [member, takes] : f.Puts) {
                std::string held = f.PutsParam.count(member) ? "the items' type" : "";
                for (const std::string& t : takes)
                    if (kRoots.count(t)) held = t;
                if (!held.empty()) out.emplace(cls + "::" + member, held);
            }
        }
    }
    return out;
}

// Public members that put into a class an object of its own kind (the class, a base or a derived one, no root)
// or of a kind that takes the class's own kind back (a list value holds a list that holds values), and those of
// HeldPutMembers, as "Class::Member", each with what it takes.
std::map<std::string, std::string> PutMembers() {
    const source_scan::TSources& s = source_scan::Sources();
    auto kin = [&](const std::string& AClass, const std::string& AType) {
        return !kRoots.count(AType) && (s.Derives(AClass, AType) || s.Derives(AType, AClass));
    };
    std::map<std::string, std::string> out;
    for (const auto& [cls, c] : s.Classes)
        for (const auto& [member, takes] : c.Puts)
            for (const std::string& t : takes) {
                const auto held = s.Classes.find(t);
                if (held == s.Classes.end()) continue;
                bool family = kin(cls, t);
                for (const auto& [back, backTakes] : held->second.Puts)
                    for (const std::string& b : backTakes) family = family || (s.Classes.count(b) && kin(cls, b));
                if (family) out[cls + "::" + member] = t;
            }
    for (const auto& [member, takes] : HeldPutMembers()) out.emplace(member, takes);
    return out;
}

// Members of the kind that the check does not walk, and why; each line names them, space-separated.
struct TPutsNotWalked {
    const char* Members;
    const char* Reason;
};
const std::vector<TPutsNotWalked> kPutsNotWalked = {
    {"IQxBusinessObject::Assign", "the project implements no business object; the host's objects do"},
    {"IQxGridLayout::Assign IQxGridLayout::AssignColumns",
     "its only implementation is the dummy columns manager's layout, whose members do nothing"},
    {"IQxSite::SetContainer IQxSiteContainer::SetSite TQxCustomSiteContainer::SetSite",
     "a site and its container name each other by design (one link each way, no walk follows it round); not "
     "yet walked"},
    {"TControl::SetParent TWinControl::SetParent TQCLCustPanel::SetParent TQCLPageControl::SetParent "
     "TQCLTabSheet::SetParent TQvclTabSheet::SetParent TQxMultiGrid::SetParent",
     "reached through SetParentComponent, which the walk over every registered class gives itself, a child, "
     "the deepest descendant and nil"},
    {"TCustomForm::SetActiveControl TCustomForm::SetFocusedControl TCustomLabel::SetFocusControl "
     "TQCLCustAction::SetToolControl TQVclInplaceEditList::SetActiveList TQxCodeComplForm::SetPosition "
     "TQxCustRollComboEdit::SetConnectedControl TQxProfilerAreaForm::SetDockTo "
     "TQxProfilingHandlerFrame::SetDockTo TSynCompletionProposal::SetEditor",
     "a reference to a control that is not held as a child and that no walk follows from control to control"},
    {"TDataSet::SetFieldData TDataSet::SetStateFieldValue TQxCustomDataSet::SetFieldData "
     "TQxCustomObjectDataSet::SetFieldData TRxMemoryData::SetFieldData",
     "writes a field's bytes into the current record; the field is read, not held"},
    {"TDomCustomDocument::InsertBefore TDomCustomDocument::ReplaceChild TDomNode::AppendNewChild",
     "the same checks as TDomNode's AppendChild and InsertBefore, walked on elements and the document"},
    {"TQVclPageControl::SetActivePage TQvclTabSheet::SetPageControl TQxCustomPageControl::SetFrameController "
     "TQxTabSheet::SetFrameController TQxFrame::SetFrameController TQxFrameController::SetFrameController "
     "TQxFrameController::Add",
     "pages and their control hold each other by design, one link each way; the frame controllers' frames come "
     "from the host (see IQxFrameController.Add above)"},
    {"TQxBasicCollection::Add TQxBasicCollection::Insert TQxCollection::Add TQxCollection::Insert",
     "a bucket joins a collection; TQxBucket.SetOwner given its own collection and nil is walked"},
    {"TQxColumn::SetColExtender", "an extender named by the column, holding no column"},
    {"TQxCustomLog::SetSuperiorLog",
     "refuses the log itself and its members at any depth; walked by LogsTest.ALogIsNeverItsOwnSuperior (the "
     "logs are made by the log list, which this check does not start)"},
    {"TQxInterfaceParameter::Assign TQxObjectParameter::Assign",
     "the same Assign as TQxParameter's, walked on the parameter lists; holds an interface or an object it "
     "does not walk"},
    {"TQxList::AddList TQxListString::AddList TQxObjectList::AddList",
     "adds a snapshot of the other list's items: given itself it copies itself once (no ring of lists)"},
    {"TQxMainMenu::Merge TQxPopupMenu::Merge", "the menu merger, walked given itself (TQxMenuMerger.Merge)"},
    {"TQxMethodStatistics::AddChildCall",
     "makes a new entry from the call's data (CreateMethodStatistics); the entry given is not held"},
    {"TQxNotPositionedRowsObjectDataSet::SetHeaderDataSet", "the same link as SetHeaderSource, walked"},
    {"TXmlDomBuilder::AppendText", "reads the reader's current text; holds no reader"},
    {"TQCLShortCutList::PutObject", "keeps the shortcut it parses from the line, never the object given"},
    {"TTabStrings::InsertObject TTabStrings::AddObject",
     "the tab control's own captions, freeing no object; it passes the object to TStringList's InsertObject and "
     "AddObject, walked"},
    {"TQxMultiGrid::SetChildOrder TQxProfilingForm::SetChildOrder TQxProfilingForm::SetParentComponent",
     "a component whose own loop frees only the parts it made (hidden columns, frames); the components it holds "
     "it holds as every component does: placed by SetParentComponent and InsertComponent (walked over every "
     "registered class) and reordered among its children by SetChildOrder"},
    {"TfsClassVariable::AddComponentHelper TfsScript::AddComponent TfsScript::AddForm TfsScript::AddObject",
     "wraps the object's handle in a new helper or variable that the class frees; the object is neither held nor "
     "freed"},
    {"TfsCustomVariable::SetAddedBy TfsScript::SetAddedBy",
     "names who added the variable, compared by identity; neither held nor freed"},
    {"TfsClassVariable::SetDefProperty TfsClassVariable::SetProgram TfsCustomHelper::SetParentRef "
     "TfsCustomVariable::SetRefItem TfsExpression::AppendParts TfsScript::AddRegisteredClass "
     "TfsScript::SetProgRunning",
     "the script compiler's own links, set while a script compiles or runs; SetParentRef is read one step "
     "(see above); not yet walked given themselves"},
};

// The class and member a case walks, from its name "Class.Member(argument)".
std::pair<std::string, std::string> Walks(const std::string& ACase) {
    const size_t dot = ACase.find('.');
    if (dot == std::string::npos) return {};
    const size_t end = ACase.find_first_of("( ", dot);
    return {ACase.substr(0, dot), ACase.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1)};
}

class CheckFamilyTest : public ModuleStartupTest {
protected:
    // Runs the cases under the watchdog; what they find, less what is mended elsewhere, fails the test.
    void Verdict(const std::vector<guarded::TCase>& ACases, const char* AWhat) {
        const guarded::TOutcome out = guarded::RunGuarded(ACases, kSecondsPerCall);
        std::string found, elsewhere, gone;
        std::set<std::string> seen;
        for (const std::string& f : out.Findings) {
            const std::string key = f.substr(0, f.find(':'));
            if (kFamilyMendedElsewhere.count(key)) {
                elsewhere += "\n  " + f;
                seen.insert(key);
            } else {
                found += "\n  " + f;
            }
        }
        EXPECT_EQ(out.Run, ACases.size()) << "cases run";
        EXPECT_TRUE(found.empty()) << "faults:" << found;
        std::cout << AWhat << ": " << ACases.size() << " calls" << (elsewhere.empty() ? "" : "; mended elsewhere:")
                  << elsewhere << "\n";
    }
    static constexpr int kSecondsPerCall = 5;
};

TEST_F(CheckFamilyTest, EveryRegisteredClassGivenItselfOrItsFamily) {
    std::vector<guarded::TCase> cases;
    size_t classes = 0;
    std::string ownerMade;
    for (TClass cls : CreatableClasses(ownerMade)) {
        ++classes;
        for (const TGenericCall& call : kGenericCalls)
            cases.push_back({ToUtf8(cls->Name) + "." + call.Member + "(" + call.Arg + ")",
                             [cls, &call] { return RunGeneric(cls, call); }});
    }
    std::cout << "classes " << classes << ", members " << std::size(kGenericCalls) << "; made only by their owners:"
              << ownerMade << "\n";
    Verdict(cases, "every registered class");
}

TEST_F(CheckFamilyTest, EveryMemberThatTakesItsOwnKind) {
    RegisterClass<TFamilyNode>();
    const std::vector<guarded::TCase> cases = TableCases();
    Verdict(cases, "members that take their own kind");
    std::cout << "not driven:";
    for (const char* n : kNotDriven) std::cout << "\n  " << n;
    std::cout << "\n";
    UnRegisterClass(&TFamilyNode::StaticClassInfo());
}

TEST_F(CheckFamilyTest, EverySerialisableContainerHoldingItself) {
    // the module leaves the marshaller to its host; the containers are made through it as a host makes them
    const bool started = GlobalMarshal == nullptr;
    InitializeMarshal();
    InitializeContainers();
    std::string holdsNothing;
    const std::vector<guarded::TCase> cases = family_lines::ContainerRingCases(holdsNothing);
    Verdict(cases, "serialisable containers holding themselves");
    std::cout << "holding no object (texts, numbers, classes):" << holdsNothing << "\n";
    if (started) {
        FinalizeContainers();
        FinalizeMarshal();
    }
}

// Every member that puts a value or an object of its family into an object, read from the sources, is walked by
// a case of this check (by its class, a class derived from it, or the interface it implements) or listed with
// its reason; a new one fails here by name until it is one or the other.
TEST_F(CheckFamilyTest, EveryMemberPuttingItsFamilyIsWalkedOrListedWithItsReason) {
    const source_scan::TSources& s = source_scan::Sources();
    ASSERT_GT(s.Classes.size(), 1000u) << "the sources were not found from " << source_scan::SourceRoot();
    std::set<std::pair<std::string, std::string>> walked;
    std::string ownerMade;
    for (TClass cls : CreatableClasses(ownerMade))
        for (const TGenericCall& call : kGenericCalls) walked.emplace(ToUtf8(cls->Name), call.Member);
    RegisterClass<TFamilyNode>();
    for (const guarded::TCase& c : TableCases()) walked.insert(Walks(c.Name));
    UnRegisterClass(&TFamilyNode::StaticClassInfo());
    for (const guarded::TCase& c : family_lines::ValuePutCases()) walked.insert(Walks(c.Name));
    std::map<std::string, std::string> listed;
    for (const TPutsNotWalked& entry : kPutsNotWalked) {
        std::istringstream names(entry.Members);
        for (std::string n; names >> n;) listed[n] = entry.Reason;
    }
    const std::map<std::string, std::string> puts = PutMembers();
    std::string missing, stale;
    size_t byCase = 0;
    for (const auto& [member, takes] : puts) {
        const std::string cls = member.substr(0, member.find("::")), name = member.substr(member.find("::") + 2);
        const bool isWalked = std::any_of(walked.begin(), walked.end(), [&](const auto& w) {
            return w.second == name && (w.first == cls || s.Derives(w.first, cls) ||
                                        (cls.starts_with("T") && w.first.starts_with("I") && s.Derives(cls, w.first)));
        });
        if (isWalked) {
            ++byCase;
            if (listed.count(member)) stale += "\n  " + member + " (walked)";
        } else if (!listed.count(member)) {
            missing += "\n  " + member + " (takes " + takes + ")";
        }
    }
    for (const auto& [member, reason] : listed)
        if (!puts.count(member)) stale += "\n  " + member + " (puts nothing of its family)";
    EXPECT_TRUE(missing.empty()) << "members putting a value or an object of their family into an object, neither "
                                    "walked nor listed with a reason (kPutsNotWalked):"
                                 << missing;
    EXPECT_TRUE(stale.empty()) << "listed in kPutsNotWalked:" << stale;
    std::cout << "members putting their family: " << puts.size() << " (by holding: " << HeldPutMembers().size()
              << "), walked: " << byCase << ", listed: " << listed.size() << "\n";
}

TEST_F(CheckFamilyTest, EveryValueAndValueListGivenItselfItsHolderOrAnAncestor) {
    const std::vector<guarded::TCase> cases = family_lines::ValuePutCases();
    Verdict(cases, "values and value lists given their family");
}

} // namespace
