// Dates and times of the platform's run-time library. TDateTime counts days from 1899-12-30; the
// fraction is the time of day, and before that day the time is the absolute value of the fraction
// (-1.25 is 29 December 1899, 6:00).
#pragma once

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

constexpr Integer DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
constexpr Integer MSecsPerDay = 86400000;

bool IsLeapYear(Word year);
Word DaysInAMonth(Word year, Word month); // 0 for a month outside 1..12

// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(Word year, Word month, Word day);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
// Values outside 0001-01-01 .. 9999-12-31 (and not-a-number) decode to zeros.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
// 1 = Sunday .. 7 = Saturday.
Word DayOfWeek(TDateTime date);

TDateTime Date();
TDateTime Time();
TDateTime Now();
// Pins Now, Date and Time (and the current year of two-digit years) to a fixed moment, for tests.
void SetFixedNow(TDateTime value);
void ClearFixedNow();

// The moment of a count of seconds since 1970-01-01 UTC, in UTC or (ReturnUTC False) in local time.
TDateTime UnixToDateTime(Int64 value, bool returnUTC = true);

TDateTime IncDay(TDateTime value, Integer days = 1);
// The day is clamped to the end of a shorter month; the time of day is kept.
TDateTime IncMonth(TDateTime value, Integer months = 1);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

String FormatDateTime(const String& format, TDateTime value);
String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& fs);
String DateToStr(TDateTime value);
String DateToStr(TDateTime value, const TFormatSettings& fs);
String TimeToStr(TDateTime value);
String TimeToStr(TDateTime value, const TFormatSettings& fs);
String DateTimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Raise EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const String& s);
TDateTime StrToDate(const String& s, const TFormatSettings& fs);
TDateTime StrToDateDef(const String& s, TDateTime def);
TDateTime StrToDateDef(const String& s, TDateTime def, const TFormatSettings& fs);
bool TryStrToDate(const String& s, TDateTime& value);
bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToTime(const String& s);
TDateTime StrToTime(const String& s, const TFormatSettings& fs);
TDateTime StrToTimeDef(const String& s, TDateTime def);
TDateTime StrToTimeDef(const String& s, TDateTime def, const TFormatSettings& fs);
bool TryStrToTime(const String& s, TDateTime& value);
bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateTime(const String& s);
TDateTime StrToDateTime(const String& s, const TFormatSettings& fs);
TDateTime StrToDateTimeDef(const String& s, TDateTime def);
TDateTime StrToDateTimeDef(const String& s, TDateTime def, const TFormatSettings& fs);
bool TryStrToDateTime(const String& s, TDateTime& value);
bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& fs);
