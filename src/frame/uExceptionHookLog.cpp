/*
 * Owns the process-wide exception log and turns each notification into a count and, while the log
 * is active, a written entry. InitializeExceptionHookLog creates the log, ExceptNotifier gives the
 * method to register, and FinalizeExceptionHookLog withdraws that method before freeing the log.
 */
#include "frame/uExceptionHookLog.h"

#include "frame/iProcessProfiler.h"
#include "platform/rtl/IniFiles.h"

namespace {
TQxExceptionHookLog* gExceptionHookLog = nullptr;
} // namespace

TQxExceptionHookLog::TQxExceptionHookLog(const String& AName, bool ACanReadConfiguration)
    : TQxErrorLog(AName, ACanReadConfiguration) {}

void TQxExceptionHookLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxErrorLog::ReadConfiguration(AConfig);
    bool callStack = true;
    // The value found so far is the default for the next section, so the last section with an
    // entry wins: false, then no entry, stays false. Without any entry the result is true.
    for (const String& section : OwnSections()) callStack = AConfig.ReadBool(section, u"CallStack", callStack);
    fCallStack = callStack;
}

void TQxExceptionHookLog::WriteCallStack(const TObject* E) {
    TQxErrorLog::WriteCallStack(E);
    const auto* exception = dynamic_cast<const Exception*>(E);
    if (!exception) return;
    const String trace = exception->StackTrace();
    if (!trace.empty()) WriteEvent(logError, u"CallStack:\r\n" + trace);
}

void TQxExceptionHookLog::ExceptNotifyProc(const TObject* ExceptObj, const void*, bool) {
    // Counted before Active is asked, so an inactive log still counts.
    ++fExceptionCount;
    const IPtr<IQxProcessProfiler> profiler = GetProcessProfiler();
    const String className = ClassName();
    struct TProfiled {
        const IPtr<IQxProcessProfiler>& Profiler;
        const String& Class;
        ~TProfiled() {
            try {
                if (Profiler) Profiler->ExitProc(Class, u"ExceptNotifyProc");
            } catch (...) {
                // the exit mark is the profiler's business; the notification is done
            }
        }
    };
    if (profiler) profiler->EnterProc(className, u"ExceptNotifyProc");
    // Built after EnterProc, so the exit mark follows only a completed enter, and also when
    // LogException raises. It refers to profiler and className, which must be declared before it.
    TProfiled profiled{profiler, className};
    if (Active()) LogException(ExceptObj);
}

TQxExceptionHookLog* ExceptionHookLog() { return gExceptionHookLog; }

void InitializeExceptionHookLog() {
    if (gExceptionHookLog) return;
    gExceptionHookLog = TQxCustomLog::Create<TQxExceptionHookLog>(u"ExceptionHook", true);
}

void FinalizeExceptionHookLog() {
    if (!gExceptionHookLog) return;
    // a registration left behind would call a freed log
    JclRemoveExceptNotifier(gExceptionHookLog->ExceptNotifier());
    delete gExceptionHookLog;
    gExceptionHookLog = nullptr;
}
