/*
 * Builds the settings for numbers, currency, dates and times from a locale name. Slovak, Czech and
 * US English take separators and formats from fixed tables, and other locales derive them from
 * ICU; month and day names come from ICU in both cases. A name that means no locale, or one that
 * ICU does not know, gets the default member values. The global FormatSettings holds those
 * defaults until InitializeFormatSettings replaces them with settings for the environment's
 * locale.
 */
#include "platform/rtl/FormatSettings.h"

#include <unicode/udat.h>
#include <unicode/unum.h>

#include <cstdlib>

// InitializeFormatSettings assigns this without a lock, so that call belongs before other threads
// start to format.
TFormatSettings FormatSettings;

namespace {

// Folds ASCII letters only, which is enough for comparing locale names.
String Lower(String s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    return s;
}

// ICU wants "sk_SK"; the platform's names are "sk-SK".
std::string IcuName(const String& name) {
    std::string n = ToUtf8(name);
    // Cuts off the encoding and modifier, so "sk-SK.UTF-8" ends up as "sk_SK".
    const size_t dot = n.find_first_of(".@");
    if (dot != std::string::npos) n.erase(dot);
    for (auto& c : n)
        if (c == '-') c = '_';
    return n;
}

// The length is given explicitly, so the buffer need not end in a zero.
String UStr(const UChar* b, int32_t len) { return String(reinterpret_cast<const Char*>(b), static_cast<size_t>(len)); }

// ICU falls back to its root data for a locale it does not know; such a name gets the invariant settings.
bool IcuKnows(const std::string& loc) {
    UErrorCode st = U_ZERO_ERROR;
    UDateFormat* df = udat_open(UDAT_SHORT, UDAT_SHORT, loc.c_str(), nullptr, 0, nullptr, 0, &st);
    if (U_FAILURE(st) || !df) return false;
    // The returned name belongs to df, so it is copied into a string before df is closed.
    const char* actual = udat_getLocaleByType(df, ULOC_ACTUAL_LOCALE, &st);
    // ICU may also fall back to the process default; the language must be the one asked for
    const std::string lang = loc.substr(0, loc.find('_'));
    const std::string got = U_SUCCESS(st) && actual ? std::string(actual) : std::string();
    // Only the language part is compared, so a known language with an unusual region still passes.
    // The check for an empty language is needed because a failed lookup leaves got empty too, and
    // the two would match.
    const bool known = !lang.empty() && got.substr(0, got.find('_')) == lang;
    udat_close(df);
    return known;
}

// Replaces each name that ICU can supply. Where a lookup fails or gives an empty text, the name
// already in fs stays.
void FillNames(TFormatSettings& fs, const std::string& loc) {
    UErrorCode st = U_ZERO_ERROR;
    UDateFormat* df = udat_open(UDAT_SHORT, UDAT_SHORT, loc.c_str(), nullptr, 0, nullptr, 0, &st);
    if (U_FAILURE(st) || !df) return;
    UChar buf[128];
    auto sym = [&](UDateFormatSymbolType type, int32_t index, String& out) {
        UErrorCode e = U_ZERO_ERROR;
        const int32_t len = udat_getSymbols(df, type, index, buf, 128, &e);
        if (U_SUCCESS(e) && len > 0) out = UStr(buf, len);
    };
    for (int i = 0; i < 12; ++i) {
        sym(UDAT_STANDALONE_MONTHS, i, fs.LongMonthNames[i]);
        sym(UDAT_STANDALONE_SHORT_MONTHS, i, fs.ShortMonthNames[i]);
    }
    for (int i = 0; i < 7; ++i) { // ICU counts weekdays from 1 = Sunday, as the platform does
        sym(UDAT_STANDALONE_WEEKDAYS, i + 1, fs.LongDayNames[i]);
        sym(UDAT_STANDALONE_SHORT_WEEKDAYS, i + 1, fs.ShortDayNames[i]);
    }
    udat_close(df);
}

// ICU date pattern to the platform's format letters (used for locales without a fixed table).
String ConvertPattern(const String& p) {
    // Walks the pattern in runs of equal letters, as the length of a run selects the form:
    // "dd.MM.y" becomes "dd.MM.yyyy". Quoted text is copied with double quotes in place of single
    // ones, so "d 'de' MMMM" keeps its word.
    String out;
    for (size_t i = 0; i < p.size();) {
        const Char c = p[i];
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        if (c == u'\'') {
            const size_t end = p.find(u'\'', i + 1);
            const String lit = p.substr(i + 1, (end == String::npos ? p.size() : end) - i - 1);
            out += u'"' + lit + u'"';
            i = end == String::npos ? p.size() : end + 1;
            continue;
        }
        switch (c) {
        // A single y in ICU means the full year, so only an exact pair gives the two-digit form.
        case u'y': out += n == 2 ? u"yy" : u"yyyy"; break;
        case u'M': case u'L': out += String(n > 4 ? 4 : n, u'M'); break;
        case u'd': out += String(n > 2 ? 2 : n, u'd'); break;
        case u'E': case u'c': out += n >= 4 ? u"dddd" : u"ddd"; break;
        case u'H': case u'k': out += String(n > 2 ? 2 : n, u'H'); break;
        case u'h': case u'K': out += String(n > 2 ? 2 : n, u'h'); break;
        // Minutes are written as n, which keeps them apart from the month letter: "HH:mm" becomes
        // "HH:nn".
        case u'm': out += String(n > 2 ? 2 : n, u'n'); break;
        case u's': out += String(n > 2 ? 2 : n, u's'); break;
        case u'a': out += u"AMPM"; break;
        case u'G': case u'z': case u'Z': case u'v': case u'V': case u'O': case u'X': case u'x': break;
        // Separators and unknown letters pass through unchanged, except that the narrow no-break
        // space becomes a plain blank.
        default: out += String(n, c == u'\u202F' ? u' ' : c); break;
        }
        i += n;
    }
    // a zone or era letter dropped at the end leaves a blank
    while (!out.empty() && (out.back() == u' ' || out.back() == u',')) out.pop_back();
    return out;
}

String IcuPattern(const std::string& loc, UDateFormatStyle date, UDateFormatStyle time) {
    UErrorCode st = U_ZERO_ERROR;
    // ICU takes the time style before the date style, the reverse of this function's parameters.
    // On failure the result is empty, and the callers then keep the format they had.
    UDateFormat* df = udat_open(time, date, loc.c_str(), nullptr, 0, nullptr, 0, &st);
    if (U_FAILURE(st) || !df) return String();
    UChar buf[256];
    const int32_t len = udat_toPattern(df, false, buf, 256, &st);
    udat_close(df);
    return U_SUCCESS(st) ? UStr(buf, len) : String();
}

// Returns the first character that is neither a format letter nor a blank or quote: "." for
// "d.M.yy". A pattern without one gives def.
Char FirstSeparator(const String& fmt, const String& letters, Char def) {
    for (Char c : fmt)
        if (letters.find(c) == String::npos && c != u' ' && c != u'\u00A0' && c != u'"') return c;
    return def;
}

// Locales without a fixed table: everything derived from ICU's data.
void FillFromIcu(TFormatSettings& fs, const std::string& loc) {
    UErrorCode st = U_ZERO_ERROR;
    UNumberFormat* nf = unum_open(UNUM_CURRENCY, nullptr, 0, loc.c_str(), nullptr, &st);
    if (U_SUCCESS(st) && nf) {
        UChar buf[128];
        auto sym = [&](UNumberFormatSymbol s) {
            UErrorCode e = U_ZERO_ERROR;
            const int32_t len = unum_getSymbol(nf, s, buf, 128, &e);
            return U_SUCCESS(e) ? UStr(buf, len) : String();
        };
        const String dec = sym(UNUM_DECIMAL_SEPARATOR_SYMBOL);
        const String grp = sym(UNUM_GROUPING_SEPARATOR_SYMBOL);
        if (!dec.empty()) fs.DecimalSeparator = dec[0];
        // A locale that does not group digits gets a zero character here. The narrow no-break
        // space is replaced by the ordinary no-break space.
        fs.ThousandSeparator = grp.empty() ? u'\0' : (grp[0] == u'\u202F' ? u'\u00A0' : grp[0]);
        const String cur = sym(UNUM_CURRENCY_SYMBOL);
        if (!cur.empty()) fs.CurrencyString = cur;
        UErrorCode e = U_ZERO_ERROR;
        const int32_t len = unum_toPattern(nf, false, buf, 128, &e);
        const String pat = U_SUCCESS(e) ? UStr(buf, len) : String();
        const size_t cpos = pat.find(u'\u00A4');
        const bool prefix = cpos == 0;
        const bool spaced = pat.find(u'\u00A0') != String::npos || pat.find(u' ') != String::npos;
        // Adds 1 when the currency sign does not come first and 2 when the pattern has a space:
        // "¤#,##0.00" gives 0, and "#,##0.00 ¤" gives 3.
        fs.CurrencyFormat = static_cast<Byte>((prefix ? 0 : 1) + (spaced ? 2 : 0));
        static const Byte neg[4] = {1, 5, 9, 8};
        // The sum above is between 0 and 3, so it always fits this table.
        fs.NegCurrFormat = neg[fs.CurrencyFormat];
        fs.CurrencyDecimals = static_cast<Byte>(unum_getAttribute(nf, UNUM_MAX_FRACTION_DIGITS));
        unum_close(nf);
    }
    const String shortDate = ConvertPattern(IcuPattern(loc, UDAT_SHORT, UDAT_NONE));
    if (!shortDate.empty()) {
        fs.ShortDateFormat = shortDate;
        // Taken from the converted pattern, so the separator agrees with the format stored beside
        // it.
        fs.DateSeparator = FirstSeparator(shortDate, u"yMdE", fs.DateSeparator);
    }
    const String longDate = ConvertPattern(IcuPattern(loc, UDAT_LONG, UDAT_NONE));
    if (!longDate.empty()) fs.LongDateFormat = longDate;
    const String longTime = ConvertPattern(IcuPattern(loc, UDAT_NONE, UDAT_MEDIUM));
    if (!longTime.empty()) {
        fs.LongTimeFormat = longTime;
        fs.TimeSeparator = FirstSeparator(longTime, u"HhnsAMP", fs.TimeSeparator);
    }
    const String shortTime = ConvertPattern(IcuPattern(loc, UDAT_NONE, UDAT_SHORT));
    if (!shortTime.empty()) fs.ShortTimeFormat = shortTime;
    // Must come after the decimal separator is set: where that is a comma, a list of numbers needs
    // the semicolon to stay readable.
    fs.ListSeparator = fs.DecimalSeparator == u',' ? u';' : u',';
    UDateFormat* df = udat_open(UDAT_SHORT, UDAT_SHORT, loc.c_str(), nullptr, 0, nullptr, 0, &st);
    if (U_SUCCESS(st) && df) {
        UChar buf[64];
        UErrorCode e = U_ZERO_ERROR;
        int32_t len = udat_getSymbols(df, UDAT_AM_PMS, 0, buf, 64, &e);
        if (U_SUCCESS(e)) fs.TimeAMString = UStr(buf, len);
        e = U_ZERO_ERROR;
        len = udat_getSymbols(df, UDAT_AM_PMS, 1, buf, 64, &e);
        if (U_SUCCESS(e)) fs.TimePMString = UStr(buf, len);
        udat_close(df);
    }
}

} // namespace

