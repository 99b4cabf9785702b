// The base of every project extension: each project call checks its arguments and calls the virtual hook
// Do + its name, which descendants override (calling the inherited hook first).
#pragma once

#include "frame/iProjectExtension.h"
#include "system/uInterfacedObjects.h"

// Descendants override just the hooks they need, since each hook has an empty body.
// TQxProjectExtensions relies on two of the interfaces listed here: it asks an extension for
// IQxAppContext2 when registering it and for IQxDisposable when disposing it, and raises
// EIntfCastError if either is absent.
class TQxProjectExtension : public TQRLInterfacedObject,
                            public IQxAppContext2,
                            public IQxAppContext,
                            public IQxDisposable,
                            public IQxProjectExtension {
    QX_CLASS(TQxProjectExtension, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxAppContext2, IQxAppContext, IQxDisposable, IQxProjectExtension)
public:
    // Stores the context, then runs DoConnectToAppContext with GetAppContext (which raises for nil).
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override;
    // Raises EProjectException when not connected.
    IPtr<IQxApplicationContext> GetAppContext() override;
    // Runs DoDispose; destruction runs it once more.
    void Dispose() override;

    // An exception that leaves this or another project call ends the round in
    // TQxProjectExtensions::ForEach, so extensions registered later do not get that call.
    void OnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    void OnAbort(const IPtr<IQxProject>& AProject) override;
    void OnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    void RegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                             const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void InitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void DisconnectedFromServer(const IPtr<IQxProject>& AProject, bool ADisconnected) override;
    // Carries no project, so there is none to check; an override that needs surroundings has
    // GetAppContext.
    void InitializeLifeNotification() override;
    void FinalizeLifeNotification() override;
    void RunPreparation(const IPtr<IQxProject>& AProject) override;
    void AfterLogin(const IPtr<IQxProject>& AProject, bool AIsLogged) override;
    void CheckActiveCodePage(const IPtr<IQxProject>& AProject) override;
    void CheckLCIDCodePage(const IPtr<IQxProject>& AProject) override;
    void CheckSingleVersion(const IPtr<IQxProject>& AProject) override;
    void UpdateConfiguration(const IPtr<IQxProject>& AProject) override;
    void SetNonInteractiveMode(const IPtr<IQxProject>& AProject,
                               const IPtr<IQxInteractiveACe>& AInteractiveACe) override;
    void AboutConsoleApplication(const IPtr<IQxProject>& AProject) override;
    void AboutFinishConsoleApplication(const IPtr<IQxProject>& AProject) override;
    void Stop(const IPtr<IQxProject>& AProject) override;

protected:
    // In slot order; all empty here.
    virtual void DoDispose() {}
    virtual void DoOnError(const IPtr<IQxProject>&, TObject*, const String&) {}
    virtual void DoOnAbort(const IPtr<IQxProject>&) {}
    virtual void DoOnUnhandledException(const IPtr<IQxProject>&, TObject*, const String&) {}
    // An extension registered from inside this hook joins the list but misses the current round,
    // which runs over a snapshot. It is included in rounds started afterwards.
    virtual void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>&,
                                                       const IPtr<IQxApplicationContext>&) {}
    virtual void DoInitializeAplicationContextExtensions(const IPtr<IQxProject>&,
                                                         const IPtr<IQxApplicationContext>&) {}
    virtual void DoDisconnectedFromServer(const IPtr<IQxProject>&, bool) {}
    virtual void DoRunPreparation(const IPtr<IQxProject>&) {}
    // The list forwards the flag unchanged and makes the call for false too, so an override must
    // test it before relying on a login.
    virtual void DoAfterLogin(const IPtr<IQxProject>&, bool) {}
    virtual void DoInitializeLifeNotification() {}
    // Runs in registration order, the same order as DoInitializeLifeNotification and not the
    // reverse. An extension must not count on later ones having finished first.
    virtual void DoFinalizeLifeNotification() {}
    // During registration this runs before the extension is added to the list: raising here keeps
    // it out, and an extension registered from here is placed ahead of this one.
    virtual void DoConnectToAppContext(const IPtr<IQxApplicationContext>&) {}
    virtual void DoCheckActiveCodePage(const IPtr<IQxProject>&) {}
    virtual void DoCheckLCIDCodePage(const IPtr<IQxProject>&) {}
    virtual void DoCheckSingleVersion(const IPtr<IQxProject>&) {}
    virtual void DoUpdateConfiguration(const IPtr<IQxProject>&) {}
    virtual void DoSetNonInteractiveMode(const IPtr<IQxProject>&, const IPtr<IQxInteractiveACe>&) {}
    virtual void DoAboutConsoleApplication(const IPtr<IQxProject>&) {}
    virtual void DoAboutFinishConsoleApplication(const IPtr<IQxProject>&) {}
    virtual void DoStop(const IPtr<IQxProject>&) {}

    // Virtual calls made in a base destructor no longer reach a descendant, so the last DoDispose
    // has to run before the destructors do. Overrides must tolerate that second run, for example
    // by clearing what they release.
    void BeforeDestruction() override;
    // Static because it needs nothing but the project passed in; descendants can use it in their
    // own methods.
    static void CheckProject(const IPtr<IQxProject>& AProject);

private:
    // Empty until ConnectToAppContext stores a context; GetAppContext raises while it is empty.
    IPtr<IQxApplicationContext> fAppContext;
};
