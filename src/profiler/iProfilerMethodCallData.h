// The identity of one profiled method on one thread.
#pragma once

#include "profiler/iProfiler.h"

class IQxProfilerMathodCallData : public IInterface {
public:
    QX_INTERFACE_ID("{372BAB03-B18A-426F-9CFF-37B2F4E5A337}")
    virtual String GetArea() = 0;
    virtual String GetClass() = 0;
    virtual String GetMethod() = 0;
    virtual Cardinal GetThreadID() = 0;
    virtual Cardinal GetHash(TQxOutputGroupBy AGroupBy) = 0;
};
