// The framework's radio group: a canvas for measuring texts in the group's font, and a captionless group
// whose frame may start at the top edge instead of half a text line below it.
#pragma once

#include <memory>

#include "controls/uQCLRadioGroup.h"

class TQxRadioGroup : public TQCLRadioGroup {
    QX_CLASS(TQxRadioGroup, TQCLRadioGroup)
    QX_PUBLISHED
public:
    explicit TQxRadioGroup(TComponent* AOwner = nullptr);
    ~TQxRadioGroup() override;
    // The group's own canvas in the group's font. Outside painting it draws into a measuring context of
    // its own, so that callers can measure texts before the group is shown.
    TCanvas* GetCanvas();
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
    std::unique_ptr<TBitmap> fMeasure;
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
