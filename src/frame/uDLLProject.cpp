/*
 * Runs a DLL project through its process attach and detach. RunApp() installs DLLHandler and calls
 * it at once; the handler creates the project, lets ProcessAttach() build the log, application,
 * context and extensions in that order, and publishes it as the running project. On detach the
 * project is withdrawn and disposed. InitializeDLLProject() must come before RunApp(), since the
 * attach takes its extensions from the unit's container.
 */
#include "frame/uDLLProject.h"

#include <exception>

#include "frame/iZelvorStyleManagerACe.h"
#include "frame/uProjectExtensions.h"
#include "frame/uSimpleIOC.h"

const char16_t* const SMethodNotImplmented = u"Method not implmented!";
const char16_t* const SLogInstanceIsNil = u"Logovanie nie je dostupné! Text správy:\r\n%s";
const char16_t* const SAppContextIsNil = u"Aplikačný kontext nie je dostupný!";

namespace {

const char16_t* const SErrorOccurred = u"Nastala chyba (%s)\r\n%s";
const char16_t* const SProjectExtensionsName = u"ProjectExtensions2";

TDLLProc gPreviousDllProc = nullptr;
TQxDLLProjectClass gProjectClass = nullptr;
// The function-local static is constructed on first use, so it does not depend on the
// initialization order of other globals.
IPtr<IQxDLLProject>& Running() {
    static IPtr<IQxDLLProject> project;
    return project;
}
IPtr<IQxSimpleIOC> gDLLProjectIOC;

// The project is published only after a successful attach. A failed one is disposed here, and a
// later detach never sees it.
void AttachProject(TQxDLLProjectClass AClass) {
    QX_ASSERT(AClass != nullptr);
    IPtr<IQxDLLProject> project(static_cast<IQxDLLProject*>(AClass()));
    try {
        project->ProcessAttach();
    } catch (...) {
        try {
            Supports<IQxDisposable>(project)->Dispose();
        } catch (...) {
            // the failure of the attach is the one to report
        }
        throw;
    }
    Running() = project;
}

// A failure to log is held back so that disposal still takes place, then raised at the end. If
// Dispose() throws as well, its exception is the one that leaves.
void DetachProject() {
    IPtr<IQxDLLProject> project = Running();
    if (!project) return;
    std::exception_ptr logFailure;
    try {
        Supports<IQxProject>(project)->Log(llSeriousText, u"PROCESS_DETACH");
    } catch (...) {
        logFailure = std::current_exception();
    }
    {
        IPtr<IQxDLLProject> kept = std::move(project);
        // Cleared before Dispose(), so a detach that arrives during disposal finds no project and
        // returns.
        Running() = nullptr;
        Supports<IQxDisposable>(kept)->Dispose();
    }
    if (logFailure) std::rethrow_exception(logFailure);
}

// Runs AStep; a failure is kept (the first one) and, while the log exists, written to it.
template <class F> void DisposeStep(TQxDLLProject& AProject, TQxCustomLog* ALog, std::exception_ptr& AFirst, F&& AStep) {
    try {
        AStep();
    } catch (const Exception& e) {
        // The log entry is best effort: a failure while writing it is swallowed, so it cannot
        // replace the step's own error.
        if (ALog) {
            try {
                AProject.LogFmt(llException, SErrorOccurred, {e.ClassName(), e.Message()});
            } catch (...) {
            }
        }
        if (!AFirst) AFirst = std::current_exception();
    } catch (...) {
        // Exceptions of other types are kept for the final rethrow but not logged, as they offer
        // no class name or message here.
        if (!AFirst) AFirst = std::current_exception();
    }
}

} // namespace

// Covers a project destroyed without Dispose(); after Dispose() the pointer is null and the delete
// does nothing.
TQxDLLProject::~TQxDLLProject() { delete fLog; }

void TQxDLLProject::RunApp(TQxDLLProjectClass AProjectClass, TDLLProc& ADllProc) {
    // a second run must not chain the handler to itself
    if (ADllProc != &DLLHandler) gPreviousDllProc = ADllProc;
    // Must be stored before the handler is called, because the attach reads the class from here.
    gProjectClass = AProjectClass;
    ADllProc = &DLLHandler;
    // The attach runs inside this call, so its failure is thrown to the caller of RunApp().
    ADllProc(DLL_PROCESS_ATTACH);
}

// Raises instead of answering nil, both before AttachSteps() has created the context and after
// Dispose() has released it.
IPtr<IQxApplicationContext> TQxDLLProject::GetAppContext() {
    if (!fAppContext) throw EAppContextIsNil(SAppContextIsNil);
    return fAppContext;
}

void TQxDLLProject::SetErrorExitCode() { throw uDLLProject::ENotImplemented(SMethodNotImplmented); }
String TQxDLLProject::ApplicationTitle() { throw uDLLProject::ENotImplemented(SMethodNotImplmented); }
Integer TQxDLLProject::GetExitCode() { throw uDLLProject::ENotImplemented(SMethodNotImplmented); }

void TQxDLLProject::Log(TQxFineLogLevel ALevel, const String& AText) {
    // Without a log the text travels in the exception, so the message is not lost.
    if (!fLog) throw ELogInstanceIsNil(Format(SLogInstanceIsNil, {AText}));
    CFxLog::Log(fLog, ALevel, AText);
}

void TQxDLLProject::LogFmt(TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) {
    if (!fLog) throw ELogInstanceIsNil(Format(SLogInstanceIsNil, {Format(AText, AParams)}));
    CFxLog::LogFmt(fLog, ALevel, AText, AParams);
}

