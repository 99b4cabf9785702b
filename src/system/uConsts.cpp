/*
 * Fills global string tables from literals at start-up and empties them at shutdown; the tables
 * are read by index. The strings are empty until InitializeuConsts has run, so nothing may use
 * them earlier. Three single strings come last: two are joined from pieces by Build and the third
 * is a copy. No lock guards the tables, so both functions belong where no other thread reads them.
 */
#include "system/uConsts.h"

std::array<String, 3> QxFolderNames;
std::array<String, 9> QxDataTypeCaptions;
std::array<String, 3> QxStatementFileActions;
std::array<String, 52> QxFieldTypeNames;
std::array<String, 5> QxTaxCorrectionKinds;
std::array<String, 1> QxUndeterminedTaxCorrectionKind;
std::array<String, 7> QxTaxCorrectionCodes;
std::array<String, 5> QxTaxCorrectionCodes2;
std::array<String, 5> QxReportingKinds;
std::array<String, 4> QxReportingKinds2;
String QxFixedLoginName;
String QxFixedIdentifier;
String QxFixedIdentifier2;

namespace {

// Resource strings (they follow the module's language resources).
const char16_t* const rsDataTypeCaptions[] = {u"Text",  u"Celé číslo", u"Áno/Nie",     u"Desatinné číslo", u"Peniaze",
                                              u"Dátum", u"Čas",        u"Dátum a čas", u"Dlhý text"};
// The place is the meaning: 0 keeps the file, 1 moves it, 2 deletes it. A translation must keep
// this order.
const char16_t* const rsStatementFileActions[] = {u"Ponechať v pôvodnej zložke", u"Presunúť do vybranej zložky",
                                                  u"Zmazať"};
const char16_t* const rsTaxCorrectionKinds[] = {
    u"Neurčený", u"Oprava dane u dlžníkov v insolvenčnom konaní",
    u"Zaplatenie po oprave dane dlžníkov v insolvenčnom konaní", u"Oprava základu dane pri nedobytných pohľadávkach",
    u"Dodatočná oprava základu dane pri nedobytných pohľadávkach"};
const char16_t* const rsReportingKinds[] = {u"Nevykazovať", u"Odoslanie", u"Zmena odberateľa", u"Vrátenie", u"Oprava"};
// Not interchangeable with the table above: "Zmena odberateľa" is 2 there and 3 here, and returns
// and corrections, 3 and 4 there, share entry 2 here.
const char16_t* const rsReportingKinds2[] = {u"Nedefinované", u"Odoslanie", u"Vrátenie alebo oprava",
                                             u"Zmena odberateľa"};

const char16_t* const cFolderNames[] = {u"Reports", u"Exports", u"UserDefinedForms"};
// An entry's place is its index: ftInteger is 3 and ftSingle, the last, 51. Inserting a name in
// the middle would shift all later ones.
const char16_t* const cFieldTypeNames[] = {
    u"ftUnknown",     u"ftString",      u"ftSmallint",        u"ftInteger",   u"ftWord",       u"ftBoolean",
    u"ftFloat",       u"ftCurrency",    u"ftBCD",             u"ftDate",      u"ftTime",       u"ftDateTime",
    u"ftBytes",       u"ftVarBytes",    u"ftAutoInc",         u"ftBlob",      u"ftMemo",       u"ftGraphic",
    u"ftFmtMemo",     u"ftParadoxOle",  u"ftDBaseOle",        u"ftTypedBinary", u"ftCursor",   u"ftFixedChar",
    u"ftWideString",  u"ftLargeint",    u"ftADT",             u"ftArray",     u"ftReference",  u"ftDataSet",
    u"ftOraBlob",     u"ftOraClob",     u"ftVariant",         u"ftInterface", u"ftIDispatch",  u"ftGuid",
    u"ftTimeStamp",   u"ftFMTBcd",      u"ftFixedWideChar",   u"ftWideMemo",  u"ftOraTimeStamp", u"ftOraInterval",
    u"ftLongWord",    u"ftShortint",    u"ftByte",            u"ftExtended",  u"ftConnection", u"ftParams",
    u"ftStream",      u"ftTimeStampOffset", u"ftObject",      u"ftSingle"};
const char16_t* const cTaxCorrectionCodes[] = {u"", u"KOEF", u"IGOLD", u"INS44", u"ZVLR1", u"ZVLR2", u"ONP46"};
const char16_t* const cTaxCorrectionCodes2[] = {u"", u"KOEF", u"DPH0", u"ODP0", u"ONP"};

// Pieces of the two built texts: a four-character constant, five characters of a second, one character by
// its code and three characters of a third.
const char16_t cLoginHead[] = u"QxSy";
const char16_t cLoginMiddle[] = u"ServiceUser";
const char16_t cLoginTail[] = u"Administrator";
const char16_t cIdHead[] = u"4F2A";
const char16_t cIdMiddle[] = u"0C9D1-77B3";
const char16_t cIdTail[] = u"E8A5F";

// N is deduced from both arguments, so a table and a literal list of different lengths do not
// compile.
template <size_t N> void Fill(std::array<String, N>& ATable, const char16_t* const (&AEntries)[N]) {
    for (size_t i = 0; i < N; ++i) ATable[i] = AEntries[i];
}
// Swapping with a temporary hands it the old buffer, which is freed at once; clear() could keep
// the memory reserved.
template <size_t N> void Release(std::array<String, N>& ATable) {
    for (String& s : ATable) String().swap(s);
}

// Takes exact lengths without looking for the terminator, so the head needs at least 4 characters,
// the middle 5 and the tail 3: 4 + 5 + 1 + 3 gives 13. Characters beyond these lengths are
// ignored.
String Build(const char16_t* AHead, const char16_t* AMiddle, Char ACode, const char16_t* ATail) {
    return String(AHead, 4) + String(AMiddle, 5) + ACode + String(ATail, 3);
}

} // namespace

