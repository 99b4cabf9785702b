// The dialog services: they make parent-form objects.
#pragma once

#include "frame/iGUIServicesACe.h"
#include "system/uInterfacedObjects.h"

namespace uDialogServices {
// Named as the runtime's dialog record is: kept apart by the unit's namespace.
class TQxDialogServices : public TQRLInterfacedObject, public IQxDialogServices {
    QX_CLASS(TQxDialogServices, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxDialogServices)
public:
    IPtr<IQxParentForm> NewParentForm(TQxForm* AParentForm) override;
};
} // namespace uDialogServices
