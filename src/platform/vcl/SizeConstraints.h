// The size limits of a control: 0 means no limit. A change is reported through OnChange, so that the
// control that owns the limits can apply them.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"

class TSizeConstraints : public TPersistent {
    QX_CLASS(TSizeConstraints, TPersistent)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;

    Integer MaxHeight() const { return fMaxHeight; }
    Integer MaxWidth() const { return fMaxWidth; }
    Integer MinHeight() const { return fMinHeight; }
    Integer MinWidth() const { return fMinWidth; }
    void SetMaxHeight(Integer AValue);
    void SetMaxWidth(Integer AValue);
    void SetMinHeight(Integer AValue);
    void SetMinWidth(Integer AValue);

    TNotifyEvent OnChange;

private:
    void Changed();

    Integer fMaxHeight = 0;
    Integer fMaxWidth = 0;
    Integer fMinHeight = 0;
    Integer fMinWidth = 0;
};
