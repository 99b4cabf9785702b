// The GUI project extension: the services it registers and where, the run preparation (wait windows,
// dialog services, the grid table's order, the style) and its dispose.
#include "ControlsFixture.h"

#include "controls/iImageListACe.h"
#include "controls/uImageListACe.h"
#include "controls/uDragCopyCursor.h"
#include "controls/uGUIProject.h"
#include "frame/iGUIServicesACe.h"
#include "frame/iSimpleIOC.h"
#include "frame/iWinTaskBarACe.h"
#include "frame/uDialogServices.h"
#include "frame/uProjectExtensions.h"
#include "frame/uWinTaskBarACe.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/iThreadPoolACe.h"

namespace {

// One list for the whole program, because the style manager that writes to it is created by the
// container and the tests hold no pointer to it. SetUp empties it.
std::vector<String>& Calls() {
    static std::vector<String> calls;
    return calls;
}

// The project as extensions see it, with the project's own context.
class TGUITestProject : public TInterfacedObject, public IQxProject, public IQxAppContext {
    QX_CLASS(TGUITestProject, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProject, IQxAppContext)
public:
    // Keeps a reference to the context, which it hands out as the project's own.
    explicit TGUITestProject(IPtr<IQxApplicationContext> AOwn) : fOwn(std::move(AOwn)) {}
    void SetErrorExitCode() override {}
    void Log(TQxFineLogLevel, const String&) override {}
    void LogFmt(TQxFineLogLevel, const String&, TVarRecs) override {}
    String ApplicationTitle() override { return u"Titulok"; }
    Integer GetExitCode() override { return 0; }
    // There is no application object behind this project; a caller gets null.
    IPtr<IQxApplication> GetApplication() override { return nullptr; }
    IPtr<IQxApplicationContext> GetAppContext() override { return fOwn; }

private:
    IPtr<IQxApplicationContext> fOwn;
};

// The real style manager, without loading a style: it records what it is asked and may refuse.
class TRecordingStyleManager : public TQxZelvorStyleManagerACe {
public:
    // Static, as a test must be able to set it before the container has created the manager. SetUp
    // puts it back to false.
    static inline bool Fails = false;
    void SetStyleFromRegistry(TSelectedStyle AStyle) override {
        // Recorded before the failure is thrown, so a refused call is in the list as well.
        Calls().push_back(u"SetStyleFromRegistry " + IntToStr(static_cast<Integer>(AStyle)));
        if (Fails) throw ECannotLoadVSF(Format(SCannotLoadVSF, {u"Zelvor_Varn.vsf"}));
    }
};

// Tells whether a context has a service, without keeping it: a successful query gives a counted
// reference, which is released at once so that the question does not prolong the service's life.
bool Answers(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid) {
    void* p = nullptr;
    if (AContext->QueryExtension(AGuid, &p) != S_OK || !p) return false;
    static_cast<IInterface*>(p)->_Release();
    return true;
}

// Builds a project the way a start does: a child context of the top one for the project, a list of
// extensions connected to it, and the GUI extension in that list. Register and Start then take it
// as far as a test needs.
class GUIProject : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        Calls().clear();
        TRecordingStyleManager::Fails = false;
        InitializeZelvorStylesACe();
        InitializeGUIProject();
        // Comes after the initialization, which fills the container: the entry for the style
        // manager is replaced by one that makes the recording manager.
        GUIProjectIOC()->Exchange(SGUIProjectStyleManagerKey, [] {
            // The cast picks the base through which the new object is handed over as IInterface.
            return IPtr<IInterface>(static_cast<IQxDisposable*>(new TRecordingStyleManager));
        });
        fOwn = Supports<IQxApplicationContextInternals>(GetTopAppContext())->CreateChildContext();
        fProject = MakeIntf<IQxProject, TGUITestProject>(fOwn);
        fList = MakeIntf<IQxProjectExtensions, TQxProjectExtensions>();
        // The list gets its context before the extension is added to it.
        Supports<IQxAppContext2>(fList)->ConnectToAppContext(fOwn);
        Supports<IQxProjectExtensionsInternals>(fList)->RegisterExtension(MakeIntf<IQxProjectExtension, TQxGUIProject>());
    }
    void TearDown() override {
        // The extensions are disposed while the project's context still exists; the context
        // follows, and the two finalize calls undo SetUp in reverse order. The null checks let
        // this run after a SetUp that broke off.
        if (fList) Supports<IQxDisposable>(fList)->Dispose();
        fList = nullptr;
        fProject = nullptr;
        if (fOwn) Supports<IQxDisposable>(fOwn)->Dispose();
        fOwn = nullptr;
        SetStyleContext(nullptr);
        FinalizeGUIProject();
        FinalizeZelvorStylesACe();
        ControlsFixture::TearDown();
    }
    void Register() { fList->RegisterAplicationContextExtensions(fProject, GetTopAppContext()); }
    // The full start in its fixed order: register the services, initialize them, prepare the run.
    // An exception in one step keeps the later ones from running.
    void Start() {
        Register();
        fList->InitializeAplicationContextExtensions(fProject, GetTopAppContext());
        fList->RunPreparation(fProject);
    }

    IPtr<IQxApplicationContext> fOwn;
    IPtr<IQxProject> fProject;
    IPtr<IQxProjectExtensions> fList;
    TStyleHooksKept fHooks;
};

