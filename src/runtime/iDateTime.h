// Date-time conversions with the per-thread format settings: date masks, ISO 8601 and JSON dates,
// local and UTC time, durations and month stepping.
#pragma once

#include "platform/rtl/FormatSettings.h"

class CFxDateTime {
public:
    CFxDateTime() = delete;

    // The value of an empty text in the mask parse.
    static constexpr TDateTime NullDate = 0;

    // Raises EConvertError "'%s' is not a valid date and time" when the text is no date.
    static TDateTime StrToDateFmt(const String& DateFormat, const String& S);
    // The whole days of Default when the text is no date.
    static TDateTime StrToDateFmtDef(const String& DateFormat, const String& S, TDateTime Default);
    // Reads S aligned with the mask DateFormat, else as numbers between date separators.
    static bool TryStrToDateFmt(const String& DateFormat, const String& S, TDateTime& ADate);
    // StrToDateFmt with the thread's short date format.
    static TDateTime StrToDateFmt(const String& S);
    // "DD.MM.YYYY" and the like, for the date order of the thread's short date format.
    static String DefDateFormat();
    // The edit mask of a date for the thread's date order, ending with BlanksChar.
    static String DefDateMask(Char BlanksChar);
    static bool ValidDate(TDateTime ADate);

    // "/Date(<milliseconds since 1970-01-01 UTC>)/"; any other text gives 0.
    static TDateTime JsonDateToDateTime(const String& AJsonDate);
    static String DateTimeToJsonDate(TDateTime ADateTime);
    // Raises EConvertError for a field that is no number or an impossible date or time.
    static TDateTime ISO8601ToDateTime(const String& AISO8601Date);
    // Always UTC with milliseconds: 2024-03-05T14:07:09.042Z.
    static String DateTimeToISO8601(TDateTime ADateTime);
    static bool IsISO8601DateTime(const String& AISO8601Date);

    // Hours, minutes and seconds joined by the time separator, with APrecision (0..4) decimals.
    static String FormatDurationInS(double ADurationInS, Integer APrecision, bool ADoubleDigitHour);
    static String FormatDurationInDateTime(TDateTime ADurationInDatetime, Integer APrecision);
    static String ToStr(TDateTime ADateTime);

    static TDateTime IncMonth(TDateTime ADateTime, Integer ANumberOfMonths);
    // IncMonth, then the day moved up towards the day of ATemplateDateTime within the month.
    static TDateTime IncMonthWithCorrectLastDay(TDateTime ADateTime, Integer ANumberOfMonths,
                                                TDateTime ATemplateDateTime);
    // The first date of the monthly series from AStartDate that is later than AActualDate (now when 0).
    // ANumberOfMonths must be at least 1.
    static TDateTime FindNextDate(TDateTime AStartDate, Integer ANumberOfMonths, TDateTime AActualDate);

    static String FormatDateTime(const String& Format, TDateTime DateTime);
    static TDateTime StrToDateTime(const String& S);
    static TDateTime StrToDateTimeDef(const String& S, TDateTime Default);
    static bool TryStrToDateTime(const String& S, TDateTime& Value);
    static String DateTimeToStr(TDateTime DateTime);

    // 0 stays 0 in both directions.
    static TDateTime DateTimeLocal2UTC(TDateTime ALocalDateTime);
    static TDateTime DateTimeUTC2Local(TDateTime AnUTCDateTime);
};

// The moment AMSecs milliseconds after AValue (before it when negative), counted in the order of time:
// before 30 December 1899 a value's fraction counts away from zero (-1.25 is 29 December 1899, 06:00), so
// adding to the plain number would move such a value the wrong way. Out-of-calendar values raise
// EConvertError.
TDateTime IncDateTimeMSecs(TDateTime AValue, double AMSecs);

// The thread-end procedure: releases the calling thread's date settings.
void CFxDateTimeThreadFinalize();
void InitializeCFxDateTime();
void FinalizeCFxDateTime();
