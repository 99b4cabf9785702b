// A parent form that shows dialogs modally over itself (through the framework's modal-dialog routine).
#pragma once

#include "frame/iGUIServicesACe.h"
#include "system/uInterfacedObjects.h"

class TQxParentForm : public TQRLInterfacedObject, public IQxParentForm {
    QX_CLASS(TQxParentForm, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxParentForm)
public:
    // The form is not owned and may be nil.
    explicit TQxParentForm(TQxForm* AParentForm) : fParentForm(AParentForm) {}
    Integer ShowModalOnMe(TQxForm* ADialog) override;
    TQxForm* GetParentForm() override { return fParentForm; }

private:
    TQxForm* fParentForm;
};
