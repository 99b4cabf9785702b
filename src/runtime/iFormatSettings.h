// Per-thread snapshots of the user's locale format settings, with the framework's date correction.
#pragma once

#include "platform/rtl/FormatSettings.h"

class QRLFormatSettings {
public:
    QRLFormatSettings() = delete;

    // A copy of the calling thread's settings, built from the user's locale on first use in the thread.
    static TFormatSettings New();
    static void New(TFormatSettings& ASettings);
    // The thread's settings without a copy: valid until they change on this thread, which changes
    // CurrentGeneration.
    static const TFormatSettings& Current();
    static UInt64 CurrentGeneration();
    // Corrects the date separator and short date format of the process-wide settings and stores the
    // same correction in the calling thread's cached settings.
    static void CorrectFormatSettings();

    // The framework's date correction of a locale record: DateSeparator becomes the first separator of
    // ShortDateFormat, and ShortDateFormat loses its blanks and uses "/" for that separator.
    static void CorrectDate(TFormatSettings& ASettings);
};

// The thread-end procedure: clears the calling thread's cache.
void QRLFormatSettingsThreadFinalize();
void InitializeQRLFormatSettings();
void FinalizeQRLFormatSettings();
