// Shared pieces of the project tests: a record of calls, extensions and a project that write into it, and
// a fixture with the top application context and the project runner's unit.
#pragma once

#include <string>
#include <vector>

#include "FrameFixture.h"
#include "frame/uDLLApplication.h"
#include "frame/uDLLHooks.h"
#include "frame/uDLLProject.h"
#include "frame/uProjectExtension.h"

// Every recorded call, in order, as UTF-8.
inline std::vector<std::string>& Events() {
    // Built on the first call and kept until the process ends, so events pile up across tests
    // until ProjectTest::SetUp clears them. There is no lock around the list, so recording must
    // not happen on two threads at once.
    static std::vector<std::string> events;
    return events;
}
inline void Record(const String& AText) { Events().push_back(ToUtf8(AText)); }

// A project as the extensions see it: it records its log calls as "<level>:<text>".
class TRecordingProject : public TInterfacedObject, public IQxProject {
    QX_CLASS(TRecordingProject, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProject)
public:
    void SetErrorExitCode() override {}
    // The level is written as its number: text "abc" at the level with value 2 becomes "log
    // 2:abc".
    void Log(TQxFineLogLevel ALevel, const String& AText) override {
        Record(u"log " + IntToStr(ALevel) + u":" + AText);
    }
    // Formats first and then goes through Log, so both calls leave events of the same form.
    void LogFmt(TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) override {
        Log(ALevel, Format(AText, AParams));
    }
    String ApplicationTitle() override { return u"Titulok"; }
    Integer GetExitCode() override { return 0; }
    // Hooks that receive this project get no application from it.
    IPtr<IQxApplication> GetApplication() override { return nullptr; }
};

// An extension that records every hook as "<name>.<hook>" and raises in the hook named by Fails.
class TRecordingExtension : public TQxProjectExtension {
    QX_CLASS(TRecordingExtension, TQxProjectExtension)
public:
    // With the default AFails no hook name matches, so the extension only records.
    explicit TRecordingExtension(const String& AName, const String& AFails = String())
        : fName(AName), fFails(AFails) {}

protected:
    // The event is recorded before the throw, so a failing hook still shows up in the list. AFails
    // is compared with the bare hook name: for name "A" and AFails "Stop", DoStop records "A.Stop"
    // and then raises "A failed in Stop".
    void Hook(const String& AHook) {
        Record(fName + u"." + AHook);
        if (AHook == fFails) throw EConvertError(fName + u" failed in " + AHook);
    }
    void DoDispose() override { Hook(u"Dispose"); }
    void DoOnError(const IPtr<IQxProject>&, TObject*, const String&) override { Hook(u"OnError"); }
    void DoOnAbort(const IPtr<IQxProject>&) override { Hook(u"OnAbort"); }
    void DoOnUnhandledException(const IPtr<IQxProject>&, TObject*, const String&) override {
        Hook(u"OnUnhandledException");
    }
    // The recorded names are shorter than the method names; to make this method fail, a test
    // passes "Register".
    void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>&, const IPtr<IQxApplicationContext>&) override {
        Hook(u"Register");
    }
    void DoInitializeAplicationContextExtensions(const IPtr<IQxProject>&,
                                                 const IPtr<IQxApplicationContext>&) override {
        Hook(u"Initialize");
    }
    // The bool is not part of the event, so calls with true and with false look the same in the
    // list.
    void DoDisconnectedFromServer(const IPtr<IQxProject>&, bool) override { Hook(u"Disconnected"); }
    void DoRunPreparation(const IPtr<IQxProject>&) override { Hook(u"RunPreparation"); }
    void DoAfterLogin(const IPtr<IQxProject>&, bool) override { Hook(u"AfterLogin"); }
    void DoInitializeLifeNotification() override { Hook(u"InitializeLife"); }
    void DoFinalizeLifeNotification() override { Hook(u"FinalizeLife"); }
    void DoConnectToAppContext(const IPtr<IQxApplicationContext>&) override { Hook(u"Connect"); }
    void DoCheckActiveCodePage(const IPtr<IQxProject>&) override { Hook(u"CheckActiveCodePage"); }
    void DoCheckLCIDCodePage(const IPtr<IQxProject>&) override { Hook(u"CheckLCIDCodePage"); }
    void DoCheckSingleVersion(const IPtr<IQxProject>&) override { Hook(u"CheckSingleVersion"); }
    void DoUpdateConfiguration(const IPtr<IQxProject>&) override { Hook(u"UpdateConfiguration"); }
    void DoSetNonInteractiveMode(const IPtr<IQxProject>&, const IPtr<IQxInteractiveACe>&) override {
        Hook(u"SetNonInteractiveMode");
    }
    void DoAboutConsoleApplication(const IPtr<IQxProject>&) override { Hook(u"AboutConsole"); }
    void DoAboutFinishConsoleApplication(const IPtr<IQxProject>&) override { Hook(u"AboutFinishConsole"); }
    void DoStop(const IPtr<IQxProject>&) override { Hook(u"Stop"); }

private:
    String fName;
    String fFails;
};

inline IPtr<IQxProjectExtension> NewExtension(const String& AName, const String& AFails = String()) {
    return MakeIntf<IQxProjectExtension, TRecordingExtension>(AName, AFails);
}

