// The framework's project extensions (settings services, exception hooking, error messages), the hook
// libraries with the release of the top context, and the task-bar, GUI and dialog services.
#include "ProjectFixture.h"

#include "frame/iBuildInfoACe.h"
#include "frame/iFreeTimerLaterACe.h"
#include "frame/iProjectShutdownACe.h"
#include "frame/iTalmyrBIACe.h"
#include "frame/iTalmyrClientACe.h"
#include "frame/iTalmyrDataProtectionACe.h"
#include "frame/iTalmyrEnvACe.h"
#include "frame/iTalmyrScriptDebuggerACe.h"
#include "frame/iTalmyrServerACe.h"
#include "frame/iTalmyrTasksACe.h"
#include "frame/iTalmyrTelemetryACe.h"
#include "frame/iTalmyrUnusedNumbersACe.h"
#include "frame/uACeFactory.h"
#include "frame/uDLLHooks.h"
#include "frame/uDialogServices.h"
#include "frame/uExceptionHookLog.h"
#include "frame/uExceptionProvider.h"
#include "frame/uGUIServicesACe.h"
#include "frame/uInteractiveACe.h"
#include "frame/uMessageBoxWhenErrorProject.h"
#include "frame/uProjectExtensions.h"
#include "frame/uQxStackWalk.h"
#include "frame/uTalmyrProject.h"
#include "frame/uWinTaskBarACe.h"
#include "frame/uWindowsProject.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"

#include <dlfcn.h>
#include "runtime/iGenericsCollections.h"
#include "system/iQRLDllFunc.h"
#include "system/iThreadPoolConfigACe.h"

