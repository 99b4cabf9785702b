// The component library's toolbar (the platform's tool bar with the library's caption rules) and the style
// hook that paints tool bars under a custom style, tracking the hot button and the dropped-down one.
#pragma once

#include "platform/vcl/ToolBar.h"

class TQCLCustToolBar : public TToolBar {
    QX_CLASS(TQCLCustToolBar, TToolBar)
    QX_PUBLISHED
public:
    using TToolBar::TToolBar;
    void SetName(const String& Value) override;
    // Stored only when it is not the name, not empty and not the action's.
    bool IsCaptionStored() const;
};

class TQCLToolBar : public TQCLCustToolBar {
    QX_CLASS(TQCLToolBar, TQCLCustToolBar)
public:
    using TQCLCustToolBar::TQCLCustToolBar;
};

class TQCLToolBarStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TQCLToolBarStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TQCLToolBarStyleHook(TWinControl* AControl);
    ~TQCLToolBarStyleHook() override;
    void WndProc(TMessage& message) override;
    Integer HotButtonIndex() const { return FHotButtonIndex; }
    Integer ArrowDownButtonIndex() const { return FArrowDownButtonIndex; }

protected:
    void MouseLeave() override;

private:
    TToolBar* Bar() const { return static_cast<TToolBar*>(Control()); }
    void PaintClient(HDC dc);
    // The client area and the child controls through a buffer.
    void PaintBuffered(HDC dc);
    void PaintEdges(HDC dc);
    void Repaint();
    // Shares the images of the bar's list (nothing copied); forgets a list that is destroyed.
    TCustomImageList* FImages = nullptr;
    Integer FHotButtonIndex = -1;
    Integer FArrowDownButtonIndex = -1;
    bool FRuntimeThemesEnabled = false;
};

// Registers the hook for TQCLToolBar once (counted).
void InitializeQCLToolBar();
void FinalizeQCLToolBar();
