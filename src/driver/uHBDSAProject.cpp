#include "driver/uHBDSAProject.h"

#include "controls/uGUIProject.h"
#include "expressions/uQRReportLibrary.h"
#include "system/iAppContext.h"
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
    // The module hosts its report expressions: grids and labels look for the channel registry and the
    // function library on the top context, and every name an expression uses is looked up through them.
    RegisterReportServices(GetTopAppContext());
}

IPtr<IQxApplication> TQxHbdSAProject::CreateApplication() { return MakeIntf<IQxApplication, TQxDLLApplication>(); }

