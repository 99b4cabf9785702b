#include "frame/uParentForms.h"

#include "platform/rtl/Classes.h"

namespace {
// The window rules' markers (top-most, without a popup parent) stand for a form and are none: odd addresses that
// no object has.
bool IsMarker(const TQxForm* AForm) { return reinterpret_cast<NativeUInt>(AForm) % alignof(TObject) != 0; }
} // namespace

TQxParentForm::TQxParentForm(TQxForm* AParentForm)
    : fParentForm(AParentForm), fParentAlive(IsMarker(AParentForm) ? nullptr : AParentForm) {}

// The object lives as long as its users hold it, the form as long as its owner keeps it: a form that went is no
// parent to show over.
TQxForm* TQxParentForm::GetParentForm() { return IsMarker(fParentForm) || fParentAlive ? fParentForm : nullptr; }

Integer TQxParentForm::ShowModalOnMe(TQxForm* ADialog) { return DialogServices().ShowModal(ADialog, GetParentForm()); }
