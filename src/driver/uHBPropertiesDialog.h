// The driver's properties dialog as the driver base sees it: a modal form that is filled from the settings,
// edited, and written back into them when confirmed.
#pragma once

#include "platform/rtl/Classes.h"

class TQxParameters;

class TQxCustomHBPropertiesDialog : public TComponent {
    QX_CLASS(TQxCustomHBPropertiesDialog, TComponent)
public:
    using TComponent::TComponent;
    // Fills the controls from the settings.
    virtual void LoadingProperties(TQxParameters* AParams) = 0;
    // Writes the controls into the settings (the caller has emptied them).
    virtual void SavingProperties(TQxParameters* AParams) = 0;
};
