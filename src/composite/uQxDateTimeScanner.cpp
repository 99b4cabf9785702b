/*
 * Turns typed text into a date and time by walking a format and the text together. The tokenizer
 * hands out the format's runs one by one, and Scan reads the matching part of the text at one
 * shared 1-based position. Parts start at -1; after the loop the 12-hour marker, the century and
 * the range checks decide what is encoded. Exact mode moves through the text in pace with the
 * format, while order mode searches ahead for the next part. The Convert methods build a new
 * scanner per call, because the tokenizer keeps its place in the format.
 */
#include "composite/uQxDateTimeScanner.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iFormatSettings.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLRegEx.h"

namespace {

// The rows stand in the order of the first eight TQxDTFormatToken values, because Next casts the
// kind number straight to that enum. dttAmPm has no row, as Next finds that marker before the
// expressions are tried.
const TQxTokenRec kTokens[] = {
    {u"Eof", u"$"},     {u"Day", u"d+"},    {u"Month", u"m+"},   {u"Year", u"y+"},
    {u"Hour", u"h+"},   {u"Minute", u"n+"}, {u"Seconds", u"s+"}, {u"Unimportant", u"."},
};

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// The length of the 12-hour marker that starts at index AAt of AFormat, 0 when none does.
size_t AmPmMarkerAt(const String& AFormat, size_t AAt) {
    for (const char16_t* marker : {u"am/pm", u"ampm", u"a/p"}) {
        const String m(marker);
        if (AAt + m.size() <= AFormat.size() && SameText(AFormat.substr(AAt, m.size()), m)) return m.size();
    }
    return 0;
}

} // namespace

TQxDTFormatTokenizer::TQxDTFormatTokenizer(const String& AFormat) : TQxCustomTokenizer(AFormat) {
    fTokens.assign(std::begin(kTokens), std::end(kTokens));
}

TQxDTFormatToken TQxDTFormatTokenizer::Next(String& AValue) {
    // Start is 1-based, while the marker test takes a 0-based index. The marker has to be looked
    // for before the expressions run, or an "M" of "AMPM" would come out as a month.
    const Integer before = fRegEx->Start();
    if (before >= 1 && size_t(before) <= fText.size())
        if (const size_t n = AmPmMarkerAt(fText, size_t(before - 1))) {
            AValue = fText.substr(size_t(before - 1), n);
            fRegEx->SetStart(before + Integer(n));
            return dttAmPm;
        }
    Integer kind = TQxCustomTokenizer::Next(AValue);
    // a character that no expression matches (a line break, which "." does not take) is still one
    // unimportant character: step over it, or the scanner would read the same place for ever
    if (kind == dttUnImportant && fRegEx->Start() == before && before <= Integer(fText.size())) {
        fRegEx->SetStart(before + 1);
        AValue = fText.substr(size_t(before - 1), 1);
    }
    if (kind < dttEof || kind > dttUnImportant) QX_ASSERT_MSG(false, u"base\\lib\\cmpl\\uQxDateTimeScanner");
    return TQxDTFormatToken(kind);
}

TQxDateTimeScanner::TQxDateTimeScanner(const String& AFormat, TQxDateTimeScannerOption AOption)
    : fDTTok(std::make_unique<TQxDTFormatTokenizer>(AFormat)), fOption(AOption) {}

TQxDateTimeScanner::~TQxDateTimeScanner() = default;

// In order mode "12.03.2024" from position 1 gives 12 and leaves APos at 3; the next call skips
// the dot, gives 3 and leaves APos at 6. In exact mode a character that is no digit gives -1 and
// APos stays. APos may be at most one past the end, or substr would throw.
Integer TQxDateTimeScanner::ReadNumber(const String& AText, Integer& APos, Integer* ADigits) {
    const Integer len = Integer(AText.size());
    if (fOption == dtsoOrder) {
        while (APos <= len && !IsDigit(AText[APos - 1])) ++APos;
        if (APos > len) return -1;
    }
    const Integer start = APos;
    while (APos <= len && IsDigit(AText[APos - 1])) ++APos;
    const String run = AText.substr(start - 1, APos - start);
    // The count is kept apart from the value because leading zeros matter for the century: "05"
    // has two digits and is given one, "0005" has four and stays year 5.
    if (ADigits) *ADigits = Integer(run.size());
    // a run too long for any field cannot be a date part
    if (run.empty() || run.size() > 9) return -1;
    return StrToIntDef(run, -1);
}

