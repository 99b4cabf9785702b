// Reads a date, a time or both out of typed text, guided by a format such as the locale's short date
// format. In order mode the numbers are looked for in the format's order, whatever separates them.
#pragma once

#include <memory>

#include "backend/uCustomTokenizer.h"
#include "platform/rtl/FormatSettings.h"

// dttAmPm: the 12-hour marker of a format ("AMPM", "AM/PM", "A/P" in any case), one token so that its "M"s are
// no months.
enum TQxDTFormatToken : uint8_t { dttEof, dttD, dttM, dttY, dttH, dttN, dttS, dttUnImportant, dttAmPm };

enum TQxDateTimeScannerOption : uint8_t { dtsoExact, dtsoOrder };

// Cuts a date-time format into day, month, year, hour, minute and second runs and single other characters.
class TQxDTFormatTokenizer : public TQxCustomTokenizer {
    QX_CLASS(TQxDTFormatTokenizer, TQxCustomTokenizer)
public:
    explicit TQxDTFormatTokenizer(const String& AFormat);
    TQxDTFormatToken Next(String& AValue);
};

class TQxDateTimeScanner : public TObject {
    QX_CLASS(TQxDateTimeScanner, TObject)
public:
    // Longer formats are refused: Scan answers False.
    static constexpr size_t cMaxFormatLength = 255;
    TQxDateTimeScanner(const String& AFormat, TQxDateTimeScannerOption AOption);
    ~TQxDateTimeScanner() override;
    // One scanner reads one text: the format is not rewound.
    bool Scan(const String& ADTString, TDateTime& ADateTime);

    // The framework's null date when the text cannot be read.
    static TDateTime ConvertDateTimeFormat(const String& ADTString, const String& AFormat,
                                           TQxDateTimeScannerOption AOption);
    // With the thread's short date format, a space and its short time format (minutes as "n").
    static TDateTime ConvertDateTime(const String& ADTString, TQxDateTimeScannerOption AOption);

    // A year written with one or two digits, placed by the settings' century window around the current
    // year; longer years are taken as written.
    static Integer ApplyCenturyWindow(Integer AYear, Integer ADigits, const TFormatSettings& ASettings,
                                      Integer ACurrentYear);

private:
    Integer ReadNumber(const String& AText, Integer& APos, Integer* ADigits = nullptr);
    Integer ReadMonthName(const String& AText, Integer& APos, const TFormatSettings& ASettings);
    // 0 for the morning marker, 1 for the afternoon one, -1 when the text has none there.
    Integer ReadAmPm(const String& AText, Integer& APos, const TFormatSettings& ASettings);

    std::unique_ptr<TQxDTFormatTokenizer> fDTTok;
    TQxDateTimeScannerOption fOption;
};
