/*
 * Keeps one slot for each kind of request: a Switch or Turn method sets a flag and stores the
 * argument, and a replay method plays it to the frame passed in. A second request of the same kind
 * overwrites the first. The order between kinds is not kept, so the caller decides it by the order
 * of its replay calls.
 */
#include "composite/uFrameActivateEvent.h"

TQxFrameActivateEvent::TQxFrameActivateEvent() = default;
TQxFrameActivateEvent::~TQxFrameActivateEvent() = default;

void TQxFrameActivateEvent::SwitchRefreshOn() {
    fRefreshIsOn = true;
    // a refresh covers a pending resync
    fResyncIsOn = false;
}

// A flag is cleared only after its replay returned: a replay that raised runs again next time.
void TQxFrameActivateEvent::Refresh(const IPtr<IQxFrame>& AFrame) {
    if (!fRefreshIsOn) return;
    AFrame->Refresh();
    fRefreshIsOn = false;
}

void TQxFrameActivateEvent::SwitchLoadPropertiesOn(TQxParameters* ACrate) {
    fLoadPropertiesIsOn = true;
    // Cloned, so the caller may change or free its crate before the replay. Null stays null and is
    // replayed as a load without a crate.
    fLoadCrate.reset(ACrate ? ACrate->Clone() : nullptr);
}

void TQxFrameActivateEvent::LoadProperties(const IPtr<IQxFrame>& AFrame) {
    if (!fLoadPropertiesIsOn) return;
    AFrame->LoadProperties(fLoadCrate.get());
    fLoadPropertiesIsOn = false;
}

void TQxFrameActivateEvent::SaveProperties(TQxParameters* ACrate) {
    // The crate outlives its replay, so it can still be copied out afterwards; with none recorded,
    // ACrate stays untouched.
    if (fLoadCrate && ACrate) ACrate->Assign(fLoadCrate.get());
}

// Shares the slot of a load: load then reset replays only LoadProperties(nullptr).
void TQxFrameActivateEvent::ResetToDefault() { SwitchLoadPropertiesOn(nullptr); }

void TQxFrameActivateEvent::SwitchSetNameOn(const String& AName) {
    fSetNameIsOn = true;
    fName = AName;
}

void TQxFrameActivateEvent::SetName(const IPtr<IQxFrame>& AFrame) {
    if (!fSetNameIsOn) return;
    AFrame->SetName(fName);
    fSetNameIsOn = false;
}

void TQxFrameActivateEvent::TurnSetReadOnlyOn(bool AReadOnly) {
    fTurnReadOnlyOn = true;
    fReadOnly = AReadOnly;
}

void TQxFrameActivateEvent::SetReadOnly(const IPtr<IQxFrame>& AFrame) {
    if (!fTurnReadOnlyOn) return;
    AFrame->SetReadOnly(fReadOnly);
    fTurnReadOnlyOn = false;
}

void TQxFrameActivateEvent::Resync(const IPtr<IQxFrame>& AFrame) {
    if (!fResyncIsOn) return;
    AFrame->Resync();
    fResyncIsOn = false;
}

void TQxFrameActivateEvent::SetFirstFocus(const IPtr<IQxFrame>& AFrame) {
    if (!fSetFocusIsOn) return;
    AFrame->SetFirstFocus();
    fSetFocusIsOn = false;
}
