// Assign functions of a business object: extra work the host's Assign hands to functions that a business
// class attaches (values carried over in its own way, related objects copied and saved later).
#pragma once

#include "business/uBusObjExt.h"

// One assign function, supplied by the host. The framework calls only the operations declared here.
class IQxBOAssignFunc : public IInterface {
public:
    QX_INTERFACE_ID("{6895D413-1981-482A-B539-E261346EFF88}")
    virtual void GetID(TGUID& AID) = 0;
    virtual bool GetActive() = 0;
    virtual void AssignFrom(const IPtr<IQxBusinessObject>& ASource) = 0;
    // Takes over what the same function of the source object holds.
    virtual void TakeOver(const IPtr<IQxBOAssignFunc>& ASource) = 0;
    virtual void SaveRelatedObjects() = 0;
};

class IQxBOAssignExtension : public IInterface {
public:
    QX_INTERFACE_ID("{0EC2BEB3-1493-428F-8ABC-FA19829B53C3}")
    virtual void AddAssignFunc(const IPtr<IQxBOAssignFunc>& AAssignFunc) = 0;
    virtual void Assign(const IPtr<IQxBusinessObject>& ASource) = 0;
    virtual void SaveRelatedObjectsFromAssign() = 0;
    // 0-based.
    virtual IPtr<IQxBOAssignFunc> GetAssignFunc(Integer AIndex) = 0;
    virtual Integer GetCount() = 0;
    // The first function with that identifier; nil when none has it.
    virtual IPtr<IQxBOAssignFunc> FindAssignFunc(const TGUID& AID) = 0;
};

// The assign functions of one business object, run in the order they were added.
class TQxAssignExtension : public TInterfacedObject, public IQxBOAssignExtension {
    QX_CLASS(TQxAssignExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOAssignExtension)
public:
    TQxAssignExtension();
    void AddAssignFunc(const IPtr<IQxBOAssignFunc>& AAssignFunc) override;
    // Every function first takes over from the source's function of the same identifier, then an active
    // one assigns from the source. A nil source takes nothing over.
    void Assign(const IPtr<IQxBusinessObject>& ASource) override;
    // Only active functions save.
    void SaveRelatedObjectsFromAssign() override;
    IPtr<IQxBOAssignFunc> GetAssignFunc(Integer AIndex) override;
    Integer GetCount() override;
    IPtr<IQxBOAssignFunc> FindAssignFunc(const TGUID& AID) override;

private:
    IPtr<IQxInterfaceList> fAssignFuncs;
};

namespace CFxBOExt {
// Attaches the function to the object, giving the object its assign extension on first use.
void AddAssignFunc(const IPtr<IQxBusinessObject>& AObj, const IPtr<IQxBOAssignFunc>& AAssignFunc);
} // namespace CFxBOExt
