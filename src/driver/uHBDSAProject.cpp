#include "driver/uHBDSAProject.h"

#include "controls/uGUIProject.h"
#include "frame/uDLLApplication.h"
#include "frame/uDLLHooks.h"
#include "frame/uMessageBoxWhenErrorProject.h"
#include "frame/uProjectExtensions.h"
#include "frame/uTalmyrProject.h"
#include "frame/uWindowsProject.h"
#include "profiler/uProfilerProject.h"

String TQxHbdSAProject::GetToolName() { return u"ZO RUD Aridod"; }

void TQxHbdSAProject::DoDispose() {
    ReleaseDLLHooksAndAppContext();
    TQxDLLProject::DoDispose();
}

void TQxHbdSAProject::DoAddProjectExtensions(const IPtr<IQxProjectExtensionsInternals>& AExtensions) {
    TQxDLLProject::DoAddProjectExtensions(AExtensions);
    AExtensions->RegisterExtension(MakeIntf<IQxProjectExtension, TQxWindowsProject>());
    AExtensions->RegisterExtension(MakeIntf<IQxProjectExtension, TQxTalmyrProject>());
    AExtensions->RegisterExtension(MakeIntf<IQxProjectExtension, TQxGUIProject>());
    AExtensions->RegisterExtension(MakeIntf<IQxProjectExtension, TQxMessageBoxWhenErrorProject>());
    AExtensions->RegisterExtension(MakeIntf<IQxProjectExtension, TQxProfilerProject>());
}

IPtr<IQxApplication> TQxHbdSAProject::CreateApplication() { return MakeIntf<IQxApplication, TQxDLLApplication>(); }

