/*
 * Turns requests to a frame without a form into calls on fActivateEvent, which must be set before
 * any of them. The form argument goes unused throughout.
 */
#include "composite/uFrameBehaviorNotCreated.h"

void TQxFrameBehaviorNotCreated::LoadProperties(const IPtr<IQxFrame>&, TQxParameters* ACrate) {
    fActivateEvent->SwitchLoadPropertiesOn(ACrate);
}
void TQxFrameBehaviorNotCreated::SaveProperties(const IPtr<IQxFrame>&, TQxParameters* ACrate) {
    fActivateEvent->SaveProperties(ACrate);
}
// Replaces a load recorded earlier, as both use the same slot.
void TQxFrameBehaviorNotCreated::ResetToDefault(const IPtr<IQxFrame>&) { fActivateEvent->ResetToDefault(); }
String TQxFrameBehaviorNotCreated::GetName(const IPtr<IQxFrame>&) { return fActivateEvent->GetName(); }
void TQxFrameBehaviorNotCreated::SetName(const IPtr<IQxFrame>&, const String& AValue) {
    fActivateEvent->SwitchSetNameOn(AValue);
}
// False until a value is recorded, unlike the base class, which answers true.
bool TQxFrameBehaviorNotCreated::GetReadOnly(const IPtr<IQxFrame>&) { return fActivateEvent->GetReadOnly(); }
void TQxFrameBehaviorNotCreated::SetReadOnly(const IPtr<IQxFrame>&, bool AReadOnly) {
    fActivateEvent->TurnSetReadOnlyOn(AReadOnly);
}
void TQxFrameBehaviorNotCreated::FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>&,
                                              TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
    // Sender is the frame itself, not its form: activating it has to come before there is anything
    // to focus.
    FocusByActivation(Sender, ADataSource, AFieldName, AFocused);
}
void TQxFrameBehaviorNotCreated::SetFirstFocus(const IPtr<IQxFrame>&) { fActivateEvent->SwitchSetFirstFocusOn(); }
