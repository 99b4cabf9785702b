// The DLL project runner: how a framework module that is a shared library starts and stops. The module's
// entry routine hands its project class to TQxDLLProject::RunApp, which puts its DLL procedure in front of
// the installed one and runs the attach sequence at once; the detach notification disposes the project.
#pragma once

#include "frame/iProject.h"
#include "frame/iProjectExtensions.h"
#include "frame/iToolApp.h"
#include "system/uInterfacedObjects.h"

// The reasons of a DLL procedure call.
constexpr Integer DLL_PROCESS_DETACH = 0;
constexpr Integer DLL_PROCESS_ATTACH = 1;
constexpr Integer DLL_THREAD_ATTACH = 2;
constexpr Integer DLL_THREAD_DETACH = 3;
// The platform's DLL procedure: called with the reason.
using TDLLProc = void (*)(Integer AReason);

class EDLLProject : public Exception {
    QX_EXCEPTION_BODY(EDLLProject, Exception)
};
namespace uDLLProject {
// The DLL project's own "not implemented" (the run-time library has another class of that name).
class ENotImplemented : public EDLLProject {
    QX_EXCEPTION_BODY(ENotImplemented, EDLLProject)
};
} // namespace uDLLProject

extern const char16_t* const SMethodNotImplmented; // "Method not implmented!"

class IQxDLLProject : public IInterface {
public:
    QX_INTERFACE_ID("{5F7D6E8E-9569-4BCB-B603-ABC1FAFFBA7A}")
    virtual void ProcessAttach() = 0;
};

class TQxDLLProject;
// A project class: makes a new project object (the class's plain constructor).
using TQxDLLProjectClass = TQxDLLProject* (*)();
template <class T> TQxDLLProject* NewDLLProject() { return QxNew<T>(); }

class TQxDLLProject : public TQRLInterfacedObject,
                      public IQxAppContext2,
                      public IQxAppContext,
                      public IQxDisposable,
                      public IQxDLLProject,
                      public IQxProject {
    QX_CLASS(TQxDLLProject, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxAppContext2, IQxAppContext, IQxDisposable, IQxDLLProject, IQxProject)
public:
    TQxDLLProject() = default;
    ~TQxDLLProject() override;

    // Called once by the module's entry routine: installs DLLHandler in ADllProc (keeping the procedure
    // that was there) and calls it with DLL_PROCESS_ATTACH.
    static void RunApp(TQxDLLProjectClass AProjectClass, TDLLProc& ADllProc);

    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override { fAppContext = AAppContext; }
    // Raises EAppContextIsNil without a context.
    IPtr<IQxApplicationContext> GetAppContext() override;
    void Dispose() override;
    void ProcessAttach() override;

    void SetErrorExitCode() override;
    // Raise ELogInstanceIsNil without a log.
    void Log(TQxFineLogLevel ALevel, const String& AText) override;
    void LogFmt(TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) override;
    String ApplicationTitle() override;
    Integer GetExitCode() override;
    IPtr<IQxApplication> GetApplication() override { return fApplication; }

protected:
    // In slot order.
    virtual void BeforeSetStyle() {}
    virtual void SetStyle();
    virtual String GetToolName() { return u"DllTool"; }
    virtual TQxCustomLog* CreateLog();
    virtual void BeforeRun() {}
    virtual void DoDispose() {}
    virtual IPtr<IQxApplicationContext> CreateAppContext();
    virtual void DoAddProjectExtensions(const IPtr<IQxProjectExtensionsInternals>& /*AExtensions*/) {}
    virtual IPtr<IQxApplication> CreateApplication() = 0;

    TQxCustomLog* ProjectLog() const { return fLog; }

private:
    IPtr<IQxProject> AsProject() { return IPtr<IQxProject>(static_cast<IQxProject*>(this)); }
    void AttachSteps();

    TQxCustomLog* fLog = nullptr;
    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxProjectExtensions> fExtensions;
    IPtr<IQxApplication> fApplication;
    bool fIsInternalOLE = false;
};

// The installed DLL procedure.
void DLLHandler(Integer AReason);
// The running project; nil before a successful attach and after detach.
IPtr<IQxDLLProject> RunningProject();

// The module-wide upper-case file name of the host program (set at start-up by the module's application-
// name unit); the attach sequence appends the project's tool name to it.
String& UpperApplicationName();

// The unit's factory container with "ProjectExtensions2"; released with the running project.
void InitializeDLLProject();
void FinalizeDLLProject();
