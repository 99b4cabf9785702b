// The data-protection settings service: the section "DataProtection" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrDataProtectionACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{24CB4F1B-E53D-49F9-A218-30EFC150350A}")
    virtual Integer GetCacheLifeSpan() = 0;
};
