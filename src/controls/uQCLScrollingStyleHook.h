// The scrolling style hook of the framework's grids: the platform's hook with guarded scroll-bar painting
// (degenerate rectangles and device contexts skip it), an optional trace of every paint step and window
// message into the log "GridPaintMsg", the corner between the bars in a named colour, and a dragged thumb
// that scrolls the grid once, when the mouse button is released.
#pragma once

#include <functional>

#include "platform/vcl/ScrollingStyleHook.h"

class TQxCustomLog;

class TQCLScrollingStyleHook : public TScrollingStyleHook {
    QX_CLASS(TQCLScrollingStyleHook, TScrollingStyleHook)
public:
    using TScrollingStyleHook::TScrollingStyleHook;
    void WndProc(TMessage& message) override;
    void PaintNC(TCanvas* canvas) override;
    void DrawBorder() override;
    void DrawHorzScroll(HDC dc) override;
    void DrawVertScroll(HDC dc) override;
    void PaintScroll() override;
    Integer NumberMessage() const { return FNumberMessage; }
    // Width and height both within 0 .. $100000.
    static bool ValidRect(const TRect& R);
    // The corner square between the two bars (empty when not both show).
    TRect CornerRect();

protected:
    void Paint(TCanvas* canvas) override;
    void PaintBackground(TCanvas* canvas) override;

private:
    // The trace log while it is active, else nil.
    TQxCustomLog* ActiveLog();
    void Traced(const String& ABefore, const String& AAfter, const String& AException, const std::function<void()>& AProc);
    void DrawScroll(HDC dc, bool AVert);
    String NameNumber();
    Integer FNumberMessage = 0;
};