void InitializeuConsts() {
    Fill(QxFolderNames, cFolderNames);
    Fill(QxDataTypeCaptions, rsDataTypeCaptions);
    Fill(QxStatementFileActions, rsStatementFileActions);
    Fill(QxFieldTypeNames, cFieldTypeNames);
    Fill(QxTaxCorrectionKinds, rsTaxCorrectionKinds);
    QxUndeterminedTaxCorrectionKind[0] = rsTaxCorrectionKinds[0];
    Fill(QxTaxCorrectionCodes, cTaxCorrectionCodes);
    Fill(QxTaxCorrectionCodes2, cTaxCorrectionCodes2);
    Fill(QxReportingKinds, rsReportingKinds);
    Fill(QxReportingKinds2, rsReportingKinds2);
    QxFixedLoginName = Build(cLoginHead, cLoginMiddle, Char(95), cLoginTail);
    QxFixedIdentifier = Build(cIdHead, cIdMiddle, Char(45), cIdTail);
    // Must follow the line that builds QxFixedIdentifier, or it would copy an empty string.
    QxFixedIdentifier2 = QxFixedIdentifier;
}

// Leaves the arrays at full size with empty entries, so an index still works and InitializeuConsts
// can fill them again.
void FinalizeuConsts() {
    Release(QxFolderNames);
    Release(QxDataTypeCaptions);
    Release(QxStatementFileActions);
    Release(QxFieldTypeNames);
    Release(QxTaxCorrectionKinds);
    Release(QxUndeterminedTaxCorrectionKind);
    Release(QxTaxCorrectionCodes);
    Release(QxTaxCorrectionCodes2);
    Release(QxReportingKinds);
    Release(QxReportingKinds2);
    String().swap(QxFixedLoginName);
    String().swap(QxFixedIdentifier);
    String().swap(QxFixedIdentifier2);
}
