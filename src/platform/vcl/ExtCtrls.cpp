#include "platform/vcl/ExtCtrls.h"

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TTimer::QxPublishedInfo() {
    return QxPublish<TTimer>([](TPublisher<TTimer>& p) {
        p.Property(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
        p.Property(u"Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    });
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    fWindow = CreateWindowEx(0, u"TTimerWindow", u"", 0, 0, 0, 0, 0, 0, [this](TMessage& m) {
        if (m.Msg == WM_TIMER) OnTimer(this);
    });
}

TTimer::~TTimer() {
    BeginDestroy();
    KillTimer(fWindow, 1);
    DestroyWindow(fWindow);
}

void TTimer::SetEnabled(bool v) {
    if (v == fEnabled) return;
    fEnabled = v;
    UpdateTimer();
}

void TTimer::SetInterval(Cardinal v) {
    if (v == fInterval) return;
    fInterval = v;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    KillTimer(fWindow, 1);
    // Like the platform's, a timer runs only while enabled, with an interval and a handler.
    if (fEnabled && fInterval > 0 && OnTimer.Assigned()) SetTimer(fWindow, 1, fInterval, nullptr);
}
