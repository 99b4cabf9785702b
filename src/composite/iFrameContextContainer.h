// The context objects of a frame, one interface view over all of them.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"

class IQxFrameContextContainer : public IInterface {
public:
    QX_INTERFACE_ID("{AF4FA502-10AB-48C6-90ED-B4D00F53FE03}")
    virtual void Add(const std::vector<IPtr<IInterface>>& AArray) = 0;
};
