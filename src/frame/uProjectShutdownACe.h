// The shutdown service: the flag goes from false to true once and stays.
#pragma once

#include <atomic>

#include "frame/iProjectShutdownACe.h"
#include "system/uAppContextExt.h"

class TQxProjectShutdownACe : public TQxACeWithLogSupport, public IQxProjectShutdownACe {
    QX_CLASS(TQxProjectShutdownACe, TQxACeWithLogSupport)
    QX_INTERFACES(TQxACeWithLogSupport, IQxProjectShutdownACe)
    QX_ACE_FORWARD(TQxACeWithLogSupport)
public:
    void Terminate() override { fTerminated = true; }
    bool Terminated() override { return fTerminated; }

private:
    std::atomic<bool> fTerminated{false};
};
