// The descriptions of chosen keys of a business class, copied from the business object model.
#pragma once

#include <memory>

#include "persist/uKeyDescriptions.h"
#include "system/uInterfacedObjects.h"

class IQxKeysDefinition : public IInterface {
public:
    QX_INTERFACE_ID("{00898F00-BA9A-11D1-950D-0000E8D78F59}")
    // The definition's own list (it keeps owning it).
    virtual TQxKeyDescriptions* GetKeyDescriptions() = 0;
    // Clears ANames, then adds the name of every key description in order.
    virtual void FillKeyNames(TStrings* ANames) = 0;
    // Copies of the descriptions of AKeyDef replace the own ones.
    virtual void Assign(const IPtr<IQxKeysDefinition>& AKeyDef) = 0;
};

class TQxKeysDefinition : public TQxInterfacedObject, public IQxKeysDefinition {
    QX_CLASS(TQxKeysDefinition, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxKeysDefinition)
public:
    TQxKeysDefinition();
    ~TQxKeysDefinition() override;
    TQxKeyDescriptions* GetKeyDescriptions() override { return fKeyDescriptions.get(); }
    void FillKeyNames(TStrings* ANames) override;
    void Assign(const IPtr<IQxKeysDefinition>& AKeyDef) override;

private:
    std::unique_ptr<TQxKeyDescriptions> fKeyDescriptions;
};
