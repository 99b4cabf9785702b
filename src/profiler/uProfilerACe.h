// The profiler service: area profilers per code, the decision which events are recorded, the counter, the
// area registry and the data store's replay.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "profiler/iProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "system/uAppContext.h"

// A forward declaration is enough here because the form is held through a unique_ptr and passed as
// a pointer. The destructor must therefore be defined where TForm is complete; defining it inline
// in this header would break every includer that knows only this declaration.
class TForm;

// One object plays several roles: callers take area profilers from the getters, events arrive
// through EnterProc and ExitProc, the controller side starts and stops recording, and statistics
// go out through ExportStatistics. All of them work on the same enabled count, thread snapshot and
// data store, so a change to one of these fields touches recording as well as control.
class TQxProfilerACe : public TQxApplicationContextExtension,
                       public IQxProfilerOwner,
                       public IQxExportStatistics,
                       public IQxProfilingHandler,
                       public IQxProfilerACeController,
                       public IQxProfilerACe {
    QX_CLASS(TQxProfilerACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxProfilerOwner, IQxExportStatistics, IQxProfilingHandler,
                  IQxProfilerACeController, IQxProfilerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    // Sizes both the code table and the array of profilers, and bounds the indexes that the
    // getters pass. A new area needs a higher count, a code at the matching position and a getter,
    // all together.
    static constexpr int cAreaCount = 29;
    // The codes of the 29 getters, in their order.
    static const std::array<const char16_t*, cAreaCount>& AreaCodes();

    TQxProfilerACe();
    ~TQxProfilerACe() override;

    // The number is a position in AreaCodes(), counted from 0: GetTCPProfiler passes 3 and so
    // belongs to the fourth code. Inserting a code in the middle would shift the getters after it
    // to the wrong areas.
    IPtr<IQxProfiler> GetBOProfiler() override { return AreaProfiler(0); }
    IPtr<IQxProfiler> GetPSAProfiler() override { return AreaProfiler(1); }
    IPtr<IQxProfiler> GetSCRProfiler() override { return AreaProfiler(2); }
    IPtr<IQxProfiler> GetTCPProfiler() override { return AreaProfiler(3); }
    IPtr<IQxProfiler> GetRollProfiler() override { return AreaProfiler(4); }
    IPtr<IQxProfiler> GetPCHProfiler() override { return AreaProfiler(5); }
    IPtr<IQxProfiler> GetSRVProfiler() override { return AreaProfiler(6); }
    IPtr<IQxProfiler> GetALAProfiler() override { return AreaProfiler(7); }
    IPtr<IQxProfiler> GetSITEProfiler() override { return AreaProfiler(8); }
    IPtr<IQxProfiler> GetSGProfiler() override { return AreaProfiler(9); }
    IPtr<IQxProfiler> GetEProfiler() override { return AreaProfiler(10); }
    IPtr<IQxProfiler> GetUFProfiler() override { return AreaProfiler(11); }
    IPtr<IQxProfiler> GetStoreClosingProfiler() override { return AreaProfiler(12); }
    IPtr<IQxProfiler> GetRestoreConnectionProfiler() override { return AreaProfiler(13); }
    IPtr<IQxProfiler> GetUpdateConnectionProfiler() override { return AreaProfiler(14); }
    IPtr<IQxProfiler> GetFrameProfiler() override { return AreaProfiler(15); }
    IPtr<IQxProfiler> GetShellProfiler() override { return AreaProfiler(16); }
    IPtr<IQxProfiler> GetCRPProfiler() override { return AreaProfiler(17); }
    IPtr<IQxProfiler> GetSCMProfiler() override { return AreaProfiler(18); }
    IPtr<IQxProfiler> GetUserInteractionProfiler() override { return AreaProfiler(19); }
    IPtr<IQxProfiler> GetAutoServerTaskProfiler() override { return AreaProfiler(20); }
    IPtr<IQxProfiler> GetServiceManagerProfiler() override { return AreaProfiler(21); }
    IPtr<IQxProfiler> GetCPNTProfiler() override { return AreaProfiler(22); }
    IPtr<IQxProfiler> GetDataSetProfiler() override { return AreaProfiler(23); }
    IPtr<IQxProfiler> GetDataProtectionProfiler() override { return AreaProfiler(24); }
    IPtr<IQxProfiler> GetDynamicSQLProfiler() override { return AreaProfiler(25); }
    IPtr<IQxProfiler> GetCacheProfiler() override { return AreaProfiler(26); }
    IPtr<IQxProfiler> GetWebAPIProfiler() override { return AreaProfiler(27); }
    IPtr<IQxProfiler> GetBackendProfiler() override { return AreaProfiler(28); }

    IPtr<IQxProfilerDataStore> GetDataStore() override;
    void SetDataStore(const IPtr<IQxProfilerDataStore>& ADataStore) override;
    // The enabled state is a count and not a flag: a count that falls from 2 to 1 still reads as
    // enabled, and only zero or less reads as disabled.
    bool GetEnabled() override { return fEnabled.load(std::memory_order_acquire) > 0; }
    void RegisterArea(const IPtr<IQxProfilerArea>& AInstance) override;
    IPtr<IQxProfilerArea> FindArea(const String& AArea) override;
    Int64 GetFrequency() override { return fFrequency; }
    void SetFrequency(Int64 AValue) override { fFrequency = AValue; }
    Int64 GetPerformanceCounter() override;
    void EnterProc(const String& AArea, const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD,
                   Int64 APerfCntr) override;
    void ExitProc(const String& AArea, const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD,
                  Int64 APerfCntr) override;

    void Start() override;
    void Stop() override;
    void AddEnabledThread(Cardinal AThreadID) override;
    void InitOutput(const IPtr<IQxProfilerOutput>& AOutput) override;
    void ShowControlForm() override;

    void ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) override;

    // The visual layer supplies the profiling form: Create makes one for a service, Show shows it. Each service
    // keeps the form it was given and frees it when it is disposed; without a hook ShowControlForm shows nothing.
    struct TShowFormHook {
        // Gives up ownership of the form it returns, so it must not hand out a form that something
        // else will free.
        std::function<TForm*(TQxProfilerACe&)> Create;
        // Only borrows the form; the service remains its owner.
        std::function<void(TForm*)> Show;
    };
    // Static, so the visual layer can set the hook before any service exists.
    static void SetShowFormHook(TShowFormHook AHook);
    // The service's profiling form, nil until first shown and again once disposed.
    TForm* ControlForm() const { return fControlForm.get(); }
    // Gives the count itself where GetEnabled tells only whether it is above zero.
    Integer StartCount() const { return fEnabled.load(); }
    static Cardinal CurrentThreadID();

protected:
    void DoInitialize() override;
    void DoDispose() override;

private:
    // AIndex runs from 0 to cAreaCount - 1, which is 28; the getters pass constants within that
    // range.
    IPtr<IQxProfiler> AreaProfiler(int AIndex);
    bool IsProfilingThread() const;
    // Takes the arguments of EnterProc and ExitProc, with AEnter telling the two kinds of event
    // apart.
    void Record(bool AEnter, const String& AArea, const String& AClass, const String& AMethod,
                const IPtr<IQxMethodData>& AMD, Int64 APerfCntr);

    IPtr<IQxProfilerDataStore> fDataStore;
    // Read by every event without the lock: the count is atomic, and the allowed threads are an immutable
    // snapshot that Stop replaces, never changes under a reader.
    std::atomic<Integer> fEnabled{0};
    // The vector is const, so a changed set of threads means a new vector. A reader holding a copy
    // of the pointer keeps the old vector alive until it is done with it.
    std::shared_ptr<const std::vector<Cardinal>> fEnableThreads;
    Int64 fFrequency = 0;
    std::vector<IPtr<IQxProfilerArea>> fAreaHelpers;
    std::array<IPtr<IQxProfiler>, cAreaCount> fProfilers;
    // The only owner of the form. ControlForm() hands out a plain pointer, which callers must
    // neither delete nor keep beyond the service's disposal.
    std::unique_ptr<TForm> fControlForm;
};
