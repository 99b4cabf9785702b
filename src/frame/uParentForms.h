// A parent form that shows dialogs modally over itself (through the framework's modal-dialog routine).
#pragma once

#include "frame/iGUIServicesACe.h"
#include "platform/rtl/Survival.h"
#include "system/uInterfacedObjects.h"

class TQxParentForm : public TQRLInterfacedObject, public IQxParentForm {
    QX_CLASS(TQxParentForm, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxParentForm)
public:
    // The form is not owned and may be nil; a form that went since is nil from then on.
    explicit TQxParentForm(TQxForm* AParentForm);
    Integer ShowModalOnMe(TQxForm* ADialog) override;
    TQxForm* GetParentForm() override;

private:
    TQxForm* fParentForm;
    TSurvival fParentAlive;
};
