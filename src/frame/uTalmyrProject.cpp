/*
 * Fills two application contexts with services during the project's registration step. Each call
 * pairs an interface id with the address of a NewACe instance, so RegisterACe is handed a way to
 * make the service, not a finished object. Which context receives the registration decides how
 * long the service lives, and that choice is the main thing to keep when a line is added or moved.
 */
#include "frame/uTalmyrProject.h"

#include "frame/uACeFactory.h"
#include "frame/uBuildInfoACe.h"
#include "frame/uFreeTimerLaterACe.h"
#include "frame/uInteractiveACe.h"
#include "frame/uProjectShutdownACe.h"
#include "frame/uTalmyrBIACe.h"
#include "frame/uTalmyrClientACe.h"
#include "frame/uTalmyrDataProtectionACe.h"
#include "frame/uTalmyrEnvACe.h"
#include "frame/uTalmyrScriptDebuggerACe.h"
#include "frame/uTalmyrServerACe.h"
#include "frame/uTalmyrTasksACe.h"
#include "frame/uTalmyrTelemetryACe.h"
#include "frame/uTalmyrUnusedNumbersACe.h"
#include "frame/uThreadPoolConfigACe.h"

void TQxTalmyrProject::DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                             const IPtr<IQxApplicationContext>& ATopAppContext) {
    // The base extension gets both contexts first, so anything it registers is in place before the
    // services below are added.
    TQxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
    const IPtr<IQxApplicationContext>& top = ATopAppContext;
    const IPtr<IQxApplicationContext> own = GetAppContext();
    // services of the own context go with the project, the others live as long as the top context
    RegisterACe(top, IQxTalmyrEnvACe::IID, &NewACe<TQxTalmyrEnvACe>);
    RegisterACe(top, IQxTalmyrClientACe::IID, &NewACe<TQxTalmyrClientACE>);
    RegisterACe(top, IQxInteractiveACe::IID, &NewACe<TQxInteractiveACe>);
    RegisterACe(top, IQxFreeTimerLaterACe::IID, &NewACe<TQxFreeTimerLaterACe>);
    RegisterACe(top, IQxTalmyrServerACe::IID, &NewACe<TQxTalmyrServerACe>);
    RegisterACe(top, IQxTalmyrBIACe::IID, &NewACe<TQxTalmyrBIACE>);
    RegisterACe(top, IQxTalmyrScriptDebuggerACe::IID, &NewACe<TQxTalmyrScriptDebuggerACe>);
    // Goes to the own context, unlike its neighbours: in the top context the service would outlive
    // the project it belongs to.
    RegisterACe(own, IQxTalmyrUnusedNumbersACe::IID, &NewACe<TQxTalmyrUnusedNumbersACe>);
    RegisterACe(top, IQxBuildInfoACe::IID, &NewACe<TQxBuildInfoACe>);
    RegisterACe(own, IQxProjectShutdownACe::IID, &NewACe<TQxProjectShutdownACe>);
    RegisterACe(own, IQxTalmyrDataProtectionACe::IID, &NewACe<TQxTalmyrDataProtectionACe>);
    RegisterACe(own, IQxTalmyrTasksACe::IID, &NewACe<TQxTalmyrTasksACe>);
    RegisterACe(top, IQxTalmyrTelemetryACe::IID, &NewACe<TQxTalmyrTelemetryACe>);
    RegisterACe(top, IQxThreadPoolConfigACe::IID, &NewACe<TQxThreadPoolConfigACe>);
}
