// Multiple-choice texts: comma-separated items, each plain or quoted with apostrophes (a doubled
// apostrophe stands for one), read item by item with a regular expression.
#pragma once

#include "runtime/iQRLStrings.h"

class TQxRegEx;

class QALToken : public QRLToken {
public:
    QALToken() = delete;

    // The item pattern.
    static const String& MultiChoiceItemPattern();
    // The next item, unquoted; AText loses it. Without a match: empty, and AText stays. ARegEx is the
    // caller's and keeps the match state.
    static String GetTokenFromMultiChoiceText(String& AText, TQxRegEx& ARegEx);
    // The distinct items with their counts, as CompactTokenedString gives them ("a; b(3)").
    static String CompactTokenedMultiChoiceString(const String& AString);
};
