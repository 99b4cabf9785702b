// The shutdown service: a flag that says the project has been told to end.
#pragma once

#include "system/iAppContext.h"

class IQxProjectShutdownACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{992E6C58-0617-4E95-8C96-CA09D0DE66A1}")
    virtual void Terminate() = 0;
    virtual bool Terminated() = 0;
};
