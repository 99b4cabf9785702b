// The splitter: a thin band aligned to a side between two controls; dragging it resizes the control it is
// aligned against (not below MinSize), the way the platform's splitter does.
#pragma once

#include "platform/rtl/Survival.h"
#include "platform/vcl/Controls.h"

enum TResizeStyle : uint8_t { rsNone, rsLine, rsUpdate, rsPattern };
QX_DECLARE_ENUM_TYPEINFO(TResizeStyle)

// Published: Align, AutoSnap, MinSize, ResizeStyle, Color, ParentColor and TControl's.
class TSplitter : public TGraphicControl {
    QX_CLASS(TSplitter, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TSplitter(TComponent* AOwner = nullptr);
    bool AutoSnap() const { return fAutoSnap; }
    void SetAutoSnap(bool v) { fAutoSnap = v; }
    Integer MinSize() const { return fMinSize; }
    void SetMinSize(Integer v) { fMinSize = std::max(1, v); }
    TResizeStyle ResizeStyle() const { return fResizeStyle; }
    void SetResizeStyle(TResizeStyle v) { fResizeStyle = v; }
    // The control the splitter resizes: the visible one aligned the same way that touches it.
    TControl* FindResizeControl() const;
    TNotifyEvent OnPaint;
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
    bool fAutoSnap = true;
    Integer fMinSize = 30;
    TResizeStyle fResizeStyle = rsPattern;
    TControl* fControl = nullptr;
    // the sized control's handlers (its resize) may free it during the drag
    TSurvival fControlAlive{nullptr};
    TPoint fDownPos;
    Integer fStartSize = 0;
};
