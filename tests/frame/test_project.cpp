// The project extensions and their list, the DLL application object and the DLL project runner with its
// attach and detach sequence.
#include "ProjectFixture.h"

#include "frame/iZelvorStyleManagerACe.h"
#include "frame/uProjectExtensions.h"
#include "system/uAppContext.h"

namespace {

// Checks how calls fan out over a list of project extensions, what a DLL's application object
// refuses, and how the DLL runner attaches and detaches a project. The recording extensions,
// project and log append to one list, Events(), and most tests compare it with an exact sequence,
// so the order of the strings is what is being tested. Runner tests set the static switches of
// TTestProject first, then call RunApp, which creates the project and puts its handler into the
// procedure variable; calling that variable with a reason code plays the part of the system
// loader. RunningProject() is shared state too, so a test that attaches also detaches.
void* fAny = nullptr;
using Strings = std::vector<std::string>;

// The list gets its context before it is handed out, because a list without one refuses
// registrations.
IPtr<IQxProjectExtensions> NewConnectedList(const IPtr<IQxApplicationContext>& AContext) {
    IPtr<IQxProjectExtensions> list = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
    Supports<IQxAppContext2>(list)->ConnectToAppContext(AContext);
    return list;
}

// Registration belongs to the internals interface. The order of the vector becomes the order in
// which the members are called.
void RegisterAll(const IPtr<IQxProjectExtensions>& AList, const std::vector<IPtr<IQxProjectExtension>>& AMembers) {
    Supports<IQxProjectExtensionsInternals>(AList)->RegisterExtensions(AMembers);
}

// --- the extension list ---------------------------------------------------------------------------------

TEST_F(ProjectTest, EveryCallReachesTheMembersInRegistrationOrder) {
    IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
    RegisterAll(list, {NewExtension(u"A"), NewExtension(u"B")});
    // Registering is enough to connect a member to the list's context; no separate call is made
    // for it.
    EXPECT_EQ(Events(), (Strings{"A.Connect", "B.Connect"}));
    Events().clear();
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    list->RegisterAplicationContextExtensions(project, fCtx);
    list->InitializeAplicationContextExtensions(project, fCtx);
    // Level 4 opens a block and level 5 closes it. Registration has one pair around both members,
    // while initialisation has an outer pair and a further pair for each member, which explains
    // the two closing lines in a row at the end.
    EXPECT_EQ(Events(), (Strings{"log 4:RegisterAplicationContextExtensions", "A.Register", "B.Register", "log 5:",
                                 "log 4:InitializeAplicationContextExtensions",
                                 "log 4:TRecordingExtension.InitializeAplicationContextExtensions", "A.Initialize",
                                 "log 5:", "log 4:TRecordingExtension.InitializeAplicationContextExtensions",
                                 "B.Initialize", "log 5:", "log 5:"}));
    Events().clear();
    list->OnError(project, nullptr, u"x");
    list->OnAbort(project);
    list->OnUnhandledException(project, nullptr, u"x");
    list->DisconnectedFromServer(project, true);
    list->InitializeLifeNotification();
    list->FinalizeLifeNotification();
    list->RunPreparation(project);
    list->AfterLogin(project, true);
    list->CheckActiveCodePage(project);
    list->CheckLCIDCodePage(project);
    list->CheckSingleVersion(project);
    list->UpdateConfiguration(project);
    list->SetNonInteractiveMode(project, nullptr);
    list->AboutConsoleApplication(project);
    list->AboutFinishConsoleApplication(project);
    list->Stop(project);
    Supports<IQxDisposable>(list)->Dispose();
    // Built hook by hook with the members inside, so B hears a hook before A hears the next one:
    // A.OnError, B.OnError, A.OnAbort and so on. Seventeen hooks for two members make 34 events,
    // and the final disposals bring them to 36. The hook strings are those the recorder writes,
    // some shorter than the method names.
    Strings expected;
    for (const char* hook :
         {"OnError", "OnAbort", "OnUnhandledException", "Disconnected", "InitializeLife", "FinalizeLife",
          "RunPreparation", "AfterLogin", "CheckActiveCodePage", "CheckLCIDCodePage", "CheckSingleVersion",
          "UpdateConfiguration", "SetNonInteractiveMode", "AboutConsole", "AboutFinishConsole", "Stop", "Dispose"})
        for (const char* member : {"A", "B"}) expected.push_back(std::string(member) + "." + hook);
    // the list lets go of its members: their destruction runs the hook once more
    expected.insert(expected.end(), {"A.Dispose", "B.Dispose"});
    EXPECT_EQ(Events(), expected);
    // a disposed list is not disposed again; the members' own destruction runs their hook once more
    Events().clear();
    Supports<IQxDisposable>(list)->Dispose();
    EXPECT_TRUE(Events().empty());
}

TEST_F(ProjectTest, AnEmptyListWritesOnlyItsOwnLines) {
    IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    list->RegisterAplicationContextExtensions(project, fCtx);
    list->InitializeAplicationContextExtensions(project, fCtx);
    list->RunPreparation(project);
    list->Stop(project);
    // Only registering and initialising write lines for the list itself; RunPreparation and Stop
    // add nothing when there are no members.
    EXPECT_EQ(Events(), (Strings{"log 4:RegisterAplicationContextExtensions", "log 5:",
                                 "log 4:InitializeAplicationContextExtensions", "log 5:"}));
}

// A member whose stop hook disposes the list it belongs to, or lets go of the list's last reference.
class TListEndingExtension : public TRecordingExtension {
public:
    // Static, because the member is created without arguments and the test keeps no pointer to it.
    // While set, it counts as an owner of the list.
    static inline IPtr<IQxProjectExtensions> List;
    // Picks the way the list ends: false disposes it inside the hook, true merely drops the
    // reference.
    static inline bool Release = false;
    TListEndingExtension() : TRecordingExtension(u"E") {}

protected:
    // Records the stop first, then moves the reference into a local variable. With Release set,
    // that local is the last counted owner outside the running call, and it goes when the hook
    // returns, in the middle of the list's round.
    void DoStop(const IPtr<IQxProject>& AProject) override {
        TRecordingExtension::DoStop(AProject);
        const IPtr<IQxProjectExtensions> list = std::move(List);
        // Leaves the static empty whatever a move does to its source, so the list is not held on
        // into the next pass or another test.
        List = nullptr;
        if (list && !Release) Supports<IQxDisposable>(list)->Dispose();
    }
};

TEST_F(ProjectTest, AMemberThatEndsTheListEndsTheFanOut) {
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    // Both endings run through the same steps; the list and its members are built anew for each.
    for (const bool release : {false, true}) {
        IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
        RegisterAll(list, {MakeIntf<IQxProjectExtension, TListEndingExtension>(), NewExtension(u"B")});
        TListEndingExtension::List = list;
        TListEndingExtension::Release = release;
        Events().clear();
        // A plain pointer adds no reference. It has to be taken before the next line clears the
        // counted one, and it must not be used after Stop, when the list may be gone.
        IQxProjectExtensions* caller = list.get();
        list = nullptr; // the member's reference is the last
        caller->Stop(project);
        // members the list has disposed hear no more calls from it; a list let go of lives to the end of the
        // round (the last two lines: the members' destruction)
        const Strings expected = release ? Strings{"E.Stop", "B.Stop", "E.Dispose", "B.Dispose", "E.Dispose", "B.Dispose"}
                                         : Strings{"E.Stop", "E.Dispose", "B.Dispose", "E.Dispose", "B.Dispose"};
        // B.Stop is the difference: it is present when the list was only released and absent when
        // the list was disposed during E's hook.
        EXPECT_EQ(Events(), expected) << release;
    }
}

TEST_F(ProjectTest, ARaisingMemberStopsTheFanOutAndTheLeaveLine) {
    IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
    // The second argument names the hook in which the extension raises, here B in Register.
    RegisterAll(list, {NewExtension(u"A"), NewExtension(u"B", u"Register"), NewExtension(u"C")});
    Events().clear();
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    EXPECT_THROW(list->RegisterAplicationContextExtensions(project, fCtx), EConvertError);
    // B records its call before raising, so it appears; C is not reached. The closing level 5 line
    // is missing too, as it is written only when the round ends normally.
    EXPECT_EQ(Events(), (Strings{"log 4:RegisterAplicationContextExtensions", "A.Register", "B.Register"}));
}

TEST_F(ProjectTest, ArgumentsAndContextsAreChecked) {
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
    RegisterAll(list, {NewExtension(u"A")});
    // Drops the A.Connect left by the registration; otherwise the check for an empty record below
    // would fail.
    Events().clear();
    try {
        list->InitializeAplicationContextExtensions(nullptr, fCtx);
        FAIL() << "no exception";
    } catch (const EProjectException& e) {
        EXPECT_EQ(e.Message(), u"Project cannot be nil!");
    }
    EXPECT_TRUE(Events().empty()); // nothing logged before the check
    try {
        list->RegisterAplicationContextExtensions(project, nullptr);
        FAIL() << "no exception";
    } catch (const EProjectExceptionNilTopAppContext& e) {
        // A missing context has an exception class of its own, so a caller can tell it from a
        // missing project.
        EXPECT_EQ(e.Message(), u"TopAppContext cannot be nil!");
    }
    EXPECT_THROW(list->Stop(nullptr), EProjectException);
    // a nil extension, and registration into a list without a context
    try {
        Supports<IQxProjectExtensionsInternals>(list)->RegisterExtension(nullptr);
        FAIL() << "no exception";
    } catch (const ECannotRegisterNil& e) {
        EXPECT_EQ(e.Message(), u"Cannot register nil extension!");
    }
    IPtr<IQxProjectExtensions> unconnected = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
    try {
        Supports<IQxProjectExtensionsInternals>(unconnected)->RegisterExtension(NewExtension(u"X"));
        FAIL() << "no exception";
    } catch (const EProjectException& e) {
        EXPECT_EQ(e.Message(), u"Aplikačný kontext nie je k dispozícii!");
    }
    // The refused extension has not been stored in part. The cast down to the class is valid
    // because MakeIntf created exactly that class, and it is needed to reach Count, which is
    // called here on the object itself.
    EXPECT_EQ(static_cast<TQxProjectExtensions*>(Supports<IQxProjectExtensionsInternals>(unconnected).get())->Count(), 0);
    // an extension connected to nothing stores nil and then refuses
    IPtr<IQxProjectExtension> extension = NewExtension(u"E");
    EXPECT_THROW(Supports<IQxAppContext2>(extension)->ConnectToAppContext(nullptr), EProjectException);
    EXPECT_THROW(Supports<IQxAppContext>(extension)->GetAppContext(), EProjectException);
    // a disposed list refuses a registration without connecting the extension to its context first
    Supports<IQxDisposable>(list)->Dispose();
    IPtr<IQxProjectExtension> late = NewExtension(u"L");
    EXPECT_THROW(Supports<IQxProjectExtensionsInternals>(list)->RegisterExtension(late), EProjectExtensions);
    // Had the list connected the extension before refusing it, this call would return a context
    // instead of raising.
    EXPECT_THROW(Supports<IQxAppContext>(late)->GetAppContext(), EProjectException);
}

TEST_F(ProjectTest, AMemberFailingItsDisposalDoesNotKeepTheOthersFromTheirs) {
    IPtr<IQxProjectExtensions> list = NewConnectedList(fCtx);
    // B is set to raise in its disposal and stands in the middle, so that C shows whether the
    // round goes on after the failure.
    RegisterAll(list, {NewExtension(u"A"), NewExtension(u"B", u"Dispose"), NewExtension(u"C")});
    Events().clear();
    try {
        Supports<IQxDisposable>(list)->Dispose();
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The failure is held back until the other members have had their turn and is then passed
        // on to the caller.
        EXPECT_EQ(e.Message(), u"B failed in Dispose");
    }
    // Two rounds of three: the disposal asked for, then the members' destruction. B records in
    // both, and nothing from the second round takes the place of the exception caught above.
    EXPECT_EQ(Events(), (Strings{"A.Dispose", "B.Dispose", "C.Dispose", "A.Dispose", "B.Dispose", "C.Dispose"}));
}

// --- the DLL application object -------------------------------------------------------------------------

TEST_F(ProjectTest, TheDLLApplicationAcceptsOnlyInitializeAndRun) {
    // Initialize and Run have to return quietly because the attach sequence calls both; the
    // operations in the table below raise.
    IPtr<IQxApplication> app = MakeIntf<IQxApplication, TQxDLLApplication>();
    app->Initialize();
    app->Run();
    // Each call is wrapped together with its name, so one loop can make the same checks and say
    // which operation failed them.
    const std::vector<std::pair<const char*, std::function<void()>>> refused{
        {"GetTitle", [&] { app->GetTitle(); }},
        {"SetTitle", [&] { app->SetTitle(u"x"); }},
        {"GetHandle", [&] { app->GetHandle(); }},
        {"GetMainFormOnTaskBar", [&] { app->GetMainFormOnTaskBar(); }},
        {"SetMainFormOnTaskBar", [&] { app->SetMainFormOnTaskBar(true); }},
        {"GetTerminated", [&] { app->GetTerminated(); }},
        {"CreateForm", [&] { app->CreateForm(nullptr); }},
        {"ProcessMessages", [&] { app->ProcessMessages(); }},
        {"Terminate", [&] { app->Terminate(); }},
        {"GetShowMainForm", [&] { app->GetShowMainForm(); }},
        {"SetShowMainForm", [&] { app->SetShowMainForm(false); }},
        {"GetExeName", [&] { app->GetExeName(); }},
        {"ShowException", [&] { app->ShowException(nullptr); }},
        {"GetMainForm", [&] { app->GetMainForm(); }},
        {"CreateHandle", [&] { app->CreateHandle(); }},
        {"GetOnException", [&] { app->GetOnException(); }},
        {"SetOnException", [&] { app->SetOnException(nullptr); }},
        {"GetOnMessage", [&] { app->GetOnMessage(); }},
        {"SetOnMessage", [&] { app->SetOnMessage(nullptr); }},
    };
    for (const auto& [name, call] : refused) {
        try {
            call();
            // ADD_FAILURE lets the loop go on to the next operation, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << name << " did not raise";
        } catch (const ENotImplmented& e) {
            // The text and the class name are compared letter for letter, with the spelling they
            // have in the code.
            EXPECT_EQ(e.Message(), u"Method not implemented in DLLApplication") << name;
            EXPECT_EQ(e.ClassName(), u"ENotImplmented");
        }
    }
}

// --- the DLL project runner -----------------------------------------------------------------------------

std::vector<Integer>& ChainedReasons() {
    // One vector for the whole run of the program; a test that compares it has to clear it first.
    static std::vector<Integer> reasons;
    return reasons;
}
// Plays a procedure that was installed before the runner's own. It writes to two places: the
// vector gives the bare order of reasons, the event shows where the call falls among the project's
// steps.
void PreviousProc(Integer AReason) {
    ChainedReasons().push_back(AReason);
    Record(u"previous " + IntToStr(AReason));
}

TEST_F(ProjectTest, AttachRunsTheSequenceAndDetachDisposesInOrder) {
    // Each pair is an extension name and the hook in which it should raise; an empty hook means it
    // does not raise.
    TTestProject::ExtensionsToAdd = {{u"A", u""}, {u"B", u""}};
    ChainedReasons().clear();
    // RunApp takes this variable by reference: it keeps the old procedure for chaining and stores
    // its own handler in its place.
    TDLLProc dllProc = &PreviousProc;
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    EXPECT_EQ(dllProc, &DLLHandler);
    ASSERT_TRUE(RunningProject());
    // The application is created before the extensions are connected, and both are registered
    // before either is initialised. Application.Initialize falls between the code page checks and
    // UpdateConfiguration, and Application.Run comes last. The earlier procedure hears reason 1
    // only after the attach block has been closed, so it finds the project already started.
    EXPECT_EQ(Events(),
              (Strings{"line PROCESS_ATTACH", "line ProcessAttach()", "line -->", "CreateApplication", "A.Connect",
                       "B.Connect", "line RegisterAplicationContextExtensions()", "line -->", "A.Register",
                       "B.Register", "line <--", "line InitializeAplicationContextExtensions()", "line -->",
                       "line TRecordingExtension.InitializeAplicationContextExtensions()", "line -->", "A.Initialize",
                       "line <--", "line TRecordingExtension.InitializeAplicationContextExtensions()", "line -->",
                       "B.Initialize", "line <--", "line <--", "A.RunPreparation", "B.RunPreparation",
                       "A.CheckActiveCodePage", "B.CheckActiveCodePage", "A.CheckLCIDCodePage",
                       "B.CheckLCIDCodePage", "Application.Initialize", "A.UpdateConfiguration",
                       "B.UpdateConfiguration", "BeforeSetStyle", "BeforeRun", "Application.Run",
                       "line <-- (ProcessAttach)", "previous 1"}));
    EXPECT_EQ(UpperApplicationName(), u"HOST (TestTool)");
    // the project's context is a child of the top context
    IPtr<IQxApplicationContext> own = Supports<IQxAppContext>(RunningProject())->GetAppContext();
    ASSERT_TRUE(own);
    EXPECT_FALSE(SameObject(own, GetTopAppContext()));

    Events().clear();
    dllProc(DLL_THREAD_ATTACH);
    dllProc(DLL_THREAD_DETACH);
    dllProc(DLL_PROCESS_DETACH);
    // The thread reasons 2 and 3 go straight to the earlier procedure and leave the project alone.
    // On process detach the project's own hook runs before its extensions are disposed, the log
    // outlives the extensions, and the project goes after its log. Reason 0 is chained last, once
    // the clean-up is complete.
    EXPECT_EQ(Events(), (Strings{"previous 2", "previous 3", "line PROCESS_DETACH", "Project.DoDispose", "A.Dispose",
                                 "B.Dispose", "A.Dispose", "B.Dispose", "log freed", "project destroyed",
                                 "previous 0"}));
    EXPECT_FALSE(RunningProject());
    EXPECT_EQ(ChainedReasons(), (std::vector<Integer>{1, 2, 3, 0}));
    EXPECT_THROW(own->GetExtension(IQxDisposable::IID, &fAny), Exception); // the own context is disposed
}

// A style manager that fails to load its style.
class TFailingStyles : public TQxApplicationContextExtension, public IQxZelvorStyleManagerACe {
    QX_CLASS(TFailingStyles, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxZelvorStyleManagerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    // Records before it raises, so the test can tell a failed attempt from one that was not made.
    void SetStyleFromRegistry(TSelectedStyle AStyle) override {
        Record(u"SetStyleFromRegistry " + IntToStr(static_cast<Integer>(AStyle)));
        throw EConvertError(u"Štýl sa nedá načítať");
    }
    // any other operation reached is a wrong slot
    void SetSystemStyle(bool) override { Record(u"style SetSystemStyle"); }
    void SetZelvorStyle() override { Record(u"style SetZelvorStyle"); }
    Integer GetZELVORColor(const String&) override { Record(u"style GetZELVORColor"); return 0; }
    TSelectedStyle GetSelectedStyle() override { Record(u"style GetSelectedStyle"); return TSelectedStyle::ssSystem; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override { Record(u"style SetSelectedStyle"); }
    void SaveSelectedStyleToRegistry() override { Record(u"style SaveSelectedStyleToRegistry"); }
    void SaveStyleToRegistry(TSelectedStyle) override { Record(u"style SaveStyleToRegistry"); }
    void ReloadColorForZelvorStyle(Integer) override { Record(u"style ReloadColorForZelvorStyle"); }
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override { Record(u"style ReloadColorAndBitmaps"); }
};

TEST_F(ProjectTest, AStyleThatCannotBeSetDoesNotStopTheStart) {
    // The manager must be registered before RunApp, since the style is set during the attach. It
    // goes into the top context and the project still reaches it, although the project works with
    // a context of its own. The cast picks one of the object's interface bases for the general
    // pointer.
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxZelvorStyleManagerACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(new TFailingStyles)));
    TDLLProc dllProc = nullptr;
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    EXPECT_TRUE(RunningProject());
    // The 2 is the numeric value of the requested style. One attempt is made, and the next check
    // shows that no other operation of the manager is tried after the failure.
    EXPECT_EQ(EventsStartingWith("SetStyle"), (Strings{"SetStyleFromRegistry 2"}));
    EXPECT_TRUE(EventsStartingWith("style ").empty());
    EXPECT_EQ(EventsStartingWith("Application.Run"), (Strings{"Application.Run"}));
    // Detaching ends the running project, which is shared state and would otherwise be left behind
    // by this test.
    dllProc(DLL_PROCESS_DETACH);
}

TEST_F(ProjectTest, WithoutAnEarlierProcedureNothingIsChained) {
    // A nil procedure is a legal start: the handler then has nothing to pass the reasons on to.
    TDLLProc dllProc = nullptr;
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    EXPECT_TRUE(RunningProject());
    dllProc(DLL_PROCESS_DETACH);
    EXPECT_FALSE(RunningProject());
    EXPECT_TRUE(EventsStartingWith("previous").empty());
    // a second run does not chain the handler to itself
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    // The second RunApp received a variable that already held the handler. Had it been stored as
    // the earlier procedure, this detach would call itself without end.
    dllProc(DLL_PROCESS_DETACH);
    EXPECT_FALSE(RunningProject());
}

TEST_F(ProjectTest, AFailingAttachIsLoggedTheProjectDisposedAndTheFailurePassedOn) {
    // The application is the first thing made after the attach block opens, so its failure comes
    // before an extension is connected.
    TTestProject::ApplicationFails = true;
    ChainedReasons().clear();
    TDLLProc dllProc = &PreviousProc;
    try {
        TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Aplikácia sa nedá vytvoriť");
    }
    // The failure is logged while the log still exists, then the block is closed, and only then is
    // the project disposed and its log freed. There is no "previous 1": a failed attach is not
    // announced to the earlier procedure.
    EXPECT_EQ(Events(), (Strings{"line PROCESS_ATTACH", "line ProcessAttach()", "line -->", "CreateApplication",
                                 "line Nastala chyba (EConvertError)\r\nAplikácia sa nedá vytvoriť",
                                 "line <-- (ProcessAttach)", "Project.DoDispose", "log freed", "project destroyed"}));
    EXPECT_FALSE(RunningProject());
    EXPECT_TRUE(ChainedReasons().empty());
    // a detach after the failed attach finds nothing to do
    Events().clear();
    dllProc(DLL_PROCESS_DETACH);
    // Only the chained call remains. No PROCESS_DETACH line appears, as the project and its log
    // went with the failed attach.
    EXPECT_EQ(Events(), (Strings{"previous 0"}));
}

TEST_F(ProjectTest, AFailingAttachWhoseCleanUpFailsTooReportsTheAttachFailure) {
    TTestProject::ApplicationFails = true;
    // A second failure is arranged for the clean-up that follows the first.
    TTestProject::DisposeFails = true;
    TDLLProc dllProc = nullptr;
    try {
        TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The caller gets the cause, not the later failure from DoDispose, which would hide why
        // the attach did not succeed.
        EXPECT_EQ(e.Message(), u"Aplikácia sa nedá vytvoriť");
    }
    EXPECT_FALSE(RunningProject());
    // A raising DoDispose does not cut the clean-up short; the log is still released.
    EXPECT_EQ(EventsStartingWith("log freed"), (Strings{"log freed"}));
}

TEST_F(ProjectTest, WithoutALogNothingIsLoggedAndTheProjectIsDisposed) {
    TTestProject::LogFails = true;
    TDLLProc dllProc = nullptr;
    EXPECT_THROW(TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc), EFCreateError);
    // The log is made before the application, so CreateApplication is missing here. With no log
    // there is neither an error line nor a "log freed", yet the project is still disposed and
    // destroyed.
    EXPECT_EQ(Events(), (Strings{"Project.DoDispose", "project destroyed"}));
    EXPECT_FALSE(RunningProject());
}

