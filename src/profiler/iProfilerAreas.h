// The 28 profiler areas of the framework and their registration with the profiler service.
#pragma once

#include <functional>

#include "profiler/rProfilerArea.h"
#include "profiler/uProfilerArea.h"

// An area that the profiling form can show details of. Its class texts are shown by the rule of its kind.
class TQxProfilerAreaFrame : public TQxProfilerArea, public IQxProfilerAreaFrame {
    QX_CLASS(TQxProfilerAreaFrame, TQxProfilerArea)
    QX_INTERFACES(TQxProfilerArea, IQxProfilerAreaFrame)
public:
    enum TClassNameRule { cnRaw, cnDescriptor, cnDescriptorOfPackedGuid };
    TQxProfilerAreaFrame(const String& AArea, const String& AFullAreaName, TQxProfilerColor ABackground,
                         TClassNameRule ARule = cnRaw);

    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    TQxProfilerColor GetBackgroundColor() override { return fBackground; }
    // The form of the area's class, given this area and initialised.
    TForm* CreateForm(TComponent* AOwner) override;
    virtual TQxProfilerAreaFormClass GetAreaFormClass() { return &NewProfilerAreaForm<TQxProfilerAreaForm>; }

protected:
    // The name of the class descriptor stored under a class text (a packed GUID); false when none is stored.
    // The areas of the profiler's views open their own descriptor; here every class text stays as it is.
    virtual bool DescriptorName(const String& AClassText, String& AName);

private:
    TQxProfilerColor fBackground;
    TClassNameRule fRule;
};

#define QX_PROFILER_AREA(Name, FormName)                                                                    \
    class FormName : public TQxProfilerAreaForm {                                                           \
        QX_CLASS(FormName, TQxProfilerAreaForm)                                                             \
    public:                                                                                                 \
        using TQxProfilerAreaForm::TQxProfilerAreaForm;                                                     \
    };                                                                                                      \
    class Name : public TQxProfilerAreaFrame {                                                              \
        QX_CLASS(Name, TQxProfilerAreaFrame)                                                                \
    public:                                                                                                 \
        Name();                                                                                             \
        TQxProfilerAreaFormClass GetAreaFormClass() override { return &NewProfilerAreaForm<FormName>; }    \
    };

QX_PROFILER_AREA(TQxProfilerAreaBO, TQxProfilerBOAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaPSA, TQxProfilerPSAAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaSCR, TQxProfilerSCRAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaTCP, TQxProfilerTCPAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaRoll, TQxProfilerRollAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaPersistChannel, TQxProfilerPersistChannelAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaAppServer, TQxProfilerAppServerAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaActionListAction, TQxProfilerActionListActionWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaSiteForm, TQxProfilerSiteFormAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaShowGrid, TQxProfilerSGWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaUserForm, TTQxProfilerUFWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaException, TQxProfilerEWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaRestoreConnection, TQxProfilerAreaRestoreConnectionWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaUpdateConnection, TQxProfilerAreaUpdateConnectionWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaFR, TQxProfilerAreaFRWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaShell, TQxProfilerAreaShellWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaCRP, TQxProfilerAreaCRPWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaSCM, TQxProfilerAreaSCMWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaUserInteraction, TQxProfilerAreaUserInteractionWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaAutoServerTask, TQxProfilerAreaAutoServerTaskWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaServiceManager, TQxProfilerServiceManagerAreaForm)
QX_PROFILER_AREA(TQxProfilerAreaCPNT, TQxProfilerCPNTWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaDataSet, TQxProfilerDataSetWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaDataProtection, TQxProfilerDataProtectionWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaDynamicSQL, TQxProfilerDynamicSQLWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaCache, TQxProfilerCacheWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaWebAPI, TQxProfilerAreaWebAPIWrapperForm)
QX_PROFILER_AREA(TQxProfilerAreaCMD, TQxProfilerCMDAreaForm)

#undef QX_PROFILER_AREA

// Creates one object of each area class, in their fixed order, and registers it with the service.
void RegisterProfilerAreas(const IPtr<IQxProfilerACe>& AProfilerACe);

// Areas whose names need more than this library knows (the decoding areas of the profiler's views) replace
// the plain area of their code: a registered factory makes the area object for that code. Nil removes it.
using TQxProfilerAreaFactory = std::function<TQxProfilerArea*()>;
void SetProfilerAreaFactory(const String& AArea, TQxProfilerAreaFactory AFactory);
