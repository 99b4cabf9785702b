// Frames: the recorder of pending requests, the context container, the behaviour states, the lazily
// created frame and its settings, and the controller with its tree.
#include <gtest/gtest.h>

#include "FrameDoubles.h"
#include "composite/uFrame.h"
#include "composite/uFrameActivateEvent.h"
#include "composite/uFrameBehavior.h"
#include "composite/uFrameContextContainer.h"
#include "composite/uFrameController.h"
#include "composite/uFrameNull.h"
#include "datasets/uQALMemoryData.h"
#include "platform/db/DB.h"
#include "runtime/iDisposable.h"

namespace {

// Gives each test a controller connected to an application context that makes a logging form for
// class ids 1 to 4. The forms all write to the one Log, so a test can compare the exact order of
// calls across several frames. Forms keeps a reference to each form, so that its state can still
// be read after a frame has disposed of it.
class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        App = IPtr<TFrameAppContext>(QxNew<TFrameAppContext>());
        // The index is captured by value, so class id 3 gives a "form3" however late or often its
        // maker runs. The number in a log line is therefore the class id, not the order of
        // creation.
        for (uint32_t i = 1; i <= 4; ++i)
            App->Makers[TestClassID(i)] = [this, i] {
                auto* form = QxNew<TLoggedFrameForm>(Log, u"form" + IntToStr(Integer(i)));
                // Kept in order of creation: Form(0) is the first form made, and Forms.size()
                // tells whether an activation made a new one or reused the old.
                Forms.push_back(IPtr<IQxFrame>(form));
                return IPtr<IInterface>(static_cast<IQxFrame*>(form));
            };
        Controller = MakeIntf<IQxFrameController, TQxFrameController>();
        Supports<IQxAppContext2>(Controller)->ConnectToAppContext(IPtr<IQxApplicationContext>(App.get()));
    }
    void TearDown() override {
        // The controller goes first, while the references in Forms still keep the forms alive for
        // the disposal.
        if (Controller) ::Dispose<IPtr<IQxFrameController>>::Now(Controller);
        Forms.clear();
    }
    // at() raises when no such form was made yet. The cast relies on makers putting nothing but
    // TLoggedFrameForm into Forms.
    TLoggedFrameForm* Form(size_t AIndex) { return static_cast<TLoggedFrameForm*>(Forms.at(AIndex).get()); }
    IPtr<IQxFrame> AddFrame(const String& AName, uint32_t AClass, const IPtr<IQxWinControl>& ADock) {
        return Controller->Add(AName, ADock, TestClassID(AClass), {}, nullptr, TGUID{}, nullptr);
    }
    IPtr<IQxFrameController> Root() { return Controller; }
    // The controller is itself an IQxFrame. A call through this interface is passed on to its
    // frames and then to its child controllers.
    IPtr<IQxFrame> RootFrame() { return Supports<IQxFrame>(Controller); }

    // Declared first and so destroyed last: the forms held by the members below write to it.
    TFrameLog Log;
    IPtr<TFrameAppContext> App;
    std::vector<IPtr<IQxFrame>> Forms;
    IPtr<IQxFrameController> Controller;
};

} // namespace

// The recorder keeps only the latest name and the latest settings, so two requests of one kind end
// in a single call: "a" then "b" gives one SetName with "b".
TEST(FrameActivateEvent, RecordsAndReplaysEachRequestOnce) {
    TFrameLog log;
    IPtr<IQxFrame> form(static_cast<IQxFrame*>(QxNew<TLoggedFrameForm>(log, u"f")));
    IPtr<IQxFrameActivateEvent> event = MakeIntf<IQxFrameActivateEvent, TQxFrameActivateEvent>();
    TQxParameters first, second;
    first.GetOrCreateParam(dtString, u"Value")->SetAsString(u"one");
    second.GetOrCreateParam(dtString, u"Value")->SetAsString(u"two");
    event->SwitchLoadPropertiesOn(&first);
    event->SwitchLoadPropertiesOn(&second);
    // the copy is independent of the list it came from
    second.ParamByName(u"Value")->SetAsString(u"changed");
    event->SwitchSetNameOn(u"a");
    event->SwitchSetNameOn(u"b");
    EXPECT_EQ(event->GetName(), u"b");
    event->SwitchResyncOn();
    event->SwitchRefreshOn(); // covers the resync
    // A replay uses its request up. The second round finds nothing pending, which is why the log
    // holds each line once although every method runs twice.
    for (int round = 0; round < 2; ++round) {
        event->SetName(form);
        event->LoadProperties(form);
        event->Refresh(form);
        event->Resync(form);
    }
    EXPECT_EQ(log, (TFrameLog{u"f: SetName b", u"f: LoadProperties two", u"f: Refresh"}));
    log.clear();
    // a resync after a refresh: both, refresh first
    event->SwitchRefreshOn();
    event->SwitchResyncOn();
    event->Refresh(form);
    event->Resync(form);
    EXPECT_EQ(log, (TFrameLog{u"f: Refresh", u"f: Resync"}));
    // a reset loads the defaults, and a save leaves the target unchanged
    log.clear();
    event->ResetToDefault();
    event->LoadProperties(form);
    // The reset reaches the form as LoadProperties with a null list, which the test form reports
    // as "nil". Null therefore means the defaults, and is not the same as an empty list.
    EXPECT_EQ(log, (TFrameLog{u"f: LoadProperties nil"}));
    TQxParameters target;
    target.GetOrCreateParam(dtString, u"Kept")->SetAsString(u"x");
    event->SaveProperties(&target);
    EXPECT_EQ(target.ParamAsString(u"Kept", u""), u"x");
}

