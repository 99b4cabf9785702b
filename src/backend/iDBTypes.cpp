/*
 * Keeps one process-wide database platform and turns a language and a collation kind into the
 * names that platform's SQL needs. InitializeDBTypes must run before CurrentDBPlatform gives the
 * product's platform; until then the answer is Firebird. The name functions come from one macro
 * and go through Pick, which lets ResolveKind replace the language before a row is indexed.
 * CollateClause works on the platform it is given, while NationalStringPrefix reads the shared
 * one.
 */
#include "backend/iDBTypes.h"

#include <atomic>

#include "frame/iTalmyrClientACe.h"
#include "platform/rtl/SysUtils.h"
#include "system/iAppContext.h"
#include "system/iZelvorSystem.h"

namespace {

// Atomic, so that a thread may read the platform while another stores it.
std::atomic<TDBPlatform> gPlatform{dbpFirebird};

using TRow = const char16_t* const[3]; // lkCzech, lkSlovak, lkSwitzer

// The resolved kind is itself the index, so the order of a row must follow the enumerators from
// lkCzech to lkSwitzer. The check comes after ResolveKind because the override may have changed
// the kind.
String Pick(const TRow& ARow, CFxLocalization::TKind AKind) {
    const auto kind = CFxDatabaseLocalization::ResolveKind(AKind);
    QX_ASSERT(kind >= CFxLocalization::lkCzech && kind <= CFxLocalization::lkSwitzer);
    return ARow[kind];
}

} // namespace

// Relaxed order is enough: no other data is published through this value.
TDBPlatform CurrentDBPlatform() { return gPlatform.load(std::memory_order_relaxed); }

void InitializeDBTypes() {
    TDBPlatform platform = dbpFirebird;
    // System 2 is asked first and wins over 4; when neither answers, Firebird stays.
    if (QRLZelvorSystem::IsActualSystem(2)) platform = dbpOracle;
    else if (QRLZelvorSystem::IsActualSystem(4)) platform = dbpMSSQL;
    // Stored once, after the choice, so that no reader sees an interim value.
    gPlatform.store(platform);
}

void SetCurrentDBPlatformForTests(TDBPlatform APlatform) { gPlatform.store(APlatform); }

CFxDatabaseLocalization::TKind CFxDatabaseLocalization::ResolveKind(TKind AKind) {
    // Asked on each call, so a changed setting takes effect at once; without the client interface
    // the caller's kind stands.
    if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(GetTopAppContext()))
        if (client->GetUseCzechCollate()) return CFxLocalization::lkCzech;
    return AKind;
}

// With lkSwitzer, ORA_NLS_SORT_SessionParameter gives "SWISS", but "CZECH" when the client setting
// overrides the kind.
#define QX_DB_NAME(Function, Cz, Sk, Ch)                                                                    \
    String CFxDatabaseLocalization::Function(TKind AKind) {                                                 \
        static const TRow row = {Cz, Sk, Ch};                                                               \
        return Pick(row, AKind);                                                                            \
    }

QX_DB_NAME(FB_Ansi_Charset, u"WIN1250", u"WIN1250", u"WIN1252")
QX_DB_NAME(FB_Unicode_Charset, u"UTF8", u"UTF8", u"UTF8")
QX_DB_NAME(FB_Ansi_Collation, u"PXW_CSY", u"PXW_CSY", u"PXW_INTL850")
QX_DB_NAME(FB_Unicode_Collation_Case_Insensitive, u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI")
QX_DB_NAME(FB_Unicode_Collation_Case_Sensitive, u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS")
QX_DB_NAME(FB_Unicode_Collation_Locale, u"cs_CZ", u"sk_SK", u"de_CH")
QX_DB_NAME(MSSQL_Ansi_Collation, u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS")
QX_DB_NAME(MSSQL_Unicode_Collation_Case_Insensitive, u"Czech_CI_AS", u"Slovak_CI_AS", u"Latin1_General_CI_AS")
QX_DB_NAME(MSSQL_Unicode_Collation_Case_Sensitive, u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS")
QX_DB_NAME(ORA_Unicode_Collation_Case_Insensitive, u"XCZECH_CI", u"XSLOVAK_CI", u"XGERMAN_CI")
QX_DB_NAME(ORA_Unicode_Collation_Case_Sensitive, u"XCZECH", u"XSLOVAK", u"XGERMAN")
QX_DB_NAME(ORA_NLS_SORT_SessionParameter, u"CZECH", u"SLOVAK", u"SWISS")

#undef QX_DB_NAME

String CollateClause(TDBCollationKind AKind, TDBPlatform APlatform, CFxLocalization::TKind ALocalization) {
    using L = CFxDatabaseLocalization;
    const String prefix = u"COLLATE ";
    // For example, ckUnicodeCaseInsensitive on dbpOracle with lkSlovak gives "COLLATE XSLOVAK_CI".
    switch (APlatform) {
    case dbpFirebird:
        switch (AKind) {
        case ckUnicodeCaseInsensitive: return prefix + L::FB_Unicode_Collation_Case_Insensitive(ALocalization);
        case ckUnicodeCaseSensitive: return prefix + L::FB_Unicode_Collation_Case_Sensitive(ALocalization);
        case ckAnsi: return prefix + L::FB_Ansi_Collation(ALocalization);
        }
        // Reached only by a kind outside the enumeration, which ends at the assertion below.
        break;
    case dbpOracle:
        switch (AKind) {
        case ckUnicodeCaseInsensitive: return prefix + L::ORA_Unicode_Collation_Case_Insensitive(ALocalization);
        case ckUnicodeCaseSensitive: return prefix + L::ORA_Unicode_Collation_Case_Sensitive(ALocalization);
        // Wholly empty, without the keyword, so the caller can append the result as it is.
        case ckAnsi: return String();
        }
        break;
    case dbpMSSQL:
        switch (AKind) {
        case ckUnicodeCaseInsensitive: return prefix + L::MSSQL_Unicode_Collation_Case_Insensitive(ALocalization);
        case ckUnicodeCaseSensitive: return prefix + L::MSSQL_Unicode_Collation_Case_Sensitive(ALocalization);
        case ckAnsi: return prefix + L::MSSQL_Ansi_Collation(ALocalization);
        }
        break;
    }
    QX_ASSERT(false);
    return String();
}

String NationalStringPrefix(int AColumnDataType) {
    QX_ASSERT(AColumnDataType >= 0 && AColumnDataType < cdtCount);
    // Relies on the enumeration's order: cdtNChar is 11, so 0 to 10 get no prefix and 11 to 13 go
    // on to the platform.
    if (AColumnDataType < cdtNChar) return String();
    switch (CurrentDBPlatform()) {
    case dbpFirebird: return String();
    case dbpOracle:
    case dbpMSSQL: return u"N";
    }
    QX_ASSERT(false);
    return String();
}
