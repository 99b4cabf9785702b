// Event members: script procedures installed on host objects' event properties, chained across scripts,
// removed again, and forgotten when the object goes.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "scripting/uARCVariants.h"

namespace {

std::vector<String>* gCalls = nullptr;
bool gRefuse = false; // while set, a button's setter refuses every handler

class TButtonLike : public TComponent {
    QX_CLASS(TButtonLike, TComponent)
    QX_PUBLISHED
public:
    using TComponent::TComponent;
    TNotifyEvent OnClick() const { return fOnClick; }
    void SetOnClick(TNotifyEvent Value) {
        if (gRefuse) throw EPropertyError(u"OnPress cannot be changed now");
        fOnClick = Value;
    }
    void Click() { fOnClick(this); }

private:
    TNotifyEvent fOnClick;
};

const TPublishedInfo* TButtonLike::QxPublishedInfo() {
    return QxPublish<TButtonLike>(
        [](TPublisher<TButtonLike>& p) { p.Property(u"OnPress", &TButtonLike::OnClick, &TButtonLike::SetOnClick); });
}

class TTimerLike : public TObject {
    QX_CLASS(TTimerLike, TObject)
    QX_PUBLISHED
public:
    TNotifyEvent OnTimer() const { return fOnTimer; }
    void SetOnTimer(TNotifyEvent Value) { fOnTimer = Value; }

private:
    TNotifyEvent fOnTimer;
};

const TPublishedInfo* TTimerLike::QxPublishedInfo() {
    return QxPublish<TTimerLike>(
        [](TPublisher<TTimerLike>& p) { p.Property(u"OnTimer", &TTimerLike::OnTimer, &TTimerLike::SetOnTimer); });
}

// The host's custom event of TNotifyEvent: runs its procedure, then the next script's.
class TfsNotifyEvent : public TfsCustomEvent {
    QX_CLASS(TfsNotifyEvent, TfsCustomEvent)
public:
    using TfsCustomEvent::TfsCustomEvent;
    static String GetTypeName() { return u"TNotifyEvent"; }
    TMethod GetMethod() override {
        TMethod m;
        TNotifyEvent ev(this, &TfsNotifyEvent::DoEvent);
        m.Code = reinterpret_cast<const void*>(&TfsNotifyEvent::GetTypeName);
        m.Data = this;
        m.Event = ev;
        return m;
    }
    void DoEvent(TObject* Sender) {
        if (Handler()) Handler()->GetValue();
        if (Next()) static_cast<TfsNotifyEvent*>(Next())->DoEvent(Sender);
    }
};

class THost : public TObject {
    QX_CLASS(THost, TObject)
public:
    void Clicked(TObject*) { gCalls->push_back(u"host"); }
};

class FsEvents : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gCalls = &fCalls;
        fOther = std::make_unique<TfsScript>();
        fOther->SetParent(fScript.get());
        fHelper = std::make_unique<TfsEventHelper>(u"OnClick", u"OnPress", fsEventClassOf<TfsNotifyEvent>());
        AddProc(u"FirstClick", fvtInt, String(), false, [](TfsProcVariable*) { gCalls->push_back(u"first"); });
        // a second script of depth one: a key of its own
        auto* p = new TfsProcVariable(u"SecondClick", fvtInt, String(), fOther.get(), false);
        p->Prog()->Statement()->Add(new TCodeStatement(p->Prog(), [] { gCalls->push_back(u"second"); }));
        fOther->Add(u"SecondClick", p);
    }
    void TearDown() override {
        gRefuse = false;
        fHelper.reset();
        fOther.reset();
        gCalls = nullptr;
        ScriptFixture::TearDown();
    }
    void Assign(TfsScript* AScript, TObject* AObject, const Variant& AValue) {
        fHelper->SetProg(AScript);
        fHelper->SetParentValue(Variant(AObject->QxHandle()));
        fHelper->SetValue(AValue);
    }
    std::vector<String> Clicks(TButtonLike& B) {
        fCalls.clear();
        B.Click();
        return fCalls;
    }

    std::vector<String> fCalls;
    std::unique_ptr<TfsScript> fOther;
    std::unique_ptr<TfsEventHelper> fHelper;
};

using Calls = std::vector<String>;

