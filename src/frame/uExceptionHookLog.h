// The error log "ExceptionHook": notified of every exception raised while the exception hook is in force,
// it counts them and writes each one with its call stack.
#pragma once

#include <atomic>

#include "frame/JclDebug.h"
#include "system/uLogs.h"

class TQxExceptionHookLog : public TQxErrorLog {
    QX_CLASS(TQxExceptionHookLog, TQxErrorLog)
public:
    TQxExceptionHookLog(const String& AName, bool ACanReadConfiguration);

    void ReadConfiguration(const TMemIniFile& AConfig) override;
    TQxLogLevel GetDefaultLevel() override { return logError; }
    void WriteCallStack(const TObject* E) override;

    // The notify method for the exception provider: counts the exception and, when the log is active,
    // writes it.
    TJclExceptNotifyMethod ExceptNotifier() { return TJclExceptNotifyMethod(this, &TQxExceptionHookLog::ExceptNotifyProc); }
    void ExceptNotifyProc(const TObject* ExceptObj, const void* ExceptAddr, bool OSException);

    // The exceptions notified since the last call, counting starts again at 0.
    void AtomicGetAndClear(Int64& AExceptionCount) { AExceptionCount = fExceptionCount.exchange(0); }
    bool CallStack() const { return fCallStack; }
    void SetCallStack(bool AValue) { fCallStack = AValue; }

private:
    std::atomic<Int64> fExceptionCount{0};
    std::atomic<bool> fCallStack{true};
};

// The process-wide "ExceptionHook" log; nil outside the unit's start-up.
TQxExceptionHookLog* ExceptionHookLog();

// Needs the logs (InitializeLogs).
void InitializeExceptionHookLog();
void FinalizeExceptionHookLog();
