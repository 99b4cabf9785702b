// The database platforms the framework writes SQL for, and their national character sets and collations.
#pragma once

#include "runtime/iLocalization.h"

enum TDBPlatform : uint8_t { dbpFirebird, dbpOracle, dbpMSSQL };
enum TDBCollationKind : uint8_t { ckUnicodeCaseInsensitive, ckUnicodeCaseSensitive, ckAnsi };

// Column data types; the last three are the national character types.
enum TDBColumnDataType : uint8_t {
    cdtUnknown, cdtSmallInt, cdtInteger, cdtBigInt, cdtFloat, cdtDouble, cdtNumeric, cdtDate, cdtTime,
    cdtTimeStamp, cdtBlob, cdtNChar, cdtNVarChar, cdtNText
};
constexpr int cdtCount = 14;

// Set once by the unit's start-up from the product system; read-only afterwards.
TDBPlatform CurrentDBPlatform();
void InitializeDBTypes();
// Tests only: puts another platform in place.
void SetCurrentDBPlatformForTests(TDBPlatform APlatform);

class CFxDatabaseLocalization {
public:
    using TKind = CFxLocalization::TKind;
    CFxDatabaseLocalization() = delete;
    // The Czech-collation setting of the client configuration, when present, overrides the kind passed in.
    static TKind ResolveKind(TKind AKind);
    static String FB_Ansi_Charset(TKind AKind);
    static String FB_Unicode_Charset(TKind AKind);
    static String FB_Ansi_Collation(TKind AKind);
    static String FB_Unicode_Collation_Case_Insensitive(TKind AKind);
    static String FB_Unicode_Collation_Case_Sensitive(TKind AKind);
    static String FB_Unicode_Collation_Locale(TKind AKind);
    static String MSSQL_Ansi_Collation(TKind AKind);
    static String MSSQL_Unicode_Collation_Case_Insensitive(TKind AKind);
    static String MSSQL_Unicode_Collation_Case_Sensitive(TKind AKind);
    static String ORA_Unicode_Collation_Case_Insensitive(TKind AKind);
    static String ORA_Unicode_Collation_Case_Sensitive(TKind AKind);
    static String ORA_NLS_SORT_SessionParameter(TKind AKind);
};

// "COLLATE <name>" for a column of the platform; empty where the platform has no such collation.
String CollateClause(TDBCollationKind AKind, TDBPlatform APlatform, CFxLocalization::TKind ALocalization);
// "N" before a quoted literal of a national type on Oracle and MS SQL, else empty.
String NationalStringPrefix(int AColumnDataType);
