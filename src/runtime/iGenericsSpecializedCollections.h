// Interfaces of the ready-made collections for common element types.
#pragma once

#include "platform/rtl/Events.h"
#include "runtime/iGenericsCollections.h"

class TControl;

class IQxIntegerStrings : public IQxStrings<Integer> {
public:
    QX_INTERFACE_ID("{A4410F6A-01EC-4C3D-A7ED-E9815F1BD514}")
    // The lines ordered by their integer data alone.
    virtual void SortDataValues() = 0;
};

class IQxNotifyEventList : public IQxList<TNotifyEvent> {
public:
    QX_INTERFACE_ID("{42EFFBD8-B324-4BDC-9422-C7AD9D37C8A1}")
};

class IQxControlList : public IQxList<TControl*> {
public:
    QX_INTERFACE_ID("{CA8682CA-6B14-4BC9-96BA-DEAB1FF1ABBB}")
};

class IQxInterfaceStrings : public IQxStrings<IPtr<IInterface>> {
public:
    QX_INTERFACE_ID("{6F90C4C6-926A-418F-B0E0-DE61E6D1E8B3}")
};

// Dataset bookmarks as byte arrays.
class IQxBookmarkList : public IQxList<TBytes> {
public:
    QX_INTERFACE_ID("{C0778C61-5398-4FF4-AFF8-3468AB8ED72C}")
};