TEST(FrameContextContainer, AnswersForItselfThenTheFirstContextThatImplementsTheInterface) {
    IPtr<IQxFrameContextContainer> container = MakeIntf<IQxFrameContextContainer, TQxFrameContextContainer>();
    IPtr<IQxWinControl> dock1(QxNew<TTestDock>(u"first")), dock2(QxNew<TTestDock>(u"second"));
    IPtr<IQxFrameContextContainer> other = MakeIntf<IQxFrameContextContainer, TQxFrameContextContainer>();
    EXPECT_FALSE(Supports<IQxWinControl>(container));
    // The null entry has to be passed over. The nested container must not be the answer for
    // IQxFrameContextContainer, because the outer one answers for itself first, and the first dock
    // must win over the second, added later.
    container->Add({nullptr, IPtr<IInterface>(other), IPtr<IInterface>(dock1)});
    container->Add({IPtr<IInterface>(dock2)});
    EXPECT_TRUE(SameObject(Supports<IQxFrameContextContainer>(container), container));
    IPtr<IQxWinControl> found = Supports<IQxWinControl>(container);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->TabbedParentPath(), u"first");
    container = nullptr;
    dock1 = nullptr;
    // the context object outlives the container through the interface taken from it
    EXPECT_EQ(found->TabbedParentPath(), u"first");
}

TEST(FrameBehavior, NullFrameAndBaseStateAnswerAsAFrameWithoutForm) {
    IPtr<IQxFrame> null = MakeIntf<IQxFrame, TQxNullFrame>();
    EXPECT_FALSE(null->GetActivated());
    EXPECT_FALSE(null->GetReadOnly());
    EXPECT_TRUE(null->CanLeave());
    EXPECT_EQ(null->GetName(), u"");
    IPtr<IQxFrameBehavior> base = MakeIntf<IQxFrameBehavior, TQxFrameBehavior>();
    EXPECT_TRUE(base->GetReadOnly(null));
    EXPECT_FALSE(base->Deactivate(null));
}

// The order of replay is set by the frame, not by the caller. The test asks for read-only, then
// the settings, then the first focus, but the form gets its settings before the read-only flag,
// and the focus only just before Activate.
TEST_F(Frames, AFrameCreatesItsFormOnFirstActivationAndReplaysWhatWasAskedInOrder) {
    IPtr<IQxWinControl> dock(QxNew<TTestDock>(u"Pages.Sheet"));
    IPtr<IQxFrame> frame = AddFrame(u"Detail", 1, dock);
    TQxParameters settings;
    // The key of a frame's settings is the path of its dock, a dot and its name: "Pages.Sheet" and
    // "Detail" give "Pages.Sheet.Detail".
    settings.GetOrCreateParam(dtList, u"Frames")->AsList()->NewFromDataType(dtList, u"Pages.Sheet.Detail")->AsList()
        ->GetOrCreateParam(dtString, u"Value")->SetAsString(u"stored");
    frame->SetReadOnly(true);
    frame->LoadProperties(&settings);
    frame->SetFirstFocus();
    frame->Refresh(); // no form: dropped
    // With no form to ask, the frame answers from what it has recorded.
    EXPECT_TRUE(frame->GetReadOnly());
    EXPECT_EQ(frame->GetName(), u"Detail");
    EXPECT_TRUE(Forms.empty());
    EXPECT_FALSE(frame->GetActivated());

    frame->Activate();
    ASSERT_EQ(Forms.size(), 1u);
    EXPECT_TRUE(frame->GetActivated());
    EXPECT_EQ(Log, (TFrameLog{u"form1: Dock", u"form1: SetDataSource", u"form1: AfterDocked", u"form1: SetName Detail",
                              u"form1: ActivateDataSource", u"form1: LoadProperties stored", u"form1: SetReadOnly 1",
                              u"form1: Refresh", u"form1: SetFirstFocus", u"form1: Activate"}));
    EXPECT_TRUE(SameObject(Form(0)->Controller, Controller));
    Log.clear();
    frame->Activate();
    EXPECT_EQ(Forms.size(), 1u);
    // A frame that is already shown has nothing left to replay, so a repeated Activate only passes
    // on the data source and the activation, without docking or loading again.
    EXPECT_EQ(Log, (TFrameLog{u"form1: ActivateDataSource", u"form1: Activate"}));

    // hidden: changes wait for the next showing, the form is not asked to leave
    Log.clear();
    frame->Deactivate();
    // The second call finds the frame already hidden and does nothing, hence the single Deactivate
    // in the log.
    frame->Deactivate();
    frame->Refresh();
    frame->SetReadOnly(false);
    EXPECT_FALSE(frame->GetReadOnly());
    EXPECT_TRUE(frame->CanLeave());
    // A name is not held back like the refresh and the read-only flag: the hidden form gets it at
    // once, and the next activation does not send it again.
    frame->SetName(u"Renamed");
    EXPECT_EQ(Log, (TFrameLog{u"form1: Deactivate", u"form1: SetName Renamed"}));
    Log.clear();
    frame->Activate();
    // Refresh was asked for before SetReadOnly, yet is replayed after it, in the same order as on
    // the first activation.
    EXPECT_EQ(Log, (TFrameLog{u"form1: ActivateDataSource", u"form1: SetReadOnly 0", u"form1: Refresh", u"form1: Activate"}));
}