namespace {

// The literal is unsigned with its top bit set, so the cast turns it into a negative HRESULT,
// which counts as a failure.
constexpr HRESULT E_FAIL_TEST = static_cast<HRESULT>(0x80004005u);
using Strings = std::vector<std::string>;

// Runs the list calls of a start-up for AExtension in the test's context and the top context.
IPtr<IQxProjectExtensions> StartExtension(const IPtr<IQxApplicationContext>& AOwn, const IPtr<IQxProject>& AProject,
                                          const IPtr<IQxProjectExtension>& AExtension) {
    // The order matters: the list must know its context and hold the extension before the
    // registration, initialization and preparation calls can reach that extension. The caller gets
    // the list back and has to dispose it.
    IPtr<IQxProjectExtensions> list = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
    // The own context comes in through this connection, while the top context is passed to the
    // calls below. That is how one extension can serve both.
    Supports<IQxAppContext2>(list)->ConnectToAppContext(AOwn);
    Supports<IQxProjectExtensionsInternals>(list)->RegisterExtension(AExtension);
    list->RegisterAplicationContextExtensions(AProject, GetTopAppContext());
    list->InitializeAplicationContextExtensions(AProject, GetTopAppContext());
    list->RunPreparation(AProject);
    return list;
}

// Tells whether AContext can supply the service, without keeping it. QueryExtension hands back a
// counted reference through an untyped pointer, so a successful answer has to be released here;
// otherwise the service would outlive the disposal of its context.
bool Answers(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid) {
    void* p = nullptr;
    if (AContext->QueryExtension(AGuid, &p) != S_OK) return false;
    static_cast<IInterface*>(p)->_Release();
    return true;
}

TEST_F(ProjectTest, TheSettingsExtensionRegistersTenTopAndFourOwnServices) {
    // The own context is a child of the top one, so a service registered only at the top is still
    // found when the child is asked.
    IPtr<IQxApplicationContext> own =
        Supports<IQxApplicationContextInternals>(GetTopAppContext())->CreateChildContext();
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    IPtr<IQxProjectExtensions> list =
        StartExtension(own, project, MakeIntf<IQxProjectExtension, TQxTalmyrProject>());
    const std::vector<TGUID> top{IQxTalmyrEnvACe::IID,        IQxTalmyrClientACe::IID,
                                 IQxInteractiveACe::IID,      IQxFreeTimerLaterACe::IID,
                                 IQxTalmyrServerACe::IID,     IQxTalmyrBIACe::IID,
                                 IQxTalmyrScriptDebuggerACe::IID, IQxBuildInfoACe::IID,
                                 IQxTalmyrTelemetryACe::IID,  IQxThreadPoolConfigACe::IID};
    // These belong to the own context alone. The top context must not answer for them, because a
    // parent does not look into its children.
    const std::vector<TGUID> ownOnly{IQxTalmyrUnusedNumbersACe::IID, IQxProjectShutdownACe::IID,
                                     IQxTalmyrDataProtectionACe::IID, IQxTalmyrTasksACe::IID};
    // Each top service is asked for twice, directly and through the child. The GUID in the failure
    // text tells which entry of the list was missing.
    for (const TGUID& g : top) {
        EXPECT_TRUE(Answers(GetTopAppContext(), g)) << ToUtf8(GUIDToString(g));
        EXPECT_TRUE(Answers(own, g)) << ToUtf8(GUIDToString(g));
    }
    for (const TGUID& g : ownOnly) {
        EXPECT_FALSE(Answers(GetTopAppContext(), g)) << ToUtf8(GUIDToString(g));
        EXPECT_TRUE(Answers(own, g)) << ToUtf8(GUIDToString(g));
    }
    // a second registration of the same services fails in the first one
    EXPECT_THROW(list->RegisterAplicationContextExtensions(project, GetTopAppContext()), EApplicationContext);
    // The list goes before the context it is connected to.
    Supports<IQxDisposable>(list)->Dispose();
    Supports<IQxDisposable>(own)->Dispose();
}

class WindowsProjectTest : public ProjectTest {
protected:
    // The stack walk and the hook log are set up before a test can hook exceptions, and TearDown
    // takes them down in the reverse order.
    void SetUp() override {
        ProjectTest::SetUp();
        InitializeQxStackWalk();
        InitializeExceptionHookLog();
    }
    void TearDown() override {
        // Unhook answers false once nothing is hooked. The loop therefore removes whatever a test
        // left behind, including a hook the test took itself, before the log and the stack walk
        // are finalized.
        while (CFxExceptionProvider::Unhook()) {
        }
        FinalizeExceptionHookLog();
        FinalizeQxStackWalk();
        ProjectTest::TearDown();
    }
};

TEST_F(WindowsProjectTest, HooksAtRunPreparationAndUnhooksOnceAtDisposal) {
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    IPtr<IQxProjectExtension> windows = MakeIntf<IQxProjectExtension, TQxWindowsProject>();
    IPtr<IQxProjectExtensions> list = StartExtension(fCtx, project, windows);
    // The hook is already in place here because RunPreparation is the last call StartExtension
    // makes.
    EXPECT_TRUE(CFxExceptionProvider::IsHooked());
    Int64 count = 0;
    // Reading also resets the counter. Exceptions thrown during start-up are dropped here, so the
    // count read later covers the one throw below.
    ExceptionHookLog()->AtomicGetAndClear(count);
    try {
        throw EConvertError(u"x");
    } catch (const Exception& e) {
        // The trace is filled in while the hook is active, which shows that the stack walk is
        // connected as well as the log.
        EXPECT_FALSE(e.StackTrace().empty());
    }
    ExceptionHookLog()->AtomicGetAndClear(count);
    EXPECT_EQ(count, 1); // the hook log's notifier is installed
    // Disposing the list reaches the extension, which takes back its hook. The test never calls
    // Unhook for this.
    Supports<IQxDisposable>(list)->Dispose();
    EXPECT_FALSE(CFxExceptionProvider::IsHooked());
    // The same throw again, now unhooked. The counter was cleared by the previous read, so it has
    // to stay at 0.
    try {
        throw EConvertError(u"y");
    } catch (const Exception&) {
    }
    ExceptionHookLog()->AtomicGetAndClear(count);
    EXPECT_EQ(count, 0); // and removed again
    // a second disposal (the destruction of the extension runs one more) finds nothing hooked
    Supports<IQxDisposable>(windows)->Dispose();
    EXPECT_FALSE(CFxExceptionProvider::IsHooked());
    EXPECT_FALSE(CFxExceptionProvider::Unhook());
}

TEST_F(WindowsProjectTest, AHookThatCannotBeTakenIsReportedInTheProjectLog) {
    ASSERT_TRUE(CFxExceptionProvider::Hook()); // already hooked: the extension's hook answers false
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    IPtr<IQxProjectExtensions> list = StartExtension(fCtx, project, MakeIntf<IQxProjectExtension, TQxWindowsProject>());
    // A refused hook does not stop the start-up: StartExtension returns normally and the refusal
    // leaves exactly one line of this kind among the recorded events.
    EXPECT_EQ(EventsStartingWith("log 8:"), (Strings{"log 8:Exception system (raise hook) NOT hooked"}));
    Supports<IQxDisposable>(list)->Dispose();
}

// --- error messages -------------------------------------------------------------------------------------

struct TShownMessage {
    // Holds the arguments of one ShowMessage call, apart from the trailing integer, which the
    // recorder ignores.
    String Caption, Text;
    QRLMessageBox::TMsgDlgType Type;
    bool Beep;
    // May be a marker value instead of a real form, so it may be compared but not dereferenced.
    TQxForm* Parent;
};
// The recorded messages live in a function static because the dialog lambdas capture nothing and
// need a place they can reach. The list outlives a single test, so DialogTest clears it in SetUp.
std::vector<TShownMessage>& Shown() {
    static std::vector<TShownMessage> shown;
    return shown;
}
// Each pair is the dialog first and the parent it was shown over second, in the order of the
// calls.
std::vector<std::pair<TQxForm*, TQxForm*>>& Modals() {
    static std::vector<std::pair<TQxForm*, TQxForm*>> modals;
    return modals;
}

// Builds a set of dialog functions that open no window. ShowModal and ShowMessage record their
// arguments, and the functions with a result answer mrOk at once, so no test waits for a user.
TQxDialogServices TestDialogs() {
    TQxDialogServices d;
    d.ShowModal = [](TQxForm* AForm, TQxForm* AParent) {
        Modals().push_back({AForm, AParent});
        return mrOk;
    };
    d.Show = [](const String&, const String&, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons, Integer,
                QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) { return mrOk; };
    d.ShowMessage = [](const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType, bool ABeep,
                       TQxForm* AParent, Integer) { Shown().push_back({ACaption, AText, AType, ABeep, AParent}); };
    d.ShowSimpleMessage = [](const String&, TQxForm*) {};
    return d;
}

class DialogTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        Shown().clear();
        Modals().clear();
        // The address of the member is registered, not a copy, so the registration must not
        // outlast the fixture object.
        RegisterDialogServices(&fDialogs);
    }
    void TearDown() override {
        // Withdrawn first, while fDialogs still exists.
        RegisterDialogServices(nullptr);
        ProjectTest::TearDown();
    }
    // Filled when the fixture is constructed, which googletest does before it calls SetUp, so the
    // functions are ready when they are registered.
    TQxDialogServices fDialogs = TestDialogs();
};

