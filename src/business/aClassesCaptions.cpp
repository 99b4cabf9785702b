/*
 * Holds the Slovak texts shown for grids, months, payment kinds, VAT rates, employment kinds and
 * income and expense categories, as global tables that depend on the national localization. The
 * first InitializeaClassesCaptions fills the texts common to all kinds and then lets four Init
 * functions set or replace the ones that differ. FinalizeaClassesCaptions empties them when the
 * last user leaves; a counter shared by both pairs the calls. The grid identifiers and the bank
 * codes do not take part in this and stay filled throughout.
 */
#include "business/aClassesCaptions.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Initialize calls not yet matched by a Finalize; 0 means the texts are empty. It is a plain
// integer without a lock, so the two functions must not run at the same time on different threads.
int gRefCount = 0;

// Rows whose grid and class identifiers the host names; the others carry only their identificator.
std::array<TQxGridIdentification, GridIdentificatorCount> GridTable() {
    // The last column, the name, is empty here and is filled by InitializeaClassesCaptions. The
    // order of the rows matters: kGridNames addresses them by position, so a row inserted in the
    // middle moves the names of the later ones to wrong grids.
    return {{
    {gifAccList, QxGuid("{883A0102-7598-4076-A774-C45E51D8808B}"), QxGuid("{C813F040-25F9-11D2-9911-00E0ED0111A9}"), String()},
    {gifDocConfirmationEdit, TGUID{}, TGUID{}, String()},
    {gifLogStorePreparationEdit, TGUID{}, TGUID{}, String()},
    {gifLogStorePreparationEdit2, QxGuid("{CB403507-A1D3-433E-AD7C-D7F60E7D83A8}"), TGUID{}, String()},
    {gifLogStorePreparationEdit3, TGUID{}, TGUID{}, String()},
    {gifPaySrcs, TGUID{}, TGUID{}, String()},
    {gifPLMMaterialOutgoingDetailDialogWiz, TGUID{}, TGUID{}, String()},
    {gifStoreCardsWithUnitDlg, TGUID{}, TGUID{}, String()},
    {gifUsagesOut, TGUID{}, TGUID{}, String()},
    {gifNominalLedger, TGUID{}, TGUID{}, String()},
    {gifSimpleLedger, TGUID{}, TGUID{}, String()},
    {gifFirms, QxGuid("{28F12B53-411B-4839-BD72-7501C3484118}"), QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}"), String()},
    {gifGDPRProcessingPermitsFrameForm, TGUID{}, TGUID{}, String()},
    {gifNotPaidDocsFrameForm, TGUID{}, TGUID{}, String()},
    {gifPersons, QxGuid("{068B9845-A081-4154-91E8-BEEB8A690339}"), QxGuid("{5B0190E2-BCCA-11D1-950D-0000E8D78F59}"), String()},
    {gifRelatedDocsFrameForm, TGUID{}, TGUID{}, String()},
    {gifCashReceived, TGUID{}, TGUID{}, String()},
    {gifRefundedCashReceived, TGUID{}, TGUID{}, String()},
    {gifAccDocQueuesUnusedNumbersFrameForm, TGUID{}, TGUID{}, String()},
    {gifCRMActivityQueuesUnusedNumbersFrameForm, TGUID{}, TGUID{}, String()},
    {gifDocQueuesUnusedNumbersFrameForm, TGUID{}, TGUID{}, String()},
    {giSiteRollBusinessSegments, TGUID{}, TGUID{}, String()},
    {gifCRPNPlan, TGUID{}, TGUID{}, String()},
    {gifCRPNPlan2, TGUID{}, TGUID{}, String()},
    {gifInputPanelDefinitions, TGUID{}, TGUID{}, String()},
    {gifScriptPackages, TGUID{}, TGUID{}, String()},
    {gifEmailsReceived, TGUID{}, TGUID{}, String()},
    {gifEmailsSent, TGUID{}, TGUID{}, String()},
    {gifMsg, TGUID{}, TGUID{}, String()},
    {gifMsg2, TGUID{}, TGUID{}, String()},
    {gifInstallSetsAddWizard, TGUID{}, TGUID{}, String()},
    {gifIssuedCreditNotes, TGUID{}, TGUID{}, String()},
    {gifIssuedInvoices, QxGuid("{308BB69E-CAEC-4C4E-A5DE-5F14860641E7}"), QxGuid("{7785EFFC-2CC4-4225-A970-03A290F1D1FA}"), String()},
    {gifVATUsagesOut, TGUID{}, TGUID{}, String()},
    {gifIoTDataDocForm, TGUID{}, TGUID{}, String()},
    {gifLoanSchedules, TGUID{}, TGUID{}, String()},
    {gifLoanSchedules2, TGUID{}, TGUID{}, String()},
    {gifLoanSchedules3, TGUID{}, TGUID{}, String()},
    {gifLogStorePositions, TGUID{}, TGUID{}, String()},
    {gifLogStorePositions2, TGUID{}, TGUID{}, String()},
    {girDocuments, TGUID{}, TGUID{}, String()},
    {gifIssuedOffers, TGUID{}, TGUID{}, String()},
    {gifIssuedOrders, TGUID{}, TGUID{}, String()},
    {gifReceivedOrders, TGUID{}, TGUID{}, String()},
    {gifSupplierPriceListDlg, TGUID{}, TGUID{}, String()},
    {gifPLMCooperationsMIWiz, TGUID{}, TGUID{}, String()},
    {gifPLMCooperationsMIWiz2, TGUID{}, TGUID{}, String()},
    {gifPLMGenesis, TGUID{}, TGUID{}, String()},
    {gifPLMMaterialDistributionsWiz, TGUID{}, TGUID{}, String()},
    {gifPLMMaterialDistributionsWiz2, TGUID{}, TGUID{}, String()},
    {gifPLMMaterialOutgoingWiz, TGUID{}, TGUID{}, String()},
    {gifPLMMaterialOutgoingWiz2, TGUID{}, TGUID{}, String()},
    {gifPLMOfflineOperationsRoutineDialog, TGUID{}, TGUID{}, String()},
    {gifPLMReservationWiz, TGUID{}, TGUID{}, String()},
    {gifPLMReservationWiz2, TGUID{}, TGUID{}, String()},
    {girPLMBeforeRoutines, TGUID{}, TGUID{}, String()},
    {girPLMOperations, TGUID{}, TGUID{}, String()},
    {girPLMRelativeWSIs, TGUID{}, TGUID{}, String()},
    {gifPMChangeStateDialog, TGUID{}, TGUID{}, String()},
    {gifProcessManagementDocForm, TGUID{}, TGUID{}, String()},
    {gifApprovedSuppliers, TGUID{}, TGUID{}, String()},
    {gifApprovedSuppliers2, TGUID{}, TGUID{}, String()},
    {gifApprovingAreas, TGUID{}, TGUID{}, String()},
    {gifApprovingAreas2, TGUID{}, TGUID{}, String()},
    {gifApprSuppAddFromDocWizard, TGUID{}, TGUID{}, String()},
    {gifApprSuppAddFromFirmsWizard, TGUID{}, TGUID{}, String()},
    {gifApprSuppAddFromSCWizard, TGUID{}, TGUID{}, String()},
    {gifApprSuppApprove, TGUID{}, TGUID{}, String()},
    {gifApprSuppApprove2, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching2, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching3, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching4, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching5, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching6, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching7, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching8, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching9, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching10, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching11, TGUID{}, TGUID{}, String()},
    {gifServiceDispatching12, TGUID{}, TGUID{}, String()},
    {gifServicedObjects, TGUID{}, TGUID{}, String()},
    {gifServicedObjects2, TGUID{}, TGUID{}, String()},
    {gifServiceDocuments, TGUID{}, TGUID{}, String()},
    {gifServiceDocuments2, TGUID{}, TGUID{}, String()},
    {gifServiceDocuments3, TGUID{}, TGUID{}, String()},
    {gifServiceGroupInvDialog, TGUID{}, TGUID{}, String()},
    {gifServiceGroupInvDialog2, TGUID{}, TGUID{}, String()},
    {gifServiceGroupInvDialog3, TGUID{}, TGUID{}, String()},
    {gifServiceMaterialDelivery, TGUID{}, TGUID{}, String()},
    {gifServiceMaterialDelivery2, TGUID{}, TGUID{}, String()},
    {gifServiceMaterialDelivery3, TGUID{}, TGUID{}, String()},
    {gifServiceOperations, TGUID{}, TGUID{}, String()},
    {gifActionPriceLists, TGUID{}, TGUID{}, String()},
    {gifPriceLists, TGUID{}, TGUID{}, String()},
    {gifStoreFlowsDocForm, TGUID{}, TGUID{}, String()},
    {gifStoreSubCards, TGUID{}, TGUID{}, String()},
    {gifStoreSubCardsDocForm, TGUID{}, TGUID{}, String()},
    {gifBillOfDeliveries, TGUID{}, TGUID{}, String()},
    {gifBillOfDeliveries2, TGUID{}, TGUID{}, String()},
    {gifMainInvProtocols, TGUID{}, TGUID{}, String()},
    {gifMainInvProtocols2, TGUID{}, TGUID{}, String()},
    {gifMainInvProtocols3, TGUID{}, TGUID{}, String()},
    {gifOutgoingTransfers, TGUID{}, TGUID{}, String()},
    {gifPartialInvProtocols, TGUID{}, TGUID{}, String()},
    {gifReceiptCards, TGUID{}, TGUID{}, String()},
    {gifRefundedBillOfDeliveries, TGUID{}, TGUID{}, String()},
    {gifStoreClosing, TGUID{}, TGUID{}, String()},
    {gifStoreClosing2, TGUID{}, TGUID{}, String()},
    {gifTaskRelationsDocForm, TGUID{}, TGUID{}, String()},
    {gifHolidaysSchedulesFrameForm, TGUID{}, TGUID{}, String()},
    {gifCalcCharts, TGUID{}, TGUID{}, String()},
    {gifDynSite, TGUID{}, TGUID{}, String()},
    {gifLogStorePositionDlg, TGUID{}, TGUID{}, String()},
    {girRevisions, TGUID{}, TGUID{}, String()},
    {giSiteRollForms, TGUID{}, TGUID{}, String()},
    {girStoreClosingsCheckFrame, TGUID{}, TGUID{}, String()},
    {gifStoreClosingCheckResultDlg, TGUID{}, TGUID{}, String()},
    {gifPOSSummaredDocumentNegativePackagingCheckResultDlg, TGUID{}, TGUID{}, String()},
    {gifGeneralReceivedOrders, TGUID{}, TGUID{}, String()},
    {gifGeneralIssuedOrders, TGUID{}, TGUID{}, String()},
    {gifSCMDocumentCoverage, TGUID{}, TGUID{}, String()},
    {gifPRFLogs_grdList, TGUID{}, TGUID{}, String()},
    {gifUserParamGroups_grdParameters, QxGuid("{1445CEB7-FC98-468D-9523-AA14B1E0C624}"), QxGuid("{82F7A0BC-2D5D-4F17-9906-37E6621B763D}"), String()},
    }};
}

