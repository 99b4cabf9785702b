// The GUI service (the current dialog services, whether controls need adjusting for the user's language),
// the dialog services that make parent-form objects, and the parent form that shows dialogs over itself.
#pragma once

#include "runtime/iQRLMessageBox.h"
#include "system/iAppContext.h"

class IQxParentForm : public IInterface {
public:
    QX_INTERFACE_ID("{D6E19C0C-AD85-42A6-9AE5-5661742D403B}")
    // Shows ADialog modally over the parent form; answers its modal result.
    virtual Integer ShowModalOnMe(TQxForm* ADialog) = 0;
    virtual TQxForm* GetParentForm() = 0;
};

class IQxDialogServices : public IInterface {
public:
    QX_INTERFACE_ID("{88EFF80D-25D2-4DEF-9095-94832ACBA94E}")
    virtual IPtr<IQxParentForm> NewParentForm(TQxForm* AParentForm) = 0;
};

class IQxGUIServicesACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{929948D2-6BE0-48D2-B301-73F5E53B06DE}")
    virtual IPtr<IQxDialogServices> GetDialogServices() = 0;
    virtual void SetDialogServices(const IPtr<IQxDialogServices>& AValue) = 0;
    // True for the user languages "en" and "de".
    virtual bool AdjustControlsNeeded() = 0;
};