// A log that is always active and records its lines as "line <text>" (it outlives no test).
class TRecordingLog : public TQxCustomLog {
    QX_CLASS(TRecordingLog, TQxCustomLog)
public:
    explicit TRecordingLog(const String& AName) : TQxCustomLog(AName, false) {}
    // Shows where in the sequence of events the log is destroyed.
    ~TRecordingLog() override { Record(u"log freed"); }
    bool GetActive() override { return true; }
    TQxLogLevel GetLevel() override { return logDebug; }
    // Empty texts leave no event, and the level is dropped: "abc" is recorded as "line abc" at
    // whatever level it came.
    void WriteEvent(TQxLogLevel, const String& AText) override {
        if (!AText.empty()) Record(u"line " + AText);
    }
    void WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) override {
        WriteEvent(ALevel, Format(AText, AParams));
    }
};

// Both steps are replaced by a record without calling the base, so a test sees their order while
// no real application work runs.
class TRecordingApplication : public TQxDLLApplication {
    QX_CLASS(TRecordingApplication, TQxDLLApplication)
protected:
    void DoInitialize() override { Record(u"Application.Initialize"); }
    void DoRun() override { Record(u"Application.Run"); }
};

// The test project: its extensions and failures are set per test.
class TTestProject : public TQxDLLProject {
    QX_CLASS(TTestProject, TQxDLLProject)
public:
    // Static, so a test can fill it before a project object exists. The pair {"A", "Stop"} adds an
    // extension "A" that raises in its Stop hook; an empty second part gives one that does not
    // raise.
    static inline std::vector<std::pair<String, String>> ExtensionsToAdd; // name, failing hook
    static inline bool ApplicationFails = false;
    static inline bool DisposeFails = false;
    static inline bool ReleasesHooks = false; // as the driver's project does
    static inline bool LogFails = false;
    // Separate from the "Project.DoDispose" event, so a test can tell disposing the project from
    // destroying it.
    ~TTestProject() override { Record(u"project destroyed"); }

protected:
    String GetToolName() override { return u"TestTool"; }
    TQxCustomLog* CreateLog() override {
        // Raised before the log is constructed, so in this case no "log freed" event can come from
        // it.
        if (LogFails) throw EFCreateError(u"Log sa nedá vytvoriť");
        return new TRecordingLog(GetToolName());
    }
    IPtr<IQxApplication> CreateApplication() override {
        // Recorded ahead of the possible throw, so a failed attempt is visible too.
        Record(u"CreateApplication");
        if (ApplicationFails) throw EConvertError(u"Aplikácia sa nedá vytvoriť");
        return MakeIntf<IQxApplication, TRecordingApplication>();
    }
    void DoAddProjectExtensions(const IPtr<IQxProjectExtensionsInternals>& AExtensions) override {
        // The base goes first, so whatever it registers comes ahead of the test's extensions,
        // which follow in list order.
        TQxDLLProject::DoAddProjectExtensions(AExtensions);
        for (const auto& [name, fails] : ExtensionsToAdd) AExtensions->RegisterExtension(NewExtension(name, fails));
    }
    void BeforeSetStyle() override { Record(u"BeforeSetStyle"); }
    void BeforeRun() override { Record(u"BeforeRun"); }
    void DoDispose() override {
        // The base is disposed before the event is recorded, so events caused by its disposal
        // stand before "Project.DoDispose". The throw comes last, so that DisposeFails does not
        // skip the release of the hooks when both flags are set.
        TQxDLLProject::DoDispose();
        Record(u"Project.DoDispose");
        if (ReleasesHooks) ReleaseDLLHooksAndAppContext();
        if (DisposeFails) throw EConvertError(u"DoDispose failed");
    }
};

class ProjectTest : public FrameTest {
protected:
    void SetUp() override {
        // The base prepares the temporary folder and the logs first; the two initialisers below
        // run on top of them.
        FrameTest::SetUp();
        InitializeAppContext();
        InitializeDLLProject();
        // Cleared after the initialisers, so a test starts with an empty list even if something
        // was recorded during them. The statics of TTestProject outlive a test as well, hence the
        // reset of each one here; a new flag needs its own line.
        Events().clear();
        TTestProject::ExtensionsToAdd.clear();
        TTestProject::ApplicationFails = false;
        TTestProject::DisposeFails = false;
        TTestProject::ReleasesHooks = false;
        TTestProject::LogFails = false;
        UpperApplicationName() = u"HOST";
    }
    void TearDown() override {
        // Undoes SetUp in reverse order; the base comes last because it finalises the logs and
        // deletes the folder.
        FinalizeDLLProject();
        FinalizeAppContext();
        FrameTest::TearDown();
    }
    // The recorded events that start with APrefix.
    static std::vector<std::string> EventsStartingWith(const std::string& APrefix) {
        std::vector<std::string> r;
        // Searching backwards from position 0 can match only at the start, which makes rfind a
        // prefix test. The prefix "log" picks both "log 2:abc" and "log freed" but not "line log";
        // an empty prefix returns all events.
        for (const std::string& e : Events())
            if (e.rfind(APrefix, 0) == 0) r.push_back(e);
        return r;
    }
};