TEST_F(DialogTest, ErrorsAreShownOnlyWhileTheRunIsInteractive) {
    // The message box extension asks the list's context for this service to learn whether it may
    // show anything.
    RegisterACe(fCtx, IQxInteractiveACe::IID, &NewACe<TQxInteractiveACe>);
    const IPtr<IQxProject> project = MakeIntf<IQxProject, TRecordingProject>();
    // StartExtension is not used here: the error calls need only a connected list with a
    // registered extension, without the registration and preparation steps.
    IPtr<IQxProjectExtensions> list = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
    Supports<IQxAppContext2>(list)->ConnectToAppContext(fCtx);
    Supports<IQxProjectExtensionsInternals>(list)->RegisterExtension(
        MakeIntf<IQxProjectExtension, TQxMessageBoxWhenErrorProject>());
    // Both kinds of error end in the same ShowMessage function, so two calls give two entries.
    list->OnError(project, nullptr, u"Chyba pri zápise");
    list->OnUnhandledException(project, nullptr, u"Neošetrená chyba");
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0].Caption, u"Titulok");
    EXPECT_EQ(Shown()[0].Text, u"Chyba pri zápise");
    EXPECT_EQ(Shown()[0].Type, QRLMessageBox::mdStop);
    EXPECT_FALSE(Shown()[0].Beep);
    // the marker of no explicit parent form: the box is shown top-most, without an owner
    EXPECT_EQ(Shown()[0].Parent, reinterpret_cast<TQxForm*>(cNoExplicitParentForm));
    EXPECT_EQ(Shown()[1].Text, u"Neošetrená chyba");
    // The switch is read at each error and not remembered from the start: the next OnError adds
    // nothing and the count stays at 2.
    AppContextGet<IQxInteractiveACe>(fCtx)->SetToNonInteractive();
    list->OnError(project, nullptr, u"ticho");
    EXPECT_EQ(Shown().size(), 2u);
    // a DLL project has no title: the message cannot be shown for it
    IPtr<IQxProject> dllProject(static_cast<IQxProject*>(QxNew<TTestProject>()));
    AppContextGet<IQxInteractiveACe>(fCtx); // still registered
    IPtr<IQxProjectExtensions> list2 = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
    // A context without the interactive service, to show that its absence raises an error and is
    // not taken as a silent no.
    IPtr<IQxApplicationContext> fresh = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    Supports<IQxAppContext2>(list2)->ConnectToAppContext(fresh);
    Supports<IQxProjectExtensionsInternals>(list2)->RegisterExtension(
        MakeIntf<IQxProjectExtension, TQxMessageBoxWhenErrorProject>());
    // This project has a title, so the exception can come only from the missing service. Once the
    // service is registered below, the DLL project gets further and fails on its title instead,
    // with a different exception type.
    EXPECT_THROW(list2->OnError(project, nullptr, u"x"), EApplicationContext); // no interactive service
    RegisterACe(fresh, IQxInteractiveACe::IID, &NewACe<TQxInteractiveACe>);
    EXPECT_THROW(list2->OnError(dllProject, nullptr, u"x"), uDLLProject::ENotImplemented);
    Supports<IQxDisposable>(fresh)->Dispose();
}

