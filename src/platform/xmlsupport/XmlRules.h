// Character and name classes of XML 1.0 (Fifth Edition) and Namespaces in XML.
#pragma once

#include "platform/rtl/System.h"

namespace XmlRules {

// One UTF-16 code unit that may stand in XML text (#x9 #xA #xD #x20-#xFFFD; surrogates count).
bool IsXmlChar(Char c);
// A code point of production Char.
bool IsXmlCodePoint(uint32_t cp);
// #x20, #x9, #xD, #xA.
inline bool IsXmlWhiteSpace(Char c) { return c == 0x20 || c == 0x9 || c == 0xD || c == 0xA; }
bool IsXmlWhiteSpaceOnly(StringView s); // also true for the empty string
bool IsXmlNameStartCodePoint(uint32_t cp);
bool IsXmlNameCodePoint(uint32_t cp);
bool IsXmlPubidChar(Char c);

// Production Name; a surrogate pair counts as one character.
bool IsXmlName(StringView s);
// Production Nmtoken.
bool IsXmlNmtoken(StringView s);
// Namespaces in XML: NCName (a Name without colon) and QName (NCName or NCName:NCName).
bool IsXmlNCName(StringView s);
bool IsXmlQName(StringView s);
// '&#' [0-9]+ ';' | '&#x' [0-9a-fA-F]+ ';'
bool IsXmlCharRef(StringView s);
// '&' Name ';'
bool IsXmlEntityRef(StringView s);
// lt, gt, amp, apos, quot.
bool IsXmlPredefinedEntityName(StringView s);
// The character of a predefined entity name; 0 for any other name.
Char PredefinedEntityChar(StringView name);
// Text that contains XML characters only and no broken surrogate pair.
bool IsXmlChars(StringView s);

} // namespace XmlRules
