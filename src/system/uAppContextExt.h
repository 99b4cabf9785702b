// The service base with log support: an application-context extension that writes to a log.
#pragma once

#include "system/uAppContext.h"
#include "system/uLogs.h"

class TQxACeWithLogSupport : public TQxApplicationContextExtension {
    QX_CLASS(TQxACeWithLogSupport, TQxApplicationContextExtension)
public:
    // The log of Log and LogFmt: the unit's "AppContextExtension" log unless a descendant overrides it.
    virtual TQxCustomLog* GetLog();

    void Log(TQxFineLogLevel ALevel, const String& AText);
    void LogFmt(TQxFineLogLevel ALevel, const String& AFormat, TVarRecs AArgs);
};

// The unit's log "AppContextExtension"; nil outside InitializeAppContextExt..FinalizeAppContextExt.
TQxCustomLog* GetAppContextExtensionLog();

// Needs the logs (InitializeLogs) to be started.
void InitializeAppContextExt();
void FinalizeAppContextExt();
