// The runtime's containers that free what they hold, given themselves or a container that holds them, of their
// own kind or another.
#include <gtest/gtest.h>

#include "platform/HoldingCases.h"
#include "runtime/uClasses.h"
#include "runtime/uGenericsCollections.h"
#include "runtime/uQRLHashes.h"

// named: the test files are compiled together
namespace runtime_holding {

using namespace holding;

using TObjects = TQxObjectList<TObject>;
using TThreadObjects = TQxThreadObjectList<TObject>;

// Writes "*" after a string that carries an object, so one string "a" with an object reads "a*;".
// Compared after a refused call, the text shows whether the list was left as it was. AList must
// really be a TStringList, as the cast is not checked.
std::string StringsText(const TObject* AList) {
    const auto* l = static_cast<const TStringList*>(AList);
    std::string out;
    for (Integer i = 0; i < l->Count(); ++i) out += ToUtf8(l->Strings(i)) + (l->Objects(i) ? "*;" : ";");
    return out;
}

std::string ItemsText(const std::vector<TObject*>& AItems) {
    std::string out;
    for (TObject* o : AItems) out += o ? "*;" : "-;";
    return out;
}

// Puts one object into a new list, so that index 0 exists for the members that replace or insert
// there, and returns the list as its TObject base.
template <class L> TObject* WithOne(L* AList) {
    AList->AddObject(u"a", new TObject);
    return AList;
}

// A kind bundles a name, a maker of an owning container with one object in it, a way to put an
// object in, and a text of the content. The later kinds follow the same order.
const TKind kObjectStrings = {"TQxObjectStringList", [] { return WithOne(new TQxObjectStringList); },
                              [](TObject* o, TObject* c) { static_cast<TStringList*>(o)->AddObject(u"held", c); },
                              StringsText};

const TKind kHashedStrings = {"TQRLHashedStringList(owning)",
                              [] {
                                  auto* l = new TQRLHashedStringList;
                                  l->SetOwnsObjects(true);
                                  return WithOne(l);
                              },
                              [](TObject* o, TObject* c) { static_cast<TStringList*>(o)->AddObject(u"held", c); },
                              StringsText};

const TKind kObjectList = {"CreateObjectList(true)",
                           [] {
                               // release() takes the list out of its smart pointer; without it the
                               // list would be freed at the end of this statement and l would
                               // dangle.
                               TObjectList<TObject>* l = CreateObjectList(true).release();
                               l->Add(new TObject);
                               return static_cast<TObject*>(l);
                           },
                           [](TObject* o, TObject* c) { static_cast<TObjectList<TObject>*>(o)->Add(c); },
                           [](const TObject* l) { return ItemsText(static_cast<const TObjectList<TObject>*>(l)->ToArray()); }};

const TKind kQxObjects = {"TQxObjectList(true)",
                          [] {
                              auto* l = new TObjects(true);
                              l->Add(new TObject);
                              return static_cast<TObject*>(l);
                          },
                          [](TObject* o, TObject* c) { static_cast<TObjects*>(o)->Add(c); },
                          [](const TObject* l) { return ItemsText(const_cast<TObjects*>(static_cast<const TObjects*>(l))->ToArray()); }};

const TKind kThreadObjects = {"TQxThreadObjectList(true)",
                              [] {
                                  auto* l = new TThreadObjects(true);
                                  l->Add(new TObject);
                                  return static_cast<TObject*>(l);
                              },
                              [](TObject* o, TObject* c) { static_cast<TThreadObjects*>(o)->Add(c); },
                              [](const TObject* l) {
                                  auto* t = const_cast<TThreadObjects*>(static_cast<const TThreadObjects*>(l));
                                  // The text is built while the lock is held and kept in a string,
                                  // so nothing of the inner list is used after UnlockList.
                                  const std::string text = ItemsText(t->LockList()->ToArray());
                                  t->UnlockList();
                                  return text;
                              }};

// Wraps a member whose result is not used as a function with an answer: when ACall comes back the
// object counts as taken, and a refusal leaves as an exception before aTaken is returned.
template <class F> std::function<TAnswer(TObject*, TObject*)> Taking(F ACall) {
    return [ACall](TObject* AInto, TObject* AGiven) {
        ACall(AInto, AGiven);
        return aTaken;
    };
}

// Unchecked casts, right only for objects of a matching kind: S serves both string lists through
// their TStringList base, Q the TQxObjectList kind.
TStringList* S(TObject* AObject) { return static_cast<TStringList*>(AObject); }
TObjects* Q(TObject* AObject) { return static_cast<TObjects*>(AObject); }

TEST(HoldingItselfTest, AnOwningContainerRefusesItselfAndWhatHoldsIt) {
    const auto stringsError = Is<EStringListError>;
    const auto listError = Is<EListError>;
    // A row gives the container to fill, the member, the call and the test of the error. Index 0
    // is valid for PutObject and SetItem because the maker of the kind left one item there.
    const TMember members[] = {
        {&kObjectStrings, "AddObject", Taking([](TObject* l, TObject* g) { S(l)->AddObject(u"x", g); }), stringsError},
        {&kObjectStrings, "InsertObject", Taking([](TObject* l, TObject* g) { S(l)->InsertObject(0, u"x", g); }),
         stringsError},
        {&kObjectStrings, "PutObject", Taking([](TObject* l, TObject* g) { S(l)->SetObjects(0, g); }), stringsError},
        {&kHashedStrings, "AddObject", Taking([](TObject* l, TObject* g) { S(l)->AddObject(u"x", g); }), stringsError},
        {&kObjectList, "Add", Taking([](TObject* l, TObject* g) { static_cast<TObjectList<TObject>*>(l)->Add(g); }),
         listError},
        {&kQxObjects, "Add", Taking([](TObject* l, TObject* g) { Q(l)->Add(g); }), listError},
        {&kQxObjects, "AddRange", Taking([](TObject* l, TObject* g) { Q(l)->AddRange(std::vector<TObject*>{g}); }),
         listError},
        {&kQxObjects, "Insert", Taking([](TObject* l, TObject* g) { Q(l)->Insert(0, g); }), listError},
        {&kQxObjects, "InsertRange",
         Taking([](TObject* l, TObject* g) { Q(l)->InsertRange(0, std::vector<TObject*>{g}); }), listError},
        {&kQxObjects, "SetItem", Taking([](TObject* l, TObject* g) { Q(l)->SetItem(0, g); }), listError},
        {&kThreadObjects, "Add", Taking([](TObject* l, TObject* g) { static_cast<TThreadObjects*>(l)->Add(g); }),
         listError},
    };
    // The four kinds passed along make the nestings mixed: a list is offered containers of another
    // kind as well as of its own.
    for (const TMember& m : members) Check(m, {&kObjectStrings, &kObjectList, &kQxObjects, &kThreadObjects});
}

} // namespace runtime_holding