// Both frames are called "Same" and still get entries of their own, because the dock path is part
// of the key. The child controller's frame writes into the same flat "Frames" list as the root's,
// not into a nested one.
TEST_F(Frames, SettingsLiveUnderFramesByDockPathAndName) {
    IPtr<IQxFrame> a = AddFrame(u"Same", 1, IPtr<IQxWinControl>(QxNew<TTestDock>(u"Pages.One")));
    IPtr<IQxFrameController> child = Controller->New(u"child");
    IPtr<IQxFrame> b = child->Add(u"Same", IPtr<IQxWinControl>(QxNew<TTestDock>(u"Pages.Two")), TestClassID(2), {}, nullptr,
                                  TGUID{}, nullptr);
    TQxParameters settings;
    // never loaded, no form: nothing is written but the keys
    RootFrame()->SaveProperties(&settings);
    TQxParameters* frames = settings.ParamByName(u"Frames")->AsList();
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->ParamByName(u"Pages.One.Same"));
    EXPECT_TRUE(frames->ParamByName(u"Pages.Two.Same"));
    // Activate on a controller reaches its own frames only while it is interactive. The flag is
    // passed down to the child as well, so one call makes both forms.
    Controller->SetIsInteractive(true);
    RootFrame()->Activate();
    ASSERT_EQ(Forms.size(), 2u);
    RootFrame()->SaveProperties(&settings);
    EXPECT_EQ(frames->ParamByName(u"Pages.One.Same")->AsList()->ParamAsString(u"Value", u""), u"saved by form1");
    EXPECT_EQ(frames->ParamByName(u"Pages.Two.Same")->AsList()->ParamAsString(u"Value", u""), u"saved by form2");
    // stored and restored: a new controller loads them into its new forms
    ::Dispose<IPtr<IQxFrameController>>::Now(Controller);
    // Emptied so that Form(0) below is the form made by the new controller and not the one from
    // before.
    Forms.clear();
    Log.clear();
    Controller = MakeIntf<IQxFrameController, TQxFrameController>();
    Supports<IQxAppContext2>(Controller)->ConnectToAppContext(IPtr<IQxApplicationContext>(App.get()));
    AddFrame(u"Same", 1, IPtr<IQxWinControl>(QxNew<TTestDock>(u"Pages.One")));
    RootFrame()->LoadProperties(&settings);
    // The settings were loaded while no form existed, so the frame held them. FormShow makes the
    // form, which then receives them.
    Controller->FormShow();
    EXPECT_EQ(Form(0)->Loaded, u"saved by form1");
    // settings without "Frames" get an empty list; nil loads the defaults
    TQxParameters empty;
    RootFrame()->LoadProperties(&empty);
    EXPECT_TRUE(empty.ParamByName(u"Frames"));
    RootFrame()->LoadProperties(nullptr);
    EXPECT_EQ(Form(0)->Loaded, u"nil");
}

TEST_F(Frames, AMissingKeyIsConvertedOnceFromTheWholeSettings) {
    struct TConversion : public TQxInterfacedObject, public IQxFrameDataConversion {
        QX_INTERFACES(TQxInterfacedObject, IQxFrameDataConversion)
    public:
        int* Calls;
        // The count lives in the test, because the converter is made inside the maker and the test
        // keeps no reference to it.
        explicit TConversion(int* ACalls) : Calls(ACalls) {}
        // The converter reads from the whole settings and writes into the list of the one frame,
        // so it can pick up values stored outside "Frames", as "Old" is here.
        void Convert(TQxParameters* ASettings, TQxParameters* AFrameSettings) override {
            ++*Calls;
            AFrameSettings->GetOrCreateParam(dtString, u"Value")->SetAsString(ASettings->ParamAsString(u"Old", u""));
        }
    };
    int calls = 0;
    // The converter is made by class id through the same application context as the forms. The
    // maker refers to a local of the test, so it must not run after the test body has ended.
    App->Makers[TestClassID(9)] = [&calls] { return IPtr<IInterface>(static_cast<IQxFrameDataConversion*>(QxNew<TConversion>(&calls))); };
    IPtr<IQxFrame> frame = Controller->Add(u"F", IPtr<IQxWinControl>(QxNew<TTestDock>()), TestClassID(1), {}, nullptr,
                                           TestClassID(9), nullptr);
    TQxParameters settings;
    settings.GetOrCreateParam(dtString, u"Old")->SetAsString(u"legacy");
    frame->LoadProperties(&settings);
    // The first load created the key of this frame, so the second finds it and has no need of the
    // converter. Converting again would overwrite whatever had been saved under that key since.
    frame->LoadProperties(&settings);
    EXPECT_EQ(calls, 1);
    frame->Activate();
    EXPECT_EQ(Form(0)->Loaded, u"legacy");
}

