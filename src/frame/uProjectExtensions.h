// The list of a project's extensions: members in registration order, every call passed to each of them.
#pragma once

#include "frame/iProjectExtensions.h"
#include "system/uInterfacedObjects.h"

// A declaration is enough for the IPtr member below and spares includers the collection headers;
// code that uses the list belongs in the .cpp.
template <class T> class IQxList;

// Offers the same connect and dispose interfaces that it demands of its members, so its owner can
// treat it like one of them. The order of use is ConnectToAppContext, registration, project calls,
// Dispose. Registering before the first step or after the last raises, whereas project calls after
// Dispose reach no member.
class TQxProjectExtensions : public TQRLInterfacedObject,
                             public IQxAppContext2,
                             public IQxProjectExtensionsInternals,
                             public IQxAppContext,
                             public IQxDisposable,
                             public IQxProjectExtensions {
    QX_CLASS(TQxProjectExtensions, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxAppContext2, IQxProjectExtensionsInternals, IQxAppContext, IQxDisposable,
                  IQxProjectExtensions)
public:
    TQxProjectExtensions();
    ~TQxProjectExtensions() override;

    // Only stores the pointer. Members already registered keep the context they were connected
    // with, and a nil context is noticed later, when GetAppContext raises.
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override { fAppContext = AAppContext; }
    // Raises EProjectException when not connected.
    IPtr<IQxApplicationContext> GetAppContext() override;
    // Disposes every member in list order, then releases them. A member whose disposal fails is written
    // to the system log and the others are still disposed; the first failure is raised at the end.
    void Dispose() override;

    // Raises ECannotRegisterNil for nil, EProjectException without a context, EProjectExtensions
    // after disposal and EIntfCastError when the extension lacks IQxAppContext2.
    void RegisterExtension(const IPtr<IQxProjectExtension>& AExtension) override;
    void RegisterExtensions(const std::vector<IPtr<IQxProjectExtension>>& AExtensions) override;

    void OnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    void OnAbort(const IPtr<IQxProject>& AProject) override;
    void OnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) override;
    // This call and the next raise EProjectException for a nil project before any member is
    // called.
    void RegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                             const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void InitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void DisconnectedFromServer(const IPtr<IQxProject>& AProject, bool ADisconnected) override;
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

    // Gives 0 both for an empty list and after disposal, so it cannot tell the two apart.
    Integer Count();

protected:
    void BeforeDestruction() override;

private:
    // The body is in the .cpp, so it can be instantiated only there.
    template <class F> void ForEach(F&& ACall);
    void DisposeMembers();

    // Set by the constructor and emptied by DisposeMembers; test it before each use, and again
    // after calling into an extension.
    IPtr<IQxList<IPtr<IQxProjectExtension>>> fExtensions;
    IPtr<IQxApplicationContext> fAppContext;
};
