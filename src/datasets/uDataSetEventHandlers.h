// Typed handlers of a dataset's open, close, insert, edit, post, cancel, delete and scroll events.
#pragma once

#include "datasets/iDataSet.h"
#include "runtime/uEventHandlers.h"

// Ties one event to a single event type and an active flag, both kept by the base class.
class TQxDataSetNotifyEventHandler : public TQxEventHandler<TQxDataSetNotifyEventType>,
                                     public IQxDataSetNotifyEventHandler {
    QX_CLASS(TQxDataSetNotifyEventHandler, TQxEventHandler<TQxDataSetNotifyEventType>)
    QX_INTERFACES(TQxEventHandler<TQxDataSetNotifyEventType>, IQxDataSetNotifyEventHandler)
public:
    TQxDataSetNotifyEventHandler(TQxDataSetNotifyEventType AType, bool AActive, const TDataSetNotifyEvent& AEvent)
        : TQxEventHandler<TQxDataSetNotifyEventType>(AType, AActive), fEvent(AEvent) {}
    // Checks neither the flag nor the type; the list's Invoke tests both before it calls here.
    void Invoke(TDataSet* ADataSet) override { fEvent(ADataSet); }
    // A disposed handler never calls its owner again.
    void Dispose() override {
        // The base is disposed first, then the event is replaced by an empty one, which drops the
        // owner's method.
        TQxEventHandler<TQxDataSetNotifyEventType>::Dispose();
        fEvent = TDataSetNotifyEvent();
    }

private:
    TDataSetNotifyEvent fEvent;
};

class TQxDataSetNotifyEventHandlers : public TQxEventHandlers<TQxDataSetNotifyEventType>,
                                      public IQxDataSetNotifyEventHandlers {
    QX_CLASS(TQxDataSetNotifyEventHandlers, TQxEventHandlers<TQxDataSetNotifyEventType>)
    QX_INTERFACES(TQxEventHandlers<TQxDataSetNotifyEventType>, IQxDataSetNotifyEventHandlers)
public:
    // Handlers run in list order, and the active flag is read just before each call, so one
    // handler can switch off a later one.
    void Invoke(TQxDataSetNotifyEventType AType, TDataSet* ADataSet) override;
};