// Ties a display name to a row of the grid table by its zero-based position, not by its
// identificator.
struct TGridName {
    size_t Index;
    const char16_t* Name;
};
// Each Index must match GridTable: 3 is gifLogStorePreparationEdit2, 11 gifFirms, 14 gifPersons,
// 32 gifIssuedInvoices, and 123 the last row, gifUserParamGroups_grdParameters. Grids not listed
// here keep an empty name.
const TGridName kGridNames[] = {
    {0, u"AccList - v inej záložke ako Zoznam"},
    {3, u"Skladové karty skl. pozícií"},
    {11, u"Firmy"},
    {14, u"Osoby"},
    {32, u"Faktúry vydané"},
    {123, u"Skupiny parametrov - parametre"},
};

[[noreturn]] void UnknownLocalization(CFxLocalization::TKind AKind) {
    // Only the values 0 to 2 are passed to KindCode. Another value is written as its number, so a
    // kind of 7 gives "Unknown national localization 7".
    const String code = static_cast<int>(AKind) >= 0 && static_cast<int>(AKind) <= 2 ? CFxLocalization::KindCode(AKind)
                                                                                     : IntToStr(static_cast<int>(AKind));
    RaiseAssertion(Format(u"Unknown national localization %0:s", {code}), __FILE__, __LINE__);
}