Integer TQxDateTimeScanner::ReadMonthName(const String& AText, Integer& APos, const TFormatSettings& ASettings) {
    for (Integer month = 1; month <= 12; ++month) {
        for (const String* name : {&ASettings.ShortMonthNames[month - 1], &ASettings.LongMonthNames[month - 1]}) {
            // An empty name would be found at once at the current position and pass for this
            // month.
            if (name->empty()) continue;
            if (fOption == dtsoOrder) {
                if (APos - 1 > Integer(AText.size())) continue;
                const size_t at = AText.find(*name, size_t(APos - 1));
                if (at == String::npos) continue;
                // In "12 March 2024" the short name "Mar" is found at index 3, so APos becomes 7;
                // the "ch" left over does not matter, since ReadNumber skips to the next digit in
                // this mode.
                APos = Integer(at + name->size()) + 1;
                return month;
            }
            if (AText.compare(size_t(APos - 1), name->size(), *name) == 0 &&
                size_t(APos - 1) + name->size() <= AText.size()) {
                APos += Integer(name->size());
                return month;
            }
        }
    }
    return -1;
}

Integer TQxDateTimeScanner::ReadAmPm(const String& AText, Integer& APos, const TFormatSettings& ASettings) {
    const Integer len = Integer(AText.size());
    // The search runs on a copy, so APos stays put when no marker is found. Order mode has to pass
    // the blanks here, because Scan takes no step for the format's own blank in that mode.
    Integer at = APos;
    if (fOption == dtsoOrder)
        while (at <= len && AText[at - 1] == u' ') ++at;
    if (at > len) return -1;
    const String rest = AText.substr(size_t(at - 1));
    // the longer texts first, so that "PM" is not taken for its "P"
    const std::pair<String, Integer> markers[] = {{ASettings.TimeAMString, 0}, {ASettings.TimePMString, 1},
                                                   {u"AM", 0}, {u"PM", 1}, {u"A", 0}, {u"P", 1}};
    for (const auto& [text, half] : markers)
        if (!text.empty() && rest.size() >= text.size() && SameText(rest.substr(0, text.size()), text)) {
            APos = at + Integer(text.size());
            return half;
        }
    return -1;
}

Integer TQxDateTimeScanner::ApplyCenturyWindow(Integer AYear, Integer ADigits, const TFormatSettings& ASettings,
                                              Integer ACurrentYear) {
    if (AYear < 0 || ADigits > 2 || AYear >= 100) return AYear;
    const Integer window = ASettings.TwoDigitYearCenturyWindow;
    if (window == 0) return AYear + ACurrentYear / 100 * 100;
    // The two digits land in the hundred years that begin at the threshold. With 2024 and a window
    // of 50 the threshold is 1974: 85 becomes 1985, while 30 becomes 1930, lies below it and moves
    // to 2030.
    const Integer threshold = ACurrentYear - window;
    Integer year = AYear + threshold / 100 * 100;
    if (year < threshold) year += 100;
    return year;
}