TEST_F(DialogTest, ParentFormsShowDialogsOverThemselves) {
    auto* gui = new TQxGUIServicesACe;
    IPtr<IQxGUIServicesACe> services(static_cast<IQxGUIServicesACe*>(gui));
    EXPECT_FALSE(services->GetDialogServices());
    services->SetDialogServices(MakeIntf<IQxDialogServices, uDialogServices::TQxDialogServices>());
    ASSERT_TRUE(services->GetDialogServices());
    auto* parent = new TComponent(nullptr);
    // An invented address. It only travels as a pointer value to the ShowModal recorder, so no
    // form has to be built.
    auto* dialog = reinterpret_cast<TQxForm*>(0x2000);
    IPtr<IQxParentForm> over = services->GetDialogServices()->NewParentForm(parent);
    EXPECT_EQ(over->GetParentForm(), parent);
    EXPECT_EQ(over->ShowModalOnMe(dialog), mrOk);
    IPtr<IQxParentForm> none = services->GetDialogServices()->NewParentForm(nullptr);
    EXPECT_EQ(none->GetParentForm(), nullptr);
    none->ShowModalOnMe(dialog);
    // the object does not keep its form: one that went between two showings is no parent of the next
    delete parent;
    // The parent object notices the deletion and answers null, so the next showing gets no parent
    // instead of a dangling pointer.
    EXPECT_EQ(over->GetParentForm(), nullptr);
    over->ShowModalOnMe(dialog);
    // a marker of no explicit parent form stays what it is
    auto* marker = reinterpret_cast<TQxForm*>(cNoExplicitParentForm);
    services->GetDialogServices()->NewParentForm(marker)->ShowModalOnMe(dialog);
    // The four entries in order: over the living parent, from the object made without a parent,
    // over the parent after its deletion, and over the marker, which is passed on unchanged.
    EXPECT_EQ(Modals(), (std::vector<std::pair<TQxForm*, TQxForm*>>{
                            {dialog, parent}, {dialog, nullptr}, {dialog, nullptr}, {dialog, marker}}));
    // The class name is reported without its namespace, so it reads the same as the plain
    // structure of functions used by this fixture.
    EXPECT_EQ(uDialogServices::TQxDialogServices::StaticClassInfo().Name, std::u16string_view(u"TQxDialogServices"));
}

