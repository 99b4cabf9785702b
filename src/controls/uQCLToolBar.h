// The component library's toolbar (the platform's tool bar with the library's caption rules) and the style
// hook that paints tool bars under a custom style, tracking the hot button and the dropped-down one.
#pragma once

#include "platform/vcl/ToolBar.h"

class TQCLCustToolBar : public TToolBar {
    QX_CLASS(TQCLCustToolBar, TToolBar)
public:
    using TToolBar::TToolBar;
    void SetName(const String& Value) override;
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
    void WndProc(TMessage& message) override;
    Integer HotButtonIndex() const { return FHotButtonIndex; }
    Integer ArrowDownButtonIndex() const { return FArrowDownButtonIndex; }

protected:
    void MouseLeave() override;

private:
    TToolBar* Bar() const { return static_cast<TToolBar*>(Control()); }
    void PaintClient(HDC dc);
    void PaintEdges(HDC dc);
    void Repaint();
    TCustomImageList* FImages = nullptr;
    Integer FHotButtonIndex = -1;
    Integer FArrowDownButtonIndex = -1;
    bool FRuntimeThemesEnabled = false;
};

// Registers the hook for TQCLToolBar once (counted).
void InitializeQCLToolBar();
void FinalizeQCLToolBar();