namespace runtime_holding {

// The check and the taking are one step against the other list's: two threads putting two thread object lists
// into each other at once take one at most.
TEST(HoldingItselfTest, TwoThreadListsPutIntoEachOtherAtOnceTakeOneAtMost) {
    // The first function gives true when Add comes back; the second takes the other list out again
    // through the locked inner list. The result must be 0, since two lists that own each other
    // would each free the other.
    const int both = BothTakenAtOnce(
        300, kThreadObjects,
        [](TObject* l, TObject* g) {
            static_cast<TThreadObjects*>(l)->Add(g);
            return true;
        },
        [](TObject* l, TObject* g) {
            auto* t = static_cast<TThreadObjects*>(l);
            t->LockList()->Extract(g);
            t->UnlockList();
        });
    EXPECT_EQ(both, 0);
}

// Its own objects once more, or starting to own while it holds itself: each object would be freed twice.
TEST(HoldingItselfTest, AnOwningListRefusesItsOwnObjectsOnceMore) {
    using TList = IPtr<IQxObjectList<TObject>>;
    const struct {
        const char* Name;
        bool Owns;
        std::function<void(TObjects*, const TList&)> Call;
    } cases[] = {
        {"AddList(itself)", true, [](TObjects*, const TList& l) { l->AddList(IPtr<IQxList<TObject*>>(l)); }},
        {"SetOwnsObjects(true) holding itself", false,
         [](TObjects* raw, const TList& l) {
             // This is allowed while the list does not own; it is the switch to owning in the next
             // line that must throw.
             l->SetItem(0, raw);
             l->SetOwnsObjects(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* raw = new TObjects(c.Owns);
        TList l(raw);
        // The non-owning case starts with a null slot so that SetItem(0, raw) has an index to
        // write to; the owning one needs a real object that can be offered twice.
        l->Add(c.Owns ? new TObject : nullptr);
        const std::vector<TObject*> before = l->ToArray();
        EXPECT_THROW(c.Call(raw, l), EListError);
        EXPECT_EQ(l->GetOwnsObjects(), c.Owns);
        // Takes the list's own pointer back out before l goes; as the list does not own, this
        // frees nothing.
        if (!c.Owns) l->Clear();
        EXPECT_EQ(l->ToArray(), c.Owns ? before : std::vector<TObject*>{});
    }
    TQxObjectStringList strings;
    strings.AddObject(u"a", new TObject);
    EXPECT_THROW(strings.AddStrings(strings), EStringListError);
    EXPECT_EQ(StringsText(&strings), "a*;");
}

} // namespace runtime_holding
