// The platform's OLE error class (the help context carries the error code of the COM layer).
#pragma once

#include "platform/rtl/SysUtils.h"

class EOleError : public Exception {
    QX_EXCEPTION_BODY(EOleError, Exception)
public:
    Integer HelpContext = 0;
};
