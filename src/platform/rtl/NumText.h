// Number texts of the platform's run-time library: integers, floats and currency to and from text.
#pragma once

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
enum TFloatValue { fvExtended, fvCurrency };

// Integers. IntToStr(Int64) is declared with Format in SysUtils.h.
String UIntToStr(UInt64 v);
// Upper-case hexadecimal with at least Digits digits; negative values in two's complement of their width.
String IntToHex(Integer v, Integer digits);
String IntToHex(Cardinal v, Integer digits);
String IntToHex(Int64 v, Integer digits);
String IntToHex(UInt64 v, Integer digits);

// Optional blanks before, sign, decimal digits or "$" / "0x" / "x" hexadecimal; nothing after.
// Raises EConvertError "'%s' is not a valid integer value".
Integer StrToInt(const String& s);
Int64 StrToInt64(const String& s);
Integer StrToIntDef(const String& s, Integer def);
Int64 StrToInt64Def(const String& s, Int64 def);
bool TryStrToInt(const String& s, Integer& value);
bool TryStrToInt64(const String& s, Int64& value);

// Floats. Precision is the number of significant digits (2..17), Digits the decimals or the
// minimum number of exponent digits, as the format asks.
String FloatToStr(Extended v);
String FloatToStr(Extended v, const TFormatSettings& fs);
String FloatToStrF(Extended v, TFloatFormat format, Integer precision, Integer digits);
String FloatToStrF(Extended v, TFloatFormat format, Integer precision, Integer digits, const TFormatSettings& fs);
String FloatToText(Extended v, TFloatFormat format, Integer precision, Integer digits, const TFormatSettings& fs);
// FloatToStrF(v, ffFixed, precision, digits, fs), answered without the general digit generation where the
// value is finite, needs at most 3 decimals and stays well within the precision (amounts, typically).
String FloatToStrFixed(Extended v, Integer precision, Integer digits, const TFormatSettings& fs);
// Picture formatting: up to three sections "positive;negative;zero" of "0", "#", ".", ",",
// "E+0" / "E-0" and quoted literals.
String FormatFloat(const String& format, Extended v);
String FormatFloat(const String& format, Extended v, const TFormatSettings& fs);

// Blanks around, sign, digits with the decimal separator, optional exponent; no grouping.
bool TextToFloat(StringView text, Extended& value, const TFormatSettings& fs);
bool TextToFloat(StringView text, Currency& value, const TFormatSettings& fs);
bool TextToFloat(const Char* buffer, void* value, TFloatValue valueType, const TFormatSettings& fs);
// Raises EConvertError "'%s' is not a valid floating point value".
Extended StrToFloat(const String& s);
Extended StrToFloat(const String& s, const TFormatSettings& fs);
Extended StrToFloatDef(const String& s, Extended def);
Extended StrToFloatDef(const String& s, Extended def, const TFormatSettings& fs);
bool TryStrToFloat(const String& s, Extended& value);
bool TryStrToFloat(const String& s, Extended& value, const TFormatSettings& fs);

// Currency: a 64-bit count of 1/10000; text is rounded to it with ties to even.
String CurrToStr(Currency v);
String CurrToStr(Currency v, const TFormatSettings& fs);
Currency StrToCurr(const String& s);
Currency StrToCurr(const String& s, const TFormatSettings& fs);
Currency StrToCurrDef(const String& s, Currency def);
Currency StrToCurrDef(const String& s, Currency def, const TFormatSettings& fs);
bool TryStrToCurr(const String& s, Currency& value);
bool TryStrToCurr(const String& s, Currency& value, const TFormatSettings& fs);

// Booleans: a number (with the process-wide settings) is True unless it is zero; otherwise "True" or
// "False", letter case ignored. StrToBool raises EConvertError "'%s' is not a valid boolean value".
bool TryStrToBool(const String& s, bool& value);
bool StrToBool(const String& s);
// "-1" / "0", or with UseBoolStrs "True" / "False".
String BoolToStr(bool b, bool useBoolStrs = false);
