// How the profiler enters the running system: the last extension of the module's project registers the
// profiler service, its areas and the data store, and starts profiling when the command line asks for it.
#pragma once

#include "frame/uProjectExtension.h"
#include "platform/vcl/AppEvnts.h"
#include "profiler/iProfilerACe.h"
#include "profiler/uProfilerDataStore.h"

class TQxProfilerProject : public TQxProjectExtension {
    QX_CLASS(TQxProfilerProject, TQxProjectExtension)
public:
    ~TQxProfilerProject() override;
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
    // The application-events component's handler: the key with the modifiers held down.
    void AppShortCut(Word AKey, TShiftState AShift, bool& AHandled);

    IPtr<IQxProfilerDataStore> fProfilerDataStore;
    TApplicationEvents* fAppEvents = nullptr;
};