TEST_F(GUIProject, ServicesGoToTheTopContextButTheGUIServicesToTheProjectsOwn) {
    Register();
    for (const TGUID& g : {IQxImageListACe::IID, IQxWinTaskBarACe::IID, IQxThreadPoolACe::IID,
                           IQxZelvorStyleManagerACe::IID}) {
        EXPECT_TRUE(Answers(GetTopAppContext(), g)) << ToUtf8(GUIDToString(g));
        // The project's context is a child of the top one, so it also answers for services
        // registered up there.
        EXPECT_TRUE(Answers(fOwn, g)) << ToUtf8(GUIDToString(g));
    }
    // The opposite does not hold: what is registered in the project's own context cannot be seen
    // from the top.
    EXPECT_FALSE(Answers(GetTopAppContext(), IQxGUIServicesACe::IID));
    EXPECT_TRUE(Answers(fOwn, IQxGUIServicesACe::IID));
    // controls reach the registered style manager through the project's context
    EXPECT_EQ(StyleContext().get(), fOwn.get());
    IPtr<IQxZelvorStyleManagerACe> styles = ZelvorStyleManager();
    // The same object on both ways, not a second manager; the cast below shows that it is the one
    // put into the container by SetUp.
    EXPECT_EQ(styles.get(), AppContextGet<IQxZelvorStyleManagerACe>(GetTopAppContext()).get());
    EXPECT_NE(dynamic_cast<TRecordingStyleManager*>(styles.get()), nullptr);
    // and the named image lists the same way
    IPtr<IQxImageListACe> images = SupportsImageListACe();
    ASSERT_TRUE(images);
    EXPECT_NE(dynamic_cast<TQxImageListACe*>(images.get()), nullptr);
    EXPECT_TRUE(images->ImageListExists(u"GridIndicators"));
}

TEST_F(GUIProject, RunPreparationSetsUpTheWaitWindowsDialogsAndTheStyle) {
    Start();
    TQxWaitWinManager* waitWin = FindWaitWinManager();
    // Must be there already: the start has to have created it.
    ASSERT_NE(waitWin, nullptr);
    EXPECT_TRUE(waitWin->ProcessFormsMessages());
    EXPECT_EQ(waitWin->WinTaskBarACe().get(), AppContextGet<IQxWinTaskBarACe>(GetTopAppContext()).get());
    IPtr<IQxDialogServices> dialogs = AppContextGet<IQxGUIServicesACe>(fOwn)->GetDialogServices();
    ASSERT_TRUE(dialogs);
    EXPECT_NE(dynamic_cast<uDialogServices::TQxDialogServices*>(dialogs.get()), nullptr);
    // Exactly one call, so the style is applied once per start.
    EXPECT_EQ(Calls(), (std::vector<String>{u"SetStyleFromRegistry 2"}));

    // dispose: no more task-bar progress, and the pool is stopped
    IPtr<IQxThreadPoolACe> pool = AppContextGet<IQxThreadPoolACe>(GetTopAppContext());
    // Tells a running pool from a stopped one: here the request fails with an exception, after the
    // dispose it quietly gives null.
    EXPECT_ANY_THROW(pool->GetThreadPool(u"ctx", ptMain)); // running, but without its configuration
    // TearDown disposes the same list again, so a second Dispose has to be harmless.
    Supports<IQxDisposable>(fList)->Dispose();
    EXPECT_FALSE(waitWin->WinTaskBarACe());
    EXPECT_EQ(pool->GetThreadPool(u"ctx", ptMain), nullptr);
    EXPECT_FALSE(StyleContext()); // no service is reached through the project's context any more
}

