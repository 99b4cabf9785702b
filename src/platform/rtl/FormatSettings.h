// The platform's format settings record: separators, formats and names used by number and date texts.
#pragma once

#include <string>

#include "platform/rtl/System.h"

struct TFormatSettings {
    String CurrencyString = u"\u00A4";
    Byte CurrencyFormat = 0;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    Byte CurrencyDecimals = 2;
    Char DateSeparator = u'/';
    Char TimeSeparator = u':';
    Char ListSeparator = u',';
    String ShortDateFormat = u"MM/dd/yyyy";
    String LongDateFormat = u"dddd, dd MMMM yyyy";
    String TimeAMString = u"AM";
    String TimePMString = u"PM";
    String ShortTimeFormat = u"HH:mm";
    String LongTimeFormat = u"HH:mm:ss";
    String ShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    String LongMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                 u"July",    u"August",   u"September", u"October", u"November", u"December"};
    String ShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    String LongDayNames[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
    Char ThousandSeparator = u',';
    Char DecimalSeparator = u'.';
    Word TwoDigitYearCenturyWindow = 50;
    Byte NegCurrFormat = 0; // 0..15, the platform's negative currency layouts

    // Settings of the process locale (EnvironmentLocaleName); Slovak when the environment names none
    // (unset, "C" or "POSIX").
    static TFormatSettings Create();
    // Settings of a named locale ("sk-SK", "sk_SK", "cs-CZ", "en-US"); "", "C", "POSIX" and
    // "invariant" give the invariant settings. Month and day names come from ICU.
    static TFormatSettings Create(const String& localeName);
    static TFormatSettings Invariant();
};

// The process-wide settings used by the overloads without a settings argument. Until
// InitializeFormatSettings runs they hold the invariant settings.
extern TFormatSettings FormatSettings;

// Fills FormatSettings from the environment's locale; part of the start-up list.
void InitializeFormatSettings();
// The locale name taken from the environment, LC_ALL or else LANG ("sk_SK" from "sk_SK.UTF-8"), "C" when
// none. The format settings and the collation locale (StrUtils) both start from it.
String EnvironmentLocaleName();
