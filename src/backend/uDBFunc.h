// SQL texts written once for every database platform: line blocks per platform, Oracle rewrites of trigger
// and procedure bodies, collation clauses and national character types.
#pragma once

#include "backend/iDBTypes.h"

String PrepareSQLForCurrentPlatform(const String& ASQL, bool ASetTerm);
String PrepareSQLForPlatform(TDBPlatform APlatform, const String& ASQL, bool ASetTerm);
String PrepareCollationsForCurrentPlatform(const String& ASQL);
String PrepareCollationsForPlatform(const String& ASQL, TDBPlatform APlatform, CFxLocalization::TKind AKind);