TEST_F(GUIProject, WithoutAThreadPoolDisposeStillClearsTheTaskBar) {
    // an extension of its own context that never registered anything
    IPtr<IQxApplicationContext> bare = Supports<IQxApplicationContextInternals>(GetTopAppContext())->CreateChildContext();
    // Used without the list and without Register, so its context has no thread pool for the
    // dispose to stop.
    IPtr<IQxProjectExtension> gui = MakeIntf<IQxProjectExtension, TQxGUIProject>();
    Supports<IQxAppContext2>(gui)->ConnectToAppContext(bare);
    TQxWaitWinManager* waitWin = GetWaitWinManager();
    // Set by hand, since no start has done it; otherwise there would be nothing for the dispose to
    // clear.
    waitWin->SetWinTaskBarACe(MakeIntf<IQxWinTaskBarACe, TQxWinTaskBarACe>());
    Supports<IQxDisposable>(gui)->Dispose();
    EXPECT_FALSE(waitWin->WinTaskBarACe());
    Supports<IQxDisposable>(bare)->Dispose();
}

TEST_F(GUIProject, FailuresStopTheStart) {
    // a style that cannot be loaded passes on
    TRecordingStyleManager::Fails = true;
    // The exception has to come out of the whole start with its own type, neither swallowed nor
    // wrapped.
    EXPECT_THROW(Start(), ECannotLoadVSF);
}

TEST_F(GUIProject, AKeyMissingFromTheContainerStopsTheRegistration) {
    // Empties the container that SetUp filled, so the registration fails when it asks for a key.
    FinalizeGUIProject();
    EXPECT_THROW(Register(), ESimpleIOC);
    // The failure comes before this service has reached the top context.
    EXPECT_FALSE(Answers(GetTopAppContext(), IQxImageListACe::IID));
    // Fills the container again, so that TearDown's finalize finds what it expects.
    InitializeGUIProject();
}

// A grid table of 124 entries in order, and one whose entry 5 holds 6.
std::vector<uint8_t> GridTableInOrder() {
    std::vector<uint8_t> t(124);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}
std::vector<uint8_t> GridTableOutOfOrder() {
    std::vector<uint8_t> t = GridTableInOrder();
    // Entries 5 and 6 now both hold 6: one repeated value is enough to break the order.
    t[5] = 6;
    return t;
}

TEST_F(GUIProject, TheGridTableMustBeInOrder) {
    SetClassesGridGuidsOrderSource(&GridTableInOrder);
    // The check is called directly here; with the broken table it must also be reached through the
    // normal start.
    EXPECT_NO_THROW(CheckClassesGridGuidsOrder());
    SetClassesGridGuidsOrderSource(&GridTableOutOfOrder);
    try {
        Start();
        // Reached just when no exception came; without it the test would pass although the check
        // never fired.
        ADD_FAILURE() << "a table out of order started";
    } catch (const EAssertionFailed& e) {
        // The text must stand at position 0, so the message begins with it; the unit's name may
        // come anywhere after that.
        EXPECT_EQ(e.Message().find(u"Invalid order in aClassesGridGuids"), 0u) << ToUtf8(e.Message());
        EXPECT_NE(e.Message().find(u"uGUIProject"), String::npos) << ToUtf8(e.Message());
    }
    // The source is shared by the whole program, so it is reset before another test starts a
    // project.
    SetClassesGridGuidsOrderSource(nullptr);
    // the check ends before the style is applied
    EXPECT_TRUE(Calls().empty());
}

} // namespace

namespace {

TEST(DragCopyCursor, TheModulesCursorStandsInTheScreensTable) {
    // The slot must be empty at first, or the checks below could pass with a cursor left by
    // someone else.
    EXPECT_EQ(Screen()->Cursors(crDragCopy), nullptr);
    InitializeDragCopyCursor();
    TIcon* cursor = Screen()->Cursors(crDragCopy);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Width(), 32);
    EXPECT_EQ(cursor->Height(), 32);
    // A pixel holds its opacity in the top byte, so this value is solid black. ScanLine takes the
    // row and the index the column: the tip is at row 0, column 0, the plus at row 23, column 21.
    EXPECT_EQ(cursor->Image()->ScanLine(0)[0], 0xFF000000u);  // the arrow's tip
    EXPECT_EQ(cursor->Image()->ScanLine(23)[21], 0xFF000000u); // the plus
    EXPECT_EQ(cursor->Image()->ScanLine(2)[20] >> 24, 0u);     // see-through beside them
    FinalizeDragCopyCursor();
    // The slot is empty again, so the module leaves no cursor behind in the screen's table.
    EXPECT_EQ(Screen()->Cursors(crDragCopy), nullptr);
}

} // namespace
