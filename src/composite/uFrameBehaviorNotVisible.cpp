/*
 * Records changes to a hidden form in fActivateEvent, to be replayed on it later. Repeated
 * requests collapse into one: three refreshes while hidden set the same flag and cost one replay.
 */
#include "composite/uFrameBehaviorNotVisible.h"

// Recorded here but dropped before creation: an existing form may hold content that has gone
// stale.
void TQxFrameBehaviorNotVisible::Refresh(const IPtr<IQxFrame>&) { fActivateEvent->SwitchRefreshOn(); }
void TQxFrameBehaviorNotVisible::LoadProperties(const IPtr<IQxFrame>&, TQxParameters* ACrate) {
    fActivateEvent->SwitchLoadPropertiesOn(ACrate);
}
void TQxFrameBehaviorNotVisible::ResetToDefault(const IPtr<IQxFrame>&) { fActivateEvent->ResetToDefault(); }
// Answered from the record, so a value set while hidden is seen at once, before the form has
// received it.
bool TQxFrameBehaviorNotVisible::GetReadOnly(const IPtr<IQxFrame>&) { return fActivateEvent->GetReadOnly(); }
void TQxFrameBehaviorNotVisible::SetReadOnly(const IPtr<IQxFrame>&, bool AReadOnly) {
    fActivateEvent->TurnSetReadOnlyOn(AReadOnly);
}
void TQxFrameBehaviorNotVisible::FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>&,
                                              TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
    FocusByActivation(Sender, ADataSource, AFieldName, AFocused);
}
void TQxFrameBehaviorNotVisible::Resync(const IPtr<IQxFrame>&) { fActivateEvent->SwitchResyncOn(); }
void TQxFrameBehaviorNotVisible::SetFirstFocus(const IPtr<IQxFrame>&) { fActivateEvent->SwitchSetFirstFocusOn(); }
