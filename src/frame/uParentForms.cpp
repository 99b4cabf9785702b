#include "frame/uParentForms.h"

Integer TQxParentForm::ShowModalOnMe(TQxForm* ADialog) { return DialogServices().ShowModal(ADialog, fParentForm); }