TEST_F(ProjectTest, ControlsAreAdjustedOnlyForEnglishAndGerman) {
    class TLanguageGUI : public TQxGUIServicesACe {
    public:
        String Language;
        // Replaces the source of the language, so one object can be taken through all the cases
        // just by changing the field.
        String UserLanguage() override { return Language; }
    };
    auto* gui = new TLanguageGUI;
    // Holds the reference that keeps the object alive, while the raw pointer serves to set
    // Language, which the interface does not offer.
    IPtr<IQxGUIServicesACe> keep(static_cast<IQxGUIServicesACe*>(gui));
    for (const auto& [language, adjust] :
         std::vector<std::pair<String, bool>>{{u"cs", false}, {u"sk", false}, {u"en", true}, {u"de", true}, {u"", false}}) {
        gui->Language = language;
        EXPECT_EQ(keep->AdjustControlsNeeded(), adjust) << ToUtf8(language);
    }
    IPtr<IQxGUIServicesACe> plain = MakeIntf<IQxGUIServicesACe, TQxGUIServicesACe>();
    EXPECT_FALSE(plain->AdjustControlsNeeded()); // the user's language is Czech
}

// --- the task bar -----------------------------------------------------------------------------------------

class TRecordingTaskBar : public TInterfacedObject, public ITaskbarList3 {
    QX_CLASS(TRecordingTaskBar, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, ITaskbarList3)
public:
    // HrInit answers this without recording a call, so Calls lists only real task-bar operations.
    HRESULT InitResult = S_OK;
    // Calls for this window answer a failure. With the default of 0, that applies to a call with a
    // null handle.
    HWND FailingWindow = 0;
    std::vector<std::string> Calls;
    HRESULT HrInit() override { return InitResult; }
    HRESULT AddTab(HWND AHandle) override { return Call("AddTab", AHandle); }
    HRESULT DeleteTab(HWND AHandle) override { return Call("DeleteTab", AHandle); }
    HRESULT SetProgressValue(HWND AHandle, UInt64 ACompleted, UInt64 ATotal) override {
        return Call("Value " + std::to_string(ACompleted) + "/" + std::to_string(ATotal), AHandle);
    }
    HRESULT SetProgressState(HWND AHandle, Integer AFlags) override { return Call("State " + std::to_string(AFlags), AHandle); }
    // The tab goes into the text and the owning window after the @, so RegisterTab(5, 6) gives
    // "RegisterTab 5 @6". The failure is decided by the owning window, not by the tab.
    HRESULT RegisterTab(HWND ATab, HWND AHandle) override { return Call("RegisterTab " + std::to_string(ATab), AHandle); }
    HRESULT UnregisterTab(HWND ATab) override { return Call("UnregisterTab", ATab); }

private:
    // Records before it decides the result, so a failing call shows up in Calls too. That lets a
    // test see that a failure did not end the loop over the windows.
    HRESULT Call(const std::string& AWhat, HWND AHandle) {
        Calls.push_back(AWhat + " @" + std::to_string(AHandle));
        return AHandle == FailingWindow ? E_FAIL_TEST : S_OK;
    }
};

