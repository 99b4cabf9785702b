// Switchable event handlers for one event type and sets of them.
#pragma once

#include "platform/rtl/Generics.h"

template <class T> class IQxEventHandler : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{B4D58520-300F-4E56-9569-A827F7E21A63}", T)
    virtual T EventType() = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool AValue) = 0;
};

template <class T> class IQxEventHandlers : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{EF6B43EC-4472-4A40-898B-1AC75C897E0F}", T)
    // Once per handler (identity); nothing after Dispose.
    virtual void Add(const IPtr<IQxEventHandler<T>>& AEvent) = 0;
    virtual void Remove(const IPtr<IQxEventHandler<T>>& AEvent) = 0;
};