TEST_F(Frames, ChangingTheClassIdDisposesTheFormAndTheNextActivationMakesTheNewOne) {
    IPtr<IQxFrame> frame = AddFrame(u"F", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    auto setup = Supports<IQxFrameSetup>(frame);
    setup->SetCLSID(TestClassID(1));
    frame->Activate();
    // Setting the id that the frame already has must leave the form in place. Otherwise a repeated
    // setup would close a form in use.
    setup->SetCLSID(TestClassID(1));
    EXPECT_TRUE(frame->GetActivated());
    // The old form goes at once, but the new one is made only by the next Activate. In between the
    // frame counts as not activated.
    setup->SetCLSID(TestClassID(2));
    EXPECT_FALSE(frame->GetActivated());
    EXPECT_TRUE(Form(0)->Disposed);
    Log.clear();
    frame->Activate();
    ASSERT_EQ(Forms.size(), 2u);
    // the new form is named as the old one was, so that the controller still finds the frame
    EXPECT_EQ(Form(1)->Name, u"F");
    EXPECT_EQ(frame->GetName(), u"F");
    EXPECT_TRUE(SameObject(Controller->FindFrame(u"F"), frame));
}

// An old form that refuses to go leaves the frame as it was: its form, its class id, shown.
TEST_F(Frames, AFormThatRefusesToGoKeepsTheFrameAsItWas) {
    IPtr<IQxFrame> frame = AddFrame(u"F", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    auto setup = Supports<IQxFrameSetup>(frame);
    frame->Activate();
    ASSERT_EQ(Forms.size(), 1u);
    Form(0)->RefusesToGo = true;
    // The form's refusal reaches the caller as an exception. The class id may change only once the
    // form is gone: if it changed first, GetCLSID would name class 2 while the form of class 1 was
    // still shown.
    EXPECT_THROW(setup->SetCLSID(TestClassID(2)), Exception);
    EXPECT_EQ(setup->GetCLSID(), TestClassID(1));
    EXPECT_TRUE(frame->GetActivated());
    Log.clear();
    frame->Refresh();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), u"form1: Refresh") << "the old form is still the frame's";
    frame->Activate();
    EXPECT_EQ(Forms.size(), 1u) << "no second form of the old class";
    // once it lets go, the change goes through
    Form(0)->RefusesToGo = false;
    setup->SetCLSID(TestClassID(2));
    EXPECT_TRUE(Form(0)->Disposed);
    frame->Activate();
    ASSERT_EQ(Forms.size(), 2u);
    EXPECT_EQ(Form(1)->Name, u"F");
}

TEST_F(Frames, ANullClassIdRefusesTheFirstActivation) {
    // Add accepts the null id. It is checked only when a form has to be made, so the error comes
    // from Activate.
    IPtr<IQxFrame> frame = Controller->Add(u"F", IPtr<IQxWinControl>(QxNew<TTestDock>()), TGUID{}, {}, nullptr, TGUID{}, nullptr);
    try {
        frame->Activate();
        FAIL();
    } catch (const ENewAndDock& e) {
        EXPECT_EQ(e.Message(), u"Parameter ACLSID must be specified");
    }
    EXPECT_FALSE(frame->GetActivated());
}

