// The platform's thread-safe list of interface references (IInterfaceList / TInterfaceList), at its least:
// what enumeration callbacks that collect interfaces need.
#pragma once

#include <mutex>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IInterfaceList : public IInterface {
public:
    QX_INTERFACE_ID("{285DEA8A-B865-11D1-AAA7-00C04FB17A72}")
    virtual IPtr<IInterface> Get(Integer AIndex) = 0;
    virtual Integer GetCount() = 0;
    virtual Integer Add(const IPtr<IInterface>& AItem) = 0;
    virtual Integer IndexOf(const IPtr<IInterface>& AItem) = 0;
    virtual void Clear() = 0;
};

class TInterfaceList : public TInterfacedObject, public IInterfaceList {
    QX_CLASS(TInterfaceList, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IInterfaceList)
public:
    // Raises EListError for an index out of range.
    IPtr<IInterface> Get(Integer AIndex) override {
        std::lock_guard<std::mutex> guard(fLock);
        if (AIndex < 0 || AIndex >= static_cast<Integer>(fItems.size()))
            throw EListError(Format(u"List index out of bounds (%d)", {AIndex}));
        return fItems[static_cast<size_t>(AIndex)];
    }
    Integer GetCount() override {
        std::lock_guard<std::mutex> guard(fLock);
        return static_cast<Integer>(fItems.size());
    }
    Integer Add(const IPtr<IInterface>& AItem) override {
        std::lock_guard<std::mutex> guard(fLock);
        fItems.push_back(AItem);
        return static_cast<Integer>(fItems.size()) - 1;
    }
    // Items are compared by the objects behind them.
    Integer IndexOf(const IPtr<IInterface>& AItem) override {
        std::lock_guard<std::mutex> guard(fLock);
        for (size_t i = 0; i < fItems.size(); ++i)
            if (SameObject(fItems[i], AItem)) return static_cast<Integer>(i);
        return -1;
    }
    void Clear() override {
        std::vector<IPtr<IInterface>> items;
        std::lock_guard<std::mutex> guard(fLock);
        items.swap(fItems); // released after the lock, in case a release reaches back into the list
    }

private:
    std::mutex fLock;
    std::vector<IPtr<IInterface>> fItems;
};
