/*
 * Sets up and takes down the services a GUI project offers to its controls. InitializeGUIProject
 * fills a container with a maker for each service key and must run before a project registers its
 * services. Registration puts the image lists, taskbar, thread pool and, in the styled project,
 * the style manager into the top context, and the GUI services into the project's own, which also
 * becomes the style context. Preparation connects the wait windows and dialogs to these services
 * and applies the style. Disposal detaches the wait windows, stops the pool and withdraws the
 * style context before the base disposes.
 */
#include "controls/uGUIProject.h"

#include "controls/iImageListACe.h"
#include "controls/uImageListACe.h"
#include "controls/uQxWaitWin.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "frame/uACeFactory.h"
#include "frame/uDialogServices.h"
#include "frame/uGUIServicesACe.h"
#include "frame/uSimpleIOC.h"
#include "frame/uWinTaskBarACe.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/iThreadPoolACe.h"
#include "system/uThreadPoolACe.h"

const char16_t* const SGUIProjectWinTaskBarKey = u"{52719A0B-7109-4FDD-9474-89EDF908B154}";
const char16_t* const SGUIProjectImageListKey = u"{65380B36-DE02-4F68-9FD8-49D22E0A4D38}";
const char16_t* const SGUIProjectGUIServicesKey = u"{6D7D84B3-E50C-4DBD-A03F-CA1889DA3EF1}";
const char16_t* const SGUIProjectStyleManagerKey = u"{3EB87FFB-443F-4303-8F2C-EFC737A12F41}";

namespace {

IPtr<IQxSimpleIOC> gGUIProjectIOC;
TQxGridGuidsOrderSource gGridGuidsOrderSource = nullptr;

// Creates the service of AKey and registers it in AContext under AGuid.
void RegisterFromIOC(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid, const String& AKey) {
    if (!gGUIProjectIOC) throw ESimpleIOC(u"The GUI project unit is not initialised");
    // AKey picks the maker in the container, while AGuid is the identity under which the context
    // is given the service, so a caller must pass a pair that belongs together.
    IPtr<IQxApplicationContextExtension> service = IOCNew<IQxApplicationContextExtension>(*gGUIProjectIOC, AKey);
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    internals->RegisterExtension(AGuid, IPtr<IInterface>(service));
}

IPtr<IQxApplicationContext> ContextOf(const IPtr<IQxProject>& AProject) {
    IPtr<IQxAppContext> project = Supports<IQxAppContext>(AProject);
    if (!project) throw EIntfCastError(u"Interface not supported");
    return project->GetAppContext();
}

// A checked cast of a context to one of its services.
template <class T> IPtr<T> ServiceOf(const IPtr<IQxApplicationContext>& AContext) {
    // Raises instead of returning null, which lets callers chain a call onto the result.
    IPtr<T> service = AppContextSupports<T>(AContext);
    if (!service) throw EIntfCastError(u"Interface not supported");
    return service;
}

} // namespace

void TQxCustomGUIProject::DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                                const IPtr<IQxApplicationContext>& ATopAppContext) {
    TQxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
    const IPtr<IQxApplicationContext>& top = ATopAppContext;
    const IPtr<IQxApplicationContext> own = GetAppContext();
    RegisterFromIOC(top, IQxImageListACe::IID, SGUIProjectImageListKey);
    RegisterFromIOC(top, IQxWinTaskBarACe::IID, SGUIProjectWinTaskBarKey);
    RegisterFromIOC(own, IQxGUIServicesACe::IID, SGUIProjectGUIServicesKey);
    RegisterACe(top, IQxThreadPoolACe::IID, &NewACe<TQxThreadPoolACe>);
    // controls reach the style manager and the image lists through the project's context
    SetStyleContext(own);
}