TEST_F(FsEvents, TwoScriptsChainOnOneObjectAndGiveBackTheHostHandler) {
    TButtonLike button(nullptr);
    THost host;
    button.SetOnClick(TNotifyEvent(&host, &THost::Clicked));
    EXPECT_EQ(fHelper->GetValue().AsString(), u"");

    Assign(fScript.get(), &button, Variant(u"FirstClick"));
    EXPECT_EQ(Clicks(button), (Calls{u"first"}));
    Assign(fOther.get(), &button, Variant(u"SecondClick"));
    EXPECT_EQ(Clicks(button), (Calls{u"first", u"second"}));
    TQxFsObserver* observer = fHelper->GetObserver(&button, Variant());
    EXPECT_EQ(observer->Count(), 2);
    EXPECT_EQ(observer->EventName(), u"OnPress");
    EXPECT_EQ(observer->LastEvent()->Handler()->Name(), u"SecondClick");

    // assigning again from the same script replaces only the procedure
    Assign(fOther.get(), &button, Variant(u"FirstClick"));
    EXPECT_EQ(observer->Count(), 2);
    EXPECT_EQ(Clicks(button), (Calls{u"first", u"first"}));
    Assign(fOther.get(), &button, Variant(u"SecondClick"));

    Assign(fScript.get(), &button, Variant(u"0"));
    EXPECT_EQ(Clicks(button), (Calls{u"second"}));
    Assign(fOther.get(), &button, Variant(u"0"));
    EXPECT_EQ(Clicks(button), (Calls{u"host"}));
    EXPECT_TRUE(fHelper->ExistObserverForInstance(&button));
    EXPECT_EQ(observer->Count(), 0);
}

TEST_F(FsEvents, RemovingTheMiddleOfThreeLinksTheFirstToTheThird) {
    TButtonLike button(nullptr);
    auto* third = new TfsScript();
    third->SetParent(fScript.get());
    auto* p = new TfsProcVariable(u"ThirdClick", fvtInt, String(), third, false);
    p->Prog()->Statement()->Add(new TCodeStatement(p->Prog(), [] { gCalls->push_back(u"third"); }));
    third->Add(u"ThirdClick", p);
    Assign(fScript.get(), &button, Variant(u"FirstClick"));
    Assign(fOther.get(), &button, Variant(u"SecondClick"));
    Assign(third, &button, Variant(u"ThirdClick"));
    EXPECT_EQ(Clicks(button), (Calls{u"first", u"second", u"third"}));
    Assign(fOther.get(), &button, Variant(u"0"));
    EXPECT_EQ(Clicks(button), (Calls{u"first", u"third"}));
    fHelper->ClearAllCustomEvents();
    EXPECT_TRUE(Clicks(button).empty()); // the button had no handler before the scripts came
    delete third;
}

// A script that goes takes its procedures off the objects it hooked: clicking afterwards runs what is left
// of the chain and never the freed procedure (the sanitizer watches).
TEST_F(FsEvents, AScriptThatGoesUnhooksItsProcedures) {
    const struct {
        const char* name;
        bool hostHandler;
        bool mainHooks;
        bool mainFirst; // the main script hooks before the child, or after it
        bool clearOnly; // the child is cleared (as before a recompile) instead of freed
    } cases[] = {
        {"the child alone, no host handler", false, false, false, false},
        {"the child alone over the host's handler", true, false, false, false},
        {"the child first, then the main script", true, true, false, false},
        {"the main script first, then the child", true, true, true, false},
        {"the child cleared, not freed", true, true, false, true},
    };
    THost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = std::make_unique<TfsScript>();
        child->SetParent(fScript.get());
        auto* p = new TfsProcVariable(u"H", fvtInt, String(), child.get(), false);
        p->Prog()->Statement()->Add(new TCodeStatement(p->Prog(), [] { gCalls->push_back(u"child"); }));
        child->Add(u"H", p);
        TButtonLike button(nullptr);
        if (c.hostHandler) button.SetOnClick(TNotifyEvent(&host, &THost::Clicked));
        if (c.mainHooks && c.mainFirst) Assign(fScript.get(), &button, Variant(u"FirstClick"));
        Assign(child.get(), &button, Variant(u"H"));
        if (c.mainHooks && !c.mainFirst) Assign(fScript.get(), &button, Variant(u"FirstClick"));
        if (c.clearOnly)
            child->Clear();
        else
            child.reset();
        const Calls hostOnly = c.hostHandler ? Calls{u"host"} : Calls{};
        EXPECT_EQ(Clicks(button), c.mainHooks ? Calls{u"first"} : hostOnly);
        if (!c.mainHooks) continue;
        // the handler the button had before the scripts is still kept for the last one to give back
        Assign(fScript.get(), &button, Variant(u"0"));
        EXPECT_EQ(Clicks(button), hostOnly);
    }
    // an event that no observer keeps just forgets the procedure
    auto* p = AddProc(u"Loose", fvtInt, String(), false, [](TfsProcVariable*) {});
    TButtonLike button(nullptr);
    std::unique_ptr<TfsCustomEvent> loose(fsEventClassOf<TfsNotifyEvent>()->Create(&button, p));
    fScript->Remove(p);
    delete p;
    EXPECT_EQ(loose->Handler(), nullptr);
}

