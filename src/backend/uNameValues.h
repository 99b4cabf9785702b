// Macro replacement in SQL and template texts, and thin wrappers over published properties by name.
#pragma once

#include "platform/rtl/SysUtils.h"

class TObject;
class TStrings;
class TQxParameters;
class TSizeConstraints;

// Replaces every name of the name=value lines (found without regard to case, anywhere in the text) by its
// value, upper-cased by the locale when AUpperCase is set. One left-to-right pass: a substituted value is
// never searched again, so a value holding a name (even its own) cannot make the replacement loop. At one
// position the first line of the list whose name matches wins. A nil list leaves the text as it is.
String ReplaceNamesByValues(const String& AText, TStrings* AList, bool AUpperCase);
// The same with the members of a parameter list: their names and their values as text.
String ReplaceParamNamesByValues(const String& AText, TQxParameters* AParams, bool AUpperCase);

// A missing property reads as 0, nil or the empty text and is not written.
bool PropExists(TObject* TestedObject, const String& PropertyName);
Integer PropGetOrd(TObject* TestedObject, const String& PropertyName);
TObject* PropGetObject(TObject* TestedObject, const String& PropertyName);
String PropGetStr(TObject* TestedObject, const String& PropertyName);
void PropSetOrd(TObject* TestedObject, const String& PropertyName, Integer Value);
void PropSetObject(TObject* TestedObject, const String& PropertyName, TObject* Value);
void PropSetStr(TObject* TestedObject, const String& PropertyName, const String& Value);
void PropSetBoolean(TObject* TestedObject, const String& PropertyName, bool Value);

// The minimum size of a form by its kind: 1 (the roll popup form) 400 x 300; 0, 2 (the roll form) and 3
// 900 x 550; other kinds and nil constraints change nothing. Maximum sizes are left alone.
void SetFormMinSize(TSizeConstraints* AConstraints, Byte AKind);
