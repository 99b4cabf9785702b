// Custom events and their observer at the level of the chain itself: keys, a host without its own handler,
// the notifier of an observer that went first, and two event members of one name on one object.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "CustomEventParts.h"
#include "ScriptFixture.h"
#include "scripting/uFsEvents.h"
#include "scripting/uFsHelpers.h"

namespace {

using namespace custom_event_parts;

std::vector<String> Click(THostButton& AButton) {
    gLabels.clear();
    AButton.Click();
    return gLabels;
}

using L = std::vector<String>;

class FsCustomEvents : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        fButton = new THostButton(nullptr);
    }
    void TearDown() override {
        delete fButton;
        ScriptFixture::TearDown();
    }
    std::unique_ptr<TQxFsObserver> NewObserver(TfsEventHelper* AHelper = nullptr) {
        auto o = std::make_unique<TQxFsObserver>(fButton, AHelper);
        o->SetEventName(u"OnClick");
        return o;
    }
    THostButton* fButton = nullptr;
};

TEST_F(FsCustomEvents, KeysIgnoreCaseAndUnknownKeysDoNothing) {
    auto o = NewObserver();
    TLabelEvent* a = Hook(*o, u"Script1", u"A");
    TLabelEvent* b = Hook(*o, u"Script2", u"B");
    EXPECT_EQ(o->CustomEvent(u"SCRIPT1"), a);
    EXPECT_EQ(o->CustomEvent(u"script2"), b);
    EXPECT_EQ(o->CustomEvent(u"script3"), nullptr);
    o->DeleteCustomEvent(u"nobody");
    EXPECT_EQ(o->Count(), 2);
    o->DeleteCustomEvent(u"SCRIPT2");
    EXPECT_EQ(a->Next(), nullptr);
    EXPECT_EQ(o->LastEvent(), a);
    EXPECT_EQ(Click(*fButton), (L{u"A"}));
}

TEST_F(FsCustomEvents, WithoutHostHandlerTheLastRemovalLeavesNone) {
    auto o = NewObserver();
    Hook(*o, u"1", u"A");
    Hook(*o, u"2", u"B");
    EXPECT_EQ(Click(*fButton), (L{u"A", u"B"}));
    o->DeleteCustomEvent(u"1");
    EXPECT_EQ(Click(*fButton), (L{u"B"}));
    o->DeleteCustomEvent(u"2");
    EXPECT_FALSE(fButton->OnClick.Assigned());
    EXPECT_EQ(Click(*fButton), L{});
}

TEST_F(FsCustomEvents, NotifierOfAnObserverFreedFirstDoesNothing) {
    auto o = NewObserver();
    auto* notifier = new TQxFsObServerDestroyNotify(fButton, o.get());
    o->SetDestroyNotifier(notifier);
    Hook(*o, u"s", u"A");
    o.reset(); // frees its event and takes its notifier off the button
    EXPECT_EQ(fButton->ComponentCount(), 0);
    delete fButton; // reaches nobody (the sanitizer watches)
    fButton = nullptr;
}

// An observer that goes while its object lives gives the object back its earlier handler, unless the host
// has put another one there meanwhile; an object that is gone is not touched.
TEST_F(FsCustomEvents, AnObserverThatGoesFirstGivesALiveObjectItsHandlerBack) {
    struct THost : TObject {
        void Clicked(TObject*) {}
    } first, second;
    const TNotifyEvent earlier(&first, &THost::Clicked);
    const TNotifyEvent later(&second, &THost::Clicked);
    const struct {
        const char* name;
        bool hostReplaces;
        bool objectGoes;
    } cases[] = {
        {"the scripts' handler installed", false, false},
        {"the host put another handler there", true, false},
        {"the object is gone", false, true},
    };
    for (const auto& c : cases) {
        auto* button = new THostButton(nullptr);
        button->OnClick = earlier;
        auto o = std::make_unique<TQxFsObserver>(button, nullptr);
        o->SetEventName(u"OnClick");
        Hook(*o, u"1", u"A");
        Hook(*o, u"2", u"B");
        if (c.hostReplaces) button->OnClick = later;
        if (c.objectGoes) delete button; // no notifier: only the handle tells (the sanitizer watches)
        o.reset();
        if (c.objectGoes) continue;
        EXPECT_TRUE(button->OnClick == (c.hostReplaces ? later : earlier)) << c.name;
        delete button;
    }
}