TEST_F(ProjectTest, AnExtensionFailingAtDetachIsLoggedAndTheRestIsStillDisposed) {
    // A raises in its disposal and, through the switch below, DoDispose raises as well: two
    // failures within one detach.
    TTestProject::ExtensionsToAdd = {{u"A", u"Dispose"}, {u"B", u""}};
    TTestProject::DisposeFails = true;
    TDLLProc dllProc = nullptr;
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    IPtr<IQxApplicationContext> own = Supports<IQxAppContext>(RunningProject())->GetAppContext();
    Events().clear();
    try {
        dllProc(DLL_PROCESS_DETACH);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"DoDispose failed"); // the first failure
    }
    // Both failures are written, though only the first is passed on. DoDispose's is logged at
    // once; A's follows after both members have been disposed and destroyed, because the list
    // holds it back until its round is over. The log has to be freed after that, or the second
    // line would be lost.
    EXPECT_EQ(Events(), (Strings{"line PROCESS_DETACH", "Project.DoDispose",
                                 "line Nastala chyba (EConvertError)\r\nDoDispose failed", "A.Dispose", "B.Dispose",
                                 "A.Dispose", "B.Dispose", "line Nastala chyba (EConvertError)\r\nA failed in Dispose",
                                 "log freed", "project destroyed"}));
    EXPECT_FALSE(RunningProject());
    EXPECT_THROW(own->GetExtension(IQxDisposable::IID, &fAny), Exception); // the own context went too
}