// These two kinds share the base texts; the Init functions below make a difference only for
// Slovak.
bool IsCzechOrSwiss(CFxLocalization::TKind AKind) {
    return AKind == CFxLocalization::lkCzech || AKind == CFxLocalization::lkSwitzer;
}

// Each Init function calls this before it assigns anything, so an unknown kind raises instead of
// silently getting the base texts.
void CheckKind(CFxLocalization::TKind AKind) {
    if (!IsCzechOrSwiss(AKind) && AKind != CFxLocalization::lkSlovak) UnknownLocalization(AKind);
}

// Relies on EmploymentKindCaptions already holding the base texts, because only the Slovak kind
// replaces them here. Called before they are assigned, its Slovak captions would be overwritten.
void InitEmployment(CFxLocalization::TKind AKind) {
    CheckKind(AKind);
    ContractDurationCaptions = {u"nezadané", u"neurčitú", u"určitú"};
    if (AKind == CFxLocalization::lkSlovak) {
        // All ten captions are replaced at once. Each starts with its own index, so the order must
        // stay in step with the numbers in the texts.
        EmploymentKindCaptions = {u"0 - hlavný pracovný pomer", u"1 - skrátený pracovný pomer",
                                  u"2 - dohoda o pracovnej činnosti", u"3 - dohoda o vykonaní práce",
                                  u"4 - dohoda o brigádnickej činnosti študentov", u"5 - spoločníci a konatelia",
                                  u"6 - členovia družstva", u"7 - domáci pracovníci", u"8 - nezaradené",
                                  u"9 - rezerva"};
        // The fourth duration exists for Slovak only, at index 3; for the other kinds the list
        // ends at index 2.
        ContractDurationCaptions.push_back(u"so žiakom učilišťa");
    }
}