bool TQxDateTimeScanner::Scan(const String& ADTString, TDateTime& ADateTime) {
    // every format token costs a pass of the token expressions: a text far longer than any date-time format
    // is no format, and reading it would stall the user interface
    if (fDTTok->Text().size() > cMaxFormatLength) return false;
    const TFormatSettings settings = QRLFormatSettings::New();
    Integer day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1, half = -1;
    Integer yearDigits = 0;
    Integer pos = 1;
    const Integer len = Integer(ADTString.size());
    bool reading = true;
    // The loop ends with the text as well as with the format: "12.03.2024" against "dd.mm.yyyy
    // hh:nn" stops after the year, the hour stays -1 and a plain date results.
    while (reading && pos <= len) {
        String token;
        switch (fDTTok->Next(token)) {
        case dttEof:
            reading = false;
            break;
        case dttD:
            if (token.size() <= 2)
                day = ReadNumber(ADTString, pos);
            else if (fOption == dtsoExact)
                pos += Integer(token.size());
            break;
        case dttM:
            // Four or more m's read a name. With three, a name is read only when the short and
            // long names of the first month differ; otherwise a number is expected.
            if (token.size() <= 2)
                month = ReadNumber(ADTString, pos);
            else if (token.size() >= 4 || settings.ShortMonthNames[0] != settings.LongMonthNames[0])
                month = ReadMonthName(ADTString, pos, settings);
            else
                month = ReadNumber(ADTString, pos);
            break;
        case dttY:
            year = ReadNumber(ADTString, pos, &yearDigits);
            break;
        case dttH:
            hour = ReadNumber(ADTString, pos);
            break;
        case dttN:
            minute = ReadNumber(ADTString, pos);
            break;
        case dttS:
            second = ReadNumber(ADTString, pos);
            break;
        case dttUnImportant:
            // The character is stepped over without being compared, so "12/03" fits "dd.mm" too.
            if (fOption == dtsoExact) ++pos;
            break;
        case dttAmPm:
            half = ReadAmPm(ADTString, pos, settings);
            break;
        }
    }
    // Seconds are optional: "14:30" with "hh:nn" still makes a full time.
    if (second == -1) second = 0;
    // 12 AM is midnight, 12 PM noon; an hour past 12 is taken as written
    if (half == 0 && hour == 12) hour = 0;
    if (half == 1 && hour >= 0 && hour < 12) hour += 12;
    if (year >= 0) {
        Word cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        year = ApplyCenturyWindow(year, yearDigits, settings, cy);
    }
    // values beyond a Word would wrap into a valid-looking date
    for (Integer v : {day, month, year, hour, minute, second})
        if (v > 65535) return false;
    try {
        if (year >= 0 && month >= 0 && day >= 0) {
            if (hour >= 0 && minute >= 0 && second >= 0)
                ADateTime = EncodeDateTime(Word(year), Word(month), Word(day), Word(hour), Word(minute), Word(second), 0);
            else
                ADateTime = EncodeDate(Word(year), Word(month), Word(day));
        } else if (day < 0 && month < 0 && year < 0 && hour >= 0 && minute >= 0 && second >= 0) {
            // a bare time only when the text held no date part: a date with a part that cannot be read
            // fails as a whole rather than becoming that time on the null date
            ADateTime = EncodeTime(Word(hour), Word(minute), Word(second), 0);
        } else {
            return false;
        }
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

TDateTime TQxDateTimeScanner::ConvertDateTimeFormat(const String& ADTString, const String& AFormat,
                                                    TQxDateTimeScannerOption AOption) {
    TQxDateTimeScanner scanner(AFormat, AOption);
    TDateTime result;
    if (!scanner.Scan(ADTString, result)) return CFxDate::NullDate();
    return result;
}

TDateTime TQxDateTimeScanner::ConvertDateTime(const String& ADTString, TQxDateTimeScannerOption AOption) {
    const TFormatSettings settings = QRLFormatSettings::New();
    String time = settings.ShortTimeFormat;
    // The tokenizer reads "m" as month, so the minutes of the time format are rewritten to "n":
    // "h:mm AMPM" becomes "h:nn AMPM". The marker is jumped over whole; the loop's own step adds
    // its last character, hence n - 1.
    for (size_t i = 0; i < time.size(); ++i) {
        if (const size_t n = AmPmMarkerAt(time, i)) {
            i += n - 1;
            continue;
        }
        if (time[i] == u'm') time[i] = u'n';
    }
    return ConvertDateTimeFormat(ADTString, settings.ShortDateFormat + u" " + time, AOption);
}
