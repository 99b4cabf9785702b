// The framework's radio group: a canvas for measuring texts in the group's font, and a captionless group
// whose frame may start at the top edge instead of half a text line below it.
#pragma once

#include "controls/uQCLRadioGroup.h"

class TQxRadioGroup : public TQCLRadioGroup {
    QX_CLASS(TQxRadioGroup, TQCLRadioGroup)
    QX_PUBLISHED
public:
    using TQCLRadioGroup::TQCLRadioGroup;
    TCanvas* GetCanvas() { return Canvas(); }
    bool DrawFrameFromTop() const { return fDrawFrameFromTop; }
    void SetDrawFrameFromTop(bool AValue);
    // The plain frame: raised (highlight and shadow) or one line in the window-frame colour.
    bool Ctl3D() const { return fCtl3D; }
    void SetCtl3D(bool AValue);

protected:
    void Paint() override;

private:
    void PaintStyled();
    void PaintPlain();
    bool fDrawFrameFromTop = false;
    bool fCtl3D = true;
};

class TQxRadioGrouptStyleHook : public TQCLRadioGrouptStyleHook {
    QX_CLASS(TQxRadioGrouptStyleHook, TQCLRadioGrouptStyleHook)
public:
    using TQCLRadioGrouptStyleHook::TQCLRadioGrouptStyleHook;
    bool GetDrawFrameFromTop() override;
};

// Registers the group's style hook and makes the class known to streams (counted).
void InitializeQxRadioGroup();
void FinalizeQxRadioGroup();
