// The profiler service and the areas that explain area codes to the evaluation.
#pragma once

#include "profiler/iProfilerOutput.h"
#include "system/iAppContext.h"

// A forward declaration is enough here, because the store appears only inside IPtr in method
// signatures. Code that calls the store needs its full definition.
class IQxProfilerDataStore;

// Colours as the visual library keeps them: red in the low byte; system colours carry the top bit.
using TQxProfilerColor = Integer;
// With a 32-bit Integer the set top bit makes this value negative, whereas plain colours such as
// pure red, 0x000000FF, are positive. Test for a system colour before taking the value apart into
// red, green and blue.
constexpr TQxProfilerColor cProfilerSysWindow = Integer(0xFF000005u);
constexpr TQxProfilerColor cProfilerSysWindowText = Integer(0xFF000008u);

// Gives an area code its readable side: names for classes and methods, a full title and colours.
// Instances reach the evaluation through RegisterArea and are looked up again with FindArea.
class IQxProfilerArea : public IInterface {
public:
    QX_INTERFACE_ID("{6C3B555E-82C0-4DF4-82FE-E37F8048C8B2}")
    virtual String GetArea() = 0;
    // The name is asked for per recorded call, so an area can work it out from the call's data.
    virtual String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) = 0;
    virtual String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) = 0;
    virtual String GetFullAreaName() = 0;
    virtual void Initialize() = 0;
    virtual TQxProfilerColor GetFontColor() = 0;
    virtual TQxProfilerColor GetBackgroundColor() = 0;
};

// Unlike IQxProfiler, which stands for a single area, EnterProc and ExitProc here take the area
// code as a parameter, so one controller can serve many areas.
class IQxProfilerACeController : public IInterface {
public:
    QX_INTERFACE_ID("{B29219B0-09C8-402B-85D2-80FC6904690C}")
    virtual IPtr<IQxProfilerDataStore> GetDataStore() = 0;
    virtual void SetDataStore(const IPtr<IQxProfilerDataStore>& ADataStore) = 0;
    virtual bool GetEnabled() = 0;
    virtual void RegisterArea(const IPtr<IQxProfilerArea>& AInstance) = 0;
    virtual IPtr<IQxProfilerArea> FindArea(const String& AArea) = 0;
    // A difference of two counter readings becomes seconds when divided by this value: 25,000
    // ticks at 10,000,000 per second are 2.5 ms.
    virtual Int64 GetFrequency() = 0;
    virtual void SetFrequency(Int64 AValue) = 0;
    virtual Int64 GetPerformanceCounter() = 0;
    // APerfCntr -1: the service reads the counter itself.
    virtual void EnterProc(const String& AArea, const String& AClass, const String& AMethod,
                           const IPtr<IQxMethodData>& AMD, Int64 APerfCntr) = 0;
    // EnterProc returns no handle, so an end must name the same area, class and method as its
    // start.
    virtual void ExitProc(const String& AArea, const String& AClass, const String& AMethod,
                          const IPtr<IQxMethodData>& AMD, Int64 APerfCntr) = 0;
};

class IQxProfilingHandler : public IInterface {
public:
    QX_INTERFACE_ID("{65FEFD73-1671-41C8-A1AC-23ABE078AE0B}")
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Threads are added one by one by their ID; this interface offers no call to take one out
    // again.
    virtual void AddEnabledThread(Cardinal AThreadID) = 0;
    virtual void InitOutput(const IPtr<IQxProfilerOutput>& AOutput) = 0;
    virtual bool GetEnabled() = 0;
    virtual void ShowControlForm() = 0;
};

// Offers one getter per area, reached through the application context. The result can be handed
// straight to TQxProfilerScope, which also accepts null.
class IQxProfilerACe : public IQxApplicationContextExtension {
public:
    // The order of the virtual methods below fixes the layout of the method table. Inserting or
    // moving one means that implementers and callers must be rebuilt together, or a call lands in
    // the wrong getter.
    QX_INTERFACE_ID("{E242E6ED-A734-40A8-865A-AFD2DEFF55AF}")
    virtual IPtr<IQxProfiler> GetBOProfiler() = 0;
    virtual IPtr<IQxProfiler> GetPSAProfiler() = 0;
    virtual IPtr<IQxProfiler> GetSCRProfiler() = 0;
    virtual IPtr<IQxProfiler> GetTCPProfiler() = 0;
    virtual IPtr<IQxProfiler> GetRollProfiler() = 0;
    virtual IPtr<IQxProfiler> GetPCHProfiler() = 0;
    virtual IPtr<IQxProfiler> GetSRVProfiler() = 0;
    virtual IPtr<IQxProfiler> GetALAProfiler() = 0;
    virtual IPtr<IQxProfiler> GetSITEProfiler() = 0;
    virtual IPtr<IQxProfiler> GetSGProfiler() = 0;
    // Code that has no application context at hand can use GlobalEProfiler for this area, and
    // GlobalSCRProfiler for SCR.
    virtual IPtr<IQxProfiler> GetEProfiler() = 0;
    virtual IPtr<IQxProfiler> GetUFProfiler() = 0;
    virtual IPtr<IQxProfiler> GetStoreClosingProfiler() = 0;
    virtual IPtr<IQxProfiler> GetRestoreConnectionProfiler() = 0;
    virtual IPtr<IQxProfiler> GetUpdateConnectionProfiler() = 0;
    virtual IPtr<IQxProfiler> GetFrameProfiler() = 0;
    virtual IPtr<IQxProfiler> GetShellProfiler() = 0;
    virtual IPtr<IQxProfiler> GetCRPProfiler() = 0;
    virtual IPtr<IQxProfiler> GetSCMProfiler() = 0;
    virtual IPtr<IQxProfiler> GetUserInteractionProfiler() = 0;
    virtual IPtr<IQxProfiler> GetAutoServerTaskProfiler() = 0;
    virtual IPtr<IQxProfiler> GetServiceManagerProfiler() = 0;
    virtual IPtr<IQxProfiler> GetCPNTProfiler() = 0;
    virtual IPtr<IQxProfiler> GetDataSetProfiler() = 0;
    virtual IPtr<IQxProfiler> GetDataProtectionProfiler() = 0;
    virtual IPtr<IQxProfiler> GetDynamicSQLProfiler() = 0;
    virtual IPtr<IQxProfiler> GetCacheProfiler() = 0;
    virtual IPtr<IQxProfiler> GetWebAPIProfiler() = 0;
    virtual IPtr<IQxProfiler> GetBackendProfiler() = 0;
};
