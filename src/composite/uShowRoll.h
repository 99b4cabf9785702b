// Showing a roll: the roll's site is shown modally in a roll form (large for the detailed view, else the
// popup), or docked into the host's workspace with the answer delivered later through the site request
// messenger. The request and the answer travel in one parameter list.
#pragma once

#include "composite/iRoll.h"
#include "frame/iSimpleIOC.h"
#include "platform/vcl/Forms.h"

class TQxParameters;

// The host's roll supplier, answered by the context.
class IQxRollSupplier : public IInterface {
public:
    QX_INTERFACE_ID("{655FE6F6-4EBD-4679-8194-104C91EA1B69}")
    virtual void GetRoll(IPtr<IQxRoll>& ARoll, const TGUID& AClassID, Integer AMask) = 0;
};

// The roll of that class from the context's supplier; nil for the null class, without a context or without a
// supplier.
IPtr<IQxRoll> SupplyRoll(const IPtr<IQxContext>& AContext, const TGUID& AClassID, Integer AMask);

// The context's factory of host objects by class ID.
class IQxContextObjectFactory : public IInterface {
public:
    QX_INTERFACE_ID("{CFEBCB58-8F27-4E41-B6A6-E5D5789E5C2F}")
    virtual void CreateObject(IPtr<IInterface>& AObject, const TGUID& AClassID) = 0;
};

// The site ID under which an asynchronous request is queued.
class IQxSiteIdentity : public IInterface {
public:
    QX_INTERFACE_ID("{C01BD840-03C4-11D3-A0FC-006008ABDC8E}")
    virtual TGUID GetSiteID() = 0;
};

// Brackets a site's docking into the workspace.
class IQxSiteDockingBracket : public IInterface {
public:
    QX_INTERFACE_ID("{8368548F-C1A9-4632-A947-6001FB150FA1}")
    virtual void BeforeDock() = 0;
    virtual void AfterDock() = 0;
};

// The host object classes the service asks the factory for.
constexpr TGUID CLSID_QxSiteIdentity = QxGuid("{C01BD841-03C4-11D3-A0FC-006008ABDC8E}");
constexpr TGUID CLSID_QxWorkspaceSiteContainerProvider = QxGuid("{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");

class IQxShowRoll : public IInterface {
public:
    QX_INTERFACE_ID("{7D5CD5D4-C98A-4C83-BF91-672C630D800C}")
    // True when the user's decision was taken; always False for a docked site.
    virtual bool Execute(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const IPtr<IQxRoll>& ARoll,
                         TQxParameters* AParams, const String& ASiteCommand) = 0;
};

class TQxShowRoll : public TQxInterfacedObject, public IQxShowRoll {
    QX_CLASS(TQxShowRoll, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxShowRoll)
public:
    bool Execute(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const IPtr<IQxRoll>& ARoll,
                 TQxParameters* AParams, const String& ASiteCommand) override;

protected:
    // Shows the form modally over the parent; the modal result is not used.
    virtual Integer ShowModal(TCustomForm* AForm, TCustomForm* AParentForm);
};

bool ShowRoll(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const IPtr<IQxRoll>& ARoll,
              TQxParameters* AParams, const String& ASiteCommand);
bool ShowRollByGUID(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const TGUID& ARollGUID,
                    TQxParameters* AParams, Integer AMask, const String& ASiteCommand);
// The unit's container: "ShowRoll" makes the service (tests exchange it).
IQxSimpleIOC& ShowRollServices();
