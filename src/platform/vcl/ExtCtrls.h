// Timers: a component that fires OnTimer every Interval milliseconds while Enabled, through a window timer
// of the thread that made it (so it fires while that thread handles its messages).
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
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
