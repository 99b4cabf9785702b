// The thread-pool settings service, as the thread pools and their service see it. The application frame
// implements it and registers it in the top application context.
#pragma once

#include "system/iAppContext.h"

class IQxThreadPoolConfigACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{5DDB8771-0C7D-4830-BB74-7B37A6CA3919}")
    // Seconds an idle worker thread may live.
    virtual Cardinal GetThreadMaxAge() = 0;
    // Worker count of a pool of type ptExecuting.
    virtual Integer GetThreadExecutingCount() = 0;
    // Worker count of a pool of type ptMain.
    virtual Integer GetThreadMainCount() = 0;
};

// "Aplikačný kontext neimplementuje interface IQxThreadPoolConfigACe"
extern const Char* const SAppContextWithoutThreadPoolConfig;
