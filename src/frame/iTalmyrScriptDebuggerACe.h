// The script-debugger settings service: the section "ScriptDebugger" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrScriptDebuggerACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{D8570B49-8FBA-49A9-BA56-FCFB964E8E1B}")
    virtual String GetIP() = 0;
    virtual Integer GetPort() = 0;
    virtual bool GetEnabled() = 0;
};
