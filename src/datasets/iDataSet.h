// What the dataset layer publishes to controls, grids and expressions beyond the vocabulary it shares with
// the data-aware controls: the subscription of typed notifications and the asking of interfaces.
#pragma once

#include "controls/iDataSet.h"

// Subscription of typed handlers at a dataset.
class IQxDatasetEvents : public IInterface {
public:
    QX_INTERFACE_ID("{5C0B8A34-7E52-4C59-9A51-2D7E3C6F0B11}")
    virtual void AddEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) = 0;
    virtual void RemoveEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) = 0;
};

// Asks an object for an interface it implements (datasets are components, not reference-counted).
template <class I> I* QxObjectInterface(TObject* AObject) {
    return dynamic_cast<I*>(AObject);
}
