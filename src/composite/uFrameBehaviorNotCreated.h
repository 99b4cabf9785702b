// A frame without a form: requests are recorded, questions answered from the record.
#pragma once

#include "composite/uFrameBehavior.h"

// Overrides just the requests that must outlast the wait for a form. Refresh, Resync and Activate
// keep the empty base versions, Deactivate reports false and CanLeave allows leaving.
class TQxFrameBehaviorNotCreated : public TQxFrameBehavior {
    QX_CLASS(TQxFrameBehaviorNotCreated, TQxFrameBehavior)
public:
    void LoadProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override;
    // Hands back the settings last recorded by LoadProperties, so a save before the first
    // activation does not lose them.
    void SaveProperties(const IPtr<IQxFrame>& AFrame, TQxParameters* ACrate) override;
    void ResetToDefault(const IPtr<IQxFrame>& AFrame) override;
    String GetName(const IPtr<IQxFrame>& AFrame) override;
    void SetName(const IPtr<IQxFrame>& AFrame, const String& AValue) override;
    bool GetReadOnly(const IPtr<IQxFrame>& AFrame) override;
    void SetReadOnly(const IPtr<IQxFrame>& AFrame, bool AReadOnly) override;
    void FocusControl(const IPtr<IQxFrame>& Sender, const IPtr<IQxFrame>& AFrame, TDataSource* ADataSource,
                      const String& AFieldName, bool& AFocused) override;
    void SetFirstFocus(const IPtr<IQxFrame>& AFrame) override;
};
