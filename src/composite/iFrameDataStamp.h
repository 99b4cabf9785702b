// A stamp of the data a frame was made for; carried for the forms and the dialogs.
#pragma once

#include "platform/rtl/Interfaces.h"

class IQxFrameDataStamp : public IInterface {
public:
    QX_INTERFACE_ID("{0F56375E-D5F6-46CB-9365-A68BE0A1EF73}")
    virtual Cardinal Hash() = 0;
};
