// Preparation of expression texts before they are parsed: brace comments, the first statement, and the
// keywords NOT, AND and OR brought to the one form the parser knows.
#pragma once

#include "platform/rtl/SysUtils.h"

// 1-based position of the second "." in AText; 0 when it has fewer than two.
Integer SecondDotPos(const String& AText);

// Removes {...} comments outside string literals; an unclosed comment removes the rest of the text.
void StripBraceComments(String& AText);

// The first statement of ARest up to ASeparator (outside string literals), trimmed; ARest receives what
// follows it. The keywords are overwritten by the characters of code 1 (NOT), 2 (AND) and 3 (OR).
String TakeStatement(String& ARest, Char ASeparator);

// The first statement with every space outside string literals removed (inside brackets too) and the keywords
// written as " not ", " and ", " or ". Characters of codes 1 to 3 that the text itself holds stay as they are.
String NormalizeStatement(String& AText, Char ASeparator);