void TQxCustomGUIProject::DoRunPreparation(const IPtr<IQxProject>& AProject) {
    TQxProjectExtension::DoRunPreparation(AProject);
    TQxWaitWinManager* waitWin = GetWaitWinManager();
    waitWin->SetProcessFormsMessages(true);
    // The taskbar service must be registered by now, since ServiceOf raises when the context does
    // not offer it.
    waitWin->SetWinTaskBarACe(ServiceOf<IQxWinTaskBarACe>(ContextOf(AProject)));
    ServiceOf<IQxGUIServicesACe>(GetAppContext())
        ->SetDialogServices(MakeIntf<IQxDialogServices, uDialogServices::TQxDialogServices>());
    CheckClassesGridGuidsOrder();
}

void TQxCustomGUIProject::DoDispose() {
    // the wait windows of this thread report no more progress (a thread without any has nothing to clear)
    if (TQxWaitWinManager* waitWin = FindWaitWinManager()) waitWin->SetWinTaskBarACe(nullptr);
    // Stays null for a project that never connected, which skips the pool's shutdown and the style
    // context below. The style context is cleared only while it is still this one, so a context
    // set since by another project stays.
    IPtr<IQxApplicationContext> own;
    try {
        own = GetAppContext();
    } catch (const EProjectException&) {
        // never connected: there is no pool to stop
    }
    if (own)
        if (IPtr<IQxThreadPoolACe> pool = AppContextSupports<IQxThreadPoolACe>(own)) pool->ShutDown();
    // the project's context goes with the project: controls must not reach services through it afterwards
    if (own && StyleContext().get() == own.get()) SetStyleContext(nullptr);
    TQxProjectExtension::DoDispose();
}

void TQxCustomGUIProjectWithStyle::DoRegisterAplicationContextExtensions(
    const IPtr<IQxProject>& AProject, const IPtr<IQxApplicationContext>& ATopAppContext) {
    TQxCustomGUIProject::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
    RegisterFromIOC(ATopAppContext, IQxZelvorStyleManagerACe::IID, SGUIProjectStyleManagerKey);
}

void TQxCustomGUIProjectWithStyle::DoRunPreparation(const IPtr<IQxProject>& AProject) {
    TQxCustomGUIProject::DoRunPreparation(AProject);
    // Runs after the common preparation and needs the style manager registered above, because
    // TQxGUIProject looks it up with ServiceOf.
    ApplyStyle(AProject);
}

void TQxGUIProject::ApplyStyle(const IPtr<IQxProject>& AProject) {
    ServiceOf<IQxZelvorStyleManagerACe>(ContextOf(AProject))->SetStyleFromRegistry(TSelectedStyle::ssZelvor);
}

IPtr<IQxSimpleIOC> GUIProjectIOC() { return gGUIProjectIOC; }

void SetClassesGridGuidsOrderSource(TQxGridGuidsOrderSource ASource) { gGridGuidsOrderSource = ASource; }

void CheckClassesGridGuidsOrder() {
    if (!gGridGuidsOrderSource) return;
    // Each entry must equal its index: 0, 1, 2 passes, while 0, 2, 1 raises at index 1. Entries
    // are bytes, so a table longer than 256 cannot pass.
    const std::vector<uint8_t> table = gGridGuidsOrderSource();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] != i) RaiseAssertion(u"Invalid order in aClassesGridGuids", __FILE__, __LINE__);
}

void InitializeGUIProject() {
    // A repeated call keeps the container already filled. The keys registered below must be the
    // ones the project classes pass to RegisterFromIOC.
    if (gGUIProjectIOC) return;
    gGUIProjectIOC = NewSimpleIOC();
    // the custom GUI project's services
    gGUIProjectIOC->RegisterType(SGUIProjectWinTaskBarKey, [] { return NewACe<TQxWinTaskBarACe>(); });
    gGUIProjectIOC->RegisterType(SGUIProjectImageListKey, [] { return NewACe<TQxImageListACe>(); });
    gGUIProjectIOC->RegisterType(SGUIProjectGUIServicesKey, [] { return NewACe<TQxGUIServicesACe>(); });
    // the style's
    gGUIProjectIOC->RegisterType(SGUIProjectStyleManagerKey, [] { return NewACe<TQxZelvorStyleManagerACe>(); });
}

// From here on RegisterFromIOC raises ESimpleIOC until InitializeGUIProject has run again.
void FinalizeGUIProject() { gGUIProjectIOC = nullptr; }
