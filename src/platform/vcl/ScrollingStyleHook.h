// The style hook of scrolling controls: under a custom style it paints the control's frame and its standard
// scroll bars (track, thumb, arrow buttons) from the style's elements, at the right and bottom edges inside
// the frame, and follows the thumb and the buttons with the mouse.
#pragma once

#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StyleHooks.h"

class TScrollingStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TScrollingStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TScrollingStyleHook(TWinControl* AControl);
    void WndProc(TMessage& message) override;

    // The bars' rectangles in window coordinates (empty when the bar does not show).
    TRect HorzScrollRect();
    TRect VertScrollRect();
    TRect HorzUpButtonRect();
    TRect HorzDownButtonRect();
    TRect VertUpButtonRect();
    TRect VertDownButtonRect();
    // The thumb of a bar (empty when there is nothing to scroll).
    TRect HorzSliderRect();
    TRect VertSliderRect();
    // The position a thumb stands for.
    Integer HorzScrollPos();
    Integer VertScrollPos();
    static constexpr Integer cScrollBarSize = 17;

    TThemedScrollBar HorzSliderState = tsThumbBtnHorzNormal;
    TThemedScrollBar VertSliderState = tsThumbBtnVertNormal;
    TThemedScrollBar HorzUpState = tsArrowBtnLeftNormal;
    TThemedScrollBar HorzDownState = tsArrowBtnRightNormal;
    TThemedScrollBar VertUpState = tsArrowBtnUpNormal;
    TThemedScrollBar VertDownState = tsArrowBtnDownNormal;

    virtual void PaintNC(TCanvas* canvas);
    virtual void DrawBorder();
    virtual void DrawHorzScroll(HDC dc);
    virtual void DrawVertScroll(HDC dc);
    virtual void PaintScroll();

protected:
    void Paint(TCanvas* canvas) override;
    void PaintBackground(TCanvas* canvas) override;
    // Paints the bar of a kind into DC (window coordinates).
    void DrawBar(HDC dc, bool AVert);
    // The context of the non-client painting under way (window coordinates), else 0: the window's own.
    HDC NCDC() const { return fNCDC; }
    HDC fNCDC = 0;
};

// The list box's hook: the frame and the bars of a scrolling control; the list paints its lines itself.
class TListBoxStyleHook : public TScrollingStyleHook {
    QX_CLASS(TListBoxStyleHook, TScrollingStyleHook)
public:
    using TScrollingStyleHook::TScrollingStyleHook;
};
