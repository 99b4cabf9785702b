// The server settings service: names of the database client components, section "Server" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrServerACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{BD78380E-7786-44A2-A9B9-0DD4F7E31B7E}")
    virtual String GetOCIDLL() = 0;
    virtual String GetFBClientDLL() = 0;
    virtual String GetSQLNCLIGUID() = 0;
};