class TTestTaskBarACe : public TQxWinTaskBarACe {
public:
    // The list the next service will get. Each test keeps its own reference to it, so the recorded
    // calls can still be read whatever the service releases.
    static inline TRecordingTaskBar* Next = nullptr;

protected:
    IPtr<ITaskbarList3> CreateTaskBarList() override {
        // With no list set, creation fails by exception rather than by a null result.
        if (!Next) throw EConvertError(u"no shell");
        return IPtr<ITaskbarList3>(static_cast<ITaskbarList3*>(Next));
    }
};

class TaskBarTest : public FrameTest {
protected:
    void TearDown() override {
        // A provider may refer to local variables of its test, so it is removed before another
        // test could call it.
        SetTaskBarWindowsProvider(nullptr);
        TTestTaskBarACe::Next = nullptr;
        FrameTest::TearDown();
    }
};

TEST_F(TaskBarTest, WithoutATaskBarEveryOperationAnswersFalse) {
    SetTaskBarWindowsProvider([] { return TQxTaskBarWindows{false, 7, 8, {{9, true, true}}}; });
    IPtr<IQxWinTaskBarACe> bar = Service<TQxWinTaskBarACe, IQxWinTaskBarACe>(new TQxWinTaskBarACe);
    EXPECT_FALSE(bar->SetProgressState(7, tbpsNormal));
    EXPECT_FALSE(bar->SetProgressValue(7, 1, 2));
    EXPECT_FALSE(bar->AddTab(7));
    EXPECT_FALSE(bar->DeleteTab(7));
    EXPECT_FALSE(bar->RegisterTab(7, 8));
    EXPECT_FALSE(bar->UnregisterTab(7));
    // The All operations have no result to check. Without a task bar they simply have to return,
    // even though the provider names windows.
    bar->SetProgressStateAll(tbpsPaused);
    bar->SetProgressValueAll(1, 2);
    // a shell that answers HrInit with a failure counts as none
    auto* failing = new TRecordingTaskBar;
    failing->InitResult = E_FAIL_TEST;
    IPtr<ITaskbarList3> keep(static_cast<ITaskbarList3*>(failing));
    TTestTaskBarACe::Next = failing;
    // Takes the first service away with its context. The second one is registered under the same
    // interface, which a context refuses to accept twice.
    Supports<IQxDisposable>(fCtx)->Dispose();
    fCtx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    IPtr<IQxWinTaskBarACe> bar2 = Service<TTestTaskBarACe, IQxWinTaskBarACe>(new TTestTaskBarACe);
    EXPECT_FALSE(bar2->AddTab(7));
    // After the failed HrInit the service must not use the list at all, so not even the AddTab
    // above reached it.
    EXPECT_TRUE(failing->Calls.empty());
}