// The array has six places for every kind, and VATRateNameCount tells how many are in use. For
// Slovak that is 2 and the remaining four are empty strings, so a reader has to stop at the count
// and not at the size of the array.
void InitVATRates(CFxLocalization::TKind AKind) {
    CheckKind(AKind);
    if (AKind == CFxLocalization::lkSlovak) {
        VATRateNameCount = 2;
        VATRateNames = {u"Znížená sadzba", u"Normálna sadzba", String(), String(), String(), String()};
    } else {
        VATRateNameCount = 6;
        VATRateNames = {u"Znížená sadzba", u"Normálna sadzba", u"Sadzba 1.pásmo",
                        u"Sadzba 2.pásmo", u"Sadzba 3.pásmo", u"Sadzba 4.pásmo"};
    }
}

// Captions and codes are parallel lists: the same index in both describes one category, so an
// entry must be added to both at the same place.
void InitIncome(CFxLocalization::TKind AKind) {
    CheckKind(AKind);
    IncomeCategoryCaptions = {u"Príjmy za výrobky, tovary a služby", u"Ostatné danené príjmy", u"Príjem DPH",
                              u"Vklady podnikateľa", u"Ostatné príjmy nepodliehajúce dani"};
    IncomeCategoryCodes = {u"0", u"1", u"2", u"3", u"4"};
    if (AKind == CFxLocalization::lkSlovak) {
        // From here on the index and the code differ: the first added caption is at index 5 but
        // has the code 100. A category must therefore be looked up by its code and not taken as a
        // position.
        IncomeCategoryCaptions.insert(IncomeCategoryCaptions.end(), {u"Príjmy za tovar", u"Príjmy za výrobky a služby"});
        IncomeCategoryCodes.insert(IncomeCategoryCodes.end(), {u"100", u"101"});
    }
}

