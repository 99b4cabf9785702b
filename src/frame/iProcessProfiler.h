// The process profiler as the frame reaches it: the profiler (a later layer) installs it while it runs;
// nil when no profiler runs.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IQxProcessProfiler : public IInterface {
public:
    QX_INTERFACE_ID("{3E0B7F52-6C4A-4D8E-9B1F-5A2C7D9E41B3}")
    // Marks the time spent in AClass.AMethod; method data are not passed here.
    virtual void EnterProc(const String& AClass, const String& AMethod) = 0;
    virtual void ExitProc(const String& AClass, const String& AMethod) = 0;
};

IPtr<IQxProcessProfiler> GetProcessProfiler();
void SetProcessProfiler(const IPtr<IQxProcessProfiler>& AProfiler);