TEST_F(TaskBarTest, TheAllOperationsReachTheMainWindowAndTheVisibleForms) {
    auto* list = new TRecordingTaskBar;
    IPtr<ITaskbarList3> keep(static_cast<ITaskbarList3*>(list));
    list->FailingWindow = 21;
    TTestTaskBarACe::Next = list;
    // Only forms with both flags true count. Forms 22 and 23 each lack one and are skipped, while
    // 21 qualifies but is the failing window, placed before 24 to show that the loop goes on.
    TQxTaskBarWindows windows{false, 7, 8, {{20, true, true}, {21, true, true}, {22, true, false}, {23, false, true}, {24, true, true}}};
    // Captures by reference, so the later changes to windows take effect at the next All call
    // without registering the provider again.
    SetTaskBarWindowsProvider([&] { return windows; });
    IPtr<IQxWinTaskBarACe> bar = Service<TTestTaskBarACe, IQxWinTaskBarACe>(new TTestTaskBarACe);
    bar->SetProgressStateAll(tbpsPaused);
    // the application's window (the main form is not on the task bar), then every visible form with a handle;
    // a failing window does not stop the others
    EXPECT_EQ(list->Calls, (Strings{"State 8 @7", "State 8 @20", "State 8 @21", "State 8 @24"}));
    list->Calls.clear();
    // Now the main form's window, 8, takes the place of the application's window, 7. With the form
    // list empty, a single call remains.
    windows.MainFormOnTaskBar = true;
    windows.Forms.clear();
    bar->SetProgressValueAll(3, 10);
    EXPECT_EQ(list->Calls, (Strings{"Value 3/10 @8"}));
    windows.MainFormHandle = 0; // no main form: a null handle
    list->Calls.clear();
    bar->SetProgressStateAll(tbpsNone);
    EXPECT_EQ(list->Calls, (Strings{"State 0 @0"}));
    // single calls answer the platform's result; flags are mapped
    EXPECT_TRUE(bar->SetProgressState(5, tbpsIndeterminate));
    EXPECT_TRUE(bar->SetProgressState(5, tbpsNormal));
    EXPECT_TRUE(bar->SetProgressState(5, tbpsError));
    EXPECT_FALSE(bar->SetProgressState(21, tbpsNormal));
    EXPECT_TRUE(bar->AddTab(5));
    EXPECT_TRUE(bar->RegisterTab(5, 6));
    EXPECT_FALSE(bar->UnregisterTab(21));
    EXPECT_TRUE(bar->DeleteTab(5));
    // Calls still begins with the "State 0 @0" entry from above, so only the last eight are
    // compared. They also show the mapping: indeterminate becomes 1, normal 2 and error 4.
    EXPECT_EQ(Strings(list->Calls.end() - 8, list->Calls.end()),
              (Strings{"State 1 @5", "State 2 @5", "State 4 @5", "State 2 @21", "AddTab @5", "RegisterTab 5 @6",
                       "UnregisterTab @21", "DeleteTab @5"}));
    // disposal releases the list: the service answers false again
    Supports<IQxDisposable>(fCtx)->Dispose();
    // The variable bar still holds the service object, so it can be asked after its context is
    // gone.
    fCtx = nullptr;
    EXPECT_FALSE(bar->AddTab(5));
}

TEST_F(TaskBarTest, WithoutAProviderTheAllOperationsReachTheModulesOwnWindows) {
    auto* list = new TRecordingTaskBar;
    IPtr<ITaskbarList3> keep(static_cast<ITaskbarList3*>(list));
    TTestTaskBarACe::Next = list;
    // Three different states: shown is visible and has a handle, hidden has a handle but is not
    // visible, and noHandle has neither.
    std::unique_ptr<TForm> shown(new TForm()), hidden(new TForm()), noHandle(new TForm());
    shown->Show();
    hidden->HandleNeeded();
    IPtr<IQxWinTaskBarACe> bar = Service<TTestTaskBarACe, IQxWinTaskBarACe>(new TTestTaskBarACe);
    bar->SetProgressStateAll(tbpsPaused);
    // the application's window (its main form is not on the task bar), then the one visible form with a handle
    EXPECT_EQ(list->Calls, (Strings{"State 8 @" + std::to_string(Application()->Handle()),
                                    "State 8 @" + std::to_string(shown->Handle())}));
    // Looking through the forms must not create a window as a side effect, which reading the
    // Handle of a form without one would do.
    EXPECT_FALSE(noHandle->HandleAllocated());
}

// --- hook libraries and the top context -------------------------------------------------------------------

