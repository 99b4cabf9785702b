// The GUI service: holds the dialog services that the GUI project extension gives it.
#pragma once

#include "frame/iGUIServicesACe.h"
#include "system/uAppContext.h"

class TQxGUIServicesACe : public TQxApplicationContextExtension, public IQxGUIServicesACe {
    QX_CLASS(TQxGUIServicesACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxGUIServicesACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    IPtr<IQxDialogServices> GetDialogServices() override { return fDialogServices; }
    void SetDialogServices(const IPtr<IQxDialogServices>& AValue) override { fDialogServices = AValue; }
    bool AdjustControlsNeeded() override;

protected:
    // The user's language code (always Czech in this module).
    virtual String UserLanguage();

private:
    IPtr<IQxDialogServices> fDialogServices;
};
