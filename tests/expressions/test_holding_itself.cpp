// The expression queue and the environment of named expressions free what they hold: given themselves or a
// container that holds them, they refuse.
#include <gtest/gtest.h>

#include "expressions/QRExprElements.h"
#include "expressions/QRExprFunctions.h"
#include "platform/HoldingCases.h"

// named: the test files are compiled together
namespace expressions_holding {

using namespace holding;

// The queue starts with one element, so its reading is "1" before a test gives it anything, and an
// object taken by mistake would show as "2".
const TKind kFiFo = {"TQRFiFo",
                     [] {
                         auto* f = new TQRFiFo;
                         f->Put(new TObject);
                         return static_cast<TObject*>(f);
                     },
                     [](TObject* o, TObject* c) { static_cast<TQRFiFo*>(o)->Put(c); },
                     [](const TObject* f) { return std::to_string(static_cast<const TQRFiFo*>(f)->Count()); }};

const TKind kEnvironment = {"TQREvEnvironment",
                            [] {
                                // One named expression is added at the start, so that
                                // SetObjects(0, ...) below has an entry to work on.
                                auto* e = new TQREvEnvironment;
                                e->AddFunction(u"one", u"1");
                                return static_cast<TObject*>(e);
                            },
                            [](TObject* o, TObject* c) { static_cast<TQREvEnvironment*>(o)->AddObject(u"HELD", c); },
                            [](const TObject* e) { return ToUtf8(static_cast<const TQREvEnvironment*>(e)->Text()); }};

// Turns a call without a result into one that answers. Reaching the return means that nothing was
// raised, so aTaken stands for an accepted object, while a refusal leaves as the exception itself.
template <class F> std::function<TAnswer(TObject*, TObject*)> Taking(F ACall) {
    return [ACall](TObject* AInto, TObject* AGiven) {
        ACall(AInto, AGiven);
        return aTaken;
    };
}

// The cast is unchecked: pass only objects made by kEnvironment.
TQREvEnvironment* E(TObject* AObject) { return static_cast<TQREvEnvironment*>(AObject); }

TEST(HoldingItselfTest, TheQueueAndTheEnvironmentRefuseThemselvesAndWhatHoldsThem) {
    // Each row names the exception class of its refusal: the queue raises EListError, the
    // environment EStringListError.
    const TMember members[] = {
        {&kFiFo, "Put", Taking([](TObject* f, TObject* g) { static_cast<TQRFiFo*>(f)->Put(g); }), Is<EListError>},
        {&kEnvironment, "AddObject", Taking([](TObject* e, TObject* g) { E(e)->AddObject(u"X", g); }),
         Is<EStringListError>},
        {&kEnvironment, "InsertObject", Taking([](TObject* e, TObject* g) { E(e)->InsertObject(0, u"X", g); }),
         Is<EStringListError>},
        {&kEnvironment, "PutObject", Taking([](TObject* e, TObject* g) { E(e)->SetObjects(0, g); }),
         Is<EStringListError>},
    };
    // Either kind can hold any TObject, so a cycle may also run through the other one; that is why
    // both are handed over.
    for (const TMember& m : members) Check(m, {&kFiFo, &kEnvironment});
}

} // namespace expressions_holding