// Builds two parallel lists as InitIncome does, with eight entries for the base and eleven for
// Slovak. It also corrects the fixed caption array, which must have been filled beforehand.
void InitExpense(CFxLocalization::TKind AKind) {
    CheckKind(AKind);
    ExpenseCategoryCaptions = {u"Nákup materiálu, tovarov a služieb", u"Mzdy", u"Poistné", u"Prevádzková réžia",
                               u"Výdaj DPH", u"Výbery podnikateľa", u"Nákup dlhodobého majetku",
                               u"Ostatné neodpočítateľné výdaje"};
    ExpenseCategoryCodes = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
    if (AKind == CFxLocalization::lkSlovak) {
        // Only the wording changes for Slovak; the category keeps its index and its code 3.
        ExpenseCategoryCaptions[3] = u"Ostatné výdaje";
        // The static captions are a separate copy of the same eight texts, so the change has to be
        // made there too or the two tables would disagree.
        ExpenseCategoryStaticCaptions[3] = u"Ostatné výdaje";
        // These three go to the growing lists only, since the static array has just eight places.
        // The last one lands at index 10 with the code 111.
        ExpenseCategoryCaptions.insert(ExpenseCategoryCaptions.end(), {u"Zásoby", u"Služby", u"Tvorba sociálneho fondu"});
        ExpenseCategoryCodes.insert(ExpenseCategoryCodes.end(), {u"100", u"101", u"111"});
    }
}

} // namespace

// Filled during static initialisation, so the identifiers can be read before
// InitializeaClassesCaptions has run, while the names cannot. Static initialisers in other
// translation units must not count on it, as the order between units is not fixed.
std::array<TQxGridIdentification, GridIdentificatorCount> aClassesGridGuids = GridTable();

// This table and the next four have a fixed size but hold empty strings until the first
// InitializeaClassesCaptions and again after the last FinalizeaClassesCaptions.
std::array<String, 12> MonthCaptions;
std::array<String, 11> PaymentKindCaptions;
std::array<String, 4> VATRateKindCaptions;
std::array<String, 6> ElectronicSubmissionStateCaptions;
std::array<String, 3> YesNoTestCaptions;
// Constant codes that need no initialisation and that FinalizeaClassesCaptions leaves alone.
const std::array<String, 3> BankChargeCodes = {u"OUR", u"BEN", u"SHA"};
const std::array<String, 2> PaymentPriorityCodes = {u"STD", u"URG"};

std::array<String, 10> EmploymentKindCaptions;
// A vector, because the number of entries depends on the localization: three, or four for Slovak.
std::vector<String> ContractDurationCaptions;
std::array<String, 6> VATRateNames;
// Number of leading entries of VATRateNames in use; 0 while the captions are not initialised.
Integer VATRateNameCount = 0;
std::vector<String> IncomeCategoryCaptions;
std::vector<String> IncomeCategoryCodes;
// The eight base expense categories in a fixed array, without the ones Slovak adds to
// ExpenseCategoryCaptions.
std::array<String, 8> ExpenseCategoryStaticCaptions;
std::vector<String> ExpenseCategoryCaptions;
std::vector<String> ExpenseCategoryCodes;

