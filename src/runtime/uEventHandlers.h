// Event handlers and handler sets that can be disposed before their last reference goes: a disposed handler
// is inactive, a disposed set drops its handlers and takes no more.
#pragma once

#include "runtime/iEventHandlers.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/uInterfacedObjects.h"

template <class T> class TQxEventHandler : public TInterfacedObject, public IQxDisposable, public IQxEventHandler<T> {
    QX_CLASS(TQxEventHandler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxEventHandler<T>)
public:
    TQxEventHandler(const T& AType, bool AActive) : fType(AType), fActive(AActive) {}
    ~TQxEventHandler() override { TQxEventHandler::Dispose(); }

    T EventType() override { return fType; }
    bool GetActive() override { return fActive; }
    void SetActive(bool AValue) override { fActive = AValue; }
    void Dispose() override { fActive = false; }

protected:
    T fType;
    bool fActive;
};

template <class T> class TQxEventHandlers : public TInterfacedObject, public IQxDisposable, public IQxEventHandlers<T> {
    QX_CLASS(TQxEventHandlers, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxEventHandlers<T>)
public:
    TQxEventHandlers() : fEventHandlers(CFxCollectionsFactory<IPtr<IQxEventHandler<T>>>::NewList()) {}
    ~TQxEventHandlers() override { TQxEventHandlers::Dispose(); }

    // A nil handler is not taken: whoever walks the set calls every entry.
    void Add(const IPtr<IQxEventHandler<T>>& AEvent) override {
        if (AEvent && fEventHandlers && !fEventHandlers->Contains(AEvent)) fEventHandlers->Add(AEvent);
    }
    void Remove(const IPtr<IQxEventHandler<T>>& AEvent) override {
        if (fEventHandlers) fEventHandlers->Remove(AEvent);
    }
    void Dispose() override { fEventHandlers = nullptr; }

protected:
    // Null after Dispose.
    IPtr<IQxList<IPtr<IQxEventHandler<T>>>> fEventHandlers;
};
