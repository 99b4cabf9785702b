/*
 * Wraps the given form in a new TQxParentForm on each call and returns it as an interface.
 */
#include "frame/uDialogServices.h"

#include "frame/uParentForms.h"

namespace uDialogServices {
IPtr<IQxParentForm> TQxDialogServices::NewParentForm(TQxForm* AParentForm) {
    return MakeIntf<IQxParentForm, TQxParentForm>(AParentForm);
}
} // namespace uDialogServices