TFormatSettings TFormatSettings::Invariant() { return TFormatSettings(); }

TFormatSettings TFormatSettings::Create(const String& localeName) {
    // The folded key serves the comparisons here; ICU gets its name from the original spelling.
    const String key = Lower(localeName);
    TFormatSettings fs;
    // The "c." prefix catches names such as "C.UTF-8".
    if (key.empty() || key == u"c" || key == u"posix" || key == u"invariant" || key.rfind(u"c.", 0) == 0)
        return fs;
    const std::string loc = IcuName(localeName);
    // Comes before the tables, so even a locale with a fixed table gets the defaults when ICU has
    // no data for it.
    if (!IcuKnows(loc)) return fs;
    // Slovak and Czech are chosen by language alone, whatever the region. English is matched by
    // the whole key below, so "en-GB" is filled from ICU.
    const String lang = key.substr(0, key.find_first_of(u"-_."));
    // Separators and formats as the Windows locales give them; ICU's data differs in places
    // (for example "d. M. y" for Slovak), and stored texts follow the Windows forms.
    if (lang == u"sk") {
        fs.CurrencyString = u"€";
        fs.CurrencyFormat = 3;
        fs.NegCurrFormat = 8;
        fs.ThousandSeparator = u'\u00A0';
        fs.DecimalSeparator = u',';
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        fs.ListSeparator = u';';
        // No leading zeros here, unlike the Czech form: 5 March 2024 is "5.3.2024" in Slovak and
        // "05.03.2024" in Czech.
        fs.ShortDateFormat = u"d.M.yyyy";
        fs.LongDateFormat = u"d. MMMM yyyy";
        fs.ShortTimeFormat = u"H:mm";
        fs.LongTimeFormat = u"H:mm:ss";
        fs.TimeAMString = u"AM";
        fs.TimePMString = u"PM";
    } else if (lang == u"cs") {
        fs.CurrencyString = u"Kč";
        fs.CurrencyFormat = 3;
        fs.NegCurrFormat = 8;
        fs.ThousandSeparator = u'\u00A0';
        fs.DecimalSeparator = u',';
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        fs.ListSeparator = u';';
        fs.ShortDateFormat = u"dd.MM.yyyy";
        fs.LongDateFormat = u"dddd d. MMMM yyyy";
        fs.ShortTimeFormat = u"H:mm";
        fs.LongTimeFormat = u"H:mm:ss";
        fs.TimeAMString = u"dop.";
        fs.TimePMString = u"odp.";
    } else if (key == u"en-us" || key == u"en_us" || key == u"en") {
        fs.CurrencyString = u"$";
        fs.CurrencyFormat = 0;
        fs.NegCurrFormat = 0;
        fs.ThousandSeparator = u',';
        fs.DecimalSeparator = u'.';
        fs.DateSeparator = u'/';
        fs.TimeSeparator = u':';
        fs.ListSeparator = u',';
        fs.ShortDateFormat = u"M/d/yyyy";
        fs.LongDateFormat = u"dddd, MMMM d, yyyy";
        fs.ShortTimeFormat = u"h:mm AMPM";
        fs.LongTimeFormat = u"h:mm:ss AMPM";
        fs.TimeAMString = u"AM";
        fs.TimePMString = u"PM";
    } else {
        FillFromIcu(fs, loc);
    }
    // Runs for the fixed tables too, since they hold no month or day names.
    FillNames(fs, loc);
    return fs;
}

String EnvironmentLocaleName() {
    // one locale for numbers, dates and sorting, as a Windows user has one
    for (const char* var : {"LC_ALL", "LANG"}) {
        // LC_ALL wins over LANG, and a variable set to an empty text counts as not set. Variables
        // for single categories, such as LC_TIME, are not looked at.
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = v;
            const size_t dot = s.find_first_of(".@");
            if (dot != std::string::npos) s.erase(dot);
            // The separator stays as the environment has it, so "sk_SK.UTF-8" returns "sk_SK". A
            // value that was nothing but a suffix returns "C".
            return s.empty() ? String(u"C") : FromUtf8(s);
        }
    }
    return u"C";
}

TFormatSettings TFormatSettings::Create() {
    // an environment that names no locale (a job started by cron) gets the product's own, so that it
    // writes the same numbers and dates as a person's session
    const String name = EnvironmentLocaleName();
    const String key = Lower(name);
    // Differs from passing the name on: Create(u"C") would give the invariant settings, while an
    // environment set to "C" or "C.UTF-8" gets the Slovak ones.
    if (key.empty() || key == u"c" || key == u"posix") return Create(u"sk-SK");
    return Create(name);
}

void InitializeFormatSettings() { FormatSettings = TFormatSettings::Create(); }
