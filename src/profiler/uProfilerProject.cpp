/*
 * Connects the profiler to the life of its project: it registers the service, fills in the areas
 * and the data store, listens for the shortcut and takes everything down again on disposal.
 * Registration comes first, because initialization fetches the service from the context. The
 * service receives a ready store before profiling may start, and at shutdown profiling is stopped
 * before the store is disposed.
 */
#include "profiler/uProfilerProject.h"

#include <utility>

#include "frame/uStartupUtils.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"

namespace {
constexpr Word cVK_F12 = 0x7B;
}

void TQxProfilerProject::DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                               const IPtr<IQxApplicationContext>& ATopAppContext) {
    TQxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(ATopAppContext);
    QX_ASSERT(internals);
    // The service is stored under its interface id, the key by which initialization later asks the
    // context for it.
    internals->RegisterExtension(IQxProfilerACe::IID,
                                 IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
}

void TQxProfilerProject::DoInitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                                 const IPtr<IQxApplicationContext>& ATopAppContext) {
    AProject->Log(llEnter, u"DoInitializeAplicationContextExtensions_DataStore");
    TQxProjectExtension::DoInitializeAplicationContextExtensions(AProject, ATopAppContext);
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(ATopAppContext); // initialises it
    // Areas come before InitStore, which may already start profiling.
    RegisterProfilerAreas(service);
    InitStore(AProject, service);
    AProject->Log(llLeave, String());
    AProject->Log(llEnter, u"RegisterAplicationContextExtensions_AppEvents");
    // Deleting the previous component lets initialization run twice without two handlers answering
    // the same key; on the first run the pointer is null and nothing happens.
    delete fAppEvents;
    fAppEvents = new TApplicationEvents(nullptr);
    fAppEvents->OnShortCut = TShortCutEvent(this, &TQxProfilerProject::AppShortCut);
    AProject->Log(llLeave, String());
}

void TQxProfilerProject::InitStore(const IPtr<IQxProject>& AProject, const IPtr<IQxProfilerACe>& AProfilerACe) {
    AProject->Log(llEnter, u"InitStore");
    auto* store = new TQxProfilerDataStore;
    fProfilerDataStore = IPtr<IQxProfilerDataStore>(store);
    // The store is initialized before the service learns of it, and the service has it before the
    // command line switch can start recording. Changing this order would let events reach a store
    // that is not ready.
    store->Initialize();
    Supports<IQxProfilerACeController>(AProfilerACe)->SetDataStore(fProfilerDataStore);
    if (CmdLineParamExists(u"ProfilingAutoStart")) Supports<IQxProfilingHandler>(AProfilerACe)->Start();
    AProject->Log(llLeave, String());
}

// Covers a project destroyed without disposal. After DoDispose the pointer is null, so nothing is
// deleted twice.
TQxProfilerProject::~TQxProfilerProject() { delete fAppEvents; }

void TQxProfilerProject::OnShortCut(Word AKey, bool ACtrl, bool AShift, bool AAlt, bool&) {
    if (ACtrl && AKey == cVK_F12 && AShift && AAlt) ShowProfilingForm();
}

void TQxProfilerProject::AppShortCut(Word AKey, TShiftState AShift, bool& AHandled) {
    OnShortCut(AKey, InShiftState(AShift, ssCtrl), InShiftState(AShift, ssShift), InShiftState(AShift, ssAlt), AHandled);
}

void TQxProfilerProject::ShowProfilingForm() {
    IPtr<IQxProfilerACe> service = AppContextSupports<IQxProfilerACe>(GetAppContext());
    // Without the service the shortcut does nothing.
    if (!service) return;
    if (IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service)) handler->ShowControlForm();
}

void TQxProfilerProject::DoDispose() {
    // The key handler goes first, so the form cannot be opened by shortcut while the rest is taken
    // down; the null left behind protects the destructor.
    delete std::exchange(fAppEvents, nullptr);
    if (fProfilerDataStore) {
        // The service outlives the store until the context goes: profiling still running (the switch, or the form
        // never stopped) ends now, or every event of the rest of the shutdown would write into the disposed store.
        const IPtr<IQxProfilerACe> service = AppContextSupports<IQxProfilerACe>(GetAppContext());
        if (IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service)) {
            // Stop is repeated until the handler reports itself disabled, so nested starts are
            // covered too. An exception ends the loop but not the disposal.
            try {
                while (handler->GetEnabled()) handler->Stop();
            } catch (const Exception&) {
                // stopped meanwhile by another caller
            }
        }
        // The member is emptied before the store is disposed, so DataStore no longer hands it out;
        // the local reference keeps it alive until Dispose returns.
        IPtr<IQxProfilerDataStore> store = std::move(fProfilerDataStore);
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(store)) d->Dispose();
    }
    // The inherited disposal runs last, after the steps above have used the application context.
    TQxProjectExtension::DoDispose();
}
