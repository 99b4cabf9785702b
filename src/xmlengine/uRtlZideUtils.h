// Text routines of the XML engine: white space, qualified names, escaping and references.
#pragma once

#include "xmlengine/uRtlZideTypes.h"

String XmlTrimWhiteSpace(const String& s);
// Drops outer XML white space and collapses every inner run to one blank.
String XmlCollapseWhiteSpace(const String& s);
// The same with the blank alone counted as white space.
String XmlNormalizeSpaces(const String& s);
// "(...)" around the trimmed text: the trimmed inside; otherwise empty with Failed true.
String XmlStripParentheses(const String& s, bool& failed);
bool XmlSplitQualifiedName(const String& qName, String& prefix, String& localName);
// Raise EInvalid_Character_Err when a part is no NCName.
String XmlExtractPrefix(const String& qName);
String XmlExtractLocalName(const String& qName);
String XmlQuotesToCharRefs(const String& s);
String XmlEscapeMarkupChars(const String& s);
// Checks S and replaces character references and the five predefined entity references.
String XmlResolveReferences(const String& s);
// As above; without PredefinedEntities every entity reference stays as written (entity values: a
// general entity reference there is bypassed and expanded only where the entity is used).
String XmlResolveReferences(const String& s, bool predefinedEntities);
Integer XmlCharRefToCodePoint(const String& ref);
String XmlCharRefToStr(const String& ref);
String XmlCodePointToHexCharRef(Integer c);
bool XmlVersionIsOneDot(const String& v);
// The text holds a reference to a general entity other than the five predefined ones.
bool XmlHasDeclaredEntityRef(StringView s);
double XPathRound(double x);
// True when the text at the 1-based position Index starts with quot; amp; apos; lt; or gt; (ASCII case ignored).
bool IsPredefinedEntityRefAt(const String& s, Integer index);

// The namespace names of the prefixes xml and xmlns.
inline const String XML_NAMESPACE_URI = u"http://www.w3.org/XML/1998/namespace";
inline const String XMLNS_NAMESPACE_URI = u"http://www.w3.org/2000/xmlns/";
