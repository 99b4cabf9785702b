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

class IQxBusinessObject;
// An object dataset: its rows are business objects, the current one answered here (nil on an empty set).
class IQxObjectDataSetCurrent : public IInterface {
public:
    QX_INTERFACE_ID("{7D1E5F0A-3C64-4B8E-9F21-5A0C6E4B9D37}")
    virtual IPtr<IQxBusinessObject> GetCurrentObject() = 0;
};

// Whether a field of the dataset holds texts beyond one code page (a business-object dataset's always may).
class IQxDatasetFields : public IInterface {
public:
    QX_INTERFACE_ID("{CCE68886-F694-4AF6-BDD2-4C0CF7093381}")
    virtual bool HasUnicodeData(const String& AFieldName) = 0;
};