class TRecordingACe : public TQxApplicationContextExtension {
    QX_CLASS(TRecordingACe, TQxApplicationContextExtension)
protected:
    // Writes to the same event list as the project and its extensions, so the moment of the top
    // context's disposal can be placed among theirs.
    void DoDispose() override { Record(u"top service disposed"); }
};
constexpr TGUID IID_TestTopService = QxGuid("{0E0C4B5A-2B9D-4F57-9D0A-6C1E2F3A4B5C}");

TEST_F(ProjectTest, AtDetachTheHookLibrariesGoFirstThenTheTopContextThenTheExtensions) {
    // Creates the list that HookLibraries answers; it has to exist before a library can be added.
    InitializeDLLHooks();
    // RTLD_NOLOAD loads nothing and answers a handle only for a library already in the process.
    // Null here is what makes the same check after the detach meaningful: the only load to undo is
    // the one below.
    ASSERT_EQ(::dlopen("libbz2.so.1.0", RTLD_LAZY | RTLD_NOLOAD), nullptr); // nobody else holds it
    const NativeUInt library = QRLDllFunc::LoadLibrary(u"libbz2.so.1.0");
    ASSERT_NE(library, 0u);
    HookLibraries()->AddData(u"libbz2.so.1.0", library);
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IID_TestTopService, IPtr<IInterface>(static_cast<IQxDisposable*>(new TRecordingACe)));
    // These are static because the project is created inside RunApp, so they must be set before
    // that call.
    TTestProject::ReleasesHooks = true;
    TTestProject::ExtensionsToAdd = {{u"A", u""}};
    TDLLProc dllProc = nullptr;
    TQxDLLProject::RunApp(&NewDLLProject<TTestProject>, dllProc);
    // Drops the start-up events, so the comparison below covers the detach alone.
    Events().clear();
    // RunApp has filled in dllProc, and the test calls it here as the system loader would.
    dllProc(DLL_PROCESS_DETACH);
    EXPECT_EQ(::dlopen("libbz2.so.1.0", RTLD_LAZY | RTLD_NOLOAD), nullptr); // unloaded
    EXPECT_EQ(HookLibraries()->GetCount(), 0);
    // The top service goes after the project's own DoDispose begins and before the extension A. A
    // is disposed twice, so an extension has to tolerate a second disposal.
    EXPECT_EQ(Events(), (Strings{"line PROCESS_DETACH", "Project.DoDispose", "top service disposed", "A.Dispose",
                                 "A.Dispose", "log freed", "project destroyed"}));
    FinalizeDLLHooks();
}

TEST_F(ProjectTest, HookLibrariesAreFreedBeforeTheTopContextIsDisposed) {
    InitializeDLLHooks();
    const NativeUInt library = QRLDllFunc::LoadLibrary(u"libz.so.1");
    ASSERT_NE(library, 0u);
    // An entry with a zero handle comes before the real one. It must not stop the release, and
    // both entries have to be gone afterwards.
    HookLibraries()->AddData(u"none", 0);
    HookLibraries()->AddData(u"libz.so.1", library);
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IID_TestTopService, IPtr<IInterface>(static_cast<IQxDisposable*>(new TRecordingACe)));
    ReleaseDLLHooksAndAppContext();
    EXPECT_EQ(HookLibraries()->GetCount(), 0);
    EXPECT_EQ(Events(), (Strings{"top service disposed"}));
    EXPECT_TRUE(GetTopAppContext()); // the context itself stays in place
    // twice: an empty list, and the top context is disposed once more
    ReleaseDLLHooksAndAppContext();
    FinalizeDLLHooks();
    // Finalizing drops the list itself, not just its entries, so the accessor answers null from
    // here on.
    EXPECT_FALSE(HookLibraries());
    // without a top context only the libraries are freed
    FinalizeAppContext();
    // Neither the library list nor the top context exists now, and the call has to get by without
    // both.
    ReleaseDLLHooksAndAppContext();
    // Puts the top context back, since the tests of this fixture rely on GetTopAppContext.
    InitializeAppContext();
}

} // namespace
