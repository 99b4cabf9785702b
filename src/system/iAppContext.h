// The application context: the registry through which the system finds its shared services.
// Declared here so that objects can be connected to a context; the context unit adds the rest.
#pragma once

#include "platform/rtl/Interfaces.h"

class IQxApplicationContext : public IInterface {
public:
    QX_INTERFACE_ID("{E395D0C7-0C42-4C84-8FF1-515E2DA16686}")
    // The service registered under AGuid, asked for the interface AGuid; Obj as with QueryInterface.
    virtual void GetExtension(const TGUID& AGuid, void** AIntf) = 0;
    virtual bool SupportsExtension(const TGUID& AGuid, void** AIntf) = 0;
    virtual HRESULT QueryExtension(const TGUID& AGuid, void** AIntf) = 0;
};
