// Custom events chained on a host component's event property, their observer and the destroy notifier.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scripting/uFsCustomEvents.h"

namespace {

std::vector<String> gCalls;

class THostButton : public TComponent {
    QX_CLASS(THostButton, TComponent)
    QX_PUBLISHED
public:
    using TComponent::TComponent;
    TNotifyEvent OnClick;
    void Click() { OnClick(this); }
};

const TPublishedInfo* THostButton::QxPublishedInfo() {
    return QxPublish<THostButton>(
        [](TPublisher<THostButton>& p) { p.Property(u"OnClick", &THostButton::OnClick, &THostButton::OnClick); });
}

// The host's own handler, there before any script.
class THostForm : public TObject {
    QX_CLASS(THostForm, TObject)
public:
    void ButtonClick(TObject*) { gCalls.push_back(u"host"); }
};

// A notify-event class as a host provides it: the original handler (first event only), then its own
// handler, then the next script's.
class TTestNotifyEvent : public TfsCustomEvent {
    QX_CLASS(TTestNotifyEvent, TfsCustomEvent)
public:
    using TfsCustomEvent::TfsCustomEvent;
    String Label;
    static String GetTypeName() { return u"TNotifyEvent"; }
    TMethod GetMethod() override { return EventMethod(TNotifyEvent(this, &TTestNotifyEvent::DoEvent)); }
    void DoEvent(TObject* Sender) {
        if (const auto* original = std::any_cast<TNotifyEvent>(&fOriginal.Event)) (*original)(Sender);
        gCalls.push_back(Label);
        if (auto* next = static_cast<TTestNotifyEvent*>(fNext)) next->DoEvent(Sender);
    }
};

// What the event member does when a script assigns a handler: the first event is installed on the object
// and remembers the handler there before; later ones are linked behind the last.
TTestNotifyEvent* Hook(TQxFsObserver& AObserver, const String& AKey, const String& ALabel) {
    auto* e = static_cast<TTestNotifyEvent*>(EventClassOf<TTestNotifyEvent>()->Create(AObserver.Instance(), nullptr));
    e->Label = ALabel;
    PPropInfo prop = FindPropInfo(AObserver.Instance(), AObserver.EventName());
    if (AObserver.Count() == 0) {
        e->SetOriginal(GetMethodProp(AObserver.Instance(), prop));
        SetMethodProp(AObserver.Instance(), prop, e->GetMethod());
    } else {
        AObserver.LastEvent()->SetNext(e);
    }
    AObserver.AddObject(AKey, e);
    return e;
}

std::vector<String> Click(THostButton& AButton) {
    gCalls.clear();
    AButton.Click();
    return gCalls;
}

using L = std::vector<String>;

class FsCustomEvents : public ::testing::Test {
protected:
    void SetUp() override {
        fButton = new THostButton(nullptr);
        fButton->OnClick = TNotifyEvent(&fForm, &THostForm::ButtonClick);
        fDeleteList.SetOwnsObjects(false);
    }
    void TearDown() override { delete fButton; }
    THostForm fForm;
    THostButton* fButton = nullptr;
    TStringList fDeleteList;
};

TEST_F(FsCustomEvents, ClassReferenceAndNames) {
    TfsEventClass cls = EventClassOf<TTestNotifyEvent>();
    EXPECT_EQ(cls->TypeName, u"TNotifyEvent");
    EXPECT_EQ(cls->ClassType, &TTestNotifyEvent::StaticClassInfo());
    EXPECT_EQ(TfsCustomEvent::GetTypeName(), u"");
    std::unique_ptr<TfsCustomEvent> e(cls->Create(fButton, nullptr));
    EXPECT_EQ(e->EventClassName(), u"TTestNotifyEvent");
    EXPECT_EQ(e->Instance(), fButton);
    EXPECT_EQ(e->Handler(), nullptr);
    EXPECT_EQ(e->Next(), nullptr);
    EXPECT_EQ(e->Original().Code, nullptr);
    EXPECT_EQ(GetMethodProp(fButton, FindPropInfo(fButton, u"OnClick")).Data, static_cast<void*>(&fForm));
}

TEST_F(FsCustomEvents, TwoScriptsThenBackToTheHostHandler) {
    TQxFsObserver o(fButton, u"OnClick", nullptr, &fDeleteList);
    TTestNotifyEvent* a = Hook(o, u"script1", u"A");
    TTestNotifyEvent* b = Hook(o, u"script2", u"B");
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(o.CustomEvent(u"SCRIPT2"), b); // keys ignore letter case
    EXPECT_EQ(o.LastEvent(), b);
    EXPECT_EQ(Click(*fButton), (L{u"host", u"A", u"B"}));

    o.DeleteCustomEvent(u"script1");
    EXPECT_EQ(o.Count(), 1);
    EXPECT_EQ(fButton->OnClick.Data(), static_cast<void*>(b)); // the second one is installed now
    EXPECT_EQ(Click(*fButton), (L{u"host", u"B"}));            // and keeps the host's handler

    o.DeleteCustomEvent(u"nobody"); // nothing
    o.DeleteCustomEvent(u"Script2");
    EXPECT_EQ(o.Count(), 0);
    EXPECT_EQ(o.LastEvent(), nullptr);
    EXPECT_EQ(fButton->OnClick.Data(), static_cast<void*>(&fForm));
    EXPECT_EQ(Click(*fButton), (L{u"host"}));
}

TEST_F(FsCustomEvents, WithoutHostHandlerTheLastRemovalLeavesNone) {
    fButton->OnClick = nullptr;
    TQxFsObserver o(fButton, u"OnClick", nullptr, &fDeleteList);
    Hook(o, u"s", u"A");
    EXPECT_EQ(Click(*fButton), (L{u"A"}));
    o.DeleteCustomEvent(u"s");
    EXPECT_FALSE(fButton->OnClick.Assigned());
    EXPECT_EQ(Click(*fButton), L{});
}

TEST_F(FsCustomEvents, RemovingTheMiddleOneLinksItsNeighbours) {
    TQxFsObserver o(fButton, u"OnClick", nullptr, &fDeleteList);
    TTestNotifyEvent* a = Hook(o, u"1", u"A");
    Hook(o, u"2", u"B");
    TTestNotifyEvent* c = Hook(o, u"3", u"C");
    o.DeleteCustomEvent(u"2");
    EXPECT_EQ(a->Next(), c);
    EXPECT_EQ(fButton->OnClick.Data(), static_cast<void*>(a));
    EXPECT_EQ(Click(*fButton), (L{u"host", u"A", u"C"}));
    o.DeleteCustomEvent(u"3"); // the last one: its predecessor ends the chain
    EXPECT_EQ(a->Next(), nullptr);
    EXPECT_EQ(Click(*fButton), (L{u"host", u"A"}));
}

TEST_F(FsCustomEvents, DestroyedComponentPutsItsObserverOnTheDeleteList) {
    auto* o = new TQxFsObserver(fButton, u"OnClick", &fForm, &fDeleteList);
    TQxFsObServerDestroyNotify* n = o->AttachDestroyNotifier(u"ObServerDestroyNotifier_OnClick");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Owner(), fButton);
    EXPECT_EQ(n->Name(), u"ObServerDestroyNotifier_OnClick");
    EXPECT_EQ(o->AttachDestroyNotifier(u"again"), n);
    Hook(*o, u"s", u"A");
    delete fButton;
    fButton = nullptr;
    ASSERT_EQ(fDeleteList.Count(), 1);
    EXPECT_EQ(fDeleteList.Objects(0), o);
    EXPECT_EQ(fDeleteList.Strings(0), u"");
    EXPECT_EQ(o->DestroyNotifier(), nullptr);
    // the helper frees it later; the object is gone and is not touched (the sanitizer watches)
    delete o;
}

