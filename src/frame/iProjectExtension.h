// A project extension: a plug-in of a project that registers and initialises application-context
// services and hears of the project's life events.
#pragma once

#include "frame/iInteractiveACe.h"
#include "frame/iProject.h"
#include "system/iAppContext.h"

// The second macro argument is the base class, so a handler for EProjectException also catches
// EProjectExceptionNilTopAppContext.
QX_EXCEPTION(EProjectException, Exception)
QX_EXCEPTION(EProjectExceptionNilTopAppContext, EProjectException)

extern const char16_t* const SProjectCannotBeNil;        // "Project cannot be nil!"
// The extern is needed: a const pointer at namespace scope would otherwise be local to each source
// file. One source file has to define the text, and neither the pointer nor its characters can be
// changed through this name.
extern const char16_t* const STopAppContextCannotBeNil;  // "TopAppContext cannot be nil!"
// Slovak, unlike the two English texts above, and written with accented letters, so code that
// shows or logs these messages must not assume plain ASCII.
extern const char16_t* const SProjectAppContextMissing;  // "Aplikačný kontext nie je k dispozícii!"

// The project calls of an extension; the list of extensions (IQxProjectExtensions) has the same ones.
#define QX_PROJECT_EXTENSION_METHODS                                                                        \
    virtual void OnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) = 0;        \
    virtual void OnAbort(const IPtr<IQxProject>& AProject) = 0;                                             \
    virtual void OnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) = 0; \
    virtual void RegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,                      \
                                                     const IPtr<IQxApplicationContext>& ATopAppContext) = 0; \
    virtual void InitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,                    \
                                                       const IPtr<IQxApplicationContext>& ATopAppContext) = 0; \
    virtual void DisconnectedFromServer(const IPtr<IQxProject>& AProject, bool ADisconnected) = 0;          \
    virtual void InitializeLifeNotification() = 0;                                                          \
    virtual void FinalizeLifeNotification() = 0;                                                            \
    virtual void RunPreparation(const IPtr<IQxProject>& AProject) = 0;                                      \
    virtual void AfterLogin(const IPtr<IQxProject>& AProject, bool AIsLogged) = 0;                          \
    virtual void CheckActiveCodePage(const IPtr<IQxProject>& AProject) = 0;                                 \
    virtual void CheckLCIDCodePage(const IPtr<IQxProject>& AProject) = 0;                                   \
    virtual void CheckSingleVersion(const IPtr<IQxProject>& AProject) = 0;                                  \
    virtual void UpdateConfiguration(const IPtr<IQxProject>& AProject) = 0;                                 \
    virtual void SetNonInteractiveMode(const IPtr<IQxProject>& AProject,                                    \
                                       const IPtr<IQxInteractiveACe>& AInteractiveACe) = 0;                 \
    virtual void AboutConsoleApplication(const IPtr<IQxProject>& AProject) = 0;                             \
    virtual void AboutFinishConsoleApplication(const IPtr<IQxProject>& AProject) = 0;                       \
    virtual void Stop(const IPtr<IQxProject>& AProject) = 0;

// Takes its calls from the macro, which the list interface expands too, so a call added there
// appears in both, and each class that implements either must then supply it. The calls are pure
// virtual: an extension with nothing to do still needs an empty body. The two life-notification
// calls get no project, so an extension that needs it there must have it from elsewhere.
class IQxProjectExtension : public IInterface {
public:
    // Differs from the ID of IQxProjectExtensions although both have the same calls, so a query
    // for one does not stand for the other.
    QX_INTERFACE_ID("{60E70518-4000-4C95-940D-CBF59CB331D3}")
    QX_PROJECT_EXTENSION_METHODS
};
