// Timers: a component that fires OnTimer every Interval milliseconds while Enabled, through a window timer
// of the thread that made it (so it fires while that thread handles its messages).
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Windows.h"

// Published: Enabled, Interval.
class TTimer : public TComponent {
    QX_CLASS(TTimer, TComponent)
    QX_PUBLISHED
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);
    Cardinal Interval() const { return fInterval; }
    void SetInterval(Cardinal v);
    TNotifyEvent OnTimer;
    // Starts the timer once a handler is set (the platform starts it with the handler's assignment).
    void SetOnTimer(const TNotifyEvent& e) {
        OnTimer = e;
        UpdateTimer();
    }

private:
    void UpdateTimer();
    HWND fWindow = 0;
    bool fEnabled = true;
    Cardinal fInterval = 1000;
};

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
QX_DECLARE_ENUM_TYPEINFO(TBevelCut)

// A panel: a container with bevels and a centred caption.
// Published: BevelInner, BevelOuter, BevelWidth, BorderWidth, ShowCaption and TWinControl's.
class TCustomPanel : public TCustomControl {
    QX_CLASS(TCustomPanel, TCustomControl)
    QX_PUBLISHED
public:
    explicit TCustomPanel(TComponent* owner = nullptr);
    TBevelCut BevelInner() const { return fBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    Integer BevelWidth() const { return fBevelWidth; }
    void SetBevelWidth(Integer v);
    Integer BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(Integer v);
    bool ShowCaption() const { return fShowCaption; }
    void SetShowCaption(bool v);
    // The client area less the bevels and the border, where aligned children go.
    TRect AlignRect() const;
    Integer FrameLimit() const;
    TRect AlignArea() const override { return AlignRect(); }

protected:
    void Paint() override;

private:
    TBevelCut fBevelInner = bvNone;
    TBevelCut fBevelOuter = bvRaised;
    Integer fBevelWidth = 1;
    Integer fBorderWidth = 0;
    bool fShowCaption = true;
};

class TPanel : public TCustomPanel {
    QX_CLASS(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};

// A progress bar: a bar filled in proportion of Position between Min and Max.
class TProgressBar : public TWinControl {
    QX_CLASS(TProgressBar, TWinControl)
public:
    explicit TProgressBar(TComponent* owner = nullptr);
    Integer Min() const { return fMin; }
    void SetMin(Integer v);
    Integer Max() const { return fMax; }
    void SetMax(Integer v);
    // Kept within Min and Max.
    Integer Position() const { return fPosition; }
    void SetPosition(Integer v);

protected:
    void PaintWindow(HDC dc) override;

private:
    Integer fMin = 0;
    Integer fMax = 100;
    Integer fPosition = 0;
};