TEST_F(FsCustomEvents, ObserverFreedFirstDetachesItsNotifier) {
    auto* o = new TQxFsObserver(fButton, u"OnClick", nullptr, &fDeleteList);
    TQxFsObServerDestroyNotify* n = o->AttachDestroyNotifier(u"Notifier");
    Hook(*o, u"s", u"A");
    delete o; // frees its events; the property is not touched
    EXPECT_EQ(n->ObServer(), nullptr);
    EXPECT_EQ(fButton->ComponentCount(), 1);
    // a second observer on the same object gets a notifier without the clashing name
    TQxFsObserver o2(fButton, u"OnClick", nullptr, &fDeleteList);
    TQxFsObServerDestroyNotify* n2 = o2.AttachDestroyNotifier(u"Notifier");
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->Name(), u"");
    fButton->OnClick = TNotifyEvent(&fForm, &THostForm::ButtonClick);
    o2.DeleteCustomEvent(u"none");
    delete fButton; // the first notifier does nothing; the second reports o2
    fButton = nullptr;
    ASSERT_EQ(fDeleteList.Count(), 1);
    EXPECT_EQ(fDeleteList.Objects(0), &o2);
}

TEST_F(FsCustomEvents, PlainObjectsGetNoNotifier) {
    THostForm plain;
    TQxFsObserver o(&plain, u"OnClick", nullptr, &fDeleteList);
    EXPECT_EQ(o.AttachDestroyNotifier(u"N"), nullptr);
    EXPECT_EQ(o.Instance(), &plain);
    EXPECT_EQ(o.EventName(), u"OnClick");
}

} // namespace
