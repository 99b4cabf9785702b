// Containers that free what they hold, given themselves or a container that holds them (each test folder names
// its kinds and members): each member refuses before anything changes, and freeing them frees every object once
// (a double free, or a freeing that runs round a ring, ends the test under the sanitizer build).
#pragma once

#include <gtest/gtest.h>

#include <functional>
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

} // namespace holding
