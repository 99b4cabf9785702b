// The BI settings service: the section "ZelvorBI" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrBIACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{26C35C31-06E4-4596-B202-358B237EB3D6}")
    virtual String GetJREPath() = 0;
    virtual bool GetEnabled() = 0;
    virtual Integer GetPort() = 0;
    // The key ServerName; when it is empty, the client settings' server name, taken at the first call.
    virtual String GetServerName() = 0;
    virtual String GetProtocol() = 0;
    // The key Path.
    virtual String GetServerPath() = 0;
    // Protocol "://" server name ":" port "/" path.
    virtual String GetServer() = 0;
    virtual String GetAdditionalJavaParam() = 0;
    virtual bool GetAutoStart() = 0;
    virtual bool GetAutoClean() = 0;
};