// Only the call that finds the counter at 0 builds the texts. AKind of a nested call is ignored:
// after a first call for Slovak, a second one for Czech leaves the Slovak texts in place until
// every user has finalized.
void InitializeaClassesCaptions(CFxLocalization::TKind AKind) {
    if (gRefCount > 0) {
        ++gRefCount;
        return;
    }
    // Resource texts in declaration order.
    for (const auto& row : kGridNames) aClassesGridGuids[row.Index].Name = row.Name;
    // Indexed from zero, so March is at index 2.
    MonthCaptions = {u"január", u"február", u"marec",     u"apríl",   u"máj",      u"jún",
                     u"júl",    u"august",  u"september", u"október", u"november", u"december"};
    PaymentKindCaptions = {u"Bankový prevod", u"V hotovosti", u"Zloženka", u"Dobierka", u"Vzájomný zápočet", u"Úver",
                           u"Šeky", u"Stravenky", u"Platobná karta", u"Platobný terminál", u"Zálohový list vydaný"};
    VATRateKindCaptions = {u"Bez určenia", u"Základná", u"Znížená", u"Druhá znížená"};
    ElectronicSubmissionStateCaptions = {u"Koncept", u"Na odoslanie", u"Odoslané", u"Chyba spojenia",
                                         u"Chyba generovania", u"Odmietnuté"};
    YesNoTestCaptions = {u"Nie", u"Áno", u"Áno, testovací mód"};
    // The base employment texts, which the Czech and Swiss kinds keep. They must be assigned
    // before InitEmployment, which replaces them for Slovak.
    EmploymentKindCaptions = {u"0 - prvý pracovný pomer", u"1 - druhý pracovný pomer", u"2 - tretí pracovný pomer",
                              u"3 - prvá dohoda o pracovnej činnosti", u"4 - nepoužité",
                              u"5 - zamestnanci na nepravidelnú výpomoc", u"6 - druhá dohoda o pracovnej činnosti",
                              u"7 - spoločníci, jednatelia s.r.o., komandisti", u"8 - členovia družstiev",
                              u"9 - domáci zamestnanci"};
    // Must precede InitExpense, which changes index 3 of this array for Slovak.
    ExpenseCategoryStaticCaptions = {u"Nákup materiálu, tovarov a služieb", u"Mzdy", u"Poistné", u"Prevádzková réžia",
                                     u"Výdaj DPH", u"Výbery podnikateľa", u"Nákup dlhodobého majetku",
                                     u"Ostatné neodpočítateľné výdaje"};
    // An unknown kind raises in the first of these calls, when the common texts above are already
    // filled, so they have to be emptied again.
    try {
        InitEmployment(AKind);
        InitVATRates(AKind);
        InitIncome(AKind);
        InitExpense(AKind);
    } catch (...) {
        // FinalizeaClassesCaptions returns at once when the counter is 0. Setting it to 1 makes
        // that call count down to 0 and clear everything, so a failed initialisation leaves empty
        // tables and the next one starts afresh.
        gRefCount = 1;
        FinalizeaClassesCaptions();
        // The original exception goes on to the caller, who must not answer it with a
        // FinalizeaClassesCaptions of his own.
        throw;
    }
    // Set last, so the counter shows a user only once all tables are complete.
    gRefCount = 1;
}

// Each successful InitializeaClassesCaptions needs one call of this. After two initialisations the
// first call lowers the counter to 1 and keeps the texts, and the second reaches 0 and clears
// them.
void FinalizeaClassesCaptions() {
    // The test for 0 comes first, so a surplus call does nothing and the counter cannot become
    // negative.
    if (gRefCount == 0 || --gRefCount > 0) return;
    // Only the name is cleared; the identifiers come from static initialisation and would not be
    // restored by the next InitializeaClassesCaptions.
    for (auto& g : aClassesGridGuids) g.Name.clear();
    for (auto& s : MonthCaptions) s.clear();
    for (auto& s : PaymentKindCaptions) s.clear();
    for (auto& s : VATRateKindCaptions) s.clear();
    for (auto& s : ElectronicSubmissionStateCaptions) s.clear();
    for (auto& s : YesNoTestCaptions) s.clear();
    for (auto& s : EmploymentKindCaptions) s.clear();
    for (auto& s : VATRateNames) s.clear();
    for (auto& s : ExpenseCategoryStaticCaptions) s.clear();
    // Reset together with the names, so that nobody reads the emptied entries as valid rates.
    VATRateNameCount = 0;
    // The vectors lose their entries, whereas the arrays above keep their size with empty strings.
    // An index that was valid before is out of range in these lists from now on.
    ContractDurationCaptions.clear();
    IncomeCategoryCaptions.clear();
    IncomeCategoryCodes.clear();
    ExpenseCategoryCaptions.clear();
    ExpenseCategoryCodes.clear();
}
