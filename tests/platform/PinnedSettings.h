// Pins the process-wide format settings (and optionally the clock) for one test.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

class PinnedSettings {
public:
    explicit PinnedSettings(const String& locale) : fSaved(FormatSettings) {
        FormatSettings = TFormatSettings::Create(locale);
    }
    ~PinnedSettings() {
        FormatSettings = fSaved;
        ClearFixedNow();
    }
    PinnedSettings(const PinnedSettings&) = delete;
    PinnedSettings& operator=(const PinnedSettings&) = delete;

private:
    TFormatSettings fSaved;
};
