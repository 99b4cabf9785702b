// The context objects passed to a frame, in the order given: a query for an interface the container does
// not implement itself is answered by the first object that does.
#pragma once

#include "composite/iFrameContextContainer.h"
#include "runtime/iGenericsCollections.h"
#include "system/uInterfacedObjects.h"

class TQxFrameContextContainer : public TQxInterfacedObject, public IQxFrameContextContainer {
    QX_CLASS(TQxFrameContextContainer, TQxInterfacedObject)
public:
    TQxFrameContextContainer();
    ~TQxFrameContextContainer() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return TQxInterfacedObject::_AddRef(); }
    Integer _Release() override { return TQxInterfacedObject::_Release(); }
    void Add(const std::vector<IPtr<IInterface>>& AArray) override;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;

private:
    IPtr<IQxList<IPtr<IInterface>>> fItems;
};
