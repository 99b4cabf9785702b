// The 28 profiler areas of the framework and their registration with the profiler service.
#pragma once

#include <functional>

#include "profiler/uProfilerArea.h"

// An area that the profiling form can show details of. Its class texts are shown by the rule of its kind.
class TQxProfilerAreaFrame : public TQxProfilerArea {
    QX_CLASS(TQxProfilerAreaFrame, TQxProfilerArea)
public:
    enum TClassNameRule { cnRaw, cnDescriptor, cnDescriptorOfPackedGuid };
    TQxProfilerAreaFrame(const String& AArea, const String& AFullAreaName, TQxProfilerColor ABackground,
                         TClassNameRule ARule = cnRaw);

    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    TQxProfilerColor GetBackgroundColor() override { return fBackground; }

    // The name of the class descriptor stored under a GUID; false when none is stored. The repository
    // layer supplies it; without it every class text is shown as it is.
    using TDescriptorName = std::function<bool(const TGUID&, String&)>;
    static void SetDescriptorNameLookup(TDescriptorName ALookup);

private:
    TQxProfilerColor fBackground;
    TClassNameRule fRule;
};

#define QX_PROFILER_AREA(Name)                                                                              \
    class Name : public TQxProfilerAreaFrame {                                                              \
        QX_CLASS(Name, TQxProfilerAreaFrame)                                                                \
    public:                                                                                                 \
        Name();                                                                                             \
    };

QX_PROFILER_AREA(TQxProfilerAreaBO)
QX_PROFILER_AREA(TQxProfilerAreaPSA)
QX_PROFILER_AREA(TQxProfilerAreaSCR)
QX_PROFILER_AREA(TQxProfilerAreaTCP)
QX_PROFILER_AREA(TQxProfilerAreaRoll)
QX_PROFILER_AREA(TQxProfilerAreaPersistChannel)
QX_PROFILER_AREA(TQxProfilerAreaAppServer)
QX_PROFILER_AREA(TQxProfilerAreaActionListAction)
QX_PROFILER_AREA(TQxProfilerAreaSiteForm)
QX_PROFILER_AREA(TQxProfilerAreaShowGrid)
QX_PROFILER_AREA(TQxProfilerAreaUserForm)
QX_PROFILER_AREA(TQxProfilerAreaException)
QX_PROFILER_AREA(TQxProfilerAreaRestoreConnection)
QX_PROFILER_AREA(TQxProfilerAreaUpdateConnection)
QX_PROFILER_AREA(TQxProfilerAreaFR)
QX_PROFILER_AREA(TQxProfilerAreaShell)
QX_PROFILER_AREA(TQxProfilerAreaCRP)
QX_PROFILER_AREA(TQxProfilerAreaSCM)
QX_PROFILER_AREA(TQxProfilerAreaUserInteraction)
QX_PROFILER_AREA(TQxProfilerAreaAutoServerTask)
QX_PROFILER_AREA(TQxProfilerAreaServiceManager)
QX_PROFILER_AREA(TQxProfilerAreaCPNT)
QX_PROFILER_AREA(TQxProfilerAreaDataSet)
QX_PROFILER_AREA(TQxProfilerAreaDataProtection)
QX_PROFILER_AREA(TQxProfilerAreaDynamicSQL)
QX_PROFILER_AREA(TQxProfilerAreaCache)
QX_PROFILER_AREA(TQxProfilerAreaWebAPI)
QX_PROFILER_AREA(TQxProfilerAreaCMD)

#undef QX_PROFILER_AREA

// Creates one object of each area class, in their fixed order, and registers it with the service.
void RegisterProfilerAreas(const IPtr<IQxProfilerACe>& AProfilerACe);