// The host's setter refuses to be set back while a script, the helper or an observer goes: the object keeps
// calling the custom event it has, which stays without procedure and still leads to the events after it, so a
// later script's handler keeps running (the sanitizer watches the clicks).
TEST_F(FsEvents, ARefusingSetterKeepsTheEventItCallsAlive) {
    const struct {
        const char* name;
        bool hostHandler;
        bool mainHooks; // the main script hooks after the child
        std::function<void(std::unique_ptr<TfsScript>&, TButtonLike&)> remove;
        Calls left; // what a click runs while the object calls the event without procedure
    } cases[] = {
        {"the child script goes", false, false, [](auto& child, TButtonLike&) { child.reset(); }, Calls{}},
        {"the child script goes, the main one follows", true, true, [](auto& child, TButtonLike&) { child.reset(); },
         Calls{u"first"}},
        {"the helper goes", true, true, [this](auto&, TButtonLike&) { fHelper.reset(); }, Calls{}},
        {"the observer goes", true, false, [this](auto&, TButtonLike& b) { fHelper->DropEventsForInstance(&b); },
         Calls{}},
    };
    THost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = std::make_unique<TfsScript>();
        child->SetParent(fScript.get());
        auto* p = new TfsProcVariable(u"H", fvtInt, String(), child.get(), false);
        p->Prog()->Statement()->Add(new TCodeStatement(p->Prog(), [] { gCalls->push_back(u"child"); }));
        child->Add(u"H", p);
        TButtonLike button(nullptr);
        if (c.hostHandler) button.SetOnClick(TNotifyEvent(&host, &THost::Clicked));
        Assign(child.get(), &button, Variant(u"H"));
        if (c.mainHooks) Assign(fScript.get(), &button, Variant(u"FirstClick"));
        gRefuse = true;
        c.remove(child, button);
        EXPECT_EQ(Clicks(button), c.left);
        gRefuse = false;
        EXPECT_EQ(Clicks(button), c.left);
        if (!fHelper) fHelper = std::make_unique<TfsEventHelper>(u"OnClick", u"OnPress", fsEventClassOf<TfsNotifyEvent>());
        // the main script's handler takes over; removed, the host's comes back
        Assign(fScript.get(), &button, Variant(u"0"));
        Assign(fScript.get(), &button, Variant(u"FirstClick"));
        EXPECT_EQ(Clicks(button), Calls{u"first"});
        Assign(fScript.get(), &button, Variant(u"0"));
        EXPECT_EQ(Clicks(button), c.hostHandler ? Calls{u"host"} : Calls{});
        fHelper->DropEventsForInstance(&button);
    }
}

// An installation the setter refuses leaves nothing behind: a later script's handler is installed, not queued
// behind one the object never calls.
TEST_F(FsEvents, ARefusedInstallationLeavesNoEventBehind) {
    THost host;
    for (const bool hostHandler : {false, true}) {
        SCOPED_TRACE(hostHandler ? "over the host's handler" : "no host handler");
        TButtonLike button(nullptr);
        if (hostHandler) button.SetOnClick(TNotifyEvent(&host, &THost::Clicked));
        gRefuse = true;
        EXPECT_THROW(Assign(fScript.get(), &button, Variant(u"FirstClick")), EPropertyError);
        gRefuse = false;
        EXPECT_EQ(fHelper->GetObserver(&button, Variant())->Count(), 0);
        EXPECT_EQ(Clicks(button), hostHandler ? Calls{u"host"} : Calls{});
        Assign(fOther.get(), &button, Variant(u"SecondClick"));
        EXPECT_EQ(Clicks(button), Calls{u"second"});
        Assign(fOther.get(), &button, Variant(u"0"));
        EXPECT_EQ(Clicks(button), hostHandler ? Calls{u"host"} : Calls{});
        fHelper->DropEventsForInstance(&button);
    }
}

TEST_F(FsEvents, OnlyAProcedureCanHandleAnEvent) {
    TButtonLike button(nullptr);
    fScript->AddVariable(u"Counter", u"Integer", Variant(0));
    for (const char16_t* name : {u"Counter", u"Missing"}) {
        try {
            Assign(fScript.get(), &button, Variant(name));
            FAIL();
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), u"Event handler must be a procedure");
        }
    }
    EXPECT_FALSE(button.OnClick().Assigned());
    EXPECT_FALSE(fHelper->ExistObserver());
    Assign(fScript.get(), &button, Variant(u"0")); // nothing to remove
    TfsEventHelper wrong(u"Caption", String(), fsEventClassOf<TfsNotifyEvent>());
    wrong.SetProg(fScript.get());
    wrong.SetParentValue(Variant(button.QxHandle()));
    EXPECT_THROW(wrong.SetValue(Variant(u"FirstClick")), EPropertyError);
}