void TQxDLLProject::SetStyle() {
    if (fIsInternalOLE) return;
    // Fetched outside the try block, so a missing context still stops the start, while a failing
    // style does not.
    const IPtr<IQxApplicationContext> context = GetAppContext();
    try {
        if (IPtr<IQxZelvorStyleManagerACe> styles = AppContextSupports<IQxZelvorStyleManagerACe>(context))
            styles->SetStyleFromRegistry(TSelectedStyle::ssZelvor);
    } catch (...) {
        // a style that cannot be set does not stop the start
    }
}

TQxCustomLog* TQxDLLProject::CreateLog() { return TQxCustomLog::Create<TQxCustomLog>(GetToolName(), true); }

// The project gets its own child of the top context, so Dispose() ends the child and not the
// shared top context.
IPtr<IQxApplicationContext> TQxDLLProject::CreateAppContext() {
    IPtr<IQxApplicationContextInternals> top = Supports<IQxApplicationContextInternals>(GetTopAppContext());
    if (!top) throw EAppContextIsNil(SAppContextIsNil);
    return top->CreateChildContext();
}

void TQxDLLProject::ProcessAttach() {
    // The log has to exist first, because Log() raises without one.
    fLog = CreateLog();
    Log(llSeriousText, u"PROCESS_ATTACH");
    Log(llEnter, u"ProcessAttach");
    try {
        // The inner block logs exceptions derived from Exception, while the outer one writes the
        // leave entry for any type; both pass the original failure on.
        try {
            AttachSteps();
        } catch (const Exception& e) {
            LogFmt(llException, SErrorOccurred, {e.ClassName(), e.Message()});
            throw;
        }
    } catch (...) {
        try {
            Log(llLeave, u"ProcessAttach");
        } catch (...) {
            // the failure of the attach is the one to report
        }
        throw;
    }
    Log(llLeave, u"ProcessAttach");
}

void TQxDLLProject::AttachSteps() {
    const IPtr<IQxProject> project = AsProject();
    fApplication = CreateApplication();
    fAppContext = CreateAppContext();

    if (!gDLLProjectIOC) throw EDLLProject(u"The DLL project unit is not initialised");
    fExtensions = IOCNew<IQxProjectExtensions>(*gDLLProjectIOC, SProjectExtensionsName);
    // The extensions are connected to the project's own context, whereas the services below are
    // registered in the top one. Registration comes before initialization.
    Supports<IQxAppContext2>(fExtensions)->ConnectToAppContext(GetAppContext());
    DoAddProjectExtensions(Supports<IQxProjectExtensionsInternals>(fExtensions));
    fExtensions->RegisterAplicationContextExtensions(project, GetTopAppContext());
    fExtensions->InitializeAplicationContextExtensions(project, GetTopAppContext());
    // Appends to the existing name: "Host" with the tool name "Tool" becomes "Host (Tool)".
    UpperApplicationName() += u" (" + GetToolName() + u")";

    fExtensions->RunPreparation(project);
    fExtensions->CheckActiveCodePage(project);
    fExtensions->CheckLCIDCodePage(project);
    GetApplication()->Initialize();
    fExtensions->UpdateConfiguration(project);
    BeforeSetStyle();
    SetStyle();
    BeforeRun();
    GetApplication()->Run();
}

void TQxDLLProject::Dispose() {
    // every step runs, also after a failing one; the first failure is raised at the end
    std::exception_ptr first;
    // Descendants clean up first, while the extensions, context and log are still available to
    // them.
    DisposeStep(*this, fLog, first, [&] { DoDispose(); });
    DisposeStep(*this, fLog, first, [&] {
        IPtr<IQxProjectExtensions> extensions = std::move(fExtensions);
        fExtensions = nullptr;
        if (extensions) Supports<IQxDisposable>(extensions)->Dispose();
    });
    DisposeStep(*this, fLog, first, [&] {
        // The member is emptied before the disposal, so GetAppContext() raises from here on and a
        // repeated Dispose() skips this step.
        IPtr<IQxApplicationContext> context = std::move(fAppContext);
        fAppContext = nullptr;
        if (context) Supports<IQxDisposable>(context)->Dispose();
    });
    // Deleted only after the steps above, since they report their failures to it.
    delete std::exchange(fLog, nullptr);
    fApplication = nullptr;
    if (first) std::rethrow_exception(first);
}

// Reasons other than process attach and detach are only passed on. If attach or detach throws, the
// previous handler is not called.
void DLLHandler(Integer AReason) {
    switch (AReason) {
    case DLL_PROCESS_DETACH:
        DetachProject();
        break;
    case DLL_PROCESS_ATTACH:
        AttachProject(gProjectClass);
        break;
    default:
        break;
    }
    if (gPreviousDllProc) gPreviousDllProc(AReason);
}

IPtr<IQxDLLProject> RunningProject() { return Running(); }

String& UpperApplicationName() {
    static String name;
    return name;
}

void InitializeDLLProject() {
    // Repeated calls are ignored and not counted, so a single FinalizeDLLProject() ends the unit.
    if (gDLLProjectIOC) return;
    gDLLProjectIOC = NewSimpleIOC();
    gDLLProjectIOC->RegisterType(SProjectExtensionsName, [] {
        return IPtr<IInterface>(static_cast<IQxProjectExtensions*>(QxNew<TQxProjectExtensions>()));
    });
}

void FinalizeDLLProject() {
    // Gives up the reference without calling Dispose(), so the detach has to come before this.
    Running() = nullptr;
    gDLLProjectIOC = nullptr;
    gPreviousDllProc = nullptr;
    gProjectClass = nullptr;
}
