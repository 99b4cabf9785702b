// The tasks settings service: the section "Tasks" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrTasksACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{F37799AB-4D7E-490E-8370-02BF875FAF1F}")
    virtual String GetURL() = 0;
};