TEST_F(FsEvents, ADestroyedComponentLeavesNoObserverBehind) {
    auto* owner = new TButtonLike(nullptr);
    auto* button = new TButtonLike(owner);
    Assign(fScript.get(), button, Variant(u"FirstClick"));
    EXPECT_NE(button->FindComponent(u"ObServerDestroyNotifier_OnClick"), nullptr);
    const Int64 gone = button->QxHandle();
    delete button;
    EXPECT_TRUE(fHelper->ExistObserver()); // waits for the next lookup
    TButtonLike other(nullptr);
    fHelper->GetObserver(&other, Variant());
    EXPECT_EQ(fHelper->ExistObserverForInstance(TObject::QxFromHandle(gone)), false);
    fHelper->DropEventsForInstance(&other);
    EXPECT_FALSE(fHelper->ExistObserver());
    delete owner;

    // the helper goes before the component: the component's notifier no longer reports
    auto* late = new TButtonLike(nullptr);
    Assign(fScript.get(), late, Variant(u"FirstClick"));
    fHelper.reset();
    EXPECT_FALSE(late->OnClick().Assigned()); // given back what it had: it would call a freed custom event
    EXPECT_EQ(late->ComponentCount(), 0);     // nor does its notifier stay
    // so the next registration's helper watches it under the same name
    fHelper = std::make_unique<TfsEventHelper>(u"OnClick", u"OnPress", fsEventClassOf<TfsNotifyEvent>());
    Assign(fScript.get(), late, Variant(u"FirstClick"));
    EXPECT_NE(late->FindComponent(u"ObServerDestroyNotifier_OnClick"), nullptr);
    fHelper.reset();
    delete late;
}

TEST_F(FsEvents, AnObjectReleasedByItsArcVariantDropsItsObserver) {
    auto* timer = new TTimerLike();
    TfsEventHelper helper(u"OnTimer", String(), fsEventClassOf<TfsNotifyEvent>());
    helper.SetProg(fScript.get());
    Variant owned = VarARCFromObject(timer);
    helper.SetParentValue(owned);
    helper.SetValue(Variant(u"FirstClick"));
    EXPECT_TRUE(helper.ExistObserverForInstance(timer));
    helper.SetParentValue(Null());
    owned = Unassigned(); // the last reference frees the timer
    EXPECT_FALSE(helper.ExistObserver());
}

TEST_F(FsEvents, ProceduresBelowOneScriptShareItsKey) {
    TButtonLike button(nullptr);
    // depth 1: a procedure of the main script; depth 2: a procedure inside it; depth 3 below that
    auto* outer = static_cast<TfsProcVariable*>(fScript->Find(u"FirstClick"));
    auto* inner = new TfsProcVariable(u"Inner", fvtInt, String(), outer->Prog(), false);
    outer->Prog()->Add(u"Inner", inner);
    auto* deepest = new TfsProcVariable(u"Deepest", fvtInt, String(), inner->Prog(), false);
    inner->Prog()->Add(u"Deepest", deepest);
    Assign(inner->Prog(), &button, Variant(u"FirstClick"));
    Assign(deepest->Prog(), &button, Variant(u"Inner"));
    TQxFsObserver* observer = fHelper->GetObserver(&button, Variant());
    EXPECT_EQ(observer->Count(), 1);
    EXPECT_EQ(observer->LastEvent()->Handler(), inner);
    fHelper->ChangeObServerInstance(&button, fScript.get());
    EXPECT_FALSE(fHelper->ExistObserverForInstance(&button));
    EXPECT_TRUE(fHelper->ExistObserverForInstance(fScript.get()));
    fHelper->ChangeObServerInstance(fScript.get(), &button);
}

TEST_F(FsEvents, EventClassesByTheirEventType) {
    EXPECT_EQ(fOther->FindEventClass(u"TNotifyEvent"), nullptr);
    fScript->AddEventClass(fsEventClassOf<TfsNotifyEvent>());
    EXPECT_EQ(fOther->FindEventClass(u"tnotifyevent"), fsEventClassOf<TfsNotifyEvent>());
    try {
        fScript->AddEventClass(fsEventClassOf<TfsNotifyEvent>());
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_NE(E.Message().find(u"Skriptingová trieda TfsNotifyEvent (TNotifyEvent) je už zaregistrovaná."),
                  String::npos);
    }
}

} // namespace
