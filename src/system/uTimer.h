// The timer with its own thread, created on start and joined on stop.
#pragma once

#include "system/uTimerAllPlatforms.h"

class TQxTimer : public TQxTimerAllPlatforms {
    QX_CLASS(TQxTimer, TQxTimerAllPlatforms)
public:
    explicit TQxTimer(const String& AName);
    // Stops the timer (errors discarded).
    ~TQxTimer() override;

    Integer WaitTimeout() const { return fWaitTimeout; }
    void SetWaitTimeout(Integer AValue) { fWaitTimeout = AValue; }

protected:
    void StartThread() override;
    void WaitForThread() override;

private:
    struct THandle;
    static void* ThreadProc(void* AParameter);
    std::shared_ptr<THandle> fHandle; // none when no thread is open
    Integer fWaitTimeout = 2500;
};
