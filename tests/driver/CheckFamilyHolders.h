// Containers that free what they hold, given themselves and, in a pair of one kind, the container that holds
// them (templates at TObject): each member refuses, or takes nothing, and then both are freed. A container that
// took itself frees itself twice or runs round the ring until the stack is gone (the watchdog's finding).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "CheckFamilyLines.h"
#include "CheckGuard.h"
#include "expressions/QRExprElements.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/StringList.h"
#include "runtime/uClasses.h"
#include "runtime/uGenericsCollections.h"
#include "runtime/uQRLHashes.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsScript.h"
#include "scripting/uFsVariables.h"
#include "styles/uSeStyleSource.h"
#include "system/System.Threading.qx.h"

namespace family_lines {

// One kind of container with its class hidden behind TObject, so that a single table and a single
// check serve unrelated classes. The functions cast back with static_cast, which checks nothing at
// run time: Hold and Items may only be given containers that the same kind's Make produced.
struct THolderKind {
    // The key by which HolderCases finds the kind for a member, so the spelling must be the same
    // in both tables.
    const char* Class;
    // The caller owns the result. The one object inside also gives the members that work on index
    // 0 something to replace.
    std::function<TObject*()> Make;                      // holding one plain object
    // Null for a kind that cannot hold its own class. Such a kind may only be used by members
    // whose PairToo is false, since calling an empty std::function raises std::bad_function_call.
    std::function<void(TObject*, TObject*)> Hold;        // puts the second into the first, which frees it
    // Answers a vector of its own, so the container may change afterwards without disturbing the
    // reader.
    std::function<std::vector<TObject*>(TObject*)> Items; // what it holds
};

// What a container holds, by the items' classes.
inline std::string HeldText(const THolderKind& AKind, TObject* AContainer) {
    // A fresh string list reads "TObject;", and one that took itself "TObject;TStringList;".
    // Objects of one class look alike in this text, which is enough here because the containers
    // under test are not plain objects. Items that are not null are asked for their class name, so
    // they must still be alive.
    std::string out;
    for (TObject* o : AKind.Items(AContainer)) out += (o ? ToUtf8(o->ClassName()) : std::string("nil")) + ";";
    return out;
}

// Calls AMember of AInto given AGiven: refused (raised, or answered false) or nothing taken is sound.
inline std::string TakesNothing(const THolderKind& AKind, TObject* AInto, TObject* AGiven,
                                const std::function<bool(TObject*, TObject*)>& AMember) {
    // The text is taken before the call because the members differ in what they do: some add an
    // item, others replace the one at index 0. Comparing before with after covers both.
    const std::string before = HeldText(AKind, AInto);
    bool refused = false;
    try {
        // Only a false answer or a raised Exception counts as a refusal. Anything else thrown
        // passes through to whoever runs the case.
        refused = !AMember(AInto, AGiven);
    } catch (const Exception&) {
        refused = true;
    }
    const std::string after = HeldText(AKind, AInto);
    // An empty answer means sound. The contents decide and not the refusal: a member that silently
    // ignores the object passes, while one that raises after it has stored the object is reported
    // as "refused, yet holds".
    if (after == before) return {};
    return std::string(refused ? "refused, yet holds " : "took it: holds ") + after + " (was " + before + ")";
}

// For the string lists, which pair an object with a string. It returns TObject* so that the
// lambdas calling it have the type Make wants. The list must own its objects, or the new one is
// freed by nobody.
template <class L> TObject* WithOne(L* AList) {
    AList->AddObject(u"a", new TObject);
    return AList;
}

inline std::vector<THolderKind> HolderKinds() {
    using TObjects = TQxObjectList<TObject>;
    using TThreadObjects = TQxThreadObjectList<TObject>;
    // Shared by the three string list kinds. The cast is right only for classes derived from
    // TStringList, and from a TObject pointer the compiler cannot check that.
    auto strings = [](TObject* l) { return static_cast<TStringList*>(l)->ToObjectArray(); };
    auto holdString = [](TObject* o, TObject* c) { static_cast<TStringList*>(o)->AddObject(u"held", c); };
    // Shared by the item list, the unique item list and the procedure variable, all of them
    // reached as TfsItemList. It copies the pointers one by one into a vector.
    auto fsItems = [](TObject* l) {
        std::vector<TObject*> out;
        for (Integer i = 0; i < static_cast<TfsItemList*>(l)->Count(); ++i)
            out.push_back(static_cast<TfsItemList*>(l)->RawItem(i));
        return out;
    };
    auto holdFs = [](TObject* o, TObject* c) { static_cast<TfsItemList*>(o)->Add(c); };
    return {
        {"TStringList", [] { return WithOne(new TStringList(true)); }, holdString, strings},
        {"TQxObjectStringList", [] { return WithOne(new TQxObjectStringList); }, holdString, strings},
        {"TQRLHashedStringList",
         [] {
             auto* l = new TQRLHashedStringList;
             // This list is constructed without an ownership argument, so owning is switched on
             // before the first object goes in. Without it the list would not free what it holds,
             // and the case would show nothing about freeing.
             l->SetOwnsObjects(true);
             return WithOne(l);
         },
         holdString, strings},
        {"TObjectList",
         [] {
             auto* l = new TObjectList<TObject>(true);
             l->Add(new TObject);
             return static_cast<TObject*>(l);
         },
         [](TObject* o, TObject* c) { static_cast<TObjectList<TObject>*>(o)->Add(c); },
         [](TObject* l) { return static_cast<TObjectList<TObject>*>(l)->ToArray(); }},
        {"TQxObjectList",
         [] {
             auto* l = new TObjects(true);
             l->Add(new TObject);
             return static_cast<TObject*>(l);
         },
         [](TObject* o, TObject* c) { static_cast<TObjects*>(o)->Add(c); },
         [](TObject* l) { return static_cast<TObjects*>(l)->ToArray(); }},
        {"TQxThreadObjectList",
         [] {
             auto* l = new TThreadObjects(true);
             l->Add(new TObject);
             return static_cast<TObject*>(l);
         },
         [](TObject* o, TObject* c) { static_cast<TThreadObjects*>(o)->Add(c); },
         [](TObject* l) {
             auto* t = static_cast<TThreadObjects*>(l);
             // The contents are copied while the list is locked and the lock is given back before
             // returning, so HeldText works on the copy with no lock held. Each LockList needs its
             // UnlockList, or a later call from another thread would wait for ever.
             std::vector<TObject*> out = t->LockList()->ToArray();
             t->UnlockList();
             return out;
         }},
        {"TQRFiFo",
         [] {
             auto* f = new TQRFiFo;
             f->Put(new TObject);
             return static_cast<TObject*>(f);
         },
         [](TObject* o, TObject* c) { static_cast<TQRFiFo*>(o)->Put(c); },
         [](TObject* f) {
             std::vector<TObject*> out;
             // Reads by index and takes nothing out of the queue, so the text before the call does
             // not alter what the call finds.
             for (Integer i = 0; i < static_cast<TQRFiFo*>(f)->Count(); ++i) out.push_back(static_cast<TQRFiFo*>(f)->Item(i));
             return out;
         }},
        {"TObjectCache",
         [] {
             // Created with the type index of TObjectCache itself, so that the cache given to
             // itself, or to another of its kind, is an object of the type it was made for. The
             // first item is a cache as well for the same reason, where other kinds use a plain
             // TObject.
             auto* c = new TObjectCache(std::type_index(typeid(TObjectCache)));
             // Items below asks only for the count and answers that many null pointers. This one
             // item therefore reads "nil;", and a cache that was taken in as well would give
             // "nil;nil;".
             c->Insert(new TObjectCache(std::type_index(typeid(TObject))));
             return static_cast<TObject*>(c);
         },
         [](TObject* o, TObject* c) { static_cast<TObjectCache*>(o)->Insert(c); },
         [](TObject* c) { return std::vector<TObject*>(static_cast<size_t>(static_cast<TObjectCache*>(c)->Count())); }},
        {"TfsItemList",
         [] {
             auto* l = new TfsItemList;
             l->Add(new TObject);
             return static_cast<TObject*>(l);
         },
         holdFs, fsItems},
        {"TfsUniqueItemList",
         [] {
             auto* l = new TfsUniqueItemList;
             // The same way in and the same reading as TfsItemList, but through an object of this
             // class, so that its own Add is tried if it has one that overrides.
             l->Add(new TObject);
             return static_cast<TObject*>(l);
         },
         holdFs, fsItems},
        {"TfsProcVariable",
         [] {
             auto* p = new TfsProcVariable(u"p", fvtInt, u"Integer", nullptr);
             // A parameterless procedure variable with one plain object among its items; it goes
             // through the shared item list functions from here on.
             p->Add(new TObject);
             return static_cast<TObject*>(p);
         },
         holdFs, fsItems},
        {"TfsScript",
         [] {
             auto* s = new TfsScript();
             // A script adds under a name. Make uses "a", Hold uses "held" and the tested call
             // uses "x", so no object comes in under a name that is already used and a refusal
             // cannot be put down to the name.
             s->Add(u"a", new TObject);
             return static_cast<TObject*>(s);
         },
         [](TObject* o, TObject* c) { static_cast<TfsScript*>(o)->Add(u"held", c); },
         [](TObject* s) {
             std::vector<TObject*> out;
             for (Integer i = 0; i < static_cast<TfsScript*>(s)->Count(); ++i) out.push_back(static_cast<TfsScript*>(s)->GetItem(i));
             return out;
         }},
        {"TSeStyleSource", [] { return static_cast<TObject*>(new TSeStyleSource(nullptr)); }, nullptr,
         [](TObject*) { return std::vector<TObject*>(); }},
    };
}

// Each member putting an object into a container that frees what it holds, given the container itself and the
// container of its kind that holds it; then both are freed.
inline std::vector<guarded::TCase> HolderCases() {
    using TObjects = TQxObjectList<TObject>;
    using TCall = std::function<bool(TObject*, TObject*)>;
    // Short casts for the tables below. They are captured by value in the calls, which live on in
    // the returned cases after this function has ended.
    auto S = [](TObject* o) { return static_cast<TStringList*>(o); };
    auto OL = [](TObject* o) { return static_cast<TObjectList<TObject>*>(o); };
    auto Q = [](TObject* o) { return static_cast<TObjects*>(o); };
    auto F = [](TObject* o) { return static_cast<TfsItemList*>(o); };
    // The comma makes the call answer true once it returns, because AddObject has no refusal to
    // report that way. A refusal then shows as an exception or as unchanged contents. The same
    // form is used for the other members, except TObjectCache.Insert, whose own answer is passed
    // on.
    const TCall addObject = [S](TObject* l, TObject* g) { return S(l)->AddObject(u"x", g), true; };
    const TCall insertObject = [S](TObject* l, TObject* g) { return S(l)->InsertObject(0, u"x", g), true; };
    // Index 0 exists because Make put one object in. A sound member must leave that object in
    // place: if "TObject;" turned into "TStringList;", the given list has replaced it.
    const TCall putObject = [S](TObject* l, TObject* g) { return S(l)->PutObject(0, g), true; };
    const TCall fsAdd = [F](TObject* l, TObject* g) { return F(l)->Add(g), true; };
    // One member to try, with the class whose kind supplies the containers. A new row needs a
    // class that HolderKinds lists.
    struct TMember {
        const char* Class;
        const char* Member;
        TCall Call;
        // False leaves out the case with the holder. The style source needs that, having no Hold.
        // Its Items is empty too, so its single case shows only that the call and the delete that
        // follows come to an end.
        bool PairToo = true;
    };
    const TMember members[] = {
        {"TStringList", "AddObject", addObject},
        {"TStringList", "InsertObject", insertObject},
        {"TStringList", "PutObject", putObject},
        {"TStringList", "SetObjects", [S](TObject* l, TObject* g) { return S(l)->SetObjects(0, g), true; }},
        {"TStringList", "Assign", [S](TObject* l, TObject* g) { return S(l)->Assign(S(g)), true; }},
        {"TQxObjectStringList", "AddObject", addObject},
        {"TQxObjectStringList", "InsertObject", insertObject},
        {"TQxObjectStringList", "PutObject", putObject},
        {"TQRLHashedStringList", "AddObject", addObject},
        {"TObjectList", "Add", [OL](TObject* l, TObject* g) { return OL(l)->Add(g), true; }},
        {"TObjectList", "Insert", [OL](TObject* l, TObject* g) { return OL(l)->Insert(0, g), true; }},
        {"TObjectList", "AddRange", [OL](TObject* l, TObject* g) { return OL(l)->AddRange({g}), true; }},
        {"TObjectList", "InsertRange",
         [OL](TObject* l, TObject* g) { return OL(l)->InsertRange(0, std::vector<TObject*>{g}), true; }},
        {"TObjectList", "SetItems", [OL](TObject* l, TObject* g) { return OL(l)->SetItems(0, g), true; }},
        {"TQxObjectList", "Add", [Q](TObject* l, TObject* g) { return Q(l)->Add(g), true; }},
        {"TQxObjectList", "AddRange", [Q](TObject* l, TObject* g) { return Q(l)->AddRange(std::vector<TObject*>{g}), true; }},
        {"TQxObjectList", "Insert", [Q](TObject* l, TObject* g) { return Q(l)->Insert(0, g), true; }},
        {"TQxObjectList", "InsertRange",
         [Q](TObject* l, TObject* g) { return Q(l)->InsertRange(0, std::vector<TObject*>{g}), true; }},
        {"TQxObjectList", "SetItem", [Q](TObject* l, TObject* g) { return Q(l)->SetItem(0, g), true; }},
        {"TQxThreadObjectList", "Add",
         [](TObject* l, TObject* g) { return static_cast<TQxThreadObjectList<TObject>*>(l)->Add(g), true; }},
        {"TQRFiFo", "Put", [](TObject* f, TObject* g) { return static_cast<TQRFiFo*>(f)->Put(g), true; }},
        {"TObjectCache", "Insert", [](TObject* c, TObject* g) { return static_cast<TObjectCache*>(c)->Insert(g); }},
        {"TfsItemList", "Add", fsAdd},
        {"TfsUniqueItemList", "Add", fsAdd},
        {"TfsProcVariable", "Add", fsAdd},
        {"TfsScript", "Add", [](TObject* s, TObject* g) { return static_cast<TfsScript*>(s)->Add(u"x", g), true; }},
        // a style source holds style objects, never a source: given itself only
        {"TSeStyleSource", "Assign",
         [](TObject* s, TObject* g) { return static_cast<TSeStyleSource*>(s)->Assign(static_cast<TSeStyleSource*>(g)), true; },
         false},
    };
    const std::vector<THolderKind> kinds = HolderKinds();
    std::vector<guarded::TCase> cases;
    for (const TMember& m : members) {
        // The names are compared as text, since one side is made a std::string; two const char
        // pointers would compare by address. The iterator is dereferenced below without a check
        // against end, so each class in the members table must have its kind.
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const THolderKind& k) { return m.Class == std::string(k.Class); });
        // Runs once or twice for each member. AddObject of TStringList, for example, becomes
        // "TStringList.AddObject(itself)" and "TStringList.AddObject(its holder)". The lambda
        // copies the kind and the call, because both tables are locals of this function.
        for (int pair = 0; pair <= (m.PairToo ? 1 : 0); ++pair)
            cases.push_back({std::string(m.Class) + "." + m.Member + (pair ? "(its holder)" : "(itself)"),
                             [k = *kind, call = m.Call, pair] {
                                 // The containers are made when the case runs, not when the list
                                 // of cases is built, so each case starts from fresh ones.
                                 TObject* c = k.Make();
                                 // Without a pair the holder is the container itself, so the same
                                 // call below covers both cases: c is given holder, which is
                                 // either c or the container that already holds it.
                                 TObject* holder = c;
                                 if (pair) {
                                     holder = k.Make();
                                     // From here holder owns c. If c then took holder, each would
                                     // own the other, and that is the ring the case tries to
                                     // provoke.
                                     k.Hold(holder, c);
                                 }
                                 // The verdict is reached while both containers are alive, because
                                 // HeldText asks the items for their class names.
                                 std::string what = TakesNothing(k, c, holder, call);
                                 // Part of the check and not just tidying up: a wrong ownership
                                 // that the text did not show comes out while this delete runs. It
                                 // must stay a single delete, since a second one for c would free
                                 // it twice in the pair.
                                 delete holder; // c with it when it is held
                                 return what;
                             }});
    }
    return cases;
}

} // namespace family_lines
