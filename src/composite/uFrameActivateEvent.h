// The recorder of a frame's pending requests: each is replayed once on the form at the next activation.
#pragma once

#include <memory>

#include "composite/iFrameActivateEvent.h"
#include "persist/uParams.h"
#include "system/uInterfacedObjects.h"

// Pairs each request with a flag and, where it has one, a stored argument. The state objects write
// to it while the form cannot take a request, and a replay needs the frame passed in, because no
// frame is kept here. A replay clears the flag but leaves the argument, so name and read-only
// value can still be read back.
class TQxFrameActivateEvent : public TQxInterfacedObject, public IQxFrameActivateEvent {
    QX_CLASS(TQxFrameActivateEvent, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrameActivateEvent)
public:
    TQxFrameActivateEvent();
    ~TQxFrameActivateEvent() override;
    void SwitchRefreshOn() override;
    void Refresh(const IPtr<IQxFrame>& AFrame) override;
    void SwitchLoadPropertiesOn(TQxParameters* ACrate) override;
    void LoadProperties(const IPtr<IQxFrame>& AFrame) override;
    void SaveProperties(TQxParameters* ACrate) override;
    void ResetToDefault() override;
    void SwitchSetNameOn(const String& AName) override;
    void SetName(const IPtr<IQxFrame>& AFrame) override;
    String GetName() override { return fName; }
    // The last recorded value, false before the first one; the form is not asked.
    bool GetReadOnly() override { return fReadOnly; }
    void TurnSetReadOnlyOn(bool AReadOnly) override;
    void SetReadOnly(const IPtr<IQxFrame>& AFrame) override;
    // Leaves a pending refresh on: refresh then resync replays both, resync then refresh only the
    // refresh.
    void SwitchResyncOn() override { fResyncIsOn = true; }
    void Resync(const IPtr<IQxFrame>& AFrame) override;
    void SwitchSetFirstFocusOn() override { fSetFocusIsOn = true; }
    void SetFirstFocus(const IPtr<IQxFrame>& AFrame) override;

private:
    bool fRefreshIsOn = false;
    bool fLoadPropertiesIsOn = false;
    // An owned clone; null means that nothing was recorded or that a reset came last.
    std::unique_ptr<TQxParameters> fLoadCrate;
    bool fSetNameIsOn = false;
    String fName;
    bool fTurnReadOnlyOn = false;
    bool fReadOnly = false;
    bool fResyncIsOn = false;
    bool fSetFocusIsOn = false;
};
