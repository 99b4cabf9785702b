// The project as its extensions see it.
#pragma once

#include "frame/iQRLApplication.h"
#include "system/uLogs.h"

class IQxProject : public IInterface {
public:
    QX_INTERFACE_ID("{02288C3A-5FC9-46B1-A877-55F4EF877981}")
    virtual void SetErrorExitCode() = 0;
    // Writes AText at ALevel into the project log.
    virtual void Log(TQxFineLogLevel ALevel, const String& AText) = 0;
    virtual void LogFmt(TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) = 0;
    virtual String ApplicationTitle() = 0;
    virtual Integer GetExitCode() = 0;
    virtual IPtr<IQxApplication> GetApplication() = 0;
};
