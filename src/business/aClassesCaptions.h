// The business part of the constants unit: caption tables of enumerations, the grid identification table
// and the class constants that the field extensions name. The driver's record types and its IBAN table
// live with the driver (driver/aClasses.h, driver/uMixFunc.h).
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "runtime/iLocalization.h"

// A business object that carries its creation stamp (the field extensions implement it).
class IQxCreatedAt : public IInterface {
public:
    QX_INTERFACE_ID("{7CEB91D9-80B6-4D9B-8CEC-B9D443F432BE}")
    virtual TDateTime GetValue() = 0;
    virtual void SetValue(TDateTime AValue) = 0;
};

// The class of the roll that the created-by field extension offers.
constexpr TGUID CreatedByRollClassID = QxGuid("{09237860-9C07-11D3-A7E4-00E0ED0111A9}");

// The grids of the host application's forms.
enum cGridIdentificator : uint8_t {
    gifAccList,
    gifDocConfirmationEdit,
    gifLogStorePreparationEdit,
    gifLogStorePreparationEdit2,
    gifLogStorePreparationEdit3,
    gifPaySrcs,
    gifPLMMaterialOutgoingDetailDialogWiz,
    gifStoreCardsWithUnitDlg,
    gifUsagesOut,
    gifNominalLedger,
    gifSimpleLedger,
    gifFirms,
    gifGDPRProcessingPermitsFrameForm,
    gifNotPaidDocsFrameForm,
    gifPersons,
    gifRelatedDocsFrameForm,
    gifCashReceived,
    gifRefundedCashReceived,
    gifAccDocQueuesUnusedNumbersFrameForm,
    gifCRMActivityQueuesUnusedNumbersFrameForm,
    gifDocQueuesUnusedNumbersFrameForm,
    giSiteRollBusinessSegments,
    gifCRPNPlan,
    gifCRPNPlan2,
    gifInputPanelDefinitions,
    gifScriptPackages,
    gifEmailsReceived,
    gifEmailsSent,
    gifMsg,
    gifMsg2,
    gifInstallSetsAddWizard,
    gifIssuedCreditNotes,
    gifIssuedInvoices,
    gifVATUsagesOut,
    gifIoTDataDocForm,
    gifLoanSchedules,
    gifLoanSchedules2,
    gifLoanSchedules3,
    gifLogStorePositions,
    gifLogStorePositions2,
    girDocuments,
    gifIssuedOffers,
    gifIssuedOrders,
    gifReceivedOrders,
    gifSupplierPriceListDlg,
    gifPLMCooperationsMIWiz,
    gifPLMCooperationsMIWiz2,
    gifPLMGenesis,
    gifPLMMaterialDistributionsWiz,
    gifPLMMaterialDistributionsWiz2,
    gifPLMMaterialOutgoingWiz,
    gifPLMMaterialOutgoingWiz2,
    gifPLMOfflineOperationsRoutineDialog,
    gifPLMReservationWiz,
    gifPLMReservationWiz2,
    girPLMBeforeRoutines,
    girPLMOperations,
    girPLMRelativeWSIs,
    gifPMChangeStateDialog,
    gifProcessManagementDocForm,
    gifApprovedSuppliers,
    gifApprovedSuppliers2,
    gifApprovingAreas,
    gifApprovingAreas2,
    gifApprSuppAddFromDocWizard,
    gifApprSuppAddFromFirmsWizard,
    gifApprSuppAddFromSCWizard,
    gifApprSuppApprove,
    gifApprSuppApprove2,
    gifServiceDispatching,
    gifServiceDispatching2,
    gifServiceDispatching3,
    gifServiceDispatching4,
    gifServiceDispatching5,
    gifServiceDispatching6,
    gifServiceDispatching7,
    gifServiceDispatching8,
    gifServiceDispatching9,
    gifServiceDispatching10,
    gifServiceDispatching11,
    gifServiceDispatching12,
    gifServicedObjects,
    gifServicedObjects2,
    gifServiceDocuments,
    gifServiceDocuments2,
    gifServiceDocuments3,
    gifServiceGroupInvDialog,
    gifServiceGroupInvDialog2,
    gifServiceGroupInvDialog3,
    gifServiceMaterialDelivery,
    gifServiceMaterialDelivery2,
    gifServiceMaterialDelivery3,
    gifServiceOperations,
    gifActionPriceLists,
    gifPriceLists,
    gifStoreFlowsDocForm,
    gifStoreSubCards,
    gifStoreSubCardsDocForm,
    gifBillOfDeliveries,
    gifBillOfDeliveries2,
    gifMainInvProtocols,
    gifMainInvProtocols2,
    gifMainInvProtocols3,
    gifOutgoingTransfers,
    gifPartialInvProtocols,
    gifReceiptCards,
    gifRefundedBillOfDeliveries,
    gifStoreClosing,
    gifStoreClosing2,
    gifTaskRelationsDocForm,
    gifHolidaysSchedulesFrameForm,
    gifCalcCharts,
    gifDynSite,
    gifLogStorePositionDlg,
    girRevisions,
    giSiteRollForms,
    girStoreClosingsCheckFrame,
    gifStoreClosingCheckResultDlg,
    gifPOSSummaredDocumentNegativePackagingCheckResultDlg,
    gifGeneralReceivedOrders,
    gifGeneralIssuedOrders,
    gifSCMDocumentCoverage,
    gifPRFLogs_grdList,
    gifUserParamGroups_grdParameters
};
constexpr Integer GridIdentificatorCount = 124;

struct TQxGridIdentification {
    cGridIdentificator GridIdentificator{};
    TGUID GridID{};
    TGUID BOCLSID{}; // the null GUID where the grid shows no business class
    String Name;     // a resource text, filled by the unit's initialisation
};

// One record per identificator, entry i holding the identificator with ordinal i.
extern std::array<TQxGridIdentification, GridIdentificatorCount> aClassesGridGuids;

// Caption arrays (resource texts) and constant code arrays.
extern std::array<String, 12> MonthCaptions;
extern std::array<String, 11> PaymentKindCaptions;
extern std::array<String, 4> VATRateKindCaptions;
extern std::array<String, 6> ElectronicSubmissionStateCaptions;
extern std::array<String, 3> YesNoTestCaptions;
extern const std::array<String, 3> BankChargeCodes;   // "OUR", "BEN", "SHA"
extern const std::array<String, 2> PaymentPriorityCodes; // "STD", "URG"

// Completed by the national localization at initialisation.
extern std::array<String, 10> EmploymentKindCaptions;
extern std::vector<String> ContractDurationCaptions;
extern std::array<String, 6> VATRateNames;
extern Integer VATRateNameCount;
extern std::vector<String> IncomeCategoryCaptions;
extern std::vector<String> IncomeCategoryCodes;
extern std::array<String, 8> ExpenseCategoryStaticCaptions;
extern std::vector<String> ExpenseCategoryCaptions;
extern std::vector<String> ExpenseCategoryCodes;

// Fills the tables for the given localization (the build's own by default); an unknown localization is an
// assertion failure. Reference-counted: only the first call fills and the last finalisation empties.
void InitializeaClassesCaptions(CFxLocalization::TKind AKind = CFxLocalization::Kind());
void FinalizeaClassesCaptions();
