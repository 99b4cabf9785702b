// Containers that free what they hold, given themselves or a container that holds them (each test folder names
// its kinds and members): each member refuses before anything changes, and freeing them frees every object once
// (a double free, or a freeing that runs round a ring, ends the test under the sanitizer build).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace holding {

struct TKind {
    const char* Name;
    std::function<TObject*()> Make;                    // a container holding one plain object
    std::function<void(TObject*, TObject*)> Hold;      // puts the second into the first, which frees it
    std::function<std::string(const TObject*)> Text;   // what it holds
};

enum TAnswer { aSkipped, aTaken, aRefused };

struct TMember {
    const TKind* Kind;
    const char* Name;
    // calls the member of AInto given AGiven: aRefused for a refusal by the answer, aSkipped when the member
    // takes no object of the given kind (nothing called)
    std::function<TAnswer(TObject* AInto, TObject* AGiven)> Call;
    // the error of the container's family
    std::function<bool(const Exception&)> IsItsError;
    bool SelfToo = true;
};

template <class E> bool Is(const Exception& AError) { return dynamic_cast<const E*>(&AError) != nullptr; }

inline void Expect(const TMember& AMember, TObject* AInto, TObject* AGiven, const std::string& AWhat) {
    SCOPED_TRACE(std::string(AMember.Kind->Name) + "." + AMember.Name + " given " + AWhat);
    const std::string before = AMember.Kind->Text(AInto);
    TAnswer answer = aTaken;
    try {
        answer = AMember.Call(AInto, AGiven);
    } catch (const Exception& e) {
        EXPECT_TRUE(AMember.IsItsError(e)) << "raised " << ToUtf8(e.ClassName()) << ": " << ToUtf8(e.Message());
        answer = aRefused;
    }
    if (answer == aSkipped) return;
    EXPECT_EQ(answer, aRefused) << "taken";
    EXPECT_EQ(AMember.Kind->Text(AInto), before);
}

// The member given its own container, then given a container of each owner kind that holds its container.
inline void Check(const TMember& AMember, const std::vector<const TKind*>& AOwners) {
    if (AMember.SelfToo) {
        TObject* c = AMember.Kind->Make();
        Expect(AMember, c, c, "itself");
        delete c;
    }
    for (const TKind* owner : AOwners) {
        TObject* o = owner->Make();
        TObject* c = AMember.Kind->Make();
        owner->Hold(o, c);
        const std::string ownerBefore = owner->Text(o);
        Expect(AMember, c, o, std::string("a ") + owner->Name + " that holds it");
        EXPECT_EQ(owner->Text(o), ownerBefore) << owner->Name;
        delete o; // frees c
    }
}


// Two threads putting two containers of one kind into each other at the same moment, ARounds times: the rounds
// in which both were taken (a ring: each frees the other). APut answers whether it took the object (a refusal
// by its error answers false); ATakeOut takes the second out of the first without freeing it, so that a ring
// made can be freed.
inline int BothTakenAtOnce(int ARounds, const TKind& AKind, const std::function<bool(TObject*, TObject*)>& APut,
                           const std::function<void(TObject*, TObject*)>& ATakeOut) {
    int both = 0;
    for (int round = 0; round < ARounds; ++round) {
        TObject* a = AKind.Make();
        TObject* b = AKind.Make();
        std::atomic<int> ready{0};
        bool intoA = false;
        bool intoB = false;
        auto put = [&](TObject* AInto, TObject* AGiven, bool& ATaken) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            try {
                ATaken = APut(AInto, AGiven);
            } catch (const Exception&) {
                ATaken = false;
            }
        };
        std::thread first([&] { put(a, b, intoA); });
        std::thread second([&] { put(b, a, intoB); });
        first.join();
        second.join();
        if (intoA && intoB) {
            ++both;
            ATakeOut(a, b);
            delete b; // frees a
        } else if (intoA) delete a; // frees b
        else if (intoB) delete b;
        else {
            delete a;
            delete b;
        }
    }
    return both;
}

} // namespace holding
