// The push-button hook under a custom style: background, the pressed and hot states driven by mouse and
// keyboard, the split button's drop-down handshake and the click sent to the parent. It draws no face: a
// descendant paints it.
#pragma once

#include "platform/vcl/StyleHooks.h"

class TVclButtonStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TVclButtonStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TVclButtonStyleHook(TWinControl* control);
    void WndProc(TMessage& message) override;

    bool Pressed() const { return FPressed; }
    bool MouseDown() const { return FMouseDown; }
    bool DropDown() const { return FDropDown; }

protected:
    bool InternalPaint(HDC) override { return false; }
    void PaintBackground(TCanvas* canvas) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void WMSetFocus(TMessage& message) override;
    void WMKillFocus(TMessage& message) override;

    bool FPressed = false;
    bool FMouseDown = false;
    bool FDropDown = false;

private:
    void FocusChanged(TMessage& message);
    // False when a handler it ran (OnEnter) freed the button, and this hook with it.
    bool ButtonDown(TMessage& message);
    void EndPress();
    bool UnderCursor(const TPoint& screenPoint) const;
    // The release gives the capture back itself: that loss is no cancelled press of the button.
    bool fReleasing = false;
};
