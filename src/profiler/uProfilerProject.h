// How the profiler enters the running system: the last extension of the module's project registers the
// profiler service, its areas and the data store, and starts profiling when the command line asks for it.
#pragma once

#include "frame/uProjectExtension.h"
#include "profiler/iProfilerACe.h"
#include "profiler/uProfilerDataStore.h"

class TQxProfilerProject : public TQxProjectExtension {
    QX_CLASS(TQxProfilerProject, TQxProjectExtension)
public:
    // Ctrl+Shift+Alt+F12 shows the profiling form; the application's key hook reports every shortcut here.
    // AHandled is left as it came, so the key reaches other handlers too.
    void OnShortCut(Word AKey, bool ACtrl, bool AShift, bool AAlt, bool& AHandled);
    IPtr<IQxProfilerDataStore> DataStore() const { return fProfilerDataStore; }

protected:
    void DoDispose() override;
    void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void DoInitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                 const IPtr<IQxApplicationContext>& ATopAppContext) override;

private:
    void InitStore(const IPtr<IQxProject>& AProject, const IPtr<IQxProfilerACe>& AProfilerACe);
    void ShowProfilingForm();

    IPtr<IQxProfilerDataStore> fProfilerDataStore;
    bool fShortCutsInstalled = false;
};
