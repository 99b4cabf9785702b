// The project extension of exception hooking: at run preparation it hooks the exception system and
// registers the "ExceptionHook" log's notify method; disposing it removes both again.
#pragma once

#include "frame/uProjectExtension.h"

class TQxWindowsProject : public TQxProjectExtension {
    QX_CLASS(TQxWindowsProject, TQxProjectExtension)
protected:
    void DoDispose() override;
    void DoRunPreparation(const IPtr<IQxProject>& AProject) override;

private:
    // Writes to the log "ExceptionHooked" when it exists and is active.
    static void LogDebug(const String& AText);
};
