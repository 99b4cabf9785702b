// The deferred-timer service: takes over timers and frees them when it is disposed.
#pragma once

#include "system/iAppContext.h"

class TQxTimer;

QX_EXCEPTION(EFreeTimerLater, Exception)
QX_EXCEPTION(ETimerNotAssigned, EFreeTimerLater)

class IQxFreeTimerLaterACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{02591FA7-202B-4D63-BEC7-636B00BA1A8C}")
    // Takes ownership of ATimer between initialisation and disposal; otherwise the caller keeps it.
    virtual void Add(TQxTimer* ATimer) = 0;
};
