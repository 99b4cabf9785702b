// The script's item lists and the script itself free what they hold: given themselves or a container that holds
// them, of their own kind or another, they refuse.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "platform/HoldingCases.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsScript.h"
#include "scripting/uFsVariables.h"

// named: the test files are compiled together
namespace scripting_holding {

using namespace holding;

// Both list kinds share this text, so the cast relies on TfsUniqueItemList deriving from
// TfsItemList.
std::string ItemsText(const TObject* AList) { return std::to_string(static_cast<const TfsItemList*>(AList)->Count()); }

// Hands over a list that already holds one object, so its text starts at "1" and a lost or an
// extra item would change it.
template <class L> TObject* WithOne(L* AList) {
    AList->Add(new TObject);
    return AList;
}

// The third function makes the first object hold the second, and this is how a container holding
// another one is built.
const TKind kItems = {"TfsItemList", [] { return WithOne(new TfsItemList); },
                      [](TObject* o, TObject* c) { static_cast<TfsItemList*>(o)->Add(c); }, ItemsText};

const TKind kUniqueItems = {"TfsUniqueItemList", [] { return WithOne(new TfsUniqueItemList); },
                            [](TObject* o, TObject* c) { static_cast<TfsItemList*>(o)->Add(c); }, ItemsText};

// The script also starts with one item, and an object to be held goes in under the name "held".
const TKind kScript = {"TfsScript",
                       [] {
                           auto* s = new TfsScript();
                           s->Add(u"a", new TObject);
                           return static_cast<TObject*>(s);
                       },
                       [](TObject* o, TObject* c) { static_cast<TfsScript*>(o)->Add(u"held", c); },
                       [](const TObject* s) { return std::to_string(static_cast<const TfsScript*>(s)->Count()); }};

// aTaken is returned only when the call comes back normally. A refusal leaves as an exception and
// passes through to the caller.
template <class F> std::function<TAnswer(TObject*, TObject*)> Taking(F ACall) {
    return [ACall](TObject* AInto, TObject* AGiven) {
        ACall(AInto, AGiven);
        return aTaken;
    };
}

class FsHoldingItself : public ScriptFixture {};

TEST_F(FsHoldingItself, TheItemListsAndTheScriptRefuseThemselvesAndWhatHoldsThem) {
    // Each row pairs one Add with the exception its refusal raises: EListError from both lists,
    // EStringListError from the script.
    const TMember members[] = {
        {&kItems, "Add", Taking([](TObject* l, TObject* g) { static_cast<TfsItemList*>(l)->Add(g); }),
         Is<EListError>},
        {&kUniqueItems, "Add", Taking([](TObject* l, TObject* g) { static_cast<TfsUniqueItemList*>(l)->Add(g); }),
         Is<EListError>},
        {&kScript, "Add", Taking([](TObject* s, TObject* g) { static_cast<TfsScript*>(s)->Add(u"x", g); }),
         Is<EStringListError>},
    };
    // Three members against three kinds, so each container is offered its own kind and both
    // others.
    for (const TMember& m : members) Check(m, {&kItems, &kUniqueItems, &kScript});
}

} // namespace scripting_holding