// Two event members (two scripts' registrations of the class) hook one object: the custom event installed
// second took the first one's method as the handler before it. Whichever way the first goes, the second then
// leads to the host's handler, never to the freed event.
TEST_F(FsCustomEvents, AnEventHookedOverAnotherObserversEventOutlivesIt) {
    struct THost : TObject {
        void Clicked(TObject*) { gLabels.push_back(u"host"); }
    } host;
    const TNotifyEvent hostHandler(&host, &THost::Clicked);
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<TQxFsObserver>&)> removeFirst;
        L afterFirst;
    } cases[] = {
        {"the first observer goes", [](std::unique_ptr<TQxFsObserver>& o) { o.reset(); }, L{u"host", u"B"}},
        {"the first handler is removed", [](std::unique_ptr<TQxFsObserver>& o) { o->DeleteCustomEvent(u"1"); },
         L{u"host"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fButton->OnClick = hostHandler;
        std::unique_ptr<TQxFsObserver> first = NewObserver(), second = NewObserver();
        Hook(*first, u"1", u"A");
        Hook(*second, u"2", u"B");
        EXPECT_EQ(Click(*fButton), (L{u"host", u"A", u"B"}));
        c.removeFirst(first);
        EXPECT_EQ(Click(*fButton), c.afterFirst);
        second->DeleteCustomEvent(u"2");
        EXPECT_EQ(Click(*fButton), (L{u"host"}));
        EXPECT_TRUE(fButton->OnClick == hostHandler);
    }
}

// A removal the setter refuses leaves the chain as it was: the host's handler still runs once, first.
TEST_F(FsCustomEvents, ARefusedRemovalLeavesTheChainAsItWas) {
    struct THost : TObject {
        void Clicked(TObject*) { gLabels.push_back(u"host"); }
    } host;
    const TNotifyEvent hostHandler(&host, &THost::Clicked);
    const struct {
        const char* name;
        L afterRefusal, afterRemoval;
    } cases[] = {
        {"the first of two", L{u"host", u"A", u"B"}, L{u"host", u"B"}},
        {"the only one", L{u"host", u"A"}, L{u"host"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGuardedButton button(nullptr);
        button.OnClick = hostHandler;
        auto o = std::make_unique<TQxFsObserver>(&button, nullptr);
        o->SetEventName(u"OnClick");
        Hook(*o, u"1", u"A");
        if (c.afterRefusal.size() > 2) Hook(*o, u"2", u"B");
        button.Refuse = true;
        EXPECT_THROW(o->DeleteCustomEvent(u"1"), EPropertyError);
        EXPECT_EQ(Click(button), c.afterRefusal);
        EXPECT_EQ(o->Count(), static_cast<Integer>(c.afterRefusal.size()) - 1);
        button.Refuse = false;
        o->DeleteCustomEvent(u"1");
        EXPECT_EQ(Click(button), c.afterRemoval);
        o.reset();
        EXPECT_TRUE(button.OnClick == hostHandler);
    }
}

TEST_F(FsCustomEvents, TwoEventMembersOfOneNameOnOneComponent) {
    // two scripts' registrations of the same class each have their member "OnClick"
    AddProc(u"Handler", fvtInt, String(), false, [](TfsProcVariable*) { gLabels.push_back(u"script"); });
    TfsEventHelper first(u"OnClick", String(), fsEventClassOf<TLabelEvent>());
    TfsEventHelper second(u"OnClick", String(), fsEventClassOf<TLabelEvent>());
    TQxFsObserver* o1 = first.GetObserver(fButton, Variant(fButton->QxHandle()));
    TQxFsObserver* o2 = nullptr;
    ASSERT_NO_THROW(o2 = second.GetObserver(fButton, Variant(fButton->QxHandle())));
    ASSERT_NE(o1, nullptr);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(fButton->ComponentCount(), 2);
    EXPECT_EQ(fButton->FindComponent(u"ObServerDestroyNotifier_OnClick"), fButton->Components(0));
    EXPECT_EQ(fButton->Components(1)->Name(), u""); // the name is taken
    // both hear when the component goes
    delete fButton;
    fButton = nullptr;
    first.ClearAllCustomEvents();
    second.ClearAllCustomEvents();
    EXPECT_FALSE(first.ExistObserver());
    EXPECT_FALSE(second.ExistObserver());
}

} // namespace
