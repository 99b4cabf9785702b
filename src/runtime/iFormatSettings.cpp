/*
 * Keeps one corrected copy of the locale's format settings per thread, built when first asked for.
 * New and Current read that cache, CorrectFormatSettings rewrites its date fields along with the
 * process-wide ones, and the thread-end procedure empties it. Each of these changes raises the
 * generation number, by which a holder of the reference from Current can tell that it is out of
 * date.
 */
#include "runtime/iFormatSettings.h"

#include "system/Thread.Vars.h"

namespace {

struct TThreadCache {
    TFormatSettings Settings;
    bool Built = false;
    // changes whenever Settings do
    UInt64 Generation = 0;
};

thread_local TThreadCache tCache;

bool IsFormatLetter(Char c) {
    switch (c) {
    case u' ': case u'/': case u'D': case u'G': case u'M': case u'Y':
    case u'd': case u'g': case u'm': case u'y': case u'\u00A0':
        return true;
    default:
        return false;
    }
}

} // namespace

void QRLFormatSettings::CorrectDate(TFormatSettings& ASettings) {
    const String source = ASettings.ShortDateFormat;
    // "dd.MM.yyyy" gives the separator "." and the format "dd/MM/yyyy". If the format has only
    // letters, blanks and slashes, DateSeparator stays as it was.
    for (Char c : source)
        if (!IsFormatLetter(c)) {
            ASettings.DateSeparator = c;
            break;
        }
    String fmt;
    fmt.reserve(source.size());
    for (Char c : source) {
        if (c == u' ' || c == u'\u00A0') continue;
        // the date formatting writes DateSeparator for "/"
        fmt += (c == ASettings.DateSeparator && ASettings.DateSeparator != u'/') ? u'/' : c;
    }
    ASettings.ShortDateFormat = fmt;
}

TFormatSettings QRLFormatSettings::New() { return Current(); }

const TFormatSettings& QRLFormatSettings::Current() {
    if (!tCache.Built) {
        TFormatSettings fs = TFormatSettings::Create();
        CorrectDate(fs);
        tCache.Settings = std::move(fs);
        tCache.Built = true;
        ++tCache.Generation;
    }
    return tCache.Settings;
}

UInt64 QRLFormatSettings::CurrentGeneration() {
    // Must come first: it may build the settings and so raise the number returned.
    Current();
    return tCache.Generation;
}

void QRLFormatSettings::New(TFormatSettings& ASettings) { ASettings = New(); }

void QRLFormatSettings::CorrectFormatSettings() {
    TFormatSettings corrected = FormatSettings;
    CorrectDate(corrected);
    FormatSettings.DateSeparator = corrected.DateSeparator;
    FormatSettings.ShortDateFormat = corrected.ShortDateFormat;
    // Starts from the thread's own settings, so only the two date fields are replaced.
    TFormatSettings mine = New();
    mine.DateSeparator = corrected.DateSeparator;
    mine.ShortDateFormat = corrected.ShortDateFormat;
    tCache.Settings = std::move(mine);
    tCache.Built = true;
    ++tCache.Generation;
}

void QRLFormatSettingsThreadFinalize() {
    tCache.Settings = TFormatSettings();
    tCache.Built = false;
    // Counted on rather than reset, so a number noted earlier does not match the rebuilt settings.
    ++tCache.Generation;
}

void InitializeQRLFormatSettings() { RegisterThreadFinalizeProc(QRLFormatSettingsThreadFinalize); }
void FinalizeQRLFormatSettings() { UnregisterThreadFinalizeProc(QRLFormatSettingsThreadFinalize); }