TEST_F(ProjectTest, TheProjectRefusesWhatADLLCannotAnswer) {
    // Created directly instead of through RunApp, so this project has neither a log nor a context.
    IPtr<IQxProject> project(static_cast<IQxProject*>(QxNew<TTestProject>()));
    for (const auto& call : std::vector<std::function<void()>>{[&] { project->ApplicationTitle(); },
                                                              [&] { project->GetExitCode(); },
                                                              [&] { project->SetErrorExitCode(); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EDLLProject& e) {
            // The class caught is EDLLProject, but the name it reports is a different one; code
            // that compares names has to use the reported one.
            EXPECT_EQ(e.ClassName(), u"ENotImplemented");
            EXPECT_EQ(e.Message(), u"Method not implmented!");
        }
    }
    try {
        project->LogFmt(llText, u"%d riadkov", {3});
        FAIL() << "no exception";
    } catch (const ELogInstanceIsNil& e) {
        // The text is formatted first and carried inside the exception, so the message is not lost
        // with the missing log: %d and 3 give "3 riadkov".
        EXPECT_EQ(e.Message(), u"Logovanie nie je dostupné! Text správy:\r\n3 riadkov");
    }
    try {
        Supports<IQxAppContext>(project)->GetAppContext();
        FAIL() << "no exception";
    } catch (const EAppContextIsNil& e) {
        EXPECT_EQ(e.Message(), u"Aplikačný kontext nie je dostupný!");
    }
    // Dispose of a project that never attached finds every field empty, also twice
    Supports<IQxDisposable>(project)->Dispose();
    Supports<IQxDisposable>(project)->Dispose();
    // The second Dispose runs the hook again, so an override of DoDispose has to bear being called
    // twice. The prefix is matched with its capital letter, which leaves out "project destroyed".
    EXPECT_EQ(EventsStartingWith("Project."), (Strings{"Project.DoDispose", "Project.DoDispose"}));
}

TEST_F(ProjectTest, TheBaseProjectLogIsNamedDllTool) {
    // A local subclass, used to reach the log creation of the base class, where TTestProject would
    // supply its own behaviour.
    class TBaseLogProject : public TQxDLLProject {
    public:
        TQxCustomLog* MakeLog() { return CreateLog(); }
        IPtr<IQxApplication> CreateApplication() override { return nullptr; }
    };
    IPtr<IQxDLLProject> keep(static_cast<IQxDLLProject*>(QxNew<TBaseLogProject>()));
    // CreateLog hands the log over to its caller, who has to free it. The project itself is owned
    // by the interface reference above and must not be deleted through the cast pointer.
    std::unique_ptr<TQxCustomLog> log(static_cast<TBaseLogProject*>(keep.get())->MakeLog());
    EXPECT_EQ(log->Name(), u"DllTool");
}

} // namespace
