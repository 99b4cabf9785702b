// Small routines of the framework's edits: text normalisation and the two data-link key checks.
#pragma once

#include "platform/db/DBCtrls.h"
#include "platform/vcl/Controls.h"

// ASource with every occurrence of ASubStr (case-sensitive, not overlapping, inserted text not searched
// again) replaced by ANewStr; an empty ASubStr changes nothing.
String ReplaceAllText(const String& ASource, const String& ASubStr, const String& ANewStr);
String RemoveChar(const String& ASource, Char AChar);
// A bound link enters edit state before Delete or Shift+Insert changes the text; the key is unchanged.
void DataLinkKeyDown(TControl* AControl, TFieldDataLink* ALink, Word& Key, TShiftState Shift);
// A bound link filters a typed character: an invalid printable one beeps and goes; one that changes the text
// goes unless the link enters edit state; Escape resets the link and selects the text.
void DataLinkKeyPress(TControl* AControl, TFieldDataLink* ALink, Char& Key, bool AValid);
