/*
 * Forms the public side of a project extension: the entry points check their arguments and pass
 * the call to a Do counterpart, where subclasses put their behaviour. Every entry point that takes
 * a project refuses a nil one before its hook runs, so the hooks can use AProject without testing
 * it. ConnectToAppContext supplies the context that GetAppContext later returns, and so has to
 * come before any hook that needs it.
 */
#include "frame/uProjectExtension.h"

const char16_t* const SProjectCannotBeNil = u"Project cannot be nil!";
const char16_t* const STopAppContextCannotBeNil = u"TopAppContext cannot be nil!";
const char16_t* const SProjectAppContextMissing = u"Aplikačný kontext nie je k dispozícii!";

void TQxProjectExtension::CheckProject(const IPtr<IQxProject>& AProject) {
    if (!AProject) throw EProjectException(SProjectCannotBeNil);
}

void TQxProjectExtension::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) {
    // Stored before the hook runs, so the hook can already call GetAppContext. A nil context
    // raises on the next line, by which time it has replaced the earlier one.
    fAppContext = AAppContext;
    DoConnectToAppContext(GetAppContext());
}

IPtr<IQxApplicationContext> TQxProjectExtension::GetAppContext() {
    if (!fAppContext) throw EProjectException(SProjectAppContextMissing);
    return fAppContext;
}

void TQxProjectExtension::Dispose() { DoDispose(); }

// DoDispose can run twice on one object, first through Dispose and again here, so an override has
// to tolerate a second call. It is called here and not in the destructor because a C++ base
// destructor no longer reaches the overrides of derived classes.
void TQxProjectExtension::BeforeDestruction() {
    try {
        DoDispose();
    } catch (...) {
        // the object goes in any case, and a release cannot report a failure
    }
}

void TQxProjectExtension::OnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) {
    CheckProject(AProject);
    DoOnError(AProject, E, AMessage);
}

void TQxProjectExtension::OnAbort(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoOnAbort(AProject);
}

void TQxProjectExtension::OnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) {
    CheckProject(AProject);
    DoOnUnhandledException(AProject, E, AMessage);
}

void TQxProjectExtension::RegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                              const IPtr<IQxApplicationContext>& ATopAppContext) {
    CheckProject(AProject);
    // Has its own exception type, so a caller can tell a missing context from a missing project.
    // When both are nil, the project is the one reported.
    if (!ATopAppContext) throw EProjectExceptionNilTopAppContext(STopAppContextCannotBeNil);
    DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
}

void TQxProjectExtension::InitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                                const IPtr<IQxApplicationContext>& ATopAppContext) {
    CheckProject(AProject);
    // The log goes through AProject, so the nil check has to stay ahead of it.
    AProject->Log(llEnter, ClassName() + u".InitializeAplicationContextExtensions");
    DoInitializeAplicationContextExtensions(AProject, ATopAppContext);
    AProject->Log(llLeave, String());
}

void TQxProjectExtension::DisconnectedFromServer(const IPtr<IQxProject>& AProject, bool ADisconnected) {
    CheckProject(AProject);
    DoDisconnectedFromServer(AProject, ADisconnected);
}

// The two life notification calls take no project, so there is nothing to check and their hooks
// get none.
void TQxProjectExtension::InitializeLifeNotification() { DoInitializeLifeNotification(); }
void TQxProjectExtension::FinalizeLifeNotification() { DoFinalizeLifeNotification(); }

void TQxProjectExtension::RunPreparation(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoRunPreparation(AProject);
}

void TQxProjectExtension::AfterLogin(const IPtr<IQxProject>& AProject, bool AIsLogged) {
    CheckProject(AProject);
    DoAfterLogin(AProject, AIsLogged);
}

void TQxProjectExtension::CheckActiveCodePage(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoCheckActiveCodePage(AProject);
}

void TQxProjectExtension::CheckLCIDCodePage(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoCheckLCIDCodePage(AProject);
}

void TQxProjectExtension::CheckSingleVersion(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoCheckSingleVersion(AProject);
}

void TQxProjectExtension::UpdateConfiguration(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoUpdateConfiguration(AProject);
}

void TQxProjectExtension::SetNonInteractiveMode(const IPtr<IQxProject>& AProject,
                                                const IPtr<IQxInteractiveACe>& AInteractiveACe) {
    CheckProject(AProject);
    // Only the project has been checked; AInteractiveACe is passed on as it came, so an override
    // has to deal with nil itself.
    DoSetNonInteractiveMode(AProject, AInteractiveACe);
}

void TQxProjectExtension::AboutConsoleApplication(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoAboutConsoleApplication(AProject);
}

void TQxProjectExtension::AboutFinishConsoleApplication(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoAboutFinishConsoleApplication(AProject);
}

void TQxProjectExtension::Stop(const IPtr<IQxProject>& AProject) {
    CheckProject(AProject);
    DoStop(AProject);
}
