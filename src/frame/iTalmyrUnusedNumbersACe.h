// The numbering settings service: the section "UnusedNumbers" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrUnusedNumbersACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{B16089A6-6C9C-4D85-9481-55FBB461CAFE}")
    virtual Integer CleanInterval() = 0;
    virtual Integer CleanCorrectedTimeDelta() = 0;
    virtual Integer NewOrdNumberTryInterval() = 0;
    virtual Integer MaxProcessed() = 0;
    virtual bool CleanerDeactivate() = 0;
};
