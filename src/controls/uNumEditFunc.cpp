/*
 * Rewrites a typed character in place, by position in a table or by the format settings.
 */
#include "controls/uNumEditFunc.h"

void CFxNumEditKeyFunc::CorrectCzechCharAsNumber(Char& AKey) {
    static const String cTopRow = u"é+ěščřžýáí";
    size_t pos = cTopRow.find(AKey);
    // The index is the digit: š at 3 becomes 3.
    if (pos != String::npos) AKey = Char(u'0' + pos);
}

void CFxNumEditKeyFunc::CorrectDecimalSeparator(Char& AKey, const TFormatSettings& AFrmtSettings) {
    Char thousand = Char(AFrmtSettings.ThousandSeparator & 0xFF);
    if (AKey > 255) return;
    if ((AKey == u',' || AKey == u'.') && AKey != thousand) AKey = AFrmtSettings.DecimalSeparator;
}
