/*
 * Turns text typed by a user into something numeric: ParseDurationText splits at colons and adds
 * up weighted parts, and NormalizeFloatText rewrites a number to the separators of the current
 * format settings. Neither calls the other nor keeps state between calls.
 */
#include "grids/uQxMultiGridTexts.h"

#include <cmath>

#include "platform/rtl/StrUtils.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLFloats.h"

bool ParseDurationText(const String& AText, double& ASeconds) {
    String text = AText;
    for (Char& c : text)
        if (c == u' ') c = u'0';
    String parts[3];
    Integer count = 0;
    size_t start = 0;
    for (;;) {
        const size_t sep = text.find(u':', start);
        // A fourth part is refused here, before it could be written past the end of parts.
        if (count == 3) return false;
        parts[count++] = text.substr(start, sep == String::npos ? String::npos : sep - start);
        if (sep == String::npos) break;
        start = sep + 1;
    }
    // an hour-only text is hours; a missing part counts as zero
    double values[3] = {0, 0, 0};
    for (Integer i = 0; i < count; ++i) {
        if (parts[i].empty()) continue;
        if (!QRLFloat::TryStrToFloat(parts[i], values[i])) return false;
        if (!std::isfinite(values[i]) || values[i] < 0) return false;
    }
    if (values[1] > 59 || values[2] > 59.99) return false;
    // "1:30" gives 1 * 3600 + 30 * 60 = 5400.
    ASeconds = values[0] * 3600 + values[1] * 60 + values[2];
    return std::isfinite(ASeconds);
}

String NormalizeFloatText(const String& AText) {
    const TFormatSettings fs = QRLFormatSettings::New();
    String text = Trim(AText);
    const String dec(1, fs.DecimalSeparator);
    const String thou = fs.ThousandSeparator ? String(1, fs.ThousandSeparator) : String();
    // Thousand separators go first: with "," as decimal and "." as thousand separator, "1.234,5"
    // becomes "1234,5".
    if (dec != thou && !thou.empty()) text = StringReplace(text, thou, u"", rfReplaceAll);
    if (dec != u"." && thou != u".") text = StringReplace(text, u".", dec, rfReplaceAll);
    if (dec != u"," && thou != u",") text = StringReplace(text, u",", dec, rfReplaceAll);
    if (text.empty()) return u"0";
    if (text == u"-") return u"-0";
    return text;
}