TEST_F(Frames, AFormThatCannotBeDockedIsReleasedAndTheNextActivationMakesAFreshOne) {
    IPtr<IQxFrame> frame = AddFrame(u"F", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    frame->SetReadOnly(true);
    bool failNext = true;
    // Takes the place of the fixture's maker: the first form it makes fails to dock and later ones
    // do not. The names here count the forms made, so "form2" is the second form of class id 1.
    App->Makers[TestClassID(1)] = [this, &failNext] {
        auto* form = QxNew<TLoggedFrameForm>(Log, u"form" + IntToStr(Integer(Forms.size() + 1)));
        form->FailsToDock = failNext;
        failNext = false;
        Forms.push_back(IPtr<IQxFrame>(form));
        return IPtr<IInterface>(static_cast<IQxFrame*>(form));
    };
    EXPECT_THROW(frame->Activate(), Exception);
    EXPECT_FALSE(frame->GetActivated());
    ASSERT_EQ(Forms.size(), 1u);
    // the half-docked form lets go of the controller and the dock
    EXPECT_TRUE(Form(0)->Disposed);
    EXPECT_FALSE(Form(0)->Controller);
    Log.clear();
    frame->Activate();
    ASSERT_EQ(Forms.size(), 2u);
    EXPECT_TRUE(frame->GetActivated());
    EXPECT_EQ(Form(1)->Name, u"F");
    // The name and the read-only request survive the failed attempt. They must not be used up by a
    // form that is then thrown away, or the second form would come up editable.
    EXPECT_TRUE(Form(1)->ReadOnly);
    EXPECT_EQ(Log.back(), u"form2: Activate");
}

TEST_F(Frames, FocusingAHiddenFrameActivatesItAndHidesItAgainWhenTheFocusStayed) {
    IPtr<IQxFrame> frame = AddFrame(u"F", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    bool focused = false;
    // A control can take the focus only in a shown form, so the frame first activates itself. As
    // focused comes back false, it hides again, but it keeps the form it made: the next attempt
    // goes to the same Form(0).
    frame->FocusControl(nullptr, u"Amount", focused);
    EXPECT_FALSE(focused);
    EXPECT_FALSE(frame->GetActivated());
    EXPECT_EQ(Log.back(), u"form1: Deactivate");
    Form(0)->Focuses = true;
    frame->FocusControl(nullptr, u"Amount", focused);
    EXPECT_TRUE(focused);
}

TEST_F(Frames, TheControllerActivatesOnlyFramesOnVisiblePagesAndOnlyWhenInteractive) {
    IPtr<IQxFrame> shown = AddFrame(u"Shown", 1, IPtr<IQxWinControl>(QxNew<TTestDock>(u"", true)));
    AddFrame(u"Hidden", 2, IPtr<IQxWinControl>(QxNew<TTestDock>(u"", false)));
    IPtr<IQxFrameController> child = Controller->New(u"child");
    IPtr<IQxFrame> inChild = child->Add(u"Child", IPtr<IQxWinControl>(QxNew<TTestDock>()), TestClassID(3), {}, nullptr, TGUID{}, nullptr);
    // Only the child is interactive here. The walk passes over the root's own frames but still
    // goes down into the child, so "Child" is activated and "Shown" is not.
    child->SetIsInteractive(true);
    RootFrame()->Activate();
    EXPECT_FALSE(shown->GetActivated());
    EXPECT_TRUE(inChild->GetActivated());
    Controller->SetIsInteractive(true);
    EXPECT_TRUE(child->GetIsInteractive());
    RootFrame()->Activate();
    EXPECT_TRUE(shown->GetActivated());
    EXPECT_EQ(Forms.size(), 2u); // the frame on the hidden page stays without a form
    // FormShow: only frames on visible pages not activated yet, whatever the flag
    Controller->SetIsInteractive(false);
    // Hiding does not depend on the flag just switched off, and it reaches the child's frames too.
    // If it did not, FormShow would find form3 still activated and leave it out.
    RootFrame()->Deactivate();
    Log.clear();
    Controller->FormShow();
    EXPECT_EQ(Log.back(), u"form3: Activate");
    EXPECT_TRUE(shown->GetActivated());
}

TEST_F(Frames, ActivateAndFormShowRaiseTheCastErrorForAFrameWithoutItsSetup) {
    // a frame of the controller that has no setup (and so no dock) to ask
    struct TBareFrame : public TQxInterfacedObject,
                        public IQxFrame,
                        public IQxAppContext2,
                        public IQxContextualObject2,
                        public IQxFrameControllerInjection {
        // These interfaces are enough for Add to accept the frame. Only the setup is absent, so
        // the error shows up later, when a walk needs the dock to decide whether the page is
        // visible.
        QX_INTERFACES(TQxInterfacedObject, IQxFrame, IQxAppContext2, IQxContextualObject2, IQxFrameControllerInjection)
    public:
        Integer Activations = 0;
        void ConnectToAppContext(const IPtr<IQxApplicationContext>&) override {}
        void InitContext(const IPtr<IQxContext>&) override {}
        void SetFrameController(const IPtr<IQxFrameController>&) override {}
        void Activate() override { ++Activations; }
        void Deactivate() override {}
        // Never activated, so that FormShow cannot pass the frame over as already shown and has to
        // ask for its setup.
        bool GetActivated() override { return false; }
        void Refresh() override {}
        String GetName() override { return u"Bare"; }
        void SetName(const String&) override {}
        void LoadProperties(TQxParameters*) override {}
        void SaveProperties(TQxParameters*) override {}
        void ResetToDefault() override {}
        bool GetReadOnly() override { return false; }
        void SetReadOnly(bool) override {}
        void FocusControl(TDataSource*, const String&, bool&) override {}
        bool CanLeave() override { return true; }
        void Resync() override {}
        void SetFirstFocus() override {}
    };
    IPtr<IQxFrame> shown = AddFrame(u"Shown", 1, IPtr<IQxWinControl>(QxNew<TTestDock>(u"", true)));
    auto* bare = QxNew<TBareFrame>();
    IPtr<IQxFrame> bareRef(static_cast<IQxFrame*>(bare));
    // Added after "Shown", which is why that frame has already been activated when the walk
    // reaches this one and raises.
    Controller->Add(bareRef);
    Controller->SetIsInteractive(true);
    EXPECT_THROW(RootFrame()->Activate(), EIntfCastError);
    EXPECT_TRUE(shown->GetActivated()); // the frames before it keep what they received
    RootFrame()->Deactivate();
    EXPECT_THROW(Controller->FormShow(), EIntfCastError);
    EXPECT_TRUE(shown->GetActivated());
    // The cast fails before the frame is called, in both walks.
    EXPECT_EQ(bare->Activations, 0);
    Controller->Remove(bareRef);
}

TEST_F(Frames, CanLeaveStopsAtTheFirstFrameThatRefusesAndFocusAtTheFirstThatFocuses) {
    IPtr<IQxFrame> a = AddFrame(u"A", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    IPtr<IQxFrame> b = AddFrame(u"B", 2, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    IPtr<IQxFrameController> child = Controller->New();
    IPtr<IQxFrame> c = child->Add(u"C", IPtr<IQxWinControl>(QxNew<TTestDock>()), TestClassID(3), {}, nullptr, TGUID{}, nullptr);
    // All three need a shown form first, since a frame that is hidden or has no form lets the user
    // leave without asking anyone.
    for (auto& f : {a, b, c}) f->Activate();
    Form(0)->Leaves = false;
    Log.clear();
    EXPECT_FALSE(RootFrame()->CanLeave());
    // form2 and form3 are missing from the log because the first refusal settles the answer.
    EXPECT_EQ(Log, (TFrameLog{u"form1: CanLeave"}));
    Form(0)->Leaves = true;
    EXPECT_TRUE(RootFrame()->CanLeave());
    Form(1)->Focuses = true;
    Log.clear();
    bool focused = false;
    RootFrame()->FocusControl(nullptr, u"X", focused);
    EXPECT_TRUE(focused);
    EXPECT_EQ(Log, (TFrameLog{u"form1: FocusControl X", u"form2: FocusControl X"}));
    Log.clear();
    // focused is still true from the call before. The controller takes that as already done and
    // asks no form at all.
    RootFrame()->FocusControl(nullptr, u"X", focused);
    EXPECT_TRUE(Log.empty());
    // broadcasts reach frames then children
    Log.clear();
    RootFrame()->SetReadOnly(true);
    EXPECT_EQ(Log, (TFrameLog{u"form1: SetReadOnly 1", u"form2: SetReadOnly 1", u"form3: SetReadOnly 1"}));
}

TEST_F(Frames, NamesAreMatchedExactlyAndDuplicatesRefused) {
    AddFrame(u"Detail", 1, nullptr);
    AddFrame(u"detail", 1, nullptr);
    // The empty string is a name like any other: one frame may have it, and a second one is
    // refused.
    AddFrame(u"", 1, nullptr);
    EXPECT_THROW(AddFrame(u"", 1, nullptr), EFrameController);
    try {
        AddFrame(u"Detail", 2, nullptr);
        FAIL();
    } catch (const EFrameController& e) {
        EXPECT_EQ(e.Message(), u"Parameter AFrame with name \"Detail\" already exists in Frames collection");
    }
    EXPECT_NE(Controller->FindFrame(u"Detail").get(), Controller->FindFrame(u"detail").get());
    IPtr<IQxFrameController> child = Controller->New();
    child->Add(u"Inner", nullptr, TestClassID(1), {}, nullptr, TGUID{}, nullptr);
    // The search covers the controller's own frames and not those of its children. FindFrame
    // answers with null where FrameByName raises.
    EXPECT_FALSE(Controller->FindFrame(u"Inner"));
    try {
        Controller->FrameByName(u"Inner");
        FAIL();
    } catch (const EFrameController& e) {
        EXPECT_EQ(e.Message(), u"Frame with name \"Inner\" not found");
    }
    EXPECT_THROW(Controller->Add(IPtr<IQxFrame>()), EFrameController);
    // The controller is an IQxFrame but gives no single answer for all its frames here. Code that
    // walks frames must not put these two questions to a controller.
    EXPECT_THROW(RootFrame()->GetActivated(), EFrame);
    EXPECT_THROW(RootFrame()->GetReadOnly(), EFrame);
}

TEST_F(Frames, AFrameWhoseAddFailsHalfwayIsNotKept) {
    // a frame that cannot take the controller's contexts
    struct THalfFrame : public TQxInterfacedObject, public IQxFrame, public IQxAppContext2 {
        // Has the application context interface but neither of the other two that TBareFrame
        // offers, so a cast inside Add fails.
        QX_INTERFACES(TQxInterfacedObject, IQxFrame, IQxAppContext2)
    public:
        void ConnectToAppContext(const IPtr<IQxApplicationContext>&) override {}
        void Activate() override {}
        void Deactivate() override {}
        bool GetActivated() override { return false; }
        void Refresh() override {}
        String GetName() override { return u"Half"; }
        void SetName(const String&) override {}
        void LoadProperties(TQxParameters*) override {}
        void SaveProperties(TQxParameters*) override {}
        void ResetToDefault() override {}
        bool GetReadOnly() override { return false; }
        void SetReadOnly(bool) override {}
        void FocusControl(TDataSource*, const String&, bool&) override {}
        bool CanLeave() override { return false; }
        void Resync() override {}
        void SetFirstFocus() override {}
    };
    IPtr<IQxFrame> half(static_cast<IQxFrame*>(QxNew<THalfFrame>()));
    // When Add raises, the frame must not stay in the list, neither to be found by name nor to be
    // asked in later walks.
    EXPECT_THROW(Controller->Add(half), EIntfCastError);
    EXPECT_FALSE(Controller->FindFrame(u"Half"));
    // a refusing frame left behind would block every page change
    EXPECT_TRUE(RootFrame()->CanLeave());
}

TEST_F(Frames, DisposingTheTreeDisposesEveryFrameAndChildControllersLeaveTheirParent) {
    IPtr<IQxFrame> a = AddFrame(u"A", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    IPtr<IQxFrameController> child = Controller->New(u"child");
    IPtr<IQxFrameController> grandchild = child->New(u"grandchild");
    IPtr<IQxFrame> g = grandchild->Add(u"G", IPtr<IQxWinControl>(QxNew<TTestDock>()), TestClassID(2), {}, nullptr, TGUID{}, nullptr);
    a->Activate();
    g->Activate();
    // a child made by New has the application context at once, the context after the next InitContext
    EXPECT_TRUE(SameObject(Supports<IQxAppContext>(grandchild)->GetAppContext(), IPtr<IQxApplicationContext>(App.get())));
    // Disposing of a controller disposes of its frames and takes it out of its parent. The child
    // can therefore still be walked afterwards, without running into the disposed grandchild,
    // which raises on use.
    Supports<IQxDisposable>(grandchild)->Dispose();
    EXPECT_TRUE(Form(1)->Disposed);
    EXPECT_THROW(grandchild->FormShow(), EFrameController);
    EXPECT_TRUE(Supports<IQxFrame>(child)->CanLeave());
    // removing a frame leaves it alive and pointing at the controller
    Controller->Remove(a);
    EXPECT_FALSE(Controller->FindFrame(u"A"));
    EXPECT_TRUE(SameObject(Supports<IQxFrameControllerKeeper>(a)->GetFrameController(), Controller));
    // Put back so that the disposal of the tree reaches it. A removed frame is no longer the
    // controller's to dispose, and Form(0) would stay as it is.
    Controller->Add(a);
    ::Dispose<IPtr<IQxFrameController>>::Now(Controller);
    EXPECT_TRUE(Form(0)->Disposed);
    try {
        // The child was disposed of along with the root. The local reference only keeps the object
        // alive, so that it can still answer with this error.
        child->FormShow();
        FAIL();
    } catch (const EFrameController& e) {
        EXPECT_EQ(e.Message(), u"Was disposed!");
    }
}

namespace {

// The event subscription of a dataset, as the framework's datasets offer it.
class TEventsOfDataSet : public TQxInterfacedObject, public IQxDatasetEvents {
    QX_CLASS(TEventsOfDataSet, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxDatasetEvents)
public:
    std::vector<IPtr<IQxDataSetNotifyEventHandler>> Handlers;
    void AddEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) override { Handlers.push_back(AEvent); }
    void RemoveEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) override {
        // Removes every entry equal to the handler. A handler that was never added changes
        // nothing.
        Handlers.erase(std::remove(Handlers.begin(), Handlers.end(), AEvent), Handlers.end());
    }
    void Scroll() {
        // Walks a copy, because a handler may add or remove handlers while it runs, which would
        // invalidate the iterators of the list itself. A handler removed during the walk is still
        // called in that round.
        for (auto& h : std::vector<IPtr<IQxDataSetNotifyEventHandler>>(Handlers))
            h->Invoke(nullptr);
    }
};

} // namespace

TEST_F(Frames, AScrollOfTheFramesDataSetRefreshesAShownFormAndRecordsItForAHiddenOne) {
    TDataSource source, other;
    TQxMemoryDataset data;
    IPtr<IQxFrame> frame = Controller->Add(u"F", IPtr<IQxWinControl>(QxNew<TTestDock>()), TestClassID(1), {}, &source, TGUID{}, nullptr);
    IPtr<TEventsOfDataSet> events(QxNew<TEventsOfDataSet>());
    const IPtr<IQxDatasetEvents> asEvents(static_cast<IQxDatasetEvents*>(events.get()));
    // another source, or no events: nothing
    Supports<IQxFrame2>(Controller)->DatasetChangedOn(&other, asEvents);
    Supports<IQxFrame2>(Controller)->DatasetChangedOn(&source, nullptr);
    EXPECT_TRUE(events->Handlers.empty());
    source.SetDataSet(&data);
    // This time the source is the frame's own and has a dataset, so the frame subscribes to its
    // events.
    Supports<IQxFrame2>(Controller)->DatasetChangedOn(&source, asEvents);
    ASSERT_EQ(events->Handlers.size(), 1u);
    events->Scroll(); // no form yet: dropped
    frame->Activate();
    Log.clear();
    events->Scroll();
    EXPECT_EQ(Log, (TFrameLog{u"form1: Refresh"}));
    frame->Deactivate();
    Log.clear();
    // The hidden form is not touched. The frame records the refresh, and the next activation
    // replays it between the data source and Activate.
    events->Scroll();
    EXPECT_TRUE(Log.empty());
    frame->Activate();
    EXPECT_EQ(Log, (TFrameLog{u"form1: ActivateDataSource", u"form1: Refresh", u"form1: Activate"}));
    source.SetDataSet(nullptr);
    // With no dataset left on the source, the same call ends the subscription, so later scrolls do
    // not reach the frame.
    Supports<IQxFrame2>(Controller)->DatasetChangedOn(&source, asEvents);
    EXPECT_TRUE(events->Handlers.empty());
}

TEST_F(Frames, AFormThatClosesTheDialogOrAnotherFrameWhileItRunsEndsTheWalkQuietly) {
    // the dialog goes while the first frame replays its settings: the frame stops, the walk ends
    IPtr<IQxFrame> a = AddFrame(u"A", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    IPtr<IQxFrame> b = AddFrame(u"B", 2, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    // The form must exist before its hook can be set, so the frame is shown once and hidden again.
    // The settings and the read-only flag that follow then wait for the next activation.
    a->Activate();
    a->Deactivate();
    TQxParameters settings;
    a->LoadProperties(&settings);
    a->SetReadOnly(true);
    Controller->SetIsInteractive(true);
    Log.clear();
    // Runs inside the form's own call, after the line is logged, and so disposes of the controller
    // and the frame while both are still at work. Each must check after a call to a form whether
    // it is still alive.
    Form(0)->AfterWrite = [this](const String& AText) {
        if (AText.starts_with(u"LoadProperties")) ::Dispose<IPtr<IQxFrameController>>::Now(Controller);
    };
    // The reference returned by RootFrame() lasts until the whole expression ends, so the
    // controller object outlives its own disposal while the walk unwinds.
    EXPECT_NO_THROW(RootFrame()->Activate());
    // SetReadOnly and Activate would have come next, but nothing follows the disposal. The text
    // after LoadProperties is blank because the settings hold no "Value".
    EXPECT_EQ(Log, (TFrameLog{u"form1: ActivateDataSource", u"form1: LoadProperties ", u"form1: Dispose"}));
    EXPECT_EQ(Forms.size(), 1u); // the second frame, disposed with the dialog, made no form
}

TEST_F(Frames, AFrameThatAnotherRemovesAndDisposesDuringABroadcastIsNotCalledAgain) {
    Controller->SetIsInteractive(true);
    IPtr<IQxFrame> c = AddFrame(u"C", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    c->Activate();
    // each round: a shown frame D, which C's form takes away when it is called
    const std::vector<std::pair<String, std::function<void(const IPtr<IQxFrame>&)>>> operations = {
        {u"Refresh", [](const IPtr<IQxFrame>& f) { f->Refresh(); }},
        {u"Activate", [](const IPtr<IQxFrame>& f) { f->Activate(); }},
        {u"Deactivate", [](const IPtr<IQxFrame>& f) { f->Deactivate(); }},
    };
    for (const auto& [name, operation] : operations) {
        // Added after "C", so each walk calls C's form first and "D" is gone before its turn. The
        // name is free again in every round because the hook removed the previous "D".
        IPtr<IQxFrame> d = AddFrame(u"D", 2, IPtr<IQxWinControl>(QxNew<TTestDock>()));
        d->Activate();
        Log.clear();
        // The captured reference keeps the frame alive through Remove and Dispose. The hook runs
        // at every write of form1, so the lookup by name makes sure the removal happens once.
        Form(0)->AfterWrite = [this, d](const String&) {
            if (!Controller->FindFrame(u"D")) return;
            Controller->Remove(d);
            Supports<IQxDisposable>(d)->Dispose();
        };
        EXPECT_NO_THROW(operation(RootFrame())) << ToUtf8(name);
        const auto gone = std::find(Log.begin(), Log.end(), u"form2: Dispose");
        // Must stop the test when nothing is found, since the search below starts at gone + 1,
        // which is not valid past the end.
        ASSERT_NE(gone, Log.end()) << ToUtf8(name);
        EXPECT_TRUE(std::none_of(gone + 1, Log.end(), [](const String& s) { return s.starts_with(u"form2"); }))
            << ToUtf8(name);
        // Cleared before C is activated again, as that writes to the log too. It also lets go of
        // the reference to "D".
        Form(0)->AfterWrite = nullptr;
        // Leaves C shown for the next round, whatever the operation did to it.
        c->Activate();
    }
}

TEST_F(Frames, AHiddenFrameWhoseFormClosesTheDialogWhenFocusedIsLeftAlone) {
    IPtr<IQxFrame> a = AddFrame(u"A", 1, IPtr<IQxWinControl>(QxNew<TTestDock>()));
    a->Activate();
    a->Deactivate();
    Form(0)->AfterWrite = [this](const String& AText) {
        if (AText.starts_with(u"FocusControl")) ::Dispose<IPtr<IQxFrameController>>::Now(Controller);
    };
    Log.clear();
    bool focused = false;
    EXPECT_NO_THROW(a->FocusControl(nullptr, u"Amount", focused));
    EXPECT_FALSE(focused);
    // The focus was not taken, so the frame would normally hide again. Here it was disposed of in
    // the meantime, and no Deactivate may follow the Dispose.
    EXPECT_EQ(Log, (TFrameLog{u"form1: ActivateDataSource", u"form1: Activate", u"form1: FocusControl Amount",
                              u"form1: Dispose"}));
}
