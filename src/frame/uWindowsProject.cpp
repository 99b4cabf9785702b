/*
 * Hooks the exception system when the run is prepared, adds the log's notifier to it, and takes
 * both away on disposal. Each step is reported at debug level.
 */
#include "frame/uWindowsProject.h"

#include "frame/uExceptionHookLog.h"
#include "frame/uExceptionProvider.h"

void TQxWindowsProject::LogDebug(const String& AText) {
    TQxCustomLog* log = GetNamedLog(u"ExceptionHooked");
    if (log && log->Active()) CFxLog::Log(log, llDebug, AText);
}

void TQxWindowsProject::DoRunPreparation(const IPtr<IQxProject>& AProject) {
    TQxProjectExtension::DoRunPreparation(AProject);
    if (!CFxExceptionProvider::Hook()) {
        // Written to the project's own log, and preparation then ends without adding a notifier.
        AProject->Log(llDebug, u"Exception system (raise hook) NOT hooked");
        return;
    }
    TQxExceptionHookLog* hookLog = ExceptionHookLog();
    if (!hookLog) return;
    LogDebug(u"Exception system (raise hook) hooked");
    LogDebug(CFxExceptionProvider::AddNotifier(hookLog->ExceptNotifier()) ? u"Exception notifier installed"
                                                                          : u"Exception notifier NOT installed");
    // Only reports the state of the log; nothing here activates it.
    LogDebug(hookLog->Active() ? u"ExceptionHookLog activated" : u"ExceptionHookLog NOT activated");
}

void TQxWindowsProject::DoDispose() {
    TQxProjectExtension::DoDispose();
    // When nothing was unhooked, the notifier is left alone as well.
    if (!CFxExceptionProvider::Unhook()) return;
    LogDebug(u"Exception system (raise hook) unhooked");
    TQxExceptionHookLog* hookLog = ExceptionHookLog();
    if (hookLog && CFxExceptionProvider::RemoveNotifier(hookLog->ExceptNotifier()))
        LogDebug(u"Exception notifier uninstalled");
}
