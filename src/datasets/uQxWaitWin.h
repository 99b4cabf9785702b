// The wait window that the datasets show during long operations. The forms layer installs its wait window
// here; without one nothing is shown.
#pragma once

#include "platform/rtl/SysUtils.h"

struct TQxWaitWinServices {
    void (*Start)(const String& ACaption, const String& AText, Integer ATimeOut) = nullptr;
    void (*SetText)(const String& AText) = nullptr;
    void (*Stop)(Integer ATimeOut) = nullptr;
};

// Installs the wait window (nullptr removes it).
void RegisterWaitWinServices(const TQxWaitWinServices* AServices);
void StartWaitWin(const String& ACaption, const String& AText, Integer ATimeOut);
void SetWaitWinText(const String& AText);
void StopWaitWin(Integer ATimeOut);
